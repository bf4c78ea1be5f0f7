// The help resource reader on the card kit's files (tools/helpkit/make_help.py --fixtures): each
// damaged header and table refused, pages and items read field by field, the limits that keep
// every read inside the file, and a picture drawn from the mapping.
#include "hmi/screens/menus/help/help_resource.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "port/win_file.h"
#include "tests/build_paths.h"
#include "tests/hmi/skin_fixture.h"

namespace test_help_resource {

constexpr int32_t kFileNotFound = 2; // the system's code of a missing file

// The kit's script runs once per process, at the first call, and later calls return the same
// folder. A failing script is reported as a failure of the test that happened to call first.
const std::string& FixtureFolder() {
    static const std::string folder = [] {
        std::string dir = "/tmp/navi-help-fixtures-" + std::to_string(::getpid());
        const std::string make =
            "'" + NaviSourceDir() + "/tools/helpkit/make_help.py' --fixtures '" + dir + "'";
        EXPECT_EQ(std::system(make.c_str()), 0);
        // atexit takes a plain function, so the lambda can capture nothing and builds the path
        // again from the process id. It could not use the static string either: the handler is
        // registered before that string is fully initialised, so the string is destroyed before
        // the handler runs.
        std::atexit([] {
            std::error_code error;
            std::filesystem::remove_all("/tmp/navi-help-fixtures-" + std::to_string(::getpid()),
                                        error);
        });
        return dir;
    }();
    return folder;
}

class HelpResourceTest : public SkinFixture {
protected:
    // Runs after a failed assertion too, so a test that stops half-way leaves no resource loaded
    // for the next one. Unloading goes first, while the base fixture still stands.
    void TearDown() override {
        UnloadHelpResource();
        SkinFixture::TearDown();
    }
    // The fixture as the card's NaviHelp.dll, loaded: LoadHelpResource's result.
    int32_t Load(const std::string& fixture) {
        std::error_code error;
        // Overwriting lets one test load several fixtures in turn under the one name the reader
        // knows.
        std::filesystem::copy_file(FixtureFolder() + "/" + fixture + ".dll",
                                   ResPath("NaviHelp.dll"),
                                   std::filesystem::copy_options::overwrite_existing, error);
        EXPECT_FALSE(error) << fixture << ": " << error.message();
        return LoadHelpResource();
    }
    // The count and the control array start clean, so what a test finds in them comes from this
    // load. The items and bg are not cleared here.
    int32_t LoadPage(uint16_t id) {
        list = {0, g_ControlArray};
        ClearControlArray();
        return LoadHelpPage(id, &list, items, &bg);
    }
    ControlList list{0, g_ControlArray};
    HelpItem items[HELP_ITEM_LIMIT] = {};
    HelpBackground bg{};
};

// A fixture's name without its extension, and the code LoadHelpResource must return for it: 0 is
// HELP_OK, 3 a refused file.
struct LoadCase {
    const char* fixture;
    int32_t result;
};

class HelpLoadTest : public HelpResourceTest, public ::testing::WithParamInterface<LoadCase> {};

// Every header failure and every table that does not fit in the file refuses the file with 3,
// and nothing stays loaded.
TEST_P(HelpLoadTest, HeaderAndTablesAreCheckedAgainstTheFile) {
    const LoadCase& c = GetParam();
    EXPECT_EQ(Load(c.fixture), c.result);
    EXPECT_EQ(HelpResourceLoaded(), c.result == HELP_OK ? 1 : 0);
    // FindHelpPage answers a position in the page table, not a flag: page id 0 stands first in
    // each fixture that loads, hence 0, and -1 means there is nothing to find. A new fixture that
    // loads must keep page 0 first.
    EXPECT_EQ(FindHelpPage(0), c.result == HELP_OK ? 0 : -1);
}

// The last five load with 0 because what is special in them lies behind tables that do fit; it
// shows only when a page, text or picture is read, as the tests further down do. The fixture's
// name becomes the test's name, so it has to be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, HelpLoadTest,
    ::testing::Values(LoadCase{"good", 0}, LoadCase{"size_short", 3}, LoadCase{"size_long", 3},
                      LoadCase{"bad_magic", 3}, LoadCase{"no_pages", 3},
                      LoadCase{"pages_at_past_file", 3}, LoadCase{"items_at_past_file", 3},
                      LoadCase{"texts_at_past_file", 3}, LoadCase{"pictures_at_past_file", 3},
                      LoadCase{"one_byte", 3}, LoadCase{"pages_past_file", 3},
                      LoadCase{"items_past_file", 3}, LoadCase{"texts_past_file", 3},
                      LoadCase{"pictures_past_file", 3}, LoadCase{"page_150_items", 0},
                      LoadCase{"items_past_table", 0}, LoadCase{"text_unterminated", 0},
                      LoadCase{"picture_past_file", 0}, LoadCase{"states_and_marks", 0}),
    [](const ::testing::TestParamInfo<LoadCase>& info) { return std::string(info.param.fixture); });

