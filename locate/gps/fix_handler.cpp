/*
 * Runs the work of one GPS tick: OnGpsFix hands the attached fix to the outage drive, the
 * browsed-track path or the ordinary path, and then decides on rerouting and redrawing. The paths
 * convert a copy of the fix, feed it to positioning and guidance, and end in the speed statistics
 * and overspeed warnings. These share the five-sample speed window, the ten-reading block and the
 * ring of recent speeds, so a reading should enter them once per tick. The spoken GPS state is
 * tracked apart from the tick, with its own timer.
 */
#include "locate/gps/fix_handler.h"

#include "core/config.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "core/frame_state.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_player.h"
#include "locate/engine/positioning.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/locate_slots.h"
#include "locate/gps/demo_drive.h"
#include "locate/gps/nmea_receiver.h"
#include "locate/gps/outage_drive.h"
#include "port/win_time.h"
#include "core/planned_route.h"

#include <cmath>
#include <cstring>

GpsFix g_CurrentGpsFix;
int16_t g_FirstGpsFixSeen = 0;
int32_t g_RestartGuidanceOnFix = 0;
int32_t g_TrackBrowseActive = 0;
int16_t g_GpsOkPromptPending = 1;
// All ones means no reroute has happened yet, so ReplanWanted applies no waiting time.
uint32_t g_LastRerouteTick = 0xFFFFFFFFu;
// Oldest first, the current sample at index 4; -1 marks a tick without a usable speed.
int32_t g_SpeedSamples[5] = {-1, -1, -1, -1, -1};
uint32_t g_LastSpeedSampleTick = 0;
int16_t g_OverspeedFirstWarning = 1;
uint32_t g_LastOverspeedTick = 0;
double g_AverageSpeedKmh = 0.0;
SpeedBlock g_SpeedBlock = {0, 0.0};
int16_t g_TrackDeviationWarned = 0;
uint32_t g_LastTrackDeviationTick = 0;

