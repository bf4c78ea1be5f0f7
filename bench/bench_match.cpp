// Map matching on the sample card's map (compiled from the cached OpenStreetMap extract), warm
// cache: MatchRound followed by ChooseMatchResult at the fixes of a kit drive along the card's
// links, in states 8 (following a road), 1 (at a junction) and 12 (searching afresh, continuity
// paths rebuilt every round), timed per call with p50 and p99 as counters (microseconds); and
// SearchContinuityPaths where its bounds cut it (a box of 32,000 units, no length limit). No
// peer: the open map matchers answer a whole trace offline with their own models, not one round
// per fix; the figures are goals. And the whole positioning step per fix along the same drive
// with 10 m of position noise (seeded), as the fix handler runs it: p50, p90, p99 and the
// maximum, and the p50 of the fixes the step took in each matching state. And the same over the
// whole drive table (tools/matchprobe/make_drive_table): every fix of its replay files as
// the fix handler hands it on, read by the system's NMEA parsers.
#include "bench/bench_card.h"
#include "core/gps_fix.h"
#include "core/navcontext.h"
#include "locate/engine/positioning.h"
#include "locate/engine/track_rings.h"
#include "locate/match/continuity_paths.h"
#include "mapdb/map_instance.h"
#include "mapdb/road_records.h"
#include "port/win_file.h"
#include "tools/matchprobe/drive_replay.h"
#include "tools/matchprobe/match_kit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int32_t kVaduzX = 419475240;
constexpr int32_t kVaduzY = 169707600;

struct Bench {
    bool ready = false;
    std::string card;
    std::vector<uint8_t> memory;
    NavContext nav{};
    std::unique_ptr<PositioningContext> ctx;
    std::vector<matchkit::DriveLink> path;
    std::vector<matchkit::DriveFixTruth> fixes;
    int16_t fromNode = 0;
};

Bench& B() {
    static Bench b;
    return b;
}

bool Prepare(benchmark::State& state) {
    Bench& b = B();
    if (b.ready) return true;
    const std::string card = MakeBenchCard("match");
    if (card.empty()) {
        state.SkipWithError(
            "no sample map: run scripts/fetch_osm_extract.sh and build make_osm_map");
        return false;
    }
    port::MountCard(card);
    b.card = card;
    const uint32_t bytes = 8u << 20;
    b.memory.assign(bytes + 16, 0);
    std::snprintf(b.nav.programFolder, sizeof b.nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    b.nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(b.memory.data()) + 15) & ~uintptr_t(15));
    b.nav.mapInstanceSize = bytes;
    InitMapDatabase(&b.nav);
    InstallRoadCellHooks(&b.nav);
    b.ctx = std::make_unique<PositioningContext>();
    b.nav.positioning = b.ctx.get();
    if (!matchkit::DrivePathNorthOf(kVaduzX, kVaduzY, &b.path, &b.fromNode)) {
        state.SkipWithError("no drive from the card's default position");
        return false;
    }
    b.fixes = matchkit::DriveAlongLinks(b.path);
    if (b.fixes.empty()) {
        state.SkipWithError("no kit drive");
        return false;
    }
    b.ready = true;
    return true;
}

// The positioning context as start-up leaves it; in state 12 with the drive's start as the
// continuity origin.
void Reset(Bench& b, int32_t matchState) {
    InitPositioning(&b.nav);
    if (matchState != MATCH_CANDIDATE) return;
    const matchkit::DriveLink& first = b.path[0];
    b.ctx->currentLink = LinkSlot{first.link, first.along, 0, first.cell};
    b.ctx->match.continuityOrigin =
        ContinuityOrigin{b.fromNode, b.fixes[0].x, b.fixes[0].y, first.cell};
    PushGpsTrackPoint(&b.nav, b.fixes[0].x, b.fixes[0].y, 0, 0, 0);
    PushContinuityOrigin(&b.nav);
}

