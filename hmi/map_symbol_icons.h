// The map screens' drawing of map symbols by kind: the symbol the renderer's POI and named-point
// passes ask for, and the kind lists of the settings screens. Pictures come from the picture-
// symbol file; the six place kinds have icons of the skin in the 2D map.
#pragma once

#include <cstdint>

constexpr int32_t CATEGORY_SYMBOL_KIND = 1925; // every kind of the category map shows this one
constexpr int32_t PLACE_ICON_SIZE = 38;

// mode 0 the settings screens, 1 the renderer and the engineering menu: 1 drawn, 0 not drawn,
// -1 when the symbol picture is missing.
int32_t DrawMapSymbolIcon(int32_t x, int32_t y, int32_t kind, int16_t pictureKind, uint32_t ignored,
                          int16_t surface, uint16_t mode);
// The renderer's painter (mode 1), installed at start-up.
int32_t DrawMapSymbolHook(int32_t x, int32_t y, uint32_t kind, int32_t pictureKind, int32_t ignored,
                          int16_t surface);
int32_t DrawSymbolPicture(int32_t x, int32_t y, int32_t kind, int32_t pictureKind, int16_t surface);
// Place kinds 2210..2260 (steps of 10); 1 drawn, 0 for another kind or a missing icon.
int32_t DrawPlaceKindIcon(int32_t x, int32_t y, int32_t kind, int32_t ignored, int16_t surface);
// The renderer's pieces of route-number shields (picture kind 4) and the signs of bird's-eye
// road names (kind 3), top-left at (x, y); the tag is not used. 1 drawn, -1 missing.
int32_t DrawShieldSymbol(int32_t x, int32_t y, uint32_t symbolId, uint32_t tag, int16_t surface);
int32_t DrawSignSymbol(int32_t x, int32_t y, uint32_t symbolId, uint32_t tag, int16_t surface);
