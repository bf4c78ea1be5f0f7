// Integer geometry in map units (1/3,600,000 degree) or pixels: rectangle tests, whole-degree
// trigonometry scaled by 1,024, square roots and guarded distances, metres per map unit,
// Liang-Barsky and Sutherland-Hodgman clipping, segment tests and rotation. No state, no memory.
#pragma once

#include <cmath>
#include <cstdint>

struct GeoPoint {
    int32_t x;
    int32_t y;
};

// Inclusive: x0 <= x1, y0 <= y1.
struct GeoRect {
    int32_t x0;
    int32_t y0;
    int32_t x1;
    int32_t y1;
};

// Rectangles and points.
int PointInRectP(const GeoPoint* point, const GeoRect* rect);
int PointInRect(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int PointInRectStrict(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int RectsOverlap(const GeoRect* a, const GeoRect* b);
int RectContainsRect(const GeoRect* a, const GeoRect* b); // a lies in b

// Angles in whole degrees, values scaled by 1,024.
int32_t SinDeg(int32_t a);
int32_t CosDeg(int32_t a);
int32_t TanDeg(int32_t a);
int32_t ArcTanDeg(int32_t a, int32_t b);
int32_t AzimuthDeg(int32_t dx, int32_t dy); // 0 towards +y, 90 towards +x

// Square root and distances.
// Newton's integer steps from n down end at r = floor(sqrt(n)) and answer the step after it,
// (n / r + r) / 2, which is r + 1 for n = r * r + 2r and r otherwise: r comes from the hardware
// root, and the step needs no division. The rounded root of a 32-bit n truncates to floor(sqrt
// n) itself: it is at least that integer, and below r + 1 by more than 1 / (2r + 2), far over
// half a unit of the last place (2^-36 at 2^16), so no step corrects it. Inline: the route
// search takes one per item.
[[gnu::always_inline]] inline uint32_t IntSqrt(uint32_t n) {
    const uint64_t r =
        static_cast<uint64_t>(static_cast<int64_t>(std::sqrt(static_cast<double>(n))));
    return static_cast<uint32_t>(r + (r != 0 && n - r * r == 2 * r ? 1 : 0));
}
int32_t PointDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t PointDistanceHalving(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t LengthBySine(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int32_t ScaledPointDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sx, int32_t sy);
int32_t RectPointDistanceScaled(int32_t px, int32_t py, int32_t x0, int32_t y0, int32_t x1,
                                int32_t y1, int32_t sx, int32_t sy);
int PointNearRect(int32_t px, int32_t py, int32_t r, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t sx, int32_t sy);

// The cell grid's rectangle of a cell id (the grid's CellRect has this shape).
using CellRectFn = int (*)(uint32_t id, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
// Nearest cell centre first; the grid is passed in so that geometry does not depend on it.
void SortCellsByDistanceWith(int32_t x, int32_t y, int32_t count, uint32_t* ids,
                             CellRectFn cellRect);

// Metres and map units. Factors are looked up by latitude in half-degree rows.
int MetresPerUnitRaw(int32_t x, int32_t y, int32_t* mx, int32_t* my);
int MetresPerUnit(int32_t x, int32_t y, double* mx, double* my);
int UnitsPerMetre(int32_t x, int32_t y, int32_t* ux, int32_t* uy);

// {metres per unit of longitude, of latitude} x 131,072 by half-degree row of latitude.
extern const int16_t kMetresPerUnitTable[181][2];

// d map units along an axis of factor f, in metres, without leaving 32 bits for large d.
inline uint32_t AxisMetres(uint32_t d, uint32_t f) {
    if (d > 268435456) return ((d >> 13) * f) >> 4;
    if (d > 8388608) return ((d >> 10) * f) >> 7;
    if (d > 262144) return ((d >> 5) * f) >> 12;
    return (f * d) >> 17;
}

// Metres between two points with the factors of their middle's row (MetresPerUnitRaw), in
// integers; 0 outside the table. Inline: the route search's estimate takes one per item.
[[gnu::always_inline]] inline int32_t ApproxDistanceMetres(int32_t x0, int32_t y0, int32_t x1,
                                                           int32_t y1) {
    const int64_t my = (static_cast<int64_t>(y0) + y1) >> 1;
    const int64_t row = my > 0 ? my / 1800000 : (900000 - my) / 1800000;
    if (row < 0 || row > 180) return 0;
    const int64_t ddx = static_cast<int64_t>(x1) - x0, ddy = static_cast<int64_t>(y1) - y0;
    const uint32_t dx = static_cast<uint32_t>(ddx < 0 ? -ddx : ddx);
    const uint32_t dy = static_cast<uint32_t>(ddy < 0 ? -ddy : ddy);
    const uint32_t a = AxisMetres(dx, static_cast<uint32_t>(kMetresPerUnitTable[row][0]));
    const uint32_t b = AxisMetres(dy, static_cast<uint32_t>(kMetresPerUnitTable[row][1]));
    const uint32_t m = a > b ? a : b;
    const int s = m <= 32768        ? 0
                  : m <= 131072     ? 2
                  : m <= 262144     ? 3
                  : m <= 524288     ? 4
                  : m <= 1048576    ? 5
                  : m <= 33554432   ? 10
                  : m <= 1073741824 ? 15
                                    : 20;
    const uint32_t as = a >> s, bs = b >> s;
    return static_cast<int32_t>(IntSqrt(as * as + bs * bs) << s);
}
double DistanceMetres(int32_t x0, int32_t y0, int32_t x1, int32_t y1);
void PixelScaleFromDpi(int32_t widthPx, int32_t heightPx, double width, double height, double* sx,
                       double* sy);
double MetresToUnitFactor(int32_t value, int32_t unit);

// Clipping.
int ClipTest(int32_t p, int32_t q, int32_t* t0, int32_t* t1);
int ClipLineToRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, int32_t xmin, int32_t ymin,
                   int32_t xmax, int32_t ymax);
int ClipTestD(double p, double q, double* t0, double* t1);
int ClipSegmentToRectD(double* x0, double* y0, double* x1, double* y1, double xmin, double ymin,
                       double xmax, double ymax);
// n: capacity of out on entry, points written on return. Returns the index to continue from.
int32_t ClipPolylineToRect(const GeoPoint* points, int32_t count, const GeoRect* rect,
                           GeoPoint* out, int32_t* n);
void LineXAtY(int32_t y, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t* x, int32_t* yout);
void LineYAtX(int32_t x, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t* xout, int32_t* y);
int SideTestY(int32_t bound, int32_t v, int32_t side);
int SideTestX(int32_t bound, int32_t v, int32_t side);
int ClassifyEdgeY(int32_t bound, int32_t va, int32_t vb, int32_t side);
int ClassifyEdgeX(int32_t bound, int32_t va, int32_t vb, int32_t side);
// Keeps y >= bound. out needs room for 2 * count + 1 points.
int32_t ClipPolygonAtY(int32_t unused1, int32_t unused2, int32_t bound, int32_t count,
                       const GeoPoint* points, GeoPoint* out);
// Keeps the polygon inside rect; scratch and out each need room for 2 * count + 9 points.
int32_t ClipPolygonToRect(const GeoRect* rect, int32_t count, const GeoPoint* points,
                          GeoPoint* scratch, GeoPoint* out);

// Segments.
int SegmentsIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                      int32_t x4, int32_t y4);

// Rotation; sin and cos scaled by 1,024.
void RotatePoint(int32_t cx, int32_t cy, int32_t sin, int32_t cos, int32_t unused1, int32_t unused2,
                 int32_t px, int32_t py, int32_t* ox, int32_t* oy);
void RotatePointD(double cx, double cy, double sin, double cos, double px, double py, double* ox,
                  double* oy);
void RotatedRectBounds(int32_t cx, int32_t cy, int32_t sin, int32_t cos, int32_t unused1,
                       int32_t unused2, GeoRect* rect);

// Small integer helpers.
int32_t AverageFloor(int32_t a, int32_t b);
int IsPowerOfTwo(uint32_t v);
void SwapValues(int32_t* a, int32_t* b);
int32_t AbsInt(int32_t v);
// A coordinate worked out wider, held at the edge of the map's field: a box around a point at
// the edge (damaged coordinates) stays inside it.
int32_t ClampToField(int64_t v);
