// Stroke input: the generated table (its telling rows, and every prefix's run against a plain
// scan of the records), the bisection on a small table, the panel driven by taps on the sample
// skin (pages, the sixth stroke, delete and clear, association from the phrase library's
// stand-in and the association table, traditional mode), the key poll's lookup and multi-tap.
#include "hmi/stroke_input.h"

#include "core/config.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/keybind.h"
#include "hmi/popups.h"
#include "hmi/stroke_table.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "port/win_time.h"
#include "search/assoc_table.h"
#include "search/keyword_search.h"
#include "search/phrase_library.h"
#include "tests/build_paths.h"
#include "tests/hmi/sample_skin_fixture.h"
#include "tools/searchkit/assoc_table_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

namespace test_stroke_input {

// A lookup without a match gives a null pointer, which becomes an empty string here so that
// results can be compared directly.
std::u16string CharRun(const char16_t* first, uint32_t count) {
    return first == nullptr ? u"" : std::u16string(first, count);
}

// A count of 0 in a row means the count is not compared, and `starts` is only the beginning of the
// run, not all of it.
TEST(StrokeTable, TellingRows) {
    struct Row {
        const char* key;
        uint32_t count;
        std::u16string starts;
    } rows[] = {
        {"h", 0, u"一"},                         // and every code after it that begins with h
        {"hh", 0, u"二"},   {"hhh", 0, u"三丰"}, // 三 alone under "hhh", then "hhhi" 丰
        {"hhhi", 0, u"丰"}, {"hi", 0, u"十丁"},  {"jk", 0, u"人入八"},
        {"ilhi", 0, u"中"}, {"ilhik", 116, u""}, {"ilhhk", 111, u"是"},
        {"llllh", 2, u""},  {"ilhhh", 0, u""}, // 明: 日 and the last stroke of 月
        {"hhhhhh", 0, u""},                    // six letters: no code is that long
        {"", 0, u""},       {"m", 0, u""},
    };
    for (const Row& r : rows) {
        uint32_t count = 99;
        const char16_t* first = StrokeLookup(r.key, &count);
        if (r.count != 0) {
            EXPECT_EQ(count, r.count) << r.key;
        }
        // Reads no more than `count` characters, since a run may be shorter than the expected text
        // and the characters of the next code follow directly.
        EXPECT_EQ(CharRun(first, std::min<uint32_t>(count, uint32_t(r.starts.size()))), r.starts)
            << r.key;
        if (first == nullptr) {
            EXPECT_EQ(count, 0u) << r.key;
        }
    }
    uint32_t count = 0;
    const char16_t* ming = StrokeLookup("ilhhh", &count);
    // The place of 明 among the characters of its code is not fixed by the test, only that it is
    // there.
    EXPECT_NE(CharRun(ming, count).find(u'明'), std::u16string::npos);
    const StrokeRecord& last = StrokeTable.records[StrokeTable.recordCount - 1];
    EXPECT_STREQ(last.code, "llllh");
}

// Every prefix of every code gives exactly the records a plain scan finds, as one run.
TEST(StrokeTable, EveryPrefixIsOneRunOfTheRecordsThatBeginWithIt) {
    const StrokeRecord* r = StrokeTable.records;
    const uint32_t n = StrokeTable.recordCount;
    std::set<std::u16string> seen;
    for (uint32_t i = 0; i < n; ++i) {
        // The characters of the records lie end to end without gaps. This is what allows the
        // matches of a prefix, spread over several neighbouring records, to be handed out as one
        // pointer and one count.
        EXPECT_EQ(r[i].first, i == 0 ? 0u : uint32_t(r[i - 1].first + r[i - 1].count));
        // insert reports false for a character already seen, so a character may stand under one
        // code only.
        for (uint32_t k = 0; k < r[i].count; ++k)
            EXPECT_TRUE(seen.insert(std::u16string(1, StrokeTable.chars[r[i].first + k])).second);
    }
    EXPECT_EQ(seen.size(), 6763u);
    // The set holds each prefix once, though many codes share it.
    std::set<std::string> prefixes;
    for (uint32_t i = 0; i < n; ++i)
        for (size_t len = 1; len <= std::strlen(r[i].code); ++len)
            prefixes.insert(std::string(r[i].code, len));
    for (const std::string& p : prefixes) {
        uint32_t total = 0, firstIndex = UINT32_MAX;
        // The plain scan adds up the counts of all matching records and remembers where the first
        // one starts. StrokeLookup must give the same total and point at that very place in the
        // table, not at a copy.
        for (uint32_t i = 0; i < n; ++i)
            if (std::strncmp(r[i].code, p.c_str(), p.size()) == 0) {
                if (firstIndex == UINT32_MAX) firstIndex = r[i].first;
                total += r[i].count;
            }
        uint32_t count = 0;
        const char16_t* first = StrokeLookup(p.c_str(), &count);
        ASSERT_EQ(count, total) << p;
        ASSERT_EQ(first, StrokeTable.chars + firstIndex) << p;
    }
}

TEST(StrokeTable, BisectionEdges) {
    // The codes are sorted, which the bisection relies on, and each first is the sum of the counts
    // before it. For "h" the records h, hh and hi match: first 0 and total 1 + 2 + 1 = 4. For "i"
    // it is first 4 and total 3 + 1 = 4.
    const StrokeRecord records[] = {
        {"h", 0, 1}, {"hh", 1, 2}, {"hi", 3, 1}, {"i", 4, 3}, {"ij", 7, 1}, {"k", 8, 2},
    };
    struct Case {
        const char* key;
        uint32_t first, total;
    } cases[] = {
        {"h", 0, 4},           {"hh", 1, 2},          {"hi", 3, 1},          {"i", 4, 4},
        {"ij", 7, 1},          {"k", 8, 2},           {"hj", UINT32_MAX, 0}, // between records
        {"a", UINT32_MAX, 0},                                                // before the first
        {"l", UINT32_MAX, 0},                                                // after the last
        {"kk", UINT32_MAX, 0}, {"iz", UINT32_MAX, 0},
    };
    for (const Case& c : cases) {
        uint32_t first = 0, total = 0;
        FindStrokeRange(c.key, records, 6, &first, &total);
        // A key without a match gives UINT32_MAX as first and 0 as total, whether it falls before,
        // between or after the records.
        EXPECT_EQ(first, c.first) << c.key;
        EXPECT_EQ(total, c.total) << c.key;
    }
}

// Sets up the stroke panel on the sample skin and drives it as a user would, with pen events
// offered to the popup layers. `host` is the id of the screen under the panel, which a tap that
// was taken returns. Tests that change the host must set up the layers and the panel again for the
// new screen.
class StrokePanel : public SampleSkinFixture {
protected:
    std::string assocPath;
    int32_t host = 628;
    void SetUp() override {
        SampleSkinFixture::SetUp();
        UseSampleSkin(800, 480);
        // The screen's surfaces are freed the way they were taken: keep the memory mode.
        const int32_t memoryMode = g_NaviConfig.MemoryMode;
        g_NaviConfig = NaviConfig{};
        g_NaviConfig.MemoryMode = memoryMode;
        InputFieldInit(INPUT_FIELD_LIMIT, nullptr);
        InputFieldSetText(u"");
        ResetPopupLayers(628);
        SetUpStrokePanel(628);
    }
    void TearDown() override {
        // The phrase library is closed before the mapped libraries go, and the association table
        // before its file is removed. The configuration is cleared last, because the base TearDown
        // still needs the memory mode to free the surfaces.
        ClosePhraseLibrary();
        port::UnmapLibraries();
        AssocClose();
        g_AssocTableId = -1;
        if (!assocPath.empty()) std::filesystem::remove(assocPath);
        SampleSkinFixture::TearDown();
        g_NaviConfig = NaviConfig{};
    }
    // A tap (pen down and up) in the middle of a panel control.
    int32_t Tap(int32_t control) {
        const ControlRecord& c = g_StrokePanelControls[control];
        InputEvent down{1, 0, uint16_t((c.left + c.right) / 2), uint16_t((c.top + c.bottom) / 2),
                        0};
        InputEvent up = down;
        up.type = 2;
        const int32_t a = OfferToPopupLayers(&down);
        const int32_t b = OfferToPopupLayers(&up);
        return a != 0 && b != 0 ? b : 0;
    }
    // The letters h to l stand for the five stroke keys in order, so 'k' is STROKE_KEY_FIRST + 3.
    void TapStrokes(const char* letters) {
        for (const char* p = letters; *p != 0; ++p)
            ASSERT_EQ(Tap(STROKE_KEY_FIRST + (*p - 'h')), host) << letters;
    }
    // Pages forward to the candidate `ch` and taps it.
    void Choose(char16_t ch) {
        const size_t at = Candidates().find(ch);
        ASSERT_NE(at, std::u16string::npos);
        // The candidates are numbered through all pages, and only the current page can be tapped.
        // With 9 cells a page, candidate 20 needs page 2, counted from 0, and is cell 20 % 9 = 2
        // there. Paging only goes forward, so the panel must not be past that page already.
        while (size_t(g_StrokePanelPage + 1) * STROKE_PAGE_SIZE <= at)
            ASSERT_EQ(Tap(STROKE_PAGE_NEXT), host);
        ASSERT_EQ(Tap(int32_t(at % STROKE_PAGE_SIZE)), host);
    }
    static std::u16string Candidates() {
        return CharRun(g_StrokeCandidates, uint32_t(g_StrokeCandidateCount));
    }
    static std::string Strokes() { return reinterpret_cast<const char*>(g_StrokeKeys); }
    // State 0 is a usable control and 3 a disabled one.
    static int32_t State(int32_t control) { return g_StrokePanelControls[control].state; }
    // The phrase library's stand-in over a table of the test's own.
    void UsePhraseStandIn(const std::string& table) {
        std::ofstream(card + "/PHRASE2.TBL") << table;
        ASSERT_EQ(port::MapLibrary("Phrase2.dll",
                                   NaviBinaryDir() + "/host/standins/phrase/libphrasestandin.so"),
                  1);
    }
};

TEST_F(StrokePanel, TheSkinPlacesEveryControlInBothOrientations) {
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        UseSampleSkin(w, h);
        ResetPopupLayers(628);
        SetUpStrokePanel(628);
        for (int32_t i = 0; i < STROKE_PANEL_CONTROLS; ++i) {
            const ControlRecord& c = g_StrokePanelControls[i];
            for (uint32_t picture : c.bitmap)
                EXPECT_NE(picture, 0u) << w << " control " << i;
            EXPECT_GE(c.left, 0);
            EXPECT_LT(c.right, w) << i;
            EXPECT_LT(c.bottom, h) << i;
            // Each pair is compared once, with j below i. right and bottom are the last pixels
            // inside a control, so the comparisons are strict: a shared edge column would be an
            // overlap.
            for (int32_t j = 0; j < i; ++j) {
                const ControlRecord& o = g_StrokePanelControls[j];
                EXPECT_TRUE(c.right < o.left || o.right < c.left || c.bottom < o.top ||
                            o.bottom < c.top)
                    << w << ": controls " << j << " and " << i << " overlap";
            }
        }
    }
}