namespace {

constexpr int32_t SCREEN_MAIN_MAP = 568;
constexpr int32_t SCREEN_TRACK_MAP = 569;
constexpr int32_t SCREEN_SIMULATION = 570;
constexpr int32_t SCREEN_GPS_STATUS = 589;
constexpr int32_t SCREEN_NOTICE_A = 631;
constexpr int32_t SCREEN_NOTICE_B = 632;
constexpr char16_t GPS_OK_NOTICE[] = u"GPS信号正常";

// The estimator's ring of recent speeds of at least 10 km/h.
constexpr int32_t RECENT_SPEEDS = 600;
// next is the slot written next and, once the ring is full, also the oldest entry; sum is kept
// equal to the total of the kept entries.
struct RecentSpeeds {
    double speeds[RECENT_SPEEDS];
    int32_t next;
    int32_t kept;
    double sum;
    int32_t slowRun; // consecutive slower fixes, up to 1,201
};
RecentSpeeds s_Recent;

// The announcer's state words.
int32_t s_AnnounceLastState = -1;
int32_t s_AnnounceSince = -1;
int32_t s_AnnouncedState = -1;
int32_t s_GpsTickValue = 0;

GpsFix* AttachedFix() {
    return g_GpsFixPtr;
}

// Falls back to the global state when the context has no vehicle, so callers need no null check.
VehicleState* Vehicle() {
    NavContext* nav = GetNavContext();
    return nav != nullptr && nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
}

// A missing status word reads as 1, which TrustedSpeedKmh treats as no fix.
uint16_t StatusWord() {
    return g_GpsStatusPtr != nullptr ? *g_GpsStatusPtr : 1;
}

bool HasSource(const GpsFix* fix) {
    return (fix->flags & GPS_FLAGS_SOURCE) != 0;
}

// The fix's speed in km/h when the fix can be trusted for it, else -1.
double TrustedSpeedKmh(const GpsFix* fix) {
    if (fix == nullptr || !HasSource(fix) || fix->satellites < 3 || StatusWord() != 0) return -1.0;
    return fix->speed * GPS_SPEED_TO_KMH;
}

void PlayWarning(int32_t id) {
    PromptItem item = PromptItemOf(id);
    PlayPrompt(1, &item);
}

void OverspeedPrompt(int32_t id) {
    if (!IsVoiceMuted()) PlayWarning(id);
}

// Wants a new route only when one is present, flag bit 24 is set, the two bits above it do not
// hold 1, the last section is not marked 1 and the vehicle is far enough off the route.
bool ReplanWanted(NavContext* nav) {
    VehicleState* vehicle = Vehicle();
    const PlannedRoute* route = nav != nullptr ? nav->route : nullptr;
    if (route == nullptr || route->present == 0) return false;
    uint32_t flags = vehicle->flags;
    if ((flags & (1u << 24)) == 0 || ((flags >> 25) & 3u) == 1) return false;
    const RouteSectionList& list = route->sectionList;
    if (list.count > 0 && list.sections != nullptr &&
        RouteSectionMarks(list.sections[list.count - 1]) == 1)
        return false;
    if (vehicle->offRouteDistance <= REPLAN_OFF_ROUTE_UNITS) return false;
    if (g_LastRerouteTick == 0xFFFFFFFFu) return true;
    // The signed difference stays right across a wrap of the tick counter; a gap too long for it
    // turns negative, and the second test still accepts that.
    int32_t since = int32_t(win::GetTickCount() - g_LastRerouteTick);
    return since > REPLAN_WAIT_MS || since < -REPLAN_WAIT_MS;
}

void FixStatistics() {
    g_LocateSlots.RecordTrackPoint();
    UpdateAverageSpeed();
    CheckOverspeed();
}

// Step 6 of the tick, while a recorded track is browsed. True when the tick ends here.
bool BrowsedTrackTick(GpsFix* fix, int8_t state, bool* processed) {
    if (g_LocateSlots.QueueOrReplayPositions() == 0) return false;
    if (state != 0 || !HasSource(fix)) return false;
    // The range test looks at the attached fix, which conversion leaves alone because it works on
    // the copy. A fix that fails here skips positioning, but the overspeed check below still runs.
    if ((fix->flags & GPS_FLAG_NO_POSITION) == 0 && ConvertCurrentFix() == 0 && FixInRange(fix))
        PositioningStep(&g_CurrentGpsFix);
    if (GetCurrentScreen() == SCREEN_GPS_STATUS) {
        if (g_NaviConfig.FastTick == 0) g_LocateSlots.RedrawScreen();
        return true;
    }
    CheckOverspeed();
    *processed = true;
    return false;
}

// Redraw skips the reroute test, ReplanCheck makes it before redrawing, and Done ends the tick
// with neither a redraw nor a speed sample.
enum class TickEnd { Redraw, ReplanCheck, Done };

// Step 7 of the tick.
TickEnd OrdinaryTick(GpsFix* fix, int8_t state, bool* processed) {
    NavContext* nav = GetNavContext();
    if (g_LocateSlots.QueueOrReplayPositions() == 0) return TickEnd::Redraw;
    if (state != 0) {
        PositioningStep(fix); // a position set directly: not converted
        return TickEnd::Redraw;
    }
    if (!HasSource(fix)) return TickEnd::ReplanCheck;
    // Without a position there is no positioning step, yet guidance and statistics go on.
    if (fix->flags & GPS_FLAG_NO_POSITION) {
        UpdateGuidanceAtPosition(nav);
        FixStatistics();
        *processed = true;
        return TickEnd::ReplanCheck;
    }
    if (ConvertCurrentFix() != 0 || !FixInRange(fix)) {
        FixStatistics();
        *processed = true;
        return TickEnd::ReplanCheck;
    }
    // OnGpsFix sets this after a reroute; the restart waits for the next fix with a usable
    // position and comes before that fix is fed to positioning.
    if (g_RestartGuidanceOnFix == 1) {
        RestartGuidance(nav);
        if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
        g_RestartGuidanceOnFix = 0;
    }
    PositioningStep(&g_CurrentGpsFix);
    int32_t screen = GetCurrentScreen();
    if (screen == SCREEN_GPS_STATUS) {
        if (g_NaviConfig.FastTick == 0) g_LocateSlots.RedrawScreen();
        return TickEnd::Done;
    }
    // Unless AutoRecentre is 1 the notice is dropped unspoken; otherwise it stays pending until
    // SpeakNotice returns non-zero.
    if (g_GpsOkPromptPending == 1 && screen != SCREEN_NOTICE_A && screen != SCREEN_NOTICE_B) {
        // Kept for a later fix while the route-start sentence plays.
        if (g_MainSettings == nullptr || g_MainSettings->AutoRecentre != 1) {
            g_GpsOkPromptPending = 0;
        } else if (SpeakNotice(GPS_OK_NOTICE) != 0) {
            g_GpsOkPromptPending = 0;
            g_LocateSlots.ResetCameraAlerts();
        }
    }
    UpdateGuidanceAtPosition(nav);
    FixStatistics();
    *processed = true;
    return TickEnd::ReplanCheck;
}

} // namespace

