// route_probe CARD: plans routes on a card's map for the outside checks (tools/routecheck), one
// request per input line:
//   "plan CRITERION OPTIONS X0 Y0 N X1 Y1 ... XN YN A [CELL LINK LEVEL DIRECTION]*A"
//       plans from (X0, Y0) over the N points, avoiding A level-1 links (with their
//       counterparts on the upper levels), the toll flag set for criterion 16;
//   "snap X Y" answers "CELL LINK FOOT_X FOOT_Y": the level-1 link the planner snaps the point
//       to, and the point's foot on it;
//   "car CELL LINK" makes the next plan's first leg start on that link (the car's);
//   "legs K" makes the next plan go through the leg planner with top level K (4 or 5) instead of
//       its distance classes (the level strategy alone).
// Each plan answers with "result RC LEGS COST", then per leg "leg I RUNS START_CELL START_LINK
// START_FOOT_X START_FOOT_Y START_METRES START_AT_NODE END_CELL END_LINK END_FOOT_X END_FOOT_Y
// END_METRES X0 Y0 X1 Y1 COST SECTION" (RUNS a bit per search kind that ran in the leg's strategy,
// the bounds those of its last run, SECTION the leg's section or -1) followed by "snap CELL LINK
// FOOT_X FOOT_Y CELL LINK FOOT_X FOOT_Y" (the level-1 links the leg's two points snap to, with the
// points' feet on them) and "junctions N X Y ... M X Y ..." (the start and end junctions the
// level-1 expansions collected) and "areas X0 Y0 X1 Y1 ..." (the portal areas of kinds 3..6 of
// the level strategy), then per section "section I
// START_FLAG END_FLAG START_X START_Y LAST_X LAST_Y FIRST_METRES LAST_METRES" followed by its "rec
// CELL LINK DIRECTION LEVEL X Y" lines, and "end". After "result" comes "failures N STRATEGY STEP
// RC ..." for the last leg planned: each strategy that failed (2 short, 4 and 5 the level
// strategy's top level, 1 the level-1 run over the leg), the step that gave up (a search kind, 16 +
// the kind of a portal list, 32 the leg ends or their expansions) and its result. With --stats:
// "stats ARENA_PEAK OPEN_PEAK PATH_PEAK CELLS ITEMS" before "end" (ITEMS: the items the plan's
// runs took from their open lists), and at the end on stderr what the runs held of the map pool.
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "port/win_file.h"
#include "routeplan/leg_planning.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_search.h"
#include "routeplan/route_store.h"
#include "tools/probekit/probe_card.h"
#include "tools/routekit/kit_avoided.h"
#include "tools/routekit/level_strategy.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The level-1 link a point snaps to, as the planner snaps it, and the point's foot on it.
void PrintSnap(int32_t x, int32_t y) {
    uint32_t cell = 0;
    int32_t link = 0;
    GeoPoint p{x, y}, foot{x, y};
    int32_t segment = 0, count = 0, metres = 0;
    if (RoutePlan_FindRoadNear(x, y, &cell, &link) == 0)
        RoutePlan_LinkDistanceAlong(link, cell, &p, &foot, &segment, &count, &metres);
    std::printf("%u %d %d %d ", cell, link, foot.x, foot.y);
}

struct LegInfo {
    SearchEndpointList startJunctions, endJunctions;
    int32_t areas[4][4];
    uint32_t runs;
    SearchDescriptor source, target;
    uint8_t startAtNode;
    uint32_t cost;
    int32_t section;
};

std::vector<LegInfo> s_Legs;

