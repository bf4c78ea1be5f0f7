/*
 * Moves guidance along with the car and answers questions about the manoeuvres ahead. A position
 * update finds the car's link in the route ring, advances and refills the ring, rebuilds the
 * manoeuvre slots and then the totals, in that order, since each step uses the one before. A
 * restart builds the same state afresh, and a settings refresh rebuilds it while keeping
 * announcements already made from being repeated. The getters read the slots, entries and ring
 * that the last build left in the guidance context, so ring indices taken from a slot hold only
 * until the next rebuild.
 */
#include "guidance/guidance_updates.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/announcement_table.h"
#include "guidance/due_announcements.h"
#include "guidance/guidance_slots.h"
#include "guidance/maneuvers.h"
#include "guidance/map_text.h"
#include "guidance/route_ring.h"
#include "guidance/route_totals.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_records.h"
#include "mapdb/road_topology.h"
#include "platform/le_bytes.h"

#include <cstdlib>
#include <cstring>

namespace {

uint32_t UpdateMatchState(const VehicleState* car) {
    return (car->flags >> 27) & 3u;
}
uint32_t UpdateRouteState(const VehicleState* car) {
    return (car->flags >> 25) & 3u;
}
int16_t DirectionBit(const VehicleState* car) {
    return int16_t((car->flags >> 29) & 1u);
}
// Accepts a null car. Match state 2 with route state 1 is the only combination that counts as
// following the route.
bool OnRoute(const VehicleState* car) {
    return car != nullptr && UpdateMatchState(car) == 2 && UpdateRouteState(car) == 1;
}

// Keeps the reference for the standstill test in UpdateGuidanceAtPosition.
void StoreLastUpdate(GuidanceContext* g, const VehicleState* car) {
    g->lastX = car->x;
    g->lastY = car->y;
    g->lastDirection = DirectionBit(car);
}

// A section is open while its marks are 0. No list, or no open section, gives -1.
int32_t FirstOpenSection(const RouteSectionList* list) {
    for (uint32_t s = 0; list != nullptr && s < list->count; ++s)
        if (RouteSectionMarks(list->sections[s]) == 0) return int32_t(s);
    return -1;
}

bool IsPicture(const UpcomingManeuver& m) {
    return IsJunctionPictureManeuver(m);
}

} // namespace

// The steps depend on each other: slots are cleared, the ring is filled, manoeuvres are built from
// the ring, and totals come last. A failure between them returns -1 with the slots already
// cleared.
int32_t RestartGuidance(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return -1;
    // Stays set until an update on the route runs to its end; RefreshGuidanceAfterSettings reads
    // it to tell whether guidance has moved on since the restart.
    g->restartMarker = 1;
    ResetUpcomingManeuvers(nav);
    if (RingRestart(nav, OnRoute(nav->vehicle) ? 0 : 1) != 0) return -1;
    g->rejoined = 0;
    if (BuildUpcomingManeuvers(nav) != 0) return -1;
    ComputeRouteTotals(nav);
    ComputeSectionTotals(nav);
    return 0;
}

