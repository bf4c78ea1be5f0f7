/*
 * Keeps the route links ahead of the vehicle in a circular buffer, with running sums of their
 * length and travel time and a progress record for each route section. RingRestart clears it,
 * places a first entry at the route start or at the vehicle and has RingRefill append links until
 * enough metres lie ahead. RingAdvance then drops the entries driven past and shortens the first
 * one to what remains. Dropped entries stay readable as history behind the first until RingAppend
 * needs their slots. Progress records refer to entries by their index from the first one, so those
 * indexes must shift whenever entries are dropped.
 */
#include "guidance/route_ring.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/junction_links.h"
#include "guidance/route_totals.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"
#include "routeplan/route_store.h"

#include <cstring>

namespace {

// The double remainder also folds negative indexes: -1 gives the last slot.
RouteLinkEntry* Slot(GuidanceContext* g, int32_t i) {
    return &g->ring.slots[((i % RING_SLOTS) + RING_SLOTS) % RING_SLOTS];
}
int32_t SlotIndex(const GuidanceContext* g, const RouteLinkEntry* e) {
    return int32_t(e - g->ring.slots);
}
bool IsSlot(const GuidanceContext* g, const RouteLinkEntry* e) {
    return e >= g->ring.slots && e < g->ring.slots + RING_SLOTS;
}

// Pops the newest entry, the sums following.
void PopNewest(GuidanceContext* g) {
    RouteLinkRing& r = g->ring;
    if (r.count < 1) return;
    // The write position is the free slot after the newest entry, so it steps back first and the
    // entry is then read from it.
    r.write = Slot(g, SlotIndex(g, r.write) - 1);
    r.upcomingLength -= EntryLength(*r.write);
    r.upcomingTime -= EntryTravelTime(*r.write);
    --r.count;
}

// Changes an entry's length with the sums.
void SetUpcomingLength(GuidanceContext* g, RouteLinkEntry* e, uint32_t metres) {
    // The old length and time have to leave the sums before the entry changes, because both are
    // read from the entry itself.
    g->ring.upcomingLength -= EntryLength(*e);
    g->ring.upcomingTime -= EntryTravelTime(*e);
    SetEntryLength(e, metres);
    g->ring.upcomingLength += EntryLength(*e);
    g->ring.upcomingTime += EntryTravelTime(*e);
}

void SetSpanLast(SectionProgress* p, uint32_t last) {
    p->ringSpan = MakeSpan(SpanFirst(p->ringSpan), last, SpanState(p->ringSpan));
}

void RequestRedraw() {
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
}

bool RefillDone(const GuidanceContext* g) {
    // With a look-ahead of 2000 m, filling goes on until more than 3500 m are in the ring. The
    // last link is added whole, so the sum may overshoot.
    return g->ring.upcomingLength > GuidanceLookAhead(g) + 1500u;
}

// Closes section s at its last entry: the cut, the progress record, the per-section sums.
void CloseSection(GuidanceContext* g, uint32_t s, RouteLinkEntry* e, const GeoPoint& end,
                  int32_t endShape, int32_t endLength) {
    // Bit 4 marks the entry as the last of its section; it lies between the kind and the speed
    // class that MakeRingEntry packs.
    e->w3 |= 1u << 4;
    SectionProgress& p = g->ring.progress[s];
    p.endX = end.x;
    p.endY = end.y;
    p.endShape = uint16_t(endShape);
    p.endLength = endLength;
    // The last index is set from the entry itself, since entries popped before the cut may have
    // left the span too long. State 1 means closed.
    p.ringSpan = MakeSpan(SpanFirst(p.ringSpan), uint32_t(RingIndexOf(g, e)), 1);
    if (s < uint32_t(GUIDANCE_SECTIONS)) {
        // The sums cover everything from the first entry to this section's end, so the entry must
        // be the newest and already cut when this runs.
        g->sectionLength[s] = g->ring.upcomingLength;
        g->sectionTime[s] = g->ring.upcomingTime;
    }
}

// Call it straight after appending the section's first entry: the index and the start length are
// both taken from the newest entry.
void OpenSection(GuidanceContext* g, uint32_t s, const GeoPoint& start, int32_t startShape) {
    if (s >= uint32_t(GUIDANCE_SECTIONS)) return;
    SectionProgress& p = g->ring.progress[s];
    const uint32_t index = uint32_t(g->ring.count - 1);
    p.startX = start.x;
    p.startY = start.y;
    p.startShape = uint16_t(startShape);
    p.startLength = int32_t(EntryLength(*RingLast(g)));
    p.ringSpan = MakeSpan(index, index, 0);
}

} // namespace

