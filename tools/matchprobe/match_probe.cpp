// match_probe CARD: map matching on a card's map, one request per input line, for the outside
// checks (tools/cardcheck/matchcheck.py) and by hand:
//   "connected CELL_A LINK_A CELL_B LINK_B" -> "ANSWER ENDS" (LinksConnected);
//   "fork CELL LINK END" -> 0 or 1 (IsForkAtNode at the link's start node for END 0, its end
//   node for END 1);
//   "round X Y HEADING STATE" -> one matching round of a car at (X, Y) heading HEADING
//   (mathematical degrees) in matching state STATE over the links within the search radius:
//   "pieces N", then per piece "piece I CELL LINK HEADING FIRST LAST", "results N", per result
//   "result I CELL LINK SENSE FOOT_X FOOT_Y DISTANCE SCORE ROUTE_SIDE ROUTE_INDEX HEADING_DIFF",
//   and "choice C FALLBACK" (ChooseMatchResult and its fallback; -1 none). Each round starts
//   from the positioning context as start-up leaves it (no preferred link, no continuity, no
//   junction); no route is planned;
//   "paths CELL LINK END MAXLENGTH [XMIN XMAX YMIN YMAX]" -> the continuity paths that lead on
//   from the link's start node (END 0) or end node (END 1), within the box (inclusive; none
//   without one), with that length limit (-1 none): "paths N RC", then per path "path I COUNT"
//   and its links, "CELL LINK TRAVERSAL LENGTH" each.
// The running program answers the same requests on its main thread (NaviProbeMatch of the
// end-to-end tests' twin library; tests/e2e/test_match_probe_e2e.cpp).
#include "core/navcontext.h"
#include "locate/engine/positioning.h"
#include "locate/engine/road_links.h"
#include "mapdb/map_instance.h"
#include "tools/matchprobe/positioning_card.h"
#include "tools/matchprobe/match_requests.h"
#include "tools/probekit/probe_card.h"

#include <cstdio>
#include <iostream>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD < requests\n", argv[0]);
        return 2;
    }
    probekit::ProbeCard probe;
    std::unique_ptr<PositioningContext> positioning;
    if (!matchkit::MountPositioningCard(&probe, "match_probe", argv[1], &positioning)) return 1;
    NavContext& nav = probe.nav;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::fputs(matchkit::AnswerMatchRequest(&nav, line).c_str(), stdout);
        std::fflush(stdout);
    }
    return 0;
}