// Returns 0 when the state was brought up to date and -1 both when there is nothing to do and on
// failure, so -1 alone does not mean that guidance was lost.
int32_t UpdateGuidanceAtPosition(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || nav->vehicle == nullptr) return -1;
    const VehicleState* car = nav->vehicle;
    if (UpdateMatchState(car) != 2 || UpdateRouteState(car) == 0) return -1;
    // Below 50 coordinate units on both axes nothing is rebuilt: a shift of 49 and 49 is skipped,
    // 50 on one axis is not. A changed direction passes even on the spot.
    if (DirectionBit(car) == g->lastDirection && std::abs(car->x - g->lastX) < 50 &&
        std::abs(car->y - g->lastY) < 50)
        return -1;
    const RouteSectionList* list = PlannedSections(nav);
    // The car is matched but not following the route. Only when no route is planned are objects
    // looked for here, with a camera kept in slot 4.
    if (UpdateRouteState(car) != 1) {
        if (list == nullptr) {
            const int32_t left = LookAheadRouteObjects(nav);
            StoreLastUpdate(g, car);
            UpcomingManeuver& camera = g->slots[4];
            // The remaining stage is still open, so the distance is held at a fixed 25 for it.
            if (left == 1 && IsStageDone(nav, 4, 3) == 0) {
                camera.info.distance = 25;
                return 0;
            }
            if (IsCameraPointManeuver(camera)) {
                double mx = 1, my = 1;
                MetresPerUnit(car->x, car->y, &mx, &my);
                const int32_t units = PointDistance(car->x, car->y, camera.info.x, camera.info.y);
                // Coordinate units are scaled with the x factor and 60 is added: at a factor of 1,
                // 200 units become 260.
                camera.info.distance = int32_t(double(units) * mx) + 60;
                g->objectDistance = camera.info.distance;
            }
        }
        StoreLastUpdate(g, car);
        return 0;
    }
    // Raises a shorter look-ahead in the settings themselves, so the refill test below works with
    // at least this setting.
    if (g->settings.lookAhead < 3000) g->settings.lookAhead = 3000;
    g->rejoined = 0;
    // A result of 0 or more also proves that the list exists and is not empty, on which the count
    // - 1 further down relies.
    const int32_t s0 = FirstOpenSection(list);
    if (s0 < 0 || g->ring.progress == nullptr) return -1;
    const int16_t from = int16_t(SpanFirst(g->ring.progress[s0].ringSpan));
    // The search starts at the open section's first ring entry, so links of sections already
    // finished are not matched. The car's direction bit is the reverse of the ring's, hence the
    // exclusive or.
    const int16_t n = RingFind(g, from, car->cell, car->link, int16_t(DirectionBit(car) ^ 1));
    if (n < 0) {
        // The car is on a link the ring does not hold ahead, so the ring is restarted. rejoined is
        // set only if the link is found in the new ring. This way out stores no position, so the
        // next call still compares with the older one.
        if (RingRestart(nav, 0) == 0) {
            if (RingFind(g, 0, car->cell, car->link, -1) >= 0) g->rejoined = 1;
            if (BuildUpcomingManeuvers(nav) == 0) {
                ComputeSectionTotals(nav);
                return 0;
            }
        }
        ResetUpcomingManeuvers(nav);
        return -1;
    }
    const RouteLinkEntry* found = RingAt(g, n);
    const uint32_t kind = EntryKind(*found);
    // On other kinds of link the previous name stays, so the sentences go on comparing with the
    // last proper road name.
    if (IsOrdinaryRoadKind(kind) || kind == 6) {
        char16_t name[20];
        CopyLinkName(found->cellId, EntryLink(*found), name, int16_t(sizeof name));
        std::memcpy(g->roadName, name, sizeof g->roadName);
    }
    // RingAdvance gets a copy because it can change the index. What it writes to dd and dt goes on
    // to RebuildUpcomingManeuvers, which must see the same step.
    int16_t advanced = n;
    uint32_t dd = 0, dt = 0;
    if (RingAdvance(nav, &advanced, &dd, &dt) != 0) {
        ResetUpcomingManeuvers(nav);
        return -1;
    }
    const uint32_t lastSection = list->count - 1;
    // The refill runs only if both conditions before it hold: less than the look-ahead plus 1500
    // remains, and the last section is not yet marked in the ring. With a look-ahead of 3000 that
    // is below 4500. Moving RingRefill forward in the condition would run it on each update.
    if (g->ring.upcomingLength < GuidanceLookAhead(g) + 1500u &&
        (lastSection >= uint32_t(GUIDANCE_SECTIONS) ||
         SpanState(g->ring.progress[lastSection].ringSpan) == 0) &&
        RingRefill(nav) != 0) {
        ResetUpcomingManeuvers(nav);
        return -1;
    }
    if (RebuildUpcomingManeuvers(nav, advanced, int32_t(dd), int32_t(dt)) != 0) {
        ResetUpcomingManeuvers(nav);
        return -1;
    }
    LookAheadRouteObjects(nav);
    // Cleared only here, after every step that can fail.
    g->restartMarker = 0;
    ComputeSectionTotals(nav);
    StoreLastUpdate(g, car);
    return 0;
}

