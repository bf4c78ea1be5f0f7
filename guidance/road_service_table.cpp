#include "guidance/road_service_table.h"

#include "core/navcontext.h"
#include "guidance/guidance_context.h"
#include "guidance/guidance_updates.h"
#include "guidance/road_links.h"
#include "guidance/route_ring.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_records.h"
#include "mapdb/road_topology.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The rectangle of a link's two end points against the request rectangle (either corner order).
bool EndsMeetRect(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t x0, int32_t y0,
                  int32_t x1, int32_t y1) {
    const GeoRect ends{std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by)};
    const GeoRect want{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    return RectsOverlap(&ends, &want) != 0;
}

bool InfoMeetsRect(const RoadLinkInfo& i, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return EndsMeetRect(i.end0X, i.end0Y, i.end1X, i.end1Y, x0, y0, x1, y1);
}

// The node a ring entry's link reaches: its start node when driven against its digitising.
int16_t NodeReached(const RoadLinkInfo& info, uint32_t direction) {
    return direction != 0 ? info.startNode : info.endNode;
}

SketchLinkRecord RingRecord(const RouteLinkEntry& e, const RoadLinkInfo& info) {
    SketchLinkRecord r{};
    r.flags = EntryDirection(e) & SKETCH_DIRECTION;
    r.linkId = EntryLink(e);
    r.startNode = info.startNode;
    r.endNode = info.endNode;
    r.section = uint16_t(EntrySection(e));
    r.cellId = e.cellId;
    return r;
}

bool SameRingLink(const SketchLinkRecord& r, const RouteLinkEntry& e) {
    return r.cellId == e.cellId && r.linkId == EntryLink(e) &&
           (r.flags & SKETCH_DIRECTION) == EntryDirection(e);
}

// Where the sketch walks of slot 1 start: the ring entry of the description's link, driven so
// that it leaves (map form) or reaches (sketch form) the description's node.
RouteLinkEntry* FindDescribedEntry(GuidanceContext* g, uint32_t cell, int16_t link, int16_t node,
                                   RoadLinkInfo* info) {
    if (GetRoadLinkInfo(cell, link, info) != 0) return nullptr;
    const int16_t direction = node == info->startNode ? 1 : 0;
    const int16_t at = RingFind(g, 0, cell, uint16_t(link), direction);
    return at < 0 ? nullptr : RingAt(g, at);
}

// The walks of slot 1 over the ring: backward from `from` (itself included) inserting at the
// front, forward from the entry after it appending at the end. A walk stops at the ring's end,
// at a link that cannot be read, at `max` records, after `reach` metres (0: no limit) or, with a
// rectangle, at the first link whose ends lie outside it.
struct RingWalk {
    GuidanceContext* g;
    SketchLinkRecord* out;
    int32_t max;
    int32_t count;
    uint32_t reach;
    const int32_t* rect; // x0, y0, x1, y1 or null

    bool Take(const RouteLinkEntry& e, RoadLinkInfo* info) {
        if (GetRoadLinkInfo(e.cellId, EntryLink(e), info) != 0) return false;
        return rect == nullptr || InfoMeetsRect(*info, rect[0], rect[1], rect[2], rect[3]);
    }
    void Backward(const RouteLinkEntry* from) {
        uint32_t total = 0;
        for (const RouteLinkEntry* e = from; e != nullptr && count < max; e = RingPrev(g, e)) {
            if (count > 0 && SameRingLink(out[0], *e)) continue;
            RoadLinkInfo info;
            if (!Take(*e, &info)) break;
            std::memmove(out + 1, out, size_t(count) * sizeof *out);
            out[0] = RingRecord(*e, info);
            ++count;
            total += EntryFullLength(*e);
            if (reach != 0 && total >= reach) break;
        }
    }
    // The records it appended.
    int32_t Forward(const RouteLinkEntry* from) {
        const int32_t start = count;
        uint32_t total = 0;
        for (const RouteLinkEntry* e = RingNext(g, from); e != nullptr && count < max;
             e = RingNext(g, e)) {
            if (count > 0 && SameRingLink(out[count - 1], *e)) continue;
            RoadLinkInfo info;
            if (!Take(*e, &info)) break;
            out[count++] = RingRecord(*e, info);
            total += EntryFullLength(*e);
            if (reach != 0 && total >= reach) break;
        }
        return count - start;
    }
};

