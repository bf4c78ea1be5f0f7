// The sample card's symbols, drawn with the skin kit's painter.
#include <algorithm>
#include <string>

#include "render/view/style_tables.h"
#include "tools/skinkit/skin_paint.h"
#include "tools/symkit/shield_pieces.h"
#include "tools/symkit/symkit.h"

namespace {

KitBitmap Canvas(int32_t w, int32_t h) {
    KitBitmap b;
    NewBitmap(&b, w, h);
    return b;
}

void Number(KitBitmap* b, const std::string& digits, float x, float y, float dw, float dh,
            uint32_t rgb) {
    for (size_t i = 0; i < digits.size(); ++i)
        PaintDigit(b, digits[i] - '0', x + float(i) * (dw + 2), y, dw, dh, rgb);
}

// Map symbols: small round badges with a mark, drawn over the map with the colour key.
KitBitmap MapSymbol(uint32_t rgb, int mark) {
    KitBitmap b = Canvas(20, 20);
    PaintShape(&b, CircleShape(10, 10, 9.5f), Solid(0xFFFFFF));
    PaintShape(&b, CircleShape(10, 10, 8), Solid(rgb));
    switch (mark) {
    case 0: // church: a cross
        PaintShape(&b, RoundRectShape(9, 4, 2, 12, 0.5f), Solid(0xFFFFFF));
        PaintShape(&b, RoundRectShape(6, 7, 8, 2, 0.5f), Solid(0xFFFFFF));
        break;
    case 1: // castle: a crenellated wall
        PaintShape(&b, RoundRectShape(5, 9, 10, 6, 0.5f), Solid(0xFFFFFF));
        for (int i = 0; i < 3; ++i)
            PaintShape(&b, RoundRectShape(5.0f + 4.0f * float(i), 6, 2, 3, 0.3f), Solid(0xFFFFFF));
        break;
    case 2: // bus stop: a bus front
        PaintShape(&b, RoundRectShape(6, 5, 8, 9, 1.5f), Solid(0xFFFFFF));
        PaintShape(&b, RoundRectShape(7, 6, 6, 4, 0.5f), Solid(rgb));
        PaintShape(&b, CircleShape(7.5f, 15, 1.2f), Solid(0xFFFFFF));
        PaintShape(&b, CircleShape(12.5f, 15, 1.2f), Solid(0xFFFFFF));
        break;
    default: // viewpoint: a triangle
        PaintShape(&b, PolygonShape({{10, 4}, {15.5f, 15}, {4.5f, 15}}), Solid(0xFFFFFF));
        break;
    }
    return b;
}

// Road-number shields: a rounded plate with the number, as wide as its digits.
KitBitmap Shield(const std::string& digits, uint32_t plate, uint32_t ink) {
    int32_t w = 10 + int32_t(digits.size()) * 10;
    KitBitmap b = Canvas(w, 22);
    PaintShape(&b, RoundRectShape(0, 0, float(w), 22, 5), Solid(ink));
    PaintShape(&b, RoundRectShape(1.5f, 1.5f, float(w) - 3, 19, 4), Solid(plate));
    Number(&b, digits, 5, 4, 8, 14, ink);
    return b;
}

// Signs: the speed limit (red ring) and the warning triangle.
KitBitmap SpeedSign(const std::string& digits) {
    KitBitmap b = Canvas(40, 40);
    PaintShape(&b, CircleShape(20, 20, 19.5f), Solid(0xD0202A));
    PaintShape(&b, CircleShape(20, 20, 15), Solid(0xFFFFFF));
    Number(&b, digits, 20.0f - float(digits.size()) * 5.0f, 11, 8, 18, 0x101010);
    return b;
}

KitBitmap WarningSign() {
    KitBitmap b = Canvas(44, 40);
    PaintShape(&b, PolygonShape({{22, 1}, {43, 39}, {1, 39}}), Solid(0xD0202A));
    PaintShape(&b, PolygonShape({{22, 9}, {36, 35}, {8, 35}}), Solid(0xFFFFFF));
    PaintShape(&b, RoundRectShape(20.5f, 16, 3, 11, 1), Solid(0x101010));
    PaintShape(&b, CircleShape(22, 31, 1.8f), Solid(0x101010));
    return b;
}

// Place icons: a rounded tile with a mark.
KitBitmap PlaceIcon(uint32_t rgb, int mark) {
    KitBitmap b = Canvas(24, 24);
    PaintShape(&b, RoundRectShape(0.5f, 0.5f, 23, 23, 5),
               VerticalGradient(0, 24, MixRgb(rgb, 0xFFFFFF, 0.25f), rgb));
    switch (mark) {
    case 0: // fuel: a pump
        PaintShape(&b, RoundRectShape(6, 5, 8, 14, 1), Solid(0xFFFFFF));
        PaintShape(&b, RoundRectShape(7.5f, 7, 5, 4, 0.5f), Solid(rgb));
        PaintShape(&b, RoundRectShape(15, 8, 2, 9, 1), Solid(0xFFFFFF));
        break;
    case 1: // parking: a P
        PaintShape(&b, RoundRectShape(7, 5, 3, 14, 0.5f), Solid(0xFFFFFF));
        PaintShape(&b, CircleShape(12, 9.5f, 4.5f), Solid(0xFFFFFF));
        PaintShape(&b, CircleShape(12, 9.5f, 2), Solid(rgb));
        break;
    case 2: // hospital: a cross
        PaintShape(&b, RoundRectShape(10, 5, 4, 14, 0.5f), Solid(0xFFFFFF));
        PaintShape(&b, RoundRectShape(5, 10, 14, 4, 0.5f), Solid(0xFFFFFF));
        break;
    default: // restaurant: fork and knife
        PaintShape(&b, RoundRectShape(8, 5, 2, 14, 0.8f), Solid(0xFFFFFF));
        PaintShape(&b, RoundRectShape(6, 5, 6, 5, 1.5f), Solid(0xFFFFFF));
        PaintShape(&b, RoundRectShape(14.5f, 5, 3, 14, 1.2f), Solid(0xFFFFFF));
        break;
    }
    return b;
}

// Named places in the 3D view, in the three symbol sizes: a dot ringed in white, red for towns.
KitBitmap PlaceDot(int size, uint32_t rgb) {
    KitBitmap b = Canvas(size, size);
    const float c = float(size) / 2;
    PaintShape(&b, CircleShape(c, c, c - 0.5f), Solid(0xFFFFFF));
    PaintShape(&b, CircleShape(c, c, c - 2.5f), Solid(rgb));
    return b;
}

// Route markers: a pin whose tip is the marked point's centre line.
KitBitmap Pin(uint32_t rgb, int digit) {
    KitBitmap b = Canvas(28, 36);
    PaintShape(&b, PolygonShape({{5, 18}, {23, 18}, {14, 35.5f}}), Solid(rgb));
    PaintShape(&b, CircleShape(14, 13, 12), Solid(rgb));
    PaintShape(&b, CircleShape(14, 13, 8), Solid(0xFFFFFF));
    if (digit >= 0) PaintDigit(&b, digit, 10.5f, 7, 7, 12, rgb);
    return b;
}

// The compass rose: larger than a cache slot, so it is inflated on every use.
KitBitmap Compass() {
    KitBitmap b = Canvas(48, 48);
    PaintShape(&b, CircleShape(24, 24, 23.5f), Solid(0x2B3A4A));
    PaintShape(&b, CircleShape(24, 24, 21), Solid(0xF2F4F7));
    PaintShape(&b, PolygonShape({{24, 4}, {29, 24}, {19, 24}}), Solid(0xD0202A));
    PaintShape(&b, PolygonShape({{24, 44}, {29, 24}, {19, 24}}), Solid(0x2B3A4A));
    PaintShape(&b, CircleShape(24, 24, 2.5f), Solid(0xFFFFFF));
    return b;
}

// A letter of a route number in strokes, in the box (x, y, w, h).
void PaintLetter(KitBitmap* b, char letter, float x, float y, float w, float h, uint32_t rgb) {
    const float t = std::max(1.5f, w * 0.2f), m = y + h / 2;
    auto bar = [&](float x0, float y0, float x1, float y1) {
        PaintShape(b, RoundRectShape(x0, y0, x1 - x0, y1 - y0, t / 2.5f), Solid(rgb));
    };
    switch (letter) {
    case 'S':
        PaintDigit(b, 5, x, y, w, h, rgb);
        break;
    case 'G':
        bar(x + t / 2, y, x + w, y + t);         // top
        bar(x, y + t / 2, x + t, y + h - t / 2); // left
        bar(x + t / 2, y + h - t, x + w, y + h); // bottom
        bar(x + w - t, m, x + w, y + h);         // right, lower half
        bar(x + w / 2, m - t / 2, x + w, m + t / 2);
        break;
    case 'E':
        bar(x, y, x + t, y + h);
        bar(x, y, x + w, y + t);
        bar(x, m - t / 2, x + w * 0.8f, m + t / 2);
        bar(x, y + h - t, x + w, y + h);
        break;
    case 'N':
        bar(x, y, x + t, y + h);
        bar(x + w - t, y, x + w, y + h);
        PaintShape(
            b, PolygonShape({{x, y}, {x + t * 1.4f, y}, {x + w, y + h}, {x + w - t * 1.4f, y + h}}),
            Solid(rgb));
        break;
    default: // 'W'
        for (float x0 : {x, x + w / 2 - t / 2})
            PaintShape(
                b,
                PolygonShape({{x0, y}, {x0 + t, y}, {x0 + w / 4 + t, y + h}, {x0 + w / 4, y + h}}),
                Solid(rgb));
        for (float x0 : {x + w / 2 + t / 2, x + w})
            PaintShape(
                b,
                PolygonShape({{x0, y}, {x0 - t, y}, {x0 - w / 4 - t, y + h}, {x0 - w / 4, y + h}}),
                Solid(rgb));
        break;
    }
}

// Piece i of the shield glyph table: a left or right cap of the plate, or a plate strip with one
// character. G numbers are red with white characters, S numbers yellow with black ones.
KitBitmap ShieldPiece(int32_t i) {
    const bool s = i == GLYPH_LEFT_CAP_S || i == GLYPH_RIGHT_CAP_S || i == GLYPH_FIRST_S ||
                   (i >= GLYPH_DIGITS_S && i < GLYPH_DIGITS);
    const uint32_t plate = s ? 0xF2C200 : 0xC8102E, ink = s ? 0x101010 : 0xFFFFFF;
    const int32_t w = ShieldPieceWidth(i), h = SHIELD_PIECE_HEIGHT;
    KitBitmap b = Canvas(w, h);
    const bool left = i == GLYPH_LEFT_CAP_S || i == GLYPH_LEFT_CAP;
    const bool right = i == GLYPH_RIGHT_CAP_S || i == GLYPH_RIGHT_CAP;
    // The caps round off a plate that runs on under the middle pieces.
    const float x0 = left ? 0.0f : -4.0f, x1 = right ? float(w) : float(w) + 4.0f;
    PaintShape(&b, RoundRectShape(x0, 0, x1 - x0, float(h), 3.5f), Solid(ink));
    PaintShape(&b, RoundRectShape(x0 + 1, 1, x1 - x0 - 2, float(h) - 2, 2.5f), Solid(plate));
    if (left || right) return b;
    const float cw = float(w) - 3, ch = float(h) - 6;
    if (i == GLYPH_FIRST_S)
        PaintLetter(&b, 'S', 1.5f, 3, cw, ch, ink);
    else if (i == GLYPH_FIRST)
        PaintLetter(&b, 'G', 1.5f, 3, cw, ch, ink);
    else if (i < GLYPH_DIGITS_S)
        PaintLetter(&b, "ENSW"[i - GLYPH_LETTER_E], 1.5f, 3, cw, ch, ink);
    else
        PaintDigit(&b, (i - GLYPH_DIGITS_S) % 10, 1.5f, 3, cw, ch, ink);
    return b;
}

// The sign a bird's-eye road name stands on: a green plate with a white rim.
KitBitmap RoadSign(int32_t w) {
    KitBitmap b = Canvas(w, ROAD_SIGN_HEIGHT);
    PaintShape(&b, RoundRectShape(0, 0, float(w), float(ROAD_SIGN_HEIGHT) - 4, 3), Solid(0xFFFFFF));
    PaintShape(&b, RoundRectShape(1.5f, 1.5f, float(w) - 3, float(ROAD_SIGN_HEIGHT) - 7, 2),
               Solid(0x1E7B34));
    PaintShape(&b, RoundRectShape(float(w) / 2 - 1, float(ROAD_SIGN_HEIGHT) - 4, 2, 4, 0.5f),
               Solid(0x6B6B6B));
    return b;
}

} // namespace