TEST_F(StrokePanel, PagesThroughTheLargestGroup) {
    TapStrokes("ilhik");
    EXPECT_EQ(Strokes(), "ilhik");
    ASSERT_EQ(g_StrokeCandidateCount, 116);
    EXPECT_EQ(State(STROKE_PAGE_PREVIOUS), 3);
    int32_t pages = 1;
    // Pages on until the next key is disabled; the limit of 20 ends the loop should that never
    // happen.
    while (State(STROKE_PAGE_NEXT) != 3 && pages < 20) {
        ASSERT_EQ(Tap(STROKE_PAGE_NEXT), 628);
        ++pages;
    }
    // 116 candidates at 9 a page fill 12 pages, 108 in all, and leave 8 for the thirteenth. Its
    // cells 0 to 7 are usable and cell 8 is disabled.
    EXPECT_EQ(pages, 13);
    EXPECT_EQ(g_StrokePanelPage, 12);
    EXPECT_EQ(State(7), 0) << "the last page holds 8";
    EXPECT_EQ(State(8), 3);
    EXPECT_EQ(State(STROKE_PAGE_PREVIOUS), 0);
    EXPECT_EQ(Tap(8), 0) << "a disabled cell is not taken";
    ASSERT_EQ(Tap(STROKE_PAGE_PREVIOUS), 628);
    EXPECT_EQ(g_StrokePanelPage, 11);
}