void RoundsAlongTheDrive(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    const int32_t matchState = int32_t(state.range(0));
    std::vector<double> micros;
    for (auto _ : state) {
        Reset(b, matchState);
        for (const matchkit::DriveFixTruth& f : b.fixes) {
            if (matchState == MATCH_CANDIDATE) PushGpsTrackPoint(&b.nav, f.x, f.y, 0, 0, 0);
            auto t0 = std::chrono::steady_clock::now();
            int32_t chosen = matchkit::MatchRoundAt(&b.nav, f.x, f.y, f.heading, matchState);
            auto t1 = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(chosen);
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[micros.size() * 99 / 100];
    state.counters["rounds"] = double(micros.size());
    state.SetItemsProcessed(int64_t(micros.size()));
}
BENCHMARK(RoundsAlongTheDrive)
    ->Arg(MATCH_ON_ROAD)
    ->Arg(MATCH_AT_JUNCTION)
    ->Arg(MATCH_CANDIDATE)
    ->Unit(benchmark::kMillisecond);

void SearchContinuityPathsAtItsBounds(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    InitPositioning(&b.nav);
    const matchkit::DriveLink& first = b.path[0];
    const int32_t x = b.fixes[0].x, y = b.fixes[0].y;
    int32_t count = 0;
    for (auto _ : state) {
        SearchContinuityPaths(&b.nav, first.cell, first.link, b.fromNode, x - 32000, x + 32000,
                              y - 32000, y + 32000, -1, b.ctx->match.paths, &count);
        benchmark::DoNotOptimize(count);
    }
    state.counters["paths"] = count;
}
BENCHMARK(SearchContinuityPathsAtItsBounds)->Unit(benchmark::kMicrosecond);

// One fix a second along the kit drive with 10 m of position noise, course and speed noise.
std::vector<GpsFix> NoisyFixes(const Bench& b) {
    std::mt19937 random(10);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::vector<GpsFix> fixes;
    uint32_t clock = 101500;
    for (const matchkit::DriveFixTruth& f : b.fixes) {
        GpsFix fix{};
        fix.lon = f.x + int32_t(10.0 * 47.0 * normal(random));
        fix.lat = f.y + int32_t(10.0 * 32.0 * normal(random));
        fix.course = uint16_t(int32_t(450 - f.heading + 5.0 * normal(random) + 360) % 360);
        fix.speed = uint32_t(std::max(0.0, f.speedKmh + 2.0 * normal(random)) / 1.852 * 3600);
        fix.utcTime = clock;
        fix.satellites = 8;
        fix.flags = GPS_FLAG_PORT_ATTACHED;
        clock = clock % 100 == 59 ? clock + 41 : clock + 1;
        fixes.push_back(fix);
    }
    return fixes;
}

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Times the positioning step on each fix, by the matching state the step starts in.
void TimeSteps(Bench& b, const std::vector<GpsFix>& fixes, std::vector<double>* micros,
               std::map<int32_t, std::vector<double>>* byState) {
    for (const GpsFix& f : fixes) {
        GpsFix fix = f;
        const int32_t before = b.ctx->matchState;
        auto t0 = std::chrono::steady_clock::now();
        PositioningStep(&fix);
        auto t1 = std::chrono::steady_clock::now();
        const double us = std::chrono::duration<double, std::micro>(t1 - t0).count();
        micros->push_back(us);
        (*byState)[before].push_back(us);
    }
}

void ReportStepTimes(benchmark::State& state, const std::vector<double>& micros,
                     const std::map<int32_t, std::vector<double>>& byState) {
    state.counters["p50_us"] = Percentile(micros, 0.5);
    state.counters["p90_us"] = Percentile(micros, 0.9);
    state.counters["p99_us"] = Percentile(micros, 0.99);
    state.counters["max_us"] = Percentile(micros, 1.0);
    for (const auto& [matchState, v] : byState) {
        state.counters["p50_us_state" + std::to_string(matchState)] = Percentile(v, 0.5);
        state.counters["p99_us_state" + std::to_string(matchState)] = Percentile(v, 0.99);
    }
}

void PositioningStepAlongTheDrive(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    const std::vector<GpsFix> fixes = NoisyFixes(b);
    g_NavContext = &b.nav;
    // Warm cache: the cells of the drive are loaded once before any fix is timed.
    InitPositioning(&b.nav);
    for (const GpsFix& f : fixes) {
        GpsFix fix = f;
        PositioningStep(&fix);
    }
    std::vector<double> micros;
    std::map<int32_t, std::vector<double>> byState;
    for (auto _ : state) {
        InitPositioning(&b.nav);
        TimeSteps(b, fixes, &micros, &byState);
    }
    g_NavContext = nullptr;
    ReportStepTimes(state, micros, byState);
    state.counters["fixes"] = double(micros.size());
    state.SetItemsProcessed(int64_t(micros.size()));
}
BENCHMARK(PositioningStepAlongTheDrive)->Unit(benchmark::kMillisecond);

// The drive table's replay files on the bench card, each drive's fixes as the fix handler hands
// them to the positioning step (status V fixes never reach it).
struct TableDrive {
    std::string name;
    std::vector<GpsFix> fixes;
};

std::vector<TableDrive> DriveTable(const std::string& card) {
    std::vector<TableDrive> drives;
    const std::string make =
        NaviBinaryDir() + "/tools/matchprobe/make_drive_table '" + card + "' '" + card + "'";
    FILE* made = ::popen(make.c_str(), "r");
    if (made == nullptr) return drives;
    // "NAME FIXES LINKS JUNCTIONS[: ...]" per drive.
    char line[256];
    std::vector<std::string> names;
    while (std::fgets(line, sizeof line, made) != nullptr) {
        char name[64] = {};
        if (std::sscanf(line, "%63s", name) == 1) names.emplace_back(name);
    }
    if (::pclose(made) != 0) return {};
    for (const std::string& name : names) {
        std::ifstream in(card + "/" + name + ".nmea", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        TableDrive d{name, {}};
        for (const GpsFix& f : drivetable::ReplayFixes(text.str()))
            if ((f.flags & GPS_FLAG_NO_POSITION) == 0) d.fixes.push_back(f);
        if (!d.fixes.empty()) drives.push_back(std::move(d));
    }
    return drives;
}

void PositioningStepOverTheDriveTable(benchmark::State& state) {
    if (!Prepare(state)) return;
    Bench& b = B();
    static const std::vector<TableDrive> drives = DriveTable(b.card);
    if (drives.empty()) {
        state.SkipWithError("the kit wrote no drive table on the sample map");
        return;
    }
    g_NavContext = &b.nav;
    // Warm cache: every drive once before any fix is timed.
    for (const TableDrive& d : drives) {
        InitPositioning(&b.nav);
        for (const GpsFix& f : d.fixes) {
            GpsFix fix = f;
            PositioningStep(&fix);
        }
    }
    std::vector<double> micros;
    std::map<int32_t, std::vector<double>> byState;
    for (auto _ : state) {
        for (const TableDrive& d : drives) {
            InitPositioning(&b.nav);
            TimeSteps(b, d.fixes, &micros, &byState);
        }
    }
    g_NavContext = nullptr;
    ReportStepTimes(state, micros, byState);
    state.counters["drives"] = double(drives.size());
    state.counters["fixes"] = double(micros.size());
    state.SetItemsProcessed(int64_t(micros.size()));
}
BENCHMARK(PositioningStepOverTheDriveTable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
