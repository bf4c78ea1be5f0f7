// The crossroad search (619) through the real start-up on the sample card, typed on the letter
// keyboard with the pen: one letter lists nothing, a road's initials list it, the chosen road
// lists its crossings (CARD.crossings.tsv) under an empty field, back brings the first list
// with its text and selection, a chosen crossing opens the point screen at it and the return
// shows the same crossings; a text that matches no road shows the notice once. Every way out
// closes the crossing index.
#include "port/win_text.h"
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/paramkit/sample_params.h"
#include "tools/searchkit/poi_names.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_crossroad_screen_e2e {

constexpr unsigned kSearchKey = 123, kEnter = 13, kEsc = 27, kDown = 40, kMenuKey = 113;

struct Road {
    uint32_t county;
    std::u16string name;
    std::string letters;
    std::set<std::u16string> crossings;
};

std::vector<Road> ReadRoads() {
    std::vector<Road> out;
    std::ifstream in(SampleCardTemplate() + ".crossings.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() < 5) continue;
        Road r{uint32_t(std::stoul(c[0])), port::Utf8ToUtf16(c[1]), {}, {}};
        // The first reading's initials (the kit joins a name's readings with tabs).
        r.letters = KitLetterKey(r.name);
        r.letters = r.letters.substr(0, r.letters.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
        std::stringstream names(c[4]);
        for (std::string n; std::getline(names, n, '|');)
            r.crossings.insert(port::Utf8ToUtf16(n));
        out.push_back(r);
    }
    return out;
}

// A road with a few crossings whose initials no other road of the file begins with, the
// letters to type for it (at most eight).
const Road* TypeableRoad(const std::vector<Road>& roads) {
    for (const Road& r : roads) {
        if (r.crossings.size() < 2 || r.crossings.size() > 30 || r.letters.size() < 3 ||
            r.letters.size() > 8)
            continue;
        size_t same = 0;
        for (const Road& o : roads)
            same += o.letters.rfind(r.letters, 0) == 0 ? 1 : 0;
        if (same == 1) return &r;
    }
    return nullptr;
}

using Probe = NaviListScreenProbe;
using Cross = NaviCrossroadScreenProbe;

class CrossroadScreen : public HarnessCardTest {
protected:
    bool Start() {
        LayStartableCardOnTheMap(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        if (ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()) !=
            CFGKIT_OK)
            return false;
        if (!paramkit::WriteSampleNaviParams(card_, 0, 0)) return false;
        if (!StartThroughStartUp()) return false;
        if (Read().screen == 632) {
            HarnessTap(400, 240);
            HarnessAdvance(200);
        }
        return Read().screen == 568;
    }
    template <typename T>
    static T ReadFrom(const char* entry) {
        T p{};
        auto fn = LoadedEntry<int32_t (*)(T*)>(NaviProbedLibraryPath(), entry);
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&p)); }, &ok);
        EXPECT_EQ(ok, 1);
        return p;
    }
    static Probe Read() { return ReadFrom<Probe>("NaviProbeListScreen"); }
    static Cross ReadCross() { return ReadFrom<Cross>("NaviProbeCrossroadScreen"); }
    static void TapRect(const int32_t r[4]) {
        HarnessTap((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
        HarnessAdvance(100);
    }
    static void Tap(int32_t control) { TapRect(Read().control[control]); }
    // A tap that turns the screen: the transition plays on the program's clock.
    static void TapTurning(int32_t control) {
        TapRect(Read().control[control]);
        HarnessAdvance(2500);
    }
    static void TapSkin(const char* element, int32_t index) {
        int32_t r[4] = {};
        ASSERT_TRUE(ProbeSkinPicture(element, index, r));
        HarnessTap(r[0] + r[2] / 2, r[1] + r[3] / 2);
        HarnessAdvance(100);
    }
    static void ChooseMethod(int32_t button) {
        TapSkin("SKIN_INPUT_FRAME", 6 * 4);
        TapSkin("SKIN_INPUT_METHOD_POPUP", button * 4);
    }
    // 619 from the search menu, the letter keyboard chosen.
    static void Open() {
        HarnessKey(kSearchKey);
        HarnessAdvance(100);
        ASSERT_EQ(Read().screen, 615);
        const Probe p = Read();
        Tap(p.controlEnabled[4] != 0 ? 4 : 6);
        ASSERT_EQ(Read().screen, 614);
        TapTurning(5);
        ASSERT_EQ(Read().screen, 619);
        if (Read().inputMethod != 0) ChooseMethod(1);
        ASSERT_EQ(Read().screen, 619);
        ASSERT_EQ(Read().inputMethod, 0);
    }
    static void TapLetters(const std::string& letters) {
        for (char c : letters)
            TapSkin("SKIN_LETTER_KEYS", (c - 'A') * 4);
    }
    // The row whose text begins with `text`, paging down as needed; -1 none.
    static int32_t FindRow(const std::u16string& text) {
        for (int32_t page = 0; page < 40; ++page) {
            const Cross c = ReadCross();
            const Probe p = Read();
            for (int32_t i = 0; i < 8 && p.listFirst + i < p.listCount; ++i)
                if (std::u16string(c.rowText[i]).rfind(text, 0) == 0) return i;
            if (p.listFirst + p.listRowsPerPage >= p.listCount) return -1;
            TapRect(p.pageDown);
        }
        return -1;
    }
    static std::u16string Text(const char16_t* t) { return std::u16string(t); }
};

TEST_F(CrossroadScreen, ACrossingOfTwoSampleRoadsInTwoStages) {
    const std::vector<Road> roads = ReadRoads();
    if (roads.empty()) GTEST_SKIP() << "the sample card has no map";
    const Road* road = TypeableRoad(roads);
    ASSERT_NE(road, nullptr);
    ASSERT_TRUE(Start());
    Open();
    Probe p = Read();
    EXPECT_EQ(p.crossingIndexOpen, 1) << "open while the screen is in use";
    EXPECT_EQ(ReadCross().stage, 0);

    TapLetters(road->letters.substr(0, 1));
    EXPECT_EQ(Read().listCount, 0) << "one character lists nothing";
    EXPECT_EQ(ReadCross().noResultBoxes, 0);
    TapLetters(road->letters.substr(1));
    ASSERT_EQ(Text(Read().text), port::Utf8ToUtf16(road->letters));
    ASSERT_GE(Read().listCount, 1) << road->letters;
    const int32_t at = FindRow(road->name + u"(");
    ASSERT_GE(at, 0) << "the road is listed with its district";
    const int32_t firstRoadRows = Read().listCount;
    const int32_t chosen = Read().listFirst + at;
    TapRect(Read().listRow[at]);

    // Stage 1: the road's crossings under an empty field.
    p = Read();
    Cross c = ReadCross();
    ASSERT_EQ(c.stage, 1);
    EXPECT_EQ(Text(p.text), u"");
    ASSERT_EQ(p.listCount, int32_t(road->crossings.size()));
    std::set<std::u16string> listed;
    for (int32_t i = 0; i < 8 && i < p.listCount; ++i) {
        const std::u16string row = c.rowText[i];
        ASSERT_EQ(row.rfind(road->name + u"(", 0), 0u) << "the first road leads every row";
        listed.insert(row.substr(row.find(u")_") + 2));
    }
    for (const std::u16string& name : listed)
        EXPECT_EQ(road->crossings.count(name), 1u);

    // Back: the first list, its text and selection.
    TapTurning(1);
    p = Read();
    c = ReadCross();
    EXPECT_EQ(p.screen, 619);
    EXPECT_EQ(c.stage, 0);
    EXPECT_EQ(Text(p.text), port::Utf8ToUtf16(road->letters));
    EXPECT_EQ(p.listCount, firstRoadRows);
    EXPECT_EQ(p.listSelected, chosen);

    // The road again, then its first crossing: the point screen at it.
    ASSERT_EQ(FindRow(road->name + u"("), at);
    TapRect(Read().listRow[at]);
    ASSERT_EQ(ReadCross().stage, 1);
    const std::u16string crossingRow = ReadCross().rowText[0];
    const std::u16string crossing = crossingRow.substr(crossingRow.find(u")_") + 2);
    TapRect(Read().listRow[0]);
    p = Read();
    EXPECT_EQ(p.screen, 573) << "opened from the map: 573";
    EXPECT_EQ(p.openedFrom, 619);
    EXPECT_EQ(p.openedParam, 0);
    EXPECT_EQ(Text(p.selectedName), crossing);
    EXPECT_EQ(p.centreX, p.selectedX);
    EXPECT_EQ(p.crossingIndexOpen, 0) << "closed on the way out";

    // The point screen's Back: the same crossings again.
    auto act =
        LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(), "NaviProbeListAction");
    ASSERT_NE(act, nullptr);
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(act(1, 619)); }, &ok);
    HarnessAdvance(100);
    p = Read();
    c = ReadCross();
    EXPECT_EQ(p.screen, 619);
    EXPECT_EQ(c.stage, 1);
    EXPECT_EQ(p.listCount, int32_t(road->crossings.size()));
    EXPECT_EQ(Text(c.rowText[0]), crossingRow);
    EXPECT_EQ(p.crossingIndexOpen, 1);

    // A global key that jumps away (F2, the menu key: the tools menu) runs the leave operation.
    HarnessKey(kMenuKey);
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.screen, 584);
    EXPECT_EQ(p.crossingIndexOpen, 0);
}

