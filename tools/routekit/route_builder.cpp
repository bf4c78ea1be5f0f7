/*
 * Builds planned routes straight from the road links of the map, without running a planner. Links
 * come in either by tracing a street name around a point or from a given list of cell and link
 * numbers, and are copied into local Link values. The chain is then given driving directions by
 * matching node positions, and written out as sections, link records and shapes that share one
 * order. The builders touch the caller's route after the chain has been found and oriented, so a
 * returned error leaves its previous contents in place. KitRoute::Head() comes last, as it points
 * into the filled vectors.
 */
#include "tools/routekit/route_builder.h"

#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_records.h"
#include "mapdb/road_search.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int32_t kTraceReach = 150000; // map units around the point (some 4 km)
constexpr int32_t kBeside = 60;         // the requested points lie this far off the road

// A link copied out of its cell, so it can be used after the RoadView that read it is gone. The
// shape is a flat list x0, y0, x1, y1, ... running from start to end, so point i sits at 2 * i and
// the point count is half the size.
struct Link {
    uint32_t cell = 0;
    uint16_t link = 0;
    int32_t startNode = 0, endNode = 0;
    GeoPoint start{}, end{};
    int32_t lengthM = 0, entriesAtStart = 0, entriesAtEnd = 0, kind = 0;
    std::vector<int32_t> shape;
};

// Links are joined by exact node position. Node numbers are read within one cell, so they cannot
// tell whether links of two different cells meet.
bool Same(GeoPoint a, GeoPoint b) {
    return a.x == b.x && a.y == b.y;
}

// Points are appended to out->shape, so out must be a fresh Link. A false return can leave it
// partly filled. Success guarantees at least two shape points, which Beside and the segment
// numbers rely on.
bool ReadLink(uint32_t cell, uint16_t link, Link* out) {
    RoadView v;
    if (v.Open(int32_t(cell), 6) != 0) return false;
    LinkAttrInfo attr{};
    TopologyLinkInfo topo{};
    LinkShapeInfo shape{};
    RoadNodeInfo a{}, b{};
    if (!ReadLinkAttr(v.u, link, &attr) || !ReadTopologyLink(v.u, link, &topo) ||
        !ReadLinkShape(v.u, link, &shape) || !ReadRoadNode(v.u, attr.startNode, &a) ||
        !ReadRoadNode(v.u, attr.endNode, &b))
        return false;
    out->cell = cell;
    out->link = link;
    out->startNode = attr.startNode;
    out->endNode = attr.endNode;
    out->start = GeoPoint{a.x, a.y};
    out->end = GeoPoint{b.x, b.y};
    out->lengthM = topo.lengthM;
    out->kind = topo.kind;
    out->entriesAtStart = a.entryCount;
    out->entriesAtEnd = b.entryCount;
    for (int32_t i = 0; i < shape.pointCount; ++i) {
        int32_t x = 0, y = 0;
        if (!ShapePoint(&v.v, v.u, shape, i, &x, &y)) return false;
        out->shape.push_back(x);
        out->shape.push_back(y);
    }
    return shape.pointCount >= 2;
}

// Appends the links in the order the tracer returns them, which the builders take as the order
// along the street. An empty string means success; after a failed read, out may already hold the
// links before it.
std::string Trace(const char16_t* name, int32_t x, int32_t y, std::vector<Link>* out,
                  int32_t reach = kTraceReach) {
    std::vector<LinkRef> refs(4096);
    // Goes in as the room in refs and comes back as the number of links found.
    int32_t count = int32_t(refs.size());
    if (TraceNamedRoad(x, y, name, x - reach, y - reach, x + reach, y + reach, &count,
                       refs.data()) != 0 ||
        count < 1)
        return "no street of that name near the point";
    for (int32_t i = 0; i < count; ++i) {
        Link l;
        if (!ReadLink(refs[size_t(i)].cell, refs[size_t(i)].link, &l))
            return "a link of the street cannot be read";
        out->push_back(std::move(l));
    }
    return "";
}

