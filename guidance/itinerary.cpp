/*
 * Builds the list of start, turns, via points and destination for the planned route, row by row,
 * in a sliding window kept inside the guidance context. ItineraryOpen must come first: it fixes
 * the start link and puts an anchor before the first row. ItineraryNext walks the route links from
 * the newest row until a turn or a route point makes a row; ItineraryPrevious can't walk
 * backwards, so it rebuilds the earlier row from the start. Slot 0 holds row firstIndex - 1 and
 * slot lastSlot holds row firstIndex + lastSlot - 1, a numbering shared by the calls that read
 * rows.
 */
#include "guidance/itinerary.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/map_text.h"
#include "guidance/road_links.h"
#include "guidance/route_ring.h"
#include "guidance/route_totals.h"
#include "guidance/voice/prompt_table.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "routeplan/road_levels.h"

#include <cstring>

namespace {

// Most links gathered between two rows. BuildNext folds a stretch that reaches this size down to
// its last link, which keeps its array and the copy in TurnItem within bounds.
constexpr int32_t kListLimit = 64;

// A route link with the metres of it that are driven, which is less than its length where a route
// point or the car lies partway along it.
struct StretchRef {
    uint32_t metres;
    int16_t section, link;
};

// Looked up at each use rather than kept in the iterator, so stored section and link indices are
// always applied to the current plan and may no longer fit it.
const RouteSectionList* Sections() {
    return PlannedSections(GetNavContext());
}

// Null for a missing list or for indices outside it. The walks rely on that to notice the end of a
// section.
const RouteLinkRecord* Record(const RouteSectionList* list, int32_t s, int32_t k) {
    if (list == nullptr || s < 0 || k < 0 || uint32_t(s) >= list->count) return nullptr;
    if (uint32_t(k) >= RouteSectionLinkCount(list->sections[s])) return nullptr;
    return RouteSectionLink(*list, list->sections[s], uint32_t(k));
}

uint32_t Kind(const RouteLinkRecord& r) {
    return (r.flags >> 23) & 0xFu;
}

// Kinds that can carry a road of their own: a link of such a kind can end a stretch and become the
// road entered.
bool IsBreakKind(uint32_t kind) {
    return kind == 1 || kind == 2 || kind == 6 || kind == 7;
}

// The length test keeps short pieces inside a junction from ending a stretch: a link of exactly 10
// m is still passed over, one of 11 m counts.
bool IsBreak(const RouteLinkRecord& r) {
    return IsBreakKind(Kind(r)) && RouteLinkLengthM(r) > 10;
}

// The remainder keeps the sign of its operand, hence the second step: -90 becomes 270 and 360
// becomes 0.
int32_t Heading360(int32_t degrees) {
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

// Compass heading at the start and at the end of a route link in its direction.
int32_t StartHeading(const RouteLinkRecord& r) {
    return Heading360(GetLinkHeading(r.cell, r.link, RouteLinkDirection(r) == 0 ? 1 : 0));
}
int32_t EndHeading(const RouteLinkRecord& r) {
    // Read at the opposite end to StartHeading and turned by half a circle, so that it points the
    // way the car drives: 270 gives 90, and 30 gives -150 and so 210.
    return Heading360(GetLinkHeading(r.cell, r.link, int32_t(RouteLinkDirection(r))) - 180);
}

// Names take a fixed 40 bytes, which is 19 characters and a terminator. Clearing first leaves an
// empty name if nothing is copied, and the last two bytes are zeroed in case the text fills the
// field.
void LinkName(const RouteLinkRecord& r, uint8_t name[40]) {
    std::memset(name, 0, 40);
    CopyLinkName(r.cell, r.link, reinterpret_cast<char16_t*>(name), 40);
    name[38] = name[39] = 0;
}

bool NameEmpty(const uint8_t* name) {
    return MapTextIsEmpty(name) != 0;
}

// The length-weighted mean heading of refs[from..to], at most `limit` metres of it (0 none);
// -1 for no length.
int32_t MeanHeading(const RouteSectionList* list, const StretchRef* refs, int32_t from, int32_t to,
                    uint32_t limit) {
    // Averages the deviation from the first heading, not the headings themselves, so that north
    // does no harm: 350 and 10 degrees over 100 m each give deviations 0 and 20, a mean of 10 and
    // the result 0, where a plain mean would give 180.
    int32_t h0 = -1;
    int64_t sum = 0, total = 0;
    for (int32_t i = from; i <= to; ++i) {
        const RouteLinkRecord* r = Record(list, refs[i].section, refs[i].link);
        if (r == nullptr) continue;
        int64_t w = refs[i].metres;
        // The link that crosses the limit counts with the part that still fits; the one after it
        // gets a weight of 0 and ends the loop.
        if (limit > 0 && total + w > int64_t(limit)) w = int64_t(limit) - total;
        if (w <= 0) break;
        const int32_t h = StartHeading(*r);
        if (h0 < 0) h0 = h;
        int32_t d = h - h0;
        if (d > 180) d -= 360;
        if (d < -180) d += 360;
        sum += int64_t(d) * w;
        total += w;
    }
    if (total == 0 || h0 < 0) return -1;
    return Heading360(h0 + int32_t(sum / total));
}

// What the builders need for one step. The context g may be null, and then RoutePointItem leaves
// out its cap; BuildNext reads list without a test once past the anchor, so callers check
// Sections() first.
struct Walker {
    ItineraryIterator* it;
    const RouteSectionList* list;
    GuidanceContext* g;
};

void ClearItem(ItineraryItem* item) {
    std::memset(item, 0, sizeof *item);
}

// The next link equals the first one, so the walk begins with the start link itself. A list that
// starts at the car is named after the road it is on, any other after the label of the start
// point.
ItineraryItem StartItem(const Walker& w) {
    ItineraryItem item;
    ClearItem(&item);
    item.row.type = 7;
    item.row.pointOrKind = -1;
    item.row.x = w.it->startX;
    item.row.y = w.it->startY;
    item.firstSection = item.nextSection = w.it->startSection;
    item.firstLink = item.nextLink = w.it->startLink;
    const RouteLinkRecord* r = Record(w.list, w.it->startSection, w.it->startLink);
    if (w.it->mode == 0 && r != nullptr) {
        LinkName(*r, item.row.name);
    } else {
        char16_t label[128] = {};
        GetRoutePointLabel(65535, label, int32_t(sizeof label));
        std::memcpy(item.row.name, label, 40);
    }
    item.row.name[38] = item.row.name[39] = 0;
    return item;
}

// In rows of type 7 pointOrKind tells the points apart: -1 the start, 0 the destination, otherwise
// the section's index plus one, so the end of section 0 is via point 1. The distance passed in
// reaches to the beginning of ref, whose own metres are added here.
ItineraryItem RoutePointItem(const Walker& w, const StretchRef& ref, uint32_t distance) {
    ItineraryItem item;
    ClearItem(&item);
    const RouteSection& section = w.list->sections[ref.section];
    item.row.type = 7;
    item.row.x = section.lastPointX;
    item.row.y = section.lastPointY;
    item.row.distance = distance + ref.metres;
    item.firstSection = ref.section;
    item.firstLink = ref.link;
    const bool last = uint32_t(ref.section) + 1 >= w.list->count;
    if (last) {
        item.row.pointOrKind = 0;
        item.nextSection = ref.section;
        item.nextLink = ref.link;
        // The running total wins when the walk adds up to more, so that the last row doesn't read
        // farther than the remaining distance. A total of 0 caps nothing. The time is kept in
        // tenths and rounded: 1236 gives 124 seconds.
        if (w.g != nullptr && w.g->remainingDistance > 0 &&
            item.row.distance > w.g->remainingDistance) {
            item.row.distance = w.g->remainingDistance;
            item.row.time = (w.g->remainingTime + 5) / 10;
        }
    } else {
        item.row.pointOrKind = ref.section + 1;
        item.nextSection = int16_t(ref.section + 1);
        item.nextLink = 0;
    }
    char16_t label[128] = {};
    GetRoutePointLabel(ref.section, label, int32_t(sizeof label));
    std::memcpy(item.row.name, label, 40);
    item.row.name[38] = item.row.name[39] = 0;
    return item;
}

// A turn row over refs[0..n-1] (refs[n-1] the break link entered): 0, or -1 when the road simply
// goes on.
int32_t TurnItem(const Walker& w, const StretchRef* refs, int32_t n, uint32_t distance,
                 ItineraryItem* out) {
    // refs[0] begins the road being left, the last ref is the road entered, and the links between
    // join them. On -1 the output may be half filled; BuildNext overwrites it with a later row.
    const RouteSectionList* list = w.list;
    const RouteLinkRecord* first = Record(list, refs[0].section, refs[0].link);
    const RouteLinkRecord* entered = Record(list, refs[n - 1].section, refs[n - 1].link);
    if (first == nullptr || entered == nullptr || Kind(*first) == 8) return -1;
    ClearItem(out);
    out->firstSection = refs[0].section;
    out->firstLink = refs[0].link;
    out->nextSection = refs[n - 1].section;
    out->nextLink = refs[n - 1].link;
    uint32_t all = 0;
    for (int32_t i = 0; i < n; ++i)
        all += refs[i].metres;
    // A turn-back link on the way.
    for (int32_t j = 1; j < n - 1; ++j) {
        // The row sits at the end of the link before the turn-back, and the rest up to the road
        // entered becomes its stretch. With 1000 m so far and refs of 200, 30 (kind 8) and 500 m,
        // the row stands at 1200, its stretch is 30, and the next walk starts at 1230.
        const RouteLinkRecord* r = Record(list, refs[j].section, refs[j].link);
        if (r == nullptr || Kind(*r) != 8) continue;
        const RouteLinkRecord* before = Record(list, refs[j - 1].section, refs[j - 1].link);
        out->row.x = before->x;
        out->row.y = before->y;
        uint32_t to = 0, over = 0;
        for (int32_t i = 0; i < j; ++i)
            to += refs[i].metres;
        for (int32_t i = j; i < n - 1; ++i)
            over += refs[i].metres;
        out->row.distance = distance + to;
        out->stretch = over;
        out->row.type = 0;
        // Turn rows pack a subtype into the low 16 bits and a link kind above it. Here that is the
        // turn-back's kind 8, not the kind of the road entered.
        out->row.pointOrKind = int32_t(8u << 16);
        out->row.turnClass = 4;
        LinkName(*entered, out->row.name);
        return 0;
    }
    int32_t ramp = -1;
    // Finds the first link of kind 10 ahead of the road entered. At index 0 there is no road
    // before it to leave, so the stretch is then handled like any other.
    for (int32_t j = 0; j < n - 1 && ramp < 0; ++j) {
        const RouteLinkRecord* r = Record(list, refs[j].section, refs[j].link);
        if (r != nullptr && Kind(*r) == 10) ramp = j;
    }
    int32_t incomingEnd = 0, incoming = 0, inHeading = -1, outHeading = -1;
    const bool rampStretch = ramp >= 1;
    if (rampStretch) {
        // The road left is the link right before the ramp, but its heading is averaged over
        // everything up to there. The heading out is taken at the road entered, so the ramp's own
        // curve has no say in the turn.
        incomingEnd = ramp - 1;
        incoming = ramp - 1;
        inHeading = MeanHeading(list, refs, 0, incomingEnd, 0);
        out->firstSection = refs[incoming].section;
        out->firstLink = refs[incoming].link;
        outHeading = StartHeading(*entered);
    } else if (IsBreak(*first)) {
        incomingEnd = incoming = 0;
        inHeading = EndHeading(*first);
    } else {
        // With no clear road at the front, the longest link met lends its name and place to the
        // road left. Short links of the break kinds in a row end the search once they pass 60 m:
        // seven of 9 m make 63. A link of another kind sets the run back to 0.
        uint32_t run = 0, longest = 0;
        int32_t i = 0;
        for (; i <= n - 2; ++i) {
            const RouteLinkRecord* r = Record(list, refs[i].section, refs[i].link);
            if (r == nullptr) break;
            if (refs[i].metres > longest) longest = refs[i].metres, incoming = i;
            if (IsBreak(*r) && i > 0) break;
            run = IsBreakKind(Kind(*r)) ? run + refs[i].metres : 0;
            if (run > 60) break;
        }
        // Held to n - 2, so the road entered isn't counted as part of the road left.
        incomingEnd = i > n - 2 ? n - 2 : i;
        inHeading = MeanHeading(list, refs, 0, incomingEnd, 0);
    }
    if (!rampStretch) {
        // The road left behind: the rest up to the link entered, ramps' joins (kind 4) left out.
        StretchRef rest[kListLimit];
        int32_t m = 0;
        for (int32_t i = incomingEnd + 1; i <= n - 1; ++i) {
            const RouteLinkRecord* r = Record(list, refs[i].section, refs[i].link);
            if (r != nullptr && Kind(*r) != 4) rest[m++] = refs[i];
        }
        // Only the first 60 m after the junction decide the heading out, so a later bend doesn't
        // change the turn. A 20 m joining link at 90 degrees followed by 500 m at 120 weighs 20 to
        // 40 and gives 110.
        outHeading = m > 0 ? MeanHeading(list, rest, 0, m - 1, 60) : StartHeading(*entered);
    }
    if (inHeading < 0 || outHeading < 0) return -1;
    const RouteLinkRecord* in = Record(list, refs[incoming].section, refs[incoming].link);
    uint8_t inName[40], outName[40];
    LinkName(*in, inName);
    LinkName(*entered, outName);
    // Turn angle from 0 to 359, measured from the way in: in at 350 and out at 80 gives -270 and
    // so 90.
    const int32_t angle = Heading360(outHeading - inHeading);
    const uint32_t turnClass = uint32_t(ClassifyTurnAngle(angle));
    const uint32_t ki = Kind(*in), ko = Kind(*entered);
    const bool namesDiffer = MapTextCompare(inName, outName) != 0;
    // From kind 1 or 2 only a change to 6 counts, from 6 only a change to 1 or 2, and from other
    // kinds any road entered does.
    const bool kindsChange = (!(ki == 1 || ki == 2) || ko == 6) && (ki != 6 || ko == 1 || ko == 2);
    // On a named road that keeps its name, without such a change of kind and without turn class 4,
    // the driver simply goes on and no row is made.
    if (!(NameEmpty(inName) || namesDiffer || kindsChange || turnClass == 4)) return -1;
    uint32_t before = 0;
    for (int32_t i = 0; i <= incomingEnd; ++i)
        before += refs[i].metres;
    out->row.x = in->x;
    out->row.y = in->y;
    out->row.distance = distance + before;
    // Just the links between the two roads. With 1000 m so far and refs of 300, 40 and 500 m, the
    // row stands at 1300 with a stretch of 40; the 500 m belong to the next row's walk, which
    // starts on that link.
    out->stretch = all - refs[n - 1].metres - before;
    out->row.turnClass = turnClass;
    std::memcpy(out->row.name, outName, 40);
    const int32_t ci = RouteRecordRoadClass(*in), co = RouteRecordRoadClass(*entered);
    uint32_t type = 0, subtype = 0;
    const bool ordinaryIn = ki == 1 || ki == 2, ordinaryOut = ko == 1 || ko == 2;
    // The first match wins: a change between road class 3 and class 1 or 2 comes before a change
    // of kind on the same name, and that before a ramp. Two nameless roads make a row only through
    // one of these cases; with a name on either side the row stays a plain turn of type 0.
    if (ci == 3 && (co == 1 || co == 2)) {
        type = 5;
    } else if (co == 3 && (ci == 1 || ci == 2)) {
        type = 4;
    } else if (!namesDiffer && ordinaryIn && ko == 6) {
        type = 5, subtype = 3;
    } else if (!namesDiffer && ki == 6 && ordinaryOut) {
        type = 4, subtype = 3;
    } else if (rampStretch) {
        type = 4, subtype = 4;
    } else if (NameEmpty(inName) && NameEmpty(outName)) {
        return -1;
    }
    int32_t lumps = 0;
    for (int32_t i = 0; i <= n - 2; ++i) {
        const RouteLinkRecord* r = Record(list, refs[i].section, refs[i].link);
        if (r != nullptr && (Kind(*r) == 3 || Kind(*r) == 5)) ++lumps;
    }
    // Marks a stretch with at least two links of kind 3 or 5 before the road entered. The bit is
    // added to the subtype, so a ramp's 4 becomes 0x8004, and with an entered kind of 1 the packed
    // value is 0x18004.
    if (n > 3 && lumps > 1) subtype |= 0x8000u;
    out->row.type = type;
    out->row.pointOrKind = int32_t(subtype | ko << 16);
    return 0;
}

// The row after `last` by the forward walk: 0 built, -1 none.
int32_t BuildNext(const Walker& w, const ItineraryItem& last, ItineraryItem* out) {
    if (IsAnchorRow(last)) {
        *out = StartItem(w);
        return 0;
    }
    StretchRef refs[kListLimit];
    int32_t n = 0;
    // Distance from the start to the beginning of refs[0]. The last row's stretch is added because
    // the walk resumes on the road entered, past the joining links.
    uint32_t d = last.row.distance + last.stretch;
    const bool afterStart = IsStartRow(last.row);
    const bool afterVia = last.row.type == 7 && last.row.pointOrKind > 0;
    bool firstLink = true;
    // The last link of a section ends the call with a row, so a stretch doesn't reach across a
    // route point; the outer loop moves on only over sections without links.
    for (int32_t s = last.nextSection; s >= 0 && uint32_t(s) < w.list->count; ++s) {
        const RouteSection& section = w.list->sections[s];
        const int32_t count = int32_t(RouteSectionLinkCount(section));
        for (int32_t k = s == last.nextSection ? last.nextLink : 0; k < count; ++k) {
            const RouteLinkRecord* r = Record(w.list, s, k);
            if (r == nullptr) return -1;
            const bool ends = k == count - 1;
            const int32_t length = RouteLinkLengthM(*r);
            // The section's last link counts up to the route point, and the first link after the
            // start or a via point loses the part that lies behind. With 200 m of length and 120 m
            // still ahead, 80 m are taken off: 120 m remain, or 70 m if the section also ends 150
            // m into that link.
            int32_t m = ends ? section.lastMetres : length;
            if (firstLink && (afterStart || afterVia)) {
                const int32_t head =
                    afterStart ? int32_t(w.it->startRemaining) : section.firstMetres;
                m = m - (length - head);
            }
            firstLink = false;
            // A link clipped to nothing is left out, so every ref has a positive weight for the
            // heading averages.
            const bool added = m >= 1;
            if (added) refs[n++] = StretchRef{uint32_t(m), int16_t(s), int16_t(k)};
            if (ends) {
                // A turn onto the section's last link comes first. Its row leads to that same
                // link, so the next call starts there and then gives the route point.
                if (n >= 2 && added && IsBreak(*r) && TurnItem(w, refs, n, d, out) == 0) return 0;
                // The route point ends the stretch: the distance runs on past the links before.
                uint32_t before = 0;
                // The end link's own metres are left out, as RoutePointItem adds them.
                for (int32_t i = 0; i < n - (added ? 1 : 0); ++i)
                    before += refs[i].metres;
                const StretchRef end = added ? refs[n - 1] : StretchRef{0, int16_t(s), int16_t(k)};
                *out = RoutePointItem(w, end, d + before);
                return 0;
            }
            if (!added) continue;
            if (n >= 2 && (IsBreak(*r) || n == kListLimit)) {
                if (IsBreak(*r) && TurnItem(w, refs, n, d, out) == 0) return 0;
                // No turn here, or the array is full: the distance moves on to the last link,
                // which becomes the first of a new stretch. Refs of 300, 40 and 500 m add 340 to d
                // and leave the 500 m link as the road to be left.
                for (int32_t i = 0; i < n - 1; ++i)
                    d += refs[i].metres;
                refs[0] = refs[n - 1];
                n = 1;
            }
        }
    }
    return -1;
}

// Once the window is full the oldest row drops out of slot 0 and firstIndex goes up by one, which
// keeps row numbers tied to their slots. The step is worked out before the shift, because it needs
// the row that was newest until now.
void Append(ItineraryIterator* it, const ItineraryItem& item) {
    ItineraryItem added = item;
    const ItineraryItem& last = it->slots[it->lastSlot];
    added.row.step = IsAnchorRow(last) ? 0 : added.row.distance - last.row.distance;
    if (it->lastSlot < ITINERARY_ROWS - 1) {
        it->slots[++it->lastSlot] = added;
        return;
    }
    ++it->firstIndex;
    std::memmove(&it->slots[0], &it->slots[1], sizeof(ItineraryItem) * (ITINERARY_ROWS - 1));
    it->slots[ITINERARY_ROWS - 1] = added;
}

// The row before the start row, with index -1. It names no link of its own and just tells the walk
// where to begin, so the start fields must be set before it is made.
ItineraryItem Anchor(const ItineraryIterator* it) {
    ItineraryItem a;
    ClearItem(&a);
    a.firstSection = a.firstLink = -1;
    a.nextSection = it->startSection;
    a.nextLink = it->startLink;
    return a;
}

Walker WalkerOf(ItineraryIterator* it) {
    NavContext* nav = GetNavContext();
    return Walker{it, Sections(), nav != nullptr ? nav->guidance : nullptr};
}

// Row r (-1 the anchor) built afresh from the start, as the forward walk builds it.
int32_t RebuildRow(ItineraryIterator* it, int32_t r, ItineraryItem* out) {
    // Costs a walk over the route up to row r at each call. Steps are filled in as Append does, so
    // a rebuilt row equals the one that left the window. The output stays untouched on failure.
    const Walker w = WalkerOf(it);
    ItineraryItem last = Anchor(it);
    for (int32_t i = 0; i <= r; ++i) {
        ItineraryItem next;
        if (BuildNext(w, last, &next) != 0) return -1;
        next.row.step = IsAnchorRow(last) ? 0 : next.row.distance - last.row.distance;
        last = next;
    }
    *out = last;
    return 0;
}

} // namespace

// Gives 0 when opened, 2 when there is no planned route and -1 otherwise. The context holds a
// single iterator, so opening again discards the list of an earlier caller.
int32_t ItineraryOpen(NavContext* nav, uint16_t mode, ItineraryIterator** out) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (out != nullptr) *out = nullptr;
    if (g == nullptr || out == nullptr) return -1;
    ItineraryIterator* it = &g->itinerary;
    ItineraryReset(it);
    const RouteSectionList* list = PlannedSections(nav);
    if (list == nullptr) return 2;
    const VehicleState* car = nav->vehicle;
    const bool following = car != nullptr && ((car->flags >> 25) & 3u) == 1;
    // Starting at the car takes both a request for mode 0 and the matching vehicle state; in any
    // other case the list starts at the route's first point.
    it->mode = mode == 0 && following ? 0 : 1;
    int32_t open = -1;
    // The first section without marks gives the place to look for the car. If there is none the
    // call fails, in mode 1 as well.
    for (uint32_t s = 0; s < list->count && open < 0; ++s)
        if (RouteSectionMarks(list->sections[s]) == 0) open = int32_t(s);
    if (open < 0 || RouteSectionLinkCount(list->sections[open]) == 0) return -1;
    if (it->mode == 1) {
        const RouteSection& first = list->sections[0];
        if (RouteSectionLinkCount(first) == 0) return -1;
        it->startSection = 0;
        it->startLink = 0;
        it->startX = first.firstPointX;
        it->startY = first.firstPointY;
        it->startRemaining = uint32_t(first.firstMetres);
    } else {
        const SectionProgress* p = g->ring.progress;
        const int16_t from = p != nullptr ? int16_t(SpanFirst(p[open].ringSpan)) : 0;
        // Searches the ring for the car's link in its driving direction, from the open section's
        // part onwards. A car that isn't on the ring leaves the iterator closed.
        const int16_t at =
            RingFind(g, from, car->cell, car->link, int16_t(((car->flags >> 29) & 1u) ^ 1u));
        const RouteLinkEntry* e = RingAt(g, at);
        if (at < 0 || e == nullptr) return -1;
        it->startSection = int16_t(EntrySection(*e));
        it->startLink = int16_t(EntryRecord(*e));
        it->startX = car->x;
        it->startY = car->y;
        // One route record can span several ring entries, so those from the car's entry to the
        // record's end are added up. For entries of 80, 50 and 70 m with the car on the second
        // this gives 120, and BuildNext then takes the other 80 m off the 200 m record.
        uint32_t remaining = 0;
        for (const RouteLinkEntry* x = e; x != nullptr; x = RingNext(g, x)) {
            if (x != e &&
                (EntrySection(*x) != EntrySection(*e) || EntryRecord(*x) != EntryRecord(*e)))
                break;
            remaining += EntryLength(*x);
        }
        it->startRemaining = remaining;
    }
    it->slots[0] = Anchor(it);
    it->open = 1;
    it->lastSlot = 0;
    it->firstIndex = 0;
    *out = it;
    return 0;
}

