// The main map (568) by script on the program's window procedure over the real screen table,
// on the virtual clock: folding and the fold timer, the arrow keys, the route details at 20 m,
// the update pack's message, the start-up questions, gestures with and without a guidance
// picture, and the customer library's event 4 raised from a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/cuslib.h"
#include "app/frame_links.h"
#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "gfx/gfx_surface.h"
#include "hmi/controls.h"
#include "hmi/gesture.h"
#include "hmi/junction_pictures.h"
#include "hmi/map_geometry.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/screens/map/junction_panel.h"
#include "hmi/screens/map/main_map_screen.h"
#include "mapdb/picture_store.h"
#include "port/win_time.h"
#include "script_fixture.h"

namespace test_main_map_script {

// The fixture points g_MainSettings, g_NavContext and g_Nav.route at these objects, so a test sets
// its inputs here and reads the program's changes back from the same place.
MainSettings g_Settings;
NavContext g_Nav;
PlannedRoute g_Route;
// Counts the calls of Sentence; atomic, so the test body may read it whichever thread spoke the
// sentence.
std::atomic<int> g_Sentences;
int32_t g_RemainingMetres;
int32_t g_ViewMode;

// Paints nothing and answers -1, which is enough for tests that look only at screens and controls;
// PlainMap is the one that leaves pixels.
int32_t NoMap(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
              int32_t, int32_t) {
    return -1;
}
int32_t Sentence() {
    ++g_Sentences;
    return 1;
}
// The time is fixed at 60 s, so a test varies the distance alone.
int32_t Remaining(int32_t, int32_t* metres, int32_t* seconds) {
    *metres = g_RemainingMetres;
    *seconds = 60;
    return 0;
}
int32_t ViewMode(NavContext*) {
    return g_ViewMode;
}
// Fills the whole display surface with one light colour, so a pixel the junction picture no longer
// covers cannot still read as kPictureRed.
int32_t PlainMap(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                 int32_t, int32_t) {
    GfxFillSurface(0xF2, 0xEF, 0xE9, GetDisplaySurface());
    return 0;
}
// A raw junction picture of 300 x 200 red pixels, no arrow layer.
constexpr uint16_t kPictureRed = 0xF800;
// The ids need only be non-zero and equal here: ItemPicture ignores the one it is given and hands
// out an empty handle, and Image ignores that handle in turn.
int32_t PictureIds(NavContext*, uint32_t* a, uint32_t* b, uint32_t* c) {
    *a = *b = *c = 1;
    return 0;
}
int32_t ItemPicture(int32_t, int32_t, uint32_t, PictureHandle* handle) {
    *handle = PictureHandle{};
    return 0;
}
// Any mode but the base one gets 205, which is how the picture comes to have no arrow layer. The
// size fields are filled in before the buffer is looked at, so a caller with no buffer, or one
// under 120000 bytes, gets 207 together with the size it needs and can call again.
int32_t Image(const PictureHandle*, uint32_t, int32_t mode, PictureImage* image) {
    if (mode != PICTURE_MODE_BASE) return 205;
    image->width = 300;
    image->height = 200;
    image->method = PICTURE_METHOD_ZLIB;
    // Two bytes for each 16-bit pixel: 300 * 200 * 2 = 120000.
    image->unpackedSize = 300 * 200 * 2;
    if (image->buffer == nullptr || image->capacity < 300 * 200 * 2) return 207;
    auto* px = reinterpret_cast<uint16_t*>(image->buffer);
    for (int i = 0; i < 300 * 200; ++i)
        px[i] = kPictureRed;
    return 0;
}

// Each test sets its inputs after SetUp and only then calls StartOnTheMap. Tests that loop over
// cases call TearDown and SetUp themselves at the end of a round, so each case meets a fresh
// program and the last SetUp is matched by the framework's own TearDown.
class MainMapScript : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        UseSampleSkin(800, 480);
        g_Settings = MainSettings{};
        g_Settings.ScaleLevel = 5;
        g_MainSettings = &g_Settings;
        g_ScaleLevelCount = 15;
        // Each level doubles the one before: entry 0 is 5000 and entry 5, the level chosen above,
        // is 160000. The shift stops at 16, so later entries repeat 327680000 and cannot overflow
        // 32 bits.
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        g_Nav = NavContext{};
        g_Route = PlannedRoute{};
        g_Nav.route = &g_Route;
        g_NavContext = &g_Nav;
        // 3 is the stage reached once the start-up questions are through, so the map opens without
        // them; the tests of those questions set it back to 0.
        g_StartupPromptStage = 3;
        // Equal to the zeroed LastServicePack, so no update message comes up unless a test changes
        // one of the two.
        g_ServicePackNumber = 0;
        g_MapDragging = 0; // a pan test may leave a drag behind, and no paint happens during one
        g_Sentences = 0;
        g_RemainingMetres = 0;
        g_ViewMode = 0;
        g_MapRefreshLinks.MapViewDraw = NoMap;
        g_MapRefreshLinks.SpeakGuidanceSentence = Sentence;
        g_GuidanceFeed.GetRemainingToWaypoint = Remaining;
        g_JunctionPictureLinks.GetJunctionViewMode = ViewMode;
        g_NaviConfig.GestureEnabled = 0;
    }
    // The links go back to their defaults and the pointers to this file's objects are cleared, so
    // a later test in the same process does not meet them.
    void TearDown() override {
        ScriptFixture::TearDown();
        g_MapRefreshLinks = g_DefaultMapRefreshLinks;
        g_GuidanceFeed = g_DefaultGuidanceFeed;
        g_JunctionPictureLinks = g_DefaultJunctionPictureLinks;
        g_JunctionPanelLinks = g_DefaultJunctionPanelLinks;
        g_NaviConfig.GestureEnabled = 0;
        g_StartupPromptStage = 0;
        g_ServicePackNumber = 0;
        g_NavContext = nullptr;
        g_MainSettings = nullptr;
    }
    // Call it after the inputs are set: opening the map paints it, and that first paint can
    // already lead on to a message or a question.
    void StartOnTheMap() { Start(ScreenTable, ScreenTableRows, MAIN_MAP_SCREEN); }
    // Reads the rectangle at the moment of the tap, so it follows a button that has moved; the
    // control array must have been filled by a started screen.
    void TapControl(int32_t i) {
        const ControlRecord& c = g_ControlArray[i];
        Tap((c.left + c.right) / 2, (c.top + c.bottom) / 2);
    }
    // Asks for the flag and the buttons together, so a panel that is marked folded but still takes
    // taps does not count as folded.
    static bool Folded() {
        return g_MainMapState.collapsed == 1 && g_ControlArray[MM_TOOLS].enabled == 0 &&
               g_ControlArray[MM_NEARBY].enabled == 0;
    }
};

