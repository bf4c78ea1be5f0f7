#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gfx_fixture.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_prffont.h"
#include "gfx/gfx_text.h"
#include "tools/fontkit/fontkit.h"

namespace test_gfx_font {

// Glyph designs easy to find in a picture: 'A' is a 4-pixel frame, U+4E00 a bar on row 7, the
// last slot a solid 16 x 16 block.
void WriteBuiltin(const std::string& path) {
    KitBuiltinFont f;
    KitBuiltinInit(&f);
    uint8_t ascii[16] = {};
    ascii[0] = 0xF0;
    ascii[1] = 0x90;
    ascii[2] = 0x90;
    ascii[3] = 0xF0;
    KitBuiltinSetAscii(&f, 2, 'A', ascii);
    uint8_t cjk[32] = {};
    cjk[14] = 0xFF;
    cjk[15] = 0xFF;
    KitBuiltinSetCjk(&f, 2, 0x4E00, cjk);
    std::memset(cjk, 0xFF, sizeof cjk);
    KitBuiltinSetCjk(&f, 2, 0x9FA5, cjk); // slot 20,965: the fallback glyph
    ASSERT_EQ(KitWriteBuiltinFont(path.c_str(), f), 0);
}

// Symbols: U+25A1 at position 0, then U+00B7 and the letter 'Z' (for glyph fonts without it).
void WriteSymbols(const std::string& path) {
    KitSymbolFont f;
    KitSymbolInit(&f, {0x25A1, 0x00B7, 'Z'});
    uint8_t* dot = KitSymbolGlyph(&f, 2, 1);
    dot[2 * 8] = 0x01;                          // U+00B7 in 16 px: one pixel at column 7, row 8
    uint8_t* square = KitSymbolGlyph(&f, 2, 0); // U+25A1: column 0 on every row
    for (int32_t r = 0; r < 16; ++r)
        square[2 * r] = 0x80;
    uint8_t* z20 = KitSymbolGlyph(&f, 3, 2);
    for (int32_t i = 0; i < 20; ++i)
        z20[i * 20 + i] = 255; // 'Z' in 20 px: a diagonal
    ASSERT_EQ(KitWriteSymbolFont(path.c_str(), f), 0);
}

// A glyph font over U+4E00..U+4E0F whose glyph of code c has coverage (c & 0xF) * 17 in its
// first row and 255 in its second row; the ASCII block when asked gives 'a' a full column.
KitPrfFont MakePrf(uint16_t size, bool ascii, bool table) {
    KitPrfFont f;
    KitPrfInit(&f, 0x4E00, 0x4E0F, size, size, ascii, table);
    for (uint16_t c = 0x4E00; c <= 0x4E0F; ++c) {
        uint8_t* g = KitPrfGlyph(&f, c);
        std::memset(g, (c & 0xF) * 17, size);
        std::memset(g + size, 255, size);
    }
    if (ascii) {
        uint8_t* a = KitPrfAscii(&f, 'a');
        for (int32_t r = 0; r < size; ++r)
            a[r * (size / 2)] = 255;
    }
    return f;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(size));
}

class GfxFont : public GfxFixture {
protected:
    void SetUp() override {
        MakeContext(64, 40);
        WriteBuiltin(dir.Host("ZEBFONT.BIN"));
        WriteSymbols(dir.Host("ZEBFNSYM.BIN"));
    }
    void TearDown() override {
        GfxReleaseFonts();
        GfxFixture::TearDown();
    }
    void LoadAll() { GfxLoadFonts(kCardFolder, "\\"); }
    TempDir dir;
};

const char16_t kA[] = u"A";

