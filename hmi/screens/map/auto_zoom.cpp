/*
 * Brings the map closer in steps before the next manoeuvre and lets it out again afterwards. Each
 * RunAutoZoom call prepares the scale steps, updates the level-three hold, asks whether zooming is
 * allowed and then derives level and offset from the distance ahead. Progress is kept between
 * calls in g_AutoZoom and g_AutoZoomLeaveStart, so a zoom moves from approach to leaving to its
 * end, or is suspended while it is not allowed. The permission check can itself end a running
 * zoom.
 */
#include "hmi/screens/map/auto_zoom.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/gps/demo_drive.h"
#include "hmi/screens/map/guidance_feed.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "params/routetemp.h"

#include <climits>

AutoZoomState g_AutoZoom = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1};
int32_t g_AutoZoomLeaveStart = -1;

namespace {

uint16_t AutoZoomMapViewModeNow() {
    return g_MainSettings != nullptr ? g_MainSettings->MapViewMode : 0;
}

bool AutoZoomSimulationRunning() {
    return g_DemoDrivePaused.load() == 0;
}

// The road class of the road the car is matched on; -1 off road.
int32_t TrackFlag() {
    return g_VehicleState.linkClass < 0 ? -1 : g_VehicleState.linkClass & 0xF;
}

// Bits 25 and 26 of the vehicle flags; on screen 568 only the value 1 lets auto zoom run.
uint32_t ReplanGuard() {
    return (g_VehicleState.flags >> 25) & 3;
}

void End(bool restore) {
    if (restore && g_AutoZoom.savedLevel >= 0) SetScaleLevel(uint32_t(g_AutoZoom.savedLevel));
    g_AutoZoom.flags = 0;
    SetScaleOffset(0);
    g_AutoZoom.savedLevel = -1;
}

} // namespace

void ResetAutoZoom() {
    g_AutoZoom = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    g_AutoZoomLeaveStart = -1;
}

void InitAutoZoomSteps() {
    // The reset wipes the steps, so it must come before they are computed. ResetAutoZoom also puts
    // firstUse back to -1, which makes the next run compute them again.
    if (g_AutoZoom.firstUse != -1) return;
    ResetAutoZoom();
    g_AutoZoom.step21 = ScaleOfLevel(2, 0) - ScaleOfLevel(1, 0);
    g_AutoZoom.step32 = ScaleOfLevel(3, 0) - ScaleOfLevel(2, 0);
    g_AutoZoom.leaveStep21 = g_AutoZoom.step21;
    g_AutoZoom.leaveStep32 = g_AutoZoom.step32;
    g_AutoZoom.firstUse = 0;
}

int32_t NearestManeuverDistance() {
    const int32_t count = g_GuidanceFeed.GetUpcomingManeuverCount(g_NavContext);
    if (count <= 0) {
        int32_t metres = 0, seconds = 0;
        // A failed query gives 0, which RunAutoZoom treats as no manoeuvre in range.
        if (g_GuidanceFeed.GetRemainingToWaypoint(-1, &metres, &seconds) != 0) return 0;
        return metres;
    }
    int32_t nearest = INT_MAX;
    for (int32_t i = 0; i < count; ++i) {
        ManeuverInfo m{};
        if (g_GuidanceFeed.GetUpcomingManeuver(g_NavContext, int16_t(i), &m) != 0 || m.type == 7)
            continue;
        if (m.distance < nearest) nearest = m.distance;
    }
    return nearest == INT_MAX ? 0 : nearest;
}

// Not a pure query: on screen 568 a failed condition ends a running zoom and restores the saved
// level. Screen 570 and map view mode 2 return without that, so the flags survive for the
// suspended path of RunAutoZoom.
uint32_t IsAutoZoomAllowed() {
    const int32_t screen = GetCurrentScreen();
    if (screen == 570)
        return AutoZoomSimulationRunning() && TrackFlag() == 0 && AutoZoomMapViewModeNow() != 2 ? 1
                                                                                                : 0;
    if (screen != 568 || AutoZoomMapViewModeNow() == 2) return 0;
    const bool allowed = g_MainSettings != nullptr && g_MainSettings->GpsFixState == 0 &&
                         TrackFlag() == 0 && ReplanGuard() == 1;
    if (!allowed && g_AutoZoom.flags != 0) End(true);
    return allowed ? 1 : 0;
}

