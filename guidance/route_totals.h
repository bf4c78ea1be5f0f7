// Answers from the planned route itself: its total length and time, the distance and time from
// the car to the end of every route section, and where the car or the route's start lies on a
// route link record when the ring starts.
#pragma once

#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/road_links.h"

#include <cstdint>

struct NavContext;

void ComputeRouteTotals(NavContext* nav);
void ComputeSectionTotals(NavContext* nav);
// The car's link on the route from section `firstSection` on: the record, the metres from the
// car to its link's end ahead (along), the record's metres beyond that link (rest) and the
// direction of travel. 0 or -1.
int32_t LocateLinkOnRouteRecords(const VehicleState& car, const RouteSectionList* route,
                                 int32_t firstSection, int16_t* section, int16_t* record,
                                 int32_t* along, int32_t* rest, uint16_t* direction);
// Where section s begins on its record r (its first): the base link, its direction, the point,
// its shape segment, the metres from there to the link's end and the record's metres from that
// link on. 0 or -1.
int32_t LocateRouteStartOnLink(const RouteSectionList* route, int32_t s, int32_t r,
                               RoadLinkInfo* info, uint16_t* direction, GeoPoint* point,
                               int32_t* segment, int32_t* toEnd, int32_t* recordLength);
// Just past the last link record of a packed route copy.
const uint8_t* RouteCopyEnd(const uint8_t* copy);

// The next base link of a record from a node (the link come by left out), its far node and its
// direction of travel; 0, 1 when the record has no link there, -1 when the data fail.
int32_t NextBaseLinkOfRecord(const RouteLinkEntry& node, const RoadLinkInfo& comeBy,
                             const RouteLinkRecord& record, RoadLinkInfo* next,
                             RouteLinkEntry* farNode, uint32_t* direction);
// Metres from point i's segment foot to the link's end in the travel direction.
int32_t MetresToLinkEnd(const GeoPoint* shape, int32_t count, int32_t segment, int32_t x, int32_t y,
                        uint32_t direction);