const RouteSectionList* PlannedSections(NavContext* nav) {
    // A non-null result holds at least one section, so callers can read sections[0] without a
    // further test.
    if (nav == nullptr || nav->route == nullptr || nav->route->present == 0 ||
        nav->route->list == nullptr || nav->route->list->count == 0)
        return nullptr;
    return nav->route->list;
}

RouteLinkEntry MakeRingEntry(const RoadLinkInfo& info, uint32_t direction, uint32_t record,
                             uint32_t section, uint32_t lengthM) {
    RouteLinkEntry e{};
    e.cellId = info.cellId;
    // Link 7 in direction 1 with record 2 gives 0x50007: the link in the low 16 bits, the
    // direction in bit 16, the record above it.
    e.w1 = uint32_t(uint16_t(info.linkId)) | (direction & 1u) << 16 | record << 17;
    e.w2 = (section & 31u) | (lengthM & 0x7FFFFu) << 5 | LinkSpeed(info) << 24;
    // The length is stored twice. The copy in w2 is shortened as the vehicle moves on, while this
    // one keeps the full length.
    e.w3 = LinkKind(info) | LinkSpeedClass(info) << 5 | LinkAttrLow(info) << 8 |
           LinkFixedClass(info) << 12 | (lengthM & 0x7FFFFu) << 13;
    return e;
}

RouteLinkEntry* RingFirst(GuidanceContext* g) {
    return g->ring.count < 1 ? nullptr : g->ring.first;
}
RouteLinkEntry* RingLast(GuidanceContext* g) {
    return g->ring.count < 1 ? nullptr : Slot(g, SlotIndex(g, g->ring.write) - 1);
}
RouteLinkEntry* RingNext(GuidanceContext* g, const RouteLinkEntry* e) {
    // An entry behind the first is accepted too, so a walk can start in the history and run
    // forward to the newest entry.
    if (g->ring.count < 1 || e == nullptr || !IsSlot(g, e) || e == RingLast(g)) return nullptr;
    return Slot(g, SlotIndex(g, e) + 1);
}
RouteLinkEntry* RingPrev(GuidanceContext* g, const RouteLinkEntry* e) {
    // Going back does not stop at the first entry but at the guard, the oldest one kept. Callers
    // that want only entries ahead must check the index themselves.
    if (g->ring.count < 1 || e == nullptr || !IsSlot(g, e) || e == g->ring.guard) return nullptr;
    return Slot(g, SlotIndex(g, e) - 1);
}
RouteLinkEntry* RingAt(GuidanceContext* g, int16_t n) {
    if (n < 0 || n >= g->ring.count) return nullptr;
    return Slot(g, SlotIndex(g, g->ring.first) + n);
}
int16_t RingIndexOf(GuidanceContext* g, const RouteLinkEntry* e) {
    if (g->ring.count < 1 || e == nullptr || !IsSlot(g, e)) return -1;
    // Adding the slot count handles a ring that has wrapped: with N slots, the first entry in slot
    // N-2 and this one in slot 1, the index is 3. A history entry comes out at or above the count
    // and yields -1.
    const int32_t i = (SlotIndex(g, e) - SlotIndex(g, g->ring.first) + RING_SLOTS) % RING_SLOTS;
    return i < g->ring.count ? int16_t(i) : int16_t(-1);
}
int16_t RingFind(GuidanceContext* g, int16_t from, uint32_t cell, uint16_t link,
                 int16_t direction) {
    if (g->ring.count < 1 || from < 0 || from >= g->ring.count) return -1;
    for (int16_t i = from; i < g->ring.count; ++i) {
        const RouteLinkEntry* e = RingAt(g, i);
        // A direction of -1 matches the link whichever way it is travelled.
        if (e->cellId == cell && EntryLink(*e) == link &&
            (direction == -1 || EntryDirection(*e) == uint32_t(direction)))
            return i;
    }
    return -1;
}