// The order of the early exits matters: the very first tick only redraws, an active outage drive
// takes the whole tick, and a state byte of -1, which the demo-drive thread stores when it gives
// up, stops all further work.
void OnGpsFix() {
    if (GetCurrentScreen() == -1) return;
    if (g_FirstGpsFixSeen == 0) {
        g_LocateSlots.RedrawScreen();
        g_FirstGpsFixSeen = 1;
        return;
    }
    MonitorGpsOutage();
    if (g_GpsOutageDriveActive) {
        StepGpsOutageDrive(0, 0, OUTAGE_DRIVE_GUARD);
        return;
    }
    VehicleState* vehicle = Vehicle();
    if (vehicle->stateByte == -1) return;
    GpsFix* fix = AttachedFix();
    if (fix == nullptr) return;
    // Set once CheckOverspeed has recorded this tick's speed, so that the last line does not push
    // a second sample.
    bool processed = false;
    TickEnd end;
    if (g_TrackBrowseActive) {
        if (BrowsedTrackTick(fix, vehicle->stateByte, &processed)) return;
        end = TickEnd::Redraw;
    } else {
        end = OrdinaryTick(fix, vehicle->stateByte, &processed);
        if (end == TickEnd::Done) return;
    }
    // The state byte is read again because positioning has run since; a browsed track never gets
    // here, as its tick ends in Redraw.
    if (end == TickEnd::ReplanCheck && vehicle->stateByte == 0 && ReplanWanted(GetNavContext())) {
        // When the road-choice check returns non-zero the reroute tick stays as it was, so the
        // next tick may try again without waiting.
        if (g_LocateSlots.CheckRoadChoice() == 0) {
            g_LocateSlots.RerouteFromCurrentPosition();
            g_RestartGuidanceOnFix = 1;
            g_LastRerouteTick = win::GetTickCount();
        }
    }
    if (NeedsFixRedraw()) g_LocateSlots.RedrawScreen();
    if (!processed) RecordSpeedSample(-1.0);
}

void OnGpsFixThunk() {
    OnGpsFix();
}

// Refreshes g_CurrentGpsFix and converts it in place, leaving the attached fix in its own
// coordinates. Callers take any non-zero result as failure.
int32_t ConvertCurrentFix() {
    if (AttachedFix() == nullptr) return -1;
    g_CurrentGpsFix = *AttachedFix();
    return GpsToMapCoord(1, &g_CurrentGpsFix);
}

int32_t FixInRange(const GpsFix* fix) {
    return fix->lon >= FIX_MIN_LON && fix->lon <= FIX_MAX_LON && fix->lat >= FIX_MIN_LAT &&
                   fix->lat <= FIX_MAX_LAT
               ? 1
               : 0;
}

// Drops untrusted readings and those of 200 km/h or more. The published average moves only when a
// block of ten differs from it by over 10: at 50, a block mean of 58 changes nothing, while 61
// replaces it.
void UpdateAverageSpeed() {
    double v = TrustedSpeedKmh(AttachedFix());
    if (v < 0.0 || v >= 200.0) return;
    g_SpeedBlock.sumKmh += v;
    if (++g_SpeedBlock.count >= 10) {
        double average = g_SpeedBlock.sumKmh * 0.1;
        if (std::fabs(g_AverageSpeedKmh - average) > 10.0) g_AverageSpeedKmh = average;
        g_SpeedBlock.count = 0;
        g_SpeedBlock.sumKmh = 0.0;
    }
    if (v >= 10.0) {
        // The oldest speed must leave the sum before its slot is overwritten.
        if (s_Recent.kept == RECENT_SPEEDS) s_Recent.sum -= s_Recent.speeds[s_Recent.next];
        s_Recent.speeds[s_Recent.next] = v;
        s_Recent.sum += v;
        s_Recent.next = (s_Recent.next + 1) % RECENT_SPEEDS;
        if (s_Recent.kept < RECENT_SPEEDS) ++s_Recent.kept;
        s_Recent.slowRun = 0;
    } else if (s_Recent.slowRun < 1201) {
        ++s_Recent.slowRun;
    }
}

// Mean of the n newest speeds, or of the whole ring from its running sum when n is not positive or
// covers everything kept; 0 when empty. With next at 2 and n = 3 it reads slots 1, 0 and 599.
double AverageRecentSpeeds(int32_t n) {
    if (s_Recent.kept == 0) return 0.0;
    if (n <= 0 || n >= s_Recent.kept) return s_Recent.sum / s_Recent.kept;
    double sum = 0.0;
    for (int32_t i = 1; i <= n; ++i)
        sum += s_Recent.speeds[(s_Recent.next - i + RECENT_SPEEDS) % RECENT_SPEEDS];
    return sum / n;
}

