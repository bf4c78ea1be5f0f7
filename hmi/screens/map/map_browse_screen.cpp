/*
 * Runs a map screen around the car with a button column that folds away when no input comes.
 * Set-up fills the control array, own buttons first and the shared map buttons after them. Touches
 * and keys end in HandleMapBrowseCommand, which returns the id of the next screen, and
 * MapBrowseLeave restarts or stops the fold timer to match. The timer's callback folds the column
 * and repaints by itself. Set-up turns g_TrackBrowseActive on; the back and nearby buttons turn it
 * off.
 */
#include "hmi/screens/map/map_browse_screen.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/voice/place_alerts.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/map_buttons.h"
#include "hmi/map_refresh.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/screens/map/guidance_panel.h"
#include "hmi/screens/map/main_map_skin.h"
#include "hmi/screens/map/road_name_bar.h"
#include "locate/gps/fix_handler.h"

MapBrowseState g_MapBrowseState;

namespace {

// Index of the focused control, or NO_FOCUS. Keys move it, a press sets it, and a release is
// compared with it.
uint16_t s_MapBrowseFocus = NO_FOCUS;
ControlList s_MapBrowseList = {int16_t(MAP_BROWSE_FIRST_SHARED + MAP_BUTTON_COUNT), g_ControlArray};

ControlRecord& MapBrowseControlAt(int32_t i) {
    return g_ControlArray[i];
}

SkinPicture Own(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_MAP_BROWSE, index, &p);
    return p;
}

// Slot j of the main map's laid-out buttons, picture of state k.
SkinPicture Main(int32_t control, int32_t state) {
    // The picture index is slot times four plus state: control 6 sits in slot 5, so its state 2 is
    // picture 22. A control that is not in the list gives an empty picture.
    SkinPicture p{};
    for (int32_t j = 0; j < MAIN_MAP_LAID_OUT_COUNT; ++j)
        if (kMainMapLaidOut[j] == control) GetSkinPicture(SKIN_MAIN_MAP_BUTTONS, j * 4 + state, &p);
    return p;
}

void MapBrowsePlaceAt(ControlRecord& c, const SkinPicture& at) {
    c.left = at.x;
    c.top = at.y;
    // Right and bottom are the last pixels inside: x 10 and width 40 give 49. MapBrowseInside
    // counts on this and compares with <=.
    c.right = int16_t(at.x + at.w - 1);
    c.bottom = int16_t(at.y + at.h - 1);
}

void LayMain(int32_t control, int32_t mainControl) {
    ControlRecord& c = MapBrowseControlAt(control);
    for (int32_t k = 0; k < 4; ++k)
        c.bitmap[k] = Main(mainControl, k).picture;
    MapBrowsePlaceAt(c, Main(mainControl, 0));
    c.enabled = 1;
    c.state = 0;
}

void LayOwn(int32_t control, int32_t first) {
    ControlRecord& c = MapBrowseControlAt(control);
    for (int32_t k = 0; k < 4; ++k)
        c.bitmap[k] = Own(first + k).picture;
    MapBrowsePlaceAt(c, Own(first));
    c.enabled = 1;
    c.state = 0;
}

void MapBrowseLayOut() {
    ClearControlArray();
    LayMain(MB_TOOLS, 0);
    // LayMain resets the state to 0, so the 3 has to be written after it.
    MapBrowseControlAt(MB_TOOLS).state = 3;
    LayOwn(MB_BACK, MBS_BACK);
    LayMain(MB_ROUTE_MENU, 2);
    MapBrowseControlAt(MB_ROUTE_MENU).state = 3;
    LayOwn(MB_NEARBY, MBS_NEARBY);
    LayMain(MB_FOLD, 4);
    LayMain(MB_ZOOM_OUT, 6);
    LayMain(MB_ZOOM_IN, 7);
    s_MapBrowseList.count = MAP_BROWSE_FIRST_SHARED;
    // The shared buttons are appended behind the own ones and the result becomes the new count.
    // The group is registered after that, when the list is complete.
    s_MapBrowseList.count = int16_t(MapScreenLayout(MAP_BROWSE_SCREEN_ID, MAP_BROWSE_FIRST_SHARED));
    RegisterControlGroup(&s_MapBrowseFocus, FOCUS_SCREEN, &s_MapBrowseList);
}

void MapBrowseOnFoldTimer(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    // Stopping the timer first makes the folding happen once per wait. If another screen has come
    // up meanwhile, nothing is folded or painted.
    StopScreenTimer(MAP_BROWSE_SCREEN_ID);
    if (GetCurrentScreen() != MAP_BROWSE_SCREEN_ID) return;
    CollapseMapBrowsePanel();
    PaintMapBrowseScreen();
}

void MapBrowseRestartFoldTimer() {
    StartScreenTimer(MAP_BROWSE_SCREEN_ID, MAP_BROWSE_FOLD_MS, MapBrowseOnFoldTimer);
}

// Returns the id unchanged, so input handlers can pass their result through it. Staying begins the
// wait anew; leaving stops the timer.
int32_t MapBrowseLeave(int32_t next) {
    if (next == MAP_BROWSE_SCREEN_ID)
        MapBrowseRestartFoldTimer();
    else
        StopScreenTimer(MAP_BROWSE_SCREEN_ID);
    return next;
}

