// The button background cache: a copy of the map pixels under the 24 floating buttons of the
// map screens, taken right after the map was drawn, so a button repainted alone (pressed, say)
// blends its translucent picture over the map and not over its own previous image.
// PaintControls puts a copy back before it draws a control of exactly that rectangle.
#pragma once

#include <cstdint>

constexpr int32_t BUTTON_CACHE_ENTRIES = 24;

struct ButtonBackgroundEntry {
    int16_t x, y;
    int16_t w, h;
    uint16_t* pixels; // w x h RGB565, null when w x h is 0 or the allocation failed
};

// The block of 24 entries; null before InitButtonBackgroundCache and after the free.
extern ButtonBackgroundEntry* g_ButtonBackgroundCache;
// 1 while the copies match the map on the surface.
extern int32_t g_ButtonBackgroundsSaved;

// 23 made; -1 when the cache exists already or its block cannot be allocated. Entry 14 only
// with the one-key service, 15 only with the traffic service, 16..23 only for layout variant 0.
int32_t InitButtonBackgroundCache();
// 25 freed; -1 without a cache.
int32_t FreeButtonBackgroundCache();
// skip 0 copies every entry from the surface; skip 1 (the map was not drawn again) only marks
// the earlier copies valid. 24 when copies were taken, else 0.
int32_t SaveButtonBackgrounds(int32_t skip, int16_t surface);
// Puts back every copy of exactly this rectangle; 24 when the cache is valid, else 0.
int32_t RestoreButtonBackground(int16_t x, int16_t y, int16_t w, int16_t h, int16_t surface);
void InvalidateButtonBackgrounds();