// The Checked forms take a null context and answer it with null or -1; otherwise they pass
// straight through.
RouteLinkEntry* RingFirstChecked(GuidanceContext* g) {
    return g != nullptr ? RingFirst(g) : nullptr;
}
RouteLinkEntry* RingLastChecked(GuidanceContext* g) {
    return g != nullptr ? RingLast(g) : nullptr;
}
RouteLinkEntry* RingNextChecked(GuidanceContext* g, const RouteLinkEntry* e) {
    return g != nullptr ? RingNext(g, e) : nullptr;
}
RouteLinkEntry* RingPrevChecked(GuidanceContext* g, const RouteLinkEntry* e) {
    return g != nullptr ? RingPrev(g, e) : nullptr;
}
RouteLinkEntry* RingAtChecked(GuidanceContext* g, int16_t n) {
    return g != nullptr ? RingAt(g, n) : nullptr;
}
int16_t RingFindChecked(GuidanceContext* g, int16_t from, uint32_t cell, uint16_t link,
                        int16_t direction) {
    return g != nullptr ? RingFind(g, from, cell, link, direction) : int16_t(-1);
}
int32_t GetGuidanceContext(NavContext* nav, GuidanceContext** out) {
    if (nav == nullptr) return 1;
    // The context handed out may itself be null while the call still returns 0, so the caller has
    // to test it.
    if (out != nullptr) *out = nav->guidance;
    return 0;
}

int32_t RingReset(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return 1;
    // The progress array lives outside the ring and only its pointer is stored there, so the
    // pointer is saved across the clearing.
    SectionProgress* progress = g->ring.progress;
    std::memset(&g->ring, 0, sizeof g->ring);
    g->ring.progress = progress;
    if (progress != nullptr) std::memset(progress, 0, GUIDANCE_SECTIONS * sizeof *progress);
    g->ring.guard = g->ring.first = g->ring.write = g->ring.slots;
    return 0;
}

int32_t RingAppend(GuidanceContext* g, const RouteLinkEntry& entry) {
    RouteLinkRing& r = g->ring;
    if (r.count >= RING_SLOTS) return -1;
    // Here the next slot holds the oldest history entry. It is given up only if more than
    // RING_MIN_HISTORY passed entries remain; otherwise the append fails with -1, which the
    // refills take as a full ring and not as an error.
    if (r.write == r.guard && r.count > 0) {
        const int32_t history =
            (SlotIndex(g, r.first) - SlotIndex(g, r.guard) + RING_SLOTS) % RING_SLOTS;
        if (history <= RING_MIN_HISTORY) return -1;
        r.guard = Slot(g, SlotIndex(g, r.guard) + 1);
    }
    *r.write = entry;
    r.write = Slot(g, SlotIndex(g, r.write) + 1);
    ++r.count;
    r.upcomingLength += EntryLength(entry);
    r.upcomingTime += EntryTravelTime(entry);
    return 0;
}

int32_t RingDropFirst(GuidanceContext* g) {
    RouteLinkRing& r = g->ring;
    if (r.count < 1) return -1;
    // The entry is read before the first position moves. Its slot is not cleared: it turns into
    // history, and its metres and time move from the upcoming sums to the passed ones.
    r.upcomingLength -= EntryLength(*r.first);
    r.upcomingTime -= EntryTravelTime(*r.first);
    r.passedLength += EntryLength(*r.first);
    r.passedTime += EntryTravelTime(*r.first);
    r.first = Slot(g, SlotIndex(g, r.first) + 1);
    --r.count;
    return 0;
}

