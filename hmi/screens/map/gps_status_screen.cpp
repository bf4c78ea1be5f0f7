/*
 * Shows the state of GPS reception: four text lines, a sky plot of the satellites and a signal bar
 * for each. DrawGpsStatusScreen first builds the lines, then draws the sky, and both work on the
 * shared g_GpsSatellites, where signals may be set to 0 on the way, so the order matters. What was
 * drawn is kept for the GpsStatusShown functions to read back. With FastTick on, the time comes
 * from g_GpsStatusClock between recomputations, and PaintGpsStatusScreen waits for its ticked
 * flag, which pen input sets and clears. The two buttons lead back to the opener or on to the main
 * map.
 */
#include "hmi/screens/map/gps_status_screen.h"

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/guidance_updates.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "locate/engine/matched_track.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"
#include "params/saveparams.h"
#include "platform/qcode.h"
#include "routeplan/saved_route.h"

// Holds the time last taken from a fix, and ticked, which lets PaintGpsStatusScreen paint in
// FastTick mode.
GpsStatusClock g_GpsStatusClock;

namespace {

// Pixel position of the zenith and the distance from it to the horizon circle: elevation 90 falls
// on the centre, elevation 0 lies 135 pixels away.
constexpr int32_t SKY_ZENITH_X = 235, SKY_ZENITH_Y = 195, SKY_RADIUS = 135;
constexpr double DEGREE = 0.017453292519943;
constexpr double KMH_PER_SPEED_UNIT = 0.0005144444444444444; // 1/3,600 knot in km/h
// Signals from 50 up fill the whole bar, and the number printed in it is capped at 50 as well.
constexpr int32_t BAR_FULL_SIGNAL = 50;
constexpr uint32_t BAR_FILL = 0x49AFE2, BAR_OUTLINE = 0x006600, BAR_NUMBER = 0x0000FF;
constexpr int32_t LINE_FONT = 2, BAR_FONT = 1;
constexpr int32_t CODE_LINE_DROP = 50; // below the speed line

// The opener is where Back returns, and it also selects the position in the code line and whether
// the map button loads a saved route. pressed is the control under the last pen-down, -1 for none.
// recomputeTime set to 1 makes TimeLine read the fix again.
struct GpsStatusState {
    uint32_t opener, openerParam;
    uint16_t focus; // NO_FOCUS none
    int16_t pressed;
    uint8_t recomputeTime;
    ControlList list;
};
GpsStatusState s_GpsStatusState{0, 0, 0, -1, 0, {GPS_STATUS_CONTROLS, g_ControlArray}};
// Static copies of what the last draw put on the screen, read through GpsStatusShownLine and
// GpsStatusShownSky.
char16_t s_GpsStatusShown[4][64];
GpsStatusShownSatellite s_ShownSky[SATELLITE_SLOTS];
int32_t s_ShownSkyCount;

bool FastTick() {
    return g_NaviConfig.FastTick != 0;
}

// 0 means there is a fix. Missing settings answer 1, so the screen then shows its no-fix values.
uint16_t FixState() {
    return g_MainSettings != nullptr ? g_MainSettings->GpsFixState : 1;
}

const GpsFix* Fix() {
    return g_EngineParams != nullptr ? &g_EngineParams->gpsFix : nullptr;
}

SkinPicture GpsStatusPicture(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_GPS_STATUS, index, &p);
    return p;
}

SkinPicture GpsStatusPlaceAt(int32_t index) {
    SkinPicture p{};
    GetSkinPicture(SKIN_GPS_STATUS_PLACES, index, &p);
    return p;
}

// The control's four bitmaps are consecutive skin pictures starting at first, and the first also
// gives the place. Right and bottom are inclusive, hence the -1: x 10 and width 80 give right 89.
void GpsStatusPlaceButton(ControlRecord& c, int32_t first) {
    for (int i = 0; i < 4; ++i)
        c.bitmap[i] = GpsStatusPicture(first + i).picture;
    const SkinPicture p = GpsStatusPicture(first);
    c.left = p.x;
    c.top = p.y;
    c.right = int16_t(p.x + p.w - 1);
    c.bottom = int16_t(p.y + p.h - 1);
    c.enabled = 1;
    c.state = 0;
}

