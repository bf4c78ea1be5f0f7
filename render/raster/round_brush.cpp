#include "render/raster/round_brush.h"

#include "render/raster/pen_state.h"
#include "render/raster/raster_access.h"
#include "render/raster/rgb565.h"
#include "render/render_result.h"
#include "render/view/map_view.h"

#include <algorithm>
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

// Each grid row as the stamp walks it: the one run of inside cells (every grid row has at most
// one) and the rim cells, so that a stamp paints the inside as a run and visits only the rim.
// Drawn from the same grids, once for the program, in static storage like the grids.
struct RimCell {
    uint8_t column;
    uint8_t code;
};
struct BrushRow {
    uint8_t runFrom, runTo; // grid columns of the inside run; runFrom > runTo: none
    uint8_t rimCount;
    uint16_t rimFirst;
};
constexpr int32_t BRUSH_ROW_CAPACITY = 1760; // the rows of radii 1..40
constexpr int32_t RIM_CELL_CAPACITY = 9216;  // 8,980 rim cells in the grids of radii 1..40

struct BrushPlans {
    BrushRow rows[BRUSH_ROW_CAPACITY];
    RimCell rims[RIM_CELL_CAPACITY];
    uint16_t firstRow[BRUSH_MAX_RADIUS + 1]; // by radius
    bool ready;
};

BrushPlans g_Plans{};

void PlanGrids(const RoundBrushTable& table) {
    int32_t row = 0, rim = 0;
    for (int32_t r = 1; r <= BRUSH_MAX_RADIUS; ++r) {
        const int32_t size = 2 * r + 3;
        const uint8_t* grid = table.coverage + table.index[r - 1].offset;
        g_Plans.firstRow[r] = uint16_t(row);
        for (int32_t gy = 0; gy < size; ++gy, ++row) {
            BrushRow& plan = g_Plans.rows[row];
            plan = {1, 0, 0, uint16_t(rim)};
            for (int32_t gx = 0; gx < size; ++gx) {
                const uint8_t b = grid[gy * size + gx];
                if (b == 1) {
                    if (plan.runFrom > plan.runTo)
                        plan.runFrom = uint8_t(gx);
                    else if (plan.runTo + 1 != gx)
                        return; // a second run: no plan
                    plan.runTo = uint8_t(gx);
                } else if (b != 0) {
                    if (rim == RIM_CELL_CAPACITY) return;
                    g_Plans.rims[rim++] = {uint8_t(gx), b};
                    ++plan.rimCount;
                }
            }
        }
    }
    g_Plans.ready = true;
}

uint16_t Native(uint16_t surfacePixel) {
    return ToSurfaceOrder(surfacePixel);
}

// ((129 - b) x base + b x brush) / 128 per channel, keeping p's mark; base and brush spread
// (SpreadRgb565) in the host's order, p in the surface's.
uint16_t MixKeepingMark(uint64_t base, uint64_t brush, int32_t b, uint16_t p) {
    const uint16_t out = GatherRgb565(base * uint32_t(129 - b) + brush * uint32_t(b), 7);
    return ToSurfaceOrder(uint16_t((out & ~1u) | (Native(p) & 1u)));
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
        PlanGrids(built);
        return true;
    }();
    (void)drawn;
    if (!g_Plans.ready) return BRUSH_TABLE_TOO_LARGE;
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
    // The protected colours as pixels, once for the stamp.
    const MapDrawParams& draw = ctx->drawParams;
    uint16_t kept[PROTECTED_COLOUR_CAPACITY];
    const int32_t keptCount =
        std::min<int32_t>(draw.protectedColourCount, PROTECTED_COLOUR_CAPACITY);
    for (int32_t i = 0; i < keptCount; ++i) {
        const ProtectedColour& c = draw.protectedColours[i];
        kept[i] = ToSurfaceOrder(
            PaletteToRgb565(uint32_t(c.red) | uint32_t(c.green) << 8 | uint32_t(c.blue) << 16));
    }
    const bool oddKept = pen.useRowWidths != 0 || o == 2;
    const uint64_t lineSpread = SpreadRgb565(Native(lineColour)),
                   brushSpread = SpreadRgb565(Native(brush));
    for (int32_t l = 0; l < layers; ++l) {
        const int32_t r = radius + l;
        if (r > pen.brushes.maxRadius) break;
        const int32_t size = 2 * r + 3;
        const BrushRow* rows = g_Plans.rows + g_Plans.firstRow[r];
        // The grid's cells inside the clip.
        const int32_t left = cx - (r + 1), top = cy - (r + 1);
        const int32_t gxFrom = std::max(0, clip.left - left);
        const int32_t gxTo = std::min(size - 1, clip.right - left);
        const int32_t gyFrom = std::max(0, clip.top - top);
        const int32_t gyTo = std::min(size - 1, clip.bottom - top);
        for (int32_t gy = gyFrom; gy <= gyTo && gxFrom <= gxTo; ++gy) {
            const BrushRow& row = rows[gy];
            const int64_t at = int64_t(top + gy) * pitch + left; // of grid column 0
            // Inside cells: the line colour in the first layer; in the others a 1/128 share of
            // the brush, which the packing drops, leaves every pixel as it was.
            if (l == 0) {
                const int32_t from = std::max<int32_t>(row.runFrom, gxFrom);
                const int32_t to = std::min<int32_t>(row.runTo, gxTo);
                if (from <= to) std::fill(pixels + (at + from), pixels + (at + to + 1), lineColour);
            }
            const RimCell* rim = g_Plans.rims + row.rimFirst;
            for (int32_t k = 0; k < row.rimCount; ++k) {
                const int32_t gx = rim[k].column;
                if (gx < gxFrom || gx > gxTo) continue;
                const int32_t b = rim[k].code;
                uint16_t& p = pixels[at + gx];
                if (p == lineColour || p == joinMark) continue;
                if (oddKept && (Native(p) & 1) != 0) continue;
                if (std::find(kept, kept + keptCount, p) != kept + keptCount) continue;
                const uint64_t base = (b & 1) != 0 && l == 0 ? lineSpread : SpreadRgb565(Native(p));
                p = MixKeepingMark(base, brushSpread, b, p);
            }
        }
    }
    if (centre != nullptr) *centre = joinMark;
    return 0;
}
