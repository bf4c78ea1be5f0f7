// The 3D map view at 800 x 480 on llvmpipe, through the real start-up on the sample card in the
// end-to-end harness: the main map's full refresh in the 3D view mode (the bird's-eye map drawn
// afresh, the models' overlay, the horizon band and the composite) and its 3D share alone (the
// overlay and the composite), on each path, at the landmark view that composites the most
// pixels. The first frame (cold: units loaded, textures uploaded) apart; 200 warm frames, their
// median, 90th and 99th percentiles and the slowest. LP_NUM_THREADS=1 in the environment keeps
// llvmpipe on one core. No peer draws these models on this map; the figures stand alone.
#include "tests/e2e/probe_read.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/navi3d_config.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct Place {
    int32_t x, y;
};

// The landmarks' placement points the card kit lists beside the sample card.
std::vector<Place> Landmarks() {
    std::vector<Place> out;
    std::ifstream in(SampleCardTemplate() + ".landmarks.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream s(line);
        for (std::string field; std::getline(s, field, '\t');)
            f.push_back(field);
        if (f.size() >= 10) out.push_back({std::stoi(f[6]), std::stoi(f[7])});
    }
    return out;
}

struct Frame {
    double fullMs, threeDMs;
    int64_t changed;
};

Frame DrawOnce(int32_t (*probe)(NaviMap3DProbe*), const Place& at, int32_t level, int16_t angle,
               std::vector<uint16_t>& before, std::vector<uint16_t>& after) {
    auto p = std::make_unique<NaviMap3DProbe>();
    p->centreX = at.x;
    p->centreY = at.y;
    p->scaleLevel = level;
    p->angle = angle;
    p->before = before.data();
    p->after = after.data();
    p->capacity = int32_t(before.size());
    intptr_t ok = 0;
    const double t0 = NowMs();
    HarnessOnMain([&] { return intptr_t(probe(p.get())); }, &ok);
    Frame f{NowMs() - t0, p->overlayMs + p->compositeMs, 0};
    for (size_t i = 0; i < before.size(); ++i)
        f.changed += before[i] != after[i] ? 1 : 0;
    return f;
}

void ModelFrames(benchmark::State& state) {
    const int variant = int(state.range(0));
    char pattern[] = "/tmp/navi-bench-3d-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string card = pattern;
    LayStartableCardOnTheMap(card);
    const std::vector<uint8_t> config = Navi3DConfigBytes(Navi3DConfigVariant(variant));
    std::ofstream(card + "/Navi3DCfg.dll", std::ios::binary)
        .write(reinterpret_cast<const char*>(config.data()), std::streamsize(config.size()));
    const std::vector<Place> landmarks = Landmarks();
    HarnessOptions options;
    options.card = card;
    auto probe =
        std::filesystem::exists(card + "/NaviGLES.dll") && !landmarks.empty() &&
                HarnessStart(options) == kHostOk
            ? LoadedEntry<int32_t (*)(NaviMap3DProbe*)>(NaviProbedLibraryPath(), "NaviProbeMap3D")
            : nullptr;
    for (int i = 0; i < 70 && probe != nullptr && HarnessRunning(); ++i)
        HarnessAdvance(100);
    if (probe == nullptr || !HarnessRunning()) {
        state.SkipWithError("no render library (Mesa EGL), no landmarks or no start");
        if (HarnessRunning()) HarnessStop(nullptr);
        std::filesystem::remove_all(card);
        return;
    }
    std::vector<uint16_t> before(800 * 480), after(800 * 480);
    // The densest view: the most composited pixels over the landmarks' views.
    Place best = landmarks[0];
    int32_t bestLevel = 0;
    int16_t bestAngle = 0;
    int64_t most = -1;
    // The first frame since the start-up at a landmark: its units and textures come in.
    const double first = DrawOnce(probe, landmarks[0], 0, 0, before, after).fullMs;
    for (const Place& l : landmarks)
        for (int32_t level = 0; level < 4; ++level)
            for (int16_t angle : {int16_t(0), int16_t(40)}) {
                const Frame f = DrawOnce(probe, l, level, angle, before, after);
                if (f.changed > most)
                    most = f.changed, best = l, bestLevel = level, bestAngle = angle;
            }
    std::vector<double> full, share;
    for (auto _ : state) {
        double total = 0;
        for (int k = 0; k < 200; ++k) {
            const Frame f = DrawOnce(probe, best, bestLevel, bestAngle, before, after);
            full.push_back(f.fullMs);
            share.push_back(f.threeDMs);
            total += f.fullMs;
        }
        state.SetIterationTime(total / 1000);
    }
    state.counters["first_ms"] = first;
    std::sort(full.begin(), full.end());
    std::sort(share.begin(), share.end());
    // The sample at fraction q of the sorted frames (nearest rank).
    auto at = [](const std::vector<double>& v, double q) {
        return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
    };
    if (!full.empty()) {
        state.counters["full_ms"] = at(full, 0.5);
        state.counters["full_p90_ms"] = at(full, 0.9);
        state.counters["full_p99_ms"] = at(full, 0.99);
        state.counters["full_max_ms"] = full.back();
        state.counters["full_fps"] = 1000.0 / at(full, 0.5);
        state.counters["3d_ms"] = at(share, 0.5);
        state.counters["3d_p90_ms"] = at(share, 0.9);
        state.counters["3d_p99_ms"] = at(share, 0.99);
        state.counters["3d_max_ms"] = share.back();
        state.counters["composited_px"] = double(most);
        state.counters["level"] = bestLevel;
        state.counters["angle"] = bestAngle;
    }
    int32_t result = -99;
    HarnessStop(&result);
    std::filesystem::remove_all(card);
    std::filesystem::remove_all(card + "-log");
}
BENCHMARK(ModelFrames)
    ->Arg(NAVI3D_SAMPLE)
    ->Arg(NAVI3D_ES1)
    ->ArgName("variant")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
