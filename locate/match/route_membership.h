// Whether a matching candidate lies on the planned route: the piece's link looked up among the
// route's link records (by its own cell or its upper-level counterparts), the sense against
// the route's, and the record's place in the route; refused more than 20 m before the route's
// start on its first link or beyond its end on its last.
#pragma once

#include <cstdint>

struct NavContext;
struct PositionLinkRecord;

// routeSide: 1 on the route and driven its way, 0 on it the other way, -1 not on it (or refused);
// routeIndex: the matching record counted over the legs not yet passed, -1 none.
void RouteMembership(NavContext* nav, const PositionLinkRecord* link, int32_t direction,
                     int32_t segment, int32_t footX, int32_t footY, int16_t* routeSide,
                     int16_t* routeIndex);
