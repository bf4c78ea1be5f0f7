// Traffic colours on the sample card (its map compiled from the cached OpenStreetMap extract with
// the kit's traffic data file, its styles from the card kit): the `dense` view at scale 20,000 on
// an 800x480 map surface with a traffic record on every stretch of the file, the units warm.
// TmcDrawTraffic alone per frame (timed inside the stage hook that draws it), the whole frame
// with traffic, and the same frame without. And a poll to the frame: a reply of about 37,000
// records (1 MB inflated) fetched through the network library's stand-in (libcurl) from the
// services' server on a loopback port, checked, inflated, sorted and indexed by the overlay and
// drawn, each phase timed.
#include "bench/bench_card.h"
#include "core/navcontext.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "render/overlay/tmc_traffic.h"
#include "render/view/draw_request.h"
#include "render/raster/pen_state.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"
#include "services/traffic_service.h"
#include "services/traffic_snapshot.h"
#include "tests/build_paths.h"
#include "tests/harness/svc_server.h"
#include "tools/tmckit/card_traffic.h"
#include "tools/framekit/named_views.h"
#include "tools/tmckit/traffic_file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <dlfcn.h>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kW = 800, kH = 480, kScale = 20000;

struct Bench {
    bool tried = false, ready = false;
    std::vector<uint8_t> memory, block;
    NavContext nav{};
    std::vector<NamedView> views;
    std::string card;
    Bytes records;
    int32_t stretches = 0;
    double trafficNs = 0;
    int64_t trafficCalls = 0;
    bool drawTraffic = true;
};

Bench& B() {
    static Bench b;
    return b;
}

void TrafficStage(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage != 2 || !B().drawTraffic) return;
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(TmcDrawTraffic(GetNavContext(), view, surface));
    B().trafficNs +=
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
    ++B().trafficCalls;
}

