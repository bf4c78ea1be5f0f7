// make_drive_table CARD OUTDIR [NAME...]: the drive table on a card's map, each drive as the
// replay file a GPS port plays (OUTDIR/NAME.nmea) and its truth (OUTDIR/NAME.truth, see
// drive_eval.h): kit drives along the card's links through Vaduz, Schaan and Triesen, one fix
// a second with position, course and speed noise. The car brakes at 3 m/s² in time for turns and
// stops. The position error drifts as a receiver's does (each second keeps e^(-1/60) of the last
// one's, at the drive's spread), except where a new error every fix is asked for.
//   town0, town5, town10, town15
//                           some 16 minutes through both towns exactly, at 5, 10 and 15 m
//   town10white             the town drive with a new 10 m error every fix
//   clockhour, clockmidnight the town drive at 10 m across an hour change and across midnight
//   outages                 the town drive at 10 m with gaps of 10, 20 and 30 s, each once
//                           silent and once as status V
//   stop                    the town drive at 10 m standing 60 s at a junction: positions at
//                           5 to 15 m, 0 to 3 km/h, any course
//   uturn                   along the town drive's first two-way links at 10 m, turning back
//                           at the end of the last and driving back the way it came
//   parallel                at 10 m along the link of the card's closest pair of roads running
//                           side by side (15 to 40 m apart, within 10 degrees, the longest
//                           stretch, 300 m or more, of two links that share no node); its line
//                           gives the pair, how far apart and over how long
//   white3, white5          the town drive's first 500 fixes, and its fixes from the 480th on,
//                           with a new 3 m and 5 m error every fix
//   slowtown                the town drive's first 700 fixes at 26 km/h (turns at 12),
//                           braking at 2 m/s², 12 s stops at every third link end; 5 m drifting
//                           with a 20 s time constant and 2 m white
//   outageturn              the town drive (5 m drifting over 20 s, 2 m white) with a 20 s
//                           silent gap over a turn and a 12 s gap of status V over a later one
//   canyon                  the town drive's fixes 200 to 559 at 5 m drifting over 20 s and
//                           2 m white, with an urban-canyon minute (another 20 m drifting over
//                           10 s, 6 m white, 5 satellites) and two fixes thrown 50 m aside
//   hills                   11 km on roads no other drive takes: up the winding hillside east
//                           of Vaduz, down to Triesen and back north, at 40 km/h with a 10 s
//                           stop at every fifth link end; 5 m drifting over 20 s and 2 m white,
//                           a canyon minute as above, two fixes thrown 50 m aside and a 20 s
//                           silent gap
//   north15                 some 20 minutes on roads no other drive takes, north of Schaan: out
//                           to Nendeln, across to Eschen and back south, at 15 m as town15
//   farnorth15              some 23 minutes on roads no other drive takes, beyond Eschen to the
//                           card's northern edge, west and back east, past three stretches with
//                           a road 11 to 38 m beside the driven one, at 15 m as town15 (its own
//                           seed, as every drive's, from its name)
//   route=FILE              at 10 m along a planned route, FILE its link records in driving
//                           order ("CELL LINK ALONG LEVEL X Y" a line: ALONG 1 in the digitised
//                           direction, X Y the node it ends at), from its second record on the
//                           card's links (an upper-level record stands for the links whose
//                           counterpart it is) to the end of its last but one record: the car
//                           leaves it at the first junction past a quarter of it onto a two-way
//                           road, turns back once 250 m or more away from the route and joins it
//                           again where it left; its line tells where
//   bends                   some 34 minutes through seven places of the towns (hunt drive 346
//                           below, its corners taken as the table's drives take them) with a
//                           7 m error drifting over 35 s and 2.7 m white: bends where the course
//                           turns past the turn test's tolerance fix after fix
//   pullaway                the town drive (5 m drifting over 20 s, 2 m white) standing 20 s 15 m
//                           before each of its first seven turns onto a crossing road (the
//                           receiver wandering as on the stop drive), moving off at 1.4 m/s²
//                           with the second fix after it thrown 50 m aside, and on through the
//                           turn; it ends 40 s after the last stand
//   hunt=FIRST,COUNT        COUNT drives more, huntFIRST.. on: each from its own seed through
//                           four to seven places picked at random in and between the towns, at
//                           25 to 55 km/h, a receiver of 3 to 15 m drifting over 10 to 60 s or
//                           white, sometimes with a canyon minute or a fix thrown aside; the car
//                           within a car's limits (3 m/s² through bends, its course the way it
//                           moves); to look for what the table does not show (silences, jumps)
// Without names, every drive of the table (not the route or hunt drives). Prints per drive "NAME
// fixes links junctions".
#include "core/navcontext.h"
#include "locate/engine/positioning.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/road_links.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_topology.h"
#include "tools/gpskit/drive.h"
#include "tools/matchprobe/positioning_card.h"
#include "tools/matchprobe/drive_eval.h"
#include "tools/matchprobe/match_kit.h"
#include "tools/probekit/probe_card.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr double METRES_PER_DEGREE = 111319.49079327357;
// Vaduz, the sample card's default position, and places the town drive passes through.
constexpr int32_t VADUZ_X = 419475240;
constexpr int32_t VADUZ_Y = 169707600;

struct Waypoint {
    int32_t dx, dy; // from Vaduz
};

struct Gap {
    int32_t from, seconds;
    bool silent;
};

// TOWN_SLOW: the town drive at 20 to 30 km/h with a stop at every third link end;
// TOWN_TURN_GAPS: the town drive with its gaps laid over turns.
// HILLS: roads no other drive takes, from Vaduz up the hillside and south through Triesen.
// NORTH, FAR_NORTH: roads no other drive takes, north of Schaan and beyond Eschen.
// PULL_AWAY: the town drive with stops before its turns onto crossing roads.
enum DriveShape {
    TOWN,
    STOP,
    UTURN,
    PARALLEL,
    TOWN_SLOW,
    TOWN_TURN_GAPS,
    HILLS,
    NORTH,
    FAR_NORTH,
    PULL_AWAY
};

// A stretch of fixes where the receiver is worse: its own drifting error on top.
struct Canyon {
    int32_t from = 0, seconds = 0;
    double driftMetres = 0, driftSeconds = 10, whiteMetres = 0;
    int32_t satellites = 5;
};

