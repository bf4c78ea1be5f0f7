/*
 * Runs two linked button screens that switch live traffic on or off, step between providers and
 * set the polling options. Opening a screen stores where back leads and resets the focus, then the
 * create step lays its controls into g_ControlArray, which both screens share, so the array holds
 * one of them at a time. Input goes through ButtonScreenInput to the screen's command function,
 * which changes settings or looks and returns a screen id. Control states are copied aside before
 * a screen is left, because the next layout overwrites them.
 */
#include "hmi/screens/services/traffic_screens.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "render3d/transitions/screen_transitions.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"

#include <algorithm>

namespace {

// The minutes behind the three radios, in radio order, so index 1 is 10 minutes. A stored interval
// that is not listed here leaves no radio selected.
constexpr int32_t kIntervals[3] = {5, 10, 15};

// What a screen remembers between visits. The focus and the list are registered by address with
// RegisterControlGroup, so the objects have to outlive the create call that registers them.
struct TrafficScreenState {
    int32_t from, param;
    // Unsigned, with NO_FOCUS for none; it is turned into -1 wherever a signed index is expected.
    uint16_t focus;
    ControlList list;
};
// Until the first open, back leads to screen 568 and no control has the focus.
TrafficScreenState s_Traffic{568, 0, NO_FOCUS, {TRAFFIC_SCREEN_CONTROLS, g_ControlArray}};
TrafficScreenState s_TrafficOptions{
    TRAFFIC_SCREEN, 0, NO_FOCUS, {TRAFFIC_OPTIONS_CONTROLS, g_ControlArray}};
// The looks of the screens, kept beside the controls (661's take effect only with OK).
int32_t s_OnSelected, s_IntervalChoice = -1, s_RoutingChecked;
// The controls of the screen not current, as tests read them after it was left.
uint8_t s_States660[TRAFFIC_SCREEN_CONTROLS], s_States661[TRAFFIC_OPTIONS_CONTROLS];

// Starts from a zeroed record, so a lookup that writes nothing yields picture 0, the value
// TrafficTitle takes as absent.
SkinPicture TrafficPicture(int32_t element, int32_t index) {
    SkinPicture p{};
    GetSkinPicture(element, index, &p);
    return p;
}

// Swaps the four bitmaps of a control and leaves its rectangle and state alone. A selected radio
// is therefore the same control with another run of pictures: first = 44 loads 44 to 47.
void TrafficLooks(ControlRecord& c, int32_t element, int32_t first) {
    for (int32_t i = 0; i < 4; ++i)
        c.bitmap[i] = TrafficPicture(element, first + i).picture;
}

// Control i owns pictures i * 4 to i * 4 + 3 and takes its rectangle from the first of them, so
// control 6 uses 24 to 27. States all start at 0, which is why disabling has to come after this
// call.
void TrafficLayControls(int32_t element, int16_t count) {
    ClearControlArray();
    for (int16_t i = 0; i < count; ++i) {
        ControlRecord& c = g_ControlArray[i];
        const SkinPicture p = TrafficPicture(element, i * 4);
        TrafficLooks(c, element, i * 4);
        c.left = p.x;
        c.top = p.y;
        // Right and bottom are inclusive: x = 100 with w = 50 gives right = 149.
        c.right = int16_t(p.x + p.w - 1);
        c.bottom = int16_t(p.y + p.h - 1);
        c.enabled = 1;
        c.state = 0;
    }
}

// State 3 is disabled. Enabling changes only a control that is in state 3, so one in state 1 or 2
// keeps it instead of dropping back to 0.
void TrafficEnable(int32_t index, bool on) {
    ControlRecord& c = g_ControlArray[index];
    if (!on)
        c.state = 3;
    else if (c.state == 3)
        c.state = 0;
}

bool TrafficDisabled(int32_t index) {
    return g_ControlArray[index].state == 3;
}

bool WithoutGps() {
    return TrafficUnitWithoutGps() != 0;
}

// Has to run while 660 still owns the shared array; once another screen is laid out, this copy is
// all that is left of its states.
void Keep660() {
    for (int32_t i = 0; i < TRAFFIC_SCREEN_CONTROLS; ++i)
        s_States660[i] = g_ControlArray[i].state;
}

void Keep661() {
    for (int32_t i = 0; i < TRAFFIC_OPTIONS_CONTROLS; ++i)
        s_States661[i] = g_ControlArray[i].state;
}

// ---- 660 ----

void ApplyOnOffLooks() {
    // The setting is stored as "off", so it is inverted here. ApplyProviderButtons reads this flag
    // and has to run after this function.
    s_OnSelected = IsTrafficOff() == 0 ? 1 : 0;
    // The on radio is control 4, so its plain pictures start at 16 and its selected ones at 44;
    // the off radio, control 5, uses 20 or 48. Both are set each time, which also undoes the
    // earlier selection.
    TrafficLooks(g_ControlArray[TS_ON_RADIO], SKIN_TRAFFIC_SCREEN,
                 s_OnSelected != 0 ? TSP_ON_SELECTED : TS_ON_RADIO * 4);
    TrafficLooks(g_ControlArray[TS_OFF_RADIO], SKIN_TRAFFIC_SCREEN,
                 s_OnSelected == 0 ? TSP_OFF_SELECTED : TS_OFF_RADIO * 4);
    if (s_OnSelected != 0) {
        // With the service on, a unit without GPS still reaches the settings but gets no update
        // button.
        TrafficEnable(TS_UPDATE, !WithoutGps());
        TrafficEnable(TS_SETTINGS, true);
    } else {
        TrafficEnable(TS_UPDATE, false);
        TrafficEnable(TS_SETTINGS, false);
    }
}

// Disables both buttons, then opens them by the answer to a step of 0, which asks without moving:
// 0 opens both ways, 1 only next, -1 only previous, and another value leaves both closed.
void ApplyProviderButtons() {
    TrafficEnable(TS_PREVIOUS, false);
    TrafficEnable(TS_NEXT, false);
    if (WithoutGps() || s_OnSelected == 0) return;
    switch (TrafficStepEntry(TrafficEntryZoneId(), 0)) {
    case 0:
        TrafficEnable(TS_PREVIOUS, true);
        TrafficEnable(TS_NEXT, true);
        break;
    case 1:
        TrafficEnable(TS_NEXT, true);
        break;
    case -1:
        TrafficEnable(TS_PREVIOUS, true);
        break;
    default:
        break;
    }
}

void FullRedraw() {
    // DrawTrafficScreen writes the time and the provider name only in mode 1, so a command that
    // changes either has to ask for it.
    SetRedrawMode(1);
}

// Another provider of the zone: polling starts again on its data file.
int32_t StepProvider(int32_t step) {
    const int32_t answer = TrafficStepEntry(TrafficEntryZoneId(), step);
    // Answer 3 ends the step with polling, settings and buttons untouched.
    if (answer == 3) return TRAFFIC_SCREEN;
    const int32_t self = step < 0 ? TS_PREVIOUS : TS_NEXT;
    const int32_t other = step < 0 ? TS_NEXT : TS_PREVIOUS;
    // Twice the step, 2 going forward or -2 going back, means the pressed button has nothing
    // further to offer. It is disabled and the focus moves to the opposite one, so that it does
    // not rest on a disabled control.
    if (answer == 2 * step) {
        TrafficEnable(self, false);
        s_Traffic.focus = uint16_t(other);
    }
    // After a step one way there is a way back, so the opposite button is enabled even if it was
    // disabled before.
    TrafficEnable(other, true);
    // Polling is stopped before the file list is loaded again, and the new request goes out only
    // once the list is in place.
    TrafficStopPolling();
    TrafficLoadFileList();
    TrafficServiceRequest(1);
    SaveParams(SAVE_TRAFFIC);
    FullRedraw();
    return TRAFFIC_SCREEN;
}

// Widens one byte to one unit, through unsigned char so that bytes above 127 are not
// sign-extended. The copy stops at capacity - 1 to leave room for the terminator; null gives an
// empty text. Capacity must be at least 1.
void DrawWide(const char* narrow, char16_t* out, int32_t capacity) {
    int32_t n = 0;
    for (; narrow != nullptr && narrow[n] != 0 && n < capacity - 1; ++n)
        out[n] = char16_t(static_cast<unsigned char>(narrow[n]));
    out[n] = 0;
}

// ---- 661 ----

void ShowIntervalChoice() {
    // Sets all three radios, so the former choice loses its selected look. The 10 minute radio is
    // control 6: pictures from 24 when plain, from 52 when selected. A choice of -1 selects none.
    for (int32_t i = 0; i < 3; ++i)
        TrafficLooks(g_ControlArray[TO_FIRST_RADIO + i], SKIN_TRAFFIC_OPTIONS,
                     s_IntervalChoice == i ? TOP_FIRST_SELECTED + 4 * i : (TO_FIRST_RADIO + i) * 4);
}

void ShowRoutingBox() {
    // The box is control 8, with pictures from 32 when clear and from 60 when checked.
    TrafficLooks(g_ControlArray[TO_ROUTING_BOX], SKIN_TRAFFIC_OPTIONS,
                 s_RoutingChecked != 0 ? TOP_BOX_CHECKED : TO_ROUTING_BOX * 4);
}

// The screen's own title bar (0 the traffic screen, 1 its settings), the plain bar in a skin
// without one.
uint32_t TrafficTitle(int32_t which) {
    const uint32_t own = TrafficPicture(SKIN_TRAFFIC_TITLES, which).picture;
    return own != 0 ? own : TrafficPicture(SKIN_TITLE_BAR, 0).picture;
}

// 660 draws its title bar before the bottom bar, 661 after it.
void DrawScreenFurniture(TrafficScreenState& st, int32_t which) {
    const bool titleFirst = which == 0;
    const int16_t surface = GetDisplaySurface();
    DrawBackground(TrafficPicture(SKIN_SCREEN_BACKGROUND, 0).picture, surface);
    SetFocusControl(&st.list, st.focus == NO_FOCUS ? -1 : st.focus, surface);
    if (titleFirst) {
        DrawTitleBar(TrafficTitle(which), surface);
        DrawBottomBar(surface);
    } else {
        DrawBottomBar(surface);
        DrawTitleBar(TrafficTitle(which), surface);
    }
    PaintControls(&st.list);
}

} // namespace

