/*
 * Builds the list of upcoming manoeuvres from the route ring and keeps it in step as the ring
 * moves on. Slots 0 to 2 are the list, 3 remembers where a fruitless scan stopped, and 4, 5 and 6
 * hold the camera point, the reminder and the road name change. BuildUpcomingManeuvers starts
 * afresh, while RebuildUpcomingManeuvers shifts, drops and refills; both take candidates from
 * BuildManeuver, which scans from ring.cursor, and store them through AddManeuver. builtCount
 * covers the slots made from the ring, listedCount also the highway facilities placed after them.
 */
#include "guidance/maneuvers.h"

#include "core/navcontext.h"
#include "guidance/announcement_table.h"
#include "guidance/junction/junction_branches.h"
#include "guidance/junction/junction_picture.h"
#include "guidance/junction/maneuver_classifiers.h"
#include "guidance/junction/points_ahead.h"
#include "guidance/junction/roundabout.h"
#include "guidance/route_ring.h"
#include "guidance/voice/prompt_table.h"

#include <cstring>

bool IsDestinationManeuver(const UpcomingManeuver& m) {
    return m.info.type == 7 && ManeuverSubtype(m.info) == 0 && m.info.valid == 1;
}
// The subtype of a route point is its section number plus 1, so 0 is left for the destination.
bool IsWaypointManeuver(const UpcomingManeuver& m) {
    return m.info.type == 7 && ManeuverSubtype(m.info) >= 1;
}
bool IsJunctionPictureManeuver(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 1;
}
bool IsRoadNameChangeManeuver(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 2;
}
bool IsCameraPointManeuver(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 3;
}
bool ManeuverHasNoJunctionView(const UpcomingManeuver& m) {
    const uint32_t sub = ManeuverSubtype(m.info);
    return m.info.type == 7 || (m.info.type == 8 && (sub == 0 || sub == 2));
}
// Looks through a junction picture that has a single step: a picture holding just one bend counts
// as a bend, one holding two steps does not.
bool IsBendOrNameChange(const UpcomingManeuver& m) {
    uint32_t type = m.info.type, sub = ManeuverSubtype(m.info);
    if (IsJunctionPictureManeuver(m) && m.stepCount == 1)
        type = m.steps[0].head.type, sub = ManeuverSubtype(m.steps[0].head);
    return type == 8 && (sub == 0 || sub == 2);
}
// Links of kind 10 are kept however short they are, since the roundabout classifier has to see
// them.
bool IsPassOverLink(uint32_t kind, uint32_t lengthM) {
    return (kind == 4 || lengthM < 10) && kind != 10;
}
bool IsOrdinaryRoadKind(uint32_t kind) {
    return kind == 1 || kind == 2;
}

// DecideManeuverMerge uses this as the distance within which a bend or name change gives way to
// what follows it.
int32_t MinStageGap(int32_t roadClass) {
    return roadClass == 2 || roadClass == 3 ? 150 : 80;
}

int32_t ResetUpcomingManeuvers(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return -1;
    // Zeroing alone would leave type 0, which is a manoeuvre type, so each slot is then marked
    // empty.
    std::memset(g->slots, 0, sizeof g->slots);
    for (UpcomingManeuver& m : g->slots) {
        m.info.type = MANEUVER_EMPTY;
        m.info.turnClass = 7;
    }
    g->builtCount = g->listedCount = 0;
    std::memset(g->objectAhead, 0, sizeof g->objectAhead);
    std::memset(&g->objectWorking, 0, sizeof g->objectWorking);
    // A distance beyond any real one stands for no object; the rebuild puts the same value back
    // when the camera point is dropped.
    g->objectDistance = 0x0FFFFFFF;
    if (g->sectionLength != nullptr) {
        std::memset(g->sectionLength, 0, GUIDANCE_SECTIONS * sizeof(uint32_t));
        std::memset(g->sectionTime, 0, GUIDANCE_SECTIONS * sizeof(uint32_t));
    }
    std::memset(g->roadName, 0, sizeof g->roadName);
    g->remainingDistance = g->remainingTime = 0;
    g->progressWords[0] = g->progressWords[1] = 0;
    g->lastDirection = -1;
    g->lastX = g->lastY = 0;
    g->passedPointPending = 0;
    return 0;
}

