/*
 * Chooses the next thing guidance says and puts it together as a list of prompt items.
 * ComposeAnnouncement checks the car's match and route state and picks clips or text.
 * AnnounceNextManeuver then tries the candidates in order of precedence, and FindDueEntry finds
 * the table entry whose distance window the car is in and uses it up. LookAheadRouteObjects feeds
 * the same machinery: it looks for the next object, copies it into objectAhead and fills slot 4
 * with a pseudo manoeuvre whose entries later come due like those of a turn. They meet in
 * nav->guidance, which holds the slots, the entry table and the look-ahead state, so an object can
 * only be announced after a look-ahead has filled slot 4.
 */
#include "guidance/due_announcements.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/announcement_table.h"
#include "guidance/guidance_sentences.h"
#include "guidance/guidance_slots.h"
#include "guidance/guidance_updates.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "guidance/route_simulation.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_player.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "platform/le_bytes.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Bits 27 and 28 of the flags. Manoeuvres are announced, and objects looked for, only while this
// is 2.
uint32_t MatchState(const VehicleState* car) {
    return (car->flags >> 27) & 3u;
}
// Bits 25 and 26 of the flags. Manoeuvre announcements and the search along the route need 1; the
// look-ahead stops altogether at 0.
uint32_t RouteState(const VehicleState* car) {
    return (car->flags >> 25) & 3u;
}

bool HasRoute(NavContext* nav) {
    return PlannedSections(nav) != nullptr;
}

bool IsFinalDue(const ManeuverEntry& e) {
    return e.stageClass == STAGE_FINAL;
}

// The speed class of the road under a manoeuvre: its ring entry's, or without a route the car's
// link's; -1 when neither can be read.
int32_t SpeedClassOf(NavContext* nav, const UpcomingManeuver& m) {
    GuidanceContext* g = nav->guidance;
    if (HasRoute(nav)) {
        const RouteLinkEntry* e = RingAt(g, m.entryIndex);
        return e != nullptr ? int32_t((e->w3 >> 5) & 7u) : -1;
    }
    RoadLinkInfo info;
    if (nav->vehicle == nullptr ||
        GetRoadLinkInfo(nav->vehicle->cell, nav->vehicle->link, &info) != 0)
        return -1;
    return int32_t(LinkSpeedClass(info));
}

// Clips carry the prompt id itself, text items the value GetPromptItem gives for it, so callers
// can work with the same ids for both voices.
PromptItem Item(uint32_t kind, int32_t id) {
    return PromptItem{kind, kind == PROMPT_ITEM_TEXT ? GetPromptItem(id) : intptr_t(id)};
}

// The warning mode of a camera entry for the camera callback.
int32_t WarningMode(const ManeuverEntry& e) {
    // Tested before the skipped mark, so a final stage that was also skipped still reports 1.
    if (IsFinalDue(e)) return 1;
    return e.skipped != 0 ? 2 : 0;
}

// The entry of a manoeuvre said with the one before it: it need not come due on its own.
void MarkAtOnceDone(GuidanceContext* g, uint32_t slot) {
    for (int32_t i = 0; i < g->entryCount; ++i)
        if (g->entries[i].slot == slot && g->entries[i].kind == ENTRY_AT_ONCE)
            g->entries[i].done = 1;
}

// Entries that would now say nearly the same distance again are dropped after a repeat.
void SkipNearbyStages(NavContext* nav) {
    GuidanceContext* g = nav->guidance;
    for (int32_t i = 0; i < g->entryCount; ++i) {
        ManeuverEntry& e = g->entries[i];
        // Entries are marked, not removed, so positions in the table stay valid. The destination's
        // final stage is exempt; otherwise a repeat shortly before the end could silence the
        // arrival.
        if (e.done != 0 || e.skipped != 0 || IsDestinationFinal(g, e)) continue;
        const int32_t distance = g->slots[e.slot % MANEUVER_SLOTS].info.distance;
        if (!HasRoomBeforeStage(nav, e.roadClass, distance, e.trigger)) e.skipped = 1;
    }
}

// Slot 5 is announced only when it holds this type and subtype and no ordinary slot is
// announceable.
bool IsReminderDue(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 4;
}

bool FirstStepIs85(const UpcomingManeuver& m) {
    return IsJunctionPictureManeuver(m) && m.stepCount > 0 && m.steps[0].head.type == 8 &&
           ManeuverSubtype(m.steps[0].head) == 5;
}

// The remainder keeps the sign of its left side, so -90 stays -90 and needs the added turn to
// become 270. The result is 0 to 359.
int32_t Normalize(int32_t degrees) {
    degrees %= 360;
    return degrees < 0 ? degrees + 360 : degrees;
}

// The shorter way round, 0 to 180: 350 and 10 differ by 340, which gives 20.
int32_t AngleApart(int32_t a, int32_t b) {
    const int32_t d = std::abs(Normalize(a) - Normalize(b));
    return d > 180 ? 360 - d : d;
}

