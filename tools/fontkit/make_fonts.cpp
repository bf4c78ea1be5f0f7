// make_fonts OUTDIR [FONT.ttc]: builds the sample card's fonts (ZEBFONT.BIN, ZEBFNSYM.BIN,
// ZEBFNT20/24/28.PRF and their .PCH caches) from a CJK outline font. The 1-bit fonts come from
// the font's bitmap face, the coverage fonts from its outlines. Characters: every character of
// GBK (ASCII, U+4E00..U+9FA5 in the glyph fonts, the rest in the symbol font).
#include <ft2build.h>
#include FT_FREETYPE_H

#include <iconv.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tools/fontkit/fontkit.h"

namespace {

const char* kDefaultFont = KIT_CJK_FONT;

// Commonest characters first: these land in the glyph caches.
const char* kCommon =
    "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着去之过家学对"
    "可她里后小么心多天而能好都然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同"
    "三已老从动两长知民样现分将外但身些与高意进把法此实回二理美点月明其种声全工己话儿者向情部正名定"
    "女问力机给等几很业最间新什打便位因重被走电四第门相次东政海口使教西再平真听世气信北少关并内加化"
    "由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报立马命张活难神数件安表原车白应"
    "路期叫死常提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接它许"
    "八特觉望直服毛林题建南度统色字请交爱让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带"
    "花快条院变联言权往展该领传近留红治决周保达办运武半候七必城父强步完革深区即求品士转量空甚众技轻"
    "程告江语英基派满式李息写呢识极令黄德收脸钱党倒未持取设始版双历越史商千片容研像找友孩站广改议形"
    "委早房音火际则首单据导影失拿网香似斯专石若兵弟谁校读志飞观争究包组造落视济喜离虽坏兴切随且医称"
    "导航路线目的地距离公里米左转右直行掉头高速出口入口收费站服务区隧道桥梁加油站停车场设置地图搜索"
    "附近周边历史记录确定取消返回菜单系统音量模拟当前位置重新计算请稍候正在卫星信号定位";

// A FreeType face with the size and baseline last set by SetSize, which must run before Render.
struct Face {
    FT_Face face;
    int32_t pixelSize;
    int32_t baseline; // rows from the cell top
};

// Sets the pixel size and derives the baseline row that Render uses. Size 16 gives 16 - 20 / 8 =
// 14, and size 28 gives 28 - 32 / 8 = 24.
bool SetSize(Face* f, int32_t size) {
    if (FT_Set_Pixel_Sizes(f->face, 0, size) != 0) return false;
    f->pixelSize = size;
    f->baseline = size - (size + 4) / 8; // the ideographic box sits about 1/8 em below
    return true;
}

// Renders `code` into a cellW x cellH coverage image (0..255), centred horizontally.
bool Render(Face* f, uint32_t code, bool mono, int32_t cellW, int32_t cellH, uint8_t* out) {
    // The cell is cleared before anything can fail, so a character the face lacks leaves a blank
    // cell. The callers here rely on this and ignore the result.
    std::memset(out, 0, static_cast<size_t>(cellW) * cellH);
    FT_UInt index = FT_Get_Char_Index(f->face, code);
    if (index == 0) return false;
    // Mono mode lets FreeType use the face's embedded bitmaps; coverage mode turns them off so
    // that the outline is rendered with grey levels.
    FT_Int32 flags = FT_LOAD_RENDER | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_NO_BITMAP);
    if (FT_Load_Glyph(f->face, index, flags) != 0) return false;
    FT_GlyphSlot g = f->face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    // The advance is in 1/64 pixel. In a 16-pixel cell an advance of 14 leaves a margin of 1, and
    // a bitmap_left of 1 then puts the ink at column 2.
    int32_t advance = static_cast<int32_t>(g->advance.x >> 6);
    int32_t x0 = (cellW - advance) / 2 + g->bitmap_left;
    if (x0 < 0) x0 = 0;
    // Ink that would cross the right edge is shifted left until it fits. A bitmap wider than the
    // cell starts at column 0 and is cut by the loop below. Rows are treated the same way.
    if (x0 + static_cast<int32_t>(bm.width) > cellW)
        x0 = std::max(0, cellW - static_cast<int32_t>(bm.width));
    // bitmap_top counts upwards from the baseline, so baseline 14 and top 13 put the first row at
    // 1.
    int32_t y0 = f->baseline - g->bitmap_top;
    if (y0 < 0) y0 = 0;
    if (y0 + static_cast<int32_t>(bm.rows) > cellH)
        y0 = std::max(0, cellH - static_cast<int32_t>(bm.rows));
    for (uint32_t r = 0; r < bm.rows; ++r) {
        int32_t y = y0 + static_cast<int32_t>(r);
        if (y >= cellH) break;
        // Rows are pitch bytes apart, which may differ from the width because of padding.
        const uint8_t* src = bm.buffer + static_cast<int64_t>(r) * bm.pitch;
        for (uint32_t c = 0; c < bm.width; ++c) {
            int32_t x = x0 + static_cast<int32_t>(c);
            if (x >= cellW) break;
            uint8_t v;
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
                // Mono bitmaps hold eight pixels a byte, leftmost in the highest bit. They are
                // widened to 0 or 255 so that both modes give the same kind of image.
                v = (src[c >> 3] & (0x80 >> (c & 7))) ? 255 : 0;
            } else {
                v = src[c];
            }
            out[y * cellW + x] = v;
        }
    }
    return true;
}