TEST_F(StrokePanel, TheSixthStrokeReplacesTheFifth) {
    // No code is longer than five strokes, so the sixth tap overwrites the last one: ilhhh
    // followed by k becomes ilhhk, and the candidates are looked up again for the new code.
    TapStrokes("ilhhhk");
    EXPECT_EQ(Strokes(), "ilhhk");
    EXPECT_EQ(g_StrokeCount, 5);
    EXPECT_EQ(g_StrokeCandidateCount, 111);
    EXPECT_EQ(Tap(STROKE_SLOT_FIRST), 0) << "the display slots are not touchable";
}

TEST_F(StrokePanel, DeleteAndClearWithAndWithoutStrokes) {
    InputFieldSetText(u"北京");
    TapStrokes("jk");
    // Deleting works on the strokes while there are some, and only then on the text: jk, j, none,
    // and the next call takes 京 from 北京. Clearing has the same two stages, so emptying both takes
    // two calls.
    DeleteStroke();
    EXPECT_EQ(Strokes(), "j");
    EXPECT_EQ(std::u16string(InputFieldText()), u"北京") << "a stroke goes first";
    DeleteStroke();
    EXPECT_EQ(g_StrokeCount, 0);
    EXPECT_EQ(g_StrokeCandidateCount, 0);
    DeleteStroke();
    EXPECT_EQ(std::u16string(InputFieldText()), u"北");
    TapStrokes("h");
    ClearStrokeInput();
    EXPECT_EQ(std::u16string(InputFieldText()), u"北") << "clearing strokes keeps the text";
    EXPECT_EQ(g_StrokeCount, 0);
    ClearStrokeInput();
    EXPECT_EQ(std::u16string(InputFieldText()), u"");
}

