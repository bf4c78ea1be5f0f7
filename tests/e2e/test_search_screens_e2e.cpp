// The name search (615), its menu (614) and the history pop-up (664) through the real start-up
// on the sample card, every tap and key as the port delivers it: the search key opens 615, the
// initials of a sample POI typed on the letter keyboard with the pen list it while typing, and
// the chosen row becomes the selected point on the point screen; a keyword with no hit shows the
// notice once and the field comes back; the typed codes open their pages; the history lists
// what was chosen and puts it back into the field.
#include "port/win_text.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/sample_pois.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/hwrkit/hwr_marks.h"
#include "tools/hwrkit/pen_simulator.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_search_screens_e2e {

constexpr unsigned kSearchKey = 123, kEnter = 13, kEsc = 27, kDown = 40, kMenuKey = 113;

using sample_pois::AloneByInitials;
using sample_pois::CountFinding;
using sample_pois::Poi;
using sample_pois::ReadPois;

using Probe = NaviSearchScreensProbe;

int32_t Act(int32_t action, int32_t value) {
    auto fn = LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(),
                                                         "NaviProbeSearchAction");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(action, value)); }, &ok);
    return int32_t(ok);
}

class SearchScreensEndToEnd : public HarnessCardTest {
protected:
    // The sample card on the map, its configuration changed by `configure` first.
    bool Start(const std::function<void(ConfigWriter*)>& configure = nullptr) {
        LayStartableCardOnTheMap(card_);
        if (configure) {
            auto config = std::make_unique<ConfigWriter>();
            ConfigWriterSample800x480(config.get());
            ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
            configure(config.get());
            if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
                CFGKIT_OK)
                return false;
        }
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        if (!StartThroughStartUp()) return false;
        return PastTheNotice(400, 240);
    }
    // The sample user's settings show the start-up notice: its accept button.
    static bool PastTheNotice(int x, int y) {
        if (Read().screen == 632) {
            HarnessTap(x, y);
            HarnessAdvance(200);
        }
        return Read().screen == 568;
    }
    static Probe Read() {
        Probe p{};
        auto fn =
            LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeSearchScreens");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static void TapRect(const int32_t r[4]) {
        HarnessTap((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
        HarnessAdvance(100);
    }
    static void TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture(element, index, r));
        HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
        HarnessAdvance(100);
    }
    // The search key, then the letter keyboard chosen on the method pop-up (the settings'
    // default is handwriting).
    static void OpenWithLetters() {
        HarnessKey(kSearchKey);
        HarnessAdvance(100);
        ChooseLetters();
    }
    static void ChooseLetters() {
        if (Read().inputMethod == 0) return;
        TapSkin("SKIN_INPUT_FRAME", 6 * 4);
        TapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4);
    }
    static void TapLetters(const std::string& letters) {
        for (char c : letters)
            TapSkin("SKIN_LETTER_KEYS", (c - 'A') * 4);
    }
    // Moves the clock until the list has rows, at most limitMs of it and 20 s of real time (a
    // worker search takes real time on a loaded machine, however the clock moves).
    static Probe UntilListed(int32_t limitMs = 5000) {
        const auto start = std::chrono::steady_clock::now();
        Probe p = Read();
        for (int32_t t = 0; p.listCount == 0 && p.screen == 615; t += 100) {
            if (t >= limitMs && std::chrono::steady_clock::now() - start > std::chrono::seconds(20))
                break;
            HarnessAdvance(100);
            p = Read();
        }
        return p;
    }
    // The same until the worker's search finished (the busy indicator stops).
    static Probe UntilFinished() {
        const auto start = std::chrono::steady_clock::now();
        Probe p = UntilListed();
        while (p.indicatorRunning != 0 && p.screen == 615 &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            HarnessAdvance(100);
            p = Read();
        }
        return p;
    }
    static std::u16string Text(const char16_t* t) { return std::u16string(t); }
    // The search key: the name search with the sample user's handwriting panel up.
    static void OpenTheWritingPanel() {
        HarnessKey(kSearchKey);
        HarnessAdvance(100);
        ASSERT_EQ(Read().screen, 615);
        ASSERT_EQ(Read().inputMethod, 3) << "the sample user writes by hand";
    }
};

TEST_F(SearchScreensEndToEnd, InitialsTypedWithThePenListAPoiThatBecomesTheSelectedPoint) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    std::string letters;
    const Poi* poi = AloneByInitials(pois, &letters);
    ASSERT_NE(poi, nullptr);
    ASSERT_TRUE(Start());
    OpenWithLetters();
    Probe p = Read();
    ASSERT_EQ(p.screen, 615);
    EXPECT_EQ(p.caller, 568);
    EXPECT_EQ(p.poiIndexOpen, 1);
    EXPECT_EQ(p.listCount, 0);

    TapLetters(letters);
    EXPECT_EQ(Text(Read().text), port::Utf8ToUtf16(letters));
    p = UntilListed();
    ASSERT_EQ(p.listCount, 1) << letters;
    EXPECT_EQ(Text(p.firstResult), poi->name);
    EXPECT_EQ(p.screen, 615);

    TapRect(p.listRow[0]);
    p = Read();
    EXPECT_EQ(p.screen, 573) << "opened from the main map: the point screen 573";
    EXPECT_EQ(Text(p.selectedName), poi->name);
    EXPECT_EQ(p.selectedX, poi->x);
    EXPECT_EQ(p.selectedY, poi->y);
    EXPECT_EQ(p.centreX, poi->x) << "the map centre moved to the point";
    EXPECT_EQ(p.centreY, poi->y);
    EXPECT_EQ(Text(p.history[1][0]), port::Utf8ToUtf16(letters))
        << "the letters' history got the keyword";
    EXPECT_EQ(p.poiIndexOpen, 0) << "the POI index is closed after leaving";
}