// Directions of a chain of links that ends at `last` (the driving end of its last link): each
// link is driven towards the node it shares with the next one.
bool Orient(const std::vector<Link>& chain, GeoPoint last, std::vector<uint8_t>* dirs) {
    // Walks backwards because the end is what is known: the node a link starts from is where the
    // one before it must end. For links A-B and C-B with last = C, the second gets 1 (driven B to
    // C), then the first gets 0 (A to B).
    dirs->assign(chain.size(), 0);
    GeoPoint at = last;
    for (size_t i = chain.size(); i-- > 0;) {
        const Link& l = chain[i];
        if (Same(l.end, at)) {
            (*dirs)[i] = 0;
            at = l.start;
        } else if (Same(l.start, at)) {
            (*dirs)[i] = 1;
            at = l.end;
        } else {
            return false;
        }
    }
    return true;
}

// The far end of a chain driven away from `first`.
bool FarEnd(const std::vector<Link>& chain, GeoPoint first, GeoPoint* last) {
    // Follows the links forwards, leaving each by the node opposite the one it was entered at.
    // *last is written only when the whole chain connects, so a failed try keeps the earlier
    // value.
    GeoPoint at = first;
    for (const Link& l : chain) {
        if (Same(l.start, at))
            at = l.end;
        else if (Same(l.end, at))
            at = l.start;
        else
            return false;
    }
    *last = at;
    return true;
}

// A point beside the middle of the link's middle segment and its foot on the shape.
void Beside(const Link& l, GeoPoint* requested, GeoPoint* foot, int32_t* segment) {
    const size_t n = l.shape.size() / 2;
    // With n points there are n - 1 segments, and this takes the lower middle one: 2 points give
    // segment 0, 5 points give segment 1. Fewer than two points would wrap the unsigned
    // subtraction.
    const size_t s = (n - 2) / 2;
    const int32_t ax = l.shape[2 * s], ay = l.shape[2 * s + 1];
    const int32_t bx = l.shape[2 * s + 2], by = l.shape[2 * s + 3];
    const int32_t dx = bx - ax, dy = by - ay;
    // The floor of 1 avoids dividing by zero when the two points coincide. The offset is the
    // segment turned a quarter and scaled to kBeside: from (0, 0) to (300, 400), length 500, it is
    // (-48, 36), so the requested point is (102, 236).
    const double len = std::max(1.0, DistanceD(ax, ay, bx, by));
    *requested = GeoPoint{(ax + bx) / 2 + int32_t(-dy * kBeside / len),
                          (ay + by) / 2 + int32_t(dx * kBeside / len)};
    // The foot is searched on the whole shape, so on a winding link it may fall on a segment other
    // than s. Callers must use the segment returned here. The cast relies on GeoPoint being laid
    // out as an x, y pair like the flat list.
    NearestPointOnPolyline(int32_t(n), reinterpret_cast<const GeoPoint*>(l.shape.data()),
                           *requested, foot, segment);
}

// Packs a link as driven: the end node, its entry count and its position are those of the node
// driven to, so they swap with dir.
RouteLinkRecord Record(const Link& l, uint8_t dir) {
    RouteLinkRecord r{};
    r.link = l.link;
    r.endNode = uint16_t(dir != 0 ? l.startNode : l.endNode);
    const int32_t entries = dir != 0 ? l.entriesAtStart : l.entriesAtEnd;
    // Entries take the low 5 bits and the length the 19 bits above them, with a zero length raised
    // to 1. For 3 entries and 120 m the word is 3 + 120 * 32 = 3843.
    r.lengthWord = uint32_t(entries & 31) | (uint32_t(std::max(l.lengthM, 1)) & 0x7FFFFu) << 5;
    // Direction goes to bit 16, bit 19 is set on every record, and the kind fills bits 23 to 26.
    // Direction 1 with kind 4 gives 0x02090000.
    r.flags = uint32_t(dir) << 16 | 1u << 19 | (uint32_t(l.kind) & 15u) << 23;
    const GeoPoint end = dir != 0 ? l.start : l.end;
    r.x = end.x;
    r.y = end.y;
    r.cell = l.cell;
    return r;
}

} // namespace

