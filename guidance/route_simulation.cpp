/*
 * Moves a simulated car along the planned route and publishes its place to the vehicle state, from
 * which guidance is then updated. StepRouteSimulation walks the ring link by link in the lower
 * speed classes and jumps from itinerary row to itinerary row in class 3, while SimulateAlongRoute
 * walks the same ring in map units for callers that pass a link filter. Both the walk and the jump
 * keep their place in the guidance context's simulation state and write progress marks into the
 * route's records. The new place then goes through SetVehicleOnRoute, whose guidance update has to
 * bring the ring's first entry to the simulated link before the next walk. StartRouteSimulation
 * saves the car's real place and StopRouteSimulation puts it back, so they belong around the
 * steps.
 */
#include "guidance/route_simulation.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/guidance_context.h"
#include "guidance/guidance_updates.h"
#include "guidance/announcement_table.h"
#include "guidance/itinerary.h"
#include "guidance/road_links.h"
#include "guidance/route_ring.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"

#include <cmath>
#include <cstring>

namespace {

// Stands both for the speed class before the first step and for the cell of a state that has no
// link yet.
constexpr uint32_t kNoClass = 0xFFFFFFFFu;
// Half the side of the square around a section's end point, in map units: an end at x 10000 is
// reached between 9450 and 10550.
constexpr int32_t kSectionEndBox = 550;

// While this is set, SimulateAlongRoute hands it the whole call before checking any argument.
SimulateAlongRouteFn s_Script = nullptr;

GuidanceContext* Guidance() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->guidance : nullptr;
}

// PlannedSections gives a const list, so it serves here only as the test for a route; the marks
// need the writable list behind it.
RouteSectionList* MutableSections(NavContext* nav) {
    if (PlannedSections(nav) == nullptr) return nullptr;
    return nav->route->list;
}

// Replaces the two-bit state in bits 17 and 18 of the record's flags and leaves the other bits
// alone: state 2 sets bit 18 and clears bit 17. Positions outside the route are ignored, so
// callers pass entry values without checking them first.
void MarkRecord(NavContext* nav, uint32_t s, uint32_t k, uint32_t state) {
    RouteSectionList* list = MutableSections(nav);
    if (list == nullptr || s >= list->count || list->links == nullptr) return;
    RouteSection& section = list->sections[s];
    if (k >= RouteSectionLinkCount(section)) return;
    RouteLinkRecord& r = list->links[section.firstLink + k];
    r.flags = (r.flags & ~(3u << 17)) | (state & 3u) << 17;
}

// The section's own mark sits one bit lower than a record's, in bits 16 and 17, and is set to 1
// here.
void MarkSectionPassed(NavContext* nav, uint32_t s) {
    RouteSectionList* list = MutableSections(nav);
    if (list == nullptr || s >= list->count) return;
    list->sections[s].marks = (list->sections[s].marks & ~(3u << 16)) | 1u << 16;
}

// Copies only the link's identity. Section, position and shape index keep their old values until
// the caller sets them.
void TakeEntry(SimulationState& sim, const RouteLinkEntry& e) {
    sim.link = EntryLink(e);
    sim.cell = e.cellId;
    sim.direction = uint8_t(EntryDirection(e));
}

// The direction is compared too, because a route may use the same link both ways.
bool IsSimulatedLink(const SimulationState& sim, const RouteLinkEntry& e) {
    return EntryLink(e) == sim.link && e.cellId == sim.cell && EntryDirection(e) == sim.direction;
}

// A link's shape in its stored order.
struct Shape {
    RoadLinkInfo info{};
    GeoPoint* points = nullptr;
    int32_t count = 0;
    // Frees the previous link's points first, so one Shape can be read again for link after link.
    // A true result promises at least two points, hence at least one segment, which the clamping
    // and indexing in WalkRing depend on.
    bool Read(uint32_t cell, uint16_t link) {
        Release();
        if (GetRoadLinkInfo(cell, link, &info) != 0) return false;
        points = AllocRouteLinkShape(info);
        count = points != nullptr ? int32_t(LinkShapePointCount(info)) : 0;
        return count >= 2;
    }
    void Release() {
        if (points != nullptr) MapFree(points);
        points = nullptr;
        count = 0;
    }
    // The points belong to this object, so pass it by reference: a copy would free the same points
    // again.
    ~Shape() { Release(); }
};

