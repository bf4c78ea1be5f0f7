/*
 * Turns the upcoming manoeuvres into a table of announcement windows. InitPromptTables must run
 * first, since it fills the distance ranges and stage rows the rest reads. BuildManeuverEntries
 * then picks a stage plan for one slot and passes its stages, farthest first, to
 * InsertManeuverEntry, which finds each a place by start and afterwards applies the stage switches
 * and settles overlaps over the whole table. The table lives in the GuidanceContext, and its
 * entries hold distances before their manoeuvre, so the windows move as the slot distances change.
 * Nearer slots belong in the table first, because a turn's approach is measured from entries of
 * lower slots.
 */
#include "guidance/announcement_table.h"

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "mapdb/geom_int.h"

#include <cstring>

namespace {

// One window before a manoeuvre: it opens at trigger metres and closes at spoken metres, so 350
// and 300 cover the 50 m between. range is an index into the prompt ranges, not a distance.
struct Stage {
    int16_t range;
    uint8_t stageClass;
    int16_t trigger, spoken;
};

// The four stage rows, nearest stage first: road classes 3, 2, 1 and the short row of class 1.
constexpr Stage kRowFast[] = {{0, STAGE_FINAL, 45, 25},
                              {3, STAGE_NEAR, 350, 300},
                              {5, STAGE_MIDDLE, 550, 500},
                              {10, STAGE_FAR, 1050, 1000},
                              {20, STAGE_FAR, 2050, 2000}};
constexpr Stage kRowTown[] = {{0, STAGE_FINAL, 45, 25},
                              {1, STAGE_NEAR, 150, 100},
                              {3, STAGE_MIDDLE, 350, 300},
                              {5, STAGE_FAR, 550, 500},
                              {10, STAGE_FAR, 1050, 1000}};
constexpr Stage kRowShort[] = {
    {0, STAGE_FINAL, 150, 100}, {3, STAGE_MIDDLE, 350, 300}, {5, STAGE_FAR, 550, 500}};

// Clears the whole row first, so the places after the n-th stage stay zero. n must not exceed the
// arrays of a StagePlan, as nothing here checks it.
void FillRow(StagePlan* row, int16_t roadClass, const Stage* stages, int16_t n) {
    std::memset(row, 0, sizeof *row);
    row->roadClass = roadClass;
    row->count = n;
    for (int16_t i = 0; i < n; ++i) {
        row->rangeIndex[i] = stages[i].range;
        row->stageClass[i] = stages[i].stageClass;
        row->trigger[i] = stages[i].trigger;
        row->spoken[i] = stages[i].spoken;
    }
}

void OneStage(StagePlan* p, int16_t range, uint8_t stageClass, int16_t trigger, int16_t spoken) {
    p->count = 1;
    p->rangeIndex[0] = range;
    p->stageClass[0] = stageClass;
    p->trigger[0] = trigger;
    p->spoken[0] = spoken;
}

// Reduces the plan to the stage at index from, which becomes index 0. BuildStagePlan passes count
// - 2, the second farthest: 1050/1000 from the fast row, 550/500 from the town row.
void KeepStage(StagePlan* p, int32_t from) {
    const StagePlan copy = *p;
    OneStage(p, copy.rangeIndex[from], copy.stageClass[from], copy.trigger[from],
             copy.spoken[from]);
}

// The table in force: the one of the car's distance unit, which stays metres (0).
const PromptDistanceTable* TableInForce(const GuidanceContext* g) {
    for (const PromptDistanceTable& t : g->promptTables)
        if (t.unitCode == 0) return &t;
    return nullptr;
}

// The lower bound of the range a distance falls in; -1 for none.
int32_t RangeStart(NavContext* nav, int32_t distance) {
    // Ranges exclude their lower bound and include the upper one, so 301 gives 300 but 300 gives
    // 200. Zero and negative distances have no range and end as -1.
    int32_t index = -1;
    if (DistanceToPromptId(nav, distance, &index) < 0 || index < 0) return -1;
    const PromptDistanceTable* t = TableInForce(nav->guidance);
    return t != nullptr ? t->ranges[index].lower : -1;
}

// The cast turns a negative slot into a huge number, so one comparison covers both ends. A slot
// out of range counts as distance 0.
int32_t SlotDistance(const GuidanceContext* g, uint32_t slot) {
    return slot < uint32_t(MANEUVER_SLOTS) ? g->slots[slot].info.distance : 0;
}

bool IsFinal(const ManeuverEntry& e) {
    return e.stageClass == STAGE_FINAL;
}

// Closes the gap by moving the later entries down one place. Indexes after i change, which is why
// loops that remove entries run from the back.
void RemoveAt(GuidanceContext* g, int32_t i) {
    if (i < 0 || i >= g->entryCount) return;
    std::memmove(&g->entries[i], &g->entries[i + 1],
                 sizeof(ManeuverEntry) * size_t(g->entryCount - i - 1));
    --g->entryCount;
}

// Needs a free place and i between 0 and entryCount. InsertManeuverEntry ensures both by refusing
// a full table before it works out the position.
void InsertAt(GuidanceContext* g, int32_t i, const ManeuverEntry& e) {
    std::memmove(&g->entries[i + 1], &g->entries[i],
                 sizeof(ManeuverEntry) * size_t(g->entryCount - i));
    g->entries[i] = e;
    ++g->entryCount;
}

bool Counts(const ManeuverEntry& e) { // a neighbour for the spacing
    return e.skipped == 0 && e.kind != ENTRY_NAME_CHANGE;
}

// The last resort for a camera stage too close to the entry before it: its window moves earlier,
// length kept, to start a gap after the start of an entry further back that leaves that room
// before the entry following it, never more than three times its trigger before the move.
int32_t MoveStageBehindEarlier(NavContext* nav, ManeuverEntry* e, int32_t previous,
                               int32_t* position) {
    // With a gap of 100, take a stage 350/300 of a camera at 1000 m (start 650), the entry before
    // it starting at 600 and an earlier one at 200. The new start is 300, which leaves 300 m
    // before 600, so the stage becomes 700/650. When no place fits, the entry stays unchanged and
    // 0 is returned.
    GuidanceContext* g = nav->guidance;
    const int32_t d = SlotDistance(g, e->slot);
    const int32_t gap = MinStageGap(e->roadClass);
    const int32_t length = e->trigger - e->spoken;
    const int32_t a = d - e->trigger;
    int32_t following = EntryStart(g, g->entries[previous]);
    for (int32_t k = previous - 1; k >= 0; --k) {
        const ManeuverEntry& earlier = g->entries[k];
        if (!Counts(earlier)) continue;
        const int32_t start = EntryStart(g, earlier) + gap;
        const int32_t trigger = d - start;
        if (start < a && start + gap <= following && trigger > 0 && trigger <= 3 * e->trigger &&
            trigger - length >= 0) {
            e->trigger = trigger;
            e->spoken = trigger - length;
            // The index is eight bits wide, hence the cap at 255. The moved window takes its range
            // from the new spoken distance, so 650 gives 6.
            e->rangeIndex = uint8_t(e->spoken / 100 > 255 ? 255 : e->spoken / 100);
            *position = k + 1;
            return 1;
        }
        following = EntryStart(g, earlier);
    }
    return 0;
}

// One entry of a manoeuvre's plan.
ManeuverEntry PlanEntry(int32_t slot, int32_t roadClass, const StagePlan& p, int32_t i,
                        uint32_t kind) {
    // Zero initialisation leaves the done, skipped and chained marks clear; callers set what
    // differs.
    ManeuverEntry e{};
    e.slot = uint8_t(slot);
    e.trigger = p.trigger[i];
    e.spoken = p.spoken[i];
    e.rangeIndex = uint8_t(p.rangeIndex[i]);
    e.stageClass = p.stageClass[i];
    e.roadClass = uint8_t(roadClass);
    e.kind = kind;
    return e;
}

// Skipped and done entries count too, so BuildManeuverEntries refuses a slot until its entries
// have been removed.
bool SlotHasEntries(const GuidanceContext* g, int32_t slot) {
    for (int32_t i = 0; i < g->entryCount; ++i)
        if (g->entries[i].slot == slot) return true;
    return false;
}

bool IsReminder(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 4;
}

bool IsRoutePoint(const UpcomingManeuver& m) {
    return IsDestinationManeuver(m) || IsWaypointManeuver(m);
}

// Plans a turn in two steps: one entry for the beginning of the approach (a pre entry, or a single
// late one if no stage fits), then the stages from the highest that fits down to the nearest. The
// room is judged by d, the length of the approach from the manoeuvre before, while the inserted
// windows are still measured back from this manoeuvre.
void BuildTurnEntries(NavContext* nav, int32_t slot, int32_t roadClass, const StagePlan& p) {
    GuidanceContext* g = nav->guidance;
    const UpcomingManeuver& m = g->slots[slot];
    const int32_t dist = m.info.distance;
    // The manoeuvre the approach begins at.
    const UpcomingManeuver* r = nullptr;
    // Searches from the back for the last entry of a lower slot. Cameras and types 8/2 and 8/4 are
    // passed over, so they do not shorten the approach.
    for (int32_t i = g->entryCount - 1; i >= 0 && r == nullptr; --i) {
        const ManeuverEntry& e = g->entries[i];
        if (e.slot >= slot) continue;
        const UpcomingManeuver& c = g->slots[e.slot];
        const uint32_t sub = ManeuverSubtype(c.info);
        if (IsCameraManeuver(c) || (c.info.type == 8 && (sub == 2 || sub == 4))) continue;
        r = &c;
    }
    int32_t d = dist;
    if (r != nullptr) {
        // The approach normally starts where the pending stretch of the earlier manoeuvre ends. If
        // a valid type 4/0 stretch reaches beyond this manoeuvre, that would be negative, so its
        // own distance is used: at 300 m with 200 pending and this one at 450, d is 150 and not
        // -50.
        const int32_t pending = int32_t(r->pendingDistance);
        if (r->info.valid != 0 && r->info.type == 4 && ManeuverSubtype(r->info) == 0 &&
            dist < r->info.distance + pending)
            d = dist - r->info.distance;
        else
            d = dist - r->info.distance - pending;
    }
    bool lowerShown = false;
    for (int32_t i = 0; i < slot; ++i)
        lowerShown |= g->slots[i].info.shown != 0;
    const bool restart = g->restartMarker == 1;
    // Normally the first 25 m of the approach stay free. The margin disappears only on a restart
    // with no lower slot shown.
    const int32_t margin = restart && !lowerShown ? 0 : 25;
    const bool routePoint = IsRoutePoint(m);
    // The highest stage kept.
    int32_t top = -1;
    for (int32_t i = p.count - 1; i >= 0 && top < 0; --i) {
        if (p.stageClass[i] != STAGE_FINAL) {
            if (HasRoomBeforeStage(nav, roadClass, d - margin, p.trigger[i])) top = i;
        } else {
            // The final stage needs d beyond the spoken distance of the next stage, 300 in the
            // fast row. Where it is the plan's last stage the margin is the limit, and for a
            // destination or waypoint any positive d will do.
            const int32_t next = routePoint ? 0 : i == p.count - 1 ? margin : p.spoken[i + 1];
            if (d > next) top = i;
        }
    }
    // The order of these overrides matters: a picture setting can raise the threshold, a restart
    // brings it back to 25, and a route point replaces both so that its final stage keeps the
    // minimum gap after the pre entry.
    int32_t threshold = margin + 25;
    if (IsJunctionPictureManeuver(m)) {
        const int32_t setting = int32_t(g->settings.flags & 127u);
        if (setting > threshold) threshold = setting;
    }
    if (restart) threshold = 25;
    if (routePoint) threshold = p.trigger[0] + MinStageGap(roadClass);
    // The reminder is looked for in slot 5 whichever slot is being planned; while one is there, no
    // turn gets an early entry.
    const bool early =
        !(m.info.type == 5 && ManeuverSubtype(m.info) == 4) && !IsReminder(g->slots[5]);
    const bool mayChain = MayChainManeuver(m);
    // At most one entry of the manoeuvre carries the chain mark: the early entry if there is one,
    // otherwise the highest stage. chainDecided keeps the stage loop from marking a second.
    const bool chainRule = d < ChainDistanceLimit(roadClass) && !restart && mayChain;
    bool chainDecided = false;
    if (early && d > threshold) {
        ManeuverEntry e{};
        e.slot = uint8_t(slot);
        e.trigger = d - margin;
        // A window of 50 m, with its end held at 25 where the subtraction would go below zero.
        // With d = 60 and a margin of 25 it runs from 35 to 25.
        e.spoken = e.trigger - 50 < 0 ? 25 : e.trigger - 50;
        e.rangeIndex = uint8_t(e.trigger / 100 > 255 ? 255 : e.trigger / 100);
        e.stageClass = STAGE_PRE;
        e.roadClass = uint8_t(roadClass);
        e.kind = ENTRY_PRE;
        e.chained = chainRule ? 1 : 0;
        chainDecided = true;
        InsertManeuverEntry(nav, e);
    } else if (early && top < 0) {
        // No stage fits and the approach is too short for a pre entry. After a restart the window
        // covers the whole approach from d down to 0; otherwise it is an at-once entry over the
        // last 25 m, which ResolveStageOverlaps leaves alone.
        ManeuverEntry e = PlanEntry(slot, roadClass, p, 0, ENTRY_STAGE);
        e.spoken = 0;
        if (restart) {
            e.stageClass = STAGE_NEAR;
            e.trigger = d;
        } else {
            e.kind = ENTRY_AT_ONCE;
            e.trigger = 25;
            e.chained = mayChain ? 1 : 0;
        }
        chainDecided = true;
        InsertManeuverEntry(nav, e);
    }
    for (int32_t i = top; i >= 0; --i) {
        ManeuverEntry e = PlanEntry(slot, roadClass, p, i, ENTRY_STAGE);
        if (i == top && !chainDecided) e.chained = chainRule ? 1 : 0;
        if (IsDestinationManeuver(m) && p.stageClass[i] == STAGE_FINAL && d < e.trigger + margin)
            e.trigger -= margin;
        InsertManeuverEntry(nav, e);
    }
}

// Plans the picture as a turn and may then add one more near-stage entry whose distances are
// negative, so that its window lies beyond the manoeuvre point.
void BuildPictureEntries(NavContext* nav, int32_t slot, int32_t roadClass, const StagePlan& p) {
    GuidanceContext* g = nav->guidance;
    BuildTurnEntries(nav, slot, roadClass, p);
    const UpcomingManeuver& m = g->slots[slot];
    const uint32_t word = m.pictureWord;
    const uint32_t mode = (word >> 12) & 0xFu;
    // The picture word carries a count-like low byte, a mode in bits 12 to 15 and a distance in
    // the upper half. A low byte under 2 or a mode above 1 gives no extra entry.
    if ((word & 0xFFu) < 2 || mode > 1) return;
    int32_t near = -1;
    for (int32_t i = 0; i < p.count; ++i)
        if (p.stageClass[i] == STAGE_NEAR) near = i;
    if (near < 0) return;
    ManeuverEntry e = PlanEntry(slot, roadClass, p, near, ENTRY_STAGE);
    const int32_t upper = int32_t(word >> 16), pending = int32_t(m.pendingDistance);
    // The result is below zero on both paths. In mode 1 with upper 10 and nothing pending, trigger
    // is -15 and spoken -40: the window opens 15 m after the point and closes at 40 m. Otherwise
    // it runs from 25 to 50 m after it.
    e.trigger = mode == 1 && upper <= pending + 24 ? upper - pending - 25 : -25;
    e.spoken = e.trigger - 25;
    InsertManeuverEntry(nav, e);
}

} // namespace

