// guide_probe CARD: the manoeuvres guidance finds along routes on a card's map, for the outside
// check (tools/cardcheck/guidecheck.py), one request per input line:
//   "guide CRITERION X0 Y0 N X1 Y1 ... XN YN" plans from (X0, Y0) over the N points and restarts
//       guidance with the car at the route's start and a look-ahead of 64,000 m.
// Each answers "result RC RING_ENTRIES TOTAL_METRES TOTAL_TENTHS", then per route section
// "section S START_X START_Y END_X END_Y" (where the route begins and ends on its first and last
// link), then per ring entry "ring I
// CELL LINK DIRECTION KIND LENGTH SECTION SECTION_END", then every manoeuvre the ring holds, in
// route order as the table would take them one after another: "man TYPE SUBTYPE TURN_CLASS X Y
// ENTRY_INDEX EXIT_INDEX POINT_INDEX EXIT_NUMBER EXIT_COUNT STEPS DISTANCE PICTURE_CELL
// PICTURE_KEY PICTURE_ITEM PICTURE_IDS NAME" (the picture's words 0 but for a junction picture;
// NAME the road name in UTF-8, "-" when empty), and "end";
//   "links CELL" reads every road link of a cell as guidance does (tools/cardcheck/linkcheck.py):
//       per link "link K START END HEADING0 HEADING1 KIND LENGTH SPEED ONE_WAY ATTR_LOW FIXED
//       SIGN1 SIGN0 ROAD_EXTRA END0_X END0_Y END1_X END1_Y", "node K X Y W3" for its start and
//       its end node's entry, and the texts as "text K WHAT<TAB>TEXT" (WHAT name, sign0, sign1,
//       start, end: the road name, the sign text of each travel direction, the node texts), then
//       "end" ("end -1" when the cell cannot be read).
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/guidance_context.h"
#include "guidance/guidance_updates.h"
#include "guidance/junction/roundabout.h"
#include "guidance/maneuvers.h"
#include "guidance/road_links.h"
#include "guidance/route_ring.h"
#include "mapdb/map_instance.h"
#include "mapdb/picture_store.h"
#include "port/win_text.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"
#include "tools/probekit/probe_card.h"

#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string Name(const char16_t* text) {
    const std::string s = port::Utf16ToUtf8(text);
    return s.empty() ? "-" : s;
}

// Every manoeuvre of the ring, one scan after the other from the ring's start.
void ListManeuvers(NavContext* nav) {
    GuidanceContext* g = nav->guidance;
    g->builtCount = g->listedCount = 0;
    g->ring.cursor = 0;
    std::memset(&g->slots[3], 0, sizeof g->slots[3]);
    g->slots[3].info.type = MANEUVER_EMPTY;
    for (int32_t guard = 0; guard < RING_SLOTS; ++guard) {
        UpcomingManeuver m;
        if (BuildManeuver(nav, &m) != 0) break;
        const bool picture = IsJunctionPictureManeuver(m);
        std::printf(
            "man %u %u %u %d %d %d %d %d %u %u %d %d %u %u %u %u %s\n", m.info.type,
            ManeuverSubtype(m.info), m.info.turnClass, m.info.x, m.info.y, m.entryIndex,
            m.exitIndex, m.pointIndex, RoundaboutExitIndex(m.info), RoundaboutExitCount(m.info),
            m.stepCount, m.info.distance, picture ? m.pictureCell : 0, picture ? m.pictureKey : 0,
            picture ? m.pictureItem : 0, picture ? m.exitCount : 0, Name(m.info.roadName).c_str());
        if (IsDestinationManeuver(m)) break;
        // The next scan goes on from this manoeuvre as the table's next one would.
        g->slots[3] = m;
        g->slots[3].info.valid = m.info.type == 4 && ManeuverSubtype(m.info) == 0 ? 1 : 0;
    }
}

void PrintText(int32_t k, const char* what, const char16_t* text) {
    std::printf("text %d %s\t%s\n", k, what, port::Utf16ToUtf8(text).c_str());
}

