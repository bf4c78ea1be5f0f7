// The map frame on the sample card (its map compiled from the cached OpenStreetMap extract,
// its styles and named views from the card kit): MapViewDraw with force on, a full 800x480
// frame of the `dense` view on an 800x480 map surface, the rotated and bird's-eye views, and a
// small pan served from the held frame on a map surface twice the screen. Beside it, when
// Mapnik is installed, Mapnik 3.1 draws the same view: the items our frame draws (its cells,
// layers and scale masks, read through the map database) in its in-memory datasource, one
// layer per pass in pass order, with line, casing and area styles made from our style tables
// at the frame's band; no text or markers on either side. Mapnik draws it twice: as it comes
// (AGG, anti-aliased, 32-bit) and, like for like, through its cairo renderer into an RGB565
// surface with anti-aliasing off. The pictures are written side by side into bench-frames/ and
// the overlap of their road pixels is printed.
#include "core/navcontext.h"
#include "bench/bench_card.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_text.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "mapdb/unit_cache.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "render/frame/frame_walk.h"
#include "render/frame/map_frame.h"
#include "render/frame/route_line.h"
#include "render/labels/cell_layouts.h"
#include "render/labels/label_engine.h"
#include "render/labels/label_pass.h"
#include "render/labels/label_styles.h"
#include "render/labels/label_work.h"
#include "render/overlay/road_lines.h"
#include "render/raster/row_spans.h"
#include "render/view/draw_request.h"
#include "render/overlay/road_queries.h"
#include "render/view/map_view.h"
#include "tests/build_paths.h"
#include "tools/framekit/frame_png.h"
#include "tools/framekit/named_views.h"
#include "routeplan/road_services.h"
#include "tools/routekit/route_builder.h"
#include "port/win_text.h"

#if NAVI_WITH_MAPNIK
#include "bench/mapnik_peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <random>
#include <vector>

#include <unistd.h>

namespace {

constexpr int32_t kW = 800, kH = 480;
constexpr double kDegree = 3600000.0;

struct Bench {
    bool tried = false, ready = false;
    std::vector<uint8_t> memory;
    std::vector<uint8_t> block;
    NavContext nav{};
    std::vector<NamedView> views;
    double coldMs = 0;
    std::string card;
};

Bench& B() {
    static Bench b;
    return b;
}

MapDrawContext* Ctx() {
    return B().nav.mapDraw;
}

// The frame's map surface: 3 is as large as the screen, 1 twice as large.
void UseMapSurface(int16_t surface) {
    MapDrawParams& p = Ctx()->drawParams;
    p.mapSurface = surface;
    p.anchorSurface = uint16_t(surface);
    Ctx()->viewChanged = 1;
}

int32_t Draw(const NamedView& v, int16_t force, int32_t dx = 0) {
    MapViewSetParams(v.birdsEye, v.tilt, v.perspective, 0);
    return MapViewDraw(v.centreX + dx, v.centreY, 0, 0, kW - 1, kH - 1, kW / 2, kH / 2, v.scale,
                       v.angle, force);
}

bool Prepare(benchmark::State& state) {
    Bench& b = B();
    if (b.tried) {
        if (!b.ready) state.SkipWithError("no sample map");
        return b.ready;
    }
    b.tried = true;
    const std::string card =
        MakeBenchCard("frame", NaviBinaryDir() + "/tools/stylekit/make_styles");
    if (card.empty() || !ReadNamedViews(card + ".views.txt", &b.views)) {
        state.SkipWithError("no sample map: run scripts/fetch_osm_extract.sh and build the kit");
        return false;
    }
    // The card's fonts, loaded as start-up loads them: from the program's folder on the card.
    const std::string fonts =
        NaviBinaryDir() + "/tools/fontkit/make_fonts '" + card + "' > /dev/null 2>&1";
    if (std::system(fonts.c_str()) != 0) {
        state.SkipWithError("no fonts: build the font kit");
        return false;
    }
    port::MountCard(card);
    port::SetModuleFileName(std::string(port::kDefaultProgramFolder) + "\\navi.exe");
    b.card = card;
    const uint32_t bytes = 7u << 20;
    b.memory.assign(bytes + 16, 0);
    b.block.assign(MapViewMemorySize(), 0);
    std::snprintf(b.nav.programFolder, sizeof b.nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    b.nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(b.memory.data()) + 15) & ~uintptr_t(15));
    b.nav.mapInstanceSize = bytes;
    b.nav.mapDraw = reinterpret_cast<MapDrawContext*>(b.block.data());
    g_NavContext = &b.nav;
    InitMapDatabase(&b.nav);
    MapDrawParams& p = b.nav.mapDraw->drawParams;
    p.screenWidth = kW;
    p.screenHeight = kH;
    p.dpiX = p.dpiY = 180;
    p.displaySurface = 2;
    MapViewInit(&b.nav);
    GfxSetScreenSize(kW, kH, nullptr);
    GfxInit();
    if (GfxSurfaceBits(2) == nullptr || GfxSurfaceBits(3) == nullptr) return false;
    UseMapSurface(3);
    const NamedView* dense = FindNamedView(b.views, "dense");
    if (dense == nullptr) return false;
    const auto t0 = std::chrono::steady_clock::now();
    Draw(*dense, 1);
    b.coldMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    b.ready = true;
    return true;
}

void RunFrames(benchmark::State& state, const NamedView& v) {
    UseMapSurface(3);
    for (auto _ : state)
        benchmark::DoNotOptimize(Draw(v, 1));
    state.counters["cold_first_ms"] = B().coldMs;
}

void RunView(benchmark::State& state, const char* name) {
    if (!Prepare(state)) return;
    const NamedView* v = FindNamedView(B().views, name);
    if (v == nullptr) {
        state.SkipWithError("no such view");
        return;
    }
    RunFrames(state, *v);
}

void BM_OurDenseFrame(benchmark::State& state) {
    RunView(state, "dense");
}
// The dense view with road names and route-number shields placed and drawn (the pass's
// placement and the request's drawing of the placed names; the bench has no picture-symbol file,
// so shields are measured and placed but their pieces are not painted).
void BM_OurDenseFrameWithNames(benchmark::State& state) {
    if (!Prepare(state)) return;
    MapRenderOptions& o = Ctx()->renderOptions;
    const uint32_t saved = o.displayFlags;
    o.displayFlags = (saved & ~0xFFu) | 0x11u;
    RunView(state, "dense");
    state.counters["road_names"] = Ctx()->roadNameCount;
    state.counters["shields"] = Ctx()->shieldNameCount;
    state.counters["point_names"] = Ctx()->pointNameCount;
    std::filesystem::create_directories("bench-frames");
    WriteFramePng("bench-frames/dense-names-placed.png", GfxSurfaceBits(2), kW, kH);
    o.displayFlags = saved;
}

