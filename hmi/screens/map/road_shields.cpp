/*
 * Turns a road number into something to show in two ways: as text joined to the road name, and as
 * a shield built from skin pictures and digit glyphs. The first character decides the treatment:
 * G, g, S and s mark a numbered road, while other numbers get no shield and are left out of the
 * joined text. Drawing and measuring share one walk and differ only in a flag, so a caller can
 * measure first and place the shield afterwards. The text path asks the map database for the
 * number, converts it and rewrites the caller's buffer within its capacity.
 */
#include "hmi/screens/map/road_shields.h"

#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/screens/map/main_map_skin.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "mapdb/road_search.h"
#include "platform/pinyin.h"

namespace {

constexpr int32_t kWork = 320; // a name of 256 characters and its number

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int32_t RoadShieldsLength(const char16_t* t) {
    int32_t n = 0;
    while (t[n] != 0)
        ++n;
    return n;
}

// Appends src to out (length *n) within capacity characters, terminator included.
void RoadShieldsAppend(char16_t* out, int32_t* n, int32_t capacity, const char16_t* src,
                       int32_t count) {
    // Stops at capacity - 1 so that the terminator written after the loop has room; what does not
    // fit is dropped without a sign. count is an upper bound only, since src may end sooner.
    for (int32_t i = 0; i < count && src[i] != 0 && *n < capacity - 1; ++i)
        out[(*n)++] = src[i];
    out[*n] = 0;
}

// Draws (draw) or measures one piece of the shield; its width.
struct ShieldPen {
    bool draw;
    int32_t x, y, w;
    void Skin(int32_t index) {
        SkinPicture p;
        if (!GetSkinPicture(SKIN_ROAD_SHIELDS, index, &p)) return;
        Put(p.picture, p.w, p.h);
    }
    void Glyph(const PanelGlyph& g) { Put(g.picture, int32_t(g.width), int32_t(g.height)); }
    void Put(uint32_t picture, int32_t pw, int32_t ph) {
        // Only the drawing depends on the picture; the width below is added in either mode, which
        // keeps measured and drawn shields equal.
        if (draw && picture != 0 && pw > 0 && ph > 0)
            DrawBitmap(x + w, y, pw, ph, picture, 0xFF00FF, GetDisplaySurface(), 1);
        w += pw;
    }
    // Both calls give 0 for a character without a compass picture, so such a character takes no
    // room in the shield.
    void Compass(char16_t c) { w += draw ? DrawCompassLetter(x + w, y, c) : CompassLetterWidth(c); }
};

int32_t CompassIndex(char16_t c) {
    switch (c) {
    case u'W':
        return SHIELD_COMPASS + 0;
    case u'E':
    case u'e':
        return SHIELD_COMPASS + 1;
    case u'N':
    case u'n':
        return SHIELD_COMPASS + 2;
    case u'S':
    case u's':
        return SHIELD_COMPASS + 3;
    default:
        return -1;
    }
}

// One walk for drawing and measuring, so that both give the same width.
int32_t WalkShield(const char16_t* number, bool draw, int32_t x, int32_t y, int32_t* height) {
    if (number == nullptr || number[0] == 0) return 0;
    ShieldPen pen{draw, x, y, 0};
    const char16_t lead = number[0];
    const int32_t n = RoadShieldsLength(number);
    // base is the first of three skin pieces in a row; base + 1 holds the letter and base + 2 the
    // right cap. It stays -1 for another lead, which gives width 0 and leaves *height as the
    // caller set it.
    int32_t base = -1;
    if (lead == u'S' || lead == u's') base = SHIELD_PROVINCIAL;
    if (lead == u'G' || lead == u'g') base = SHIELD_NATIONAL;
    if (base < 0) return 0;
    SkinPicture letter;
    if (height != nullptr && GetSkinPicture(SKIN_ROAD_SHIELDS, base + 1, &letter))
        *height = letter.h;
    pen.Skin(base);
    pen.Skin(base + 1);
    if (base == SHIELD_PROVINCIAL) {
        for (int32_t i = 1; i < n; ++i) {
            if (!IsDigit(number[i])) return pen.w; // ends without its right cap
            pen.Glyph(g_PanelGlyphsC[number[i] - u'0']);
        }
    } else {
        // G107 uses three A glyphs, while G1501 uses A glyphs for 1 and 5 and B glyphs for 0 and
        // 1. The third and fourth characters of a four-character number may also be compass
        // letters.
        if (!IsDigit(number[1])) return pen.w;
        pen.Glyph(g_PanelGlyphsA[number[1] - u'0']);
        // For a number as short as G2 this reads the terminator, which is not a digit and has no
        // compass picture, so nothing is added.
        if (IsDigit(number[2]))
            pen.Glyph(g_PanelGlyphsA[number[2] - u'0']);
        else
            pen.Compass(number[2]);
        if (n == 4) {
            if (IsDigit(number[3]))
                pen.Glyph(g_PanelGlyphsA[number[3] - u'0']);
            else
                pen.Compass(number[3]);
        } else if (n == 5) {
            for (int32_t i = 3; i < 5; ++i) {
                if (!IsDigit(number[i])) return pen.w;
                pen.Glyph(g_PanelGlyphsB[number[i] - u'0']);
            }
        }
    }
    pen.Skin(base + 2);
    return pen.w;
}

} // namespace

