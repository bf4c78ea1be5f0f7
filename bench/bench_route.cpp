// Route planning on the sample card's map (compiled from the cached OpenStreetMap extract), one
// core: seeded pairs of points on public roads in four bands (under 2 km, 2 to 8 km, the 20
// farthest apart, 8 km and more), planned by StartRoutePlan with a warm cell cache (and, apart, a
// cold one), and a route over ten via points. Each band reports p50, p90, p99 and the maximum of
// one plan's time (the thread's CPU time), and per plan the mark arena's peak, the path buffer's
// use, the cells opened and the open list's peak against their budgets; sizeof(RoutePlanContext)
// against the 61,800 bytes of the original record.
//
// The peer on the same roads: Routino from Debian (libroutino), its database made by
// planetsplitter --prune-none from the moved extract the card was compiled from, profile
// motorcar with every highway preferred equally and the card's class speeds, one-way and turn
// restrictions obeyed; in process, the database loaded once, each pair's waypoints found and
// routed once untimed so that both sides are warm. Its time is its two waypoint look-ups and its
// route, as ours includes snapping the points to their roads. Criterion 8 (shortest) against
// --shortest, criterion 1 against --quickest. Routino searches exactly and has no turn costs.
//
// With NAVI_LARGE_CARD=CARD every benchmark runs on that card instead (the kit's tiled card,
// scripts/large_card.sh: its map and the tiled extract beside it, CARD.moved.osm.pbf, which
// Routino's database, kept in CARD.routino, is made from once), and the bands are the long
// ones: under 10 km, 10 to 50, 50 to 150 and over 150 km, 50 pairs each, and a fifth band of 50
// legs that the distance classes send up the levels (medium or long: the level strategy).
//
// Each band also gives its plans' items (p50, and the items each search kind expanded, counted
// in the untimed plan before each timed one) and the CPU time an item (p50 of each plan's time
// over its items), and the same for the plans among them that ran the level strategy. With
// NAVI_ROUTE_NO_PEER=1 Routino is not asked (for valgrind --tool=callgrind
// --toggle-collect='*TimedPlan*', whose instructions over the band's items_total are the
// instructions an item).
//
// With NAVI_ROUTE_ROWS=FILE the bands write one line a plan into FILE (band, criterion, the two
// points, our result, time, metres driven and shortest cost, Routino's time and metres, and for a
// leg that failed each failed strategy's STRATEGY:STEP:RESULT, as the route probe prints them) and
// the extract the card was compiled from beside it (FILE.osm.pbf), for
// tools/routecheck/benchjudge.py, which judges every plan against its own reading of that
// extract.
#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "hmi/route_commands.h"
#include "core/vehiclestate.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "port/win_file.h"
#include "routeplan/route_net.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_planner.h"
#include "routeplan/replan.h"
#include "routeplan/leg_planning.h"
#include "routeplan/road_levels.h"
#include "routeplan/route_expand.h"
#include "routeplan/route_locate.h"
#include "routeplan/route_store.h"
#include "routeplan/saved_route.h"
#include "tests/build_paths.h"

#include <benchmark/benchmark.h>
#include <routino.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>
#include <string>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kMapBytes = 7u << 20;
constexpr double kUnitsPerDegree = 3600000.0;

struct Pair {
    RoutePointXY a, b;
    double metres;
};

struct Bench {
    bool ready = false;
    bool large = false; // NAVI_LARGE_CARD's card, kept when the program ends
    std::string card;
    std::vector<uint8_t> memory;
    std::vector<uint8_t> planner;
    NavContext nav{};
    std::vector<RoutePointXY> points;
    std::vector<Pair> bands[5];
    FILE* rows = nullptr;
    std::vector<RoutePointXY> via;
    Routino_Database* db = nullptr;
    Routino_Profile* profile = nullptr;
    Routino_Translation* translation = nullptr;
};

Bench& B() {
    static Bench b;
    return b;
}

// The map instance, the route store and the planner, as the start-up sets them up.
bool StartPlanner(Bench& b, uint32_t mapBytes = kMapBytes) {
    if (b.nav.mapInstance != nullptr) {
        FreeRoutePlan(&b.nav);
        FreePlannedRoute(&b.nav);
        FreeMapDatabase();
    }
    std::fill(b.memory.begin(), b.memory.end(), 0);
    std::fill(b.planner.begin(), b.planner.end(), 0);
    b.nav = NavContext{};
    std::snprintf(b.nav.programFolder, sizeof b.nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    b.nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(b.memory.data()) + 15) & ~uintptr_t(15));
    b.nav.mapInstanceSize = mapBytes;
    b.nav.viaPointLimit = 10;
    b.nav.vehicle = &g_VehicleState;
    b.nav.routePlan =
        reinterpret_cast<RoutePlanContext*>((uintptr_t(b.planner.data()) + 15) & ~uintptr_t(15));
    g_NavContext = &b.nav;
    if (InitMapDatabase(&b.nav) != 0 || AllocPlannedRoute(&b.nav) != 0 ||
        InitRoutePlan(&b.nav) != 0)
        return false;
    SetRoutePlanMode(0);
    return b.nav.mapInstance->openResult == 0;
}