TEST_F(SearchScreensEndToEnd, NoHitShowsTheNoticeOnceAndTheFieldComesBack) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    // Digits no name's letter key holds, typed on the symbol keyboard: the letter keyboard's
    // initials mask greys what no name continues, so letters cannot miss.
    const std::string none = "57";
    ASSERT_EQ(CountFinding(pois, none), 0u);
    ASSERT_TRUE(Start());
    OpenWithLetters();
    // A beginning of the version page's code finds nothing and stays quiet.
    TapLetters("GG");
    HarnessAdvance(2000);
    Probe p = Read();
    EXPECT_EQ(p.screen, 615);
    EXPECT_EQ(p.noResultBoxes, 0) << "no notice for a code's beginning";
    for (int i = 0; i < 2; ++i)
        TapSkin("SKIN_INPUT_FRAME", 4 * 4); // Delete
    ASSERT_EQ(Text(Read().text), u"");

    TapSkin("SKIN_INPUT_FRAME", 6 * 4);
    TapSkin("SKIN_INPUT_METHOD_POPUP", 3 * 4); // digits and symbols
    for (char c : none)
        TapSkin("SKIN_SYMBOL_KEYS", (c - '0') * 4);
    const auto start = std::chrono::steady_clock::now();
    for (int32_t t = 0; Read().screen == 615; t += 100) {
        if (t >= 3000 && std::chrono::steady_clock::now() - start > std::chrono::seconds(20)) break;
        HarnessAdvance(100);
    }
    p = Read();
    EXPECT_EQ(p.screen, 613) << "the notice; typed " << Text(p.text).size() << " with method "
                             << p.inputMethod << ", " << p.wakes << " wakes, status "
                             << p.resultStatus;
    HarnessAdvance(2000);
    EXPECT_EQ(Read().noResultBoxes, 1) << "once";
    HarnessKey(kEnter);
    HarnessAdvance(100);
    p = Read();
    EXPECT_EQ(p.screen, 615);
    EXPECT_EQ(Text(p.text), port::Utf8ToUtf16(none)) << "the text comes back";
    EXPECT_EQ(p.listCount, 0);
}

TEST_F(SearchScreensEndToEnd, TypedCodesOpenTheirPages) {
    struct Case {
        const char* name;
        const char* configured; // the engineering code of the configuration, null: none
        std::vector<std::pair<const char*, int32_t>> keys; // element and index, in order
        int32_t screen; // after the next redraw; 0: an ordinary search ran instead
    } cases[] = {
        {"the version page",
         nullptr,
         {{"L", 'G'}, {"L", 'G'}, {"L", 'G'}, {"L", 'G'}, {"L", 'G'}, {"L", 'G'}},
         623},
        // The engineering code is typed on the symbol keyboard: the method pop-up's third
        // button chooses it.
        {"a configured engineering code",
         "*12#",
         {{"M", 0}, {"S", 23}, {"S", 1}, {"S", 2}, {"S", 22}},
         586},
        {"the built-in code with another configured",
         "*12#",
         {{"M", 0}, {"S", 23}, {"S", 9}, {"S", 3}, {"S", 0}, {"S", 22}},
         0},
        {"the built-in code",
         nullptr,
         {{"M", 0}, {"S", 23}, {"S", 9}, {"S", 3}, {"S", 0}, {"S", 22}},
         586},
        // Without the map-information file the page's code is an ordinary keyword.
        {"the map-information code without its file", nullptr, {{"L", 'T'}, {"L", 'T'}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Start([&](ConfigWriter* w) {
            if (c.configured != nullptr) ConfigSetText(w, "EngineeringAccessCode", c.configured);
        }));
        OpenWithLetters();
        for (const auto& [element, index] : c.keys) {
            if (element[0] == 'L') TapSkin("SKIN_LETTER_KEYS", (index - 'A') * 4);
            if (element[0] == 'S') TapSkin("SKIN_SYMBOL_KEYS", index * 4);
            if (element[0] == 'M') {
                TapSkin("SKIN_INPUT_FRAME", 6 * 4);        // the method key: 629
                TapSkin("SKIN_INPUT_METHOD_POPUP", 3 * 4); // digits and symbols
            }
        }
        HarnessAdvance(1000);
        const Probe p = Read();
        if (c.screen != 0) {
            // What the screen had when it missed: the text typed, the request the next redraw
            // serves, the method and the searches started.
            EXPECT_EQ(p.screen, c.screen)
                << "text " << port::Utf16ToUtf8(Text(p.text)) << ", requests "
                << p.engineeringRequest << p.versionRequest << p.mapInfoRequest << ", method "
                << p.inputMethod << ", " << p.wakes << " wakes, " << p.draws << " draws";
        } else {
            EXPECT_TRUE(p.screen == 615 || p.screen == 613) << p.screen;
            EXPECT_GT(p.wakes, 0) << "an ordinary search ran";
        }
        ASSERT_TRUE(HarnessStop(nullptr));
    }
}

TEST_F(SearchScreensEndToEnd, TheHistoryListsChosenKeywordsAndPutsOneBack) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    std::string letters;
    const Poi* poi = AloneByInitials(pois, &letters);
    ASSERT_NE(poi, nullptr);
    ASSERT_TRUE(Start());
    OpenWithLetters();
    // The text field opens the history: the sample card's three letter keywords; a tap outside
    // closes it.
    TapSkin("SKIN_INPUT_FRAME", 11 * 4);
    Probe p = Read();
    ASSERT_EQ(p.screen, 664);
    EXPECT_EQ(p.popupRows, 3);
    EXPECT_EQ(p.popupGreyed, 0);
    EXPECT_EQ(Text(p.history[1][0]), u"CS");
    HarnessTap(790, 470);
    HarnessAdvance(100);
    ASSERT_EQ(Read().screen, 615);
    // A chosen hit goes into the history; back on 615 the history offers it again.
    TapLetters(letters);
    p = UntilListed();
    ASSERT_EQ(p.listCount, 1);
    TapRect(p.listRow[0]);
    ASSERT_EQ(Read().screen, 573);
    OpenWithLetters();
    ASSERT_EQ(Read().screen, 615);
    TapSkin("SKIN_INPUT_FRAME", 11 * 4);
    p = Read();
    ASSERT_EQ(p.screen, 664);
    ASSERT_EQ(p.popupRows, 4) << "the chosen keyword in front of the card's three";
    EXPECT_EQ(Text(p.history[1][0]), port::Utf8ToUtf16(letters));
    TapRect(p.popupRow[0]);
    p = UntilListed();
    EXPECT_EQ(p.screen, 615);
    EXPECT_EQ(Text(p.text), port::Utf8ToUtf16(letters)) << "the entry is back in the field";
    EXPECT_EQ(p.listCount, 1) << "and searched";
    HarnessAdvance(2000);

    // A finished search reported while the pop-up is open is kept and handed back on close.
    TapSkin("SKIN_INPUT_FRAME", 12 * 4); // the drop-down
    p = Read();
    ASSERT_EQ(p.screen, 664);
    EXPECT_EQ(p.popupStored, 1) << "the host's row count";
    ASSERT_EQ(Act(0, 1 + 201), 1); // codes 12 and 14 for one hit
    HarnessAdvance(100);
    p = Read();
    EXPECT_EQ(p.screen, 664);
    EXPECT_EQ(p.popupStored, 1 + 201) << "finished with one hit";
    const int32_t draws = p.draws;
    HarnessTap(790, 470);
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.screen, 615);
    EXPECT_EQ(p.listCount, 1);
    EXPECT_GT(p.draws, draws) << "the finished report reached the name search";
    // The same through the input-method pop-up: the kept report reaches 615 when it closes.
    TapSkin("SKIN_INPUT_FRAME", 6 * 4);
    ASSERT_EQ(Read().screen, 629);
    ASSERT_EQ(Act(0, 1 + 201), 1);
    HarnessAdvance(100);
    const int32_t before = Read().draws;
    HarnessTap(4, 4);
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.screen, 615);
    EXPECT_EQ(p.listCount, 1);
    EXPECT_GT(p.draws, before) << "the finished report reached the name search";
    // Enter on the pop-up chooses the focused row.
    TapSkin("SKIN_INPUT_FRAME", 11 * 4);
    ASSERT_EQ(Read().screen, 664);
    HarnessKey(kEnter);
    HarnessAdvance(100);
    EXPECT_EQ(Read().screen, 615);
}