// Returns 2 without a planned route and -1 on failure. The route and context are tested before the
// reset, so those two exits leave the old ring as it was, while later ones do not.
int32_t RingRestart(NavContext* nav, int32_t fromStart) {
    GuidanceContext* g = GuidanceOf(nav);
    const RouteSectionList* list = PlannedSections(nav);
    if (list == nullptr) return 2;
    if (g == nullptr || g->ring.progress == nullptr) return -1;
    RingReset(nav);
    // The same flag picks the refill in RingRefill, so the first entry is located by the rules
    // under which the ring is then filled.
    const bool simple = GuidanceFlag(g, 5);
    const VehicleState* car = nav->vehicle;
    int16_t s = 0, k = 0;
    RoadLinkInfo info;
    uint16_t direction = 0;
    GeoPoint point{};
    int32_t segment = 0, remaining = 0, reported = 0;
    if (fromStart != 0) {
        const RouteSection& section = list->sections[0];
        const RouteLinkRecord* r = RouteRecordAt(list, 0, 0);
        if (r == nullptr) return -1;
        if (simple) {
            if (GetRoadLinkInfo(r->cell, r->link, &info) != 0) return -1;
            direction = uint16_t(RouteLinkDirection(*r));
            point = GeoPoint{section.firstPointX, section.firstPointY};
            segment = section.firstSegment;
            remaining = section.firstMetres;
            reported = int32_t(RouteRecordLength(*r));
        } else if (LocateRouteStartOnLink(list, 0, 0, &info, &direction, &point, &segment,
                                          &remaining, &reported) != 0) {
            return -1;
        }
    } else {
        if (car == nullptr) return -1;
        int32_t s0 = 0;
        // Sections that already carry a mark are skipped; the vehicle is looked for from the first
        // unmarked one onward.
        while (uint32_t(s0) < list->count && RouteSectionMarks(list->sections[s0]) != 0)
            ++s0;
        if (uint32_t(s0) >= list->count) return -1;
        point = GeoPoint{car->x, car->y};
        segment = car->segment;
        if (GetRoadLinkInfo(car->cell, car->link, &info) != 0) return -1;
        if (simple) {
            // The vehicle's bit 29 runs opposite to the route's direction value: a clear bit asks
            // for direction 1.
            const uint32_t want = ((car->flags >> 29) & 1u) ^ 1u;
            bool found = false;
            const uint32_t n = RouteSectionLinkCount(list->sections[s0]);
            for (uint32_t i = 0; i < n && !found; ++i) {
                const RouteLinkRecord* r = RouteRecordAt(list, uint32_t(s0), i);
                if (r->cell == car->cell && r->link == car->link && RouteLinkDirection(*r) == want)
                    s = int16_t(s0), k = int16_t(i), found = true;
            }
            if (!found) return -1;
            direction = uint16_t(want);
            LinkShape shape(info);
            remaining =
                MetresToLinkEnd(shape.points, shape.count, segment, car->x, car->y, direction);
            reported = int32_t(RouteRecordLength(*RouteRecordAt(list, uint32_t(s), uint32_t(k))));
        } else {
            int32_t rest = 0;
            if (LocateLinkOnRouteRecords(*car, list, s0, &s, &k, &remaining, &rest, &direction) !=
                0)
                return -1;
            reported = rest;
        }
    }
    const RouteLinkRecord* R = RouteRecordAt(list, uint32_t(s), uint32_t(k));
    if (R == nullptr) return -1;
    // A negative value would be masked to a huge length in the entry: -1 would read as 524287 m.
    if (remaining < 0) remaining = 0;
    RingAppend(g, MakeRingEntry(info, direction, uint32_t(k), uint32_t(s), uint32_t(remaining)));
    SectionProgress& p = g->ring.progress[s];
    p.startX = point.x;
    p.startY = point.y;
    p.startShape = uint16_t(segment);
    // The route's own end point serves until CloseSection replaces it with the one actually cut.
    p.endX = list->sections[s].lastPointX;
    p.endY = list->sections[s].lastPointY;
    p.endShape = uint16_t(list->sections[s].lastSegment);
    p.startLength = remaining;
    p.ringSpan = 0;
    // The record's metres beyond the first link: reported counts them from that link on.
    const int32_t untaken = simple ? 0 : reported - int32_t(LinkLengthM(info));
    // If 500 m of the record were reported and the first link has 120 m, 380 m are still to come.
    // RingRefillByJunctions works out from this how far into the record it is.
    g->ring.untaken = uint32_t(untaken > 0 ? untaken : 0);
    g->ring.sectionCount = uint16_t(list->count);
    // Both refills resume from the newest entry, and one also reads the untaken metres, so this
    // call comes after both are set.
    if (RingRefill(nav) != 0) return -1;
    g->passedEntries = 0;
    return 0;
}

int32_t RingRefill(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return -1;
    return GuidanceFlag(g, 5) ? RingRefillByRecords(nav) : RingRefillByJunctions(nav);
}

