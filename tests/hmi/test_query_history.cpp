// The search screens' query history: adding swaps, choosing rotates, each screen and keyword
// kind keeps its own list, and every change reaches QueryHistory.pxd, which a start reads back
// (an entry a file filled to all 21 units shows its first 20).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/mainsettings.h"
#include "hmi/input_field.h"
#include "hmi/query_history.h"
#include "params/blockfiles.h"
#include "tests/params/params_fixture.h"
#include "tools/paramkit/paramkit.h"

namespace test_query_history {

constexpr int32_t kLetters = 0, kHandwriting = 3;

class QueryHistoryTest : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        ClearQueryHistory();
        InputFieldInit(INPUT_FIELD_LIMIT, nullptr);
        Method(kLetters);
    }
    static void Method(int32_t method) { g_MainSettings->InputMethod = uint8_t(method); }
    static int32_t Add(const std::u16string& text, int32_t slot = 0) {
        InputFieldSetText(text.c_str());
        return AddQueryHistory(slot);
    }
    // The list of the screen for the current method, as the pop-up shows it.
    static std::vector<std::u16string> List(int32_t screen = 615) {
        std::vector<std::u16string> out;
        const int32_t n = CountQueryHistory(screen, 0);
        for (int32_t i = 0; i < n; ++i)
            out.push_back(GetHistoryEntry(i));
        return out;
    }
    using Words = std::vector<std::u16string>;
};

TEST_F(QueryHistoryTest, AddingSwapsAndChoosingRotates) {
    struct Step {
        char op; // 'a' add the text, 'c' choose entry `at` from the pop-up
        std::u16string text;
        int32_t at;
        Words after;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"three keywords, newest first",
         {{'a', u"CC", 0, {u"CC"}},
          {'a', u"BB", 0, {u"BB", u"CC"}},
          {'a', u"AA", 0, {u"AA", u"BB", u"CC"}}}},
        // a, b, c: adding c swaps it with a; choosing it instead moves a and b down.
        {"adding an older keyword swaps it with the newest",
         {{'a', u"CC", 0, {}},
          {'a', u"BB", 0, {}},
          {'a', u"AA", 0, {}},
          {'a', u"CC", 0, {u"CC", u"BB", u"AA"}}}},
        {"choosing an older keyword rotates it to the front",
         {{'a', u"CC", 0, {}},
          {'a', u"BB", 0, {}},
          {'a', u"AA", 0, {}},
          {'c', u"", 2, {u"CC", u"AA", u"BB"}}}},
        {"the newest added again changes nothing",
         {{'a', u"AA", 0, {}}, {'a', u"BB", 0, {}}, {'a', u"BB", 0, {u"BB", u"AA"}}}},
        {"a sixth keyword drops the oldest",
         {{'a', u"K1", 0, {}},
          {'a', u"K2", 0, {}},
          {'a', u"K3", 0, {}},
          {'a', u"K4", 0, {}},
          {'a', u"K5", 0, {}},
          {'a', u"K6", 0, {u"K6", u"K5", u"K4", u"K3", u"K2"}}}},
        {"choosing the front entry or past the list moves nothing",
         {{'a', u"AA", 0, {}},
          {'a', u"BB", 0, {}},
          {'c', u"", 0, {u"BB", u"AA"}},
          {'c', u"", 4, {u"BB", u"AA"}}}},
    };
    for (const Case& c : cases) {
        ClearQueryHistory();
        for (const Step& s : c.steps) {
            if (s.op == 'a') {
                EXPECT_EQ(Add(s.text), 0) << c.name;
            } else {
                CountQueryHistory(615, 0);
                MoveHistoryEntryToFront(s.at);
            }
            if (!s.after.empty()) {
                EXPECT_EQ(List(), s.after) << c.name;
            }
        }
    }
}

TEST_F(QueryHistoryTest, ShortTextsAndUnknownSlotsAddNothing) {
    ASSERT_EQ(Add(u"AB"), 0);
    const std::vector<uint8_t> file = ReadFile(ParamsFile("QueryHistory.pxd"));
    ASSERT_FALSE(file.empty()) << "every change is saved";
    for (const auto& [text, slot] : std::vector<std::pair<std::u16string, int32_t>>{
             {u"", 0}, {u"X", 0}, {u"北", 0}, {u"CD", 12}, {u"CD", -1}})
        EXPECT_EQ(Add(text, slot), -1);
    EXPECT_EQ(List(), Words{u"AB"});
    EXPECT_EQ(ReadFile(ParamsFile("QueryHistory.pxd")), file);
}

TEST_F(QueryHistoryTest, ScreensAndKeywordKindsKeepTheirOwnLists) {
    Add(u"WDS");   // letters on 615
    Add(u"QX", 1); // letters on the crossroad screen (619)
    Method(kHandwriting);
    Add(u"北京"); // written on 615
    EXPECT_EQ(List(), Words{u"北京"}) << "handwriting shows the other kind's list";
    Method(kLetters);
    EXPECT_EQ(List(), Words{u"WDS"});
    EXPECT_EQ(List(619), Words{u"QX"});
    EXPECT_EQ(CountQueryHistory(614, 0), 0) << "a screen without a list";
    EXPECT_EQ(GetHistoryEntry(0), nullptr);
    EXPECT_EQ(MoveHistoryEntryToFront(1), -1);
    const std::pair<int32_t, int32_t> slots[] = {{615, 0}, {619, 1}, {626, 2},  {616, 3},  {621, 4},
                                                 {620, 5}, {622, 6}, {614, -1}, {664, -1}, {0, -1}};
    for (const auto& [screen, slot] : slots)
        EXPECT_EQ(GetHistorySlot(screen), slot) << screen;
}

TEST_F(QueryHistoryTest, AStartReadsTheFileAndCutsAnEntryWithoutItsEnd) {
    // A block written elsewhere: slot 0, kind 1 holds a 21-unit entry, then "AB".
    std::vector<uint8_t> block(QUERY_HISTORY_SIZE, 0);
    const size_t list = (0 * 2 + 1) * 210;
    for (size_t i = 0; i < 21; ++i)
        block[list + 2 * i] = uint8_t('A' + i);
    block[list + 42] = 'A';
    block[list + 44] = 'B';
    WriteFile(ParamsFile("QueryHistory.pxd"),
              paramkit::BlockFile("Peltrino QHParams", block, QUERY_HISTORY_SIZE));
    LoadQueryHistoryAtStart();
    const std::u16string twenty = u"ABCDEFGHIJKLMNOPQRST";
    EXPECT_EQ(List(), (Words{twenty, u"AB"}));
    // The cut entry is the keyword itself: typing it again finds it at the front.
    Add(twenty);
    EXPECT_EQ(List(), (Words{twenty, u"AB"}));
    // What was saved reads back the same on the next start.
    Add(u"XY");
    ClearQueryHistory();
    LoadQueryHistoryAtStart();
    EXPECT_EQ(List(), (Words{u"XY", twenty, u"AB"}));
    CloseQueryHistoryAtExit();
    EXPECT_EQ(CountHistoryEntries(), 0) << "no list after the file was let go";
}

} // namespace test_query_history