TEST_F(GfxFont, BuiltinLoaderResults) {
    EXPECT_EQ(LoadBuiltinFonts(dir.File("none.bin").c_str()), 8);
    EXPECT_EQ(g_BuiltinFont16, nullptr);
    EXPECT_EQ(LoadBuiltinFonts(dir.File("ZEBFONT.BIN").c_str()), 0);
    EXPECT_NE(g_BuiltinFont16, nullptr);
    // A file that ends inside the 16-pixel block is no font.
    std::vector<uint8_t> data = ReadFile(dir.Host("ZEBFONT.BIN"));
    WriteFile(dir.Host("short.bin"), data, data.size() - 1);
    EXPECT_EQ(LoadBuiltinFonts(dir.File("short.bin").c_str()), 8);
    EXPECT_EQ(g_BuiltinFont16, nullptr);
}

TEST_F(GfxFont, BuiltinTextDrawsGlyphBitsAndBackground) {
    LoadAll();
    Clear(0);
    GfxDrawText(3, 2, kA, 0x0000FF, 0xFFFFFFFF, 0, 2);
    EXPECT_EQ(Row(2, 0xF800).substr(0, 12), "...####.....");
    EXPECT_EQ(Row(3, 0xF800).substr(0, 12), "...#..#.....");
    EXPECT_EQ(Count(0xF800), 12);
    // An opaque white background fills the 8 x 16 cell around the strokes.
    Clear(0);
    GfxDrawText(3, 2, kA, 0x0000FF, 0x00FFFFFF, 0, 2);
    EXPECT_EQ(Count(0xFFFF), 8 * 16 - 12);
    // Alpha byte 128 lightens the pixels between the strokes halfway.
    Clear(0);
    GfxDrawText(3, 2, kA, 0x0000FF, 0x80FFFFFF, 0, 2);
    EXPECT_EQ(Px(4, 3), 0x7BEF);
    EXPECT_EQ(Count(0x7BEF), 8 * 16 - 12);
}

