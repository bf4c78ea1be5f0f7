/*
 * Does planar geometry on integer map points and keeps no state between calls; the shared data are
 * constant tables for sine, tangent and metres per unit by latitude. Angles are whole degrees, and
 * integer sines, tangents, scale factors and line parameters are counted in 1/1024, so a product
 * is shifted right by 10 to return to map units. Integer distances that take a root first shrink
 * or limit their differences, so that the sum of squares fits the 32-bit argument of IntSqrt. Line
 * clipping narrows a parameter range edge by edge, while polygon clipping passes a closed ring
 * through one half-plane after another. The metre conversions turn a latitude into a table row and
 * report failure when there is none.
 */
#include "mapdb/geom_int.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// Row r: latitude r/2 degrees. {metres per unit of longitude, of latitude} x 131,072 on the
// WGS 84 ellipsoid: x = floor(N cos B * k), y = round(M * k), k = pi / 180 / 3,600,000 * 131,072,
// N and M the radii of curvature in the prime vertical and the meridian. The row at 90 degrees
// holds 1 so that it can divide; the row at 40 degrees keeps the map data's 3108 (formula: 3109).
const int16_t kMetresPerUnitTable[181][2] = {
    {4053, 4026}, {4052, 4026}, {4052, 4026}, {4051, 4026}, {4050, 4026}, {4049, 4026},
    {4047, 4026}, {4045, 4026}, {4043, 4026}, {4040, 4026}, {4037, 4026}, {4034, 4026},
    {4030, 4026}, {4027, 4026}, {4023, 4026}, {4018, 4027}, {4013, 4027}, {4008, 4027},
    {4003, 4027}, {3997, 4027}, {3991, 4027}, {3985, 4027}, {3979, 4027}, {3972, 4027},
    {3965, 4028}, {3957, 4028}, {3949, 4028}, {3941, 4028}, {3933, 4028}, {3924, 4028},
    {3915, 4029}, {3906, 4029}, {3897, 4029}, {3887, 4029}, {3877, 4029}, {3866, 4030},
    {3855, 4030}, {3844, 4030}, {3833, 4030}, {3821, 4030}, {3810, 4031}, {3797, 4031},
    {3785, 4031}, {3772, 4031}, {3759, 4032}, {3746, 4032}, {3732, 4032}, {3718, 4032},
    {3704, 4033}, {3690, 4033}, {3675, 4033}, {3660, 4033}, {3645, 4034}, {3629, 4034},
    {3613, 4034}, {3597, 4035}, {3581, 4035}, {3564, 4035}, {3547, 4035}, {3530, 4036},
    {3512, 4036}, {3495, 4036}, {3477, 4037}, {3458, 4037}, {3440, 4037}, {3421, 4038},
    {3402, 4038}, {3383, 4038}, {3363, 4039}, {3343, 4039}, {3323, 4039}, {3303, 4040},
    {3282, 4040}, {3261, 4040}, {3240, 4041}, {3219, 4041}, {3197, 4041}, {3176, 4042},
    {3153, 4042}, {3131, 4042}, {3108, 4043}, {3086, 4043}, {3063, 4043}, {3040, 4044},
    {3016, 4044}, {2992, 4044}, {2968, 4045}, {2944, 4045}, {2920, 4045}, {2895, 4046},
    {2870, 4046}, {2845, 4047}, {2820, 4047}, {2794, 4047}, {2769, 4048}, {2743, 4048},
    {2717, 4048}, {2690, 4049}, {2664, 4049}, {2637, 4049}, {2610, 4050}, {2583, 4050},
    {2555, 4050}, {2528, 4051}, {2500, 4051}, {2472, 4051}, {2444, 4052}, {2416, 4052},
    {2387, 4052}, {2358, 4053}, {2329, 4053}, {2300, 4054}, {2271, 4054}, {2242, 4054},
    {2212, 4054}, {2182, 4055}, {2152, 4055}, {2122, 4055}, {2092, 4056}, {2062, 4056},
    {2031, 4056}, {2000, 4057}, {1969, 4057}, {1938, 4057}, {1907, 4058}, {1876, 4058},
    {1844, 4058}, {1813, 4058}, {1781, 4059}, {1749, 4059}, {1717, 4059}, {1685, 4060},
    {1653, 4060}, {1620, 4060}, {1588, 4060}, {1555, 4061}, {1522, 4061}, {1489, 4061},
    {1456, 4061}, {1423, 4062}, {1390, 4062}, {1356, 4062}, {1323, 4062}, {1289, 4063},
    {1256, 4063}, {1222, 4063}, {1188, 4063}, {1154, 4063}, {1120, 4064}, {1086, 4064},
    {1052, 4064}, {1017, 4064}, {983, 4064},  {949, 4064},  {914, 4065},  {880, 4065},
    {845, 4065},  {810, 4065},  {775, 4065},  {741, 4065},  {706, 4065},  {671, 4066},
    {636, 4066},  {601, 4066},  {565, 4066},  {530, 4066},  {495, 4066},  {460, 4066},
    {425, 4066},  {389, 4066},  {354, 4066},  {319, 4066},  {283, 4066},  {248, 4067},
    {212, 4067},  {177, 4067},  {141, 4067},  {106, 4067},  {70, 4067},   {35, 4067},
    {1, 4067},
};

