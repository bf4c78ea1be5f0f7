/*
 * Builds simulated drives over map links and runs single matching rounds. A path search yields a
 * chain of links with their senses; ChainVertices joins the shapes into one line whose vertices
 * remember their link, and the polyline, bend and drive functions walk that line, so a chain that
 * does not join up leaves them all empty. Distances along the line are in metres through the
 * scales in DriveOptions, so calls whose results are combined need the same scales. MatchRoundAt
 * stands apart and works in the caller's positioning context.
 */
#include "tools/matchprobe/match_kit.h"

#include "core/navcontext.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "locate/match/continuity_paths.h"
#include "locate/match/match_choice.h"
#include "locate/match/match_round.h"
#include "mapdb/road_topology.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <queue>

namespace matchkit {

namespace {

using Point = std::pair<int32_t, int32_t>;

struct Node {
    uint32_t cell;
    int16_t node;
};

// Takes the point from a link that has the node at one of its ends. Links of other cells are
// passed over, because node numbers belong to a cell and the same number elsewhere can be another
// node. On false *p is untouched.
bool PointOfNode(uint32_t cell, int16_t node, Point* p) {
    LinkRef listed[16];
    int32_t n = 0;
    if (GetLinksAtNode(int32_t(cell), node, 16, &n, listed) != 0) return false;
    for (int32_t i = 0; i < n; ++i) {
        if (listed[i].cell != cell) continue;
        LinkPoint a, b;
        int16_t s = 0, e = 0;
        if (ReadLinkEnds(int16_t(listed[i].link), cell, nullptr, &s, &e, &a, &b) != 0) continue;
        if (s == node)
            *p = {a.x, a.y};
        else if (e == node)
            *p = {b.x, b.y};
        else
            continue;
        return true;
    }
    return false;
}

double Length(const std::vector<LinkPoint>& pts) {
    return PathPointsLength(pts.data(), int32_t(pts.size()));
}

std::vector<LinkPoint> Shape(uint32_t cell, uint16_t link) {
    std::vector<LinkPoint> pts(LINK_SHAPE_POINTS);
    pts.resize(size_t(ReadLinkShape(int16_t(link), cell, pts.data(), LINK_SHAPE_POINTS)));
    return pts;
}

// The chain's vertices, each with the chain index of the link whose segment starts there.
struct ChainVertex {
    double x, y;
    size_t link;
};

// Two links of 3 and 2 points give 4 vertices with links 0, 0, 1, 1. A non-empty result has at
// least two vertices, which callers rely on when they read line[seg + 1].
std::vector<ChainVertex> ChainVertices(const std::vector<DriveLink>& chain) {
    std::vector<ChainVertex> line;
    for (size_t k = 0; k < chain.size(); ++k) {
        std::vector<LinkPoint> pts = Shape(chain[k].cell, chain[k].link);
        if (pts.size() < 2) return {};
        if (chain[k].along == 0) std::reverse(pts.begin(), pts.end());
        if (!line.empty() && (line.back().x != pts.front().x || line.back().y != pts.front().y))
            return {};
        if (!line.empty()) line.pop_back();
        for (const LinkPoint& p : pts)
            line.push_back(ChainVertex{double(p.x), double(p.y), k});
    }
    if (!line.empty()) line.back().link = chain.size() - 1;
    return line;
}

} // namespace

bool ShortestDrivablePath(uint32_t fromCell, int16_t fromNode, uint32_t toCell, int16_t toNode,
                          std::vector<DriveLink>* path, int32_t maxNodes) {
    path->clear();
    Point to;
    if (!PointOfNode(toCell, toNode, &to)) return false;
    return ShortestDrivablePathTo(fromCell, fromNode, to.first, to.second, nullptr, path, maxNodes);
}

// Dijkstra's search over points with link length as the cost: best holds the shortest distance so
// far, via the link and point it came by, where a cell and node to list links with. A start on the
// destination succeeds with an empty path.
bool ShortestDrivablePathTo(uint32_t fromCell, int16_t fromNode, int32_t toX, int32_t toY,
                            const std::function<bool(const DriveLink&)>& allowed,
                            std::vector<DriveLink>* path, int32_t maxNodes) {
    path->clear();
    Point from;
    const Point to{toX, toY};
    if (!PointOfNode(fromCell, fromNode, &from)) return false;
    // Nodes by their point: a node on a cell border is one place in two cells.
    struct Via {
        Point previous;
        DriveLink link;
    };
    std::map<Point, double> best;
    std::map<Point, Via> via;
    std::map<Point, Node> where;
    using Item = std::pair<double, Point>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> open;
    best[from] = 0;
    where[from] = Node{fromCell, fromNode};
    open.push({0, from});
    int32_t settled = 0;
    while (!open.empty() && settled < maxNodes) {
        auto [d, p] = open.top();
        open.pop();
        // A point is queued again whenever a shorter way to it turns up, so an entry longer than
        // best is stale and must not count toward maxNodes.
        if (d > best[p]) continue;
        ++settled;
        if (p == to) break;
        const Node at = where[p];
        LinkRef listed[100];
        int32_t n = 0;
        if (GetLinksAtNode(int32_t(at.cell), at.node, 100, &n, listed) != 0) continue;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t attributes = 0;
            int16_t s = 0, e = 0;
            LinkPoint a, b;
            if (ReadLinkEnds(int16_t(listed[i].link), listed[i].cell, &attributes, &s, &e, &a,
                             &b) != 0)
                continue;
            uint32_t code = LinkDirectionCode(attributes);
            // Code 0 can be driven both ways here, 1 only along the digitised direction, 2 only
            // against it and 3 not at all.
            if (code == 3) continue;
            DriveLink link{listed[i].cell, listed[i].link, 1};
            Point next;
            Node nextNode{listed[i].cell, 0};
            // The near end is told by coordinates, since the link may lie in another cell than at
            // and number the node differently. nextNode pairs the far end's number with the link's
            // own cell, where it is valid.
            if (Point{a.x, a.y} == p && code != 2) {
                next = {b.x, b.y};
                nextNode.node = e;
            } else if (Point{b.x, b.y} == p && code != 1) {
                next = {a.x, a.y};
                nextNode.node = s;
                link.along = 0;
            } else {
                continue;
            }
            if (allowed && !allowed(link)) continue;
            double nd = d + Length(Shape(link.cell, link.link));
            auto it = best.find(next);
            if (it != best.end() && it->second <= nd) continue;
            best[next] = nd;
            via[next] = Via{p, link};
            where[next] = nextNode;
            open.push({nd, next});
        }
    }
    if (best.find(to) == best.end()) return false;
    // The start never gets an entry in via, as nothing beats its distance of 0, so the walk back
    // ends there.
    for (Point p = to; p != from; p = via[p].previous)
        path->push_back(via[p].link);
    std::reverse(path->begin(), path->end());
    return true;
}