// Old rows stay in the slots; clearing open is what makes ItineraryNext, ItineraryPrevious and
// ItineraryGetItem refuse them.
void ItineraryReset(ItineraryIterator* it) {
    if (it == nullptr) return;
    it->startRemaining = 0;
    it->startX = it->startY = 0;
    it->startSection = it->startLink = 0;
    it->open = it->mode = 0;
    it->firstIndex = it->lastSlot = 0;
}

// ITINERARY_DESTINATION comes back both when the destination row is added and, with nothing added,
// on each call after that. A failed build leaves the window as it was.
int32_t ItineraryNext(ItineraryIterator* it) {
    if (it == nullptr || it->open == 0 || Sections() == nullptr) return -1;
    const ItineraryItem& last = it->slots[it->lastSlot];
    if (IsDestinationRow(last.row) && !IsAnchorRow(last)) return ITINERARY_DESTINATION;
    ItineraryItem next;
    if (BuildNext(WalkerOf(it), last, &next) != 0) return -1;
    Append(it, next);
    return IsDestinationRow(next.row) ? ITINERARY_DESTINATION : 0;
}

int32_t ItineraryPrevious(ItineraryIterator* it) {
    if (it == nullptr || it->open == 0 || Sections() == nullptr) return -1;
    const ItineraryItem& zero = it->slots[0];
    if (IsAnchorRow(zero)) return -1;
    // Slot 0 holds row firstIndex - 1; the row before it is rebuilt from the start.
    ItineraryItem before;
    if (IsStartRow(zero.row))
        before = Anchor(it);
    else if (RebuildRow(it, it->firstIndex - 2, &before) != 0)
        return -1;
    ItineraryItem moved = zero;
    moved.row.step = IsAnchorRow(before) ? 0 : moved.row.distance - before.row.distance;
    // While there is room the window grows by one row at the front; when full it loses the newest
    // row, which ItineraryNext can build again.
    const int32_t keep = it->lastSlot < ITINERARY_ROWS - 1 ? it->lastSlot + 1 : ITINERARY_ROWS - 1;
    std::memmove(&it->slots[1], &it->slots[0], sizeof(ItineraryItem) * size_t(keep));
    it->slots[1] = moved;
    it->slots[0] = before;
    it->lastSlot = int16_t(keep);
    if (it->firstIndex > 0) --it->firstIndex;
    if (IsStartRow(it->slots[1].row)) {
        it->firstIndex = 0;
        return ITINERARY_AT_START;
    }
    return 0;
}