namespace {

// Metres: a destination this close after a turn is at the turn.
constexpr int32_t kAtTheTurn = 11;

// The classifiers that take fewer arguments, in the series' form.
int32_t PictureStep(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry*,
                    JunctionBranch*, int16_t, uint16_t, UpcomingManeuver* out) {
    return BuildJunctionPictureManeuver(nav, l, out);
}
int32_t SameNameStep(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                     JunctionBranch*, int16_t, uint16_t, UpcomingManeuver* out) {
    return ClassifySameNameReturn(nav, l, e, out);
}
int32_t SpecialNodeStep(NavContext* nav, const RouteLinkEntry* l, const RouteLinkEntry* e,
                        JunctionBranch*, int16_t, uint16_t, UpcomingManeuver* out) {
    return ClassifySpecialNode(nav, l, e, out);
}

// The first classifier to return 0 wins, so the order is the priority. BuildManeuver also calls
// place 5 directly, so SpecialNodeStep must stay there.
const ManeuverClassifiers kDefaultClassifiers = {
    {PictureStep, ClassifyRoadClassChange, SameNameStep, ClassifySideRoadChange, ClassifyRoundabout,
     SpecialNodeStep, ClassifyJunctionTurn, ClassifyBend},
    CollectJunctionBranches};
const ManeuverClassifiers* s_Classifiers = &kDefaultClassifiers;

uint32_t Length(const RouteLinkEntry* e) {
    return e != nullptr ? EntryLength(*e) : 0;
}
uint32_t Time(const RouteLinkEntry* e) {
    return e != nullptr ? EntryTravelTime(*e) : 0;
}

// A place off the ring gives 0, which matches none of the kinds that DecideManeuverMerge asks for.
uint32_t EntryKindAt(GuidanceContext* g, int16_t index) {
    const RouteLinkEntry* e = RingAt(g, index);
    return e != nullptr ? EntryKind(*e) : 0;
}

// Without a planned route every section counts as the last, so its end is taken for the
// destination.
bool IsLastSection(NavContext* nav, uint32_t s) {
    const RouteSectionList* list = PlannedSections(nav);
    return list == nullptr || s + 1 >= list->count;
}

// Adds a new manoeuvre to the list; true when it counts as new.
bool AddManeuver(NavContext* nav, UpcomingManeuver* x, bool rebuild) {
    GuidanceContext* g = GuidanceOf(nav);
    if (IsRoadNameChangeManeuver(*x)) {
        // A rebuild still has the entries of the old name change. A fresh build has already
        // cleared all entries.
        if (rebuild) DropPassedEntries(nav, 6);
        g->slots[6] = *x;
        BuildManeuverEntries(nav, 6, ManeuverReferenceClass(nav, *x));
        return false;
    }
    // Has to run first, since the merge decision reads the distance set here.
    SetDistanceFromPrevious(nav, x);
    const int32_t merge = DecideManeuverMerge(nav, x);
    bool counts = true;
    // The previous manoeuvre swallows the new one: it takes over its exit, and the stretch between
    // them becomes pending. Pending time 5 with times 40 and 52 gives 5 - 40 + 52 = 17; the
    // unsigned steps wrap and come out right.
    if (merge == 1) {
        UpcomingManeuver& p = g->slots[g->builtCount - 1];
        p.exitIndex = x->exitIndex;
        p.pendingDistance += uint32_t(x->info.distanceFromPrevious);
        p.pendingTime = p.pendingTime - uint32_t(p.info.time) + uint32_t(x->info.time);
        return false;
    }
    // The new manoeuvre replaces the previous one and inherits its gap: gaps of 300 and 40 become
    // 340. A replacement does not count as new, except for the destination.
    if (merge == -1) {
        const int32_t last = g->builtCount - 1;
        RemovePassedSlotEntries(nav, last);
        x->info.distanceFromPrevious += g->slots[last].info.distanceFromPrevious;
        g->slots[last].info.type = MANEUVER_EMPTY;
        --g->builtCount;
        --g->listedCount;
        counts = IsDestinationManeuver(*x);
    }
    if (g->builtCount >= 3) return false;
    const int32_t slot = g->builtCount;
    g->slots[slot] = *x;
    ++g->builtCount;
    if (g->listedCount < g->builtCount) g->listedCount = g->builtCount;
    // Nothing is listed behind the destination, so facilities after it are cut off.
    if (IsDestinationManeuver(*x)) g->listedCount = g->builtCount;
    BuildManeuverEntries(nav, slot, ManeuverReferenceClass(nav, *x));
    return counts;
}

// Removes list slot i, the later ones moving down.
void RemoveSlot(GuidanceContext* g, int32_t i, int32_t end) {
    for (int32_t k = i; k + 1 < end && k + 1 < 3; ++k)
        g->slots[k] = g->slots[k + 1];
    if (end - 1 >= 0 && end - 1 < 3) {
        std::memset(&g->slots[end - 1], 0, sizeof g->slots[0]);
        g->slots[end - 1].info.type = MANEUVER_EMPTY;
        g->slots[end - 1].info.turnClass = 7;
    }
}

// Slot 0 has been passed: its entries go and the list moves down.
void DropFirstListed(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    // A via point whose arrival was not said (the car jumped over its window, the matched car
    // held back and then put past it; or the window gave way to another): it is still said.
    if (g->builtCount > 0 && IsWaypointManeuver(g->slots[0])) {
        // Only the first final-stage entry of slot 0 is looked at. If it is not done, the slot is
        // copied now, before the list moves down over it.
        for (int32_t i = 0; i < g->entryCount; ++i) {
            const ManeuverEntry& e = g->entries[i];
            if (e.slot != 0 || e.stageClass != STAGE_FINAL || e.kind != ENTRY_STAGE) continue;
            if (e.done == 0) {
                g->passedPoint = g->slots[0];
                g->passedPointPending = 1;
            }
            break;
        }
    }
    // The entries refer to slots by number, so they go while slot 0 is still the passed manoeuvre.
    DropPassedEntries(nav, 0);
    RemoveSlot(g, 0, g->listedCount);
    if (g->builtCount > 0) --g->builtCount;
    if (g->listedCount > 0) --g->listedCount;
}

// Expects the destination in the last built slot and removes manoeuvres less than 11 m before it.
// Gaps of 200 and 5 leave the destination alone with a gap of 205. After each removal d is fetched
// again because the slots have moved; once the gap reaches 11 the remaining rounds change nothing.
void Absorb(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    UpcomingManeuver* d = &g->slots[g->builtCount - 1];
    for (int32_t i = g->builtCount - 2; i >= 0; --i) {
        if (d->info.distanceFromPrevious >= kAtTheTurn) continue;
        const int32_t extra = g->slots[i].info.distanceFromPrevious;
        RemovePassedSlotEntries(nav, i);
        RemoveSlot(g, i, g->listedCount);
        --g->builtCount;
        --g->listedCount;
        d = &g->slots[g->builtCount - 1];
        d->info.distanceFromPrevious += extra;
    }
}

// Highway facilities beyond the ring while the list has room, then the next toll station.
void ListHighwayFacilities(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    auto distanceBefore = [&](int32_t slot) {
        return slot > 0 ? g->slots[slot - 1].info.distance : 0;
    };
    while (g->listedCount < 3) {
        UpcomingManeuver f{};
        if (FindHighwayFacilityAhead(nav, 0, &f) != 0) break;
        f.info.distanceFromPrevious = f.info.distance - distanceBefore(g->listedCount);
        g->slots[g->listedCount++] = f;
    }
    // If the list already holds a type 6 there is nothing to add; otherwise the nearest mode 1
    // facility must get a place, even in a full list.
    for (int32_t i = 0; i < g->listedCount; ++i)
        if (g->slots[i].info.type == 6) return;
    UpcomingManeuver toll{};
    if (FindHighwayFacilityAhead(nav, 1, &toll) != 0) return;
    if (g->listedCount < 3) {
        toll.info.distanceFromPrevious = toll.info.distance - distanceBefore(g->listedCount);
        g->slots[g->listedCount++] = toll;
        return;
    }
    // The third place is given up. If it was built from the ring, its entries are removed and the
    // cursor returns to its entry link, so that a later scan can find that manoeuvre again.
    if (g->builtCount == 3) {
        RemovePassedSlotEntries(nav, 2);
        g->ring.cursor = g->slots[2].entryIndex;
        g->builtCount = 2;
    }
    toll.info.distanceFromPrevious = toll.info.distance - g->slots[1].info.distance;
    g->slots[2] = toll;
}

} // namespace

