// The kit's traffic on the sample card's roads: north-up frames at scales 5,000, 20,000, 100,000
// and 500,000 (detail classes 4 to 1) drawn at the frame's stage 2 as route planning's stage hook
// draws them, checked against the kit's table of links projected here: every pixel of a level's
// colour lies within the band's half-width (plus a pixel and the coarse levels' simplification)
// of a link whose stretch has that level and a class the view admits; every such link shows its
// colour along 90 % of its visible length, less only under other bands.
#include "tests/osmkit/sample_roads.h"
#include "tests/render/frame_fixture.h"
#include "tests/render/traffic/traffic_bands.h"
#include "render/overlay/tmc_traffic.h"
#include "render/raster/pen_state.h"
#include "render/view/style_tables.h"
#include "tools/tmckit/card_traffic.h"

#include <cmath>
#include <map>

namespace test_traffic_card {

const TrafficLevelEntry kServiceTable[3] = {{59, 10013}, {29, 10012}, {0, 10014}};

ViewTransform g_view;
int32_t g_result = 99;

// What route planning's stage hook does when the traffic service is on.
void TrafficStage(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage != 2) return;
    MapDrawParams& draw = CurrentMapView()->drawParams;
    draw.protectedColours[0] = {248, 40, 16};
    draw.protectedColours[1] = {0, 0, 240};
    draw.protectedColours[2] = {24, 180, 8};
    draw.protectedColourCount = 3;
    g_result = TmcDrawTraffic(GetNavContext(), view, surface);
    draw.protectedColourCount = 0;
    g_view = *view;
}

class TrafficCardTest : public FrameTest {
public:
    void SetUp() override {
        FrameTest::SetUp();
        roads_ = SampleRoads();
        if (roads_ == nullptr)
            GTEST_SKIP()
                << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
        for (const CompiledCell& c : roads_->cells) {
            AddUnit(1, c.id, c.kind2, 0);
            AddUnit(1, c.id, c.kind3, 1);
            AddUnit(1, c.id, c.kind5, 2);
        }
        for (const KitCell& c : roads_->upperCells)
            for (size_t i = 0; i < c.units.size() && i < 3; ++i)
                AddUnit(1, c.id, c.units[i], int32_t(i));
        Open(16u << 20);
        traffic_ = BuildCardTraffic(roads_->trafficLinks, KIT_TRAFFIC_SEED);
        ASSERT_TRUE(WriteCardTraffic((dir_ / "card").string(), traffic_));
        std::filesystem::create_directories(dir_ / "TMC" / "KIT");
        std::filesystem::copy_file(dir_ / "card" / KIT_TRAFFIC_FILE, dir_ / KIT_TRAFFIC_FILE);
        ASSERT_EQ(TmcOverlayInit(&nav_), 0);
        TmcSetLevelTable(&nav_, 3, kServiceTable);
        ASSERT_EQ(TmcOpenFile(&nav_, "\\Storage Card\\Navi\\TMC\\KIT\\LI.DAT"), 0);
        records_ = traffic_.records;
        ASSERT_EQ(TmcSetTrafficRecords(&nav_, records_.data(),
                                       int32_t(records_.size() / TRAFFIC_RECORD_BYTES)),
                  0);
        links_ = ParseTrafficTsv(traffic_.tsv);
        for (int32_t style : {10012, 10013, 10014}) {
            const ScaleStyle* e = GetStyleForScale(&nav_, 0, style, 0, 1);
            const auto* line =
                static_cast<const LineStyle*>(GetStyleRecord(&nav_, 1, e->lineIndex));
            colours_[style] = uint16_t(PaletteToRgb565(GetPaletteColor(line->colourIndex)) & ~1u);
            halfWidth_ = line->width / 2.0;
        }
        MapViewSetStageHook(nullptr, TrafficStage);
    }

    // The style whose colour the pixel has, or 0 (also off the surface).
    int32_t StyleAt(int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= 2 * W || y >= 2 * H) return 0;
        const uint16_t p = uint16_t(Pixel(1, x, y) & ~1u);
        for (const auto& [style, colour] : colours_)
            if (colour == p) return style;
        return 0;
    }
    // North-up: whole pixels of the view's units a pixel from its centre at its anchor.
    std::pair<double, double> Screen(int32_t x, int32_t y) const {
        return {g_view.anchorX + std::floor((x - double(g_view.centreX)) / g_view.unitsPerPixelX),
                g_view.anchorY - std::floor((y - double(g_view.centreY)) / g_view.unitsPerPixelY)};
    }

    const CompiledRoads* roads_ = nullptr;
    CardTraffic traffic_;
    Bytes records_;
    std::vector<TsvLink> links_;
    std::map<int32_t, uint16_t> colours_;
    double halfWidth_ = 0;
};

TEST_F(TrafficCardTest, BandsLieOnExactlyTheKitsStretchesAtEachDetailClass) {
    ASSERT_GT(traffic_.named, 100);
    ASSERT_GT(traffic_.namedTwice, 0);
    ASSERT_GT(traffic_.unknownCodes, 0);
    // Scale, and the pixels the coarse levels' shapes may stray (half a pixel at the level's
    // nominal scale).
    const struct {
        int32_t scale;
        double simplified;
    } scales[] = {{5000, 0}, {20000, 1.25}, {100000, 1.0}, {500000, 1.0}};
    std::map<int32_t, int32_t> seenStyles;
    for (const auto& s : scales) {
        SCOPED_TRACE(s.scale);
        g_result = 99;
        ASSERT_EQ(Frame(s.scale), 0);
        ASSERT_EQ(g_result, 0);
        const double reach = halfWidth_ + 1 + s.simplified + (s.scale > 10000 ? halfWidth_ : 0);
        TrafficBandFrame frame;
        frame.width = 2 * W;
        frame.height = 2 * H;
        frame.styleAt = [&](int32_t x, int32_t y) { return StyleAt(x, y); };
        frame.screen = [&](int32_t x, int32_t y) { return Screen(x, y); };
        for (const auto& [style, n] :
             ExpectBandsOnTheKitsStretches(links_, TrafficDetailClass(s.scale), reach, frame))
            seenStyles[style] += n;
    }
    // Green, yellow and red all appear.
    for (int32_t style : {10012, 10013, 10014})
        EXPECT_GT(seenStyles[style], 0) << style;

    // None in bird's-eye.
    MapViewSetParams(1, 60, 60, 0);
    ASSERT_EQ(Frame(5000), 0);
    int32_t bands = 0;
    for (int32_t y = 0; y < 2 * H; ++y)
        for (int32_t x = 0; x < 2 * W; ++x)
            bands += StyleAt(x, y) != 0;
    EXPECT_EQ(bands, 0);
}

} // namespace test_traffic_card