TEST_F(StrokePanel, NoCandidatesDisablesEveryCellAndPageKey) {
    uint32_t count = 1;
    // Makes sure that the table really has nothing for this code, as the rest of the test depends
    // on it.
    ASSERT_EQ(StrokeLookup("kkkkk", &count), nullptr);
    TapStrokes("kkkkk");
    EXPECT_EQ(g_StrokeCandidateCount, 0);
    // The cells and both page keys come first in the control order, so this range covers them. The
    // controls from STROKE_KEY_FIRST on must stay usable, or the user could not correct the
    // strokes.
    for (int32_t c = 0; c <= STROKE_PAGE_NEXT; ++c)
        EXPECT_EQ(State(c), 3) << c;
    for (int32_t c = STROKE_KEY_FIRST; c < STROKE_PANEL_CONTROLS; ++c)
        EXPECT_NE(State(c), 3) << c;
}

TEST_F(StrokePanel, AChosenCharacterOffersThePhraseLibrarysNextCharacters) {
    UsePhraseStandIn("人\t民们口工\n车\t站辆主\n");
    TapStrokes("jk");
    ASSERT_EQ(Candidates().substr(0, 3), u"人入八");
    // Choosing a candidate appends it to the text, clears the strokes and fills the cells with the
    // characters that may follow it. A second choice can therefore be made without any new stroke.
    ASSERT_EQ(Tap(0), 628);
    EXPECT_EQ(std::u16string(InputFieldText()), u"人");
    EXPECT_EQ(g_StrokeCount, 0);
    EXPECT_EQ(Candidates(), u"民们口工");
    ASSERT_EQ(Tap(1), 628);
    EXPECT_EQ(std::u16string(InputFieldText()), u"人们");
    EXPECT_EQ(Candidates(), u"") << "们 has no next characters";
    for (int32_t c = 0; c < STROKE_PAGE_SIZE; ++c)
        EXPECT_EQ(State(c), 3);
}

TEST_F(StrokePanel, TraditionalModeAsksInSimplifiedAndOffersTraditional) {
    UsePhraseStandIn("车\t站辆主\n");
    g_NaviConfig.KeywordInputMode = 1;
    TapStrokes("hlhi");
    Choose(u'车');
    EXPECT_EQ(std::u16string(InputFieldText()), u"车") << "the text keeps what the table holds";
    // The library is asked with 车 as the stroke table holds it, since its own table has no
    // traditional key. Only the characters offered are converted: 辆 is shown as 輛.
    EXPECT_EQ(Candidates(), u"站輛主");
}

