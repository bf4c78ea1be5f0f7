// The sample card's fonts, made by the kit from the Debian CJK font, read back by the library.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "gfx_fixture.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_prffont.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_text.h"
#include "port/win_display.h"
#include "tests/build_paths.h"

namespace test_gfx_samplefonts {

const std::string kMakeFonts = NaviBinaryDir() + "/tools/fontkit/make_fonts";
const char* kDebianFont = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Fixture that runs make_fonts into a temporary folder and loads the result with GfxLoadFonts. It
// draws on a 400 x 120 surface cleared to 0, because Ink and Cell take a non-zero pixel for ink.
class SampleFonts : public GfxFixture {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(kMakeFonts) || !std::filesystem::exists(kDebianFont)) {
            GTEST_SKIP() << "make_fonts or the CJK font is not installed";
        }
        std::string command = kMakeFonts + " " + dir.path + " > /dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
        MakeContext(400, 120);
        GfxLoadFonts(kCardFolder, "\\");
        Clear(0);
    }
    // googletest calls TearDown even when SetUp has skipped the test, so the release also runs
    // with no fonts loaded.
    void TearDown() override {
        GfxReleaseFonts();
        GfxFixture::TearDown();
    }
    // Inked pixels in the cell x0..x0+w-1, y0..y0+h-1.
    int32_t Ink(int32_t x0, int32_t y0, int32_t w, int32_t h) {
        int32_t n = 0;
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x)
                n += Px(x, y) != 0;
        }
        return n;
    }
    // The cell as text, row by row, so that two glyphs of the same cell size can be compared as
    // plain strings.
    std::string Cell(int32_t x0, int32_t y0, int32_t w, int32_t h) {
        std::string s;
        for (int32_t y = y0; y < y0 + h; ++y) {
            for (int32_t x = x0; x < x0 + w; ++x)
                s += Px(x, y) == 0 ? '.' : '#';
        }
        return s;
    }
    TempDir dir;
};

TEST_F(SampleFonts, ChineseTextIsDrawnInEverySize) {
    ASSERT_NE(g_BuiltinFont16, nullptr);
    ASSERT_NE(g_SymbolFont.data, nullptr);
    for (int16_t size : {5, 10, 20})
        ASSERT_NE(PrfFontForSize(size), nullptr) << size;
    EXPECT_EQ(PrfFontForSize(20)->cachedCount, 2000);
    // Navigation, comma, "please wait", full stop, and Latin letters.
    const char16_t text[] = u"\u5BFC\u822A\uFF0C\u8BF7\u7A0D\u5019\u3002Ab";
    // Size 0 has 16-pixel cells, the others 20, 24 and 28. The y values leave four pixels between
    // lines (20 + 20 = 40, next line at 44), and the last line ends at 72 + 28 = 100, inside the
    // 120 rows.
    struct Line {
        int16_t size;
        int32_t y, cell;
    } lines[] = {{0, 0, 16}, {5, 20, 20}, {10, 44, 24}, {20, 72, 28}};
    for (const Line& line : lines) {
        GfxDrawText(0, line.y, text, 0xFFFFFF, 0xFFFFFFFF, line.size, 2);
        // Every full-width character has strokes, and no two glyphs are the same.
        std::string previous;
        // The first seven characters are full-width, one cell each. The limit of 2 is low because
        // the comma and the full stop have little ink. Each cell is compared with its left
        // neighbour; on the first pass previous is still empty and differs from any cell.
        for (int32_t i = 0; i < 7; ++i) {
            int32_t ink = Ink(i * line.cell, line.y, line.cell, line.cell);
            EXPECT_GE(ink, 2) << "size " << line.size << " char " << i;
            std::string cell = Cell(i * line.cell, line.y, line.cell, line.cell);
            EXPECT_NE(cell, previous) << "size " << line.size << " char " << i;
            previous = cell;
        }
        // The two letters are half-width.
        EXPECT_GT(Ink(7 * line.cell, line.y, line.cell, line.cell), 3);
    }
    // The drawing above needs no display. One is started only when NAVI_GFX_SHOT names a file, to
    // save surface 2 there as a bitmap for viewing.
    if (const char* shot = std::getenv("NAVI_GFX_SHOT")) {
        port::DisplayInit("headless", 400, 120, nullptr);
        GfxPresent(2, 0);
        port::DisplaySaveBmp(shot);
        port::DisplayShutdown();
    }
}

} // namespace test_gfx_samplefonts