// The label engine's pass (start-up leaves it off; road names, shields and place names on) on
// the dense view: frames with the cells' layouts cached, and frames with the cache emptied
// before each (switching option 3 to the other value and back makes the pool anew), so that
// every visible cell's layout is built again; the first frame with an empty cache and the
// layouts built per frame as counters.
struct LayoutCounts {
    int64_t built = 0, found = 0;
};
LayoutCounts g_Layouts;
void CountLayout(uint32_t, int32_t cached) {
    (cached != 0 ? g_Layouts.found : g_Layouts.built) += 1;
}
// What one frame's pass drew: road names (by their first character), shields, place names.
int64_t g_DrawnLabels[3] = {0, 0, 0};
void CountDrawn(const DrawnLabel* d) {
    if (d->kind == 2 && d->character == 0) ++g_DrawnLabels[0];
    if (d->kind == 4) ++g_DrawnLabels[1];
    if (d->kind == 1) ++g_DrawnLabels[2];
}

void EmptyLabelCache() {
    uintptr_t shields = 0;
    LabelEngineGetOption(&B().nav, LABEL_OPTION_SHIELDS, &shields);
    LabelEngineSetOption(&B().nav, LABEL_OPTION_SHIELDS, shields ^ 1);
    LabelEngineSetOption(&B().nav, LABEL_OPTION_SHIELDS, shields);
}

// One frame's labels: those the visible cells' layouts place with a point on the screen (road
// names, place names) and those the pass drew (road names, shields, place names).
struct OurLabels {
    int64_t placed[2] = {0, 0};
    int64_t drawn[3] = {0, 0, 0};
};
OurLabels CountOurLabels(const NamedView& v) {
    std::fill(std::begin(g_DrawnLabels), std::end(g_DrawnLabels), 0);
    SetLabelDrawObserver(CountDrawn);
    Draw(v, 1);
    SetLabelDrawObserver(nullptr);
    OurLabels labels;
    std::copy(std::begin(g_DrawnLabels), std::end(g_DrawnLabels), labels.drawn);
    NavContext* nav = &B().nav;
    ViewTransform view = Ctx()->lastView;
    std::vector<uint32_t> cells(FRAME_CELL_CAPACITY);
    view.cellList = cells.data();
    int32_t count = FRAME_CELL_CAPACITY;
    if (CollectVisibleCells(3, &view, cells.data(), &count) != 0) return labels;
    auto onScreen = [&](int32_t x, int32_t y) {
        int32_t sx = 0, sy = 0;
        MapWorldToScreen(&view, x, y, &sx, &sy);
        return sx >= 0 && sx < kW && sy >= 0 && sy < kH;
    };
    for (int32_t c = 0; c < std::min<int32_t>(count, FRAME_CELL_CAPACITY); ++c) {
        LabelItem item;
        if (OpenCellLabels(nav, cells[size_t(c)], &view, LABEL_KIND_LINE) == 0)
            while (NextCellLabel(nav, &item) == 0) {
                const int32_t n = int32_t((item.flags >> 1) & 0x7F);
                bool seen = false;
                for (int32_t k = 0; k < n && (item.flags & 1) == 0 && !seen; ++k)
                    seen = onScreen(item.characters[k].x, item.characters[k].y);
                labels.placed[0] += seen;
            }
        if (OpenCellLabels(nav, cells[size_t(c)], &view, LABEL_KIND_POINT) == 0)
            while (NextCellLabel(nav, &item) == 0)
                labels.placed[1] += (item.flags & 1) == 0 && ((item.flags >> 8) & 0xF) != 0 &&
                                    onScreen(item.x, item.y);
    }
    return labels;
}

struct LabelPassOn {
    MapRenderOptions saved;
    LabelPassOn() : saved(Ctx()->renderOptions) {
        MapRenderOptions& o = Ctx()->renderOptions;
        o.roadNamePass = 1;
        o.displayFlags = (saved.displayFlags & ~0xFFu) | 0x11u;
        SetLabelLayoutObserver(CountLayout);
        g_Layouts = {};
    }
    ~LabelPassOn() {
        Ctx()->renderOptions = saved;
        SetLabelLayoutObserver(nullptr);
    }
};

double Ms(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
        .count();
}