TEST_F(SearchScreensEndToEnd, KeysOnTheSearchScreensAndTheMenu) {
    // Without the history file the history shows one greyed row.
    ASSERT_TRUE(Start([this](ConfigWriter*) {
        std::filesystem::remove(card_ + "/NaviParamsFile/QueryHistory.pxd");
    }));
    OpenWithLetters();
    ASSERT_EQ(Read().screen, 615);
    TapSkin("SKIN_INPUT_FRAME", 12 * 4);
    Probe h = Read();
    ASSERT_EQ(h.screen, 664);
    EXPECT_EQ(h.popupRows, 1);
    EXPECT_EQ(h.popupGreyed, 1);
    HarnessKey(kEnter); // nothing to choose: Enter focuses nothing
    HarnessAdvance(100);
    EXPECT_EQ(Read().screen, 664);
    HarnessTap(790, 470);
    HarnessAdvance(100);
    ASSERT_EQ(Read().screen, 615);
    // Esc clears the focus, Enter then focuses the title only; the down arrow moves nothing
    // without a focus.
    HarnessKey(kEsc);
    HarnessKey(kEnter);
    HarnessKey(kDown);
    HarnessAdvance(100);
    EXPECT_EQ(Read().screen, 615);
    // The more-methods button opens the menu; its Back returns, Map leaves for the map.
    const Probe p = Read();
    TapRect(p.control[4]);
    ASSERT_EQ(Read().screen, 614);
    EXPECT_EQ(Read().poiIndexOpen, 0) << "the menu closes every index";
    TapRect(Read().control[1]);
    EXPECT_EQ(Read().screen, 615);
    TapRect(Read().control[4]);
    ASSERT_EQ(Read().screen, 614);
    // F2, the menu key, is forwarded to its binding (the tools menu).
    HarnessKey(kMenuKey);
    HarnessAdvance(100);
    EXPECT_EQ(Read().screen, 584);
}

// Letters a few POIs share: at least `min` hits, two or three letters.
std::string CommonLetters(const std::vector<Poi>& pois, size_t min, size_t max) {
    std::set<std::string> tried;
    for (const Poi& p : pois)
        for (const std::string& k : p.keys)
            for (size_t len = 2; len <= 3; ++len)
                for (size_t at = 0; at + len <= k.size(); ++at) {
                    const std::string s = k.substr(at, len);
                    if (!tried.insert(s).second) continue;
                    const size_t n = CountFinding(pois, s);
                    if (n >= min && n <= max) return s;
                }
    return "";
}

TEST_F(SearchScreensEndToEnd, QuickKeysWakeTheWorkerOnceAfterTheTypingDelay) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    std::string letters;
    ASSERT_NE(AloneByInitials(pois, &letters), nullptr);
    ASSERT_TRUE(Start([](ConfigWriter* w) { ConfigSetNumber(w, "SearchDelayMs", 800); }));
    OpenWithLetters();
    // One letter empties the list and searches nothing; the next four each restart the delay.
    TapLetters(letters.substr(0, 1));
    EXPECT_EQ(Read().wakes, 0);
    TapLetters(letters.substr(1, 3));
    TapLetters(letters.substr(0, 1));
    HarnessAdvance(600); // 700 ms after the last key
    EXPECT_EQ(Read().wakes, 0) << "still waiting for the delay";
    HarnessAdvance(200);
    EXPECT_EQ(Read().wakes, 1) << "one wake, 800 ms after the last key";
    HarnessAdvance(2000);
    EXPECT_EQ(Read().wakes, 1);
}

