#include "render/raster/round_brush.h"

#include "render/raster/pen_state.h"
#include "render/raster/raster_access.h"
#include "render/raster/rgb565.h"
#include "render/render_result.h"
#include "render/view/map_view.h"

#include <cmath>
#include <cstring>

namespace {

enum RimSide { RIM_INNER, RIM_OUTER };

struct GridWriter {
    uint8_t* cells;
    int32_t radius;
    int32_t size; // 2R + 3

    void Rim(int32_t dx, int32_t dy, float coverage, RimSide side) const {
        if (dx < -(radius + 1) || dx > radius + 1 || dy < -(radius + 1) || dy > radius + 1) return;
        int32_t code = (int32_t(coverage * 1024.0f) >> 3) & 0xFF;
        if (code == 1) code = 2;
        uint8_t& cell = cells[(dy + radius + 1) * size + dx + radius + 1];
        if (side == RIM_OUTER && cell != 1)
            cell = uint8_t(code & ~1);
        else
            cell = uint8_t(code | 1);
    }
    void Inside(int32_t dx, int32_t dy) const {
        cells[(dy + radius + 1) * size + dx + radius + 1] = 1;
    }
};

void BuildGrid(uint8_t* cells, int32_t r) {
    const GridWriter g{cells, r, 2 * r + 3};
    for (int32_t k = -r; k <= 0; ++k) {
        float y = std::sqrt(float(r * r - k * k));
        int32_t i = int32_t(y);
        float f = y - float(i);
        for (int32_t dy = -i; dy <= i; ++dy) {
            g.Inside(k, dy);
            g.Inside(-k, dy);
        }
        g.Rim(k, i, 1 - f, RIM_INNER);
        g.Rim(-k, -i, 1 - f, RIM_INNER);
        g.Rim(k, -i, 1 - f, RIM_INNER);
        g.Rim(-k, i, 1 - f, RIM_INNER);
        g.Rim(k, i + 1, f, RIM_OUTER);
        g.Rim(-k, -i - 1, f, RIM_OUTER);
        g.Rim(k, -i - 1, f, RIM_OUTER);
        g.Rim(-k, i + 1, f, RIM_OUTER);
    }
    // The steep octants, where the column pass leaves gaps in the rim.
    const float root2 = std::sqrt(float(2 * r * r)) / float(r);
    const int32_t m = int32_t((-1.0f / root2) * float(r));
    for (int32_t k = m; k <= 0; ++k) {
        float y = std::sqrt(float(r * r - k * k));
        int32_t i = int32_t(y);
        float f = y - float(i);
        g.Rim(i, k, 1 - f, RIM_INNER);
        g.Rim(-i, -k, 1 - f, RIM_INNER);
        g.Rim(-i, k, 1 - f, RIM_INNER);
        g.Rim(i, -k, 1 - f, RIM_INNER);
        g.Rim(i + 1, k, f, RIM_OUTER);
        g.Rim(-i - 1, -k, f, RIM_OUTER);
        g.Rim(-i - 1, k, f, RIM_OUTER);
        g.Rim(i + 1, -k, f, RIM_OUTER);
    }
}

uint16_t Native(uint16_t surfacePixel) {
    return ToSurfaceOrder(surfacePixel);
}

bool IsProtected(const MapDrawParams& draw, uint16_t pixel) {
    int32_t n = draw.protectedColourCount;
    if (n > PROTECTED_COLOUR_CAPACITY) n = PROTECTED_COLOUR_CAPACITY;
    for (int32_t i = 0; i < n; ++i) {
        const ProtectedColour& c = draw.protectedColours[i];
        uint32_t bgr = uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16;
        if (ToSurfaceOrder(PaletteToRgb565(bgr)) == pixel) return true;
    }
    return false;
}

uint16_t MixKeepingMark(uint16_t base, uint16_t brush, int32_t b, uint16_t p) {
    const uint16_t nb = Native(base), nr = Native(brush);
    auto channel = [b](int32_t x, int32_t y, int32_t mask) {
        return (((129 - b) * (x & mask) + b * (y & mask)) >> 7) & mask;
    };
    int32_t r = channel(nb >> 8, nr >> 8, 0xF8);
    int32_t g = channel(nb >> 3, nr >> 3, 0xFC);
    int32_t bl = channel(nb << 3, nr << 3, 0xF8);
    uint16_t out = uint16_t((r << 8) | (g << 3) | (bl >> 3));
    out = uint16_t((out & ~1u) | (Native(p) & 1u));
    return ToSurfaceOrder(out);
}

} // namespace

