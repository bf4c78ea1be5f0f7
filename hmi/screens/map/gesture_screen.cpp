/*
 * Turns a finished stroke into a command, shows and speaks the result, and leaves for the main
 * map. Pen-up and the tap timer both end in Finish, which calls ExecuteGesture to act and to leave
 * the words in g_GestureState, then draws the picture, has Speak play those words and clears them.
 * Volume and zoom act at once, while home, work and return trip set routePending and keep the
 * code, from which RunPendingGestureRoute later works out the command again. An unset home or work
 * arms nothing and can lead through the question box to the place search.
 */
#include "hmi/screens/map/gesture_screen.h"

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "guidance/itinerary.h"
#include "guidance/voice/prompt_admission.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/gesture.h"
#include "hmi/keybind.h"
#include "hmi/message_box.h"
#include "hmi/route_commands.h"
#include "hmi/route_points.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/menus/places/common_places.h"
#include "params/addrparams.h"
#include "params/saveparams.h"
#include "platform/osadapt.h"
#include "port/win_time.h"
#include "routeplan/saved_route.h"

GestureState g_GestureState;

namespace {

constexpr uint32_t PAUSE_AFTER_GESTURE_MS = 100;
constexpr int32_t HOME = 0, WORK = 1;
// OfferSetCommonPlace recognises these two texts by address, not by content, so Say must be given
// these very arrays and not an equal literal.
const char16_t kNoHome[] = u"无法执行,请先设置家的地址";
const char16_t kNoWork[] = u"无法执行,请先设置单位的地址";

uint16_t s_GestureFocus = 0;
ControlList s_GestureList = {0, g_ControlArray};

// Home and work are set when their name's first unit is not 0.
bool PlaceSet(int32_t i) {
    return g_FrequentPlaces[i].name[0] != 0;
}

// Keeps the pointer without copying, so the text must outlive the gesture, as literals and the
// named arrays do. Nothing sounds until Speak runs.
void Say(const char16_t* text) {
    g_GestureState.messageKind = GM_TEXT;
    g_GestureState.message = text;
}

void Tone() {
    g_GestureState.messageKind = GM_TONE;
    g_GestureState.message = nullptr;
}

// Runs inside ExecuteGesture, before Speak, so SetVolume has been called by the time the words
// about the change are played.
void StoreVolume(uint32_t level) {
    if (g_MainSettings != nullptr) g_MainSettings->Volume = level;
    SetVolume(level);
    SaveParams(SAVE_CUR_POS);
}

// One step is a tenth of the maximum. With a maximum of 100, 90 becomes 100 and is announced in
// words; 95 would become 105, so the volume is set to 100 and the tone sounds instead. While voice
// is muted nothing changes and no message is left.
void Louder() {
    if (g_MainSettings == nullptr || g_MainSettings->VoiceMuted != 0) return;
    const int32_t max = g_MaxVolume;
    const int32_t next = int32_t(GetVolume()) + max / 10;
    if (next <= max) {
        Say(u"音量增大");
        StoreVolume(uint32_t(next));
    } else {
        Tone();
        StoreVolume(uint32_t(max));
    }
}

void Quieter() {
    if (g_MainSettings == nullptr || g_MainSettings->VoiceMuted != 0) return;
    const int32_t next = int32_t(GetVolume()) - g_MaxVolume / 10;
    // Reaching the minimum exactly already counts as the end: with limits 0 and 100, going from 10
    // to 0 gives the tone, while 20 to 10 is announced in words.
    if (next > g_MinVolume)
        Say(u"音量减小");
    else
        Tone();
    StoreVolume(uint32_t(next > g_MinVolume ? next : g_MinVolume));
}

// GM_NONE stays silent, which is how a volume gesture under mute shows its picture without a
// sound.
void Speak() {
    if (g_GestureState.messageKind == GM_TONE) {
        PlayFeedbackTone();
    } else if (g_GestureState.messageKind == GM_TEXT) {
        const intptr_t text = reinterpret_cast<intptr_t>(g_GestureState.message);
        PlayImmediatePrompt(1, &text);
    }
}

// Ends the gesture: the recognised picture and its words, then back to the main map unless the
// question box has become current.
void Finish(bool penUp) {
    // Stopped before anything else, so that the timer does not come back for a gesture that is
    // already being ended.
    StopScreenTimer(GESTURE_SCREEN_ID);
    const int32_t code = ExecuteGesture();
    const int16_t surface = GetDisplaySurface();
    // Three outcomes: 100..106 shows the gesture's picture, 0 shows the not-recognised one, and a
    // negative code shows and says nothing and goes straight back to the map.
    if (code >= 100 && code <= 106) {
        DrawGestureBitmap(code);
        PresentFrame(surface, 0);
        Speak();
        // Must stay ahead of the reset of messageKind and message below, because the offer is
        // decided from them.
        if (penUp) OfferSetCommonPlace();
    } else if (code == 0) {
        DrawGestureBitmap(0);
        PresentFrame(surface, 0);
        const intptr_t text = reinterpret_cast<intptr_t>(u"手势未能识别");
        PlayImmediatePrompt(1, &text);
    }
    if (code >= 0) {
        g_GestureState.messageKind = GM_NONE;
        g_GestureState.message = nullptr;
        win::Sleep(PAUSE_AFTER_GESTURE_MS);
    }
    // The question box makes another screen current. Opening the map regardless would take the box
    // away before the user could answer.
    if (GetCurrentScreen() == GESTURE_SCREEN_ID) {
        OpenMainMapScreen(GESTURE_SCREEN_ID, 0);
        SetCurrentScreen(MAIN_MAP_SCREEN);
        // On pen-up the new screen goes back to the caller through OnGestureInput. The timer
        // callback returns nothing, so that path has to ask for the redraw itself.
        if (!penUp) RedrawScreen();
    }
}

void OnTapTimer(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    OnGestureTimer();
}

void SetPlaceAnswer(uint16_t place) {
    StartSetCommonPlace(place);
}

} // namespace

