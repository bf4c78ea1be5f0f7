/*
 * Plans one leg of a route by trying search strategies in turn until one finds a way, then writes
 * the result to the route store. RoutePlan_PlanLeg picks the first strategy by straight distance
 * and goes on to the next after a failure, but not after a cancellation. A strategy finds the
 * leg's ends, allocates the path buffer and chains one or more runs, the targets of one run
 * serving as sources of the next. The state is shared through nav->routePlan, so the extent table
 * must be filled before any extent is looked up. FinishLeg frees the path buffer after writing,
 * and a failed chain frees it itself.
 */
#include "routeplan/leg_planning.h"

#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"
#include "routeplan/leg_ends.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_result.h"
#include "routeplan/route_search.h"
#include "routeplan/route_store.h"
#include "routeplan/route_writer.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t SHORT_LEG_UNITS = 150000;

// scaleWord counts sixteenths: 16 leaves the units as they are, 24 turns 150000 into 225000. The
// product is taken in 64 bits before the shift, so the large extents do not overflow.
int64_t Scaled(const RoutePlanContext* plan, int64_t units) {
    return units * plan->scaleWord >> 4;
}

// Clearing pointer and size makes a second call harmless and keeps the next strategy from seeing a
// freed buffer.
void FreePathBuffer(RoutePlanContext* plan) {
    if (plan->pathBuffer != nullptr) MapFree(plan->pathBuffer);
    plan->pathBuffer = nullptr;
    plan->pathBufferSize = 0;
}

int32_t Run(NavContext* nav, int32_t kind, int32_t level, SearchEndpointList* sources,
            SearchEndpointList* targets) {
    RoutePlanContext* plan = nav->routePlan;
    plan->source.kind = kind;
    plan->target.kind = kind;
    plan->source.list = sources;
    plan->target.list = targets;
    const bool expansion = kind == 7 || kind == 8;
    // An expansion marks both sides as collected. Any other run marks only a side whose list is
    // one of the two junction lists, so the test compares list addresses, not contents.
    plan->source.collected = expansion || sources == &plan->lists[LIST_START_JUNCTIONS];
    plan->target.collected = expansion || targets == &plan->lists[LIST_END_JUNCTIONS];
    const int32_t rc = RoutePlan_SearchLoop(nav, level, &plan->source, &plan->target);
    // Only a run that succeeded leaves its bit, at the position of its kind: kind 3 adds 0x8, kind
    // 9 adds 0x200.
    if (rc == 0) plan->legRuns = uint16_t(plan->legRuns | 1u << kind);
    return rc;
}

// Hands rc back unchanged so that callers can log and return in one statement. Once
// LEG_FAILURES_MAX entries are held, later failures are dropped and the earliest ones stay.
int32_t Failed(RoutePlanContext* plan, int32_t strategy, int32_t step, int32_t rc) {
    if (rc != 0 && plan->legFailureCount < LEG_FAILURES_MAX)
        plan->legFailures[plan->legFailureCount++] = {rc, uint8_t(strategy), uint8_t(step), 0};
    return rc;
}

// The start and end lists of the runs on level 2: the junctions when an expansion collected them.
SearchEndpointList* StartSources(RoutePlanContext* plan) {
    // The cell's level must be read after the expansions, not before: one that collected nothing
    // moves its end to level 2, and the empty junction list must then not be used.
    return CellLevel(int32_t(plan->source.cell)) == 1 ? &plan->lists[LIST_START_JUNCTIONS]
                                                      : &plan->lists[LIST_START];
}
SearchEndpointList* EndTargets(RoutePlanContext* plan) {
    return CellLevel(int32_t(plan->target.cell)) == 1 ? &plan->lists[LIST_END_JUNCTIONS]
                                                      : &plan->lists[LIST_END];
}