// The object's own direction, when it has one, faces the road within the tolerance.
bool DirectionFits(const uint8_t* object, int32_t heading, int32_t tolerance) {
    // An object direction of -1 means none and fits any road. Otherwise it is compared with the
    // compass heading less 90: for a road heading 90 the matching direction is 0, so with a
    // tolerance of 45 an object at 330 fits (30 apart) and one at 300 does not (60 apart).
    const int32_t d = ObjectDirection(object);
    return d == -1 || AngleApart(d, heading - 90) <= tolerance;
}

// Without a filter installed, any object is accepted.
bool Accepted(GuidanceContext* g, const uint8_t* object) {
    return g->objectFilter == nullptr || g->objectFilter(object) != 0;
}

// The object set around the car, gathered anew only when the car leaves the cached square or
// needs a wider radius; the object just passed is left out. 0, or -1 for an empty set.
int32_t GatherObjectsNear(NavContext* nav, int32_t radiusUnits) {
    GuidanceContext* g = nav->guidance;
    ObjectLookAhead& w = g->objectWorking;
    const VehicleState* car = nav->vehicle;
    // Twice the search radius, at 35 map units to the metre: 15750 units are 450 m and gather 900
    // m. A car that has moved one full radius along an axis from the gathering point therefore
    // still has its whole search radius covered, which is why the cached set may be kept that
    // long.
    const int32_t metres = 2 * radiusUnits / 35;
    const bool inside = w.gatherRadius >= metres && std::abs(car->x - w.gatherX) <= radiusUnits &&
                        std::abs(car->y - w.gatherY) <= radiusUnits;
    if (!inside) {
        NearbyObject found[LOOKAHEAD_OBJECTS];
        int32_t n = CollectObjectsAround(car->x, car->y, metres, found, LOOKAHEAD_OBJECTS);
        // A failed collection counts as an empty set and is cached like any other, until the car
        // leaves the square or needs a wider radius.
        if (n < 0) n = 0;
        for (int32_t i = 0; i < n; ++i)
            ObjectRecordFrom(found[i], g->lookAheadObjects[i]);
        g->lookAheadObjectCount = uint16_t(n);
        w.gatherX = car->x;
        w.gatherY = car->y;
        w.gatherRadius = metres;
    }
    // objectAhead must still hold the previous object here, so the caller may clear it only after
    // this call. A position of 0,0 means that there is none.
    const int32_t px = ObjectX(g->objectAhead), py = ObjectY(g->objectAhead);
    if (px != 0 || py != 0) {
        for (int32_t i = 0; i < g->lookAheadObjectCount; ++i)
            if (ObjectX(g->lookAheadObjects[i]) == px && ObjectY(g->lookAheadObjects[i]) == py) {
                // The records behind the removed one close up, and as source and target overlap
                // this has to be a memmove. With five records, removing index 1 moves three.
                std::memmove(g->lookAheadObjects[i], g->lookAheadObjects[i + 1],
                             size_t(g->lookAheadObjectCount - i - 1) * OBJECT_RECORD_BYTES);
                --g->lookAheadObjectCount;
                break;
            }
    }
    return g->lookAheadObjectCount > 0 ? 0 : -1;
}

// The foot of the object on the segment a-b lies within it (extended by half at both ends) and
// the object within `side` of it.
bool IsPointBesideSegment(int32_t x, int32_t y, int32_t ax, int32_t ay, int32_t bx, int32_t by,
                          int32_t side, int32_t* fx, int32_t* fy) {
    // Projects the object on the segment: `along` is its distance from a in the direction of b,
    // `across` its distance sideways. For a segment from 0,0 to 100,0 and a side of 20, the object
    // at 105,8 has along 105 (up to 110 allowed) and across 8, so it is accepted with its foot at
    // 100,0. The coordinates become doubles before they are subtracted and multiplied, so large
    // ones cannot overflow.
    const double dx = double(bx) - ax, dy = double(by) - ay;
    const double length = std::sqrt(dx * dx + dy * dy);
    // Two equal points give no direction, and the divisions below would be by zero.
    if (length <= 0) return false;
    const double along = ((double(x) - ax) * dx + (double(y) - ay) * dy) / length;
    const double across = std::fabs((double(x) - ax) * dy - (double(y) - ay) * dx) / length;
    if (along < -side / 2.0 || along > length + side / 2.0 || across > side) return false;
    // An object accepted beyond an end gets that end as its foot, so the foot stays on the road.
    const double t = along < 0 ? 0 : along > length ? length : along;
    *fx = int32_t(std::lround(ax + dx * t / length));
    *fy = int32_t(std::lround(ay + dy * t / length));
    return true;
}