TEST_F(GfxFont, BuiltinAdvancesAndFallbacks) {
    LoadAll();
    Clear(0);
    // U+00B7 comes from the symbol font and advances 16; U+4E00 advances 16 as well.
    const char16_t text[] = {0x00B7, 0x4E00, 'A', 0};
    GfxDrawText(0, 0, text, 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    EXPECT_EQ(Px(7, 8), 0xFFFF);
    EXPECT_EQ(Row(7, 0xFFFF).substr(16, 16), std::string(16, '#'));
    EXPECT_EQ(Row(0, 0xFFFF).substr(32, 4), "####");
    // An unknown code shows the symbol font's glyph 0 (U+25A1 here).
    Clear(0);
    const char16_t unknown[] = {0x2603, 0};
    GfxDrawText(0, 0, unknown, 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    EXPECT_EQ(Count(0xFFFF), 16);
    // Without the symbol font it is the built-in font's last slot.
    FreeSymbolFont();
    Clear(0);
    GfxDrawText(0, 0, unknown, 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    EXPECT_EQ(Count(0xFFFF), 16 * 16);
}

TEST_F(GfxFont, BuiltinDoubledForLargeCodes) {
    LoadAll();
    Clear(0);
    GfxDrawText(0, 0, kA, 0xFFFFFF, 0xFFFFFFFF, 10, 2); // no ZEBFNT24.PRF: doubled
    EXPECT_EQ(Row(0, 0xFFFF).substr(0, 10), "########..");
    EXPECT_EQ(Row(1, 0xFFFF).substr(0, 10), "########..");
    EXPECT_EQ(Row(2, 0xFFFF).substr(0, 10), "##....##..");
    EXPECT_EQ(Count(0xFFFF), 12 * 4);
}

TEST_F(GfxFont, BuiltinDrawsAtMost256Characters) {
    LoadAll();
    Clear(0);
    std::u16string text(300, u'A');
    // Characters 255 and 256 land on columns 0..15; the 257th would start at column 16.
    GfxDrawText(-254 * 8, 0, text.c_str(), 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    EXPECT_EQ(Row(0, 0xFFFF).substr(0, 24), "####....####............");
}

TEST_F(GfxFont, BuiltinTextIsClippedWherever) {
    LoadAll();
    std::u16string text(256, 0x4E00);
    for (int32_t x : {-5000, -17, -3, 50, 63, 64, 1000}) {
        for (int32_t y : {-40, -10, 0, 30, 39, 40, 500}) {
            Clear(0x0101);
            GfxDrawText(x, y, text.c_str(), 0xFFFFFF, 0x00000000, 12, 2);
            EXPECT_TRUE(GuardsHold(0x0101)) << x << "," << y;
        }
    }
}

TEST_F(GfxFont, GlyphFontCoverageBlending) {
    KitPrfFont prf = MakePrf(24, false, false);
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT24.PRF").c_str(), prf), 0);
    LoadAll();
    ASSERT_NE(PrfFontForSize(10), nullptr);
    ASSERT_EQ(PrfFontForSize(20), nullptr);
    struct Case {
        char16_t code;
        uint32_t bg;
        uint16_t ground, first;
    } cases[] = {
        {0x4E00, 0xFFFFFFFF, 0x0000, 0x0000}, // coverage 0: untouched
        {0x4E0F, 0xFFFFFFFF, 0x0000, 0xF800}, // coverage 255: the text colour exactly
        {0x4E01, 0x00FFFFFF, 0x0000, 0xFFFF}, // coverage 17... see below
        {0x4E08, 0xFFFFFFFF, 0x0000, 0x8000}, // coverage 136: (0xF800 * 136) >> 8 masked
        {0x4E08, 0x80FFFFFF, 0x0000, 0xB9C7}, // half white 0x7BEF, then each channel moves
    };
    for (const Case& c : cases) {
        Clear(c.ground);
        const char16_t text[] = {c.code, 0};
        GfxDrawText(1, 1, text, 0x0000FF, c.bg, 10, 2);
        uint16_t first = Px(1, 1);
        if (c.code == 0x4E01) {
            // Background written first, then each channel moved 17/256 toward red.
            EXPECT_EQ(first, CoverageBlendRgb565(0xFFFF, 0xF800, 17));
        } else {
            EXPECT_EQ(first, c.first) << std::hex << static_cast<int>(c.code) << " " << c.bg;
        }
        EXPECT_EQ(Px(1, 2), 0xF800);    // second row: coverage 255
        EXPECT_EQ(Px(25, 1), c.ground); // the glyph is 24 wide
    }
}

TEST(GfxCoverage, ChannelsMoveByCoverage) {
    struct Case {
        uint16_t p, t;
        uint32_t a;
        uint16_t out;
    } cases[] = {
        {0x0000, 0xF800, 128, 0x7800}, {0x0000, 0x07E0, 128, 0x03E0}, {0x0000, 0x001F, 128, 0x000F},
        {0xFFFF, 0x0000, 128, 0x7BEF}, // downward: the arithmetic shift rounds toward -inf
        {0x1234, 0x1234, 200, 0x1234}, {0x0000, 0xFFFF, 1, 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CoverageBlendRgb565(c.p, c.t, c.a), c.out) << std::hex << c.p << " " << c.t;
    }
}

TEST_F(GfxFont, GlyphEdgeCoverageOneAndNearFull) {
    KitPrfFont prf = MakePrf(20, false, false);
    uint8_t* g = KitPrfGlyph(&prf, 0x4E05);
    g[0] = 1;
    g[1] = 254;
    g[2] = 253;
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT20.PRF").c_str(), prf), 0);
    LoadAll();
    Clear(0x0000);
    const char16_t text[] = {0x4E05, 0};
    GfxDrawText(0, 0, text, 0x00FF00, 0x00FF0000, 5, 2);
    EXPECT_EQ(Px(0, 0), 0x001F); // coverage 1: only the blue background
    EXPECT_EQ(Px(1, 0), 0x07E0); // 254: the text colour exactly
    EXPECT_EQ(Px(2, 0), CoverageBlendRgb565(0x001F, 0x07E0, 253));
}

TEST_F(GfxFont, LatinLettersOfAGlyphFont) {
    KitPrfFont prf = MakePrf(20, true, false);
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT20.PRF").c_str(), prf), 0);
    LoadAll();
    Clear(0);
    // With an ASCII block every code 1..127 comes from it, 10 wide ('Z' there is blank).
    const char16_t text[] = {'a', 'Z', 'q', 0x4E0F, 0};
    GfxDrawText(0, 0, text, 0xFFFFFF, 0xFFFFFFFF, 5, 2);
    EXPECT_EQ(Px(0, 5), 0xFFFF);
    EXPECT_EQ(Px(17, 7), 0);
    EXPECT_EQ(Px(29, 0), 0);
    EXPECT_EQ(Px(30, 0), 0xFFFF);
    // Without it 'Z' comes from the symbol font's 20-pixel section and 'q' (in neither) is a
    // blank glyph, still 20 wide.
    GfxReleaseFonts();
    KitPrfFont plain = MakePrf(20, false, false);
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT20.PRF").c_str(), plain), 0);
    LoadAll();
    Clear(0);
    GfxDrawText(0, 0, text + 1, 0xFFFFFF, 0xFFFFFFFF, 5, 2);
    EXPECT_EQ(Px(7, 7), 0xFFFF);
    EXPECT_EQ(Px(7, 8), 0);
    EXPECT_EQ(Count(0xFFFF), 20 + 20 + 20); // diagonal, then the glyph's first two rows
    EXPECT_EQ(Px(39, 0), 0);
    EXPECT_EQ(Px(40, 0), 0xFFFF);
}

// The extent is what GfxDrawText covers: the advances above and the height of the font the size
// code draws with.
TEST_F(GfxFont, ExtentFollowsTheFontTheCodeDrawsWith) {
    KitPrfFont prf = MakePrf(20, true, false);
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT20.PRF").c_str(), prf), 0);
    LoadAll();
    const char16_t mixed[] = {'a', 'Z', 'q', 0x4E0F, 0};
    const struct {
        const char16_t* text;
        int16_t code;
        int32_t width, height;
    } cases[] = {
        {mixed, 5, 10 + 10 + 10 + 20, 20}, // the 20-pixel glyph font with its ASCII block
        {mixed, 1, 8 + 8 + 8 + 16, 16},    // codes below 10: the built-in 16-pixel font
        {mixed, 3, 8 + 8 + 8 + 16, 16},
        {mixed, 10, 16 + 16 + 16 + 32, 32}, // no 24-pixel font: the built-in one doubled
        {mixed, 30, 16 + 16 + 16 + 32, 32},
        {u"", 5, 0, 20},
        {nullptr, 1, 0, 16},
    };
    for (const auto& c : cases) {
        int32_t w = -1, h = -1;
        GfxTextExtent(c.text, c.code, &w, &h);
        EXPECT_EQ(w, c.width) << c.code;
        EXPECT_EQ(h, c.height) << c.code;
    }
    // Without the ASCII block a letter takes a whole glyph's width.
    GfxReleaseFonts();
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT20.PRF").c_str(), MakePrf(20, false, false)), 0);
    LoadAll();
    int32_t w = 0;
    GfxTextExtent(mixed + 1, 5, &w, nullptr);
    EXPECT_EQ(w, 60);
}

TEST_F(GfxFont, CacheFromPchFromFontOrNone) {
    KitPrfFont prf = MakePrf(24, false, true);
    prf.table = {0x4E0F, 0x4E03};
    prf.table.resize(16, 0x4E01);
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT24.PRF").c_str(), prf), 0);
    // Without a .PCH: the table's codes, sorted, read from the font file.
    LoadAll();
    PrfFont* font = PrfFontForSize(10);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->cachedCount, 16);
    EXPECT_EQ(font->cachedCodes[0], 0x4E01);
    EXPECT_EQ(font->cachedCodes[15], 0x4E0F);
    EXPECT_EQ(font->cachedGlyphs[15 * 576], 255);
    GfxReleaseFonts();
    // With a .PCH its codes make the cache.
    ASSERT_EQ(KitWritePchFile(dir.Host("ZEBFNT24.PCH").c_str(), prf, {0x4E08, 0x4E02}), 0);
    LoadAll();
    font = PrfFontForSize(10);
    ASSERT_EQ(font->cachedCount, 2);
    EXPECT_EQ(font->cachedCodes[0], 0x4E02);
    EXPECT_EQ(font->cachedGlyphs[576], 8 * 17);
    // Glyphs outside the cache are read from the file each time.
    Clear(0);
    const char16_t text[] = {0x4E0C, 0x4E08, 0};
    GfxDrawText(0, 0, text, 0xFFFFFF, 0xFFFFFFFF, 10, 2);
    EXPECT_EQ(Px(0, 0), CoverageBlendRgb565(0, 0xFFFF, 12 * 17));
    EXPECT_EQ(Px(24, 0), CoverageBlendRgb565(0, 0xFFFF, 8 * 17));
    GfxReleaseFonts();
    // A damaged .PCH is ignored: the cache comes from the font file as without one.
    KitPrfFont other = MakePrf(20, false, false);
    ASSERT_EQ(KitWritePchFile(dir.Host("other.pch").c_str(), other, {0x4E08}), 0);
    ASSERT_EQ(KitWritePchFile(dir.Host("good.pch").c_str(), prf, {0x4E02, 0x4E08}), 0);
    std::vector<uint8_t> good = ReadFile(dir.Host("good.pch"));
    struct Damage {
        const char* what;
        std::vector<uint8_t> bytes;
    } damages[] = {
        {"glyph size of another font", ReadFile(dir.Host("other.pch"))},
        {"count above 2,000", good},
        {"codes not ascending", good},
        {"glyphs cut short", std::vector<uint8_t>(good.begin(), good.end() - 1)},
    };
    damages[1].bytes[8] = 0xD1; // 2,001
    damages[1].bytes[9] = 0x07;
    std::swap(damages[2].bytes[32], damages[2].bytes[34]);
    for (const Damage& d : damages) {
        WriteFile(dir.Host("ZEBFNT24.PCH"), d.bytes, d.bytes.size());
        LoadAll();
        ASSERT_NE(PrfFontForSize(10), nullptr) << d.what;
        EXPECT_EQ(PrfFontForSize(10)->cachedCount, 16) << d.what;
        EXPECT_EQ(PrfFontForSize(10)->cachedCodes[0], 0x4E01) << d.what;
        GfxReleaseFonts();
    }
}

TEST_F(GfxFont, GbkTextIsCutAt256BytesInPlace) {
    LoadAll();
    std::string text(300, 'A');
    Clear(0);
    GfxDrawTextGbk(0, 0, text.data(), 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    EXPECT_EQ(std::strlen(text.c_str()), 256u);
    EXPECT_EQ(Row(0, 0xFFFF).substr(0, 12), "####....####");
    char gbk[] = "\xD2\xBB"; // U+4E00
    Clear(0);
    GfxDrawTextGbk(0, 0, gbk, 0xFFFFFF, 0xFFFFFFFF, 0, 2);
    EXPECT_EQ(Row(7, 0xFFFF).substr(0, 17), std::string(16, '#') + ".");
}

TEST_F(GfxFont, MonoBitmapClipsAndPads) {
    // Rows of 9 pixels take two bytes, padded to an even count.
    const uint8_t bits[] = {0xFF, 0x80, 0x81, 0x00};
    Clear(0);
    BlitMonoBitmap(-1, 0, 9, 2, bits, 0xFFFFFF, 0xFFFFFFFF, 2);
    EXPECT_EQ(Row(0, 0xFFFF).substr(0, 10), "########..");
    EXPECT_EQ(Row(1, 0xFFFF).substr(0, 10), "......#...");
    Clear(0);
    BlitMonoBitmap(60, 38, 9, 2, bits, 0xFFFFFF, 0x00FF0000, 2);
    EXPECT_EQ(Count(0xFFFF) + Count(0x001F), 4 * 2);
    EXPECT_TRUE(GuardsHold(0));
}

// Damaged font files: truncations at every header byte and corrupted headers load and draw
// without reading or writing outside their buffers (the sanitizer build checks).
TEST_F(GfxFont, TruncatedAndCorruptedFontsAreSafe) {
    KitPrfFont prf = MakePrf(24, true, true);
    ASSERT_EQ(KitWritePrfFont(dir.Host("good.prf").c_str(), prf), 0);
    ASSERT_EQ(KitWritePchFile(dir.Host("good.pch").c_str(), prf, {0x4E01, 0x4E02, 0x4E0A}), 0);
    std::vector<uint8_t> prfData = ReadFile(dir.Host("good.prf"));
    std::vector<uint8_t> pchData = ReadFile(dir.Host("good.pch"));
    std::vector<uint8_t> symData = ReadFile(dir.Host("ZEBFNSYM.BIN"));
    const char16_t text[] = {'a', 'Z', 0x4E00, 0x4E0A, 0x4E0F, 0x00B7, 0x4E01, 'b', 0};
    auto drawAll = [&] {
        for (int16_t size : {0, 5, 10, 20, 12}) {
            GfxDrawText(-5, -3, text, 0xFFFFFF, 0x40000000, size, 2);
            GfxDrawText(30, 20, text, 0xFFFFFF, 0xFFFFFFFF, size, 2);
        }
    };
    std::mt19937 rng(1234);
    auto tryFiles = [&](const std::vector<uint8_t>& prfBytes, size_t prfSize,
                        const std::vector<uint8_t>& pchBytes, size_t pchSize,
                        const std::vector<uint8_t>& symBytes, size_t symSize) {
        WriteFile(dir.Host("ZEBFNT24.PRF"), prfBytes, prfSize);
        WriteFile(dir.Host("ZEBFNT24.PCH"), pchBytes, pchSize);
        WriteFile(dir.Host("ZEBFNSYM.BIN"), symBytes, symSize);
        LoadSymbolFont(dir.File("ZEBFNSYM.BIN").c_str());
        LoadPrfFonts((std::string(kCardFolder) + "\\").c_str());
        Clear(0x0101);
        drawAll();
        EXPECT_TRUE(GuardsHold(0x0101));
        ClosePrfFonts();
        FreeSymbolFont();
    };
    ASSERT_EQ(LoadBuiltinFonts(dir.File("ZEBFONT.BIN").c_str()), 0);
    for (size_t n = 0; n <= 400; n += n < 80 ? 1 : 7) {
        tryFiles(prfData, n, pchData, pchData.size(), symData, symData.size());
        tryFiles(prfData, prfData.size(), pchData, std::min(n, pchData.size()), symData,
                 std::min(n, symData.size()));
    }
    for (size_t n = prfData.size() - 600; n < prfData.size(); n += 37) {
        tryFiles(prfData, n, pchData, pchData.size(), symData, symData.size());
    }
    for (int32_t round = 0; round < 250; ++round) {
        std::vector<uint8_t> p = prfData, c = pchData, s = symData;
        for (int32_t k = 0; k < 3; ++k) {
            p[rng() % 40] = static_cast<uint8_t>(rng());
            c[rng() % 40] = static_cast<uint8_t>(rng());
            s[rng() % 120] = static_cast<uint8_t>(rng());
        }
        tryFiles(p, p.size(), c, c.size(), s, s.size());
    }
}

} // namespace test_gfx_font
