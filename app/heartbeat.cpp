/*
 * Runs the periodic work of the main thread from one timer. OnTimerTick ages and polls the traffic
 * data and saves the position when due; then it either redraws the GPS status screen and stops
 * there, or goes on to the day/night schedule, the map screens' round and the automatic return.
 * The poll counter, fix state, hour and minute kept between beats let a round tell a change from a
 * repeat.
 */
#include "app/heartbeat.h"
#include "guidance/voice/prompt_admission.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"

#include "hmi/auto_return.h"
#include "locate/gps/clock.h"
#include "core/config.h"
#include "platform/cusdll.h"
#include "app/frame_links.h"
#include "core/mainsettings.h"
#include "params/routetemp.h"
#include "params/saveparams.h"
#include "app/system_init.h"
#include "hmi/controls.h"
#include "hmi/screen_manager.h"
#include "hmi/volume_bar.h"
#include "hmi/zoom_panel.h"
#include "locate/gps/gps_time.h"
#include "port/win_time.h"
#include "port/win_window.h"

int32_t g_TrafficPollCounter;
int32_t g_LastTickFixState = -1;

namespace {

int32_t s_LastClockHour = -1;
int32_t s_LastClockMinute = -1;

uint16_t FixState() {
    // Without settings the answer is 1, which is handled like a missing fix.
    return g_MainSettings != nullptr ? g_MainSettings->GpsFixState : 1;
}

bool GpsClockRuns() {
    return FixState() == 0 || g_NaviConfig.GpsLogMode == 1;
}

void PollTraffic() {
    const int32_t limit = GetTrafficInterval() * 120;
    const int32_t step = int32_t(g_TickIntervalMs / 1000);
    int32_t& counter = g_TrafficPollCounter;
    if (GpsClockRuns()) {
        // 0 means that no request was made yet. A counter above the limit means that polling was
        // held or traffic was off, so it is restarted. Setting the counter to 1 starts the count
        // afresh for when the fix goes.
        if (counter == 0) TrafficServiceRequest(1);
        if (counter > limit) {
            TrafficStopPolling();
            TrafficServiceRequest(1);
        }
        counter = 1;
        return;
    }
    // With a limit of 600 and a step of 1, a lost fix counts from 1 up to 601, which triggers the
    // hold. 601 is below 611, so the data is aged once and the counter parked at 611; the next
    // beat makes it 612, which ages nothing. A counter of 0 jumps to 602 and holds at once.
    counter = (counter == 0 || IsTrafficOff() != 0 ? limit + 1 : counter) + step;
    // Polling goes on until the fix has been gone for more than the limit: only then the hold,
    // the data aged by that span once, and the counter parked past it.
    if (counter <= limit || IsTrafficOff() != 0) return;
    TrafficStopPolling();
    SetTrafficState(6);
    if (counter < step + limit + 10) AgeTrafficData(limit);
    counter = step + limit + 10;
}

void CountGpsStatusClock() {
    GpsStatusClock& c = g_GpsStatusClock;
    c.ticked = 1;
    if (GpsStatusTimeRecompute() != 0) return;
    // One call is one second, carried upwards: 10:59:59 becomes 11:00:00 and 23:59:59 becomes
    // 0:00:00.
    if (++c.seconds < 60) return;
    c.seconds = 0;
    if (++c.minutes < 60) return;
    c.minutes = 0;
    if (++c.hours >= 24) c.hours = 0;
}

void RedrawWhole() {
    SetRedrawMode(1);
    RedrawScreen();
}

void MapScreenRound() {
    const int32_t screen = GetCurrentScreen();
    const int32_t fix = FixState();
    const int32_t traffic = GetTrafficState();
    if (screen != ROUTE_SIMULATION_SCREEN && GpsClockRuns()) {
        if (traffic == 3)
            AnnounceTrafficStatus(0);
        else if (traffic == 4 && uint32_t(TrafficEntryZoneId()) != TrafficAnnouncedZoneId())
            AnnounceTrafficStatus(2);
        else if (traffic == 8)
            AnnounceTrafficStatus(1);
    }
    if (fix != 0 && (traffic == 2 || traffic == 7)) RedrawWhole();
    // The test also stores the new time, so a second caller in the same beat would be told that
    // nothing changed.
    if (ClockMinuteChanged() != 0) RedrawWhole();
    if (fix != g_LastTickFixState) {
        RedrawWhole();
        g_LastTickFixState = fix;
    }
}

} // namespace

