// libFuzzer target of the road units as the route planner reads them: the first part of the
// input is the request (criterion, options, the start and up to three points, the car's link,
// avoided links as the route file hands them over), each further part one road unit
// ([sub-block][cell][unit bytes]: the render, topology or level/attribute unit of a cell of any
// level) placed by the card kit in the road layer file. The map database, started once, reads
// the new files as its open reads them, the planner is set up on it as start-up sets it up,
// plans the request, and a frame is drawn over what it planned (one view mode an input); then
// (one or the other by the input's length) guidance's road-link readers read the cells' links and
// nodes and the planned route's links, turns and continuations, or positioning runs a drive from
// the start to the first point through its step and map matching's rounds against the units and
// the route.
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/road_links.h"
#include "locate/engine/link_pieces.h"
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning.h"
#include "locate/match/match_choice.h"
#include "locate/match/match_round.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_pool.h"
#include "mapdb/road_records.h"
#include "mapdb/road_topology.h"
#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "port/win_time.h"
#include "routeplan/route_plan.h"
#include "routeplan/route_planner.h"
#include "routeplan/route_store.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_map.h"
#include "tools/stylekit/stylekit.h"

#ifdef NAVI_FUZZ_NETS
#include "tools/osmkit/road_compiler.h"
#include "tools/routekit/net_fixture.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>

