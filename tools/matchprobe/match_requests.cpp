/*
 * Answers one text request at a time about links, nodes and map matching, and returns the whole
 * reply as text. The first word picks the branch. Rounds and path searches go through helpers that
 * first reset the positioning context, so that each starts afresh, and then read the results back
 * out of that context; the other branches ask the map functions directly and format the reply in
 * place.
 */
#include "tools/matchprobe/match_requests.h"

#include "core/navcontext.h"
#include "locate/engine/junctions.h"
#include "locate/engine/positioning.h"
#include "locate/engine/road_links.h"
#include "locate/match/continuity_paths.h"
#include "locate/match/match_round.h"
#include "mapdb/road_topology.h"
#include "tools/matchprobe/match_kit.h"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <sstream>

namespace matchkit {

namespace {

// One call adds at most 511 characters and cuts anything longer, so replies of open length, such
// as the links of a path, are built with one call for each item.
void Append(std::string* out, const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    *out += line;
}

// Pieces and results are counted by last index, so -1 means none and prints as 0. The reset comes
// first because MatchRoundAt then sets this round's fields in the same context.
std::string Round(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t state) {
    PositioningContext* ctx = nav->positioning;
    InitPositioning(nav);
    int32_t choice = MatchRoundAt(nav, x, y, heading, state);
    std::string out;
    Append(&out, "pieces %d\n", ctx->lastPieceIndex + 1);
    for (int32_t i = 0; i <= ctx->lastPieceIndex; ++i) {
        const LinkPiece& p = ctx->match.pieces[i];
        const LinkSlot& s = ctx->nearLinks[p.slot];
        Append(&out, "piece %d %u %u %d %d %d\n", i, s.cell, s.link, p.heading, p.firstPoint,
               p.lastPoint);
    }
    Append(&out, "results %d\n", ctx->lastResultIndex + 1);
    for (int32_t i = 0; i <= ctx->lastResultIndex; ++i) {
        const MatchResult& m = ctx->match.results[i];
        LinkSlot l{};
        ResultLink(ctx, i, &l);
        Append(&out, "result %d %u %u %d %d %d %.3f %.6f %d %d %d\n", i, l.cell, l.link,
               m.direction, m.footX, m.footY, m.distance, m.score, m.routeSide, m.routeIndex,
               m.headingDiff);
    }
    Append(&out, "choice %d %d\n", choice, choice >= 0 ? ctx->match.fallbackResult : -1);
    return out;
}

// rc stays -1 when the link cannot be read; no search runs and the reply is paths 0 -1. The paths
// lie in the context's own array, so they are formatted before anything else can use it.
std::string Paths(NavContext* nav, uint32_t cell, uint32_t link, int32_t end, int32_t maxLength,
                  const int32_t box[4]) {
    PositioningContext* ctx = nav->positioning;
    InitPositioning(nav);
    PositionLinkRecord r;
    int32_t count = 0, rc = -1;
    if (ReadLinkForPositioning(int16_t(link), cell, &r, 0, nullptr, nullptr) == 0)
        rc = SearchContinuityPaths(nav, cell, uint16_t(link), end == 0 ? r.startNode : r.endNode,
                                   box[0], box[1], box[2], box[3], maxLength, ctx->match.paths,
                                   &count);
    std::string out;
    Append(&out, "paths %d %d\n", count, rc);
    for (int32_t i = 0; i < count; ++i) {
        const ContinuityPath& p = ctx->match.paths[i];
        Append(&out, "path %d %d", i, p.linkCount);
        for (int32_t k = 0; k < p.linkCount; ++k)
            Append(&out, " %u %u %u %d", p.links[k].cell, p.links[k].link, p.links[k].traversal,
                   p.links[k].length);
        out += "\n";
    }
    return out;
}

} // namespace

// Numbers missing at the end of a line keep their variables' starting values, since reading at the
// end of the stream leaves them as they are: round 5 5 90 runs with state 4.
std::string AnswerMatchRequest(NavContext* nav, const std::string& line) {
    std::istringstream in(line);
    std::string what;
    in >> what;
    std::string out;
    if (what == "connected") {
        uint32_t ca = 0, cb = 0;
        uint32_t la = 0, lb = 0;
        in >> ca >> la >> cb >> lb;
        uint16_t ends = 0;
        int32_t answer = LinksConnected(ca, uint16_t(la), cb, uint16_t(lb), &ends);
        Append(&out, "%d %u\n", answer, ends);
    } else if (what == "fork") {
        uint32_t cell = 0, link = 0;
        int32_t end = 0;
        in >> cell >> link >> end;
        PositionLinkRecord r;
        int32_t answer = -1;
        if (ReadLinkForPositioning(int16_t(link), cell, &r, 0, nullptr, nullptr) == 0)
            answer = IsForkAtNode(cell, uint16_t(link), end == 0 ? r.startNode : r.endNode);
        Append(&out, "%d\n", answer);
    } else if (what == "round") {
        int32_t x = 0, y = 0, heading = 0, state = 4;
        in >> x >> y >> heading >> state;
        out = Round(nav, x, y, heading, state);
    } else if (what == "paths") {
        uint32_t cell = 0, link = 0;
        int32_t end = 0, maxLength = -1;
        int32_t box[4] = {INT32_MIN, INT32_MAX, INT32_MIN, INT32_MAX};
        in >> cell >> link >> end >> maxLength;
        // An optional box: left right bottom top.
        int32_t given[4];
        // The box counts only when all four numbers are read; with three of them the full range
        // stands.
        if (in >> given[0] >> given[1] >> given[2] >> given[3])
            for (int i = 0; i < 4; ++i)
                box[i] = given[i];
        out = Paths(nav, cell, link, end, maxLength, box);
    } else if (what == "atnode") {
        uint32_t cell = 0;
        int32_t node = 0;
        in >> cell >> node;
        LinkRef listed[10];
        int32_t n = 0;
        // A failed listing is answered with 0, as for a node without links.
        if (GetLinksAtNode(int32_t(cell), int16_t(node), 10, &n, listed) != 0) n = 0;
        Append(&out, "%d", n);
        for (int32_t i = 0; i < n; ++i)
            Append(&out, " %u %u", listed[i].cell, unsigned(listed[i].link));
        out += "\n";
    } else if (what == "link") {
        uint32_t cell = 0, link = 0;
        in >> cell >> link;
        PositionLinkRecord r;
        LinkPoint points[LINK_SHAPE_POINTS];
        // Goes in as the room in points and comes back as the number read, which is printed and
        // bounds the loop below.
        int32_t count = LINK_SHAPE_POINTS;
        const int32_t rc = ReadLinkForPositioning(int16_t(link), cell, &r, 0, points, &count);
        if (rc != 0) {
            Append(&out, "%d\n", rc);
        } else {
            Append(&out, "0 %d %d %u %d", r.startNode, r.endNode, LinkDirectionCode(r.attributes),
                   count);
            for (int32_t i = 0; i < count; ++i)
                Append(&out, " %d %d", points[i].x, points[i].y);
            out += "\n";
        }
    } else {
        // An unknown word still gets a line, so that a caller waiting for a reply to each request
        // does not hang.
        out = "?\n";
    }
    return out;
}

} // namespace matchkit