TEST_F(CrossroadScreen, TextMatchingNoRoadShowsTheNoticeOnceAndComesBack) {
    if (ReadRoads().empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_TRUE(Start());
    Open();
    ChooseMethod(3); // digits and symbols: no road's initials hold them
    TapSkin("SKIN_SYMBOL_KEYS", 5 * 4);
    EXPECT_EQ(Read().screen, 619) << "one character: no notice";
    TapSkin("SKIN_SYMBOL_KEYS", 7 * 4);
    Probe p = Read();
    EXPECT_EQ(p.screen, 613);
    EXPECT_EQ(Text(p.messageText), u"查找无结果!");
    EXPECT_EQ(ReadCross().noResultBoxes, 1);
    HarnessKey(kEnter);
    HarnessAdvance(200);
    p = Read();
    EXPECT_EQ(p.screen, 619);
    EXPECT_EQ(Text(p.text), u"57") << "the text comes back";
    EXPECT_EQ(p.listCount, 0);
    HarnessAdvance(500);
    EXPECT_EQ(ReadCross().noResultBoxes, 1) << "once";
    EXPECT_EQ(Read().screen, 619);
}

TEST_F(CrossroadScreen, KeysAndTheWaysOut) {
    if (ReadRoads().empty()) GTEST_SKIP() << "the sample card has no map";
    ASSERT_TRUE(Start());
    Open();
    struct Step {
        unsigned vk;
        int32_t focus; // after it; -2 any but none and 0
        int32_t screen;
    } steps[] = {{kEsc, -1, 619}, {kDown, -1, 619}, {kEnter, 0, 619}, {kDown, -2, 619}};
    for (const Step& s : steps) {
        HarnessKey(s.vk);
        HarnessAdvance(100);
        const Probe p = Read();
        EXPECT_EQ(p.screen, s.screen) << s.vk;
        if (s.focus == -2)
            EXPECT_GT(p.focus, 0) << s.vk;
        else
            EXPECT_EQ(p.focus, s.focus) << s.vk;
    }
    // The region button: 616, the index closed.
    Tap(4);
    Probe p = Read();
    EXPECT_EQ(p.screen, 616);
    EXPECT_EQ(p.crossingIndexOpen, 0);
    EXPECT_EQ(p.openedFrom, 619);
    // Back from 616 (as its Back does): the index open again.
    auto act =
        LoadedEntry<int32_t (*)(int32_t, int32_t)>(NaviProbedLibraryPath(), "NaviProbeListAction");
    ASSERT_NE(act, nullptr);
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(act(1, 619)); }, &ok);
    HarnessAdvance(100);
    EXPECT_EQ(Read().screen, 619);
    EXPECT_EQ(Read().crossingIndexOpen, 1);
    // Map.
    TapTurning(2);
    p = Read();
    EXPECT_EQ(p.screen, 568);
    EXPECT_EQ(p.crossingIndexOpen, 0);
}

TEST_F(CrossroadScreen, FramesOfBothStages) {
    const std::vector<Road> roads = ReadRoads();
    if (roads.empty()) GTEST_SKIP() << "the sample card has no map";
    const Road* road = TypeableRoad(roads);
    ASSERT_NE(road, nullptr);
    ASSERT_TRUE(Start());
    Open();
    TapLetters(road->letters);
    HarnessAdvance(200);
    int fw = 0, fh = 0;
    ExpectReferenceFrame("search-619-first-road", HarnessFrame(&fw, &fh));
    const int32_t at = FindRow(road->name + u"(");
    ASSERT_GE(at, 0);
    TapRect(Read().listRow[at]);
    HarnessAdvance(200);
    ExpectReferenceFrame("search-619-crossings", HarnessFrame(&fw, &fh));
}

} // namespace test_crossroad_screen_e2e
