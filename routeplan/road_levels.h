// The road levels below a link: a link of level 5 stands for a chain of level-4 links, a level-4
// link for level-2 links, and a level-2 link of a divided cell for the level-1 links that name it
// as their level-2 counterpart. These operations list the links below a link, down to base
// links, and keep the expansions of route links in the guidance context's cache so that drawing
// and route location do not repeat them. Every list is LinkListEntry records whose fourth byte
// the producer sets: the cell's own level for a link answered as itself, the level below for
// children, 1 for base links traced in a divided cell, 2 for every base link of a level-4 or
// level-5 link.
#pragma once

#include "routeplan/road_services.h"
#include "routeplan/route_net.h"

#include <cstdint>

constexpr int32_t LEVEL_CHILDREN_MAX = 128; // children of one upper link
constexpr int32_t LINKS_AT_NODE_MAX = 16;   // links looked at under an upper link's first node
constexpr int32_t LEVEL5_BASE_LINKS_MAX = 512;
constexpr int32_t LEVEL_WALK_MAX = 256; // work list of the walk between levels

// The accept rule of the traces of a level-2 link's parts (TraceLinks): the candidate names the
// key's level-2 link as its counterpart and lies in the key's level-2 cell.
struct Level2Key {
    int32_t cell;
    int32_t link;
};
int32_t RoutePlan_AcceptChildLink(const CellUnitView* view, const uint8_t* arriving,
                                  const uint8_t* candidate, const uint8_t* node, void* key);

// The 16-byte layer-4 node records at a link's two ends, its start node first; 0, -1 when the
// link has no node-link entry, or a load error.
int32_t GetUpperLinkEndNodes(uint32_t cell, int16_t link, NetNode* first, NetNode* second);
// The base links of the level-2 link that holds a base link, in travel order.
int32_t TraceBaseLinksOfLevel2Link(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                                   int32_t* count);
int32_t RoadSvc_ExpandConnectedLinks(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                                     int16_t* count);
int32_t RoadSvc_ResolveLinkDown(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                                int32_t* count);
int32_t ExpandLevel4Link(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                         int32_t* count);
int32_t ExpandLevel5Link(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                         int32_t* count);
int32_t ResolveLinkToBaseLinks(uint32_t cell, int16_t link, LinkListEntry* out, int32_t max,
                               int32_t* count);
// The traffic service's pairs {cell, the road's traffic code} of a link's base links, repeats
// of the pair written last left out; the number of pairs.
struct LinkTrafficPair {
    uint32_t cell;
    uint32_t roadExtra;
};
int32_t ExpandLinkToBaseLinks(uint32_t cell, int16_t link, LinkTrafficPair* out, int32_t max);
int32_t RoadSvc_MapLinkBetweenLevels(NavContext* nav, uint32_t targetCell, uint32_t linkCell,
                                     int16_t link, LinkListEntry* out, int32_t max);
// 1 when the level-2 link that holds base link a starts where link b starts (or when either
// cannot be read), else 0.
int32_t LinksShareEndNode(uint32_t cellA, int16_t linkA, uint32_t cellB, int16_t linkB);
int32_t RoadSvc_ExpandRouteLink(NavContext* nav, uint32_t routeCell, int16_t routeLink,
                                int32_t noCheck, uint32_t baseCell, int16_t baseLink,
                                const RouteLinkExpansion** out);

// The cache's steps.
void BindExpansionCache(RouteExpansionCache* cache);
const RouteLinkExpansion* FindCachedExpansion(const RouteExpansionCache* cache, uint32_t cell,
                                              int16_t link);
// The index the next entry takes once room for n base links (and s sub-entries) is made, -1 when
// no room can be made.
int32_t MakeRoomForBaseLinks(RouteExpansionCache* cache, int32_t n);
int32_t MakeRoomForSubEntries(RouteExpansionCache* cache, int32_t s, int32_t n);
void RemoveExpansions(RouteExpansionCache* cache, int32_t first, int32_t count);
inline int32_t CacheEntryCount(const RouteExpansionCache* c) {
    return int32_t(c->header & 0x1FFu);
}
inline int32_t CacheSubCount(const RouteExpansionCache* c) {
    return int32_t((c->header >> 9) & 0x3FFu);
}
inline int32_t CacheBaseCount(const RouteExpansionCache* c) {
    return int32_t(c->header >> 19);
}