void RunLabelPass(benchmark::State& state, bool emptied) {
    if (!Prepare(state)) return;
    const NamedView& v = *FindNamedView(B().views, "dense");
    UseMapSurface(3);
    LabelPassOn on;
    EmptyLabelCache();
    const auto t0 = std::chrono::steady_clock::now();
    Draw(v, 1);
    state.counters["cold_frame_ms"] = Ms(t0);
    state.counters["cells"] = double(g_Layouts.built);
    const OurLabels labels = CountOurLabels(v);
    state.counters["road_names_placed"] = double(labels.placed[0]);
    state.counters["place_names_placed"] = double(labels.placed[1]);
    state.counters["road_names_drawn"] = double(labels.drawn[0]);
    state.counters["shields_drawn"] = double(labels.drawn[1]);
    state.counters["place_names_drawn"] = double(labels.drawn[2]);
    g_Layouts = {};
    for (auto _ : state) {
        if (emptied) {
            state.PauseTiming();
            EmptyLabelCache();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(Draw(v, 1));
    }
    state.counters["built_per_frame"] = double(g_Layouts.built) / double(state.iterations());
}

void BM_OurDenseFrameLabelPassCached(benchmark::State& state) {
    RunLabelPass(state, false);
}
void BM_OurDenseFrameLabelPassEmptied(benchmark::State& state) {
    RunLabelPass(state, true);
}

// Panning with the label pass: 100 full frames 16 pixels apart across the dense view, with the
// cache (each cell's layout built on its first frame), and with the cache emptied before every
// frame; frames per second and the cache's hit rate.
void RunLabelPan(benchmark::State& state, bool emptied) {
    if (!Prepare(state)) return;
    const NamedView& v = *FindNamedView(B().views, "dense");
    UseMapSurface(3);
    LabelPassOn on;
    Draw(v, 1);
    const int32_t upx = Ctx()->lastView.unitsPerPixelX;
    double ms = 0;
    int64_t frames = 0;
    g_Layouts = {};
    for (auto _ : state) {
        state.PauseTiming();
        EmptyLabelCache();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        for (int32_t k = 0; k < 100; ++k) {
            if (emptied && k > 0) {
                state.PauseTiming();
                EmptyLabelCache();
                state.ResumeTiming();
            }
            benchmark::DoNotOptimize(Draw(v, 1, 16 * k * upx));
        }
        ms += Ms(t0);
        frames += 100;
    }
    state.counters["frames_per_s"] = double(frames) / (ms / 1000.0);
    state.counters["hit_rate"] =
        double(g_Layouts.found) / double(std::max<int64_t>(1, g_Layouts.found + g_Layouts.built));
}

void BM_OurLabelPassPanCached(benchmark::State& state) {
    RunLabelPan(state, false);
}
void BM_OurLabelPassPanEmptied(benchmark::State& state) {
    RunLabelPan(state, true);
}

// The label pass over the sample card's named views at seven scales and four angles, with and
// without names, the layouts built afresh for each frame: time a sweep, and with
// NAVI_BENCH_FRAME_SUMS=FILE a line per frame (view, scale, angle, names, a sum of its pixels)
// into FILE, so that two builds' frames can be compared.
void BM_OurLabelPassViewSweep(benchmark::State& state) {
    if (!Prepare(state)) return;
    UseMapSurface(3);
    const char* sums = std::getenv("NAVI_BENCH_FRAME_SUMS");
    std::FILE* out = sums != nullptr ? std::fopen(sums, "w") : nullptr;
    int64_t frames = 0;
    for (auto _ : state) {
        for (const NamedView& named : B().views)
            for (const int32_t percent : {25, 50, 100, 200, 400, 800, 1600})
                for (const int16_t turn : {0, 30, 135, 270})
                    for (const bool names : {false, true}) {
                        NamedView v = named;
                        v.scale = int32_t(int64_t(named.scale) * percent / 100);
                        v.angle = int16_t((named.angle + turn) % 360);
                        LabelPassOn on;
                        if (!names) Ctx()->renderOptions.displayFlags &= ~0xFFu;
                        EmptyLabelCache();
                        Draw(v, 1);
                        ++frames;
                        if (out == nullptr) continue;
                        const uint16_t* bits = GfxSurfaceBits(2);
                        uint64_t sum = 1469598103934665603ull;
                        for (int32_t i = 0; i < kW * kH; ++i)
                            sum = (sum ^ bits[i]) * 1099511628211ull;
                        std::fprintf(out, "%s %d %d %d %016llx\n", named.name.c_str(), v.scale,
                                     v.angle, names ? 1 : 0, static_cast<unsigned long long>(sum));
                    }
        if (out != nullptr) {
            std::fclose(out);
            out = nullptr;
        }
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
}

// The road and place queries at 1,000 seeded points of the dense view: the five road lines
// within 100 m, and the nearest named place within 500 m; time per query.
template <class Query>
void RunQueries(benchmark::State& state, Query query) {
    if (!Prepare(state)) return;
    const NamedView& v = *FindNamedView(B().views, "dense");
    Draw(v, 1);
    const int32_t* r = Ctx()->lastView.worldRect;
    std::mt19937 random(1000);
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int i = 0; i < 1000; ++i)
        points.push_back({r[0] + int32_t(random() % uint32_t(r[2] - r[0])),
                          r[1] + int32_t(random() % uint32_t(r[3] - r[1]))});
    int64_t found = 0;
    for (auto _ : state)
        for (const auto& [x, y] : points)
            found += query(x, y);
    state.counters["per_query"] =
        benchmark::Counter(double(points.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
    state.counters["found"] = double(found) / double(state.iterations());
}

void BM_FindRoadsNearPoint(benchmark::State& state) {
    RunQueries(state, [](int32_t x, int32_t y) {
        RoadHit hits[5];
        return FindRoadsNearPoint(x, y, 100, hits, 5);
    });
}

void BM_FindNearestPointName(benchmark::State& state) {
    RunQueries(state, [](int32_t x, int32_t y) {
        char16_t name[20];
        int32_t distance = 0;
        return FindNearestPointName(x, y, 500, 20, name, &distance) == 0 ? 1 : 0;
    });
}

void BM_OurRotatedFrame(benchmark::State& state) {
    RunView(state, "rotated");
}
void BM_OurBirdsEyeFrame(benchmark::State& state) {
    RunView(state, "birdseye");
}

// Pans of 10 pixels east and back on the double-size map surface: copies of the held frame.
void BM_OurSmallPanFromHeldFrame(benchmark::State& state) {
    if (!Prepare(state)) return;
    const NamedView& v = *FindNamedView(B().views, "dense");
    UseMapSurface(1);
    Draw(v, 1);
    const int32_t step = 10 * Ctx()->lastView.unitsPerPixelX;
    int32_t redrawn = 0, i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Draw(v, 0, (i++ & 1) != 0 ? step : 0));
        redrawn += Ctx()->frameDrawn;
    }
    state.counters["frames_drawn"] = redrawn;
    UseMapSurface(3);
}

// The kit's test route (two legs along named streets of Vaduz) and a route along the card's
// longest traced street, with the kit's road services; marks on.
struct BenchRoutes {
    bool tried = false;
    KitRoute test, whole;
    std::string error, wholeStreet;
};

BenchRoutes& R() {
    static BenchRoutes r;
    return r;
}

// The card's name of a street of the extract, from the list the map compiler leaves beside it.
std::u16string CardName(const std::string& osm) {
    std::ifstream in(B().card + ".names.tsv");
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos && line.substr(0, tab) == osm)
            return port::Utf8ToUtf16(line.substr(tab + 1));
    }
    return u"";
}

bool PrepareRoutes(benchmark::State& state) {
    if (!Prepare(state)) return false;
    BenchRoutes& r = R();
    if (!r.tried) {
        r.tried = true;
        InstallRoadCellHooks(&B().nav); // as start-up does: the road records' cell hooks
        const NamedView* north = FindNamedView(B().views, "north");
        const std::u16string first = CardName(KIT_ROUTE_STREETS[0]),
                             second = CardName(KIT_ROUTE_STREETS[1]);
        if (north == nullptr || first.empty() || second.empty())
            r.error = "the card's street names are not listed";
        if (r.error.empty())
            r.error = BuildStreetRoute(first.c_str(), second.c_str(), north->centreX,
                                       north->centreY, &r.test);
        // The longest route along one street that the kit traces from the default position:
        // every street of the card's list is tried.
        std::ifstream in(B().card + ".names.tsv");
        std::string line;
        while (r.error.empty() && std::getline(in, line)) {
            const size_t tab = line.find('\t');
            if (tab == std::string::npos) continue;
            KitRoute candidate;
            const std::u16string name = port::Utf8ToUtf16(line.substr(tab + 1));
            if (BuildNamedRoadRoute(name.c_str(), north->centreX, north->centreY, 1500000,
                                    &candidate) == "" &&
                candidate.links.size() > r.whole.links.size()) {
                r.whole = std::move(candidate);
                r.wholeStreet = line.substr(0, tab);
            }
        }
        if (r.error.empty() && r.whole.links.empty()) r.error = "no street route";
    }
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return false;
    }
    static RouteExpansionCache cache;
    InstallRoadServices(&B().nav, &cache);
    Ctx()->renderOptions.displayFlags |= 1u << 16; // direction marks
    return true;
}

void UseRoute(KitRoute* route) {
    B().nav.route = route != nullptr ? route->Head() : nullptr;
    Ctx()->viewChanged = 1;
}

// The dense view's scale centred on the test route (which lies outside the dense view).
NamedView RouteView() {
    NamedView v = *FindNamedView(B().views, "dense");
    int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const KitRouteLink& l : R().test.shapes)
        for (size_t i = 0; i + 1 < l.shape.size(); i += 2) {
            box[0] = std::min(box[0], l.shape[i]);
            box[1] = std::min(box[1], l.shape[i + 1]);
            box[2] = std::max(box[2], l.shape[i]);
            box[3] = std::max(box[3], l.shape[i + 1]);
        }
    v.centreX = box[0] / 2 + box[2] / 2;
    v.centreY = box[1] / 2 + box[3] / 2;
    return v;
}

// That view without and with the route (its pen and marks).
void BM_OurRouteViewFrame(benchmark::State& state) {
    if (!PrepareRoutes(state)) return;
    RunFrames(state, RouteView());
}
void BM_OurRouteViewFrameWithRoute(benchmark::State& state) {
    if (!PrepareRoutes(state)) return;
    UseRoute(&R().test);
    RunFrames(state, RouteView());
    UseRoute(nullptr);
}