TrafficScreensView GetTrafficScreensView() {
    TrafficScreensView v{};
    // The shared array is read only for the screen that is current; the other screen's states come
    // from the copy made when it was last created or left.
    const int32_t current = GetCurrentScreen();
    if (current == TRAFFIC_SCREEN) Keep660();
    if (current == TRAFFIC_OPTIONS_SCREEN) Keep661();
    std::copy(s_States660, s_States660 + TRAFFIC_SCREEN_CONTROLS, v.state660);
    std::copy(s_States661, s_States661 + TRAFFIC_OPTIONS_CONTROLS, v.state661);
    v.onSelected = s_OnSelected;
    v.offSelected = s_OnSelected == 0 ? 1 : 0;
    v.interval = s_IntervalChoice >= 0 && s_IntervalChoice < 3 ? kIntervals[s_IntervalChoice] : 0;
    v.routingChecked = s_RoutingChecked;
    v.focus660 = s_Traffic.focus == NO_FOCUS ? -1 : s_Traffic.focus;
    v.focus661 = s_TrafficOptions.focus == NO_FOCUS ? -1 : s_TrafficOptions.focus;
    return v;
}

void TrafficProviderText(const char16_t* name, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity < 1) return;
    int32_t n = 0;
    // Whichever limit comes first ends the copy: TRAFFIC_NAME_CHARS, the room in out less the
    // terminator, or the end of the name. With capacity 5, a name of 8 units gives its first 4.
    for (; name != nullptr && n < TRAFFIC_NAME_CHARS && n < capacity - 1 && name[n] != 0; ++n)
        out[n] = name[n];
    out[n] = 0;
}