// Here `d` is in map units and is not limited to the segment, so callers keep it below the length.
// From (0,0) to (100,0) with d 25, t is 0.25 and the result (25,0). Two equal points give `a`,
// which avoids a division by zero.
GeoPoint Along(GeoPoint a, GeoPoint b, double d) {
    const double length = DistanceD(a.x, a.y, b.x, b.y);
    if (length <= 0) return a;
    const double t = d / length;
    return GeoPoint{int32_t(std::lround(a.x + (double(b.x) - a.x) * t)),
                    int32_t(std::lround(a.y + (double(b.y) - a.y) * t))};
}

// The point the car drives towards on segment `index`.
GeoPoint SegmentTarget(const Shape& shape, int32_t index, uint32_t direction) {
    // Segment 4 joins points 4 and 5: direction 0 heads for point 5, the other direction for point
    // 4.
    return direction == 0 ? shape.points[index + 1] : shape.points[index];
}

// The simulation state is held by reference and changes during the walk, even one that fails
// later. The point and heading are the walk's own and reach the car only when the caller publishes
// them.
struct Walk {
    NavContext* nav;
    GuidanceContext* g;
    SimulationState& sim;
    GeoPoint at;
    int16_t heading = 0;
};

// The car moves `budget` along the ring from the simulated link, in metres (metric) or map
// units; 0, 13 at the route's end, -1 when the ring and the simulation disagree or a shape
// cannot be read.
int32_t WalkRing(Walk& w, double budget, bool metric, StopCallbackFn filter) {
    GuidanceContext* g = w.g;
    SimulationState& sim = w.sim;
    const RouteSectionList* list = PlannedSections(w.nav);
    // The walk begins on the ring's first entry but reads the shape of the simulated link, so
    // callers make sure beforehand that the two are the same link.
    RouteLinkEntry* e = RingFirst(g);
    if (e == nullptr || list == nullptr) return -1;
    Shape shape;
    if (!shape.Read(sim.cell, sim.link)) return -1;
    int32_t index = sim.shape;
    // Each pass uses up one segment or the part of it that the budget still covers. With a budget
    // of 120 and segments of 50, 40 and 60, 70 and then 30 remain, and the car stops halfway along
    // the third.
    while (true) {
        if (index < 0) index = 0;
        // Segments run from 0 to count - 2, so a link of five points allows indexes 0 to 3.
        if (index > shape.count - 2) index = shape.count - 2;
        const uint32_t s = EntrySection(*e);
        const bool sectionLast = EntrySectionEnd(*e) != 0;
        const GeoPoint target = SegmentTarget(shape, index, sim.direction);
        const double units = DistanceD(w.at.x, w.at.y, target.x, target.y);
        const double d = metric ? DistanceMetres(w.at.x, w.at.y, target.x, target.y) : units;
        const GeoPoint from = w.at;
        // A budget that exactly equals the rest of the segment is not inside: the walk goes on
        // with 0 left and stops at the start of the next segment.
        const bool inside = budget < d;
        // Along works in map units, so a budget in metres is scaled by the segment's own ratio: 30
        // m of a 60 m segment that is 900 units long becomes 450 units.
        w.at = inside ? Along(w.at, target, d > 0 ? budget * units / d : 0) : target;
        budget -= inside ? budget : d;
        // The section's end is tested before the ordinary stop, so a step that reaches it ends
        // exactly there and the rest of the budget is dropped.
        if (sectionLast && s < uint32_t(GUIDANCE_SECTIONS) && g->ring.progress != nullptr) {
            const SectionProgress& p = g->ring.progress[s];
            // The index climbs in direction 0 and falls in the other. Without this test, an
            // earlier bend of the link that runs close to the end point would finish the section
            // too soon.
            const bool pastEnd = sim.direction == 0 ? index >= p.endShape : index <= p.endShape;
            // Only the stretch driven in this pass is tested, from `from` to the new point, not
            // the whole segment.
            if (pastEnd && SegmentTouchesBox(p.endX, p.endY, from.x, from.y, w.at.x, w.at.y,
                                             kSectionEndBox) == 1) {
                // The ring's advance marks the section passed once the car is placed.
                MarkRecord(w.nav, s, EntryRecord(*e), 1);
                w.at = GeoPoint{p.endX, p.endY};
                ShapeHeadingAt(shape.points, shape.count, sim.direction, index, &w.heading);
                sim.shape = int16_t(p.endShape);
                if (s + 1 >= list->count) return SIMULATION_ROUTE_END;
                RouteLinkEntry* next = RingNext(g, e);
                if (next == nullptr || s + 1 >= uint32_t(GUIDANCE_SECTIONS)) return -1;
                // The state already names the next section's first link while the car still stands
                // at the end of this one. The next step then starts from that link, provided the
                // ring has moved on to it.
                TakeEntry(sim, *next);
                sim.section = int16_t(s + 1);
                // Position is an index into the ring here, whereas JumpToItem and the start in
                // SimulateAlongRoute's mode 1 store a record number in the same field.
                sim.position = RingIndexOf(g, next);
                sim.shape = int16_t(g->ring.progress[s + 1].startShape);
                return 0;
            }
        }
        if (inside) {
            sim.shape = int16_t(index);
            ShapeHeadingAt(shape.points, shape.count, sim.direction, index, &w.heading);
            return 0;
        }
        // The segment is used up.
        index += sim.direction == 0 ? 1 : -1;
        if (index >= 0 && index <= shape.count - 2) continue;
        RouteLinkEntry* next = RingNext(g, e);
        // Running out of ring entries counts as the route's end, not as a failure; the car is left
        // on the last point of the last link.
        if (next == nullptr) {
            ShapeHeadingAt(shape.points, shape.count, sim.direction, sim.shape, &w.heading);
            return SIMULATION_ROUTE_END;
        }
        // The filter judges the next link before the car enters it, so the drive ends on the last
        // accepted link. It only matters once `outage` has been set by SimulateAlongRoute.
        if (filter != nullptr && filter(int32_t(EntryKind(*next))) == 0 && sim.outage == 1)
            return SIMULATION_ROUTE_END;
        e = next;
        TakeEntry(sim, *e);
        sim.position = RingIndexOf(g, e);
        sim.section = int16_t(EntrySection(*e));
        MarkRecord(w.nav, EntrySection(*e), EntryRecord(*e), 2);
        if (!shape.Read(sim.cell, sim.link)) return -1;
        // Direction 0 enters at the first point, the other direction at the last one, whose
        // segment is count - 2. The point is set from the new shape, so a small gap between two
        // links costs no budget.
        index = sim.direction == 0 ? 0 : shape.count - 2;
        w.at = sim.direction == 0 ? shape.points[0] : shape.points[shape.count - 1];
    }
}

