// Continuity paths: where the last sure road was left (the continuity origin and its history),
// and every road path that leads on from there within the distance driven since, inside a box
// around the car, searched depth first in fixed arrays.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

int32_t PushContinuityOrigin(NavContext* nav);
// Rebuilds paths for the step position; pathCount.
int32_t BuildContinuityPaths(NavContext* nav);
// 0 after a search (paths and pathCount filled), 1 when the start link cannot be used. node: the
// start link's node at which the search goes on; maxLength -1 for no limit; the box inclusive.
int32_t SearchContinuityPaths(NavContext* nav, uint32_t cell, uint16_t link, int16_t node,
                              int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                              int32_t maxLength, ContinuityPath* paths, int32_t* pathCount);
// The first path holding the link of nearLinks entry slot; -1 none; -2 when that path drives it
// in the other sense (direction 1 along, 0 against; traversal equal to direction).
int32_t FindLinkOnPaths(NavContext* nav, int32_t slot, int32_t direction);

double PathPointsLength(const LinkPoint* points, int32_t count);
int32_t PathContainsLink(uint32_t cell, uint16_t link, const ContinuityPath* path);
// The first path whose last link matches; 0 when none.
int32_t FindPathEndingWith(uint32_t cell, uint16_t link, int32_t traversal,
                           const ContinuityPath* paths, int32_t count);
// Cuts the link's points at the box, walking from its end at node: 1 all inside, 0 cut,
// -1 already the first point outside.
int32_t ClipPathLinkToBox(PathLink* pathLink, int16_t node, int32_t xmin, int32_t ymin,
                          int32_t xmax, int32_t ymax);
int32_t PathWithinLength(int32_t maxLength, const ContinuityPath* path);
int32_t PushPathState(NavContext* nav, const PathSearchState* state);
// The new count, -1 when empty.
int32_t PopPathState(NavContext* nav, PathSearchState* state);
