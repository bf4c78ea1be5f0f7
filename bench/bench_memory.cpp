// Memory of the whole system at work on the sample card (as the kit lays it: its 3D set-up on,
// Mesa's llvmpipe loaded, the start-up notice answered), the drive card (its navigation resumed
// and five virtual minutes of it driven by the route simulation) and the large card (the saved
// 124 km navigation planned at start-up and half an hour of it driven):
// - the launcher as a user starts it (headless, on the virtual clock), a process of its own: its
//   peak resident size (the kernel's maximum resident set of the child);
// - the same start in the end-to-end harness inside this program, whose malloc family is the
//   memory ledger's (bench/memory_ledger.h): the heap blocks the system's library asked for
//   (peak and live), apart from those of the stand-ins, Mesa and the rest of the process; the
//   resident bytes of the system's library image and of files of the card; the memory plan's
//   blocks (NaviProbeMemoryPlan) each found among the system's live blocks. The system's own
//   share is its heap at its peak, its library's resident image and its mapped card files.
// Figures in MiB (2^20 bytes). Run one card a process (--benchmark_filter=card:N): the process's
// own figures (its peak, its libraries) keep what an earlier card's run loaded.
#include "bench/large_card.h"
#include "bench/memory_ledger.h"
#include "bench/process_memory.h"
#include "bench/screen_bench.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kMiB = 1048576.0;

enum Which { SAMPLE, DRIVE, LARGE };

struct Laid {
    std::string card;
    std::string skip; // why there is none
};

Laid LayFor(Which which) {
    Laid l;
    if (which == LARGE) {
        l.card = large_card::LayCard(1, false);
        if (l.card.empty()) l.skip = "no large card (NAVI_LARGE_CARD)";
        if (!l.card.empty() && !large_card::SaveLongNavigation(l.card)) {
            large_card::RemoveCard(l.card);
            l.card.clear();
            l.skip = "make_params --route-temp";
        }
        return l;
    }
    if (which == DRIVE) {
        l.card = screen_bench::LayCard("memory-drive", screen_bench::Card::kDrive);
        if (l.card.empty()) l.skip = "no drive card (sample card with its map, python3-networkx)";
        return l;
    }
    l.card = "/tmp/navi-bench-memory-sample-" + std::to_string(::getpid());
    std::filesystem::remove_all(l.card);
    std::filesystem::create_directories(l.card);
    LayStartableCard(l.card);
    if (!std::filesystem::exists(l.card + "/NAVIROAD.PXD")) l.skip = "no sample card";
    return l;
}

void Remove(const std::string& card) {
    if (card.empty()) return;
    std::filesystem::remove_all(card);
    std::filesystem::remove_all(card + "-log");
}

// Virtual seconds driven after the start-up.
int32_t DriveSeconds(Which which) {
    return which == LARGE ? 1800 : which == DRIVE ? 300 : 5;
}