// Slot 4 is overwritten as a whole and given the shape of a manoeuvre of type 8, subtype 3, so
// that the entry table can plan stages for an object. This must come before BuildManeuverEntries
// for slot 4.
void MakePseudoManeuver(NavContext* nav, int32_t metres, int32_t x, int32_t y, int16_t ringIndex,
                        uint16_t section, uint32_t pending) {
    GuidanceContext* g = nav->guidance;
    UpcomingManeuver& m = g->slots[4];
    std::memset(&m, 0, sizeof m);
    m.info.type = 8;
    m.info.subtypeWord = 3;
    m.info.shown = m.info.valid = 1;
    m.info.turnClass = 7;
    m.pendingDistance = pending;
    // The slot's distance lies 60 m beyond the object: one found at 400 m is entered as 460. A
    // window reckoned from it opens and closes 60 m later than one reckoned from the object
    // itself.
    m.info.distance = m.info.distanceFromPrevious = metres + 60;
    m.info.x = x;
    m.info.y = y;
    m.section = section;
    m.entryIndex = m.exitIndex = m.pointIndex = ringIndex;
}

// The east-west scale at this position, used for distances in any direction; 35 units to the metre
// when no positive scale comes back.
double MetresPerUnitX(int32_t x, int32_t y) {
    double mx = 0, my = 0;
    MetresPerUnit(x, y, &mx, &my);
    return mx > 0 ? mx : 1.0 / 35;
}

// The search along the route (step 5): 0 found within R, -1 otherwise.
int32_t SearchAlongRoute(NavContext* nav, int32_t radius, int32_t corridor) {
    GuidanceContext* g = nav->guidance;
    const VehicleState* car = nav->vehicle;
    if (RouteState(car) != 1) return -1;
    const RouteSectionList* list = PlannedSections(nav);
    // The car's direction bit has the opposite sense to the ring entry's, so it is flipped before
    // the two are compared.
    const int16_t direction = int16_t(((car->flags >> 29) & 1u) ^ 1u);
    int16_t at = -1;
    // Finds the car's place in the ring: the first entry with its cell, link and direction whose
    // section carries no marks. Without one there is nowhere to start walking, and the search
    // fails.
    for (int16_t i = 0; i < g->ring.count && at < 0; ++i) {
        const RouteLinkEntry* e = RingAt(g, i);
        if (e == nullptr) break;
        const uint32_t s = EntrySection(*e);
        if (e->cellId == car->cell && EntryLink(*e) == car->link &&
            int16_t(EntryDirection(*e)) == direction && list != nullptr && s < list->count &&
            RouteSectionMarks(list->sections[s]) == 0)
            at = i;
    }
    if (at < 0) return -1;
    // Counted in map units like the radius and the corridor; only the final result is turned into
    // metres.
    double walked = 0;
    int32_t fromX = car->x, fromY = car->y;
    bool own = true;
    for (int16_t index = at; index < g->ring.count; ++index) {
        const RouteLinkEntry* e = RingAt(g, index);
        RoadLinkInfo info;
        if (e == nullptr || GetRoadLinkInfo(e->cellId, EntryLink(*e), &info) != 0) return -1;
        LinkShape shape(info);
        if (shape.points == nullptr || shape.count < 2) return -1;
        const bool reversed = EntryDirection(*e) != 0;
        const auto point = [&](int32_t k) {
            return shape.points[reversed ? shape.count - 1 - k : k];
        };
        int32_t k = 0;
        // On the car's own link the walk starts at its segment, which is numbered in stored point
        // order, while k counts in travel order. With 5 points and segment 1 (points 1 to 2)
        // travelled in reverse, k is 5 - 1 - 2 = 2, so point(2) and point(3) are the stored points
        // 2 and 1.
        if (own) {
            const int32_t seg = car->segment < 0 ? 0 : car->segment;
            k = reversed ? shape.count - 1 - (seg + 1) : seg;
            if (k < 0) k = 0;
        }
        for (; k + 1 < shape.count; ++k) {
            // The first piece starts at the car and not at the segment's first point, so the road
            // already behind it is not counted.
            const GeoPoint a = own ? GeoPoint{fromX, fromY} : point(k);
            const GeoPoint b = point(k + 1);
            const int32_t heading = AzimuthDeg(b.x - a.x, b.y - a.y);
            int32_t best = -1, bestX = 0, bestY = 0;
            double bestAlong = 0;
            for (int32_t o = 0; o < g->lookAheadObjectCount; ++o) {
                const uint8_t* object = g->lookAheadObjects[o];
                const int32_t ox = ObjectX(object), oy = ObjectY(object);
                // A cheap box test around the segment, widened by the corridor, spares most
                // objects the projection below.
                const int32_t x0 = (a.x < b.x ? a.x : b.x) - corridor,
                              x1 = (a.x > b.x ? a.x : b.x) + corridor;
                const int32_t y0 = (a.y < b.y ? a.y : b.y) - corridor,
                              y1 = (a.y > b.y ? a.y : b.y) + corridor;
                if (ox < x0 || ox > x1 || oy < y0 || oy > y1) continue;
                // The gathered set reaches up to twice the radius, so objects beyond the radius
                // have to be sorted out here.
                if (std::abs(ox - car->x) > radius || std::abs(oy - car->y) > radius) continue;
                if (!DirectionFits(object, heading, 45)) continue;
                int32_t fx = 0, fy = 0;
                if (!IsPointBesideSegment(ox, oy, a.x, a.y, b.x, b.y, corridor, &fx, &fy)) continue;
                const double along = walked + DistanceD(a.x, a.y, fx, fy);
                // Objects up to 1550 units ahead along the route (about 44 m) are passed over. The
                // filter is asked last, and only about objects that fit the road.
                if (along <= 1550 || !Accepted(g, object)) continue;
                if (best < 0 || along < bestAlong) {
                    best = o;
                    bestAlong = along;
                    bestX = fx, bestY = fy;
                }
            }
            // Later segments lie farther along the route, so the first segment with a match ends
            // the walk, and only matches on the same segment had to be compared.
            if (best >= 0) {
                std::memcpy(g->objectAhead, g->lookAheadObjects[best], OBJECT_RECORD_BYTES);
                const int32_t metres = int32_t(bestAlong * MetresPerUnitX(car->x, car->y));
                g->objectDistance = metres;
                MakePseudoManeuver(nav, metres, bestX, bestY, index, uint16_t(EntrySection(*e)),
                                   30);
                BuildManeuverEntries(nav, 4, RouteLinkRoadClass(*e));
                // The object can lie within the radius on both axes and still be farther than that
                // along a winding route. It is then recorded with its entries, but `announced`
                // stays 0 and LookAheadRouteObjects reports it once its distance has dropped
                // enough.
                if (bestAlong < radius) {
                    g->objectWorking.announced = 1;
                    return 0;
                }
                return -1;
            }
            walked += DistanceD(a.x, a.y, b.x, b.y);
            if (walked > radius) return -1;
            own = false;
        }
        // Needed when the car's own link had no segment left to walk: the next link would
        // otherwise start from the car's position and segment number.
        own = false;
    }
    return -1;
}

