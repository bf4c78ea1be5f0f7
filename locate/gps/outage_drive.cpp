/*
 * Replaces lost GPS fixes with positions simulated along the planned route. The tick monitor
 * judges status, satellite count and fix, remembers the last good speed as a step length, and
 * starts or stops the drive from two counters. Start and stop both store the car's position as the
 * engine's start before they switch the positioning source. In between, the step function advances
 * the car and hands the result to the positioning step.
 */
#include "locate/gps/outage_drive.h"

#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "locate/gps/locate_slots.h"
#include "locate/engine/positioning.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/locate_slots.h"
#include "guidance/route_simulation.h"
#include "locate/gps/nmea_receiver.h"

int32_t g_GpsOutageDriveActive = 0;
int32_t g_GpsOutageDriveStopped = 0;
int16_t g_OutageGoodFixes = 0;
int16_t g_OutageBadFixes = 0;
int32_t g_OutageStep = OUTAGE_START_STEP;
uint32_t g_SavedNoticeSwitch = 1;

namespace {

// One map unit is about 1/35 m: m/s x 35 is a tick's step.
constexpr double KMH_TO_MPS = 0.2777777777777778;
constexpr double UNITS_PER_METRE = 35.0;
// A step of map units a second as 1/3,600 knot.
constexpr double STEP_TO_FIX_SPEED = 199.9382906510336;
// About 200 m at 35 units a metre.
constexpr int32_t ROUTE_PROBE_UNITS = 7000;

VehicleState* Vehicle() {
    NavContext* nav = GetNavContext();
    return nav != nullptr && nav->vehicle != nullptr ? nav->vehicle : &g_VehicleState;
}

// The engine starts again from where the car stands.
void KeepStartPosition() {
    if (g_EngineParams == nullptr) return;
    const VehicleState* car = Vehicle();
    g_EngineParams->start.x = car->x;
    g_EngineParams->start.y = car->y;
    g_EngineParams->start.heading = car->heading;
}

} // namespace

// A tick with good status and enough satellites, but with no usable fix record, changes neither
// counter.
void MonitorGpsOutage() {
    int32_t n = g_LocateSlots.FormatSatelliteCount(nullptr, 0);
    // Without an attached status word the tick counts as bad.
    uint16_t status = g_GpsStatusPtr != nullptr ? *g_GpsStatusPtr : 1;
    const GpsFix* fix = g_GpsFixPtr;
    if (status != 0 || n < 4) {
        g_OutageGoodFixes = 0;
        ++g_OutageBadFixes;
    } else if (fix != nullptr && (fix->flags & GPS_FLAGS_SOURCE) != 0 && fix->satellites >= 4) {
        // Outside a drive the count is held at 0, so the six fixes that end a drive all arrive
        // during it.
        g_OutageGoodFixes = g_GpsOutageDriveActive != 0 ? int16_t(g_OutageGoodFixes + 1) : 0;
        double kmh = fix->speed * GPS_SPEED_TO_KMH;
        // 72 km/h is 20 m/s, which gives a step of about 700 units. At standstill the former step
        // is kept.
        if (kmh > 0.0) g_OutageStep = int32_t(kmh * KMH_TO_MPS * UNITS_PER_METRE);
    }
    if (g_OutageGoodFixes >= 6 && g_GpsOutageDriveActive != 0) {
        StopGpsOutageDrive();
        g_OutageBadFixes = 0;
        return;
    }
    if (g_OutageBadFixes >= 1) {
        StartGpsOutageDrive();
        g_OutageBadFixes = 0;
    }
}

int32_t StartGpsOutageDrive() {
    VehicleState* car = Vehicle();
    if (g_GpsOutageDriveActive != 0 || car->stateByte != 0) return 0;
    // Not moved since the route was planned.
    if (g_MainSettings != nullptr && car->x == g_MainSettings->StartPoint.x &&
        car->y == g_MainSettings->StartPoint.y)
        return 0;
    int32_t x = car->x, y = car->y, heading = 0;
    if (SimulateAlongRoute(ROUTE_PROBE_UNITS, 1, &x, &y, &heading, IsValueOne) != 0) return 0;
    g_GpsOutageDriveActive = 1;
    g_GpsOutageDriveStopped = 0;
    // A speed below about 0.1 km/h truncates to step 0, which would leave the car standing.
    if (g_OutageStep == 0) g_OutageStep = OUTAGE_START_STEP;
    ResetGpsStateAnnouncer();
    if (g_MainSettings != nullptr) {
        // The active check above keeps a second start from saving the 0 written next as the user's
        // setting.
        g_SavedNoticeSwitch = g_MainSettings->AutoRecentre;
        g_MainSettings->AutoRecentre = 0;
    }
    KeepStartPosition();
    SetPositioningSource(0, 0);
    return 1;
}

int32_t StepGpsOutageDrive(int32_t, int32_t, uint32_t guard) {
    // At the route's end the active flag stays set, so the monitor cannot restart the drive and
    // still waits for six good fixes to stop it.
    if (g_GpsOutageDriveStopped == 1) return 1;
    if (guard != OUTAGE_DRIVE_GUARD) return int32_t(OUTAGE_DRIVE_GUARD);
    const VehicleState* car = Vehicle();
    int32_t x = car->x, y = car->y, heading = 0;
    int32_t result = SimulateAlongRoute(g_OutageStep, 0, &x, &y, &heading, IsValueOne);
    if (result == -1 || result == 1) {
        g_GpsOutageDriveStopped = 1;
        return 1;
    }
    // The made-up values go into a local copy; the monitor goes on judging the receiver's own
    // record.
    GpsFix fix = g_GpsFixPtr != nullptr ? *g_GpsFixPtr : GpsFix{};
    fix.lon = x;
    fix.lat = y;
    fix.satellites = 6;
    fix.flags = GPS_FLAG_PORT_ATTACHED;
    fix.speed = uint32_t(g_OutageStep * STEP_TO_FIX_SPEED);
    PositioningStep(&fix);
    g_LocateSlots.RedrawScreen();
    return 0;
}

void StopGpsOutageDrive() {
    if (g_GpsOutageDriveActive == 0) return;
    g_OutageStep = OUTAGE_START_STEP;
    g_GpsOutageDriveActive = 0;
    g_GpsOutageDriveStopped = 1;
    g_OutageGoodFixes = 0;
    ResetGpsStateAnnouncer();
    if (g_MainSettings != nullptr) g_MainSettings->AutoRecentre = uint8_t(g_SavedNoticeSwitch);
    KeepStartPosition();
    SetPositioningSource(1, 0);
}

int32_t IsValueOne(int32_t v) {
    return v == 1 ? 1 : 0;
}

// Resets these variables alone: AutoRecentre and the positioning source stay as a running drive
// left them.
void ResetGpsOutageDrive() {
    g_GpsOutageDriveActive = 0;
    g_GpsOutageDriveStopped = 0;
    g_OutageGoodFixes = 0;
    g_OutageBadFixes = 0;
    g_OutageStep = OUTAGE_START_STEP;
    g_SavedNoticeSwitch = 1;
}