// Returns 2 when no route is planned. Otherwise the ring is moved back, everything is built again,
// and entries that are due are settled without speech.
int32_t RefreshGuidanceAfterSettings(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (PlannedSections(nav) == nullptr) return 2;
    if (g == nullptr) return -1;
    uint16_t slot = 0;
    bool hadNext = GetFirstAnnounceableSlot(nav, &slot) == 0;
    uint32_t entryCell = 0;
    uint16_t entryLink = 0;
    if (hadNext) {
        const RouteLinkEntry* e = RingAt(g, g->slots[slot].entryIndex);
        if (e == nullptr) return -1;
        // The next manoeuvre is remembered by its entry link, because slot numbers and ring
        // indices change with the rebuild.
        entryCell = e->cellId, entryLink = EntryLink(*e);
    }
    // A copy of the slots is needed since the reset clears them, and the old kinds are compared
    // further down.
    UpcomingManeuver before[MANEUVER_SLOTS];
    std::memcpy(before, g->slots, sizeof before);
    // Since the restart no update has run and nothing has been said: the manoeuvres are planned
    // as just after the restart (the first one said at once), and nothing is settled unsaid.
    bool unsaid = g->restartMarker != 0;
    // One entry with a done mark is enough to show that something was announced.
    for (int32_t i = 0; i < g->entryCount && unsaid; ++i)
        unsaid = g->entries[i].done == 0;
    ResetUpcomingManeuvers(nav);
    RouteLinkEntry* first = RingFirst(g);
    if (first == nullptr) return -1;
    // Back 310 m along the route, so that what lies just behind the car is built again.
    uint32_t toGo = 310;
    // The difference is what has been driven of the first link. With full 500 and left 100, 400
    // exceeds 310 and the link gets 410 again; with 200 and 50, it gets all 200 back and 160
    // remain to be found behind it.
    const uint32_t full = EntryFullLength(*first), left = EntryLength(*first);
    if (full - left > toGo) {
        // Travel time follows from the entry's length, so it is read before and after the change
        // and the difference goes to the total.
        const uint32_t before0 = EntryTravelTime(*first);
        SetEntryLength(first, left + toGo);
        g->ring.upcomingLength += toGo;
        g->ring.upcomingTime += EntryTravelTime(*first) - before0;
        toGo = 0;
    } else {
        const uint32_t before0 = EntryTravelTime(*first);
        SetEntryLength(first, full);
        g->ring.upcomingLength += full - left;
        g->ring.upcomingTime += EntryTravelTime(*first) - before0;
        toGo -= full - left;
    }
    const RouteSectionList* list = PlannedSections(nav);
    // Takes back entries already passed, as long as they are still in the ring's storage and a
    // slot is free.
    for (RouteLinkEntry* e = RingPrev(g, first);
         toGo > 0 && e != nullptr && g->ring.count < RING_SLOTS; e = RingPrev(g, e)) {
        const bool isGuard = e == g->ring.guard;
        // The last entry taken may be partial: with 160 to go and a link of 400, only 160 is
        // restored.
        const uint32_t take = EntryFullLength(*e) < toGo ? EntryFullLength(*e) : toGo;
        SetEntryLength(e, take);
        g->ring.first = e;
        ++g->ring.count;
        g->ring.upcomingLength += take;
        g->ring.upcomingTime += EntryTravelTime(*e);
        const uint32_t s = EntrySection(*e);
        for (uint32_t k = s; list != nullptr && k < list->count && k < uint32_t(GUIDANCE_SECTIONS);
             ++k) {
            SectionProgress& p = g->ring.progress[k];
            const uint32_t state = SpanState(p.ringSpan);
            // A new first entry shifts every ring position by one. Its own section grows at the
            // end while later ones move as a whole: spans 0 to 4 and 5 to 9 become 0 to 5 and 6 to
            // 10.
            if (k == s)
                p.ringSpan = MakeSpan(SpanFirst(p.ringSpan), SpanLast(p.ringSpan) + 1, state);
            else
                p.ringSpan = MakeSpan(SpanFirst(p.ringSpan) + 1, SpanLast(p.ringSpan) + 1, state);
        }
        toGo -= take;
        // The guard entry is still taken, but nothing behind it is.
        if (isGuard) break;
    }
    g->ring.cursor = 0;
    g->rejoined = 0;
    // Has to be set before the build, which is then planned as after a restart.
    if (unsaid) g->restartMarker = 1;
    BuildUpcomingManeuvers(nav);
    ComputeRouteTotals(nav);
    ComputeSectionTotals(nav);
    // The result is ignored: if the car has barely moved the update returns early, and what was
    // just built stands.
    UpdateGuidanceAtPosition(nav);
    if (unsaid) return 0;
    // The announcements already made stay made: what is due now was said before the refresh and
    // is settled (marked done) unspoken; only a changed next manoeuvre is planned anew.
    const auto was = [&](int32_t i, uint32_t sub) {
        return before[i].info.type == 8 && ManeuverSubtype(before[i].info) == sub;
    };
    const auto is = [&](int32_t i, uint32_t sub) {
        return g->slots[i].info.type == 8 && ManeuverSubtype(g->slots[i].info) == sub;
    };
    const auto settle = [&](int32_t i, int32_t mode) {
        FindDueEntry(nav, i, 0, mode, nullptr, nullptr);
    };
    const auto settleObjects = [&] {
        // Objects are settled only when the slot held the same kind before and after; one that
        // newly appeared keeps its announcement.
        if (was(4, 3) && is(4, 3)) settle(4, 1);
        if (was(6, 2) && is(6, 2)) settle(6, 2);
    };
    uint16_t now = 0;
    if (GetFirstAnnounceableSlot(nav, &now) != 0) {
        settleObjects();
        if (was(5, 4) && is(5, 4)) {
            // The earlier record is put back whole in place of the rebuilt one when nothing else
            // is left to announce.
            g->slots[5] = before[5];
            settle(0, 0);
        }
        return 0;
    }
    const RouteLinkEntry* e = RingAt(g, g->slots[now].entryIndex);
    // The same entry link as before means the same next manoeuvre, so its due announcement counts
    // as made.
    if (hadNext && e != nullptr && e->cellId == entryCell && EntryLink(*e) == entryLink) {
        settleObjects();
        settle(now, 0);
        return 0;
    }
    const int32_t nextDistance = g->slots[now].info.distance;
    // Objects nearer than the new next manoeuvre lose their entries first, so that its own entries
    // can be planned before theirs are added again below.
    for (int32_t i = 4; i <= 6; ++i)
        if (g->slots[i].info.distance < nextDistance && (is(i, 2) || is(i, 3)))
            RemoveSlotEntries(nav, i);
    RemoveSlotEntries(nav, now);
    // Without a ring entry, road class 1 is assumed.
    BuildManeuverEntries(nav, now, e != nullptr ? RouteLinkRoadClass(*e) : 1);
    for (int32_t i = 4; i <= 6; ++i) {
        if (g->slots[i].info.distance >= nextDistance) continue;
        // Subtype 3 is planned again unconditionally, subtype 2 only while its record is valid.
        if (!(is(i, 3) || (is(i, 2) && g->slots[i].info.valid != 0))) continue;
        const RouteLinkEntry* at = RingAt(g, g->slots[i].entryIndex);
        if (at != nullptr) BuildManeuverEntries(nav, i, RouteLinkRoadClass(*at));
    }
    return 0;
}