bool TwoWayNodeNear(int32_t x, int32_t y, uint32_t* cell, int16_t* node) {
    LinkRef near[50];
    int32_t n = 0;
    if (FindLinksNearPoint(x, y, 3000, 50, &n, near) != 0) return false;
    for (int32_t i = 0; i < n; ++i) {
        PositionLinkRecord r;
        if (near[i].code == 0 &&
            ReadLinkForPositioning(int16_t(near[i].link), near[i].cell, &r, 0, nullptr, nullptr) ==
                0 &&
            r.startNode > 0) {
            *cell = near[i].cell;
            *node = r.startNode;
            return true;
        }
    }
    return false;
}

bool DrivePathNorthOf(int32_t x, int32_t y, std::vector<DriveLink>* path, int16_t* fromNode) {
    path->clear();
    uint32_t fromCell = 0, toCell = 0;
    int16_t toNode = 0;
    if (!TwoWayNodeNear(x, y, &fromCell, fromNode)) return false;
    // Tries a grid of 8 columns and 5 rows until a path has 5 links. For k = 13, column 5 and row
    // 1, the point is (x + 10000, y + 68000). Each search clears path first, so tries do not pile
    // up.
    for (int32_t k = 0; k < 40 && path->size() < 5; ++k)
        if (TwoWayNodeNear(x - 20000 + 6000 * (k % 8), y + 60000 + 8000 * (k / 8), &toCell,
                           &toNode))
            ShortestDrivablePath(fromCell, *fromNode, toCell, toNode, path);
    return path->size() >= 5;
}

