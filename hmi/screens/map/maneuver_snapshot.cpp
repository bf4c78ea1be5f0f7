/*
 * Holds one global copy of the next manoeuvres, which is cleared and refilled from guidance on
 * each SnapshotUpcomingManeuvers call and stays unchanged between calls. The first flagged entry
 * is then turned into a diagram kind.
 */
#include "hmi/screens/map/maneuver_snapshot.h"

#include "core/navcontext.h"
#include "hmi/map_view_control.h"
#include "hmi/screens/map/guidance_feed.h"

#include <cstring>

ManeuverInfo g_ManeuverSnapshot[MANEUVER_SNAPSHOT_LIMIT];
int32_t g_ManeuverSnapshotCount;

int32_t ManeuverDiagramKind(uint32_t type, uint32_t subtypeWord) {
    const uint32_t s = subtypeWord & MANEUVER_SUBTYPE_MASK;
    if (type == 5 && s == 3) return 1;
    if (type == 4 && s == 3) return 2;
    if (type == 10 && s == 4) return 3;
    if (type == 6 && s == 1) return 4;
    if (type == 6 && s == 0) return 5;
    if (type == 3) return 6;
    return 0;
}

int32_t SnapshotUpcomingManeuvers(int32_t) {
    std::memset(g_ManeuverSnapshot, 0, sizeof g_ManeuverSnapshot);
    g_ManeuverSnapshotCount = 0;
    int32_t count = g_GuidanceFeed.GetUpcomingManeuverCount(g_NavContext);
    if (count > MANEUVER_SNAPSHOT_LIMIT) count = MANEUVER_SNAPSHOT_LIMIT;
    for (int32_t i = 0; i < count; ++i) {
        // The first failure ends the copy, so the entries below the count have no gaps: a failure
        // at index 2 leaves a count of 2.
        if (g_GuidanceFeed.GetUpcomingManeuver(g_NavContext, int16_t(i), &g_ManeuverSnapshot[i]) !=
            0)
            break;
        g_ManeuverSnapshotCount = i + 1;
    }
    const int32_t first = FirstFlaggedManeuver();
    // A negative index means no entry is flagged, and it must not reach the array.
    if (first < 0) return 0;
    return ManeuverDiagramKind(g_ManeuverSnapshot[first].type,
                               g_ManeuverSnapshot[first].subtypeWord);
}