int32_t GetUpcomingManeuverCount(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    return g != nullptr ? g->listedCount : 0;
}

// Any existing slot can be read, including those beyond the listed count. The caller gets a copy,
// so the corrections below do not touch the stored record.
int32_t GetUpcomingManeuver(NavContext* nav, int16_t slot, ManeuverInfo* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || out == nullptr || slot < 0 || slot >= MANEUVER_SLOTS) return -1;
    const UpcomingManeuver& m = g->slots[slot];
    *out = m.info;
    // Once the start of a picture's stretch is passed, the distance is given to its pending point:
    // -40 with 300 pending becomes 260.
    if (IsPicture(m) && out->distance < 0) {
        out->distance += int32_t(m.pendingDistance);
        out->time += int32_t(m.pendingTime);
        out->distanceFromPrevious = int32_t(m.pendingDistance);
    }
    // Rounds to the nearest ten before dividing, so 47 gives 5 and 44 gives 4. It must follow the
    // addition above, as the pending time is in the undivided unit.
    out->time = (out->time + 5) / 10;
    return 0;
}

// The slot is set to 0 when nothing is found, so the return value and not the slot tells the
// caller whether there is one.
int32_t GetFirstAnnounceableSlot(NavContext* nav, uint16_t* slot) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || slot == nullptr) return -1;
    *slot = 0;
    if (g->listedCount < 1) return -1;
    for (int32_t i = 0; i < g->builtCount; ++i)
        if (g->slots[i].info.shown != 0) {
            *slot = uint16_t(i);
            return 0;
        }
    return -1;
}

