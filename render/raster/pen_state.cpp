/*
 * Sets up and updates the pen and raster state kept inside the drawing context, with helpers for
 * surface colours and for placing rectangles at a map point. Initialisation clears the whole state
 * and then builds the lookup tables, so it has to run before the other setters. The raster size
 * has to be known before a clip is set, as the clip is cut to it. Pens chosen by style or by RGB
 * value end in one shared step that normalises widths and colours, while separate setters fill the
 * per-row widths for perspective views.
 */
#include "render/raster/pen_state.h"

#include "gfx/gfx_pen.h"
#include "gfx/gfx_surface.h"
#include "mapdb/geom_int.h"
#include "render/raster/round_brush.h"
#include "render/view/map_view.h"

#include <cstddef>
#include <cstring>

namespace {

// One computed point gives its eight mirror images around the centre.
void PlotRing(PenState& pen, int32_t x, int32_t y, uint8_t r) {
    const int32_t c = RING_MAP_CENTRE;
    const int32_t points[8][2] = {{c + x, c + y}, {c - x, c + y}, {c + x, c - y}, {c - x, c - y},
                                  {c + y, c + x}, {c - y, c + x}, {c + y, c - x}, {c - y, c - x}};
    for (const auto& p : points) {
        if (p[0] < 0 || p[0] >= RING_MAP_SIZE || p[1] < 0 || p[1] >= RING_MAP_SIZE) continue;
        uint8_t& cell = pen.ringMap[p[1]][p[0]];
        // The first radius to reach a cell stays; as BuildRingMap works outwards, that is the
        // smallest.
        if (cell == 0) cell = r;
    }
}

// Zero marks a cell not yet reached, so the map must be cleared beforehand. Circles leave holes:
// cell [65][65] is hit by none and takes 2 from cell [66][65].
void BuildRingMap(PenState& pen) {
    pen.ringMap[RING_MAP_CENTRE][RING_MAP_CENTRE] = 1;
    for (int32_t r = 1; r <= 63; ++r) {
        // Midpoint circle steps for one octant, where d decides whether y drops: r = 2 yields (0,
        // 2) and (1, 2), then x passes y.
        int32_t x = 0, y = r, d = 1 - r;
        while (x <= y) {
            PlotRing(pen, x, y, uint8_t(r));
            ++x;
            if (d >= 0) {
                --y;
                d += 2 * (x - y) + 1;
            } else {
                d += 2 * x + 1;
            }
        }
    }
    // Fill the gaps between rings from the neighbour nearer the centre row.
    for (int32_t row = 1; row <= 126; ++row)
        for (int32_t col = 1; col <= 126; ++col)
            if (pen.ringMap[row][col] == 0)
                pen.ringMap[row][col] =
                    row < 64 ? pen.ringMap[row - 1][col] : pen.ringMap[row + 1][col];
}

// Entry [a][k] is k * 1024 / tan, so a tan of 1024 stores k itself. Row 0 stays as cleared.
void BuildCotTable(PenState& pen) {
    for (int32_t a = 1; a <= 89; ++a) {
        int32_t tan = TanDeg(a);
        for (int32_t k = 0; k < 64; ++k)
            pen.cotTable[a][k] = tan == 0 ? 64 : uint16_t(k * 1024 / tan);
    }
}

} // namespace

// Red sits in the low byte: 0x0000FF becomes 0xF800, and 0xFF8040 becomes 0x441F.
uint16_t PaletteToRgb565(uint32_t colour) {
    uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3));
}

void InitPenState(MapDrawContext* ctx) {
    PenState& pen = ctx->pen;
    // Has to come first: it would wipe the tables built below, and BuildRingMap counts on zeroed
    // cells.
    std::memset(&pen, 0, sizeof pen);
    pen.clipLeft = 0;
    pen.clipTop = 0;
    pen.clipRight = 240;
    pen.clipBottom = 320;
    pen.lineWidth = 0;
    pen.lineColour = 0;
    pen.outlineColour = 0xFFFF;
    pen.outlineWidth = 0;
    BuildRingMap(pen);
    BuildCotTable(pen);
    BuildRoundBrushTable(ctx);
}

void SetRasterSize(MapDrawContext* ctx, uint32_t width, uint32_t height) {
    ctx->pen.rasterWidth = width;
    ctx->pen.rasterHeight = height;
}

