// The planned-route store: the one current route as legs (RouteSection) over one shared buffer
// of route-network links (RouteLinkRecord) in driving order, allocated once from the map pool at
// start-up and kept until shut-down. Only the planner writes it; guidance, drawing and the screens
// read it and treat a null head, a null list or present = 0 as "no route".
//
// The leg geometry fills the derived fields of the legs (bytes 16..47): where a leg begins and
// ends on its first and last link's shape, and the metres from there to the links' ends.
#pragma once

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "mapdb/geom_int.h"

#include <cstdint>

constexpr int32_t ROUTE_SHAPE_POINTS_MAX = 1024;
constexpr uint32_t ROUTE_SHAPE_SCRATCH_BYTES = 8192;

// Record capacity of the link buffer for a via-point limit: 2,048, 4,096 or 8,192.
int32_t RouteLinkCapacityFor(int32_t viaLimit);

int32_t AllocPlannedRoute(NavContext* nav);
void FreePlannedRoute(NavContext* nav);
int32_t MarkRouteSectionPassed(int32_t section);
int32_t RoutePlan_ClearRoute(NavContext* nav);
void ClearRouteMarks();
int32_t RoutePlan_ClearSection(NavContext* nav, int32_t section);
int32_t RoutePlan_CountRouteLinks(const RouteSectionList* list);
int32_t RoutePlan_GetRouteLinks(RouteLinkRecord** out);
int32_t RoutePlan_BuildSegmentGeometry(NavContext* nav, int32_t section);
// The projection of a point on a link's shape. Without a point only *pointCount is filled. With
// one: the foot, the index of the segment holding it and the metres from the foot to the shape's
// last point in the order of its points. 0, 3 (no scratch buffer) or ROUTE_BAD_SHAPE.
int32_t RoutePlan_LinkDistanceAlong(int32_t link, uint32_t cell, const GeoPoint* point,
                                    GeoPoint* foot, int32_t* segment, int32_t* pointCount,
                                    int32_t* metres);
int32_t RoutePlan_SegmentGeometryOf(RouteSection* section);
// The same over records of its own (an exported leg's), its first at records[0].
int32_t RoutePlan_SegmentGeometryOver(RouteSection* section, RouteLinkRecord* records);

// Travel time in tenths of a second of a link of that length, speed byte and road class.
uint32_t RouteTravelTime(uint32_t lengthM, uint32_t speedKmh, uint32_t roadClass);
// The default speed of a road class (km/h).
uint32_t RoutePlan_DefaultSpeed(uint32_t roadClass);