// Used where one route record stands for one link. It needs no state beyond the newest entry,
// whose section and record numbers say where to go on.
int32_t RingRefillByRecords(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    const RouteSectionList* list = PlannedSections(nav);
    if (g == nullptr || list == nullptr) return -1;
    const RouteLinkEntry* last = RingLast(g);
    if (last == nullptr) return -1;
    uint32_t s = EntrySection(*last), k = EntryRecord(*last);
    for (;;) {
        const uint32_t n = RouteSectionLinkCount(list->sections[s]);
        RouteLinkEntry* newest = RingLast(g);
        if (k + 1 >= n) {
            // The section's last record: cut at its end as the route section gives it.
            if (!EntrySectionEnd(*newest)) {
                const RouteSection& section = list->sections[s];
                const uint32_t cut = uint32_t(section.lastMetres > 0 ? section.lastMetres : 0);
                if (n > 1 || EntryRecord(*newest) != 0) {
                    SetUpcomingLength(g, newest, cut);
                } else {
                    // One record: from the start foot to the end foot.
                    const int32_t both = int32_t(EntryLength(*newest)) + section.lastMetres -
                                         int32_t(RouteRecordLength(*RouteRecordAt(list, s, k)));
                    SetUpcomingLength(g, newest, uint32_t(both > 0 ? both : 0));
                }
                SetEntryFullLength(newest, EntryLength(*newest));
                CloseSection(g, s, newest, GeoPoint{section.lastPointX, section.lastPointY},
                             section.lastSegment, section.lastMetres);
            }
            if (s + 1 >= list->count) return 0;
            ++s;
            k = 0;
        } else {
            ++k;
        }
        // Tested after the closing step, so a section whose last record is in the ring gets its
        // end cut even when enough metres are already loaded.
        if (RefillDone(g)) return 0;
        const RouteLinkRecord* r = RouteRecordAt(list, s, k);
        RoadLinkInfo info;
        if (r == nullptr || GetRoadLinkInfo(r->cell, r->link, &info) != 0) return -1;
        // A section's first record counts from its start point, the others with their whole
        // length.
        const uint32_t length =
            k == 0 ? uint32_t(list->sections[s].firstMetres) : RouteRecordLength(*r);
        // A full ring ends the call with success; the next refill carries on from the same place
        // once entries have been dropped.
        if (RingAppend(g, MakeRingEntry(info, RouteLinkDirection(*r), k, s, length)) != 0) return 0;
        if (k == 0) {
            OpenSection(g, s,
                        GeoPoint{list->sections[s].firstPointX, list->sections[s].firstPointY},
                        list->sections[s].firstSegment);
        } else {
            SetSpanLast(&g->ring.progress[s], uint32_t(g->ring.count - 1));
        }
    }
}