KitSymbol InsetPanelPicture() {
    KitSymbol s;
    s.kind = 5;
    s.id = KIT_INSET_PANEL_PICTURE;
    s.width = KIT_INSET_PANEL_W;
    s.height = KIT_INSET_PANEL_H;
    for (int32_t y = 0; y < s.height; ++y)
        for (int32_t x = 0; x < s.width; ++x) {
            const bool frame = x < 3 || y < 3 || x >= s.width - 3 || y >= s.height - 3;
            const bool grid = x % 40 == 20 || y % 40 == 20;
            const uint16_t c = Rgb565(frame  ? KIT_INSET_FRAME
                                      : grid ? KIT_INSET_GRID
                                             : KIT_INSET_PAPER);
            s.pixels.push_back(uint8_t(c));
            s.pixels.push_back(uint8_t(c >> 8));
        }
    return s;
}

std::vector<KitSymbol> SampleSymbols() {
    std::vector<KitSymbol> out;
    const uint32_t mapColours[4] = {0x6A4C93, 0x8C5A2B, 0x1F6FB2, 0x2E8B57};
    for (int i = 0; i < 4; ++i)
        out.push_back(SymbolFromBitmap(5, uint32_t(101 + i), MapSymbol(mapColours[i], i)));
    out.push_back(InsetPanelPicture());
    out.push_back(SymbolFromBitmap(4, 16, Shield("16", 0x1B5FAA, 0xFFFFFF)));
    out.push_back(SymbolFromBitmap(4, 28, Shield("28", 0x1B5FAA, 0xFFFFFF)));
    out.push_back(SymbolFromBitmap(4, 191, Shield("191", 0xF2C200, 0x101010)));
    for (int32_t i = 0; i < SHIELD_PIECE_COUNT; ++i)
        out.push_back(SymbolFromBitmap(4, SHIELD_PIECE_FIRST_ID + uint32_t(i), ShieldPiece(i)));
    for (uint32_t band = 0; band < 3; ++band)
        for (int32_t size = 0; size < 2; ++size)
            out.push_back(SymbolFromBitmap(3, ROAD_SIGN_FIRST_ID + 2 * band + uint32_t(size),
                                           RoadSign(RoadSignWidth(size))));
    out.push_back(SymbolFromBitmap(3, 1, WarningSign()));
    out.push_back(SymbolFromBitmap(3, 50, SpeedSign("50")));
    out.push_back(SymbolFromBitmap(3, 80, SpeedSign("80")));
    const uint32_t placeColours[4] = {0xC0392B, 0x1F6FB2, 0xB03A2E, 0xD68910};
    for (int i = 0; i < 4; ++i)
        out.push_back(SymbolFromBitmap(0, uint32_t(1 + i), PlaceIcon(placeColours[i], i)));
    out.push_back(SymbolFromBitmap(1, 1, Pin(0x239B56, -1)));
    out.push_back(SymbolFromBitmap(1, 2, Pin(0xC0392B, -1)));
    out.push_back(SymbolFromBitmap(1, 3, Pin(0x1F6FB2, 1)));
    out.push_back(SymbolFromBitmap(2, 1, Compass()));
    // The card's named places (towns 2250, villages 2260) by symbol size class.
    for (uint32_t size = 0; size < 3; ++size) {
        out.push_back(SymbolFromBitmap(size, 2250, PlaceDot(12 + 4 * int(size), 0xC0392B)));
        out.push_back(SymbolFromBitmap(size, 2260, PlaceDot(12 + 4 * int(size), 0x1F6FB2)));
        for (uint32_t code : PoiSymbolCodes())
            out.push_back(SymbolFromBitmap(size, code, PoiSymbolBitmap(code, size)));
    }
    return out;
}