// The search in front of the car without a route (step 6).
int32_t SearchInFront(NavContext* nav, int32_t radius, int32_t roadClass) {
    GuidanceContext* g = nav->guidance;
    const VehicleState* car = nav->vehicle;
    // The car's heading counts counter-clockwise from east; bearings here are compass ones.
    const int32_t heading = Normalize(90 - car->heading);
    int32_t best = -1;
    double bestDistance = 0;
    for (int32_t o = 0; o < g->lookAheadObjectCount; ++o) {
        const uint8_t* object = g->lookAheadObjects[o];
        const int32_t ox = ObjectX(object), oy = ObjectY(object);
        if (std::abs(ox - car->x) > radius || std::abs(oy - car->y) > radius) continue;
        // Only objects up to 60 degrees to either side of the car's heading count as in front of
        // it.
        if (AngleApart(AzimuthDeg(ox - car->x, oy - car->y), heading) > 60) continue;
        if (!Accepted(g, object) || !DirectionFits(object, heading, 60)) continue;
        const double d = DistanceD(car->x, car->y, ox, oy);
        // The distance is a straight line here, as there is no route to follow. Keeping it below
        // the radius is what allows `announced` to be set at once further down.
        if (d < 1551 || d >= radius) continue;
        if (best < 0 || d < bestDistance) best = o, bestDistance = d;
    }
    if (best < 0) return -1;
    std::memcpy(g->objectAhead, g->lookAheadObjects[best], OBJECT_RECORD_BYTES);
    const int32_t metres = int32_t(bestDistance * MetresPerUnitX(car->x, car->y));
    g->objectDistance = metres;
    g->objectWorking.announced = 1;
    // Ring index -1 and section 0xFFFF stand for no place on a route.
    MakePseudoManeuver(nav, metres, ObjectX(g->objectAhead), ObjectY(g->objectAhead), -1, 0xFFFF,
                       1050);
    BuildManeuverEntries(nav, 4, roadClass);
    return 0;
}

} // namespace

// Writes the fields in little-endian order whatever the machine's own. The record is cleared first
// and at most 31 characters are copied, so a shorter text has nothing left over behind it.
void ObjectRecordFrom(const NearbyObject& object, uint8_t out[OBJECT_RECORD_BYTES]) {
    std::memset(out, 0, OBJECT_RECORD_BYTES);
    PutLe32(out + object_record::kType, object.kind);
    PutLe32(out + object_record::kX, uint32_t(object.x));
    PutLe32(out + object_record::kY, uint32_t(object.y));
    PutLe32(out + object_record::kAttributes, object.attributes);
    PutLe32(out + object_record::kDirection, uint32_t(object.heading));
    PutLe32(out + object_record::kLimit, uint32_t(object.value));
    for (int32_t i = 0; i < 31 && object.text[i] != 0; ++i)
        PutLe16(out + object_record::kText + 2 * i, object.text[i]);
}