// Whether a link is among a node's node-link entries.
bool NodeJoinsLink(const RoadUnits& u, int32_t node, int32_t link) {
    RoadNodeInfo n;
    if (node < 1 || !ReadRoadNode(u, node, &n)) return false;
    for (int32_t k = 0; k < n.entryCount; ++k) {
        NodeLinkInfo e;
        if (ReadNodeEntry(u, n.firstEntry + k, &e) && e.link == link) return true;
    }
    return false;
}

// A layer-6 link's numbers and the end points of its shape, as GetRoadLinkInfo gives them.
bool ReadCellLink(const RoadView& v, int32_t link, LinkAttrInfo* attr, int32_t* ends) {
    if (!ReadLinkAttr(v.u, link, attr)) return false;
    const int32_t g = FindLinkGeometry(v.u, link);
    LinkShapeInfo s;
    return g > 0 && ReadShapeItem(v.u, LinkShapeRecordOf(v.u, g), &s) && s.pointCount > 0 &&
           ShapePoint(&v.v, v.u, s, 0, &ends[0], &ends[1]) &&
           ShapePoint(&v.v, v.u, s, s.pointCount - 1, &ends[2], &ends[3]);
}

// Map form: every link of the listed cells in the rectangle, with the cells its border nodes
// continue in; links away from the reference node are marked.
int32_t CollectAroundNode(const InsetMapForm& d, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                          int32_t cellCount, const uint32_t* cells, int32_t max,
                          SketchLinkRecord* out) {
    int32_t count = 0;
    for (int32_t c = 0; c < cellCount && count < max; ++c) {
        RoadView v;
        if (v.Open(int32_t(cells[c]), 6) != 0) break;
        const int32_t reference = cells[c] == d.cell ? d.node : 0;
        for (int32_t k = 1; k <= v.u.linkCount && count < max; ++k) {
            LinkAttrInfo attr;
            int32_t ends[4];
            if (!ReadCellLink(v, k, &attr, ends) ||
                !EndsMeetRect(ends[0], ends[1], ends[2], ends[3], x0, y0, x1, y1))
                continue;
            SketchLinkRecord r{};
            r.linkId = uint16_t(k);
            r.startNode = int16_t(attr.startNode);
            r.endNode = int16_t(attr.endNode);
            r.cellId = cells[c];
            bool whole = true;
            for (int32_t end = 0; end < 2 && whole; ++end) {
                RoadNodeInfo n;
                const int32_t node = end == 0 ? attr.startNode : attr.endNode;
                if (!ReadRoadNode(v.u, node, &n) || !n.border) continue;
                int32_t cell = -1, next = 0;
                if (!CrossBorder(v.u, node, &cell, &next)) {
                    whole = false;
                    break;
                }
                if (end == 0) {
                    r.flags |= SKETCH_START_CONTINUES;
                    r.startNeighbourCell = uint32_t(cell);
                    r.startNeighbourNode = uint16_t(next);
                } else {
                    r.flags |= SKETCH_END_CONTINUES;
                    r.endNeighbourCell = uint32_t(cell);
                    r.endNeighbourNode = uint16_t(next);
                }
            }
            if (!whole) continue;
            if (!NodeJoinsLink(v.u, reference, k)) r.flags |= SKETCH_NOT_JOINED;
            out[count++] = r;
        }
    }
    return count;
}

