/*
 * Answers four road services from the map's road records, or, for the route link's expansion, from
 * the arguments alone. The two expansions give back the link itself as their one entry, and the
 * resolver matches the links in a box against such a list by index. Zero means success; counts and
 * result pointers are cleared before the first check, so a failed call leaves no old answer
 * behind.
 */
#include "tools/routekit/kit_road_services.h"

#include "mapdb/cell_grid.h"
#include "mapdb/road_records.h"

#include <algorithm>

int32_t KitReadLinkShape(int16_t link, uint32_t cell, int32_t* points, int32_t* count,
                         int32_t* ends, uint16_t* attribute) {
    // The count is the room in points on entry and the number written on return, so it is read
    // before it is cleared. A 9-point shape with a room of 8 returns -1 and a count of 0; the
    // array itself needs two words a point.
    const int32_t room = count != nullptr ? *count : 0;
    if (count != nullptr) *count = 0;
    RoadView v;
    const int32_t rc = v.Open(int32_t(cell), 12);
    if (rc != 0) return rc;
    LinkShapeInfo s{};
    if (v.u.shape == nullptr || link < 1 || link > v.u.shapeCount || !ReadLinkShape(v.u, link, &s))
        return -1;
    if (points != nullptr && (count == nullptr || s.pointCount > room)) return -1;
    auto point = [&](int32_t i, int32_t* x, int32_t* y) {
        return ShapePoint(&v.v, v.u, s, i, x, y);
    };
    // The ends are the first and last shape points as x, y, x, y, and can be asked for without the
    // points. A one-point shape gives the same point twice.
    if (ends != nullptr && (s.pointCount < 1 || !point(0, &ends[0], &ends[1]) ||
                            !point(s.pointCount - 1, &ends[2], &ends[3])))
        return -1;
    if (points != nullptr) {
        for (int32_t i = 0; i < s.pointCount; ++i)
            if (!point(i, &points[2 * i], &points[2 * i + 1])) return -1;
        *count = s.pointCount;
    }
    // Bits 12 to 15 of the flags: 0x5000 gives 5.
    if (attribute != nullptr) *attribute = uint16_t((s.flags >> 12) & 15u);
    return 0;
}

int32_t KitExpandConnectedLinks(uint32_t cell, int16_t link, LinkListEntry* out, int32_t capacity,
                                int16_t* count) {
    *count = 0;
    if (capacity < 1 || CellLevel(int32_t(cell)) != 1) return -1;
    RoadView v;
    const int32_t rc = v.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    // The cell is opened only to check the link number against its link count.
    if (link < 1 || link > v.u.linkCount) return -1;
    out[0] = LinkListEntry{uint16_t(link), 0, 1, cell};
    *count = 1;
    return 0;
}

int32_t KitExpandRouteLink(NavContext*, uint32_t routeCell, int16_t routeLink, int32_t, uint32_t,
                           int16_t, const RouteLinkExpansion** out) {
    // The answer lives until the next call, as an entry of the planner's cache would.
    static LinkListEntry base;
    static RouteLinkExpansion record;
    *out = nullptr;
    const int32_t level = CellLevel(int32_t(routeCell));
    if (level != 1 && level != 2) return -1;
    base = LinkListEntry{uint16_t(routeLink), 0, uint8_t(level), routeCell};
    // The record points at the static base entry, so both are replaced together by the next call.
    // The first word is 0x80010001 for level 1 and 0x80020001 for level 2.
    record = RouteLinkExpansion{
        1u | uint32_t(level) << 16 | 1u << 31, uint16_t(routeLink), 0, routeCell, nullptr, &base};
    *out = &record;
    return 0;
}

int32_t KitResolveLinkLevels(uint32_t cell, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             const LinkListEntry* list, int32_t listCount, LevelMatch* out,
                             int32_t* count) {
    const int32_t room = *count;
    *count = 0;
    RoadView v;
    const int32_t rc = v.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    if (v.u.linkCount < 1) return -1;
    int32_t n = 0;
    for (int32_t link = 1; link <= v.u.linkCount; ++link) {
        LinkAttrInfo attr{};
        RoadNodeInfo a{}, b{};
        // A link with an unreadable record or end node is passed over and does not fail the whole
        // cell.
        if (!ReadLinkAttr(v.u, link, &attr) || !ReadRoadNode(v.u, attr.startNode, &a) ||
            !ReadRoadNode(v.u, attr.endNode, &b))
            continue;
        // The test uses the box around the two end nodes, not the shape between them. Touching
        // counts: a link from x 10 to 20 stays in when x0 is 20.
        if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1 || std::max(a.y, b.y) < y0 ||
            std::min(a.y, b.y) > y1)
            continue;
        // The first list entry that names the link wins, so a repeated entry further on gets no
        // pair.
        int32_t ref = -1;
        for (int32_t i = 0; i < listCount && ref < 0; ++i)
            if (list[i].code <= 1 && list[i].cell == cell && list[i].link == link) ref = i;
        if (ref < 0) continue;
        // Sorted by the list index, one pair an index, never beyond the room given.
        const LevelMatch* at = std::lower_bound(
            out, out + n, ref, [](const LevelMatch& m, int32_t r) { return m.ref < r; });
        if (at != out + n && at->ref == ref) continue;
        // Links are walked by number, so a full array keeps the pairs of the lowest link numbers,
        // not of the lowest list indexes.
        if (n >= room) break;
        const int32_t pos = int32_t(at - out);
        std::move_backward(out + pos, out + n, out + n + 1);
        out[pos] = LevelMatch{int16_t(link), int16_t(ref)};
        ++n;
    }
    *count = n;
    return 0;
}

void InstallKitRoadServices(NavContext* nav) {
    SetRoadService(nav, ROAD_SVC_READ_LINK_SHAPE, KitReadLinkShape);
    SetRoadService(nav, ROAD_SVC_EXPAND_CONNECTED_LINKS, KitExpandConnectedLinks);
    SetRoadService(nav, ROAD_SVC_EXPAND_ROUTE_LINK, KitExpandRouteLink);
    SetRoadService(nav, ROAD_SVC_RESOLVE_LINK_LEVELS, KitResolveLinkLevels);
}
