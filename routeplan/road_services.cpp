/*
 * Fills and clears the service table of the navigation context, and answers three of its requests:
 * a link's shape, a link's full detail, and which links of a cell stand for the entries of a level
 * list. Each of these opens a view of the requested cell and hands an opening error back
 * unchanged. Their in/out counts are read for room and then zeroed before anything can fail, so an
 * early error leaves a count of 0. The other table entries come from the level and route-location
 * code, which works on the expansion cache bound here at installation.
 */
#include "routeplan/road_services.h"

#include "mapdb/cell_grid.h"
#include "routeplan/road_levels.h"
#include "routeplan/route_locate.h"

#include <algorithm>
#include <cstring>

namespace {

// 38 bytes are 19 UTF-16 units, so the 20-unit name of a cleared RoadLinkDetail keeps a closing
// zero.
constexpr int32_t NAME_BYTES_MAX = 38;

// The first rectangle may give its corners in either order, as link ends do; the second must have
// x0 <= x1 and y0 <= y1. Touching edges count as meeting.
bool RectsMeet(int32_t ax0, int32_t ay0, int32_t ax1, int32_t ay1, int32_t x0, int32_t y0,
               int32_t x1, int32_t y1) {
    return std::min(ax0, ax1) <= x1 && std::max(ax0, ax1) >= x0 && std::min(ay0, ay1) <= y1 &&
           std::max(ay0, ay1) >= y0;
}

// The end points of a layer-6 link: its nodes' positions, or its shape's ends when a node is
// missing. False when neither can be read.
bool LinkEnds(const RoadView& v, const LinkAttrInfo& attr, const LinkShapeInfo* shape,
              int32_t* ends) {
    RoadNodeInfo a{}, b{};
    if (ReadRoadNode(v.u, attr.startNode, &a) && ReadRoadNode(v.u, attr.endNode, &b)) {
        ends[0] = a.x;
        ends[1] = a.y;
        ends[2] = b.x;
        ends[3] = b.y;
        return true;
    }
    // On false, the first pair of ends may already be written, so callers use ends only after
    // true.
    return shape != nullptr && shape->pointCount > 0 &&
           ShapePoint(&v.v, v.u, *shape, 0, &ends[0], &ends[1]) &&
           ShapePoint(&v.v, v.u, *shape, shape->pointCount - 1, &ends[2], &ends[3]);
}

} // namespace

void InstallRoadServices(NavContext* nav, RouteExpansionCache* cache) {
    // Bound before the null check, so the cache is in use even when there is no context to fill.
    BindExpansionCache(cache);
    if (nav == nullptr) return;
    SetRoadService(nav, ROAD_SVC_READ_LINK_SHAPE, RoadSvc_ReadLinkShape);
    SetRoadService(nav, ROAD_SVC_EXPAND_CONNECTED_LINKS, RoadSvc_ExpandConnectedLinks);
    SetRoadService(nav, ROAD_SVC_RESOLVE_LINK_DOWN, RoadSvc_ResolveLinkDown);
    SetRoadService(nav, ROAD_SVC_READ_ROAD_LINK, ReadRoadLink);
    SetRoadService(nav, ROAD_SVC_MAP_LINK_BETWEEN_LEVELS, RoadSvc_MapLinkBetweenLevels);
    SetRoadService(nav, ROAD_SVC_LOCATE_LINK_ON_ROUTE, LocateLinkOnRoute);
    SetRoadService(nav, ROAD_SVC_EXPAND_ROUTE_LINK, RoadSvc_ExpandRouteLink);
    SetRoadService(nav, ROAD_SVC_RESOLVE_LINK_LEVELS, RoadSvc_ResolveLinkLevels);
}

void UninstallRoadServices(NavContext* nav) {
    // The cache is let go first, whether or not a context is given; slots 0 to 3 keep their
    // values.
    BindExpansionCache(nullptr);
    if (nav == nullptr) return;
    for (RoadServiceSlot slot :
         {ROAD_SVC_READ_LINK_SHAPE, ROAD_SVC_EXPAND_CONNECTED_LINKS, ROAD_SVC_RESOLVE_LINK_DOWN,
          ROAD_SVC_READ_ROAD_LINK, ROAD_SVC_MAP_LINK_BETWEEN_LEVELS, ROAD_SVC_LOCATE_LINK_ON_ROUTE,
          ROAD_SVC_EXPAND_ROUTE_LINK, ROAD_SVC_RESOLVE_LINK_LEVELS})
        nav->roadServices.slots[slot] = nullptr;
}

