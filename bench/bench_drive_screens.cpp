// The screens beside the driving map, the whole system in the end-to-end harness on the drive
// card (bench/screen_bench.h), each paint timed on the main thread around RedrawScreen (the
// paint and the presented frame), at 800 x 480:
//   SimulationStepWithPanel  a paint of the route simulation (570, opened from the route menu)
//                            as each step of the drive asks it, the junction picture's panel
//                            shown (the drive starts at a junction with a picture);
//   RotatingMapFrame         a frame of the rotating map (580, opened from a demonstration)
//                            turning 3 degrees a frame, the map drawn whole each frame;
//   GpsStatusPaint           a paint of the GPS status screen (589, opened from the map), the
//                            card configured without the fast heartbeat (with it the screen
//                            paints only on the heartbeat's tick).
// Each a fixed number of paints (a paint the screen skips would otherwise be repeated without
// end).
// No peer does this work.
#include "bench/screen_bench.h"
#include "tools/cfgkit/cfgkit.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace screen_bench;

NaviMapScreensProbe ReadMapScreens() {
    NaviMapScreensProbe p{};
    auto fn = Entry<int32_t (*)(NaviMapScreensProbe*)>("NaviProbeMapScreens");
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); });
    return p;
}

void BM_SimulationStepWithPanel(benchmark::State& state) {
    std::string card;
    if (!StartOnTheMap(state, "drive-screens", Card::kDrive, &card)) return Stop(card);
    if (!OpenRow(570, 633)) {
        state.SkipWithError("the simulation did not open");
        return Stop(card);
    }
    const NaviMapScreensProbe p = ReadMapScreens();
    if (p.simRunning != 1 || p.simPanelShown != 1)
        state.SkipWithError("the simulation runs without the junction's panel");
    else
        TimeRedraws(state);
    Stop(card);
}
BENCHMARK(BM_SimulationStepWithPanel)
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_RotatingMapFrame(benchmark::State& state) {
    std::string card;
    if (!StartOnTheMap(state, "drive-screens", Card::kDrive, &card)) return Stop(card);
    auto step = Entry<int32_t (*)(int32_t)>("NaviProbeSetRotationStep");
    intptr_t ok = 0;
    if (step != nullptr) HarnessOnMain([&] { return intptr_t(step(3)); }, &ok);
    if (ok != 1 || !OpenRow(580, 652, 0)) {
        state.SkipWithError("the rotating map did not open");
        return Stop(card);
    }
    const int32_t heading = ReadMapScreens().heading;
    TimeRedraws(state);
    if (ReadMapScreens().heading == heading) state.SkipWithError("the map did not turn");
    Stop(card);
}
BENCHMARK(BM_RotatingMapFrame)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_GpsStatusPaint(benchmark::State& state) {
    std::string card;
    auto withoutFastTick = [](const std::string& folder) {
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "FastTick", 0);
        return ConfigWriteFile(config.get(), (folder + "/NaviResFile/NaviConfig.dll").c_str()) ==
               CFGKIT_OK;
    };
    if (!StartOnTheMap(state, "drive-screens", Card::kDrive, &card, withoutFastTick))
        return Stop(card);
    if (!OpenRow(589, 568))
        state.SkipWithError("the GPS status did not open");
    else
        TimeRedraws(state);
    Stop(card);
}
BENCHMARK(BM_GpsStatusPaint)->Iterations(200)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