// Packs a coverage image into rows of `bytesPerRow` bytes, ink where coverage >= 128.
void PackBits(const uint8_t* cov, int32_t w, int32_t h, int32_t bytesPerRow, uint8_t* out) {
    std::memset(out, 0, static_cast<size_t>(bytesPerRow) * h);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w && x < bytesPerRow * 8; ++x) {
            // The leftmost pixel goes into the highest bit: x = 10 sets 0x20 in the row's second
            // byte. For widths such as 12 in two bytes, the spare low bits stay 0.
            if (cov[y * w + x] >= 128) out[y * bytesPerRow + (x >> 3)] |= 0x80 >> (x & 7);
        }
    }
}

// Every BMP character of GBK, found through the C library's converter.
std::set<uint16_t> GbkCharacters() {
    std::set<uint16_t> chars;
    for (uint16_t c = 0x20; c < 0x7F; ++c)
        chars.insert(c);
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    // Without a GBK converter the set holds only the printable ASCII characters.
    if (cd == reinterpret_cast<iconv_t>(-1)) return chars;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char out[8];
            char* ip = in;
            char* op = out;
            size_t il = 2, ol = sizeof out;
            // This call resets the converter, so a pair rejected earlier cannot affect the next
            // one.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // Exactly one UTF-16 unit must come out, leaving 6 of the 8 output bytes. This drops
            // unassigned pairs as well as results of two units.
            if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || ol != 6) continue;
            uint16_t u = static_cast<uint16_t>(static_cast<uint8_t>(out[0]) |
                                               static_cast<uint8_t>(out[1]) << 8);
            if (u < 0xE000 || u > 0xF8FF) chars.insert(u); // no user-defined areas
        }
    }
    iconv_close(cd);
    return chars;
}

// Decodes sequences of one to three bytes, which covers the BMP. For example E7 9A 84 starts as 7,
// becomes 0x1DA and ends as U+7684. The text must be well formed, as continuation bytes are not
// verified.
std::vector<uint16_t> Utf8ToCodes(const char* s) {
    std::vector<uint16_t> out;
    const auto* p = reinterpret_cast<const uint8_t*>(s);
    while (*p) {
        uint32_t c = *p;
        int n = 0;
        if (c >= 0xE0) {
            c &= 0x0F;
            n = 2;
        } else if (c >= 0xC0) {
            c &= 0x1F;
            n = 1;
        }
        ++p;
        for (int i = 0; i < n && *p; ++i, ++p)
            c = (c << 6) | (*p & 0x3F);
        out.push_back(static_cast<uint16_t>(c));
    }
    return out;
}

