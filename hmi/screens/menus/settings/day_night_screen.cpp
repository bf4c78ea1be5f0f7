/*
 * Edits the day and night settings on a working copy, s_DayNight, which creation fills from the
 * main settings and the render options. Commands change only that copy, and drawing derives the
 * enabled buttons, check marks and times from it. OK writes the copy back, works out the night
 * flag and saves; back and cancel leave without storing. Entering the page again only lays the
 * controls out, so unsaved edits survive, whereas opening it reloads them.
 */
#include "hmi/screens/menus/settings/day_night_screen.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/settings/settings_page.h"
#include "hmi/skin_map.h"
#include "params/saveparams.h"
#include "render/view/map_view.h"
#include "render3d/render3d_setup.h"

namespace {

constexpr int32_t kTimeColour = 17; // colour word of the two times
constexpr int32_t kTimeSize = 2;

// The page's working copy plus its focus and control list. The initial values (day from 7:00 to
// 19:00, schedule on) show only if the main settings are missing at creation.
struct DayNightState {
    int32_t from = SETTINGS_MENU_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    uint8_t scheduleOn = 1;
    ClockTime start{7, 0}, end{19, 0};
    // The fixed choice, 0 day or 1 night; the radio buttons show it only while the schedule is
    // off.
    uint8_t night = 0;
    uint8_t transitions = 1;
    uint8_t renderMode = 1;
    uint8_t transitionsOffered = 0;
    // Negative means no override, so g_Render3DAvailable decides; 0 or more replaces that flag.
    int32_t testOffered = -1;
    ControlList list{DAY_NIGHT_CONTROLS, g_ControlArray};
};
DayNightState s_DayNight;

MapRenderOptions* DayNightRenderOptions() {
    return g_EngineParams != nullptr ? g_EngineParams->renderOptions : nullptr;
}

// Minutes since midnight, which makes times comparable as plain numbers: 19:30 is 19 * 60 + 30 =
// 1170.
int32_t Minutes(ClockTime t) {
    return t.hour * 60 + t.minute;
}

// Creation and entering share this. The blanking must follow LaySettingsControls, which lays out
// all DAY_NIGHT_CONTROLS records, and it reads transitionsOffered, so that has to be set earlier.
void DayNightLayOut() {
    LaySettingsControls(DAY_NIGHT_SCREEN, SKIN_DAY_NIGHT, DAY_NIGHT_CONTROLS, &s_DayNight.focus,
                        &s_DayNight.list);
    g_ControlArray[DNP_START_BOX].state = 3;
    RepaintEveryDraw({DNP_START_BOX, DNP_END_BOX, DNP_START_EARLIER, DNP_START_LATER,
                      DNP_END_EARLIER, DNP_END_LATER});
    g_ControlArray[DNP_END_BOX].state = 3;
    g_ControlArray[DNP_UNUSED] = ControlRecord{};
    if (s_DayNight.transitionsOffered == 0) {
        g_ControlArray[DNP_TRANSITION_LABEL] = ControlRecord{};
        g_ControlArray[DNP_TRANSITION_BOX] = ControlRecord{};
    }
}

} // namespace

// Steps 7:30 to 7:00 and 7:00 to 6:30. At 0:00 neither branch applies and the time is returned
// unchanged.
ClockTime StartEarlier(ClockTime t) {
    if (t.minute == 30) return {t.hour, 0};
    if (t.hour >= 1) return {int16_t(t.hour - 1), 30};
    return t;
}

ClockTime StartLater(ClockTime t) {
    // Noon is tested first, so 11:30 still steps to 12:00 but 12:00 does not move on.
    if (Minutes(t) >= 12 * 60) return t;
    if (t.minute == 0) return {t.hour, 30};
    return {int16_t(t.hour + 1), 0};
}

// 13:00 becomes 12:30, then 12:00, where it stops. The half-hour branch does not test the limit
// itself: 11:30 would become 11:00, which is why DayNightCommand checks for noon before calling.
ClockTime EndEarlier(ClockTime t) {
    if (t.minute == 30) return {t.hour, 0};
    if (t.hour >= 13) return {int16_t(t.hour - 1), 30};
    return t;
}

// 22:30 becomes 23:00, then 23:30, where it stops, so the end never wraps past midnight.
ClockTime EndLater(ClockTime t) {
    if (t.minute == 0) return {t.hour, 30};
    if (t.hour < 23) return {int16_t(t.hour + 1), 0};
    return t;
}

void FormatClockTime(ClockTime t, char16_t* out) {
    // Negative parts print as 00 and larger ones are reduced modulo 100, so each part always fills
    // exactly two digits.
    const int32_t h = t.hour < 0 ? 0 : t.hour % 100, m = t.minute < 0 ? 0 : t.minute % 100;
    out[0] = char16_t(u'0' + h / 10);
    out[1] = char16_t(u'0' + h % 10);
    out[2] = u':';
    out[3] = char16_t(u'0' + m / 10);
    out[4] = char16_t(u'0' + m % 10);
    out[5] = 0;
}