// Moves the window as far as row i needs, so the slots and firstIndex may differ after the call.
// ITINERARY_AT_START comes back only when row 0 was reached by stepping back; read straight from
// the window it gives 0.
int32_t ItineraryGetItem(ItineraryIterator* it, int16_t i, ItineraryRow* out) {
    if (out != nullptr) std::memset(out, 0, sizeof *out);
    if (it == nullptr || out == nullptr || it->open == 0 || i < 0) return -1;
    int32_t result = 0;
    if (it->lastSlot > 0 && i < it->firstIndex) {
        // Stops when row i has become row firstIndex, which lives in slot 1.
        while (it->firstIndex > i) {
            result = ItineraryPrevious(it);
            if (result != 0) break;
        }
        if (result == -1) return -1;
        *out = it->slots[1].row;
        return result;
    }
    // With firstIndex 3 and lastSlot 5 the newest row is 7, and row 6 is found in slot 4.
    const int32_t newest = it->firstIndex + it->lastSlot - 1;
    if (it->lastSlot > 0 && i <= newest) {
        *out = it->slots[i - it->firstIndex + 1].row;
        return IsDestinationRow(*out) ? ITINERARY_DESTINATION : 0;
    }
    while (it->firstIndex + it->lastSlot - 1 < i) {
        result = ItineraryNext(it);
        if (result != 0) break;
    }
    // The destination may come before row i, and then there is no such row to give.
    if (it->firstIndex + it->lastSlot - 1 < i || result == -1) return -1;
    *out = it->slots[it->lastSlot].row;
    return result;
}