TEST_F(SearchScreensEndToEnd, UpdatesKeepTheViewAndAnUnchangedPageIsNotDrawn) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    const std::string letters = CommonLetters(pois, 9, 40);
    ASSERT_FALSE(letters.empty());
    ASSERT_TRUE(Start());
    OpenWithLetters();
    TapLetters(letters);
    Probe p = UntilFinished();
    const int32_t n = p.listCount;
    ASSERT_EQ(size_t(n), CountFinding(pois, letters)) << letters;
    // The list's paging button shows the next page; the second row of it is selected.
    TapRect(p.pageDown);
    p = Read();
    ASSERT_GT(p.listFirst, 0) << "paged";
    const int32_t first = p.listFirst;
    // A pen down on a row selects it; lifted off the list it chooses nothing.
    HarnessPen(port::kPenDown, (p.listRow[1][0] + p.listRow[1][2]) / 2,
               (p.listRow[1][1] + p.listRow[1][3]) / 2);
    HarnessPen(port::kPenUp, 400, 20);
    HarnessAdvance(100);
    p = Read();
    ASSERT_EQ(p.screen, 615);
    const int32_t selected = p.listSelected;
    ASSERT_EQ(selected, first + 1);
    // The same count again: the same rows, nothing drawn, the view as it was.
    const int32_t draws = p.draws;
    ASSERT_EQ(Act(0, n), 1);
    HarnessAdvance(100);
    p = Read();
    EXPECT_EQ(p.draws, draws) << "an unchanged page is not drawn";
    EXPECT_EQ(p.listFirst, first);
    EXPECT_EQ(p.listSelected, selected);
    EXPECT_EQ(p.listCount, n);
}

TEST_F(SearchScreensEndToEnd, WithoutTheWorkerTheSearchRunsOnTheMainThread) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    std::string letters;
    const Poi* poi = AloneByInitials(pois, &letters);
    ASSERT_NE(poi, nullptr);
    ASSERT_TRUE(Start([](ConfigWriter* w) { ConfigSetNumber(w, "SearchOptions", 101); }));
    OpenWithLetters();
    TapLetters(letters);
    const Probe p = UntilListed();
    EXPECT_EQ(p.listCount, 1);
    EXPECT_EQ(Text(p.firstResult), poi->name);
    EXPECT_EQ(p.wakes, 0) << "no worker";
}

TEST_F(SearchScreensEndToEnd, TheCallerChoosesThePointScreen) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    std::string letters;
    const Poi* poi = AloneByInitials(pois, &letters);
    ASSERT_NE(poi, nullptr);
    ASSERT_TRUE(Start());
    const std::pair<int32_t, int32_t> callers[] = {{568, 573}, {634, 577}, {594, 577},
                                                   {605, 577}, {595, 572}, {571, 573}};
    for (const auto& [caller, screen] : callers) {
        ASSERT_EQ(Act(1, caller), 1);
        HarnessAdvance(100);
        ASSERT_EQ(Read().screen, 615);
        ChooseLetters();
        TapLetters(letters);
        Probe p = UntilListed();
        ASSERT_EQ(p.listCount, 1) << caller;
        TapRect(p.listRow[0]);
        p = Read();
        EXPECT_EQ(p.screen, screen) << "opened by " << caller;
        EXPECT_EQ(Text(p.selectedName), poi->name);
    }
}

// Reference frames of the screens on the sample skin (NAVI_UPDATE_FRAMES=1 writes them again;
// look at each one that changed).
std::vector<uint16_t> Frame(int32_t* w = nullptr, int32_t* h = nullptr) {
    int fw = 0, fh = 0;
    std::vector<uint16_t> pixels = HarnessFrame(&fw, &fh);
    if (w != nullptr) *w = fw;
    if (h != nullptr) *h = fh;
    return pixels;
}

TEST_F(SearchScreensEndToEnd, FramesOfTheScreens) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    const std::string letters = CommonLetters(pois, 5, 40);
    ASSERT_FALSE(letters.empty());
    ASSERT_TRUE(Start());
    OpenWithLetters();
    HarnessAdvance(400);
    ExpectReferenceFrame("search-615-letters", Frame());
    TapLetters(letters);
    UntilFinished();
    ExpectReferenceFrame("search-615-letters-hits", Frame());
    TapSkin("SKIN_INPUT_FRAME", 10 * 4); // the list toggle: the list state
    HarnessAdvance(200);
    ExpectReferenceFrame("search-615-list", Frame());
    TapSkin("SKIN_INPUT_FRAME", 10 * 4);
    TapSkin("SKIN_INPUT_FRAME", 11 * 4);
    ASSERT_EQ(Read().screen, 664);
    ExpectReferenceFrame("search-664", Frame());
    HarnessTap(790, 470);
    HarnessAdvance(100);
    TapSkin("SKIN_INPUT_FRAME", 6 * 4);
    TapSkin("SKIN_INPUT_METHOD_POPUP", 3 * 4);
    HarnessAdvance(200);
    ExpectReferenceFrame("search-615-symbols", Frame());
    TapRect(Read().control[4]);
    ASSERT_EQ(Read().screen, 614);
    ExpectReferenceFrame("search-614", Frame());
}

TEST_F(SearchScreensEndToEnd, OnAPortraitUnitTheSearchWorks) {
    namespace fs = std::filesystem;
    LayStartableCardOnTheMap(card_);
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
        const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
        if (e.path().filename() == "NaviConfig.dll") continue;
        fs::remove(to);
        fs::copy_file(e.path(), to);
    }
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ConfigSetNumber(config.get(), "ScreenWidth", 480);
    ConfigSetNumber(config.get(), "ScreenHeight", 800);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    ASSERT_TRUE(paramkit::WriteSampleNaviParams(card_, 0, 0));
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    ASSERT_TRUE(PastTheNotice(240, 400));
    OpenWithLetters();
    HarnessAdvance(400);
    ASSERT_EQ(Read().screen, 615);
    int32_t w = 0, h = 0;
    const std::vector<uint16_t> pixels = Frame(&w, &h);
    ASSERT_EQ(w, 480);
    ExpectReferenceFrame("search-615-portrait", pixels, 480, 800);
    const std::vector<Poi> pois = ReadPois();
    std::string letters;
    const Poi* poi = pois.empty() ? nullptr : AloneByInitials(pois, &letters);
    if (poi == nullptr) return;
    TapLetters(letters);
    Probe p = UntilListed();
    ASSERT_EQ(p.listCount, 1);
    TapRect(p.listRow[0]);
    EXPECT_EQ(Read().screen, 573);
    EXPECT_EQ(Text(Read().selectedName), poi->name);
}