PlannedRoute* KitRoute::Head() {
    // Rebuilt from scratch on each call. The pointers lead into this object's vectors and its own
    // sectionList, so call it again after the vectors change or the KitRoute is copied or moved.
    head = PlannedRoute{};
    head.present = 1;
    head.list = &head.sectionList;
    head.links = links.data();
    head.sectionList.count = uint32_t(sections.size());
    head.sectionList.criterion = 1;
    head.sectionList.sections = sections.data();
    head.sectionList.links = links.data();
    // Both counts are narrowed to 16 bits and linkCount is signed, so a route must stay within
    // 32767 links.
    head.linkCapacity = uint16_t(links.size());
    head.linkCount = int16_t(links.size());
    return &head;
}

std::string BuildStreetRoute(const char16_t* first, const char16_t* second, int32_t x, int32_t y,
                             KitRoute* route) {
    std::vector<Link> a, b;
    std::string error = Trace(first, x, y, &a);
    if (error.empty()) error = Trace(second, x, y, &b);
    if (!error.empty()) return error;
    // The junction: the first node along the first street (not its first link's) that the
    // second street passes, with links of the second street going on beyond it.
    for (size_t ia = 1; ia < a.size(); ++ia) {
        // Either end of the link may be the junction; Orient below drops the one that would drive
        // the link backwards along the street.
        for (const GeoPoint p : {a[ia].start, a[ia].end}) {
            for (size_t ib = 0; ib < b.size(); ++ib) {
                if (!Same(b[ib].start, p) && !Same(b[ib].end, p)) continue;
                std::vector<Link> leg1(a.begin(), a.begin() + long(ia) + 1);
                std::vector<uint8_t> dir1, dir2;
                // With a[0] = A-B and a[1] = B-C, p = B would drive a[1] from C to B and ask a[0]
                // to end at C, which it does not touch, so p = C is the one that passes.
                if (!Orient(leg1, p, &dir1)) continue;
                // Away from the junction: forward from ib when b[ib] leads on to b[ib + 1].
                std::vector<Link> after(b.begin() + long(ib), b.end());
                // Includes ib as well and is reversed, so that it too begins with the link at the
                // junction.
                std::vector<Link> before(b.begin(), b.begin() + long(ib) + 1);
                std::reverse(before.begin(), before.end());
                std::vector<Link> leg2;
                GeoPoint far{};
                // The whole remainder of the street must run on from p, and with at least two
                // links. Otherwise the other way along the street is tried.
                if (after.size() >= 2 && FarEnd(after, p, &far))
                    leg2 = after;
                else if (before.size() >= 2 && FarEnd(before, p, &far))
                    leg2 = before;
                // Orient needs the leg's end, which is why FarEnd had to find far first.
                if (leg2.empty() || !Orient(leg2, far, &dir2)) continue;

                route->sections.assign(2, RouteSection{});
                route->links.clear();
                route->shapes.clear();
                const std::vector<Link>* legs[2] = {&leg1, &leg2};
                const std::vector<uint8_t>* dirs[2] = {&dir1, &dir2};
                for (int32_t s = 0; s < 2; ++s) {
                    RouteSection& sec = route->sections[size_t(s)];
                    // Both legs share one link buffer: after a first leg of 3 links, the second
                    // starts at index 3.
                    sec.firstLink = uint32_t(route->links.size());
                    // The leg's link count is stored from bit 18 up, so 3 links give 0xC0000.
                    sec.marks = uint32_t(legs[s]->size()) << 18;
                    for (size_t k = 0; k < legs[s]->size(); ++k) {
                        const Link& l = (*legs[s])[k];
                        const uint8_t d = (*dirs[s])[k];
                        route->links.push_back(Record(l, d));
                        route->shapes.push_back(KitRouteLink{l.cell, l.link, d, l.shape});
                    }
                    const Link& head = legs[s]->front();
                    const Link& tail = legs[s]->back();
                    GeoPoint requested{}, foot{};
                    int32_t segment = 0;
                    if (s == 0) {
                        Beside(head, &requested, &foot, &segment);
                        sec.startX = requested.x;
                        sec.startY = requested.y;
                        sec.firstPointX = foot.x;
                        sec.firstPointY = foot.y;
                        sec.firstSegment = segment;
                        sec.endX = sec.lastPointX = p.x;
                        sec.endY = sec.lastPointY = p.y;
                        // Segments are numbered in shape order, not driving order. On a 5-point
                        // shape the junction is reached on segment 3 when driven forwards and on
                        // segment 0 when driven against the shape.
                        sec.lastSegment = dir1.back() != 0 ? 0 : int32_t(tail.shape.size() / 2) - 2;
                        sec.endFlag = 1;
                    } else {
                        sec.startX = sec.firstPointX = p.x;
                        sec.startY = sec.firstPointY = p.y;
                        sec.firstSegment =
                            dir2.front() != 0 ? int32_t(head.shape.size() / 2) - 2 : 0;
                        sec.startFlag = 1;
                        Beside(tail, &requested, &foot, &segment);
                        sec.endX = requested.x;
                        sec.endY = requested.y;
                        sec.lastPointX = foot.x;
                        sec.lastPointY = foot.y;
                        sec.lastSegment = segment;
                    }
                    // The node the first link is driven from. For the first leg it lies behind the
                    // foot where the route begins; for the second it is the junction itself.
                    const GeoPoint node = (*dirs[s])[0] != 0 ? head.end : head.start;
                    sec.startNodeX = node.x;
                    sec.startNodeY = node.y;
                }
                return "";
            }
        }
    }
    return "the two streets do not meet";
}