// Positive n steps forward, negative back, and the first result other than 0 ends it early, so
// reaching the start or the destination isn't a failure. A count of 0 is refused and leaves
// lastSlot unwritten.
int32_t ItinerarySeek(ItineraryIterator* it, int16_t n, int16_t* lastSlot) {
    if (it == nullptr || n == 0) return -1;
    int32_t result = 0;
    for (int16_t k = 0; k < (n > 0 ? n : -n) && result == 0; ++k)
        result = n > 0 ? ItineraryNext(it) : ItineraryPrevious(it);
    if (lastSlot != nullptr) *lastSlot = it->lastSlot;
    return result;
}

// Gives the link the row leads onto. Unlike ItineraryGetItem it doesn't move the window, so the
// row must have been fetched before.
int32_t ItineraryGetItemDetail(ItineraryIterator* it, int16_t i, uint32_t* cell, uint32_t* link) {
    if (cell != nullptr) *cell = 0;
    if (link != nullptr) *link = 0;
    if (it == nullptr || it->open == 0 || i < 0 || i < it->firstIndex - 1 ||
        i > it->firstIndex + it->lastSlot - 1)
        return -1;
    const ItineraryItem& item = it->slots[i - it->firstIndex + 1];
    const RouteSectionList* list = Sections();
    const RouteLinkRecord* r = Record(list, item.nextSection, item.nextLink);
    if (r == nullptr) return -1;
    // Upper-level records stand for chains of base links the screens cannot show.
    const bool edge =
        item.nextLink == 0 ||
        uint32_t(item.nextLink) + 1 == RouteSectionLinkCount(list->sections[item.nextSection]);
    if (!edge && RouteLinkLevel(*r) > 2) return -1;
    if (cell != nullptr) *cell = r->cell;
    if (link != nullptr) *link = r->link;
    return 0;
}