uint8_t NightAtUtc(uint32_t utc, ClockTime start, ClockTime end) {
    // Splits hhmmss by decimal places. For example 163000 gives hour (16 + 8) % 24 = 0 and minute
    // 30, so now is 30, half past midnight local time.
    const uint32_t hour = (utc / 10000 % 24 + 8) % 24;
    const uint32_t minute = utc % 10000 / 100 % 60;
    const int32_t now = int32_t(hour * 60 + minute);
    // With 7:00 to 19:00, 18:59 (1139) is still day and 19:00 (1140) is night. This needs start no
    // later than end, which the steps keep by meeting at 12:00; if both are 12:00 it is night all
    // day.
    return Minutes(start) <= now && now < Minutes(end) ? 0 : 1;
}

uint8_t DayNightTransitionsOffered() {
    return s_DayNight.transitionsOffered;
}

void SetDayNightTransitionsForTest(int32_t offered) {
    s_DayNight.testOffered = offered;
}

void OpenDayNightScreen(int32_t from, int32_t param) {
    s_DayNight.from = from;
    s_DayNight.param = param;
    s_DayNight.focus = 0;
    CreateDayNightScreen();
}

void CreateDayNightScreen() {
    const bool library =
        s_DayNight.testOffered >= 0 ? s_DayNight.testOffered != 0 : g_Render3DAvailable != 0;
    // Must be settled before DayNightLayOut, which removes the transition label and box when it is
    // 0.
    s_DayNight.transitionsOffered = library && IsTransitionBlocked() == 0 ? 1 : 0;
    DayNightLayOut();
    const MainSettings* s = g_MainSettings;
    if (s != nullptr) {
        s_DayNight.scheduleOn = s->ScheduleOn;
        // The schedule is stored as start hour, start minute, end hour, end minute; the OK branch
        // writes the same order.
        s_DayNight.start = {s->DayNightSchedule[0], s->DayNightSchedule[1]};
        s_DayNight.end = {s->DayNightSchedule[2], s->DayNightSchedule[3]};
        s_DayNight.night = s->NightBySchedule;
        s_DayNight.transitions = s->TransitionEffectsOn;
    }
    const MapRenderOptions* o = DayNightRenderOptions();
    // The render mode is the low four bits of displayFlags.
    if (o != nullptr) s_DayNight.renderMode = uint8_t(o->displayFlags & 0xF);
}

void EnterDayNightScreen(int32_t) {
    DayNightLayOut();
}

void DrawDayNightScreen() {
    DrawSettingsFrame(SKIN_DAY_NIGHT, DNP_PICTURE_TITLE, &s_DayNight.list, s_DayNight.focus, true);
    const DayNightState& d = s_DayNight;
    const bool schedule = d.scheduleOn != 0;
    // These limits mirror the step functions, so a button goes grey exactly when its step would
    // change nothing, and all four are off without the schedule.
    SetMenuControlEnabled(DNP_START_EARLIER, schedule && Minutes(d.start) > 0);
    SetMenuControlEnabled(DNP_START_LATER, schedule && Minutes(d.start) < 12 * 60);
    // The end cannot go below 12:00: the earlier button is off there (and on at 12:30).
    SetMenuControlEnabled(DNP_END_EARLIER, schedule && Minutes(d.end) > 12 * 60);
    SetMenuControlEnabled(DNP_END_LATER, schedule && Minutes(d.end) < 23 * 60 + 30);
    SetControlPictures(DNP_SCHEDULE_BOX, SKIN_DAY_NIGHT,
                       schedule ? DNP_PICTURE_CHECK_ON : DNP_PICTURE_CHECK_OFF);
    // While the schedule is on, both radio buttons show as off, since no fixed choice applies.
    SetControlPictures(DNP_DAY_RADIO, SKIN_DAY_NIGHT,
                       !schedule && d.night == 0 ? DNP_PICTURE_RADIO_ON : DNP_PICTURE_RADIO_OFF);
    SetControlPictures(DNP_NIGHT_RADIO, SKIN_DAY_NIGHT,
                       !schedule && d.night == 1 ? DNP_PICTURE_RADIO_ON : DNP_PICTURE_RADIO_OFF);
    SetControlPictures(DNP_RENDER_BOX, SKIN_DAY_NIGHT,
                       d.renderMode != 0 ? DNP_PICTURE_CHECK_ON : DNP_PICTURE_CHECK_OFF);
    // Skipped when not offered, because the layout has blanked this control's record.
    if (d.transitionsOffered != 0)
        SetControlPictures(DNP_TRANSITION_BOX, SKIN_DAY_NIGHT,
                           d.transitions != 0 ? DNP_PICTURE_CHECK_ON : DNP_PICTURE_CHECK_OFF);
    // The controls are painted before the times so that the text lands on top of its boxes.
    PaintControls(&s_DayNight.list);
    char16_t text[6];
    FormatClockTime(d.start, text);
    DrawSettingsText(DNP_START_BOX, text, kTimeColour, kTimeSize);
    FormatClockTime(d.end, text);
    DrawSettingsText(DNP_END_BOX, text, kTimeColour, kTimeSize);
}

