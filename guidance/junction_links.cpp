/*
 * Finds which of the links meeting at a node carries the planned route onward. Both public
 * collectors run through Collect, which lists the node's links without the current one, tries the
 * record at the caller's position, then the following record, and at last accepts a sole remaining
 * link. Records may name links of upper levels, so BaseLinkMatchesRecord raises a base link to the
 * record's level before comparing. The caller's section and record move only when the following
 * record is matched.
 */
#include "guidance/junction_links.h"

#include "core/navcontext.h"
#include "mapdb/cell_grid.h"
#include "mapdb/road_topology.h"

namespace {

constexpr int32_t kNodeLinks = 16;

// One record in the travel direction; false off either end of the route.
bool StepRecord(const RouteSectionList* route, int32_t direction, int16_t* s, int16_t* r) {
    // Direction 0 goes forward, any other value back. The indices can have changed even on false,
    // as when stepping back into an empty section leaves record -1, so Collect steps copies.
    if (direction == 0) {
        if (uint32_t(*r + 1) < RouteSectionLinkCount(route->sections[*s])) {
            ++*r;
            return true;
        }
        if (uint32_t(*s + 1) >= route->count) return false;
        ++*s;
        *r = 0;
        return true;
    }
    if (*r > 0) {
        --*r;
        return true;
    }
    if (*s < 1) return false;
    --*s;
    *r = int16_t(RouteSectionLinkCount(route->sections[*s]) - 1);
    return *r >= 0;
}

int32_t ListAtNode(const RouteLinkEntry& node, const RoadLinkInfo& current, LinkRef* list,
                   int32_t* count) {
    const int32_t rc =
        GetLinksAtNode(int32_t(node.cellId), int32_t(NodeNumber(node)), kNodeLinks, count, list);
    // An error with a full list is accepted and the links that fitted are used; otherwise the node
    // counts as unreadable.
    if (rc != 0 && *count < kNodeLinks) return -1;
    // Closes the list up in place. Cell and link number are compared together, since the number
    // alone does not identify a link.
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i)
        if (!(list[i].link == uint16_t(current.linkId) && list[i].cell == current.cellId))
            list[kept++] = list[i];
    *count = kept;
    return 0;
}

int32_t Collect(const RouteSectionList* route, int32_t direction, const RouteLinkEntry& node,
                const RoadLinkInfo& current, int16_t* section, int16_t* record, RoadLinkInfo* out,
                bool skipping) {
    // One place more than a node can list, because the current link is appended later even if none
    // was taken out.
    LinkRef list[kNodeLinks + 1];
    int32_t count = 0;
    if (ListAtNode(node, current, list, &count) != 0) return 0;
    RoadLinkInfo found;
    const RouteLinkRecord* r = RouteRecordAt(route, uint32_t(*section), uint32_t(*record));
    if (r != nullptr && FindBaseLinkOfRecord(count, list, *r, &found) == 0) {
        if (out != nullptr) *out = found;
        return 1;
    }
    int16_t s = *section, k = *record;
    if (r == nullptr || !StepRecord(route, direction, &s, &k)) return 0;
    // One upper link can span several successive records. All with the starting record's cell,
    // link and direction are stepped over; running off the route gives 0.
    if (skipping) {
        const RouteLinkRecord* start = r;
        for (const RouteLinkRecord* n = RouteRecordAt(route, uint32_t(s), uint32_t(k));
             n != nullptr && n->cell == start->cell && n->link == start->link &&
             RouteLinkDirection(*n) == RouteLinkDirection(*start);
             n = RouteRecordAt(route, uint32_t(s), uint32_t(k)))
            if (!StepRecord(route, direction, &s, &k)) return 0;
    }
    // Put back only for the second search, as the next record may lie on the current link. In the
    // first search it could have matched the record just driven.
    list[count++] = LinkRef{uint16_t(current.linkId), 0, 0, current.cellId};
    const RouteLinkRecord* next = RouteRecordAt(route, uint32_t(s), uint32_t(k));
    if (next != nullptr && FindBaseLinkOfRecord(count, list, *next, &found) == 0) {
        *section = s;
        *record = k;
        if (out != nullptr) *out = found;
        return 2;
    }
    // Two entries mean one other link plus the current one, which was appended last, so list[0] is
    // the other. The result is 2, yet section and record stay where they were.
    if (count == 2 && GetRoadLinkInfo(list[0].cell, list[0].link, &found) == 0) {
        if (out != nullptr) *out = found;
        return 2;
    }
    return 0;
}

} // namespace

int32_t ContinueBorderNode(const RoadUnits& u, int32_t node, uint32_t* cell, int32_t* outNode) {
    int32_t c = -1, n = 0;
    // Goes through locals so that cell and outNode are written only on success.
    if (!CrossBorder(u, node, &c, &n)) return -1;
    *cell = uint32_t(c);
    *outNode = n;
    return 0;
}

// Levels other than 1, 2, 4 and 5 do not match. Link numbers are compared by their low 16 bits, so
// differing field widths do not matter.
bool BaseLinkMatchesRecord(const RoadLinkInfo& info, const RouteLinkRecord& record) {
    const uint32_t level = RouteLinkLevel(record);
    int32_t cell = int32_t(info.cellId), number = 0;
    switch (level) {
    case 1:
        number = info.linkId;
        break;
    case 2:
        number = info.level2LinkId;
        break;
    case 4:
        number = info.level4LinkId;
        break;
    case 5:
        number = info.level5LinkId;
        break;
    default:
        return false;
    }
    if (level != 1 && CellIdAtLevel(int32_t(level), int32_t(info.cellId), &cell) < 0) return false;
    return uint32_t(cell) == record.cell && int16_t(number) == int16_t(record.link);
}

// The order of the list decides between several matches. An unreadable link ends the search even
// when a later one would match.
int32_t FindBaseLinkOfRecord(int32_t count, const LinkRef* list, const RouteLinkRecord& record,
                             RoadLinkInfo* out) {
    for (int32_t i = 0; i < count; ++i) {
        RoadLinkInfo info;
        if (GetRoadLinkInfo(list[i].cell, list[i].link, &info) != 0) return -1;
        if (BaseLinkMatchesRecord(info, record)) {
            if (out != nullptr) *out = info;
            return 0;
        }
    }
    return -1;
}

int32_t CollectJunctionLinks(const RouteSectionList* route, int32_t direction,
                             const RouteLinkEntry& node, const RoadLinkInfo& current,
                             int16_t* section, int16_t* record, RoadLinkInfo* out) {
    return Collect(route, direction, node, current, section, record, out, false);
}

int32_t CollectJunctionLinksSkipping(NavContext* nav, int32_t direction, const RouteLinkEntry& node,
                                     const RoadLinkInfo& current, int16_t* section, int16_t* record,
                                     RoadLinkInfo* out) {
    // An absent route gives 0, which callers cannot tell from a link not found.
    if (nav == nullptr || nav->route == nullptr || nav->route->present == 0) return 0;
    return Collect(nav->route->list, direction, node, current, section, record, out, true);
}
