// The road chains' end look-ups on the sample card's roads (compiled from the OpenStreetMap
// extract): for every road record of every cell, the segments at each end of each segment as
// the record's end index finds them against a scan of the record, and the chains built either
// way.
#include "tests/render/route/route_card_fixture.h"

#include "mapdb/unit_cache.h"
#include "render/labels/label_engine.h"
#include "render/labels/road_chains.h"

#include <cstring>
#include <string>
#include <vector>

namespace test_card_road_ends {

std::string EndsOf(const RoadItems& items, int32_t segment, int32_t first) {
    SegmentEnd list[SEGMENTS_AT_END_CAPACITY];
    int32_t n = SEGMENTS_AT_END_CAPACITY;
    std::string out = std::to_string(SegmentsAtEnd(items, segment, first, &n, list));
    for (int32_t i = 0; i < n; ++i)
        out += " " + std::to_string(list[i].segment) + (list[i].reversed ? "r" : "");
    return out;
}

// Every chain of the record as BuildRoadChains makes them from each item not yet in one.
std::string ChainsOf(LabelEngine* engine, const RoadItems& items) {
    std::vector<uint8_t> done(size_t(items.count), 0);
    engine->featureDone = done.data();
    std::vector<RoadChain> chains(ROAD_CHAIN_CAPACITY);
    std::string out;
    for (int32_t k = 0; k < items.count; ++k) {
        if (done[size_t(k)] != 0) continue;
        int32_t n = ROAD_CHAIN_CAPACITY;
        out += std::to_string(BuildRoadChains(engine, items, k, &n, chains.data())) + "[";
        for (int32_t c = 0; c < n; ++c) {
            for (int32_t i = 0; i < chains[size_t(c)].count; ++i)
                out += std::to_string(chains[size_t(c)].entries[i].segment) +
                       (chains[size_t(c)].entries[i].reversed ? "r " : " ");
            out += "|";
        }
        out += "]";
    }
    engine->featureDone = nullptr;
    return out;
}

using CardRoadEnds = RouteCardTest;

TEST_F(CardRoadEnds, EndIndexAgreesWithTheScanOnEveryRecord) {
    LabelEngine* engine = GetLabelEngine(&nav_);
    ASSERT_NE(engine, nullptr);
    int32_t records = 0, segments = 0, touching = 0;
    for (const CompiledCell& cell : roads_->cells) {
        CellUnitView unit;
        std::memset(&unit, 0, sizeof unit);
        ASSERT_EQ(LoadCellUnit(int32_t(cell.id), 2, &unit), 0);
        int32_t count = 0;
        CellUnitRecordCount(&unit, &count);
        for (int32_t r = 0; r < count; ++r) {
            RoadItems items{};
            if (SeekCellUnitRecord(r, &unit) != 0 || !OpenRoadItems(&unit, &items)) continue;
            ++records;
            std::vector<std::string> scanned;
            for (int32_t k = 0; k < items.count; ++k)
                for (int32_t first : {0, 1})
                    scanned.push_back(EndsOf(items, RoadItemSegment(RoadItemAt(items, k)), first));
            const std::string chains = ChainsOf(engine, items);
            ASSERT_EQ(OpenRoadEndIndex(items), 0);
            for (int32_t k = 0; k < items.count; ++k)
                for (int32_t first : {0, 1}) {
                    const std::string& expected = scanned[size_t(2 * k + first)];
                    ASSERT_EQ(EndsOf(items, RoadItemSegment(RoadItemAt(items, k)), first), expected)
                        << "cell " << cell.id << ", record " << r << ", item " << k;
                    touching += expected.size() > 2;
                }
            EXPECT_EQ(ChainsOf(engine, items), chains) << "cell " << cell.id << ", record " << r;
            CloseRoadEndIndex();
            segments += items.count;
        }
        ReleaseCellUnit(&unit);
    }
    std::printf("%d road records, %d segments, %d ends touching others\n", records, segments,
                touching);
    EXPECT_GT(records, 20);
    EXPECT_GT(touching, segments);
}

} // namespace test_card_road_ends