// DrawRouteLine alone: the route along the card's longest street at a level-2 scale (20,000),
// centred on the route's middle link, over the dense frame's surface.
void BM_OurRouteLineAlone(benchmark::State& state) {
    if (!PrepareRoutes(state)) return;
    KitRoute& route = R().whole;
    UseRoute(&route);
    const KitRouteLink& middle = route.shapes[route.shapes.size() / 2];
    NamedView v = *FindNamedView(B().views, "dense");
    v.centreX = middle.shape[0];
    v.centreY = middle.shape[1];
    v.scale = 20000;
    v.angle = 0;
    v.birdsEye = 0;
    UseMapSurface(3);
    Draw(v, 1);
    ViewTransform view = Ctx()->lastView;
    std::vector<uint8_t> points(FramePointBufferBytes(), 0);
    std::vector<uint32_t> cells(FRAME_CELL_CAPACITY);
    RowSpanTable spans{};
    spans.capacity = ROW_SPAN_CAPACITY;
    spans.entries = reinterpret_cast<RowSpan*>(points.data() + 16000);
    view.pointBuffer = points.data();
    view.rowSpans = &spans;
    view.cellList = cells.data();
    int32_t result = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            result = DrawRouteLine(&B().nav, &B().nav.route->sectionList, &view, 3, 10001));
    int64_t shapePoints = 0;
    for (const KitRouteLink& l : route.shapes)
        shapePoints += int64_t(l.shape.size() / 2);
    state.counters["links"] = double(route.links.size());
    double metres = 0;
    for (const RouteLinkRecord& l : route.links)
        metres += RouteLinkLengthM(l);
    state.counters["km"] = metres / 1000;
    state.SetLabel(R().wholeStreet);
    state.counters["shape_points"] = double(shapePoints);
    state.counters["result"] = result;
    UseRoute(nullptr);
}

#if NAVI_WITH_MAPNIK

uint32_t Rgb(uint32_t bgr) {
    return (bgr & 0xFF) << 16 | (bgr & 0xFF00) | (bgr >> 16 & 0xFF);
}

// The items our dense frame draws, read through the map database as its passes read them.
struct PeerScene {
    std::vector<PeerPolygon> areas; // the area pass: the background layer's areas ...
    std::vector<PeerAreaStyle> areaStyles;
    std::vector<PeerLine> areaLines; // ... and lines
    std::vector<PeerLineStyle> areaLineStyles;
    std::vector<PeerLine> lines;
    std::vector<PeerLineStyle> lineStyles;
    std::vector<int32_t> styleOfClass;
    double extent[4] = {0, 0, 0, 0};
    // The names our label pass may place, one candidate per distinct name: each road name
    // along the longest run its items make end to end, then the place names at their points.
    std::vector<PeerText> names;
    std::vector<PeerTextStyle> textStyles;
    int32_t roadNameItems = 0; // the road items that carry a name
};

// The peer's text style for our text style of a label class: the pixel size our font code
// draws, its colours, and a one-pixel halo where ours draws one (ours paints the halo colour
// behind each glyph: kind 1, or outlines it: 2 and 5).
int32_t PeerTextStyleOf(PeerScene* scene, NavContext* nav, const ViewTransform& view, int32_t id,
                        bool alongLines) {
    PeerTextStyle st{"WenQuanYi Zen Hei Regular", 16, 0x000000, 0xFFFFFF, 0, alongLines};
    if (const TextStyle* style = LabelTextStyle(nav, &view, id)) {
        int32_t w = 0, h = 0;
        GfxTextExtent(u"\u4E2D", int16_t(style->fontCode & 0xFF), &w, &h);
        st.size = std::max(w, h);
        st.colour = Rgb(GetPaletteColor(style->colourIndex));
        st.halo = Rgb(GetPaletteColor(style->haloValue));
        const uint16_t kind = style->haloKind;
        st.haloRadius = kind == 1 || kind == 2 || kind == 5 ? 1 : 0;
    }
    for (size_t i = 0; i < scene->textStyles.size(); ++i) {
        const PeerTextStyle& t = scene->textStyles[i];
        if (t.size == st.size && t.colour == st.colour && t.halo == st.halo &&
            t.haloRadius == st.haloRadius && t.alongLines == st.alongLines)
            return int32_t(i);
    }
    scene->textStyles.push_back(st);
    return int32_t(scene->textStyles.size() - 1);
}

// The longest polyline the pieces make joined end to end (x, y pairs; ends met exactly, as
// the items decode to the same points where they meet), each piece used once.
std::vector<double> LongestRun(std::vector<std::vector<double>> pieces) {
    auto length = [](const std::vector<double>& p) {
        double d = 0;
        for (size_t i = 2; i + 1 < p.size(); i += 2)
            d += std::hypot(p[i] - p[i - 2], p[i + 1] - p[i - 1]);
        return d;
    };
    auto same = [](const double* a, const double* b) { return a[0] == b[0] && a[1] == b[1]; };
    std::vector<double> best;
    double bestLength = -1;
    std::vector<bool> used(pieces.size(), false);
    for (size_t start = 0; start < pieces.size(); ++start) {
        if (used[start]) continue;
        used[start] = true;
        std::vector<double> run = pieces[start];
        for (bool grown = true; grown;) {
            grown = false;
            for (size_t k = 0; k < pieces.size() && !grown; ++k) {
                if (used[k]) continue;
                std::vector<double> q = pieces[k];
                const size_t n = q.size();
                auto reversed = [&] {
                    std::vector<double> r;
                    for (size_t i = n; i >= 2; i -= 2)
                        r.insert(r.end(), {q[i - 2], q[i - 1]});
                    return r;
                };
                if (same(&run[run.size() - 2], &q[0])) {
                    run.insert(run.end(), q.begin() + 2, q.end());
                } else if (same(&run[run.size() - 2], &q[n - 2])) {
                    q = reversed();
                    run.insert(run.end(), q.begin() + 2, q.end());
                } else if (same(&run[0], &q[n - 2])) {
                    run.insert(run.begin(), q.begin(), q.end() - 2);
                } else if (same(&run[0], &q[0])) {
                    q = reversed();
                    run.insert(run.begin(), q.begin(), q.end() - 2);
                } else {
                    continue;
                }
                used[k] = grown = true;
            }
        }
        if (length(run) > bestLength) {
            bestLength = length(run);
            best = std::move(run);
        }
    }
    return best;
}

// The shape items of a sub-unit (point count at 0, packed points from 12) in degrees.
std::vector<std::vector<double>> ShapesOf(CellUnitView* unit) {
    std::vector<std::vector<double>> shapes;
    for (uint32_t k = 0; k < unit->cursor.itemCount; ++k) {
        const uint8_t* item = NextCellUnitRecord(unit);
        if (item == nullptr) break;
        const int32_t n = item[0] | item[1] << 8;
        if (n < 2 || n > FRAME_POINT_CAPACITY || !BytesInsideUnit(*unit, item, 12ull + 4ull * n))
            continue;
        std::vector<double> lonLat;
        for (int32_t i = 0; i < n; ++i) {
            const uint8_t* p = item + 12 + 4 * i;
            int32_t x = 0, y = 0;
            DecodeRecordPoint(unit, uint16_t(p[0] | p[1] << 8), uint16_t(p[2] | p[3] << 8), &x, &y);
            lonLat.push_back(x / kDegree);
            lonLat.push_back(y / kDegree);
        }
        shapes.push_back(std::move(lonLat));
    }
    return shapes;
}