double EstimateTravelSpeed() {
    // A long run of slow fixes (a jam) speaks for the present more than the whole ring does.
    if (s_Recent.slowRun > 60) return 0.0;
    return AverageRecentSpeeds(s_Recent.kept < 60 ? 0 : 60);
}

// Shifts the window by one and returns 1 only when all five samples lie in 21..300. One -1
// therefore blocks the overspeed check until five further good samples have pushed it out.
// Fractions are cut, so 20.9 counts as 20 and fails.
int32_t RecordSpeedSample(double speedKmh) {
    uint32_t now = win::GetTickCount();
    int32_t sample = int32_t(speedKmh);
    int32_t since = int32_t(now - g_LastSpeedSampleTick);
    // After a gap of more than 3 seconds the samples no longer follow each other, so the new one
    // is voided; tick 0 means none was taken yet.
    if (g_LastSpeedSampleTick != 0 && (since > 3000 || since < -3000)) sample = -1;
    std::memmove(g_SpeedSamples, g_SpeedSamples + 1, sizeof(int32_t) * 4);
    g_SpeedSamples[4] = sample;
    g_LastSpeedSampleTick = now;
    for (int32_t s : g_SpeedSamples)
        if (s < 21 || s > 300) return 0;
    return 1;
}

// Call it after RecordSpeedSample: index 4 is then the current speed, and 3 and 2 are the two
// before it.
int32_t PreviousSpeedsAbove(int32_t limit) {
    return g_SpeedSamples[3] > limit && g_SpeedSamples[2] > limit ? 1 : 0;
}

int32_t GetRoadSpeedClass() {
    int32_t roadClass = Vehicle()->linkClass & 0xF;
    if (roadClass >= 3 && roadClass <= 6) return 1;
    if (roadClass >= 7 && roadClass <= 15) return 2;
    return 0;
}

void GetSpeedLimitSetting(int32_t* limit, int32_t* enabled) {
    // Each triple of the settings runs class 2, class 0, class 1.
    static const int32_t slotOfClass[3] = {1, 2, 0};
    // The first three settings are the switches and the next three the limits: class 0 gives slot
    // 1, so its switch is entry 1 and its limit entry 4.
    int32_t slot = slotOfClass[GetRoadSpeedClass()];
    *limit = 0;
    *enabled = 0;
    if (g_MainSettings == nullptr) return;
    *enabled = uint16_t(g_MainSettings->SpeedAlarmLimits[slot]) == 1 ? 1 : 0;
    *limit = g_MainSettings->SpeedAlarmLimits[3 + slot];
}

// Records the sample before looking at any setting, so the window stays current with prompts off.
// A window that is not fully valid ends the call, including the browsed-track check at the end.
void CheckOverspeed() {
    double speed = TrustedSpeedKmh(AttachedFix());
    int32_t limit, enabled;
    GetSpeedLimitSetting(&limit, &enabled);
    if (RecordSpeedSample(speed) == 0) return;
    if (g_MainSettings != nullptr && g_MainSettings->GpsPromptOn == 1 && enabled == 1 &&
        limit > 0) {
        double ratio = speed / limit;
        // With a limit of 80 this is 120: 125 km/h after two samples above 120 gives the high
        // prompt, and 90 after two above 80 the ordinary one. At 1.5 times the limit without two
        // such samples, neither plays.
        int32_t limit15 = limit + limit / 2;
        uint32_t now = win::GetTickCount();
        int32_t prompt = 0;
        if (g_OverspeedFirstWarning == 1) {
            if (ratio >= 1.5) {
                if (PreviousSpeedsAbove(limit15)) prompt = PROMPT_OVERSPEED_HIGH;
            } else if (ratio >= 1.03 && PreviousSpeedsAbove(limit)) {
                prompt = PROMPT_OVERSPEED;
            }
            if (prompt != 0) g_OverspeedFirstWarning = 0;
        } else if (now - g_LastOverspeedTick >= 60000) {
            if (ratio >= 1.5) {
                if (PreviousSpeedsAbove(limit15)) prompt = PROMPT_OVERSPEED_HIGH;
            } else if (ratio >= 1.03 && now - g_LastOverspeedTick >= 180000 &&
                       PreviousSpeedsAbove(limit)) {
                prompt = PROMPT_OVERSPEED;
            }
        }
        if (prompt != 0) {
            // Stored even when the voice is muted, so a silent warning also starts the waiting
            // time.
            g_LastOverspeedTick = now;
            OverspeedPrompt(prompt);
        }
    }
    if (g_TrackBrowseActive) CheckBrowsedTrackDeviation();
}

