// Keystroke to repaint on the name search (615), the whole system in the end-to-end harness: the
// sample card (NAVI_SAMPLE_CARD, default the tests' card) with its province's POI index replaced
// by the kit's large one (make_poi_card --synthetic-pois 100000 --seed 1: the same province 99,
// 100 counties), the search district the whole province. 2,000 keystrokes of letter keys of the
// card's names (2..5 initials each, the field cleared between names) are typed as pen taps on
// the letter keyboard, on the host's real clock as the launcher runs, and for each the wall time
// from the pen-up to
//   text_ms  the first frame presented after it (the key's text: checked once the program is
//            idle again);
//   hits_ms  the first presented frame that shows the keystroke's hits (the name search's first
//            redraw for them; with the worker off the same frame as the text);
// with the name-search worker on (SearchOptions 111, SearchDelayMs 0) and off (101). The figures
// are the p50 and p99 of the keystrokes as counters. The frames are watched from the display's
// present count, so the program is asked nothing until the frame is out. The district file is the
// sample card's, so the hits' district texts stay empty: that work is not in the figures. No peer
// does this work.
#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tools/cfgkit/cfgkit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

// NAVI_BENCH_KEYSTROKES sets another number (a quicker look).
int32_t Keystrokes() {
    const char* n = std::getenv("NAVI_BENCH_KEYSTROKES");
    const int32_t v = n != nullptr ? std::atoi(n) : 0;
    return v > 0 ? v : 2000;
}

double NowMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::string Run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0 ? "" : "failed: " + cmd;
}

// The large POI card once per process; its names' letter keys.
const std::vector<std::string>& LargeCardKeys(std::string* folder) {
    static std::string made;
    static std::vector<std::string> keys;
    if (made.empty()) {
        made = "/tmp/navi-bench-search-pois-" + std::to_string(::getpid());
        if (!Run(NaviBinaryDir() + "/tools/searchkit/make_poi_card '" + made +
                 "' --synthetic-pois 100000 --seed 1 >/dev/null 2>&1")
                 .empty())
            made = "-";
        std::ifstream in(made + ".pois.tsv");
        for (std::string line; std::getline(in, line);) {
            std::vector<std::string> f;
            std::stringstream row(line);
            for (std::string cell; std::getline(row, cell, '\t');)
                f.push_back(cell);
            if (f.size() < 6 || f[0] == "2407") continue;
            keys.push_back(f[5].substr(0, f[5].find('|')));
        }
    }
    *folder = made;
    return keys;
}

// The sample card with the large index, the configuration's worker switched as asked.
std::string LayCard(const std::string& large, bool worker) {
    const char* sample = std::getenv("NAVI_SAMPLE_CARD");
    const std::string from = sample != nullptr ? sample : NaviBinaryDir() + "/test-cards/sample";
    const std::string card = "/tmp/navi-bench-search-" + std::to_string(::getpid());
    if (!Run("rm -rf '" + card + "' && cp -al '" + from + "' '" + card + "' && rm -rf '" + card +
             "/NaviParamsFile' && cp -a '" + from + "/NaviParamsFile' '" + card + "/' && rm -f '" +
             card + "/NaviResFile/NaviConfig.dll' '" + card + "/POI_DATA/POI99.PXD' && cp '" +
             large + "/POI_DATA/POI99.PXD' '" + card + "/POI_DATA/'")
             .empty())
        return "";
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ConfigSetNumber(config.get(), "SearchOptions", worker ? 111 : 101);
    ConfigSetNumber(config.get(), "SearchDelayMs", 0);
    if (ConfigWriteFile(config.get(), (card + "/NaviResFile/NaviConfig.dll").c_str()) != CFGKIT_OK)
        return "";
    return card;
}

// The real clock runs by itself: wait, then let the program finish what the time set off.
void Pause(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    HarnessSettle();
}

void Tap(int32_t x, int32_t y) {
    HarnessPen(port::kPenDown, x, y);
    Pause(50);
    HarnessPen(port::kPenUp, x, y);
}

NaviSearchScreensProbe Read() {
    NaviSearchScreensProbe p{};
    auto fn = LoadedEntry<int32_t (*)(NaviSearchScreensProbe*)>(NaviProbedLibraryPath(),
                                                                "NaviProbeSearchScreens");
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); });
    return p;
}

void Act(int32_t action, int32_t value) {
    auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                         "NaviProbeSearchAction");
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, value)); });
}

// The middle of a skin element's picture on the screen.
bool SkinMiddle(const char* element, int32_t index, int32_t* x, int32_t* y) {
    auto fn = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                       "NaviProbeSkinPicture");
    int32_t r[4] = {};
    intptr_t ok = 0;
    if (fn == nullptr || !HarnessOnMain([&] { return intptr_t(fn(element, index, r)); }, &ok) ||
        ok != 1)
        return false;
    *x = r[0] + r[2] / 2;
    *y = r[1] + r[3] / 2;
    return true;
}