TEST_F(HelpResourceTest, AMissingFileIsNoneAndFailsWithTheSystemCode) {
    EXPECT_EQ(HelpResourceExists(), 0);
    // A missing file gives the system's own code, here 2, and not the 3 of a refused one, so a
    // caller can tell the two apart.
    EXPECT_EQ(LoadHelpResource(), kFileNotFound);
    EXPECT_NE(LoadHelpResource(), 0) << "the tools menu takes 0 for success";
    ASSERT_EQ(Load("good"), HELP_OK);
    EXPECT_EQ(HelpResourceExists(), 1);
    // A caller that asks first must therefore load afterwards, never the other way round.
    EXPECT_EQ(HelpResourceLoaded(), 0) << "asking whether it exists unloads it";
    // A folder of that name is no file.
    std::filesystem::remove(ResPath("NaviHelp.dll"));
    std::filesystem::create_directory(ResPath("NaviHelp.dll"));
    EXPECT_EQ(HelpResourceExists(), 0);
}

TEST_F(HelpResourceTest, APageIsReadFieldByField) {
    ASSERT_EQ(Load("good"), HELP_OK);
    // The argument is the page's id and the result its position: id 7 is the second page, so 1.
    EXPECT_EQ(FindHelpPage(7), 1);
    EXPECT_EQ(FindHelpPage(3), -1);
    // An id without a page counts as a bad file, while a null list on the next line gives
    // HELP_NOT_LOADED although the resource is loaded.
    EXPECT_EQ(LoadPage(3), HELP_BAD_FILE);
    EXPECT_EQ(LoadHelpPage(0, nullptr, items, &bg), HELP_NOT_LOADED);
    ASSERT_EQ(LoadPage(0), HELP_OK);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(bg.picture, 0);
    EXPECT_EQ(bg.width, 4);
    EXPECT_EQ(bg.height, 3);
    // The picture button: state code 1 is the focused look; picture 99 is none.
    const ControlRecord& c0 = g_ControlArray[0];
    EXPECT_EQ(c0.left, 10);
    EXPECT_EQ(c0.top, 10);
    EXPECT_EQ(c0.right, 99);
    EXPECT_EQ(c0.bottom, 59);
    EXPECT_EQ(c0.enabled, 1);
    EXPECT_EQ(c0.state, 2);
    EXPECT_EQ(items[0].id, 1);
    EXPECT_EQ(items[0].kind, HELP_PICTURE_BUTTON);
    EXPECT_EQ(items[0].action, 2);
    EXPECT_EQ(items[0].argument, 7);
    EXPECT_EQ(items[0].picture[0], 0);
    EXPECT_EQ(items[0].picture[1], 1);
    EXPECT_EQ(items[0].picture[2], 0);
    // A picture index past the table is turned into -1 at load, so the drawing code needs to test
    // for a negative index only.
    EXPECT_EQ(items[0].picture[3], -1);
    // This is an item's id, not its position: 5 is the id of the description panel, which stands
    // at items[2].
    EXPECT_EQ(items[0].linkedId, 5);
    EXPECT_EQ(items[0].focusMark, 1);
    // The text button: state code 3 is the pressed look.
    EXPECT_EQ(g_ControlArray[1].state, 1);
    EXPECT_EQ(items[1].kind, HELP_TEXT_BUTTON);
    EXPECT_EQ(items[1].action, 1);
    EXPECT_EQ(items[1].textIndex, 0);
    EXPECT_EQ(items[1].textColour, 0x123456u);
    EXPECT_EQ(items[1].fontCode, 10);
    EXPECT_EQ(items[1].alignment, 2);
    // The description panel takes no tap.
    EXPECT_EQ(g_ControlArray[2].enabled, 0);
    EXPECT_EQ(g_ControlArray[2].state, 3);
    EXPECT_EQ(items[2].id, 5);
    EXPECT_EQ(items[2].picture[0], 1);
    // The last valid text: the checks below find text 2 and no text 3.
    EXPECT_EQ(items[2].textIndex, 2);
    EXPECT_EQ(items[2].textColour, 0xABCDEFu);
    EXPECT_EQ(items[2].boxX, 8);
    EXPECT_EQ(items[2].boxY, 9);
    EXPECT_EQ(items[2].boxWidth, 200);
    EXPECT_EQ(items[2].boxHeight, 100);
    EXPECT_EQ(items[2].fontCode, 8);
    // Texts and pictures at and past their counts.
    char16_t text[HELP_TEXT_UNITS + 1];
    // The result counts units without the terminator, so three characters give 3.
    EXPECT_EQ(CopyHelpText(0, text), 3);
    EXPECT_EQ(std::u16string(text), u"第一段");
    EXPECT_NE(GetHelpText(2), nullptr);
    EXPECT_EQ(GetHelpText(3), nullptr);
    // A failed copy still writes an empty string, so a caller that ignores the -1 shows nothing
    // instead of stale text.
    EXPECT_EQ(CopyHelpText(3, text), -1);
    EXPECT_EQ(text[0], 0);
    // 77 is a marker: a found picture must overwrite all three values, and a missing one must
    // leave them untouched, as the checks after the second call show.
    uint16_t w = 77, h = 77;
    uint32_t size = 77;
    EXPECT_NE(GetHelpPicture(1, &w, &h, &size), nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    EXPECT_GT(size, 0u);
    w = h = 77;
    size = 77;
    EXPECT_EQ(GetHelpPicture(2, &w, &h, &size), nullptr);
    EXPECT_EQ(w, 77);
    EXPECT_EQ(h, 77);
    EXPECT_EQ(size, 77u);
    // Unloaded, nothing is addressed.
    UnloadHelpResource();
    EXPECT_EQ(GetHelpPicture(0, &w, &h, &size), nullptr);
    EXPECT_EQ(GetHelpText(0), nullptr);
    // Without a resource the answer is HELP_NOT_LOADED, unlike the HELP_BAD_FILE given above for
    // an unknown page of a loaded one.
    EXPECT_EQ(LoadPage(0), HELP_NOT_LOADED);
    UnloadHelpResource(); // twice is harmless
}

TEST_F(HelpResourceTest, APageGivesAtMostTheScreensHundredItems) {
    ASSERT_EQ(Load("page_150_items"), HELP_OK);
    ASSERT_EQ(LoadPage(0), HELP_OK);
    // The page names 150 items and the load still succeeds; the first hundred are kept in file
    // order, so the last slot, 99, holds id 99. Writing more would run past the items array.
    EXPECT_EQ(list.count, HELP_ITEM_LIMIT);
    EXPECT_EQ(items[99].id, 99);
    EXPECT_EQ(bg.picture, -1) << "a background index past the pictures is none";
}

TEST_F(HelpResourceTest, AnItemTableThatEndsCutsThePage) {
    ASSERT_EQ(Load("items_past_table"), HELP_OK);
    // A table that runs out shortens the page instead of refusing it, so users of the page must go
    // by list.count and not by the number the file names.
    ASSERT_EQ(LoadPage(7), HELP_OK);
    EXPECT_EQ(list.count, 1) << "page 7 names five items but only the last record exists";
    EXPECT_EQ(items[0].id, 3);
}

TEST_F(HelpResourceTest, ATextIsReadWithinItsUnits) {
    ASSERT_EQ(Load("text_unterminated"), HELP_OK);
    char16_t text[HELP_TEXT_UNITS + 1];
    // Set to a nonzero value so that the 0 checked at the end can only come from CopyHelpText. The
    // text fills all its units, and the terminator goes into the extra one, which the result does
    // not count.
    text[HELP_TEXT_UNITS] = 1;
    EXPECT_EQ(CopyHelpText(0, text), int32_t(HELP_TEXT_UNITS));
    EXPECT_EQ(text[HELP_TEXT_UNITS - 1], u'字');
    EXPECT_EQ(text[HELP_TEXT_UNITS], 0);
}

TEST_F(HelpResourceTest, PictureDataPastTheFileIsAbsent) {
    ASSERT_EQ(Load("picture_past_file"), HELP_OK);
    uint16_t w = 0, h = 0;
    uint32_t size = 0;
    EXPECT_NE(GetHelpPicture(0, &w, &h, &size), nullptr);
    // Picture 1 has a table entry, but its data does not fit in the file. Only this picture is
    // refused: the file loads and picture 0 stays usable.
    EXPECT_EQ(GetHelpPicture(1, &w, &h, &size), nullptr);
    // Drawing reports the absent picture with 1, where a drawn one gives 0.
    EXPECT_EQ(DrawHelpPicture(0, 0, 0, 0, 1, 0, 2), 1);
}

TEST_F(HelpResourceTest, StateCodesFocusMarksAndNoBackground) {
    ASSERT_EQ(Load("states_and_marks"), HELP_OK);
    ASSERT_EQ(LoadPage(0), HELP_OK);
    // Five items for the state codes, then six for the focus marks, which is why the second loop
    // starts at item 5.
    ASSERT_EQ(list.count, 11);
    // File codes 0, 1, 2, 3, 5: normal, focused, disabled, pressed, as it is.
    const uint8_t states[5] = {0, 2, 3, 1, 5};
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(g_ControlArray[i].state, states[i]) << "code of item " << i;
    const uint8_t marks[6] = {0, 1, 2, 0, 0, 0};
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(items[5 + i].focusMark, marks[i]) << "mark " << i;
    EXPECT_EQ(bg.picture, -1);
    EXPECT_EQ(bg.width, 0);
    EXPECT_EQ(bg.height, 0);
}

TEST_F(HelpResourceTest, APictureIsDrawnFromTheMapping) {
    ASSERT_EQ(Load("good"), HELP_OK);
    // A black screen first, so that each red pixel below comes from the picture.
    Fill(0x0000);
    // Picture 0 of the good file: 4 x 3 opaque red.
    EXPECT_EQ(DrawHelpPicture(5, 6, 0, 0, 0, 0, 2), 0);
    // Drawn at (5, 6), 4 x 3 pixels cover columns 5 to 8 and rows 6 to 8. The first two checks are
    // opposite corners, the last two the first pixels outside on the right and below. 0xF800 is
    // full red in 16-bit 5-6-5 colour.
    EXPECT_EQ(Px(5, 6), 0xF800);
    EXPECT_EQ(Px(8, 8), 0xF800);
    EXPECT_EQ(Px(9, 8), 0x0000);
    EXPECT_EQ(Px(5, 9), 0x0000);
}

TEST(HelpFontStyleTest, FontCodesMapToStyles) {
    // The two arrays are read in pairs and must stay equally long. Codes 0, 9 and 255 have no
    // style of their own and fall back to 3.
    const int32_t codes[] = {6, 7, 8, 10, 12, 13, 0, 9, 255};
    const int16_t styles[] = {8, 7, 6, 5, 1, 2, 3, 3, 3};
    for (size_t i = 0; i < std::size(codes); ++i)
        EXPECT_EQ(HelpFontStyle(codes[i]), styles[i]) << codes[i];
}

} // namespace test_help_resource
