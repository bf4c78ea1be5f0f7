// Pens and lines: one pen per surface, clipped Bresenham lines drawn with square brushes.
#pragma once

#include <cstdint>

struct SurfaceSlot;

struct SurfacePen {
    uint32_t lineColor;
    uint32_t fillColor; // kNoColor: no fill
    uint16_t width;
};

extern SurfacePen g_SurfacePens[5];

void GfxSetPen(uint32_t lineColor, uint32_t fillColor, uint32_t width, int32_t surface);
void GfxPenLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int16_t surface);
void GfxPenPolyline(const int32_t* points, int32_t count, int32_t surface);

// Clips a segment to 0..width-1 x 0..height-1 in place; 1 when something is left to draw.
int32_t GfxClipSegment(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, int32_t width,
                       int32_t height);
// One line in a colour word (alpha ignored) and width on a drawable surface.
void GfxDrawLine(SurfaceSlot* slot, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t color,
                 int32_t width);
