// The map-matching states and what each does with a fix: acquiring a road (states 4 and 12),
// following it (8), passing a junction (1) and re-matching from scratch when the road was lost
// (0, within the same step); the adoption of a chosen result into the position frame; and the
// two services the final stage asks of the matched road.
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

// Step operations: 0, or 1 when the step ended early.
int32_t AcquireRoadStep(NavContext* nav);
int32_t FollowMatchedRoadStep(NavContext* nav);
int32_t JunctionStep(NavContext* nav);
int32_t RematchFromScratch(NavContext* nav);

// Adopts result j into the position frame (nothing for -1, or when its link cannot be read).
void TrackFromResult(NavContext* nav, int32_t j);
// The track counters, j and the matched point at the adoption.
void SnapshotMatch(NavContext* nav, int32_t j);

// The best result on the matched road for the dead-reckoned pose, when it beats every rival
// not joined to that road by 0.5; -1 none (also outside state 8). best: a copy of it.
int32_t FindTrackResult(NavContext* nav, MatchResult* best);
// The best piece of the matched link for a point and heading: foot, piece heading in the
// sense of travel, distance and heading difference; 0, or -1 when none (or outside state 8, or
// at an ambiguous junction).
int32_t BestPieceForPoint(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t* fx,
                          int32_t* fy, int32_t* pieceHeading, double* distance,
                          int32_t* headingDiff);

// After a gap in the fixes longer than a few seconds the car may be anywhere the road network
// took it: matching starts again from the next fix (state 12, no preferred link, no junction
// held, no continuity origin), instead of looking for it along the road it had.
void RestartMatchingAfterGap(NavContext* nav);
// Before a publish: a matched point the step did not move is published again only while it is
// one fix old and the fix lies within the matching distance of it. Otherwise it is moved along
// its link to the fix's foot point when the fix fits that link, else the car is placed at the
// fix off road: a position left behind is never shown as the car's.
void KeepMatchedPointCurrent(NavContext* nav);