// Writes the leg after its last run and marks the route; the section's node flags come from the
// first start and end entries.
int32_t WriteRoute(NavContext* nav) {
    RoutePlanContext* plan = nav->routePlan;
    RoutePlan_Progress(nav, PROGRESS_WRITING);
    RouteSectionList* list = plan->route->list;
    // The count tells later whether the writer added a section. Without it, the flags below would
    // land on the previous leg's section.
    const uint32_t before = list->count;
    const int32_t rc = RoutePlan_WriteLeg(nav);
    if (rc != 0) return rc;
    // Present only while the store holds a section: a leg whose ends fall on one node adds none.
    plan->route->present = list->count > 0 ? 1 : 0;
    // Raised whenever the store holds a section, even if this leg added none. It is not cleared
    // here.
    if (plan->route->present != 0) g_NewRouteFlag = 1;
    if (plan->waypoints != nullptr) list->criterion = plan->waypoints->criterion;
    if (list->count > before) {
        RouteSection& s = list->sections[list->count - 1];
        const SearchEndpointList& starts = plan->lists[LIST_START];
        const SearchEndpointList& ends = plan->lists[LIST_END];
        if (starts.count > 0) s.startFlag = starts.entries[0].atNode;
        // In re-plan mode 2 the section's end flag stays as the writer left it.
        if (ends.count > 0 && plan->replanMode != 2) s.endFlag = ends.entries[0].atNode;
    }
    return 0;
}

// After the last run: write the leg, free the path buffer, compute the geometry.
int32_t FinishLeg(NavContext* nav, bool reverseAlways) {
    RoutePlanContext* plan = nav->routePlan;
    const uint32_t before = plan->route->list->count;
    int32_t rc = WriteRoute(nav);
    // Freed whether or not the writing succeeded; the geometry step runs without the buffer.
    FreePathBuffer(plan);
    if (rc == 0 && plan->route->list->count > before) rc = RoutePlan_BuildSegmentGeometry(nav, -1);
    // RoutePlan_FixSingleLinkLeg works on the last section, so it may run only when this leg added
    // one. With reverseAlways set it runs even if writing or geometry returned an error.
    if ((rc == 0 || reverseAlways) && plan->route->list->count > before)
        RoutePlan_FixSingleLinkLeg(nav);
    return rc;
}

} // namespace

void RoutePlan_Progress(NavContext* nav, int32_t code) {
    RoutePlanContext* plan = nav != nullptr ? nav->routePlan : nullptr;
    if (plan != nullptr && plan->progress != nullptr) plan->progress(code);
}

// Refills the whole table, which also undoes any widening left by the leg before. In mode 2 the
// extents of kinds 5, 6 and 1 are half those of the other modes, for example 7200000 instead of
// 14400000 as the half width of kind 1.
void RoutePlan_SetLevelParams(NavContext* nav) {
    RoutePlanContext* plan = nav->routePlan;
    const uint32_t a = plan->mode == 2 ? 3600000 : 7200000;
    const uint32_t b = plan->mode == 2 ? 2400000 : 4800000;
    const SearchLevelParams table[10] = {
        {7, 112500, 75000},  {8, 112500, 75000}, {3, 450000, 300000},
        {4, 450000, 300000}, {5, a, b},          {6, a, b},
        {0, 450000, 300000}, {1, 2 * a, 2 * b},  {2, 57600000, 38400000},
        {9, 112500, 112500},
    };
    for (int32_t i = 0; i < LEVEL_PARAM_SLOTS; ++i) {
        // Slots beyond the table are zeroed and so carry kind 0. Lookups take the first match, so
        // the real kind 0 entry must stay ahead of them.
        SearchLevelParams p = i < 10 ? table[i] : SearchLevelParams{0, 0, 0};
        p.halfWidth = uint32_t(Scaled(plan, p.halfWidth));
        p.halfHeight = uint32_t(Scaled(plan, p.halfHeight));
        plan->levelParams[i] = p;
    }
}

// Takes the extent as final units and does not scale it again. A kind without a slot changes
// nothing and gives 0.
int32_t RoutePlan_SetLevelExtent(NavContext* nav, int32_t kind, int32_t halfWidth,
                                 int32_t halfHeight) {
    RoutePlanContext* plan = nav->routePlan;
    for (SearchLevelParams& p : plan->levelParams)
        if (p.kind == uint32_t(kind)) {
            p.halfWidth = uint32_t(halfWidth);
            p.halfHeight = uint32_t(halfHeight);
            return 1;
        }
    return 0;
}