TEST_F(StrokePanel, OnTheNameSearchTheTableComesFirstAndThePhraseLibraryAfterIt) {
    UsePhraseStandIn("北\t方部\n京\t剧城\n");
    assocPath = card + "/tatotblx.pak";
    std::vector<uint8_t> bytes;
    std::string error;
    // The words and the phrase table disagree on purpose: after 北 the words give 京 and 海, the
    // library 方 and 部. What the cells show tells which source answered.
    const std::vector<AssocWord> words = {{u"北京路", 2}, {u"北京站", 1}, {u"北海公园", 1}};
    ASSERT_TRUE(AssocFileBytes({{10000, {}, 0}}, {AssocSubTableBytes(BuildAssocBlocks(words))},
                               &bytes, &error));
    std::ofstream(assocPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_EQ(AssocOpen("tatotblx.pak"), 0);
    g_AssocTableId = -1;
    ASSERT_EQ(SelectAssocSubTable(10000), 1);
    // Screen 615 is the name search, where the association table is asked before the library. The
    // panel was set up for 628, so it is set up again.
    host = 615;
    ResetPopupLayers(615);
    SetUpStrokePanel(615);
    TapStrokes("ihhjl");
    Choose(u'北');
    EXPECT_EQ(Candidates(), u"京海") << "the table's second characters";
    ASSERT_EQ(Tap(0), 615);
    EXPECT_EQ(std::u16string(InputFieldText()), u"北京");
    EXPECT_EQ(Candidates(), u"路站");
    ASSERT_EQ(Tap(0), 615);
    // 北京路 has no fourth character in the table: the library's next characters of 路.
    EXPECT_EQ(Candidates(), u"");
    InputFieldSetText(u"北");
    ResetStrokeInput();
    // With no sub-table selected, 京 after 北 gets the library's 剧城 and not the 路站 that the table
    // gave above.
    SelectAssocSubTable(-1);
    TapStrokes("khilk");
    Choose(u'京');
    EXPECT_EQ(Candidates(), u"剧城") << "no table selected: the library";
}

TEST(PhraseLibrary, ACountFromTheLibraryIsClampedToWhatWasAsked) {
    char16_t out[8] = {};
    EXPECT_EQ(Phrase2Associate(u'A', 5, out, 1), 0) << "no library";
    ClosePhraseLibrary();
    // The fixture's ordinal 1 answers twice its first argument: 130 for 'A'.
    ASSERT_EQ(port::MapLibrary("Phrase2.dll",
                               NaviBinaryDir() + "/tests/port/fixtures/port_fixture_lib.so"),
              1);
    // The library claims 130 results, but only 5 were asked for, so 5 is returned and the caller
    // does not read past its buffer. An answer of 2 lies below the limit and passes unchanged.
    EXPECT_EQ(Phrase2Associate(u'A', 5, out, 1), 5);
    EXPECT_EQ(Phrase2Associate(u'\1', 5, out, 1), 2);
    ClosePhraseLibrary();
    port::UnmapLibraries();
}

TEST(KeyPoll, FindKeyCodeIndex) {
    int16_t codes[KEY_BINDING_COUNT];
    // Bindings 0 to 59 get the codes 0x100 to 0x13B and the rest hold -1 for no key. A search for
    // -1 must therefore fail, although unused bindings contain that very value.
    for (int32_t i = 0; i < KEY_BINDING_COUNT; ++i)
        codes[i] = int16_t(i < 60 ? 0x100 + i : -1);
    codes[7] = 0x100; // a code bound twice: the first index
    LoadKeyBindings(codes);
    EXPECT_EQ(FindKeyCodeIndex(0x100), 0);
    EXPECT_EQ(FindKeyCodeIndex(0x100 + 59), 59);
    EXPECT_EQ(FindKeyCodeIndex(0x555), -1);
    EXPECT_EQ(FindKeyBinding(-1), -1) << "no key is never bound";
}

// Key 29 runs through 29, 47, 48, 49, 50 and back to 29. The window counts from the press before,
// not from the first: 500 and then 1099 ms still go on, while a gap of 1100 ms starts afresh.
// Another key in between also starts the sequence again.
TEST(MultiTap, RepeatsWithinTheWindowCycleThroughTheSequence) {
    // A virtual clock makes the gaps exact, so the limit can be tested to the millisecond.
    port::ClockUseVirtual(50000);
    struct Press {
        uint16_t key;
        uint32_t afterMs;
        uint16_t becomes;
    } presses[] = {
        {29, 0, 29},    {29, 500, 47}, {29, 1099, 48},
        {29, 100, 49},  {29, 100, 50}, {29, 100, 29}, // five entries: back to the key itself
        {29, 1100, 29},                               // the window has passed: a new press
        {29, 10, 47},   {24, 10, 24},  {29, 10, 29},  // another key between
        {31, 2000, 31}, {31, 10, 54},
    };
    for (const Press& p : presses) {
        port::ClockAdvance(p.afterMs);
        // ApplyMultiTapKey rewrites the key inside the event, so each press needs a fresh event
        // holding the original key.
        InputEvent e{0, p.key, 0, 0, 0};
        ApplyMultiTapKey(&e);
        EXPECT_EQ(e.key, p.becomes) << p.key << " +" << p.afterMs;
    }
    // Tests both edges: 24 and 31 are multi-tap keys, and their neighbours 23 and 32 are not.
    EXPECT_EQ(IsMultiTapKey(24), 1);
    EXPECT_EQ(IsMultiTapKey(31), 1);
    EXPECT_EQ(IsMultiTapKey(32), 0);
    EXPECT_EQ(IsMultiTapKey(23), 0);
    // The clock is shared, so it goes back to real time for the tests that follow.
    port::ClockUseReal();
}

} // namespace test_stroke_input
