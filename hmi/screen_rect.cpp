#include "hmi/screen_rect.h"

#include <algorithm>
#include <cstring>

#include "gfx/gfx_context.h"

namespace {

// Copies the rows of the rectangle that lie on the surface, with the surface's own pitch (a
// rectangle near an edge, or a surface smaller than the screen, never reaches past it).
void CopyRect(uint16_t* buffer, int32_t x, int32_t y, int32_t w, int32_t h, int16_t surface,
              bool save) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr || buffer == nullptr || w < 1 || h < 1) return;
    int32_t x0 = std::max(x, 0), y0 = std::max(y, 0);
    int32_t x1 = std::min<int64_t>(int64_t(x) + w, slot->width),
            y1 = std::min<int64_t>(int64_t(y) + h, slot->height);
    if (x0 >= x1 || y0 >= y1) return;
    size_t bytes = size_t(x1 - x0) * sizeof(uint16_t);
    for (int32_t row = y0; row < y1; ++row) {
        uint16_t* s = SurfaceRow(slot, row) + x0;
        uint16_t* b = buffer + int64_t(row - y) * w + (x0 - x);
        if (save)
            std::memcpy(b, s, bytes);
        else
            std::memcpy(s, b, bytes);
    }
}

} // namespace

void SaveScreenRect(uint16_t* buffer, int32_t x, int32_t y, int32_t w, int32_t h, int16_t surface) {
    CopyRect(buffer, x, y, w, h, surface, true);
}

void RestoreScreenRect(const uint16_t* buffer, int32_t x, int32_t y, int32_t w, int32_t h,
                       int16_t surface) {
    CopyRect(const_cast<uint16_t*>(buffer), x, y, w, h, surface, false);
}