// A line of the area pass as our pens draw it: solid; dashed 10 on, 10 off with its casing
// (style word 1, the dashed boundaries); or the band pattern (2 and up, the railways): a 1-pixel
// line in 10-pixel dashes, half a dash first, over a solid casing of its outline colour.
PeerLineStyle PeerLineOf(NavContext* nav, const ScaleStyle* entry, const LineStyle* line) {
    PeerLineStyle st{Rgb(GetPaletteColor(line->colourIndex)), double(line->width), 0, 0};
    const auto* outline =
        entry != nullptr && entry->outlineIndex >= 0
            ? static_cast<const LineStyle*>(GetStyleRecord(nav, 1, entry->outlineIndex))
            : nullptr;
    if (line->styleWord == 1) {
        st.dash = 10;
        st.gap = 10;
        st.dashedCasing = true;
        if (outline != nullptr) {
            st.casingColour = Rgb(GetPaletteColor(outline->colourIndex));
            st.casingWidth = outline->width;
        }
    } else if (line->styleWord >= 2) {
        st.width = 1;
        st.dash = 10;
        st.gap = 10;
        st.offset = 5;
        st.casingColour =
            outline != nullptr ? Rgb(GetPaletteColor(outline->colourIndex)) : 0x808080;
        // The band keeps the pen's outline on each side of its 1-pixel line.
        const int32_t side = outline != nullptr ? (outline->width - line->width + 1) >> 1 : 1;
        st.casingWidth = 1 + 2 * std::max(side, 1);
    }
    return st;
}

// The background layer's areas and lines, with the styles the area pass looks up for them.
void ReadAreaPass(NavContext* nav, const ViewTransform& view, PeerScene* scene) {
    std::vector<uint32_t> cells(FRAME_CELL_CAPACITY);
    ViewTransform v = view;
    v.cellList = cells.data();
    int32_t count = FRAME_CELL_CAPACITY;
    if (CollectVisibleCells(0, &v, cells.data(), &count) != 0) return;
    std::vector<uint32_t> areaIds, lineIds;
    CellUnitView unit;
    for (int32_t c = 0; c < count; ++c) {
        std::memset(&unit, 0, sizeof unit);
        if (LoadCellUnit(int32_t(cells[size_t(c)]), 0, &unit) != 0) continue;
        int32_t n = 0;
        CellUnitRecordCount(&unit, &n);
        for (int32_t s = 0; s < n && n <= FRAME_SUBUNIT_LIMIT; ++s) {
            if (SeekCellUnitRecord(s, &unit) != 0) continue;
            const uint32_t id = uint32_t(unit.cursor.id);
            if (id == 49 || id == 22) continue;
            if (unit.cursor.itemKind == 1) {
                auto at = std::find(areaIds.begin(), areaIds.end(), id);
                if (at == areaIds.end()) {
                    const AreaStyle* a = FindAreaStyleByFeature(nav, id, 0);
                    scene->areaStyles.push_back({Rgb(GetPaletteColor(a->fillIndex)),
                                                 Rgb(GetPaletteColor(a->lineIndex)),
                                                 double(a->width)});
                    at = areaIds.insert(areaIds.end(), id);
                }
                for (auto& ring : ShapesOf(&unit))
                    scene->areas.push_back({std::move(ring), int32_t(at - areaIds.begin())});
            } else if (unit.cursor.itemKind == 2) {
                auto at = std::find(lineIds.begin(), lineIds.end(), id);
                if (at == lineIds.end()) {
                    const ScaleStyle* e = GetStyleForScale(nav, view.lineStyleStart, int32_t(id),
                                                           view.styleScaleIndex, 5);
                    if (e == nullptr || e->styleId != id)
                        e = GetStyleForScale(nav, 0, int32_t(id), view.styleScaleIndex, 1);
                    const auto* line = static_cast<const LineStyle*>(
                        GetStyleRecord(nav, 1, e != nullptr ? e->lineIndex : 0));
                    if (line == nullptr) continue;
                    scene->areaLineStyles.push_back(PeerLineOf(nav, e, line));
                    at = lineIds.insert(lineIds.end(), id);
                }
                for (auto& points : ShapesOf(&unit))
                    scene->areaLines.push_back({std::move(points), int32_t(at - lineIds.begin())});
            }
        }
        ReleaseCellUnit(&unit);
    }
}