int32_t ClockMinuteChanged() {
    int32_t hour = 0, minute = 0;
    if (FixState() != 0) {
        win::SYSTEMTIME now{};
        win::GetLocalTime(&now);
        hour = now.wHour;
        minute = now.wMinute;
    } else {
        // With a fix the time comes from GPS, otherwise from the system clock. A change of source
        // can therefore count as a changed minute.
        GetTimeOfDay(&hour, &minute, nullptr, nullptr);
    }
    if (hour == s_LastClockHour && minute == s_LastClockMinute) return 0;
    s_LastClockHour = hour;
    s_LastClockMinute = minute;
    return 1;
}

int32_t ApplyDayNightSchedule() {
    MainSettings* s = g_MainSettings;
    if (s == nullptr || s->ScheduleOn == 0) return 0;
    const int32_t startH = s->DayNightSchedule[0], startM = s->DayNightSchedule[1];
    const int32_t endH = s->DayNightSchedule[2], endM = s->DayNightSchedule[3];
    // The span has to lie within one day: with a start later than the end the flag stays as it is.
    if (startH > endH || (startH == endH && startM > endM)) return 0;
    uint16_t t[8] = {};
    int32_t fromGps = 0;
    CurrentDateTime(t, &fromGps);
    // Without GPS time the last decision stands.
    if (fromGps == 0) return 0;
    const int32_t h = t[4], m = t[5];
    bool day;
    if (startH == endH)
        day = h == startH && m > startM && m < endM;
    else
        day =
            (h > startH || (h == startH && m >= startM)) && (h < endH || (h == endH && m <= endM));
    const uint8_t night = day ? 0 : 1;
    // From 6:30 to 18:00, both 6:30 and 18:00 are day and 18:01 is night. Leaving here when
    // nothing changed keeps the full map redraw to the moment of the switch.
    if (night == s->NightBySchedule) return 0;
    s->NightBySchedule = night;
    s->MapRedrawRequest = 1;
    return 1;
}

void KeepUnitAwake() {
    // This only restarts the system's idle count, so it has to be repeated on each beat.
    win::SystemIdleTimerReset();
}

void ResetHeartbeat() {
    g_GpsStatusClock = {};
    SetGpsStatusTimeRecompute(0);
    g_TrafficPollCounter = 0;
    // -1 matches no real fix state, hour or minute, so the next comparison finds a change.
    g_LastTickFixState = -1;
    s_LastClockHour = -1;
    s_LastClockMinute = -1;
}

void OnTimerTick(uint32_t timerId, win::LPARAM lParam) {
    // Screen timers run their own callbacks; only the heartbeat comes here.
    if (timerId != HEARTBEAT_TIMER) return;
    AgeTrafficData(0);
    if (GetCurrentScreen() != ROUTE_SIMULATION_SCREEN) PollTraffic();
    if (CheckCurPosSave(GpsSpeedKmh()) != 0) SaveParams(SAVE_CUR_POS);
    KeepUnitAwake();
    const int32_t screen = GetCurrentScreen();
    if (g_NaviConfig.FastTick != 0 && screen == GPS_STATUS_SCREEN) CountGpsStatusClock();
    ReissueDeferredSave();
    if (screen == GPS_STATUS_SCREEN) {
        RedrawScreen();
        // The schedule, the timer hook and the automatic return below are skipped while this
        // screen is current.
        return;
    }
    if (ApplyDayNightSchedule() != 0) RedrawScreen();
    if (g_CusDll.CusDLL_zeb_Timer != nullptr) g_CusDll.CusDLL_zeb_Timer(timerId, lParam, 0);
    if (IsZoomPanelShown() != 0 || IsVolumeBarShown() != 0) RedrawScreen();
    if (IsMapFamilyScreen(GetCurrentScreen()) != 0) MapScreenRound();
    CheckAutoReturn();
}
