// The sample card's symbols, drawn with the skin kit's painter.
#include <string>

#include "tools/skinkit/skin_paint.h"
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

} // namespace

std::vector<KitSymbol> SampleSymbols() {
    std::vector<KitSymbol> out;
    const uint32_t mapColours[4] = {0x6A4C93, 0x8C5A2B, 0x1F6FB2, 0x2E8B57};
    for (int i = 0; i < 4; ++i)
        out.push_back(SymbolFromBitmap(5, uint32_t(101 + i), MapSymbol(mapColours[i], i)));
    out.push_back(SymbolFromBitmap(4, 16, Shield("16", 0x1B5FAA, 0xFFFFFF)));
    out.push_back(SymbolFromBitmap(4, 28, Shield("28", 0x1B5FAA, 0xFFFFFF)));
    out.push_back(SymbolFromBitmap(4, 191, Shield("191", 0xF2C200, 0x101010)));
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
