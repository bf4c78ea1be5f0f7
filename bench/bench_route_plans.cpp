// The stored route plans' file at its full 1,000 plans: inserting one more as the route points
// screen stores it (the whole file read again and checked, the list moved, the file written
// safely: a new file, flushed, renamed over the old), and reading the list screen's window of six.
// The card is a scratch folder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "core/navcontext.h"
#include "params/paramfile.h"
#include "params/userlists.h"
#include "platform/strutil.h"
#include "port/win_file.h"
#include "tools/paramkit/paramkit.h"

#include <unistd.h>

namespace {

// Both benchmarks build a ScratchCard before their timed loop, so laying and loading the file
// stays out of the figures. The card mounts its folder and points the process-wide globals at its
// own members. The loops then pass their arguments to the list code mostly through globals such as
// g_RoutePlanIndex, set before each call.
constexpr int32_t kPlans = 1000;

// One at a time: the folder name depends only on the process id, and the mount and the globals are
// shared, so a second live card would wipe the first one's folder.
struct ScratchCard {
    std::filesystem::path folder;
    std::vector<uint8_t> window = std::vector<uint8_t>(ROUTE_PLAN_RECORD_SIZE);
    MainSettings settings{};
    ScratchCard() {
        folder = std::filesystem::temp_directory_path() /
                 ("navi_bench_plans_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "NaviParamsFile");
        port::MountCard(folder.string());
        g_NaviConfig.DeferSaveToHost = 0;
        std::strcpy(g_PathSep, "\\");
        g_MainSettings = &settings;
        NavContext* nav = NavContextRecord();
        std::strcpy(nav->programFolder, port::kDefaultProgramFolder);
        g_NavContext = nav;
        g_RoutePlanCapacity = kPlans;
        g_RoutePlanRecord = window.data();
        std::vector<paramkit::Bytes> plans;
        const paramkit::Bytes point = paramkit::OldDestination(418000000, 143000000, u"瓦杜兹");
        // Each name ends in a different character, U+4E00 for plan 0 up to U+51E7 for plan 999, so
        // no two plans share a name.
        for (int32_t i = 0; i < kPlans; ++i)
            plans.push_back(paramkit::RoutePlan(u"plan " + std::u16string(1, char16_t(0x4E00 + i)),
                                                point, point, {point}, {}, 1));
        const paramkit::Bytes file = paramkit::RoutePlansFile(kPlans, plans);
        // The unnamed stream closes at the end of this statement, so the whole file is written out
        // before LoadRoutePlanFile runs.
        std::ofstream(folder / "NaviParamsFile" / "RPParams.pxd", std::ios::binary)
            .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
        LoadRoutePlanFile();
    }
    ~ScratchCard() {
        // These globals point into this object or at state set up for it; cleared here, they don't
        // dangle once the members are gone.
        g_RoutePlanRecord = nullptr;
        g_MainSettings = nullptr;
        g_NavContext = nullptr;
        port::UnmountAll();
        std::filesystem::remove_all(folder);
    }
};

void BM_InsertIntoAFullList(benchmark::State& state) {
    ScratchCard card;
    // A shorter list would time less work and pass for a good figure.
    if (g_RoutePlanCount != kPlans) {
        state.SkipWithError("the list did not load");
        return;
    }
    auto* plan = reinterpret_cast<RoutePlanEntry*>(g_RoutePlanEditRecord);
    std::memset(plan, 0, sizeof *plan);
    CopyWideN(plan->name, u"瓦杜兹城堡--沙恩火车站", ROUTE_PLAN_NAME_UNITS);
    for (auto _ : state) {
        g_RoutePlanIndex = 0;
        if (EditRoutePlanList(1, 0) != 1) state.SkipWithError("not saved");
    }
    state.counters["plans"] = double(g_RoutePlanCount);
}
BENCHMARK(BM_InsertIntoAFullList)->Unit(benchmark::kMillisecond);

void BM_ReadTheWindow(benchmark::State& state) {
    ScratchCard card;
    int32_t start = 0;
    for (auto _ : state) {
        g_RoutePlanIndex = start;
        g_RoutePlanLoadCount = ROUTE_PLAN_PAGE;
        if (LoadRoutePlanRecord() != 0) state.SkipWithError("not read");
        // 97 shares no factor with 994, so the starts visit each of 0..993 before repeating: 0,
        // 97, ... 970, then 1067 % 994 = 73. The last start, 993, still leaves a full window.
        start = (start + 97) % (kPlans - ROUTE_PLAN_PAGE);
    }
}
BENCHMARK(BM_ReadTheWindow)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