struct TableDrive {
    const char* name;
    DriveShape shape;
    double sigmaMetres;
    int year, month, day, hour, minute, second;
    std::vector<Gap> gaps;
    // The receiver's error drifts with this time constant, seconds (0: a new error every fix).
    double driftSeconds = 60;
    // A white error on top of the drifting one, metres.
    double whiteMetres = 0;
    // The fixes of the drive: from this one of its shape's, this many (0: to its end).
    int32_t from = 0, count = 0;
    Canyon canyon = {};
    // Fixes whose position is thrown 50 m aside.
    std::vector<int32_t> outliers = {};
    // The name the receiver's errors are drawn from, when not the drive's own.
    const char* noiseName = nullptr;
};

const std::vector<TableDrive>& Table() {
    // clang-format off
    static const std::vector<TableDrive> table = {
        {"town0", TOWN, 0, 2026, 6, 9, 10, 0, 0, {}},
        {"town5", TOWN, 5, 2026, 6, 9, 10, 0, 0, {}},
        {"town10", TOWN, 10, 2026, 6, 9, 10, 0, 0, {}},
        {"town15", TOWN, 15, 2026, 6, 9, 10, 0, 0, {}},
        {"town10white", TOWN, 10, 2026, 6, 9, 10, 0, 0, {}, 0},
        {"clockhour", TOWN, 10, 2026, 6, 9, 10, 52, 0, {}},
        {"clockmidnight", TOWN, 10, 2026, 12, 31, 23, 52, 0, {}},
        {"outages", TOWN, 10, 2026, 6, 9, 14, 0, 0,
         {{90, 10, true}, {200, 20, true}, {330, 30, true}, {480, 10, false}, {590, 20, false},
          {720, 30, false}}},
        {"stop", STOP, 10, 2026, 6, 9, 16, 0, 0, {}},
        {"uturn", UTURN, 10, 2026, 6, 9, 17, 0, 0, {}},
        {"parallel", PARALLEL, 10, 2026, 6, 9, 18, 0, 0, {}},
        {"white3", TOWN, 3, 2026, 6, 9, 8, 0, 0, {}, 0, 0, 0, 500},
        {"white5", TOWN, 5, 2026, 6, 9, 8, 30, 0, {}, 0, 0, 480},
        {"slowtown", TOWN_SLOW, 5, 2026, 6, 9, 7, 0, 0, {}, 20, 2, 0, 700},
        {"outageturn", TOWN_TURN_GAPS, 5, 2026, 6, 9, 6, 0, 0,
         {{0, 20, true}, {0, 12, false}}, 20, 2},
        {"canyon", TOWN, 5, 2026, 6, 9, 5, 0, 0, {}, 20, 2, 200, 360,
         {120, 60, 20, 10, 6, 5}, {60, 250}},
        {"hills", HILLS, 5, 2026, 6, 9, 4, 0, 0, {{300, 20, true}}, 20, 2, 0, 0,
         {150, 60, 20, 10, 6, 5}, {80, 420}},
        {"north15", NORTH, 15, 2026, 6, 9, 3, 0, 0, {}},
        {"farnorth15", FAR_NORTH, 15, 2026, 6, 9, 2, 0, 0, {}},
        {"pullaway", PULL_AWAY, 5, 2026, 6, 9, 1, 0, 0, {}, 20, 2},
    };
    // clang-format on
    return table;
}

// The town drive: legs between nodes near the waypoints, shortest drivable paths joined.
// The pair of links running side by side over the longest stretch around both towns: points
// every 10 m along every link, each with its nearest point of another link that shares no node
// with it; a point counts when that one lies 15 to 40 m away within 10 degrees.
struct ParallelPair {
    matchkit::DriveLink road, other;
    double besideMetres = 0, spacingMetres = 0;
};

bool FindParallelPair(ParallelPair* best) {
    constexpr double UX = 47.0, UY = 32.0; // map units per metre at the towns' latitude
    struct Link {
        uint32_t cell;
        uint16_t link;
        int16_t startNode, endNode;
        uint32_t code;
    };
    struct Sample {
        double x, y, heading; // metres, degrees
        int32_t link;
    };
    std::set<std::pair<uint32_t, uint16_t>> seen;
    for (int32_t dy = -60000; dy <= 200000; dy += 4000)
        for (int32_t dx = -120000; dx <= 80000; dx += 4000) {
            LinkRef near[100];
            int32_t n = 0;
            if (FindLinksNearPoint(VADUZ_X + dx, VADUZ_Y + dy, 2000, 100, &n, near) != 0) continue;
            for (int32_t i = 0; i < n && i < 100; ++i)
                seen.insert({near[i].cell, near[i].link});
        }
    std::vector<Link> links;
    std::vector<Sample> samples;
    for (const auto& [cell, link] : seen) {
        PositionLinkRecord r;
        LinkPoint shape[LINK_SHAPE_POINTS];
        int32_t count = LINK_SHAPE_POINTS;
        if (ReadLinkForPositioning(int16_t(link), cell, &r, 0, shape, &count) != 0 || count < 2 ||
            LinkDirectionCode(r.attributes) == 3)
            continue;
        const int32_t id = int32_t(links.size());
        links.push_back(Link{cell, link, r.startNode, r.endNode, LinkDirectionCode(r.attributes)});
        for (int32_t i = 0; i + 1 < count; ++i) {
            const double dx = (shape[i + 1].x - shape[i].x) / UX;
            const double dy = (shape[i + 1].y - shape[i].y) / UY;
            const double length = std::hypot(dx, dy);
            const double heading = std::atan2(dy, dx) * 180.0 / M_PI;
            for (double t = 0; t < length; t += 10.0)
                samples.push_back(Sample{shape[i].x / UX + dx * t / length,
                                         shape[i].y / UY + dy * t / length, heading, id});
        }
    }
    auto key = [](double x, double y) { return std::pair<long, long>{long(x / 50), long(y / 50)}; };
    std::map<std::pair<long, long>, std::vector<int32_t>> grid;
    for (int32_t i = 0; i < int32_t(samples.size()); ++i)
        grid[key(samples[i].x, samples[i].y)].push_back(i);
    auto joined = [&](const Link& a, const Link& b) {
        return a.cell == b.cell && (a.startNode == b.startNode || a.startNode == b.endNode ||
                                    a.endNode == b.startNode || a.endNode == b.endNode);
    };
    std::map<std::pair<int32_t, int32_t>, std::pair<int32_t, double>> beside;
    for (const Sample& a : samples) {
        const auto [gx, gy] = key(a.x, a.y);
        int32_t nearest = -1;
        double d = 0.0;
        for (long x = gx - 1; x <= gx + 1; ++x)
            for (long y = gy - 1; y <= gy + 1; ++y) {
                auto it = grid.find({x, y});
                if (it == grid.end()) continue;
                for (int32_t j : it->second) {
                    const Sample& b = samples[size_t(j)];
                    const double e = std::hypot(a.x - b.x, a.y - b.y);
                    if (b.link == a.link || (nearest >= 0 && e >= d)) continue;
                    nearest = j;
                    d = e;
                }
            }
        if (nearest < 0 || d < 15.0 || d > 40.0) continue;
        const Sample& b = samples[size_t(nearest)];
        double turn = std::fmod(std::fabs(a.heading - b.heading), 180.0);
        if (turn > 90.0) turn = 180.0 - turn;
        if (turn > 10.0 || joined(links[size_t(a.link)], links[size_t(b.link)])) continue;
        auto& run = beside[{a.link, b.link}];
        ++run.first;
        run.second += d;
    }
    bool found = false;
    for (const auto& [pair, run] : beside) {
        const double metres = run.first * 10.0;
        if (metres < 300.0 || (found && metres <= best->besideMetres)) continue;
        found = true;
        const Link &a = links[size_t(pair.first)], &b = links[size_t(pair.second)];
        auto sense = [](uint32_t code) { return uint8_t(code == 2 ? 0 : 1); };
        *best = ParallelPair{matchkit::DriveLink{a.cell, a.link, sense(a.code)},
                             matchkit::DriveLink{b.cell, b.link, sense(b.code)}, metres,
                             run.second / run.first};
    }
    return found;
}

