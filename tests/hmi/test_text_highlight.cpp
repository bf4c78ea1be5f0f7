// Keyword highlighting and the label bubble: the positions as a table, the pieces of a line in
// their colours (which columns hold which colour), and golden frames of a highlighted line and
// of a bubble, checked by eye once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/text_highlight.h"
#include "golden_565.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace test_text_highlight {

constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000, kNone = 0xFFFFFFFF;
constexpr uint16_t kRed565 = 0xF800, kGreen565 = 0x07E0, kBlue565 = 0x001F;

TEST(KeywordPositions, Table) {
    struct Case {
        const char* what;
        const char16_t* text;
        const char16_t* keyword;
        int32_t capacity;
        std::vector<int32_t> positions;
    } cases[] = {
        {"two letters from index 1", u"abcd", u"bc", 16, {1, 2}},
        {"other letter case only", u"aBCd", u"bc", 16, {}},
        {"Chinese characters apart, in order", u"北京西站", u"北站", 16, {0, 3}},
        {"Chinese as a whole", u"西北京站", u"北京", 16, {1, 2}},
        {"the first occurrence", u"北京北京", u"北京", 16, {0, 1}},
        {"capacity cuts the positions", u"abcdef", u"bcde", 2, {1, 2}},
        {"capacity cuts the scan", u"北京西站", u"北西站", 2, {0, 2}},
        {"a character not after the previous one ends the scan", u"北京", u"京北", 16, {1}},
        {"ASCII keyword not in the text", u"北京abc", u"xy", 16, {}},
        {"mixed keyword not whole: characters in order", u"北京a站", u"北a", 16, {0, 2}},
        {"empty keyword", u"abc", u"", 16, {}},
        {"capacity 0", u"abc", u"b", 0, {}},
        {"null text", nullptr, u"b", 16, {}},
        {"null keyword", u"abc", nullptr, 16, {}},
    };
    for (const Case& c : cases) {
        int32_t positions[16] = {};
        int32_t count = c.capacity;
        FindKeywordPositions(c.text, c.keyword, positions, &count);
        EXPECT_EQ(std::vector<int32_t>(positions, positions + count), c.positions) << c.what;
    }
    int32_t positions[4];
    FindKeywordPositions(u"abc", u"b", positions, nullptr); // nothing, no crash
    int32_t count = 4;
    FindKeywordPositions(u"abc", u"b", nullptr, &count);
    EXPECT_EQ(count, 0);
}

TEST(KeywordPositions, CaselessFind) {
    struct Case {
        const char16_t* text;
        const char16_t* keyword;
        int32_t at;
    } cases[] = {
        {u"Hello World", u"WORLD", 6}, {u"Hello World", u"o w", 4}, {u"abc", u"abcd", -1},
        {u"北京Road", u"road", 2},     {u"abc", u"", -1},           {nullptr, u"a", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindTextCaseless(c.text, c.keyword), c.at);
    // Each side counts on its first 256 characters.
    std::u16string longText(300, u'x');
    longText.replace(250, 4, u"abcd");
    EXPECT_EQ(FindTextCaseless(longText.c_str(), u"ABCD"), 250);
    longText.replace(250, 4, u"xxxx");
    longText.replace(254, 4, u"abcd");
    EXPECT_EQ(FindTextCaseless(longText.c_str(), u"abcd"), -1) << "ends past the 256th";
}

TEST(LabelBubble, ShapeOfBothModes) {
    int32_t points[16], box[4];
    // Mode 0 at (100, 100), a text 40 wide and 24 high at 24 pixels, pen width 1.
    LabelBubbleShape(0, 100, 100, 40, 24, 24, 1, points, box);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{56, 51, 121, 81}));
    const std::vector<int32_t> mode0 = {56,  51,  121, 51, 121, 81, 93, 81,
                                        100, 100, 83,  81, 56,  81, 56, 51};
    EXPECT_EQ(std::vector<int32_t>(points, points + 16), mode0);
    // Other modes: the tail at the left edge.
    LabelBubbleShape(1, 100, 100, 40, 24, 24, 1, points, box);
    EXPECT_EQ(std::vector<int32_t>(box, box + 4), (std::vector<int32_t>{100, 54, 165, 84}));
    const std::vector<int32_t> mode1 = {100, 54,  165, 54, 165, 84, 115, 84,
                                        100, 100, 100, 84, 100, 84, 100, 54};
    EXPECT_EQ(std::vector<int32_t>(points, points + 16), mode1);
}

class HighlightFrames : public SampleSkinFixture {
protected:
    void SetUp() override {
        SampleSkinFixture::SetUp();
        MakeScreen(800, 480);
        UseSampleFonts();
        Fill(0);
    }
    // Pixels of one colour in the columns [x0, x1) of rows [y0, y1).
    int32_t Count(uint16_t colour, int32_t x0, int32_t x1, int32_t y0 = 0, int32_t y1 = 100) {
        int32_t n = 0;
        for (int32_t y = y0; y < y1; ++y)
            for (int32_t x = x0; x < x1; ++x)
                n += Px(x, y) == colour;
        return n;
    }
    // Compares a rectangle of surface 2 with tests/hmi/golden/<name>.565 (written, and the
    // test failed, only when NAVI_UPDATE_GOLDEN=1).
    void ExpectSurfaceMatches(const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
        std::vector<uint16_t> got;
        for (int32_t row = y; row < y + h; ++row)
            for (int32_t col = x; col < x + w; ++col)
                got.push_back(Px(col, row));
        EXPECT_EQ(CheckGolden565(name, got), "") << name;
    }
};

