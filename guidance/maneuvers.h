// The table of upcoming manoeuvres: seven slots of the guidance context (0..2 the list, 3 where
// the last scan stopped, 4 the object ahead, 5 the long-range reminder, 6 the road-name change
// point) with the built and listed counts. BuildUpcomingManeuvers fills the list from the ring,
// RebuildUpcomingManeuvers keeps it current as the car advances, BuildManeuver scans the ring for
// the next manoeuvre with the junction classifiers in their fixed order.
#pragma once

#include "guidance/guidance_context.h"

#include <cstdint>

struct NavContext;

constexpr uint32_t MANEUVER_EMPTY = 11;

inline uint32_t ManeuverSubtype(const ManeuverInfo& m) {
    return m.subtypeWord & MANEUVER_SUBTYPE_MASK;
}
inline uint32_t ManeuverSignFlag(const ManeuverInfo& m) {
    return m.subtypeWord >> 31;
}
inline uint32_t ManeuverSignCode(const ManeuverInfo& m) {
    return (m.subtypeWord >> 23) & 0xFFu;
}

bool IsDestinationManeuver(const UpcomingManeuver& m);
bool IsWaypointManeuver(const UpcomingManeuver& m);
bool IsJunctionPictureManeuver(const UpcomingManeuver& m);
bool IsRoadNameChangeManeuver(const UpcomingManeuver& m);
bool IsCameraPointManeuver(const UpcomingManeuver& m);
bool ManeuverHasNoJunctionView(const UpcomingManeuver& m);
bool IsBendOrNameChange(const UpcomingManeuver& m);
bool IsPassOverLink(uint32_t kind, uint32_t lengthM);
bool IsOrdinaryRoadKind(uint32_t kind);

// 150 for road classes 2 and 3, 80 otherwise.
int32_t MinStageGap(int32_t roadClass);

int32_t ResetUpcomingManeuvers(NavContext* nav);
int32_t BuildUpcomingManeuvers(NavContext* nav);
int32_t RebuildUpcomingManeuvers(NavContext* nav, int16_t passedEntries, int32_t advancedDistance,
                                 int32_t advancedTime);
int32_t BuildManeuver(NavContext* nav, UpcomingManeuver* out);
int32_t BuildRoutePointManeuver(NavContext* nav, const RouteLinkEntry* entry,
                                UpcomingManeuver* out);
int32_t CanAppendManeuver(NavContext* nav);
void SetDistanceFromPrevious(NavContext* nav, UpcomingManeuver* m);
int32_t DecideManeuverMerge(NavContext* nav, const UpcomingManeuver* m);
// Nothing calls these two.
int32_t ReadManeuverExtension(NavContext* nav);
int32_t WriteManeuverExtension(NavContext* nav);

// The classifier series in its order; tests may put their own series in place (null restores).
// A classifier gets the decision link, the route's exit link and the junction's branches with
// the chosen one (null and 0 where no junction was collected).
struct JunctionBranch;
using ManeuverClassifierFn = int32_t (*)(NavContext* nav, const RouteLinkEntry* decision,
                                         const RouteLinkEntry* exit, JunctionBranch* branches,
                                         int16_t count, uint16_t chosen, UpcomingManeuver* out);
struct ManeuverClassifiers {
    ManeuverClassifierFn series[8];
    // (nav, decision, capacity, branches, count, chosen, exit, ambiguity): 0 when the route's
    // exit was found.
    int32_t (*collect)(NavContext* nav, const RouteLinkEntry* decision, int32_t capacity,
                       JunctionBranch* branches, int16_t* count, uint16_t* chosen,
                       const RouteLinkEntry** exit, int16_t* ambiguity);
};
void SetManeuverClassifiers(const ManeuverClassifiers* series);

// A ring entry's cell, link, direction and (when index is not null) record index.
void SetManeuverLinkFields(const RouteLinkEntry* e, uint32_t* cell, uint16_t* link,
                           uint16_t* direction, uint16_t* index);

// The road class of a manoeuvre's reference link (its entry, or a junction picture's own).
int32_t ManeuverReferenceClass(NavContext* nav, const UpcomingManeuver& m);