// The itinerary follows the car: rows are built until the newest lies ahead of its link.
void FollowItinerary(GuidanceContext* g) {
    ItineraryIterator* it = &g->itinerary;
    const RouteLinkEntry* e = RingFirst(g);
    if (it->open == 0 || e == nullptr) return;
    const int32_t s = int32_t(EntrySection(*e)), k = int32_t(EntryRecord(*e));
    // Rows are compared by section first and record second. With the car at section 0, record 12,
    // a newest row at record 9 calls for another, while one at record 15 ends the loop. The guard
    // limits one call to 64 rows.
    for (int32_t guard = 0; guard < 64; ++guard) {
        const ItineraryItem& newest = it->slots[it->lastSlot];
        const bool ahead =
            newest.firstSection > s || (newest.firstSection == s && newest.firstLink >= k);
        if (ahead || ItineraryNext(it) != 0) break;
    }
    // Slot 1 holds row `firstIndex`, so firstIndex 3 and lastSlot 4 make row 6 the newest. It lies
    // ahead of the car, hence the stored position is the row before it, 5, and never below 0.
    const int32_t newest = it->firstIndex + it->lastSlot - 1;
    g->simulation.itineraryPosition = uint32_t(newest > 0 ? newest - 1 : 0);
}

// Removes what MarkRecord and MarkSectionPassed have written, over the whole route. Section marks
// are cleared even when the list has no link records.
void ClearRouteMarksOf(NavContext* nav) {
    RouteSectionList* list = MutableSections(nav);
    if (list == nullptr) return;
    for (uint32_t s = 0; s < list->count; ++s) {
        RouteSection& section = list->sections[s];
        section.marks &= ~(3u << 16);
        for (uint32_t k = 0; k < RouteSectionLinkCount(section) && list->links != nullptr; ++k)
            list->links[section.firstLink + k].flags &= ~(3u << 17);
    }
}

