/*
 * Fills the clipped map rectangle of the display surface with a two-colour grid. Each screen
 * column and row is turned into a map coordinate once, and a grid line is marked where the cell
 * number differs from the neighbour's. The fill then combines both sets of marks, so the view
 * transform does not have to run for each pixel.
 */
#include "hmi/map_view_draw_placeholder.h"

#include "hmi/gfx/gfx_context.h"
#include "hmi/screen_manager.h"
#include "render/view/view_transform.h"

#include <vector>

namespace {

constexpr uint16_t kGround = 0xEF3B; // light sand
constexpr uint16_t kGrid = 0xC618;

// Grid line index of a map coordinate; lines every `spacing` map units.
int64_t Cell(int64_t v, int64_t spacing) {
    // Division rounds down below zero too: with spacing 100, -1 falls in cell -1 and 1 in cell 0.
    // Plain division would put both in cell 0 and lose the line at the origin.
    return v >= 0 ? v / spacing : (v - spacing + 1) / spacing;
}

} // namespace

int32_t MapViewDraw(int32_t centreX, int32_t centreY, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, int32_t anchorX, int32_t anchorY, int32_t scale, int32_t angle,
                    int32_t) {
    int16_t surface = GetDisplaySurface();
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return -1;
    const int32_t width = slot->width, height = slot->height;
    if (width <= 0 || height <= 0) return -1;
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    if (right >= width) right = width - 1;
    if (bottom >= height) bottom = height - 1;
    if (left > right || top > bottom) return -1;
    // About a hundred pixels between lines at any scale.
    const int64_t spacing = scale > 0 ? scale : 1;
    std::vector<uint8_t> gridColumn(size_t(right - left + 1), 0);
    std::vector<uint8_t> gridRow(size_t(bottom - top + 1), 0);
    auto worldAt = [&](int32_t sx, int32_t sy, int32_t* x, int32_t* y) {
        ViewScreenToWorld(centreX, centreY, left, top, right, bottom, int16_t(anchorX),
                          int16_t(anchorY), scale, 0, 0, int16_t(angle), int16_t(sx), int16_t(sy),
                          x, y);
    };
    int64_t previous = 0;
    // Columns are sampled along the anchor row alone, so lines stay upright on the screen at any
    // angle.
    for (int32_t sx = left; sx <= right; ++sx) {
        int32_t x = 0, y = 0;
        worldAt(sx, anchorY, &x, &y);
        int64_t cell = Cell(x, spacing);
        // The first column has no neighbour to compare with, so it is never marked.
        if (sx > left && cell != previous) gridColumn[size_t(sx - left)] = 1;
        previous = cell;
    }
    for (int32_t sy = top; sy <= bottom; ++sy) {
        int32_t x = 0, y = 0;
        worldAt(anchorX, sy, &x, &y);
        int64_t cell = Cell(y, spacing);
        if (sy > top && cell != previous) gridRow[size_t(sy - top)] = 1;
        previous = cell;
    }
    for (int32_t sy = top; sy <= bottom; ++sy) {
        uint16_t* row = SurfaceRow(slot, sy);
        bool line = gridRow[size_t(sy - top)] != 0;
        for (int32_t sx = left; sx <= right; ++sx)
            row[sx] = line || gridColumn[size_t(sx - left)] != 0 ? kGrid : kGround;
    }
    return -1;
}
