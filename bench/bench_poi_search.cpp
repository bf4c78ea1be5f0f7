// The POI index engine's latency per keystroke on the large card (make_poi_card --synthetic-pois
// 100000: a province of 100 counties over a degree square), one core, beside SQLite FTS5 with
// the trigram tokenizer on the same names and letter keys (Debian's SQLite; district an indexed
// column; 200 rows a query; MATCH from three characters, an instr() scan below them, which the
// trigram index cannot serve). 1,000 seeded keywords are typed key by key, each keystroke one
// search (the engine's incremental search, SQLite's query afresh); the figures are the p50 and
// p99 of the keystrokes, as counters (ms; the engine's also in the thread's CPU time):
//   ChineseProvince  Chinese of 1..4 characters over the province: the character index;
//   ChineseCounty    the same in one county: the ranked scan (score order, in-order fallback);
//   InitialsProvince, InitialsCounty  letter keys of 1..5 initials: the page scan.
// The map memory holds the character sets in the pool (64 MiB).
// Worker/...: the same keystrokes through the name-search worker as the name screen queues them
// (QueueSearch with the province or the county, the wake, the hits fetched on code 14), the time
// from the queue to code 14 and to the first code 12 of each keystroke, and in the same run the
// same searches made directly on the main thread (PoiKeywordSearch with the request the worker's
// door sets): hop_ratio is the worker's p50 over the direct p50.
// EnginePairs/Initials...: the letter scans with the initials pair index loaded (usePairIndex):
// the scan reads only the pages the index marks for the typed letters.
// Crossings: CrossingSearch per keystroke on the sample card (first-road names typed key by key
// over the province), and the chosen road's crossings (roads_p50_ms).
// Nearby: NearbyPoiSearch (10 results, 10,099 m, nearest first) at 10,000 seeded points of the
// card's square, and in the same run SQLite's R*Tree module over the same POIs: the same box,
// then the same scaled distance, the 10 nearest sorted; rtree_ratio is our p50 over SQLite's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include "bench/bench_card.h"

#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "port/win_text.h"
#include "core/config.h"
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "port/win_window.h"
#include "search/index/crossing_search.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "mapdb/geom_int.h"
#include "search/keyword_search.h"
#include "search/nearby_search.h"
#include "search/search_result.h"
#include "search/search_request.h"
#include "search/search_worker.h"
#include "tests/build_paths.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct Poi {
    std::string name, key; // UTF-8; the key's alternatives TAB-separated
    uint32_t district;
    int32_t x, y;
};

struct Card {
    std::string folder;
    std::vector<Poi> pois;
    BenchCardMap map;
    sqlite3* db = nullptr;
};