bool LetterKey(char c, int32_t* x, int32_t* y) {
    return SkinMiddle("SKIN_LETTER_KEYS", (c - 'A') * 4, x, y);
}

// The letter keyboard, chosen on the method pop-up (the settings' default is handwriting).
bool ChooseLetters() {
    int32_t x = 0, y = 0;
    if (!SkinMiddle("SKIN_INPUT_FRAME", 6 * 4, &x, &y)) return false;
    Tap(x, y);
    Pause(100);
    if (!SkinMiddle("SKIN_INPUT_METHOD_POPUP", 1 * 4, &x, &y)) return false;
    Tap(x, y);
    Pause(100);
    return true;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

void BM_KeystrokeToRepaint(benchmark::State& state) {
    const bool worker = state.range(0) != 0;
    std::string large;
    const std::vector<std::string>& keys = LargeCardKeys(&large);
    if (keys.empty()) {
        state.SkipWithError("make_poi_card did not make the large card");
        return;
    }
    const std::string card = LayCard(large, worker);
    if (card.empty()) {
        state.SkipWithError("no sample card (NAVI_SAMPLE_CARD)");
        return;
    }
    HarnessOptions options;
    options.card = card;
    options.realClock = true;
    std::vector<double> text, hits;
    for (auto _ : state) {
        if (HarnessStart(options) != kHostOk) {
            state.SkipWithError("the program did not start");
            break;
        }
        Pause(7000);
        // The sample user's settings show the start-up notice: its accept button.
        if (Read().screen == 632) {
            Tap(400, 240);
            Pause(200);
        }
        Act(3, 990000); // the whole province
        HarnessKey(123);
        Pause(100);
        if (!ChooseLetters()) {
            state.SkipWithError("no letter keyboard on the name search");
            break;
        }
        std::mt19937 rng(7);
        int32_t typed = 0, namesWithoutKey = 0;
        const int32_t keystrokes = Keystrokes();
        while (typed < keystrokes) {
            // A keyboard that types nothing would keep this loop going for ever.
            if (++namesWithoutKey > 200) {
                state.SkipWithError("200 names in a row typed no key");
                break;
            }
            const std::string& key = keys[rng() % keys.size()];
            const size_t length = std::min<size_t>(key.size(), 2 + rng() % 4);
            Act(2, 0); // the field cleared
            Pause(20);
            for (size_t i = 0; i < length && typed < keystrokes; ++i) {
                int32_t x = 0, y = 0;
                if (!LetterKey(key[i], &x, &y)) continue;
                const NaviSearchScreensProbe before = Read();
                HarnessPen(port::kPenDown, x, y);
                const uint32_t presented = port::DisplayPresentCount();
                const double t0 = NowMs();
                port::InjectPen(port::kPenUp, x, y);
                double shown = -1, found = -1;
                // The first frame after the pen-up, then each further one until the hits show
                // (two seconds at most: a keyword that finds nothing redraws nothing more).
                for (uint32_t seen = presented; found < 0 && NowMs() - t0 < 2000;) {
                    const uint32_t now = port::DisplayPresentCount();
                    if (now == seen) {
                        // Naps of 50 us measured slower than yielding, even on one core.
                        std::this_thread::yield();
                        continue;
                    }
                    seen = now;
                    const double at = NowMs() - t0;
                    if (shown < 0) shown = at;
                    if (i == 0 || !worker || Read().draws > before.draws) found = at;
                }
                HarnessSettle();
                const NaviSearchScreensProbe after = Read();
                if (after.screen != 615 || std::char_traits<char16_t>::length(after.text) != i + 1)
                    break; // a key the initials mask greyed: the next name
                ++typed;
                namesWithoutKey = 0;
                if (shown >= 0) text.push_back(shown);
                // One letter searches nothing; without the worker the hits come with the text.
                if (i > 0 && found >= 0 && (worker ? after.draws > before.draws : true))
                    hits.push_back(found);
                if (Read().screen != 615) {
                    HarnessKey(13); // a notice: OK
                    Pause(20);
                    break;
                }
            }
        }
        int32_t result = -99;
        HarnessStop(&result);
    }
    Run("rm -rf '" + card + "'");
    state.counters["text_p50_ms"] = Percentile(text, 0.5);
    state.counters["text_p99_ms"] = Percentile(text, 0.99);
    state.counters["hits_p50_ms"] = Percentile(hits, 0.5);
    state.counters["hits_p99_ms"] = Percentile(hits, 0.99);
    state.counters["keystrokes"] = double(text.size());
}
BENCHMARK(BM_KeystrokeToRepaint)
    ->ArgName("worker")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::string large;
    LargeCardKeys(&large);
    if (!large.empty() && large != "-") Run("rm -rf '" + large + "' '" + large + ".'*");
    benchmark::Shutdown();
    return 0;
}