void SetManeuverLinkFields(const RouteLinkEntry* e, uint32_t* cell, uint16_t* link,
                           uint16_t* direction, uint16_t* index) {

    // A null link leaves the caller's fields as they were.
    if (e == nullptr) return;
    *cell = e->cellId;
    *link = EntryLink(*e);
    *direction = uint16_t(EntryDirection(*e));
    if (index != nullptr) *index = uint16_t(EntryRecord(*e));
}

// Only the pointer is kept, so the series must live as long as it is in use. Null brings the
// built-in one back.
void SetManeuverClassifiers(const ManeuverClassifiers* series) {
    s_Classifiers = series != nullptr ? series : &kDefaultClassifiers;
}

// Falls back to class 1 without a context or ring link. Picture manoeuvres look it up by
// entryRingIndex instead of entryIndex.
int32_t ManeuverReferenceClass(NavContext* nav, const UpcomingManeuver& m) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return 1;
    const RouteLinkEntry* e =
        RingAt(g, IsJunctionPictureManeuver(m) ? m.entryRingIndex : m.entryIndex);
    return e != nullptr ? RouteLinkRoadClass(*e) : 1;
}

// 0 when there is room. A full list or a destination in the last built slot closes it.
int32_t CanAppendManeuver(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || g->builtCount >= 3) return -1;
    if (g->builtCount > 0 && IsDestinationManeuver(g->slots[g->builtCount - 1])) return -1;
    return 0;
}