// Points in the middle of the level-1 links of public roads (planner kind below 4).
void CollectPoints(Bench& b) {
    std::vector<int32_t> cells(65536); // a 10 x 10 tiled card has about 5,500 level-1 cells
    int32_t count = int32_t(cells.size());
    ListCellsInRect(1, 1, 400000000, 150000000, 440000000, 190000000, &count, cells.data());
    for (int32_t i = 0; i < count && i < int32_t(cells.size()); ++i) {
        RoadView hv;
        if (hv.Open(cells[i], 4) != 0) continue;
        for (int32_t i = 1; i <= hv.u.entryCount; ++i) {
            // Each link once, from the entry at its start node.
            NetEntry e{};
            NetLink l{};
            NetNode a{}, c{};
            if (!NetEntryAt(hv.u, i, &e) || e.dir != 0 || !NetLinkAt(hv.u, e.link, &l) ||
                NetLinkKind(l) >= 4 || l.code == 3 || !NetNodeAt(hv.u, e.near, &a) ||
                !NetNodeAt(hv.u, e.far, &c))
                continue;
            b.points.push_back(
                {int32_t((int64_t(a.x) + c.x) / 2), int32_t((int64_t(a.y) + c.y) / 2)});
        }
    }
}

// The large card's bands by straight distance: seeded pairs, each band filled to 50.
void MakeLargePairs(Bench& b) {
    std::mt19937 rng(37);
    const double limits[5] = {0, 10000, 50000, 150000, 1e12};
    for (int i = 0; i < 2000000 && !b.points.empty(); ++i) {
        const RoutePointXY& a = b.points[rng() % b.points.size()];
        // The short band from points near a: random pairs of a large card are far apart.
        const size_t k =
            i % 4 == 0 ? std::min(b.points.size() - 1, size_t(&a - b.points.data()) + rng() % 400)
                       : rng() % b.points.size();
        const RoutePointXY& c = b.points[k];
        const double m = DistanceMetres(a.x, a.y, c.x, c.y);
        for (int band = 0; band < 4; ++band)
            if (m >= limits[band] && m < limits[band + 1] && b.bands[band].size() < 50)
                b.bands[band].push_back({a, c, m});
        if (b.bands[0].size() + b.bands[1].size() + b.bands[2].size() + b.bands[3].size() == 200)
            break;
    }
    for (int i = 0; i < 12 && !b.points.empty(); ++i)
        b.via.push_back(b.points[rng() % b.points.size()]);
    // The level strategy's band, seeded apart: the other bands and the via points stay.
    std::mt19937 level(38);
    for (int i = 0; i < 2000000 && !b.points.empty() && b.bands[4].size() < 50; ++i) {
        const RoutePointXY& a = b.points[level() % b.points.size()];
        const RoutePointXY& c = b.points[level() % b.points.size()];
        if (RoutePlan_DistanceClass(&b.nav, PointDistance(a.x, a.y, c.x, c.y)) == 2) continue;
        b.bands[4].push_back({a, c, DistanceMetres(a.x, a.y, c.x, c.y)});
    }
}

void MakePairs(Bench& b) {
    if (b.large) return MakeLargePairs(b);
    std::mt19937 rng(37);
    std::vector<Pair> all;
    for (int i = 0; i < 4000 && !b.points.empty(); ++i) {
        const RoutePointXY& a = b.points[rng() % b.points.size()];
        const RoutePointXY& c = b.points[rng() % b.points.size()];
        all.push_back({a, c, DistanceMetres(a.x, a.y, c.x, c.y)});
    }
    for (const Pair& p : all) {
        if (p.metres < 2000 && b.bands[0].size() < 100) b.bands[0].push_back(p);
        if (p.metres >= 2000 && p.metres < 8000 && b.bands[1].size() < 100) b.bands[1].push_back(p);
        if (p.metres >= 8000 && b.bands[3].size() < 100) b.bands[3].push_back(p);
    }
    std::sort(all.begin(), all.end(),
              [](const Pair& x, const Pair& y) { return x.metres > y.metres; });
    b.bands[2].assign(all.begin(), all.begin() + std::min<size_t>(20, all.size()));
    for (int i = 0; i < 12 && !b.points.empty(); ++i)
        b.via.push_back(b.points[rng() % b.points.size()]);
}

// Routino's motorcar profile with the card's class speeds (the map compiler's table), every car
// highway preferred equally (ferries not at all, as on the card), no property preferred, one-way
// and turn restrictions obeyed: what routino-router's --speed-*, --highway-* and --property-*
// options set, written as a profile file of its own.
const char kProfile[] = R"(<?xml version="1.0" encoding="utf-8"?>
<routino-profiles>
  <profile name="motorcar" transport="motorcar">
    <speeds>
      <speed highway="motorway" kph="100" /> <speed highway="trunk" kph="80" />
      <speed highway="primary" kph="60" /> <speed highway="secondary" kph="50" />
      <speed highway="tertiary" kph="50" /> <speed highway="unclassified" kph="40" />
      <speed highway="residential" kph="30" /> <speed highway="service" kph="20" />
      <speed highway="track" kph="10" /> <speed highway="cycleway" kph="0" />
      <speed highway="path" kph="0" /> <speed highway="steps" kph="0" />
      <speed highway="ferry" kph="0" />
    </speeds>
    <preferences>
      <preference highway="motorway" percent="100" /> <preference highway="trunk" percent="100" />
      <preference highway="primary" percent="100" /> <preference highway="secondary" percent="100" />
      <preference highway="tertiary" percent="100" />
      <preference highway="unclassified" percent="100" />
      <preference highway="residential" percent="100" />
      <preference highway="service" percent="100" /> <preference highway="track" percent="100" />
      <preference highway="cycleway" percent="0" /> <preference highway="path" percent="0" />
      <preference highway="steps" percent="0" /> <preference highway="ferry" percent="0" />
    </preferences>
    <properties>
      <property type="paved" percent="50" /> <property type="multilane" percent="50" />
      <property type="bridge" percent="50" /> <property type="tunnel" percent="50" />
      <property type="footroute" percent="50" /> <property type="bicycleroute" percent="50" />
    </properties>
    <restrictions>
      <oneway obey="1" /> <turns obey="1" />
      <weight limit="0.0" /> <height limit="0.0" /> <width limit="0.0" /> <length limit="0.0" />
    </restrictions>
  </profile>