int32_t ObjectX(const uint8_t* record) {
    return int32_t(GetLe32(record + object_record::kX));
}
int32_t ObjectY(const uint8_t* record) {
    return int32_t(GetLe32(record + object_record::kY));
}
// The cast back to a signed value restores -1, the mark for no direction.
int32_t ObjectDirection(const uint8_t* record) {
    return int32_t(GetLe32(record + object_record::kDirection));
}

// Mode 0 looks for manoeuvre stages, 1 for object entries and 2 for road-name changes; only mode 1
// works without a route. The answer is 0 for nothing due, 1 for an entry, and 2 when a chained
// entry of another slot follows it. Outside a repeat a found entry is marked done, so asking is
// not free: the same call made again does not find it. On a repeat, modes 1 and 2 find nothing.
int32_t FindDueEntry(NavContext* nav, int32_t slot, int32_t repeat, int32_t mode,
                     ManeuverEntry* first, ManeuverEntry* second) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || slot < 0 || slot >= MANEUVER_SLOTS) return 0;
    const UpcomingManeuver& m = g->slots[slot];
    const bool destination = IsDestinationManeuver(m);
    const bool route = HasRoute(nav);
    if (!route && mode != 1) return 0;
    const int32_t speedClass = SpeedClassOf(nav, m);
    if (speedClass < 0) return 0;
    const int32_t margin = RoadClassMargin(speedClass);
    // The window opens earlier by the road's margin and by the way covered while the prompt
    // starts. With a trigger of 500, a margin of 20 and a look-ahead of 30, the stage is due from
    // 550 m.
    const int32_t ahead = SpeedLookAhead(GuidanceSpeedKmh(nav));
    const int32_t d = m.info.distance;
    for (int32_t i = 0; i < g->entryCount; ++i) {
        ManeuverEntry& e = g->entries[i];
        if (e.slot != slot) continue;
        if (repeat != 0) {
            if (e.kind == ENTRY_OBJECT || e.kind == ENTRY_NAME_CHANGE) continue;
            // Destination stages already said or skipped are no longer available to a repeat,
            // while other manoeuvres may reuse theirs.
            if (destination && (e.skipped != 0 || e.done != 0)) continue;
        } else {
            // A manoeuvre too close behind the one before for a stage of its own is said with
            // that one's announcements; it comes due on its own only when none of them took it.
            if (e.done != 0) continue;
            // Mode 1 still takes a skipped object entry, and WarningMode then passes 2 to the
            // callback.
            if (e.skipped != 0 && mode != 1) continue;
        }
        bool due;
        // A camera's final stage keeps strictly to its own window, without margin or look-ahead.
        if (IsCameraManeuver(m) && IsFinalDue(e)) {
            due = e.spoken <= d && d <= e.trigger;
        } else if (mode == 0) {
            // On a repeat distance does not matter: the first entry in table order that got past
            // the tests above is taken.
            due = repeat != 0 || (e.spoken <= d && d <= e.trigger + margin + ahead);
        } else if (IsFinalDue(e)) {
            due = e.spoken <= d && d <= e.trigger + margin + ahead;
        } else {
            // Objects and name changes have no lower end here, so a stage before the final one
            // stays due after its spoken distance has gone by.
            due = d <= e.trigger + margin + ahead;
        }
        if (!due) continue;
        if (mode == 1 || mode == 2) {
            if (e.kind != (mode == 1 ? ENTRY_OBJECT : ENTRY_NAME_CHANGE)) continue;
            e.done = 1;
            if (first != nullptr) *first = e;
            return 1;
        }
        if (e.kind == ENTRY_OBJECT) continue;
        // The entry is used up before any sentence exists. A caller that then finds nothing to say
        // does not get it back on the next step.
        if (repeat == 0) e.done = 1;
        if (first != nullptr) *first = e;
        // Only the first later entry of another slot that is not a camera's decides: if it is not
        // chained, the search ends with 1 even when a chained one stands behind it.
        for (int32_t k = i + 1; k < g->entryCount; ++k) {
            const ManeuverEntry& n = g->entries[k];
            if (n.slot == slot || IsCameraManeuver(g->slots[n.slot % MANEUVER_SLOTS])) continue;
            if (n.chained == 0) return 1;
            if (second != nullptr) *second = n;
            return 2;
        }
        return 1;
    }
    return 0;
}