// Rebuilt whenever the screen is opened or entered, because g_ControlArray is shared with other
// screens, which may have changed it.
void GpsStatusLayOut() {
    ClearControlArray();
    GpsStatusPlaceButton(g_ControlArray[GPS_STATUS_BACK], GS_BACK);
    GpsStatusPlaceButton(g_ControlArray[GPS_STATUS_MAP], GS_MAP);
    s_GpsStatusState.list = {GPS_STATUS_CONTROLS, g_ControlArray};
}

void RegisterGroup() {
    ResetPopupLayers(GPS_STATUS_SCREEN_ID);
    RegisterControlGroup(&s_GpsStatusState.focus, FOCUS_SCREEN, &s_GpsStatusState.list);
}

// Appends ASCII text to a UTF-16 buffer of 64 units.
void GpsStatusAppend(char16_t* line, const char* ascii) {
    // The limit of 63 is fixed and does not know the real buffer. DrawSky passes 12 units, which
    // suffices because a printed int has at most 11 characters plus the ending 0.
    int32_t n = 0;
    while (line[n] != 0)
        ++n;
    // The cast through uint8_t keeps bytes above 127 from being sign-extended into wrong units
    // where char is signed.
    for (; *ascii != 0 && n < 63; ++ascii)
        line[n++] = char16_t(uint8_t(*ascii));
    line[n] = 0;
}

// Overwrites the line from the start, cuts at 63 units and ends it with 0, so GpsStatusAppend can
// find the end afterwards.
void Set(char16_t* line, const char16_t* label) {
    int32_t n = 0;
    for (; label[n] != 0 && n < 63; ++n)
        line[n] = label[n];
    line[n] = 0;
}

void Hold(int32_t* hours, int32_t* minutes, int32_t* seconds) {
    *hours = g_GpsStatusClock.hours;
    *minutes = g_GpsStatusClock.minutes;
    *seconds = g_GpsStatusClock.seconds;
}

// Without a fix the line shows dashes, and a pending recomputeTime stays set until a fix arrives.
void TimeLine(char16_t* line) {
    Set(line, u"时间");
    if (FixState() != 0 || Fix() == nullptr) {
        GpsStatusAppend(line, ":--:--");
        return;
    }
    int32_t h = 0, m = 0, s = 0;
    // Without FastTick the time is taken from the fix on each call. With it that happens once per
    // request, and later calls print whatever g_GpsStatusClock holds.
    if (!FastTick() || s_GpsStatusState.recomputeTime == 1) {
        GpsStatusTimeOfFix(Fix()->utcTime, &h, &m, &s);
        g_GpsStatusClock.hours = h;
        g_GpsStatusClock.minutes = m;
        g_GpsStatusClock.seconds = s;
        if (FastTick()) s_GpsStatusState.recomputeTime = 0;
    }
    Hold(&h, &m, &s);
    char text[24];
    std::snprintf(text, sizeof text, ":%02d:%02d:%02d", int(h), int(m), int(s));
    GpsStatusAppend(line, text);
}

// A speed needs a fix and at least 3 satellites by the count from FormatSatelliteCount; otherwise
// the line reads a plain 0 without a decimal.
void SpeedLine(char16_t* line, int32_t satellites) {
    Set(line, u"速度");
    char text[24];
    if (FixState() == 0 && satellites >= 3 && Fix() != nullptr) {
        int32_t whole = 0, tenths = 0;
        GpsStatusSpeed(Fix()->speed, &whole, &tenths);
        std::snprintf(text, sizeof text, ":%d.%d", int(whole), int(tenths));
    } else {
        std::snprintf(text, sizeof text, ":%d", 0);
    }
    GpsStatusAppend(line, text);
    int32_t n = 0;
    while (line[n] != 0)
        ++n;
    // The unit is not ASCII, so GpsStatusAppend cannot add it; this loop keeps the same limit of
    // 63 units.
    const char16_t unit[] = u"公里/小时";
    for (int i = 0; unit[i] != 0 && n < 63; ++i)
        line[n++] = unit[i];
    line[n] = 0;
}