</routino-profiles>
)";

// Routino: the database from the moved extract and the profile above.
bool StartRoutino(Bench& b) {
    const std::string dir = b.card + ".routino";
    const std::string make = "mkdir -p '" + dir + "' && planetsplitter --prune-none --dir='" + dir +
                             "' --tagging=/usr/share/routino/tagging.xml '" + b.card +
                             ".moved.osm.pbf' > /dev/null 2>&1";
    // The large card's database is made once (planetsplitter takes minutes on it).
    const bool made = b.large && access((dir + "/nodes.mem").c_str(), R_OK) == 0;
    if (!made && std::system(make.c_str()) != 0) return false;
    const std::string profiles = dir + "/profiles.xml";
    FILE* f = std::fopen(profiles.c_str(), "w");
    if (f == nullptr || std::fputs(kProfile, f) < 0 || std::fclose(f) != 0) return false;
    if (Routino_CheckAPIVersion() != ROUTINO_ERROR_NONE) return false;
    b.db = Routino_LoadDatabase(dir.c_str(), nullptr);
    if (b.db == nullptr || Routino_ParseXMLProfiles(profiles.c_str()) != 0 ||
        Routino_ParseXMLTranslations("/usr/share/routino/translations.xml") != 0) {
        std::fprintf(stderr, "bench_route: Routino's database or XML files: error %d\n",
                     Routino_errno);
        return false;
    }
    b.profile = Routino_GetProfile("motorcar");
    b.translation = Routino_GetTranslation("en");
    const int valid = b.profile != nullptr ? Routino_ValidateProfile(b.db, b.profile) : -1;
    if (valid != ROUTINO_ERROR_NONE) {
        std::fprintf(stderr, "bench_route: Routino's profile: %d, error %d\n", valid,
                     Routino_errno);
        return false;
    }
    return true;
}

bool Prepare(benchmark::State& state) {
    Bench& b = B();
    if (b.ready) return true;
    const char* home = std::getenv("HOME");
    const std::string extract =
        std::string(home ? home : "/root") + "/.cache/navi-osm/liechtenstein-2013-08-03.osm.pbf";
    // The sample map and every side file the map compiler writes beside it (CARD.*), in a
    // folder of the run's own that goes at its end.
    static char folder[] = "/tmp/navi-bench-route-XXXXXX";
    static bool made = false;
    if (std::getenv("NAVI_LARGE_CARD") == nullptr && !made) {
        if (mkdtemp(folder) == nullptr) {
            state.SkipWithError("no temporary folder for the sample map");
            return false;
        }
        made = true;
        std::atexit([] {
            if (std::system(("rm -rf '" + std::string(folder) + "'").c_str()) != 0) return;
        });
    }
    b.card = std::string(folder) + "/card";
    std::string make = "mkdir -p " + b.card + " && " + NaviBinaryDir() +
                       "/tools/osmkit/make_osm_map " + extract + " " + b.card + " > /dev/null 2>&1";
    if (const char* large = std::getenv("NAVI_LARGE_CARD")) {
        b.large = true;
        b.card = large;
        while (b.card.size() > 1 && b.card.back() == '/')
            b.card.pop_back();
        make = "test -s '" + b.card + "/NAVIROAD.PXD' -a -s '" + b.card + ".moved.osm.pbf'";
    }
    if (std::system(make.c_str()) != 0) {
        state.SkipWithError(
            "no sample map: run scripts/fetch_osm_extract.sh and build make_osm_map");
        return false;
    }
    port::MountCard(b.card);
    b.memory.assign(kMapBytes + 16, 0);
    b.planner.assign(RoutePlanContextSize() + 16, 0);
    if (!StartPlanner(b)) {
        state.SkipWithError("the planner does not start on the card");
        return false;
    }
    CollectPoints(b);
    MakePairs(b);
    if (const char* rows = std::getenv("NAVI_ROUTE_ROWS")) {
        b.rows = std::fopen(rows, "w");
        const std::string copy = "cp '" + b.card + ".moved.osm.pbf' '" + rows + ".osm.pbf'";
        if (b.rows == nullptr || std::system(copy.c_str()) != 0) {
            state.SkipWithError("NAVI_ROUTE_ROWS: the rows file or the extract beside it");
            return false;
        }
        std::fprintf(b.rows, "# band criterion ax ay bx by result our_ms our_metres our_cost8 "
                             "peer_ms peer_metres failures\n");
    }
    if (!StartRoutino(b)) {
        state.SkipWithError("Routino's database or profile could not be made (planetsplitter)");
        return false;
    }
    b.ready = true;
    return true;
}

// The thread's CPU time in milliseconds: the machine's other work stays out of a plan's time.
double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Plan {
    int32_t rc;
    double ms;
    double metres; // driven, from the legs' first and last metres and the links between
    double cost8;  // the same with a track's metres twice, as the shortest criterion costs them
    std::string failures; // the last leg's failed strategies: STRATEGY:STEP:RC,... or "-"
};