namespace {

// floor(1,024 x sin d) for d = 0..90.
const int32_t kSinTable[91] = {
    0,    17,   35,   53,   71,   89,   107,  124,  142,  160,  177,  195, 212, 230, 247,  265,
    282,  299,  316,  333,  350,  366,  383,  400,  416,  432,  448,  464, 480, 496, 512,  527,
    542,  557,  572,  587,  601,  616,  630,  644,  658,  671,  685,  698, 711, 724, 736,  748,
    760,  772,  784,  795,  806,  817,  828,  838,  848,  858,  868,  877, 886, 895, 904,  912,
    920,  928,  935,  942,  949,  955,  962,  968,  973,  979,  984,  989, 993, 997, 1001, 1005,
    1008, 1011, 1014, 1016, 1018, 1020, 1021, 1022, 1023, 1023, 1024,
};

// floor(1,024 x tan d) for d = 0..89.
const int32_t kTanTable[90] = {
    0,    17,   35,   53,   71,   89,   107,  125,  143,  162,  180,   199,   217,   236,   255,
    274,  293,  313,  332,  352,  372,  393,  413,  434,  455,  477,   499,   521,   544,   567,
    591,  615,  639,  664,  690,  717,  743,  771,  800,  829,  859,   890,   922,   954,   988,
    1024, 1060, 1098, 1137, 1177, 1220, 1264, 1310, 1358, 1409, 1462,  1518,  1576,  1638,  1704,
    1773, 1847, 1925, 2009, 2099, 2195, 2299, 2412, 2534, 2667, 2813,  2973,  3151,  3349,  3571,
    3821, 4107, 4435, 4817, 5268, 5807, 6465, 7286, 8339, 9742, 11704, 14643, 19539, 29323, 58664,
};

// Takes 64 bits so that the difference of two 32-bit coordinates, or INT32_MIN itself, has a
// magnitude that fits.
int64_t Abs64(int64_t v) {
    return v < 0 ? -v : v;
}

// Index d in 0..88 with kTanTable[d] <= r < kTanTable[d + 1]; 90 when there is none.
int32_t TanTableSearch(int64_t r) {
    if (r < kTanTable[0] || r >= kTanTable[89]) return 90;
    // The last entry not above r, halving a fixed number of times with a select, not a branch
    // (the steps of a search over these ratios mispredicted).
    const int32_t* at = kTanTable;
    for (int32_t n = 90; n > 1;) {
        // Before each pass *at <= r holds and the answer is among the n entries starting at at, so
        // at[half] stays inside the table. For r = 1024 the first probe, entry 45, is taken and
        // the later probes are all too large, which leaves 45.
        const int32_t half = n / 2;
        at = at[half] <= r ? at + half : at;
        n -= half;
    }
    return static_cast<int32_t>(at - kTanTable);
}

// Rounds to the nearest half degree, 1,800,000 units: 899,999 gives row 0 and 900,000 gives row 1.
// The result is not limited to the table, so callers must check 0..180 before they index with it.
int RowForLatitude(int32_t y) {
    // Truncates toward zero: y just below 0 still falls on the equator's row.
    return (static_cast<int64_t>(y) + 900000) / 1800000;
}

// d x f >> 10 without leaving 32 bits for large d.
int64_t ScaleBy1024(int64_t d, int64_t f) {
    // With |f| at most 1024 the product stays below 2^31 here. Larger d loses its low 10 bits
    // before the multiplication: 3,000,000 x 512 gives 2929 x 512 = 1,499,648 instead of
    // 1,500,000. The shift rounds negative values down, not toward zero.
    if (Abs64(d) < 2097151) return (d * f) >> 10;
    return (d >> 10) * f;
}

} // namespace

int PointInRectP(const GeoPoint* point, const GeoRect* rect) {
    return PointInRect(point->x, point->y, rect->x0, rect->y0, rect->x1, rect->y1);
}

// Points on the border count as inside; PointInRectStrict is the variant that leaves them out.
// Both need x0 <= x1 and y0 <= y1, since a reversed rectangle matches no point.
int PointInRect(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return x0 <= x && x <= x1 && y0 <= y && y <= y1;
}

int PointInRectStrict(int32_t x, int32_t y, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return x0 < x && x < x1 && y0 < y && y < y1;
}

// Rectangles that merely share an edge or a corner overlap too.
int RectsOverlap(const GeoRect* a, const GeoRect* b) {
    return a->x0 <= b->x1 && a->x1 >= b->x0 && a->y0 <= b->y1 && a->y1 >= b->y0;
}

// Tells whether a lies within b, not the other way round; equal edges are accepted.
int RectContainsRect(const GeoRect* a, const GeoRect* b) {
    return a->x0 >= b->x0 && a->x1 <= b->x1 && a->y0 >= b->y0 && a->y1 <= b->y1;
}