void CodeLine(char16_t* line) {
    int32_t x = 0, y = 0;
    // Opened from 568 or 569, the code belongs to the vehicle's position; from other screens it
    // belongs to the map centre. Without settings the coordinates stay 0, 0.
    if (s_GpsStatusState.opener == 568 || s_GpsStatusState.opener == 569) {
        x = g_VehicleState.x;
        y = g_VehicleState.y;
    } else if (g_MainSettings != nullptr) {
        x = g_MainSettings->MapCentreX;
        y = g_MainSettings->MapCentreY;
    }
    char code[10] = {};
    CoordToQCode(x, y, code);
    Set(line, u"Q码: ");
    GpsStatusAppend(line, code);
}

void GpsStatusDrawLine(const char16_t* text, int32_t left, int32_t top, int32_t height,
                       int16_t surface) {
    DrawTextInBox(2, left, top, g_ScreenWidth, top + height, text,
                  g_UiColors[UI_COLOR_GPS_STATUS_TEXT], kNoColor, LINE_FONT, surface);
}

// x and y are the centre of the mark, so half the picture's size is taken off. A missing picture
// is skipped.
void DrawMark(int32_t index, int32_t x, int32_t y, int16_t surface) {
    const SkinPicture p = GpsStatusPicture(index);
    if (p.picture == 0) return;
    DrawBitmap(x - p.w / 2, y - p.h / 2, p.w, p.h, p.picture, 0xFF00FF, surface, 1);
}

void DrawSky(int16_t surface) {
    SatelliteTable& table = g_GpsSatellites;
    // The count comes from shared data, so it is held within 0..SATELLITE_SLOTS before it indexes
    // the table and s_ShownSky.
    const int32_t count = table.count < 0 ? 0 : std::min<int32_t>(table.count, SATELLITE_SLOTS);
    // Without a fix the signals are cleared in the shared table itself, so each satellite gets the
    // lost mark and no bar, and other readers of the table see 0 too.
    if (FixState() != 0)
        for (int32_t i = 0; i < count; ++i)
            table.entries[i].signal = 0;
    const SkinPicture first = GpsStatusPlaceAt(GS_FIRST_BAR),
                      second = GpsStatusPlaceAt(GS_SECOND_BAR);
    // The skin places just two bars and their distance sets the rest: with x 400 and 430 the pitch
    // is 30 and the third bar starts at 460.
    const int32_t pitch = second.x - first.x;
    s_ShownSkyCount = count;
    for (int32_t i = 0; i < count; ++i) {
        const SatelliteEntry& e = table.entries[i];
        int32_t x = 0, y = 0;
        GpsStatusSkyPoint(e.elevation, e.azimuth, &x, &y);
        DrawMark(e.signal > 0 ? GS_MARK_RECEIVED : GS_MARK_LOST, x, y, surface);
        const int32_t left = first.x + i * pitch, right = left + first.w - 1;
        const int32_t top = first.y, bottom = top + first.h;
        const int32_t level = std::min<int32_t>(e.signal, BAR_FULL_SIGNAL);
        char16_t number[12] = {};
        char text[12];
        // Proportional height in whole pixels: signal 25 in a place 100 high gives 25 * 100 / 50 =
        // 50. The division rounds down, so a weak signal in a low bar can come out as 0.
        const int32_t barHeight = level > 0 ? level * (bottom - top) / BAR_FULL_SIGNAL : 0;
        s_ShownSky[i] = {e.id, int16_t(x), int16_t(y), int16_t(e.signal > 0 ? 1 : 0),
                         int16_t(barHeight)};
        if (level > 0) {
            GfxFillRect(left, bottom - barHeight, right + 1, bottom, 1, BAR_OUTLINE, BAR_FILL,
                        surface);
            std::snprintf(text, sizeof text, "%d", int(level));
            GpsStatusAppend(number, text);
            DrawTextInBox(3, left, top, right, bottom, number, BAR_NUMBER, kNoColor, BAR_FONT,
                          surface);
        }
        // The buffer still holds the signal number, and GpsStatusAppend would put the satellite's
        // id behind it.
        number[0] = 0;
        std::snprintf(text, sizeof text, "%d", int(e.id));
        GpsStatusAppend(number, text);
        DrawTextInBox(3, left, bottom, right, bottom + 30, number,
                      g_UiColors[UI_COLOR_GPS_STATUS_TEXT], kNoColor, BAR_FONT, surface);
    }
}

} // namespace