// Runs on opening and on every re-entry, as another screen may have used the array meanwhile.
// Layout comes first because it resets the states, then the on/off looks, which set the flag the
// provider buttons depend on. The focus is not touched, so re-entry keeps it.
void CreateTrafficScreen() {
    TrafficLayControls(SKIN_TRAFFIC_SCREEN, TRAFFIC_SCREEN_CONTROLS);
    TrafficEnable(TS_PROVIDER, false); // display only
    ApplyOnOffLooks();
    ApplyProviderButtons();
    s_Traffic.list = {TRAFFIC_SCREEN_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_Traffic.focus, FOCUS_SCREEN, &s_Traffic.list);
    ResetPopupLayers(TRAFFIC_SCREEN);
    Keep660();
}

void OpenTrafficScreen(int32_t from, int32_t param) {
    s_Traffic.from = from;
    s_Traffic.param = param;
    s_Traffic.focus = 0;
    ListReset();
    CreateTrafficScreen();
}

void EnterTrafficScreen(int32_t) {
    CreateTrafficScreen();
}

void DrawTrafficScreen() {
    DrawScreenFurniture(s_Traffic, 0);
    // A paint in another mode draws the controls but not the texts, and with the service off there
    // are no texts at all.
    if (GetRedrawMode() != 1 || s_OnSelected == 0) return;
    const int16_t surface = GetDisplaySurface();
    char16_t text[40];
    DrawWide(TrafficSnapshotTimeText(), text, 40);
    const SkinPicture at = TrafficPicture(SKIN_TRAFFIC_TIME, 0);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, at.x, at.y, at.x + at.w - 1, at.y + at.h - 1, text,
                  0xFFFFFF, 0xFFFFFFFFu, 2, surface);
    // The provider control is disabled and cannot be chosen; its rectangle serves as the box for
    // the name.
    const ControlRecord& field = g_ControlArray[TS_PROVIDER];
    char16_t name[TRAFFIC_NAME_CHARS + 1];
    TrafficProviderText(TrafficEntryProviderName(TrafficCurrentEntryIndex()), name,
                        TRAFFIC_NAME_CHARS + 1);
    if (name[0] != 0)
        DrawTextInBox(kAlignCentreX | kAlignCentreY, field.left, field.top, field.right,
                      field.bottom, name, 0x000000, 0xFFFFFFFFu, 2, surface);
}