int32_t FormatRoadNumberName(const char16_t* number, const char16_t* name, char16_t* out,
                             int32_t capacity) {
    if (out == nullptr || capacity < 1) return 0;
    out[0] = 0;
    if (number == nullptr || name == nullptr) return 0;
    int32_t n = 0;
    const char16_t lead = number[0];
    // An empty number also ends here and gives the plain name.
    if (lead != u'S' && lead != u's' && lead != u'G' && lead != u'g') {
        RoadShieldsAppend(out, &n, capacity, name, kWork);
        return 1;
    }
    // The name already says the number: the letter alone goes before it.
    const bool named = FindWideAt(number + 1, name, RoadShieldsLength(name), 0) != 0;
    // With G15 and a name that holds 15, only G goes before the name; otherwise kWork as the count
    // takes the whole number.
    RoadShieldsAppend(out, &n, capacity, number, named ? 1 : kWork);
    RoadShieldsAppend(out, &n, capacity, name, kWork);
    return 1;
}

int32_t FormatRoadLabelText(int32_t cell, int32_t link, char16_t* text, int32_t capacity) {
    if (text == nullptr || capacity < 1) return 1;
    // The map text is GBK or UTF-16, at least one byte a character: the number fits either way.
    char raw[64] = {};
    char16_t number[sizeof raw] = {};
    int32_t kind = -1;
    // Kind 2, a failed kind lookup and a failed or empty number query all leave number empty, and
    // the label is then the name alone.
    if (GetRoadLinkKind(cell, link, 0, &kind) == 0 && kind != 2) {
        int32_t size = int32_t(sizeof raw);
        if (GetRoadNumber(cell, link, raw, &size) == 0 && size > 0) MapTextToUnicode(raw, number);
    }
    // text is both input and output, so the name is copied out and the joined label is completed
    // in a second buffer before text is overwritten.
    char16_t name[kWork] = {};
    for (int32_t i = 0; i < capacity && i < kWork - 1 && text[i] != 0; ++i)
        name[i] = text[i];
    char16_t joined[kWork] = {};
    FormatRoadNumberName(number, name, joined, kWork);
    int32_t n = 0;
    RoadShieldsAppend(text, &n, capacity, joined, kWork);
    return 1;
}

int32_t DrawRoadShield(int32_t x, int32_t y, int32_t, int32_t, const char16_t* number) {
    return WalkShield(number, true, x, y, nullptr);
}

int32_t MeasureRoadShield(const char16_t* number, int32_t* height) {
    return WalkShield(number, false, 0, 0, height);
}

int32_t CompassLetterWidth(char16_t letter) {
    SkinPicture p;
    int32_t index = CompassIndex(letter);
    if (index < 0 || !GetSkinPicture(SKIN_ROAD_SHIELDS, index, &p) || p.picture == 0) return 0;
    return p.w;
}

int32_t DrawCompassLetter(int32_t x, int32_t y, char16_t letter) {
    SkinPicture p;
    int32_t index = CompassIndex(letter);
    if (index < 0 || !GetSkinPicture(SKIN_ROAD_SHIELDS, index, &p) || p.picture == 0) return 0;
    DrawBitmap(x, y, p.w, p.h, p.picture, 0xFF00FF, GetDisplaySurface(), 1);
    return p.w;
}