// How near the second manoeuvre must be to be said along with the first, by the type of the first.
// Road classes outside 1 to 3 are pulled to the nearest, so 0 counts as 1 and 5 as 3. On class 2 a
// manoeuvre of type 6 gives 1350 and an ordinary one 650.
int32_t FollowOnDistanceLimit(const UpcomingManeuver& m, int32_t roadClass) {
    const uint32_t type = m.info.type, sub = ManeuverSubtype(m.info);
    const int32_t c = roadClass < 1 ? 1 : roadClass > 3 ? 3 : roadClass;
    if (type == 6 || (type == 10 && sub == 4)) return c == 1 ? 1300 : c == 2 ? 1350 : 1400;
    if (type == 3 || (type == 8 && sub == 5)) return c == 1 ? 800 : c == 2 ? 1350 : 1400;
    return c == 1 ? 400 : c == 2 ? 650 : 700;
}

// Tries, in this order, an object ahead, a via point passed in one jump, a road-name change and
// then the next manoeuvre. Returns the number of items, or 0 for silence; `items` may then hold
// some words already, but slotOut stays -1.
int32_t AnnounceNextManeuver(NavContext* nav, PromptItem* items, int32_t maxItems, int32_t repeat,
                             int32_t speedKmh, uint32_t itemKind, int32_t roadClass,
                             int16_t* slotOut) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (slotOut != nullptr) *slotOut = -1;
    if (g == nullptr || items == nullptr || maxItems < 1) return 0;
    ManeuverEntry first{}, second{};
    // Objects ahead first.
    if (g->cameraAlert != nullptr && FindDueEntry(nav, 4, repeat, 1, &first, nullptr) == 1) {
        // When the callback has nothing to say, the other candidates still get their turn. Its
        // count can exceed the room and is cut to maxItems.
        const int32_t n = g->cameraAlert(g->objectAhead, WarningMode(first), items, maxItems);
        if (n > 0) {
            if (slotOut != nullptr) *slotOut = int16_t(first.slot);
            return n > maxItems ? maxItems : n;
        }
    }
    // An announcement waits while a prompt of its own urgency class or a more urgent one plays
    // (a turn's class 1; class 8 for a road-name change and the long-range reminder): the
    // player would cut the one or drop the other, and an entry is said once. It is due on the
    // voice steps after that for as long as its window lasts.
    const bool busy = repeat == 0 && IsPromptAudioPlaying() != 0;
    // A lower number is more urgent. While class 5 plays, a turn (1) does not wait but a name
    // change (8) does. A repeat never waits.
    const auto waits = [&](int32_t urgency) { return busy && GetPromptPriority() <= urgency; };
    const bool text = itemKind == PROMPT_ITEM_TEXT;
    // The arrival at a via point passed in one jump, late rather than never.
    if (g->passedPointPending != 0 && repeat == 0 && !waits(1)) {
        // Cleared before the sentence is built, so the arrival is tried once even if no words come
        // of it.
        g->passedPointPending = 0;
        // The chained sentence further down leaves these set after the call, so each first
        // sentence has to reset them.
        if (text) g->sentenceSelector = g->junctionFlag = 0;
        const int32_t n = BuildManeuverSentence(nav, g->passedPoint, 1, 0, items, maxItems);
        if (n > 0) {
            if (slotOut != nullptr) *slotOut = 0;
            return n > maxItems ? maxItems : n;
        }
    }
    // A road-name change.
    if (!waits(8) && FindDueEntry(nav, 6, repeat, 2, &first, nullptr) == 1) {
        const int32_t word = DistanceToPromptId(nav, first.trigger, nullptr);
        if (word < 0) return 0;
        if (text) g->sentenceSelector = g->junctionFlag = 0;
        items[0] = Item(itemKind, word);
        const int32_t n = BuildManeuverSentence(nav, g->slots[6], 0, 0, items + 1, maxItems - 1);
        if (n <= 0) return 0; // the distance word alone (the clip voice names no road)
        if (slotOut != nullptr) *slotOut = 6;
        return 1 + n;
    }
    uint16_t slot = 0;
    if (GetFirstAnnounceableSlot(nav, &slot) != 0) {
        if (!IsReminderDue(g->slots[5])) return 0;
        slot = 5;
    }
    // Asked before FindDueEntry, because that marks the entry done, and an announcement held back
    // afterwards would be lost.
    if (waits(slot == 5 ? 8 : 1)) return 0;
    const int32_t due = FindDueEntry(nav, slot, repeat, 0, &first, &second);
    if (due == 0) return 0;
    const VehicleState* car = nav->vehicle;
    if (repeat != 0 && car != nullptr && car->stateByte == 2 && speedKmh >= 108) return 0;
    const UpcomingManeuver& m = g->slots[slot];
    const UpcomingManeuver* next = due == 2 ? &g->slots[second.slot % MANEUVER_SLOTS] : nullptr;
    const bool final = IsFinalDue(first);
    int32_t prefix = -1;
    int32_t distance = 0;
    if (!final || repeat != 0) {
        // A new announcement names the stage's own distance: the 500 m stage says 500 even when it
        // comes due at 540. A repeat names the real distance, except for a reminder, whose 32767
        // lies beyond 2,300 m and so gives the far word.
        distance = repeat == 0                    ? first.trigger
                   : first.kind == ENTRY_REMINDER ? 32767
                                                  : m.info.distance;
        if (final && distance < 1) distance = 0;
    }
    int32_t n = 0;
    if (distance >= 1) {
        prefix = DistanceToPromptId(nav, distance, nullptr);
        if (prefix < 0) return 0;
        items[n++] = Item(itemKind, prefix);
        // The far word stands alone, with no sentence after it.
        if (prefix == PROMPT_FAR_DISTANCE) {
            if (repeat != 0) SkipNearbyStages(nav);
            if (slotOut != nullptr) *slotOut = int16_t(slot);
            return n;
        }
    }
    if (final) {
        // Arrivals at route points are exempt from the speed rule below and are said at any speed.
        const bool routePoint = IsDestinationManeuver(m) || IsWaypointManeuver(m);
        // Above 50 km/h a turn was counted down before; one that had no room for it was not.
        if (repeat == 0 && !routePoint && first.kind != ENTRY_AT_ONCE &&
            GuidanceSpeedKmh(nav) * 1000 > 50000)
            return 0;
        if (next != nullptr && !IsJunctionPictureManeuver(m) && !IsWaypointManeuver(m) &&
            IsJunctionPictureManeuver(*next))
            return 0;
    }
    if (text) g->sentenceSelector = g->junctionFlag = 0;
    const bool noDistance = prefix < 0 && !(final && repeat != 0);
    const int32_t said =
        BuildManeuverSentence(nav, m, noDistance ? 1 : 0, 0, items + n, maxItems - n);
    // A distance word with no sentence after it tells the driver nothing.
    if (said <= 0) return 0;
    n += said;
    // A second manoeuvre that has no room of its own follows every announcement of the one
    // before it, the final one too, however far the two still are from the car (its own entry
    // comes due only when none took it). Its limit is the distance between the two.
    const bool atOnce = next != nullptr && second.kind == ENTRY_AT_ONCE;
    // With the first manoeuvre at 300 m and the second at 650, a second one said at once counts as
    // 350 and any other as 650. Against an ordinary limit of 650 on road class 2, only the 350
    // passes, as the value must be below the limit.
    const int32_t followOn = next == nullptr ? 0
                             : atOnce        ? next->info.distance - m.info.distance
                                             : next->info.distance;
    if (next != nullptr && (!final || atOnce) && followOn < FollowOnDistanceLimit(m, roadClass)) {
        // Built in a buffer of its own, so the first sentence and its end mark are untouched if
        // nothing comes of the second.
        PromptItem chained[SENTENCE_ITEMS];
        if (text) {
            g->sentenceSelector = 1;
            g->junctionFlag = IsJunctionPictureManeuver(m) ? 1 : 0;
        }
        const int32_t more = BuildManeuverSentence(nav, *next, 1, 1, chained, SENTENCE_ITEMS);
        // A chained sentence with nothing to say leaves the first one alone.
        if (more > 0) {
            int32_t at = n;
            // The link word takes the place of the first sentence's end mark, so that the text
            // runs on into the second.
            if (text && n > 0 && items[n - 1].value == PROMPT_ITEM_END) at = n - 1;
            if (at < maxItems) {
                items[at++] = Item(itemKind, PROMPT_LINK);
                for (int32_t k = 0; k < more && at < maxItems; ++k)
                    items[at++] = chained[k];
                n = at;
                // A route point's arrival is still said when it is reached.
                if (atOnce && repeat == 0 && !IsDestinationManeuver(*next) &&
                    !IsWaypointManeuver(*next))
                    MarkAtOnceDone(g, second.slot);
            }
        }
    }
    const uint32_t type = m.info.type, sub = ManeuverSubtype(m.info);
    // The types with the longer limits in FollowOnDistanceLimit go without the extra word, as do
    // junction pictures whose first step is type 8, subtype 5. The two lists should be changed
    // together.
    const bool noAdvance = type == 6 || type == 3 || (type == 10 && sub == 4) ||
                           (type == 8 && sub == 5) || FirstStepIs85(m);
    if (!noAdvance && n < maxItems &&
        ((prefix == 141 && (roadClass == 2 || roadClass == 3)) ||
         (prefix == 136 && roadClass == 1)))
        items[n++] = Item(itemKind, PROMPT_ADVANCE);
    if (repeat != 0) SkipNearbyStages(nav);
    // Reached only when the arrival sentence has been built: the earlier returns leave the route
    // in place. A repeat never ends the route.
    if (repeat == 0 && IsDestinationFinal(g, first)) {
        if (car == nullptr || car->stateByte != 2) {
            if (nav->route != nullptr) nav->route->present = 0;
        }
        if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 1;
    }
    if (slotOut != nullptr) *slotOut = int16_t(slot);
    return n;
}