// What each failed strategy of the planner's last leg gave up on (the planner's own record).
std::string LegFailures(const RoutePlanContext* plan) {
    std::string out;
    for (int32_t i = 0; i < plan->legFailureCount && i < LEG_FAILURES_MAX; ++i) {
        const LegFailure& f = plan->legFailures[i];
        char item[48];
        std::snprintf(item, sizeof item, "%s%u:%u:%#x", out.empty() ? "" : ",", f.strategy, f.step,
                      uint32_t(f.rc));
        out += item;
    }
    return out.empty() ? "-" : out;
}

// Whether a route record is a track (road class 7, on level 1 only: no level above holds one).
bool OnTrack(const RouteLinkRecord& r) {
    if (RouteLinkLevel(r) != 1) return false;
    RoadView hv;
    NetLink l{};
    return hv.Open(int32_t(r.cell), 4) == 0 && NetLinkAt(hv.u, r.link, &l) && NetLinkClass(l) == 7;
}

// The bands' timed plans go through here, the warming ones not: a profiler that collects inside
// it alone (valgrind --tool=callgrind --toggle-collect='TimedPlan*') sees what the figures time.
[[gnu::noinline]] int32_t TimedPlan(RouteRequest* r) {
    return StartRoutePlan(r);
}

Plan PlanOnce(Bench& b, uint32_t criterion, const RoutePointXY& start,
              const std::vector<RoutePointXY>& to, bool timed = false) {
    std::vector<RoutePointXY> points = to;
    RouteRequest r{};
    r.startX = start.x;
    r.startY = start.y;
    r.criterion = criterion;
    r.pointCount = int16_t(points.size());
    r.points = points.data();
    const double t0 = CpuMs();
    const int32_t rc = timed ? TimedPlan(&r) : StartRoutePlan(&r);
    const double t1 = CpuMs();
    double metres = 0, cost8 = 0;
    const RouteSectionList* list = b.nav.route->list;
    for (uint32_t s = 0; rc == 0 && s < list->count; ++s) {
        const RouteSection& section = list->sections[s];
        const uint32_t n = RouteSectionLinkCount(section);
        for (uint32_t k = 0; k < n; ++k) {
            const RouteLinkRecord& r = *RouteSectionLink(*list, section, k);
            double m = RouteLinkLengthM(r);
            if (n == 1)
                m = section.firstMetres + section.lastMetres - m;
            else if (k == 0)
                m = section.firstMetres;
            else if (k + 1 == n)
                m = section.lastMetres;
            metres += m;
            cost8 += OnTrack(r) ? 2 * m : m;
        }
    }
    return {rc, t1 - t0, metres, cost8, LegFailures(b.nav.routePlan)};
}

struct PeerRoute {
    bool ok;
    double ms;
    double metres;
};

PeerRoute RoutinoOnce(Bench& b, bool shortest, const RoutePointXY& a, const RoutePointXY& c) {
    static const bool none = std::getenv("NAVI_ROUTE_NO_PEER") != nullptr;
    if (none) return {false, 0, 0};
    const double t0 = CpuMs();
    Routino_Waypoint* w[2] = {
        Routino_FindWaypoint(b.db, b.profile, a.y / kUnitsPerDegree, a.x / kUnitsPerDegree),
        Routino_FindWaypoint(b.db, b.profile, c.y / kUnitsPerDegree, c.x / kUnitsPerDegree)};
    if (w[0] == nullptr || w[1] == nullptr) {
        std::free(w[0]);
        std::free(w[1]);
        return {false, 0, 0};
    }
    // Every point of the route as a list (the list of important junctions alone crashes in
    // libroutino 3.3.3 of Debian 12).
    const int options =
        (shortest ? ROUTINO_ROUTE_SHORTEST : ROUTINO_ROUTE_QUICKEST) | ROUTINO_ROUTE_LIST_TEXT_ALL;
    Routino_Output* out =
        Routino_CalculateRoute(b.db, b.profile, b.translation, w, 2, options, nullptr);
    const double t1 = CpuMs();
    double km = 0;
    for (Routino_Output* o = out; o != nullptr; o = o->next)
        km = o->dist;
    Routino_DeleteRoute(out);
    std::free(w[0]);
    std::free(w[1]);
    return {out != nullptr, t1 - t0, km * 1000};
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(std::ceil(p * double(v.size())) - 1));
    return v[i];
}

// The items of each search kind that an untimed plan expands (the run's visit hook).
int64_t g_kindItems[10];
void CountKindItem(int32_t, int32_t, int32_t, int32_t) {
    const int32_t kind = g_NavContext->routePlan->runKind;
    if (kind >= 0 && kind < 10) ++g_kindItems[kind];
}

// The search kinds of the level strategy (leg_planning.h): 3 up to the level-4 portals, 1 on
// level 4, 5 and 6 to and from level 5, 2 on level 5, 4 down to the end.
constexpr uint32_t kLevelKinds = 0x7Eu;

