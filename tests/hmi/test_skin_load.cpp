/*
 * Checks how the main resource file becomes the loaded skin: which result each kind of damage
 * gives, which entry wins, how the tables are copied and how the screen's shape picks a variant.
 * The files are assembled from entries of a variant, a number and bytes, where number 0 is the
 * base entry with the layout. Loading fills global tables that GetSkinPicture reads back, and it
 * can leave the resource file open, so the tests close it before writing the next one. The last
 * test needs no file and checks the skin map itself for overlaps and overruns.
 */
#include <gtest/gtest.h>

#include "hmi/controls.h"
#include "platform/osadapt.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "port/win_display.h"
#include "skin_fixture.h"

namespace test_skin_load {

// The layout is zero except for the background's picture number, which serves as a label: reading
// the background back tells which entry was loaded.
std::vector<uint8_t> Layout(uint32_t backgroundPicture) {
    std::vector<uint8_t> layout(SKIN_LAYOUT_BYTES, 0);
    PutSkinPicture(layout.data(), SKIN_SCREEN_BACKGROUND, 0, {backgroundPicture, 0, 0, 1, 1});
    return layout;
}

std::vector<uint8_t> Resource(const std::vector<KitSkinEntry>& entries) {
    MainResourceImage image;
    BeginMainResource(&image);
    FinishMainResource(&image, entries);
    return image.bytes;
}

// Content for the numbered entry that LoadSkin demands next to the base entry. The tests only need
// the entry to exist.
const std::vector<uint8_t> kTail(8, 0);

TEST_F(SkinFixture, LoadSkinResults) {
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int32_t expected;
        bool staysOpen;
    };
    // The smallest skin that loads: a base entry and a numbered entry of the same variant. The
    // damaged files below are copies of it with one field patched, so each result has a single
    // cause.
    std::vector<uint8_t> good = Resource({{1, 0, Layout(11)}, {1, 1, kTail}});
    std::vector<uint8_t> badMagic = good;
    PutU32(badMagic, 44, 0x12345678);
    std::vector<uint8_t> badBitmapFlag = good;
    PutU32(badBitmapFlag, 120, 2);
    std::vector<uint8_t> badSectionFlag = good;
    PutU32(badSectionFlag, 104, 7);
    std::vector<uint8_t> hugeCount = good;
    PutU32(hugeCount, 84, 0x7FFFFFFF); // the scan ends where the file ends
    // staysOpen differs between the failures: a bad magic or a missing entry closes the file
    // again, while a bad packing flag is reported with the file still open. The 40 byte header
    // ends before the magic at offset 44, so it counts as a bad magic.
    const Case cases[] = {
        {"good", good, SKIN_LOADED, true},
        {"bad magic", badMagic, SKIN_BAD_MAGIC, false},
        {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 40), SKIN_BAD_MAGIC,
         false},
        {"no numbered entry", Resource({{1, 0, Layout(11)}}), SKIN_NO_NUMBERED_ENTRY, false},
        {"no base entry", Resource({{1, 1, kTail}}), SKIN_NO_BASE_ENTRY, false},
        {"other variant only", Resource({{2, 0, Layout(11)}, {2, 1, kTail}}), SKIN_NO_BASE_ENTRY,
         false},
        {"bitmap packing flag", badBitmapFlag, SKIN_BAD_PACKING_FLAG, true},
        {"section packing flag", badSectionFlag, SKIN_BAD_PACKING_FLAG, true},
        {"entry count beyond the file", hugeCount, SKIN_LOADED, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Some rows leave the resource file open. Without this close, the check of
        // g_MainResourceFile could see the file of the row before.
        CloseResourceFiles();
        Write("PeltrinoNaviMain.dll", c.file);
        EXPECT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), c.expected);
        EXPECT_EQ(g_MainResourceFile != nullptr, c.staysOpen);
    }
    CloseResourceFiles();
    EXPECT_EQ(LoadSkin("\\Storage Card\\Nowhere", 1, SKIN_VARIANT_LANDSCAPE), SKIN_NO_FILE);
}

TEST_F(SkinFixture, LaterBaseEntryOfAVariantWins) {
    Write("PeltrinoNaviMain.dll",
          Resource({{1, 0, Layout(11)}, {2, 0, Layout(22)}, {1, 1, kTail}, {1, 0, Layout(33)}}));
    ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
    SkinPicture p;
    GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &p);
    // Variant 1 has two base entries, 11 and 33, and the later one counts even though it stands
    // after the numbered entry. The 22 belongs to variant 2 and must not be taken.
    EXPECT_EQ(p.picture, 33u);
}