int32_t SetRasterClip(MapDrawContext* ctx, int32_t left, int32_t top, int32_t width,
                      int32_t height) {
    PenState& pen = ctx->pen;
    pen.clipLeft = left > 0 ? left : 0;
    pen.clipTop = top > 0 ? top : 0;
    int64_t w = int64_t(pen.rasterWidth), h = int64_t(pen.rasterHeight);
    // Edges are inclusive, hence the - 1: left 10 and width 50 end at 59. On a raster 240 wide,
    // left 200 and width 100 would run past it, so 239 is taken.
    pen.clipRight = int64_t(pen.clipLeft) + width > w ? int32_t(w - 1) : pen.clipLeft + width - 1;
    pen.clipBottom = int64_t(pen.clipTop) + height > h ? int32_t(h - 1) : pen.clipTop + height - 1;
    return 1;
}

void BeginPenFrame(MapDrawContext* ctx, const ViewTransform* view, uint16_t surface) {
    ctx->pen.useRowWidths = view != nullptr && view->mode == VIEW_BIRDS_EYE ? 1 : 0;
    ctx->pen.surface = surface;
}

void EnableRowWidths(MapDrawContext* ctx) {
    ctx->pen.useRowWidths = 1;
}

void SetPenWidthRamp(MapDrawContext* ctx, int32_t nearWidth, int32_t farWidth, int32_t rows) {
    PenState& pen = ctx->pen;
    if (rows <= 0) return;
    // Without narrowing towards the distance the per-row widths are switched off and the table
    // keeps its old contents.
    if (nearWidth <= farWidth) {
        pen.useRowWidths = 0;
        return;
    }
    pen.useRowWidths = 1;
    const int32_t n = rows < PEN_ROWS ? rows : PEN_ROWS;
    for (int32_t i = 0; i < n; ++i) {
        // Linear from farWidth at row 0: near 10, far 2 and rows 4 give 2, 4, 6, 8, so nearWidth
        // itself is not reached.
        int32_t w =
            nearWidth < 3
                ? nearWidth
                : int32_t((int64_t(farWidth) * rows + int64_t(i) * (nearWidth - farWidth)) / rows);
        pen.rowWidths[i] = uint8_t(w <= 0 ? 1 : w);
    }
}

void SetPenRowWidths(MapDrawContext* ctx, const ViewTransform* view, int32_t width, int32_t kind) {
    PenState& pen = ctx->pen;
    if (view == nullptr) return;
    if (view->mode != VIEW_BIRDS_EYE) {
        pen.useRowWidths = 0;
        std::memset(pen.rowWidths, uint8_t(width), sizeof pen.rowWidths);
        return;
    }
    int32_t n = view->screenRect[3] + 1;
    if (n > PEN_ROWS) n = PEN_ROWS;
    if (n <= 0) return;
    int32_t start = view->screenRect[1] > 0 ? view->screenRect[1] : 0;
    // Keeps m from going negative; with m = 0 the last loop is empty and its division is not
    // reached.
    if (start > n) start = n;
    pen.useRowWidths = 1;
    const int32_t w = width + (kind == 1 ? 4 : 6);
    if (w <= 2) {
        for (int32_t i = 0; i < n; ++i)
            pen.rowWidths[i] = uint8_t(w);
        return;
    }
    for (int32_t i = 0; i < start; ++i)
        pen.rowWidths[i] = 1;
    const int32_t m = n - start;
    for (int32_t i = 0; i < m; ++i) {
        // Rises from w / 41 at the top row towards w at the bottom. For w = 14 and m = 100, i = 50
        // gives 29400 / 4100 = 7, while i = 0 gives 0 and is raised to 1.
        int32_t v = int32_t((int64_t(w) * m + int64_t(i) * 40 * w) / (41 * int64_t(m)));
        pen.rowWidths[start + i] = uint8_t(v == 0 ? 1 : v);
    }
}

namespace {

void FinishPen(MapDrawContext* ctx, int32_t width, uint16_t line, int32_t outline,
               int32_t outlineWidth) {
    PenState& pen = ctx->pen;
    // Makes even widths odd, so that the line has a centre pixel: 4 and 5 both give 5, and 0 gives
    // 1.
    pen.lineWidth = uint16_t((width & ~1) + 1);
    pen.lineColour = ToSurfaceOrder(line);
    pen.outlineColour = outline < 0 ? 0xFFFF : ToSurfaceOrder(uint16_t(outline));
    pen.outlineWidth = int16_t(outlineWidth > 0 ? outlineWidth : 0);
    const uint32_t layer = ctx->renderOptions.layerFlags;
    if ((layer & LAYER_SCANLINE_BIRDS_EYE) != 0) {
        uint32_t style = (layer >> 16) & 0xF;
        if (style == 2) pen.outlineWidth = 3;
        // Style 1 widens only an existing thin outline; unlike style 2, it leaves a pen with
        // outline width 0 alone.
        if (style == 1 && (pen.outlineWidth == 1 || pen.outlineWidth == 2)) pen.outlineWidth = 3;
    }
}

} // namespace

