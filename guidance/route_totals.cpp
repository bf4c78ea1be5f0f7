/*
 * Measures the planned route from its section list and finds where a base link lies on its
 * records. The two totals functions store their results in the guidance context: one sums the
 * whole route, the other extends the ring's own sums section by section, so the ring must be
 * current before it runs. The two locating functions follow a record link by link through
 * NextBaseLinkOfRecord, whose far node is the start of the next step, and give up after 256 steps.
 * Their outputs may be partly written on failure, so only a zero return makes them valid.
 */
#include "guidance/route_totals.h"

#include "core/navcontext.h"
#include "guidance/guidance_context.h"
#include "guidance/junction_links.h"
#include "guidance/route_ring.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"

#include <cstring>

namespace {

// The time sits in the low 16 bits of flags, so one record can hold at most 65535.
uint32_t RecordTime(const RouteLinkRecord& r) {
    return r.flags & 0xFFFFu;
}
bool Usable(const RouteLinkRecord* r) {
    return r != nullptr && r->lengthWord >= 32;
}
// time(r) x metres / length(r), unsigned.
uint32_t TimeShare(const RouteLinkRecord& r, uint32_t metres) {
    // The product is taken in 64 bits because a 16-bit time multiplied by a long distance can pass
    // 32 bits, and the division drops the fraction. With time 90 and length 600, 200 metres get
    // 30. A zero length yields 0 instead of a division by zero.
    const uint32_t length = RouteRecordLength(r);
    return length == 0 ? 0 : uint32_t(uint64_t(RecordTime(r)) * metres / length);
}

// The shape of a link, freed on leaving.

int32_t Rounded(double metres) {
    // Adding a half before the cast rounds to the nearest metre (12.6 gives 13); this works
    // because distances are not negative.
    return int32_t(metres + 0.5);
}

} // namespace

// Each section counts its first metres, the full records between its ends and its last metres.
// Without a section list both totals are stored as 0.
void ComputeRouteTotals(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return;
    const RouteSectionList* list = PlannedSections(nav);
    uint32_t d = 0, t = 0;
    for (uint32_t s = 0; list != nullptr && s < list->count; ++s) {
        const RouteSection& section = list->sections[s];
        const uint32_t n = RouteSectionLinkCount(section);
        const RouteLinkRecord* r0 = RouteRecordAt(list, s, 0);
        const RouteLinkRecord* rl = n > 0 ? RouteRecordAt(list, s, n - 1) : nullptr;
        // One section with an unusable end record voids the whole sum, so a partial total is not
        // stored as if it were complete.
        if (!Usable(r0) || !Usable(rl)) {
            d = t = 0;
            break;
        }
        d += uint32_t(section.firstMetres);
        t += TimeShare(*r0, uint32_t(section.firstMetres));
        for (uint32_t k = 1; k + 1 < n; ++k) {
            const RouteLinkRecord* r = RouteRecordAt(list, s, k);
            d += RouteRecordLength(*r);
            t += RecordTime(*r);
        }
        d += uint32_t(section.lastMetres);
        t += TimeShare(*rl, uint32_t(section.lastMetres));
        // Start and end on one link: the link was counted from both ends.
        if (n == 1) {
            // On a 500 m link with 300 m from the start to its end and 400 m from its beginning to
            // the destination, 300 + 400 - 500 leaves the 200 m really driven.
            d -= RouteRecordLength(*r0);
            t -= RecordTime(*r0);
        }
    }
    g->remainingDistance = d;
    g->remainingTime = t;
}