// Option 1 and the other options swap meanings in pairs: 100 is home under option 1 and quieter
// otherwise, and 105 is the reverse; 101 and 103 do the same with work and louder. Codes 102, 104
// and 106 do not depend on the option.
GestureCommand GestureCommandOf(int32_t code, int32_t option) {
    const bool one = option == 1;
    switch (code) {
    case 100:
        return one ? GC_HOME : GC_QUIETER;
    case 101:
        return one ? GC_WORK : GC_LOUDER;
    case 102:
        return GC_RETURN_TRIP;
    case 103:
        return one ? GC_LOUDER : GC_WORK;
    case 104:
        return GC_ZOOM_OUT;
    case 105:
        return one ? GC_QUIETER : GC_HOME;
    case 106:
        return GC_ZOOM_IN;
    default:
        return GC_NONE;
    }
}

int32_t GetGestureCode() {
    return int32_t(g_GestureState.code);
}

int32_t ExecuteGesture() {
    GestureState& st = g_GestureState;
    // Disarms a route left from an earlier gesture, so that this stroke alone decides whether the
    // main map plans one.
    st.routePending = 0;
    const int32_t code = RecogniseGesture();
    // The stored code folds negative results into 0, while the raw value is returned because
    // Finish treats 0 and negative codes differently.
    st.code = code > 0 ? uint32_t(code) : 0;
    MainSettings* s = g_MainSettings;
    switch (GestureCommandOf(code, g_NaviConfig.GestureScreenOption)) {
    case GC_HOME:
        if (PlaceSet(HOME)) {
            st.routePending = 1;
            Say(u"回家");
        } else {
            Say(kNoHome);
        }
        break;
    case GC_WORK:
        if (PlaceSet(WORK)) {
            st.routePending = 1;
            Say(u"去单位");
        } else {
            Say(kNoWork);
        }
        break;
    case GC_RETURN_TRIP:
        // Both ends must be valid, since the armed command swaps start and destination before
        // planning.
        if (s != nullptr && s->StartPoint.valid != 0 && s->Destination.valid != 0) {
            st.routePending = 1;
            Say(u"返航");
        } else {
            Say(u"无法执行,请先规划路径");
        }
        break;
    case GC_ZOOM_OUT:
        // Zooming out raises ScaleLevel and zooming in lowers it, so the last level and 0 are the
        // two ends where the tone replaces the zoom.
        if (s != nullptr && s->ScaleLevel < g_ScaleLevelCount - 1) {
            ZoomStep(2);
            Say(u"地图缩小");
        } else {
            Tone();
        }
        break;
    case GC_ZOOM_IN:
        if (s != nullptr && s->ScaleLevel != 0) {
            ZoomStep(3);
            Say(u"地图放大");
        } else {
            Tone();
        }
        break;
    case GC_LOUDER:
        Louder();
        break;
    case GC_QUIETER:
        Quieter();
        break;
    case GC_NONE:
        break;
    }
    return code;
}

