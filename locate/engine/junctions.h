// Junctions while the car follows a road: when the car enters one (DecideEntry), the links that
// leave it (the junction table), whether a node is a real fork, the side of a turn, a feeder
// road taken over when the car came in from the side, and two questions about the road ahead.
#pragma once

#include <cstdint>

struct NavContext;
struct PositionLinkRecord;
struct LinkPoint;

// 0 straight, 1 left, 2 right for the turn at p2 from p1->p2 to p2->p3.
int32_t TurnSide(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3);
// 1 when the car can reach node over the link and at least two other links leave it.
int32_t IsForkAtNode(uint32_t cell, uint16_t link, int16_t node);
// 0, or -1 when the entry node has no links (matchState becomes 12) or the current link cannot
// be read.
int32_t CollectEntryBranches(NavContext* nav);
// The junction entry of nearLinks entry slot with a single sense; -1 none.
int32_t FindEntryBranch(NavContext* nav, int32_t slot);
// 0 keep following, 1 the entry is set, 2 a feeder was taken over.
int32_t DecideEntry(NavContext* nav, int32_t result, const PositionLinkRecord* record,
                    const LinkPoint* shape, int32_t count);
int32_t EnterFromFeeder(NavContext* nav, int32_t slot, int32_t direction);
// 1 when the matched link's end ahead lies within 150 units (in x and y) of the matched point,
// 0 when not, -1 off a followed road or for a link that cannot be read.
int32_t MatchedLinkEndNearby(NavContext* nav);
// 1 when a fork, or a continuity origin, lies ahead in a box of 2,000 units around the matched
// point; 0 when not; -1 off a followed road.
int32_t JunctionAheadInBox(NavContext* nav);