void ListLinks(uint32_t cell) {
    for (int32_t k = 1;; ++k) {
        RoadLinkInfo l;
        if (GetRoadLinkInfo(cell, k, &l) != 0) {
            std::printf(k == 1 ? "end -1\n" : "end\n");
            return;
        }
        std::printf("link %d %d %d %d %d %u %u %u %u %u %u %d %d %u %d %d %d %d\n", k, l.startNode,
                    l.endNode, l.heading0, l.heading1, LinkKind(l), LinkLengthM(l), LinkSpeed(l),
                    LinkOneWay(l), LinkAttrLow(l), LinkFixedClass(l), l.sign1, l.sign0, l.roadExtra,
                    l.end0X, l.end0Y, l.end1X, l.end1Y);
        for (int32_t node : {int32_t(l.startNode), int32_t(l.endNode)}) {
            RouteLinkEntry e{};
            if (GetRouteLinkEntry(cell, node, &e) == 0)
                std::printf("node %d %d %d %u\n", k, NodeX(e), NodeY(e), e.w3);
            char16_t text[128] = {};
            CopyRouteLinkText(e, text, int32_t(sizeof text));
            PrintText(k, node == l.startNode ? "start" : "end", text);
        }
        char16_t text[256] = {};
        CopyLinkName(cell, k, text, int16_t(sizeof text));
        PrintText(k, "name", text);
        for (int32_t part = 0; part < 2; ++part) {
            std::memset(text, 0, sizeof text);
            if (GetLinkSignText(cell, k, part, text, int16_t(sizeof text)) != 0) text[0] = 0;
            PrintText(k, part == 0 ? "sign0" : "sign1", text);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CARD < requests\n", argv[0]);
        return 2;
    }
    static probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "guide_probe", argv[1])) return 1;
    NavContext& nav = probe.nav;
    nav.viaPointLimit = 10;
    nav.vehicle = &g_VehicleState;
    std::vector<uint8_t> planner(RoutePlanContextSize() + 16, 0);
    nav.routePlan = probekit::Aligned16<RoutePlanContext>(planner);
    std::vector<uint8_t> guidance(GuidanceContextSize() + 16, 0);
    nav.guidance = probekit::Aligned16<GuidanceContext>(guidance);
    g_NavContext = &nav;
    const bool started = InitMapDatabase(&nav) == 0 && AllocPlannedRoute(&nav) == 0 &&
                         InitRoutePlan(&nav) == 0 && InitGuidanceContext(&nav) == 0;
    if (!probekit::ProbeMapOpened(&probe, "guide_probe", argv[1], started)) return 1;
    SetRoutePlanMode(0);
    // As the start-up opens the picture store.
    if (OpenPictureStore(800, 480) != 0) OpenPictureStore(801, 480);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "links") {
            uint32_t cell = 0;
            in >> cell;
            ListLinks(cell);
            std::fflush(stdout);
            continue;
        }
        if (what != "guide") continue;
        RouteRequest r{};
        int32_t n = 0;
        in >> r.criterion >> r.startX >> r.startY >> n;
        std::vector<RoutePointXY> points(size_t(n > 0 ? n : 0));
        for (RoutePointXY& p : points)
            in >> p.x >> p.y;
        r.pointCount = int16_t(n);
        r.points = points.data();
        r.tollFlag = r.criterion == 16 ? 1 : 0;
        const int32_t rc = StartRoutePlan(&r);
        GuidanceContext* g = nav.guidance;
        int32_t restarted = -1;
        if (rc == 0) {
            SetGuidanceSetting(&nav, 4, 64000);
            g_VehicleState.flags = 0; // not on the route yet: the ring starts at its start
            restarted = RestartGuidance(&nav);
        }
        std::printf("result %d %d %u %u\n", rc != 0 ? rc : restarted,
                    restarted == 0 ? g->ring.count : 0, g->remainingDistance, g->remainingTime);
        if (restarted == 0) {
            const RouteSectionList* list = nav.route->list;
            for (uint32_t k = 0; k < list->count; ++k)
                std::printf("section %u %d %d %d %d\n", k, list->sections[k].firstPointX,
                            list->sections[k].firstPointY, list->sections[k].lastPointX,
                            list->sections[k].lastPointY);
            int32_t i = 0;
            for (const RouteLinkEntry* e = RingFirst(g); e != nullptr; e = RingNext(g, e), ++i)
                std::printf("ring %d %u %u %u %u %u %u %u\n", i, e->cellId, EntryLink(*e),
                            EntryDirection(*e), EntryKind(*e), EntryLength(*e), EntrySection(*e),
                            EntrySectionEnd(*e));
            ListManeuvers(&nav);
        }
        std::printf("end\n");
        std::fflush(stdout);
    }
    return 0;
}