// Glyph-font code order: common characters, then GB2312 level 1 in its own order, then the rest.
std::vector<uint16_t> CacheOrder() {
    std::vector<uint16_t> order;
    std::vector<bool> seen(0x9FA6 - 0x4E00, false);
    // Takes each ideograph once, at its first appearance, and ignores codes outside
    // U+4E00..U+9FA5. The source lists may therefore overlap and repeat characters.
    auto add = [&](uint16_t c) {
        if (c < 0x4E00 || c > 0x9FA5 || seen[c - 0x4E00]) return;
        seen[c - 0x4E00] = true;
        order.push_back(c);
    };
    for (uint16_t c : Utf8ToCodes(kCommon))
        add(c);
    iconv_t cd = iconv_open("UTF-16LE", "GB2312");
    if (cd != reinterpret_cast<iconv_t>(-1)) {
        // Lead bytes B0 to D7 are the rows of level 1.
        for (int lead = 0xB0; lead <= 0xD7; ++lead) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                char out[8];
                char* ip = in;
                char* op = out;
                size_t il = 2, ol = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) continue;
                add(static_cast<uint16_t>(static_cast<uint8_t>(out[0]) |
                                          static_cast<uint8_t>(out[1]) << 8));
            }
        }
        iconv_close(cd);
    }
    // This pass adds whatever is still missing, so the result holds all 20,902 codes once even
    // when the converter could not be opened.
    for (uint32_t c = 0x4E00; c <= 0x9FA5; ++c)
        add(static_cast<uint16_t>(c));
    return order;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_fonts OUTDIR [FONT.ttc]\n");
        return 2;
    }
    std::string dir = argv[1];
    const char* fontPath = argc > 2 ? argv[2] : kDefaultFont;
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0) return 1;
    // Face 1 has half-width Latin letters; face 2 carries hand-tuned bitmaps for 12..16 px.
    Face outline{}, bitmap{};
    // Falls back to face 0 for a font file that has no face 1.
    if (FT_New_Face(lib, fontPath, 1, &outline.face) != 0 &&
        FT_New_Face(lib, fontPath, 0, &outline.face) != 0) {
        std::fprintf(stderr, "make_fonts: cannot open %s\n", fontPath);
        return 1;
    }
    // Without face 2 both structs share one FT_Face. Its pixel size is then shared too, so SetSize
    // has to be called again whenever the work moves from one struct to the other.
    if (FT_New_Face(lib, fontPath, 2, &bitmap.face) != 0) bitmap.face = outline.face;

    std::set<uint16_t> gbk = GbkCharacters();
    std::vector<uint16_t> symbols;
    // The set is ordered, so the symbols come out in ascending code order.
    for (uint16_t c : gbk) {
        if (c >= 0x80 && !(c >= 0x4E00 && c <= 0x9FA5)) symbols.push_back(c);
    }
    // Position 0 is what an unknown character shows: a white square.
    auto square = std::find(symbols.begin(), symbols.end(), 0x25A1);
    // The rotation moves only the square to the front; the symbols before it move up one place and
    // keep their order.
    if (square != symbols.end()) std::rotate(symbols.begin(), square, square + 1);

    // Scratch space for the 1-bit glyphs. The largest is 16 x 16, which needs 256 coverage bytes
    // and 32 packed bytes.
    uint8_t cov[64 * 64];
    uint8_t bits[64];

    // ZEBFONT.BIN
    KitBuiltinFont builtin;
    KitBuiltinInit(&builtin);
    for (int32_t b = 0; b < 3; ++b) {
        int32_t h = kKitBuiltinHeights[b];
        SetSize(&bitmap, h);
        for (uint16_t c = 0x20; c < 0x7F; ++c) {
            Render(&bitmap, c, true, h / 2, h, cov);
            PackBits(cov, h / 2, h, 1, bits);
            KitBuiltinSetAscii(&builtin, b, static_cast<uint8_t>(c), bits);
        }
        for (uint32_t c = 0x4E00; c <= 0x9FA5; ++c) {
            Render(&bitmap, c, true, h, h, cov);
            PackBits(cov, h, h, 2, bits);
            KitBuiltinSetCjk(&builtin, b, static_cast<uint16_t>(c), bits);
        }
    }
    // A failed file is remembered and the remaining ones are still attempted; the exit code
    // reports it at the end.
    int32_t failed = KitWriteBuiltinFont((dir + "/ZEBFONT.BIN").c_str(), builtin) != 0;

    // ZEBFNSYM.BIN
    KitSymbolFont sym;
    KitSymbolInit(&sym, symbols);
    const int32_t sizes[6] = {12, 14, 16, 20, 24, 28};
    for (int32_t k = 0; k < 6; ++k) {
        Face* f = k < 3 ? &bitmap : &outline;
        SetSize(f, sizes[k]);
        for (size_t i = 0; i < symbols.size(); ++i) {
            uint8_t* glyph = KitSymbolGlyph(&sym, k, static_cast<int32_t>(i));
            if (k < 3) {
                Render(f, symbols[i], true, sizes[k], sizes[k], cov);
                PackBits(cov, sizes[k], sizes[k], 2, glyph);
            } else {
                // Coverage glyphs are one byte a pixel, as Render produces them, so they are drawn
                // straight into the section.
                Render(f, symbols[i], false, sizes[k], sizes[k], glyph);
            }
        }
    }
    failed |= KitWriteSymbolFont((dir + "/ZEBFNSYM.BIN").c_str(), sym) != 0;

    // ZEBFNT20/24/28.PRF and .PCH
    std::vector<uint16_t> order = CacheOrder();
    for (int32_t size : {20, 24, 28}) {
        KitPrfFont prf;
        KitPrfInit(&prf, 0x4E00, 0x9FA5, static_cast<uint16_t>(size), static_cast<uint16_t>(size),
                   true, true);
        // Replaces the plain code order from KitPrfInit. The order has the same 20,902 codes, so
        // the table's length still matches the glyph count.
        prf.table = order;
        SetSize(&outline, size);
        for (uint16_t c = 0x20; c < 0x7F; ++c) {
            Render(&outline, c, false, size / 2, size, KitPrfAscii(&prf, static_cast<uint8_t>(c)));
        }
        for (uint32_t c = 0x4E00; c <= 0x9FA5; ++c) {
            Render(&outline, c, false, size, size, KitPrfGlyph(&prf, static_cast<uint16_t>(c)));
        }
        char name[32];
        std::snprintf(name, sizeof name, "/ZEBFNT%d.PRF", size);
        failed |= KitWritePrfFont((dir + name).c_str(), prf) != 0;
        std::snprintf(name, sizeof name, "/ZEBFNT%d.PCH", size);
        // The first 2,000 codes are picked here because KitWritePchFile sorts its list and would
        // otherwise keep the lowest ones.
        std::vector<uint16_t> cached(order.begin(),
                                     order.begin() + std::min<size_t>(2000, order.size()));
        failed |= KitWritePchFile((dir + name).c_str(), prf, cached) != 0;
    }
    std::printf("make_fonts: %zu GBK characters, %zu symbols, glyph fonts U+4E00..U+9FA5%s\n",
                gbk.size(), symbols.size(), failed ? " (some files failed)" : "");
    FT_Done_FreeType(lib);
    return failed ? 1 : 0;
}
