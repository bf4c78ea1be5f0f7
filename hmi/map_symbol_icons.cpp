/*
 * Chooses the picture for a map symbol and draws it. DrawMapSymbolIcon is the centre: it skips one
 * configured kind, maps some kinds to a shared symbol, and sends place kinds either to skin icons
 * or to the picture symbols, depending on mode and view. The hook enters it with mode 1, while
 * shields and signs go straight to the picture symbols.
 */
#include "hmi/map_symbol_icons.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "hmi/bitmap_draw.h"
#include "hmi/picture_symbols.h"
#include "search/category_map.h"
#include "hmi/skin_map.h"

namespace {

constexpr int32_t FIRST_PLACE_KIND = 2210, LAST_PLACE_KIND = 2260;

// Only the full tens count: 2210 and 2220 are place kinds, 2215 is not.
bool IsPlaceKind(int32_t kind) {
    return kind >= FIRST_PLACE_KIND && kind <= LAST_PLACE_KIND && kind % 10 == 0;
}

// How far above the point each place icon starts, by its shape.
int32_t PlaceIconRise(int32_t kind) {
    switch (kind) {
    case 2210:
        return 19;
    case 2220:
        return 18;
    case 2250:
        return 21;
    case 2260:
        return 22;
    default:
        return 20;
    }
}

} // namespace

int32_t DrawSymbolPicture(int32_t x, int32_t y, int32_t kind, int32_t pictureKind,
                          int16_t surface) {
    return DrawPictureSymbol(pictureKind, x, y, uint32_t(kind), surface);
}

int32_t DrawPlaceKindIcon(int32_t x, int32_t y, int32_t kind, int32_t, int16_t surface) {
    if (!IsPlaceKind(kind)) return 0;
    SkinPicture icon;
    // The kind gives the picture number directly: 2210 is picture 0 and 2260 is picture 5.
    if (!GetSkinPicture(SKIN_PLACE_KIND_ICONS, (kind - FIRST_PLACE_KIND) / 10, &icon) ||
        icon.picture == 0)
        return 0;
    // Centred on x but raised above y: kind 2210 at y = 100 starts at 81.
    DrawBitmap(x - PLACE_ICON_SIZE / 2, y - PlaceIconRise(kind), PLACE_ICON_SIZE, PLACE_ICON_SIZE,
               icon.picture, 0xFF00FF, surface, 1);
    return 1;
}

int32_t DrawMapSymbolIcon(int32_t x, int32_t y, int32_t kind, int16_t pictureKind, uint32_t,
                          int16_t surface, uint16_t mode) {
    // The plug-in POI layer draws the configured special kind itself.
    if (kind == g_NaviConfig.SpecialSymbolKind) return 0;
    // Tested before the other kinds, so membership in the category map overrides their own
    // pictures.
    if (IsInCategoryMap(kind) != 0)
        return DrawSymbolPicture(x, y, CATEGORY_SYMBOL_KIND, pictureKind, surface);
    if (kind == 1210) return DrawSymbolPicture(x, y, 1201, pictureKind, surface);
    if (IsPlaceKind(kind)) {
        const bool view3D = g_MainSettings != nullptr && g_MainSettings->MapViewMode == 2;
        // Mode 0 uses the place icon in each view, mode 1 only outside the 3D view; otherwise the
        // kind is drawn as an ordinary symbol below.
        if (mode == 0 || (mode == 1 && !view3D)) return DrawPlaceKindIcon(x, y, kind, 0, surface);
    }
    return DrawSymbolPicture(x, y, kind, pictureKind, surface);
}

int32_t DrawMapSymbolHook(int32_t x, int32_t y, uint32_t kind, int32_t pictureKind, int32_t,
                          int16_t surface) {
    return DrawMapSymbolIcon(x, y, int32_t(kind), int16_t(pictureKind), 0, surface, 1);
}

int32_t DrawShieldSymbol(int32_t x, int32_t y, uint32_t symbolId, uint32_t, int16_t surface) {
    return DrawPictureSymbol(4, x, y, symbolId, surface);
}

int32_t DrawSignSymbol(int32_t x, int32_t y, uint32_t symbolId, uint32_t, int16_t surface) {
    return DrawPictureSymbol(3, x, y, symbolId, surface);
}