// Slots hold running totals, not single section lengths, so slot k builds on slot k - 1 and
// sections must be handled in order. With 1200 in the previous slot, 80 first metres, 300 between
// and 50 last metres, the slot becomes 1630. Slots before the section of the ring's last entry are
// left as they were.
void ComputeSectionTotals(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    const RouteSectionList* list = PlannedSections(nav);
    if (g == nullptr || list == nullptr || g->sectionLength == nullptr) return;
    const RouteLinkEntry* z = RingLast(g);
    if (z == nullptr) return;
    const uint32_t s = EntrySection(*z), r = EntryRecord(*z);
    const RouteLinkRecord* R = RouteRecordAt(list, s, r);
    if (!Usable(R)) return;
    uint32_t* length = g->sectionLength;
    uint32_t* time = g->sectionTime;
    length[s] = g->ring.upcomingLength + g->ring.untaken;
    time[s] = g->ring.upcomingTime + TimeShare(*R, g->ring.untaken);
    const uint32_t last = RouteSectionLinkCount(list->sections[s]) - 1;
    // Once the ring has reached the last record of the last section, the sums just stored are
    // already final.
    if ((s + 1 == list->count && r + 1 > last) || s >= list->count) return;
    for (uint32_t k = s; k < list->count && k < uint32_t(GUIDANCE_SECTIONS); ++k) {
        const RouteSection& section = list->sections[k];
        const uint32_t n = RouteSectionLinkCount(section);
        const RouteLinkRecord* first = RouteRecordAt(list, k, 0);
        const RouteLinkRecord* end = n > 0 ? RouteRecordAt(list, k, n - 1) : nullptr;
        if (!Usable(first) || !Usable(end)) return;
        uint32_t from;
        if (k > s) {
            length[k] = length[k - 1] + uint32_t(section.firstMetres);
            time[k] = time[k - 1] + TimeShare(*first, uint32_t(section.firstMetres));
            from = 1;
        } else {
            // The ring already holds this section's end when its last entry closes it: the end
            // length is in the ring's sums, not to be added again.
            if (EntrySectionEnd(*z)) continue;
            from = r + 1;
        }
        for (uint32_t i = from; i + 1 < n; ++i) {
            const RouteLinkRecord* rec = RouteRecordAt(list, k, i);
            length[k] += RouteRecordLength(*rec);
            time[k] += RecordTime(*rec);
        }
        // In the ring's own section the end metres count only while its last record is still
        // ahead. When the ring is on that record, its untaken metres were added above.
        if (k > s || r + 1 < n) {
            length[k] += uint32_t(section.lastMetres);
            time[k] += TimeShare(*end, uint32_t(section.lastMetres));
        }
    }
}

// Adds the straight piece from (x, y) to the next shape point in the travel direction and the
// polyline from there to the link's end. A non-zero direction runs towards point 0, so the next
// point is the segment's own first point; otherwise it is segment + 1, held at the last point.
int32_t MetresToLinkEnd(const GeoPoint* shape, int32_t count, int32_t segment, int32_t x, int32_t y,
                        uint32_t direction) {
    if (shape == nullptr || count < 1) return 0;
    if (segment < 0) segment = 0;
    if (segment > count - 1) segment = count - 1;
    if (direction != 0)
        return Rounded(DistanceMetres(x, y, shape[segment].x, shape[segment].y)) +
               PolylineLengthMetres(count, shape, 0, segment);
    const int32_t next = segment + 1 < count ? segment + 1 : count - 1;
    return Rounded(DistanceMetres(x, y, shape[next].x, shape[next].y)) +
           PolylineLengthMetres(count, shape, next, -1);
}

// One step of a walk along a record: it lists the links at the node, drops the one come by and
// lets the record choose among the rest. Next and direction are written only on success.
int32_t NextBaseLinkOfRecord(const RouteLinkEntry& node, const RoadLinkInfo& comeBy,
                             const RouteLinkRecord& record, RoadLinkInfo* next,
                             RouteLinkEntry* farNode, uint32_t* direction) {
    LinkRef list[16];
    int32_t count = 0;
    const int32_t rc =
        GetLinksAtNode(int32_t(node.cellId), int32_t(NodeNumber(node)), 16, &count, list);
    // An error with a full list of 16 is accepted and the walk goes on with those links; with
    // fewer it counts as failed data.
    if (rc != 0 && count < 16) return -1;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (!(list[i].link == uint16_t(comeBy.linkId) && list[i].cell == comeBy.cellId))
            list[kept++] = list[i];
    RoadLinkInfo found;
    if (FindBaseLinkOfRecord(kept, list, record, &found) != 0) return 1;
    RouteLinkEntry at = node;
    // Node numbers belong to a cell, so when the chosen link lies in another cell the node is
    // first exchanged for its continuation there, before it is compared with the link's ends.
    if (found.cellId != node.cellId) {
        if (GetContinuationEntry(node, &at) != 0 || at.cellId != found.cellId) return -1;
    }
    const int32_t number = int32_t(NodeNumber(at));
    if (number != found.startNode && number != found.endNode) return -1;
    // Entering at the link's end node means driving towards its start node, which is direction 1,
    // and the far node is then the start node.
    const uint32_t dir = number == found.endNode ? 1u : 0u;
    if (GetRouteLinkEntry(found.cellId, dir != 0 ? found.startNode : found.endNode, farNode) != 0)
        return -1;
    *next = found;
    *direction = dir;
    return 0;
}