Card* TheCard() {
    static Card* card = [] {
        auto* c = new Card;
        c->folder = MakeBenchPoiCard("pois");
        if (c->folder.empty()) return c;
        for (std::vector<std::string>& f : ReadBenchPoiCells(c->folder + ".pois.tsv")) {
            if (f.size() < 9) continue;
            std::replace(f[5].begin(), f[5].end(), '|', '\t');
            c->pois.push_back(
                {f[4], f[5], uint32_t(std::stoul(f[8])), std::stoi(f[1]), std::stoi(f[2])});
        }
        StartBenchCardMap(c->folder, &c->map);
        // SQLite: the same rows, district indexed, FTS5 trigram over name and key.
        sqlite3_open(":memory:", &c->db);
        sqlite3_exec(c->db,
                     "CREATE TABLE poi(id INTEGER PRIMARY KEY, name TEXT, key TEXT, district "
                     "INTEGER); CREATE INDEX poi_district ON poi(district); CREATE VIRTUAL TABLE "
                     "fts USING fts5(name, key, content='poi', content_rowid='id', tokenize="
                     "'trigram case_sensitive 1')",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(c->db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(c->db, "INSERT INTO poi VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
        for (size_t i = 0; i < c->pois.size(); ++i) {
            sqlite3_bind_int64(insert, 1, int64_t(i + 1));
            sqlite3_bind_text(insert, 2, c->pois[i].name.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 3, c->pois[i].key.c_str(), -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 4, c->pois[i].district);
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(c->db, "INSERT INTO fts(fts) VALUES('rebuild'); COMMIT", nullptr, nullptr,
                     nullptr);
        return c;
    }();
    return card;
}

enum Kind { CHINESE_PROVINCE, CHINESE_COUNTY, INITIALS_PROVINCE, INITIALS_COUNTY };

// 1,000 seeded keywords: pieces of the card's names (1..4 characters) or of their letter keys
// (1..5 letters), with the county of the POI they come from.
struct Keyword {
    std::u16string wide;
    std::string narrow;
    uint32_t county;
};
std::vector<Keyword> Keywords(const Card& card, Kind kind) {
    std::mt19937 rng(1000 + kind);
    std::vector<Keyword> out;
    while (out.size() < 1000) {
        const Poi& p = card.pois[rng() % card.pois.size()];
        Keyword k{u"", "", p.district};
        if (kind == CHINESE_PROVINCE || kind == CHINESE_COUNTY) {
            const std::u16string name = port::Utf8ToUtf16(p.name);
            const size_t n = 1 + rng() % std::min<size_t>(4, name.size());
            k.wide = name.substr(rng() % (name.size() - n + 1), n);
        } else {
            const std::string key = p.key.substr(0, p.key.find('\t'));
            const size_t n = 1 + rng() % std::min<size_t>(5, key.size());
            k.narrow = key.substr(rng() % (key.size() - n + 1), n);
        }
        out.push_back(k);
    }
    return out;
}

void Report(benchmark::State& state, std::vector<double>& ms, int64_t hits) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    state.counters["keystrokes"] = double(ms.size());
    state.counters["hits_per_keystroke"] = double(hits) / double(ms.size());
}

// The calling thread's CPU time in ms: a keystroke's own cost, whatever the machine's load.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void ReportCpu(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["p50_cpu_ms"] = ms[ms.size() / 2];
    state.counters["p99_cpu_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

void EngineWith(benchmark::State& state, Kind kind, bool pairs) {
    Card* card = TheCard();
    if (card->pois.empty()) {
        state.SkipWithError("the large card could not be made (make_poi_card)");
        return;
    }
    const std::vector<Keyword> keywords = Keywords(*card, kind);
    SearchRequest request{};
    request.regionDistrict = 990000;
    request.maxResults = 200;
    request.options[0] = request.options[1] = request.options[2] = 1;
    request.options[REQUEST_DIRECT_WANTED] = 0xFF;
    request.options[REQUEST_USE_CHAR_INDEX] = kind == CHINESE_PROVINCE ? 1 : 0;
    request.options[REQUEST_USE_PAIR_INDEX] = pairs ? 1 : 0;
    if (kind == CHINESE_COUNTY) {
        request.options[REQUEST_RANK_BY_SCORE] = 1;
        request.options[REQUEST_MATCH_MODE] = 1;
    }
    if (OpenPoiIndex(&request) != 0 ||
        (kind == CHINESE_PROVINCE && request.options[REQUEST_USE_CHAR_INDEX] == 0)) {
        state.SkipWithError("the index does not open with the character sets in the pool");
        ClosePoiSearch();
        return;
    }
    std::vector<double> ms, cpuMs;
    int64_t hits = 0;
    for (auto _ : state) {
        ms.clear();
        cpuMs.clear();
        hits = 0;
        for (const Keyword& k : keywords) {
            const bool county = kind == CHINESE_COUNTY || kind == INITIALS_COUNTY;
            const uint32_t district = k.county;
            const size_t keys = k.wide.empty() ? k.narrow.size() : k.wide.size();
            for (size_t n = 1; n <= keys; ++n) {
                const auto t = std::chrono::steady_clock::now();
                const double cpu = ThreadCpuMs();
                int32_t found;
                if (!k.wide.empty()) {
                    const std::u16string typed = k.wide.substr(0, n);
                    found =
                        PoiKeywordSearch(typed.c_str(), 0, county ? 1 : 0, &district, 0, nullptr);
                } else {
                    const std::string typed = k.narrow.substr(0, n);
                    found =
                        PoiKeywordSearch(typed.c_str(), 1, county ? 1 : 0, &district, 0, nullptr);
                }
                ms.push_back(Since(t));
                cpuMs.push_back(ThreadCpuMs() - cpu);
                hits += found > 0 ? found : 0;
            }
        }
    }
    Report(state, ms, hits);
    ReportCpu(state, cpuMs);
    ClosePoiSearch();
}

void Engine(benchmark::State& state, Kind kind) {
    EngineWith(state, kind, false);
}
// The letter scan with the initials pair index loaded: it reads only the pages that can hold a hit.
void EnginePairs(benchmark::State& state, Kind kind) {
    EngineWith(state, kind, true);
}

// CrossingSearch per keystroke on the sample card: 1,000 seeded first-road names of
// CARD.crossings.tsv typed key by key over the province, then the chosen road's crossings.
void Crossings(benchmark::State& state) {
    const char* env = std::getenv("NAVI_SAMPLE_CARD");
    const std::string card = env != nullptr ? env : NaviBinaryDir() + "/test-cards/sample";
    std::vector<std::u16string> names;
    std::ifstream in(card + ".crossings.tsv");
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        if (a != std::string::npos && b != std::string::npos)
            names.push_back(port::Utf8ToUtf16(line.substr(a + 1, b - a - 1)));
    }
    if (names.empty()) {
        state.SkipWithError("no sample card with crossings (NAVI_SAMPLE_CARD)");
        return;
    }
    port::MountCard(card);
    std::vector<uint8_t> memory((16u << 20) + 16, 0);
    NavContext nav{};
    std::snprintf(nav.programFolder, sizeof nav.programFolder, "%s", port::kDefaultProgramFolder);
    nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(memory.data()) + 15) & ~uintptr_t(15));
    nav.mapInstanceSize = 16u << 20;
    g_NavContext = &nav;
    InitMapDatabase(&nav);
    SearchRequest request{};
    request.regionDistrict = 990000;
    request.maxResults = 200;
    if (OpenCrossingIndex(&request) != 0) {
        state.SkipWithError("the sample card's crossing index does not open");
        FreeMapDatabase();
        port::UnmountAll();
        return;
    }
    std::mt19937 rng(69);
    std::vector<double> ms, roads;
    int64_t hits = 0;
    for (auto _ : state) {
        for (int32_t k = 0; k < 1000; ++k) {
            const std::u16string& name = names[rng() % names.size()];
            int32_t found = 0;
            for (size_t n = 1; n <= name.size(); ++n) {
                const std::u16string typed = name.substr(0, n);
                const auto t = std::chrono::steady_clock::now();
                found = CrossingSearch(typed.c_str(), 0, 0, nullptr);
                ms.push_back(Since(t));
                hits += std::max(found, 0);
            }
            const auto t = std::chrono::steady_clock::now();
            if (found > 0) SearchCrossingRoads(0, u"", 0);
            roads.push_back(Since(t));
        }
    }
    Report(state, ms, hits);
    std::sort(roads.begin(), roads.end());
    state.counters["roads_p50_ms"] = roads[roads.size() / 2];
    state.counters["roads_p99_ms"] = roads[roads.size() * 99 / 100];
    ClosePoiSearch();
    FreeMapDatabase();
    port::UnmountAll();
    g_NavContext = nullptr;
}

void Sqlite(benchmark::State& state, Kind kind) {
    Card* card = TheCard();
    if (card->pois.empty()) {
        state.SkipWithError("the large card could not be made (make_poi_card)");
        return;
    }
    const std::vector<Keyword> keywords = Keywords(*card, kind);
    const bool county = kind == CHINESE_COUNTY || kind == INITIALS_COUNTY;
    const char* column = kind == CHINESE_PROVINCE || kind == CHINESE_COUNTY ? "name" : "key";
    // MATCH from three characters; instr() below (the trigram index cannot serve them).
    const std::string match = std::string("SELECT rowid FROM fts WHERE ") + column + " MATCH ?1" +
                              (county ? " AND rowid IN (SELECT id FROM poi WHERE "
                                        "district = ?2)"
                                      : "") +
                              " LIMIT 200";
    const std::string scan = std::string("SELECT id FROM poi WHERE ") +
                             (county ? "district = ?2 AND " : "") + "instr(" + column +
                             ", ?1) > 0 LIMIT 200";
    sqlite3_stmt* byMatch = nullptr;
    sqlite3_stmt* byScan = nullptr;
    sqlite3_prepare_v2(card->db, match.c_str(), -1, &byMatch, nullptr);
    sqlite3_prepare_v2(card->db, scan.c_str(), -1, &byScan, nullptr);
    std::vector<double> ms;
    int64_t hits = 0;
    for (auto _ : state) {
        ms.clear();
        hits = 0;
        for (const Keyword& k : keywords) {
            const size_t keys = k.wide.empty() ? k.narrow.size() : k.wide.size();
            for (size_t n = 1; n <= keys; ++n) {
                const std::string typed =
                    k.wide.empty() ? k.narrow.substr(0, n) : port::Utf16ToUtf8(k.wide.substr(0, n));
                const auto t = std::chrono::steady_clock::now();
                sqlite3_stmt* s = n >= 3 ? byMatch : byScan;
                // A phrase, so that the trigram tokenizer takes it as one piece.
                const std::string bound = n >= 3 ? "\"" + typed + "\"" : typed;
                sqlite3_bind_text(s, 1, bound.c_str(), -1, SQLITE_TRANSIENT);
                if (county) sqlite3_bind_int64(s, 2, k.county);
                int32_t found = 0;
                while (sqlite3_step(s) == SQLITE_ROW)
                    ++found;
                sqlite3_reset(s);
                ms.push_back(Since(t));
                hits += found;
            }
        }
    }
    sqlite3_finalize(byMatch);
    sqlite3_finalize(byScan);
    Report(state, ms, hits);
}

// The main window the worker posts to: its codes as they come.
win::LRESULT AppWindow(win::HWND hwnd, win::UINT message, win::WPARAM w, win::LPARAM l) {
    return win::DefWindowProcW(hwnd, message, w, l);
}

bool StartWorker(MainSettings* settings) {
    if (g_MainWindow == nullptr) {
        win::WNDCLASSW wc{};
        wc.lpfnWndProc = AppWindow;
        wc.lpszClassName = u"NaviBenchSearch";
        win::RegisterClassW(&wc);
        g_MainWindow = win::CreateWindowExW(0, u"NaviBenchSearch", u"", 0, 0, 0, 1, 1, nullptr,
                                            nullptr, nullptr, nullptr);
    }
    g_MainSettings = settings;
    g_NaviConfig.SearchOptions = 111;
    g_SearchRequestPrepared = 0;
    ResetSearchRequest(&settings->SearchRequest);
    return g_MainWindow != nullptr && StartSearchWorker() == 1;
}

// Waits for the worker's codes: the ms to the first 12 and to 14 (-1 when none came).
void WaitForCodes(std::chrono::steady_clock::time_point t, double* first12, double* done,
                  int32_t* count) {
    *first12 = -1;
    for (;;) {
        win::MSG m{};
        if (!win::GetMessageW(&m, nullptr, 0, 0)) return;
        if (m.message != g_AppMessageId) continue;
        if (m.wParam == SEARCH_CODE_COUNT && *first12 < 0) *first12 = Since(t);
        if (m.wParam == SEARCH_CODE_DONE) {
            *done = Since(t);
            *count = int32_t(m.lParam);
            return;
        }
    }
}

void Worker(benchmark::State& state, Kind kind) {
    Card* card = TheCard();
    if (card->pois.empty()) {
        state.SkipWithError("the large card could not be made (make_poi_card)");
        return;
    }
    auto settings = std::make_unique<MainSettings>();
    if (!StartWorker(settings.get())) {
        state.SkipWithError("the worker did not start");
        return;
    }
    const std::vector<Keyword> keywords = Keywords(*card, kind);
    const bool county = kind == CHINESE_COUNTY || kind == INITIALS_COUNTY;
    std::vector<double> toDone, toFirst, direct;
    int64_t hits = 0, directHits = 0;
    const auto typed = [](const Keyword& k, size_t n) {
        return k.wide.empty() ? std::u16string(k.narrow.begin(), k.narrow.begin() + long(n))
                              : k.wide.substr(0, n);
    };
    for (auto _ : state) {
        toDone.clear(), toFirst.clear(), direct.clear();
        hits = 0;
        for (const Keyword& k : keywords) {
            const uint32_t district = county ? k.county : 990000;
            const size_t keys = k.wide.empty() ? k.narrow.size() : k.wide.size();
            for (size_t n = 1; n <= keys; ++n) {
                const std::u16string text = typed(k, n);
                const auto t = std::chrono::steady_clock::now();
                QueueSearch(text.c_str(), 1, &district, 0, nullptr);
                WakeSearchWorker();
                double first = -1, done = -1;
                int32_t count = 0;
                WaitForCodes(t, &first, &done, &count);
                if (count > 0) FetchSearchResults(count);
                toDone.push_back(done);
                if (first >= 0) toFirst.push_back(first);
                hits += count > 0 ? count : 0;
            }
        }
        // The same keystrokes on the main thread, in the index as the worker's door left it.
        directHits = 0;
        for (const Keyword& k : keywords) {
            const uint32_t district = county ? k.county : 990000;
            const size_t keys = k.wide.empty() ? k.narrow.size() : k.wide.size();
            for (size_t n = 1; n <= keys; ++n) {
                const std::u16string text = typed(k, n);
                int32_t mode = KEYWORD_MODE_DETECT;
                const void* keyword = NormalizeKeyword(text.c_str(), &mode);
                // The door's request for this keyword and district (the index opened again when
                // they change, as for the worker, but outside the timing).
                QueueSearch(text.c_str(), 1, &district, 0, nullptr);
                const auto t = std::chrono::steady_clock::now();
                const int32_t found =
                    PoiKeywordSearch(keyword, mode == KEYWORD_MODE_CHINESE ? 0 : 1, county ? 1 : 0,
                                     &district, 0, nullptr);
                direct.push_back(Since(t));
                directHits += found > 0 ? found : 0;
            }
        }
    }
    StopSearchWorker();
    CloseSearchSources(-1);
    g_MainSettings = nullptr;
    Report(state, toDone, hits);
    std::sort(toFirst.begin(), toFirst.end());
    std::sort(direct.begin(), direct.end());
    if (!toFirst.empty()) state.counters["first12_p50_ms"] = toFirst[toFirst.size() / 2];
    if (!direct.empty()) {
        const double d50 = direct[direct.size() / 2];
        state.counters["direct_p50_ms"] = d50;
        // The same hits as through the worker, or the direct search did not search.
        state.counters["direct_hits_per_keystroke"] = double(directHits) / double(direct.size());
        state.counters["direct_p99_ms"] =
            direct[std::min(direct.size() - 1, direct.size() * 99 / 100)];
        if (d50 > 0) state.counters["hop_ratio"] = state.counters["p50_ms"] / d50;
    }
}

void Nearby(benchmark::State& state) {
    Card* card = TheCard();
    if (card->pois.empty()) {
        state.SkipWithError("the large card could not be made (make_poi_card)");
        return;
    }
    int32_t x0 = card->pois[0].x, x1 = x0, y0 = card->pois[0].y, y1 = y0;
    for (const Poi& p : card->pois) {
        x0 = std::min(x0, p.x), x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
    }
    // The map data as the start-up opens it: the searches by place read its POI layer.
    OpenMapInstance(GetMapInstance());
    std::mt19937 rng(10099);
    std::vector<std::pair<int32_t, int32_t>> points;
    for (int32_t i = 0; i < 10000; ++i)
        points.push_back({x0 + int32_t(rng() % uint32_t(x1 - x0 + 1)),
                          y0 + int32_t(rng() % uint32_t(y1 - y0 + 1))});
    sqlite3_exec(card->db,
                 "CREATE VIRTUAL TABLE IF NOT EXISTS at USING rtree_i32(id, x0, x1, y0, y1); "
                 "DELETE FROM at",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(card->db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(card->db, "INSERT INTO at VALUES(?, ?, ?, ?, ?)", -1, &insert, nullptr);
    for (size_t i = 0; i < card->pois.size(); ++i) {
        const Poi& p = card->pois[i];
        sqlite3_bind_int64(insert, 1, int64_t(i));
        sqlite3_bind_int(insert, 2, p.x);
        sqlite3_bind_int(insert, 3, p.x);
        sqlite3_bind_int(insert, 4, p.y);
        sqlite3_bind_int(insert, 5, p.y);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(card->db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_stmt* box = nullptr;
    sqlite3_prepare_v2(card->db,
                       "SELECT id FROM at WHERE x1 >= ? AND x0 <= ? AND y1 >= ? AND y0 <= ?", -1,
                       &box, nullptr);
    constexpr int32_t kRadius = 10099, kWanted = 10;
    std::vector<double> ours, theirs;
    int64_t found = 0, theirFound = 0;
    SearchResultRecord results[kWanted];
    for (auto _ : state) {
        ours.clear(), theirs.clear();
        found = theirFound = 0;
        for (const auto& [x, y] : points) {
            int32_t n = kWanted;
            const auto t = std::chrono::steady_clock::now();
            NearbyPoiSearch(x, y, kRadius, 0, nullptr, nullptr, 0, 1, &n, results);
            ours.push_back(Since(t));
            found += n;
        }
        for (const auto& [x, y] : points) {
            const auto t = std::chrono::steady_clock::now();
            double mx = 0, my = 0;
            MetresPerUnit(x, y, &mx, &my);
            const int32_t dx = int32_t(kRadius / mx), dy = int32_t(kRadius / my);
            const int32_t sx = int32_t(1024 / mx), sy = int32_t(1024 / my);
            sqlite3_bind_int(box, 1, x - dx);
            sqlite3_bind_int(box, 2, x + dx);
            sqlite3_bind_int(box, 3, y - dy);
            sqlite3_bind_int(box, 4, y + dy);
            std::vector<std::pair<int32_t, int64_t>> near;
            while (sqlite3_step(box) == SQLITE_ROW) {
                const int64_t id = sqlite3_column_int64(box, 0);
                const Poi& p = card->pois[size_t(id)];
                const int32_t d = ScaledPointDistance(x, y, p.x, p.y, sx, sy);
                if (d <= kRadius) near.push_back({d, id});
            }
            sqlite3_reset(box);
            const size_t keep = std::min<size_t>(kWanted, near.size());
            std::partial_sort(near.begin(), near.begin() + long(keep), near.end());
            theirs.push_back(Since(t));
            theirFound += int64_t(keep);
        }
    }
    sqlite3_finalize(box);
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    state.counters["p50_ms"] = ours[ours.size() / 2];
    state.counters["p99_ms"] = ours[std::min(ours.size() - 1, ours.size() * 99 / 100)];
    state.counters["hits_per_query"] = double(found) / double(ours.size());
    const double t50 = theirs[theirs.size() / 2];
    state.counters["rtree_p50_ms"] = t50;
    state.counters["rtree_p99_ms"] = theirs[std::min(theirs.size() - 1, theirs.size() * 99 / 100)];
    state.counters["rtree_hits_per_query"] = double(theirFound) / double(theirs.size());
    if (t50 > 0) state.counters["rtree_ratio"] = state.counters["p50_ms"] / t50;
}

// OpenIndex: OpenPoiIndex and ClosePoiSearch over the province, as each search screen's entry
// opens the index, on the large card (no patch tables beside it); CPU time of the thread.
void OpenIndex(benchmark::State& state) {
    Card* card = TheCard();
    if (card->pois.empty()) {
        state.SkipWithError("the large card could not be made (make_poi_card)");
        return;
    }
    SearchRequest request{};
    request.regionDistrict = 990000;
    request.maxResults = 200;
    request.options[0] = request.options[1] = request.options[2] = 1;
    request.options[REQUEST_DIRECT_WANTED] = 0xFF;
    std::vector<double> cpuMs;
    for (auto _ : state) {
        const double cpu = ThreadCpuMs();
        SearchRequest r = request;
        const int32_t rc = OpenPoiIndex(&r);
        ClosePoiSearch();
        cpuMs.push_back(ThreadCpuMs() - cpu);
        if (rc != 0) {
            state.SkipWithError("the index does not open");
            return;
        }
    }
    std::sort(cpuMs.begin(), cpuMs.end());
    state.counters["cpu_p50_ms"] = cpuMs[cpuMs.size() / 2];
}

} // namespace

// First: it mounts the sample card and lets it go before the large card is made.
BENCHMARK(Crossings)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(Nearby)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Worker, ChineseProvince, CHINESE_PROVINCE)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Worker, ChineseCounty, CHINESE_COUNTY)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Worker, InitialsProvince, INITIALS_PROVINCE)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Worker, InitialsCounty, INITIALS_COUNTY)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, ChineseProvince, CHINESE_PROVINCE)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, ChineseProvince, CHINESE_PROVINCE)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, ChineseCounty, CHINESE_COUNTY)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, ChineseCounty, CHINESE_COUNTY)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, InitialsProvince, INITIALS_PROVINCE)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePairs, InitialsProvince, INITIALS_PROVINCE)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, InitialsProvince, INITIALS_PROVINCE)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, InitialsCounty, INITIALS_COUNTY)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(EnginePairs, InitialsCounty, INITIALS_COUNTY)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Sqlite, InitialsCounty, INITIALS_COUNTY)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK(OpenIndex)->Iterations(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