// The first deviation is spoken at once, later ones at least 60 seconds apart.
void CheckBrowsedTrackDeviation() {
    if (IsAwayFromBrowsedTrack() != 1) return;
    uint32_t now = win::GetTickCount();
    if (g_TrackDeviationWarned == 0) {
        g_TrackDeviationWarned = 1;
    } else if (now - g_LastTrackDeviationTick < 60000) {
        return;
    }
    g_LastTrackDeviationTick = now;
    PlayWarning(PROMPT_TRACK_DEVIATION);
}

// Measures to the recorded points, not to the lines between them; a track with no points counts as
// away. An offset of 3000 and 4000 gives exactly 25000000 and is still near, while 4000 and 4000
// is not.
int32_t IsAwayFromBrowsedTrack() {
    int32_t count = 0;
    const int32_t* points = g_LocateSlots.BrowsedTrackPoints(&count);
    const VehicleState* vehicle = Vehicle();
    for (int32_t i = 0; i < count; ++i) {
        int64_t dx = int64_t(points[2 * i]) - vehicle->x;
        int64_t dy = int64_t(points[2 * i + 1]) - vehicle->y;
        if (dx > -5000 && dx < 5000 && dy > -5000 && dy < 5000 && dx * dx + dy * dy <= 25000000)
            return 0;
    }
    return 1;
}

int32_t NeedsFixRedraw() {
    int32_t screen = GetCurrentScreen();
    if (screen == SCREEN_MAIN_MAP || screen == SCREEN_TRACK_MAP || screen == SCREEN_GPS_STATUS)
        return 1;
    if (screen >= 571 && screen <= 579) return 1;
    return screen == SCREEN_SIMULATION && g_DemoDrivePaused == 0 ? 1 : 0;
}

// Announces a state only after it has held for more than 5.5 seconds, so short dropouts stay
// silent. Status 1 is folded into 2, so a change between those two does not restart the timer.
void TrackGpsStateChanges() {
    int32_t screen = GetCurrentScreen();
    if (screen < SCREEN_MAIN_MAP || screen > 579 || screen == SCREEN_SIMULATION) return;
    if (g_MainSettings == nullptr || g_MainSettings->AutoRecentre == 0) return;
    int32_t state = StatusWord() == 1 ? 2 : StatusWord();
    int32_t now = int32_t(win::GetTickCount());
    if (state != s_AnnounceLastState) {
        s_AnnounceLastState = state;
        s_AnnounceSince = now;
        return;
    }
    if (state == s_AnnouncedState || now - s_AnnounceSince <= 5500) return;
    AnnounceGpsState(state);
}

void AnnounceGpsState(int32_t state) {
    int32_t previous = s_AnnouncedState;
    // Stored before the mute test, so a change passed over while muted is not spoken later.
    s_AnnouncedState = state;
    if (IsVoiceMuted()) return;
    // The first-found prompt needs that no state was announced before; after a loss, even an
    // initial one, the ordinary found prompt is used.
    int32_t id = state != 0       ? PROMPT_GPS_LOST
                 : previous == -1 ? PROMPT_GPS_FOUND_FIRST
                                  : PROMPT_GPS_FOUND;
    PromptItem item = PromptItemOf(id);
    PlaySystemPrompt(1, &item);
}

// With -1 everywhere the next state counts as a change, and a good signal is again announced as
// the first.
void ResetGpsStateAnnouncer() {
    s_AnnounceLastState = -1;
    s_AnnounceSince = -1;
    s_AnnouncedState = -1;
}

void SetGpsTickValue(int32_t value) {
    s_GpsTickValue = value;
}

// Puts the state back to its starting values, so the next tick is again the first one that only
// redraws. g_TrackBrowseActive keeps its value.
void ResetFixHandler() {
    std::memset(&g_CurrentGpsFix, 0, sizeof g_CurrentGpsFix);
    g_FirstGpsFixSeen = 0;
    g_RestartGuidanceOnFix = 0;
    g_GpsOkPromptPending = 1;
    g_LastRerouteTick = 0xFFFFFFFFu;
    for (int32_t& s : g_SpeedSamples)
        s = -1;
    g_LastSpeedSampleTick = 0;
    g_OverspeedFirstWarning = 1;
    g_LastOverspeedTick = 0;
    g_AverageSpeedKmh = 0.0;
    g_SpeedBlock = {0, 0.0};
    g_TrackDeviationWarned = 0;
    g_LastTrackDeviationTick = 0;
    std::memset(&s_Recent, 0, sizeof s_Recent);
    ResetGpsStateAnnouncer();
    s_GpsTickValue = 0;
    ResetGpsOutageDrive();
}