namespace {

// The slot of row i while it is in the window, else -1.
int32_t SlotOfRow(const ItineraryIterator* it, int16_t i) {
    // Slot 0 counts too, as it holds the row before firstIndex. The anchor can't be reached this
    // way, since its index is -1.
    if (it == nullptr || it->open == 0 || i < 0 || i < it->firstIndex - 1 ||
        i > it->firstIndex + it->lastSlot - 1)
        return -1;
    return i - it->firstIndex + 1;
}

// The record after (s, k) along the route, across section ends: false past the last.
bool NextRecord(const RouteSectionList* list, int32_t* s, int32_t* k) {
    // Empty sections are skipped. At the end of the route s and k keep their values.
    if (Record(list, *s, *k + 1) != nullptr) {
        ++*k;
        return true;
    }
    for (int32_t t = *s + 1; list != nullptr && uint32_t(t) < list->count; ++t)
        if (RouteSectionLinkCount(list->sections[t]) > 0) {
            *s = t;
            *k = 0;
            return true;
        }
    return false;
}

// Includes the end record itself, so BaseLinksOf delivers that one too.
bool Before(int32_t s, int32_t k, int32_t endS, int32_t endK) {
    return s < endS || (s == endS && k <= endK);
}

// The base-level links of records (s, k) to (endS, endK) in driving order, at most capacity:
// their number, -1 when no work buffer. A record the level services do not resolve stands as it
// is; a record of a divided level-2 cell (a route planned on level 2) comes down to the base
// links it stands for.
int32_t BaseLinksOf(const RouteSectionList* list, int32_t s, int32_t k, int32_t endS, int32_t endK,
                    LinkRef* out, int32_t capacity) {
    constexpr int32_t kPerLink = 128; // 1,024 bytes of entries
    auto* work = static_cast<LinkRef*>(MapAlloc(kPerLink * sizeof(LinkRef)));
    if (work == nullptr) return -1;
    int32_t count = 0;
    // The list is cut without notice when capacity is reached, so a count equal to capacity may
    // mean that more links follow.
    for (bool more = true; more && Before(s, k, endS, endK) && count < capacity;
         more = NextRecord(list, &s, &k)) {
        const RouteLinkRecord* r = Record(list, s, k);
        if (r == nullptr) break;
        int32_t n = 0;
        int16_t level2 = 0;
        if (CellLevel(int32_t(r->cell)) == 2 && IsDividedCell(*r) == 1 &&
            RoadSvc_ExpandConnectedLinks(r->cell, int16_t(r->link), work, kPerLink, &level2) == 0 &&
            level2 > 0) {
            n = level2;
        } else if (ResolveLinkToBaseLinks(r->cell, int16_t(r->link), work, kPerLink, &n) != 0 ||
                   n <= 0) {
            // Direction 0 is right for a record driven forwards; the loop below flips it for one
            // driven against, as for resolved links.
            work[0] = LinkRef{r->link, 0, LINK_CODE_UNKNOWN, r->cell};
            n = 1;
        }
        const bool against = RouteLinkDirection(*r) == 1;
        for (int32_t j = 0; j < n && count < capacity; ++j) {
            // A record driven against its direction has its base links taken from the back and
            // each one turned round: A, B, C with directions 0, 0, 1 come out as C 0, B 1, A 1.
            LinkRef e = work[against ? n - 1 - j : j];
            if (against) e.direction ^= 1u;
            out[count++] = e;
        }
    }
    MapFree(work);
    return count;
}

} // namespace