// The stroke method on the sample card: a POI's first character from its strokes, the rest of
// its name from the offered next characters (the association table's, most pairs first, 50 at
// most: a name whose next character ranks lower is not typed so, and the next POI is tried),
// and the hits list it.
TEST_F(SearchScreensEndToEnd, StrokesAndOfferedNextCharactersTypeAPoiName) {
    const std::vector<Poi> pois = ReadPois();
    if (pois.empty()) GTEST_SKIP() << "the sample card has no map";
    std::vector<const Poi*> names;
    for (const Poi& p : pois) {
        if (p.kind == 2407 || p.name.size() < 3 || p.name.size() > 4) continue;
        size_t same = 0;
        for (const Poi& q : pois)
            same += q.name == p.name ? 1 : 0;
        if (same == 1) names.push_back(&p);
    }
    ASSERT_FALSE(names.empty());
    ASSERT_TRUE(Start());
    HarnessKey(kSearchKey);
    HarnessAdvance(100);
    ASSERT_EQ(Read().screen, 615);
    TapSkin("SKIN_INPUT_FRAME", 6 * 4);        // the method key: 629
    TapSkin("SKIN_INPUT_METHOD_POPUP", 2 * 4); // strokes
    auto strokes = [](char16_t ch) {
        NaviStrokeProbe s{};
        auto fn = LoadedEntry<int32_t (*)(char16_t, NaviStrokeProbe*)>(NaviProbedLibraryPath(),
                                                                       "NaviProbeStrokePanel");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(ch, &s)); }, &ok);
        EXPECT_EQ(ok, 1);
        return s;
    };
    // Pages to `ch` among the offered characters and taps its cell.
    auto choose = [&](char16_t ch) {
        NaviStrokeProbe s = strokes(ch);
        const size_t at = std::u16string(s.candidates).find(ch);
        if (at == std::u16string::npos) return false;
        for (int32_t page = s.page; page < int32_t(at / 9); ++page)
            TapSkin("SKIN_STROKE_CONTROLS", 10 * 4); // next page
        TapSkin("SKIN_STROKE_CONTROLS", int32_t(at % 9) * 4);
        return true;
    };
    const Poi* typed = nullptr;
    for (size_t n = 0; n < names.size() && n < 20 && typed == nullptr; ++n) {
        const Poi* poi = names[n];
        const NaviStrokeProbe first = strokes(poi->name[0]);
        ASSERT_EQ(first.shown, 1);
        ASSERT_NE(first.code[0], 0);
        for (const char* c = first.code; *c != 0; ++c)
            TapSkin("SKIN_STROKE_CONTROLS", (16 + (*c - 'h')) * 4);
        EXPECT_EQ(std::string(strokes(0).strokes), std::string(first.code));
        ASSERT_TRUE(choose(poi->name[0])) << "the first character from its strokes";
        size_t k = 1;
        while (k < poi->name.size() && choose(poi->name[k]))
            ++k;
        if (k == poi->name.size()) {
            typed = poi;
        } else {
            for (size_t d = 0; d < k; ++d)
                TapSkin("SKIN_INPUT_FRAME", 4 * 4); // Delete, one character a tap
            ASSERT_EQ(Text(Read().text), u"");
        }
    }
    ASSERT_NE(typed, nullptr) << "no name of the first 20 typed by offered characters";
    EXPECT_EQ(Text(Read().text), typed->name);
    const Probe p = UntilFinished();
    ASSERT_GE(p.listCount, 1);
    EXPECT_EQ(Text(p.firstResult), typed->name);
}

// ---- handwriting ----

NaviHandwritingProbe Handwriting() {
    NaviHandwritingProbe h{};
    auto fn = LoadedEntry<int32_t (*)(NaviHandwritingProbe*)>(NaviProbedLibraryPath(),
                                                              "NaviProbeHandwriting");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&h)); }, &ok);
    EXPECT_EQ(ok, 1);
    return h;
}

// The skin's writing area on the screen: left, top, width, height.
struct Area {
    int32_t x = 0, y = 0, w = 0, h = 0;
};
Area WritingArea() {
    Area a;
    int32_t r[4] = {};
    auto fn = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(NaviProbedLibraryPath(),
                                                                       "NaviProbeSkinPicture");
    EXPECT_NE(fn, nullptr);
    intptr_t ok = 0;
    if (fn != nullptr)
        HarnessOnMain([&] { return intptr_t(fn("SKIN_HANDWRITING_AREA", 0, r)); }, &ok);
    EXPECT_EQ(ok, 1);
    a = {r[0], r[1], r[2], r[3]};
    return a;
}

// A hand's pace: a pen point every 10 ms within a stroke, and between strokes the pauses a
// writer makes, 200 to 600 ms, taken in turn.
constexpr int32_t kPenStepMs = 10;
constexpr int32_t kStrokePausesMs[] = {250, 600, 200, 450, 350, 550, 300, 500, 400};

// Writes a point list in the panel's form (window pixels, (-1, -1) after each stroke, (-2, -2)
// at the end) with the pen at a hand's pace on the program's clock, the area's top left at
// (x, y) on the screen: down at a stroke's first point, a move to each further one, up at its
// last, a writer's pause before the next stroke.
void WriteWithThePen(const std::vector<int16_t>& pen, int32_t x, int32_t y,
                     int32_t strokeLimit = 1000) {
    bool down = false;
    int32_t lastX = 0, lastY = 0, strokes = 0;
    for (size_t i = 0; i + 1 < pen.size() && strokes < strokeLimit; i += 2) {
        const int32_t px = pen[i], py = pen[i + 1];
        if (px == -2 && py == -2) break;
        if (px < 0 || py < 0) {
            if (down) HarnessPen(port::kPenUp, lastX, lastY);
            down = false;
            ++strokes;
            continue;
        }
        if (!down && strokes > 0)
            HarnessAdvance(kStrokePausesMs[(strokes - 1) % std::size(kStrokePausesMs)]);
        lastX = x + px;
        lastY = y + py;
        HarnessPen(down ? port::kPenMove : port::kPenDown, lastX, lastY);
        HarnessAdvance(kPenStepMs);
        down = true;
    }
    if (down) HarnessPen(port::kPenUp, lastX, lastY);
}