namespace {

constexpr uint32_t kCriteria[] = {1, 2, 4, 8, 16, 32};
constexpr size_t kPointsMax = 4; // the start and three points
constexpr size_t kAvoidedMax = 4;
constexpr size_t kRequestBytes = 4 + 8 * kPointsMax + 6;

std::vector<uint8_t> s_Planner;
bool s_PlannerUp = false;

// Sets the planner up on the map that FuzzMapStart opened, as start-up does.
bool StartPlanner() {
    NavContext* nav = FuzzNav();
    s_Planner.assign(RoutePlanContextSize() + 16, 0);
    nav->routePlan = reinterpret_cast<RoutePlanContext*>(
        (reinterpret_cast<uintptr_t>(s_Planner.data()) + 15) & ~uintptr_t(15));
    nav->viaPointLimit = 10;
    nav->vehicle = &g_VehicleState;
    if (nav->mapInstance == nullptr || nav->mapInstance->openResult != 0) return false;
    if (AllocPlannedRoute(nav) != 0 || InitRoutePlan(nav) != 0) return false;
    SetRoutePlanMode(0);
    s_PlannerUp = true;
    return true;
}

void StopPlanner() {
    if (s_PlannerUp) {
        FreeRoutePlan(FuzzNav());
        FreePlannedRoute(FuzzNav());
    }
    s_PlannerUp = false;
}

// A road unit of the input: its cell's sub-block.
struct RoadPart {
    int32_t sub;
    int32_t cell;
    FuzzBytes bytes;
};

// The request part: criterion, options, point count, flags (bit 0 the car on a link), then
// (x, y) of the start and the points, the car's cell and link, and 68-byte avoided entries.
FuzzBytes RequestPart(uint8_t criterion, uint8_t options, const std::vector<RoutePointXY>& points,
                      uint32_t carCell = 0, uint16_t carLink = 0,
                      const std::vector<AvoidedLinkEntry>& avoided = {}) {
    FuzzBytes b(kRequestBytes, 0);
    b[0] = criterion;
    b[1] = options;
    b[2] = uint8_t(points.size() - 1);
    b[3] = carLink != 0 ? 1 : 0;
    for (size_t i = 0; i < points.size() && i < kPointsMax; ++i) {
        PutLe32(b.data() + 4 + 8 * i, uint32_t(points[i].x));
        PutLe32(b.data() + 8 + 8 * i, uint32_t(points[i].y));
    }
    PutLe32(b.data() + 4 + 8 * kPointsMax, carCell);
    PutLe16(b.data() + 8 + 8 * kPointsMax, carLink);
    for (const AvoidedLinkEntry& a : avoided) {
        const auto* p = reinterpret_cast<const uint8_t*>(&a);
        b.insert(b.end(), p, p + sizeof a);
    }
    return b;
}

FuzzBytes UnitPart(const RoadPart& r) {
    FuzzBytes b(5);
    b[0] = uint8_t(r.sub);
    PutLe32(b.data() + 1, uint32_t(r.cell));
    b.insert(b.end(), r.bytes.begin(), r.bytes.end());
    return b;
}

// The road units of the cells a plan opened, as the unit cache gives them: kind 2 (sub-block
// 0), kind 3 (1), kind 5 or 4 (2).
std::vector<int32_t> s_Opened;
void OnCellOpened(int32_t, int32_t, int32_t, const CellMarkEntry* record) {
    if (record != nullptr &&
        std::find(s_Opened.begin(), s_Opened.end(), int32_t(record->cell)) == s_Opened.end())
        s_Opened.push_back(int32_t(record->cell));
}

std::vector<RoadPart> OpenedUnits() {
    std::vector<RoadPart> parts;
    std::vector<int32_t> cells = s_Opened;
    // Each level-1 cell's level-2 parent too: the planner climbs to it.
    for (int32_t cell : s_Opened)
        if (CellLevel(cell) == 1) cells.push_back(ParentCellOf(cell));
    std::sort(cells.begin(), cells.end());
    cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
    for (int32_t cell : cells) {
        bool subTaken[3] = {};
        for (const auto& [layer, sub] : {std::pair{2, 0}, {4, 1}, {11, 2}, {7, 2}}) {
            CellUnitView view;
            std::memset(&view, 0, sizeof view);
            if (!subTaken[sub] && LoadCellUnit(cell, layer, &view) == 0 && view.heldCount > 0 &&
                view.heldCells[0] == cell && view.unitSizes[0] > 0) {
                parts.push_back(
                    {sub, cell, FuzzBytes(view.unitData[0], view.unitData[0] + view.unitSizes[0])});
                subTaken[sub] = true;
            }
            ReleaseCellUnit(&view);
        }
    }
    return parts;
}

// Plans the request on the map now open, keeping the cells it opened; the seed of both.
void SeedPlan(const std::string& name, const FuzzBytes& request, const RouteRequest& r) {
    s_Opened.clear();
    RoutePlan_SetCallbacks(nullptr, OnCellOpened, nullptr);
    RouteRequest copy = r;
    StartRoutePlan(&copy);
    RoutePlan_SetCallbacks(nullptr, nullptr, nullptr);
    std::vector<FuzzBytes> parts{request};
    for (const RoadPart& p : OpenedUnits())
        parts.push_back(UnitPart(p));
    if (parts.size() > 1) FuzzSeed(name, FuzzJoin(parts));
}

RouteRequest Request(uint32_t criterion, std::vector<RoutePointXY>& points) {
    RouteRequest r{};
    r.criterion = criterion;
    r.startX = points[0].x;
    r.startY = points[0].y;
    r.pointCount = int16_t(points.size() - 1);
    r.points = points.data() + 1;
    return r;
}

// Guidance's readers over one link: its record, name, sign texts, shape and its end nodes'
// entries, texts and continuations.
void ReadLinkAsGuidance(uint32_t cell, int32_t link, RoadLinkInfo* info) {
    std::memset(info, 0, sizeof *info);
    if (GetRoadLinkInfo(cell, link, info) != 0) return;
    char16_t text[64];
    CopyLinkName(cell, link, text, sizeof text);
    GetLinkSignText(cell, link, 0, text, sizeof text);
    GetLinkSignText(cell, link, 1, text, sizeof text);
    GetLinkHeading(cell, link, 0);
    GetLinkHeading(cell, link, 1);
    if (GeoPoint* shape = AllocRouteLinkShape(*info)) {
        PolylineLengthMetres(int32_t(LinkShapePointCount(*info)), shape, 0, -1);
        MapFree(shape);
    }
    for (int32_t node : {info->startNode, info->endNode}) {
        RouteLinkEntry entry, next;
        if (GetRouteLinkEntry(cell, node, &entry) != 0) continue;
        CopyRouteLinkText(entry, text, sizeof text);
        GetContinuationEntry(entry, &next);
    }
}

// The links (48 at most) of every cell of the input, then the planned route's links in order
// with the turns between them.
void ReadAsGuidance(const std::map<int32_t, std::vector<Bytes>>& cells) {
    RoadLinkInfo info;
    for (const auto& [cell, units] : cells) {
        int32_t links = 0;
        {
            RoadView view;
            if (view.Open(cell, 6) == 0) links = view.u.linkCount;
        }
        for (int32_t link = 1; link <= links && link <= 48; ++link)
            ReadLinkAsGuidance(uint32_t(cell), link, &info);
    }
    const PlannedRoute* route = FuzzNav()->route;
    if (route == nullptr || route->present == 0 || route->list == nullptr) return;
    const RouteSectionList& list = *route->list;
    RoadLinkInfo before;
    bool haveBefore = false;
    for (uint32_t s = 0; s < list.count; ++s)
        for (uint32_t k = 0; k < RouteSectionLinkCount(list.sections[s]) && k < 256; ++k) {
            const RouteLinkRecord* r = RouteSectionLink(list, list.sections[s], k);
            if (r == nullptr) break;
            ReadLinkAsGuidance(r->cell, r->link, &info);
            RouteLinkEntry entry;
            GetRouteRecordEntry(*r, &entry);
            IsDividedCell(*r);
            const int32_t direction = int32_t((r->flags >> 16) & 1u);
            if (haveBefore) {
                uint16_t angle = 0, left = 0;
                uint32_t turn = 0;
                TurnInfo(before, direction, info, direction, &angle, &turn, &left);
                TurnInfoByNode(before, direction, info, direction, &angle, &turn, &left);
            }
            before = info;
            haveBefore = true;
        }
}

// Map units are 1/3,600,000 degree; the map's longitude shift stays below 120 degrees.
constexpr int32_t kWorldX = 300 * 3600000, kWorldY = 90 * 3600000;

// A drive of twelve fixes a second apart from the first point to the second, through the
// positioning step with its map matching, as the fix handler hands them over.
void DriveAsPositioning(const std::vector<RoutePointXY>& points) {
    // Cleared by InitPositioning: sized once.
    static std::vector<uint8_t> memory(PositioningContextSize() + 16);
    NavContext* nav = FuzzNav();
    nav->positioning = reinterpret_cast<PositioningContext*>(
        (reinterpret_cast<uintptr_t>(memory.data()) + 15) & ~uintptr_t(15));
    port::ClockUseVirtual(100000);
    if (InitPositioning(nav) != 0) return;
    // A receiver's fix lies in the world (longitude shifted with the map, latitude within the
    // poles): route points from a damaged unit are held there, as a car could stand.
    auto inWorld = [](RoutePointXY p) {
        return RoutePointXY{std::clamp(p.x, -kWorldX, kWorldX), std::clamp(p.y, -kWorldY, kWorldY)};
    };
    const RoutePointXY a = inWorld(points[0]),
                       b = inWorld(points.size() > 1 ? points[1] : points[0]);
    const double dx = double(b.x) - a.x, dy = double(b.y) - a.y;
    const uint16_t course = uint16_t(std::lround(std::atan2(dx, dy) * 180 / M_PI + 360) % 360);
    constexpr int32_t kFixes = 12;
    for (int32_t i = 0; i < kFixes; ++i) {
        GpsFix fix{};
        fix.lon = int32_t(a.x + dx * i / (kFixes - 1));
        fix.lat = int32_t(a.y + dy * i / (kFixes - 1));
        fix.utcTime = 120000u + uint32_t(i);
        fix.speed = 30000;
        fix.course = course;
        fix.satellites = 8;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        PositioningStep(&fix);
    }
    // Map matching's rounds at the drive's points from a fresh start, as the match probe runs
    // them (the step above runs them only as its state asks): the links and straight pieces
    // near the car, the round, the choice. One start for the four: clearing the context, two
    // megabytes, cost more than a round.
    PositioningContext* ctx = nav->positioning;
    const int32_t heading = (450 - course) % 360; // mathematical degrees
    InitPositioning(nav);
    for (int32_t i = 0; i < kFixes; i += 3) {
        const int32_t x = int32_t(a.x + dx * i / (kFixes - 1));
        const int32_t y = int32_t(a.y + dy * i / (kFixes - 1));
        ctx->stepX = x;
        ctx->stepY = y;
        ctx->stepHeading = heading;
        SetUnitsPerMetre(nav, x, y);
        const int32_t r = ctx->searchRadius;
        if (FindLinksNearPoint(x, y, r, NEAR_LINK_SLOTS, &ctx->nearLinkCount, ctx->nearLinks) != 0)
            ctx->nearLinkCount = 0;
        CollectLinkPieces(nav, x - r, y - r, x + r, y + r);
        MatchRound(nav);
        ChooseMatchResult(nav);
    }
    nav->positioning = nullptr;
}

#ifdef NAVI_FUZZ_NETS
// The planner tests' drawn networks, compiled by the map compiler; one seed per network and
// route (three different requests at most), with the compiled cells whole.
void SeedNets() {
    std::error_code ignored;
    const std::filesystem::path dir = NaviSourceDir() + "/tests/routeplan/nets";
    std::vector<std::filesystem::path> nets;
    for (const auto& e : std::filesystem::directory_iterator(dir, ignored))
        if (e.path().extension() == ".net") nets.push_back(e.path());
    std::sort(nets.begin(), nets.end());
    for (const std::filesystem::path& path : nets) {
        NetFixture net;
        std::string error;
        if (!LoadNetFixture(path.string(), &net, &error)) continue;
        const std::string osm = FuzzCard() + "/net.osm";
        std::ofstream(osm) << NetFixtureOsmXml(net);
        RoadInput input;
        if (!ReadOsmFile(osm, &input, &error)) continue;
        std::filesystem::remove(osm, ignored);
        input.lonMoveE7 = net.lonMoveE7;
        const CompiledRoads roads = CompileRoads(input);
        std::vector<FuzzBytes> units;
        for (const CompiledCell& c : roads.cells) {
            const FuzzBytes* kinds[] = {&c.kind2, &c.kind3, &c.kind5};
            for (int32_t s = 0; s < 3; ++s)
                if (!kinds[s]->empty()) units.push_back(UnitPart({s, c.id, *kinds[s]}));
        }
        for (const KitCell& c : roads.upperCells)
            for (size_t s = 0; s < c.units.size() && s < 3; ++s)
                if (!c.units[s].empty()) units.push_back(UnitPart({int32_t(s), c.id, c.units[s]}));
        std::vector<FuzzBytes> requests;
        for (size_t i = 0; i < net.routes.size() && requests.size() < 3; ++i) {
            const NetRoute& route = net.routes[i];
            std::vector<RoutePointXY> points;
            for (const NetPoint* p : {&route.from, &route.to}) {
                RoutePointXY xy{};
                NetPointUnits(net, *p, &xy.x, &xy.y);
                points.push_back(xy);
            }
            const size_t c =
                size_t(std::find(std::begin(kCriteria), std::end(kCriteria), route.criterion) -
                       std::begin(kCriteria));
            FuzzBytes request = RequestPart(uint8_t(c), 0, points);
            if (std::find(requests.begin(), requests.end(), request) != requests.end()) continue;
            requests.push_back(request);
            std::vector<FuzzBytes> parts{request};
            parts.insert(parts.end(), units.begin(), units.end());
            FuzzSeed("net_" + path.stem().string() + "_" + std::to_string(i), FuzzJoin(parts));
        }
    }
}
#endif

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty() && port::MountCard(card) == 1) {
        // Routes of the sample card from Vaduz: north to Schaan, south to Balzers, with a via
        // point and the toll criterion; the cells each plan opened.
        if (FuzzMapStart() && StartPlanner()) {
            const int32_t x = kFuzzVaduzX, y = kFuzzVaduzY;
            struct Seed {
                const char* name;
                uint8_t criterion;
                std::vector<RoutePointXY> points;
            };
            std::vector<Seed> seeds = {
                {"card_schaan", 0, {{x, y}, {x - 20000, y + 86000}}},
                {"card_balzers_shortest", 3, {{x, y}, {x - 72000, y - 270000}}},
                {"card_triesen_via", 4, {{x, y}, {x + 8000, y - 40000}, {x - 20000, y - 120000}}},
            };
            for (Seed& s : seeds)
                SeedPlan(s.name, RequestPart(s.criterion, 0, s.points),
                         Request(kCriteria[s.criterion], s.points));
        }
        StopPlanner();
        FuzzMapStop();
    }
    port::MountCard(FuzzCard());