std::string BuildNamedRoadRoute(const char16_t* name, int32_t x, int32_t y, int32_t reach,
                                KitRoute* route) {
    std::vector<Link> chain;
    std::string error = Trace(name, x, y, &chain, reach);
    if (!error.empty()) return error;
    if (chain.size() < 2) return "the street has a single link";
    // The longest prefix of the traced links that runs on as a chain from either end of the
    // first link.
    std::vector<Link> leg;
    GeoPoint far{};
    for (const GeoPoint start : {chain[0].start, chain[0].end}) {
        // Tries the full length first and drops links from the end until the rest connects: if the
        // fourth of 5 links does not touch the third, n = 3 is taken. Stopping once leg is filled
        // keeps far the end of that very prefix. The other end of the first link is tried only
        // when this one yields no chain of two.
        for (size_t n = chain.size(); n >= 2 && leg.empty(); --n) {
            std::vector<Link> prefix(chain.begin(), chain.begin() + long(n));
            if (FarEnd(prefix, start, &far)) leg = std::move(prefix);
        }
        if (!leg.empty()) break;
    }
    std::vector<uint8_t> dirs;
    if (leg.empty() || !Orient(leg, far, &dirs)) return "the street's links do not run on";
    route->sections.assign(1, RouteSection{});
    route->links.clear();
    route->shapes.clear();
    RouteSection& sec = route->sections[0];
    sec.marks = uint32_t(leg.size()) << 18;
    for (size_t k = 0; k < leg.size(); ++k) {
        route->links.push_back(Record(leg[k], dirs[k]));
        route->shapes.push_back(KitRouteLink{leg[k].cell, leg[k].link, dirs[k], leg[k].shape});
    }
    const Link& head = leg.front();
    const Link& tail = leg.back();
    const GeoPoint start = dirs.front() != 0 ? head.end : head.start;
    // This leg begins and ends on nodes, so the requested point, the point on the road and the
    // node are one position.
    sec.startX = sec.firstPointX = sec.startNodeX = start.x;
    sec.startY = sec.firstPointY = sec.startNodeY = start.y;
    sec.firstSegment = dirs.front() != 0 ? int32_t(head.shape.size() / 2) - 2 : 0;
    sec.startFlag = 1;
    sec.endX = sec.lastPointX = far.x;
    sec.endY = sec.lastPointY = far.y;
    sec.lastSegment = dirs.back() != 0 ? 0 : int32_t(tail.shape.size() / 2) - 2;
    sec.endFlag = 1;
    return "";
}