// One band, one criterion: ours warm (every pair planned once untimed first), the peer likewise.
void BM_Band(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    const std::vector<Pair>& band = b.bands[state.range(0)];
    const uint32_t criterion = uint32_t(state.range(1));
    std::vector<double> ours, theirs, lengthRatios, items, reads, rereads, perItem;
    // The plans that ran the level strategy: their times, the peer's, items and time an item.
    std::vector<double> levelOurs, levelTheirs, levelItems, levelPerItem;
    std::vector<double> kindItems[10];
    double itemsTotal = 0;
    uint32_t arena = 0, open = 0, path = 0;
    int32_t cells = 0, failed = 0;
    std::map<int32_t, int32_t> codes; // failed plans by the planner's result
    for (auto _ : state) {
        ours.clear();
        items.clear();
        theirs.clear();
        lengthRatios.clear();
        reads.clear();
        rereads.clear();
        for (const Pair& p : band) {
            std::memset(g_kindItems, 0, sizeof g_kindItems);
            RoutePlan_SetCallbacks(CountKindItem, nullptr, nullptr);
            PlanOnce(b, criterion, p.a, {p.b});
            RoutePlan_SetCallbacks(nullptr, nullptr, nullptr);
            CellCacheFigures before{}, after{};
            GetCellCacheFigures(&before);
            const Plan mine = PlanOnce(b, criterion, p.a, {p.b}, true);
            GetCellCacheFigures(&after);
            RoutinoOnce(b, criterion == 8, p.a, p.b);
            const PeerRoute peer = RoutinoOnce(b, criterion == 8, p.a, p.b);
            if (b.rows != nullptr)
                std::fprintf(b.rows, "%d %u %d %d %d %d %d %.4f %.1f %.1f %.4f %.1f %s\n",
                             int(state.range(0)), criterion, p.a.x, p.a.y, p.b.x, p.b.y, mine.rc,
                             mine.ms, mine.metres, mine.cost8, peer.ms, peer.metres,
                             mine.failures.c_str());
            if (mine.rc != 0) {
                ++failed;
                ++codes[mine.rc];
                continue;
            }
            const RoutePlanContext* plan = b.nav.routePlan;
            arena = std::max(arena, plan->peakArenaUsed);
            open = std::max(open, plan->peakOpenCount);
            path = std::max(path, plan->peakPathUsed);
            cells = std::max(cells, plan->cellsOpenedTotal);
            items.push_back(double(plan->itemsPopped));
            itemsTotal += double(plan->itemsPopped);
            const double ns = plan->itemsPopped > 0 ? mine.ms * 1e6 / plan->itemsPopped : 0;
            perItem.push_back(ns);
            for (int32_t k = 0; k < 10; ++k)
                if (g_kindItems[k] > 0) kindItems[k].push_back(double(g_kindItems[k]));
            const bool levels = (plan->legRuns & kLevelKinds) != 0;
            if (levels) {
                levelOurs.push_back(mine.ms);
                levelItems.push_back(double(plan->itemsPopped));
                levelPerItem.push_back(ns);
            }
            reads.push_back(double(after.loaded - before.loaded));
            rereads.push_back(double(after.reloaded - before.reloaded));
            ours.push_back(mine.ms);
            if (!peer.ok) continue;
            theirs.push_back(peer.ms);
            if (levels) levelTheirs.push_back(peer.ms);
            if (peer.metres > 0) lengthRatios.push_back(mine.metres / peer.metres);
        }
    }
    state.counters["p50_ms"] = Percentile(ours, 0.5);
    state.counters["p90_ms"] = Percentile(ours, 0.9);
    state.counters["p99_ms"] = Percentile(ours, 0.99);
    state.counters["max_ms"] = Percentile(ours, 1.0);
    state.counters["routino_p50_ms"] = Percentile(theirs, 0.5);
    state.counters["routino_x"] =
        Percentile(ours, 0.5) > 0 ? Percentile(theirs, 0.5) / Percentile(ours, 0.5) : 0;
    const double within = double(std::count_if(lengthRatios.begin(), lengthRatios.end(),
                                               [](double r) { return std::fabs(r - 1) <= 0.02; }));
    state.counters["len_within_2pct"] =
        lengthRatios.empty() ? 0 : within / double(lengthRatios.size());
    state.counters["len_ratio_p50"] = Percentile(lengthRatios, 0.5);
    state.counters["arena_of_budget"] =
        double(arena) / double(std::min<uint32_t>(kMapBytes / 5, 2097152));
    state.counters["path_of_budget"] = double(path) / 204800.0;
    state.counters["open_of_4000"] = double(open) / 4000.0;
    state.counters["cells"] = cells;
    state.counters["items_p50"] = Percentile(items, 0.5);
    state.counters["items_total"] = itemsTotal;
    state.counters["ns_per_item_p50"] = Percentile(perItem, 0.5);
    for (int32_t k = 0; k < 10; ++k)
        if (!kindItems[k].empty())
            state.counters["kind" + std::to_string(k) + "_items_p50"] =
                Percentile(kindItems[k], 0.5);
    if (!levelOurs.empty()) {
        state.counters["level_plans"] = double(levelOurs.size());
        state.counters["level_p50_ms"] = Percentile(levelOurs, 0.5);
        state.counters["level_routino_p50_ms"] = Percentile(levelTheirs, 0.5);
        state.counters["level_routino_x"] =
            Percentile(levelTheirs, 0.5) / Percentile(levelOurs, 0.5);
        state.counters["level_items_p50"] = Percentile(levelItems, 0.5);
        state.counters["level_ns_per_item_p50"] = Percentile(levelPerItem, 0.5);
    }
    // Units read from the card (inflated) by the timed plan, the pair planned just before it.
    state.counters["reads_p50"] = Percentile(reads, 0.5);
    // Of those, units it had read before and the cache had dropped since.
    state.counters["rereads_p50"] = Percentile(rereads, 0.5);
    state.counters["failed"] = failed;
    for (const auto& [rc, n] : codes) {
        char name[32];
        std::snprintf(name, sizeof name, "failed_%#x", uint32_t(rc));
        state.counters[name] = n;
    }
    state.counters["pairs"] = double(band.size());
    state.counters["context_bytes"] = double(sizeof(RoutePlanContext));
    if (b.rows != nullptr) std::fflush(b.rows);
}
BENCHMARK(BM_Band)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {1, 8}})
    ->ArgNames({"band", "criterion"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The same bands with an empty cell cache before every plan.
void BM_BandCold(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    const std::vector<Pair>& band = b.bands[state.range(0)];
    std::vector<double> ours, reads, rereads;
    for (auto _ : state) {
        for (const Pair& p : band) {
            StartPlanner(b);
            CellCacheFigures before{}, after{};
            GetCellCacheFigures(&before);
            const Plan mine = PlanOnce(b, 1, p.a, {p.b});
            GetCellCacheFigures(&after);
            if (mine.rc != 0) continue;
            ours.push_back(mine.ms);
            reads.push_back(double(after.loaded - before.loaded));
            rereads.push_back(double(after.reloaded - before.reloaded));
        }
    }
    StartPlanner(b);
    state.counters["p50_ms"] = Percentile(ours, 0.5);
    state.counters["p90_ms"] = Percentile(ours, 0.9);
    state.counters["max_ms"] = Percentile(ours, 1.0);
    // Units a plan read from the card, and of those read a second time (dropped in between).
    state.counters["reads_p50"] = Percentile(reads, 0.5);
    state.counters["rereads_p50"] = Percentile(rereads, 0.5);
    state.counters["rereads_max"] = Percentile(rereads, 1.0);
}
BENCHMARK(BM_BandCold)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("band")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Ten via points and the destination: eleven legs over the card.
void BM_TenVia(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    const RoutePointXY start = b.via.front();
    const std::vector<RoutePointXY> points(b.via.begin() + 1, b.via.end());
    PlanOnce(b, 1, start, points);
    for (auto _ : state) {
        const Plan p = PlanOnce(b, 1, start, points);
        benchmark::DoNotOptimize(p.rc);
        state.counters["legs"] = double(b.nav.route->list->count);
        state.counters["result"] = p.rc;
    }
}
BENCHMARK(BM_TenVia)->Unit(benchmark::kMillisecond);

// The ten-via route planned once, with the road services installed over a cache of the bench's.
bool TenViaRoute(benchmark::State& state) {
    if (!Prepare(state)) return false;
    Bench& b = B();
    static RouteExpansionCache cache;
    InstallRoadServices(&b.nav, &cache);
    const std::vector<RoutePointXY> points(b.via.begin() + 1, b.via.end());
    if (PlanOnce(b, 1, b.via.front(), points).rc != 0) {
        state.SkipWithError("the ten-via route does not plan");
        return false;
    }
    return true;
}

// The route's records expanded to base links as the route line does per frame: the expansion
// service for every record, then the connected links of every base entry; cold (the cache emptied
// before each pass) and warm.
void BM_ExpandRoute(benchmark::State& state) {
    if (!TenViaRoute(state)) return;
    Bench& b = B();
    const RouteSectionList& list = *b.nav.route->list;
    auto* cache = const_cast<RouteExpansionCache*>(RoadServiceExpansionCache());
    int64_t links = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) std::memset(cache, 0, sizeof *cache);
        links = 0;
        for (uint32_t s = 0; s < list.count; ++s)
            for (uint32_t k = 0; k < RouteSectionLinkCount(list.sections[s]); ++k) {
                const RouteLinkRecord& r = *RouteSectionLink(list, list.sections[s], k);
                const RouteLinkExpansion* e = nullptr;
                if (RoadSvc_ExpandRouteLink(&b.nav, r.cell, int16_t(r.link), 1, 0, 0, &e) != 0)
                    continue;
                const LinkListEntry* bases = ExpansionBaseLinks(cache, e);
                int32_t n = ExpansionKind(*e) == 5 ? 0 : ExpansionCountOf(*e);
                for (int32_t g = 0; ExpansionKind(*e) == 5 && g < ExpansionCountOf(*e); ++g)
                    n += ExpansionSubEntries(cache, e)[g].count;
                for (int32_t j = 0; j < n; ++j) {
                    LinkListEntry down[128];
                    int16_t m = 0;
                    RoadSvc_ExpandConnectedLinks(bases[j].cell, int16_t(bases[j].link), down, 128,
                                                 &m);
                    links += m;
                }
            }
        benchmark::DoNotOptimize(links);
    }
    state.counters["records"] = double(b.nav.route->linkCount);
    state.counters["base_links"] = double(links);
}
BENCHMARK(BM_ExpandRoute)->Arg(0)->Arg(1)->ArgName("warm")->Unit(benchmark::kMillisecond);