// The jump mode: to itinerary row `next` (the next one, or the one before going back).
int32_t JumpToItem(NavContext* nav, GuidanceContext* g, int32_t next, GeoPoint* at,
                   int16_t* heading) {
    SimulationState& sim = g->simulation;
    const RouteSectionList* list = PlannedSections(nav);
    if (list == nullptr) return SIMULATION_ROUTE_END;
    ItineraryIterator* it = &g->itinerary;
    // The row is read through the context's own iterator, so `opened` only satisfies the call.
    if (it->open == 0) {
        ItineraryIterator* opened = nullptr;
        if (ItineraryOpen(nav, 1, &opened) != 0) return -1;
    }
    ItineraryRow row{};
    const int32_t got = ItineraryGetItem(it, int16_t(next), &row);
    if (got < 0) return -1;
    // The iterator keeps a window of rows, with slot 0 holding the one before `firstIndex`: with
    // firstIndex 3, row 5 is in slot 3. A row outside the window is a failure.
    const int32_t slot = next - it->firstIndex + 1;
    if (slot < 0 || slot > it->lastSlot) return -1;
    const ItineraryItem& item = it->slots[slot];
    sim.itineraryPosition = uint32_t(next);
    sim.section = item.nextSection;
    sim.position = item.nextLink;
    *at = GeoPoint{row.x, row.y};
    const RouteLinkRecord* r =
        RouteSectionLink(*list, list->sections[item.nextSection], uint32_t(item.nextLink));
    // Everything before the row is marked as driven. For a row at section 1, record 4, all of
    // section 0 and records 0 to 3 of section 1 get state 2, and record 4 itself then gets 1.
    for (int32_t s = 0; s <= item.nextSection; ++s) {
        const uint32_t count = RouteSectionLinkCount(list->sections[s]);
        const uint32_t upTo = s < item.nextSection ? count : uint32_t(item.nextLink);
        if (s < item.nextSection) MarkSectionPassed(nav, uint32_t(s));
        for (uint32_t k = 0; k < upTo; ++k)
            MarkRecord(nav, uint32_t(s), k, 2);
    }
    MarkRecord(nav, uint32_t(item.nextSection), uint32_t(item.nextLink), 1);
    if (r != nullptr) {
        sim.link = r->link;
        sim.cell = r->cell;
        sim.direction = uint8_t(RouteLinkDirection(*r));
        // The link's heading is turned by half a circle and wrapped back above zero: 90 becomes
        // -90 and then 270, while 200 becomes 20.
        int32_t h = GetLinkHeading(r->cell, r->link, int32_t(RouteLinkDirection(*r))) - 180;
        *heading = int16_t(h < 0 ? h + 360 : h);
    }
    if (IsStartRow(row)) return SIMULATION_AT_START;
    return IsDestinationRow(row) ? SIMULATION_ROUTE_END : 0;
}

// A section below 0 means the car has not been placed, so the first jump goes to row 0 whatever
// position is stored. Standing on the start row is an ordinary result when going forward, so its
// code becomes 0.
int32_t JumpToNextItem(NavContext* nav, GuidanceContext* g, GeoPoint* at, int16_t* heading) {
    const SimulationState& sim = g->simulation;
    const int32_t next = sim.section < 0 ? 0 : int32_t(sim.itineraryPosition) + 1;
    const int32_t result = JumpToItem(nav, g, next, at, heading);
    return result == SIMULATION_AT_START ? 0 : result;
}

} // namespace

int32_t SetVehicleOnRoute(int32_t x, int32_t y, int16_t heading, uint32_t speed) {
    NavContext* nav = GetNavContext();
    if (nav == nullptr || nav->vehicle == nullptr) return 1;
    VehicleState* car = nav->vehicle;
    GuidanceContext* g = nav->guidance;
    // The old place has to be copied before the new one overwrites it below.
    car->lostX = car->x;
    car->lostY = car->y;
    car->lostLink = car->link;
    car->lostSegment = car->segment;
    car->lostCell = car->cell;
    car->x = x;
    car->y = y;
    car->heading = heading;
    car->fixSpeed = int32_t(speed);
    // Bits 25 to 28 are rebuilt on each call: with a filled ring, bit 25 is set and bits 27 and 28
    // hold 2; otherwise bit 25 is clear and they hold 3.
    car->flags &= ~(0xFu << 25);
    const bool route = g != nullptr && g->ring.sectionCount > 0;
    car->flags |= route ? (1u << 25 | 2u << 27) : 3u << 27;
    car->linkClass = -1; // off the road
    // In the jump class the car gets only a point, heading and speed. Its link fields stay as they
    // were and no guidance update runs.
    if (g == nullptr || g->simulation.speedClass == 3) return 0;
    const SimulationState& sim = g->simulation;
    car->link = sim.link;
    car->cell = sim.cell;
    car->segment = sim.shape;
    car->flags |= 1u << 30;
    // Bit 29 is the inverse of the direction, which is why SimulateAlongRoute flips it before
    // comparing it with a ring entry.
    if (sim.direction == 0)
        car->flags |= 1u << 29;
    else
        car->flags &= ~(1u << 29);
    RoadLinkInfo info;
    // The class comes from bits 12 to 15 of the attributes; if the link cannot be read, the -1 set
    // above remains.
    if (GetRoadLinkInfo(sim.cell, sim.link, &info) == 0)
        car->linkClass = int16_t((info.attributes >> 12) & 0xFu);
    // Comes last, so that guidance sees the new link, segment and flags together.
    UpdateGuidanceAtPosition(nav);
    return 0;
}