// Gives the three unit tables the same ranges and fills the stage rows. Returns -1 only when there
// is no guidance context. The entry table and the restart marker are left as they are.
int32_t InitPromptTables(NavContext* nav) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return -1;
    const int16_t units[3] = {0, 6, 8};
    for (int32_t t = 0; t < 3; ++t) {
        PromptDistanceTable& table = g->promptTables[t];
        std::memset(&table, 0, sizeof table);
        table.unitCode = units[t];
        table.rangeCount = 23;
        for (int16_t k = 0; k <= 20; ++k)
            table.ranges[k] = {int16_t(100 * k), int16_t(100 * (k + 1)), uint32_t(131 + k)};
        // Prompt 151 is also that of range 20 (131 + 20), so 2000 to 2300 m share one prompt. The
        // last range ends at 32767, the largest value a 16-bit bound can hold.
        table.ranges[21] = {2100, 2300, 151};
        table.ranges[22] = {2300, 32767, uint32_t(PROMPT_FAR_DISTANCE)};
    }
    FillRow(&g->stageRows[0], 3, kRowFast, 5);
    FillRow(&g->stageRows[1], 2, kRowFast, 5);
    FillRow(&g->stageRows[2], 1, kRowTown, 5);
    FillRow(&g->stageRows[3], 1, kRowShort, 3);
    g->sentenceSelector = 0;
    g->junctionFlag = 0;
    g->sentenceNames[0][0] = 0;
    // The car's distance unit stays metres: the record keeps no other.
    return 0;
}