PeerScene SceneOf(const NamedView& v) {
    NavContext* nav = &B().nav;
    PeerScene scene;
    Draw(v, 1);
    ViewTransform view = Ctx()->lastView;
    for (int i = 0; i < 4; ++i)
        scene.extent[i] = view.worldRect[i] / kDegree;
    ReadAreaPass(nav, view, &scene);
    std::vector<uint32_t> cells(FRAME_CELL_CAPACITY);
    view.cellList = cells.data();
    int32_t count = FRAME_CELL_CAPACITY;
    if (CollectVisibleCells(1, &view, cells.data(), &count) != 0) return scene;
    scene.styleOfClass.assign(100, -1);
    // Per road name: its text style and its items' shapes.
    std::map<std::string, std::pair<int32_t, std::vector<std::vector<double>>>> roadNames;
    std::set<std::string> placeNames;
    CellUnitView unit;
    for (int32_t c = 0; c < count; ++c) {
        std::memset(&unit, 0, sizeof unit);
        if (LoadCellUnit(int32_t(cells[size_t(c)]), 2, &unit) != 0) continue;
        int32_t n = 0;
        CellUnitRecordCount(&unit, &n);
        for (int32_t s = 0; s < n && n <= FRAME_SUBUNIT_LIMIT; ++s) {
            if (SeekCellUnitRecord(s, &unit) != 0) continue;
            const CellUnitCursor& cur = unit.cursor;
            if (cur.itemKind != 5 ||
                IsVisibleAtScale(uint16_t(cur.mask), view.scale, uint32_t(cur.id)) == 0)
                continue;
            const ScaleStyle* entry =
                GetStyleForScale(nav, view.lineStyleStart, cur.id, view.styleScaleIndex, 5);
            if (entry == nullptr || entry->lineIndex < 0) continue;
            const int32_t cls = cur.id % 100;
            if (scene.styleOfClass[size_t(cls)] < 0) {
                const auto* line =
                    static_cast<const LineStyle*>(GetStyleRecord(nav, 5, entry->lineIndex));
                const auto* edge = entry->outlineIndex < 0
                                       ? nullptr
                                       : static_cast<const LineStyle*>(
                                             GetStyleRecord(nav, 5, entry->outlineIndex));
                PeerLineStyle st{Rgb(GetPaletteColor(line->colourIndex)), double(line->width),
                                 edge ? Rgb(GetPaletteColor(edge->colourIndex)) : 0,
                                 edge ? double(edge->width) : 0.0};
                scene.styleOfClass[size_t(cls)] = int32_t(scene.lineStyles.size());
                scene.lineStyles.push_back(st);
            }
            for (uint32_t k = 0; k < cur.itemCount; ++k) {
                const uint8_t* item = NextCellUnitRecord(&unit);
                if (item == nullptr) break;
                const int32_t points = int16_t(item[2] | item[3] << 8);
                const uint32_t first =
                    uint32_t(item[16] | item[17] << 8 | item[18] << 16 | uint32_t(item[19]) << 24);
                if (((item[13] >> 4) & 0xF) == 1 || points < 2 || unit.tableA == nullptr) continue;
                const uint8_t* p = unit.tableA + 2 * uint64_t(first);
                if (!BytesInsideUnit(unit, p, 4ull * uint64_t(points))) continue;
                PeerLine line{{}, scene.styleOfClass[size_t(cls)]};
                for (int32_t i = 0; i < points; ++i) {
                    int32_t x = 0, y = 0;
                    DecodeRecordPoint(&unit, uint16_t(p[4 * i] | p[4 * i + 1] << 8),
                                      uint16_t(p[4 * i + 2] | p[4 * i + 3] << 8), &x, &y);
                    line.lonLat.push_back(x / kDegree);
                    line.lonLat.push_back(y / kDegree);
                }
                const char16_t* name = RoadLineName(&unit);
                if (name != nullptr && name[0] != 0) {
                    auto& named = roadNames[port::Utf16ToUtf8(name)];
                    if (named.second.empty())
                        named.first =
                            PeerTextStyleOf(&scene, nav, view, int32_t(cur.id) + 1000000, true);
                    named.second.push_back(line.lonLat);
                }
                scene.lines.push_back(std::move(line));
            }
        }
        ReleaseCellUnit(&unit);
    }
    for (auto& [name, named] : roadNames) {
        scene.roadNameItems += int32_t(named.second.size());
        scene.names.push_back({LongestRun(std::move(named.second)), name, named.first});
    }
    // Place names: the named points of the background's cells, one candidate per name.
    std::vector<uint32_t> placeCells(FRAME_CELL_CAPACITY);
    count = FRAME_CELL_CAPACITY;
    if (CollectVisibleCells(0, &view, placeCells.data(), &count) != 0) return scene;
    for (int32_t c = 0; c < count; ++c) {
        std::memset(&unit, 0, sizeof unit);
        if (LoadCellUnit(int32_t(placeCells[size_t(c)]), 1, &unit) != 0) continue;
        int32_t n = 0;
        CellUnitRecordCount(&unit, &n);
        for (int32_t s = 0; s < n && n <= FRAME_SUBUNIT_LIMIT; ++s) {
            if (SeekCellUnitRecord(s, &unit) != 0 || unit.cursor.itemKind != 4) continue;
            for (uint32_t k = 0; k < unit.cursor.itemCount; ++k) {
                const uint8_t* item = NextCellUnitRecord(&unit);
                if (item == nullptr) break;
                const auto* name = static_cast<const char16_t*>(RecordNameText(&unit));
                if (name == nullptr || name[0] == 0) continue;
                int32_t x = 0, y = 0;
                DecodeRecordPoint(&unit, uint16_t(item[4] | item[5] << 8),
                                  uint16_t(item[6] | item[7] << 8), &x, &y);
                if (placeNames.insert(port::Utf16ToUtf8(name)).second)
                    scene.names.push_back(
                        {{x / kDegree, y / kDegree},
                         port::Utf16ToUtf8(name),
                         PeerTextStyleOf(&scene, nav, view, int32_t(unit.cursor.id), false)});
            }
        }
        ReleaseCellUnit(&unit);
    }
    return scene;
}

struct Peer {
    MapnikPeer* peer = nullptr;
    std::vector<uint8_t> rgba;
    std::vector<uint16_t> rgb565;
    bool cairoCompared = false;
    std::set<std::string> roadNames, placeNames; // the names it is given
    int64_t placed[2][2] = {{-1, -1}, {-1, -1}}; // AGG, cairo: road names, place names
};

// 0: the dense view; 1: with the test route; 2: the dense view with names.
Peer& ThePeer(int32_t which) {
    static Peer p[3];
    return p[which];
}

// The peer's frames, as it comes (AGG) or through cairo into RGB565.
void RenderPeerFrames(benchmark::State& state, Peer& p, bool cairo565) {
    for (auto _ : state) {
        if (cairo565)
            MapnikPeerRenderCairo565(p.peer, &p.rgb565);
        else
            MapnikPeerRender(p.peer, &p.rgba);
    }
}

// A road pixel: its colour is nearer a road's line or casing colour than any other colour of
// the scene (areas, their lines, the background); the same rule for both pictures.
struct RoadColours {
    std::vector<uint32_t> roads, others; // 0x00RRGGBB
    bool IsRoad(uint32_t rgb) const {
        auto nearest = [&](const std::vector<uint32_t>& set) {
            int64_t best = INT64_MAX;
            for (uint32_t c : set) {
                const int64_t dr = int64_t(rgb >> 16 & 0xFF) - int64_t(c >> 16 & 0xFF);
                const int64_t dg = int64_t(rgb >> 8 & 0xFF) - int64_t(c >> 8 & 0xFF);
                const int64_t db = int64_t(rgb & 0xFF) - int64_t(c & 0xFF);
                best = std::min(best, dr * dr + dg * dg + db * db);
            }
            return best;
        };
        return nearest(roads) < nearest(others);
    }
};

uint32_t RgbOf565(uint16_t p) {
    return uint32_t(p >> 11) << 19 | uint32_t(p >> 5 & 0x3F) << 10 | uint32_t(p & 0x1F) << 3;
}

// The road pixels of both pictures and their overlap; the pictures side by side.
void Compare(const std::vector<uint16_t>& ours, const std::vector<uint8_t>& rgba,
             const PeerScene& scene, const std::string& name = "dense") {
    RoadColours colours;
    for (const PeerLineStyle& st : scene.lineStyles) {
        colours.roads.push_back(st.colour);
        if (st.casingWidth > 0) colours.roads.push_back(st.casingColour);
    }
    for (const PeerAreaStyle& st : scene.areaStyles) {
        colours.others.push_back(st.fill);
        if (st.width > 0) colours.others.push_back(st.line);
    }
    for (const PeerLineStyle& st : scene.areaLineStyles)
        colours.others.push_back(st.colour);
    colours.others.push_back(RgbOf565(uint16_t(Ctx()->pen.backgroundColour)));
    std::vector<uint16_t> theirs(size_t(kW) * kH);
    int64_t both = 0, either = 0, ourRoads = 0, theirRoads = 0;
    for (size_t i = 0; i < theirs.size(); ++i) {
        const uint8_t* q = &rgba[4 * i];
        theirs[i] = uint16_t((q[0] >> 3) << 11 | (q[1] >> 2) << 5 | (q[2] >> 3));
        const bool a = colours.IsRoad(RgbOf565(ours[i]));
        const bool b = colours.IsRoad(uint32_t(q[0]) << 16 | uint32_t(q[1]) << 8 | q[2]);
        ourRoads += a;
        theirRoads += b;
        both += a && b;
        either += a || b;
    }
    std::vector<uint16_t> side(size_t(2 * kW) * kH);
    for (int32_t y = 0; y < kH; ++y) {
        std::memcpy(&side[size_t(y) * 2 * kW], &ours[size_t(y) * kW], kW * 2);
        std::memcpy(&side[size_t(y) * 2 * kW + kW], &theirs[size_t(y) * kW], kW * 2);
    }
    std::filesystem::create_directories("bench-frames");
    const std::string picture = "bench-frames/" + name + "-ours-mapnik.png";
    WriteFramePng(picture, side.data(), 2 * kW, kH);
    std::printf("road pixels: ours %ld, Mapnik %ld, overlap (IoU) %.3f; pictures in %s\n",
                long(ourRoads), long(theirRoads), either > 0 ? double(both) / double(either) : 0.0,
                picture.c_str());
}

