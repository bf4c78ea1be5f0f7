// make_skin CARD [landscape|portrait] [DESCRIPTION]: draws the sample skin into
// CARD/NaviResFile; the coordinate file follows the orientation (landscape by default).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "tools/skinkit/skin_paint.h"
#include "tools/skinkit/skinkit.h"

#ifdef NAVI_SKIN_FREETYPE
#include "tools/fontkit/fontkit.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Code points of UTF-8 text; a broken sequence ends it.
std::vector<uint32_t> CodePoints(const char* s) {
    std::vector<uint32_t> out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p != 0) {
        const int n = *p < 0x80         ? 1
                      : (*p >> 5) == 6  ? 2
                      : (*p >> 4) == 14 ? 3
                      : (*p >> 3) == 30 ? 4
                                        : 0;
        if (n == 0) break;
        uint32_t c = n == 1 ? *p : *p & (0x7F >> n);
        for (int i = 1; i < n; ++i) {
            if ((p[i] & 0xC0) != 0x80) return out;
            c = (c << 6) | (p[i] & 0x3F);
        }
        out.push_back(c);
        p += n;
    }
    return out;
}

// The text rendered four times over and painted through the kit's 4 x 4 sampling, so its
// edges get the same alpha codes as every other shape of the skin.
float PaintText(KitBitmap* b, const char* utf8, float x, float y, float pixels, uint32_t rgb) {
    constexpr int kOver = 4;
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) return 0;
    FT_Face face = nullptr;
    float width = 0;
    if (FT_New_Face(library, KIT_CJK_FONT, 0, &face) == 0 &&
        FT_Set_Pixel_Sizes(face, 0, FT_UInt(std::lround(pixels * kOver))) == 0) {
        const int ascent = int(face->size->metrics.ascender >> 6);
        const int height = int(std::ceil(pixels * kOver * 1.25f));
        std::vector<uint32_t> text = CodePoints(utf8);
        int pen = 0;
        std::vector<uint8_t> cover;
        int coverW = 0;
        auto grow = [&](int w) {
            if (w <= coverW) return;
            std::vector<uint8_t> wider(size_t(w) * size_t(height), 0);
            for (int r = 0; r < height; ++r)
                for (int c = 0; c < coverW; ++c)
                    wider[size_t(r) * size_t(w) + size_t(c)] =
                        cover[size_t(r) * size_t(coverW) + size_t(c)];
            cover.swap(wider);
            coverW = w;
        };
        for (uint32_t c : text) {
            if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0) continue;
            const FT_GlyphSlot g = face->glyph;
            grow(pen + g->bitmap_left + int(g->bitmap.width) + 1);
            for (int r = 0; r < int(g->bitmap.rows); ++r)
                for (int col = 0; col < int(g->bitmap.width); ++col) {
                    const int tx = pen + g->bitmap_left + col, ty = ascent - g->bitmap_top + r;
                    if (tx < 0 || ty < 0 || ty >= height) continue;
                    uint8_t& cell = cover[size_t(ty) * size_t(coverW) + size_t(tx)];
                    cell = std::max(cell, g->bitmap.buffer[r * g->bitmap.pitch + col]);
                }
            pen += int(g->advance.x >> 6);
        }
        width = float(pen) / kOver;
        if (coverW > 0) {
            KitShape shape;
            shape.inside = [&](float px, float py) {
                const int cx = int((px - x) * kOver), cy = int((py - y) * kOver);
                return cx >= 0 && cy >= 0 && cx < coverW && cy < height &&
                       cover[size_t(cy) * size_t(coverW) + size_t(cx)] >= 128;
            };
            shape.x0 = x;
            shape.y0 = y;
            shape.x1 = x + float(coverW) / kOver + 1;
            shape.y1 = y + float(height) / kOver + 1;
            PaintShape(b, shape, Solid(rgb));
        }
    }
    if (face != nullptr) FT_Done_Face(face);
    FT_Done_FreeType(library);
    return width;
}

} // namespace
#endif

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CARD [landscape|portrait] [DESCRIPTION]\n", argv[0]);
        return 2;
    }
    uint32_t variant = argc > 2 && std::string(argv[2]) == "portrait" ? 2 : 1;
    std::string description = argc > 3 ? argv[3] : NAVI_SAMPLE_SKIN;
    std::ifstream in(description);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read %s\n", argv[0], description.c_str());
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
#ifdef NAVI_SKIN_FREETYPE
    SetKitTextPainter(PaintText);
#endif
    int r = BuildSkinFromDescription(text.str(), argv[1], variant);
    if (r != SKINKIT_OK) {
        std::fprintf(stderr, "%s: cannot build the skin (%d)\n", argv[0], r);
        return 1;
    }
    return 0;
}