int32_t ItineraryGetItemShape(NavContext* nav, ItineraryIterator* it, int16_t i, int32_t capacity,
                              LinkRef* out, int32_t* count) {
    if (count != nullptr) *count = 0;
    const RouteSectionList* list = PlannedSections(nav);
    if (list == nullptr || out == nullptr || count == nullptr || capacity < 0 ||
        SlotOfRow(it, i) < 0)
        return -1;
    // The stretch ends where the next row begins: build it when row i is the newest.
    if (SlotOfRow(it, i) == it->lastSlot && ItineraryNext(it) == -1) return -1;
    // Looked up again because ItineraryNext may have shifted a full window by one slot.
    const int32_t slot = SlotOfRow(it, i);
    if (slot < 0) return -1;
    const ItineraryItem& item = it->slots[slot];
    int32_t s = item.firstSection, k = item.firstLink;
    if (item.row.type == 7) {
        // After a route point the stretch begins with the next link itself; after a turn it begins
        // one record past the link being left.
        s = item.nextSection;
        k = item.nextLink;
        if (IsDestinationRow(item.row) || IsAnchorRow(item)) return 0;
    } else if (!NextRecord(list, &s, &k)) {
        return 0;
    }
    // The next row's first link is the last one included, and that row's own stretch begins after
    // it, so neighbouring rows share no record. Without a next row the end lies past the last
    // section.
    int32_t endS = int32_t(list->count), endK = 0;
    if (slot < it->lastSlot) {
        endS = it->slots[slot + 1].firstSection;
        endK = it->slots[slot + 1].firstLink;
    }
    const int32_t n = BaseLinksOf(list, s, k, endS, endK, out, capacity);
    if (n < 0) return -1;
    *count = n;
    return 0;
}