// Mapnik on the dense view; with a route, the route as a last line layer in the route pen's
// colours and widths (Mapnik draws no direction marks). As Mapnik comes (AGG, anti-aliased,
// 32-bit), or through its cairo renderer into RGB565 without anti-aliasing, as ours draws.
void RunMapnikDense(benchmark::State& state, Peer& p, const NamedView& v,
                    const std::vector<PeerLine>* route, const PeerLineStyle* routeStyle,
                    bool cairo565 = false) {
    if (p.peer == nullptr) {
        UseMapSurface(3);
        const PeerScene scene = SceneOf(v);
        const uint32_t bg = Ctx()->pen.backgroundColour;
        const uint32_t bgRgb =
            ((bg >> 11) << 3) << 16 | (((bg >> 5) & 0x3F) << 2) << 8 | ((bg & 0x1F) << 3);
        p.peer = MapnikPeerCreate(kW, kH, bgRgb);
        // The area pass draws areas and lines by sub-unit; here all areas, then the lines.
        MapnikPeerAddAreaLayer(p.peer, scene.areas, scene.areaStyles);
        MapnikPeerAddLineLayer(p.peer, scene.areaLines, scene.areaLineStyles);
        MapnikPeerAddLineLayer(p.peer, {}, {}); // classed lines: none on the card
        MapnikPeerAddLineLayer(p.peer, scene.lines, scene.lineStyles);
        if (route != nullptr) MapnikPeerAddLineLayer(p.peer, *route, {*routeStyle});
        MapnikPeerSetExtent(p.peer, scene.extent[0], scene.extent[1], scene.extent[2],
                            scene.extent[3]);
        MapnikPeerRender(p.peer, &p.rgba);
        std::printf("%s view: %zu areas, %zu lines, %zu road items\n",
                    route != nullptr ? "route" : "dense", scene.areas.size(),
                    scene.areaLines.size(), scene.lines.size());
        Draw(v, 1);
        const uint16_t* bits = GfxSurfaceBits(2);
        Compare(std::vector<uint16_t>(bits, bits + kW * kH), p.rgba, scene,
                route != nullptr ? "dense-route" : "dense");
    }
    if (cairo565 && !p.cairoCompared) {
        p.cairoCompared = true;
        MapnikPeerRenderCairo565(p.peer, &p.rgb565);
        std::vector<uint8_t> rgba(p.rgb565.size() * 4);
        for (size_t i = 0; i < p.rgb565.size(); ++i) {
            const uint32_t rgb = RgbOf565(p.rgb565[i]);
            rgba[4 * i] = uint8_t(rgb >> 16);
            rgba[4 * i + 1] = uint8_t(rgb >> 8);
            rgba[4 * i + 2] = uint8_t(rgb);
        }
        UseMapSurface(3);
        const PeerScene scene = SceneOf(v);
        Draw(v, 1);
        const uint16_t* bits = GfxSurfaceBits(2);
        Compare(std::vector<uint16_t>(bits, bits + kW * kH), rgba, scene,
                route != nullptr ? "dense-route-cairo565" : "dense-cairo565");
    }
    RenderPeerFrames(state, p, cairo565);
}

void BM_MapnikDenseFrame(benchmark::State& state) {
    if (!Prepare(state)) return;
    RunMapnikDense(state, ThePeer(0), *FindNamedView(B().views, "dense"), nullptr, nullptr);
}

// Mapnik on the dense view with the names our label pass places: text symbolizers for the
// road names (placed along their lines) and the place names (at their points), no overlaps,
// in the font the setup script installs (fonts-wqy-zenhei) at the sizes our styles draw. As
// Mapnik comes (AGG), or through its cairo renderer into RGB565 with anti-aliasing off on the
// shapes (cairo draws the glyphs through its font options, anti-aliased as our names are).
void RunMapnikDenseWithNames(benchmark::State& state, bool cairo565) {
    if (!Prepare(state)) return;
    const std::string font = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
    if (!std::filesystem::exists(font)) {
        state.SkipWithError("no fonts-wqy-zenhei");
        return;
    }
    Peer& p = ThePeer(2);
    const NamedView& v = *FindNamedView(B().views, "dense");
    if (p.peer == nullptr) {
        UseMapSurface(3);
        const PeerScene scene = SceneOf(v);
        const uint32_t bg = Ctx()->pen.backgroundColour;
        const uint32_t bgRgb =
            ((bg >> 11) << 3) << 16 | (((bg >> 5) & 0x3F) << 2) << 8 | ((bg & 0x1F) << 3);
        p.peer = MapnikPeerCreate(kW, kH, bgRgb);
        MapnikPeerAddAreaLayer(p.peer, scene.areas, scene.areaStyles);
        MapnikPeerAddLineLayer(p.peer, scene.areaLines, scene.areaLineStyles);
        MapnikPeerAddLineLayer(p.peer, {}, {});
        MapnikPeerAddLineLayer(p.peer, scene.lines, scene.lineStyles);
        MapnikPeerAddTextLayer(p.peer, scene.names, scene.textStyles, font);
        MapnikPeerSetExtent(p.peer, scene.extent[0], scene.extent[1], scene.extent[2],
                            scene.extent[3]);
        MapnikPeerRender(p.peer, &p.rgba);
        for (const PeerText& t : scene.names)
            (scene.textStyles[size_t(t.style)].alongLines ? p.roadNames : p.placeNames)
                .insert(t.utf8);
        for (const PeerTextStyle& t : scene.textStyles)
            std::printf("peer text style: %.0f px, colour %06X, halo %06X radius %.0f, %s\n",
                        t.size, t.colour, t.halo, t.haloRadius, t.alongLines ? "lines" : "points");
        std::printf("dense view with names: %d road items named, the peer given %zu road names "
                    "and %zu place names\n",
                    scene.roadNameItems, p.roadNames.size(), p.placeNames.size());
        std::vector<uint16_t> side(size_t(kW) * kH);
        for (size_t i = 0; i < side.size(); ++i) {
            const uint8_t* q = &p.rgba[4 * i];
            side[i] = uint16_t((q[0] >> 3) << 11 | (q[1] >> 2) << 5 | (q[2] >> 3));
        }
        std::filesystem::create_directories("bench-frames");
        WriteFramePng("bench-frames/dense-mapnik-names.png", side.data(), kW, kH);
    }
    if (cairo565 && !p.cairoCompared) {
        p.cairoCompared = true;
        MapnikPeerRenderCairo565(p.peer, &p.rgb565);
        // Ours beside it: the label pass's frame with its layouts built afresh.
        UseMapSurface(3);
        OurLabels ours;
        std::vector<uint16_t> side(size_t(2 * kW) * kH);
        {
            LabelPassOn on;
            EmptyLabelCache();
            ours = CountOurLabels(v);
            const uint16_t* bits = GfxSurfaceBits(2);
            for (int32_t y = 0; y < kH; ++y) {
                std::memcpy(&side[size_t(y) * 2 * kW], bits + size_t(y) * kW, kW * 2);
                std::memcpy(&side[size_t(y) * 2 * kW + kW], &p.rgb565[size_t(y) * kW], kW * 2);
            }
        }
        std::filesystem::create_directories("bench-frames");
        WriteFramePng("bench-frames/dense-names-ours-mapnik-cairo565.png", side.data(), 2 * kW, kH);
        std::printf("labels: ours placed %lld road names and %lld place names, drew %lld road "
                    "names, %lld shields, %lld place names; pictures in "
                    "bench-frames/dense-names-ours-mapnik-cairo565.png\n",
                    static_cast<long long>(ours.placed[0]), static_cast<long long>(ours.placed[1]),
                    static_cast<long long>(ours.drawn[0]), static_cast<long long>(ours.drawn[1]),
                    static_cast<long long>(ours.drawn[2]));
    }
    // Mapnik draws what it places: a name's glyph boxes carry its text.
    int64_t* placed = p.placed[cairo565 ? 1 : 0];
    if (placed[0] < 0) {
        std::set<std::string> roads, places;
        for (const std::string& t : MapnikPeerPlacedTexts(p.peer, cairo565)) {
            if (p.roadNames.count(t) != 0) roads.insert(t);
            if (p.placeNames.count(t) != 0) places.insert(t);
        }
        placed[0] = int64_t(roads.size());
        placed[1] = int64_t(places.size());
        std::printf("labels: Mapnik (%s) placed and drew %lld road names and %lld place names\n",
                    cairo565 ? "cairo RGB565" : "AGG", static_cast<long long>(placed[0]),
                    static_cast<long long>(placed[1]));
    }
    state.counters["road_names_placed"] = double(placed[0]);
    state.counters["place_names_placed"] = double(placed[1]);
    RenderPeerFrames(state, p, cairo565);
}

