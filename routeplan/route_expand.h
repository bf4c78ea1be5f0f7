// The planner's expansion of route links to base links and route records: the route export and
// the tail replacement take whole chains of records, the avoided-link table describes a road by
// its base link. The steps down the levels are the road services' (road_levels.h), under the
// planner's names.
#pragma once

#include "core/planned_route.h"
#include "routeplan/road_levels.h"
#include "routeplan/route_plan.h"

#include <cstdint>

constexpr int32_t RECORD_STEP_LINKS = 32; // base links of one entry in the record step
constexpr int32_t EXPANSION_WORK_LINKS = 256;

inline int32_t RoutePlan_ConnectedLinks(uint32_t cell, int16_t link, LinkListEntry* out,
                                        int32_t max, int32_t* count) {
    int16_t n = 0;
    const int32_t rc = RoadSvc_ExpandConnectedLinks(cell, link, out, max, &n);
    *count = n;
    return rc;
}
inline int32_t RoutePlan_LinkEndNodeRecords(uint32_t cell, int16_t link, NetNode* first,
                                            NetNode* second) {
    return GetUpperLinkEndNodes(cell, link, first, second);
}
inline int32_t RoutePlan_ExpandOneLevel(uint32_t cell, int16_t link, LinkListEntry* out,
                                        int32_t max, int32_t* count) {
    return RoadSvc_ResolveLinkDown(cell, link, out, max, count);
}
inline int32_t RoutePlan_ExpandLevel4Link(uint32_t cell, int16_t link, LinkListEntry* out,
                                          int32_t max, int32_t* count) {
    return ExpandLevel4Link(cell, link, out, max, count);
}
inline int32_t RoutePlan_ExpandLevel5Link(uint32_t cell, int16_t link, LinkListEntry* out,
                                          int32_t max, int32_t* count) {
    return ExpandLevel5Link(cell, link, out, max, count);
}
inline int32_t RoutePlan_ExpandLinkToBase(uint32_t cell, int16_t link, LinkListEntry* out,
                                          int32_t max, int32_t* count) {
    return ResolveLinkToBaseLinks(cell, link, out, max, count);
}

// The link's start and end node from its first node-link entry: 0, -1 (no view) or 0x80041101.
int32_t RoutePlan_LinkEndNodes(const RoadUnits* view, int32_t link, int32_t* start, int32_t* end);
// One record from a layer-4 link: the node-link entry's link, its length and attribute bits, the
// travel time, the direction bit and the end node's number, point, entry count and type.
void RoutePlan_BuildRouteLinkRecord(RouteLinkRecord* record, const NetEntry& entry,
                                    const NetLink& link, const NetNode& node, uint32_t direction);
// One record from a link of the view: ends at the link's end node, or its start with reverse.
int32_t RoutePlan_BuildRecordFromLink(const RoadUnits* view, RouteLinkRecord* record, int32_t link,
                                      int32_t reverse);
int32_t RoutePlan_ExpandBaseToRecords(uint32_t cell, int16_t link, int32_t reverse,
                                      RouteLinkRecord* records, int32_t recordMax, int32_t* count);
int32_t RoutePlan_ExpandToRecords(uint32_t cell, int16_t link, int32_t reverse, LinkListEntry* work,
                                  int32_t workMax, RouteLinkRecord* records, int32_t recordMax,
                                  int32_t* count);
// With side 1 (the section's first link) or 2 (its last) the records are trimmed at the
// section's start or end foot, unless the section begins or ends at a node.
int32_t RoutePlan_ExpandRouteLink(uint32_t cell, int16_t link, int32_t reverse,
                                  const RouteSection* section, int32_t side, LinkListEntry* work,
                                  int32_t workMax, RouteLinkRecord* records, uint32_t recordBytes,
                                  int32_t* count);
int32_t RoutePlan_ExpandRouteLinkAlloc(uint32_t cell, int16_t link, int32_t reverse,
                                       const RouteSection* section, int32_t side,
                                       RouteLinkRecord* records, uint32_t recordBytes,
                                       int32_t* count);

// The planner's road-link reader: the same record as the road services'.
inline int32_t RoutePlan_ReadRoadLink(int16_t link, uint32_t cell, RoadLinkDetail* detail,
                                      int32_t nameFlag, int32_t* points, int32_t* count) {
    return ReadRoadLink(link, cell, detail, nameFlag, points, count);
}
// The identifying part of an avoided-link entry for a link of level 1 or 2: 0, or -1 with the
// entry untouched.
int32_t RoutePlan_DescribeLink(NavContext* nav, uint32_t cell, int16_t link,
                               AvoidedLinkEntry* entry);