int32_t ItineraryGetItemSignText(NavContext* nav, ItineraryIterator* it, int16_t i, char16_t* out,
                                 int32_t sizeBytes) {
    // Emptied ahead of the checks, so a failing call leaves an empty text as well. A stretch
    // without signs also gives an empty text, but with the result 0.
    if (out != nullptr && sizeBytes >= 2) out[0] = 0;
    const RouteSectionList* list = PlannedSections(nav);
    const int32_t slot = SlotOfRow(it, i);
    if (list == nullptr || out == nullptr || sizeBytes < 2 || slot < 0) return -1;
    const ItineraryItem& item = it->slots[slot];
    if (item.firstSection < 0) return 0; // the anchor has no stretch
    // Covers the junction alone, from the link being left to the one entered, not the road up to
    // the next row.
    int32_t endS = item.nextSection, endK = item.nextLink;
    if (endS < 0) endS = item.firstSection, endK = item.firstLink;
    constexpr int32_t kLinks = 256;
    auto* links = static_cast<LinkRef*>(MapAlloc(kLinks * sizeof(LinkRef)));
    if (links == nullptr) return -1;
    const int32_t n =
        BaseLinksOf(list, item.firstSection, item.firstLink, endS, endK, links, kLinks);
    char16_t text[256];
    for (int32_t j = 0; j < n; ++j) {
        // The part of a two-way road's sign for the way it is driven.
        text[0] = 0;
        if (GetLinkSignText(links[j].cell, links[j].link, links[j].direction != 0 ? 1 : 0, text,
                            int16_t(sizeof text)) == 0 &&
            text[0] != 0)
            MapTextCopyAs(0, out, text, sizeBytes);
    }
    // Freed before the result is judged, so the buffer is also given back when BaseLinksOf fails
    // with -1 and the loop is skipped.
    MapFree(links);
    return n < 0 ? -1 : 0;
}

