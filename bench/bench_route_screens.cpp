// The route screens' paints, the whole system in the end-to-end harness on the drive card (the
// sample card with the kit's unfinished navigation planned at start-up, as
// tests/e2e/drive_card.h lays it): the alternatives screen (578) with its four alternatives over
// the map, and a page step of the route details (636) over the route, each timed on the main
// thread around RedrawScreen (the paint and the presented frame). No peer does this work.
#include "tests/build_paths.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/paramkit/sample_params.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

template <class Fn>
Fn Entry(const char* name) {
    void* handle = dlopen(NaviProbedLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto fn = reinterpret_cast<Fn>(dlsym(handle, name));
    dlclose(handle);
    return fn;
}

std::string Output(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p) != nullptr)
        out += buffer;
    return pclose(p) == 0 ? out : "";
}

// The drive card in a folder of its own; empty when it cannot be laid.
std::string LayDriveCard() {
    const std::string card = "/tmp/navi-bench-route-screens-" + std::to_string(::getpid());
    const std::string& sample = SampleCardTemplate();
    std::filesystem::remove_all(card);
    std::filesystem::create_directories(card);
    if (std::system(("cp -a '" + sample + "/.' '" + card + "/'").c_str()) != 0) return "";
    Without3DSetUp(card);
    if (!paramkit::WriteSampleNaviParams(card, 0, 0)) return "";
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

// Started on the drive card past the start-up's screens, the map current with the route.
bool StartOnTheMap(benchmark::State& state, std::string* card) {
    *card = LayDriveCard();
    if (card->empty()) {
        state.SkipWithError("no drive card (sample card with its map, python3-networkx)");
        return false;
    }
    HarnessOptions options;
    options.card = *card;
    if (HarnessStart(options) != kHostOk) {
        state.SkipWithError("the program did not start");
        return false;
    }
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    HarnessTap(400, 240); // the start-up notice
    HarnessAdvance(100);
    HarnessTap(290, 322); // resume the navigation: Yes
    HarnessAdvance(100);
    return true;
}

int32_t Screen() {
    auto fn = Entry<int32_t (*)()>("NaviProbeScreen");
    intptr_t screen = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &screen);
    return int32_t(screen);
}

void TimeRedraws(benchmark::State& state, int32_t pageStep) {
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

void Stop(const std::string& card) {
    int32_t result = 0;
    HarnessStop(&result);
    std::filesystem::remove_all(card);
}

void BM_AlternativesPaintWithFour(benchmark::State& state) {
    std::string card;
    if (!StartOnTheMap(state, &card)) return;
    HarnessTap(591, 448); // the map's alternatives button
    HarnessAdvance(100);
    if (Screen() != 578)
        state.SkipWithError("the alternatives did not open");
    else
        TimeRedraws(state, 0);
    Stop(card);
}
BENCHMARK(BM_AlternativesPaintWithFour)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_RouteDetailPageStep(benchmark::State& state) {
    std::string card;
    if (!StartOnTheMap(state, &card)) return;
    HarnessTap(667, 448); // the map's details button
    HarnessAdvance(100);
    if (Screen() != 636)
        state.SkipWithError("the route details did not open");
    else
        TimeRedraws(state, 1);
    Stop(card);
}
BENCHMARK(BM_RouteDetailPageStep)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