void OfferSetCommonPlace() {
    const char16_t* m = g_GestureState.message;
    // Continues just for the two unset-place texts; after other messages there is nothing to
    // offer.
    if (g_GestureState.messageKind != GM_TEXT || (m != kNoHome && m != kNoWork)) return;
    const bool home = m == kNoHome;
    MessageBoxRequest& r = g_MessageBoxRequest;
    r = {};
    const char16_t* question = home ? u"是否开始设置家的地址?" : u"是否开始设置单位的地址?";
    // The request was zeroed above, so the copied text is already followed by a 0 unit.
    for (int32_t i = 0; question[i] != 0 && i < MESSAGE_TEXT_LIMIT; ++i)
        r.text[i] = question[i];
    r.icon = 3;
    r.argument = int16_t(home ? HOME : WORK);
    r.yes = SetPlaceAnswer;
    r.owner = 615;
    SetMessageBoxTitle(nullptr);
    SetCurrentScreen(ShowMessageBox(MAIN_MAP_SCREEN, 0, MB_BUTTONS_ALT));
}

void StartSetCommonPlace(uint16_t place) {
    OpenCommonPlacesScreen(MAIN_MAP_SCREEN, place);
    OpenNameSearchScreen(605, place);
}

void RunPendingGestureRoute() {
    GestureState& st = g_GestureState;
    // The main map's paint may call this at will: without an armed route it leaves at once, and
    // the flag is cleared at the end so that one gesture plans one route.
    if (st.routePending != 1) return;
    ClearAlternativeRoutes();
    // The command is derived afresh from the stored code, so the code must survive from
    // ExecuteGesture until here.
    switch (GestureCommandOf(int32_t(st.code), g_NaviConfig.GestureScreenOption)) {
    case GC_HOME:
        ShowRouteBusyMessage("\xbb\xd8\xbc\xd2\xc2\xb7\xbe\xb6\xb9\xe6\xbb\xae\xd6\xd0,"
                             "\xc7\xeb\xc9\xd4\xba\xf2...");
        SetDestinationFromList(HOME);
        break;
    case GC_WORK:
        ShowRouteBusyMessage("\xc8\xa5\xb5\xa5\xce\xbb\xc2\xb7\xbe\xb6\xb9\xe6\xbb\xae\xd6\xd0,"
                             "\xc7\xeb\xc9\xd4\xba\xf2...");
        SetDestinationFromList(WORK);
        break;
    case GC_RETURN_TRIP:
        ShowRouteBusyMessage("\xb7\xb5\xba\xbd\xc2\xb7\xbe\xb6\xb9\xe6\xbb\xae\xd6\xd0,"
                             "\xc7\xeb\xc9\xd4\xba\xf2...");
        SwapStartAndDestination();
        break;
    default:
        break;
    }
    const int16_t surface = GetDisplaySurface();
    // Put on the display before planning starts, otherwise the busy message would not be seen
    // while the planner holds the thread.
    PresentFrame(surface, 0);
    ShowWaitCursor();
    // On success the new route becomes the single entry of the route set: its length and time go
    // to slot 0, its data too if that slot has a buffer, and the set is then saved with count 1.
    if (PlanRouteFromSettings(MAIN_MAP_SCREEN, 0, 0) == 0 && g_MultiRouteSet != nullptr) {
        MultiRouteSet& set = *g_MultiRouteSet;
        int32_t metres = 0, seconds = 0;
        GetRouteRemaining(&metres, &seconds);
        set.distances[0] = uint32_t(metres);
        set.times[0] = uint32_t(seconds);
        if (set.buffers[0] != nullptr)
            RoutePlan_CopyRouteOut(GetNavContext(), &set.headers[0], set.buffers[0],
                                   int32_t(set.bufferSizes[0]));
        set.selected = 0;
        set.count = 1;
        SaveParams(SAVE_VEHICLE | SAVE_ROUTE | SAVE_SETTINGS);
    }
    HideWaitCursor();
    st.code = 0;
    st.routePending = 0;
    // A message box that is current after planning needs a fresh frame, because the busy message
    // was presented over the screen.
    if (GetCurrentScreen() == MESSAGE_BOX_SCREEN) {
        PresentFrame(surface, 0);
        RedrawScreen();
    }
}