uint32_t UpdateLevelThreeHold() {
    const int32_t screen = GetCurrentScreen();
    const bool carScreen = screen == 568 || (screen == 570 && AutoZoomSimulationRunning());
    if (carScreen && AutoZoomMapViewModeNow() != 2) {
        if (g_AutoZoom.heldLevel < 0 && TrackFlag() == 0) {
            g_AutoZoom.heldLevel = GetScaleLevel();
            SetScaleLevel(3);
            return 1;
        }
        // Leaving class 0, which includes going off road (-1), returns to the held level and drops
        // any approach without restoring its savedLevel.
        if (g_AutoZoom.heldLevel >= 0 && TrackFlag() != 0) {
            SetScaleOffset(0);
            SetScaleLevel(uint32_t(g_AutoZoom.heldLevel));
            g_AutoZoom.heldLevel = -1;
            g_AutoZoom.flags = 0;
            g_AutoZoom.savedLevel = -1;
            return 1;
        }
        if (g_AutoZoom.heldLevel < 0) return 0;
    }
    // While the hold lasts, a level other than 3 that equals g_SavedScaleLevel becomes the one to
    // return to.
    if (g_AutoZoom.heldLevel >= 0 && GetScaleLevel() != 3 && IsAutoZoomActive() == 0 &&
        GetScaleLevel() == g_SavedScaleLevel && screen != 578 && screen != 579) {
        g_AutoZoom.heldLevel = GetScaleLevel();
        return 1;
    }
    return 0;
}

int32_t IsAutoZoomActive() {
    // The permission check runs first because it may clear the flags tested after it.
    return IsAutoZoomAllowed() != 0 && g_AutoZoom.flags != 0 ? 1 : 0;
}

void RunAutoZoom() {
    InitAutoZoomSteps();
    UpdateLevelThreeHold();
    AutoZoomState& z = g_AutoZoom;
    if (IsAutoZoomAllowed() != 0) {
        if (z.flags != 0 && z.keptOffset != -1) {
            if (z.seenLevel != GetScaleLevel()) z.savedLevel = GetScaleLevel();
            if (z.keptOffset != GetScaleOffset()) SetScaleOffset(z.keptOffset);
            z.seenLevel = -1;
            z.keptOffset = -1;
        }
        const int32_t d = NearestManeuverDistance();
        if (d >= 1 && d <= 500) {
            if ((z.flags & AUTO_ZOOM_APPROACH) == 0) {
                z.savedLevel = GetScaleLevel();
                z.flags = AUTO_ZOOM_APPROACH;
            }
            // At level 1 or below there is nothing closer to show, so no zoom is started.
            if (z.savedLevel <= 1) {
                z.flags = 0;
                z.savedLevel = -1;
            } else if (d > 300) {
                if (GetScaleLevel() >= 3) {
                    SetScaleOffset(0);
                    SetScaleLevel(3);
                    // The offset slides from level 3 to level 2: at 400 m it is minus half of
                    // step32, at 300 m a whole step, where the next branch takes over.
                    SetScaleOffset(int32_t((500 - d) * z.step32 * -0.005));
                }
            } else if (d <= 100) {
                SetScaleOffset(0);
                SetScaleLevel(1);
            } else if (GetScaleLevel() >= 2) {
                SetScaleOffset(0);
                SetScaleLevel(2);
                SetScaleOffset(int32_t((300 - d) * z.step21 * -0.005));
            }
        } else if ((z.flags & AUTO_ZOOM_APPROACH) != 0) {
            if ((z.flags & AUTO_ZOOM_LEAVING) == 0) {
                g_AutoZoomLeaveStart = d;
                z.flags |= AUTO_ZOOM_LEAVING;
            }
            // Metres driven since leaving began. With a start of 2000 and d now 1825, e is 175 and
            // the offset is (175 - 50) * 0.004, half of leaveStep21. A negative e, when the
            // distance has grown, ends the zoom.
            const int32_t e = g_AutoZoomLeaveStart - d;
            SetScaleOffset(0);
            if (e >= 0 && e < 50) {
                SetScaleLevel(1);
            } else if (e >= 50 && e < 300) {
                SetScaleLevel(1);
                SetScaleOffset(int32_t((e - 50) * z.leaveStep21 * 0.004));
            } else if (e >= 300 && e < 500) {
                SetScaleLevel(2);
                if (z.savedLevel >= 3) SetScaleOffset(int32_t((e - 300) * z.leaveStep32 * 0.005));
            } else {
                End(true);
            }
        }
        return;
    }
    if (z.flags == 0) return;
    // Suspended: the first run notes the level, and once that level changes the offset is put
    // aside so that it does not distort the new one.
    if (z.seenLevel == -1) {
        z.seenLevel = GetScaleLevel();
    } else if (z.seenLevel != GetScaleLevel() && z.keptOffset == -1) {
        z.keptOffset = GetScaleOffset();
        SetScaleOffset(0);
    }
}