// Used where one route record may cover several links. The walk goes from node to node, lets
// CollectJunctionLinks choose the link that follows the route, and moves to the next record when a
// node lies on the current record's end point.
int32_t RingRefillByJunctions(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    const RouteSectionList* list = PlannedSections(nav);
    if (g == nullptr || list == nullptr) return -1;
    RouteLinkEntry* newest = RingLast(g);
    if (newest == nullptr) return -1;
    int16_t s = int16_t(EntrySection(*newest)), k = int16_t(EntryRecord(*newest));
    const RouteLinkRecord* R = RouteRecordAt(list, uint32_t(s), uint32_t(k));
    if (R == nullptr) return -1;
    int32_t taken = int32_t(RouteRecordLength(*R)) - int32_t(g->ring.untaken);
    // Exits from here on go through this helper, because it stores the metres of the record not
    // yet in the ring; the next call rebuilds its position from them.
    auto leave = [&](int32_t rc) {
        const RouteLinkRecord* cur = RouteRecordAt(list, uint32_t(s), uint32_t(k));
        const int32_t rest = cur != nullptr ? int32_t(RouteRecordLength(*cur)) - taken : 0;
        g->ring.untaken = uint32_t(rest > 0 ? rest : 0);
        return rc;
    };
    // Set when a section has just begun at a node: its first entry opens it.
    bool open = EntrySectionEnd(*newest) && uint32_t(s) + 1 < list->count;
    // The last call stopped right after closing a section, so this one starts at the next
    // section's first record.
    if (open) ++s, k = 0, taken = 0;
    // Some turns only switch the section and add no entry, so the full ring alone does not bound
    // the loop; the turn limit does.
    for (int32_t guard = 0; guard < 4 * RING_SLOTS; ++guard) {
        newest = RingLast(g);
        RoadLinkInfo current;
        if (GetRoadLinkInfo(newest->cellId, EntryLink(*newest), &current) != 0) return leave(-1);
        const uint32_t dir = EntryDirection(*newest);
        RouteLinkEntry node;
        // Direction 1 runs toward the link's start node, so that is where the newest entry is
        // left.
        if (GetRouteLinkEntry(newest->cellId, dir != 0 ? current.startNode : current.endNode,
                              &node) != 0)
            return leave(-1);
        const RouteSection& section = list->sections[s];
        const uint32_t n = RouteSectionLinkCount(section);
        R = RouteRecordAt(list, uint32_t(s), uint32_t(k));
        // The end of a record is recognised by the node's coordinates, not by counting metres.
        const bool atRecordEnd = NodeX(node) == R->x && NodeY(node) == R->y;
        const bool lastRecord = uint32_t(k) + 1 >= n;
        // True when an earlier call already cut this section, as happens once the route's last
        // section is complete. Right after a switch the newest entry still belongs to the previous
        // section, so it is false.
        const bool closed = EntrySectionEnd(*newest) && EntrySection(*newest) == uint32_t(s);
        if (lastRecord && (atRecordEnd || closed)) {
            if (!closed) {
                // The entry of this record nearest to the section's end point takes the cut;
                // those after it go.
                const GeoPoint end{section.lastPointX, section.lastPointY};
                int32_t best = -1, bestIndex = -1, bestSegment = 0;
                GeoPoint bestFoot{};
                uint32_t bestToEnd = 0, bestLinkLength = 0;
                // The index test keeps the walk off the history, which RingPrev alone would enter.
                for (RouteLinkEntry* e = newest; e != nullptr;
                     e = RingIndexOf(g, e) > 0 ? RingPrev(g, e) : nullptr) {
                    if (EntrySection(*e) != uint32_t(s) || EntryRecord(*e) != uint32_t(k)) break;
                    RoadLinkInfo info;
                    if (GetRoadLinkInfo(e->cellId, EntryLink(*e), &info) != 0) return leave(-1);
                    LinkShape shape(info);
                    if (shape.points == nullptr) return leave(-1);
                    GeoPoint foot{};
                    int32_t seg = 0;
                    NearestPointOnPolyline(shape.count, shape.points, end, &foot, &seg);
                    const int32_t d = PointDistance(foot.x, foot.y, end.x, end.y);
                    // The walk runs from newest to oldest and needs a strictly smaller distance,
                    // so on a tie the later entry wins.
                    if (best < 0 || d < best) {
                        best = d;
                        bestIndex = RingIndexOf(g, e);
                        bestFoot = foot;
                        bestSegment = seg;
                        bestToEnd = uint32_t(MetresToLinkEnd(shape.points, shape.count, seg, foot.x,
                                                             foot.y, EntryDirection(*e)));
                        bestLinkLength = LinkLengthM(info);
                    }
                }
                if (bestIndex < 0) return leave(-1);
                // Popping one at a time keeps the length and time sums right.
                while (g->ring.count - 1 > bestIndex)
                    PopNewest(g);
                newest = RingLast(g);
                // An entry reaches to its link's end, so the metres beyond the foot come off: 300
                // m with 80 m beyond leaves 220 m. This also holds for a first entry that starts
                // at the vehicle.
                const int32_t cut = int32_t(EntryLength(*newest)) - int32_t(bestToEnd);
                SetUpcomingLength(g, newest, uint32_t(cut > 0 ? cut : 0));
                SetEntryFullLength(newest, EntryLength(*newest));
                // Measured from where the link is entered, not from the vehicle: a 500 m link with
                // 80 m beyond the foot gives 420. RingAdvance relies on this to find the metres
                // past the section's end.
                const int32_t endLength = int32_t(bestLinkLength) - int32_t(bestToEnd);
                CloseSection(g, uint32_t(s), newest, bestFoot, bestSegment,
                             endLength > 0 ? endLength : 0);
                // Kept for the next section, which takes these metres when it begins inside the
                // same link.
                g->progressWords[0] = uint16_t(bestToEnd);
            }
            if (uint32_t(s) + 1 >= list->count) return leave(0);
            const RouteSection& done = list->sections[s];
            ++s;
            k = 0;
            taken = 0;
            RoadLinkInfo info;
            if (GetRoadLinkInfo(newest->cellId, EntryLink(*newest), &info) != 0) return leave(-1);
            if (done.endFlag == 0) {
                // The next section begins inside the same link, at the end point.
                const SectionProgress& closed = g->ring.progress[s - 1];
                const uint32_t rest = g->progressWords[0];
                // The same link goes in a second time, in the same direction, as record 0 of the
                // new section and with only the metres left past the end point.
                if (RingAppend(
                        g, MakeRingEntry(info, EntryDirection(*newest), 0, uint32_t(s), rest)) != 0)
                    return leave(0);
                OpenSection(g, uint32_t(s), GeoPoint{closed.endX, closed.endY}, closed.endShape);
                taken = int32_t(rest);
                continue;
            }
            const RouteLinkRecord* first = RouteRecordAt(list, uint32_t(s), 0);
            // Two metres of rounding are allowed: for a 500 m link, 498 first metres count as the
            // whole link and 497 do not.
            if (first != nullptr && BaseLinkMatchesRecord(info, *first) &&
                list->sections[s].firstMetres + 2 >= int32_t(LinkLengthM(info))) {
                // The route turns back at the route point: the new section's first record
                // holds the link it came by, and the whole link lies ahead.
                const uint32_t back = EntryDirection(*newest) ^ 1u;
                if (RingAppend(g, MakeRingEntry(info, back, 0, uint32_t(s), LinkLengthM(info))) !=
                    0)
                    return leave(0);
                OpenSection(g, uint32_t(s), GeoPoint{NodeX(node), NodeY(node)}, 0);
                taken = int32_t(LinkLengthM(info));
                continue;
            }
            // On through the node: the new section opens with the next entry.
            open = true;
            continue;
        }
        // Comes after the section handling, so a section end reached by the newest entry is closed
        // before the call stops for having enough metres.
        if (RefillDone(g)) return leave(0);
        if (atRecordEnd && !lastRecord) {
            ++k;
            taken = 0;
            // The route turns back here on the link it came by (a dead end it was sent to):
            // the junction's other links cannot hold it.
            const RouteLinkRecord* back = RouteRecordAt(list, uint32_t(s), uint32_t(k));
            // The previous record is still in R, so comparing the two directions shows whether the
            // route reverses on the same link.
            if (back != nullptr && BaseLinkMatchesRecord(current, *back) &&
                RouteLinkDirection(*back) != RouteLinkDirection(*R)) {
                if (RingAppend(g, MakeRingEntry(current, dir ^ 1u, uint32_t(k), uint32_t(s),
                                                LinkLengthM(current))) != 0)
                    return leave(0);
                SetSpanLast(&g->ring.progress[s], uint32_t(g->ring.count - 1));
                taken += int32_t(LinkLengthM(current));
                continue;
            }
        }
        RoadLinkInfo next;
        // The section and record numbers are passed by address and may come back changed. A result
        // of 2 restarts the count of metres taken, and 0 means no link was found.
        const int32_t found = CollectJunctionLinks(list, 0, node, current, &s, &k, &next);
        if (found == 0) return leave(-1);
        if (found == 2) taken = 0;
        RouteLinkEntry at = node;
        // Nodes are numbered per cell, so when the link lies in another cell the node's
        // counterpart there is needed before the numbers can be compared.
        if (next.cellId != node.cellId && GetContinuationEntry(node, &at) != 0) return leave(-1);
        const int32_t number = int32_t(NodeNumber(at));
        if (next.cellId != at.cellId || (number != next.startNode && number != next.endNode))
            return leave(-1);
        // A link entered at its end node is travelled toward its start, direction 1. One that has
        // this node at both ends also gets 1.
        const uint32_t nd = number == next.endNode ? 1u : 0u;
        if (RingAppend(g, MakeRingEntry(next, nd, uint32_t(k), uint32_t(s), LinkLengthM(next))) !=
            0)
            return leave(0);
        if (open) {
            LinkShape shape(next);
            const GeoPoint start = shape.points != nullptr
                                       ? shape.points[nd != 0 ? shape.count - 1 : 0]
                                       : GeoPoint{NodeX(at), NodeY(at)};
            // Segments are numbered along the stored shape, so travel in direction 1 starts in the
            // last one: 5 points have segments 0 to 3, giving 5 - 2 = 3.
            OpenSection(g, uint32_t(s), start, nd != 0 && shape.count > 1 ? shape.count - 2 : 0);
            open = false;
        } else {
            SetSpanLast(&g->ring.progress[s], uint32_t(g->ring.count - 1));
        }
        taken += int32_t(LinkLengthM(next));
    }
    // Reached only when the turn limit runs out before the ring is filled.
    return leave(-1);
}

