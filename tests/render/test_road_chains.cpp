// Road chains: the segments of one road record joined into runs of the same name without sharp
// turns, on road units of a level-1 cell as the card kit writes them.
#include "tests/render/label_fixture.h"

#include "mapdb/unit_cache.h"
#include "render/labels/road_chains.h"

#include <cmath>
#include <string>
#include <vector>

namespace test_road_chains {

struct Segment {
    std::vector<KitPoint> points;
    std::u16string name; // empty: none
    uint32_t kind = 1;
    uint32_t flagByte = 0;
    int32_t lineId = -1; // -1: 100 + its index
};

// A point at `length` world units from p towards the azimuth (0 north, 90 east).
KitPoint Towards(KitPoint p, double azimuth, int32_t length = 4000) {
    const double r = azimuth * 3.14159265358979 / 180.0;
    return {p.x + int32_t(std::lround(length * std::sin(r))),
            p.y + int32_t(std::lround(length * std::cos(r)))};
}

class RoadChains : public LabelWorkTest {
public:
    void Lay(const std::vector<Segment>& segments) {
        KitRenderUnit roads;
        roads.unitKind = 2;
        roads.cell = Level1Cell();
        KitSubUnit sub{3157, 5, 0xFFFF, {}};
        std::vector<std::pair<std::u16string, uint16_t>> names;
        for (size_t i = 0; i < segments.size(); ++i) {
            const Segment& s = segments[i];
            uint16_t offset = 0xFFFF;
            if (!s.name.empty()) {
                for (const auto& [text, at] : names)
                    if (text == s.name) offset = at;
                if (offset == 0xFFFF) {
                    offset = uint16_t(KitAddText(&roads, s.name));
                    names.push_back({s.name, offset});
                }
            }
            sub.items.push_back(KitRoadItem(&roads, s.points, s.kind | s.flagByte << 24, offset,
                                            0xFFFF, uint16_t(s.lineId >= 0 ? s.lineId : 100 + i)));
        }
        roads.subUnits.push_back(sub);
        AddUnit(1, roads.cell, BuildRenderUnit(roads));
        OpenWork(5000, 1);
        std::memset(&unit_, 0, sizeof unit_);
        ASSERT_EQ(LoadCellUnit(Level1Cell(), 2, &unit_), 0);
        ASSERT_EQ(SeekCellUnitRecord(0, &unit_), 0);
        ASSERT_TRUE(OpenRoadItems(&unit_, &items_));
        done_.assign(size_t(items_.count), 0);
        engine_->featureDone = done_.data();
    }
    void TearDown() override {
        if (engine_ != nullptr) engine_->featureDone = nullptr;
        ReleaseCellUnit(&unit_);
        LabelWorkTest::TearDown();
    }
    // The chains from item `current`, each as "segment[r] ..." with line ids less 100.
    std::vector<std::string> Chains(int32_t current = 0) {
        std::vector<RoadChain> chains(ROAD_CHAIN_CAPACITY);
        int32_t n = ROAD_CHAIN_CAPACITY;
        EXPECT_EQ(BuildRoadChains(engine_, items_, current, &n, chains.data()), 0);
        std::vector<std::string> out;
        for (int32_t c = 0; c < n; ++c) {
            std::string s;
            for (int32_t i = 0; i < chains[size_t(c)].count; ++i) {
                const RoadChainEntry& e = chains[size_t(c)].entries[i];
                s += (i ? " " : "") + std::to_string(e.segment - 100) + (e.reversed ? "r" : "");
            }
            out.push_back(s);
        }
        return out;
    }
    CellUnitView unit_{};
    RoadItems items_{};
    std::vector<uint8_t> done_;
};

using Strings = std::vector<std::string>;

TEST_F(RoadChains, JoinsSameNamedSegmentsWithoutSharpTurns) {
    const KitPoint o{kVaduzX, kVaduzY};
    const KitPoint a0 = Towards(o, 270); // segment 0 runs east into o
    struct Case {
        double turn;
        Strings chains;
    } cases[] = {{45, {"0 1"}}, {95, {"0", "1"}}, {0, {"0 1"}}, {89, {"0 1"}}};
    for (const Case& c : cases) {
        units_.clear();
        Lay({{{a0, o}, u"Main"}, {{o, Towards(o, 90 + c.turn)}, u"Main"}});
        EXPECT_EQ(SegmentTurnAngle(items_, 100, 0, 101, 0), int32_t(std::lround(c.turn)) % 180)
            << c.turn;
        EXPECT_EQ(Chains(), c.chains) << c.turn;
        TearDown();
        SetUp();
    }
}

TEST_F(RoadChains, ForksTakeTheSameNameUnlessTheFlagForbidsIt) {
    const KitPoint o{kVaduzX, kVaduzY};
    const KitPoint a0 = Towards(o, 270);
    for (uint32_t flag : {0u, 2u}) {
        units_.clear();
        Lay({{{a0, o}, u"Main", 1, flag},
             {{o, Towards(o, 90 + 10)}, u"Other"},
             {{o, Towards(o, 90 - 50)}, u"Main"}});
        // Flag 2: the 10-degree branch wins, has another name and ends the growth.
        const Strings expected = flag == 0 ? Strings{"0 2"} : Strings{"0", "2"};
        EXPECT_EQ(Chains(), expected) << flag;
        TearDown();
        SetUp();
    }
}

TEST_F(RoadChains, ConnectorsRingsAndReversedSegments) {
    const KitPoint o{kVaduzX, kVaduzY};
    const KitPoint a = Towards(o, 90), b = Towards(a, 90, 500), c = Towards(b, 90);
    // A connector of kind 4 (no name) between two same-named pieces; the last piece is stored
    // from its far end, so it is walked reversed.
    Lay({{{o, a}, u"Ring"}, {{a, b}, u"", 4}, {{c, b}, u"Ring"}});
    EXPECT_EQ(Chains(), Strings({"0 1 2r"}));
    EXPECT_EQ(done_, std::vector<uint8_t>({1, 1, 1}));
    TearDown();
    SetUp();

    // A closed ring of eight turning by 45 degrees: one chain that starts and ends with the
    // seed.
    std::vector<KitPoint> ring{{kVaduzX, kVaduzY}};
    for (int32_t i = 0; i < 7; ++i)
        ring.push_back(Towards(ring.back(), 90 + 45 * i));
    std::vector<Segment> loop;
    for (size_t i = 0; i < 8; ++i)
        loop.push_back({{ring[i], ring[(i + 1) % 8]}, u"Loop"});
    Lay(loop);
    EXPECT_EQ(Chains(), Strings({"0 1 2 3 4 5 6 7 0"}));
    TearDown();
    SetUp();

    // A single segment; a segment whose points lie past the point table has no ends.
    Lay({{{o, a}, u"Solo"}});
    EXPECT_EQ(Chains(), Strings({"0"}));
    int32_t n = 64;
    SegmentEnd ends[64];
    EXPECT_EQ(SegmentsAtEnd(items_, 999, 0, &n, ends), -1);
}

// What the chains see of a record's ends, without and with the index of its segment ends: a
// star of 70 segments about one point (more than the 64 that one answer holds), segments
// stored away from it and towards it, a loop with both ends there, and two items sharing a
// line id (each read through the first).
TEST_F(RoadChains, EndIndexFindsWhatTheScanFinds) {
    const KitPoint o{kVaduzX, kVaduzY};
    std::vector<Segment> star{{{o, Towards(o, 10), Towards(o, 20), o}, u"Star"}};
    for (int32_t i = 1; i <= 70; ++i) {
        const KitPoint far = Towards(o, 5.0 * i);
        star.push_back({i % 3 == 0 ? std::vector<KitPoint>{far, o} : std::vector<KitPoint>{o, far},
                        i % 2 == 0 ? u"Star" : u"Other"});
    }
    star.push_back({{Towards(o, 200), Towards(o, 210)}, u"Star", 1, 0, 105});
    Lay(star);
    auto ends = [&](int32_t segment, int32_t first) {
        SegmentEnd list[SEGMENTS_AT_END_CAPACITY];
        int32_t n = SEGMENTS_AT_END_CAPACITY;
        const int32_t rc = SegmentsAtEnd(items_, segment, first, &n, list);
        std::string out = std::to_string(rc) + ":";
        for (int32_t i = 0; i < n; ++i)
            out += " " + std::to_string(list[i].segment) + (list[i].reversed ? "r" : "") + "@" +
                   std::to_string(list[i].cell);
        return out;
    };
    std::vector<std::string> scanned, indexed;
    for (int32_t k = 0; k < items_.count; ++k)
        for (int32_t first : {0, 1})
            scanned.push_back(ends(RoadItemSegment(RoadItemAt(items_, k)), first));
    const std::vector<std::string> chainsScanned = Chains(0);
    ASSERT_EQ(OpenRoadEndIndex(items_), 0);
    for (int32_t k = 0; k < items_.count; ++k)
        for (int32_t first : {0, 1})
            indexed.push_back(ends(RoadItemSegment(RoadItemAt(items_, k)), first));
    EXPECT_EQ(indexed, scanned);
    // The star's centre from the first star segment (item 1, stored from the centre): the loop
    // once, then the star in item order up to the capacity.
    const std::string& centre = scanned[2 * 1 + 1];
    EXPECT_EQ(std::count(centre.begin(), centre.end(), '@'), SEGMENTS_AT_END_CAPACITY);
    EXPECT_EQ(centre.rfind("0: 100@", 0), 0u) << centre;
    std::fill(done_.begin(), done_.end(), 0);
    EXPECT_EQ(Chains(0), chainsScanned);
    CloseRoadEndIndex();
    // Another record's items are not answered from this index.
    ASSERT_EQ(OpenRoadEndIndex(items_), 0);
    RoadItems fewer = items_;
    fewer.count = 10;
    SegmentEnd list[SEGMENTS_AT_END_CAPACITY];
    int32_t n = SEGMENTS_AT_END_CAPACITY;
    ASSERT_EQ(SegmentsAtEnd(fewer, RoadItemSegment(RoadItemAt(items_, 1)), 1, &n, list), 0);
    EXPECT_EQ(n, 9);
    CloseRoadEndIndex();
}

} // namespace test_road_chains