int32_t RoadSvc_ReadLinkShape(int16_t link, uint32_t cell, int32_t* points, int32_t* count,
                              int32_t* ends, uint16_t* attribute) {
    const int32_t room = count != nullptr ? *count : 0;
    if (count != nullptr) *count = 0;
    RoadView v;
    const int32_t rc = v.Open(int32_t(cell), 12);
    if (rc != 0) return rc;
    LinkShapeInfo s{};
    if (v.u.shape == nullptr || link < 1 || link > v.u.shapeCount || !ReadLinkShape(v.u, link, &s))
        return -1;
    // The caller's buffer holds `room` points: a longer shape is not read at all.
    if (points != nullptr && (count == nullptr || s.pointCount > room)) return -1;
    auto point = [&](int32_t i, int32_t* x, int32_t* y) {
        return ShapePoint(&v.v, v.u, s, i, x, y);
    };
    // A shape without points fails only when its ends are asked for.
    if (ends != nullptr && (s.pointCount < 1 || !point(0, &ends[0], &ends[1]) ||
                            !point(s.pointCount - 1, &ends[2], &ends[3])))
        return -1;
    // The count is set only after the last point decodes; a failure midway leaves it 0 although
    // the buffer may be partly written.
    if (points != nullptr) {
        for (int32_t i = 0; i < s.pointCount; ++i)
            if (!point(i, &points[2 * i], &points[2 * i + 1])) return -1;
        *count = s.pointCount;
    }
    if (attribute != nullptr) *attribute = uint16_t((s.flags >> 12) & 15u);
    return 0;
}

int32_t ReadRoadLink(int16_t link, uint32_t cell, RoadLinkDetail* detail, int32_t nameFlag,
                     int32_t* points, int32_t* count) {
    if (detail != nullptr) std::memset(detail, 0, sizeof *detail);
    const int32_t room = count != nullptr ? std::max(*count, 0) : 0;
    if (count != nullptr) *count = 0;
    RoadView v;
    const int32_t rc = v.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    LinkAttrInfo attr{};
    LinkShapeInfo s{};
    if (link < 1 || link > v.u.linkCount || !ReadLinkAttr(v.u, link, &attr)) return -1;
    const bool shaped = ReadLinkShape(v.u, link, &s);
    int32_t decoded = 0;
    if (points != nullptr && count != nullptr) {
        // Unlike RoadSvc_ReadLinkShape, a longer shape is cut to the room, and decoding stops
        // quietly at the first unreadable point.
        const int32_t n = shaped ? std::min(room, s.pointCount) : 0;
        while (decoded < n &&
               ShapePoint(&v.v, v.u, s, decoded, &points[2 * decoded], &points[2 * decoded + 1]))
            ++decoded;
        RoadNodeInfo a{}, b{};
        // The outer points are replaced by the node positions, so the line runs from node to node
        // even when it was cut. With 3 points decoded, the end node goes to points[4] and
        // points[5]; with one, it overwrites the start node.
        if (decoded > 0 && attr.startNode != 0 && attr.endNode != 0 &&
            ReadRoadNode(v.u, attr.startNode, &a) && ReadRoadNode(v.u, attr.endNode, &b)) {
            points[0] = a.x;
            points[1] = a.y;
            points[2 * decoded - 2] = b.x;
            points[2 * decoded - 1] = b.y;
        }
        *count = decoded;
    }
    if (detail == nullptr) return 0;
    detail->cellId = cell;
    detail->linkId = link;
    detail->level2LinkId = int16_t(attr.level2);
    detail->level4LinkId = int16_t(attr.level4);
    detail->level5LinkId = int16_t(attr.level5);
    detail->startNode = int16_t(attr.startNode);
    detail->endNode = int16_t(attr.endNode);
    detail->points = points;
    // With a buffer this is the number of points written, otherwise the shape's own number.
    if (points != nullptr && count != nullptr)
        detail->pointCount = int16_t(decoded);
    else if (shaped)
        detail->pointCount = int16_t(s.pointCount);
    if (shaped) {
        const int32_t nameBytes = std::min(s.nameBytes, NAME_BYTES_MAX);
        // The road record's four bits take places 12-15, so the shape's bit 12 moves to bit 31. A
        // 38-byte name adds 0x26000000; its size is recorded even when nameFlag is 0 and no text
        // is copied.
        detail->attributes = (s.flags & 0xFFFu) | (attr.flags & 15u) << 12 | (s.flags & 0x3F0000u) |
                             uint32_t(nameBytes) << 24 | ((s.flags >> 12) & 1u) << 31;
        TopologyLinkInfo t{};
        if (ReadTopologyLink(v.u, s.link, &t)) detail->length = uint32_t(t.lengthM);
        if (nameFlag != 0 && nameBytes > 0) {
            if (const char16_t* name = PoolText(v.u, s.nameOffset))
                for (int32_t i = 0; i < nameBytes / 2 && name[i] != 0; ++i)
                    detail->name[i] = name[i];
        }
    }
    int32_t ends[4];
    // When no ends can be read, the coordinates stay 0 and the call still succeeds.
    if (LinkEnds(v, attr, shaped ? &s : nullptr, ends)) {
        detail->end0X = ends[0];
        detail->end0Y = ends[1];
        detail->end1X = ends[2];
        detail->end1Y = ends[3];
    }
    return 0;
}