// The handwriting panel on the sample card, the sample user's method: held-out writings of 北
// and 京 by the kit's pen simulator (writers it was never trained on), written with the pen in
// the writing area; when the pen rests each is the first candidate and enters the text, which
// Search then looks for.
TEST_F(SearchScreensEndToEnd, HandwrittenBeiAndJingComeFirstAndEnterTheText) {
    const std::string dir = HanziDataDir();
    if (dir.empty()) GTEST_SKIP() << "no stroke data: run scripts/fetch_hanzi_writer_data.sh";
    ASSERT_TRUE(Start());
    HarnessKey(kSearchKey);
    HarnessAdvance(100);
    ASSERT_EQ(Read().screen, 615);
    ASSERT_EQ(Read().inputMethod, 3) << "the sample user writes by hand";
    const Area area = WritingArea();
    ASSERT_GT(area.w, 0);
    NaviHandwritingProbe h = Handwriting();
    ASSERT_EQ(h.window, 1);
    ASSERT_EQ(h.windowVisible, 1);
    EXPECT_EQ(h.windowRect[0], area.x);
    EXPECT_EQ(h.windowRect[1], area.y);
    EXPECT_EQ(h.windowRect[2], area.x + area.w);
    EXPECT_EQ(h.windowRect[3], area.y + area.h);
    std::u16string typed;
    for (const char16_t c : {u'北', u'京'}) {
        HanziMedians medians;
        ASSERT_TRUE(ReadHanziMedians(dir, c, &medians));
        for (int32_t k = 0; k < 3; ++k) {
            const std::vector<int16_t> pen = SimulatePen(
                medians, {area.w, area.h}, PenStyle::Writer, PenSeed(PenSeedSet::HeldOut, c, k));
            WriteWithThePen(pen, area.x, area.y);
            h = Handwriting();
            EXPECT_EQ(h.inkState, 1) << "waiting for the pen to rest";
            EXPECT_GT(h.inkCount, 4);
            HarnessAdvance(1000);
            h = Handwriting();
            ASSERT_EQ(h.inkState, 2);
            ASSERT_GE(h.candidateCount, 1);
            EXPECT_EQ(h.candidates[0], c) << "writing " << k << " of " << CodeUtf8(c);
            EXPECT_EQ(h.associationCount, 0u);
            EXPECT_EQ(Text(Read().text), typed + c) << "writing " << k;
            // Not the last writing: Delete takes it out again.
            if (k < 2) {
                TapSkin("SKIN_INPUT_FRAME_PLACES", 1); // Delete, where the panel puts it
                ASSERT_EQ(Text(Read().text), typed);
            }
        }
        typed += c;
    }
    EXPECT_EQ(Text(Read().text), u"北京");
    // Search runs on what was written.
    TapRect(Read().control[9]);
    const Probe p = UntilFinished();
    EXPECT_EQ(Text(p.text), u"北京");
    EXPECT_EQ(p.screen, 615);
}

// A user with the handwriting panel up taps the screen's own controls: "更多方式" opens the
// search menu (614), and Back on the menu brings the panel back with its window.
TEST_F(SearchScreensEndToEnd, WithThePanelUpMoreMethodsOpensTheMenu) {
    ASSERT_TRUE(Start());
    HarnessKey(kSearchKey);
    HarnessAdvance(100);
    ASSERT_EQ(Read().screen, 615);
    ASSERT_EQ(Read().inputMethod, 3);
    ASSERT_EQ(Handwriting().windowVisible, 1);
    const Probe p = Read();
    ASSERT_EQ(p.controlEnabled[6], 1);
    TapRect(p.control[6]);
    ASSERT_EQ(Read().screen, 614);
    EXPECT_EQ(Handwriting().windowVisible, 0) << "the menu covers the writing area";
    TapSkin("SKIN_SEARCH_MENU", 1 * 4); // Back
    HarnessAdvance(2500);
    ASSERT_EQ(Read().screen, 615);
    EXPECT_EQ(Handwriting().windowVisible, 1);
}

// Handwriting is the sample user's method, so the input-method (629) and sort (630) pop-ups open
// over the writing panel. The window procedure hands the panel over on the main window's
// activation (InputPanelPaintMode 0) or paint (1), which the pop-up asks for, and the pop-up's
// draw hides it: each pop-up shows whole, the same picture in both modes (one reference frame
// each). A tap outside brings the panel back, and so does handwriting chosen again; another
// method chosen leaves it away.
void PopUpsOverTheWritingPanel() {
    auto tapSkin = [](const char* element, int32_t index) {
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture(element, index, r));
        HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
        HarnessAdvance(100);
    };
    auto screen = [] {
        Probe p{};
        auto fn =
            LoadedEntry<int32_t (*)(Probe*)>(NaviProbedLibraryPath(), "NaviProbeSearchScreens");
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        return p.screen;
    };
    HarnessKey(kSearchKey);
    HarnessAdvance(100);
    ASSERT_EQ(screen(), 615);
    ASSERT_EQ(Handwriting().windowVisible, 1);
    const struct {
        int32_t key, popup;
        const char* frame;
    } popups[] = {{6, 629, "search-629-over-handwriting"}, {5, 630, "search-630-over-handwriting"}};
    for (const auto& p : popups) {
        SCOPED_TRACE(p.popup);
        tapSkin("SKIN_INPUT_FRAME", p.key * 4);
        ASSERT_EQ(screen(), p.popup);
        EXPECT_EQ(Handwriting().windowVisible, 0) << "the panel stood over the pop-up";
        ExpectReferenceFrame(p.frame, Frame());
        HarnessTap(790, 470); // outside the pop-up
        HarnessAdvance(100);
        ASSERT_EQ(screen(), 615);
        EXPECT_EQ(Handwriting().windowVisible, 1);
    }
    tapSkin("SKIN_INPUT_FRAME", 6 * 4);
    tapSkin("SKIN_INPUT_METHOD_POPUP", 4 * 4); // handwriting again
    ASSERT_EQ(screen(), 615);
    EXPECT_EQ(Handwriting().windowVisible, 1);
    tapSkin("SKIN_INPUT_FRAME", 6 * 4);
    tapSkin("SKIN_INPUT_METHOD_POPUP", 1 * 4); // letters
    ASSERT_EQ(screen(), 615);
    EXPECT_EQ(Handwriting().windowVisible, 0);
}