// Puts the state back to "not placed": section -1 makes the next step begin at the route's start.
// The outage and rejoin values survive, but the saved place is wiped, which dictates the order of
// work in StartRouteSimulation and StopRouteSimulation.
void ResetSimulationState() {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = Guidance();
    if (g == nullptr) return;
    SimulationState& sim = g->simulation;
    const uint16_t outage = sim.outage, rejoin = sim.rejoin;
    std::memset(&sim, 0, sizeof sim);
    sim.speedClass = kNoClass;
    sim.cell = kNoClass;
    sim.section = sim.position = -1;
    sim.outage = outage;
    sim.rejoin = rejoin;
    ClearRouteMarksOf(nav);
}

int32_t StartRouteSimulation() {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = Guidance();
    if (nav == nullptr || g == nullptr || nav->vehicle == nullptr) return -1;
    if (g->ring.sectionCount == 0) return SIMULATION_ROUTE_END;
    ResetSimulationState();
    SimulationState& sim = g->simulation;
    // Saved only after the reset, which would otherwise clear it. The car itself does not move
    // until the first step.
    sim.savedX = nav->vehicle->x;
    sim.savedY = nav->vehicle->y;
    sim.savedHeading = nav->vehicle->heading;
    ItineraryIterator* it = nullptr;
    if (ItineraryOpen(nav, 1, &it) == 0) {
        ItineraryRow row;
        ItineraryGetItem(it, 1, &row);
    }
    sim.itineraryPosition = 1;
    return 0;
}

int32_t StopRouteSimulation() {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = Guidance();
    if (nav == nullptr || g == nullptr || nav->vehicle == nullptr) return -1;
    // A copy by value, because the reset below wipes the saved place.
    const SimulationState sim = g->simulation;
    SetVehicleOnRoute(sim.savedX, sim.savedY, sim.savedHeading, 0);
    // SetVehicleOnRoute marks the car as on the route while the ring still has sections, so those
    // bits are overwritten afterwards.
    nav->vehicle->flags = (nav->vehicle->flags & ~(0xFu << 25)) | 3u << 27;
    ResetSimulationState();
    ItineraryReset(&g->itinerary);
    return 0;
}