// The launcher on the card, headless on the virtual clock: the start-up, the notice (and the
// question whether to resume the navigation) answered, the drive; its peak resident kB.
int64_t LauncherPeakKb(const std::string& card, Which which) {
    const std::string launcher = NaviBinaryDir() + "/host/navi_launcher";
    const std::string quit = std::to_string(7500 + 1000 * DriveSeconds(which));
    std::vector<std::string> args = {launcher,   "--card",          card,           "--backend",
                                     "headless", "--virtual-clock", "--quit-after", quit,
                                     "--tap",    "400,240@7100"};
    if (which != SAMPLE) {
        args.insert(args.end(), {"--tap", "290,322@7300", "--simulate"});
    }
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (std::freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
        execv(launcher.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1;
    return usage.ru_maxrss;
}

template <class Fn>
Fn Probe(const char* name) {
    return LoadedEntry<Fn>(NaviProbedLibraryPath(), name);
}

// The resident bytes of the block [p, p + size), from the kernel's page table (mincore).
int64_t ResidentBytes(uintptr_t p, int64_t size) {
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t from = p & ~(page - 1), to = (p + uintptr_t(size) + page - 1) & ~(page - 1);
    std::vector<unsigned char> in((to - from) / page);
    if (mincore(reinterpret_cast<void*>(from), to - from, in.data()) != 0) return size;
    int64_t resident = 0;
    for (size_t i = 0; i < in.size(); ++i)
        if ((in[i] & 1) != 0) {
            const uintptr_t a = std::max(from + i * page, p),
                            b = std::min(from + (i + 1) * page, p + uintptr_t(size));
            resident += int64_t(b - a);
        }
    return resident;
}

void MemoryOfTheSystem(benchmark::State& state) {
    const Which which = Which(state.range(0));
    if (!LedgerActive()) {
        state.SkipWithError("the ledger is not the program's allocator");
        return;
    }
    const Laid laid = LayFor(which);
    if (laid.card.empty() || !laid.skip.empty()) {
        state.SkipWithError(laid.skip.c_str());
        Remove(laid.card);
        return;
    }
    for (auto _ : state) {
        // The launcher first, on a card of its own (its run writes the user's files).
        const std::string launcherCard = laid.card + "-launcher";
        std::filesystem::remove_all(launcherCard);
        const int copied = std::system(
            ("cp -al '" + laid.card + "' '" + launcherCard + "' && rm -rf '" + launcherCard +
             "/NaviParamsFile' && cp -a '" + laid.card + "/NaviParamsFile' '" + launcherCard + "/'")
                .c_str());
        const int64_t launcherKb = copied == 0 ? LauncherPeakKb(launcherCard, which) : -1;
        Remove(launcherCard);

        process_memory::ResetPeakResident();
        LedgerResetPeaks();
        const LedgerFigures before = LedgerRead();
        HarnessOptions options;
        options.card = laid.card;
        options.simulate = which != SAMPLE;
        if (HarnessStart(options) != kHostOk) {
            state.SkipWithError("the program did not start");
            break;
        }
        for (int i = 0; i < 70 && HarnessRunning(); ++i)
            HarnessAdvance(100);
        HarnessTap(400, 240); // the start-up notice
        HarnessAdvance(100);
        if (which != SAMPLE) {
            HarnessTap(290, 322); // resume the navigation: Yes
            HarnessAdvance(100);
        }
        // The distance left to the destination before and after the drive (0: no route).
        auto guidance = Probe<int32_t (*)(NaviGuidanceProbe*)>("NaviProbeGuidance");
        auto toDestination = [&] {
            NaviGuidanceProbe g{};
            intptr_t read = 0;
            if (guidance != nullptr) HarnessOnMain([&] { return intptr_t(guidance(&g)); }, &read);
            return read != 0 ? g.toDestination : 0;
        };
        const int32_t atStart = toDestination();
        for (int32_t s = 0; s < DriveSeconds(which) && HarnessRunning(); ++s)
            HarnessAdvance(1000);
        const int32_t atEnd = toDestination();
        const int32_t screen = screen_bench::Screen();

        NaviMemoryPlanProbe plan{};
        NaviMapPoolProbe pool{};
        intptr_t ok = 0;
        auto planFn = Probe<int32_t (*)(NaviMemoryPlanProbe*)>("NaviProbeMemoryPlan");
        auto poolFn = Probe<int32_t (*)(NaviMapPoolProbe*)>("NaviProbeMapPool");
        if (planFn != nullptr) HarnessOnMain([&] { return intptr_t(planFn(&plan)); }, &ok);
        if (poolFn != nullptr) HarnessOnMain([&] { return intptr_t(poolFn(&pool)); }, &ok);

        const LedgerFigures f = LedgerRead();
        uintptr_t tableStart = 0, tableEnd = 0;
        LedgerTableRange(&tableStart, &tableEnd);
        const std::map<std::string, int64_t> kinds =
            process_memory::ResidentByKind(laid.card, tableStart, tableEnd);
        auto kb = [&kinds](const char* kind) {
            const auto it = kinds.find(kind);
            return it != kinds.end() ? it->second : 0;
        };
        const int64_t peakKb = process_memory::StatusKb("VmHWM:");

        // The plan's blocks among the system's live blocks.
        int64_t planBytes = 0, planFound = 0;
        for (int32_t i = 0; i < plan.count; ++i) {
            const NaviMemoryBlock& b = plan.blocks[i];
            planBytes += b.size;
            const int64_t live = LedgerSystemBlock(reinterpret_cast<const void*>(b.address));
            planFound += live >= int64_t(b.size) ? 1 : 0;
            std::printf("  plan block %-26s %10u bytes %s\n", b.name, b.size,
                        live >= int64_t(b.size) ? "live, the system's" : "NOT FOUND");
        }
        // The system's heap that is resident now: its large blocks page by page, the small in
        // full.
        int64_t systemResident = f.live[LEDGER_SYSTEM];
        for (const auto& [address, size] : LedgerLargestSystemBlocks(256)) {
            if (size < 65536) continue;
            systemResident -= size - ResidentBytes(address, size);
        }
        const int64_t systemHeapPeak = f.peak[LEDGER_SYSTEM];
        const int64_t own = systemHeapPeak + 1024 * (kb("system_library") + kb("card_files"));

        int32_t result = -99;
        HarnessStop(&result);

        state.counters["screen"] = screen;
        state.counters["route_km"] = double(atStart) / 1000;
        state.counters["driven_km"] = double(atStart - atEnd) / 1000;
        state.counters["launcher_peak_mib"] = double(launcherKb) * 1024 / kMiB;
        state.counters["process_peak_mib"] = double(peakKb) * 1024 / kMiB;
        state.counters["ledger_table_mib"] = double(kb("ledger_table")) * 1024 / kMiB;
        state.counters["system_own_peak_mib"] = double(own) / kMiB;
        state.counters["system_heap_peak_mib"] = double(systemHeapPeak) / kMiB;
        state.counters["system_heap_live_mib"] = double(f.live[LEDGER_SYSTEM]) / kMiB;
        state.counters["system_heap_resident_mib"] = double(systemResident) / kMiB;
        state.counters["system_blocks"] = double(f.systemBlocks);
        state.counters["untracked"] = double(f.untracked);
        state.counters["system_library_mib"] = double(kb("system_library")) * 1024 / kMiB;
        state.counters["card_files_mib"] = double(kb("card_files")) * 1024 / kMiB;
        state.counters["plan_mib"] = double(planBytes) / kMiB;
        state.counters["plan_blocks"] = plan.count;
        state.counters["plan_blocks_found"] = double(planFound);
        state.counters["map_pool_mib"] = double(pool.poolBytes) / kMiB;
        state.counters["map_units_peak_mib"] = double(pool.peakBytes) / kMiB;
        state.counters["standins_heap_peak_mib"] = double(f.peak[LEDGER_STANDINS]) / kMiB;
        state.counters["mesa_heap_peak_mib"] = double(f.peak[LEDGER_MESA]) / kMiB;
        state.counters["rest_heap_peak_mib"] = double(f.peak[LEDGER_REST]) / kMiB;
        state.counters["heap_before_start_mib"] = double(before.liveAll) / kMiB;
        for (const char* kind : {"standin_libraries", "mesa_libraries", "other_libraries",
                                 "heap_and_anonymous", "other_files"})
            state.counters[std::string(kind) + "_mib"] = double(kb(kind)) * 1024 / kMiB;
        std::printf("%s card: the system's own %.1f MiB at its peak (heap %.1f, library %.1f, card "
                    "files %.1f); the plan %.1f MiB in %d blocks, %lld found live; the launcher's "
                    "whole process %.1f MiB\n",
                    which == SAMPLE  ? "sample"
                    : which == DRIVE ? "drive"
                                     : "large",
                    double(own) / kMiB, double(systemHeapPeak) / kMiB,
                    double(kb("system_library")) / 1024, double(kb("card_files")) / 1024,
                    double(planBytes) / kMiB, plan.count, static_cast<long long>(planFound),
                    double(launcherKb) / 1024);
    }
    Remove(laid.card);
}
BENCHMARK(MemoryOfTheSystem)
    ->Arg(SAMPLE)
    ->Arg(DRIVE)
    ->Arg(LARGE)
    ->ArgName("card")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