int32_t ComposeAnnouncement(NavContext* nav, PromptItem* items, int32_t maxItems, int32_t repeat,
                            int16_t* slotOut) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (slotOut != nullptr) *slotOut = -1;
    if (g == nullptr || items == nullptr || maxItems < 1 || nav->vehicle == nullptr) return 0;
    const VehicleState* car = nav->vehicle;
    const int32_t speed = GuidanceSpeedKmh(nav);
    // Manoeuvres need both states. In any other state only object warnings remain, and those only
    // while there is no route.
    if (MatchState(car) == 2 && RouteState(car) == 1) {
        if (car->stateByte == 2 && speed >= 360) return 0;
        RoadLinkInfo info;
        if (GetRoadLinkInfo(car->cell, car->link, &info) != 0) return 0;
        const uint32_t kind = IsTtsVoiceActive() != 0 ? PROMPT_ITEM_TEXT : PROMPT_ITEM_CLIP;
        return AnnounceNextManeuver(nav, items, maxItems, repeat, speed, kind,
                                    LinkInfoRoadClass(info), slotOut);
    }
    if (HasRoute(nav) || g->cameraAlert == nullptr) return 0;
    ManeuverEntry e{};
    if (FindDueEntry(nav, 4, repeat, 1, &e, nullptr) != 1) return 0;
    const int32_t n = g->cameraAlert(g->objectAhead, WarningMode(e), items, maxItems);
    if (n <= 0) return 0;
    if (slotOut != nullptr) *slotOut = 4;
    return n > maxItems ? maxItems : n;
}