int32_t SinDeg(int32_t a) {
    int32_t d = std::abs(static_cast<int32_t>(static_cast<int16_t>(a))) % 360;
    if (d <= 90) return kSinTable[d];
    // The table covers one quarter turn, so the other quarters are mirrored onto it: 210 reads
    // entry 30 and negates it, giving -512.
    if (d <= 180) return kSinTable[180 - d];
    if (d <= 270) return -kSinTable[d - 180];
    return -kSinTable[360 - d];
}

// Cosine is read from the sine table as the sine of 90 - d, with the sign set by the quarter: 120
// reads entry 30 and gives -512. Dropping the sign of the angle is harmless because cosine is
// even.
int32_t CosDeg(int32_t a) {
    int32_t d = static_cast<int32_t>(Abs64(a) % 360);
    if (d <= 90) return kSinTable[90 - d];
    if (d <= 180) return -kSinTable[d - 90];
    if (d <= 270) return -kSinTable[270 - d];
    return kSinTable[d - 270];
}

int32_t TanDeg(int32_t a) {
    int64_t m = Abs64(a);
    // The tangent has no value at 90 degrees, so INT32_MIN stands for it; callers must test for it
    // before calculating with the result.
    if (m == 90) return INT32_MIN;
    if (m < 90) return kTanTable[m];
    return kTanTable[m % 90];
}

// Angle in whole degrees, rounded down, whose tangent is b / a. The tests before the division keep
// a zero or very small a from being a divisor: equal arguments, two zeros included, give 45, and
// any other a below 4 gives 90. For a = 100, b = 50 the ratio is 512, which lies between entries
// 26 and 27, so the result is 26.
int32_t ArcTanDeg(int32_t a, int32_t b) {
    if (a == b) return 45;
    if (a < 4) return 90;
    int64_t r =
        b >= 2097152 ? (static_cast<int64_t>(b) / a) * 1024 : (static_cast<int64_t>(b) * 1024) / a;
    return TanTableSearch(r);
}

// Direction of (dx, dy) in degrees clockwise from the positive y axis. The angle to that axis is
// found from the magnitudes, then placed by the signs: (-100, -100) gives d = 45 and 180 + 45 =
// 225. A zero vector is caught by the first test and gives 270.
int32_t AzimuthDeg(int32_t dx, int32_t dy) {
    if (dy == 0) return dx >= 1 ? 90 : 270;
    if (dx == 0) return dy >= 1 ? 0 : 180;
    int64_t ax = Abs64(dx), ay = Abs64(dy);
    int64_t r = (ax * 1024) / ay;
    int32_t d;
    // Table lookup rounds down, so a near-diagonal would read one degree low: dx = 100, dy = 101
    // has ratio 1013 and would give 44. From 101 units on, a difference of one unit counts as
    // exactly 45.
    if (Abs64(static_cast<int64_t>(dx) - dy) < 2 && ay >= 101)
        d = 45;
    else if (r >= 58665)
        d = 90;
    else
        d = TanTableSearch(r);
    int32_t az;
    if (dx >= 1)
        az = dy >= 0 ? d : 180 - d;
    else
        az = dy >= 1 ? 360 - d : 180 + d;
    // Due north from the west side would read 360.
    return az % 360;
}

int32_t PointDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int64_t dx = static_cast<int64_t>(x1) - x0, dy = static_cast<int64_t>(y1) - y0;
    int64_t m = std::max(Abs64(dx), Abs64(dy));
    // Each shift brings the larger difference down to at most 32,768, so the two squares add up to
    // at most 2^31 and fit the unsigned argument. The price is precision: differences of 40,000
    // and 30,000 are shifted by 5, and the result is then a multiple of 32.
    int s = m <= 32768 ? 0 : m <= 1048576 ? 5 : m <= 33554432 ? 10 : m <= 1073741824 ? 15 : 20;
    int64_t a = dx >> s, b = dy >> s;
    return static_cast<int32_t>(static_cast<int64_t>(IntSqrt(static_cast<uint32_t>(a * a + b * b)))
                                << s);
}

int32_t PointDistanceHalving(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int64_t dx = Abs64(static_cast<int64_t>(x1) - x0), dy = Abs64(static_cast<int64_t>(y1) - y0);
    int64_t m = std::max(dx, dy);
    int k = 0;
    // Both differences are halved together to keep their proportion. At 32,000 or less, the
    // squares sum to at most 2,048,000,000, which fits 32 bits; the root is shifted back by the
    // number of halvings.
    while (m > 32000) {
        dx >>= 1;
        dy >>= 1;
        m >>= 1;
        ++k;
    }
    if (k >= 32) return 0;
    return static_cast<int32_t>(
        static_cast<int64_t>(IntSqrt(static_cast<uint32_t>(dx * dx + dy * dy))) << k);
}