void BM_MapnikDenseFrameWithNames(benchmark::State& state) {
    RunMapnikDenseWithNames(state, false);
}
void BM_MapnikCairo565DenseFrameWithNames(benchmark::State& state) {
    RunMapnikDenseWithNames(state, true);
}

void BM_MapnikCairo565DenseFrame(benchmark::State& state) {
    if (!Prepare(state)) return;
    RunMapnikDense(state, ThePeer(0), *FindNamedView(B().views, "dense"), nullptr, nullptr, true);
}

// Each leg of the route as one polyline in driving order: from its first point along its links'
// shapes (the first link after the first point's segment, the last up to the last point's) to
// its last point.
std::vector<PeerLine> RouteLines(const KitRoute& route) {
    std::vector<PeerLine> lines;
    for (const RouteSection& leg : route.sections) {
        const uint32_t n = RouteSectionLinkCount(leg);
        PeerLine line{{leg.firstPointX / kDegree, leg.firstPointY / kDegree}, 0};
        for (uint32_t k = 0; k < n; ++k) {
            const KitRouteLink& l = route.shapes[leg.firstLink + k];
            const int32_t points = int32_t(l.shape.size() / 2);
            auto at = [&](int32_t i) { return l.direction != 0 ? points - 1 - i : i; };
            auto driving = [&](int32_t segment) {
                return l.direction != 0 ? points - 2 - segment : segment;
            };
            const int32_t from = k == 0 ? driving(leg.firstSegment) + 1 : 0;
            const int32_t to = k + 1 == n ? driving(leg.lastSegment) : points - 1;
            for (int32_t i = from; i <= to; ++i) {
                line.lonLat.push_back(l.shape[2 * size_t(at(i))] / kDegree);
                line.lonLat.push_back(l.shape[2 * size_t(at(i)) + 1] / kDegree);
            }
        }
        line.lonLat.push_back(leg.lastPointX / kDegree);
        line.lonLat.push_back(leg.lastPointY / kDegree);
        lines.push_back(std::move(line));
    }
    return lines;
}

void BM_MapnikRouteViewFrameWithRoute(benchmark::State& state) {
    if (!PrepareRoutes(state)) return;
    NavContext* nav = &B().nav;
    const ScaleStyle* entry = GetStyleForScale(nav, 0, 10001, 0, 1);
    const auto* line = entry != nullptr
                           ? static_cast<const LineStyle*>(GetStyleRecord(nav, 1, entry->lineIndex))
                           : nullptr;
    if (line == nullptr) {
        state.SkipWithError("no route style");
        return;
    }
    const auto* outline =
        entry->outlineIndex >= 0
            ? static_cast<const LineStyle*>(GetStyleRecord(nav, 1, entry->outlineIndex))
            : nullptr;
    const PeerLineStyle pen{Rgb(GetPaletteColor(line->colourIndex)), double(line->width),
                            outline != nullptr ? Rgb(GetPaletteColor(outline->colourIndex)) : 0,
                            outline != nullptr ? double(outline->width) : 0.0};
    const std::vector<PeerLine> lines = RouteLines(R().test);
    UseRoute(&R().test);
    RunMapnikDense(state, ThePeer(1), RouteView(), &lines, &pen);
    UseRoute(nullptr);
}

#endif

} // namespace

BENCHMARK(BM_OurDenseFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
BENCHMARK(BM_OurDenseFrameWithNames)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
BENCHMARK(BM_OurDenseFrameLabelPassCached)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);
BENCHMARK(BM_OurDenseFrameLabelPassEmptied)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);
BENCHMARK(BM_OurLabelPassPanCached)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_OurLabelPassPanEmptied)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5);
BENCHMARK(BM_OurLabelPassViewSweep)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FindRoadsNearPoint)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FindNearestPointName)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_OurRotatedFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
BENCHMARK(BM_OurBirdsEyeFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
BENCHMARK(BM_OurSmallPanFromHeldFrame)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(20)
    ->Repetitions(20);
BENCHMARK(BM_OurRouteViewFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
BENCHMARK(BM_OurRouteViewFrameWithRoute)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);
BENCHMARK(BM_OurRouteLineAlone)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
#if NAVI_WITH_MAPNIK
BENCHMARK(BM_MapnikRouteViewFrameWithRoute)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);
BENCHMARK(BM_MapnikDenseFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
BENCHMARK(BM_MapnikDenseFrameWithNames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);
BENCHMARK(BM_MapnikCairo565DenseFrame)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);
BENCHMARK(BM_MapnikCairo565DenseFrameWithNames)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);
#endif

BENCHMARK_MAIN();