// The text may be null when just the count is wanted. The count is also published in
// g_SatellitesWithSignal.
int32_t FormatSatelliteCount(char16_t* text, int32_t withLabel) {
    SatelliteTable& table = g_GpsSatellites;
    const int32_t entries = table.count < 0 ? 0 : std::min<int32_t>(table.count, SATELLITE_SLOTS);
    const GpsFix* fix = Fix();
    int32_t count = 0;
    // Under this option, a fix made with fewer than 3 satellites leaves a signal to just that many
    // entries, in table order. With 2 satellites and signals 30, 0, 25, 40 the table becomes 30,
    // 0, 25, 0. The change is made in the shared table, so the sky drawn afterwards agrees with
    // it.
    if (g_NaviConfig.GpsStatusOption == 1 && fix != nullptr && fix->satellites < 3) {
        int32_t budget = fix->satellites;
        for (int32_t i = 0; i < entries; ++i) {
            if (table.entries[i].signal <= 0) continue;
            if (budget > 0)
                --budget;
            else
                table.entries[i].signal = 0;
        }
        count = entries;
    } else {
        for (int32_t i = 0; i < entries; ++i)
            if (table.entries[i].signal > 0) ++count;
    }
    g_SatellitesWithSignal = count;
    if (text != nullptr) {
        text[0] = 0;
        if (withLabel != 0) Set(text, u"卫星颗数:");
        char digits[12];
        std::snprintf(digits, sizeof digits, "%d", int(count));
        GpsStatusAppend(text, digits);
    }
    return count;
}

// The fix time is the decimal number hhmmss in UTC, and the hour is moved 8 ahead, wrapping at
// midnight. 173005 splits into 17 and 3005, which gives 01:30:05. The date is not considered.
void GpsStatusTimeOfFix(uint32_t t, int32_t* hours, int32_t* minutes, int32_t* seconds) {
    const int64_t H = t / 10000;
    const int64_t rest = int64_t(t) - H * 10000;
    *hours = int32_t(((H % 24) + 8) % 24);
    *minutes = int32_t((rest / 100) % 60);
    *seconds = int32_t((rest - 100 * (rest / 100)) % 60);
}

// Both parts are cut, not rounded: 36,000 units are 10 knots or 18.52 km/h, giving 18 and 185 % 10
// = 5, shown as 18.5.
void GpsStatusSpeed(uint32_t speed, int32_t* whole, int32_t* tenths) {
    const double v = speed * KMH_PER_SPEED_UNIT;
    *whole = int32_t(v);
    *tenths = int32_t(v * 10) % 10;
}

// Azimuth runs clockwise from north, while cos and sin expect an angle counterclockwise from east,
// hence 90 - azimuth. Elevation 60 at azimuth 90 gives angle 0 and radius 67.5, so the point is
// 235 + 67 = 302, 195. The sine part is subtracted because screen y grows downwards.
void GpsStatusSkyPoint(int32_t elevation, int32_t azimuth, int32_t* x, int32_t* y) {
    int32_t a = 90 - azimuth;
    if (a < 0) a += 360;
    const double r = SKY_RADIUS * std::cos(elevation * DEGREE);
    *x = SKY_ZENITH_X + int32_t(r * std::cos(a * DEGREE));
    *y = SKY_ZENITH_Y - int32_t(r * std::sin(a * DEGREE));
}

void GpsStatusLines(char16_t lines[4][64]) {
    int32_t n = 0;
    if (FixState() == 0) {
        // Must come first: the count is needed for the speed line, and without a fix it stays 0.
        n = FormatSatelliteCount(lines[0], 1);
    } else {
        Set(lines[0], u"卫星颗数:0");
    }
    TimeLine(lines[1]);
    SpeedLine(lines[2], n);
    CodeLine(lines[3]);
}

const char16_t* GpsStatusShownLine(int32_t i) {
    return i >= 0 && i < 4 ? s_GpsStatusShown[i] : u"";
}