// Returns the prompt of the range holding the distance and, if asked, the range's index. 100 gives
// 131 and 101 gives 132. On -1 the index is not written, so callers set their own default
// beforehand.
int32_t DistanceToPromptId(NavContext* nav, int32_t distance, int32_t* rangeIndex) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    const PromptDistanceTable* t = g != nullptr ? TableInForce(g) : nullptr;
    if (t == nullptr) return -1;
    const double factor =
        t->unitCode == 0 || t->unitCode == 7 ? 1.0 : MetresToUnitFactor(90, t->unitCode);
    const double converted = double(distance) * factor;
    if (converted <= 0) return -1;
    const int64_t v = int64_t(converted);
    if (v <= 0) return -1;
    const int32_t n = t->rangeCount < PROMPT_RANGE_SLOTS ? t->rangeCount : PROMPT_RANGE_SLOTS;
    for (int32_t k = 0; k < n; ++k)
        if (v > t->ranges[k].lower && v <= t->ranges[k].upper) {
            if (rangeIndex != nullptr) *rangeIndex = k;
            return int32_t(t->ranges[k].promptId);
        }
    // Distances above the last upper bound still count as far, with the last index; 40000 takes
    // this path.
    if (n > 0 && v > t->ranges[n - 1].upper) {
        if (rangeIndex != nullptr) *rangeIndex = n - 1;
        return PROMPT_FAR_DISTANCE;
    }
    return -1;
}