// Succeeds only for a link that ends a route section. On -1 out is untouched, so BuildManeuver can
// try it on one link after another.
int32_t BuildRoutePointManeuver(NavContext* nav, const RouteLinkEntry* entry,
                                UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || entry == nullptr || out == nullptr || !EntrySectionEnd(*entry)) return -1;
    const uint32_t s = EntrySection(*entry);
    const bool destination = IsLastSection(nav, s);
    out->info.type = 7;
    out->info.subtypeWord = destination ? 0 : s + 1;
    out->info.shown = out->info.valid = 1;
    out->info.turnClass = 7;
    out->info.distanceFromPrevious = 0;
    // Expects distance plus pending to reach the start of this link: 400 with 60 pending and a
    // link of 90 gives 550. The pending part is then used up and cleared.
    out->info.distance += int32_t(out->pendingDistance + EntryLength(*entry));
    out->info.time += int32_t(out->pendingTime + EntryTravelTime(*entry));
    out->pendingDistance = out->pendingTime = 0;
    if (s < uint32_t(GUIDANCE_SECTIONS) && g->ring.progress != nullptr) {
        out->info.x = g->ring.progress[s].endX;
        out->info.y = g->ring.progress[s].endY;
    }
    // The label may be longer than the name field. The copy takes the first 20 units and the last
    // is overwritten with 0, so at most 19 are kept.
    char16_t label[128] = {};
    GetRoutePointLabel(int32_t(s), label, int32_t(sizeof label));
    std::memcpy(out->info.roadName, label, sizeof out->info.roadName);
    out->info.roadName[MANEUVER_ROAD_NAME_CHARS - 1] = 0;
    out->detailCode = 7;
    std::memset(out->steps, 0, sizeof out->steps);
    out->stepCount = 0;
    const int16_t index = RingIndexOf(g, entry);
    out->entryIndex = out->pointIndex = index;
    out->section = uint16_t(s);
    SetManeuverLinkFields(entry, &out->entryLinkCell, &out->entryLinkId, &out->entryLinkDirection,
                          &out->entryLinkIndex);
    SetManeuverLinkFields(entry, &out->pointLinkCell, &out->pointLinkId, &out->pointLinkDirection,
                          nullptr);
    // After a via point the route goes on with the next link; the destination has none, so its
    // exit is its own link.
    out->exitIndex = destination ? index : int16_t(index + 1);
    SetManeuverLinkFields(RingAt(g, out->exitIndex), &out->exitLinkCell, &out->exitLinkId,
                          &out->exitLinkDirection, &out->exitLinkIndex);
    return 0;
}

// Measures from the nearest earlier slot that is shown. Hidden ones are skipped, and with none
// shown the gap equals the full distance. A picture's first step gets the same reference.
void SetDistanceFromPrevious(NavContext* nav, UpcomingManeuver* m) {
    GuidanceContext* g = GuidanceOf(nav);
    int32_t reference = 0;
    for (int32_t i = g->builtCount - 1; i >= 0; --i)
        if (g->slots[i].info.shown != 0) {
            reference = g->slots[i].info.distance;
            break;
        }
    m->info.distanceFromPrevious = m->info.distance - reference;
    if (IsJunctionPictureManeuver(*m))
        m->steps[0].head.distanceFromPrevious = m->steps[0].head.distance - reference;
}

// Returns 0 to keep both, 1 to fold the new one into the previous, -1 to let it replace the
// previous. The tests run in order, and the first that applies decides. SetDistanceFromPrevious
// must have run.
int32_t DecideManeuverMerge(NavContext* nav, const UpcomingManeuver* m) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g->builtCount < 1) return 0;
    const UpcomingManeuver& p = g->slots[g->builtCount - 1];
    const int32_t d = m->info.distanceFromPrevious;
    // With road class 3 a turn 140 m after a bend replaces it, as 140 <= 150; with class 1 the
    // limit is 80 and both stay so far.
    if (d <= MinStageGap(ManeuverReferenceClass(nav, *m)) && IsBendOrNameChange(p)) return -1;
    // A turn close before the destination stays: the destination follows its announcements
    // (dropped, its driver would hear the arrival and never the turn). Only one at the
    // destination's own place gives way to it.
    if (IsDestinationManeuver(*m)) return d < kAtTheTurn ? -1 : 0;
    if (IsWaypointManeuver(*m) && d < 25) return -1;
    // Stands before the distance tests so that a picture is not folded into its predecessor,
    // however close.
    if (IsJunctionPictureManeuver(*m)) return 0;
    if (d < 11) return 1;
    if (d > 60) return 0;
    // Between 11 and 60 m two manoeuvres are one only if they have the same type and lead from
    // kind 1 or 2 over kind 3 or 5 back to kind 1 or 2.
    const auto in = [](uint32_t k, uint32_t a, uint32_t b) { return k == a || k == b; };
    return in(EntryKindAt(g, p.entryIndex), 1, 2) && in(EntryKindAt(g, p.exitIndex), 3, 5) &&
                   in(EntryKindAt(g, m->entryIndex), 3, 5) &&
                   in(EntryKindAt(g, m->exitIndex), 1, 2) && p.info.type == m->info.type
               ? 1
               : 0;
}