// Tries each record that contains the car's link by walking from the node ahead of the car towards
// the record's end point. Arriving there proves that the car drives the way the route does, and
// the first such record wins.
int32_t LocateLinkOnRouteRecords(const VehicleState& car, const RouteSectionList* route,
                                 int32_t firstSection, int16_t* section, int16_t* record,
                                 int32_t* along, int32_t* rest, uint16_t* direction) {
    if (route == nullptr || firstSection < 0) return -1;
    RoadLinkInfo link;
    if (GetRoadLinkInfo(car.cell, car.link, &link) != 0) return -1;
    // Bit 29 of the car's flags set means travel towards the link's end node; this picks both the
    // node ahead and the side to measure.
    const bool forward = (car.flags >> 29) & 1u;
    RouteLinkEntry d;
    if (GetRouteLinkEntry(car.cell, forward ? link.endNode : link.startNode, &d) != 0) return -1;
    int32_t carAlong = 0;
    {
        LinkShape shape(link);
        if (shape.points == nullptr) return -1;
        carAlong = MetresToLinkEnd(shape.points, shape.count, car.segment, car.x, car.y,
                                   forward ? 0u : 1u);
    }
    bool candidate = false;
    int16_t lastS = 0, lastR = 0;
    int32_t lastWalk = 0;
    for (uint32_t s = uint32_t(firstSection); s < route->count; ++s) {
        const uint32_t n = RouteSectionLinkCount(route->sections[s]);
        for (uint32_t k = 0; k < n; ++k) {
            const RouteLinkRecord* r = RouteRecordAt(route, s, k);
            if (r == nullptr || !BaseLinkMatchesRecord(link, *r)) continue;
            candidate = true;
            lastS = int16_t(s), lastR = int16_t(k);
            int32_t walked = 0;
            RouteLinkEntry node = d;
            RoadLinkInfo comeBy = link;
            bool confirmed = false;
            for (int32_t step = 0; step < 256; ++step) {
                if (NodeX(node) == r->x && NodeY(node) == r->y) {
                    confirmed = true;
                    break;
                }
                RoadLinkInfo next;
                RouteLinkEntry far;
                uint32_t dir;
                const int32_t rc = NextBaseLinkOfRecord(node, comeBy, *r, &next, &far, &dir);
                // Failing map data ends the whole search, while a record that merely runs out of
                // links only rules out this candidate.
                if (rc < 0) return -1;
                if (rc > 0) break;
                walked += int32_t(LinkLengthM(next));
                comeBy = next;
                node = far;
            }
            lastWalk = walked;
            if (!confirmed) continue;
            *section = int16_t(s);
            *record = int16_t(k);
            *along = carAlong;
            *rest = int32_t(RouteRecordLength(*r)) - walked;
            *direction = forward ? 0 : 1;
            return 0;
        }
    }
    // The link is on the route but no walk reached a record's end, so the car is taken to be
    // driving against it. The last candidate is used, with the direction turned round and the
    // distance measured to the other end: 150 m ahead on a 400 m link gives 250.
    if (!candidate) return -1;
    *section = lastS;
    *record = lastR;
    *along = int32_t(LinkLengthM(link)) - carAlong;
    *rest = lastWalk;
    *direction = forward ? 1 : 0;
    return 0;
}

