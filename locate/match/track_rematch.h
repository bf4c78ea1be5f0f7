// Re-matching along the recent track after a large turn: the road paths through the area the
// sensor track covered are clipped to it, the shape of each is compared with the track's, and
// the car is moved onto the best-fitting one with the filter re-synchronised. Also the
// re-matching over the chain of driven links, by the turn of straight pieces of the paths
// against the track's turn (nothing in the positioning step calls it).
#pragma once

#include "locate/engine/positioning_context.h"

#include <cstdint>

struct NavContext;

// Points a joined path polyline holds; a longer path is cut there.
constexpr int32_t SHAPE_JOIN_POINTS = 1024;

// 0 when the car was moved onto a path, 1 otherwise (also with nothing to do). from: the sensor
// sample where the turn began.
int32_t ReMatchAroundTrack(NavContext* nav, int32_t from);
// 1 when the matched link is not in the chain of driven links (or gives no entry node), else
// 0 with the link and the node at which the paths go on.
int32_t FindStartLinkInBox(NavContext* nav, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax,
                           uint32_t* cell, uint16_t* link, int16_t* node);
// The raw paths cut where they first leave the box, empty and repeated ones dropped; the count.
int32_t CollectPathsInBox(NavContext* nav, int32_t xmin, int32_t xmax, int32_t ymin, int32_t ymax);
// 1 when two paths hold the same links in the same order.
int32_t SamePath(const ContinuityPath* a, const ContinuityPath* b);
int32_t ComparePathsWithTrack(NavContext* nav, int32_t from);
// Ignored once 50 are held.
void AddRematchCandidate(NavContext* nav, uint32_t linkWord, uint32_t cell, int32_t x, int32_t y,
                         int16_t heading, double distance, double score);
// 0 when the smallest score moved the car, 1 without candidates.
int32_t ChooseRematchCandidate(NavContext* nav);

// The path's links in driving order as one polyline (a reversed link backwards, a shared joint
// once), at most room points; owner (when given) gets the path link of each point, a joint
// counting to the later link. The count.
int32_t JoinPathPoints(const ContinuityPath* path, LinkPoint* out, int32_t room, int16_t* owner);

// A straight piece of a point list.
struct StraightPiece {
    int16_t heading; // whole degrees, from the first point towards the last
    int16_t path;
    int16_t first;
    int16_t last;
    LinkPoint p0;
    LinkPoint p1;
};
// Cuts points into straight pieces with an incremental line fit: a point whose segment turns
// more than degrees from the piece's fitted heading closes it. At most limit pieces; the count.
int32_t CutIntoPieces(const LinkPoint* points, int32_t count, int32_t degrees, int16_t path,
                      StraightPiece* pieces, int32_t limit);
// 0 when some entry of the driven links moved the car onto a path whose accumulated turn meets
// the sensor track's, 1 otherwise. withHeading: the filter takes the published heading too.
int32_t ReMatchAlongHistory(NavContext* nav, int32_t withHeading);