constexpr int kMapX = 400, kMapY = 300; // plain map: no button of the sample skin there

TEST_F(MainMapScript, PanelFoldsAfterTenQuietSecondsAndATapOnTheMapUnfoldsIt) {
    StartOnTheMap();
    ASSERT_EQ(GetCurrentScreen(), MAIN_MAP_SCREEN);
    EXPECT_FALSE(Folded());
    Wait(9000);
    port::WaitIdle(10000);
    EXPECT_FALSE(Folded()) << "9 s are not enough";
    // 9000 + 1100 = 10100 ms since the last input, just past the limit.
    Wait(1100);
    port::WaitIdle(10000);
    EXPECT_TRUE(Folded()) << "10 s without input fold the panel";
    Tap(kMapX, kMapY);
    EXPECT_FALSE(Folded()) << "a tap outside the fold button unfolds";
    EXPECT_EQ(GetCurrentScreen(), MAIN_MAP_SCREEN) << "a quick tap on the map stays";
    Wait(6000);
    Tap(kMapX, kMapY); // input restarts the timer
    // By now 12 s have passed since the tap that unfolded the panel but only 6 s since the latest
    // one, so a timer that was not restarted would have folded it.
    Wait(6000);
    port::WaitIdle(10000);
    EXPECT_FALSE(Folded());
    TapControl(MM_FOLD);
    EXPECT_TRUE(Folded()) << "the fold button folds";
    EXPECT_EQ(g_ControlArray[MM_ZOOM_IN].enabled, 1) << "the zoom keys stay";
    TapControl(MM_FOLD);
    EXPECT_FALSE(Folded()) << "and unfolds again";
}