void MapBrowseSetUp() {
    // Must come first, because it clears the control array that the following calls write to. The
    // zoom limits are applied after it for the same reason: laying out puts both zoom buttons back
    // to state 0.
    MapBrowseLayOut();
    ExpandMapBrowsePanel();
    MapBrowseRestartFoldTimer();
    DisableZoomButtonsAtLimits(MB_ZOOM_OUT, MB_ZOOM_IN);
    g_MapBrowseState.collapsed = 0;
    g_TrackBrowseActive = 1;
}

bool MapBrowseInside(const ControlRecord& c, int32_t x, int32_t y) {
    return x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
}

} // namespace

void ExpandMapBrowsePanel() {
    g_MapBrowseState.collapsed = 0;
    // Only these four buttons fold away; the toggle and both zoom buttons stay enabled throughout.
    for (int32_t c : {MB_TOOLS, MB_BACK, MB_ROUTE_MENU, MB_NEARBY})
        MapBrowseControlAt(c).enabled = 1;
    // Brings back the toggle's pictures and rectangle, which CollapseMapBrowsePanel replaced.
    LayMain(MB_FOLD, 4);
    SetRedrawMode(1);
}

void CollapseMapBrowsePanel() {
    for (int32_t c : {MB_TOOLS, MB_BACK, MB_ROUTE_MENU, MB_NEARBY})
        MapBrowseControlAt(c).enabled = 0;
    g_MapBrowseState.collapsed = 1;
    ControlRecord& fold = MapBrowseControlAt(MB_FOLD);
    // The folded toggle has its own four state pictures, stored one after the other from
    // MBS_FOLDED.
    for (int32_t k = 0; k < 4; ++k)
        fold.bitmap[k] = Own(MBS_FOLDED + k).picture;
    // The second layout folds in place.
    MapBrowsePlaceAt(fold, g_NaviConfig.LayoutVariant == 1 ? Main(4, 0) : Own(MBS_FOLDED));
    SetRedrawMode(1);
}

void OpenMapBrowseScreen(int32_t from, int32_t param) {
    g_MapBrowseState.opener = uint32_t(from);
    g_MapBrowseState.openerParam = uint32_t(param);
    InitMapBrowseScreen();
    s_MapBrowseFocus = MB_BACK;
}

void InitMapBrowseScreen() {
    MapBrowseSetUp();
}

void EnterMapBrowseScreen(int32_t) {
    // The same set-up as on opening, so the panel comes up unfolded, but focus and opener keep
    // their values.
    MapBrowseSetUp();
}

void DrawMapBrowseScreen() {
    const int32_t carX = g_VehicleState.x, carY = g_VehicleState.y;
    int32_t noticeFlag = 0;
    // Runs before the suspension test, so the district text is updated even when nothing is
    // painted.
    const char16_t* notice = UpdateDistrictFmText(carX, carY, 1, &noticeFlag);
    if (g_PaintSuspended == 1) {
        // While painting is suspended the voice step is still run, and nothing else of the paint.
        MapScreenVoiceStep();
        return;
    }
    const int16_t surface = GetDisplaySurface();
    SetFocusControl(&s_MapBrowseList, s_MapBrowseFocus == NO_FOCUS ? -1 : s_MapBrowseFocus,
                    surface);
    // Done before PaintControls so that the buttons are painted in their updated state.
    UpdateZoomButtons(MB_ZOOM_OUT, MB_ZOOM_IN);
    // The map is refreshed and drawn before the buttons and panels, which would otherwise be
    // covered by it.
    MapScreenRefresh(carX, carY, 0, 0);
    MapScreenDraw(MAP_BROWSE_FIRST_SHARED, 0);
    PaintControls(&s_MapBrowseList);
    CheckUserPointAlert();
    // Uses the text and flag fetched at the start of this paint.
    PlayNoticeDeferred(noticeFlag, 1, &notice);
    DrawGuidancePanel(1, 0, 0);
    DrawMapInfoPanel(carX, carY, int16_t(g_MapBrowseState.collapsed), 0, surface);
}