// Finds the next manoeuvre from ring.cursor onward. The cursor carries the scan from one call to
// the next, so calls must follow the order of the route. On success distance and time count from
// the ring's first link.
int32_t BuildManeuver(NavContext* nav, UpcomingManeuver* out) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr || out == nullptr) return -1;
    std::memset(out, 0, sizeof *out);
    out->info.type = MANEUVER_EMPTY;
    out->info.turnClass = 7;
    // The last built slot serves as predecessor only when no facility is listed after it;
    // otherwise slot 3 does.
    const UpcomingManeuver& prev = g->builtCount > 0 && g->builtCount == g->listedCount
                                       ? g->slots[g->builtCount - 1]
                                       : g->slots[3];
    if (IsDestinationManeuver(prev)) return -1;
    // After a highway entry the links up to its exit may hold a named node.
    bool entry = prev.info.valid != 0 && prev.info.type == 4 && ManeuverSubtype(prev.info) == 0;
    // A picture can hide the highway entry among its steps, so each step is tested as well.
    for (int32_t i = 0;
         prev.info.valid != 0 && IsJunctionPictureManeuver(prev) && i < prev.stepCount; ++i)
        entry |= prev.steps[i].head.type == 4 && ManeuverSubtype(prev.steps[i].head) == 0;
    int32_t distance = prev.info.distance, time = prev.info.time;
    RouteLinkEntry* a = entry ? RingAt(g, prev.entryIndex) : nullptr;
    // A pictured junction's continuation starts at its picture link.
    if (entry && IsJunctionPictureManeuver(prev) && prev.entryIndex + 1 < prev.exitIndex) {
        // Walks on from the picture's ring entry to the link that carries its pictureItem, adding
        // up distance on the way. If no link carries it, the search for a named node is skipped.
        a = nullptr;
        for (RouteLinkEntry* p = RingNext(g, RingAt(g, prev.entryRingIndex)); p != nullptr;
             p = RingNext(g, p)) {
            distance += int32_t(Length(p)), time += int32_t(Time(p));
            RoadLinkInfo info;
            if (GetRoadLinkInfo(p->cellId, EntryLink(*p), &info) == 0 &&
                info.roadExtra == prev.pictureItem) {
                a = p;
                break;
            }
        }
        entry = a != nullptr;
    }
    if (entry) {
        const RouteLinkEntry* exit = RingAt(g, prev.exitIndex);
        // Tries only the special node classifier on each pair of links before the exit, and
        // accepts only type 10 with subtype 4. Success returns here without setting the cursor, so
        // the ordinary scan later resumes where it stood.
        while (a != nullptr && a != exit) {
            RouteLinkEntry* b = RingNext(g, a);
            if (b == nullptr || b == exit) break;
            distance += int32_t(Length(b)), time += int32_t(Time(b));
            a = b;
            RouteLinkEntry* after = RingNext(g, b);
            if (after == nullptr || after == exit) break;
            out->info.distance = distance, out->info.time = time;
            if (s_Classifiers->series[5](nav, a, after, nullptr, 0, 0, out) == 0 &&
                out->info.type == 10 && ManeuverSubtype(out->info) == 4)
                return 0;
        }
        // The failed tries above have written distance and time into out, and the ordinary scan
        // needs them at zero.
        std::memset(out, 0, sizeof *out);
    }
    // Summed afresh over the links before the cursor, so the result does not depend on what the
    // previous slot holds.
    distance = 0, time = 0;
    for (int16_t i = 0; i < g->ring.cursor; ++i) {
        const RouteLinkEntry* e = RingAt(g, i);
        if (e == nullptr) return -1;
        distance += int32_t(Length(e)), time += int32_t(Time(e));
    }
    RouteLinkEntry* l = RingAt(g, g->ring.cursor);
    if (l == nullptr) return -1;
    const uint32_t lookAhead = GuidanceLookAhead(g);
    // The first manoeuvre must start within the look-ahead; later ones may lie further by the
    // close distance.
    const uint32_t window = g->builtCount == 0 ? lookAhead : lookAhead + GuidanceCloseDistance(g);
    if (uint32_t(distance) + Length(l) > window) return -1;
    out->info.distance = distance, out->info.time = time;
    if (BuildRoutePointManeuver(nav, l, out) == 0) {
        g->ring.cursor = out->exitIndex;
        return 0;
    }
    // Links passed over still add to the distance, but no junction is judged from them.
    while (IsPassOverLink(EntryKind(*l), Length(l))) {
        out->info.distance += int32_t(Length(l)), out->info.time += int32_t(Time(l));
        l = RingNext(g, l);
        if (l == nullptr) return -1;
    }
    // From here on the distance reaches to the end of l, where the junction lies.
    out->info.distance += int32_t(Length(l)), out->info.time += int32_t(Time(l));
    const RouteLinkEntry* exit = nullptr;
    JunctionBranch branches[JUNCTION_BRANCHES];
    int16_t count = 0;
    uint16_t chosen = 0;
    int32_t collected = s_Classifiers->collect(nav, l, JUNCTION_BRANCHES, branches, &count, &chosen,
                                               &exit, &out->ambiguity);
    if (collected == -1) return -1;
    RouteLinkEntry* reached = l;
    uint32_t pending = 0, pendingTime = 0;
    for (RouteLinkEntry* n = RingNext(g, l); n != nullptr; n = RingNext(g, n)) {
        reached = n;
        g->ring.cursor = RingIndexOf(g, n);
        // Links ahead of the exit are saved up as pending. Once collect has returned something
        // other than 0 or -1, it is not called again, and the rest of the ring is searched for
        // route points alone.
        if (collected != 0 || n != exit) {
            out->pendingDistance = pending, out->pendingTime = pendingTime;
            if (BuildRoutePointManeuver(nav, n, out) == 0) {
                g->ring.cursor = out->exitIndex;
                return 0;
            }
            pending += Length(n), pendingTime += Time(n);
            continue;
        }
        out->pendingDistance = pending, out->pendingTime = pendingTime;
        // Classifiers come before the route point test below, so a junction at the start of a link
        // takes precedence over a route point at its end.
        for (ManeuverClassifierFn classify : s_Classifiers->series)
            if (classify(nav, l, n, branches, count, chosen, out) == 0) {
                g->ring.cursor = out->exitIndex;
                return 0;
            }
        if (BuildRoutePointManeuver(nav, n, out) == 0) {
            g->ring.cursor = out->exitIndex;
            return 0;
        }
        // With a look-ahead of 1000, distance 900, pending 30 and a link of 80 make 1010 and stop
        // the scan. A pass-over link does not stop it, so that the junction just behind it is
        // still judged.
        if (uint32_t(out->info.distance) + Length(n) + pending > lookAhead &&
            !IsPassOverLink(EntryKind(*n), Length(n)))
            break;
        collected = s_Classifiers->collect(nav, n, JUNCTION_BRANCHES, branches, &count, &chosen,
                                           &exit, &out->ambiguity);
        if (collected == -1) break;
        // The exit link becomes the new approach link, so it and the pending part join the
        // distance.
        out->info.distance += int32_t(Length(n) + pending);
        out->info.time += int32_t(Time(n) + pendingTime);
        pending = pendingTime = 0;
        l = n;
    }
    // Nothing within the window: slot 3 keeps where the scan stopped.
    UpcomingManeuver& c = g->slots[3];
    c.info.distance = out->info.distance + int32_t(pending);
    c.info.time = out->info.time + int32_t(pendingTime);
    c.entryIndex = c.exitIndex = c.pointIndex = RingIndexOf(g, reached);
    c.section = uint16_t(EntrySection(*reached));
    c.pendingDistance = c.pendingTime = 0;
    return -1;
}

