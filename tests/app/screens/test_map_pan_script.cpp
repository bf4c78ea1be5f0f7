// Map panning by script on the virtual clock: pen taps and holds, held direction keys, and the
// edge of the covered area, through the window procedure on a map screen of our own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "hmi/keybind.h"
#include "hmi/map_geometry.h"
#include "hmi/map_pan.h"
#include "hmi/map_view_control.h"
#include "hmi/popups.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "script_fixture.h"
#include "tests/harness/settle_limit.h"

namespace test_map_pan_script {

// Pen and key messages are posted to a one-row screen table, virtual time is moved on with Wait,
// and the map centre is then checked. MapInput hands pen events to MapPanInput and key events to
// RunKeyBinding; both get PaintMap, which appends the current centre to g_Painted, so a test can
// replay a pan paint by paint. The centre lives in g_Settings, which SetUp publishes through
// g_MainSettings. Each test calls Start before it sends input, and the tests that study the paint
// list clear it after Start, so that opening paints are not counted as steps.
constexpr int32_t kMap = 700;
constexpr int32_t kStartX = 400000000, kStartY = 100000000;

MainSettings g_Settings;
std::vector<MapPoint> g_Painted; // the centre at every paint

void PaintMap() {
    g_Painted.push_back({g_Settings.MapCentreX, g_Settings.MapCentreY});
}
void CreateMap() {
    ResetPopupLayers(kMap);
}
bool g_Decide;      // pen-down asks whether a drag follows instead of panning
int32_t g_Decision; // what it answered

// Type 1 is the pen and type 0 a key. While g_Decide is set a pen event goes to the tap-or-drag
// poll and does not reach MapPanInput, so the two uses of pen-down stay apart. Returning kMap
// keeps the screen.
int32_t MapInput(InputEvent* e, const ScreenRecord*) {
    if (e->type == 1 && g_Decide) {
        // The poll runs inside the handler and only while no answer is stored, so a further pen
        // event in the same case cannot overwrite the first result. 568 is the answer when more
        // input arrives in time, 571 when none does.
        if (g_Decision == 0) g_Decision = PollInputWithin200ms(568, 571);
        return kMap;
    }
    if (e->type == 1) MapPanInput(e, &g_Settings.MapCentreX, &g_Settings.MapCentreY, PaintMap);
    if (e->type == 0) return RunKeyBinding(kMap, 0, e->key, PaintMap);
    return kMap;
}

const ScreenRecord kRows[] = {
    {kMap, PaintMap, PaintMap, MapInput, CreateMap, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Installed as SaveParams, so a save asked for during a test reports 0 and writes nothing.
int32_t NoSave(uint32_t) {
    return 0;
}

class MapPanScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        UseSampleSkin(800, 480);
        // The whole configuration is copied before the edits below, and TearDown writes it back.
        saved = g_NaviConfig;
        // Each level doubles the one before: level 2, used here, is 5000 << 2 = 20000. The shift
        // stops at 16 because 5000 << 20 would no longer fit in 32 bits.
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        // The step of 4 and the margin of 20 produce the list 4, 8, 12, 16, 20 expected in the
        // arrow key test; change them together.
        g_NaviConfig.PanStepPixels = 4;
        g_NaviConfig.MapEdgeMargin = 20;
        g_NaviConfig.TouchFilterParam = 0;
        g_ScaleLevelCount = 15;
        g_Settings = MainSettings{};
        g_Settings.MapCentreX = kStartX;
        g_Settings.MapCentreY = kStartY;
        g_Settings.ScaleLevel = 2;
        g_MainSettings = &g_Settings;
        g_MapControlLinks.SaveParams = NoSave;
        g_Painted.clear();
    }
    // Two tests also call this by hand inside their loops. They follow it with SetUp, so the
    // framework's own closing TearDown still meets a fixture that is set up.
    void TearDown() override {
        ScriptFixture::TearDown();
        g_MapControlLinks = g_DefaultMapControlLinks;
        g_MainSettings = nullptr;
        g_MapDragging = 0; // the drag decision leaves one behind
        g_NaviConfig = saved;
    }
    // The index is a row of KeyBindingTable, not a key code. Waiting for idle lets the posted
    // message be handled before the caller checks anything.
    void KeyDown(int32_t index) {
        win::PostMessageW(window, win::WM_KEYDOWN, win::WPARAM(KeyBindingTable[index].code), 0);
        port::WaitIdle(SettleLimitMs());
    }
    void KeyUp(int32_t index) {
        win::PostMessageW(window, win::WM_KEYUP, win::WPARAM(KeyBindingTable[index].code), 0);
        port::WaitIdle(SettleLimitMs());
    }
    // Screen offset of `to` in the view centred on `from`, from the view's anchor.
    static void Offset(const MapPoint& from, const MapPoint& to, int* dx, int* dy) {
        int16_t sx = 0, sy = 0;
        MapPointToScreenAt(from.x, from.y, to.x, to.y, &sx, &sy);
        *dx = sx - g_MapViewport.anchorX;
        *dy = sy - g_MapViewport.anchorY;
    }
    NaviConfig saved;
};

TEST_F(MapPanScript, PenLiftedWithin350msCentresOnThePen) {
    Start(kRows, 1, kMap);
    g_Painted.clear();
    Down(600, 140);
    Wait(300);
    EXPECT_EQ(g_Settings.MapCentreX, kStartX) << "nothing moves while the tap may still end";
    Up(600, 140);
    // The old centre now lies as far from the anchor as the pen lay, the other way.
    int dx = 0, dy = 0;
    // The view is centred on the new centre and the old one is looked up in it. If anchorX were
    // 400, a pen at 600 would be 200 to the right, so the old centre must appear at -200, give or
    // take a pixel of rounding.
    Offset({g_Settings.MapCentreX, g_Settings.MapCentreY}, {kStartX, kStartY}, &dx, &dy);
    EXPECT_NEAR(dx, -(600 - g_MapViewport.anchorX), 1);
    EXPECT_NEAR(dy, -(140 - g_MapViewport.anchorY), 1);
    EXPECT_EQ(IsMapPanning(), 0);
    EXPECT_EQ(g_NaviConfig.NoTickWhilePanning, 0);
}

TEST_F(MapPanScript, PenHeldPansAlongXOnlyAndNeverRecentres) {
    Start(kRows, 1, kMap);
    g_Painted.clear();
    const int penX = 700, penY = 260; // nearly straight right of the centre
    Down(penX, penY);
    Wait(PAN_TAP_MS);
    for (int i = 0; i < 8; ++i)
        Wait(PAN_FRAME_MS);
    EXPECT_EQ(IsMapPanning(), 1);
    EXPECT_EQ(g_NaviConfig.NoTickWhilePanning, 1) << "the GPS tick waits while the map moves";
    Up(penX, penY);
    // This has to be an ASSERT: back() below is undefined on an empty list.
    ASSERT_GE(g_Painted.size(), 8u);
    for (const MapPoint& p : g_Painted)
        EXPECT_EQ(p.y, kStartY) << "a pen nearly level with the centre moves x only";
    EXPECT_GT(g_Painted.back().x, kStartX) << "toward the pen";
    EXPECT_EQ(g_Settings.MapCentreX, g_Painted.back().x) << "lifting the pen does not recentre";
    EXPECT_EQ(g_Settings.MapCentreY, kStartY);
    EXPECT_EQ(IsMapPanning(), 0);
    EXPECT_EQ(g_NaviConfig.NoTickWhilePanning, 0);
    // One frame period a pass: the distance depends on time, not on how often the map draws.
    size_t paints = g_Painted.size();
    Wait(10 * PAN_FRAME_MS);
    EXPECT_EQ(g_Painted.size(), paints) << "nothing moves after the pen is lifted";
}

TEST_F(MapPanScript, HeldArrowKeyAcceleratesToTheMarginAndStopsAtKeyUp) {
    Start(kRows, 1, kMap);
    g_Painted.clear();
    KeyDown(5); // right
    for (int i = 0; i < 9; ++i) {
        Wait(PAN_FRAME_MS);
        KeyDown(5); // the key repeats while held
    }
    KeyUp(5);
    ASSERT_GE(g_Painted.size(), 9u);
    std::vector<int> steps;
    MapPoint from{kStartX, kStartY};
    // Each offset is measured from the previous paint, so it is the length of one pass. The last
    // paint is left out here and compared with the final centre below; nine paints therefore give
    // at least eight steps.
    for (size_t i = 0; i + 1 < g_Painted.size(); ++i) {
        int dx = 0, dy = 0;
        Offset(from, g_Painted[i], &dx, &dy);
        EXPECT_EQ(dy, 0);
        steps.push_back(dx);
        from = g_Painted[i];
    }
    // 4 pixels more a pass until the offset reaches the 20-pixel margin, then constant.
    std::vector<int> want = {4, 8, 12, 16, 20, 20, 20, 20};
    // Cutting to the shorter length keeps the loop inside both lists and ignores passes after the
    // eighth.
    steps.resize(std::min(steps.size(), want.size()));
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_NEAR(steps[i], want[i], 1) << "pass " << i;
    EXPECT_EQ(g_Painted.back().x, g_Settings.MapCentreX) << "the last paint shows the end";
    size_t paints = g_Painted.size();
    Wait(5 * PAN_FRAME_MS);
    EXPECT_EQ(g_Painted.size(), paints) << "the pan ended at key-up";
    EXPECT_EQ(g_NaviConfig.NoTickWhilePanning, 0);
}

TEST_F(MapPanScript, PansStopInsideTheCoveredArea) {
    // Both starts lie a little short of their limit, 20000 units for the key and 30000 for the
    // pen, so the edge is reached within the forty frames waited.
    struct Case {
        bool key;
        int32_t startX;
        int32_t limit;
    } cases[] = {
        {true, KEY_PAN_MAX_X - 20000, KEY_PAN_MAX_X},
        {false, PEN_PAN_MAX_X - 30000, PEN_PAN_MAX_X},
    };
    for (const Case& c : cases) {
        Start(kRows, 1, kMap);
        g_Settings.MapCentreX = c.startX;
        g_Settings.MapCentreY = kStartY;
        if (c.key) {
            KeyDown(5);
            for (int i = 0; i < 40; ++i)
                Wait(PAN_FRAME_MS);
            // Checked while the key is still down, so it is the edge and not the release that
            // ended the pan.
            EXPECT_EQ(g_NaviConfig.NoTickWhilePanning, 0) << "the pan ended at the edge";
            KeyUp(5);
        } else {
            Down(790, 240);
            for (int i = 0; i < 40; ++i)
                Wait(PAN_FRAME_MS);
            EXPECT_EQ(IsMapPanning(), 0) << "the pan ended at the edge";
            Up(790, 240);
        }
        // The two checks belong together: the first shows that the map moved at all, the second
        // that it did not pass the limit.
        EXPECT_GT(g_Settings.MapCentreX, c.startX) << (c.key ? "key" : "pen");
        EXPECT_LE(g_Settings.MapCentreX, c.limit);
        TearDown();
        SetUp();
    }
}

TEST_F(MapPanScript, TapOrDragDecision) {
    struct Case {
        bool secondInput;
        int32_t result, dragging;
    } cases[] = {{true, 568, 0}, {false, 571, 1}};
    for (const Case& c : cases) {
        Start(kRows, 1, kMap);
        g_Decide = true;
        g_Decision = 0;
        // Starting from 1 makes the 0 expected after a second input meaningful, since something
        // must have cleared it.
        OnProgramThread([] { g_MapDragging = 1; });
        Down(300, 300);
        EXPECT_EQ(IsMapPanning(), 1) << "the wait counts as panning";
        if (c.secondInput) Move(310, 300);
        Wait(DRAG_DECISION_MS);
        EXPECT_EQ(g_Decision, c.result);
        EXPECT_EQ(g_MapDragging, uint32_t(c.dragging));
        EXPECT_EQ(IsMapPanning(), 0);
        // Left on, this would send the pen-downs of later tests to the poll instead of the pan.
        g_Decide = false;
        TearDown();
        SetUp();
    }
}

} // namespace test_map_pan_script