// Gets the length as dy / sin(angle), without squares or a root. For 300 and 400 the angle is 53,
// its table sine 817, and 409,600 / 817 gives 501 where the exact length is 500.
int32_t LengthBySine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int64_t dx = Abs64(static_cast<int64_t>(x1) - x0), dy = Abs64(static_cast<int64_t>(y1) - y0);
    int32_t a = ArcTanDeg(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    // Near an axis the longer side is returned as the length, which is short by less than half a
    // percent. This also keeps the sine below away from zero, as only angles of 5 to 85 reach the
    // division.
    if (a < 5) return static_cast<int32_t>(dx);
    if (a > 85) return static_cast<int32_t>(dy);
    int32_t s = SinDeg(a);
    // Divides first for large dy, which keeps the intermediate value small at the cost of the
    // remainder.
    if (dy >= 2097152) return static_cast<int32_t>((dy / s) * 1024);
    return static_cast<int32_t>(dy * 1024 / s);
}

// Distance after each axis is multiplied by 1024 / factor, so a factor of 512 doubles that axis.
// The value 2,000,000,000 means too far to measure: it is returned for a zero factor and for a
// scaled difference of 31,600 or more, below which the sum of squares stays under 2^31.
int32_t ScaledPointDistance(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t sx,
                            int32_t sy) {
    if (sx == 0 || sy == 0) return 2000000000;
    int64_t a = ((static_cast<int64_t>(x1) - x0) * 1024) / sx;
    int64_t b = ((static_cast<int64_t>(y1) - y0) * 1024) / sy;
    if (Abs64(a) >= 31600 || Abs64(b) >= 31600) return 2000000000;
    return static_cast<int32_t>(IntSqrt(static_cast<uint32_t>(a * a + b * b)));
}

int32_t RectPointDistanceScaled(int32_t px, int32_t py, int32_t x0, int32_t y0, int32_t x1,
                                int32_t y1, int32_t sx, int32_t sy) {
    if (PointInRect(px, py, x0, y0, x1, y1)) return 0;
    // The straight cases divide by the factors too.
    if (sx == 0 || sy == 0) return 2000000000;
    // The rectangle splits the plane into nine zones. Beyond a corner the nearest point is that
    // corner and a root is needed; beside an edge only one axis contributes, so a single scaled
    // difference is enough.
    if (px < x0) {
        if (py < y0) return ScaledPointDistance(px, py, x0, y0, sx, sy);
        if (py > y1) return ScaledPointDistance(px, py, x0, y1, sx, sy);
        return static_cast<int32_t>(((static_cast<int64_t>(x0) - px) * 1024) / sx);
    }
    if (px > x1) {
        if (py < y0) return ScaledPointDistance(px, py, x1, y0, sx, sy);
        if (py > y1) return ScaledPointDistance(px, py, x1, y1, sx, sy);
        return static_cast<int32_t>(((static_cast<int64_t>(px) - x1) * 1024) / sx);
    }
    if (py < y0) return static_cast<int32_t>(((static_cast<int64_t>(y0) - py) * 1024) / sy);
    return static_cast<int32_t>(((static_cast<int64_t>(py) - y1) * 1024) / sy);
}

int PointNearRect(int32_t px, int32_t py, int32_t r, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t sx, int32_t sy) {
    // Turns the scaled radius back into map units for each axis, the reverse of the division by
    // the factors, to discard distant rectangles cheaply. The sums are 64-bit, so a point near the
    // coordinate limits does not wrap.
    int64_t rx = (static_cast<int64_t>(r) * sx) >> 10, ry = (static_cast<int64_t>(r) * sy) >> 10;
    if (x0 > px + rx || x1 < px - rx || y0 > py + ry || y1 < py - ry) return 0;
    // The comparison is strict: a rectangle exactly r away is not near, and with r = 0 nothing is,
    // not even a rectangle holding the point.
    return RectPointDistanceScaled(px, py, x0, y0, x1, y1, sx, sy) < r;
}

// Orders the ids in place by the distance from (x, y) to the centre of each cell's rectangle,
// using a bubble sort. Distances are not cached, so the callback runs twice per comparison and
// must give the same rectangle for an id throughout, or the passes may never settle.
void SortCellsByDistanceWith(int32_t x, int32_t y, int32_t count, uint32_t* ids,
                             CellRectFn cellRect) {
    if (!ids || !cellRect || count < 2) return;
    auto distance = [&](uint32_t id) {
        int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        cellRect(id, &x0, &y0, &x1, &y1);
        int32_t cx = static_cast<int32_t>((static_cast<int64_t>(x0) + x1) / 2);
        int32_t cy = static_cast<int32_t>((static_cast<int64_t>(y0) + y1) / 2);
        return PointDistanceHalving(x, y, cx, cy);
    };
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (int32_t i = 0; i + 1 < count; ++i) {
            // Equal distances must not be swapped: this keeps their order and lets the loop end.
            if (distance(ids[i]) > distance(ids[i + 1])) {
                std::swap(ids[i], ids[i + 1]);
                swapped = true;
            }
        }
    }
}