// Sketch form: the links of the rectangle joined to a node that a marked route link reaches.
int32_t CollectAtRouteNodes(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t cellCount,
                            const uint32_t* cells, int32_t ringCount, const SketchLinkRecord* ring,
                            int32_t max, SketchLinkRecord* out) {
    int32_t count = 0;
    for (int32_t c = 0; c < cellCount && count < max; ++c) {
        bool marked = false;
        for (int32_t i = 0; i < ringCount && !marked; ++i)
            marked = ring[i].cellId == cells[c] && (ring[i].flags & SKETCH_ON_ROUTE) != 0;
        if (!marked) continue;
        RoadView v;
        if (v.Open(int32_t(cells[c]), 6) != 0) break;
        for (int32_t k = 1; k <= v.u.linkCount && count < max; ++k) {
            LinkAttrInfo attr;
            int32_t ends[4];
            if (!ReadCellLink(v, k, &attr, ends) ||
                !EndsMeetRect(ends[0], ends[1], ends[2], ends[3], x0, y0, x1, y1))
                continue;
            bool joined = false;
            for (int32_t i = 0; i < ringCount && !joined; ++i) {
                const SketchLinkRecord& r = ring[i];
                if (r.cellId != cells[c] || (r.flags & SKETCH_ON_ROUTE) == 0) continue;
                const int16_t reached = (r.flags & SKETCH_DIRECTION) != 0 ? r.startNode : r.endNode;
                joined = NodeJoinsLink(v.u, reached, k);
            }
            if (!joined) continue;
            SketchLinkRecord r{};
            r.linkId = uint16_t(k);
            r.cellId = cells[c];
            out[count++] = r;
        }
    }
    return count;
}

// From A to B in whole degrees counter-clockwise from east, as the card's headings, measured on
// the ground (a map unit east is shorter than one north), so that the sketch, turned by
// 90 - heading, shows the route running up the panel; 90 when A and B are one point.
int32_t SketchHeading(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    if (ax == bx && ay == by) return 90;
    double mx = 0, my = 0;
    if (MetresPerUnit(ax, ay, &mx, &my) != 0 || mx <= 0 || my <= 0) mx = my = 1;
    // Centimetres stay inside 32 bits for any two points of a card.
    const double east = double(bx - ax) * mx * 100, north = double(by - ay) * my * 100;
    return AzimuthDeg(int32_t(std::lround(north)), int32_t(std::lround(east)));
}

} // namespace

int32_t RoadSvc_DescribeUpcomingManeuver(NavContext* nav, InsetManeuverDescription* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || out == nullptr) return -1;
    const int32_t mode = GetJunctionViewMode(nav);
    if ((mode & 1) != 0) {
        ManeuverRoadInfo next{};
        if (GetNextManeuverRoadInfo(nav, &next) != 0) return -1;
        InsetMapForm d{};
        d.form = 0;
        d.section = int16_t(next.section);
        d.record = int16_t(next.recordIndex);
        d.heading = int16_t(next.reverseHeading);
        // The picture turns the approach up at the manoeuvre: the heading from the node back
        // into the link, which on a bending link differs from its entry heading turned round.
        RoadLinkInfo info;
        if (GetRoadLinkInfo(next.cellId, int16_t(next.linkId), &info) == 0)
            d.heading = next.node == uint16_t(info.endNode) ? info.heading1 : info.heading0;
        d.node = int16_t(next.node);
        d.link = int16_t(next.linkId);
        d.x = next.x;
        d.y = next.y;
        d.cell = next.cellId;
        out->map = d;
        return 0;
    }
    if ((mode & 4) == 0) return -1;
    uint16_t first = 0, last = 0;
    if (GetGuidancePointRingSpan(nav, 0, &first, &last) != 0) return -1;
    const RouteLinkEntry* a = RingAt(g, int16_t(first));
    const RouteLinkEntry* b = first == last ? a : RingAt(g, int16_t(last));
    RoadLinkInfo ia, ib;
    if (a == nullptr || b == nullptr || GetRoadLinkInfo(a->cellId, EntryLink(*a), &ia) != 0 ||
        GetRoadLinkInfo(b->cellId, EntryLink(*b), &ib) != 0)
        return -1;
    const uint32_t da = EntryDirection(*a), db = EntryDirection(*b);
    InsetSketchForm d{};
    d.form = INSET_SKETCH_FORM;
    d.section = int16_t(EntrySection(*a));
    d.record = int16_t(EntryRecord(*a));
    d.direction = int16_t(da);
    d.firstNode = NodeReached(ia, da);
    d.lastNode = NodeReached(ib, db);
    d.firstLink = EntryLink(*a);
    d.lastLink = EntryLink(*b);
    d.firstCell = a->cellId;
    d.lastCell = b->cellId;
    // A: where the span's first link is entered; B: where its last link is left.
    d.ax = da == 0 ? ia.end0X : ia.end1X;
    d.ay = da == 0 ? ia.end0Y : ia.end1Y;
    d.bx = db == 0 ? ib.end1X : ib.end0X;
    d.by = db == 0 ? ib.end1Y : ib.end0Y;
    d.heading = int16_t(SketchHeading(d.ax, d.ay, d.bx, d.by));
    out->sketch = d;
    return 0;
}