// On 0 the outputs are left untouched, which is why callers preset them.
int32_t RoutePlan_GetLevelExtent(NavContext* nav, int32_t kind, int32_t* halfWidth,
                                 int32_t* halfHeight) {
    const RoutePlanContext* plan = nav->routePlan;
    for (const SearchLevelParams& p : plan->levelParams)
        if (p.kind == uint32_t(kind)) {
            *halfWidth = int32_t(p.halfWidth);
            *halfHeight = int32_t(p.halfHeight);
            return 1;
        }
    return 0;
}

// The result doubles as the strategy number. Limits are exclusive: at scaleWord 16 and outside
// modes 1 and 2, a distance of 3000000 gives 2, 3000001 gives 4 and 30000001 gives 5.
int32_t RoutePlan_DistanceClass(NavContext* nav, int32_t distance) {
    const RoutePlanContext* plan = nav->routePlan;
    int64_t upper = 30000000, lower = 3000000;
    if (plan->mode == 1) upper = 26000000, lower = 2400000;
    if (plan->mode == 2) upper = 15000000, lower = 1500000;
    if (distance > Scaled(plan, upper)) return 5;
    if (distance > Scaled(plan, lower)) return 4;
    return 2;
}

// Looks up the extent, widens it for kinds 0, 3 and 4 where level-2 data is thin, then lays it
// around one or both leg points. Run bounds go into the source descriptor; the target is only read
// for its point.
int32_t RoutePlan_SearchBounds(NavContext* nav, int32_t forRun, int32_t kind,
                               SearchDescriptor* source, SearchDescriptor* target, int32_t* rect) {
    RoutePlanContext* plan = nav->routePlan;
    int32_t w = 0, h = 0;
    if (!RoutePlan_GetLevelExtent(nav, kind, &w, &h)) return 0;
    const int64_t sx = source->pointX, sy = source->pointY;
    const int64_t ex = target->pointX, ey = target->pointY;
    const bool small = plan->mode == 2;
    // Edges are computed in 64 bits and cut to the int32_t range here, so a wide extent around a
    // point near the limit cannot wrap to the other side.
    auto clampRect = [](int64_t v) {
        return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    // Measured on the unwidened rectangle, and before forRun is looked at, so a portal list and
    // the run that heads for it start from the same widened extent.
    if (kind == 0 || kind == 3 || kind == 4) {
        int64_t x0, y0, x1, y1;
        if (kind == 0) {
            x0 = std::min(sx, ex) - (w - 1);
            x1 = std::max(sx, ex) + (w - 1);
            y0 = std::min(sy, ey) - (h - 1);
            y1 = std::max(sy, ey) + (h - 1);
        } else {
            const int64_t px = kind == 3 ? sx : ex, py = kind == 3 ? sy : ey;
            x0 = px - w, x1 = px + w, y0 = py - h, y1 = py + h;
        }
        int32_t bytes = 0, cells = 0;
        SumCellDataInRect(2, clampRect(x0), clampRect(y0), clampRect(x1), clampRect(y1), &bytes,
                          &cells);
        int32_t num = 1, den = 1; // the widening factor
        // Outside mode 2 with an extent of 450000 by 300000, 120000 bytes widen it to 1800000 by
        // 1200000 and 600000 bytes to 675000 by 450000. From 1048576 bytes on it stays as it is.
        if (kind == 0) {
            if (bytes < 50000)
                num = small ? 3 : 4, den = small ? 2 : 1;
            else if (bytes < 200000)
                num = small ? 2 : 4;
            else if (bytes < 1048576 && !small)
                num = 3, den = 2;
        } else if (bytes < 50000) {
            // Around a single point the steps are smaller: below 50000 bytes 450000 becomes
            // 900000, or 675000 in mode 2.
            num = small ? 3 : 2, den = small ? 2 : 1;
        } else if (bytes < 500000) {
            num = 3, den = 2;
        }
        // Multiplying before dividing keeps the half steps; 3 / 2 taken first would round to 1 and
        // widen nothing.
        w = int32_t(int64_t(w) * num / den);
        h = int32_t(int64_t(h) * num / den);
    }
    int64_t r[4];
    if (forRun) {
        switch (kind) {
        case 0:
        case 9:
            r[0] = std::min(sx, ex) - (w - 1), r[2] = std::max(sx, ex) + (w - 1);
            r[1] = std::min(sy, ey) - (h - 1), r[3] = std::max(sy, ey) + (h - 1);
            break;
        case 1:
        case 2:
            r[0] = std::min(sx, ex) - w, r[2] = std::max(sx, ex) + w;
            r[1] = std::min(sy, ey) - h, r[3] = std::max(sy, ey) + h;
            break;
        case 3:
        case 4:
        case 5:
        case 6: {
            const bool start = kind == 3 || kind == 5;
            const int64_t px = start ? sx : ex, py = start ? sy : ey;
            // The run reaches a quarter (kinds 3 and 4) or an eighth (kinds 5 and 6) further than
            // the portal area below, so roads can pass outside that area on the way to a portal at
            // its rim. A half width of 450000 becomes 562500.
            const int64_t gw = w + (kind <= 4 ? (w >> 2) : (w >> 3));
            const int64_t gh = h + (kind <= 4 ? (h >> 2) : (h >> 3));
            r[0] = px - gw, r[2] = px + gw, r[1] = py - gh, r[3] = py + gh;
            break;
        }
        default: {
            // Kinds 7 and 8 end up here, each centred on its own end of the leg. Kinds without a
            // slot were turned away at the top.
            const int64_t px = kind == 7 ? sx : ex, py = kind == 7 ? sy : ey;
            r[0] = px - w, r[2] = px + w, r[1] = py - h, r[3] = py + h;
            break;
        }
        }
        source->x0 = clampRect(r[0]);
        source->y0 = clampRect(r[1]);
        source->x1 = clampRect(r[2]);
        source->y1 = clampRect(r[3]);
        return 1;
    }
    // Only kinds 3 to 6 have a portal area.
    if (kind < 3 || kind > 6 || rect == nullptr) return 0;
    const bool start = kind == 3 || kind == 5;
    const int64_t px = start ? sx : ex, py = start ? sy : ey;
    rect[0] = clampRect(px - (w - 1));
    rect[1] = clampRect(py - (h - 1));
    rect[2] = clampRect(px + (w - 1));
    rect[3] = clampRect(py + (h - 1));
    return 1;
}

// Collects the junctions around one end of the leg. An end that is not on level 1 needs no
// expansion and returns 0 at once, its own list then serving as the level-2 endpoint list.
int32_t RoutePlan_ExpandAtLevel1(NavContext* nav, int32_t startSide) {
    RoutePlanContext* plan = nav->routePlan;
    int32_t rc = 0;
    SearchEndpointList* junctions;
    if (startSide) {
        if (CellLevel(int32_t(plan->source.cell)) != 1) return 0;
        junctions = &plan->lists[LIST_START_JUNCTIONS];
        // An earlier strategy of the same leg may have filled the list, so it is emptied before
        // the run.
        std::memset(junctions, 0, sizeof *junctions);
        int32_t w9 = 0, h9 = 0;
        RoutePlan_GetLevelExtent(nav, 9, &w9, &h9);
        rc = Run(nav, 7, 1, &plan->lists[LIST_START], junctions);
        // Retries while nothing is collected and no error occurs, with two and then three times
        // the extent of kind 9: 225000, then 337500 at scaleWord 16. At 4 only the extent is set,
        // without a run. The widened extent of kind 7 stays in force for later strategies of this
        // leg.
        for (int32_t grow = 2; grow <= 4 && rc == 0 && junctions->count == 0; ++grow) {
            RoutePlan_SetLevelExtent(nav, 7, grow * w9, grow * h9);
            if (grow <= 3) rc = Run(nav, 7, 1, &plan->lists[LIST_START], junctions);
        }
    } else {
        if (CellLevel(int32_t(plan->target.cell)) != 1) return 0;
        junctions = &plan->lists[LIST_END_JUNCTIONS];
        std::memset(junctions, 0, sizeof *junctions);
        // The end side gets a single run with no widening. The end list is passed as the sources
        // because kind 8 searches backward from the end.
        rc = Run(nav, 8, 1, &plan->lists[LIST_END], junctions);
    }
    // Nothing of the network reached: the point's roads are cut off from it (a private yard, a
    // parking lot drawn without its gate), and no run above could leave them. The leg takes the
    // nearest road of the network instead; the expansion's empty paths are not written.
    if (rc == 0 && junctions->count == 0) {
        RoutePlan_ForgetPaths(nav, startSide ? 7 : 8);
        return RoutePlan_MoveLegEndToLevel2(nav, startSide);
    }
    for (int32_t i = 0; i < junctions->count; ++i)
        junctions->entries[i].arrivalSlot = 0;
    return rc;
}

// Turns the link of a one-link section end for end when firstMetres and lastMetres together fall
// short of its length. With length 100, 30 and 20 become 70 and 80; their sum of 150 is no longer
// short, so a second call changes nothing.
int32_t RoutePlan_FixSingleLinkLeg(NavContext* nav) {
    RoutePlanContext* plan = nav->routePlan;
    RouteSectionList* list = plan->route != nullptr ? plan->route->list : nullptr;
    if (list == nullptr || list->count == 0) return 0;
    RouteSection& s = list->sections[list->count - 1];
    if (RouteSectionLinkCount(s) != 1) return 0;
    RouteLinkRecord& r = list->links[s.firstLink];
    const int32_t length = RouteLinkLengthM(r);
    if (s.firstMetres + s.lastMetres >= length) return 0;
    r.flags ^= 1u << 16;
    s.firstMetres = length - s.firstMetres;
    s.lastMetres = length - s.lastMetres;
    // The section's start node and the link's end node trade places, coordinates and number alike.
    // The old start values must be saved before they are overwritten, and the upper half of marks,
    // which is not part of the number, is kept.
    const int32_t x = s.startNodeX, y = s.startNodeY;
    const uint16_t number = uint16_t(s.marks & 0xFFFFu);
    s.startNodeX = r.x;
    s.startNodeY = r.y;
    s.marks = (s.marks & ~0xFFFFu) | r.endNode;
    r.x = x;
    r.y = y;
    r.endNode = number;
    return 1;
}

// Tries one direct level-1 run when the leg is short and both ends lie on level 1, otherwise or
// after its failure the level-2 chain. The descriptor argument is ignored; the plan's own
// descriptors are used.
int32_t RoutePlan_SearchShort(NavContext* nav, SearchDescriptor*) {
    RoutePlanContext* plan = nav->routePlan;
    const int64_t d = PointDistance(plan->source.pointX, plan->source.pointY, plan->target.pointX,
                                    plan->target.pointY);
    const int64_t limit = Scaled(plan, SHORT_LEG_UNITS);
    int32_t rc = RoutePlan_FindLegEnds(nav, 1, d < limit ? 1 : 0);
    if (rc != 0) return Failed(plan, 2, FAIL_STEP_ENDS, rc);
    if (RoutePlan_AllocPathBuffer(nav) == 0) return ROUTE_NO_MEMORY;
    bool direct = false;
    if (d <= limit && CellLevel(int32_t(plan->source.cell)) == 1 &&
        CellLevel(int32_t(plan->target.cell)) == 1) {
        rc = Run(nav, 9, 1, &plan->lists[LIST_START], &plan->lists[LIST_END]);
        // Only cancellation ends the leg here. Any other failure of the direct run is dropped
        // without a log entry and the level-2 chain takes over.
        if (rc == ROUTE_CANCELLED) {
            FreePathBuffer(plan);
            return rc;
        }
        direct = rc == 0;
    }
    if (!direct) {
        // Level-1 ends kept for the direct run are found again on level 2.
        int32_t step = FAIL_STEP_ENDS;
        rc = d <= limit ? RoutePlan_FindLegEnds(nav, 1, 0) : 0;
        // The assignment after the comma runs only together with its call, so on failure step
        // names the last call made. The chain keeps this order because the level-2 run reads the
        // lists the expansions fill.
        if (rc == 0) rc = RoutePlan_ExpandAtLevel1(nav, 1), step = 7;
        if (rc == 0) rc = RoutePlan_ExpandAtLevel1(nav, 0), step = 8;
        if (rc == 0) rc = Run(nav, 0, 2, StartSources(plan), EndTargets(plan)), step = 0;
        if (rc != 0) {
            FreePathBuffer(plan);
            return Failed(plan, 2, step, rc);
        }
    }
    return FinishLeg(nav, true);
}

// Climbs from level 2 to topLevel and back down. Every step is skipped once rc is non-zero, so the
// first error survives to the end together with its step.
int32_t RoutePlan_SearchLevels(NavContext* nav, SearchDescriptor*, int32_t topLevel) {
    RoutePlanContext* plan = nav->routePlan;
    RoutePlan_Progress(nav, PROGRESS_LEVELS_BEGIN);
    if (RoutePlan_AllocPathBuffer(nav) == 0) return ROUTE_NO_MEMORY;
    int32_t step = FAIL_STEP_ENDS;
    int32_t rc = RoutePlan_FindLegEnds(nav, 1, 0);
    RoutePlan_Progress(nav, PROGRESS_ENDS_FOUND);
    if (rc == 0) rc = RoutePlan_ExpandAtLevel1(nav, 1), step = 7;
    if (rc == 0) rc = RoutePlan_ExpandAtLevel1(nav, 0), step = 8;
    SearchEndpointList* l4Start = &plan->lists[LIST_L4_START_PORTALS];
    SearchEndpointList* l4End = &plan->lists[LIST_L4_END_PORTALS];
    SearchEndpointList* l5Start = &plan->lists[LIST_L5_START_PORTALS];
    SearchEndpointList* l5End = &plan->lists[LIST_L5_END_PORTALS];
    // Portals must be listed before the run that aims at them. The offset FAIL_STEP_PORTALS tells
    // a failed list, here plus 3, from a failed run of kind 3.
    if (rc == 0) rc = RoutePlan_BuildPortalList(nav, 4, 3, l4Start), step = FAIL_STEP_PORTALS + 3;
    if (rc == 0) rc = Run(nav, 3, 2, StartSources(plan), l4Start), step = 3;
    // Needed on both branches: the level-4 top run ends on this list, and so does the descent from
    // level 5. The last run can therefore start from it either way.
    if (rc == 0) rc = RoutePlan_BuildPortalList(nav, 4, 4, l4End), step = FAIL_STEP_PORTALS + 4;
    if (rc == 0 && topLevel == 4) {
        RoutePlan_Progress(nav, PROGRESS_TOP_RUN);
        rc = Run(nav, 1, 4, l4Start, l4End), step = 1;
    } else if (rc == 0) {
        rc = RoutePlan_BuildPortalList(nav, 5, 5, l5Start), step = FAIL_STEP_PORTALS + 5;
        if (rc == 0) rc = Run(nav, 5, 4, l4Start, l5Start), step = 5;
        if (rc == 0) rc = RoutePlan_BuildPortalList(nav, 5, 6, l5End), step = FAIL_STEP_PORTALS + 6;
        if (rc == 0) {
            RoutePlan_Progress(nav, PROGRESS_TOP_RUN);
            rc = Run(nav, 2, 5, l5Start, l5End), step = 2;
        }
        if (rc == 0) {
            RoutePlan_Progress(nav, PROGRESS_DOWN_FROM_5);
            rc = Run(nav, 6, 4, l5End, l4End), step = 6;
        }
    }
    if (rc == 0) rc = Run(nav, 4, 2, l4End, EndTargets(plan)), step = 4;
    if (rc != 0) {
        FreePathBuffer(plan);
        return Failed(plan, topLevel, step, rc);
    }
    return FinishLeg(nav, false);
}

// Every strategy above level 1 found no way: a leg end can lie in a pocket of streets that
// reaches the rest only by tracks, service roads or living streets, which level 2 lacks, so the
// junctions its expansion collects stay inside the pocket. One level-1 run over the whole leg,
// in twice the direct run's margins, tells whether a way exists; the earlier failure stands when
// the leg's ends do not both lie on level 1.
int32_t RoutePlan_SearchLevelOne(NavContext* nav, int32_t failed) {
    RoutePlanContext* plan = nav->routePlan;
    int32_t rc = RoutePlan_FindLegEnds(nav, 1, 1);
    if (rc != 0 || CellLevel(int32_t(plan->source.cell)) != 1 ||
        CellLevel(int32_t(plan->target.cell)) != 1)
        return failed;
    if (RoutePlan_AllocPathBuffer(nav) == 0) return ROUTE_NO_MEMORY;
    int32_t w = 0, h = 0;
    RoutePlan_GetLevelExtent(nav, 9, &w, &h);
    // The doubled extent is put back right after the run, whatever its result, and levelOneLeg is
    // set only while the run lasts.
    RoutePlan_SetLevelExtent(nav, 9, 2 * w, 2 * h);
    plan->levelOneLeg = 1;
    rc = Run(nav, 9, 1, &plan->lists[LIST_START], &plan->lists[LIST_END]);
    plan->levelOneLeg = 0;
    RoutePlan_SetLevelExtent(nav, 9, w, h);
    if (rc != 0) {
        Failed(plan, 1, 9, rc);
        FreePathBuffer(plan);
        // Cancellation must get through so that the caller reports it, and a plain not-found is a
        // real answer. Any other error gives way to the earlier failure.
        return rc == ROUTE_CANCELLED || rc == ROUTE_NOT_FOUND ? rc : failed;
    }
    return FinishLeg(nav, true);
}

int32_t RoutePlan_PlanLeg(NavContext* nav, int32_t legIndex, const RoutePointXY* start,
                          const RoutePointXY* end) {
    RoutePlanContext* plan = nav->routePlan;
    RoutePlan_Progress(nav, PROGRESS_LEG_BEGINS);
    RoutePlan_SetLevelParams(nav);
    // Reset once a leg, not once a strategy, so the log gathers the failures of all strategies
    // tried.
    plan->legFailureCount = 0;
    plan->legSnapCount = 0;
    plan->source.pointX = start->x;
    plan->source.pointY = start->y;
    // Kept in one byte, so the index must stay within 0 to 255.
    plan->source.legIndex = uint8_t(legIndex);
    plan->target.pointX = end->x;
    plan->target.pointY = end->y;
    const int32_t cls =
        RoutePlan_DistanceClass(nav, PointDistance(start->x, start->y, end->x, end->y));
    int32_t rc;
    if (cls == 4) {
        rc = RoutePlan_SearchLevels(nav, &plan->source, 4);
        // Level 5 is the fallback when level 4 fails. Each strategy finds the leg's ends anew, so
        // nothing has to be reset in between.
        if (rc != 0 && rc != ROUTE_CANCELLED) rc = RoutePlan_SearchLevels(nav, &plan->source, 5);
    } else if (cls == 5) {
        rc = RoutePlan_SearchLevels(nav, &plan->source, 5);
    } else {
        rc = RoutePlan_SearchShort(nav, &plan->source);
        if (rc != 0 && rc != ROUTE_CANCELLED) rc = RoutePlan_SearchLevels(nav, &plan->source, 4);
        if (rc != 0 && rc != ROUTE_CANCELLED) rc = RoutePlan_SearchLevels(nav, &plan->source, 5);
    }
    // Only these three results lead to the level-1 attempt; others, such as lack of memory or
    // cancellation, are returned as they are.
    if (rc == ROUTE_NOT_FOUND || rc == ROUTE_NO_PORTAL || rc == ROUTE_LINK_MISSING)
        rc = RoutePlan_SearchLevelOne(nav, rc);
    RoutePlan_Progress(nav, rc == ROUTE_CANCELLED ? PROGRESS_CANCELLED : PROGRESS_LEG_ENDED);
    return rc;
}