// Copies the row of the road class and then reshapes it by type and subtype; types not named here
// keep the full row. Stages run from nearest to farthest. A refusal returns -1 before anything is
// written to out.
int32_t BuildStagePlan(NavContext* nav, int32_t roadClass, int32_t, uint32_t type, uint32_t subtype,
                       StagePlan* out) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || out == nullptr || roadClass < 1 || roadClass > 3) return -1;
    if (type == 8 && subtype >= 6) return -1;
    *out = g->stageRows[roadClass == 1 ? 2 : 0];
    // Class 2 is copied from the row filled for class 3, which holds the same distances, so the
    // class has to be set again here.
    out->roadClass = int16_t(roadClass);
    StagePlan& p = *out;
    const auto asType3 = [&] { KeepStage(&p, p.count - 2); };
    const auto asFacility = [&] { OneStage(&p, 10, STAGE_LONG_RANGE, 1050, 1000); };
    if (type == 2 && (subtype == 19 || subtype == 20 || subtype == 21 || subtype == 25 ||
                      subtype == 26 || subtype == 27)) {
        OneStage(&p, 3, STAGE_NEAR, 350, 300);
    } else if (type == 3) {
        asType3();
    } else if (type == 5 && subtype == 4) {
        // Lowering the count is enough to leave just the final stage; the values behind it stay in
        // the arrays but are no longer part of the plan.
        p.count = 1;
    } else if (type == 6 && subtype == 0) {
        asFacility();
    } else if (type == 7) {
        // Only the nearest stage changes: it opens at the configured distance and lasts up to the
        // manoeuvre itself. The farther stages of the row remain.
        p.stageClass[0] = STAGE_FINAL;
        p.rangeIndex[0] = 0;
        p.trigger[0] = int16_t(g->settings.closeDistance);
        p.spoken[0] = 0;
    } else if (type == 8 && subtype == 0) {
        if (roadClass == 1)
            OneStage(&p, 1, STAGE_SHORT, 150, 100);
        else
            OneStage(&p, 3, STAGE_NEAR, 350, 300);
    } else if (type == 8 && subtype == 1) {
        // Drops the final stage by moving the others down one place, so here index 0 is the near
        // stage. Code that takes a plan must check the stage class and not assume that index 0 is
        // final.
        const StagePlan copy = p;
        p.count = int16_t(copy.count - 1);
        for (int32_t i = 0; i < p.count; ++i) {
            p.rangeIndex[i] = copy.rangeIndex[i + 1];
            p.stageClass[i] = copy.stageClass[i + 1];
            p.trigger[i] = copy.trigger[i + 1];
            p.spoken[i] = copy.spoken[i + 1];
        }
    } else if (type == 8 && subtype == 2) {
        OneStage(&p, 0, STAGE_SHORT, 45, 25);
    } else if (type == 8 && subtype == 3) {
        OneStage(&p, 0, STAGE_FINAL, 30, 0);
        const Stage far = roadClass == 1   ? Stage{3, STAGE_SHORT, 310, 150}
                          : roadClass == 2 ? Stage{4, STAGE_SHORT, 510, 150}
                                           : Stage{9, STAGE_SHORT, 960, 300};
        p.count = 2;
        p.rangeIndex[1] = far.range;
        p.stageClass[1] = far.stageClass;
        p.trigger[1] = far.trigger;
        p.spoken[1] = far.spoken;
    } else if (type == 8 && subtype == 4) {
        // The setting counts kilometres: 2 gives a window from 2350 to 2300 m. Index 22 is the
        // open-ended far range.
        const int32_t km = g->settings.farStage;
        OneStage(&p, 22, STAGE_LONG_RANGE, int16_t(1000 * km + 350), int16_t(1000 * km + 300));
    } else if (type == 8 && subtype == 5) {
        asType3();
    } else if (type == 10 && subtype == 4) {
        asFacility();
    }
    return 0;
}