void PaintTrafficScreen() {
    DrawTrafficScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t TrafficScreenCommand(int32_t index) {
    if (index < 0 || index >= TRAFFIC_SCREEN_CONTROLS) return TRAFFIC_SCREEN;
    // A disabled control's command has no valid target (the Enter key can still reach it).
    if (TrafficDisabled(index)) return TRAFFIC_SCREEN;
    switch (index) {
    case TS_BACK:
        RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
        Keep660();
        return SwitchScreen(TRAFFIC_SCREEN, s_Traffic.from);
    case TS_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        Keep660();
        return ReturnToMap();
    case TS_ON_LABEL:
    case TS_ON_RADIO:
        // Without entries the service cannot be switched on, and the radios keep their looks.
        if (TrafficEntryCount() == 0) return TRAFFIC_SCREEN;
        // When traffic is already on, nothing is requested or saved again; only the looks are
        // refreshed.
        if (IsTrafficOff() != 0) {
            SetTrafficOff(0);
            TrafficServiceRequest(1);
            SaveParams(SAVE_TRAFFIC);
        }
        ApplyOnOffLooks();
        ApplyProviderButtons();
        FullRedraw();
        return TRAFFIC_SCREEN;
    case TS_OFF_LABEL:
    case TS_OFF_RADIO:
        SetTrafficOff(1);
        TrafficStopPolling();
        if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
        SaveParams(SAVE_TRAFFIC);
        ApplyOnOffLooks();
        ApplyProviderButtons();
        FullRedraw();
        return TRAFFIC_SCREEN;
    case TS_PREVIOUS:
        return StepProvider(-1);
    case TS_NEXT:
        return StepProvider(1);
    case TS_UPDATE:
        if (TrafficEntryCount() != 0) {
            TrafficStopPolling();
            TrafficServiceRequest(1);
        }
        FullRedraw();
        return TRAFFIC_SCREEN;
    case TS_SETTINGS:
        // The copy has to be taken before the open call, which lays 661 out over the same array.
        Keep660();
        OpenTrafficOptionsScreen(TRAFFIC_SCREEN, 0);
        return TRAFFIC_OPTIONS_SCREEN;
    default:
        return TRAFFIC_SCREEN;
    }
}

int32_t OnTrafficScreenInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return TRAFFIC_SCREEN;
    // The model is a local, but it points to the static focus and list, so changes made while
    // handling input last beyond this call.
    const ButtonScreen model{TRAFFIC_SCREEN,
                             &s_Traffic.focus,
                             &s_Traffic.list,
                             TrafficScreenCommand,
                             PaintTrafficScreen,
                             54,
                             nullptr};
    return ButtonScreenInput(model, e);
}