// Every base link of the route located on it, in its driving direction.
void BM_LocateOnRoute(benchmark::State& state) {
    if (!TenViaRoute(state)) return;
    Bench& b = B();
    const RouteSectionList& list = *b.nav.route->list;
    std::vector<RouteLinkRecord> bases, part(1024);
    std::vector<LinkListEntry> work(EXPANSION_WORK_LINKS);
    for (uint32_t s = 0; s < list.count; ++s)
        for (uint32_t k = 0; k < RouteSectionLinkCount(list.sections[s]); ++k) {
            const RouteLinkRecord& r = *RouteSectionLink(list, list.sections[s], k);
            int32_t n = 0;
            RoutePlan_ExpandToRecords(r.cell, int16_t(r.link), int32_t(RouteLinkDirection(r)),
                                      work.data(), EXPANSION_WORK_LINKS, part.data(), 1024, &n);
            bases.insert(bases.end(), part.begin(), part.begin() + n);
        }
    for (auto _ : state)
        for (const RouteLinkRecord& r : bases) {
            uint16_t section = 0, record = 0;
            benchmark::DoNotOptimize(LocateLinkOnRoute(
                r.cell, int16_t(r.link), RouteLinkDirection(r) == 0 ? 1 : 0, &section, &record));
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(bases.size()));
    state.counters["locations"] = double(bases.size());
}
BENCHMARK(BM_LocateOnRoute)->Unit(benchmark::kMillisecond);