// Plans one slot. Returns 0 both when entries were made and when the slot is not shown; -1 means a
// bad slot, entries already present, an unreadable link, a refused plan or too little room.
int32_t BuildManeuverEntries(NavContext* nav, int32_t slot, int32_t roadClass) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || slot < 0 || slot >= MANEUVER_SLOTS) return -1;
    const UpcomingManeuver& m = g->slots[slot];
    if (m.info.shown == 0) return 0;
    if (SlotHasEntries(g, slot)) return -1;
    // The speed class of the manoeuvre's link must be readable; the plan does not use it.
    int32_t speedClass = 0;
    if (const RouteLinkEntry* e = RingAt(g, m.entryIndex); e != nullptr) {
        speedClass = int32_t((e->w3 >> 5) & 7u);
    } else {
        RoadLinkInfo info;
        if (nav->vehicle == nullptr ||
            GetRoadLinkInfo(nav->vehicle->cell, nav->vehicle->link, &info) != 0)
            return -1;
        speedClass = int32_t(LinkSpeedClass(info));
    }
    uint32_t type = m.info.type, sub = ManeuverSubtype(m.info);
    // A junction picture may borrow the stage plan of its first step, but only for types 3, 6, 8/5
    // and 10/4. The branch further down is still chosen by the manoeuvre itself.
    if (IsJunctionPictureManeuver(m) && m.stepCount > 0) {
        const uint32_t t0 = m.steps[0].head.type, s0 = ManeuverSubtype(m.steps[0].head);
        if ((t0 == 8 && s0 == 5) || t0 == 6 || (t0 == 10 && s0 == 4) || t0 == 3)
            type = t0, sub = s0;
    }
    StagePlan p;
    if (BuildStagePlan(nav, roadClass, speedClass, type, sub, &p) != 0) return -1;
    // Checked before the first insertion, so a plan is not cut off halfway. The >= leaves one
    // place beyond the stages for a pre entry; if the table is full after that,
    // InsertManeuverEntry ignores the additional entry.
    if (p.count + g->entryCount >= MANEUVER_ENTRIES) return -1;
    const int32_t dist = m.info.distance;
    if (IsCameraManeuver(m)) {
        for (int32_t i = p.count - 1; i >= 0; --i) {
            ManeuverEntry e = PlanEntry(slot, roadClass, p, i, ENTRY_OBJECT);
            // Stages already behind the car and the final stage are stored as skipped. They keep
            // their place in the table but are no neighbour for the spacing and no party to an
            // overlap.
            if (p.spoken[i] >= dist || p.stageClass[i] == STAGE_FINAL) e.skipped = 1;
            InsertManeuverEntry(nav, e);
        }
    } else if (IsRoadNameChangeManeuver(m) || IsReminder(m)) {
        const uint32_t kind = IsReminder(m) ? ENTRY_REMINDER : ENTRY_NAME_CHANGE;
        // Picks the farthest stage whose window has not closed yet; with a window 350/300 and the
        // object at 290 m that stage is left out.
        int32_t top = -1;
        for (int32_t i = 0; i < p.count; ++i)
            if (p.spoken[i] < dist) top = i;
        for (int32_t i = top; i >= 0; --i)
            InsertManeuverEntry(nav, PlanEntry(slot, roadClass, p, i, kind));
    } else if (IsJunctionPictureManeuver(m)) {
        BuildPictureEntries(nav, slot, roadClass, p);
    } else {
        BuildTurnEntries(nav, slot, roadClass, p);
    }
    return 0;
}