void PaintDayNightScreen() {
    DrawDayNightScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t DayNightCommand(int32_t index) {
    DayNightState& d = s_DayNight;
    const bool schedule = d.scheduleOn != 0;
    switch (index) {
    case DNP_BACK:
        // Back and cancel differ only in the transition they pass; neither stores the working
        // copy.
        return LeaveToSettingsMenu(DAY_NIGHT_SCREEN, SETTINGS_STEP_TRANSITION);
    case DNP_CANCEL:
        return LeaveToSettingsMenu(DAY_NIGHT_SCREEN, SETTINGS_LEAVE_TRANSITION);
    case DNP_MAP:
        return SettingsPageToMap(DAY_NIGHT_SCREEN, true);
    // The time buttons act only while the schedule is on (they are disabled otherwise).
    case DNP_START_EARLIER:
        if (schedule) d.start = StartEarlier(d.start);
        break;
    case DNP_START_LATER:
        if (schedule) d.start = StartLater(d.start);
        break;
    case DNP_END_EARLIER:
        if (schedule && Minutes(d.end) > 12 * 60) d.end = EndEarlier(d.end);
        break;
    case DNP_END_LATER:
        if (schedule) d.end = EndLater(d.end);
        break;
    case DNP_SCHEDULE_LABEL:
    case DNP_SCHEDULE_BOX:
        d.scheduleOn = ToggleSetting(d.scheduleOn);
        break;
    case DNP_DAY_LABEL:
    case DNP_DAY_RADIO:
        d.night = 0;
        // Picking a fixed look also ends the schedule, so the two modes exclude each other.
        d.scheduleOn = 0;
        break;
    case DNP_NIGHT_LABEL:
    case DNP_NIGHT_RADIO:
        d.night = 1;
        d.scheduleOn = 0;
        break;
    case DNP_TRANSITION_LABEL:
    case DNP_TRANSITION_BOX:
        if (d.transitionsOffered != 0) d.transitions = ToggleSetting(d.transitions);
        break;
    case DNP_RENDER_LABEL:
    case DNP_RENDER_BOX:
        d.renderMode = ToggleSetting(d.renderMode);
        if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
        break;
    case DNP_OK: {
        MainSettings* s = g_MainSettings;
        if (s != nullptr) {
            s->DayNightSchedule[0] = uint8_t(d.start.hour);
            s->DayNightSchedule[1] = uint8_t(d.start.minute);
            s->DayNightSchedule[2] = uint8_t(d.end.hour);
            s->DayNightSchedule[3] = uint8_t(d.end.minute);
            // A switch that was not offered could not be changed, so the stored setting is left
            // alone.
            if (d.transitionsOffered != 0) s->TransitionEffectsOn = d.transitions;
            s->ScheduleOn = d.scheduleOn;
            // With the schedule off, the fixed choice becomes the night flag directly. With it on,
            // the flag is recomputed only if GpsFixState is 0 and the engine parameters exist;
            // otherwise the previous flag stays.
            if (d.scheduleOn == 0) {
                s->NightBySchedule = d.night;
            } else if (s->GpsFixState == 0 && g_EngineParams != nullptr) {
                // Uses the times just edited, so a changed schedule takes effect with this OK.
                s->NightBySchedule = NightAtUtc(g_EngineParams->gpsFix.utcTime, d.start, d.end);
            }
        }
        MapRenderOptions* o = DayNightRenderOptions();
        // Replaces only the low four bits and keeps the other flags: 0x35 with mode 0 becomes
        // 0x30.
        if (o != nullptr) o->displayFlags = (o->displayFlags & ~0xFu) | (d.renderMode & 0xFu);
        SaveSettings(SAVE_SETTINGS, "day and night");
        return LeaveToSettingsMenu(DAY_NIGHT_SCREEN, SETTINGS_LEAVE_TRANSITION);
    }
    default:
        break;
    }
    return DAY_NIGHT_SCREEN;
}

int32_t OnDayNightInput(InputEvent* e, const ScreenRecord*) {
    const SettingsPage page{DAY_NIGHT_SCREEN,
                            &s_DayNight.focus,
                            &s_DayNight.list,
                            DayNightCommand,
                            PaintDayNightScreen,
                            false,
                            nullptr,
                            nullptr};
    return SettingsPageInput(page, e);
}