TEST_F(SearchScreensEndToEnd, ThePopUpsAreWholeOverTheWritingPanelHandedOverOnActivation) {
    ASSERT_TRUE(Start([](ConfigWriter* w) { ConfigSetNumber(w, "InputPanelPaintMode", 0); }));
    PopUpsOverTheWritingPanel();
}

TEST_F(SearchScreensEndToEnd, ThePopUpsAreWholeOverTheWritingPanelHandedOverOnPaint) {
    ASSERT_TRUE(Start([](ConfigWriter* w) { ConfigSetNumber(w, "InputPanelPaintMode", 1); }));
    PopUpsOverTheWritingPanel();
}

// The kit's own writing of a symbol, digit or letter (its first in the kit's stroke table), or a
// character's medians.
bool MediansOf(char16_t c, HanziMedians* out) {
    if (c >= 0x4E00) return ReadHanziMedians(HanziDataDir(), c, out);
    for (const KitWriting& w : KitWritings())
        if (w.code == c) return ReadKitMedians(w.variant, out);
    return false;
}

// Pen scripts on the name search's panel: symbols, digits and letters read by the recogniser's
// rules and templates, and the size of a writing telling "o" from "O". Each writing's first
// candidate enters the text; Delete takes it out again before the next.
TEST_F(SearchScreensEndToEnd, PenScriptsOfSymbolsDigitsLettersAndSizesComeFirst) {
    if (HanziDataDir().empty()) GTEST_SKIP() << "no stroke data";
    ASSERT_TRUE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenTheWritingPanel());
    const Area area = WritingArea();
    ASSERT_GT(area.w, 0);
    // Three held-out writings of each, or one clean writing at a chosen size; `firsts`: how many
    // come first. A comma and an apostrophe are one shape at two heights: where the writing sits
    // in the area decides. The held-out writer puts its ink anywhere in the area (its commas sit
    // low); of three commas, and of three apostrophes moved to the area's top, two come first
    // (the third: "%" or "1" from the templates, the comma or apostrophe behind), the figures
    // reached and kept as the floors.
    // Where the ink goes: as the writer put it, or moved to the area's top.
    enum class Sits { AsWritten, High };
    struct Case {
        const char* what;
        char16_t written;
        PenStyle style;
        int32_t height; // of the box the writing is made in: its size
        char16_t first;
        int32_t firsts;
        Sits sits = Sits::AsWritten;
    } cases[] = {
        {"7", u'7', PenStyle::Writer, area.h, u'7', 3},
        {"comma", u',', PenStyle::Writer, area.h, u',', 2},
        {"an apostrophe high in the area", u'\'', PenStyle::Writer, area.h, u'\'', 2, Sits::High},
        {"A", u'A', PenStyle::Writer, area.h, u'A', 3},
        // Marks and letters with a dot: a full stop (the font's, a little ring), a colon of two
        // taps, a dot over a comma, over a line and over a hook.
        {"full stop", u'.', PenStyle::Writer, area.h, u'.', 3},
        {"colon", u':', PenStyle::Writer, area.h, u':', 3},
        {"semicolon", u';', PenStyle::Writer, area.h, u';', 3},
        {"!", u'!', PenStyle::Writer, area.h, u'!', 3},
        {"i", u'i', PenStyle::Writer, area.h, u'i', 3},
        {"j", u'j', PenStyle::Writer, area.h, u'j', 3},
        {"口", u'口', PenStyle::Writer, area.h, u'口', 3},
        {"a small o", u'o', PenStyle::Clean, 70, u'o', 1},
        {"a large o", u'o', PenStyle::Clean, area.h, u'O', 1},
    };
    for (const Case& c : cases) {
        HanziMedians medians;
        ASSERT_TRUE(MediansOf(c.written, &medians)) << c.what;
        const int32_t writings = c.style == PenStyle::Clean ? 1 : 3;
        int32_t firsts = 0;
        for (int32_t k = 0; k < writings; ++k) {
            std::vector<int16_t> pen = SimulatePen(medians, {area.w, c.height}, c.style,
                                                   PenSeed(PenSeedSet::HeldOut, c.written, k));
            if (c.sits != Sits::AsWritten) {
                int32_t top = INT32_MAX;
                for (size_t i = 0; i + 1 < pen.size(); i += 2)
                    if (pen[i] >= 0) top = std::min<int32_t>(top, pen[i + 1]);
                const int32_t shift = 6 - top; // the ink's top 6 px below the area's
                for (size_t i = 0; i + 1 < pen.size(); i += 2)
                    if (pen[i] >= 0) pen[i + 1] = int16_t(pen[i + 1] + shift);
            }
            // A smaller box stands at the area's bottom.
            WriteWithThePen(pen, area.x, area.y + area.h - c.height);
            HarnessAdvance(1000);
            const NaviHandwritingProbe h = Handwriting();
            ASSERT_GE(h.candidateCount, 1) << c.what;
            std::string shown;
            for (int32_t i = 0; i < h.candidateCount && i < 10; ++i)
                shown += CodeUtf8(h.candidates[i]) + " ";
            std::printf("%s, writing %d: %s\n", c.what, k, shown.c_str());
            firsts += h.candidates[0] == c.first ? 1 : 0;
            // The first candidate is what went into the text.
            EXPECT_EQ(Text(Read().text), std::u16string(1, h.candidates[0])) << c.what;
            TapSkin("SKIN_INPUT_FRAME_PLACES", 1); // Delete, where the panel puts it
            ASSERT_EQ(Text(Read().text), u"");
        }
        EXPECT_GE(firsts, c.firsts) << c.what << " first in " << firsts << " of " << writings;
    }
}

