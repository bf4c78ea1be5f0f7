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
//   "paths CELL LINK END MAXLENGTH" -> the continuity paths that lead on from the link's start
//   node (END 0) or end node (END 1), in no box, with that length limit (-1 none): "paths N RC",
//   then per path "path I COUNT" and its links, "CELL LINK TRAVERSAL LENGTH" each.
#include "core/navcontext.h"
#include "locate/engine/junctions.h"
#include "locate/engine/positioning.h"
#include "locate/engine/road_links.h"
#include "locate/match/continuity_paths.h"
#include "locate/match/match_round.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "tools/matchprobe/match_kit.h"
#include "tools/probekit/probe_card.h"

#include <climits>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

void Round(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t state) {
    PositioningContext* ctx = nav->positioning;
    InitPositioning(nav);
    int32_t choice = matchkit::MatchRoundAt(nav, x, y, heading, state);
    std::printf("pieces %d\n", ctx->lastPieceIndex + 1);
    for (int32_t i = 0; i <= ctx->lastPieceIndex; ++i) {
        const LinkPiece& p = ctx->match.pieces[i];
        const LinkSlot& s = ctx->nearLinks[p.slot];
        std::printf("piece %d %u %u %d %d %d\n", i, s.cell, s.link, p.heading, p.firstPoint,
                    p.lastPoint);
    }
    std::printf("results %d\n", ctx->lastResultIndex + 1);
    for (int32_t i = 0; i <= ctx->lastResultIndex; ++i) {
        const MatchResult& m = ctx->match.results[i];
        LinkSlot l{};
        ResultLink(ctx, i, &l);
        std::printf("result %d %u %u %d %d %d %.3f %.6f %d %d %d\n", i, l.cell, l.link, m.direction,
                    m.footX, m.footY, m.distance, m.score, m.routeSide, m.routeIndex,
                    m.headingDiff);
    }
    std::printf("choice %d %d\n", choice, choice >= 0 ? ctx->match.fallbackResult : -1);
}

void Paths(NavContext* nav, uint32_t cell, uint32_t link, int32_t end, int32_t maxLength) {
    PositioningContext* ctx = nav->positioning;
    InitPositioning(nav);
    PositionLinkRecord r;
    int32_t count = 0, rc = -1;
    if (ReadLinkForPositioning(int16_t(link), cell, &r, 0, nullptr, nullptr) == 0)
        rc = SearchContinuityPaths(nav, cell, uint16_t(link), end == 0 ? r.startNode : r.endNode,
                                   INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX, maxLength,
                                   ctx->match.paths, &count);
    std::printf("paths %d %d\n", count, rc);
    for (int32_t i = 0; i < count; ++i) {
        const ContinuityPath& p = ctx->match.paths[i];
        std::printf("path %d %d", i, p.linkCount);
        for (int32_t k = 0; k < p.linkCount; ++k)
            std::printf(" %u %u %u %d", p.links[k].cell, p.links[k].link, p.links[k].traversal,
                        p.links[k].length);
        std::printf("\n");
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CARD < requests\n", argv[0]);
        return 2;
    }
    probekit::ProbeCard probe;
    if (!probekit::MountProbeCard(&probe, "match_probe", argv[1])) return 1;
    auto positioning = std::make_unique<PositioningContext>();
    NavContext& nav = probe.nav;
    nav.positioning = positioning.get();
    const bool started = InitMapDatabase(&nav) == 0;
    if (started) InstallRoadCellHooks(&nav);
    if (!probekit::ProbeMapOpened(&probe, "match_probe", argv[1], started)) return 1;
    InitPositioning(&nav);
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string what;
        in >> what;
        if (what == "connected") {
            uint32_t ca = 0, cb = 0;
            uint32_t la = 0, lb = 0;
            in >> ca >> la >> cb >> lb;
            uint16_t ends = 0;
            int32_t answer = LinksConnected(ca, uint16_t(la), cb, uint16_t(lb), &ends);
            std::printf("%d %u\n", answer, ends);
        } else if (what == "fork") {
            uint32_t cell = 0, link = 0;
            int32_t end = 0;
            in >> cell >> link >> end;
            PositionLinkRecord r;
            int32_t answer = -1;
            if (ReadLinkForPositioning(int16_t(link), cell, &r, 0, nullptr, nullptr) == 0)
                answer = IsForkAtNode(cell, uint16_t(link), end == 0 ? r.startNode : r.endNode);
            std::printf("%d\n", answer);
        } else if (what == "round") {
            int32_t x = 0, y = 0, heading = 0, state = 4;
            in >> x >> y >> heading >> state;
            Round(&nav, x, y, heading, state);
        } else if (what == "paths") {
            uint32_t cell = 0, link = 0;
            int32_t end = 0, maxLength = -1;
            in >> cell >> link >> end >> maxLength;
            Paths(&nav, cell, link, end, maxLength);
        } else {
            std::printf("?\n");
        }
        std::fflush(stdout);
    }
    return 0;
}