void OnProgress(int32_t code) {
    const RoutePlanContext* plan = GetNavContext()->routePlan;
    if (code == PROGRESS_WRITING) {
        LegInfo leg{};
        leg.runs = plan->legRuns;
        leg.source = plan->source;
        leg.target = plan->target;
        leg.startAtNode =
            plan->lists[LIST_START].count > 0 ? plan->lists[LIST_START].entries[0].atNode : 0;
        leg.section = -1;
        leg.startJunctions = plan->lists[LIST_START_JUNCTIONS];
        leg.endJunctions = plan->lists[LIST_END_JUNCTIONS];
        std::memcpy(leg.areas, plan->portalAreas, sizeof leg.areas);
        s_Legs.push_back(leg);
    } else if (code == PROGRESS_LEG_ENDED && !s_Legs.empty()) {
        const RouteSectionList* list = GetNavContext()->route->list;
        s_Legs.back().cost = plan->lastLegCost;
        s_Legs.back().section = list->count > 0 ? int32_t(list->count) - 1 : -1;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CARD [--stats] < requests\n", argv[0]);
        return 2;
    }
    const bool stats = argc > 2 && std::strcmp(argv[2], "--stats") == 0;
    static probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "route_probe", argv[1])) return 1;
    NavContext& nav = probe.nav;
    nav.viaPointLimit = 10;
    nav.vehicle = &g_VehicleState;
    std::vector<uint8_t> planner(RoutePlanContextSize() + 16, 0);
    nav.routePlan = probekit::Aligned16<RoutePlanContext>(planner);
    g_NavContext = &nav;
    const bool started =
        InitMapDatabase(&nav) == 0 && AllocPlannedRoute(&nav) == 0 && InitRoutePlan(&nav) == 0;
    if (!probekit::ProbeMapOpened(&probe, "route_probe", argv[1], started)) return 1;
    SetRoutePlanMode(0);
    RoutePlan_SetCallbacks(nullptr, nullptr, OnProgress);
    int32_t topLevel = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "car") {
            uint32_t cell = 0;
            uint16_t link = 0;
            in >> cell >> link;
            g_VehicleState.cell = cell;
            g_VehicleState.link = link;
            RoutePlan_UseStartHeading(&nav);
            continue;
        }
        if (what == "snap") {
            int32_t x = 0, y = 0;
            in >> x >> y;
            PrintSnap(x, y);
            std::printf("\n");
            std::fflush(stdout);
            continue;
        }
        if (what == "legs") {
            in >> topLevel;
            continue;
        }
        if (what != "plan") continue;
        RouteRequest r{};
        int32_t n = 0, a = 0;
        in >> r.criterion >> r.avoidOptions >> r.startX >> r.startY >> n;
        std::vector<RoutePointXY> points(size_t(n > 0 ? n : 0));
        for (RoutePointXY& p : points)
            in >> p.x >> p.y;
        in >> a;
        std::vector<AvoidedLinkEntry> avoided;
        for (int32_t i = 0; i < a; ++i) {
            uint32_t cell = 0;
            int32_t link = 0, level = 0, direction = 0;
            in >> cell >> link >> level >> direction;
            AvoidedLinkEntry e{};
            if (KitAvoidedLink(cell, link, level, direction, &e)) avoided.push_back(e);
        }
        r.tollFlag = r.criterion == 16 ? 1 : 0;
        r.pointCount = int16_t(n);
        r.points = points.data();
        r.avoidedLinks = avoided.empty() ? nullptr : avoided.data();
        r.avoidedLinkCount = uint16_t(avoided.size());
        s_Legs.clear();
        int32_t rc;
        if (topLevel == 0) {
            rc = StartRoutePlan(&r);
        } else {
            rc = KitPlanLevelStrategy(&nav, r, topLevel);
            const RoutePlanContext* plan = nav.routePlan;
            if (!s_Legs.empty()) {
                s_Legs.back().cost = plan->lastLegCost;
                s_Legs.back().section = nav.route->list->count > 0 ? 0 : -1;
            }
            topLevel = 0;
        }
        const RouteSectionList* list = nav.route->list;
        std::printf("result %d %zu %u\n", rc, s_Legs.size(), nav.routePlan->lastLegCost);
        const RoutePlanContext* plan = nav.routePlan;
        std::printf("failures %d", plan->legFailureCount);
        for (int32_t i = 0; i < plan->legFailureCount; ++i)
            std::printf(" %u %u %d", plan->legFailures[i].strategy, plan->legFailures[i].step,
                        plan->legFailures[i].rc);
        std::printf("\n");
        for (size_t i = 0; i < s_Legs.size(); ++i) {
            const LegInfo& l = s_Legs[i];
            std::printf("leg %zu %u %u %u %d %d %d %u %u %u %d %d %d %d %d %d %d %u %d\n", i,
                        l.runs, l.source.cell, l.source.link, l.source.footX, l.source.footY,
                        l.source.metres, l.startAtNode, l.target.cell, l.target.link,
                        l.target.footX, l.target.footY, l.target.metres, l.source.x0, l.source.y0,
                        l.source.x1, l.source.y1, l.cost, l.section);
            std::printf("snap ");
            PrintSnap(i == 0 ? r.startX : points[i - 1].x, i == 0 ? r.startY : points[i - 1].y);
            PrintSnap(points[i].x, points[i].y);
            std::printf("\njunctions");
            for (const SearchEndpointList* j : {&l.startJunctions, &l.endJunctions}) {
                std::printf(" %d", j->count);
                for (int32_t k = 0; k < j->count; ++k)
                    std::printf(" %d %d", j->entries[k].x, j->entries[k].y);
            }
            std::printf("\nareas");
            for (const auto& a : l.areas)
                std::printf(" %d %d %d %d", a[0], a[1], a[2], a[3]);
            std::printf("\n");
        }
        for (uint32_t s = 0; s < list->count; ++s) {
            const RouteSection& sec = list->sections[s];
            std::printf("section %u %u %u %d %d %d %d %d %d\n", s, sec.startFlag, sec.endFlag,
                        sec.startNodeX, sec.startNodeY, sec.lastPointX, sec.lastPointY,
                        sec.firstMetres, sec.lastMetres);
            for (uint32_t k = 0; k < RouteSectionLinkCount(sec); ++k) {
                const RouteLinkRecord& rec = *RouteSectionLink(*list, sec, k);
                std::printf("rec %u %u %u %u %d %d\n", rec.cell, rec.link, RouteLinkDirection(rec),
                            RouteLinkLevel(rec), rec.x, rec.y);
            }
        }
        if (stats) {
            const RoutePlanContext* plan = nav.routePlan;
            std::printf("stats %u %u %u %d %u\n", plan->peakArenaUsed, plan->peakOpenCount,
                        plan->peakPathUsed, plan->cellsOpenedTotal, plan->itemsPopped);
        }
        std::printf("end\n");
        std::fflush(stdout);
    }
    if (stats) {
        HeldCellFigures held{};
        RoutePlan_GetHeldCellFigures(&held);
        std::fprintf(stderr,
                     "route_probe: the runs held at most %llu bytes of units of the %u-byte "
                     "pool; %u cells given back to keep within a quarter of it\n",
                     static_cast<unsigned long long>(held.peakBytes), nav.mapInstance->poolSize,
                     held.givenBack);
    }
    return 0;
}
