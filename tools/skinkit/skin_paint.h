// The kit's painter: shapes drawn with 4 x 4 supersampling into KitBitmap pixels, so edges
// carry the alpha codes the system blends with.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/skinkit/skinkit.h"

struct KitPoint {
    float x, y;
};

uint16_t Rgb565(uint32_t rgb); // 0xRRGGBB
uint32_t MixRgb(uint32_t a, uint32_t b, float t);
void NewBitmap(KitBitmap* b, int32_t w, int32_t h); // fully transparent
// A shape: its inside test and the box outside which nothing is inside. The shapes made below
// also carry what they are, so PaintShape tests their samples without a call each (the same
// arithmetic, so the same pixels); a shape whose inside test is replaced must be made by
// AnyShape, which PaintShape asks sample by sample.
struct KitShape {
    enum Kind : uint8_t { ANY, WHOLE, ROWS, ROUND_RECT, CIRCLE, POLYGON, BOTH, MASK };
    std::function<bool(float, float)> inside;
    float x0 = -1e9f, y0 = -1e9f, x1 = 1e9f, y1 = 1e9f;
    Kind kind = ANY;
    float a = 0, b = 0, c = 0, d = 0, r = 0; // ROUND_RECT x, y, w, h, r; CIRCLE cx, cy, r
    std::vector<KitPoint> points;            // POLYGON
    std::function<bool(float)> row;          // ROWS: inside by y alone
    std::vector<KitShape> parts;             // BOTH: inside both
    // MASK: inside where the mask's cell (int((px - a) * r), int((py - b) * r)) is 128 or more
    // (mask rows of maskW cells, maskH rows; the mask outlives the shape).
    const uint8_t* mask = nullptr;
    int32_t maskW = 0, maskH = 0;
};
// Paints every pixel whose samples fall inside the shape, in the colour `colour` gives there.
void PaintShape(KitBitmap* b, const KitShape& shape,
                const std::function<uint32_t(float, float)>& colour);
KitShape AnyShape(std::function<bool(float, float)> inside); // no box: the whole bitmap is tried
KitShape WholeShape();
// Inside both shapes; its box is where their boxes overlap.
KitShape BothShape(const KitShape& first, const KitShape& second); // every sample of the bitmap
KitShape RowsShape(std::function<bool(float)> insideAtY);          // the rows whose y passes
KitShape RoundRectShape(float x, float y, float w, float h, float r);
KitShape CircleShape(float cx, float cy, float r);
KitShape PolygonShape(std::vector<KitPoint> points);
// A coverage mask of w x h cells, `over` cells a pixel, its corner at (x, y).
KitShape MaskShape(const uint8_t* mask, int32_t w, int32_t h, float x, float y, int32_t over);
std::function<uint32_t(float, float)> Solid(uint32_t rgb);
std::function<uint32_t(float, float)> VerticalGradient(float y0, float y1, uint32_t top,
                                                       uint32_t bottom);
// Rotates points about (cx, cy) by `degrees` clockwise on the screen (0 = pointing up).
std::vector<KitPoint> Rotated(std::vector<KitPoint> points, float cx, float cy, float degrees);
// A seven-segment digit in the box (x, y, w, h).
void PaintDigit(KitBitmap* b, int digit, float x, float y, float w, float h, uint32_t rgb);
// RGB565 copy of a bitmap over a background colour (start-up pictures have no alpha).
std::vector<uint16_t> FlattenTo565(const KitBitmap& b, uint32_t backgroundRgb);