#ifdef NAVI_FUZZ_NETS
    SeedNets();
#endif
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool styles = false;
    if (!styles) styles = WriteStyleFiles(FuzzCard(), SampleStyle()).empty();
    const std::vector<FuzzPart> parts = FuzzSplit(data, size, 64);
    if (parts.empty()) return 0;
    // The request, zeros past the part's end.
    FuzzBytes request(parts[0].data, parts[0].data + parts[0].size);
    if (request.size() < kRequestBytes) request.resize(kRequestBytes, 0);
    const uint8_t* q = request.data();
    std::vector<RoutePointXY> points(1 + q[2] % kPointsMax);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = {GetLeI32(q + 4 + 8 * i), GetLeI32(q + 8 + 8 * i)};
    std::vector<AvoidedLinkEntry> avoided;
    for (size_t at = kRequestBytes;
         at + sizeof(AvoidedLinkEntry) <= request.size() && avoided.size() < kAvoidedMax;
         at += sizeof(AvoidedLinkEntry)) {
        // The route file's records are raw images: copied whole, as its reader copies them.
        AvoidedLinkEntry a;
        std::memcpy(&a, q + at, sizeof a);
        avoided.push_back(a);
    }

    // The road layer: every unit of the input at its cell; the other layers empty.
    std::map<int32_t, std::vector<Bytes>> cells;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].size < 5) continue;
        const int32_t cell = GetLeI32(parts[i].data + 1);
        int32_t x0, y0, x1, y1;
        const int32_t level = CellLevel(cell);
        if (level < 1 || level > 7 || CellRect(cell, &x0, &y0, &x1, &y1) != level ||
            CellIdAtPoint(level, x0 / 2 + x1 / 2, y0 / 2 + y1 / 2) != cell)
            continue;
        std::vector<Bytes>& units = cells[cell];
        units.resize(3);
        units[parts[i].data[0] % 3].assign(parts[i].data + 5, parts[i].data + parts[i].size);
    }
    KitLayerSpec roads;
    roads.role = 1;
    roads.deflateLevel = 0;
    // Moved, not copied: only the cells' ids are read after this.
    for (auto& [cell, units] : cells)
        roads.cells.push_back({cell, std::move(units)});
    static std::vector<KitMapFile> others;
    if (others.empty())
        for (int32_t role : {0, 2, 4}) {
            KitLayerSpec empty;
            empty.role = uint8_t(role);
            empty.subBlocks = 1;
            empty.deflateLevel = 0;
            others.push_back({role == 0   ? "NAVIBG.PXD"
                              : role == 2 ? "NAVIPOI.PXD"
                                          : "NAVICODE.PXD",
                              role, BuildLayerFile(empty, nullptr)});
        }
    std::vector<KitMapFile> files = others;
    files.insert(files.begin() + 1, {"NAVIROAD.PXD", 1, BuildLayerFile(roads, nullptr)});
    KitMapSpec map;
    map.checkDeflateLevel = 0;
    map.defaultX = points[0].x;
    map.defaultY = points[0].y;
    WriteMapSet(FuzzCard(), map, files);

    if (FuzzMapReopen() && StartPlanner()) {
        if ((q[3] & 1) != 0) {
            g_VehicleState.cell = GetLe32(q + 4 + 8 * kPointsMax);
            g_VehicleState.link = GetLe16(q + 8 + 8 * kPointsMax);
            RoutePlan_UseStartHeading(FuzzNav());
        }
        RouteRequest r = Request(kCriteria[q[0] % std::size(kCriteria)], points);
        r.avoidOptions = q[1] & 3u;
        r.tollFlag = r.criterion == 16 ? 1 : 0;
        r.avoidedLinks = avoided.empty() ? nullptr : avoided.data();
        r.avoidedLinkCount = uint16_t(avoided.size());
        // One view mode an input, chosen by its length: the corpus covers all three.
        if (StartRoutePlan(&r) == 0)
            FuzzMapFrame(points[0].x, points[0].y, 20000, int32_t(size % 3));
        // Guidance's reading or positioning's drive, chosen by the input's length as the view
        // mode is: each cost about a fifth of an input, and the corpus covers both.
        if (size % 2 == 0)
            ReadAsGuidance(cells);
        else
            DriveAsPositioning(points);
    }
    StopPlanner();
    std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
    FuzzMapInputDone();
    return 0;
}