// Returns 0 when an object has newly come within range, 1 when the car has left it behind, and -1
// when there is nothing to report. One object at a time goes through `announced`, `passing` and
// `left`, and a new search starts only after it is left or no longer near.
int32_t LookAheadRouteObjects(NavContext* nav) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || nav->vehicle == nullptr) return -1;
    const VehicleState* car = nav->vehicle;
    if (!GuidanceFlag(g, 104) || g->cameraAlert == nullptr || MatchState(car) != 2 ||
        RouteState(car) == 0)
        return -1;
    RoadLinkInfo info;
    if (GetRoadLinkInfo(car->cell, car->link, &info) != 0) return -1;
    const int32_t roadClass = LinkInfoRoadClass(info);
    if (roadClass < 1 || roadClass > 3) return -1;
    // At 35 units to the metre this is 450 m for road class 1, 650 m for class 2 and 1,100 m for
    // class 3.
    const int32_t radius = (roadClass == 1 ? 8750 : roadClass == 2 ? 15750 : 31500) + 7000;
    const int32_t corridor = g->dataHeaderWord == 1 ? 175 : 875;
    ObjectLookAhead& w = g->objectWorking;
    const int32_t ox = ObjectX(g->objectAhead), oy = ObjectY(g->objectAhead);
    const bool recorded = g->objectDistance != OBJECT_NONE_DISTANCE;
    // A passed object is held until the car is more than 1575 units (45 m) away on either axis.
    // Setting `left` makes the 1 come once; the next call goes on to a new search.
    if (w.passing != 0 && w.left == 0) {
        if (std::abs(ox - car->x) <= 1575 && std::abs(oy - car->y) <= 1575) return -1;
        w.left = 1;
        return 1;
    }
    if (w.passing == 0 && recorded && std::abs(ox - car->x) <= radius &&
        std::abs(oy - car->y) <= radius) {
        if (w.announced != 0) {
            // Tests the way from the last position to the present one, not the position alone, so
            // that a car moving far in one step cannot jump over the object.
            if (SegmentTouchesBox(ox, oy, g->lastX, g->lastY, car->x, car->y, corridor) == 1) {
                w.passing = 1;
                w.left = 0;
            }
            return -1;
        }
        // An object recorded beyond the radius waits here until its distance is short enough,
        // below 450 m on road class 1.
        if (g->objectDistance < radius / 35) {
            w.announced = 1;
            return 0;
        }
        return -1;
    }
    // A new search.
    DropPassedEntries(nav, 4);
    UpcomingManeuver& slot4 = g->slots[4];
    std::memset(&slot4, 0, sizeof slot4);
    slot4.info.type = MANEUVER_EMPTY;
    slot4.info.turnClass = 7;
    w.announced = 0;
    w.passing = w.left = 0;
    g->objectDistance = OBJECT_NONE_DISTANCE;
    if (GatherObjectsNear(nav, radius) != 0) return -1;
    // Only now may the old object go, because GatherObjectsNear needed its position to leave it
    // out.
    std::memset(g->objectAhead, 0, sizeof g->objectAhead);
    if (HasRoute(nav)) return SearchAlongRoute(nav, radius, corridor);
    return SearchInFront(nav, radius, roadClass);
}