// The (level-1 cell, code) of every stretch in the kit's table beside the card.
std::set<std::pair<uint32_t, uint32_t>> Stretches(const std::string& card) {
    std::ifstream tsv(card + ".traffic.tsv");
    std::set<std::pair<uint32_t, uint32_t>> pairs;
    std::string line;
    while (std::getline(tsv, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        uint32_t code = 0, cell = 0;
        f >> code >> cell;
        pairs.insert({cell, code});
    }
    return pairs;
}

int32_t Draw(const NamedView& v) {
    MapViewSetParams(0, 60, 60, 0);
    return MapViewDraw(v.centreX, v.centreY, 0, 0, kW - 1, kH - 1, kW / 2, kH / 2, kScale, 0, 1);
}

bool Prepare(benchmark::State& state) {
    Bench& b = B();
    if (b.tried) {
        if (!b.ready) state.SkipWithError("no sample map");
        return b.ready;
    }
    b.tried = true;
    const std::string card =
        MakeBenchCard("traffic", NaviBinaryDir() + "/tools/stylekit/make_styles");
    b.card = card;
    if (card.empty() || !ReadNamedViews(card + ".views.txt", &b.views)) {
        state.SkipWithError("no sample map: run scripts/fetch_osm_extract.sh and build the kit");
        return false;
    }
    port::MountCard(card);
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
    p.mapSurface = 3;
    p.anchorSurface = 3;
    MapViewInit(&b.nav);
    GfxSetScreenSize(kW, kH, nullptr);
    if (GfxCreateContext() != 0) return false;
    // A record on every stretch of the file: each (code, level-1 cell) of the kit's table.
    std::vector<KitTrafficRecord> list;
    for (const auto& [cell, code] : Stretches(card))
        list.push_back({code, cell, uint8_t((list.size() * 37) % 100)});
    b.records = BuildTrafficRecords(list);
    b.stretches = int32_t(list.size());
    const TrafficLevelEntry table[3] = {{59, 10013}, {29, 10012}, {0, 10014}};
    TmcOverlayInit(&b.nav);
    TmcSetLevelTable(&b.nav, 3, table);
    if (TmcOpenFile(&b.nav, "\\Storage Card\\Navi\\TMC\\KIT\\LI.DAT") != 0 ||
        TmcSetTrafficRecords(&b.nav, b.records.data(), int32_t(list.size())) != 0)
        return false;
    MapViewSetStageHook(nullptr, TrafficStage);
    const NamedView* dense = FindNamedView(b.views, "dense");
    if (dense == nullptr) return false;
    Draw(*dense); // warms the units
    b.ready = true;
    return true;
}

void RunDense(benchmark::State& state, bool traffic) {
    if (!Prepare(state)) return;
    Bench& b = B();
    b.drawTraffic = traffic;
    b.trafficNs = 0;
    b.trafficCalls = 0;
    const NamedView& dense = *FindNamedView(b.views, "dense");
    for (auto _ : state)
        benchmark::DoNotOptimize(Draw(dense));
    if (traffic && b.trafficCalls > 0)
        state.counters["traffic_ms"] = b.trafficNs / double(b.trafficCalls) / 1e6;
    // The bands' pixels in the last frame (the levels' colours, marks aside).
    std::set<uint16_t> colours;
    for (int32_t style : {10012, 10013, 10014}) {
        const ScaleStyle* e = GetStyleForScale(&b.nav, 0, style, 0, 1);
        const auto* line =
            e != nullptr ? static_cast<const LineStyle*>(GetStyleRecord(&b.nav, 1, e->lineIndex))
                         : nullptr;
        if (line != nullptr)
            colours.insert(uint16_t(PaletteToRgb565(GetPaletteColor(line->colourIndex)) & ~1u));
    }
    const uint16_t* bits = GfxSurfaceBits(3);
    int64_t bands = 0;
    for (int32_t i = 0; bits != nullptr && i < kW * kH; ++i)
        bands += colours.count(uint16_t(bits[i] & ~1u));
    state.counters["band_pixels"] = double(bands);
    state.counters["records"] = b.stretches;
}

using Download = int32_t (*)(const char*, int32_t, uint8_t*, uint32_t*);
using NetInit = int32_t (*)(void (*)(uint32_t),
                            int32_t (*)(uint32_t, const char16_t*, const char16_t*), void (*)());

struct Poll {
    bool tried = false, ready = false;
    SvcServer server;
    void* library = nullptr;
    Download download = nullptr;
    uint32_t records = 0, replyBytes = 0, inflated = 0;
    std::vector<uint8_t> reply, snapshot;
};

Poll& P() {
    static Poll p;
    return p;
}

// About 37,000 records in cell order: one on every stretch of the card's traffic file, and the
// rest on codes the file does not hold, in the same cells (looked up, never drawn).
Bytes ManyRecords(uint32_t* count) {
    std::set<std::pair<uint32_t, uint32_t>> pairs = Stretches(B().card);
    std::vector<uint32_t> cells;
    for (const auto& [cell, code] : pairs)
        if (cells.empty() || cells.back() != cell) cells.push_back(cell);
    // As a service numbers a cell's links: consecutive codes, each cell's in a run.
    const size_t wanted = 37000, real = pairs.size();
    const size_t perCell = cells.empty() ? 0 : (wanted - std::min(wanted, real)) / cells.size() + 1;
    for (uint32_t cell : cells)
        for (size_t k = 0; k < perCell && pairs.size() < wanted; ++k)
            pairs.insert({cell, 900000000u + uint32_t(k)});
    // Stretches of twenty records share a level, as the links of one road mostly do.
    static const uint8_t kValues[] = {80, 45, 20};
    std::vector<KitTrafficRecord> list;
    for (const auto& [cell, code] : pairs)
        list.push_back({code, cell, kValues[(list.size() / 20) % 3]});
    *count = uint32_t(list.size());
    return BuildTrafficRecords(list);
}

bool PreparePoll(benchmark::State& state) {
    Poll& p = P();
    if (p.tried) {
        if (!p.ready) state.SkipWithError("no poll set-up");
        return p.ready;
    }
    p.tried = true;
    if (!Prepare(state)) return false;
    const Bytes reply = BuildTrafficReply(ManyRecords(&p.records), {"Stau"});
    if (reply.empty() || reply.size() > TRAFFIC_REPLY_CAPACITY) {
        state.SkipWithError("the reply does not fit 102,400 bytes");
        return false;
    }
    p.replyBytes = uint32_t(reply.size());
    const std::string root = "/tmp/navi-bench-replies-" + std::to_string(::getpid());
    const std::string file = root + "/" + TrafficReplyPath(KIT_TRAFFIC_HOST, 1, 1);
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(reply.data()), std::streamsize(reply.size()));
    if (!p.server.Start(root)) {
        state.SkipWithError("the services' server did not start");
        return false;
    }
    p.server.PointCardAt(port::CardHostFolder(), {KIT_TRAFFIC_HOST}, 2000, 8000);
    p.library = dlopen((NaviBinaryDir() + "/host/standins/network/libnetstandin.so").c_str(),
                       RTLD_NOW | RTLD_LOCAL);
    auto init = p.library != nullptr
                    ? reinterpret_cast<NetInit>(dlsym(p.library, "QMB_Customers_Net_Init"))
                    : nullptr;
    p.download =
        p.library != nullptr
            ? reinterpret_cast<Download>(dlsym(p.library, "QMB_Customers_Net_HttpDownload"))
            : nullptr;
    if (init == nullptr || p.download == nullptr || init(nullptr, nullptr, nullptr) <= 0) {
        state.SkipWithError("no network library stand-in");
        return false;
    }
    p.reply.assign(TRAFFIC_REPLY_CAPACITY, 0);
    p.snapshot.assign(TRAFFIC_SNAPSHOT_BYTES, 0);
    p.ready = true;
    return true;
}

