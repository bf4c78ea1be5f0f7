// Route links at junctions: the link that the planned route takes next among those meeting at
// a node (CollectJunctionLinks), the base link that stands for a route record in a link list
// (FindBaseLinkOfRecord), and the node that continues a border node (ContinueBorderNode).
#pragma once

#include "core/planned_route.h"
#include "guidance/road_links.h"
#include "mapdb/road_records.h"

#include <cstdint>

struct NavContext;

// The node across the border, read from a layer-6 view already open. 0, -1 when it has none.
int32_t ContinueBorderNode(const RoadUnits& units, int32_t node, uint32_t* cell, int32_t* outNode);
// 1: the route's record (section, record) is among the links at the node; 2: the next record
// (or the only other link) is; 0 not found, indices and out untouched.
int32_t CollectJunctionLinks(const RouteSectionList* route, int32_t direction,
                             const RouteLinkEntry& node, const RoadLinkInfo& current,
                             int16_t* section, int16_t* record, RoadLinkInfo* out);
// The same over the planned route of NavContext, stepping over the records of one upper link.
int32_t CollectJunctionLinksSkipping(NavContext* nav, int32_t direction, const RouteLinkEntry& node,
                                     const RoadLinkInfo& current, int16_t* section, int16_t* record,
                                     RoadLinkInfo* out);
// The first listed link that is (or lies on) the record's link; -1 when none or unreadable.
int32_t FindBaseLinkOfRecord(int32_t count, const LinkRef* list, const RouteLinkRecord& record,
                             RoadLinkInfo* out);
// Whether a base link is (or lies on) a record's link.
bool BaseLinkMatchesRecord(const RoadLinkInfo& info, const RouteLinkRecord& record);
