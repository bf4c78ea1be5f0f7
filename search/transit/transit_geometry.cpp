/*
 * Builds polylines from the open city's link shapes and collects the stations around a point. For
 * a line, the whole course is read as links turned into travel order, the links between the two
 * nodes are appended to one point list that shares its joints, and the list may then be trimmed to
 * the feet of two positions. The loop variant picks its links by index, so it can run past the end
 * of the course. Nothing is kept between calls.
 */
#include "search/transit/transit_geometry.h"

#include "mapdb/geom_double.h"
#include "search/transit/transit_text.h"

#include <algorithm>
#include <cstring>

namespace {

struct TravelLink {
    LinkRecord record;
    uint16_t direction;
    uint16_t from, to; // nodes in travel order
};

// links must hold TRANSIT_MAX_LINKS entries. One unreadable link gives 0 for the whole line, so
// the callers below never work on a course with a gap.
int32_t ReadCourse(TransitContext* c, uint32_t line, TravelLink* links) {
    TransitLinkRef refs[TRANSIT_MAX_LINKS];
    int32_t n = 0;
    if (TransitReadLinkRefs(c, line, refs, &n, nullptr) != 0) return 0;
    for (int32_t i = 0; i < n; ++i) {
        TravelLink& t = links[i];
        if (TransitReadLink(c, refs[i].link, &t.record) != 0) return 0;
        t.direction = refs[i].direction;
        // A non-zero direction follows the stored order, node0 to node1; direction 0 swaps the
        // ends, so a link stored as 7 to 9 is travelled from 9 to 7.
        t.from = t.direction != 0 ? t.record.node0 : t.record.node1;
        t.to = t.direction != 0 ? t.record.node1 : t.record.node0;
    }
    return n;
}

// Appends the link's points after *n, sharing the joint with the previous link.
void AppendLink(TransitContext* c, const TravelLink& t, GeoPoint* out, int32_t capacity,
                int32_t* n) {
    GeoPoint points[512];
    int32_t count = 0;
    if (TransitReadShapePoints(c, &t.record, &points[0].x, 512, &count) != 0) return;
    if (t.direction == 0) std::reverse(points, points + count);
    // Once out holds points, the link's first point is skipped because it repeats the joint: a
    // 4-point link adds 4 points to an empty list and 3 to any other.
    for (int32_t i = (*n > 0 ? 1 : 0); i < count && *n < capacity; ++i)
        out[(*n)++] = points[i];
}

// Trims the list in place to run from the foot of the first position to the foot of the second.
// With s1 = 1 and s2 = 3, vertices 2 and 3 survive between the feet, 4 points in all; with s1 = s2
// only the feet remain. A second foot on an earlier segment gives 0.
int32_t Cut(GeoPoint* out, int32_t n, int32_t capacity, int32_t fromX, int32_t fromY, int32_t toX,
            int32_t toY) {
    GeoPoint f1{}, f2{};
    int32_t s1 = -1, s2 = -1;
    if (NearestPointOnPolyline(n, out, GeoPoint{fromX, fromY}, &f1, &s1) != 0 ||
        NearestPointOnPolyline(n, out, GeoPoint{toX, toY}, &f2, &s2) != 0)
        return 0;
    if (s1 < 0 || s1 > s2 || s2 - s1 + 2 > capacity) return 0;
    std::memmove(out + 1, out + s1 + 1, size_t(s2 - s1) * sizeof *out);
    out[0] = f1;
    out[s2 - s1 + 1] = f2;
    return s2 - s1 + 2;
}

} // namespace