int32_t IsItineraryItemPassed(NavContext* nav, ItineraryIterator* it, int16_t i, int32_t* flag) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || it == nullptr || flag == nullptr || i < it->firstIndex - 1 ||
        i > it->firstIndex + it->lastSlot - 1)
        return -1;
    const ItineraryItem& item = it->slots[i - it->firstIndex + 1];
    const RouteLinkEntry* e = RingFirst(g);
    if (e == nullptr) return -1;
    // The ring's first entry marks how far the car has come. If that is section 1, record 4, a row
    // first on record 3 of section 1 or anywhere in section 0 is passed, while one on record 4
    // isn't yet. The answer is also the return value, with -1 for a failure that leaves the flag
    // alone.
    const int32_t s = int32_t(EntrySection(*e)), k = int32_t(EntryRecord(*e));
    *flag = item.firstSection < s || (item.firstSection == s && item.firstLink < k) ? 1 : 0;
    return *flag;
}

int32_t GetRouteRemaining(int32_t* metres, int32_t* seconds) {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (metres != nullptr) *metres = 0;
    if (seconds != nullptr) *seconds = 0;
    if (g == nullptr || PlannedSections(nav) == nullptr) return -1;
    // Brings the totals up to date before they are read. Times are tenths rounded to whole
    // seconds: 1234 gives 123, 1235 gives 124.
    ComputeRouteTotals(nav);
    if (metres != nullptr) *metres = int32_t(g->remainingDistance);
    if (seconds != nullptr) *seconds = int32_t((g->remainingTime + 5) / 10);
    return 0;
}

// An index of -1 means the last section, thus the destination. The stored figures are read as they
// stand, without the fresh computation that GetRouteRemaining asks for.
int32_t GetRemainingToWaypoint(int32_t index, int32_t* metres, int32_t* seconds) {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (metres != nullptr) *metres = 0;
    if (seconds != nullptr) *seconds = 0;
    const RouteSectionList* list = PlannedSections(nav);
    if (g == nullptr || list == nullptr || g->sectionLength == nullptr || index < -1 ||
        index >= int32_t(list->count) || index >= GUIDANCE_SECTIONS)
        return -1;
    const int32_t i = index < 0 ? int32_t(list->count) - 1 : index;
    // Needed after the earlier test because -1 has only now become a real index: an empty list
    // still gives -1 here, and a long route may end beyond the GUIDANCE_SECTIONS limit.
    if (i < 0 || i >= GUIDANCE_SECTIONS) return -1;
    if (metres != nullptr) *metres = int32_t(g->sectionLength[i]);
    if (seconds != nullptr) *seconds = int32_t((g->sectionTime[i] + 5) / 10);
    return 0;
}

int32_t GetRemainingToDestination(int32_t* metres, int32_t* seconds) {
    return GetRemainingToWaypoint(-1, metres, seconds);
}