// Reads the choices from the settings each time, so radios and box changed without OK are
// forgotten on the next entry.
void CreateTrafficOptionsScreen() {
    TrafficLayControls(SKIN_TRAFFIC_OPTIONS, TRAFFIC_OPTIONS_CONTROLS);
    const int32_t minutes = GetTrafficInterval();
    s_IntervalChoice = -1;
    for (int32_t i = 0; i < 3; ++i)
        if (minutes == kIntervals[i]) s_IntervalChoice = i;
    s_RoutingChecked = GetTrafficForRouting() == 1 ? 1 : 0;
    ShowIntervalChoice();
    ShowRoutingBox();
    // With traffic off, everything from control 2 up is disabled, OK and cancel included; back and
    // map remain as the ways out.
    if (IsTrafficOff() != 0)
        for (int32_t i = TO_FIRST_LABEL; i < TRAFFIC_OPTIONS_CONTROLS; ++i)
            TrafficEnable(i, false);
    s_TrafficOptions.list = {TRAFFIC_OPTIONS_CONTROLS, g_ControlArray};
    RegisterControlGroup(&s_TrafficOptions.focus, FOCUS_SCREEN, &s_TrafficOptions.list);
    ResetPopupLayers(TRAFFIC_OPTIONS_SCREEN);
    Keep661();
}

void OpenTrafficOptionsScreen(int32_t from, int32_t param) {
    s_TrafficOptions.from = from;
    s_TrafficOptions.param = param;
    s_TrafficOptions.focus = 0;
    ListReset();
    CreateTrafficOptionsScreen();
}

void EnterTrafficOptionsScreen(int32_t) {
    CreateTrafficOptionsScreen();
}

void DrawTrafficOptionsScreen() {
    DrawScreenFurniture(s_TrafficOptions, 1);
}

void PaintTrafficOptionsScreen() {
    DrawTrafficOptionsScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t TrafficOptionsCommand(int32_t index) {
    if (index < 0 || index >= TRAFFIC_OPTIONS_CONTROLS || TrafficDisabled(index))
        return TRAFFIC_OPTIONS_SCREEN;
    switch (index) {
    case TO_BACK:
        RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
        Keep661();
        return SwitchScreen(TRAFFIC_OPTIONS_SCREEN, s_TrafficOptions.from);
    case TO_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        Keep661();
        return ReturnToMap();
    case TO_FIRST_LABEL:
    case TO_FIRST_LABEL + 1:
    case TO_FIRST_LABEL + 2:
        // Label and radio lead to the same choice: label 3 and radio 6 both give 1, which is 10
        // minutes.
        s_IntervalChoice = index - TO_FIRST_LABEL;
        ShowIntervalChoice();
        return TRAFFIC_OPTIONS_SCREEN;
    case TO_FIRST_RADIO:
    case TO_FIRST_RADIO + 1:
    case TO_FIRST_RADIO + 2:
        s_IntervalChoice = index - TO_FIRST_RADIO;
        ShowIntervalChoice();
        return TRAFFIC_OPTIONS_SCREEN;
    case TO_ROUTING_BOX:
    case TO_ROUTING_LABEL:
        s_RoutingChecked = s_RoutingChecked != 0 ? 0 : 1;
        ShowRoutingBox();
        return TRAFFIC_OPTIONS_SCREEN;
    case TO_OK:
        // Choice 0 stores 5, choice 1 stores 10 and anything else 15, which includes -1 for no
        // radio selected.
        SetTrafficInterval(uint32_t(s_IntervalChoice == 0 ? 5 : s_IntervalChoice == 1 ? 10 : 15));
        SetTrafficForRouting(s_RoutingChecked != 0 ? 1 : 0);
        // Polling is restarted after both settings are stored, so the new request finds them in
        // place.
        if (TrafficEntryCount() != 0) {
            TrafficStopPolling();
            TrafficServiceRequest(1);
            if (WithoutGps()) AgeTrafficData(-1);
        }
        SaveParams(SAVE_TRAFFIC);
        Keep661();
        return SwitchScreen(TRAFFIC_OPTIONS_SCREEN, s_TrafficOptions.from);
    // Leaves the settings as they were; the changed looks are replaced at the next create.
    case TO_CANCEL:
        Keep661();
        return SwitchScreen(TRAFFIC_OPTIONS_SCREEN, s_TrafficOptions.from);
    default:
        return TRAFFIC_OPTIONS_SCREEN;
    }
}

int32_t OnTrafficOptionsInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return TRAFFIC_OPTIONS_SCREEN;
    const ButtonScreen model{TRAFFIC_OPTIONS_SCREEN,
                             &s_TrafficOptions.focus,
                             &s_TrafficOptions.list,
                             TrafficOptionsCommand,
                             PaintTrafficOptionsScreen,
                             54,
                             nullptr};
    return ButtonScreenInput(model, e);
}