std::vector<LinkPoint> ChainPolyline(const std::vector<DriveLink>& chain) {
    std::vector<LinkPoint> line;
    for (const ChainVertex& v : ChainVertices(chain))
        line.push_back(LinkPoint{int32_t(v.x), int32_t(v.y)});
    return line;
}

namespace {

// With a car's limits, each moving fix heads the way the car moves from the fix before to the
// one after it.
std::vector<DriveFixTruth> Moving(const DriveOptions& o, std::vector<DriveFixTruth> fixes) {
    if (o.lateralMetresPerSecond2 <= 0) return fixes;
    const std::vector<DriveFixTruth> at = fixes;
    for (size_t i = 1; i + 1 < at.size(); ++i) {
        const double dx = (at[i + 1].x - at[i - 1].x) / o.unitsPerMetreX;
        const double dy = (at[i + 1].y - at[i - 1].y) / o.unitsPerMetreY;
        if (std::hypot(dx, dy) < 1.0) continue;
        const double h = std::atan2(dy, dx) * 180 / M_PI;
        fixes[i].heading = int32_t(std::lround(h < 0 ? h + 360 : h)) % 360;
    }
    return fixes;
}

} // namespace

// Each pass writes the fix where the car is, picks the speed for the next second from the bends
// and stops ahead, then moves the car on. The drive ends as soon as a step reaches the last
// vertex, so no fix is written there; the guard ends a drive whose speed stays at 0.
std::vector<DriveFixTruth> DriveAlongLinks(const std::vector<DriveLink>& chain,
                                           const DriveOptions& o) {
    const std::vector<ChainVertex> line = ChainVertices(chain);
    if (line.size() < 2) return {};
    auto metres = [&](double dx, double dy) {
        return std::hypot(dx / o.unitsPerMetreX, dy / o.unitsPerMetreY);
    };
    auto turnAt = [&](size_t i) { // degrees the line turns at vertex i
        if (i == 0 || i + 1 >= line.size()) return 0.0;
        double h1 = std::atan2(line[i].y - line[i - 1].y, line[i].x - line[i - 1].x);
        double h2 = std::atan2(line[i + 1].y - line[i].y, line[i + 1].x - line[i].x);
        double d = std::fabs(h2 - h1) * 180 / M_PI;
        return d > 180 ? 360 - d : d;
    };
    std::vector<DriveFixTruth> fixes;
    size_t seg = 0;
    double along = 0; // metres into segment seg
    int32_t stopLeft = 0;
    size_t stoppedAt = 0;
    double speed = 0;
    for (int32_t guard = 0; guard < 100000; ++guard) {
        const ChainVertex& a = line[seg];
        const ChainVertex& b = line[seg + 1];
        double segLen = metres(b.x - a.x, b.y - a.y);
        double t = segLen > 0 ? along / segLen : 0;
        DriveFixTruth f{};
        f.x = int32_t(std::lround(a.x + t * (b.x - a.x)));
        f.y = int32_t(std::lround(a.y + t * (b.y - a.y)));
        // On the ground, as a receiver's course gives it: a metre is not as many map units
        // north as east.
        double h =
            std::atan2((b.y - a.y) / o.unitsPerMetreY, (b.x - a.x) / o.unitsPerMetreX) * 180 / M_PI;
        f.heading = int32_t(std::lround(h < 0 ? h + 360 : h)) % 360;
        f.speedKmh = stopLeft > 0 ? 0 : speed;
        f.cell = chain[a.link].cell;
        f.link = chain[a.link].link;
        f.along = chain[a.link].along;
        fixes.push_back(f);
        // With stopSeconds 3 a stop gives four fixes at speed 0 on the same point: three from here
        // and the one the car pulls away from.
        if (stopLeft > 0) {
            --stopLeft;
            continue;
        }
        // The speed for the next second: slower toward a turn ahead within 30 m; braking, in
        // time for a turn or a stop farther ahead.
        double target = o.cruiseKmh;
        double ahead = segLen - along;
        // Braking from cruise to a stand takes v^2 / (7.2 a) metres, 7.2 being 2 x 3.6 for km/h.
        // At 50 km/h and 10 km/h a second that is 34.7 m, so the car looks 64.7 m ahead; a shorter
        // reach could see a stop too late.
        const double reach = o.brakeKmhPerSecond > 0
                                 ? 30 + o.cruiseKmh * o.cruiseKmh / (7.2 * o.brakeKmhPerSecond)
                                 : 30;
        for (size_t i = seg + 1; i + 1 < line.size() && ahead < reach; ++i) {
            double turn = turnAt(i);
            // With cruiseKmh 50 and turnKmh 15, a turn of 30 degrees allows 50 - 35 x 0.5 = 32.5
            // km/h and one under 10 degrees costs nothing.
            double at = turn >= 10
                            ? o.cruiseKmh - (o.cruiseKmh - o.turnKmh) * std::min(1.0, turn / 60.0)
                            : o.cruiseKmh;
            if (o.lateralMetresPerSecond2 > 0 && turn > 0) {
                // The bend rounds the corner over at most 10 m of the shorter segment beside it.
                const double arc =
                    std::min({10.0, metres(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y),
                              metres(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y)});
                // Arc over angle in radians: a right angle between long segments gives 10 / 1.571
                // = 6.4 m, which at 2 m/s² allows 3.6 x sqrt(12.7) = 12.8 km/h. The floor of 1 m
                // keeps a tiny segment from stalling the car.
                const double radius = std::max(arc, 1.0) / (turn * M_PI / 180.0);
                at = std::min(at, 3.6 * std::sqrt(o.lateralMetresPerSecond2 * radius));
            }
            const size_t link = line[i].link;
            if (o.brakeKmhPerSecond > 0) {
                // This must stay the same test as the one that makes the stop further down, or the
                // car would brake for nothing or reach a stop at speed.
                if (o.stopEveryLinks > 0 && link != stoppedAt &&
                    link % size_t(o.stopEveryLinks) == 0 && line[i - 1].link != link)
                    at = 0;
                // v^2 = at^2 + 2 a d, in km/h and metres (a in km/h a second).
                at = std::sqrt(at * at + 7.2 * o.brakeKmhPerSecond * ahead);
            }
            // The strictest point in reach decides; a stop 20 m off with braking of 9 km/h a
            // second allows sqrt(7.2 x 9 x 20) = 36 km/h now.
            target = std::min(target, at);
            ahead += metres(line[i + 1].x - line[i].x, line[i + 1].y - line[i].y);
        }
        if (o.brakeKmhPerSecond > 0) target = std::max(target, speed - o.brakeKmhPerSecond);
        speed = speed < target ? std::min(target, speed + 10) : target;
        double step = speed / 3.6;
        // A second's distance can span several segments and is used up one by one. A stop drops
        // what is left, which puts the car exactly on the vertex.
        while (step > 0) {
            double left =
                metres(line[seg + 1].x - line[seg].x, line[seg + 1].y - line[seg].y) - along;
            if (step < left) {
                along += step;
                break;
            }
            step -= left;
            along = 0;
            if (++seg + 1 >= line.size()) return Moving(o, fixes);
            size_t link = line[seg].link;
            if (o.stopEveryLinks > 0 && link != stoppedAt && link % size_t(o.stopEveryLinks) == 0 &&
                line[seg - 1].link != link) {
                stoppedAt = link;
                stopLeft = o.stopSeconds;
                speed = 0;
                break;
            }
        }
    }
    return Moving(o, fixes);
}

