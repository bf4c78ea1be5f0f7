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
// does this work. The region POI search (622) the same way: its search runs on the main thread
// over region -1's index (POI-1.PXD, the large index's copy), so the one figure is the pen-up to
// the presented frame with the keystroke's hits. The around search's results (626) the same way on
// the real clock: the sample card's POI layer replaced by the large card's (the same province),
// the fuel stations around the car listed, then names of the large card's fuel stations typed
// into 626's filter; every keystroke searches the map's POI layer again on the main thread, so
// the figure is the pen-up to the first presented frame.
#include "bench/bench_card.h"
#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/mapkit/map_writer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The large POI card once per process ("-" when the kit did not make it); its names' letter keys
// (of one kind when asked; without kind, all but those of kind 2407).
const std::vector<std::string>& LargeCardKeys(std::string* folder, const char* kind = nullptr) {
    static std::string made;
    static std::vector<std::string> keys, ofKind;
    static std::string kindRead;
    if (made.empty()) {
        made = MakeBenchPoiCard("search-pois");
        if (made.empty()) made = "-";
        for (const std::vector<std::string>& f : ReadBenchPoiCells(made + ".pois.tsv"))
            if (f.size() >= 6 && f[0] != "2407") keys.push_back(f[5].substr(0, f[5].find('|')));
    }
    *folder = made;
    if (kind == nullptr) return keys;
    if (kindRead != kind) {
        kindRead = kind;
        ofKind.clear();
        for (const std::vector<std::string>& f : ReadBenchPoiCells(made + ".pois.tsv"))
            if (f.size() >= 6 && f[0] == kind) ofKind.push_back(f[5].substr(0, f[5].find('|')));
    }
    return ofKind;
}

// The sample card with the large index, the configuration's worker switched as asked. The
// initials pair index goes with it: its postings name pages of the index it was made with.
std::string LayCard(const std::string& large, bool worker) {
    const char* sample = std::getenv("NAVI_SAMPLE_CARD");
    const std::string from = sample != nullptr ? sample : NaviBinaryDir() + "/test-cards/sample";
    const std::string card = "/tmp/navi-bench-search-" + std::to_string(::getpid());
    if (!Run("rm -rf '" + card + "' && cp -al '" + from + "' '" + card + "' && rm -rf '" + card +
             "/NaviParamsFile' && cp -a '" + from + "/NaviParamsFile' '" + card + "/' && rm -f '" +
             card + "/NaviResFile/NaviConfig.dll' '" + card + "/POI_DATA/POI99.PXD' && cp '" +
             large + "/POI_DATA/POI99.PXD' '" + card + "/POI_DATA/' && rm -f '" + card +
             "/POI_DATA/POI-1.PXD' && cp '" + large + "/POI_DATA/POI99.PXD' '" + card +
             "/POI_DATA/POI-1.PXD' && rm -f '" + card + "/POI_DATA/POIFPALL.PXD' && cp '" + large +
             "/POI_DATA/POIFPALL.PXD' '" + card + "/POI_DATA/'")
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

// Whether the program runs on the host's clock (the name search's figures) or the harness's.
bool g_RealClock = false;

// The real clock runs by itself: wait, then let the program finish what the time set off.
void Pause(uint32_t ms) {
    if (!g_RealClock) {
        HarnessAdvance(ms);
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    HarnessSettle();
}

void Tap(int32_t x, int32_t y) {
    HarnessPen(port::kPenDown, x, y);
    Pause(50);
    HarnessPen(port::kPenUp, x, y);
}

NaviSearchScreensProbe Read();

// A benchmark that cannot go on: its error, and the program stopped for the next one.
void StopWithError(benchmark::State& state, const char* why) {
    state.SkipWithError(why);
    int32_t result = -99;
    HarnessStop(&result);
}

// On the real clock, the start-up done: seven seconds, then until the start-up notice (the sample
// user's settings show it; its accept button is tapped) or the map is up, 30 s at most (a loaded
// machine starts slower). False when neither came.
bool PastTheStartUp() {
    Pause(7000);
    for (int32_t waited = 0; waited < 30000; waited += 100) {
        const int32_t screen = Read().screen;
        if (screen == 632) {
            Tap(400, 240);
            Pause(200);
            return true;
        }
        if (screen == 568) return true;
        Pause(100);
    }
    return false;
}

// A probe of the program read on its main thread (zeros without the entry).
template <typename Probe>
Probe ReadProbe(const char* entry) {
    Probe p{};
    auto fn = LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), entry);
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); });
    return p;
}

// A screen's action run through its probe entry on the main thread.
void RunAction(const char* entry, int32_t action, int32_t value) {
    auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(), entry);
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, value)); });
}

NaviSearchScreensProbe Read() {
    return ReadProbe<NaviSearchScreensProbe>("NaviProbeSearchScreens");
}

void Act(int32_t action, int32_t value) {
    RunAction("NaviProbeSearchAction", action, value);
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

// The process's CPU time (every thread: the program's and the harness's), in ms: on a machine
// shared with other work, wall time counts theirs too.
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size())))];
}

