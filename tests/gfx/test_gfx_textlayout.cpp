/*
 * Checks how text is measured, cut, aligned, broken into lines and converted before it is drawn.
 * The measuring and cutting tests work on plain buffers; the drawing tests load a small built-in
 * font and find the result by counting or locating white pixels. Widths are counted in units of
 * half the text height: a character up to U+00FF takes one unit, a higher one two. Screen size and
 * map text options come in through the global g_TextLayoutLinks, the script option through
 * g_MainSettings, so tests that set them must put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/config.h"
#include "core/mainsettings.h"
#include "gfx_fixture.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_textlayout.h"
#include "tools/fontkit/fontkit.h"

namespace test_gfx_textlayout {

// Built-in font whose 'A' is a full 8 x 16 block, U+56FD a bar on row 3 and its traditional
// form U+570B a bar on row 10.
void WriteFont(const std::string& path) {
    KitBuiltinFont f;
    KitBuiltinInit(&f);
    uint8_t a[16];
    std::memset(a, 0xFF, sizeof a);
    KitBuiltinSetAscii(&f, 2, 'A', a);
    uint8_t bar[32] = {};
    // A 16-pixel row takes two bytes, so bytes 6 and 7 are row 3, and bytes 20 and 21 further down
    // are row 10. The row on which ink appears thus tells which of the two characters was drawn.
    bar[6] = bar[7] = 0xFF;
    KitBuiltinSetCjk(&f, 2, 0x56FD, bar);
    std::memset(bar, 0, sizeof bar);
    bar[20] = bar[21] = 0xFF;
    KitBuiltinSetCjk(&f, 2, 0x570B, bar);
    // A failed ASSERT leaves only this function, not the calling SetUp; the load check there then
    // reports the missing file.
    ASSERT_EQ(KitWriteBuiltinFont(path.c_str(), f), 0);
}

// Fixture with a 200 x 120 surface and only the small built-in font loaded, so the larger sizes
// are drawn from 16-pixel glyphs too.
class TextLayout : public GfxFixture {
protected:
    void SetUp() override {
        MakeContext(200, 120);
        WriteFont(dir.Host("ZEBFONT.BIN"));
        ASSERT_EQ(LoadBuiltinFonts(dir.File("ZEBFONT.BIN").c_str()), 0);
        Clear(0);
    }
    void TearDown() override {
        GfxReleaseFonts();
        g_TextLayoutLinks = {nullptr, nullptr, nullptr, nullptr};
        // A test may have pointed this at a local variable of its own, which is gone by now; a
        // later test must not read through it.
        g_MainSettings = nullptr;
        GfxFixture::TearDown();
    }
    // Leftmost and topmost white pixel, or -1.
    void InkOrigin(int32_t* x, int32_t* y) {
        *x = *y = -1;
        // The two scans are independent: y is the first row with a white pixel, x the first column
        // with one, and they may come from different pixels. Each outer loop ends as soon as its
        // value is set, and both stay -1 on a blank surface.
        for (int32_t row = 0; row < 120 && *y < 0; ++row) {
            for (int32_t col = 0; col < 200; ++col) {
                if (Px(col, row) == 0xFFFF) {
                    *y = row;
                    break;
                }
            }
        }
        for (int32_t col = 0; col < 200 && *x < 0; ++col) {
            for (int32_t row = 0; row < 120; ++row) {
                if (Px(col, row) == 0xFFFF) {
                    *x = col;
                    break;
                }
            }
        }
    }
    TempDir dir;
};

TEST(TextMeasure, FontSizeToPixelsByScreen) {
    struct Case {
        int16_t w, h;
        int32_t s, p;
    } cases[] = {
        {800, 480, 0, 20},       {800, 480, 1, 24},  {800, 480, 2, 28}, {800, 480, 2048, 28},
        {800, 480, 3 << 10, 16}, {800, 480, 20, 28}, {240, 320, 0, 10}, {240, 320, 10, 30},
        {640, 480, 10, 56},      {400, 480, 10, 60}, {400, 480, 9, 28}, {480, 640, 1, 24},
    };
    for (const Case& c : cases) {
        // The links take pointers to the screen size, so each case needs variables of its own.
        // They go out of scope with the loop body, which is why the links are cleared after the
        // loop.
        int16_t w = c.w, h = c.h;
        g_TextLayoutLinks.screenWidth = &w;
        g_TextLayoutLinks.screenHeight = &h;
        EXPECT_EQ(FontSizeToPixels(c.s), c.p) << c.w << "x" << c.h << " s=" << c.s;
    }
    g_TextLayoutLinks = {nullptr, nullptr, nullptr, nullptr};
}

// Size 1 is 24 pixels high, so a unit is 12 wide and 100 pixels take 8 units. Negative and too
// narrow widths give 0, not a negative count.
TEST(TextMeasure, UnitsFitsAndExtents) {
    EXPECT_EQ(TextUnits(nullptr), 0);
    EXPECT_EQ(TextUnits(u""), 0);
    EXPECT_EQ(TextUnits(u"ab\u00FF"), 3);
    EXPECT_EQ(TextUnits(u"a\u0100\u4E2D"), 5);
    struct Fit {
        int32_t width;
        int16_t s, units;
    } fits[] = {{100, 1, 8}, {3, 1, 0},   {0, 1, 0},   {-50, 1, 0}, {4, 0, 0},
                {24, 0, 2},  {-5, -5, 0}, {104, -5, 0}}; // size -5 has no pixels: nothing fits, no
                                                         // division by zero
    for (const Fit& f : fits)
        EXPECT_EQ(TextCharsThatFit(f.width, f.s), f.units) << f.width;
    EXPECT_EQ(TextCharsThatFitStyle(100, 1), 8);  // style 1: h 24
    EXPECT_EQ(TextCharsThatFitStyle(100, 6), 12); // style 6: h 16
    EXPECT_EQ(TextLinesThatFit(60, 1), 2);
    // Text of style 1 is 24 high, yet 25 pixels hold no line: a line needs more room than its bare
    // height.
    EXPECT_EQ(TextLinesThatFit(25, 1), 0);
    EXPECT_EQ(TextLinesThatFit(0, 1), 0);
    uint16_t w = 0, h = 0;
    // Two letters and one CJK character make 4 units, 4 * 12 = 48 wide. In GBK each byte is one
    // unit, so the same text in style 0 measures 4 * 10 = 40.
    EXPECT_EQ(TextExtent(1, u"ab\u4E2D", &w, &h), 1);
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 24);
    EXPECT_EQ(TextExtentGbk(0, "ab\xD6\xD0", &w, &h), 1);
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 20);
}

// The result points at the first character not copied, ready for the next line. A null result
// means that nothing is left, but also comes back for zero units or a null argument, so a caller
// can't tell these apart.
TEST(TextCut, CopyTextThatFits) {
    char16_t out[32];
    const char16_t* text = u"ab\u4E2D\u6587c";
    EXPECT_EQ(CopyTextThatFits(text, out, 3), text + 2); // the CJK character needs two
    EXPECT_EQ(std::u16string(out), u"ab");
    EXPECT_EQ(CopyTextThatFits(text, out, 4), text + 3);
    EXPECT_EQ(std::u16string(out), u"ab\u4E2D");
    EXPECT_EQ(CopyTextThatFits(text, out, 7), nullptr);
    EXPECT_EQ(std::u16string(out), text);
    EXPECT_EQ(CopyTextThatFits(text, out, 0), nullptr);
    EXPECT_EQ(CopyTextThatFits(nullptr, out, 5), nullptr);
    EXPECT_EQ(CopyTextThatFits(text, nullptr, 5), nullptr);
}

// The GBK form counts bytes and never splits a two-byte character: with 3 units only "ab" is
// copied. Zero units leave the output as it was.
TEST(TextCut, CopyGbkThatFits) {
    const char* text = "ab\xD6\xD0\xCE\xC4"; // two letters and two CJK characters
    char out[16] = "unchanged";
    EXPECT_EQ(CopyGbkThatFits(text, out, 0), nullptr);
    EXPECT_STREQ(out, "unchanged");
    EXPECT_EQ(CopyGbkThatFits(text, out, 3), text + 2);
    EXPECT_STREQ(out, "ab");
    EXPECT_EQ(CopyGbkThatFits(text, out, 4), text + 4);
    EXPECT_STREQ(out, "ab\xD6\xD0");
    EXPECT_EQ(CopyGbkThatFits(text, out, 6), nullptr);
    EXPECT_STREQ(out, text);
}

// At size 1 a unit is 12 pixels, so 48 gives m = 4: one letter and three dots. Eleven letters in
// 120 exceed m = 10 and keep seven. The edit is done in place, so three CJK characters in 60 have
// only three places to write to, and all of them go to the dots.
TEST(TextCut, EllipsizeToWidth) {
    struct Case {
        const char16_t* text;
        uint32_t width;
        const char16_t* out;
    } cases[] = {
        {u"ABCDEFGHIJ", 48, u"A..."},        // p 24, m 4
        {u"ABCDEFGHIJ", 6, u"ABCDEFGHIJ"},   // m 0: below 3
        {u"ABCD", 48, u"ABCD"},              // fits
        {u"ABCDEFGHIJ", 120, u"ABCDEFGHIJ"}, // m 10: fits exactly
        {u"ABCDEFGHIJK", 120, u"ABCDEFG..."},
        {u"\u4E2D\u6587\u5B57\u5B57", 60, u"\u4E2D..."}, // m 5
        // The dots must fit where the text was: never past its terminator.
        {u"\u4E2D\u6587\u5B57", 60, u"..."},
        {u"\u4E2D\u6587", 36, u".."},
    };
    for (const Case& c : cases) {
        char16_t buf[32] = {};
        std::memcpy(buf, c.text, (std::u16string(c.text).size() + 1) * sizeof(char16_t));
        // This mark sits one place behind the terminator, so a result even one character longer
        // than the text would overwrite it.
        buf[std::u16string(c.text).size() + 1] = u'#'; // beyond the terminator: must stay
        EXPECT_EQ(EllipsizeToWidth(buf, c.width, 1), buf);
        EXPECT_EQ(std::u16string(buf), c.out) << c.width;
        EXPECT_EQ(buf[std::u16string(c.text).size() + 1], u'#');
    }
}

// The last argument chooses the end that is kept. The text has 6 units and 4 fit: with 1 the head
// stays and the result points at the first dropped character; with 0 the tail stays and the result
// points at its start. If all fits with 0, that start is the text itself.
TEST(TextCut, TruncateTextToWidth) {
    const char16_t* text = u"ab\u4E2Dcd";
    char16_t out[16];
    // Style 1: h 24; width 52 gives m = 4 units.
    EXPECT_EQ(TruncateTextToWidth(text, out, 1, 52, 1), text + 3);
    EXPECT_EQ(std::u16string(out), u"ab\u4E2D");
    EXPECT_EQ(TruncateTextToWidth(text, out, 1, 52, 0), text + 2);
    EXPECT_EQ(std::u16string(out), u"\u4E2Dcd");
    EXPECT_EQ(TruncateTextToWidth(text, out, 1, 400, 0), text);
    EXPECT_EQ(std::u16string(out), text);
    EXPECT_EQ(TruncateTextToWidth(text, out, 1, 52, 7), text);
    EXPECT_EQ(TruncateTextToWidth(text, nullptr, 1, 52, 1), text);
    EXPECT_EQ(TruncateTextToWidth(nullptr, out, 1, 52, 1), nullptr);
    EXPECT_EQ(out[0], 0);
}

TEST_F(TextLayout, DrawTextInBoxCutsAtTheBoxWidth) {
    const char16_t* letters = u"AAAAAAAAAA";
    // The box is 100 wide and a unit is 12, so eight letters fit and the result points at the
    // ninth.
    EXPECT_EQ(DrawTextInBox(0, 10, 10, 110, 60, letters, 0xFFFFFF, 0xFFFFFFFF, 1, 2), letters + 8);
    // Eight doubled letters of 16 pixels from x = left + 2, y = top + 1.
    EXPECT_EQ(Count(0xFFFF), 8 * 16 * 32);
    int32_t x, y;
    InkOrigin(&x, &y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 11);
    // Four CJK characters are exactly 8 units, so the whole text fits and the result is null.
    EXPECT_EQ(
        DrawTextInBox(0, 10, 10, 110, 60, u"\u56FD\u56FD\u56FD\u56FD", 0xFFFFFF, 0xFFFFFFFF, 1, 2),
        nullptr);
    const char16_t* text = u"AB";
    Clear(0);
    // A box 3 pixels wide takes no unit, so the text comes back unchanged. A caller that loops
    // until null must check for this, or it would never end.
    EXPECT_EQ(DrawTextInBox(0, 10, 10, 13, 60, text, 0xFFFFFF, 0xFFFFFFFF, 1, 2), text);
    EXPECT_EQ(DrawTextInBox(0, 10, 10, 110, 60, u"", 0xFFFFFF, 0xFFFFFFFF, 1, 2)[0], 0);
    EXPECT_EQ(DrawTextInBox(0, 10, 10, 110, 60, nullptr, 0xFFFFFF, 0xFFFFFFFF, 1, 2), nullptr);
    EXPECT_EQ(Count(0xFFFF), 0);
}

// Bit 1 centres and 4 aligns right; 2 centres vertically and 8 aligns to the bottom. Centring "A"
// gives x = 10 + 88 / 2 = 54, and vertically y = 10 + 36 / 2 = 28. The places come from the
// measured 12 x 24, although the doubled glyph is drawn larger. The margins of 2 and 1 apply only
// in a direction without a flag.
TEST_F(TextLayout, AlignmentFlags) {
    struct Case {
        uint32_t align;
        int32_t x, y;
    } cases[] = {
        {0, 12, 11},
        {1, 10 + (110 - 12 - 10) / 2, 11}, // "A" measures 12 at size 1 (drawn 16 wide)
        {4, 110 - 12, 11},
        {5, 110 - 12, 11}, // 4 overrides 1
        {2, 12, 10 + (70 - 24 - 10) / 2},
        {10, 12, 70 - 24}, // 8 overrides 2
    };
    for (const Case& c : cases) {
        Clear(0);
        DrawTextInBox(c.align, 10, 10, 110, 70, u"A", 0xFFFFFF, 0xFFFFFFFF, 1, 2);
        int32_t x, y;
        InkOrigin(&x, &y);
        EXPECT_EQ(x, c.x) << c.align;
        EXPECT_EQ(y, c.y) << c.align;
    }
}

TEST_F(TextLayout, TraditionalOptionConvertsBeforeDrawing) {
    MainSettings settings{};
    g_MainSettings = &settings;
    settings.TextScriptOption = 1;
    DrawTextInBox(0, 0, 0, 100, 40, u"\u56FD", 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    int32_t x, y;
    InkOrigin(&x, &y);
    // The top margin is 1, so ink on row 4 means the simplified glyph with its bar on row 3. With
    // option 2 the ink moves to row 11, the bar of the traditional form.
    EXPECT_EQ(y, 1 + 3);
    settings.TextScriptOption = 2;
    Clear(0);
    DrawTextInBox(0, 0, 0, 100, 40, u"\u56FD", 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    InkOrigin(&x, &y);
    EXPECT_EQ(y, 1 + 10);
    // DrawTextAligned converts the caller's own text.
    char16_t own[] = u"\u56FD";
    // This function writes into the text it is given, so it needs an array that can be changed; a
    // string literal would not do. DrawTextInBox above is handed a literal and so must leave it
    // alone.
    DrawTextAligned(0, 0, 0, 100, 40, own, 0xFFFFFF, 0xFFFFFFFF, 6, 2);
    EXPECT_EQ(own[0], 0x570B);
}

TEST_F(TextLayout, DrawTextLinesCountsAtMostOneLineMore) {
    // Size 0: p 20, box 44 wide takes (44 - 4) / 10 = 4 units a line; 60 high takes m = 2.
    const char16_t* five = u"AAAAAAAAAAAAAAAAAAAA";
    // The text fills five lines and two fit. The result is 3, which tells the caller that there is
    // more text than room without counting all of it.
    EXPECT_EQ(DrawTextLines(0, 0, 0, 44, 60, five, 0xFFFFFF, 0xFFFFFFFF, 0, 2), 3);
    EXPECT_EQ(DrawTextLines(0, 0, 0, 44, 60, u"AAAAA", 0xFFFFFF, 0xFFFFFFFF, 0, 2), 2);
    EXPECT_EQ(DrawTextLines(0, 0, 0, 44, 60, u"", 0xFFFFFF, 0xFFFFFFFF, 0, 2), 0);
    EXPECT_EQ(DrawTextLines(0, 0, 0, 3, 60, five, 0xFFFFFF, 0xFFFFFFFF, 0, 2), 0);
}

TEST_F(TextLayout, DrawTextParagraphFromAFirstLine) {
    const char16_t* text = u"AAAAAAAAAAAAAAAAAAAA"; // five lines of four
    // Box 164 high: m = (164 + 8) / 30 = 5.
    EXPECT_EQ(DrawTextParagraph(2, text, 0, 0xFFFFFF, 0xFFFFFFFF, 0, 0, 0, 44, 164, 20), 5);
    EXPECT_EQ(DrawTextParagraph(2, text, 0, 0xFFFFFF, 0xFFFFFFFF, 2, 0, 0, 44, 164, 20), 3);
    EXPECT_EQ(DrawTextParagraph(2, u"AAAAAA", 0, 0xFFFFFF, 0xFFFFFFFF, 0, 0, 0, 44, 164, 20), 2);
    // m = 2: lines before the first drawn count toward it.
    EXPECT_EQ(DrawTextParagraph(2, text, 0, 0xFFFFFF, 0xFFFFFFFF, 1, 0, 0, 44, 60, 20), 2);
    EXPECT_EQ(DrawTextParagraph(2, text, 0, 0xFFFFFF, 0xFFFFFFFF, 3, 0, 0, 44, 60, 20), 0);
    EXPECT_EQ(DrawTextParagraph(2, text, 0, 0xFFFFFF, 0xFFFFFFFF, 0, 0, 0, 44, 20, 20), 0);
    Clear(0);
    DrawTextParagraph(2, text, 0, 0xFFFFFF, 0xFFFFFFFF, 3, 0, 0, 44, 164, 20);
    EXPECT_EQ(Count(0xFFFF), 2 * 4 * 8 * 16); // lines 3 and 4, built-in 16-pixel letters
}

TEST_F(TextLayout, GbkBoxes) {
    const char* text = "AAAAAAAAAA";
    EXPECT_EQ(DrawTextFitGbk(0, 10, 10, 110, 60, text, 0xFFFFFF, 0xFFFFFFFF, 1, 2), text + 8);
    EXPECT_EQ(Count(0xFFFF), 8 * 16 * 32);
    EXPECT_EQ(DrawTextFitGbk(0, 10, 10, 12, 60, text, 0xFFFFFF, 0xFFFFFFFF, 1, 2), text);
    Clear(0);
    DrawTextGbkAligned(4, 0, 0, 100, 40, "A", 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    int32_t x, y;
    InkOrigin(&x, &y);
    // A letter of size 0 measures half of 20 pixels, so right alignment puts it at 90.
    EXPECT_EQ(x, 100 - 10);
}

TEST(TextConvert, MapTextToUnicode) {
    char16_t out[16] = u"old";
    MapTextToUnicode(nullptr, out);
    EXPECT_EQ(std::u16string(out), u"old");
    MapTextToUnicode(u"\u570B", out);
    EXPECT_EQ(std::u16string(out), u"\u570B");
    // Script 2 turns traditional into simplified here, the reverse of TextScriptOption 2. The
    // conversion works on the output; the source keeps its character.
    g_TextLayoutLinks.getMapTextScript = [] { return int32_t{2}; };
    const char16_t traditional[] = u"\u570B";
    MapTextToUnicode(traditional, out);
    EXPECT_EQ(std::u16string(out), u"\u56FD");
    EXPECT_EQ(traditional[0], 0x570B);
    // With the narrow flag set, the same function reads its source as GBK bytes, so the caller's
    // buffer must match the flag. The script function is still installed, but U+4E2D comes out
    // unchanged.
    g_TextLayoutLinks.isMapTextNarrow = [] { return int32_t{1}; };
    MapTextToUnicode("ab\xD6\xD0", out);
    EXPECT_EQ(std::u16string(out), u"ab\u4E2D");
    MapTextToUnicode(u"", out);
    EXPECT_EQ(out[0], 0);
    g_TextLayoutLinks = {nullptr, nullptr, nullptr, nullptr};
    char16_t copy[8];
    EXPECT_EQ(CopyWideSwapped(u"xy", copy), copy);
    EXPECT_EQ(std::u16string(copy), u"xy");
}

// Fixture with a context of its own on a 200 x 120 screen. The whole configuration is saved and
// restored, because it is global and MemoryMode is changed here. Surface 2 is filled with 0x1234
// so that untouched pixels can be told from the white box. The back_ pointer belongs to the
// context and must not be used after TearDown.
class StatusLineBox : public testing::Test {
protected:
    void SetUp() override {
        saved_ = g_NaviConfig;
        g_NaviConfig.MemoryMode = 2;
        GfxSetLayerCode("2110");
        GfxSetScreenSize(200, 120, nullptr);
        ASSERT_EQ(GfxCreateContext(), 0);
        back_ = GfxDrawableSurface(2);
        ASSERT_NE(back_, nullptr);
        for (int32_t y = 0; y < back_->height; ++y)
            std::fill(SurfaceRow(back_, y), SurfaceRow(back_, y) + back_->width, uint16_t(0x1234));
    }
    void TearDown() override {
        GfxDestroyContext();
        g_NaviConfig = saved_;
    }
    uint16_t Px(int32_t x, int32_t y) const { return SurfaceRow(back_, y)[x]; }
    NaviConfig saved_{};
    const SurfaceSlot* back_ = nullptr;
};

TEST_F(StatusLineBox, WhiteBoxAboveTheBottom) {
    DrawStatusLineBox("");
    // x 20..180, y 40..60 on a 200 x 120 screen.
    EXPECT_EQ(Px(21, 41), 0xFFFF);
    EXPECT_EQ(Px(179, 59), 0xFFFF);
    EXPECT_EQ(Px(19, 50), 0x1234);
    EXPECT_EQ(Px(181, 50), 0x1234);
    EXPECT_EQ(Px(100, 39), 0x1234);
    EXPECT_EQ(Px(100, 61), 0x1234);
}

} // namespace test_gfx_textlayout