// Hands out a pointer into the context and no copy, so it shows different data after the next
// rebuild. Passing null only asks whether there is a next manoeuvre.
int32_t GetNextManeuverRecord(NavContext* nav, UpcomingManeuver** out) {
    uint16_t slot = 0;
    if (GetFirstAnnounceableSlot(nav, &slot) != 0) return -1;
    if (out != nullptr) *out = &nav->guidance->slots[slot];
    return 0;
}

// Gives 0 for no view, 4 for a picture, 2 for a sign, and 1 or 5 for an ordinary junction. The
// road class sets the distance from which a view is shown.
int32_t GetJunctionViewMode(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    uint16_t i = 0;
    if (g == nullptr || g->listedCount < 1 || !OnRoute(nav->vehicle) ||
        GetFirstAnnounceableSlot(nav, &i) != 0)
        return 0;
    const UpcomingManeuver& m = g->slots[i];
    if (ManeuverHasNoJunctionView(m) || m.info.valid == 0) return 0;
    // The entry carries the link's speed and fixed class: its class is the link's.
    const RouteLinkEntry* ref = RingAt(g, IsPicture(m) ? m.entryRingIndex : m.entryIndex);
    if (ref == nullptr) return 0;
    const int32_t roadClass = RouteLinkRoadClass(*ref);
    if (roadClass < 1 || roadClass > 3) return 0;
    int32_t range = roadClass == 1 ? 300 : 500;
    // A picture is judged by the first manoeuvre inside it, since its own record carries the
    // picture type.
    const ManeuverInfo& decide = IsPicture(m) ? m.steps[0].head : m.info;
    const uint32_t type = decide.type, sub = ManeuverSubtype(decide);
    // These types are shown earlier: from 500 on class 1 and from 1000 on classes 2 and 3.
    if (type == 6 || (type == 10 && sub == 4) || type == 3 || (type == 8 && sub == 5))
        range = roadClass == 1 ? 500 : 1000;
    if (IsPicture(m) && m.info.distance <= range) return 4;
    if (m.info.distance > range) return 0;
    if (ManeuverSignFlag(m.info)) return 2;
    if (m.info.type == 10 && ManeuverSubtype(m.info) != 4) return 0;
    if (i + 1 >= g->builtCount || !IsPicture(g->slots[i + 1])) return 1;
    // A picture following within 150 of this junction changes the mode from 1 to 5.
    return g->slots[i + 1].info.distanceFromPrevious < 150 ? 5 : 1;
}

int32_t GetNextManeuverRoadInfo(NavContext* nav, ManeuverRoadInfo* out) {
    GuidanceContext* g = GuidanceOf(nav);
    uint16_t i = 0;
    if (g == nullptr || out == nullptr || g->listedCount < 1 || !OnRoute(nav->vehicle) ||
        GetFirstAnnounceableSlot(nav, &i) != 0)
        return -1;
    const UpcomingManeuver& m = g->slots[i];
    const RouteLinkEntry* e = RingAt(g, m.pointIndex);
    RoadLinkInfo info;
    if (e == nullptr || GetRoadLinkInfo(e->cellId, EntryLink(*e), &info) != 0) return -1;
    const uint32_t d = EntryDirection(*e);
    // Driving in direction 0 leads to the link's end node, and the other direction to its start
    // node.
    out->node = uint16_t(d == 0 ? info.endNode : info.startNode);
    out->cellId = e->cellId;
    out->x = m.info.x;
    out->y = m.info.y;
    out->linkId = EntryLink(*e);
    out->section = uint16_t(EntrySection(*e));
    out->recordIndex = uint16_t(EntryRecord(*e));
    // Turns the heading round and brings it back into range: 90 gives -90 and then 270, while 270
    // gives 90.
    int32_t reverse = (d != 0 ? info.heading1 : info.heading0) - 180;
    out->reverseHeading = reverse < 0 ? reverse + 360 : reverse;
    return 0;
}

// A sign fills in only b, so a caller must set a and c beforehand if it reads them in that case.
int32_t GetManeuverPictureIds(const UpcomingManeuver* m, uint32_t* a, uint32_t* b, uint32_t* c) {
    if (m == nullptr) return -1;
    if (IsPicture(*m)) {
        if (a != nullptr) *a = m->pictureCell;
        if (b != nullptr) *b = m->pictureKey;
        if (c != nullptr) *c = m->pictureItem;
        return 0;
    }
    if (!ManeuverSignFlag(m->info)) return -1;
    if (b != nullptr) *b = ManeuverSignCode(m->info);
    return 0;
}

