// The map refresh with a counting map drawing: when the map is drawn again, the detailed layers
// during a pan, the horizon offset, the turn arrows and the repeated prompt.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "hmi/controls.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "port/win_time.h"
#include "render/view/map_view.h"

namespace test_map_refresh {

// Drives MapScreenRefresh with a map drawing that only records its arguments, so the tests can
// tell whether a refresh drew again, at which centre and scale, and whether it forced a full
// redraw. A refresh is judged against the view left by the one before, so the fixture forgets the
// last refresh and ends any pan before each test, and the order of calls inside a test matters.
// Other tests check the wide-scale layer list, the horizon and arrow arithmetic, and the prompt's
// waiting time on a virtual clock.
struct Drawn {
    int32_t x, y, scale, force;
};
std::vector<Drawn> g_Drawn;
int g_Spoken;

// Keeps only the centre, the scale and the force flag. The unnamed parameters remain because the
// function must fit the MapViewDraw link.
int32_t CountDraw(int32_t x, int32_t y, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t scale, int32_t, int32_t force) {
    g_Drawn.push_back({x, y, scale, force});
    return 0;
}
int32_t Speak() {
    ++g_Spoken;
    return 1;
}

class MapRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        settings = MainSettings{};
        g_MainSettings = &settings;
        options = MapRenderOptions{};
        // The engine parameters point at the fixture's options, which is how DetailedLayersOn sees
        // the layer flags a refresh has set.
        params.renderOptions = &options;
        g_EngineParams = &params;
        g_ScaleLevelCount = 15;
        g_ScaleOffset = 0; // another test may have left its offset
        // With the redraw mode switched off every refresh would draw the map.
        savedRedrawModeEnabled = g_NaviConfig.RedrawModeEnabled;
        g_NaviConfig.RedrawModeEnabled = 1;
        g_Drawn.clear();
        g_Spoken = 0;
        g_MapRefreshLinks.MapViewDraw = CountDraw;
        g_MapRefreshLinks.SpeakGuidanceSentence = Speak;
        // Without this, a view left by an earlier test could equal the first one here, and the
        // first drawing would be missing.
        ForgetLastMapRefresh();
        SetMapPanning(0);
        g_PanLayerState = 0;
    }
    void TearDown() override {
        g_MapRefreshLinks = g_DefaultMapRefreshLinks;
        g_NaviConfig.RedrawModeEnabled = savedRedrawModeEnabled;
        // Both globals point into this fixture, so they are cleared before it is destroyed.
        g_MainSettings = nullptr;
        g_EngineParams = nullptr;
        SetMapPanning(0);
    }
    // As the screen manager does: every redraw ends in mode 0.
    void Refresh(int32_t x, int32_t y, int32_t a = 0, int32_t b = 0) {
        MapScreenRefresh(x, y, a, b);
        SetRedrawMode(0);
    }
    bool DetailedLayersOn() const {
        // Compares the whole masked field with 1, so any other value in it counts as off.
        return (options.layerFlags & DETAILED_LAYER_MASK) == 1u << DETAILED_LAYER_SHIFT;
    }
    MainSettings settings;
    int32_t savedRedrawModeEnabled = 0;
    MapRenderOptions options;
    EngineParams params{};
};

TEST_F(MapRefresh, TheSameViewIsDrawnOnce) {
    Refresh(100, 200);
    Refresh(100, 200);
    EXPECT_EQ(g_Drawn.size(), 1u);
    // The rows build on each other: each keeps the earlier values and alters one thing. Row "a"
    // keeps x at 101 and only raises a from 0 to 1.
    struct Change {
        const char* what;
        void (*apply)(MainSettings*);
        int32_t x, a, b;
    } changes[] = {
        {"centre", [](MainSettings*) {}, 101, 0, 0},
        {"a", [](MainSettings*) {}, 101, 1, 0},
        {"b", [](MainSettings*) {}, 101, 1, 1},
        {"level", [](MainSettings* s) { s->ScaleLevel = 4; }, 101, 1, 1},
        {"view mode", [](MainSettings* s) { s->MapViewMode = 1; }, 101, 1, 1},
    };
    size_t drawn = g_Drawn.size();
    for (const Change& c : changes) {
        c.apply(&settings);
        Refresh(c.x, 200, c.a, c.b);
        // The expected count is raised inside the check, so the repeat below must find that same
        // number.
        EXPECT_EQ(g_Drawn.size(), ++drawn) << c.what << " changed: drawn again";
        Refresh(c.x, 200, c.a, c.b);
        EXPECT_EQ(g_Drawn.size(), drawn) << c.what << " unchanged: not drawn";
    }
}

TEST_F(MapRefresh, ARedrawRequestForcesOneFullRefresh) {
    Refresh(100, 200);
    settings.MapRedrawRequest = 1;
    Refresh(100, 200);
    ASSERT_EQ(g_Drawn.size(), 2u);
    EXPECT_EQ(g_Drawn[1].force, 1) << "the map view redraws everything";
    EXPECT_EQ(settings.MapRedrawRequest, 0) << "the request is consumed";
    // The view is unchanged and the request is gone, so the count must stay at 2.
    Refresh(100, 200);
    EXPECT_EQ(g_Drawn.size(), 2u);
}

TEST_F(MapRefresh, FullRedrawModeFromTheScreenDrawsTheMap) {
    Refresh(100, 200);
    // The view stays the same, so the second drawing can only come from the mode.
    SetRedrawMode(1); // the screen changed, say
    Refresh(100, 200);
    EXPECT_EQ(g_Drawn.size(), 2u);
}

