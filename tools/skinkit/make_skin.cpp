// make_skin CARD [landscape|portrait] [DESCRIPTION] [--also FOLDER landscape|portrait]...:
// draws the sample skin into CARD/NaviResFile, and the same into FOLDER/NaviResFile for each
// --also; the coordinate file follows the orientation (landscape by default).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/skinkit/skin_paint.h"
#include "tools/skinkit/skinkit.h"
#include "tests/build_paths.h"

#ifdef NAVI_SKIN_FREETYPE
#include "tools/fontkit/fontkit.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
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

// The font's glyphs as FreeType renders them at one pixel size.
struct Glyph {
    int left = 0, top = 0, width = 0, rows = 0, advance = 0;
    std::vector<uint8_t> cover; // rows x width
    bool loaded = false;
};

// The font opened once for the whole skin, and each glyph rendered once at each size: the skin
// sets the same few words on hundreds of pictures.
struct Font {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool tried = false;
    FT_UInt size = 0;
    bool sized = false;
    std::map<FT_UInt, int> ascent;
    std::map<std::pair<FT_UInt, uint32_t>, Glyph> glyphs;

    bool Open() {
        if (!tried) {
            tried = true;
            if (FT_Init_FreeType(&library) != 0) library = nullptr;
            if (library != nullptr && FT_New_Face(library, KIT_CJK_FONT, 0, &face) != 0)
                face = nullptr;
        }
        return face != nullptr;
    }
    bool SetSize(FT_UInt pixels) {
        if (sized && size == pixels) return true;
        sized = false;
        if (FT_Set_Pixel_Sizes(face, 0, pixels) != 0) return false;
        sized = true;
        size = pixels;
        ascent.try_emplace(pixels, int(face->size->metrics.ascender >> 6));
        return true;
    }
    // The glyph of c at the size set; null when the font has none.
    const Glyph* At(uint32_t c) {
        auto [at, fresh] = glyphs.try_emplace({size, c});
        Glyph& g = at->second;
        if (fresh && FT_Load_Char(face, c, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            g.loaded = true;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = int(slot->bitmap.width);
            g.rows = int(slot->bitmap.rows);
            g.advance = int(slot->advance.x >> 6);
            g.cover.resize(size_t(g.width) * size_t(g.rows));
            for (int r = 0; r < g.rows; ++r)
                for (int col = 0; col < g.width; ++col)
                    g.cover[size_t(r) * size_t(g.width) + size_t(col)] =
                        slot->bitmap.buffer[r * slot->bitmap.pitch + col];
        }
        return g.loaded ? &g : nullptr;
    }
};

Font s_Font;

// The text rendered four times over and painted through the kit's 4 x 4 sampling, so its
// edges get the same alpha codes as every other shape of the skin. Without a bitmap the text
// is only measured.
float PaintText(KitBitmap* b, const char* utf8, float x, float y, float pixels, uint32_t rgb) {
    constexpr int kOver = 4;
    Font& font = s_Font;
    if (!font.Open() || !font.SetSize(FT_UInt(std::lround(pixels * kOver)))) return 0;
    const int ascent = font.ascent.at(font.size);
    const int height = int(std::ceil(pixels * kOver * 1.25f));
    std::vector<const Glyph*> glyphs;
    for (uint32_t c : CodePoints(utf8))
        if (const Glyph* g = font.At(c)) glyphs.push_back(g);
    // The cover spans the pen's run and every glyph's ink past it.
    int pen = 0, coverW = 0;
    for (const Glyph* g : glyphs) {
        coverW = std::max(coverW, pen + g->left + g->width + 1);
        pen += g->advance;
    }
    if (b == nullptr) return float(pen) / kOver;
    std::vector<uint8_t> cover(size_t(std::max(coverW, 0)) * size_t(height), 0);
    pen = 0;
    for (const Glyph* g : glyphs) {
        for (int r = 0; r < g->rows; ++r)
            for (int col = 0; col < g->width; ++col) {
                const int tx = pen + g->left + col, ty = ascent - g->top + r;
                if (tx < 0 || ty < 0 || ty >= height) continue;
                uint8_t& cell = cover[size_t(ty) * size_t(coverW) + size_t(tx)];
                cell = std::max(cell, g->cover[size_t(r) * size_t(g->width) + size_t(col)]);
            }
        pen += g->advance;
    }
    if (coverW > 0) PaintShape(b, MaskShape(cover.data(), coverW, height, x, y, kOver), Solid(rgb));
    return float(pen) / kOver;
}

} // namespace
#endif

int main(int argc, char** argv) {
    // The orientations' coordinate files differ; every picture is the same, so one painting
    // serves each folder named by --also.
    auto variantOf = [](const std::string& orientation) -> uint32_t {
        return orientation == "landscape" ? 1 : orientation == "portrait" ? 2 : 0;
    };
    std::vector<std::string> positional;
    std::vector<KitSkinOutput> also;
    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::string arg = argv[i];
        if (arg == "--also") {
            ok = i + 2 < argc && variantOf(argv[i + 2]) != 0;
            if (ok) also.push_back({argv[i + 1], variantOf(argv[i + 2])});
            i += 2;
        } else {
            positional.push_back(arg);
        }
    }
    if (!ok || positional.empty() || positional.size() > 3) {
        std::fprintf(stderr,
                     "usage: %s CARD [landscape|portrait] [DESCRIPTION] [--also FOLDER "
                     "landscape|portrait]...\n",
                     argv[0]);
        return 2;
    }
    const uint32_t variant = positional.size() > 1 && positional[1] == "portrait" ? 2 : 1;
    const std::string description =
        positional.size() > 2 ? positional[2] : NaviSourceDir() + "/tools/skinkit/sample_skin.txt";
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
    std::vector<KitSkinOutput> outputs = {{positional[0], variant}};
    outputs.insert(outputs.end(), also.begin(), also.end());
    int r = BuildSkinFromDescription(text.str(), outputs);
    if (r != SKINKIT_OK) {
        std::fprintf(stderr, "%s: cannot build the skin (%d)\n", argv[0], r);
        return 1;
    }
    return 0;
}