std::string BuildLinkRoute(const std::vector<KitLinkRef>& refs, KitRoute* route) {
    if (refs.size() < 2) return "a leg needs two links";
    std::vector<Link> leg(refs.size());
    for (size_t k = 0; k < refs.size(); ++k)
        if (!ReadLink(refs[k].cell, refs[k].link, &leg[k])) return "a link cannot be read";
    auto shares = [](const Link& l, GeoPoint p) { return Same(l.start, p) || Same(l.end, p); };
    // The node each link is driven to; the last one away from the node it comes from.
    std::vector<uint8_t> dirs(leg.size());
    // The end node is tested first, so it wins when the next link touches both nodes, as when the
    // same link is driven again straight back.
    for (size_t k = 0; k + 1 < leg.size(); ++k) {
        if (shares(leg[k + 1], leg[k].end))
            dirs[k] = 0;
        else if (shares(leg[k + 1], leg[k].start))
            dirs[k] = 1;
        else
            return "two links in a row do not meet";
    }
    const Link& before = leg[leg.size() - 2];
    const GeoPoint into = dirs[leg.size() - 2] != 0 ? before.start : before.end;
    // The last link has no successor to aim at, so it is driven away from the node the one before
    // it arrives at.
    dirs.back() = Same(leg.back().start, into) ? 0 : 1;
    // Meeting in pairs is not enough. For A-B, B-C, B-D the middle link is aimed back at B and so
    // would start at C, while the first arrives at B; this check rejects such a list.
    for (size_t k = 1; k < leg.size(); ++k) {
        const GeoPoint to = dirs[k - 1] != 0 ? leg[k - 1].start : leg[k - 1].end;
        const GeoPoint from = dirs[k] != 0 ? leg[k].end : leg[k].start;
        if (!Same(to, from)) return "the links do not run on";
    }
    route->sections.assign(1, RouteSection{});
    route->links.clear();
    route->shapes.clear();
    RouteSection& sec = route->sections[0];
    sec.marks = uint32_t(leg.size()) << 18;
    for (size_t k = 0; k < leg.size(); ++k) {
        route->links.push_back(Record(leg[k], dirs[k]));
        route->shapes.push_back(KitRouteLink{leg[k].cell, leg[k].link, dirs[k], leg[k].shape});
    }
    const Link& head = leg.front();
    const GeoPoint start = dirs.front() != 0 ? head.end : head.start;
    sec.startX = sec.firstPointX = sec.startNodeX = start.x;
    sec.startY = sec.firstPointY = sec.startNodeY = start.y;
    sec.firstSegment = dirs.front() != 0 ? int32_t(head.shape.size() / 2) - 2 : 0;
    sec.startFlag = 1;
    GeoPoint requested{}, foot{};
    int32_t segment = 0;
    Beside(leg.back(), &requested, &foot, &segment);
    sec.endX = requested.x;
    sec.endY = requested.y;
    sec.lastPointX = foot.x;
    sec.lastPointY = foot.y;
    sec.lastSegment = segment;
    // The metres the leg covers of its first and last links, as the planner gives them.
    const std::vector<int32_t>& ts = leg.back().shape;
    double toFoot = 0, total = 0;
    for (size_t i = 2; i < ts.size(); i += 2) {
        const double d = DistanceMetres(ts[i - 2], ts[i - 1], ts[i], ts[i + 1]);
        // i / 2 - 1 is the segment being measured, so this adds the whole segments before the one
        // holding the foot; the part within that segment is added after the loop.
        if (int32_t(i / 2) <= segment) toFoot += d;
        total += d;
    }
    toFoot += DistanceMetres(ts[2 * size_t(segment)], ts[2 * size_t(segment) + 1], foot.x, foot.y);
    // The leg starts at a node, so it covers the first link whole, with the same minimum of 1 as
    // in Record.
    sec.firstMetres = std::max(head.lengthM, 1);
    // toFoot is measured from the shape's start, so a link driven against its shape covers the
    // rest. With segments of 50, 80 and 70 m and the foot 30 m into the second, that is 80 m
    // forwards or 120 m backwards.
    sec.lastMetres = int32_t(std::lround(dirs.back() != 0 ? total - toFoot : toFoot));
    return "";
}