void PaintMapBrowseScreen() {
    DrawMapBrowseScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t HandleMapBrowseCommand(int32_t index) {
    // The shared buttons get the first look at the index; only when they answer NOT_A_MAP_COMMAND
    // do the own buttons below count.
    const int32_t shared =
        MapScreenCommand(int16_t(index), MAP_BROWSE_FIRST_SHARED, MAP_BROWSE_SCREEN_ID);
    if (shared != NOT_A_MAP_COMMAND) return shared;
    switch (index) {
    case MB_TOOLS:
        OpenToolsMenuScreen(MAP_BROWSE_SCREEN_ID, 0);
        return 584;
    case MB_BACK:
        g_TrackBrowseActive = 0;
        return SwitchScreen(MAP_BROWSE_SCREEN_ID, 596);
    case MB_ROUTE_MENU:
        OpenRouteMenuScreen(MAP_BROWSE_SCREEN_ID, 0);
        return 633;
    case MB_NEARBY:
        g_TrackBrowseActive = 0;
        // Display option 0 goes straight to the around search. Any other option, and missing
        // settings too, open the nearby menu.
        if (g_MainSettings != nullptr && g_MainSettings->DisplayOption == 0) {
            OpenAroundSearchScreen(MAP_BROWSE_SCREEN_ID, 0);
            return 624;
        }
        OpenNearbyMenuScreen(MAP_BROWSE_SCREEN_ID, 0);
        return 585;
    case MB_FOLD:
        if (g_MapBrowseState.collapsed != 0)
            ExpandMapBrowsePanel();
        else
            CollapseMapBrowsePanel();
        return MAP_BROWSE_SCREEN_ID;
    case MB_ZOOM_OUT:
        // A result of 0 puts this button into state 3. Otherwise the opposite button returns to
        // state 0, since a step this way leads off its limit.
        if (ZoomStep(0) == 0)
            MapBrowseControlAt(MB_ZOOM_OUT).state = 3;
        else
            MapBrowseControlAt(MB_ZOOM_IN).state = 0;
        return MAP_BROWSE_SCREEN_ID;
    case MB_ZOOM_IN:
        if (ZoomStep(ZOOM_IN) == 0)
            MapBrowseControlAt(MB_ZOOM_IN).state = 3;
        else
            MapBrowseControlAt(MB_ZOOM_OUT).state = 0;
        return MAP_BROWSE_SCREEN_ID;
    default:
        return MAP_BROWSE_SCREEN_ID;
    }
}

int32_t HandleMapBrowseKey(InputEvent* e) {
    const int32_t k = e->key;
    if (k == 0) {
        // Without a focus the first press only puts it on the back button; the next one runs the
        // command.
        if (s_MapBrowseFocus == NO_FOCUS) {
            s_MapBrowseFocus = MB_BACK;
            return MAP_BROWSE_SCREEN_ID;
        }
        return HandleMapBrowseCommand(s_MapBrowseFocus);
    }
    if (k == 1) {
        s_MapBrowseFocus = NO_FOCUS;
        return MAP_BROWSE_SCREEN_ID;
    }
    if (k >= 2 && k <= 9) {
        if (s_MapBrowseFocus == NO_FOCUS) return MAP_BROWSE_SCREEN_ID;
        const int32_t next =
            MoveFocus(FOCUS_SCREEN, s_MapBrowseFocus, KeyToDirection(k), &g_FocusGroupTable);
        // -1 means there is no neighbour in that direction, and the focus stays where it is.
        if (next != -1) s_MapBrowseFocus = uint16_t(next);
        return MAP_BROWSE_SCREEN_ID;
    }
    if (k == 13) return HandleMapBrowseCommand(MB_TOOLS);
    if (k == 11 || k == 12 || k == 16 || k == 17 || (k >= 55 && k <= 60))
        return RunKeyBinding(MAP_BROWSE_SCREEN_ID, 0, k, PaintMapBrowseScreen);
    return MAP_BROWSE_SCREEN_ID;
}

int32_t OnMapBrowseInput(InputEvent* e, const ScreenRecord*) {
    // A null event leaves the fold timer as it is.
    if (e == nullptr) return MAP_BROWSE_SCREEN_ID;
    if (e->type == 0) return MapBrowseLeave(HandleMapBrowseKey(e));
    const ControlRecord& fold = MapBrowseControlAt(MB_FOLD);
    // Keeps a release on the folded toggle from unfolding the panel below. Otherwise the MB_FOLD
    // command that follows would find it unfolded and fold it again at once.
    const bool outsideToggle = !MapBrowseInside(fold, e->x, e->y) || fold.enabled == 0;
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(&s_MapBrowseList, e);
        if (hit >= 0) {
            s_MapBrowseFocus = uint16_t(hit);
            PressControl(int16_t(hit), &s_MapBrowseList);
        } else {
            s_MapBrowseFocus = NO_FOCUS;
            if (outsideToggle && g_MapBrowseState.collapsed != 0) ExpandMapBrowsePanel();
        }
        return MapBrowseLeave(MAP_BROWSE_SCREEN_ID);
    }
    if (e->type == 2) {
        if (outsideToggle && g_MapBrowseState.collapsed != 0) ExpandMapBrowsePanel();
        if (s_MapBrowseFocus != NO_FOCUS) {
            const int32_t focus = s_MapBrowseFocus;
            // The command runs only if the release lands on the focused control, so sliding off a
            // button before letting go cancels it.
            if (ControlHitTest(&s_MapBrowseList, e) == focus) {
                const int32_t next = HandleMapBrowseCommand(focus);
                // A change of screen returns here without ReleaseControl; the control is released
                // only when this screen stays.
                if (next != MAP_BROWSE_SCREEN_ID) return MapBrowseLeave(next);
                ReleaseControl(focus, &s_MapBrowseList);
            } else {
                ReleaseControl(focus, &s_MapBrowseList);
            }
        }
        return MapBrowseLeave(MAP_BROWSE_SCREEN_ID);
    }
    return MapBrowseLeave(MAP_BROWSE_SCREEN_ID);
}