int32_t BuildRoundBrushTable(MapDrawContext* ctx) {
    RoundBrushTable& table = ctx->pen.brushes;
    std::memset(&table, 0, sizeof table);
    uint32_t total = 0;
    for (int32_t r = 1; r <= BRUSH_MAX_RADIUS; ++r)
        total += uint32_t((2 * r + 3) * (2 * r + 3));
    if (total > BRUSH_DATA_CAPACITY) return BRUSH_TABLE_TOO_LARGE;
    // The grids depend on nothing but the radius: drawn once for the program and copied into
    // each view's pen state. Static storage, not the heap: the library holding the only pointer
    // to a heap copy can be unloaded (the end-to-end harness does), a leak to the checker.
    static RoundBrushTable built{};
    static const bool drawn = [] {
        uint32_t offset = 0;
        for (int32_t r = 1; r <= BRUSH_MAX_RADIUS; ++r) {
            built.index[r - 1] = {uint16_t(r), offset};
            BuildGrid(built.coverage + offset, r);
            offset += uint32_t((2 * r + 3) * (2 * r + 3));
        }
        built.maxRadius = BRUSH_MAX_RADIUS;
        return true;
    }();
    (void)drawn;
    table = built;
    return 0;
}

const uint8_t* RoundBrushGrid(const MapDrawContext* ctx, int32_t radius) {
    const RoundBrushTable& table = ctx->pen.brushes;
    if (radius < 1 || radius > table.maxRadius) return nullptr;
    return table.coverage + table.index[radius - 1].offset;
}

int32_t StampRoundBrush(MapDrawContext* ctx, uint16_t* pixels, uint16_t outlineColour,
                        uint16_t lineColour, int32_t cx, int32_t cy, int32_t radius) {
    PenState& pen = ctx->pen;
    const int32_t o = pen.outlineWidth;
    if (radius < 1 || radius + o > BRUSH_MAX_RADIUS || pixels == nullptr)
        return BRUSH_RADIUS_OUT_OF_RANGE;
    const int32_t layers = o > 0 ? o - 1 : 1;
    const uint16_t brush = o > 0 ? outlineColour : lineColour;
    const uint16_t joinMark = ToSurfaceOrder(uint16_t(Native(lineColour) - 2));
    const int64_t pitch = pen.rasterWidth;
    // The clip is inclusive, cut to the raster.
    const RasterBox clip = PenClipBox(pen);
    const bool centreInside = clip.Holds(cx, cy);
    uint16_t* centre = centreInside ? pixels + cy * pitch + cx : nullptr;
    if (centre != nullptr && *centre == joinMark) {
        *centre = lineColour;
        return 0;
    }
    if (layers < 1) {
        if (centre != nullptr) *centre = joinMark;
        return 0;
    }
    const MapDrawParams& draw = ctx->drawParams;
    for (int32_t l = 0; l < layers; ++l) {
        const int32_t r = radius + l;
        const uint8_t* grid = RoundBrushGrid(ctx, r);
        if (grid == nullptr) break;
        const int32_t size = 2 * r + 3;
        for (int32_t gy = 0; gy < size; ++gy) {
            const int32_t y = cy + gy - (r + 1);
            if (y < clip.top) continue;
            if (y > clip.bottom) break;
            for (int32_t gx = 0; gx < size; ++gx) {
                const int32_t x = cx + gx - (r + 1);
                if (x < clip.left) continue;
                if (x > clip.right) break;
                const int32_t b = grid[gy * size + gx];
                if (b == 0) continue;
                uint16_t& p = pixels[y * pitch + x];
                if (b == 1 && l == 0) {
                    p = lineColour;
                    continue;
                }
                if (IsProtected(draw, p) || p == lineColour || p == joinMark) continue;
                if ((pen.useRowWidths != 0 || o == 2) && (Native(p) & 1) != 0) continue;
                const uint16_t base = (b & 1) != 0 && l == 0 ? lineColour : p;
                p = MixKeepingMark(base, brush, b, p);
            }
        }
    }
    if (centre != nullptr) *centre = joinMark;
    return 0;
}