// Hands out the table integers as they are, in metres per unit x 131,072. Negative latitudes are
// mirrored so that they use the same rows. On return value 1 the outputs are left untouched.
int MetresPerUnitRaw(int32_t /*x*/, int32_t y, int32_t* mx, int32_t* my) {
    int64_t row = y > 0 ? y / 1800000 : (900000 - static_cast<int64_t>(y)) / 1800000;
    if (row < 0 || row > 180) return 1;
    *mx = kMetresPerUnitTable[row][0];
    *my = kMetresPerUnitTable[row][1];
    return 0;
}

// Metres per unit as real numbers: at the equator 4053 / 131,072, about 0.0309 along x. The
// outputs are written only when 0 is returned.
int MetresPerUnit(int32_t /*x*/, int32_t y, double* mx, double* my) {
    int row = RowForLatitude(y);
    if (row < 0 || row > 180) return 1;
    *mx = kMetresPerUnitTable[row][0] / 131072.0;
    *my = kMetresPerUnitTable[row][1] / 131072.0;
    return 0;
}

// Whole units per metre, rounded down: 131,072 / 4053 gives 32 at the equator. The pole row's 1 in
// the table keeps the x division valid.
int UnitsPerMetre(int32_t /*x*/, int32_t y, int32_t* ux, int32_t* uy) {
    int row = RowForLatitude(y);
    if (row < 0 || row > 180) return 1;
    *ux = 131072 / kMetresPerUnitTable[row][0];
    *uy = 131072 / kMetresPerUnitTable[row][1];
    return 0;
}

// Treats the area as flat, using the factors at the middle latitude of the two points, so it suits
// short distances. A result of 0.0 can mean equal points or a middle latitude without a row.
double DistanceMetres(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    double mx = 0, my = 0;
    int32_t mxp = static_cast<int32_t>((static_cast<int64_t>(x0) + x1) / 2);
    int32_t myp = static_cast<int32_t>((static_cast<int64_t>(y0) + y1) / 2);
    if (MetresPerUnit(mxp, myp, &mx, &my) != 0) return 0.0; // no row: no factors
    double dx = (static_cast<double>(x1) - x0) * mx, dy = (static_cast<double>(y1) - y0) * my;
    return std::sqrt(dx * dx + dy * dy);
}

// One inch is 0.0254 metres, so sizes in inches become metres per pixel: 10 inches over 1000
// pixels gives 0.000254. Both pixel counts must be nonzero.
void PixelScaleFromDpi(int32_t widthPx, int32_t heightPx, double width, double height, double* sx,
                       double* sy) {
    *sy = height * 0.0254 / heightPx;
    *sx = width * 0.0254 / widthPx;
}

// The factor is meant to multiply a length in metres. Only the low 16 bits of unit are looked at,
// and an unlisted unit leaves metres unchanged.
double MetresToUnitFactor(int32_t value, int32_t unit) {
    switch (static_cast<int16_t>(unit)) {
    case 1:
        return 39.37007874015748;
    case 2:
        // The one case that uses value: taken as dots per inch it yields dots per metre, so 96
        // gives about 3779.5.
        return static_cast<int16_t>(value) * 39.37007874015748;
    case 3:
        return 0.0006213711922373339;
    case 4:
        return 1000.0;
    case 5:
        return 100.0;
    case 6:
        return 3.280839895013123;
    case 7:
        return 0.001;
    case 8:
        return 1.0936132983377078;
    default:
        return 1.0;
    }
}

// One edge of a Liang-Barsky clip: p is the movement toward the edge, q the room left before it,
// and t0..t1 the part of the line still kept, in 1/1024. A negative p means the line is entering
// and may raise t0; a positive p means it is leaving and may lower t1. Returns 0 once nothing is
// left.
int ClipTest(int32_t p, int32_t q, int32_t* t0, int32_t* t1) {
    int64_t pp = p, qq = q;
    // Scaling both values by the same amount keeps their ratio.
    if (pp > 2097152 || pp < -2097152) {
        pp >>= 10;
        qq >>= 10;
    }
    // The line runs parallel to this edge, so it is either wholly on the inner side or wholly out.
    if (pp == 0) return qq >= 0;
    int64_t r = (qq * 1024) / pp;
    if (pp < 0) {
        if (r > *t1) return 0;
        if (r > *t0) *t0 = static_cast<int32_t>(r);
    } else {
        if (r < *t0) return 0;
        if (r < *t1) *t1 = static_cast<int32_t>(r);
    }
    return 1;
}