// Returns the number of satellites drawn even when out is null or capacity is smaller, so a caller
// can ask for the size first.
int32_t GpsStatusShownSky(GpsStatusShownSatellite* out, int32_t capacity) {
    for (int32_t i = 0; out != nullptr && i < s_ShownSkyCount && i < capacity; ++i)
        out[i] = s_ShownSky[i];
    return s_ShownSkyCount;
}

int32_t GpsStatusTimeRecompute() {
    return s_GpsStatusState.recomputeTime;
}

void SetGpsStatusTimeRecompute(int32_t flag) {
    // Reduced to 0 or 1 because TimeLine tests for exactly 1.
    s_GpsStatusState.recomputeTime = uint8_t(flag != 0 ? 1 : 0);
}

void OpenGpsStatusScreen(int32_t from, int32_t param) {
    s_GpsStatusState.opener = uint32_t(from);
    s_GpsStatusState.openerParam = uint32_t(param);
    CreateGpsStatusScreen();
    g_TrackBrowseActive = 0;
}

void CreateGpsStatusScreen() {
    // Opening asks for a fresh time from the fix; EnterGpsStatusScreen does not, so a return to
    // the screen goes on with the clock as it stands.
    if (FastTick()) s_GpsStatusState.recomputeTime = 1;
    GpsStatusLayOut();
    s_GpsStatusState.focus = 0;
    s_GpsStatusState.pressed = -1;
    RegisterGroup();
}

void EnterGpsStatusScreen(int32_t) {
    GpsStatusLayOut();
    s_GpsStatusState.focus = 0;
    s_GpsStatusState.pressed = -1;
    RegisterGroup();
}

int32_t GetGpsStatusOrigin() {
    return int32_t(s_GpsStatusState.opener);
}

void DrawGpsStatusScreen() {
    const int16_t surface = GetDisplaySurface();
    SetRedrawMode(1);
    // NO_FOCUS is passed on as -1, and the focus is set before PaintControls draws the buttons.
    SetFocusControl(&s_GpsStatusState.list,
                    s_GpsStatusState.focus == NO_FOCUS ? -1 : s_GpsStatusState.focus, surface);
    const SkinPicture title = GpsStatusPicture(GS_TITLE),
                      background = GpsStatusPicture(GS_BACKGROUND);
    DrawBitmap(0, title.h, g_ScreenWidth, g_ScreenHeight - title.h, background.picture, 0xFF00FF,
               surface, 1);
    DrawTitleBar(title.picture, surface);
    PaintControls(&s_GpsStatusState.list);
    // The lines are built directly in the static copy, so GpsStatusShownLine returns exactly the
    // strings drawn here.
    char16_t(&lines)[4][64] = s_GpsStatusShown;
    std::memset(lines, 0, sizeof lines);
    GpsStatusLines(lines);
    const SkinPicture sat = GpsStatusPlaceAt(GS_SATELLITE_LINE),
                      time = GpsStatusPlaceAt(GS_TIME_LINE),
                      speed = GpsStatusPlaceAt(GS_SPEED_LINE);
    GpsStatusDrawLine(lines[0], sat.x, sat.y, sat.h, surface);
    GpsStatusDrawLine(lines[1], time.x, time.y, time.h, surface);
    GpsStatusDrawLine(lines[2], speed.x, speed.y, speed.h, surface);
    // The skin gives no place for the code line; it borrows the speed line's and stands 50 pixels
    // lower.
    GpsStatusDrawLine(lines[3], speed.x, speed.y + CODE_LINE_DROP, speed.h, surface);
    DrawSky(surface);
}