bool WaypointChain(const std::vector<Waypoint>& points, std::vector<matchkit::DriveLink>* chain) {
    chain->clear();
    uint32_t cell = 0;
    int16_t node = 0;
    if (!matchkit::TwoWayNodeNear(VADUZ_X + points[0].dx, VADUZ_Y + points[0].dy, &cell, &node))
        return false;
    for (size_t i = 1; i < points.size(); ++i) {
        // The first node around the waypoint that a drivable path reaches (not every road is
        // joined to the rest).
        uint32_t toCell = 0;
        int16_t toNode = 0;
        std::vector<matchkit::DriveLink> leg;
        for (int32_t k = 0; k < 49 && leg.empty(); ++k) {
            const int32_t x = VADUZ_X + points[i].dx + 4000 * (k % 7 - 3);
            const int32_t y = VADUZ_Y + points[i].dy + 4000 * (k / 7 - 3);
            if (matchkit::TwoWayNodeNear(x, y, &toCell, &toNode))
                matchkit::ShortestDrivablePath(cell, node, toCell, toNode, &leg);
        }
        if (leg.empty()) {
            std::fprintf(stderr, "make_drive_table: no path to waypoint %zu\n", i);
            return false;
        }
        // A leg that begins by turning back on the last links of the one before drops them
        // from both: the town drive turns at junctions, never back on its road.
        while (!chain->empty() && !leg.empty() && chain->back().cell == leg.front().cell &&
               chain->back().link == leg.front().link) {
            chain->pop_back();
            leg.erase(leg.begin());
        }
        chain->insert(chain->end(), leg.begin(), leg.end());
        cell = toCell;
        node = toNode;
    }
    return !chain->empty();
}

bool TownChain(std::vector<matchkit::DriveLink>* chain) {
    return WaypointChain({{0, 0},
                          {-12000, 70000},
                          {-24000, 140000},
                          {-2000, 110000},
                          {6000, 60000},
                          {9000, 15000},
                          {10000, -60000}},
                         chain);
}

// Up the hillside east of Vaduz towards Triesenberg, down to Triesen and back north.
bool HillsChain(std::vector<matchkit::DriveLink>* chain) {
    return WaypointChain(
        {{0, 0}, {40000, -30000}, {79000, -83000}, {20000, -100000}, {-10000, -40000}}, chain);
}

// North of Schaan: out to Nendeln, across to Eschen and back south.
bool NorthChain(std::vector<matchkit::DriveLink>* chain) {
    return WaypointChain(
        {{-30000, 150000}, {79000, 205000}, {4000, 252000}, {-30000, 228000}, {-30000, 160000}},
        chain);
}

// Beyond Eschen: north to the card's edge, west, and back east.
bool FarNorthChain(std::vector<matchkit::DriveLink>* chain) {
    return WaypointChain({{50000, 290000},
                          {60000, 360000},
                          {-10000, 330000},
                          {-67000, 252000},
                          {-66000, 260000},
                          {-62000, 278000},
                          {-30000, 300000},
                          {98000, 269000},
                          {90000, 262000}},
                         chain);
}

double Wrap360(double d) {
    d = std::fmod(d, 360.0);
    return d < 0 ? d + 360.0 : d;
}

bool Inside(const std::vector<Gap>& gaps, int32_t t, bool* silent) {
    for (const Gap& g : gaps)
        if (t >= g.from && t < g.from + g.seconds) {
            *silent = g.silent;
            return true;
        }
    return false;
}

// Each gap laid over a turn of the drive (its link changes and its heading turns by 60 degrees or
// more within 4 fixes on each side), the turn in its middle: the first a minute into the drive,
// each next 90 fixes or more after the gap before; the drive ends 90 fixes after the last gap.
// false when the drive has too few such turns.
bool GapsOverTurns(std::vector<Gap>* gaps, std::vector<matchkit::DriveFixTruth>* truth,
                   std::vector<bool>* marks) {
    const std::vector<matchkit::DriveFixTruth>& t = *truth;
    size_t i = 60;
    for (Gap& g : *gaps) {
        for (; i + 4 < t.size(); ++i) {
            if (t[i].link == t[i - 1].link && t[i].cell == t[i - 1].cell) continue;
            double turn = std::fabs(double(t[i + 4].heading - t[i - 4].heading));
            turn = std::fmod(turn, 360.0);
            if (std::min(turn, 360.0 - turn) >= 60.0) break;
        }
        if (i + 4 >= t.size()) return false;
        g.from = int32_t(i) - g.seconds / 2;
        i = size_t(g.from + g.seconds) + 90;
    }
    if (i < t.size()) {
        truth->resize(i);
        marks->resize(i);
    }
    return true;
}