// A junction picture beside the map: the panel button stands at its place for the mode, a tap
// on it hides the picture and gives the map the whole screen, another shows it again.
TEST_F(MainMapScript, PanelButtonHidesAndShowsTheJunctionPicture) {
    g_Route.present = 1;
    g_ViewMode = 4;
    // SetUp gave ViewMode to g_JunctionPictureLinks only; the panel asks through a table of its
    // own, and both must give the same mode.
    g_JunctionPanelLinks.GetJunctionViewMode = ViewMode;
    g_JunctionPanelLinks.GetNextPictureIds = PictureIds;
    g_JunctionPanelLinks.GetItemPicture = ItemPicture;
    g_JunctionPanelLinks.GetPictureImage = Image;
    // With NoMap nothing would paint over the picture once it is hidden, and the red pixel could
    // stay in the frame.
    g_MapRefreshLinks.MapViewDraw = PlainMap;
    StartOnTheMap();
    Wait(100);
    port::WaitIdle(10000);
    ASSERT_EQ(g_JunctionPanelMode, PANEL_PICTURE);
    // The point (20, 20) lies inside the 300 x 200 picture, so its colour tells whether the
    // picture is on the screen.
    EXPECT_EQ(FrameRegion(20, 20, 1, 1)[0], kPictureRed);
    SkinPicture place;
    GetSkinPicture(SKIN_JUNCTION_PLACES, JP_BUTTON, &place);
    const ControlRecord& button = g_ControlArray[MM_PICTURE_PANEL];
    EXPECT_EQ(button.left, place.x);
    EXPECT_EQ(button.top, place.y);
    EXPECT_EQ(button.enabled, 1);
    TapControl(MM_PICTURE_PANEL);
    port::WaitIdle(10000);
    EXPECT_EQ(g_SidePanelWidth, 0);
    EXPECT_EQ(g_JunctionPanelDrawn, 0);
    EXPECT_NE(FrameRegion(20, 20, 1, 1)[0], kPictureRed) << "hidden";
    TapControl(MM_PICTURE_PANEL);
    port::WaitIdle(10000);
    // The same 300 that Image gives as the picture's width.
    EXPECT_EQ(g_SidePanelWidth, 300);
    EXPECT_EQ(FrameRegion(20, 20, 1, 1)[0], kPictureRed) << "shown again";
}

TEST_F(MainMapScript, ArrowKeyWithoutFocusOpensThePointMap) {
    StartOnTheMap();
    // 39 is the Windows virtual key code of the right arrow.
    Key(39);
    EXPECT_EQ(GetCurrentScreen(), 571);
}

TEST_F(MainMapScript, HeldPenOnTheMapOpensThePointMap) {
    StartOnTheMap();
    Down(kMapX, kMapY);
    // The pen is still down when the screen is checked, so it is the hold that opens the point map
    // and not the release; a quick tap at the same place stays on the main map.
    Wait(250);
    port::WaitIdle(10000);
    EXPECT_EQ(GetCurrentScreen(), 571);
    Up(kMapX, kMapY);
}

// The cases stand on both sides of the limit: 20 m stays, 21 m opens 636. The third has 5000 m
// left but no route, so distance alone is not enough.
TEST_F(MainMapScript, RouteDetailsOpenOnlyWithMoreThanTwentyMetresLeft) {
    struct Case {
        uint16_t route;
        int32_t metres, screen;
    } cases[] = {{1, 20, MAIN_MAP_SCREEN}, {1, 21, 636}, {0, 5000, MAIN_MAP_SCREEN}};
    for (const Case& c : cases) {
        g_Route.present = c.route;
        g_RemainingMetres = c.metres;
        StartOnTheMap();
        // Only a change of the toggle counts, so its value is taken after the start and just
        // before the tap.
        const uint16_t toggle = g_RouteDetailToggle;
        TapControl(MM_ROUTE_DETAILS);
        EXPECT_EQ(GetCurrentScreen(), c.screen) << c.metres;
        EXPECT_EQ(g_RouteDetailToggle != toggle, c.screen == 636) << "inverted only when opened";
        TearDown();
        SetUp();
    }
}

// Pack 3 after 0 drops the stored points and shows the message. Pack 0 after 5 drops them too but
// says nothing, and 4 after 4 leaves everything as it was. The stored number ends up equal to the
// current pack in each case.
TEST_F(MainMapScript, ChangedUpdatePackDropsTheRouteAndSaysSoOnce) {
    struct Case {
        int32_t pack;
        uint32_t last;
        int32_t screen;
    } cases[] = {{3, 0, MESSAGE_BOX_SCREEN}, {0, 5, MAIN_MAP_SCREEN}, {4, 4, MAIN_MAP_SCREEN}};
    for (const Case& c : cases) {
        g_Route.present = 1;
        g_ServicePackNumber = c.pack;
        g_Settings.LastServicePack = c.last;
        g_Settings.StartPoint.valid = 1;
        g_Settings.Destination.valid = 1;
        StartOnTheMap();
        EXPECT_EQ(GetCurrentScreen(), c.screen) << c.pack;
        EXPECT_EQ(g_Settings.LastServicePack, uint32_t(c.pack));
        const uint32_t kept = c.pack == int32_t(c.last) ? 1 : 0;
        EXPECT_EQ(g_Settings.Destination.valid, kept) << "the stored route goes with the pack";
        EXPECT_EQ(g_Settings.StartPoint.valid, kept);
        if (c.screen == MESSAGE_BOX_SCREEN) {
            // The map is opened again by hand on the program's thread; LastServicePack is 3 by
            // now, so the packs agree and no second message appears.
            OnProgramThread([] {
                SetCurrentScreen(MAIN_MAP_SCREEN);
                RedrawScreen();
            });
            EXPECT_EQ(GetCurrentScreen(), MAIN_MAP_SCREEN) << "said once";
        }
        TearDown();
        SetUp();
    }
}