// Fits the window to the car's position, finds its place by start, moves or skips camera stages
// that come too close to a neighbour, and then inserts. Returns the number of entries, unchanged
// if the entry was refused, or -1 without a guidance context. Existing entries may be changed or
// skipped as well, so copies taken before the call are out of date.
int32_t InsertManeuverEntry(NavContext* nav, const ManeuverEntry& entry) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return -1;
    if (g->entryCount >= MANEUVER_ENTRIES || entry.slot >= MANEUVER_SLOTS) return g->entryCount;
    ManeuverEntry e = entry;
    const bool camera = e.kind == ENTRY_OBJECT;
    const int32_t d = SlotDistance(g, e.slot);
    int32_t a = d - e.trigger, b = d - e.spoken;
    // The window has closed. A turn's stage is then dropped, but a camera gets a new window from 1
    // to 41 m ahead of the car.
    if (b < 1) {
        if (!camera) return g->entryCount;
        e.trigger = d - 1;
        e.spoken = d - 41;
        a = 1, b = 41;
    }
    // The car is already inside the window, so it is reopened slightly ahead, closer the less of
    // it is left. At 320 m a stage 350/300 has 20 m to go: w is 1 and the window becomes 319/299.
    if (a < 0) {
        const int32_t w = b >= 46 ? 25 : b >= 31 ? 10 : 1;
        e.trigger = d - w;
        e.spoken = e.trigger - 20 < 0 ? 0 : e.trigger - 20;
        a = w;
        b = d - e.spoken;
    }
    // An entry goes after those with the same start, so equal starts keep the order of insertion.
    int32_t pos = 0;
    for (int32_t i = 0; i < g->entryCount; ++i)
        if (EntryStart(g, g->entries[i]) <= a) pos = i + 1;
    // The nearest entries on both sides that matter for spacing. A done entry still counts behind
    // the new one, but not ahead of it.
    int32_t pi = -1, ni = -1;
    for (int32_t i = pos - 1; i >= 0 && pi < 0; --i)
        if (Counts(g->entries[i])) pi = i;
    for (int32_t i = pos; i < g->entryCount && ni < 0; ++i)
        if (Counts(g->entries[i]) && g->entries[i].done == 0) ni = i;
    // Raising a trigger opens the window earlier, lowering it opens it later. The shortage to a
    // neighbour is the amount moved: with a required 100 m and only 70 m to the next entry, the
    // trigger grows by 30.
    if (camera && e.skipped == 0 && (pi >= 0 || ni >= 0)) {
        const int32_t gapN = CameraStageGap(e.roadClass, e.stageClass);
        const int32_t gapP = MinStageGap(e.roadClass);
        const int32_t toN = ni >= 0 ? EntryStart(g, g->entries[ni]) - a : 0;
        const int32_t fromP = pi >= 0 ? a - EntryStart(g, g->entries[pi]) : 0;
        const bool closeN = ni >= 0 && toN < gapN, closeP = pi >= 0 && fromP < gapP;
        ManeuverEntry* p = pi >= 0 ? &g->entries[pi] : nullptr;
        if (ni >= 0 && pi < 0) {
            if (IsFinal(e)) {
                e.skipped = 1;
            } else if (closeN) {
                e.trigger += gapN - toN;
                if (e.trigger > d) e.trigger = d;
                e.spoken = e.trigger - 40;
            }
        } else if (pi >= 0 && ni < 0) {
            if (closeP) {
                e.trigger -= gapP - fromP;
                e.spoken = e.trigger - 40;
            }
        } else if (closeN && closeP) {
            e.skipped = 1;
        } else if (closeN) {
            const int32_t s = gapN - toN;
            if (!IsFinal(e)) {
                // Moving earlier by s would break the gap to the entry before. A long-range entry
                // there gives way; any other keeps its place and the camera stage is skipped.
                if (fromP - s < gapP) {
                    if (p->stageClass == STAGE_LONG_RANGE)
                        p->skipped = 1;
                    else
                        e.skipped = 1;
                } else {
                    e.trigger += s;
                    e.spoken += s;
                }
            } else {
                p->trigger -= s;
                if (p->trigger < p->spoken) e.skipped = 1;
            }
        } else if (closeP) {
            const int32_t s = gapP - fromP;
            if (IsFinal(e) && p->kind == ENTRY_PRE) {
                // The amount that puts the start of the pre entry 5 m after the end of the camera
                // window. With the pre entry at 100 and the camera window ending at 140 it is 45,
                // so the new start is 145. The swap happens only if at least 41 m of the pre
                // entry's window remain.
                const int32_t lower = b - EntryStart(g, *p) + 5;
                if (p->trigger - lower - p->spoken >= 41) {
                    p->trigger -= lower;
                    int32_t index = 0;
                    DistanceToPromptId(nav, p->trigger, &index);
                    p->rangeIndex = uint8_t(index);
                    // The copy is needed because the camera entry overwrites this place and
                    // InsertAt then shifts the table, after which p no longer stands for the pre
                    // entry.
                    const ManeuverEntry moved = *p;
                    *p = e;
                    InsertAt(g, pos, moved);
                    ApplyStageSwitches(nav);
                    ResolveStageOverlaps(nav);
                    return g->entryCount;
                }
            } else if (IsFinal(e)) {
                e.skipped = 1;
            } else if (toN - s >= gapN && e.trigger - s > gapN) {
                // Opening later is allowed only if the gap to the next entry survives and the
                // trigger stays above that gap.
                e.trigger -= s;
                e.spoken -= s;
            } else {
                int32_t moved = pos;
                if (MoveStageBehindEarlier(nav, &e, pi, &moved) == 1) {
                    pos = moved;
                } else if (p->stageClass == STAGE_LONG_RANGE) {
                    p->skipped = 1;
                } else {
                    e.skipped = 1;
                }
            }
        }
    }
    // The switches come before the overlaps, so that a stage switched off cannot push out one that
    // is still to be heard.
    InsertAt(g, pos, e);
    ApplyStageSwitches(nav);
    ResolveStageOverlaps(nav);
    // Marks that a manoeuvre entry exists. RemovePassedSlotEntries turns the 2 into 1, which makes
    // the next turn plan follow the restart rules.
    if (!IsObjectEntry(e)) g->restartMarker = 2;
    return g->entryCount;
}

// Flags 201, 202, 203 and 200 switch off the near, middle, far and final stages. Skipped marks are
// only set here, never cleared, so clearing a flag does not bring back entries already in the
// table.
void ApplyStageSwitches(NavContext* nav) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return;
    for (int32_t i = 0; i < g->entryCount; ++i) {
        ManeuverEntry& e = g->entries[i];
        if (e.skipped != 0) continue;
        switch (e.stageClass) {
        case STAGE_NEAR:
            e.skipped = GuidanceFlag(g, 201) ? 1 : 0;
            break;
        case STAGE_MIDDLE:
            e.skipped = GuidanceFlag(g, 202) ? 1 : 0;
            break;
        case STAGE_FAR:
            e.skipped = GuidanceFlag(g, 203) ? 1 : 0;
            break;
        case STAGE_FINAL:
            // Cameras and type 7 manoeuvres keep their final stage despite the switch. The
            // remainder keeps the slot index inside the array.
            if (GuidanceFlag(g, 200) && e.kind != ENTRY_OBJECT &&
                g->slots[e.slot % MANEUVER_SLOTS].info.type != 7)
                e.skipped = 1;
            break;
        default:
            break;
        }
    }
}

namespace {

// The arrival at a via point, as the destination's, is what an overlap never drops: the driver
// hears a stage of the manoeuvre before it in its place.
bool IsRoutePointFinal(const GuidanceContext* g, const ManeuverEntry& e) {
    return e.stageClass == STAGE_FINAL && e.slot < MANEUVER_SLOTS &&
           (IsDestinationManeuver(g->slots[e.slot]) || IsWaypointManeuver(g->slots[e.slot]));
}

} // namespace

