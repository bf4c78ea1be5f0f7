// Filled and outlined polygons: Sutherland-Hodgman clipping and the even-odd scan-line fill.
#pragma once

#include <cstdint>

constexpr int32_t kPolyClipWords = 32768; // clip area: output half, then the input copy
constexpr int32_t kPolyMaxEdges = 4096;
constexpr int32_t kPolyMaxPoints = 4096;

// Edge of the scan-line fill; links are indices into PolygonWork::edges, -1 ends a list.
struct PolyEdge {
    int32_t next;
    int32_t x;
    int32_t topY;
    int32_t q; // whole x step per row
    int32_t s; // +1 when the lower end lies to the right, else -1
    int32_t e; // error
    int32_t r; // remainder
    int32_t dy;
    int32_t rowsLeft;
};

struct PolygonWork {
    int32_t clip[kPolyClipWords];
    int32_t edgeHead;
    int32_t activeHead;
    PolyEdge edges[kPolyMaxEdges];
    uint16_t patternWidth;
    uint16_t patternHeight;
    const uint16_t* pattern;
};

// Seam of a tile edge: edges on these lines are drawn in the fill colour, one pixel wide.
struct PolySeam {
    int32_t x1, x2, y1, y2;
};

struct SurfaceSlot;

// How one polygon is drawn.
struct PolyStyle {
    uint32_t lineColor;
    uint32_t fillColor;   // kNoColor: no fill
    uint32_t outlineSkip; // no outline when the line colour equals this colour
    int32_t lineWidth;
    int32_t patternWidth;
    int32_t patternHeight;
    const uint16_t* pattern; // null: plain or blended fill colour
    const PolySeam* seam;
    bool convex;       // fill with FillConvexPolygon
    bool oddEdgesOnly; // outline only the edges 1, 3, ... of the clipped polygon
};

// Clips, fills and outlines one polygon with the context's work buffer.
void GfxDrawPolygonShape(SurfaceSlot* slot, const int32_t* points, int32_t count,
                         const PolyStyle& style);
// Fills row y from left to right inclusive in the style's fill, clamped to the surface.
void GfxFillPolygonSpans(SurfaceSlot* slot, int32_t y, int32_t left, int32_t right,
                         const PolyStyle& style);

// Clips a polygon to the rectangle; returns the closed output's point count (closing point
// included, 1 when nothing is left) or 0 on a bad count or overflow.
int32_t GfxClipPolygon(int32_t xmin, int32_t ymin, int32_t xmax, int32_t ymax, int32_t count,
                       const int32_t* points, int32_t capacityWords, int32_t* output);

void GfxPenPolygon(const int32_t* points, int32_t count, uint32_t surface);
// Like GfxPenPolygon; outline edges lying on the seam lines are drawn in the fill colour.
void GfxPenPolygonSeam(const int32_t* points, int32_t count, const PolySeam* seam,
                       uint32_t surface);
void GfxPenPolygonEx(const int32_t* points, int32_t count, int32_t patternWidth,
                     int32_t patternHeight, const uint16_t* pattern, int16_t surface);
void FillCircle(int32_t cx, int32_t cy, int32_t radius, uint32_t lineColor, uint32_t fillColor,
                int32_t width, int16_t surface);