// The car off its route: a public-road point 200 to 1,500 m from a record in the route's first
// half, matched on the road it snaps to, driving it either way (seeded).
bool PutCarOffRoute(Bench& b, std::mt19937& rng) {
    const PlannedRoute* route = b.nav.route;
    if (route->present == 0 || route->linkCount < 2) return false;
    for (int tries = 0; tries < 200; ++tries) {
        const RouteLinkRecord& r = route->links[rng() % uint32_t(route->linkCount / 2)];
        const RoutePointXY& p = b.points[rng() % b.points.size()];
        const double d = DistanceMetres(p.x, p.y, r.x, r.y);
        if (d < 200 || d > 1500) continue;
        uint32_t cell = 0;
        int32_t link = 0;
        if (RoutePlan_FindRoadNear(p.x, p.y, &cell, &link) != 0) continue;
        g_VehicleState.x = p.x;
        g_VehicleState.y = p.y;
        g_VehicleState.cell = cell;
        g_VehicleState.link = uint16_t(link);
        g_VehicleState.flags = 2u << 25 | 2u << 27 | (rng() & 1u) << 29;
        return true;
    }
    return false;
}

// Re-planning from a car off the longest routes (the 20 farthest pairs and the 2-8 km band, five
// seeded cars each, criterion 1): arg 0 RoutePlan_ReplanFull with the map-pool backup in the
// card's memory class 0; arg 1 RoutePlan_ReplanJoin in memory class 2 (2 MiB of map memory),
// where the backup is BkRoute.pxd and these legs pass the rejoin distance. The time is the whole
// re-plan's: backup written, leg planned, kept legs read back. On this card a car off a route
// lies within the rejoin distance of its destination (past_reach counts those that do not), so
// the rejoin plans the whole leg as the full re-plan does. Arg 0 also plans the same legs
// with Routino (from the car's position to the route's destination, --quickest).
void BM_Replan(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    const bool join = state.range(0) == 1;
    if (join && !StartPlanner(b, 2u << 20)) {
        state.SkipWithError("the planner does not start in 2 MiB");
        return;
    }
    std::vector<double> ours, theirs;
    int32_t failed = 0, rejoined = 0, cars = 0;
    for (auto _ : state) {
        std::mt19937 rng(91);
        for (int band : {2, 1}) {
            for (const Pair& p : b.bands[band]) {
                for (int k = 0; k < 5; ++k) {
                    if (PlanOnce(b, 1, p.a, {p.b}).rc != 0) break;
                    if (!PutCarOffRoute(b, rng)) continue;
                    ++cars;
                    const int32_t reach = RoutePlan_RejoinDistance(b.nav.routePlan);
                    if (join &&
                        PointDistance(g_VehicleState.x, g_VehicleState.y, p.b.x, p.b.y) > reach)
                        ++rejoined;
                    const double t0 = CpuMs();
                    const int32_t rc = join ? RoutePlan_ReplanJoin() : RoutePlan_ReplanFull();
                    const double t1 = CpuMs();
                    if (rc != 0) {
                        ++failed;
                        continue;
                    }
                    ours.push_back(t1 - t0);
                    if (join) continue;
                    const RoutePointXY car{g_VehicleState.x, g_VehicleState.y};
                    RoutinoOnce(b, false, car, p.b);
                    const PeerRoute peer = RoutinoOnce(b, false, car, p.b);
                    if (peer.ok) theirs.push_back(peer.ms);
                }
            }
        }
    }
    if (join) StartPlanner(b);
    g_VehicleState = VehicleState{};
    state.counters["p50_ms"] = Percentile(ours, 0.5);
    state.counters["p90_ms"] = Percentile(ours, 0.9);
    state.counters["p99_ms"] = Percentile(ours, 0.99);
    state.counters["max_ms"] = Percentile(ours, 1.0);
    state.counters["replans"] = double(ours.size());
    state.counters["failed"] = failed;
    state.counters["cars"] = cars;
    if (join) {
        state.counters["past_reach"] = rejoined;
    } else {
        state.counters["routino_p50_ms"] = Percentile(theirs, 0.5);
        state.counters["routino_x"] =
            Percentile(ours, 0.5) > 0 ? Percentile(theirs, 0.5) / Percentile(ours, 0.5) : 0;
    }
}
BENCHMARK(BM_Replan)->Arg(0)->Arg(1)->ArgName("join")->Iterations(1)->Unit(benchmark::kMillisecond);