// Clips in place and returns 0, with the end points unchanged, when no part is inside. Coordinate
// differences must fit 32 bits. For (0,0)-(1000,0) with xmax = 500, t1 becomes 512 and the new end
// is (1000 x 512 + 512) >> 10 = 500.
int ClipLineToRect(int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1, int32_t xmin, int32_t ymin,
                   int32_t xmax, int32_t ymax) {
    int32_t t0 = 0, t1 = 1024;
    int32_t dx = *x1 - *x0, dy = *y1 - *y0;
    if (!ClipTest(-dx, *x0 - xmin, &t0, &t1)) return 0;
    if (!ClipTest(dx, xmax - *x0, &t0, &t1)) return 0;
    if (!ClipTest(-dy, *y0 - ymin, &t0, &t1)) return 0;
    if (!ClipTest(dy, ymax - *y0, &t0, &t1)) return 0;
    // Both new ends are measured from the original start, so it is saved before either is
    // overwritten.
    int32_t sx = *x0, sy = *y0;
    if (t1 < 1024) {
        *x1 = sx + static_cast<int32_t>((static_cast<int64_t>(dx) * t1 + 512) >> 10);
        *y1 = sy + static_cast<int32_t>((static_cast<int64_t>(dy) * t1 + 512) >> 10);
    }
    // Parameters have steps of 1/1024 of the line, so a computed end can land slightly outside on
    // a long line; the clamps that follow pull it back to the border.
    if (t0 > 0) {
        *x0 = sx + static_cast<int32_t>((static_cast<int64_t>(dx) * t0 + 512) >> 10);
        *y0 = sy + static_cast<int32_t>((static_cast<int64_t>(dy) * t0 + 512) >> 10);
    }
    *x0 = std::clamp(*x0, xmin, xmax);
    *x1 = std::clamp(*x1, xmin, xmax);
    *y0 = std::clamp(*y0, ymin, ymax);
    *y1 = std::clamp(*y1, ymin, ymax);
    return 1;
}

// Same rule as ClipTest, with real parameters from 0 to 1 and therefore no scaling.
int ClipTestD(double p, double q, double* t0, double* t1) {
    if (p == 0.0) return q >= 0.0;
    double r = q / p;
    if (p < 0) {
        if (r > *t1) return 0;
        if (r > *t0) *t0 = r;
    } else {
        if (r < *t0) return 0;
        if (r < *t1) *t1 = r;
    }
    return 1;
}

// Real-valued counterpart of ClipLineToRect; here the final clamps only absorb rounding error. The
// end points change only when 1 is returned.
int ClipSegmentToRectD(double* x0, double* y0, double* x1, double* y1, double xmin, double ymin,
                       double xmax, double ymax) {
    double t0 = 0.0, t1 = 1.0;
    double dx = *x1 - *x0, dy = *y1 - *y0;
    if (!ClipTestD(-dx, *x0 - xmin, &t0, &t1)) return 0;
    if (!ClipTestD(dx, xmax - *x0, &t0, &t1)) return 0;
    if (!ClipTestD(-dy, *y0 - ymin, &t0, &t1)) return 0;
    if (!ClipTestD(dy, ymax - *y0, &t0, &t1)) return 0;
    double sx = *x0, sy = *y0;
    if (t1 < 1.0) {
        *x1 = sx + dx * t1;
        *y1 = sy + dy * t1;
    }
    if (t0 > 0.0) {
        *x0 = sx + dx * t0;
        *y0 = sy + dy * t0;
    }
    *x0 = std::clamp(*x0, xmin, xmax);
    *x1 = std::clamp(*x1, xmin, xmax);
    *y0 = std::clamp(*y0, ymin, ymax);
    *y1 = std::clamp(*y1, ymin, ymax);
    return 1;
}

// Extracts one connected piece per call. On entry *n is the capacity of out, on return the number
// of points written. A positive result is the index at which to start the next call, for further
// pieces or because out is full; 0 means the end was reached, or that there were fewer than two
// points or places; -1 means a clip failed.
int32_t ClipPolylineToRect(const GeoPoint* points, int32_t count, const GeoRect* rect,
                           GeoPoint* out, int32_t* n) {
    int32_t capacity = *n;
    *n = 0;
    if (capacity < 2 || count < 2) return 0;
    int32_t written = 0;
    bool run = false;
    if (PointInRectP(&points[0], rect)) {
        out[written++] = points[0];
        run = true;
    }
    for (int32_t i = 1; i < count; ++i) {
        bool inside = PointInRectP(&points[i], rect) != 0;
        if (inside && run) {
            out[written++] = points[i];
        } else if (inside) {
            // The line comes in from outside: the piece starts at the border crossing, followed by
            // the inside point.
            GeoPoint a = points[i - 1], b = points[i];
            if (!ClipLineToRect(&a.x, &a.y, &b.x, &b.y, rect->x0, rect->y0, rect->x1, rect->y1))
                return -1;
            out[written++] = a;
            if (written < capacity) out[written++] = points[i];
            run = true;
        } else if (run) {
            // The line goes out: the border crossing ends the piece, and point i, which lies
            // outside, is where the next call resumes.
            GeoPoint a = points[i - 1], b = points[i];
            if (ClipLineToRect(&a.x, &a.y, &b.x, &b.y, rect->x0, rect->y0, rect->x1, rect->y1))
                out[written++] = b;
            *n = written;
            return i == count - 1 ? 0 : i;
        }
        // Checked after each step, so the next pass always has room for a point. Resuming at i
        // repeats this point as the start of the next piece, which keeps the two joined.
        if (written >= capacity) {
            *n = written;
            return i;
        }
    }
    if (written >= 2) *n = written;
    return 0;
}