int32_t RoadSvc_LocateOnRing(NavContext* nav, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             const InsetManeuverDescription* desc, int32_t max,
                             SketchLinkRecord* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || desc == nullptr || out == nullptr || max < 1) return 0;
    RoadLinkInfo info;
    if (desc->form == 0) {
        const InsetMapForm& d = desc->map;
        const RouteLinkEntry* at = FindDescribedEntry(g, d.cell, d.link, d.node, &info);
        if (at == nullptr) return 0;
        RingWalk walk{g, out, max, 0, SKETCH_RING_REACH_M, nullptr};
        walk.Backward(at);
        walk.Forward(at);
        return walk.count;
    }
    if (desc->form != INSET_SKETCH_FORM) return 0;
    const InsetSketchForm& d = desc->sketch;
    const RouteLinkEntry* at =
        FindDescribedEntry(g, d.firstCell, int16_t(d.firstLink), d.firstNode, &info);
    if (at == nullptr) return 0;
    const int32_t rect[4] = {x0, y0, x1, y1};
    RingWalk walk{g, out, max, 0, 0, rect};
    walk.Backward(at);
    // Behind the span, all but the farthest record and the span's first link are on the route.
    if (walk.count > 3)
        for (int32_t i = 1; i <= walk.count - 2; ++i)
            out[i].flags |= SKETCH_ON_ROUTE;
    const int32_t behind = walk.count;
    const int32_t ahead = walk.Forward(at);
    const bool oneLink = d.firstCell == d.lastCell && d.firstLink == d.lastLink;
    const int32_t marked = oneLink && ahead >= 2 ? ahead - 1 : ahead;
    for (int32_t i = 0; i < marked; ++i)
        out[behind + i].flags |= SKETCH_ON_ROUTE;
    return walk.count;
}

int32_t RoadSvc_CollectLinks(NavContext* nav, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                             const InsetManeuverDescription* desc, int32_t cellCount,
                             const uint32_t* cells, int32_t ringCount, const SketchLinkRecord* ring,
                             int32_t max, SketchLinkRecord* out) {
    if (GuidanceOf(nav) == nullptr || desc == nullptr || out == nullptr || max < 1 ||
        cellCount < 1 || cells == nullptr)
        return 0;
    if (desc->form == 0)
        return CollectAroundNode(desc->map, x0, y0, x1, y1, cellCount, cells, max, out);
    if (desc->form != INSET_SKETCH_FORM || ring == nullptr || ringCount < 1) return 0;
    return CollectAtRouteNodes(x0, y0, x1, y1, cellCount, cells, ringCount, ring, max, out);
}

void InstallRoadServiceTable(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    InstallRoadServices(nav, g != nullptr ? &g->expansionCache : nullptr);
    if (nav == nullptr) return;
    SetRoadService(nav, ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER, RoadSvc_DescribeUpcomingManeuver);
    SetRoadService(nav, ROAD_SVC_LOCATE_ON_RING, RoadSvc_LocateOnRing);
    SetRoadService(nav, ROAD_SVC_COLLECT_LINKS, RoadSvc_CollectLinks);
}

void UninstallRoadServiceTable(NavContext* nav) {
    UninstallRoadServices(nav);
    if (nav == nullptr) return;
    for (RoadServiceSlot slot :
         {ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER, ROAD_SVC_LOCATE_ON_RING, ROAD_SVC_COLLECT_LINKS})
        nav->roadServices.slots[slot] = nullptr;
}
