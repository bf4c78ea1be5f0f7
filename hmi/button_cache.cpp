/*
 * Keeps copies of the surface under the map's floating buttons and puts them back before a button
 * is painted again. The cache is made once, filled after the map is drawn, read while controls are
 * painted and then marked stale until the next save. Positions and sizes come from the skin, and
 * an entry without pixels is passed over by every later step.
 */
#include "hmi/button_cache.h"

#include <cstring>

#include "core/config.h"
#include "core/navcontext.h"
#include "platform/fileio.h"
#include "hmi/screen_rect.h"
#include "hmi/skin_map.h"

ButtonBackgroundEntry* g_ButtonBackgroundCache;
int32_t g_ButtonBackgroundsSaved;

namespace {

bool EntryConfigured(int32_t i) {
    if (i <= 13) return true;
    if (i == 14) return g_VksSettings != nullptr;
    if (i == 15) return g_TrafficSettings != nullptr;
    return g_NaviConfig.LayoutVariant == 0;
}

} // namespace

int32_t InitButtonBackgroundCache() {
    // Cleared before the check for an existing cache, so a repeated call still makes the old
    // copies stale.
    g_ButtonBackgroundsSaved = 0;
    if (g_ButtonBackgroundCache != nullptr) return -1;
    auto* cache = static_cast<ButtonBackgroundEntry*>(
        MemAlloc(BUTTON_CACHE_ENTRIES * sizeof(ButtonBackgroundEntry)));
    if (cache == nullptr) return -1;
    std::memset(cache, 0, BUTTON_CACHE_ENTRIES * sizeof(ButtonBackgroundEntry));
    for (int32_t i = 0; i < BUTTON_CACHE_ENTRIES; ++i) {
        if (!EntryConfigured(i)) continue;
        ButtonBackgroundEntry& e = cache[i];
        SkinPicture size;
        if (!GetSkinPointAt(SKIN_BUTTON_CACHE_POINTS, i, &e.x, &e.y) ||
            !GetSkinPicture(SKIN_BUTTON_CACHE_SIZES, i, &size) || size.w <= 0 || size.h <= 0) {
            // The position may already have been filled in, so the whole entry is reset to keep it
            // plainly empty.
            e = {};
            continue;
        }
        e.w = size.w;
        e.h = size.h;
        // Two bytes a pixel: a 40 x 30 button takes 2,400 bytes. If the allocation fails, only
        // this entry is lost.
        uint32_t bytes = uint32_t(e.w) * uint32_t(e.h) * sizeof(uint16_t);
        e.pixels = static_cast<uint16_t*>(MemAlloc(bytes));
        if (e.pixels != nullptr) std::memset(e.pixels, 0, bytes);
    }
    // Published only once all entries are set up, so the global pointer does not refer to a
    // half-built block.
    g_ButtonBackgroundCache = cache;
    return 23;
}

int32_t FreeButtonBackgroundCache() {
    if (g_ButtonBackgroundCache == nullptr) return -1;
    // The pixel buffers go first, because their addresses are stored in the block freed after
    // them.
    for (int32_t i = BUTTON_CACHE_ENTRIES - 1; i >= 0; --i)
        if (g_ButtonBackgroundCache[i].pixels != nullptr)
            MemFree(g_ButtonBackgroundCache[i].pixels);
    MemFree(g_ButtonBackgroundCache);
    g_ButtonBackgroundCache = nullptr;
    g_ButtonBackgroundsSaved = 0;
    return 25;
}

int32_t SaveButtonBackgrounds(int32_t skip, int16_t surface) {
    if (g_ButtonBackgroundCache == nullptr || skip != 0) {
        // The flag is set even without a cache, which is harmless because restoring tests the
        // pointer as well.
        g_ButtonBackgroundsSaved = 1;
        return 0;
    }
    // The copies are clipped to the surface: a skin rectangle past its edge keeps only its
    // part on the surface.
    for (int32_t i = 0; i < BUTTON_CACHE_ENTRIES; ++i) {
        const ButtonBackgroundEntry& e = g_ButtonBackgroundCache[i];
        if (e.pixels != nullptr) SaveScreenRect(e.pixels, e.x, e.y, e.w, e.h, surface);
    }
    g_ButtonBackgroundsSaved = 1;
    return 24;
}

int32_t RestoreButtonBackground(int16_t x, int16_t y, int16_t w, int16_t h, int16_t surface) {
    if (g_ButtonBackgroundCache == nullptr || g_ButtonBackgroundsSaved == 0) return 0;
    for (int32_t i = 0; i < BUTTON_CACHE_ENTRIES; ++i) {
        const ButtonBackgroundEntry& e = g_ButtonBackgroundCache[i];
        // A rectangle that differs by one pixel is not restored, so skin and control must agree
        // exactly. The loop runs on after a match because entries may share a rectangle.
        if (e.pixels != nullptr && e.x == x && e.y == y && e.w == w && e.h == h)
            RestoreScreenRect(e.pixels, x, y, w, h, surface);
    }
    return 24;
}

void InvalidateButtonBackgrounds() {
    g_ButtonBackgroundsSaved = 0;
}