// Works on the infinite line through a and b, so y need not lie between the ends. For (0,0)-(10,4)
// and y = 2 it gives 10 x 2 / 4 = 5. Short lines use integer division, longer ones real numbers;
// both cut the fraction off.
void LineXAtY(int32_t y, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t* x,
              int32_t* yout) {
    int64_t dx = static_cast<int64_t>(xb) - xa, dy = static_cast<int64_t>(yb) - ya;
    if (dy == 0)
        *x = xa; // no crossing: keep the start
    else if (Abs64(dx) < 32768 && Abs64(dy) < 32768)
        *x = static_cast<int32_t>(xa + dx * (static_cast<int64_t>(y) - ya) / dy);
    else
        *x = static_cast<int32_t>(xa + static_cast<double>(dx) * (static_cast<double>(y) - ya) /
                                           static_cast<double>(dy));
    *yout = y;
}

void LineYAtX(int32_t x, int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t* xout,
              int32_t* y) {
    int64_t dx = static_cast<int64_t>(xb) - xa, dy = static_cast<int64_t>(yb) - ya;
    // A vertical line has no single y at x, so the start's y is kept.
    if (dx == 0)
        *y = ya;
    else if (Abs64(dx) < 32768 && Abs64(dy) < 32768)
        *y = static_cast<int32_t>(ya + dy * (static_cast<int64_t>(x) - xa) / dx);
    else
        *y = static_cast<int32_t>(ya + static_cast<double>(dy) * (static_cast<double>(x) - xa) /
                                           static_cast<double>(dx));
    *xout = x;
}

// The meaning of side is opposite on the two axes: nonzero keeps values up to the bound here, but
// values from the bound upward in SideTestX. The bound itself is kept either way.
int SideTestY(int32_t bound, int32_t v, int32_t side) {
    return side != 0 ? v <= bound : v >= bound;
}

int SideTestX(int32_t bound, int32_t v, int32_t side) {
    return side != 0 ? v >= bound : v <= bound;
}

// Packs both tests into one number: 0 both ends out, 1 entering, 2 leaving, 3 both ends kept.
int ClassifyEdgeY(int32_t bound, int32_t va, int32_t vb, int32_t side) {
    return 2 * SideTestY(bound, va, side) + SideTestY(bound, vb, side);
}

int ClassifyEdgeX(int32_t bound, int32_t va, int32_t vb, int32_t side) {
    return 2 * SideTestX(bound, va, side) + SideTestX(bound, vb, side);
}

namespace {

// One Sutherland-Hodgman step. The ring comes and goes with point 0 repeating the last point.
int32_t ClipStep(bool horizontal, int32_t bound, int32_t side, int32_t count,
                 const GeoPoint* points, GeoPoint* out) {
    // Slot 0 is reserved for the closing point, filled in at the end. Clipping the square
    // (0,0),(10,0),(10,10),(0,10),(0,0) to y >= 5 writes (10,5),(10,10),(0,10),(0,5) and then
    // copies (0,5) to the front.
    int32_t n = 1;
    for (int32_t i = 1; i < count; ++i) {
        const GeoPoint& a = points[i - 1];
        const GeoPoint& b = points[i];
        int kind = horizontal ? ClassifyEdgeY(bound, a.y, b.y, side)
                              : ClassifyEdgeX(bound, a.x, b.x, side);
        GeoPoint c{};
        if (kind == 1 || kind == 2) {
            if (horizontal)
                LineXAtY(bound, a.x, a.y, b.x, b.y, &c.x, &c.y);
            else
                LineYAtX(bound, a.x, a.y, b.x, b.y, &c.x, &c.y);
        }
        // An entering edge writes two points, so the result can be longer than the input. The
        // output buffer needs room for that and must not be the input, or points still to be read
        // would be overwritten.
        if (kind == 1) {
            out[n++] = c;
            out[n++] = b;
        } else if (kind == 2) {
            out[n++] = c;
        } else if (kind == 3) {
            out[n++] = b;
        }
    }
    // Nothing was kept. A count of 0 passed on to a further step gives 0 again, so chained calls
    // need no check in between.
    if (n == 1) return 0;
    out[0] = out[n - 1];
    return n;
}

} // namespace

// Keeps the part with y at or above bound.
int32_t ClipPolygonAtY(int32_t /*unused1*/, int32_t /*unused2*/, int32_t bound, int32_t count,
                       const GeoPoint* points, GeoPoint* out) {
    return ClipStep(true, bound, 0, count, points, out);
}

// Applies the four edges in turn, using out and scratch alternately as source and target. They
// must be separate buffers, each large enough for every intermediate ring, and out must not be the
// input. The side flags differ between the y and x pairs because the side tests are reversed. The
// last step ends in scratch, hence the copy.
int32_t ClipPolygonToRect(const GeoRect* rect, int32_t count, const GeoPoint* points,
                          GeoPoint* scratch, GeoPoint* out) {
    int32_t n = ClipStep(true, rect->y0, 0, count, points, out);
    n = ClipStep(true, rect->y1, 1, n, out, scratch);
    n = ClipStep(false, rect->x0, 1, n, scratch, out);
    n = ClipStep(false, rect->x1, 0, n, out, scratch);
    for (int32_t i = 0; i < n; ++i)
        out[i] = scratch[i];
    return n;
}

int SegmentsIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                      int32_t x4, int32_t y4) {
    // 32-bit products as the callers' ranges allow; wrap-around is defined through unsigned.
    auto mul = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
    };
    auto sub = [](int32_t a, int32_t b) {
        return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
    };
    // ua / den and ub / den are the positions of the crossing along the first and second segment,
    // each from 0 to 1 when it lies on the segment. Comparing with den avoids the division, but
    // the comparisons must flip with its sign. For (0,0)-(4,4) and (0,4)-(4,0), ua = ub = -16 and
    // den = -32: both cross halfway. Touching ends count.
    int32_t ua = sub(mul(x4 - x3, y1 - y3), mul(y4 - y3, x1 - x3));
    int32_t ub = sub(mul(x2 - x1, y1 - y3), mul(y2 - y1, x1 - x3));
    int32_t den = sub(mul(x2 - x1, y4 - y3), mul(y2 - y1, x4 - x3));
    if (den != 0) {
        if (den > 0) return ua >= 0 && ua <= den && ub >= 0 && ub <= den;
        return ua <= 0 && ua >= den && ub <= 0 && ub >= den;
    }
    // The segments are parallel, and a nonzero ua puts the first one off the line of the second.
    if (ua != 0) return 0;
    auto between = [&](int32_t v) { return (x1 <= v && v <= x2) || (x2 <= v && v <= x1); };
    return between(x3) || between(x4);
}

// Rotates p about c with sin and cos in 1/1024, as SinDeg and CosDeg give them. With sin = 1024
// and cos = 0, an offset of (10, 0) becomes (0, 10).
void RotatePoint(int32_t cx, int32_t cy, int32_t sin, int32_t cos, int32_t /*unused1*/,
                 int32_t /*unused2*/, int32_t px, int32_t py, int32_t* ox, int32_t* oy) {
    int64_t dx = static_cast<int64_t>(px) - cx, dy = static_cast<int64_t>(py) - cy;
    *ox = static_cast<int32_t>(cx + ScaleBy1024(dx, cos) - ScaleBy1024(dy, sin));
    *oy = static_cast<int32_t>(cy + ScaleBy1024(dy, cos) + ScaleBy1024(dx, sin));
}

// Here sin and cos are plain values from -1 to 1, not scaled by 1024.
void RotatePointD(double cx, double cy, double sin, double cos, double px, double py, double* ox,
                  double* oy) {
    double dx = px - cx, dy = py - cy;
    *ox = cx + dx * cos - dy * sin;
    *oy = cy + dy * cos + dx * sin;
}

void RotatedRectBounds(int32_t cx, int32_t cy, int32_t sin, int32_t cos, int32_t unused1,
                       int32_t unused2, GeoRect* rect) {
    // All four corners are needed, as any of them can become an extreme after turning. They are
    // copied first because rect is also the output.
    const int32_t xs[4] = {rect->x0, rect->x1, rect->x1, rect->x0};
    const int32_t ys[4] = {rect->y0, rect->y0, rect->y1, rect->y1};
    // Starts inverted so that the first corner sets all four sides.
    GeoRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < 4; ++i) {
        int32_t x = 0, y = 0;
        RotatePoint(cx, cy, sin, cos, unused1, unused2, xs[i], ys[i], &x, &y);
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
    }
    *rect = box;
}

// Adds the shared bits to half of the differing ones, which cannot overflow as a + b could. Rounds
// down, also below zero: 7 and 4 give 5, -3 and 0 give -2.
int32_t AverageFloor(int32_t a, int32_t b) {
    return (a & b) + ((a ^ b) >> 1);
}

// Subtracting 1 and masking clears the lowest set bit, so a power of two leaves nothing: 8 & 7 is
// 0, but 12 & 11 is 8. Zero would pass that test and is excluded separately.
int IsPowerOfTwo(uint32_t v) {
    return v != 0 && (v & (v - 1)) == 0;
}

void SwapValues(int32_t* a, int32_t* b) {
    if (a == b) return; // exclusive-or on one place would clear it
    *a ^= *b;
    *b ^= *a;
    *a ^= *b;
}

// Saturates at the 32-bit limits where a plain cast would wrap.
int32_t ClampToField(int64_t v) {
    return int32_t(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

// For a negative v the shift gives all ones, so the exclusive-or flips its bits and adding 1
// completes the negation: -5 becomes 4, then 5. INT32_MIN has no positive counterpart and comes
// back unchanged; the unsigned addition keeps that defined.
int32_t AbsInt(int32_t v) {
    return static_cast<int32_t>((static_cast<uint32_t>(v ^ (v >> 31))) + (v < 0 ? 1u : 0u));
}