// On entry n is the number of entries the vehicle has left behind; it comes back one higher if a
// section's end was passed as well. The vehicle must already be on the link of the entry that
// becomes first, since its position is measured along that link.
int32_t RingAdvance(NavContext* nav, int16_t* n, uint32_t* passedLength, uint32_t* passedTime) {
    GuidanceContext* g = GuidanceOf(nav);
    const RouteSectionList* list = PlannedSections(nav);
    if (g == nullptr || n == nullptr || nav->vehicle == nullptr) return -1;
    const VehicleState* car = nav->vehicle;
    uint32_t droppedLength = 0, droppedTime = 0;
    for (int16_t i = 0; i < *n; ++i) {
        const RouteLinkEntry* f = RingFirst(g);
        if (f == nullptr) return -1;
        // Totals are taken before each drop, because the sums no longer contain the entry
        // afterwards.
        droppedLength += EntryLength(*f);
        droppedTime += EntryTravelTime(*f);
        RingDropFirst(g);
    }
    RouteLinkEntry* first = RingFirst(g);
    if (first == nullptr) return -1;
    RoadLinkInfo info;
    if (GetRoadLinkInfo(first->cellId, EntryLink(*first), &info) != 0) return -1;
    int32_t remaining = 0;
    {
        LinkShape shape(info);
        if (shape.points == nullptr) return -1;
        remaining = MetresToLinkEnd(shape.points, shape.count, car->segment, car->x, car->y,
                                    EntryDirection(*first));
    }
    // Sections are marked as passed only while bits 20 to 23 of the vehicle's flags are all zero.
    const bool marks = ((car->flags >> 20) & 0xFu) == 0;
    uint32_t s = EntrySection(*first);
    // Catches up on sections before the current one that were left without a mark, for instance
    // when several entries were dropped at once.
    if (marks)
        for (uint32_t k = 0; list != nullptr && k < s && k < list->count; ++k)
            if (RouteSectionMarks(list->sections[k]) == 0) {
                MarkRouteSectionPassed(int32_t(k));
                RequestRedraw();
            }
    if (EntrySectionEnd(*first) && list != nullptr && s < uint32_t(GUIDANCE_SECTIONS)) {
        // The section stops short of the link's end. With a 500 m link, an end at 420 m and 100 m
        // left to the link's end, 80 m lie beyond and 20 m of the section remain.
        const int32_t beyond = int32_t(LinkLengthM(info)) - g->ring.progress[s].endLength;
        const int32_t left = remaining - beyond;
        // The end counts as passed only if a further section and a further entry exist; on the
        // last section the remaining metres just stop at 0.
        if (left < 1 && s + 1 < list->count && g->ring.count > 1) {
            droppedLength += EntryLength(*first);
            droppedTime += EntryTravelTime(*first);
            RingDropFirst(g);
            // Counted in so that the span shift below and the caller both include this extra drop.
            ++*n;
            if (marks) {
                MarkRouteSectionPassed(int32_t(s));
                RequestRedraw();
            }
            first = RingFirst(g);
            s = EntrySection(*first);
        } else {
            remaining = left > 0 ? left : 0;
        }
    }
    // Taken after the drops, so the difference below covers just the shortening of the first
    // entry; the dropped metres are added separately.
    const uint32_t before = g->ring.upcomingLength, beforeTime = g->ring.upcomingTime;
    SetEntryLength(first, uint32_t(remaining > 0 ? remaining : 0));
    for (uint32_t k = s; list != nullptr && k < list->count && k < uint32_t(GUIDANCE_SECTIONS);
         ++k) {
        SectionProgress& p = g->ring.progress[k];
        // Spans count from the first entry, so they move down by the number dropped and stop at 0:
        // a span of 2 to 6 after 3 drops becomes 0 to 3.
        const int32_t f = int32_t(SpanFirst(p.ringSpan)) - *n;
        const int32_t l = int32_t(SpanLast(p.ringSpan)) - *n;
        p.ringSpan =
            MakeSpan(uint32_t(f > 0 ? f : 0), uint32_t(l > 0 ? l : 0), SpanState(p.ringSpan));
    }
    // The sums are counted afresh from the entries, which also takes in the first entry's new
    // length.
    uint32_t length = 0, time = 0;
    for (const RouteLinkEntry* e = RingFirst(g); e != nullptr; e = RingNext(g, e)) {
        length += EntryLength(*e);
        time += EntryTravelTime(*e);
    }
    g->ring.upcomingLength = length;
    g->ring.upcomingTime = time;
    // If the first entry shrinks from 300 m to 250 m after 120 m were dropped, 50 + 120 = 170 m
    // were passed.
    if (passedLength != nullptr) *passedLength = before - length + droppedLength;
    if (passedTime != nullptr) *passedTime = beforeTime - time + droppedTime;
    g->passedEntries += uint32_t(*n);
    return 0;
}
