// The frame-level rules the passes consult: scale bands, visibility of scale masks, kinds,
// road classes and POI classes, the Web Mercator scale, the horizon bands and the bird's-eye
// row table's key.
#include "tests/render/frame_fixture.h"

#include <cstring>

namespace test_frame_rules {

// Calls the rule functions one at a time rather than drawing a frame. SetUp opens the map for
// every test. The test then writes the inputs a rule reads into the draw parameters, the render
// options, the navigation state or a view of its own, and runs a table of cases through the rule.
// The tables mostly pair values on either side of a threshold, so a limit that moves by one fails.
// Lists are handed over as a bare pointer with a separate count, and both must agree before a rule
// is called.
class FrameRules : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Open();
    }
};

TEST_F(FrameRules, StyleBandIsTheFirstBandTheScaleFits) {
    // Static because drawParams keeps the bare pointer after the test body returns, while the
    // fixture is still being torn down.
    static int32_t bands[] = {1000, 5000, 20000};
    MapDrawParams& p = ctx_->drawParams;
    p.scaleBands2d = bands;
    p.scaleBandCount2d = 3;
    p.scaleBands3d = bands;
    p.scaleBandCount3d = 2;
    struct Case {
        int32_t scale;
        int32_t birdsEye;
        int32_t band;
    } cases[] = {
        {1, 0, 0},     {1000, 0, 0},  {1001, 0, 1},
        {20000, 0, 2}, {20001, 0, 2}, // past every band: the last one
        {20001, 1, 1},                // the bird's-eye list is shorter
        {5000, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindStyleScaleIndex(&nav_, c.scale, c.birdsEye), c.band) << c.scale;
    // With no bands there is no last one to fall back on, so the result is -1 and can't be used as
    // an index unchecked.
    p.scaleBandCount2d = 0;
    EXPECT_EQ(FindStyleScaleIndex(&nav_, 10, 0), -1);
}

TEST_F(FrameRules, PlainScalesUseBandsOneToFifteen) {
    // The mode changes how IsVisibleAtScale reads the same mask, so the table means nothing unless
    // this call succeeds.
    ASSERT_EQ(SetScaleLevelMode(0), 0);
    struct Case {
        int32_t scale;
        int32_t bit;
    } cases[] = {
        {1, 1},      {2500, 1},   {2501, 2},     {10000, 3},     {10001, 4},
        {200000, 7}, {200001, 8}, {1000001, 10}, {50000000, 14}, {50000001, 15},
    };
    for (const Case& c : cases) {
        // The single-bit mask and its complement together pin the band: scale 2501 must pass with
        // 0x0004 and fail with 0xFFFB.
        EXPECT_NE(IsVisibleAtScale(uint16_t(1u << c.bit), c.scale, 155), 0) << c.scale;
        EXPECT_EQ(IsVisibleAtScale(uint16_t(~(1u << c.bit)), c.scale, 155), 0) << c.scale;
    }
    // Bit 0 is never used by plain scales.
    for (int32_t scale : {0, 1, 2500, 100000000})
        EXPECT_EQ(IsVisibleAtScale(1, scale, 155), 0) << scale;
}

TEST_F(FrameRules, WebMercatorScalesHaveFixedRulesForSomeIds) {
    ASSERT_EQ(SetScaleLevelMode(1), 0);
    // Ids 87, 81, 70 and 90 are decided by scale alone: 81 shows from 1001 to 38218 even with an
    // empty mask. Id 155 goes through the mask, where bit 0 serves up to 1194 and bit 1 takes over
    // at 1195.
    struct Case {
        uint16_t mask;
        int32_t scale;
        uint32_t id;
        bool visible;
    } cases[] = {
        {0, 592, 87, true},
        {0xFFFF, 593, 87, false}, // fixed rules ignore the mask
        {0, 1001, 81, true},
        {0, 1000, 81, false},
        {0, 38218, 81, true},
        {0, 38219, 81, false},
        {0, 9783940, 70, true},
        {0, 9783939, 70, false},
        {0, 626172135, 90, true},
        {0, 626172136, 90, false},
        {0, 0, 155, true}, // below 1: -1, visible
        {1, 1194, 155, true},
        {1, 1195, 155, false},
        {2, 1195, 155, true},
        {0x8000, 39135758, 155, true},
        {0xFFFF, 39135759, 155, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsVisibleAtScale(c.mask, c.scale, c.id) != 0, c.visible)
            << c.id << " at " << c.scale;
    // The result is the matching mask bit, not 1. The top bit comes back negative in an int16_t,
    // so callers must compare with zero and not test for a positive value.
    EXPECT_EQ(IsVisibleAtScale(0x8000, 20000000, 155), int16_t(-32768));
}

TEST_F(FrameRules, OptionalLayerScalesUseSixteenBands) {
    struct Case {
        int32_t scale;
        int32_t bit; // -1: nothing
    } cases[] = {{-1, -1},   {0, 0},     {200, 0},     {201, 1},
                 {30000, 7}, {30001, 8}, {500000, 15}, {500001, -1}};
    for (const Case& c : cases) {
        // A full mask leaves only the range check to fail, as it does for -1 and 500001.
        EXPECT_EQ(IsVisibleAtScaleExt(0xFFFF, c.scale) != 0, c.bit >= 0) << c.scale;
        if (c.bit >= 0) {
            // Clearing just the expected bit must hide the layer: scale 201 belongs to bit 1, so
            // mask 0xFFFD gives 0.
            EXPECT_EQ(IsVisibleAtScaleExt(uint16_t(~(1u << c.bit)), c.scale), 0);
        }
    }
}

TEST_F(FrameRules, MercatorScaleOfAWorldHalvesPerZoomLevel) {
    EXPECT_EQ(MercatorScaleOfWorldSize(256), 626172135);
    // Halves are truncated: 626172135 / 2 is 313086067.5 and gives 313086067.
    EXPECT_EQ(MercatorScaleOfWorldSize(512), 313086067);
    EXPECT_EQ(MercatorScaleOfWorldSize(256 << 10), 611496);
    EXPECT_EQ(MercatorScaleOfWorldSize(0), 0);
}

TEST_F(FrameRules, KindsAreHiddenByListAndByFlags) {
    static uint32_t hidden[] = {12, 2};
    struct Case {
        uint8_t hideFlags;
        int16_t listCount;
        int32_t kind;
        int32_t shown;
    } cases[] = {
        {0, 0, 1, 1},     {2, 0, 1, 0}, {0x10, 0, 3, 0}, {1, 0, 4, 0}, {4, 0, 5, 0},
        {0xFF, 0, 2, 1},                                               // polylines have no flag
        {0xFF, 0, 11, 1}, {0, 2, 2, 0}, {0, 2, 12, 0},   {0, 1, 2, 1}, // only the counted entries
    };
    // The list pointer lives in drawParams but its count in nav_. With a count of 1 only kind 12
    // is hidden, and kind 2 stays shown although it is in the array.
    ctx_->drawParams.hiddenKindList = hidden;
    for (const Case& c : cases) {
        ctx_->renderOptions.hideFlags = c.hideFlags;
        nav_.hiddenKindCount = c.listCount;
        EXPECT_EQ(IsFeatureKindShown(&nav_, c.kind), c.shown)
            << int(c.hideFlags) << " " << c.listCount << " " << c.kind;
    }
}

TEST_F(FrameRules, RoadClassesAndPoiClassesFollowTheirLists) {
    // Entries leave out the hundreds of the road code: 57 hides 157 and 59 hides 259, while 158
    // has no entry and stays shown.
    static uint32_t classes[] = {57, 59};
    MapDrawParams& p = ctx_->drawParams;
    EXPECT_EQ(IsRoadClassShown(&nav_, 157), 1);
    p.hiddenRoadClasses = classes;
    p.hiddenRoadClassCount = 2;
    EXPECT_EQ(IsRoadClassShown(&nav_, 157), 0);
    EXPECT_EQ(IsRoadClassShown(&nav_, 259), 0);
    EXPECT_EQ(IsRoadClassShown(&nav_, 158), 1);

    static uint32_t poi[] = {1000, 2000, 3000};
    p.poiDisplayList = poi;
    nav_.poiOrderCount = 3;
    struct Case {
        uint8_t mode;
        uint32_t id;
        int32_t in;
    } cases[] = {{1, 5, 1}, {4, 5, 1}, {2, 1000, 0}, {3, 2000, 1}, {3, 2500, 0}, {0, 3000, 1}};
    // Modes 1 and 4 accept id 5, which is not listed, and mode 2 refuses 1000, which is. Modes 3
    // and 0 go by the list; 2500 lies between two entries and must still miss.
    for (const Case& c : cases) {
        ctx_->renderOptions.poiListMode = c.mode;
        EXPECT_EQ(IsClassInViewList(c.id), c.in) << int(c.mode) << " " << c.id;
    }
    // The pointer still leads to an array starting with 1000, so a match here would mean the count
    // was ignored.
    nav_.poiOrderCount = 0;
    ctx_->renderOptions.poiListMode = 3;
    EXPECT_EQ(IsClassInViewList(1000), 0);
}

TEST_F(FrameRules, HorizonBandsDropMinorRoadsNearTheHorizon) {
    MapDrawParams& p = ctx_->drawParams;
    ViewTransform view{};
    view.horizonRow = 10;
    // Two bands: 10 % and 20 % of a 400-row screen.
    p.horizonBandCount = 2;
    // Band limits count from the horizon row: 10 + 40 = 50, so row 49 needs class 59 or higher.
    // Rows 50 to 89 fall in the second band and need 57, and from row 90 every class tried passes.
    p.horizonBands[0] = {40, 59};
    p.horizonBands[1] = {80, 57};
    struct Case {
        int32_t y;
        int32_t roadClass;
        int32_t passes;
    } two[] = {{49, 58, 0}, {49, 59, 1}, {50, 58, 1}, {89, 57, 1}, {89, 56, 0}, {90, 51, 1}};
    for (const Case& c : two)
        EXPECT_EQ(PassesHorizonBand(&nav_, &view, c.y, c.roadClass), c.passes) << c.y;
    // A single band lives in the second entry.
    p.horizonBandCount = 1;
    // A decoy: if this entry were used, its band would end at row 10 and class 59 would pass at
    // row 49.
    p.horizonBands[0] = {0, 99};
    p.horizonBands[1] = {40, 60};
    EXPECT_EQ(PassesHorizonBand(&nav_, &view, 49, 59), 0);
    EXPECT_EQ(PassesHorizonBand(&nav_, &view, 49, 60), 1);
    EXPECT_EQ(PassesHorizonBand(&nav_, &view, 50, 51), 1);
    p.horizonBandCount = 3;
    // With a count of 3 no band applies, so even class 0 above the horizon passes.
    EXPECT_EQ(PassesHorizonBand(&nav_, &view, 0, 0), 1);
}

TEST_F(FrameRules, RowTableIsRebuiltOnlyWhenItsKeyChanges) {
    ctx_->drawParams.screenHeight = 96;
    ViewRequestRect r{0, 0, W - 1, H - 1, int16_t(W / 2), int16_t(H - 20)};
    ViewTransform view{};
    uint16_t mode = 0;
    BuildViewTransform(kVaduzX, kVaduzY, &r, 2000, 0, 1, 45, &view, &mode);
    ASSERT_EQ(mode, VIEW_BIRDS_EYE);
    BuildPerspectiveTable(&nav_, &view);
    // Points at the live table, so later checks see a rebuild without fetching it again.
    const uint8_t* rows = ctx_->pen.rowScale16;
    // Far rows are narrower than near rows.
    EXPECT_LT(rows[0], rows[H - 1]);
    // Marked rows stay as they are while the key holds.
    std::memset(ctx_->pen.rowScale16, 0xAB, sizeof ctx_->pen.rowScale16);
    BuildPerspectiveTable(&nav_, &view);
    EXPECT_EQ(rows[0], 0xAB);
    EXPECT_EQ(rows[H - 1], 0xAB);
    // Any part of the key makes it build again.
    struct Change {
        int32_t scale;
        int16_t tilt;
        uint16_t width;
        uint16_t height;
    } changes[] = {{2001, 45, W, H}, {2001, 50, W, H}, {2001, 50, W + 2, H}, {2001, 50, W + 2, 90}};
    // From the second case on, each differs from the one before in one field, so a rebuild can be
    // credited to that field.
    for (const Change& c : changes) {
        view.scale = c.scale;
        view.tilt = c.tilt;
        ctx_->drawParams.screenWidth = c.width;
        ctx_->drawParams.screenHeight = c.height;
        // Marked again each round, since the last rebuild overwrote the marks and the check below
        // would otherwise pass without a new one.
        std::memset(ctx_->pen.rowScale16, 0xAB, sizeof ctx_->pen.rowScale16);
        BuildPerspectiveTable(&nav_, &view);
        EXPECT_NE(rows[0], 0xAB) << c.scale << " " << c.tilt << " " << c.width << "x" << c.height;
    }
}

TEST_F(FrameRules, PointNamesSortByCategoryPriority) {
    // The built-in order puts 2201 before 2001 before 1801 before 1605; the fifth slot lies
    // past the count and stays where it is.
    const uint32_t codes[] = {1605, 1801, 2201, 2001, 2202};
    for (int32_t i = 0; i < 5; ++i)
        ctx_->pointNames[i].classCode = codes[i];
    // SortPointNames takes no arguments and works on the context's own array, so the count must be
    // set before the call.
    ctx_->pointNameCount = 4;
    SortPointNames();
    const uint32_t sorted[] = {2201, 2001, 1801, 1605, 2202};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(ctx_->pointNames[i].classCode, sorted[i]) << i;
}

} // namespace test_frame_rules
