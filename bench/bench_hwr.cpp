// The handwriting recogniser per character, as the panel calls it (range 511, flags 17), over
// set N of the accuracy test (three careless writings of every level-1 character), by stroke
// band, on one core: mean (the benchmark's time) and p99 (counter p99_ms), both in the
// thread's CPU time, so that other work on a shared machine does not count; beside it the peer,
// zinnia, on the same pen points when it is installed. Then row recognition per added stroke.
//   taskset -c 2 build/bench/bench_hwr
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tools/hwrkit/pen_simulator.h"
#ifdef NAVI_WITH_ZINNIA
#include "tools/hwrkit/zinnia_peer.h"
#endif

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace {
struct Inputs {
    std::vector<std::vector<int16_t>> band[4];
    bool ok = false;
};

const Inputs& SetN() {
    static Inputs in = [] {
        Inputs r;
        std::string dir = HanziDataDir();
        const HwrModel* m = HwrBuiltinModel();
        if (dir.empty() || m == nullptr) return r;
        std::vector<bool> seen(65536, false);
        for (int32_t c = 0; c < kHwrGroupStart[1]; ++c) {
            uint16_t code = m->mainCodes[c];
            if (code == 0 || seen[code]) continue;
            seen[code] = true;
            HanziMedians med;
            if (!ReadHanziMedians(dir, code, &med)) continue;
            size_t n = med.strokes.size();
            int32_t b = n <= 5 ? 0 : n <= 10 ? 1 : n <= 15 ? 2 : 3;
            for (int32_t k = 0; k < 3; ++k)
                r.band[b].push_back(SimulatePen(med, kPenArea, PenStyle::Careless,
                                                PenSeed(PenSeedSet::Noisy, code, k)));
        }
        r.ok = true;
        return r;
    }();
    return in;
}

double ThreadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs `call` on the inputs in turn, one an iteration, timed in the thread's CPU time; the mean
// is the benchmark's time, p99 a counter.
template <typename Call>
void TimeEachInput(benchmark::State& st, const std::vector<std::vector<int16_t>>& inputs,
                   Call call) {
    std::vector<double> ms;
    size_t i = 0;
    for (auto _ : st) {
        double t0 = ThreadSeconds();
        benchmark::DoNotOptimize(call(inputs[i]));
        double s = ThreadSeconds() - t0;
        st.SetIterationTime(s);
        ms.push_back(s * 1000);
        i = (i + 1) % inputs.size();
    }
    std::sort(ms.begin(), ms.end());
    st.counters["p99_ms"] = ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    st.counters["inputs"] = double(inputs.size());
}

void BM_HwrRecognize(benchmark::State& st) {
    const Inputs& in = SetN();
    if (!in.ok) {
        st.SkipWithError("no stroke data: run scripts/fetch_hanzi_writer_data.sh");
        return;
    }
    const auto& inputs = in.band[st.range(0)];
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    auto* state = reinterpret_cast<HandwritingState*>(memory.get());
    HwrInit(state, nullptr, 0, 0);
    TimeEachInput(st, inputs, [&](const std::vector<int16_t>& in) {
        return HwrRecognize(state, 511, 17, in.data());
    });
}
BENCHMARK(BM_HwrRecognize)
    ->ArgName("band")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);

#ifdef NAVI_WITH_ZINNIA
// The peer on the same pen points: zinnia with the Tegaki simplified Chinese model, its ten best.
void BM_ZinniaClassify(benchmark::State& st) {
    const Inputs& in = SetN();
    ZinniaPeer* peer = in.ok ? OpenZinniaPeer() : nullptr;
    if (peer == nullptr) {
        st.SkipWithError("no stroke data, or no zinnia model (tegaki-zinnia-simplified-chinese)");
        return;
    }
    const auto& inputs = in.band[st.range(0)];
    TimeEachInput(st, inputs,
                  [&](const std::vector<int16_t>& in) { return ZinniaClassify(peer, in, 10); });
    CloseZinniaPeer(peer);
}
BENCHMARK(BM_ZinniaClassify)
    ->ArgName("band")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0);
#endif
// Six-character rows of held-out writings (88 px high, gaps of 30 % of a width), their strokes
// added one call at a time: the time of one HwrAddRowStrokes; the final recognition untimed.
void BM_HwrAddRowStrokes(benchmark::State& st) {
    std::string dir = HanziDataDir();
    const HwrModel* m = HwrBuiltinModel();
    if (dir.empty() || m == nullptr) {
        st.SkipWithError("no stroke data: run scripts/fetch_hanzi_writer_data.sh");
        return;
    }
    // Rows of strokes: each stroke its own point list.
    static std::vector<std::vector<std::vector<int16_t>>> rows = [&] {
        std::vector<std::vector<std::vector<int16_t>>> out;
        for (int32_t r = 0; r < 100; ++r) {
            std::vector<std::vector<int16_t>> strokes;
            int32_t x = 10;
            for (int32_t k = 0; k < 6; ++k) {
                uint16_t code = m->mainCodes[(r * 613 + k * 97) % 3755];
                HanziMedians med;
                if (code == 0 || !ReadHanziMedians(dir, code, &med)) continue;
                int32_t width;
                std::vector<int16_t> pen =
                    PlacePen(SimulatePen(med, PenArea{240, 240}, PenStyle::Writer,
                                         PenSeed(PenSeedSet::HeldOut, code, 0)),
                             88, x, 20, &width);
                x += width * 130 / 100;
                std::vector<int16_t> stroke;
                for (size_t i = 0; i + 1 < pen.size() && pen[i] != -2; i += 2) {
                    stroke.insert(stroke.end(), {pen[i], pen[i + 1]});
                    if (pen[i] == -1) {
                        stroke.insert(stroke.end(), {-2, -2});
                        strokes.push_back(stroke);
                        stroke.clear();
                    }
                }
            }
            out.push_back(strokes);
        }
        return out;
    }();
    std::unique_ptr<uint8_t[]> memory(new uint8_t[size_t(HwrStateSize())]);
    auto* state = reinterpret_cast<HandwritingState*>(memory.get());
    HwrInit(state, nullptr, 0, 0);
    std::vector<double> ms;
    size_t row = 0, stroke = 0;
    for (auto _ : st) {
        double t0 = ThreadSeconds();
        benchmark::DoNotOptimize(HwrAddRowStrokes(state, 511, 17, rows[row][stroke].data()));
        double s = ThreadSeconds() - t0;
        st.SetIterationTime(s);
        ms.push_back(s * 1000);
        if (++stroke == rows[row].size()) {
            HwrRecognizeRow(state, 511, 17);
            stroke = 0;
            row = (row + 1) % rows.size();
        }
    }
    std::sort(ms.begin(), ms.end());
    st.counters["p99_ms"] = ms.empty() ? 0 : ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    st.counters["rows"] = double(rows.size());
}
BENCHMARK(BM_HwrAddRowStrokes)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3.0);
} // namespace

BENCHMARK_MAIN();