// Heading and scale faces are stored normal, pressed, focused and kept normal, focused, pressed.
TEST_F(SkinFixture, TablesAreCopiedFromTheLayout) {
    std::vector<uint8_t> layout(SKIN_LAYOUT_BYTES, 0);
    for (int i = 0; i < 108; ++i)
        PutSkinPicture(layout.data(), SKIN_HEADING_BUTTONS, i, {uint32_t(1000 + i), 0, 0, 1, 1});
    for (int i = 0; i < 180; ++i)
        PutSkinPicture(layout.data(), SKIN_DIRECTION_ARROWS, i, {uint32_t(5000 + i), 0, 0, 1, 1});
    PutSkinPicture(layout.data(), SKIN_PANEL_GLYPHS_B, 9, {77, 0, 0, 12, 18});
    PutSkinPicture(layout.data(), SKIN_SHAPED_BUTTON, 0, {4242, 0, 0, 1, 1});
    Write("PeltrinoNaviMain.dll", Resource({{1, 0, layout}, {1, 1, kTail}}));
    MakeScreen(80, 48);
    LoadResourceFiles();
    // Button 2 is stored at places 6 to 8 as normal 1006, pressed 1007 and focused 1008. In the
    // kept order, normal, focused, pressed, the last two change places, so index 1 is 1008 and
    // index 2 is 1007. The direction arrows are copied straight.
    EXPECT_EQ(g_HeadingButtonBitmaps[2][0], 1006u);
    EXPECT_EQ(g_HeadingButtonBitmaps[2][1], 1008u);
    EXPECT_EQ(g_HeadingButtonBitmaps[2][2], 1007u);
    EXPECT_EQ(g_DirectionArrowBitmaps[179], 5179u);
    EXPECT_EQ(g_PanelGlyphsB[9].picture, 77u);
    EXPECT_EQ(g_PanelGlyphsB[9].width, 12u);
    EXPECT_EQ(g_PanelGlyphsB[9].height, 18u);
    EXPECT_EQ(g_ShapedButtonPicture, 4242u);
}

// Portrait first on a screen that is not wider than high; landscape first otherwise; the
// other orientation when the first has no skin.
TEST_F(SkinFixture, OrientationChoosesTheSkin) {
    Write("PeltrinoNaviMain.dll",
          Resource({{1, 0, Layout(11)}, {1, 1, kTail}, {2, 0, Layout(22)}, {2, 1, kTail}}));
    struct Case {
        int32_t w, h;
        uint32_t expected;
    } cases[] = {{80, 48, 11}, {48, 80, 22}, {48, 48, 22}};
    // Picture 11 marks the landscape skin and 22 the portrait one. The square 48 by 48 screen gets
    // 22, as it is not wider than high.
    for (const Case& c : cases) {
        CloseResourceFiles();
        MakeScreen(c.w, c.h);
        LoadResourceFiles();
        SkinPicture p;
        GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &p);
        EXPECT_EQ(p.picture, c.expected) << c.w << "x" << c.h;
    }
    CloseResourceFiles();
    // Now only the landscape skin exists. The portrait screen must fall back to it, and without a
    // message, since finding the second choice is no failure.
    Write("PeltrinoNaviMain.dll", Resource({{1, 0, Layout(11)}, {1, 1, kTail}}));
    MakeScreen(48, 80);
    LoadResourceFiles();
    SkinPicture p;
    GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &p);
    EXPECT_EQ(p.picture, 11u);
    EXPECT_TRUE(port::MessageBoxLog().empty());
}

TEST_F(SkinFixture, NoSkinAtAllIsReported) {
    LoadResourceFiles(); // no file on the card
    std::vector<port::MessageBoxRecord> boxes = port::MessageBoxLog();
    // Both orientations are without a skin, but the user is told only once.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "System Initialization failed!");
}

// Two places of the map never share a byte, and every place fits its table.
TEST(SkinMapTest, PlacesAreDisjointAndInside) {
    for (int a = 0; a < SKIN_ELEMENT_COUNT; ++a) {
        const SkinElement& e = g_SkinMap[a];
        EXPECT_EQ(FindSkinElement(e.name), a);
        // Places in the layout are byte offsets, so an item there takes SKIN_PICTURE_BYTES. In the
        // point and list area tables a place is an index, and an item takes one.
        uint32_t size = e.kind == SKIN_IN_LAYOUT ? SKIN_PICTURE_BYTES : 1;
        uint32_t limit = e.kind == SKIN_IN_LAYOUT   ? SKIN_LAYOUT_BYTES
                         : e.kind == SKIN_IN_POINTS ? uint32_t(SKIN_POINTS_LIMIT)
                                                    : uint32_t(SKIN_LIST_AREAS_LIMIT);
        EXPECT_LE(e.place + e.count * size, limit) << e.name;
        for (int b = a + 1; b < SKIN_ELEMENT_COUNT; ++b) {
            const SkinElement& f = g_SkinMap[b];
            // Places of different kinds index different tables, so equal numbers there are no
            // overlap.
            if (f.kind != e.kind) continue;
            // The ranges are half open: one element may begin exactly where another ends.
            bool apart = e.place + e.count * size <= f.place || f.place + f.count * size <= e.place;
            EXPECT_TRUE(apart) << e.name << " overlaps " << f.name;
        }
    }
    EXPECT_EQ(FindSkinElement("SKIN_NO_SUCH_THING"), -1);
    SkinPicture p;
    EXPECT_EQ(GetSkinPicture(SKIN_MSGBOX_OK, 4, &p), 0);
    EXPECT_EQ(GetSkinPicture(SKIN_TITLE_TEXT, 0, &p), 0);
}

} // namespace test_skin_load