TEST_F(MainMapScript, ResumeQuestionFirstThenTheRemindersOnLaterPaints) {
    g_Route.present = 1;
    g_StartupPromptStage = 0;
    // The tip date is a month past and the yearly date is today, so both reminders are due: a date
    // equal to today already counts.
    g_Settings.CurrentDate = {2010, 6, 1};
    g_Settings.TipNoticeDate = {2010, 5, 1};
    g_Settings.UpdateNoticeDate = {2010, 6, 1};
    StartOnTheMap();
    EXPECT_EQ(GetCurrentScreen(), 582) << "the resume question";
    Tap(290, 320); // Yes: the resumed route stays
    EXPECT_EQ(GetCurrentScreen(), 583) << "the tip reminder";
    Tap(510, 320); // never
    // Both reminders use screen 583, so the number cannot tell them apart; the second shows itself
    // by needing one more answer before the map appears.
    EXPECT_EQ(GetCurrentScreen(), 583) << "the yearly reminder";
    Tap(290, 320); // later
    EXPECT_EQ(GetCurrentScreen(), MAIN_MAP_SCREEN);
    EXPECT_EQ(g_StartupPromptStage, 3);
    EXPECT_EQ(g_Route.present, 1) << "nothing answered No";
}

TEST_F(MainMapScript, RemindersWaitForTheirDatesAndNeverMeansNever) {
    struct Case {
        PackedDate current, tip, year;
    } cases[] = {
        {{2010, 6, 1}, {2010, 6, 2}, {2011, 1, 1}}, // both later than today
        {{2010, 6, 1}, {65535, 1, 1}, {0, 0, 0}},   // never, and unset
        {{2001, 1, 1}, {2000, 1, 1}, {2000, 1, 1}}, // no GPS date yet
    };
    // In the last case both reminder dates lie before the current date, so it is the current date
    // itself that holds them back. The stage must reach 3 even though nothing was asked.
    for (const Case& c : cases) {
        g_Settings.CurrentDate = c.current;
        g_Settings.TipNoticeDate = c.tip;
        g_Settings.UpdateNoticeDate = c.year;
        g_StartupPromptStage = 0; // no route: straight on to the reminders
        StartOnTheMap();
        EXPECT_EQ(GetCurrentScreen(), MAIN_MAP_SCREEN) << c.tip.year;
        EXPECT_EQ(g_StartupPromptStage, 3);
        TearDown();
        SetUp();
    }
}

TEST_F(MainMapScript, StrokeStartsAGestureOnlyWithoutAGuidancePicture) {
    struct Case {
        int32_t viewMode, screen;
    } cases[] = {{0, 567}, {JUNCTION_GUIDANCE_PANEL, MAIN_MAP_SCREEN}};
    for (const Case& c : cases) {
        g_Route.present = 1;
        g_NaviConfig.GestureEnabled = 1;
        g_ViewMode = c.viewMode;
        StartOnTheMap();
        // Made after the start because it needs the main window, and destroyed on the same thread
        // before TearDown.
        OnProgramThread([] { CreateGestureRecogniser(g_MainWindow); });
        OnProgramThread([] { RedrawScreen(); });
        // The steps are (5, 6) and then (16, 9), so the direction changes on the way.
        Down(300, 300); // a bent stroke: a straight one keeps a single point
        Move(305, 306);
        Wait(40);
        Move(321, 315);
        // Checked before the pen goes up: the gesture screen opens while the stroke is still being
        // drawn.
        EXPECT_EQ(GetCurrentScreen(), c.screen) << c.viewMode;
        Up(330, 320);
        OnProgramThread([] { DestroyGestureRecogniser(); });
        TearDown();
        SetUp();
    }
}

TEST_F(MainMapScript, EventFourFromTheLibrarysThreadRepeatsThePrompt) {
    g_Route.present = 1;
    g_AppMessageId = APP_MESSAGE_ID;
    StartOnTheMap();
    std::thread library([] { OnCustomerLibraryEvent(4); });
    // Joining first makes sure the event has been raised before the test waits for the program to
    // deal with it.
    library.join();
    port::WaitIdle(10000);
    EXPECT_EQ(g_Sentences.load(), 1) << "command 3 ran on the main map";
    std::thread again([] { OnCustomerLibraryEvent(4); });
    again.join();
    port::WaitIdle(10000);
    EXPECT_EQ(g_Sentences.load(), 1) << "not again within 4 s";
    // 4100 ms brings the third event past the 4 s limit, so the count moves from 1 to 2.
    Wait(4100);
    std::thread later([] { OnCustomerLibraryEvent(4); });
    later.join();
    port::WaitIdle(10000);
    EXPECT_EQ(g_Sentences.load(), 2);
}

} // namespace test_main_map_script