void SetPenFromStyle(MapDrawContext* ctx, int32_t colourIndex, int32_t width, int32_t,
                     int32_t outlineIndex, int32_t outerWidth) {
    // The 32-bit type keeps -1, meaning no outline, distinct from the full range of RGB565 words.
    int32_t outline = outlineIndex == -1 ? -1 : PaletteToRgb565(GetPaletteColor(outlineIndex));
    // Half the difference, rounded up: width 5 and outer width 8 give 2. A negative result becomes
    // 0 in FinishPen.
    FinishPen(ctx, width, PaletteToRgb565(GetPaletteColor(colourIndex)), outline,
              (outerWidth - width + 1) >> 1);
}

void SetPenRgb(MapDrawContext* ctx, uint32_t colour, int32_t width, int32_t, int32_t outlineColour,
               int32_t outlineWidth) {
    int32_t outline = outlineColour == -1 ? -1 : PaletteToRgb565(uint32_t(outlineColour));
    FinishPen(ctx, width, PaletteToRgb565(colour), outline, outlineWidth);
}

void SetSurfacePenColours(MapDrawContext*, int16_t surface, uint32_t colour, uint32_t secondColour,
                          uint32_t width) {
    uint32_t fill = colour & 0xF7FFFF;
    // Equal colours get a line value one step from the fill: 16 gives 15, while 0 gives 1, as
    // subtracting would wrap.
    uint32_t line = secondColour != colour ? secondColour : colour < 2 ? colour + 1 : colour - 1;
    line &= 0xF7FFFF;
    GfxSetPen(line, fill, width, surface);
}

int16_t AdjustSurfaceColours(int16_t surface, int32_t dr, int32_t dg, int32_t db) {
    if (surface < 1 || surface > 4) return surface;
    uint16_t* pixels = GfxSurfaceBits(surface);
    if (pixels == nullptr) return surface;
    // This preset has a pixel count of 0, so the loop does nothing if the call leaves it
    // unwritten.
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    const int64_t count = int64_t(rect[2] - rect[0] + 1) * (rect[3] - rect[1] + 1);
    auto scale = [](int32_t c, int32_t d) {
        // d = 0 keeps the channel and 128 doubles it; 200 with d = 64 gives 300, capped at 255.
        int32_t v = (c * (d + 128)) >> 7;
        return v < 0 ? 0 : v > 255 ? 255 : v;
    };
    for (int64_t i = 0; i < count; ++i) {
        uint16_t p = ToSurfaceOrder(pixels[i]);
        int32_t r = scale((p >> 11) << 3, dr), g = scale(((p >> 5) & 0x3F) << 2, dg),
                b = scale((p & 0x1F) << 3, db);
        pixels[i] = ToSurfaceOrder(uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)));
    }
    return surface;
}

// Shifts the request so that its anchor lands on the projected point, keeping its size: left 100,
// anchorX 120 and sx 50 give 30.
void AnchorRectAtWorldPoint(int32_t outRect[4], int32_t x, int32_t y, const ViewTransform* view,
                            const ViewRequestRect* request) {
    int32_t sx = 0, sy = 0;
    MapWorldToScreen(view, x, y, &sx, &sy);
    outRect[0] = request->left - request->anchorX + sx;
    outRect[1] = request->top - request->anchorY + sy;
    outRect[2] = outRect[0] + (request->right - request->left);
    outRect[3] = outRect[1] + (request->bottom - request->top);
}

void AnchorSurfaceRectAtWorldPoint(int32_t outRect[4], int32_t x, int32_t y,
                                   const ViewTransform* view, const ViewRequestRect* request,
                                   int16_t surface) {
    int32_t sx = 0, sy = 0;
    MapWorldToScreen(view, x, y, &sx, &sy);
    int16_t rect[4] = {0, 0, 0, 0};
    GfxGetSurfaceRect(rect, surface);
    // The anchor counts from the surface's own corner here, so the request's left and top play no
    // part.
    outRect[0] = sx - request->anchorX;
    outRect[1] = sy - request->anchorY;
    outRect[2] = outRect[0] + rect[2];
    outRect[3] = outRect[1] + rect[3];
}