bool WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// A planned route on the card's links: from the start node of its second record (a link of the
// card) over the links that are its records or whose upper-level counterparts are, to the node
// its last but one record ends at. false when the file cannot be read or no such path exists.
bool ReadRouteLinks(const std::string& path, std::vector<matchkit::DriveLink>* route,
                    std::function<bool(const matchkit::DriveLink&)>* onRoute) {
    struct Record {
        uint32_t cell, link, along, level;
        int32_t x, y;
    };
    std::vector<Record> records;
    std::ifstream in(path);
    for (Record r{}; in >> r.cell >> r.link >> r.along >> r.level >> r.x >> r.y;) {
        if (r.link > 0xFFFF || r.along > 1) return false;
        records.push_back(r);
    }
    if (!in.eof() || records.size() < 3 || records[1].level != 1) return false;
    auto levels = std::make_shared<std::set<std::tuple<uint32_t, uint32_t, uint32_t>>>();
    for (const Record& r : records)
        levels->insert({r.level, r.cell, r.link});
    *onRoute = [levels](const matchkit::DriveLink& l) {
        if (levels->count({1u, l.cell, l.link}) != 0) return true;
        PositionLinkRecord r;
        int32_t cell2 = -1;
        return ReadLinkForPositioning(int16_t(l.link), l.cell, &r, 0, nullptr, nullptr) == 0 &&
               CellIdAtLevel(2, int32_t(l.cell), &cell2) != -1 && r.linkLevel2 > 0 &&
               levels->count({2u, uint32_t(cell2), uint32_t(uint16_t(r.linkLevel2))}) != 0;
    };
    const Record& first = records[1];
    PositionLinkRecord r;
    if (ReadLinkForPositioning(int16_t(first.link), first.cell, &r, 0, nullptr, nullptr) != 0)
        return false;
    const Record& last = records[records.size() - 2];
    return matchkit::ShortestDrivablePathTo(first.cell, first.along == 1 ? r.startNode : r.endNode,
                                            last.x, last.y, *onRoute, route) &&
           !route->empty();
}

double ChainMetres(const std::vector<matchkit::DriveLink>& chain) {
    const std::vector<LinkPoint> line = matchkit::ChainPolyline(chain);
    double metres = 0;
    for (size_t i = 1; i < line.size(); ++i)
        metres +=
            std::hypot((line[i].x - line[i - 1].x) / 47.0, (line[i].y - line[i - 1].y) / 32.0);
    return metres;
}

// The route left and joined again: at the end of route link k (the first such junction past a
// quarter of the route) the car turns onto a two-way link that is not on the route, goes on over
// two-way links off the route until it is 250 m or more away, turns back and comes the same way
// to the junction, where it takes the route's next link. away: the links off the route.
bool RouteWithDetour(const std::vector<matchkit::DriveLink>& route,
                     const std::function<bool(const matchkit::DriveLink&)>& routeLink,
                     std::vector<matchkit::DriveLink>* chain, size_t* leftAfter,
                     std::vector<matchkit::DriveLink>* away) {
    std::set<std::pair<uint32_t, uint16_t>> onRoute;
    for (const matchkit::DriveLink& l : route)
        onRoute.insert({l.cell, l.link});
    // The two-way links at a node that are neither on the route nor taken yet, leaving it.
    auto branches = [&](uint32_t cell, int16_t node) {
        std::vector<matchkit::DriveLink> out;
        LinkRef at[32];
        int32_t n = 0;
        if (GetLinksAtNode(int32_t(cell), node, 32, &n, at) != 0) return out;
        for (int32_t i = 0; i < n && i < 32; ++i) {
            PositionLinkRecord r;
            if (at[i].cell != cell || onRoute.count({at[i].cell, at[i].link}) != 0 ||
                ReadLinkForPositioning(int16_t(at[i].link), at[i].cell, &r, 0, nullptr, nullptr) !=
                    0 ||
                LinkDirectionCode(r.attributes) != 0 || r.startNode == r.endNode)
                continue;
            const matchkit::DriveLink l{at[i].cell, at[i].link,
                                        uint8_t(r.startNode == node ? 1 : 0)};
            if (!routeLink(l)) out.push_back(l);
        }
        return out;
    };
    auto farNode = [](const matchkit::DriveLink& l, int16_t* node) {
        PositionLinkRecord r;
        if (ReadLinkForPositioning(int16_t(l.link), l.cell, &r, 0, nullptr, nullptr) != 0)
            return false;
        *node = l.along == 1 ? r.endNode : r.startNode;
        return true;
    };
    for (size_t k = route.size() / 4; k + 2 < route.size(); ++k) {
        int16_t node = 0;
        if (!farNode(route[k], &node)) continue;
        for (const matchkit::DriveLink& first : branches(route[k].cell, node)) {
            std::vector<matchkit::DriveLink> out = {first};
            std::set<std::pair<uint32_t, uint16_t>> taken = {{first.cell, first.link}};
            while (ChainMetres(out) < 250.0 && out.size() < 6) {
                int16_t at = 0;
                if (!farNode(out.back(), &at)) break;
                bool more = false;
                for (const matchkit::DriveLink& next : branches(out.back().cell, at))
                    if (taken.insert({next.cell, next.link}).second) {
                        out.push_back(next);
                        more = true;
                        break;
                    }
                if (!more) break;
            }
            if (ChainMetres(out) < 250.0) continue;
            chain->assign(route.begin(), route.begin() + std::ptrdiff_t(k) + 1);
            chain->insert(chain->end(), out.begin(), out.end());
            for (size_t i = out.size(); i-- > 0;)
                chain->push_back(
                    matchkit::DriveLink{out[i].cell, out[i].link, uint8_t(1 - out[i].along)});
            chain->insert(chain->end(), route.begin() + std::ptrdiff_t(k) + 1, route.end());
            *leftAfter = k;
            *away = out;
            return true;
        }
    }
    return false;
}

