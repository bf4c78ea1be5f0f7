/*
 * Drives the screen manager through screen switches, history, redraws, popup layers, window
 * covering and colour swapping, and checks the outcome in its globals and in the frame the display
 * holds. The test screens log their callbacks as text in g_Calls, which grows until it is cleared,
 * so a test clears it before each further step it wants to judge alone. A redraw runs from the
 * current screen's row, through its paint or draw callback and the popup layers, to a present. The
 * last test leaves those screens aside and walks the program's own screen table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config.h"
#include "locate/gps/demo_drive.h"
#include "core/navcontext.h"
#include "platform/osadapt.h"
#include "core/mainsettings.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "hmi/controls.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/skin_map.h"
#include "hmi/screen_manager.h"
#include "port/win_display.h"
#include "port/win_window.h"
#include "tests/hmi/screen_manager_fixture.h"
#include "tools/fontkit/fontkit.h"

namespace test_screen_manager {

// The rows run in order on one manager, so `current` is the state each row leaves for the next.
// SwitchScreen hands back `to` even when it refuses the switch: 568 to 999 returns 999 while the
// current screen stays 568. The first row also shows that `from` need not be the current screen.
TEST_F(ScreenManagerTest, SwitchScreenCases) {
    struct Case {
        int32_t from, to;
        int32_t current;
        std::vector<std::string> calls;
    } cases[] = {
        {613, 613, 568, {}},                     // same screen: nothing
        {568, 999, 568, {}},                     // no row: the id comes back, nothing else
        {568, 600, 600, {"enter 600 from 568"}}, // Enter when the row has one
        {600, 613, 613, {"create 613"}},         // else Create
        {613, 700, 700, {}},                     // neither: only the switch
    };
    for (const Case& c : cases) {
        g_Calls.clear();
        EXPECT_EQ(SwitchScreen(c.from, c.to), c.to);
        EXPECT_EQ(GetCurrentScreen(), c.current) << c.from << "->" << c.to;
        EXPECT_EQ(g_Calls, c.calls) << c.from << "->" << c.to;
    }
}

TEST_F(ScreenManagerTest, HistoryHoldsTenAndReturnToMapEmptiesIt) {
    // Twelve pushes store 600 to 611, yet the pop gives 608 and not 611: once the history is full,
    // further pushes are dropped and the older entries stay. After ReturnToMap the top is 0, and a
    // pop from the empty history answers the map screen, 568.
    for (int i = 0; i < 12; ++i)
        PushScreenHistory(600 + i);
    EXPECT_EQ(g_ScreenHistoryTop, SCREEN_HISTORY_SIZE - 1);
    EXPECT_EQ(PopScreenHistory(), 608);
    SetCurrentScreen(600);
    EXPECT_EQ(ReturnToMap(), 568);
    EXPECT_EQ(g_ScreenHistoryTop, 0);
    EXPECT_EQ(PopScreenHistory(), 568);
}

// Open, redraw and present: the frame in the display is what the screen painted.
TEST_F(ScreenManagerTest, RedrawPaintsAndPresentsIntoTheFrame) {
    g_EngineParams = nullptr;
    g_NaviConfig.RedrawModeEnabled = 1;
    RedrawScreen();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"paint 568"});
    EXPECT_EQ(GetRedrawMode(), 0);
    std::vector<uint16_t> frame;
    int w = 0, h = 0;
    port::DisplayGetFrame(&frame, &w, &h);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    // The test screens paint their own id as a pixel value, so the first pixel of the frame tells
    // which screen was presented last.
    EXPECT_EQ(frame[0], 568);
    // A newly current screen is drawn in full-redraw mode.
    SetRedrawMode(0);
    InputEvent tap{2, 0, 10, 10, 0};
    // The input handler's return value is the id of the next screen. The handler does not make
    // that screen current itself, so the test passes the id on to SetCurrentScreen, and 600 is
    // what the next redraw must draw.
    SetCurrentScreen(FindScreenRecord(568)->OnInput(&tap, FindScreenRecord(568)));
    g_Calls.clear();
    RedrawScreen();
    EXPECT_EQ(g_LastDrawnScreenId, 600);
    port::DisplayGetFrame(&frame, &w, &h);
    EXPECT_EQ(frame[0], 600);
    // A current screen without a row draws nothing and leaves the guard clear.
    SetCurrentScreen(999);
    g_Calls.clear();
    RedrawScreen();
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(g_RedrawBusy, 0);
}

TEST_F(ScreenManagerTest, RedrawInsideAPaintOnlyRepeatsOnTheMessageBox) {
    // Makes the paint callback call RedrawScreen once more from inside itself. On 568 the busy
    // guard swallows the nested call and one paint is logged; on 613 the request is kept and the
    // screen is painted a second time. The guard must be back at 0 afterwards, or later redraws
    // would be swallowed too.
    g_RedrawsInsidePaint = 1;
    RedrawScreen();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"paint 568"});
    SetCurrentScreen(613);
    g_Calls.clear();
    g_RedrawsInsidePaint = 1;
    RedrawScreen();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"paint 613", "paint 613"}));
    EXPECT_EQ(g_RedrawBusy, 0);
}

// Each paint function stores the layer index it sees while it runs, A in slot 0 and B in slot 1,
// which lets the test check the stacking position after the redraw.
int32_t g_LayerPaints[3];
void PaintLayerA() {
    g_LayerPaints[0] = GetPaintLayerIndex();
}
void PaintLayerB() {
    g_LayerPaints[1] = GetPaintLayerIndex();
}

TEST_F(ScreenManagerTest, PopupLayersPaintAboveTheScreen) {
    PopupLayer a{1, nullptr, PaintLayerA}, inactive{0, nullptr, PaintLayerB},
        b{1, nullptr, PaintLayerB};
    // The stack belongs to the screen named here. While that screen is current its layers are
    // painted over it; a redraw with another screen current empties the stack.
    g_PopupOwner = 568;
    g_PopupCount = 0;
    // -1 is no layer index, so a layer that was not painted shows up as a failure.
    g_LayerPaints[0] = g_LayerPaints[1] = -1;
    PushPopupLayer(&a);
    PushPopupLayer(&inactive);
    PushPopupLayer(&b);
    uint32_t presents = port::DisplayPresentCount();
    RedrawScreen();
    // With layers on the stack the screen goes through its draw callback instead of paint, and the
    // frame is presented after that.
    EXPECT_EQ(g_Calls, std::vector<std::string>{"draw 568"});
    EXPECT_EQ(g_LayerPaints[0], 1);
    // Layer indexes start at 1 and count places in the stack, not painted layers: a is 1, the
    // inactive one still takes 2, and b gets 3.
    EXPECT_EQ(g_LayerPaints[1], 3);
    EXPECT_GT(port::DisplayPresentCount(), presents);
    // Another screen current: the stack is emptied and the screen paints alone.
    SetCurrentScreen(613);
    g_Calls.clear();
    RedrawScreen();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"paint 613"});
    EXPECT_EQ(g_PopupCount, 0);
}

// With the covered-window mode 1 and a full-screen window above, nothing is drawn, and the 3D
// view mode is parked until the window is uncovered.
TEST_F(ScreenManagerTest, CoveredWindowDrawsNothing) {
    MainSettings* settings = new MainSettings{};
    MainSettings* saved = g_MainSettings;
    g_MainSettings = settings;
    settings->MapViewMode = 2;
    g_NaviConfig.RepaintOption = 1;
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"SkinTestCover";
    win::RegisterClassW(&wc);
    win::HWND main = win::CreateWindowExW(0, u"SkinTestCover", u"", win::WS_POPUP | win::WS_VISIBLE,
                                          0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    win::HWND savedMain = g_PlatformWindow;
    g_PlatformWindow = main;
    // Created after the main window and with the same 64 by 48 area, so it lies over all of it.
    win::HWND cover =
        win::CreateWindowExW(0, u"SkinTestCover", u"", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 64,
                             48, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(cover, nullptr);
    RedrawScreen();
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(g_PaintSuspended, 1);
    // The view mode 2 is moved out of the settings while the window is covered and reads as 0. The
    // redraw after the cover is destroyed puts 2 back, and g_ParkedViewMode returns to -1, which
    // means nothing is parked.
    EXPECT_EQ(settings->MapViewMode, 0);
    win::DestroyWindow(cover);
    RedrawScreen();
    EXPECT_EQ(g_Calls, std::vector<std::string>{"paint 568"});
    EXPECT_EQ(g_PaintSuspended, 0);
    EXPECT_EQ(settings->MapViewMode, 2);
    EXPECT_EQ(g_ParkedViewMode, -1);
    win::DestroyWindow(main);
    g_PlatformWindow = savedMain;
    g_MainSettings = saved;
    delete settings;
}

// Mode 2 with the demo switch: a drive on screen 570 pauses while the main window is not in
// front and goes on once it is.
TEST_F(ScreenManagerTest, DemoDrivePausesWhileTheWindowIsBehind) {
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"SkinTestFront";
    win::RegisterClassW(&wc);
    win::HWND main = win::CreateWindowExW(0, u"SkinTestFront", u"", win::WS_POPUP | win::WS_VISIBLE,
                                          0, 0, 64, 48, nullptr, nullptr, nullptr, nullptr);
    win::HWND other =
        win::CreateWindowExW(0, u"SkinTestFront", u"", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 10,
                             10, nullptr, nullptr, nullptr, nullptr);
    win::HWND savedMain = g_PlatformWindow;
    g_PlatformWindow = main;
    g_NaviConfig.RepaintOption = 12;
    SetCurrentScreen(570);
    g_DemoDrivePaused = 0;
    g_DemoPausedByCover = 0;
    // The other window is only 10 by 10 and leaves most of the main one visible, so it is the loss
    // of the foreground that pauses the drive here, not being covered. g_DemoPausedByCover is set
    // together with the pause and cleared when the drive goes on.
    win::SetForegroundWindow(other);
    RedrawScreen();
    EXPECT_EQ(g_DemoDrivePaused, 1u);
    EXPECT_EQ(g_DemoPausedByCover, 1);
    EXPECT_EQ(g_PaintSuspended, 1);
    win::SetForegroundWindow(main);
    RedrawScreen();
    EXPECT_EQ(g_DemoDrivePaused, 0u);
    EXPECT_EQ(g_DemoPausedByCover, 0);
    EXPECT_EQ(g_PaintSuspended, 0);
    win::DestroyWindow(other);
    win::DestroyWindow(main);
    g_PlatformWindow = savedMain;
}

TEST_F(ScreenManagerTest, ColourSwapChangesOnlyExactMatches) {
    uint16_t* bits = GfxSurfaceBits(2);
    ASSERT_NE(bits, nullptr);
    bits[5] = 0x1234;
    bits[6] = 0x1235;
    bits[64 * 48 - 1] = 0x1234; // the surface's last pixel: its own size counts
    // With equal colours the present must leave the pixels as they are. Once the target differs,
    // PresentFrame rewrites the surface itself before the frame is shown, so 0x1234 becomes 0x0F0F
    // in both places while its neighbour 0x1235 stays.
    g_NaviConfig.SwapColourFrom = g_NaviConfig.SwapColourTo = 0x1234;
    PresentFrame(2, 0);
    EXPECT_EQ(bits[5], 0x1234);
    g_NaviConfig.SwapColourTo = 0x0F0F;
    PresentFrame(2, 0);
    EXPECT_EQ(bits[5], 0x0F0F);
    EXPECT_EQ(bits[6], 0x1235);
    EXPECT_EQ(bits[64 * 48 - 1], 0x0F0F);
    std::vector<uint16_t> frame;
    int w = 0, h = 0;
    port::DisplayGetFrame(&frame, &w, &h);
    EXPECT_EQ(frame[5], 0x0F0F);
}

TEST_F(ScreenManagerTest, ScreenClasses) {
    EXPECT_EQ(IsMapFamilyScreen(567), 0);
    EXPECT_EQ(IsMapFamilyScreen(579), 1);
    SetCurrentScreen(570);
    // Screen 570 counts as a car map only while the demo drive is not paused.
    g_DemoDrivePaused = 1;
    EXPECT_EQ(IsCarMapScreen(), 0);
    g_DemoDrivePaused = 0;
    EXPECT_EQ(IsCarMapScreen(), 1);
    SetCurrentScreen(577);
    EXPECT_EQ(IsPointMapScreen(), 1);
}

// The program's own table: every id of the screen list, no id twice, each with its name.
TEST_F(SkinFixture, ScreenTableHoldsEveryScreen) {
    std::vector<int32_t> ids;
    for (int32_t id = 567; id <= 607; ++id)
        ids.push_back(id);
    for (int32_t id :
         {609, 610, 613, 614, 615, 616, 617, 618, 619, 620, 621, 622, 623, 624, 626, 627,
          628, 629, 630, 632, 633, 634, 635, 636, 637, 638, 639, 646, 647, 648, 649, 650,
          651, 652, 653, 654, 655, 657, 660, 661, 664, 665, 666, 667, 668, 670})
        ids.push_back(id);
    // 41 ids from 567 to 607 and 46 single ones make 87 rows. An equal row count, a row found for
    // each id and no second row with the same id together prove that the table holds these ids and
    // no others.
    EXPECT_EQ(ScreenTableRows, int32_t(ids.size()));
    for (int32_t id : ids) {
        const ScreenRecord* r = FindScreenRecord(id);
        ASSERT_NE(r, nullptr) << id;
        EXPECT_EQ(r->OnPenDown, nullptr);
        for (const ScreenRecord* s = ScreenTable; s < ScreenTable + ScreenTableRows; ++s)
            EXPECT_TRUE(s == r || int32_t(s->id) != id) << id;
    }
    EXPECT_EQ(FindScreenRecord(608), nullptr);
    // The names the list gives the screens built last.
    EXPECT_STREQ(ScreenNameOf(609), "HelpScreen");
    EXPECT_STREQ(ScreenNameOf(607), "DemoEntryScreen");
    // An id without a row gets an empty name, not a null pointer.
    EXPECT_STREQ(ScreenNameOf(608), "");
}

} // namespace test_screen_manager