// Compares each live entry with the last surviving one before it, in table order. Where the two
// windows together are long enough, they are shortened; otherwise one is skipped. Entries are
// neither moved nor removed, so indexes stay valid.
void ResolveStageOverlaps(NavContext* nav) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return;
    const auto live = [](const ManeuverEntry& e) {
        return e.skipped == 0 && e.done == 0 && e.kind != ENTRY_AT_ONCE;
    };
    int32_t f = -1;
    for (int32_t k = 0; k < g->entryCount; ++k) {
        if (!live(g->entries[k])) continue;
        if (f < 0) {
            f = k;
            continue;
        }
        ManeuverEntry& F = g->entries[f];
        ManeuverEntry& K = g->entries[k];
        const int32_t aF = EntryStart(g, F), bF = EntryEnd(g, F);
        const int32_t aK = EntryStart(g, K), bK = EntryEnd(g, K);
        const int32_t gap = MinStageGap(K.roadClass);
        const auto dropOne = [&](bool dropF) { (dropF ? F : K).skipped = 1; };
        if (bF < aK - 1) {
            // apart
        } else if (bF < bK) {
            // K ends after F. Only one window is cut to half of the usable span: F if K is no
            // longer than F, otherwise K. With a gap of 50, F 100..200 and K 180..240, half is 45
            // and F becomes 100..145.
            if (bK - aF >= gap + 2) {
                const int32_t half = (bK - gap - aF) / 2;
                if (K.trigger - K.spoken <= F.trigger - F.spoken)
                    F.spoken = F.trigger - half;
                else
                    K.trigger = K.spoken + half < K.trigger ? K.spoken + half : K.trigger;
            } else if (F.kind == ENTRY_NAME_CHANGE) {
                dropOne(true);
            } else if (F.kind == ENTRY_OBJECT) {
                // Both stay if F is a final object stage that starts more than 30 m before K,
                // although their windows overlap.
                if (!(IsFinal(F) && aK - aF > 30)) dropOne(true);
            } else if (K.kind == ENTRY_OBJECT || K.kind == ENTRY_NAME_CHANGE) {
                dropOne(false);
            } else {
                // F normally wins, except against the final stage of a destination or waypoint,
                // for which F is dropped.
                dropOne(IsRoutePointFinal(g, K));
            }
        } else {
            // K lies within F, so both are cut and the gap falls between them. With a gap of 50, F
            // 100..300 and K 180..240 become 100..145 and 195..240.
            if (bK - aF >= gap + 2) {
                const int32_t half = (bK - gap - aF) / 2;
                F.spoken = F.trigger - half;
                K.trigger = K.spoken + half < K.trigger ? K.spoken + half : K.trigger;
            } else if (bF - aK >= gap + 2) {
                // Too little room with F first, but enough behind K, so F keeps its last part.
                // With a gap of 50, F 200..300 and K 210..240, amount is 40: F becomes 260..300
                // and K stays. F then starts after K although it still stands before it in the
                // table.
                const int32_t amount = bF - gap - aK;
                F.trigger = F.spoken + amount;
                K.spoken = K.trigger - amount > K.spoken ? K.trigger - amount : K.spoken;
            } else if (F.kind == ENTRY_OBJECT || F.kind == ENTRY_NAME_CHANGE) {
                dropOne(true);
            } else if (K.kind == ENTRY_OBJECT || K.kind == ENTRY_NAME_CHANGE) {
                dropOne(false);
            } else {
                dropOne(IsRoutePointFinal(g, K));
            }
        }
        // A dropped entry is no reference for the next.
        if (K.skipped == 0 || F.skipped != 0) f = k;
    }
}

// Hands out the context's own table, not a copy, so later insertions and removals show through the
// pointer while the count stays as it was at the call. Either output may be null.
int32_t GetManeuverEntries(NavContext* nav, ManeuverEntry** table, int16_t* count) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return -1;
    if (table != nullptr) *table = g->entries;
    if (count != nullptr) *count = g->entryCount;
    return 0;
}

// Changes the count alone; whoever raises it must have filled the entries up to it. A count out of
// range changes nothing and returns -1.
int32_t SetManeuverEntryCount(NavContext* nav, int16_t count) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || count < 0 || count > MANEUVER_ENTRIES) return -1;
    g->entryCount = count;
    return 0;
}

// The restart marker survives, so the next plan may still follow the restart rules.
void ClearManeuverEntries(NavContext* nav) {
    if (nav != nullptr && nav->guidance != nullptr) nav->guidance->entryCount = 0;
}

void RemoveSlotEntries(NavContext* nav, int32_t slot) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return;
    for (int32_t i = g->entryCount - 1; i >= 0; --i)
        if (g->entries[i].slot == slot) RemoveAt(g, i);
}

// For a manoeuvre that has been passed: its entries go, and manoeuvre entries of later slots move
// down one number. Object entries keep their slot numbers.
void RemovePassedSlotEntries(NavContext* nav, int32_t slot) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return;
    RemoveSlotEntries(nav, slot);
    for (int32_t i = 0; i < g->entryCount; ++i) {
        ManeuverEntry& e = g->entries[i];
        if (!IsObjectEntry(e) && e.slot > slot) --e.slot;
    }
    if (g->restartMarker == 2) g->restartMarker = 1;
}

// Drops the manoeuvre in slot together with what comes before it, so several slots can go at once.
// Manoeuvre entries left over are renumbered by slot + 1: after slot 1, an entry of slot 3 belongs
// to slot 1.
void DropPassedEntries(NavContext* nav, int32_t slot) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return;
    int32_t last = -1;
    // Finds the last manoeuvre entry of the slot; object entries of the slot met on the way are
    // removed. Removing them does not disturb last, as they stand behind it.
    for (int32_t i = g->entryCount - 1; i >= 0 && last < 0; --i) {
        const ManeuverEntry& e = g->entries[i];
        if (e.slot != slot) continue;
        if (IsObjectEntry(e))
            RemoveAt(g, i);
        else
            last = i;
    }
    const auto lower = [&] {
        for (int32_t i = 0; i < g->entryCount; ++i) {
            ManeuverEntry& e = g->entries[i];
            if (!IsObjectEntry(e)) e.slot = uint8_t(e.slot - (slot + 1));
        }
    };
    if (last >= 0) {
        // Nothing follows the passed manoeuvre, so the whole table is emptied, camera entries
        // included.
        if (last == g->entryCount - 1) {
            g->entryCount = 0;
            return;
        }
        // Up to the passed entry only ENTRY_OBJECT entries stay; reminders and name changes go
        // with the manoeuvres.
        for (int32_t i = last; i >= 0; --i)
            if (g->entries[i].kind != ENTRY_OBJECT) RemoveAt(g, i);
        lower();
        return;
    }
    bool any = false;
    for (int32_t i = g->entryCount - 1; i >= 0; --i)
        if (g->entries[i].slot == slot) {
            any = true;
            RemoveAt(g, i);
        }
    if (!any && slot < 3) lower();
}