bool MakeDrive(const TableDrive& d, const std::vector<matchkit::DriveLink>& chain,
               const std::vector<matchkit::DriveFixTruth>& truth, const std::vector<bool>& stops,
               const std::string& outDir,
               const std::set<std::pair<uint32_t, uint16_t>>& offRoute = {}) {
    // The records' clock, a second a fix, from the drive's start.
    gpskit::DriveSpec spec;
    spec.polyline = {gpskit::FromMapUnits(truth.front().x, truth.front().y),
                     gpskit::FromMapUnits(truth.back().x, truth.back().y)};
    spec.speedProfile = {{1, 0}};
    spec.seconds = int(truth.size());
    spec.year = d.year;
    spec.month = d.month;
    spec.day = d.day;
    spec.hour = d.hour;
    spec.minute = d.minute;
    spec.second = d.second;
    std::vector<gpskit::DriveFix> clock = gpskit::MakeDrive(spec);

    std::mt19937 random(uint32_t(std::hash<std::string>{}(d.noiseName ? d.noiseName : d.name)));
    std::normal_distribution<double> normal(0.0, 1.0);
    drivetable::DriveTruth out;
    out.name = d.name;
    for (const matchkit::DriveLink& l : chain) {
        PositionLinkRecord r;
        const int16_t linkClass =
            ReadLinkForPositioning(int16_t(l.link), l.cell, &r, 0, nullptr, nullptr) == 0
                ? int16_t(LinkClassNibble(r.attributes))
                : int16_t(-1);
        out.chain.push_back(drivetable::ChainLink{l.cell, l.link, l.along, linkClass});
    }
    std::vector<gpskit::DriveFix> sent;
    size_t k = 0;
    // The drifting error starts from its steady spread.
    double driftX = 0, driftY = 0, canyonX = 0, canyonY = 0;
    if (d.driftSeconds > 0) {
        driftX = d.sigmaMetres * normal(random);
        driftY = d.sigmaMetres * normal(random);
    }
    const double spread = std::hypot(d.sigmaMetres, d.whiteMetres);
    for (size_t i = 0; i < truth.size(); ++i) {
        const matchkit::DriveFixTruth& t = truth[i];
        gpskit::DriveFix f = clock[i];
        while (k < chain.size() &&
               (chain[k].cell != t.cell || chain[k].link != t.link || chain[k].along != t.along))
            ++k;
        const int32_t onChain = k < chain.size() ? int32_t(k) : -1;
        if (k >= chain.size()) k = 0;
        bool silent = false;
        const bool gap = Inside(d.gaps, int32_t(i), &silent);
        const bool stop = stops[i];
        const bool off = offRoute.count({t.cell, t.link}) != 0;
        const Canyon& c = d.canyon;
        const bool canyon = int32_t(i) >= c.from && int32_t(i) < c.from + c.seconds;
        const double noise =
            canyon ? std::hypot(spread, std::hypot(c.driftMetres, c.whiteMetres)) : spread;
        out.fixes.push_back(drivetable::TruthFix{f.utcTime, t.x, t.y, onChain,
                                                 gap    ? drivetable::TRUTH_OUTAGE
                                                 : stop ? drivetable::TRUTH_STOP
                                                 : off  ? drivetable::TRUTH_OFF_ROUTE
                                                        : drivetable::TRUTH_DRIVING,
                                                 noise});
        gpskit::LonLat p = gpskit::FromMapUnits(t.x, t.y);
        const double cosLat = std::cos(p.lat * M_PI / 180.0);
        // Standing: the receiver wanders 5 to 15 m, crawls and points anywhere.
        const double sigma = stop ? 5.0 + 10.0 * std::fabs(normal(random)) / 3.0 : d.sigmaMetres;
        double ex = sigma * normal(random), ey = sigma * normal(random);
        if (d.driftSeconds > 0 && !stop) {
            // A receiver's error drifts: each second keeps most of the last one's.
            const double keep = std::exp(-1.0 / d.driftSeconds);
            driftX = keep * driftX + std::sqrt(1 - keep * keep) * ex;
            driftY = keep * driftY + std::sqrt(1 - keep * keep) * ey;
            ex = driftX;
            ey = driftY;
        }
        if (d.whiteMetres > 0 && !stop) {
            ex += d.whiteMetres * normal(random);
            ey += d.whiteMetres * normal(random);
        }
        if (canyon) {
            // Reflections: an error of its own that wanders faster, and fewer satellites.
            const double keep = std::exp(-1.0 / c.driftSeconds);
            canyonX = keep * canyonX + std::sqrt(1 - keep * keep) * c.driftMetres * normal(random);
            canyonY = keep * canyonY + std::sqrt(1 - keep * keep) * c.driftMetres * normal(random);
            ex += canyonX + c.whiteMetres * normal(random);
            ey += canyonY + c.whiteMetres * normal(random);
        }
        if (std::find(d.outliers.begin(), d.outliers.end(), int32_t(i)) != d.outliers.end()) {
            const double a = 2 * M_PI * std::fabs(normal(random));
            ex += 50 * std::cos(a);
            ey += 50 * std::sin(a);
        }
        p.lon += ex / (METRES_PER_DEGREE * cosLat);
        p.lat += ey / METRES_PER_DEGREE;
        const double kmh = stop ? std::fmod(std::fabs(normal(random)), 3.0)
                                : std::max(0.0, t.speedKmh + 2.0 * normal(random));
        const double course = stop ? Wrap360(360.0 * std::fabs(normal(random)))
                                   : Wrap360(90.0 - t.heading + 5.0 * normal(random));
        f.record.lonDeg = p.lon;
        f.record.latDeg = p.lat;
        f.record.speedKnots = kmh / 1.852;
        f.record.courseDeg = std::floor(course * 10.0) / 10.0;
        f.record.valid = !gap;
        f.record.satellitesUsed = gap ? 2 : canyon ? c.satellites : 8;
        f.truth = gpskit::TruthPoint{f.utcTime, p.lon, p.lat, 90.0 - t.heading, t.speedKmh};
        if (gap && silent) continue;
        sent.push_back(f);
    }
    return WriteFile(outDir + "/" + d.name + ".nmea", gpskit::DriveNmea(sent, spec)) &&
           WriteFile(outDir + "/" + d.name + ".truth", drivetable::DriveTruthText(out));
}

