// The help pages' text drawing with the kit's fonts: a text of exactly one line's width is one
// line aligned in its box; one unit more wraps, and the wrapped block is centred by the lines it
// needs; the line and unit arithmetic at its edges.
#include "hmi/screens/menus/help/help_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "gfx/gfx_textlayout.h"
#include "platform/format.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace test_help_text {

constexpr uint16_t kInk = 0xFFFF;
constexpr int32_t kFontCode = 10; // style 5: 20-pixel glyphs, 10 pixels a unit

class HelpTextTest : public SampleSkinFixture {
protected:
    void SetUp() override {
        SampleSkinFixture::SetUp();
        MakeScreen(400, 200);
        UseSampleFonts();
        Fill(0);
    }
    // Rows [first, last] of the box that hold ink; -1, -1 when none.
    std::pair<int32_t, int32_t> InkRows(int32_t l, int32_t t, int32_t r, int32_t b) const {
        int32_t first = -1, last = -1;
        for (int32_t y = t; y <= b; ++y)
            for (int32_t x = l; x <= r; ++x)
                if (Px(x, y) == kInk) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return {first, last};
    }
    // Leftmost column of ink in the box, -1 none.
    int32_t InkLeft(int32_t l, int32_t t, int32_t r, int32_t b) const {
        for (int32_t x = l; x <= r; ++x)
            for (int32_t y = t; y <= b; ++y)
                if (Px(x, y) == kInk) return x;
        return -1;
    }
};

TEST_F(HelpTextTest, OneLinesWidthIsOneLineAndOneUnitMoreWrapsCentredByItsLines) {
    const int32_t l = 10, t = 20, r = 214, b = 179; // 204 wide: (204 - 4) / 10 = 20 units
    const int16_t style = HelpFontStyle(kFontCode);
    ASSERT_EQ(TextCharsThatFitStyle(r - l, style), 20);
    const std::u16string full(10, u'国');    // 20 units
    const std::u16string more = full + u"a"; // 21
    ASSERT_EQ(HelpTextUnits(full.c_str()), 20);
    ASSERT_EQ(HelpTextUnits(more.c_str()), 21);
    // Left-aligned one line, vertically centred in the box.
    DrawHelpItemText(l, t, r, b, full.c_str(), 0xFFFFFF, kFontCode, 1);
    auto [first, last] = InkRows(l, t, r, b);
    ASSERT_GE(first, 0);
    EXPECT_LT(last - first, 20) << "one line";
    EXPECT_NEAR((first + last) / 2.0, (t + b) / 2.0, 6);
    EXPECT_LT(InkLeft(l, t, r, b), l + 10) << "left alignment";
    // One unit more: two lines drawn from the left, the block centred by two lines' height.
    Fill(0);
    DrawHelpItemText(l, t, r, b, more.c_str(), 0xFFFFFF, kFontCode, 2);
    std::tie(first, last) = InkRows(l, t, r, b);
    ASSERT_GE(first, 0);
    EXPECT_GE(last - first, 20) << "two lines";
    EXPECT_LT(last - first, 40);
    const int32_t top = t + (b - t - 2 * 20) / 2;
    EXPECT_GE(first, top);
    EXPECT_LT(last, top + 40);
    EXPECT_NEAR((first + last) / 2.0, (t + b) / 2.0, 8);
    // Right alignment of a short line.
    Fill(0);
    DrawHelpItemText(l, t, r, b, u"ab", 0xFFFFFF, kFontCode, 2);
    EXPECT_GT(InkLeft(l, t, r, b), r - 30);
}

TEST_F(HelpTextTest, LinesAreCutToTheBoxAndFromTheFirstLineAsked) {
    const int16_t style = HelpFontStyle(kFontCode);
    // (height - 2) / glyph height.
    EXPECT_EQ(HelpLinesThatFit(0, style), 0);
    EXPECT_EQ(HelpLinesThatFit(-5, style), 0);
    EXPECT_EQ(HelpLinesThatFit(41, style), 1);
    EXPECT_EQ(HelpLinesThatFit(42, style), 2);
    const std::u16string text(50, u'字'); // 100 units: 5 lines of 20
    // A box of three lines draws three; from line 1 on, two and the count says so.
    EXPECT_EQ(DrawHelpTextLines(2, text.c_str(), style, 0xFFFFFF, 0xFFFFFFFFu, 0, 10, 10, 214, 72),
              4);
    EXPECT_EQ(DrawHelpTextLines(2, text.c_str(), style, 0xFFFFFF, 0xFFFFFFFFu, 1, 10, 10, 214, 72),
              3);
    EXPECT_EQ(DrawHelpTextLines(2, text.c_str(), style, 0xFFFFFF, 0xFFFFFFFFu, 4, 10, 10, 214, 72),
              0)
        << "a first line past the box";
    // A text that ends: the lines it used.
    EXPECT_EQ(DrawHelpTextLines(2, u"短", style, 0xFFFFFF, 0xFFFFFFFFu, -3, 10, 10, 214, 172), 1);
    EXPECT_EQ(DrawHelpTextLines(2, text.c_str(), style, 0xFFFFFF, 0xFFFFFFFFu, 0, 10, 10, 12, 172),
              0)
        << "no unit fits";
}

} // namespace test_help_text