double Ms(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// From the poll to the drawn frame, the phases as the main thread runs them after the transfer:
// the CRC (the head's checks), the inflation into the snapshot, the overlay's sort and index, the
// frame of the dense view with the records.
void BM_PollToFrame(benchmark::State& state) {
    if (!PreparePoll(state)) return;
    Bench& b = B();
    Poll& p = P();
    b.drawTraffic = true;
    const NamedView& dense = *FindNamedView(b.views, "dense");
    const std::string url = std::string("http://") + KIT_TRAFFIC_HOST +
                            "/tmc/get_zone_traffic_snapshoot.wsv?cdid=1&cpid=1&verid="
                            "NAVI0000MAP0&zlibcomp=1";
    double transfer = 0, crc = 0, inflate = 0, sort = 0, frame = 0;
    for (auto _ : state) {
        TmcSetTrafficRecords(&b.nav, nullptr, 0);
        uint32_t size = TRAFFIC_REPLY_CAPACITY;
        const auto t0 = std::chrono::steady_clock::now();
        const int32_t got = p.download(url.c_str(), 1, p.reply.data(), &size);
        const auto t1 = std::chrono::steady_clock::now();
        const int32_t head = TrafficCheckReplyHead(p.reply.data(), size);
        const auto t2 = std::chrono::steady_clock::now();
        TrafficSnapshotInfo info{};
        const int32_t unpacked = TrafficUnpackReply(p.reply.data(), size, p.snapshot.data(),
                                                    TRAFFIC_SNAPSHOT_BYTES, &info);
        const auto t3 = std::chrono::steady_clock::now();
        const int32_t set =
            TmcSetTrafficRecords(&b.nav, p.snapshot.data() + 40, int32_t(info.recordCount));
        const auto t4 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(Draw(dense));
        const auto t5 = std::chrono::steady_clock::now();
        if (got == 0 || size != p.replyBytes || head != TRAFFIC_REPLY_SNAPSHOT ||
            unpacked != TRAFFIC_REPLY_SNAPSHOT || info.recordCount != p.records || set != 0) {
            state.SkipWithError("the reply did not arrive whole or did not unpack");
            break;
        }
        p.inflated = info.bytes - TRAFFIC_REPLY_HEAD_BYTES;
        transfer = Ms(t0, t1);
        crc = Ms(t1, t2);
        inflate = Ms(t2, t3);
        sort = Ms(t3, t4);
        frame = Ms(t4, t5);
        state.SetIterationTime(Ms(t0, t5) / 1000);
    }
    state.counters["transfer_ms"] = transfer;
    state.counters["crc_ms"] = crc;
    state.counters["inflate_ms"] = inflate; // the head's checks once more, then the inflation
    state.counters["sort_index_ms"] = sort;
    state.counters["frame_ms"] = frame;
    state.counters["from_arrival_ms"] = crc + inflate + sort + frame;
    state.counters["records"] = p.records;
    state.counters["reply_bytes"] = p.replyBytes;
    state.counters["inflated_bytes"] = p.inflated;
    // The records on codes the file lacks stay unseen; the card's are drawn.
    TmcSetTrafficRecords(&b.nav, b.records.data(), b.stretches);
}

// The whole frame with traffic; traffic_ms is TmcDrawTraffic's share.
void BM_DenseFrameWithTraffic(benchmark::State& state) {
    RunDense(state, true);
}
void BM_DenseFrameWithoutTraffic(benchmark::State& state) {
    RunDense(state, false);
}

} // namespace

BENCHMARK(BM_DenseFrameWithTraffic)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(25);
BENCHMARK(BM_DenseFrameWithoutTraffic)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(25);

BENCHMARK(BM_PollToFrame)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(20);

BENCHMARK_MAIN();