// Gives an entry for each vertex, straight ones included. The metres add up as in DriveFixesAlong,
// so with the same options a bend's metres passed there land on its vertex.
std::vector<ChainBend> ChainBends(const std::vector<DriveLink>& chain, const DriveOptions& o) {
    const std::vector<ChainVertex> line = ChainVertices(chain);
    std::vector<ChainBend> bends;
    double metres = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        if (i > 0)
            metres += std::hypot((line[i].x - line[i - 1].x) / o.unitsPerMetreX,
                                 (line[i].y - line[i - 1].y) / o.unitsPerMetreY);
        double turn = 0;
        if (i > 0 && i + 1 < line.size()) {
            const double h1 = std::atan2(line[i].y - line[i - 1].y, line[i].x - line[i - 1].x);
            const double h2 = std::atan2(line[i + 1].y - line[i].y, line[i + 1].x - line[i].x);
            turn = std::fabs(h2 - h1) * 180 / M_PI;
            if (turn > 180) turn = 360 - turn;
        }
        bends.push_back(ChainBend{metres, turn, line[i].link});
    }
    return bends.size() >= 2 ? bends : std::vector<ChainBend>{};
}

// metres must not decrease from entry to entry: seg and start only move forward, and a value below
// start is held at the current segment's first vertex. Lists of unequal length give no fixes.
std::vector<DriveFixTruth> DriveFixesAlong(const std::vector<DriveLink>& chain,
                                           const std::vector<double>& metres,
                                           const std::vector<double>& kmh, const DriveOptions& o) {
    const std::vector<ChainVertex> line = ChainVertices(chain);
    if (line.size() < 2 || kmh.size() != metres.size()) return {};
    std::vector<DriveFixTruth> fixes;
    size_t seg = 0;
    double start = 0; // metres from the chain's start to vertex seg
    for (size_t i = 0; i < metres.size(); ++i) {
        double segLen = 0;
        for (;;) {
            const ChainVertex &a = line[seg], &b = line[seg + 1];
            segLen = std::hypot((b.x - a.x) / o.unitsPerMetreX, (b.y - a.y) / o.unitsPerMetreY);
            // With segments of 10 and 20 m, a distance of 10 moves on to the second segment and 12
            // lies a tenth into it. The last segment is not left, so 40 is clamped to the chain's
            // end.
            if (metres[i] < start + segLen || seg + 2 >= line.size()) break;
            start += segLen;
            ++seg;
        }
        const ChainVertex &a = line[seg], &b = line[seg + 1];
        const double t = segLen > 0 ? std::clamp((metres[i] - start) / segLen, 0.0, 1.0) : 0.0;
        DriveFixTruth f{};
        f.x = int32_t(std::lround(a.x + t * (b.x - a.x)));
        f.y = int32_t(std::lround(a.y + t * (b.y - a.y)));
        const double h =
            std::atan2((b.y - a.y) / o.unitsPerMetreY, (b.x - a.x) / o.unitsPerMetreX) * 180 / M_PI;
        f.heading = int32_t(std::lround(h < 0 ? h + 360 : h)) % 360;
        f.speedKmh = kmh[i];
        f.cell = chain[a.link].cell;
        f.link = chain[a.link].link;
        f.along = chain[a.link].along;
        fixes.push_back(f);
    }
    return fixes;
}

// Leaves the pieces and results in the positioning context for the caller to read. The links are
// found first because pieces refer to nearLinks by slot, and the choice is made while the step's
// cells are still held.
int32_t MatchRoundAt(NavContext* nav, int32_t x, int32_t y, int32_t heading, int32_t state) {
    PositioningContext* ctx = nav->positioning;
    ctx->stepX = x;
    ctx->stepY = y;
    ctx->stepHeading = heading;
    ctx->matchState = state;
    SetUnitsPerMetre(nav, x, y);
    // As a positioning step runs a round: its cells held until the round's end.
    BeginStepCells();
    int32_t r = ctx->searchRadius;
    if (FindLinksNearPoint(x, y, r, NEAR_LINK_SLOTS, &ctx->nearLinkCount, ctx->nearLinks) != 0)
        ctx->nearLinkCount = 0;
    for (int32_t i = 0; i < ctx->nearLinkCount; ++i)
        ctx->nearLinks[i].direction = 0;
    CollectLinkPieces(nav, x - r, y - r, x + r, y + r);
    MatchRound(nav);
    const int32_t chosen = ChooseMatchResult(nav);
    EndStepCells();
    return chosen;
}

} // namespace matchkit