int32_t StepRouteSimulation(int32_t speed, int32_t step, int32_t* out) {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = Guidance();
    if (nav == nullptr || g == nullptr || nav->vehicle == nullptr || out == nullptr || speed < 1 ||
        speed > 600)
        return -1;
    SimulationState& sim = g->simulation;
    // Speeds 1 to 29 give class 0, 30 to 49 class 1, 50 to 99 class 2, and 100 or more class 3,
    // which jumps and ignores `step`.
    const uint32_t cls = speed < 30 ? 0 : speed < 50 ? 1 : speed < 100 ? 2 : 3;
    // JumpToNextItem adds one to the position. Coming from a walk at position 5, the decrement to
    // 4 makes the first jump land on row 5 instead of skipping it.
    if (sim.speedClass != kNoClass && sim.speedClass < 3 && cls == 3 && sim.itineraryPosition > 0)
        --sim.itineraryPosition; // the jumps go on from the row the car is at
    if (sim.speedClass == 3 && cls < 3) {
        // Back to stepping: from the ring's first entry, where guidance has put the car.
        const RouteLinkEntry* e = RingFirst(g);
        if (e == nullptr) return -1;
        // A jump took its link from an itinerary row, so without this the link check before
        // WalkRing could refuse the step.
        TakeEntry(sim, *e);
        sim.section = int16_t(EntrySection(*e));
        sim.position = 0;
        const uint32_t s = EntrySection(*e);
        sim.shape = s < uint32_t(GUIDANCE_SECTIONS) && g->ring.progress != nullptr
                        ? int16_t(g->ring.progress[s].startShape)
                        : 0;
    }
    // Stored before the car is placed, since SetVehicleOnRoute reads the class to decide whether
    // to write the link.
    sim.speedClass = cls;
    GeoPoint at{nav->vehicle->x, nav->vehicle->y};
    int16_t heading = nav->vehicle->heading;
    int32_t result = 0;
    if (cls < 3) {
        if (g->ring.sectionCount == 0) {
            result = SIMULATION_ROUTE_END;
        } else if (sim.section < 0) {
            // The first step only puts the car on the section's start point; the distance asked
            // for is not driven.
            RouteLinkEntry* e = RingFirst(g);
            if (e == nullptr) return -1;
            const uint32_t s = EntrySection(*e);
            if (s >= uint32_t(GUIDANCE_SECTIONS) || g->ring.progress == nullptr) return -1;
            MarkRecord(nav, s, EntryRecord(*e), 1);
            TakeEntry(sim, *e);
            sim.section = int16_t(s);
            sim.position = 0;
            sim.shape = int16_t(g->ring.progress[s].startShape);
            at = GeoPoint{g->ring.progress[s].startX, g->ring.progress[s].startY};
            Shape shape;
            if (shape.Read(sim.cell, sim.link))
                ShapeHeadingAt(shape.points, shape.count, sim.direction, sim.shape, &heading);
        } else {
            const RouteLinkEntry* e = RingFirst(g);
            // If the ring's first entry is another link, the walk would measure along the wrong
            // shape, so the step fails and leaves the car where it is.
            if (e == nullptr || !IsSimulatedLink(sim, *e)) return -1;
            Walk w{nav, g, sim, at, heading};
            // Metres along the road: map units are not square away from the equator.
            result = WalkRing(w, double(step), true, nullptr);
            at = w.at;
            heading = w.heading;
        }
        if (result != -1) *out = int32_t(cls);
    } else {
        result = JumpToNextItem(nav, g, &at, &heading);
        *out = int32_t(cls);
    }
    if (result == -1) return -1;
    SetVehicleOnRoute(at.x, at.y, heading, uint32_t(speed));
    // Jumps set the itinerary position themselves; a walk has to catch up with it afterwards.
    if (cls < 3) FollowItinerary(g);
    // With the count at 0, further walking steps report the route's end at once. It is cleared
    // only now because SetVehicleOnRoute derives the car's route flags from it.
    if (result == SIMULATION_ROUTE_END) g->ring.sectionCount = 0;
    return result;
}

// Going back is done by jumps whatever the speed, which is only checked for range; the unnamed
// step is not used. At row 0, or before the first step, the car stays put and the start code is
// returned.
int32_t StepSimulationBack(int32_t speed, int32_t, int32_t* out) {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = Guidance();
    if (nav == nullptr || g == nullptr || nav->vehicle == nullptr || out == nullptr || speed < 1 ||
        speed > 600)
        return -1;
    SimulationState& sim = g->simulation;
    if (sim.section < 0 || sim.itineraryPosition == 0) {
        *out = 3;
        return SIMULATION_AT_START;
    }
    sim.speedClass = 3;
    GeoPoint at{nav->vehicle->x, nav->vehicle->y};
    int16_t heading = nav->vehicle->heading;
    // The rows behind are driven no more: their marks go before the row's own are set.
    ClearRouteMarksOf(nav);
    const int32_t result = JumpToItem(nav, g, int32_t(sim.itineraryPosition) - 1, &at, &heading);
    *out = 3;
    if (result == -1) return -1;
    SetVehicleOnRoute(at.x, at.y, heading, 110);
    // Landing on a destination row while going back does not end the drive, just as JumpToNextItem
    // does not stop at the start row.
    return result == SIMULATION_ROUTE_END ? 0 : result;
}