int32_t LocateRouteStartOnLink(const RouteSectionList* route, int32_t s, int32_t r,
                               RoadLinkInfo* info, uint16_t* direction, GeoPoint* point,
                               int32_t* segment, int32_t* toEnd, int32_t* recordLength) {
    const RouteLinkRecord* R = RouteRecordAt(route, uint32_t(s), uint32_t(r));
    if (R == nullptr) return -1;
    const RouteSection& section = route->sections[s];
    // Here the record's link is itself a base link, so the position stored in the section is taken
    // over without a search.
    if (IsDividedCell(*R) == 0) {
        if (GetRoadLinkInfo(R->cell, R->link, info) != 0) return -1;
        // Driven towards its start node when the record ends there.
        RouteLinkEntry start;
        if (GetRouteLinkEntry(R->cell, info->startNode, &start) != 0) return -1;
        *direction = NodeX(start) == R->x && NodeY(start) == R->y ? 1 : 0;
        *point = GeoPoint{section.firstPointX, section.firstPointY};
        *segment = section.firstSegment;
        *toEnd = section.firstMetres;
        *recordLength = int32_t(RouteRecordLength(*R));
        return 0;
    }
    // An upper-level record: its base links from its start, nearest to the reference point.
    const GeoPoint ref = r == 0 ? GeoPoint{section.firstPointX, section.firstPointY}
                                : GeoPoint{section.lastPointX, section.lastPointY};
    const RouteLinkRecord* prev =
        r > 0 ? RouteRecordAt(route, uint32_t(s), uint32_t(r - 1)) : nullptr;
    // A record stores only its end node, so its start is the end of the record before it, or the
    // section's start node for the first record.
    const int32_t sx = prev != nullptr ? prev->x : section.startNodeX;
    const int32_t sy = prev != nullptr ? prev->y : section.startNodeY;
    int32_t baseCell = -1;
    uint16_t baseNode = 0;
    MapUpperLinkToBase(int32_t(R->cell), R->link, sx, sy, &baseCell, &baseNode);
    RouteLinkEntry node;
    if (GetRouteLinkEntry(uint32_t(baseCell), baseNode, &node) != 0) return -1;
    RoadLinkInfo comeBy{};
    int32_t before = 0, best = -1;
    for (int32_t step = 0; step < 256; ++step) {
        RoadLinkInfo next;
        RouteLinkEntry far;
        uint32_t dir;
        const int32_t rc = NextBaseLinkOfRecord(node, comeBy, *R, &next, &far, &dir);
        if (rc < 0) return -1;
        if (rc > 0) break;
        LinkShape shape(next);
        if (shape.points == nullptr) return -1;
        GeoPoint foot{};
        int32_t seg = 0;
        NearestPointOnPolyline(shape.count, shape.points, ref, &foot, &seg);
        const int32_t distance = PointDistance(foot.x, foot.y, ref.x, ref.y);
        // The strict comparison keeps the earlier of two equally near links. The record length
        // handed back shrinks by the links already passed: 2000 m with 600 m before leaves 1400.
        if (best < 0 || distance < best) {
            best = distance;
            *info = next;
            *direction = uint16_t(dir);
            *point = foot;
            *segment = seg;
            *toEnd = MetresToLinkEnd(shape.points, shape.count, seg, foot.x, foot.y, dir) + before;
            *recordLength = int32_t(RouteRecordLength(*R)) - before;
        }
        // Earlier links were all 350 or more away, or the loop would have ended there, so this one
        // is already the best.
        if (distance < 350) break;
        before += int32_t(LinkLengthM(next));
        comeBy = next;
        node = far;
        if (NodeX(node) == R->x && NodeY(node) == R->y) break;
    }
    return best < 0 ? -1 : 0;
}

// The copy starts with the section count in a 16-byte header. The caller must pass a complete
// copy, since the walk relies on the counts stored in it. Reading through memcpy puts no alignment
// demand on the pointer.
const uint8_t* RouteCopyEnd(const uint8_t* copy) {
    uint32_t sections = 0;
    std::memcpy(&sections, copy, 4);
    const uint8_t* p = copy + 16;
    for (uint32_t s = 0; s < sections; ++s) {
        uint32_t marks = 0;
        std::memcpy(&marks, p + 64, 4);
        // The upper 14 bits of the word at offset 64 count the section's 24-byte link records:
        // 0x000C0000 means 3, so the section takes 72 + 72 = 144 bytes.
        p += 72 + size_t(marks >> 18) * 24;
    }
    return p;
}