TEST_F(HighlightFrames, RunsOfPositionsDrawInTheHighlightColour) {
    // Style 0: 28-pixel glyphs, 14 pixels a unit; a Chinese character is two units. The text
    // starts at x = 10 + 2; positions {0, 1, 4}: characters 0-1 highlighted, 2-3 plain, 4
    // highlighted, the rest plain.
    const int32_t pos[] = {0, 1, 4};
    DrawTextWithHighlights(0, 10, 10, 790, 60, u"北京西站南路口", pos, 3, kGreen, kRed, kNone, 0,
                           2);
    struct Piece {
        int32_t first, last; // characters
        uint16_t colour, other;
    } pieces[] = {{0, 1, kGreen565, kRed565},
                  {2, 3, kRed565, kGreen565},
                  {4, 4, kGreen565, kRed565},
                  {5, 6, kRed565, kGreen565}};
    for (const Piece& p : pieces) {
        int32_t x0 = 12 + 28 * p.first, x1 = 12 + 28 * (p.last + 1);
        EXPECT_GT(Count(p.colour, x0, x1), 20) << "characters " << p.first << ".." << p.last;
        EXPECT_EQ(Count(p.other, x0, x1), 0) << "characters " << p.first << ".." << p.last;
    }
    ExpectSurfaceMatches("highlight_runs", 0, 0, 240, 60);
    // Without positions the whole text is the text colour.
    Fill(0);
    DrawTextWithHighlights(0, 10, 10, 790, 60, u"北京西站", pos, 0, kGreen, kRed, kNone, 0, 2);
    EXPECT_EQ(Count(kGreen565, 0, 800), 0);
    EXPECT_GT(Count(kRed565, 0, 800), 50);
}

TEST_F(HighlightFrames, KeywordLineIgnoresCaseAndStopsAtTheLineEnd) {
    // Size code 1 on 800 x 480: 24 pixels, 12 a unit.
    struct Case {
        const char* what;
        const char16_t* text;
        const char16_t* keyword;
        int32_t right;        // of the box from left 0
        int32_t kwFrom, kwTo; // characters in the keyword colour
        int32_t lineChars;
    } cases[] = {
        {"another letter case", u"Hello WORLD again", u"world", 400, 6, 11, 17},
        {"the keyword cut by the line end", u"abcdefghij", u"ghij", 4 + 12 * 8, 6, 8, 8},
        {"Chinese keyword", u"北京西站", u"西站", 300, 2, 4, 4},
    };
    for (const Case& c : cases) {
        Fill(0);
        const char16_t* rest =
            DrawKeywordLine(0, 0, 0, c.right, 40, c.text, c.keyword, kRed, kNone, kGreen, 1, 2);
        // Column of a character: ASCII 12 pixels, Chinese 24, from x = 2.
        auto column = [&](int32_t i) {
            int32_t x = 2;
            for (int32_t k = 0; k < i; ++k)
                x += c.text[k] < 256 ? 12 : 24;
            return x;
        };
        int32_t k0 = column(c.kwFrom), k1 = column(c.kwTo), end = column(c.lineChars);
        EXPECT_GT(Count(kGreen565, k0, k1), 10) << c.what;
        EXPECT_EQ(Count(kRed565, k0 + 1, k1 - 1), 0) << c.what;
        EXPECT_EQ(Count(kGreen565, 0, k0 - 1), 0) << c.what;
        EXPECT_EQ(Count(kGreen565, k1 + 1, 800), 0) << c.what;
        EXPECT_EQ(Count(kRed565, end + 2, 800) + Count(kGreen565, end + 2, 800), 0)
            << c.what << ": nothing past the line";
        bool cut = c.text[c.lineChars] != 0;
        EXPECT_EQ(rest != nullptr, cut) << c.what;
    }
    // Without a keyword the line is the box's text.
    Fill(0);
    EXPECT_EQ(DrawKeywordLine(0, 0, 0, 400, 40, u"abc", u"", kRed, kNone, kGreen, 1, 2), nullptr);
    EXPECT_GT(Count(kRed565, 0, 60), 10);
}

TEST_F(HighlightFrames, BubblePointsAtItsSpotWithTheTextInside) {
    DrawLabelBubble(0, 200, 120, u"Vaduz", kRed, kNone, 1, kBlue, 0xFFFFFF, 1, 2);
    // Text "Vaduz": 5 units of 12 = 60 wide, p 24: the bubble spans x 200 - 42 - 12 = 146 ..
    // 146 + 84 + 1 = 231, y 120 - 29 - 20 = 71 .. 101, the tail touching (200, 120).
    EXPECT_EQ(Px(146, 80), kBlue565) << "left edge";
    EXPECT_EQ(Px(231, 80), kBlue565) << "right edge";
    EXPECT_EQ(Px(180, 71), kBlue565) << "top edge";
    EXPECT_EQ(Px(145, 80), 0) << "outside";
    EXPECT_EQ(Px(232, 80), 0) << "outside";
    EXPECT_EQ(Px(200, 119), kBlue565) << "the tail's tip";
    EXPECT_EQ(Px(200, 122), 0) << "below the tip";
    EXPECT_GT(Count(kRed565, 147, 231, 72, 101), 20) << "the text inside";
    EXPECT_EQ(Count(kRed565, 0, 800, 0, 71), 0);
    ExpectSurfaceMatches("label_bubble", 130, 60, 120, 70);
}

} // namespace test_text_highlight
