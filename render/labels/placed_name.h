// One placed name of the feature passes (point name, road name or route-number shield) as the
// map view keeps it between the passes and the label drawing.
#pragma once

#include <cstdint>

struct PlacedName {
    int32_t rect[4]; // screen box when placed (unrotated)
    int32_t worldX;
    int32_t worldY;
    uint32_t tag; // feature id of a road name or shield
    char16_t text[19];
    uint32_t textColour; // 0x00BBGGRR
    uint32_t haloColour;
    uint8_t font;
    uint8_t hasSymbol;
    uint8_t drawn;
    uint8_t kind; // 0 road name, 1 point name, 2 shield
    int16_t rotSin;
    int16_t rotCos;
    int16_t rotFlag;
    int16_t symbolHeight;
    int16_t haloKind;
    int16_t sizeVariant;
    uint32_t classCode;
    uint32_t symbolId;
};

struct SymbolPoint {
    int32_t x;
    int32_t y;
    uint32_t id;
};

constexpr int32_t PLACED_NAME_CAPACITY = 200;