// Needs a filled ring, and returns -1 when there is no first link.
int32_t BuildUpcomingManeuvers(NavContext* nav) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return -1;
    g->builtCount = g->listedCount = 0;
    ClearManeuverEntries(nav);
    // Replaced, folded and name-change results do not raise counted; the loop then ends through
    // CanAppendManeuver or a scan that finds nothing.
    for (int32_t counted = 0; counted < 3 && CanAppendManeuver(nav) == 0;) {
        UpcomingManeuver x;
        if (BuildManeuver(nav, &x) != 0) break;
        if (AddManeuver(nav, &x, false)) ++counted;
    }
    if (GuidanceFlag(g, 105)) {
        UpcomingManeuver& n = g->slots[6];
        n.info.type = 8;
        n.info.subtypeWord = 2;
        // Starts the search from the beginning, as exitIndex records how far an earlier one came.
        n.exitIndex = 0;
        if (FindRoadNameChange(nav, &n) == 0) {
            BuildManeuverEntries(nav, 6, ManeuverReferenceClass(nav, n));
            n.info.valid = 1;
        } else {
            n.info.valid = 0;
        }
    }
    const RouteLinkEntry* first = RingFirst(g);
    if (first == nullptr) return -1;
    // Facilities are listed only while the ring's first link has road class 3.
    if (RouteLinkRoadClass(*first) != 3) return 0;
    ListHighwayFacilities(nav);
    return 0;
}