int32_t RoadSvc_ResolveLinkLevels(uint32_t cell, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                  const LinkListEntry* list, int32_t listCount, LevelMatch* out,
                                  int32_t* count) {
    if (count == nullptr) return -1;
    // Without an output array the room is 0, so the first match ends the scan with a count of 0.
    const int32_t room = out != nullptr ? *count : 0;
    *count = 0;
    // Upper-level entries are compared against the cells that contain this one at levels 2, 4 and
    // 5.
    const int32_t c2 = CellIdAtLevel(2, int32_t(cell), nullptr);
    const int32_t c4 = CellIdAtLevel(4, int32_t(cell), nullptr);
    const int32_t c5 = CellIdAtLevel(5, int32_t(cell), nullptr);
    RoadView v;
    const int32_t rc = v.Open(int32_t(cell), 6);
    if (rc != 0) return rc;
    if (v.u.linkCount < 1 || v.u.attr == nullptr) return -1;
    int32_t n = 0;
    for (int32_t link = 1; link <= v.u.linkCount; ++link) {
        LinkAttrInfo attr{};
        LinkShapeInfo s{};
        int32_t ends[4];
        // The test uses the box around the link's two ends, not its shape, so a bend reaching into
        // the area does not count.
        if (!ReadLinkAttr(v.u, link, &attr) ||
            !LinkEnds(v, attr, ReadLinkShape(v.u, link, &s) ? &s : nullptr, ends) ||
            !RectsMeet(ends[0], ends[1], ends[2], ends[3], x0, y0, x1, y1))
            continue;
        int32_t ref = -1;
        // The first matching entry wins: a link that fits entries 0 and 3 serves only 0. Codes 0
        // and 1 both mean the cell's own link, and a code such as 3 matches nothing.
        for (int32_t i = 0; i < listCount && ref < 0; ++i) {
            const LinkListEntry& e = list[i];
            const bool match = e.code <= 1   ? e.cell == cell && e.link == link
                               : e.code == 2 ? int32_t(e.cell) == c2 && e.link == attr.level2
                               : e.code == 4 ? int32_t(e.cell) == c4 && e.link == attr.level4
                               : e.code == 5 ? int32_t(e.cell) == c5 && e.link == attr.level5
                                             : false;
            if (match) ref = i;
        }
        if (ref < 0) continue;
        // Sorted by the list index, one pair an index, never beyond the room given.
        const LevelMatch* at = std::lower_bound(
            out, out + n, ref, [](const LevelMatch& m, int32_t r) { return m.ref < r; });
        // The lowest-numbered link keeps an entry. Testing this before the room lets repeats pass
        // without ending the scan.
        if (at != out + n && at->ref == ref) continue;
        if (n >= room) break;
        const int32_t pos = int32_t(at - out);
        // Opens a gap, which fits because n < room. With refs 0 and 4 held, ref 2 gets position 1
        // and 4 moves to position 2.
        std::move_backward(out + pos, out + n, out + n + 1);
        out[pos] = LevelMatch{int16_t(link), int16_t(ref)};
        ++n;
    }
    *count = n;
    return 0;
}