int32_t SkipToNextManeuver(NavContext* nav, int32_t mode, int32_t margin, int32_t* out) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || out == nullptr || mode < 0 || mode > 2) return -1;
    // A simulation not yet stepped stands at the route's start first.
    if (g->simulation.section < 0 || g->simulation.speedClass == 3) {
        // Speed 50 selects a walking class and a step of 0 adds no distance. Any result other than
        // 0 goes straight back to the caller.
        const int32_t placed = StepRouteSimulation(50, 0, out);
        if (placed != 0) return placed;
    }
    uint16_t slot = 0;
    if (GetFirstAnnounceableSlot(nav, &slot) != 0) return -1;
    const UpcomingManeuver& m = g->slots[slot];
    int32_t before = 0;
    // `before` is how far ahead of the manoeuvre the car should stop: a fixed distance in mode 0,
    // the trigger of a pending announcement in mode 1, and 0 in mode 2.
    if (mode == 0) {
        const RouteLinkEntry* e = RingAt(g, m.entryIndex);
        before = e != nullptr && RouteLinkRoadClass(*e) == 1 ? 300 : 500;
    } else if (mode == 1) {
        before = -1;
        for (int32_t i = 0; i < g->entryCount && before < 0; ++i) {
            const ManeuverEntry& e = g->entries[i];
            // Only announcements still to come count: neither done nor skipped, with a trigger
            // closer to the manoeuvre than the car is now.
            if (e.slot == slot && e.done == 0 && e.skipped == 0 && e.trigger < m.info.distance)
                before = e.trigger;
        }
        if (before < 0) return -1;
    }
    // With the manoeuvre 1200 away, `before` 500 and a margin of 50, the car is moved 650. A
    // result of 0 or less means it is already that close, and the call fails. The walk may still
    // stop earlier, at a section's end.
    const int32_t skip = m.info.distance - before - margin;
    if (skip <= 0) return -1;
    return StepRouteSimulation(50, skip, out);
}

const ItineraryItem* GetSimulationItineraryItem() {
    NavContext* nav = GetNavContext();
    GuidanceContext* g = Guidance();
    if (nav == nullptr || g == nullptr) return nullptr;
    ItineraryIterator* it = &g->itinerary;
    if (it->open == 0) {
        ItineraryIterator* opened = nullptr;
        if (ItineraryOpen(nav, 1, &opened) != 0) return nullptr;
    }
    const int32_t i = int32_t(g->simulation.itineraryPosition);
    ItineraryRow row;
    // Asking for the row makes the iterator load it before its slot is worked out. The returned
    // pointer leads into the iterator's own slots, so it should not be kept across later itinerary
    // calls.
    if (ItineraryGetItem(it, int16_t(i), &row) < 0) return nullptr;
    const int32_t slot = i - it->firstIndex + 1;
    if (slot < 0 || slot > it->lastSlot) return nullptr;
    return &it->slots[slot];
}