void OpenGestureScreen(int32_t from, int32_t param) {
    g_GestureState.opener = uint32_t(from);
    g_GestureState.openerParam = uint32_t(param);
    g_GestureState.code = 0;
    s_GestureList.count = 0;
    g_MapFollowsVehicle = 1;
    s_GestureFocus = 0;
    // The timer runs in single-tap mode alone; in the other modes OnGestureInput ends the gesture
    // on pen-up.
    if (g_NaviConfig.SingleTapMode == 1)
        StartScreenTimer(GESTURE_SCREEN_ID, GESTURE_TAP_TIMER_MS, OnTapTimer);
}

void InitGestureScreen() {
    s_GestureList.count = 0;
    g_MapFollowsVehicle = 1;
    s_GestureFocus = 0;
}

void EnterGestureScreen(int32_t) {
    s_GestureList.count = 0;
    g_MapFollowsVehicle = 1;
}

// Code 103 gives picture 3 by day and 3 + 7 = 10 by night; code 0 gives 14 or 15. Other codes
// leave the index at -1 and draw nothing, as does a picture the skin lacks.
void DrawGestureBitmap(int32_t code) {
    const bool night = g_MainSettings != nullptr && g_MainSettings->NightBySchedule != 0;
    int32_t index = -1;
    if (code >= 100 && code <= 106) index = code - 100 + (night ? GESTURE_NIGHT_SET : 0);
    if (code == 0) index = GESTURE_UNRECOGNISED_PICTURE + (night ? 1 : 0);
    SkinPicture p{};
    if (index < 0 || GetSkinPicture(SKIN_GESTURE, index, &p) == 0 || p.picture == 0) return;
    DrawBitmap((g_ScreenWidth - p.w) / 2, (g_ScreenHeight - p.h) / 2, p.w, p.h, p.picture, 0xFF00FF,
               GetDisplaySurface(), 1);
}

void DrawGestureScreen() {
    const int32_t code = int32_t(g_GestureState.code);
    // Code 0 also means that no stroke has been recognised yet, so a repaint draws nothing for it;
    // the not-recognised picture comes from Finish.
    if (code >= 100 && code <= 106) DrawGestureBitmap(code);
}

void PaintGestureScreen() {
    DrawGestureScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t HandleGestureCommand(int32_t) {
    return GESTURE_SCREEN_ID;
}

int32_t HandleGestureKey(InputEvent* e) {
    const int32_t k = e->key;
    if (k >= 2 && k <= 9) {
        // With no focus or an empty control list there is nowhere to move, so the direction key is
        // swallowed.
        if (s_GestureFocus == NO_FOCUS || s_GestureList.count == 0) return GESTURE_SCREEN_ID;
        const int32_t next =
            MoveFocus(FOCUS_SCREEN, s_GestureFocus, KeyToDirection(k), &g_FocusGroupTable);
        if (next != -1) s_GestureFocus = uint16_t(next);
        return GESTURE_SCREEN_ID;
    }
    if (k == 10 || k == 11 || k == 12 || k == 16 || k == 17 || (k >= 54 && k <= 59))
        return RunKeyBinding(GESTURE_SCREEN_ID, 0, k, PaintGestureScreen);
    return GESTURE_SCREEN_ID;
}

void OnGestureTimer() {
    // A tick that arrives after the screen has changed must not recognise a stroke and act on it
    // from another screen.
    if (GetCurrentScreen() != GESTURE_SCREEN_ID) return;
    Finish(false);
}

int32_t OnGestureInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return GetCurrentScreen();
    if (e->type == 0) return HandleGestureKey(e);
    // Pen-up is ignored in single-tap mode, where the timer ends the gesture; handling both would
    // execute the stroke twice.
    if (e->type == 2 && g_NaviConfig.SingleTapMode != 1) {
        Finish(true);
        return GetCurrentScreen();
    }
    return GetCurrentScreen();
}