// Reports the first match in table order. A stage that is not in the table counts as done, as does
// a missing context, so 1 does not prove that anything was announced.
int32_t IsStageDone(NavContext* nav, int32_t slot, int32_t stageClass) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr) return 1;
    for (int32_t i = 0; i < g->entryCount; ++i)
        if (g->entries[i].slot == slot && g->entries[i].stageClass == stageClass)
            return g->entries[i].done;
    return 1;
}

// The room a camera stage needs before the next entry. It depends on the stage as well as the
// road, unlike the gap to the entry before.
int32_t CameraStageGap(int32_t roadClass, int32_t stageClass) {
    const bool fast = roadClass == 2 || roadClass == 3;
    if (stageClass == STAGE_FINAL) return roadClass == 3 ? 30 : 20;
    return fast ? 100 : 80;
}

int32_t ChainDistanceLimit(int32_t roadClass) {
    return roadClass == 3 ? 300 : roadClass == 2 ? 250 : 200;
}

// Works in whole metres per second: 100 km/h gives 27 and so 17 m. Speeds that round down to 0,
// such as 3 km/h, give 5, and the result is capped at 35.
int32_t SpeedLookAhead(int32_t speedKmh) {
    const int32_t v = speedKmh * 1000 / 3600;
    if (v <= 0) return 5;
    const int32_t metres = v <= 10 ? v : v - 10;
    return metres > 35 ? 35 : metres;
}

int32_t RoadClassMargin(int32_t speedClass) {
    return speedClass <= 2 ? 12 : speedClass == 3 ? 8 : 5;
}

bool IsCameraManeuver(const UpcomingManeuver& m) {
    return m.info.type == 8 && ManeuverSubtype(m.info) == 3;
}

// Compares the starts of the prompt ranges, not the distances themselves. For a trigger of 350
// (range start 300), 501 is enough as its range starts at 500, but 500 belongs to the range from
// 400 and is not. A trigger in the first range needs only a distance above 100.
bool HasRoomBeforeStage(NavContext* nav, int32_t, int32_t distance, int32_t trigger) {
    const int32_t from = RangeStart(nav, distance);
    if (from < 100) return false;
    const int32_t stage = RangeStart(nav, trigger);
    return stage <= 0 || from >= stage + 200;
}

bool MayChainManeuver(const UpcomingManeuver& m) {
    const uint32_t t = m.info.type, s = ManeuverSubtype(m.info);
    if (t == 5 && s == 4) return false;
    return !(t == 8 && (s == 0 || s == 2 || s == 3));
}

// Start and end are metres ahead of the car, which makes windows of different slots comparable. A
// negative value means that the car has passed that point.
int32_t EntryStart(const GuidanceContext* g, const ManeuverEntry& e) {
    return SlotDistance(g, e.slot) - e.trigger;
}
int32_t EntryEnd(const GuidanceContext* g, const ManeuverEntry& e) {
    return SlotDistance(g, e.slot) - e.spoken;
}

// Tells the entries that keep their slot number when manoeuvres are passed, and that do not set
// the restart marker.
bool IsObjectEntry(const ManeuverEntry& e) {
    return e.kind == ENTRY_OBJECT || e.kind == ENTRY_REMINDER || e.kind == ENTRY_NAME_CHANGE;
}

bool IsDestinationFinal(const GuidanceContext* g, const ManeuverEntry& e) {
    return e.stageClass == STAGE_FINAL && e.slot < MANEUVER_SLOTS &&
           IsDestinationManeuver(g->slots[e.slot]);
}

// Answers from the stage rows alone, without the entry table: on class 3, 320 m lies in the window
// 350/300 and gives prompt 134, while 400 m lies between two windows and gives -1.
int32_t StagePromptForDistance(NavContext* nav, int32_t roadClass, int32_t distance,
                               int32_t speedKmh) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    if (g == nullptr || roadClass < 1 || roadClass > 3) return -1;
    // In vehicle state 2 the speed has a say: from 109 km/h the class 3 row applies whatever the
    // road, and from 360 km/h there is no prompt.
    if (nav->vehicle != nullptr && nav->vehicle->stateByte == 2) {
        if (speedKmh >= 360) return -1;
        if (speedKmh >= 109) roadClass = 3;
    }
    const StagePlan& row = g->stageRows[roadClass == 1 ? 2 : roadClass == 2 ? 1 : 0];
    // Indexed by stage class, so the order must follow the class values: near, middle, far, final.
    // The test against STAGE_FINAL keeps other classes from reading past the end.
    const int32_t switches[4] = {201, 202, 203, 200};
    for (int32_t i = 0; i < row.count; ++i) {
        if (row.stageClass[i] <= STAGE_FINAL && GuidanceFlag(g, switches[row.stageClass[i]]))
            continue;
        if (distance > row.spoken[i] && distance <= row.trigger[i])
            return DistanceToPromptId(nav, distance, nullptr);
    }
    return -1;
}

// Looks the range up by its prompt and not by a fixed index; with the ranges set by
// InitPromptTables the result is 2300.
int32_t FarRangeStart(NavContext* nav) {
    GuidanceContext* g = nav != nullptr ? nav->guidance : nullptr;
    const PromptDistanceTable* t = g != nullptr ? TableInForce(g) : nullptr;
    if (t == nullptr) return -1;
    for (int32_t k = 0; k < t->rangeCount && k < PROMPT_RANGE_SLOTS; ++k)
        if (t->ranges[k].promptId == uint32_t(PROMPT_FAR_DISTANCE)) return t->ranges[k].lower;
    return -1;
}
