// The raster target and pen that the map's own line and band drawing shares: target size,
// pitch and clip, the current pen (colours as RGB565 words, widths), the per-row widths of the
// bird's-eye view, and the tables built once at start-up (ring map of round joins, cap
// cotangents, round brushes). Owned by the map view; only these operations (and, for the frame
// background and the per-row scale, the frame renderer) write it. Pens and fills keep bit 0 of
// their colours clear: the line code marks anti-aliased edge and join pixels with it.
#pragma once

#include <bit>
#include <cstdint>

struct MapDrawContext;
struct ViewTransform;
struct ViewRequestRect;

constexpr int32_t PEN_ROWS = 1024;
constexpr int32_t RING_MAP_SIZE = 128;
constexpr int32_t RING_MAP_CENTRE = 64;
constexpr int32_t BRUSH_MAX_RADIUS = 40;
constexpr uint32_t BRUSH_DATA_CAPACITY = 99092;

struct BrushIndexEntry {
    uint16_t radius;
    uint32_t offset; // of the grid from the start of the coverage data
};

struct RoundBrushTable {
    uint16_t maxRadius; // 40 once built, 0 when the grids did not fit
    uint8_t coverage[BRUSH_DATA_CAPACITY];
    BrushIndexEntry index[BRUSH_MAX_RADIUS];
};

// What the bird's-eye row table was last built for; built 0: never.
struct PerspectiveKey {
    int32_t scale;
    int16_t tilt;
    uint16_t screenWidth;
    uint16_t screenHeight;
    uint16_t built;
};

struct PenState {
    uint8_t rowWidths[PEN_ROWS]; // row 0 at the top of the surface
    uint8_t ringMap[RING_MAP_SIZE][RING_MAP_SIZE];
    int16_t outlineWidth; // pixels on each side of the line
    uint16_t lineColour;
    uint16_t outlineColour; // 0xFFFF: no outline colour
    uint8_t useRowWidths;
    uint8_t outlineOverLine;
    uint16_t surface;
    uint32_t rasterWidth; // also the row pitch
    uint32_t rasterHeight;
    uint16_t lineWidth; // always odd
    int32_t clipLeft;
    int32_t clipTop;
    int32_t clipRight;
    int32_t clipBottom;
    uint32_t backgroundColour; // RGB565, 0xFFFF without a style background
    uint16_t cotTable[90][64];
    RoundBrushTable brushes;
    PerspectiveKey perspectiveKey; // the frame renderer's
    uint8_t rowScale16[PEN_ROWS];  // sixteenths, written by the frame renderer
};

void InitPenState(MapDrawContext* ctx);
void SetRasterSize(MapDrawContext* ctx, uint32_t width, uint32_t height);
int32_t SetRasterClip(MapDrawContext* ctx, int32_t left, int32_t top, int32_t width,
                      int32_t height);
void BeginPenFrame(MapDrawContext* ctx, const ViewTransform* view, uint16_t surface);
void EnableRowWidths(MapDrawContext* ctx);
void SetPenWidthRamp(MapDrawContext* ctx, int32_t nearWidth, int32_t farWidth, int32_t rows);
void SetPenRowWidths(MapDrawContext* ctx, const ViewTransform* view, int32_t width, int32_t kind);
void SetPenFromStyle(MapDrawContext* ctx, int32_t colourIndex, int32_t width, int32_t styleWord,
                     int32_t outlineIndex, int32_t outerWidth);
void SetPenRgb(MapDrawContext* ctx, uint32_t colour, int32_t width, int32_t styleWord,
               int32_t outlineColour, int32_t outlineWidth);
void SetSurfacePenColours(MapDrawContext* ctx, int16_t surface, uint32_t colour,
                          uint32_t secondColour, uint32_t width);
int16_t AdjustSurfaceColours(int16_t surface, int32_t dr, int32_t dg, int32_t db);
void AnchorRectAtWorldPoint(int32_t outRect[4], int32_t x, int32_t y, const ViewTransform* view,
                            const ViewRequestRect* request);
void AnchorSurfaceRectAtWorldPoint(int32_t outRect[4], int32_t x, int32_t y,
                                   const ViewTransform* view, const ViewRequestRect* request,
                                   int16_t surface);

// 0x00BBGGRR to a little-endian RGB565 word.
uint16_t PaletteToRgb565(uint32_t colour);
// A colour the raster code made, into the surface's byte order (and back: the same swap).
// Inline and decided when compiled: the line fillers call it for every pixel.
inline uint16_t ToSurfaceOrder(uint16_t pixel) {
    if constexpr (std::endian::native == std::endian::little)
        return pixel;
    else
        return uint16_t((pixel >> 8) | (pixel << 8));
}