int32_t GetManeuverExitSide(const UpcomingManeuver* m, uint16_t* exit, uint16_t* side) {
    if (m == nullptr) return -1;
    if (ManeuverSignFlag(m->info)) {
        if (exit != nullptr) *exit = m->exitCount;
        const uint32_t code = ManeuverSignCode(m->info);
        // The side is the low bit of the code, so 3 gives 1. For a code above 5 the side is left
        // as the caller had it although 0 is returned.
        if (side != nullptr && code <= 5) *side = uint16_t(code & 1u);
        return 0;
    }
    if (!IsPicture(*m)) return -1;
    if (exit != nullptr) *exit = m->exitCount;
    if (side != nullptr) *side = 0;
    return 0;
}

int32_t GetManeuverFacilityName(const UpcomingManeuver* m, int16_t which, int16_t size,
                                char16_t* out) {
    if (m == nullptr || out == nullptr || size < 1) return -1;
    if (ManeuverSignFlag(m->info)) {
        if (which != 0 && which != 1) return -1;
        const uint32_t cell = which == 0 ? m->signCell0 : m->signCell1;
        const uint16_t link = which == 0 ? m->signLink0 : m->signLink1;
        const uint8_t part = which == 0 ? m->signPart0 : m->signPart1;
        // A sign without text does not end the search: if the manoeuvre is also a picture, that is
        // tried next, and `which` no longer matters.
        if (GetLinkSignText(cell, link, part, out, size) == 0) return 0;
    }
    if (!IsPicture(*m)) return -1;
    return GetLinkSignText(m->signCell0, m->signLink0, m->signPart0, out, size) == 0 ? 0 : -1;
}

// Succeeds only while the camera's distance is greater than the final stage's trigger and no
// greater than the reach of an earlier stage.
int32_t GetRouteCameraAhead(NavContext* nav, uint8_t out[OBJECT_RECORD_BYTES]) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || out == nullptr || !IsCameraPointManeuver(g->slots[4]) || g->entryCount < 1)
        return -1;
    const int32_t ahead = SpeedLookAhead(GuidanceSpeedKmh(nav));
    const bool route = PlannedSections(nav) != nullptr;
    const int32_t distance = g->slots[4].info.distance;
    int32_t start = 0, end = 0;
    for (int32_t i = 0; i < g->entryCount; ++i) {
        const ManeuverEntry& e = g->entries[i];
        if (e.kind != ENTRY_OBJECT || e.slot >= MANEUVER_SLOTS) continue;
        int32_t speedClass = 0;
        if (route) {
            const RouteLinkEntry* at = RingAt(g, g->slots[e.slot].entryIndex);
            if (at == nullptr) continue;
            // On a route the speed class comes from the ring entry, otherwise from the link the
            // car is on.
            speedClass = int32_t((at->w3 >> 5) & 7u);
        } else {
            RoadLinkInfo info;
            if (nav->vehicle == nullptr ||
                GetRoadLinkInfo(nav->vehicle->cell, nav->vehicle->link, &info) != 0)
                continue;
            speedClass = int32_t(LinkSpeedClass(info));
        }
        if (e.stageClass == STAGE_FINAL) {
            start = e.trigger;
        } else {
            // A trigger of 300 with a margin of 50 and a look-ahead of 100 reaches to 450, so a
            // camera at 400 counts. The last entry that qualifies sets the end.
            const int32_t limit = e.trigger + RoadClassMargin(speedClass) + ahead;
            if (distance <= limit) end = limit;
        }
    }
    if (distance > end || distance <= start) return -1;
    std::memcpy(out, g->objectAhead, OBJECT_RECORD_BYTES);
    // The lower half holds the distance left to the final stage and the upper half the end. With
    // distance 400, start 20 and end 450 they are 380 and 450. Only the caller's copy of the
    // record is changed.
    const uint32_t window = uint32_t(uint16_t(distance - start)) | uint32_t(uint16_t(end)) << 16;
    PutLe32(out + object_record::kWindow, window);
    return 0;
}

int32_t ComposeGuidanceSentence(NavContext* nav, int32_t repeat, int32_t capacity,
                                PromptItem* items, int16_t* slotOut) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || capacity == 0 || items == nullptr) return 0;
    return ComposeAnnouncement(nav, items, capacity, repeat, slotOut);
}