// The ring has lost n links at its front, worth dd metres and dt seconds, and everything counted
// from there must shrink by as much. The slots are shifted first, then passed ones are dropped,
// and only then are new ones built, because the scan relies on a cursor and slots that fit the new
// ring.
int32_t RebuildUpcomingManeuvers(NavContext* nav, int16_t n, int32_t dd, int32_t dt) {
    GuidanceContext* g = GuidanceOf(nav);
    if (g == nullptr) return -1;
    const auto lower = [](int16_t v, int16_t by) { return int16_t(v - by > 0 ? v - by : 0); };
    g->ring.cursor = lower(g->ring.cursor, n);
    int32_t passed = 0;
    for (int32_t i = 0; i < g->builtCount; ++i) {
        UpcomingManeuver& m = g->slots[i];
        m.entryIndex = int16_t(m.entryIndex - n);
        m.exitIndex = int16_t(m.exitIndex - n);
        m.pointIndex = int16_t(m.pointIndex - n);
        m.info.time -= dt;
        m.info.distance -= dd;
        if (IsJunctionPictureManeuver(m)) {
            m.entryRingIndex = lower(m.entryRingIndex, n);
            for (ManeuverStep& s : m.steps) {
                s.entryIndex = lower(s.entryIndex, n);
                s.exitIndex = lower(s.exitIndex, n);
                s.pointIndex = int16_t(s.pointIndex - n);
                s.head.time -= dt;
                s.head.distance -= dd;
            }
        }
        // A negative index means that the entry link has left the ring: entry 2 with 3 links gone
        // gives -1. The index is set to 0 after being counted.
        if (m.entryIndex < 0) {
            m.entryIndex = 0;
            ++passed;
        }
        if (m.exitIndex < 0) m.exitIndex = 0;
    }
    // Facilities hold a route record number in entryIndex, not a ring place, so only time and
    // distance are lowered.
    for (int32_t i = g->builtCount; i < g->listedCount; ++i)
        g->slots[i].info.time -= dt, g->slots[i].info.distance -= dd;
    UpcomingManeuver& c = g->slots[3];
    // Slot 3 matters only while the list can still grow. Once its exit has left the ring, its
    // distance starts again at 0.
    if (CanAppendManeuver(nav) == 0) {
        c.entryIndex = lower(c.entryIndex, n);
        c.exitIndex = int16_t(c.exitIndex - n);
        c.info.distance -= dd, c.info.time -= dt;
        if (c.exitIndex < 0) c.exitIndex = 0, c.info.distance = c.info.time = 0;
    }
    UpcomingManeuver& object = g->slots[4];
    if (IsCameraPointManeuver(object)) {
        object.entryIndex = lower(object.entryIndex, n);
        object.exitIndex = int16_t(object.exitIndex - n);
        object.info.time -= dt, object.info.distance -= dd;
        g->objectDistance -= dd;
        // The camera point stays while it is ahead and its stage 3 is not done; otherwise its
        // entries go before the slot is emptied.
        if (!(object.info.distance > 0 && IsStageDone(nav, 4, 3) == 0)) {
            DropPassedEntries(nav, 4);
            std::memset(&object, 0, sizeof object);
            object.info.type = MANEUVER_EMPTY;
            object.info.turnClass = 7;
            g->objectDistance = 0x0FFFFFFF;
        }
    }
    UpcomingManeuver& reminder = g->slots[5];
    if (reminder.info.type == 8 && ManeuverSubtype(reminder.info) == 4 &&
        reminder.info.distance > 0) {
        reminder.info.distance -= dd, reminder.info.time -= dt;
        // The type is kept and the distance becomes 0, which the test near the end reads as a
        // request for a new reminder.
        if (reminder.info.distance < 1) {
            DropPassedEntries(nav, 5);
            reminder.info.distance = 0;
        }
    }
    UpcomingManeuver& name = g->slots[6];
    if (GuidanceFlag(g, 105) && IsRoadNameChangeManeuver(name)) {
        // Not raised to 0, because a negative entry shows that the name change was passed and the
        // next one must be sought.
        name.entryIndex = int16_t(name.entryIndex - n);
        name.exitIndex = int16_t(name.exitIndex - n);
        name.info.time -= dt, name.info.distance -= dd;
        if (!(name.info.distance > 0 && name.entryIndex >= 0)) {
            name.info.time = name.info.distance = 0;
            if (name.info.valid) DropPassedEntries(nav, 6);
            if (FindRoadNameChange(nav, &name) == 0) {
                BuildManeuverEntries(nav, 6, ManeuverReferenceClass(nav, name));
                name.info.valid = 1;
            } else {
                name.info.valid = 0;
            }
        }
    }
    // Each passed manoeuvre makes room for the next one.
    for (; passed > 0; --passed) {
        const bool destination =
            g->builtCount > 0 && IsDestinationManeuver(g->slots[g->builtCount - 1]);
        DropFirstListed(nav);
        // With the destination already listed nothing can follow, so the passed ones are only
        // dropped.
        if (destination) {
            if (g->listedCount == 0) return 0;
            continue;
        }
        UpcomingManeuver x;
        if (BuildManeuver(nav, &x) != 0) {
            // The break skips the loop's own decrement, and this one is already dropped. With two
            // passed and no replacement found, the next loop drops just one more.
            --passed;
            break;
        }
        AddManeuver(nav, &x, true);
    }
    // Passed ones that nothing replaced.
    for (; passed > 0 && g->builtCount > 0; --passed)
        DropFirstListed(nav);
    // A list that ends in the destination needs no facilities or reminder, so the work stops here.
    if (g->builtCount > 0 && IsDestinationManeuver(g->slots[g->builtCount - 1])) {
        Absorb(nav);
        return 0;
    }
    // Facilities the ring has reached.
    const RouteLinkEntry* last = RingLast(g);
    for (int32_t i = g->builtCount; last != nullptr && i < g->listedCount;) {
        const UpcomingManeuver& f = g->slots[i];
        const uint32_t rs = EntrySection(*last);
        // A facility stays only if it lies beyond the ring's last link. With that link at record
        // 40 of the same section, one at record 35 is removed and one at 52 stays.
        const bool ahead =
            f.section > rs || (f.section == rs && f.entryIndex >= int32_t(EntryRecord(*last)) &&
                               !EntrySectionEnd(*last));
        if (ahead) {
            ++i;
            continue;
        }
        RemoveSlot(g, i, g->listedCount);
        --g->listedCount;
    }
    while (CanAppendManeuver(nav) == 0) {
        // Facilities must go before each scan: a built slot takes the place after the last built
        // one, and BuildManeuver uses that slot as predecessor only when both counts agree.
        if (g->listedCount > g->builtCount) g->listedCount = g->builtCount;
        UpcomingManeuver x;
        if (BuildManeuver(nav, &x) != 0) break;
        AddManeuver(nav, &x, false);
    }
    if (g->builtCount > 0 && IsDestinationManeuver(g->slots[g->builtCount - 1])) Absorb(nav);
    // The long-range reminder, while no manoeuvre is shown.
    bool shown = false;
    for (int32_t i = 0; i < g->builtCount; ++i)
        shown |= g->slots[i].info.shown != 0;
    if (shown) {
        // A shown manoeuvre displaces the reminder together with its entries.
        if (reminder.info.type == 8 && ManeuverSubtype(reminder.info) == 4) {
            DropPassedEntries(nav, 5);
            reminder.info.type = MANEUVER_EMPTY;
        }
    } else if (!(reminder.info.type == 8 && ManeuverSubtype(reminder.info) == 4 &&
                 reminder.info.distance > 0)) {
        const uint8_t far = g->settings.farStage;
        // BuildDistanceReminder gets a stage of 2 when none is set; the user's value is put back
        // afterwards, whatever the call returned.
        if (far < 1) g->settings.farStage = 2;
        if (BuildDistanceReminder(nav, &reminder) == 0) {
            const RouteLinkEntry* first = RingFirst(g);
            BuildManeuverEntries(nav, 5, first != nullptr ? RouteLinkRoadClass(*first) : 1);
        }
        g->settings.farStage = far;
    }
    const RouteLinkEntry* first = RingFirst(g);
    if (first != nullptr && RouteLinkRoadClass(*first) == 3) {
        // Facilities are listed anew after the built slots, so their gaps fit the manoeuvres just
        // added.
        g->listedCount = g->builtCount;
        ListHighwayFacilities(nav);
    }
    return 0;
}

int32_t ReadManeuverExtension(NavContext*) {
    return -1;
}
int32_t WriteManeuverExtension(NavContext*) {
    return -1;
}
