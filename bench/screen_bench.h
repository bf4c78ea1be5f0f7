// The screen benchmarks' start: the whole system in the end-to-end harness on the sample card or
// the drive card (the sample card with the kit's unfinished navigation planned at start-up, as
// tests/e2e/drive_card.h lays it), each in a folder of its own under /tmp, started past the
// start-up's screens with the map current and the probes (navi_probe.h) reachable; the probes'
// timed redraws as manual iteration times; the kit's POI table and percentiles for the figures.
#pragma once

#include "bench/bench_card.h"
#include "tests/build_paths.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/paramkit/sample_params.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace screen_bench {

// A probe of the running program; null when the probed library is not loaded or lacks it.
template <class Fn>
Fn Entry(const char* name) {
    void* handle = dlopen(NaviProbedLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return fn;
}

inline std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr)
        out += buffer;
    return pclose(p) == 0 ? out : "";
}

enum class Card { kSample, kDrive };

// The card laid into /tmp/navi-bench-<name>-<pid>; empty when it cannot be laid (the drive card
// needs the sample card's map and python3-networkx).
inline std::string LayCard(const std::string& name, Card kind) {
    const std::string card = "/tmp/navi-bench-" + name + "-" + std::to_string(::getpid());
    const std::string& sample = SampleCardTemplate();
    std::filesystem::remove_all(card);
    std::filesystem::create_directories(card);
    if (std::system(("cp -a '" + sample + "/.' '" + card + "/'").c_str()) != 0) return "";
    Without3DSetUp(card);
    if (!paramkit::WriteSampleNaviParams(card, 0, 0)) return "";
    if (kind == Card::kSample) return card;
    std::string points = Output("/usr/bin/python3 " + NaviSourceDir() +
                                "/tools/routecheck/drivecard.py '" + sample + "'");
    while (!points.empty() && (points.back() == '\n' || points.back() == '\r'))
        points.pop_back();
    if (points.empty()) return "";
    if (std::system((NaviBinaryDir() + "/tools/paramkit/make_params '" + card + "' --route-temp " +
                     points + " > /dev/null")
                        .c_str()) != 0)
        return "";
    return card;
}

inline int32_t Screen() {
    auto fn = Entry<int32_t (*)()>("NaviProbeScreen");
    intptr_t screen = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &screen);
    return int32_t(screen);
}

// The program started on a laid card and taken past the start-up notice (and, on the drive card,
// the question whether to resume the navigation answered Yes).
inline bool StartPastTheNotice(const std::string& card, Card kind) {
    HarnessOptions options;
    options.card = card;
    if (HarnessStart(options) != kHostOk) return false;
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    HarnessTap(400, 240); // the start-up notice
    HarnessAdvance(100);
    if (kind == Card::kDrive) {
        HarnessTap(290, 322); // resume the navigation: Yes
        HarnessAdvance(100);
    }
    return true;
}

// The program on its card past the start-up notice (and, on the drive card, the question
// whether to resume the navigation answered Yes), the map current. False, with the reason given
// to state, when it could not get there; *card names the folder for Stop either way.
// prepare (optional) changes the laid card's files before the start.
inline bool StartOnTheMap(benchmark::State& state, const std::string& name, Card kind,
                          std::string* card,
                          const std::function<bool(const std::string&)>& prepare = nullptr) {
    *card = LayCard(name, kind);
    if (card->empty()) {
        state.SkipWithError(kind == Card::kDrive
                                ? "no drive card (sample card with its map, python3-networkx)"
                                : "no sample card");
        return false;
    }
    if (prepare && !prepare(*card)) {
        state.SkipWithError("the card could not be prepared");
        return false;
    }
    if (!StartPastTheNotice(*card, kind)) {
        state.SkipWithError("the program did not start");
        return false;
    }
    if (Entry<int32_t (*)()>("NaviProbeScreen") == nullptr) {
        state.SkipWithError("no probes (the probed library is not loaded)");
        return false;
    }
    if (Screen() != 568) {
        state.SkipWithError("the map is not current after the start-up");
        return false;
    }
    return true;
}

// The screen id opened from `from` through the screen table, as the program's own callers do.
inline bool OpenRow(int32_t id, int32_t from, int32_t param = 0) {
    auto open = Entry<int32_t (*)(int32_t, int32_t, int32_t)>("NaviProbeOpenScreenRow");
    intptr_t ok = 0;
    if (open != nullptr) HarnessOnMain([&] { return intptr_t(open(id, from, param)); }, &ok);
    HarnessAdvance(100);
    return ok == 1 && Screen() == id;
}

inline void Stop(const std::string& card) {
    int32_t result = 0;
    if (HarnessRunning()) HarnessStop(&result);
    if (!card.empty()) std::filesystem::remove_all(card);
}

// Each iteration one RedrawScreen of the current screen (its paint and the presented frame) on
// the main thread, timed there; pageStep 1 pages the route details first.
inline void TimeRedraws(benchmark::State& state, int32_t pageStep = 0) {
    auto redraws = Entry<int64_t (*)(int32_t, int32_t)>("NaviProbeTimedRedraws");
    if (redraws == nullptr) {
        state.SkipWithError("no probe");
        return;
    }
    for (auto _ : state) {
        intptr_t micros = 0;
        HarnessOnMain([&] { return intptr_t(redraws(1, pageStep)); }, &micros);
        state.SetIterationTime(double(micros) * 1e-6);
    }
}

// The same with the map drawn whole each time (the map's redraw request set first).
inline void TimeFullRedraws(benchmark::State& state) {
    auto redraws = Entry<int64_t (*)(int32_t)>("NaviProbeTimedFullRedraws");
    if (redraws == nullptr) {
        state.SkipWithError("no probe");
        return;
    }
    for (auto _ : state) {
        intptr_t micros = 0;
        HarnessOnMain([&] { return intptr_t(redraws(1)); }, &micros);
        state.SetIterationTime(double(micros) * 1e-6);
    }
}

inline double Percentile(std::vector<int64_t> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return double(v[std::min(v.size() - 1, size_t(q * double(v.size())))]);
}

} // namespace screen_bench