// The pull-away drive along the chain: at each junction where it turns 65 to 120 degrees onto a
// crossing road (three links or more at the node, the segments on both sides 10 m or more, 300 m
// or more on from the last such stand), the car brakes to stand 15 m before the node for 20 s (the
// receiver wandering as on the stop drive: marks), moves off at 1.4 m/s² and takes the turn at the
// turning speed; the second fix after it moves off is thrown aside (outliers). At most `stands` of
// them; the drive ends 40 s after the last. false when the chain has none.
bool PullAwayDrive(const std::vector<matchkit::DriveLink>& chain, const matchkit::DriveOptions& o,
                   int32_t stands, std::vector<matchkit::DriveFixTruth>* truth,
                   std::vector<bool>* marks, std::vector<int32_t>* outliers) {
    constexpr double STAND_BEFORE = 15; // metres before the node
    constexpr int32_t STAND_SECONDS = 20;
    constexpr double MOVING_OFF = 5; // km/h a second
    constexpr int32_t ASIDE_AT = 2;  // the fix after moving off thrown aside
    const std::vector<matchkit::ChainBend> bends = matchkit::ChainBends(chain, o);
    if (bends.empty()) return false;
    std::vector<double> standAt;
    for (size_t i = 1; i + 1 < bends.size() && int32_t(standAt.size()) < stands; ++i) {
        const matchkit::ChainBend& b = bends[i];
        if (b.link == bends[i - 1].link || b.turnDegrees < 65 || b.turnDegrees > 120 ||
            b.metres - bends[i - 1].metres < 10 || bends[i + 1].metres - b.metres < 10 ||
            (!standAt.empty() && b.metres - standAt.back() < 300))
            continue;
        const matchkit::DriveLink& in = chain[bends[i - 1].link];
        PositionLinkRecord r;
        LinkRef at[16];
        int32_t n = 0;
        if (ReadLinkForPositioning(int16_t(in.link), in.cell, &r, 0, nullptr, nullptr) != 0 ||
            GetLinksAtNode(int32_t(in.cell), in.along == 1 ? r.endNode : r.startNode, 16, &n, at) !=
                0 ||
            n < 3)
            continue;
        standAt.push_back(b.metres - STAND_BEFORE);
    }
    if (standAt.empty()) return false;
    std::vector<double> metres, kmh;
    std::vector<bool> standing;
    const double end = std::min(bends.back().metres, standAt.back() + 40 * o.cruiseKmh / 3.6);
    double s = 0, v = 0;
    size_t next = 0;
    int32_t movingOff = -1; // fixes since the car last moved off
    bool arrived = false;   // the fix is the stand's last
    while (s < end && metres.size() < 100000) {
        metres.push_back(s);
        kmh.push_back(v);
        standing.push_back(arrived);
        if (arrived)
            movingOff = 0;
        else if (movingOff >= 0 && ++movingOff == ASIDE_AT)
            outliers->push_back(int32_t(metres.size()) - 1);
        arrived = false;
        // The speed for the next second: no faster than a bend or the stop ahead allows.
        double target = o.cruiseKmh;
        for (const matchkit::ChainBend& b : bends) {
            if (b.metres <= s || b.turnDegrees < 10) continue;
            const double ahead = b.metres - s;
            if (ahead > 30 + o.cruiseKmh * o.cruiseKmh / (7.2 * o.brakeKmhPerSecond)) break;
            const double at =
                o.cruiseKmh - (o.cruiseKmh - o.turnKmh) * std::min(1.0, b.turnDegrees / 60.0);
            target = std::min(target, std::sqrt(at * at + 7.2 * o.brakeKmhPerSecond * ahead));
        }
        if (next < standAt.size())
            target = std::min(
                target, std::sqrt(7.2 * o.brakeKmhPerSecond * std::max(0.0, standAt[next] - s)));
        v = std::max(std::min(target, v + MOVING_OFF), 0.0);
        s += v / 3.6;
        if (next < standAt.size() && s >= standAt[next] - 0.5) {
            s = standAt[next++];
            v = 0;
            for (int32_t k = 1; k < STAND_SECONDS; ++k) {
                metres.push_back(s);
                kmh.push_back(0);
                standing.push_back(true);
            }
            arrived = true;
        }
    }
    *truth = matchkit::DriveFixesAlong(chain, metres, kmh, o);
    *marks = standing;
    return !truth->empty();
}

