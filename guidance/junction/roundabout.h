// Roundabouts: entering one is a single manoeuvre that names the exit to take, counted round the
// circle from the entry among the roads one may drive out on; leaving it is another. The walk
// round keeps at most 32 roads and 32 nodes, whatever the data says.
#pragma once

#include "guidance/junction/junction_branches.h"

#include <cstdint>

struct NavContext;

constexpr int32_t ROUNDABOUT_BRANCHES = 32;
constexpr int32_t ROUNDABOUT_NODES = 32;

// 0 (type 4 entering, type 5 leaving, subtype 4 with the exit index in bits 9..15 and the exit
// count in bits 16..22); -1 not applicable or a walk that does not come round; 9 the route's
// exit is not among the exits; 12 the ring ends inside the roundabout.
int32_t ClassifyRoundabout(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                           JunctionBranch* branches, int16_t count, uint16_t chosen,
                           UpcomingManeuver* out);
// Whether places i and j hold the two carriageways of one road at the roundabout.
int32_t IsRoundaboutBranchPair(const JunctionBranch* branches, int32_t count, int32_t i, int32_t j,
                               int32_t maxAngle);

inline uint32_t RoundaboutExitIndex(const ManeuverInfo& m) {
    return (m.subtypeWord >> 9) & 0x7Fu;
}
inline uint32_t RoundaboutExitCount(const ManeuverInfo& m) {
    return (m.subtypeWord >> 16) & 0x7Fu;
}