// Punctuation as a user writes it (tools/hwrkit/hwr_marks.h: taps, short dashes, bows, ticks),
// each mark written with the pen at a hand's pace in the name search's writing area: when the
// pen rests, the panel's first candidate is the mark or the form the recogniser's rules put
// first (a wide line's 一, a small stroke's `), and it is what enters the text. The frame shows
// the panel after a round bracket, which read as "<" before the kit wrote round bows.
TEST_F(SearchScreensEndToEnd, HandwrittenMarksComeFirstAsTheirRowsSay) {
    ASSERT_TRUE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenTheWritingPanel());
    const Area area = WritingArea();
    ASSERT_GE(area.w, 384);
    ASSERT_GE(area.h, 222);
    for (const HwrMark& m : HwrMarks()) {
        WriteWithThePen(HwrMarkPen(m), area.x, area.y);
        HarnessAdvance(1000);
        const NaviHandwritingProbe h = Handwriting();
        ASSERT_EQ(h.inkState, 2) << m.what;
        ASSERT_GE(h.candidateCount, 1) << m.what;
        std::string shown;
        for (int32_t i = 0; i < h.candidateCount && i < 10; ++i)
            shown += CodeUtf8(h.candidates[i]) + " ";
        EXPECT_NE(m.panel.find(h.candidates[0]), std::u16string::npos)
            << CodeUtf8(m.mark) << " " << m.what << ": " << shown << "(" << m.why << ")";
        EXPECT_EQ(Text(Read().text), std::u16string(1, h.candidates[0])) << m.what;
        if (std::string(m.what) == "a round bow" && m.mark == u'(')
            ExpectReferenceFrame("search-615-handwritten-bracket", Frame());
        TapSkin("SKIN_INPUT_FRAME_PLACES", 1); // Delete, where the panel puts it
        ASSERT_EQ(Text(Read().text), u"") << m.what;
    }
}

// A gesture comes back as its key code alone, and the space's (0x5200) is also the code of 刀: a
// written space (the kit's flat bracket open upwards) enters nothing, and a "U", which the space
// gesture resembles, enters the letter, never 刀. Three held-out writings of each at a hand's
// pace, each after a written 北 that stays the text.
TEST_F(SearchScreensEndToEnd, AWrittenSpaceOrUEntersNoGesturesCode) {
    if (HanziDataDir().empty()) GTEST_SKIP() << "no stroke data";
    ASSERT_TRUE(Start());
    ASSERT_NO_FATAL_FAILURE(OpenTheWritingPanel());
    const Area area = WritingArea();
    HanziMedians bei;
    ASSERT_TRUE(ReadHanziMedians(HanziDataDir(), u'北', &bei));
    WriteWithThePen(SimulatePen(bei, {area.w, area.h}, PenStyle::Clean, 0), area.x, area.y);
    HarnessAdvance(1000);
    ASSERT_EQ(Text(Read().text), u"北");
    const struct {
        const char* what;
        uint16_t group, code;
        std::u16string enters; // nothing, or the one character
    } cases[] = {{"a space", 11, 0x20, u""}, {"a U", 8, u'U', u"U"}};
    for (const auto& c : cases) {
        HanziMedians medians;
        for (const KitWriting& w : KitWritings())
            if (w.group == c.group && w.code == c.code && medians.strokes.empty()) {
                ASSERT_TRUE(ReadKitMedians(w.variant, &medians));
            }
        ASSERT_FALSE(medians.strokes.empty()) << c.what;
        for (int32_t k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            WriteWithThePen(SimulatePen(medians, {area.w, area.h}, PenStyle::Writer,
                                        PenSeed(PenSeedSet::HeldOut, c.code, k)),
                            area.x, area.y);
            HarnessAdvance(1000);
            const NaviHandwritingProbe h = Handwriting();
            ASSERT_EQ(h.inkState, 2);
            const std::u16string text = Text(Read().text);
            std::printf("%s, writing %d: text %s\n", c.what, k,
                        text.size() > 1 ? CodeUtf8(text.back()).c_str() : "(nothing added)");
            EXPECT_EQ(text, u"北" + c.enters) << c.what;
            if (text.size() > 1) TapSkin("SKIN_INPUT_FRAME_PLACES", 1); // Delete
        }
    }
    EXPECT_EQ(Text(Read().text), u"北");
}

// The name search's reference frames with the writing panels: the handwriting panel with the
// candidates of a written 北 and the first two strokes of the next character in the writing
// area (the input-panel window's ink in the frame), then the stroke panel with the first page
// of what 北's first three strokes begin.
TEST_F(SearchScreensEndToEnd, FramesOfTheWritingPanels) {
    const std::string dir = HanziDataDir();
    if (dir.empty()) GTEST_SKIP() << "no stroke data";
    ASSERT_TRUE(Start());
    HarnessKey(kSearchKey);
    HarnessAdvance(400);
    ASSERT_EQ(Read().inputMethod, 3);
    const Area area = WritingArea();
    HanziMedians bei, jing;
    ASSERT_TRUE(ReadHanziMedians(dir, u'北', &bei));
    ASSERT_TRUE(ReadHanziMedians(dir, u'京', &jing));
    WriteWithThePen(SimulatePen(bei, {area.w, area.h}, PenStyle::Clean, 0), area.x, area.y);
    HarnessAdvance(1000);
    ASSERT_EQ(Handwriting().candidates[0], u'北');
    WriteWithThePen(SimulatePen(jing, {area.w, area.h}, PenStyle::Clean, 0), area.x, area.y, 2);
    HarnessSettle();
    ASSERT_EQ(Handwriting().inkState, 1);
    ExpectReferenceFrame("search-615-handwriting", Frame());
    HarnessAdvance(1000);
    TapSkin("SKIN_INPUT_FRAME", 6 * 4);        // the method key: 629
    TapSkin("SKIN_INPUT_METHOD_POPUP", 2 * 4); // strokes
    NaviStrokeProbe s{};
    auto fn = LoadedEntry<int32_t (*)(char16_t, NaviStrokeProbe*)>(NaviProbedLibraryPath(),
                                                                   "NaviProbeStrokePanel");
    ASSERT_NE(fn, nullptr);
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(fn(u'北', &s)); }, &ok);
    ASSERT_EQ(s.shown, 1);
    for (const char* c = s.code; *c != 0 && c < s.code + 3; ++c)
        TapSkin("SKIN_STROKE_CONTROLS", (16 + (*c - 'h')) * 4);
    HarnessAdvance(200);
    ExpectReferenceFrame("search-615-strokes", Frame());
}

} // namespace test_search_screens_e2e