TEST_F(MapRefresh, PanningAtADetailedLevelDropsTheDetailedLayersUntilItEnds) {
    settings.ScaleLevel = 3;
    Refresh(100, 200);
    EXPECT_TRUE(DetailedLayersOn());
    SetMapPanning(1);
    Refresh(110, 200);
    EXPECT_FALSE(DetailedLayersOn()) << "the pan draws without them";
    ASSERT_EQ(g_Drawn.size(), 2u);
    EXPECT_EQ(g_Drawn[1].force, 1) << "with a full redraw";
    Refresh(120, 200);
    ASSERT_EQ(g_Drawn.size(), 3u);
    EXPECT_EQ(g_Drawn[2].force, 0) << "only the first pan step asks for it";
    SetMapPanning(0);
    // The centre has not moved since the last step, so only the end of the pan can cause this
    // drawing.
    Refresh(120, 200); // the pan's last repaint, at the same centre
    EXPECT_TRUE(DetailedLayersOn()) << "back when the pan has ended";
    ASSERT_EQ(g_Drawn.size(), 4u) << "the map is drawn again with them";
    EXPECT_EQ(g_Drawn[3].force, 1);
    settings.ScaleLevel = 6;
    Refresh(120, 200);
    EXPECT_FALSE(DetailedLayersOn()) << "not at level 6 and above";
}

TEST_F(MapRefresh, WideScaleLayersByScale) {
    struct Case {
        // The scales straddle the limits: 55 appears at 4778, then 56, 57 and 61 at 9555, then 58
        // and 62 at 38218. View mode 2 or a refresh option of 1 leaves out 55.
        uint32_t scale;
        uint16_t mode;
        int32_t refreshOption;
        std::vector<int32_t> layers;
    } cases[] = {
        {4777, 0, 0, {}},
        {4778, 0, 0, {55}},
        {4778, 2, 0, {}},
        {9554, 0, 1, {}},
        {9555, 0, 0, {56, 57, 61, 55}},
        {38217, 2, 0, {56, 57, 61}},
        {38218, 0, 1, {56, 57, 58, 61, 62}},
    };
    NaviConfig saved = g_NaviConfig;
    for (const Case& c : cases) {
        // Both tables get the same scale, so the row's value applies whichever one the view mode
        // selects.
        g_NaviConfig.ScaleLevelTable[0] = c.scale;
        g_NaviConfig.ScaleLevelTable3D[0] = c.scale;
        g_NaviConfig.MapRefreshOption = c.refreshOption;
        settings.ScaleLevel = 0;
        settings.MapViewMode = c.mode;
        SetWideScaleLayers();
        EXPECT_EQ(
            std::vector<int32_t>(g_WideScaleLayers, g_WideScaleLayers + g_WideScaleLayerCount),
            c.layers)
            << c.scale << " mode " << c.mode;
    }
    g_NaviConfig = saved;
}

TEST(MapOverlays, HorizonOffsetWrapsAndAZeroWidthDrawsNothing) {
    struct Case {
        // The offsets agree with w * factor * heading / 360 wrapped to w: 360 * 2 * 270 / 360 =
        // 540, which wraps to 180. A width of 0 must give 0 without a division by it.
        int32_t w, factor, heading, offset;
    } cases[] = {
        {360, 1, 90, 90}, {360, 1, 0, 0}, {360, 2, 270, 180},
        {100, 3, 45, 37}, {0, 1, 90, 0},  {360, 1, 359, 359},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HorizonOffset(c.w, c.factor, c.heading), c.offset)
            << c.w << " " << c.factor << " " << c.heading;
}

TEST(MapOverlays, TurnArrowIndexStaysInTheTable) {
    struct Case {
        // The index is (opposite - vehicle + 540) mod 360, divided by 5. For -1000 and 3000 the
        // sum is -3460; the remainder must be brought up to 140, not left negative, to give 28.
        int32_t opposite, vehicle, index;
    } cases[] = {
        {180, 0, 0},  {0, 0, 36},   {270, 0, 18}, {359, 0, 35},
        {-90, 0, 18}, {720, 0, 36}, {5, 10, 35},  {-1000, 3000, 28},
    };
    for (const Case& c : cases) {
        int32_t i = TurnArrowIndex(c.opposite, c.vehicle);
        EXPECT_EQ(i, c.index) << c.opposite << " from " << c.vehicle;
        EXPECT_GE(i, 0);
        EXPECT_LT(i, 72);
    }
}

TEST_F(MapRefresh, GuidancePromptIsNotRepeatedWithin4000ms) {
    port::ClockUseVirtual(10000);
    // The route pointer leads to this value, so setting it to 0 later takes the route away while
    // the pointer stays set.
    uint16_t present = 1;
    NavContext nav{};
    nav.route = reinterpret_cast<PlannedRoute*>(&present);
    g_NavContext = &nav;
    RepeatGuidancePrompt();
    EXPECT_EQ(g_Spoken, 1) << "the first time";
    port::ClockAdvance(PROMPT_REPEAT_MS);
    RepeatGuidancePrompt();
    EXPECT_EQ(g_Spoken, 1) << "4,000 ms later: too soon";
    // The prompt spoke at 10,000 and was refused at 14,000. Speaking at 14,001 shows that a
    // refused call does not restart the wait.
    port::ClockAdvance(1);
    RepeatGuidancePrompt();
    EXPECT_EQ(g_Spoken, 2);
    present = 0;
    // The wait is over again, so the silence can only come from the missing route.
    port::ClockAdvance(PROMPT_REPEAT_MS + 1);
    RepeatGuidancePrompt();
    EXPECT_EQ(g_Spoken, 2) << "no route, no prompt";
    // The context is a local variable, so the global pointer must not keep its address after the
    // test.
    g_NavContext = nullptr;
    port::ClockUseReal();
}

} // namespace test_map_refresh