// A hunt drive from its seed: the places, the car and the receiver; false when the places do
// not join up (the caller skips the seed).
bool HuntDrive(int32_t seed, const matchkit::DriveOptions& base, bool carLimits, std::string* name,
               TableDrive* d, std::vector<matchkit::DriveLink>* chain,
               std::vector<matchkit::DriveFixTruth>* truth) {
    std::mt19937 random(uint32_t(seed) * 2654435761u + 17u);
    auto uniform = [&](double a, double b) {
        return std::uniform_real_distribution<double>(a, b)(random);
    };
    // Vaduz, Schaan, Triesen and between them: x -30,000..30,000, y -90,000..160,000 from Vaduz.
    std::vector<Waypoint> places;
    const int32_t n = 4 + int32_t(random() % 4);
    for (int32_t i = 0; i < n; ++i)
        places.push_back(
            Waypoint{int32_t(uniform(-30000, 30000)), int32_t(uniform(-90000, 160000))});
    if (!WaypointChain(places, chain)) return false;
    matchkit::DriveOptions options = base;
    options.cruiseKmh = uniform(25, 55);
    options.turnKmh = uniform(10, 20);
    options.stopEveryLinks = 3 + int32_t(random() % 6);
    options.stopSeconds = 2 + int32_t(random() % 12);
    if (carLimits) options.lateralMetresPerSecond2 = 3.0;
    *truth = matchkit::DriveAlongLinks(*chain, options);
    if (truth->size() < 120) return false;
    *name = "hunt" + std::to_string(seed);
    *d = TableDrive{name->c_str(), TOWN, uniform(3, 15), 2026, 6, 10, 9, 0, 0, {}};
    d->driftSeconds = random() % 4 == 0 ? 0 : uniform(10, 60);
    d->whiteMetres = random() % 2 == 0 ? 0 : uniform(1, 4);
    if (random() % 3 == 0) {
        d->canyon.from = int32_t(random() % (truth->size() - 60));
        d->canyon.seconds = 60;
        d->canyon.driftMetres = uniform(10, 25);
        d->canyon.whiteMetres = uniform(3, 8);
        d->canyon.satellites = 4 + int32_t(random() % 3);
    }
    if (random() % 3 == 0) d->outliers = {int32_t(random() % truth->size())};
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s CARD OUTDIR [NAME...]\n", argv[0]);
        return 2;
    }
    std::set<std::string> wanted;
    std::string routeFile;
    int32_t huntFirst = 0, huntCount = 0;
    for (int i = 3; i < argc; ++i) {
        const std::string name = argv[i];
        if (name.rfind("route=", 0) == 0)
            routeFile = name.substr(6);
        else if (name.rfind("hunt=", 0) == 0) {
            if (std::sscanf(name.c_str() + 5, "%d,%d", &huntFirst, &huntCount) != 2 ||
                huntFirst < 0 || huntCount < 1) {
                std::fprintf(stderr, "make_drive_table: hunt=FIRST,COUNT\n");
                return 2;
            }
        } else
            wanted.insert(name);
    }
    probekit::ProbeCard probe;
    std::unique_ptr<PositioningContext> positioning;
    g_NavContext = &probe.nav;
    if (!matchkit::MountPositioningCard(&probe, "make_drive_table", argv[1], &positioning))
        return 1;
    matchkit::DriveOptions options;
    options.cruiseKmh = 45;
    options.brakeKmhPerSecond = 10.8; // 3 m/s²
    if (huntCount > 0) {
        int32_t made = 0;
        for (int32_t seed = huntFirst; seed < huntFirst + huntCount; ++seed) {
            std::string name;
            TableDrive d{};
            std::vector<matchkit::DriveLink> chain;
            std::vector<matchkit::DriveFixTruth> truth;
            if (!HuntDrive(seed, options, true, &name, &d, &chain, &truth)) continue;
            if (!MakeDrive(d, chain, truth, std::vector<bool>(truth.size(), false), argv[2])) {
                std::fprintf(stderr, "make_drive_table: cannot write %s\n", name.c_str());
                return 1;
            }
            std::printf("%s %zu %zu: %.0f m %s %.0f s, %.1f m white, canyon %d s at %d (%.0f m, "
                        "%d satellites), %zu thrown aside\n",
                        name.c_str(), truth.size(), chain.size(), d.sigmaMetres,
                        d.driftSeconds > 0 ? "drifting over" : "white", d.driftSeconds,
                        d.whiteMetres, d.canyon.seconds, d.canyon.from, d.canyon.driftMetres,
                        d.canyon.satellites, d.outliers.size());
            ++made;
        }
        if (wanted.empty() && routeFile.empty()) return made > 0 ? 0 : 1;
    }
    if (!routeFile.empty()) {
        std::vector<matchkit::DriveLink> route, chain, away;
        std::function<bool(const matchkit::DriveLink&)> onRoute;
        size_t left = 0;
        if (!ReadRouteLinks(routeFile, &route, &onRoute)) {
            std::fprintf(stderr, "make_drive_table: no route on the card's links in %s\n",
                         routeFile.c_str());
            return 1;
        }
        if (!RouteWithDetour(route, onRoute, &chain, &left, &away)) {
            std::fprintf(stderr, "make_drive_table: the route has no junction to leave it by\n");
            return 1;
        }
        std::set<std::pair<uint32_t, uint16_t>> off;
        for (const matchkit::DriveLink& l : away)
            off.insert({l.cell, l.link});
        const std::vector<matchkit::DriveFixTruth> truth =
            matchkit::DriveAlongLinks(chain, options);
        const TableDrive d{"route", TOWN, 10, 2026, 6, 9, 19, 0, 0, {}};
        if (truth.empty() ||
            !MakeDrive(d, chain, truth, std::vector<bool>(truth.size(), false), argv[2], off)) {
            std::fprintf(stderr, "make_drive_table: the route drive cannot be written\n");
            return 1;
        }
        std::printf("route %zu %zu: left after link %zu of %zu over %zu links, %.0f m\n",
                    truth.size(), chain.size(), left, route.size(), away.size(), ChainMetres(away));
        if (wanted.empty()) return 0;
    }
    std::vector<matchkit::DriveLink> chain;
    if (!TownChain(&chain)) {
        std::fprintf(stderr, "make_drive_table: no town drive on this map\n");
        return 1;
    }
    const std::vector<matchkit::DriveFixTruth> truth = matchkit::DriveAlongLinks(chain, options);
    if (truth.empty()) {
        std::fprintf(stderr, "make_drive_table: the town drive does not join up\n");
        return 1;
    }
    // Junctions: link ends where more than two links meet.
    int32_t junctions = 0;
    for (size_t i = 0; i + 1 < chain.size(); ++i) {
        PositionLinkRecord r;
        if (ReadLinkForPositioning(int16_t(chain[i].link), chain[i].cell, &r, 0, nullptr,
                                   nullptr) != 0)
            continue;
        LinkRef at[16];
        int32_t n = 0;
        if (GetLinksAtNode(int32_t(chain[i].cell), chain[i].along == 1 ? r.endNode : r.startNode,
                           16, &n, at) == 0 &&
            n > 2)
            ++junctions;
    }
    // Standing 60 s at the first junction after four minutes.
    std::vector<matchkit::DriveFixTruth> stopTruth;
    std::vector<bool> stopMarks;
    for (size_t i = 0; i < truth.size(); ++i) {
        stopTruth.push_back(truth[i]);
        stopMarks.push_back(false);
        const bool atJunction = i + 1 < truth.size() && (truth[i + 1].link != truth[i].link ||
                                                         truth[i + 1].cell != truth[i].cell);
        if (i >= 240 && atJunction && stopTruth.size() == i + 1) {
            matchkit::DriveFixTruth standing = truth[i];
            standing.speedKmh = 0;
            for (int32_t s = 0; s < 60; ++s) {
                stopTruth.push_back(standing);
                stopMarks.push_back(true);
            }
        }
    }
    // There and back along the first two-way links (at least four of them).
    std::vector<matchkit::DriveLink> turnChain;
    for (const matchkit::DriveLink& l : chain) {
        PositionLinkRecord r;
        if (turnChain.size() >= 12 ||
            ReadLinkForPositioning(int16_t(l.link), l.cell, &r, 0, nullptr, nullptr) != 0 ||
            LinkDirectionCode(r.attributes) != 0)
            break;
        turnChain.push_back(l);
    }
    if (turnChain.size() < 4) {
        std::fprintf(stderr, "make_drive_table: the town drive begins with no two-way road\n");
        return 1;
    }
    for (size_t i = turnChain.size(); i-- > 0;) {
        matchkit::DriveLink back = turnChain[i];
        back.along = uint8_t(back.along == 1 ? 0 : 1);
        turnChain.push_back(back);
    }
    // The car slows for the turn back and does not stop there.
    matchkit::DriveOptions turnOptions = options;
    turnOptions.stopEveryLinks = 0;
    const std::vector<matchkit::DriveFixTruth> turnTruth =
        matchkit::DriveAlongLinks(turnChain, turnOptions);
    if (turnTruth.empty()) {
        std::fprintf(stderr, "make_drive_table: the U-turn drive does not join up\n");
        return 1;
    }

    // Along the closest pair of parallel roads, only when asked for (the search reads every link
    // around both towns).
    std::vector<matchkit::DriveLink> parallelChain;
    std::vector<matchkit::DriveFixTruth> parallelTruth;
    ParallelPair pair{};
    if (wanted.empty() || wanted.count("parallel") != 0) {
        if (!FindParallelPair(&pair)) {
            std::fprintf(stderr, "make_drive_table: no parallel roads on this map\n");
            return 1;
        }
        // From Vaduz to the road, then along it.
        PositionLinkRecord r;
        uint32_t cell = 0;
        int16_t node = 0;
        if (ReadLinkForPositioning(int16_t(pair.road.link), pair.road.cell, &r, 0, nullptr,
                                   nullptr) == 0 &&
            matchkit::TwoWayNodeNear(VADUZ_X, VADUZ_Y, &cell, &node))
            matchkit::ShortestDrivablePath(cell, node, pair.road.cell,
                                           pair.road.along == 1 ? r.startNode : r.endNode,
                                           &parallelChain);
        parallelChain.push_back(pair.road);
        parallelTruth = matchkit::DriveAlongLinks(parallelChain, options);
    }

    // Slow town driving: 26 km/h, through turns at 12, braking at 2 m/s², a stop of 12 s at
    // every third link end.
    matchkit::DriveOptions slowOptions = options;
    slowOptions.cruiseKmh = 26;
    slowOptions.turnKmh = 12;
    slowOptions.brakeKmhPerSecond = 7.2;
    slowOptions.stopEveryLinks = 3;
    slowOptions.stopSeconds = 12;
    std::vector<matchkit::DriveFixTruth> slowTruth;
    if (wanted.empty() || wanted.count("slowtown") != 0)
        slowTruth = matchkit::DriveAlongLinks(chain, slowOptions);

    // The hills: climbing and winding at 40 km/h, a stop of 10 s at every fifth link end.
    std::vector<matchkit::DriveLink> hillsChain;
    std::vector<matchkit::DriveFixTruth> hillsTruth;
    if (wanted.empty() || wanted.count("hills") != 0) {
        matchkit::DriveOptions hillsOptions = options;
        hillsOptions.cruiseKmh = 40;
        hillsOptions.stopEveryLinks = 5;
        hillsOptions.stopSeconds = 10;
        if (!HillsChain(&hillsChain)) {
            std::fprintf(stderr, "make_drive_table: no drive over the hills on this map\n");
            return 1;
        }
        hillsTruth = matchkit::DriveAlongLinks(hillsChain, hillsOptions);
    }

    // North of Schaan, as the town drive is driven.
    std::vector<matchkit::DriveLink> northChain;
    std::vector<matchkit::DriveFixTruth> northTruth;
    if (wanted.empty() || wanted.count("north15") != 0) {
        if (!NorthChain(&northChain)) {
            std::fprintf(stderr, "make_drive_table: no drive north of Schaan on this map\n");
            return 1;
        }
        northTruth = matchkit::DriveAlongLinks(northChain, options);
    }

    // Beyond Eschen, as the town drive is driven.
    std::vector<matchkit::DriveLink> farNorthChain;
    std::vector<matchkit::DriveFixTruth> farNorthTruth;
    if (wanted.empty() || wanted.count("farnorth15") != 0) {
        if (!FarNorthChain(&farNorthChain)) {
            std::fprintf(stderr, "make_drive_table: no drive beyond Eschen on this map\n");
            return 1;
        }
        farNorthTruth = matchkit::DriveAlongLinks(farNorthChain, options);
    }

    // Stands before the town drive's turns onto crossing roads, each left with a fix thrown aside.
    std::vector<matchkit::DriveFixTruth> pullTruth;
    std::vector<bool> pullMarks;
    std::vector<int32_t> pullOutliers;
    if ((wanted.empty() || wanted.count("pullaway") != 0) &&
        !PullAwayDrive(chain, options, 7, &pullTruth, &pullMarks, &pullOutliers)) {
        std::fprintf(stderr, "make_drive_table: the town drive turns onto no crossing road\n");
        return 1;
    }

    int32_t made = 0;
    for (const TableDrive& table : Table()) {
        if (!wanted.empty() && wanted.count(table.name) == 0) continue;
        TableDrive d = table;
        const bool uturn = d.shape == UTURN, stop = d.shape == STOP;
        const bool parallel = d.shape == PARALLEL;
        const bool hills = d.shape == HILLS, north = d.shape == NORTH;
        const bool farNorth = d.shape == FAR_NORTH;
        const auto& c = uturn      ? turnChain
                        : parallel ? parallelChain
                        : hills    ? hillsChain
                        : north    ? northChain
                        : farNorth ? farNorthChain
                                   : chain;
        std::vector<matchkit::DriveFixTruth> t = uturn                  ? turnTruth
                                                 : parallel             ? parallelTruth
                                                 : hills                ? hillsTruth
                                                 : north                ? northTruth
                                                 : farNorth             ? farNorthTruth
                                                 : stop                 ? stopTruth
                                                 : d.shape == TOWN_SLOW ? slowTruth
                                                                        : truth;
        std::vector<bool> marks = stop ? stopMarks : std::vector<bool>(t.size(), false);
        if (d.shape == PULL_AWAY) {
            t = pullTruth;
            marks = pullMarks;
            d.outliers = pullOutliers;
        }
        if (d.from > 0 || d.count > 0) {
            const size_t from = std::min(t.size(), size_t(d.from));
            const size_t to = d.count > 0 ? std::min(t.size(), from + size_t(d.count)) : t.size();
            t = std::vector<matchkit::DriveFixTruth>(t.begin() + std::ptrdiff_t(from),
                                                     t.begin() + std::ptrdiff_t(to));
            marks = std::vector<bool>(marks.begin() + std::ptrdiff_t(from),
                                      marks.begin() + std::ptrdiff_t(to));
        }
        if (d.shape == TOWN_TURN_GAPS && !GapsOverTurns(&d.gaps, &t, &marks)) {
            std::fprintf(stderr, "make_drive_table: %s has too few turns\n", d.name);
            return 1;
        }
        if (t.empty()) {
            std::fprintf(stderr, "make_drive_table: %s does not join up\n", d.name);
            return 1;
        }
        if (!MakeDrive(d, c, t, marks, argv[2])) {
            std::fprintf(stderr, "make_drive_table: cannot write %s into %s\n", d.name, argv[2]);
            return 1;
        }
        if (parallel)
            std::printf("%s %zu %zu %d: link %u %u beside %u %u over %.0f m, %.1f m apart\n",
                        d.name, t.size(), c.size(), junctions, pair.road.cell,
                        unsigned(pair.road.link), pair.other.cell, unsigned(pair.other.link),
                        pair.besideMetres, pair.spacingMetres);
        else
            std::printf("%s %zu %zu %d\n", d.name, t.size(), c.size(), junctions);
        ++made;
    }
    // The hunt's drive 346 as the table's drives move (corners taken at once): a drifting
    // receiver through the bends south of Vaduz, where the course turned past the turn test's
    // tolerance fix after fix.
    if (wanted.empty() || wanted.count("bends") != 0) {
        std::string name;
        TableDrive d{};
        std::vector<matchkit::DriveLink> bendsChain;
        std::vector<matchkit::DriveFixTruth> bendsTruth;
        if (!HuntDrive(346, options, false, &name, &d, &bendsChain, &bendsTruth)) {
            std::fprintf(stderr, "make_drive_table: no drive through the bends on this map\n");
            return 1;
        }
        d.noiseName = "hunt346";
        d.name = "bends";
        if (!MakeDrive(d, bendsChain, bendsTruth, std::vector<bool>(bendsTruth.size(), false),
                       argv[2])) {
            std::fprintf(stderr, "make_drive_table: cannot write bends into %s\n", argv[2]);
            return 1;
        }
        std::printf("bends %zu %zu %d\n", bendsTruth.size(), bendsChain.size(), junctions);
        ++made;
    }
    g_NavContext = nullptr;
    return made > 0 ? 0 : 1;
}