// The four alternatives as the route screens plan them (PlanRouteAlternatives: criteria 1, 8, 16
// and 2, each copied into its slot of the alternative-route set, the previous destinations kept),
// the settings' start and destination the 20 farthest pairs; beside it Routino's shortest plus
// quickest route between the same points.
void BM_Alternatives(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    static MainSettings settings;
    static EngineParams params;
    static MultiRouteSet set;
    static std::vector<uint8_t> links(AVOIDED_LINKS_BYTES), buffers[4];
    static RoutePointXY points[11];
    std::memset(&settings, 0, sizeof settings);
    params = EngineParams{};
    params.routeRequest.avoidedLinks = links.data();
    params.routeRequest.points = points;
    params.routeRequest.criterion = 1;
    set = MultiRouteSet{};
    for (int i = 0; i < 4; ++i) {
        buffers[i].assign(MULTI_ROUTE_BUFFER_SIZE, 0);
        set.buffers[i] = buffers[i].data();
        set.bufferSizes[i] = MULTI_ROUTE_BUFFER_SIZE;
    }
    g_MainSettings = &settings;
    g_EngineParams = &params;
    g_MultiRouteSet = &set;
    std::vector<double> ours, theirs;
    int32_t failed = 0;
    for (auto _ : state) {
        for (const Pair& p : b.bands[2]) {
            settings.StartPoint = RoutePoint{p.a.x, p.a.y, {}, 1};
            settings.Destination = RoutePoint{p.b.x, p.b.y, {}, 1};
            PlanRouteAlternatives(568, 0, 0);
            const double t0 = CpuMs();
            const int32_t rc = PlanRouteAlternatives(568, 0, 0);
            const double t1 = CpuMs();
            if (rc != 0 || set.count != 4) {
                ++failed;
                continue;
            }
            ours.push_back(t1 - t0);
            RoutinoOnce(b, true, p.a, p.b);
            RoutinoOnce(b, false, p.a, p.b);
            const PeerRoute shortest = RoutinoOnce(b, true, p.a, p.b);
            const PeerRoute quickest = RoutinoOnce(b, false, p.a, p.b);
            if (shortest.ok && quickest.ok) theirs.push_back(shortest.ms + quickest.ms);
        }
    }
    g_MainSettings = nullptr;
    g_EngineParams = nullptr;
    g_MultiRouteSet = nullptr;
    state.counters["p50_ms"] = Percentile(ours, 0.5);
    state.counters["p90_ms"] = Percentile(ours, 0.9);
    state.counters["max_ms"] = Percentile(ours, 1.0);
    state.counters["routino_two_p50_ms"] = Percentile(theirs, 0.5);
    state.counters["failed"] = failed;
    state.counters["pairs"] = double(b.bands[2].size());
}
BENCHMARK(BM_Alternatives)->Iterations(1)->Unit(benchmark::kMillisecond);

double WallMs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// A full store: eleven legs over 8,192 records. Arg 0 saves it to a file (then fsync and rename)
// beside a plain write + fsync + rename of the same bytes; 1 loads it beside a plain read; 2 copies
// it out and back in. The counters give both times and their ratio.
void BM_SavedRoute(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    PlannedRoute* route = b.nav.route;
    RouteSectionList& list = *route->list;
    const uint32_t capacity = route->linkCapacity;
    list.count = 11;
    list.criterion = 1;
    for (uint32_t s = 0, at = 0; s < 11; ++s) {
        const uint32_t q = (s + 1) * capacity / 11 - at;
        RouteSection& section = list.sections[s];
        std::memset(&section, 0, sizeof section);
        section.firstLink = at;
        section.marks = q << 18;
        for (uint32_t i = 0; i < q; ++i, ++at)
            route->links[at] = RouteLinkRecord{uint16_t(at % 900 + 1),
                                               3,
                                               2u | 40u << 5,
                                               1u << 19,
                                               int32_t(at),
                                               int32_t(s),
                                               76156652};
    }
    route->linkCount = int16_t(capacity);
    route->present = 1;
    const std::string path = b.card + ".route", moved = b.card + ".route.kept";
    std::vector<uint8_t> bytes(RoutePlan_SavedRouteSize(&b.nav));
    uint32_t n = 0;
    RoutePlan_SaveRoute(&b.nav, 0, bytes.data(), uint32_t(bytes.size()), &n);
    std::vector<uint8_t> copy(RoutePlan_CopyRouteSize(&b.nav)), sink(bytes.size());
    if (FILE* f = std::fopen(moved.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    double ours = 0, plain = 0;
    for (auto _ : state) {
        double t0 = WallMs();
        if (state.range(0) == 0) {
            FILE* f = std::fopen(path.c_str(), "wb");
            RoutePlan_SaveRouteFile(f);
            ::fsync(fileno(f));
            std::fclose(f);
            std::rename(path.c_str(), moved.c_str());
            double t1 = WallMs();
            f = std::fopen(path.c_str(), "wb");
            std::fwrite(bytes.data(), 1, bytes.size(), f);
            std::fflush(f);
            ::fsync(fileno(f));
            std::fclose(f);
            std::rename(path.c_str(), moved.c_str());
            ours += t1 - t0;
            plain += WallMs() - t1;
        } else if (state.range(0) == 1) {
            FILE* f = std::fopen(moved.c_str(), "rb");
            RoutePlan_LoadRouteFile(f);
            std::fclose(f);
            double t1 = WallMs();
            f = std::fopen(moved.c_str(), "rb");
            benchmark::DoNotOptimize(std::fread(sink.data(), 1, sink.size(), f));
            std::fclose(f);
            ours += t1 - t0;
            plain += WallMs() - t1;
        } else {
            RouteCopyHeader head{};
            RoutePlan_CopyRouteOut(&b.nav, &head, copy.data(), int32_t(copy.size()));
            RoutePlan_CopyRouteIn(&b.nav, &head, copy.data(), uint32_t(copy.size()));
            ours += WallMs() - t0;
        }
    }
    const double it = double(state.iterations());
    state.counters["ours_ms"] = ours / it;
    if (state.range(0) != 2) {
        state.counters["plain_ms"] = plain / it;
        state.counters["ratio"] = plain > 0 ? ours / plain : 0;
    }
    state.counters["bytes"] = double(bytes.size());
    std::remove(moved.c_str());
}
BENCHMARK(BM_SavedRoute)->Arg(0)->Arg(1)->Arg(2)->ArgName("form")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