void PaintGpsStatusScreen() {
    // In FastTick mode a paint without the ticked flag is dropped. DrawGpsStatusScreen has no such
    // test and draws whenever it is called.
    if (FastTick() && g_GpsStatusClock.ticked == 0) return;
    DrawGpsStatusScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t GpsStatusCommand(int32_t index) {
    if (index >= 0) s_GpsStatusState.focus = uint16_t(index);
    if (index == GPS_STATUS_BACK)
        return SwitchScreen(GPS_STATUS_SCREEN_ID, int32_t(s_GpsStatusState.opener));
    if (index != GPS_STATUS_MAP) return GPS_STATUS_SCREEN_ID;
    MultiRouteSet* set = g_MultiRouteSet;
    NavContext* nav = GetNavContext();
    // Coming from the route alternatives, the map button first loads saved route 0 into the
    // navigation context and restarts guidance on it. If the route set, the context or the buffer
    // is missing, or the copy returns other than 0, the map opens without these steps.
    if (s_GpsStatusState.opener == ROUTE_ALTERNATIVES_SCREEN && set != nullptr && nav != nullptr &&
        set->buffers[0] != nullptr &&
        RoutePlan_CopyRouteIn(nav, &set->headers[0], set->buffers[0], set->bufferSizes[0]) == 0) {
        if (nav->route != nullptr) nav->route->present = 1;
        ResetVehicleFlags();
        RestartGuidance(nav);
        if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
        SaveParams(SAVE_SETTINGS | SAVE_ROUTE);
    }
    OpenMainMapScreen(GPS_STATUS_SCREEN_ID, 0);
    return 568;
}

int32_t OnGpsStatusInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return GPS_STATUS_SCREEN_ID;
    const bool hasFocus = s_GpsStatusState.focus != NO_FOCUS;
    if (event->type == 0) {
        const int32_t k = event->key;
        // Select runs the focused control; when focus was cleared by key 1, the first press just
        // brings it back to control 0.
        if (k == 0) {
            if (hasFocus) return GpsStatusCommand(s_GpsStatusState.focus);
            s_GpsStatusState.focus = 0;
        } else if (k == 1) {
            s_GpsStatusState.focus = NO_FOCUS;
        } else if (k >= 2 && k <= 9) {
            if (hasFocus) {
                const int32_t r = MoveFocus(FOCUS_SCREEN, s_GpsStatusState.focus, KeyToDirection(k),
                                            &g_FocusGroupTable);
                if (r >= 0) s_GpsStatusState.focus = uint16_t(r);
            }
        } else if (k == 10 || k == 14 || (k >= 54 && k <= 60)) {
            return RunKeyBinding(GPS_STATUS_SCREEN_ID, 0, k, PaintGpsStatusScreen);
        }
        return GPS_STATUS_SCREEN_ID;
    }
    if (event->type == 1) {
        const int32_t h = ControlHitTest(&s_GpsStatusState.list, event);
        s_GpsStatusState.pressed = int16_t(h);
        if (h >= 0) {
            // The pressed control takes the focus, which the release below compares against.
            s_GpsStatusState.focus = uint16_t(h);
            PressControl(int16_t(h), &s_GpsStatusState.list);
            if (FastTick()) g_GpsStatusClock.ticked = 1;
        } else if (FastTick()) {
            g_GpsStatusClock.ticked = 0;
        }
        return GPS_STATUS_SCREEN_ID;
    }
    if (event->type == 2 && s_GpsStatusState.pressed >= 0) {
        const int32_t h2 = ControlHitTest(&s_GpsStatusState.list, event);
        // Forgotten before the command runs, so a later release without a new press does nothing.
        s_GpsStatusState.pressed = -1;
        // The command runs when the pen lifts on the control it went down on. Pressing Back and
        // sliding to the map button before lifting runs neither and just releases the pressed
        // look.
        if (hasFocus && h2 == s_GpsStatusState.focus) {
            if (FastTick()) g_GpsStatusClock.ticked = 1;
            const int32_t r = GpsStatusCommand(s_GpsStatusState.focus);
            // When the command leaves for another screen, its id is returned at once and the
            // control is not redrawn as released.
            if (r != GPS_STATUS_SCREEN_ID) return r;
            ReleaseControl(s_GpsStatusState.focus, &s_GpsStatusState.list);
        } else {
            if (FastTick()) g_GpsStatusClock.ticked = 0;
            if (hasFocus) ReleaseControl(s_GpsStatusState.focus, &s_GpsStatusState.list);
        }
        return GPS_STATUS_SCREEN_ID;
    }
    // Reached by a release without a pressed control and by other event types; both stop painting
    // in FastTick mode.
    if (FastTick()) g_GpsStatusClock.ticked = 0;
    return GPS_STATUS_SCREEN_ID;
}
