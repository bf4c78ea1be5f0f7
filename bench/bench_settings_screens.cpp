// The settings pages' paints, the whole system in the end-to-end harness on the sample card: a
// pass of the sound page's knob drag (the page redrawn and presented, as the drag loop does on
// every frame) and a page of the map content list with its category symbols, each timed on the
// main thread around RedrawScreen. No peer does this work.
#include "tests/build_paths.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/paramkit/sample_params.h"

#include <benchmark/benchmark.h>

#include <dlfcn.h>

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

// The sample card in a folder of its own, started past the start-up's screens, with the
// settings page `screen` opened from the settings menu.
bool StartOnPage(benchmark::State& state, int32_t screen, std::string* card) {
    *card = "/tmp/navi-bench-settings-" + std::to_string(::getpid());
    std::filesystem::remove_all(*card);
    std::filesystem::create_directories(*card);
    if (std::system(("cp -a '" + SampleCardTemplate() + "/.' '" + *card + "/'").c_str()) != 0 ||
        !paramkit::WriteSampleNaviParams(*card, 0, 0)) {
        state.SkipWithError("no sample card");
        return false;
    }
    Without3DSetUp(*card);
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
    auto open = Entry<int32_t (*)(int32_t, int32_t, int32_t)>("NaviProbeOpenScreenRow");
    intptr_t ok = 0;
    if (open != nullptr) HarnessOnMain([&] { return intptr_t(open(screen, 598, 0)); }, &ok);
    if (ok != 1) {
        state.SkipWithError(open == nullptr ? "no probe" : "the page did not open");
        return false;
    }
    return true;
}

void TimeRedraws(benchmark::State& state) {
    auto redraws = Entry<int64_t (*)(int32_t, int32_t)>("NaviProbeTimedRedraws");
    if (redraws == nullptr) {
        state.SkipWithError("no probe");
        return;
    }
    for (auto _ : state) {
        intptr_t micros = 0;
        HarnessOnMain([&] { return intptr_t(redraws(1, 0)); }, &micros);
        state.SetIterationTime(double(micros) * 1e-6);
    }
}

void Stop(const std::string& card) {
    int32_t result = 0;
    HarnessStop(&result);
    std::filesystem::remove_all(card);
}

void BM_SoundPageDragPass(benchmark::State& state) {
    std::string card;
    if (StartOnPage(state, 602, &card)) TimeRedraws(state);
    Stop(card);
}
BENCHMARK(BM_SoundPageDragPass)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_MapContentPageWithSymbols(benchmark::State& state) {
    std::string card;
    if (StartOnPage(state, 599, &card)) TimeRedraws(state);
    Stop(card);
}
BENCHMARK(BM_MapContentPageWithSymbols)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