int32_t TransitFindStationsNear(int32_t x, int32_t y, int32_t radiusMetres,
                                const char16_t* nameFilter, NamedStationDetail* out,
                                int32_t capacity, int16_t kindFilter) {
    const TransitCityUse use;
    TransitContext* c = GetTransitContext();
    if (use.city == nullptr) return TRANSIT_ERR_NOT_OPEN;
    int64_t radius = std::min(radiusMetres, TRANSIT_NEAR_RADIUS_MAX);
    if (out == nullptr || capacity < 1) return 0;
    capacity = std::min(capacity, TRANSIT_NEAR_MAX);
    int32_t ux = 0, uy = 0;
    if (UnitsPerMetre(x, y, &ux, &uy) != 0 || ux <= 0 || uy <= 0) return 0;
    // Half the side of a square in map units, taken from the larger axis scale so that the square
    // encloses the radius on both axes. It rejects far stations before the divisions below.
    int64_t d = std::max(int64_t(ux) * radius, int64_t(uy) * radius);
    uint16_t kept[TRANSIT_NEAR_MAX];
    int64_t distance[TRANSIT_NEAR_MAX];
    int32_t n = 0;
    for (int32_t i = 0; i < std::max<int32_t>(c->header.stationCount, 0); ++i) {
        int32_t sx = 0, sy = 0;
        int16_t kind = 0;
        if (TransitReadStationPosition(c, uint32_t(i), &sx, &sy) != 0) break;
        if (TransitReadStationKind(c, uint32_t(i), &kind) != 0) break;
        // A hidden station would fail its detail below: it is left out of the walk instead.
        if ((kindFilter != 0 && kind != kindFilter) || TransitHidden(c, kind)) continue;
        if (!(sx > x - d && sx < x + d && sy > y - d && sy < y + d)) continue;
        // Each axis has its own scale, so the offsets first become whole metres, cut toward zero:
        // at 90 units a metre an offset of 200 counts as 2.
        int64_t mx = (int64_t(sx) - x) / ux, my = (int64_t(sy) - y) / uy;
        int64_t d2 = mx * mx + my * my;
        if (d2 > radius * radius) continue;
        if (nameFilter != nullptr && nameFilter[0] != 0) {
            char16_t name[32] = {};
            TransitGetStationName(uint32_t(i), name, sizeof name);
            if (FindSubstring(nameFilter, name, StrLenW16(name), 0) < 0) continue;
        }
        if (n < TRANSIT_NEAR_MAX) {
            int32_t k = n++;
            while (k > 0 && distance[k - 1] > d2) {
                kept[k] = kept[k - 1];
                distance[k] = distance[k - 1];
                --k;
            }
            kept[k] = uint16_t(i);
            distance[k] = d2;
        } else {
            for (int32_t k = 0; k < n; ++k)
                if (distance[k] > d2) {
                    kept[k] = uint16_t(i);
                    distance[k] = d2;
                    break;
                }
        }
    }
    int32_t written = 0;
    for (int32_t k = 0; k < n && written < capacity; ++k) {
        int32_t rc = TransitGetStationDetail(kept[k], &out[written].detail);
        if (rc != 0) return rc;
        ++written;
    }
    return written;
}

int32_t TransitGetLinkShape(TransitLinkRef ref, GeoPoint* out, int32_t capacity) {
    const TransitCityUse use;
    TransitContext* c = GetTransitContext();
    LinkRecord link{};
    if (use.city == nullptr || out == nullptr || capacity < 1 ||
        TransitReadLink(c, ref.link, &link) != 0)
        return 0;
    int32_t n = 0;
    if (TransitReadShapePoints(c, &link, &out[0].x, capacity, &n) != 0) return 0;
    if (ref.direction == 0) std::reverse(out, out + n);
    return n;
}

int32_t TransitGetLineShapeBetween(uint32_t line, uint16_t fromNode, uint16_t toNode, int32_t fromX,
                                   int32_t fromY, int32_t toX, int32_t toY, int32_t cut,
                                   GeoPoint* out, int32_t capacity) {
    const TransitCityUse use;
    TransitContext* c = GetTransitContext();
    if (use.city == nullptr || out == nullptr || capacity < 1) return 0;
    TravelLink links[TRANSIT_MAX_LINKS];
    int32_t count = ReadCourse(c, line, links);
    bool started = false, ended = false;
    int32_t n = 0;
    for (int32_t i = 0; i < count && !ended && n < capacity; ++i) {
        if (!started && links[i].from == fromNode) started = true;
        if (!started) continue;
        AppendLink(c, links[i], out, capacity, &n);
        // The arrival is tested on the link just added, so a ride over a single link ends at once.
        // Running out of room before the arriving link leaves ended false and gives 0.
        ended = links[i].to == toNode;
    }
    if (!started || !ended) return 0;
    return cut ? Cut(out, n, capacity, fromX, fromY, toX, toY) : n;
}

int32_t TransitGetLoopLineShapeBetween(uint32_t line, uint16_t fromNode, uint16_t toNode,
                                       int32_t fromX, int32_t fromY, int32_t toX, int32_t toY,
                                       int32_t cut, GeoPoint* out, int32_t capacity) {
    const TransitCityUse use;
    TransitContext* c = GetTransitContext();
    if (use.city == nullptr || out == nullptr || capacity < 1) return 0;
    TravelLink links[TRANSIT_MAX_LINKS];
    int32_t count = ReadCourse(c, line, links);
    if (count < 1) return 0;
    // A line whose last link returns to the first link's starting node is a loop. Only there may
    // both nodes be equal, which means a full round.
    bool loop = links[0].from == links[count - 1].to;
    if (fromNode == toNode && !loop) return 0;
    int32_t leave = -1, arrive = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (leave < 0 && links[i].from == fromNode) leave = i;
        if (arrive < 0 && links[i].to == toNode) arrive = i;
    }
    if (leave < 0 || arrive < 0 || (!loop && arrive < leave)) return 0;
    if (cut) {
        if (leave > 0) --leave;
        if (arrive < count - 1) ++arrive;
    }
    int32_t n = 0;
    // Past its end the course goes on from link 0: of 6 links, leave 4 and arrive 1 give 6 - 4 + 1
    // + 1 = 4 steps, over links 4, 5, 0 and 1.
    int32_t steps = arrive >= leave ? arrive - leave + 1 : count - leave + arrive + 1;
    for (int32_t k = 0; k < steps && n < capacity; ++k)
        AppendLink(c, links[(leave + k) % count], out, capacity, &n);
    return cut ? Cut(out, n, capacity, fromX, fromY, toX, toY) : n;
}