int32_t GetGuidancePointRingSpan(NavContext* nav, int16_t slot, uint16_t* first, uint16_t* last) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || slot < 0 || slot > 3 || slot >= g->listedCount ||
        !IsPicture(g->slots[slot]))
        return -1;
    if (first != nullptr) *first = uint16_t(g->slots[slot].entryRingIndex);
    if (last != nullptr) *last = uint16_t(g->slots[slot].exitIndex);
    return 0;
}

int32_t GetGuidancePointSteps(NavContext* nav, int16_t slot, int16_t* count, ManeuverInfo* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || count == nullptr || out == nullptr || slot < 0 || slot > 3 ||
        slot >= g->listedCount || !IsPicture(g->slots[slot]) || *count < 1)
        return -1;
    const UpcomingManeuver& m = g->slots[slot];
    // count is the array's capacity on entry and the number of steps copied on return: 5 offered
    // and 2 present gives 2.
    const int16_t n = *count < m.stepCount ? *count : m.stepCount;
    if (n < 1) return -1;
    for (int16_t i = 0; i < n; ++i)
        out[i] = m.steps[i].head;
    *count = n;
    return 0;
}

// Searches from the slot's exit, that entry included, for the same kinds as FindNextDecisionLink,
// but takes a slot number.
int32_t GetManeuverExitLink(NavContext* nav, int32_t slot, uint32_t* cell, uint32_t* link) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || slot < 0 || slot >= g->builtCount) return -1;
    for (const RouteLinkEntry* e = RingAt(g, g->slots[slot].exitIndex); e != nullptr;
         e = RingNext(g, e)) {
        const uint32_t kind = EntryKind(*e);
        if (kind == 1 || kind == 2 || kind == 6) {
            if (cell != nullptr) *cell = e->cellId;
            if (link != nullptr) *link = EntryLink(*e);
            return 0;
        }
    }
    return -1;
}

// Answers 0 in any case; an empty ring shows as section 0 and record 0, the same as the start of
// the route.
int32_t GetFirstRingPosition(NavContext* nav, uint32_t* section, uint32_t* record) {
    GuidanceContext* g = GuidanceOf(nav);
    const RouteLinkEntry* e = g != nullptr ? RingFirst(g) : nullptr;
    if (section != nullptr) *section = e != nullptr ? EntrySection(*e) : 0;
    if (record != nullptr) *record = e != nullptr ? EntryRecord(*e) : 0;
    return 0;
}

int32_t GetGuidancePointLink(NavContext* nav, int16_t slot, uint16_t which, uint32_t* cell,
                             uint32_t* link, uint32_t* direction) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || slot < 0 || slot > 3 || slot >= g->listedCount || which > 2) return -1;
    const UpcomingManeuver& m = g->slots[slot];
    // 0 selects the entry link, 1 the exit link and 2 the manoeuvre's own point.
    const int16_t index = which == 0 ? m.entryIndex : which == 1 ? m.exitIndex : m.pointIndex;
    const RouteLinkEntry* e = RingAt(g, index);
    if (e == nullptr) return -1;
    if (cell != nullptr) *cell = e->cellId;
    if (link != nullptr) *link = EntryLink(*e);
    if (direction != nullptr) *direction = EntryDirection(*e);
    return 0;
}

int32_t GetBaseLinkText(const RouteLinkRecord* record, char16_t* out, int32_t size) {
    if (record == nullptr || out == nullptr) return -1;
    RouteLinkEntry node;
    int32_t cell = -1;
    uint16_t number = 0;
    MapUpperLinkToBase(int32_t(record->cell), record->link, record->x, record->y, &cell, &number);
    if (GetRouteLinkEntry(uint32_t(cell), number, &node) != 0) return -1;
    // A link without text is no error: the output becomes empty, provided its size in bytes has
    // room for one unit.
    if (CopyRouteLinkText(node, out, size) == nullptr && size >= 2) out[0] = 0;
    return 0;
}

int32_t GuidanceStub() {
    return -1;
}

int32_t ReadPrecomputedManeuver(NavContext*) {
    return -1;
}
int32_t LoadPrecomputedManeuvers(NavContext*) {
    return -1;
}
int32_t ApplyPrecomputedManeuvers(NavContext*) {
    return -1;
}
int32_t SeekPrecomputedRecords(NavContext*) {
    return -1;
}