int32_t SimulateAlongRoute(int32_t distance, int32_t mode, int32_t* x, int32_t* y, int32_t* heading,
                           StopCallbackFn filter) {
    if (s_Script != nullptr) return s_Script(distance, mode, x, y, heading, filter);
    NavContext* nav = GetNavContext();
    GuidanceContext* g = Guidance();
    if (filter == nullptr || x == nullptr || y == nullptr) return -1;
    if (nav == nullptr || g == nullptr || nav->vehicle == nullptr) return -1;
    if (g->ring.sectionCount == 0) return SIMULATION_ROUTE_END;
    SimulationState& sim = g->simulation;
    VehicleState* car = nav->vehicle;
    RouteLinkEntry* first = RingFirst(g);
    if (first == nullptr) return -1;
    int16_t h = car->heading;
    // Mode 1 starts the drive from the car's own place and writes that to `x` and `y`. The other
    // modes read the starting point from them and write the new one back.
    if (mode == 1) {
        const uint32_t carDirection = (car->flags >> 29) & 1u;
        if (first->cellId != car->cell || EntryLink(*first) != car->link ||
            EntryDirection(*first) != (carDirection ^ 1u))
            return -1;
        // Looks ahead for the first link the filter accepts. Each link up to and including that
        // one must start within `distance` map units of the car in a straight line, or the drive
        // does not begin; if the car's own link is accepted, nothing is checked.
        for (RouteLinkEntry* e = first; filter(int32_t(EntryKind(*e))) == 0;) {
            e = RingNext(g, e);
            if (e == nullptr) return -1;
            Shape shape;
            if (!shape.Read(e->cellId, EntryLink(*e))) return -1;
            const GeoPoint start =
                EntryDirection(*e) == 0 ? shape.points[0] : shape.points[shape.count - 1];
            if (DistanceD(start.x, start.y, car->x, car->y) > distance) return -1;
        }
        TakeEntry(sim, *first);
        sim.section = int16_t(EntrySection(*first));
        sim.position = int16_t(EntryRecord(*first));
        sim.shape = car->segment;
        // Any class but 3 makes SetVehicleOnRoute write the link as well as the point.
        sim.speedClass = 1;
        Shape shape;
        if (shape.Read(sim.cell, sim.link))
            ShapeHeadingAt(shape.points, shape.count, sim.direction, sim.shape, &h);
        sim.outage = 0;
        *x = car->x;
        *y = car->y;
        SetVehicleOnRoute(car->x, car->y, h, 60);
        if (heading != nullptr) *heading = h;
        return 0;
    }
    // On the route's last link near its end the drive is over.
    const uint32_t s = EntrySection(*first);
    const RouteSectionList* list = PlannedSections(nav);
    if (list != nullptr && EntrySectionEnd(*first) && s + 1 >= list->count &&
        s < uint32_t(GUIDANCE_SECTIONS) && g->ring.progress != nullptr) {
        const SectionProgress& p = g->ring.progress[s];
        // Both the segment and the distance must match, and then only the outputs move to the end
        // point; the car is not placed again.
        if (sim.shape == int16_t(p.endShape) && DistanceD(*x, *y, p.endX, p.endY) < distance) {
            *x = p.endX;
            *y = p.endY;
            return SIMULATION_ROUTE_END;
        }
    }
    // The drive runs over refused links until a call starts on an accepted one, which sets
    // `outage`; after that the first refused link ends it. With filter results 0, 1, 1, 0, it can
    // end before the fourth link.
    if (filter(int32_t(EntryKind(*first))) == 0) {
        if (sim.outage == 1) return SIMULATION_ROUTE_END;
    } else {
        sim.outage = 1;
    }
    // The ring may have moved on since the last call, and the walk needs both to agree.
    if (!IsSimulatedLink(sim, *first)) TakeEntry(sim, *first);
    Walk w{nav, g, sim, GeoPoint{*x, *y}, h};
    const int32_t result = WalkRing(w, double(distance), false, filter);
    if (result == -1) return -1;
    *x = w.at.x;
    *y = w.at.y;
    SetVehicleOnRoute(w.at.x, w.at.y, w.heading, 60);
    if (heading != nullptr) *heading = w.heading;
    return result;
}

// Passing null brings the built-in drive back.
void ScriptSimulateAlongRoute(SimulateAlongRouteFn script) {
    s_Script = script;
}

// Before the first step all three values read 0xFFFFFFFF, since the class is unset and section and
// position are -1.
int32_t RoadSvc_GetGuidanceCounters(NavContext* nav, uint32_t* speedClass, uint32_t* section,
                                    uint32_t* position) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || speedClass == nullptr || section == nullptr || position == nullptr)
        return -1;
    *speedClass = g->simulation.speedClass;
    *section = uint32_t(int32_t(g->simulation.section));
    *position = uint32_t(int32_t(g->simulation.position));
    return 0;
}

int32_t SegmentTouchesBox(int32_t x, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                          int32_t half) {
    const int32_t x0 = x - half, y0 = y - half, x1 = x + half, y1 = y + half;
    // A segment with both ends inside is accepted first, so it counts without having to cross the
    // box's border.
    if (PointInRect(ax, ay, x0, y0, x1, y1) && PointInRect(bx, by, x0, y0, x1, y1)) return 1;
    return SegmentMeetsRect(x0, y0, x1, y1, ax, ay, bx, by) != 0 ? 1 : 0;
}

// An index outside the shape is drawn to the nearest segment: with five points, index 9 uses
// points 3 and 4. Direction 1 swaps the two ends, so the heading follows the way the link is
// driven.
int32_t ShapeHeadingAt(const GeoPoint* shape, int32_t count, int32_t direction, int32_t index,
                       int16_t* heading) {
    if (shape == nullptr || heading == nullptr || count < 2) return -1;
    GeoPoint a, b;
    if (direction == 1) {
        const int32_t i = index < 1 ? 0 : index >= count - 1 ? count - 2 : index;
        a = shape[i + 1], b = shape[i];
    } else {
        const int32_t i = index >= count - 1 ? count - 2 : index < 0 ? 0 : index;
        a = shape[i], b = shape[i + 1];
    }
    // The car's heading counts as positioning publishes it: counter-clockwise from east.
    *heading = int16_t(AzimuthDeg(b.y - a.y, b.x - a.x));
    return 0;
}