// Types names of the keys as pen taps on the letter keyboard of the screen, name after name
// (seeded; 2..5 letters each, the field cleared between them), until Keystrokes() keys are typed
// or 200 names in a row typed none. press(x, y) taps one key and takes its figures; record(i,
// after) keeps them for a key typed at place i of its name. A notice (613) is answered OK and ends
// the name; the keystroke that put it up counts (and is recorded) when noticeCounts is set.
void TypeNames(const std::vector<std::string>& keys, int32_t screen, bool noticeCounts,
               const std::function<void(int32_t, int32_t)>& press,
               const std::function<void(size_t, const NaviSearchScreensProbe&)>& record) {
    std::mt19937 rng(7);
    int32_t typed = 0, namesWithoutKey = 0;
    const int32_t keystrokes = Keystrokes();
    auto answerNotice = [] {
        HarnessKey(13);
        Pause(20);
    };
    while (typed < keystrokes && ++namesWithoutKey <= 200) {
        const std::string& key = keys[rng() % keys.size()];
        const size_t length = std::min<size_t>(key.size(), 2 + rng() % 4);
        Act(2, 0); // the field cleared
        Pause(20);
        if (Read().screen == 613) answerNotice();
        for (size_t i = 0; i < length && typed < keystrokes; ++i) {
            int32_t x = 0, y = 0;
            if (!LetterKey(key[i], &x, &y)) continue;
            press(x, y);
            const NaviSearchScreensProbe after = Read();
            if (after.screen == 613) {
                answerNotice();
                if (noticeCounts) {
                    record(i, after);
                    ++typed;
                }
                break;
            }
            if (after.screen != screen || std::char_traits<char16_t>::length(after.text) != i + 1)
                break; // a key the initials mask greyed: the next name
            ++typed;
            namesWithoutKey = 0;
            record(i, after);
        }
    }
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
    g_RealClock = true;
    std::vector<double> text, hits;
    for (auto _ : state) {
        if (HarnessStart(options) != kHostOk) {
            state.SkipWithError("the program did not start");
            break;
        }
        if (!PastTheStartUp()) {
            StopWithError(state, "neither the start-up notice nor the map came up");
            break;
        }
        Act(3, 990000); // the whole province
        HarnessKey(123);
        Pause(100);
        if (!ChooseLetters()) {
            StopWithError(state, "no letter keyboard on the name search");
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

void BM_RegionPoiKeystrokeToRepaint(benchmark::State& state) {
    std::string large;
    const std::vector<std::string>& keys = LargeCardKeys(&large);
    if (keys.empty()) {
        state.SkipWithError("make_poi_card did not make the large card");
        return;
    }
    const std::string card = LayCard(large, false);
    if (card.empty()) {
        state.SkipWithError("no sample card (NAVI_SAMPLE_CARD)");
        return;
    }
    g_RealClock = false;
    HarnessOptions options;
    options.card = card;
    std::vector<double> shownMs, cpuMs;
    // What the keystrokes listed: a change that makes them faster must list the same.
    uint64_t listed = 0, firstRows = 1469598103934665603ull;
    for (auto _ : state) {
        if (HarnessStart(options) != kHostOk) {
            state.SkipWithError("the program did not start");
            break;
        }
        for (int i = 0; i < 70; ++i)
            HarnessAdvance(100);
        if (Read().screen == 632) {
            HarnessTap(400, 240);
            HarnessAdvance(200);
        }
        int32_t x = 0, y = 0;
        HarnessKey(123);
        HarnessAdvance(500);
        // The letter keyboard first: the handwriting panel (the settings' default) lays the
        // name search out differently.
        ChooseLetters();
        if (!SkinMiddle("SKIN_NAME_SEARCH", 4 * 4, &x, &y)) break;
        HarnessTap(x, y); // more methods: 614
        HarnessAdvance(100);
        if (!SkinMiddle("SKIN_SEARCH_MENU", 10 * 4, &x, &y)) break;
        HarnessTap(x, y); // 622
        HarnessAdvance(500);
        if (Read().screen != 622 || !ChooseLetters()) {
            StopWithError(state, "no region POI search with the letter keyboard");
            break;
        }
        double shown = 0, cpu = 0;
        TypeNames(
            keys, 622, false,
            [&](int32_t kx, int32_t ky) {
                HarnessPen(port::kPenDown, kx, ky);
                const double t0 = NowMs(), c0 = ProcessCpuMs();
                HarnessPen(port::kPenUp, kx, ky);
                shown = NowMs() - t0;
                cpu = ProcessCpuMs() - c0;
            },
            [&](size_t i, const NaviSearchScreensProbe& after) {
                if (i == 0) return; // one letter searches nothing
                shownMs.push_back(shown);
                cpuMs.push_back(cpu);
                listed += uint64_t(std::max(after.listCount, 0));
                for (char16_t c : after.firstResult)
                    firstRows = (firstRows ^ c) * 1099511628211ull;
            });
        int32_t result = -99;
        HarnessStop(&result);
    }
    Run("rm -rf '" + card + "'");
    state.counters["hits_p50_ms"] = Percentile(shownMs, 0.5);
    state.counters["hits_p99_ms"] = Percentile(shownMs, 0.99);
    state.counters["cpu_p50_ms"] = Percentile(cpuMs, 0.5);
    state.counters["cpu_p99_ms"] = Percentile(cpuMs, 0.99);
    state.counters["keystrokes"] = double(shownMs.size());
    state.counters["rows_listed"] = double(listed);
    state.counters["first_rows_hash"] = double(firstRows % 1000000007ull);
}
BENCHMARK(BM_RegionPoiKeystrokeToRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

NaviAroundScreensProbe ReadAround() {
    return ReadProbe<NaviAroundScreensProbe>("NaviProbeAroundScreens");
}

void ActAround(int32_t action, int32_t value) {
    RunAction("NaviProbeAroundAction", action, value);
}

// The card of LayCard with the large card's POI layer in place of its own (the map files copied,
// not linked: the sample card stays as it is).
std::string LayAroundCard(const std::string& large) {
    const std::string card = LayCard(large, false);
    if (card.empty()) return "";
    std::ifstream in(large + "/NAVIPOI.PXD", std::ios::binary);
    const Bytes layer((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (layer.empty() ||
        !Run("cp --remove-destination '" + card + "/NAVIMAP.PXD' '" + card +
             "/NAVIMAP.PXD.copy' && mv '" + card + "/NAVIMAP.PXD.copy' '" + card +
             "/NAVIMAP.PXD' && rm -f '" + card + "/NAVIPOI.PXD'")
             .empty() ||
        ReplaceCardMapFile(card, "NAVIPOI.PXD", layer) != 0)
        return "";
    return card;
}

void BM_AroundKeystrokeToRepaint(benchmark::State& state) {
    std::string large;
    const std::vector<std::string>& keys = LargeCardKeys(&large, "1920");
    if (keys.empty()) {
        state.SkipWithError("make_poi_card did not make the large card's fuel stations");
        return;
    }
    const std::string card = LayAroundCard(large);
    if (card.empty()) {
        state.SkipWithError("no sample card with the large POI layer");
        return;
    }
    HarnessOptions options;
    options.card = card;
    options.realClock = true;
    g_RealClock = true;
    std::vector<double> shownMs;
    int32_t listed = 0;
    for (auto _ : state) {
        if (HarnessStart(options) != kHostOk) {
            state.SkipWithError("the program did not start");
            break;
        }
        if (!PastTheStartUp()) {
            StopWithError(state, "neither the start-up notice nor the map came up");
            break;
        }
        ActAround(0, 568); // the around search from the map: the car's surroundings
        Pause(100);
        NaviAroundScreensProbe menu = ReadAround();
        if (menu.screen != 624) {
            StopWithError(state, "no around search");
            break;
        }
        Tap((menu.control[2][0] + menu.control[2][2]) / 2,
            (menu.control[2][1] + menu.control[2][3]) / 2); // fuel stations
        // The list comes when the search of the layer ends (seconds on a loaded machine).
        for (int32_t waited = 0; waited < 10000 && ReadAround().screen == 624; waited += 100)
            Pause(100);
        if (ReadAround().screen == 613) {
            HarnessKey(13);
            Pause(100);
        }
        listed = ReadAround().resultCount;
        const int32_t screenShown = ReadAround().screen;
        if (screenShown != 626 || !ChooseLetters()) {
            const std::string why = "no around results with the letter keyboard (screen " +
                                    std::to_string(screenShown) + ")";
            StopWithError(state, why.c_str());
            break;
        }
        double shown = -1;
        TypeNames(
            keys, 626, true,
            [&](int32_t kx, int32_t ky) {
                HarnessPen(port::kPenDown, kx, ky);
                const uint32_t presented = port::DisplayPresentCount();
                const double t0 = NowMs();
                port::InjectPen(port::kPenUp, kx, ky);
                shown = -1;
                while (shown < 0 && NowMs() - t0 < 2000) {
                    if (port::DisplayPresentCount() == presented) {
                        std::this_thread::yield();
                        continue;
                    }
                    shown = NowMs() - t0;
                }
                HarnessSettle();
            },
            [&](size_t, const NaviSearchScreensProbe&) {
                if (shown >= 0) shownMs.push_back(shown);
            });
        int32_t result = -99;
        HarnessStop(&result);
    }
    Run("rm -rf '" + card + "'");
    state.counters["listed"] = listed;
    state.counters["hits_p50_ms"] = Percentile(shownMs, 0.5);
    state.counters["hits_p99_ms"] = Percentile(shownMs, 0.99);
    state.counters["keystrokes"] = double(shownMs.size());
}
BENCHMARK(BM_AroundKeystrokeToRepaint)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
