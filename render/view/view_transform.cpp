/*
 * Converts between world coordinates, stored as 3600000 units to the degree, and screen pixels for
 * north-up, rotated and tilted bird's-eye views. BuildViewTransform comes first: it fills a
 * ViewTransform with the anchor, units per pixel, projection values and visible bounds, which the
 * Map and Transform functions then read. The View functions build a temporary one for a single
 * call. In bird's-eye mode a point goes from world to a rotated ground plane and then to the
 * screen, and the inverse walks back the same way. Such a build also sets the row bands in the
 * shared draw parameters, which ClassifyRowBand reads.
 */
#include "render/view/view_transform.h"

#include "core/navcontext.h"
#include "mapdb/geom_int.h"
#include "mapdb/webmercator.h"
#include "render/view/map_view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// At this factor an int32 coordinate reaches about 596 degrees either side of zero, so longitudes
// past 180 can be held without wrapping.
constexpr double DEGREE_UNITS = 3600000.0;
constexpr int64_t I32_MAX = 2147483647;
constexpr int32_t TRANSFORM_PERSPECTIVE = 60;
constexpr uint16_t TRANSFORM_DPI = 90;

// Truncating division that rounds toward minus infinity for operands below the centre.
int64_t FloorDiv(int64_t d, int64_t u) {
    // With u = 4, d = -1 becomes -4 / 4 = -1 and d = -4 becomes -7 / 4 = -1, while d = 3 gives 0.
    // The divisor u must be positive.
    return (d < 0 ? d - (u - 1) : d) / u;
}

// (trig x d div units) >> 10 with the division rounding toward minus infinity, pre-shifting d
// by 10 bits when the product could overflow 32 bits. The rounding applies to the product:
// adjusting d itself before the multiplication would move points left of or below the centre
// by one more pixel than points on the other side.
int64_t ScaledTrig(int64_t d, int64_t trig, int64_t units) {
    // Shifting first drops the low ten bits of d, a loss of less than 1024 world units, which is
    // why it is kept for large distances.
    if (std::llabs(d) > VIEW_PRESHIFT_LIMIT) return FloorDiv((d >> 10) * trig, units);
    // Dividing before the shift keeps ten fraction bits through the division. For d = 1000, trig =
    // 1024 and units = 100 the quotient is 10240, and the shift gives 10 pixels.
    return FloorDiv(trig * d, units) >> 10;
}

// I32_MAX is an int64, so the lower bound -I32_MAX - 1 is formed without overflow.
int32_t ClampI32(int64_t v) {
    if (v > I32_MAX) return int32_t(I32_MAX);
    if (v < -I32_MAX - 1) return int32_t(-I32_MAX - 1);
    return int32_t(v);
}

// Truncation toward zero, saturated to the i32 range (a far row near the horizon can leave it).
int32_t TruncD(double v) {
    // The negated test also catches NaN, which compares false with everything and so becomes the
    // lowest value. Casting an out-of-range double to int32 would be undefined.
    if (!(v > -2147483648.0)) return int32_t(-I32_MAX - 1);
    if (v >= 2147483648.0) return int32_t(I32_MAX);
    return int32_t(v);
}

// The upper test uses 2147483648.0f because a float cannot hold 2147483647; that value would round
// up to 2^31 and the cast would overflow.
int32_t SaturateF(float v) {
    if (!(v > -2147483648.0f)) return int32_t(-I32_MAX - 1);
    if (v >= 2147483648.0f) return int32_t(I32_MAX);
    return int32_t(v);
}

// The result can be null before the navigation context or its map view exists, so callers test it
// and fall back to defaults.
const MapDrawContext* ViewContext() {
    NavContext* nav = GetNavContext();
    return nav != nullptr ? nav->mapDraw : nullptr;
}

// Longitude is held to 550 degrees either side because 550 * 3600000 = 1980000000 still fits an
// int32. Latitude goes through the saturating TruncD instead.
void MercatorCornerToWorld(double mx, double my, int32_t* x, int32_t* y) {
    double lon = 0, lat = 0;
    MercatorToLonLat(mx, my, &lon, &lat);
    if (lon < -550) lon = -550;
    if (lon > 550) lon = 550;
    *x = int32_t(lon * DEGREE_UNITS);
    *y = TruncD(lat * DEGREE_UNITS);
}

// Modes 0 and 1: the world rectangle under a screen box (already rotated in mode 1).
void FlatBounds(ViewTransform* v, const GeoRect& box) {
    // The order is min x, min y, max x, max y. Screen rows grow downward and world y grows upward,
    // so the bottom row box.y1 supplies the minimum y.
    int32_t* w = v->worldRect;
    if (v->webMercator != 0) {
        double x0 = v->mercatorCentreX + double(box.x0 - v->anchorX) * v->metresPerPixelX;
        double y0 = v->mercatorCentreY + double(v->anchorY - box.y1) * v->metresPerPixelY;
        MercatorCornerToWorld(x0, y0, &w[0], &w[1]);
        MercatorCornerToWorld(x0 + double(box.x1 - box.x0) * v->metresPerPixelX,
                              y0 + double(box.y1 - box.y0) * v->metresPerPixelY, &w[2], &w[3]);
    } else if (v->unitsPerPixelX <= 500000 && v->unitsPerPixelY <= 500000) {
        // With the anchor at column 400, box.x0 = 0, 100 units per pixel and a centre of 0, minX
        // is -40000; a box 800 wide then puts the maximum at 40000.
        int64_t minX = int64_t(v->centreX) - int64_t(v->anchorX - box.x0) * v->unitsPerPixelX;
        int64_t minY = int64_t(v->centreY) - int64_t(box.y1 - v->anchorY) * v->unitsPerPixelY;
        w[0] = ClampI32(minX);
        w[1] = ClampI32(minY);
        w[2] = ClampI32(minX + int64_t(box.x1 - box.x0) * v->unitsPerPixelX);
        w[3] = ClampI32(minY + int64_t(box.y1 - box.y0) * v->unitsPerPixelY);
    } else {
        // At these coarse scales the rectangle is computed in float, and SaturateF pins edges that
        // fall outside the int32 range.
        float upx = float(v->unitsPerPixelX), upy = float(v->unitsPerPixelY);
        float minX = float(v->centreX) - float(v->anchorX - box.x0) * upx;
        float minY = float(v->centreY) - float(box.y1 - v->anchorY) * upy;
        w[0] = SaturateF(minX);
        w[1] = SaturateF(minY);
        w[2] = SaturateF(minX + float(box.x1 - box.x0) * upx);
        w[3] = SaturateF(minY + float(box.y1 - box.y0) * upy);
    }
    // A flat view sees its whole world rectangle, so both rectangles are equal here. In bird's-eye
    // mode the copy runs the other way, from visibleRect to worldRect.
    std::memcpy(v->visibleRect, v->worldRect, sizeof v->visibleRect);
}

// Turns a ground distance in pixels into a world coordinate. Far corners can lie way outside the
// int32 range, so the sum is made in 64 bits and saturated at plus or minus I32_MAX.
int32_t GroundToWorldAxis(int64_t centre, int64_t g, int64_t units) {
    int64_t v = centre + g * units;
    if (v > I32_MAX) return int32_t(I32_MAX);
    if (v < -I32_MAX) return int32_t(-I32_MAX);
    return int32_t(v);
}

// Mode 2: the visible ground quadrilateral. False when a divisor of the set-up is 0 (tilt 90
// with the anchor on the horizon row, say); the caller then builds the flat view instead.
bool BirdsEyeBounds(ViewTransform* v, int32_t topMargin) {
    // The stored sine and cosine are integers scaled by 1024. tiltSin is the negated sine of the
    // tilt, and focal and eyeDistance are negative too, so the signs below only work out together.
    const double st = v->tiltSin / 1024.0, ct = v->tiltCos / 1024.0;
    const double f = v->focal, e = v->eyeDistance;
    const int32_t left = v->screenRect[0], top = v->screenRect[1];
    const int32_t right = v->screenRect[2], bottom = v->screenRect[3];
    // Half the height between top margin and bottom edge. Rows are measured upward from the
    // perspective centre, so -h2 stands for the bottom row.
    const int32_t h2 = (topMargin - top + bottom) >> 1;
    const double nearDen = f * ct - double(-h2) * st;
    const int32_t ra = v->perspectiveCentreY - v->anchorY;
    const double anchorDen = f * ct - double(ra) * st;
    // The test comes before the first write to the transform, so a refusal leaves the flat set-up
    // nothing to undo.
    if (nearDen == 0 || anchorDen == 0 || v->focal == 0) return false;

    // GroundToScreen solved for ground y: a row r above the perspective centre sees (r * ct + f *
    // st) * e / (f * ct - r * st). Here r is -h2, which gives the nearest visible ground line.
    const int32_t g1 = TruncD((double(-h2) * ct + f * st) * e / nearDen);
    // Ground width grows with depth: the column offset is multiplied by the depth g1 * st + e * ct
    // and divided by the focal value, undoing the x projection.
    const int32_t nearLeft = TruncD(double(left - v->anchorX) * (g1 * st + e * ct) / f);
    const int32_t nearRight = TruncD(double(right - v->anchorX) * (g1 * st + e * ct) / f);
    const int32_t r = h2 - topMargin;
    const double d = f * ct - double(r) * st;
    // f * ct is negative, so a d of zero or more means the top row lies on or above the horizon
    // and meets no ground. The far edge is then placed at ten times the near distance, for example
    // 1500 for a g1 of 150.
    const int32_t g2 = d >= 0 ? int32_t(int64_t(g1) * 10 > I32_MAX ? I32_MAX : int64_t(g1) * 10)
                              : TruncD((double(r) * ct + f * st) * e / d);
    v->horizonRow = int16_t(top);
    v->nearPlane = int16_t(TruncD(g2 * st + e * ct + 0.5));
    const int32_t farRight = TruncD(double(right - v->anchorX) * (g2 * st + e * ct) / f);
    const int32_t farLeft = TruncD(double(left - v->anchorX) * (g2 * st + e * ct) / f);
    // Ground y of the anchor row. It becomes the ground origin, so that the world centre projects
    // onto the anchor, and the rotation turns round that point.
    const int32_t ga = TruncD((double(ra) * ct + f * st) * e / anchorDen);
    v->groundOriginX = 0;
    v->groundOriginY = ga;
    v->nearGroundY = g1;
    v->farGroundY = g2;
    v->farLeftX = farLeft;
    v->farRightX = farRight;

    const int32_t corners[4][2] = {{nearLeft, g1}, {nearRight, g1}, {farRight, g2}, {farLeft, g2}};
    int32_t* box = v->visibleRect;
    // The box starts inside out, so the first corner replaces all four limits.
    box[0] = box[1] = int32_t(I32_MAX);
    box[2] = box[3] = int32_t(-I32_MAX - 1);
    for (int i = 0; i < 4; ++i) {
        int32_t gx = 0, gy = 0;
        // The negated sine undoes the rotation that WorldToGround applies, turning each screen
        // corner back into north-up ground axes about the origin (0, ga).
        RotatePoint(0, ga, -v->sinAngle, v->cosAngle, 0, 1024, corners[i][0], corners[i][1], &gx,
                    &gy);
        int32_t x = GroundToWorldAxis(v->centreX, gx, v->unitsPerPixelX);
        int32_t y = GroundToWorldAxis(v->centreY, int64_t(gy) - ga, v->unitsPerPixelY);
        v->visiblePolygon[i][0] = x;
        v->visiblePolygon[i][1] = y;
        if (x < box[0]) box[0] = x;
        if (y < box[1]) box[1] = y;
        if (x > box[2]) box[2] = x;
        if (y > box[3]) box[3] = y;
    }
    // The fifth point repeats the first, which closes the outline.
    v->visiblePolygon[4][0] = v->visiblePolygon[0][0];
    v->visiblePolygon[4][1] = v->visiblePolygon[0][1];
    std::memcpy(v->worldRect, v->visibleRect, sizeof v->worldRect);

    // The axis-parallel box covers more ground than the visible quadrilateral, so its corners can
    // lie nearer than the bottom row.
    const int32_t boxCorners[4][2] = {
        {box[0], box[1]}, {box[2], box[1]}, {box[2], box[3]}, {box[0], box[3]}};
    int32_t lowest = int32_t(I32_MAX);
    for (const auto& c : boxCorners) {
        int32_t gx = 0, gy = 0;
        WorldToGround(v, c[0], c[1], &gx, &gy);
        if (gy < lowest) lowest = gy;
    }
    // Ground y is linear in world x and y, so its lowest value over the box is at a corner.
    // MapWorldToScreen rejects values equal to the limit, and the minus one lets that corner pass.
    // WorldToGround needs the ground origin stored above.
    v->horizonLimit = lowest - 1;
    return true;
}

int32_t WorldToScreenFlat(const ViewTransform* v, int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
    if (v->webMercator != 0) {
        double mx = 0, my = 0;
        LonLatToMercator(x / DEGREE_UNITS, y / DEGREE_UNITS, &mx, &my);
        // Point and centre are put on the pixel grid separately and then subtracted, so the pixel
        // distance between two points does not change as the centre moves within a pixel.
        if (v->mode == VIEW_NORTH_UP) {
            *sx = int32_t(int64_t(mx / v->metresPerPixelX + 0.5) -
                          int64_t(v->mercatorCentreX / v->metresPerPixelX + 0.5) + v->anchorX);
            *sy = int32_t(int64_t(v->mercatorCentreY / v->metresPerPixelY + 0.5) -
                          int64_t(my / v->metresPerPixelY + 0.5) + v->anchorY);
        } else {
            // Offsets from the centre in pixels, with y pointing up. The rotation multiplies them
            // by sines scaled by 1024, which the shift by 10 takes out again.
            double u = (mx - v->mercatorCentreX) / v->metresPerPixelX;
            double w = (my - v->mercatorCentreY) / v->metresPerPixelY;
            *sx = v->anchorX + int32_t(int64_t(u * v->cosAngle - w * v->sinAngle) >> 10);
            *sy = v->anchorY - int32_t(int64_t(w * v->cosAngle + u * v->sinAngle) >> 10);
        }
        return 0;
    }
    // The difference of two int32 coordinates can need 33 bits, hence the widening before the
    // subtraction.
    int64_t dx = int64_t(x) - v->centreX, dy = int64_t(y) - v->centreY;
    if (v->mode == VIEW_NORTH_UP) {
        *sx = int32_t(FloorDiv(dx, v->unitsPerPixelX) + v->anchorX);
        *sy = int32_t(v->anchorY - FloorDiv(dy, v->unitsPerPixelY));
        return 0;
    }
    // The rotated offset is (cos * dx - sin * dy, cos * dy + sin * dx). The second part is
    // subtracted from anchorY because rows count downward.
    int64_t e1 = ScaledTrig(dx, v->cosAngle, v->unitsPerPixelX);
    int64_t e2 = ScaledTrig(dx, v->sinAngle, v->unitsPerPixelX);
    int64_t e3 = ScaledTrig(dy, v->cosAngle, v->unitsPerPixelY);
    int64_t e4 = ScaledTrig(dy, v->sinAngle, v->unitsPerPixelY);
    *sx = int32_t(v->anchorX + e1 - e4);
    *sy = int32_t(v->anchorY - e3 - e2);
    return 0;
}

void ScreenToWorldFlat(const ViewTransform* v, int32_t sx, int32_t sy, int32_t* x, int32_t* y) {
    // dy is flipped so that up is positive, as in the world.
    const int64_t dx = sx - v->anchorX, dy = v->anchorY - sy;
    if (v->mode == VIEW_NORTH_UP) {
        if (v->webMercator != 0) {
            double lon = 0, lat = 0;
            MercatorToLonLat(double(dx) * v->metresPerPixelX + v->mercatorCentreX,
                             double(dy) * v->metresPerPixelY + v->mercatorCentreY, &lon, &lat);
            *x = TruncD(lon * DEGREE_UNITS);
            *y = TruncD(lat * DEGREE_UNITS);
            return;
        }
        *x = ClampI32(v->centreX + dx * v->unitsPerPixelX);
        *y = ClampI32(v->centreY + dy * v->unitsPerPixelY);
        return;
    }
    // The inverse rotation of WorldToScreenFlat. u and w still carry the factor 1024, which the
    // branches below remove.
    const int64_t u = dy * v->sinAngle + dx * v->cosAngle;
    const int64_t w = dy * v->cosAngle - dx * v->sinAngle;
    if (v->webMercator != 0) {
        double mx =
            double(int64_t(double(u) * v->metresPerPixelX + 512) >> 10) + v->mercatorCentreX;
        double my =
            double(int64_t(double(w) * v->metresPerPixelY + 512) >> 10) + v->mercatorCentreY;
        double lon = 0, lat = 0;
        MercatorToLonLat(mx, my, &lon, &lat);
        *x = TruncD(lon * DEGREE_UNITS);
        *y = TruncD(lat * DEGREE_UNITS);
        return;
    }
    // At small scales the units per pixel are divided by 1024 before multiplying, which keeps the
    // product smaller but rounds them: 20000 becomes 20, that is 20480. The other branch
    // multiplies first: u = 3072 at 100 units gives (307200 + 512) >> 10 = 300.
    if (v->scale >= 2000000) {
        *x = ClampI32(v->centreX + ((int64_t(v->unitsPerPixelX) + 512) >> 10) * u);
        *y = ClampI32(v->centreY + ((int64_t(v->unitsPerPixelY) + 512) >> 10) * w);
    } else {
        *x = ClampI32(v->centreX + ((u * v->unitsPerPixelX + 512) >> 10));
        *y = ClampI32(v->centreY + ((w * v->unitsPerPixelY + 512) >> 10));
    }
}

// Solves the projection of GroundToScreen for the ground point, then undoes rotation and scale. A
// zero divisor gives ground coordinate 0 instead of a division fault.
void ScreenToWorldBirdsEye(const ViewTransform* v, int32_t sx, int32_t sy, int32_t* x, int32_t* y) {
    const int64_t t = v->tiltSin, k = v->tiltCos, e = v->eyeDistance, f = v->focal;
    const int64_t q = v->perspectiveCentreY - sy;
    const int64_t den = k * f - t * q;
    int64_t gy = 0;
    // For large products sine, cosine and divisor are all reduced by 16, which leaves the quotient
    // about the same. The divisor can become 0 through that shift, so it is tested afterwards.
    if (std::llabs(e * q) > 2097152 || e * f > 2097152) {
        int64_t shifted = den >> 4;
        gy = shifted != 0 ? ((t >> 4) * e * f + (k >> 4) * e * q) / shifted : 0;
    } else {
        // The factor 1024 stands in both numerator and divisor and cancels. With t = -512, k =
        // 887, e = -1000, f = -700 and q = 0 this is -358400000 / -620900 = 577.
        gy = den != 0 ? (t * e * f + k * e * q) / den : 0;
    }
    // The depth of the row just found, multiplied by the column offset and divided by the focal
    // value, gives ground x; gy must therefore be known first.
    int64_t gx = f != 0 ? (((k * e + t * gy) >> 10) * (sx - v->anchorX)) / f : 0;
    int32_t rx = 0, ry = 0;
    RotatePoint(v->groundOriginX, v->groundOriginY, -v->sinAngle, v->cosAngle, 0, 1024,
                ClampI32(gx), ClampI32(gy), &rx, &ry);
    *x = ClampI32(v->centreX + (int64_t(rx) - v->groundOriginX) * v->unitsPerPixelX);
    *y = ClampI32(v->centreY + (int64_t(ry) - v->groundOriginY) * v->unitsPerPixelY);
}

// Gives points without a projection a fixed place: a view rectangle of 0, 0, 800, 480 yields
// (1600, -480), right of and above the screen.
void NotProjected(const ViewTransform* v, int32_t* sx, int32_t* sy) {
    *sx = 2 * v->screenRect[2];
    *sy = v->screenRect[1] - v->screenRect[3];
}

} // namespace

// Moves a world point into the ground plane: offset from the centre in pixels, rotated by the view
// angle and shifted to the ground origin. The view centre itself lands on the origin. The origin
// fields are filled by the bird's-eye set-up.
void WorldToGround(const ViewTransform* v, int32_t x, int32_t y, int32_t* gx, int32_t* gy) {
    int64_t dx = int64_t(x) - v->centreX, dy = int64_t(y) - v->centreY;
    *gx = ClampI32(v->groundOriginX + ScaledTrig(dx, v->cosAngle, v->unitsPerPixelX) -
                   ScaledTrig(dy, v->sinAngle, v->unitsPerPixelY));
    *gy = ClampI32(v->groundOriginY + ScaledTrig(dy, v->cosAngle, v->unitsPerPixelY) +
                   ScaledTrig(dx, v->sinAngle, v->unitsPerPixelX));
}

// The same mapping without rounding to whole pixels, so near ground, where one ground pixel covers
// several screen pixels, does not move in steps.
void WorldToGroundPrecise(const ViewTransform* v, int32_t x, int32_t y, double* gx, double* gy) {
    double dx = (double(x) - v->centreX) / v->unitsPerPixelX;
    double dy = (double(y) - v->centreY) / v->unitsPerPixelY;
    double s = v->sinAngle / 1024.0, c = v->cosAngle / 1024.0;
    *gx = v->groundOriginX + c * dx - s * dy;
    *gy = v->groundOriginY + c * dy + s * dx;
}

// Tilts the ground point towards the eye: n is its height against the viewing axis and z its
// depth. Both screen offsets are multiplied by f / z, so distant points draw together.
void GroundToScreen(const ViewTransform* v, int32_t gx, int32_t gy, int32_t* sx, int32_t* sy) {
    const int64_t t = v->tiltSin, k = v->tiltCos, e = v->eyeDistance, f = v->focal;
    int64_t n = 0, z = 0;
    // A large gy is shifted before the multiplication, as in ScaledTrig, at the price of its low
    // ten bits.
    if (std::abs(gy) > VIEW_PRESHIFT_LIMIT) {
        n = (int64_t(gy) >> 10) * k - ((t * e) >> 10);
        z = ((k * e) >> 10) + (int64_t(gy) >> 10) * t;
    } else {
        n = ((k * gy) >> 10) - ((t * e) >> 10);
        z = ((k * e) >> 10) + ((t * gy) >> 10);
    }
    if (z == 0) {
        NotProjected(v, sx, sy);
        return;
    }
    *sx = ClampI32(f * gx / z + v->anchorX);
    *sy = ClampI32(v->perspectiveCentreY - f * n / z);
}

void GroundToScreenPrecise(const ViewTransform* v, double gx, double gy, int32_t* sx, int32_t* sy) {
    const double t = v->tiltSin / 1024.0, k = v->tiltCos / 1024.0;
    const double e = v->eyeDistance, f = v->focal;
    const double n = k * gy - t * e, z = k * e + t * gy;
    if (z == 0) {
        NotProjected(v, sx, sy);
        return;
    }
    *sx = TruncD(f * gx / z + v->anchorX);
    *sy = TruncD(v->perspectiveCentreY - f * n / z);
}

// Chooses the scale level and the row bands below the horizon for the scale. The results go into
// the shared draw parameters, not the transform, so a one-shot bird's-eye conversion replaces them
// as well.
void UpdateBirdsEyeBands(const ViewTransform* v) {
    NavContext* nav = GetNavContext();
    if (v == nullptr || v->mode != VIEW_BIRDS_EYE || nav == nullptr || nav->mapDraw == nullptr)
        return;
    MapDrawParams& draw = nav->mapDraw->drawParams;
    const int32_t s = v->scale;
    // The limits match ScaleToZoomLevel, but the last step is 7 here and 6 there, so the two
    // numbers are not interchangeable.
    draw.birdsEyeScaleLevel = s <= 450      ? 1
                              : s <= 2700   ? 2
                              : s <= 15200  ? 3
                              : s <= 85500  ? 4
                              : s <= 482400 ? 5
                                            : 7;
    struct Row {
        int32_t upTo;
        uint16_t count;
        uint16_t class0; // 0: band 0 unchanged
        uint16_t class1;
    };
    // Rows are in ascending order of upTo and the first one that reaches the scale is used. The
    // I32_MAX row catches the rest, so the search always ends with a match.
    static const Row rows[] = {{1500, 1, 0, 57},   {2700, 2, 59, 57}, {8500, 1, 0, 60},
                               {15200, 2, 64, 60}, {48000, 1, 0, 61}, {85500, 2, 66, 61},
                               {I32_MAX, 1, 0, 66}};
    // With no bands ClassifyRowBand answers 2 for every row.
    if (s <= 450) {
        draw.horizonBandCount = 0;
        return;
    }
    const uint16_t tenth = uint16_t(draw.screenHeight * 10 / 100);
    // A scale of 2000 skips the 1500 row and takes {2700, 2, 59, 57}: on a screen 480 high, band 0
    // ends 48 rows down with class 59 and band 1 ends 96 rows down with class 57.
    for (const Row& row : rows) {
        if (s > row.upTo) continue;
        draw.horizonBandCount = row.count;
        if (row.count == 2) {
            draw.horizonBands[0] = {tenth, row.class0};
            draw.horizonBands[1] = {uint16_t(draw.screenHeight * 20 / 100), row.class1};
        } else {
            // A single band goes into entry 1, the one ClassifyRowBand reads when the count is 1;
            // entry 0 keeps its old content.
            draw.horizonBands[1] = {tenth, row.class1};
        }
        return;
    }
}

// Fills the transform in dependent steps: mode and angle, units per pixel, projection values, then
// the visible bounds. Fields of modes not in use, such as tilt or the Mercator centre, are left
// alone, so a caller reusing a struct should clear it first, as BuildFromRequest does.
void BuildViewTransform(int32_t centreX, int32_t centreY, const ViewRequestRect* rect,
                        int32_t scale, int16_t angle, uint16_t birdsEyeFlag, int16_t tilt,
                        ViewTransform* out, uint16_t* outMode) {
    if (rect == nullptr || out == nullptr) return;
    const MapDrawContext* ctx = ViewContext();
    MapDrawParams fallback{};
    fallback.dpiX = fallback.dpiY = TRANSFORM_DPI;
    const MapDrawParams& draw = ctx != nullptr ? ctx->drawParams : fallback;
    ViewTransform* v = out;
    v->colourScheme = ctx != nullptr ? int8_t(ctx->colourScheme) : 0;
    v->birdsEye = ctx != nullptr ? int8_t(ctx->birdsEye) : 0;
    // A perspective of 0 (no 3D configuration) would divide by zero below.
    int32_t perspective = ctx != nullptr ? ctx->perspective : TRANSFORM_PERSPECTIVE;
    // The halved angle is what later divides, so a perspective of 1 is replaced too: 1 >> 1 is 0.
    if (SinDeg(perspective >> 1) == 0) perspective = TRANSFORM_PERSPECTIVE;
    v->perspective = int16_t(perspective);
    const int32_t topMargin = ctx != nullptr ? ctx->topMargin : 0;

    uint16_t mode = VIEW_NORTH_UP;
    // Bird's-eye needs a flag of exactly 1 and a positive tilt; with a tilt of 0 the request
    // becomes a flat view.
    if (birdsEyeFlag == 1 && tilt > 0) {
        mode = VIEW_BIRDS_EYE;
        v->tilt = tilt;
    } else if (angle != 0) {
        mode = VIEW_ROTATED;
    }
    // The remainder keeps the sign of the angle, so -90 is brought to 270. The mode was chosen
    // from the raw angle: 360 gives the rotated mode with an angle of 0.
    int32_t a = angle % 360;
    if (a < 0) a += 360;
    v->mode = mode;
    v->angle = int16_t(a);
    v->centreX = centreX;
    v->centreY = centreY;
    v->scale = scale;
    v->screenRect[0] = rect->left;
    v->screenRect[1] = rect->top;
    v->screenRect[2] = rect->right;
    v->screenRect[3] = rect->bottom;
    v->anchorX = rect->anchorX;
    v->anchorY = rect->anchorY;
    v->sinAngle = int16_t(SinDeg(a));
    v->cosAngle = int16_t(CosDeg(a));

    const uint32_t layerFlags = ctx != nullptr ? ctx->renderOptions.layerFlags : 0;
    // A resolution of 0 would divide by zero in the pixel size below.
    const uint16_t dpiX = draw.dpiX != 0 ? draw.dpiX : TRANSFORM_DPI;
    const uint16_t dpiY = draw.dpiY != 0 ? draw.dpiY : TRANSFORM_DPI;
    v->webMercator = (layerFlags & LAYER_WEB_MERCATOR) != 0 ? 1 : 0;
    if (v->webMercator != 0) {
        LonLatToMercator(centreX / DEGREE_UNITS, centreY / DEGREE_UNITS, &v->mercatorCentreX,
                         &v->mercatorCentreY);
        // Mercator views take their pixel size from the tile record instead of the dpi. At the
        // default 4000, a scale of 10000 gives 2.5 Mercator metres per pixel.
        int32_t perMetre =
            ctx != nullptr && ctx->tileRecord != nullptr ? ctx->tileRecord->pixelsPerMetre : 4000;
        if (perMetre <= 0) perMetre = 4000;
        v->metresPerPixelX = v->metresPerPixelY = double(scale) / perMetre;
    }

    double mx = 0, my = 0;
    // Metres covered by one world unit at the centre. East-west and north-south differ with
    // latitude, so both axes are kept; the constants stand in when the lookup fails.
    if (MetresPerUnit(centreX, centreY, &mx, &my) != 0) {
        mx = 0.03;
        my = 0.028;
    }
    // At very small scales fixed ratios replace the local ones, so the map keeps its proportions
    // wherever the centre is moved.
    if (scale > 15000000) {
        mx = 0.025530861927639;
        my = 0.030813977893218;
    } else if (scale > 5000000) {
        mx = 0.027084123101121;
        my = 0.030787414671271;
    }
    v->aspect = int32_t(my / mx * 10000);
    // Metres of one pixel; the same for every rectangle, so no division by its size.
    const double pixelMetresX = 0.0254 / dpiX, pixelMetresY = 0.0254 / dpiY;
    const double ux = scale / mx * pixelMetresX, uy = scale / my * pixelMetresY;
    // Scale 10000 at 90 dpi and 0.03 metres per unit gives 94.07, stored as 94. The lower limit of
    // 1 matters because these values are divisors in the world to screen conversions.
    v->unitsPerPixelX = ux + 0.5 < 1 ? 1 : TruncD(ux + 0.5);
    v->unitsPerPixelY = uy + 0.5 < 1 ? 1 : TruncD(uy + 0.5);
    v->unitsPerPixelXf = float(ux);
    v->unitsPerPixelYf = float(uy);
    if (v->webMercator == 0) {
        v->metresPerPixelX = float(scale * pixelMetresX);
        v->metresPerPixelY = float(scale * pixelMetresY);
    }

    const int32_t h = draw.screenHeight >> 1;
    const int32_t ps = SinDeg(perspective >> 1), pc = CosDeg(perspective >> 1);
    v->tiltSin = -SinDeg(tilt);
    v->tiltCos = CosDeg(tilt);
    // The focal value is half the screen height times the cotangent of half the perspective, with
    // a minus sign: a height of 480 and a perspective of 60 give -415. A height of 0 gives 0,
    // which BirdsEyeBounds refuses.
    v->focal = int16_t(TruncD(double((pc * -h) / ps) - 0.5));
    if (mode == VIEW_BIRDS_EYE)
        v->eyeDistance = int16_t(TruncD((v->tiltSin / 1024.0 - double(pc) / ps) * h));
    else
        v->eyeDistance = v->focal;
    v->nearPlane = int16_t(v->eyeDistance - 200);
    v->perspectiveCentreX = v->anchorX;
    // BirdsEyeBounds reads this row together with focal, eyeDistance and the tilt values, so they
    // have to be set before the call below.
    v->perspectiveCentreY = (draw.screenHeight - 1) >> 1;

    if (mode == VIEW_BIRDS_EYE && !BirdsEyeBounds(v, topMargin)) {
        // The refused view is drawn flat, rotated if an angle was asked for, and eyeDistance and
        // nearPlane go back to the values a flat view gets.
        mode = a != 0 || angle != 0 ? VIEW_ROTATED : VIEW_NORTH_UP;
        v->mode = mode;
        v->eyeDistance = v->focal;
        v->nearPlane = int16_t(v->eyeDistance - 200);
    }
    if (mode != VIEW_BIRDS_EYE) {
        GeoRect box{rect->left, rect->top, rect->right, rect->bottom};
        // A turned screen needs a larger upright area; the box grows to the bounds of the rotated
        // rectangle, after which FlatBounds can treat both flat modes alike.
        if (mode == VIEW_ROTATED)
            RotatedRectBounds(v->anchorX, v->anchorY, v->sinAngle, v->cosAngle, 0, 1024, &box);
        FlatBounds(v, box);
    }
    // Runs once the mode is final, because a view that fell back to flat must not change the
    // bands.
    UpdateBirdsEyeBands(v);
    // Reports the mode really used, which can differ from the one requested.
    if (outMode != nullptr) *outMode = mode;
}

// Returns 0 for a projected point. A point at or below horizonLimit returns -1 with the substitute
// position of NotProjected; an unknown mode returns -1 and leaves the outputs unwritten.
int32_t MapWorldToScreen(const ViewTransform* v, int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
    if (v->mode == VIEW_NORTH_UP || v->mode == VIEW_ROTATED)
        return WorldToScreenFlat(v, x, y, sx, sy);
    if (v->mode != VIEW_BIRDS_EYE) return -1;
    int32_t gx = 0, gy = 0;
    WorldToGround(v, x, y, &gx, &gy);
    if (gy <= v->horizonLimit) {
        NotProjected(v, sx, sy);
        return -1;
    }
    GroundToScreen(v, gx, gy, sx, sy);
    return 0;
}

// Differs from MapWorldToScreen in bird's-eye mode only, where ground and projection are computed
// in double. The horizon test uses the same limit.
int32_t MapWorldToScreenPrecise(const ViewTransform* v, int32_t x, int32_t y, int32_t* sx,
                                int32_t* sy) {
    if (v->mode == VIEW_NORTH_UP || v->mode == VIEW_ROTATED)
        return WorldToScreenFlat(v, x, y, sx, sy);
    if (v->mode != VIEW_BIRDS_EYE) return -1;
    double gx = 0, gy = 0;
    WorldToGroundPrecise(v, x, y, &gx, &gy);
    if (gy <= v->horizonLimit) {
        NotProjected(v, sx, sy);
        return -1;
    }
    GroundToScreenPrecise(v, gx, gy, sx, sy);
    return 0;
}

// Unlike the opposite direction there is no horizon test, so the three known modes return 0
// whatever the row.
int32_t MapScreenToWorld(const ViewTransform* v, int16_t sx, int16_t sy, int32_t* x, int32_t* y) {
    if (v->mode == VIEW_NORTH_UP || v->mode == VIEW_ROTATED) {
        ScreenToWorldFlat(v, sx, sy, x, y);
        return 0;
    }
    if (v->mode != VIEW_BIRDS_EYE) return -1;
    ScreenToWorldBirdsEye(v, sx, sy, x, y);
    return 0;
}

int32_t MapScreenToWorldAlt(const ViewTransform* v, int16_t sx, int16_t sy, int32_t* x,
                            int32_t* y) {
    return MapScreenToWorld(v, sx, sy, x, y);
}

namespace {

void BuildFromRequest(int32_t centreX, int32_t centreY, int32_t left, int32_t top, int32_t right,
                      int32_t bottom, int16_t anchorX, int16_t anchorY, int32_t scale,
                      int16_t birdsEyeFlag, int16_t tilt, int16_t angle, ViewTransform* v) {
    ViewRequestRect rect{left, top, right, bottom, anchorX, anchorY};
    // BuildViewTransform writes only the fields its mode needs; clearing first keeps stack garbage
    // out of the others.
    std::memset(v, 0, sizeof *v);
    uint16_t mode = 0;
    BuildViewTransform(centreX, centreY, &rect, scale, angle, uint16_t(birdsEyeFlag), tilt, v,
                       &mode);
}

// Brings a longitude back into plus or minus 180 degrees (648000000 units) when the layer flag
// asks for it, and passes the result code through. 190 degrees, 684000000, becomes -612000000,
// which is -170. At most one full turn is added or removed.
int32_t WrapLongitude(int32_t result, int32_t* x) {
    const MapDrawContext* ctx = ViewContext();
    if (ctx != nullptr && (ctx->renderOptions.layerFlags & LAYER_WRAP_LONGITUDE) != 0) {
        if (*x > 648000000) *x = int32_t(int64_t(*x) - 1296000000);
        if (*x < -648000000) *x = int32_t(int64_t(*x) + 1296000000);
    }
    return result;
}

} // namespace

// Sets up a complete transform for one point. For many points of the same view, build it once and
// call MapScreenToWorld, which does not apply the longitude wrap.
int32_t ViewScreenToWorld(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                          int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                          int16_t sx, int16_t sy, int32_t* x, int32_t* y) {
    ViewTransform v;
    BuildFromRequest(centreX, centreY, left, top, right, bottom, anchorX, anchorY, scale,
                     birdsEyeFlag, tilt, angle, &v);
    return WrapLongitude(MapScreenToWorld(&v, sx, sy, x, y), x);
}

int32_t ViewScreenToWorldAlt(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                             int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                             int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                             int16_t sx, int16_t sy, int32_t* x, int32_t* y) {
    return ViewScreenToWorld(centreX, centreY, left, top, right, bottom, anchorX, anchorY, scale,
                             birdsEyeFlag, tilt, angle, sx, sy, x, y);
}

namespace {

using WorldToScreenFn = int32_t (*)(const ViewTransform*, int32_t, int32_t, int32_t*, int32_t*);

// Shared body of the two one-shot conversions, which differ only in the function passed in.
// Positions are narrowed to 16 bits, so they are meaningful only while the pixel fits that range.
int32_t OneShotWorldToScreen(WorldToScreenFn convert, const ViewRequestRect& rect, int32_t centreX,
                             int32_t centreY, int32_t scale, int16_t birdsEyeFlag, int16_t tilt,
                             int16_t angle, int32_t x, int32_t y, int16_t* sx, int16_t* sy) {
    ViewTransform v;
    BuildFromRequest(centreX, centreY, rect.left, rect.top, rect.right, rect.bottom, rect.anchorX,
                     rect.anchorY, scale, birdsEyeFlag, tilt, angle, &v);
    int32_t px = 0, py = 0;
    int32_t result = convert(&v, x, y, &px, &py);
    *sx = int16_t(px);
    *sy = int16_t(py);
    return result;
}

} // namespace

int32_t ViewWorldToScreen(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                          int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                          int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                          int32_t x, int32_t y, int16_t* sx, int16_t* sy) {
    return OneShotWorldToScreen(MapWorldToScreen, {left, top, right, bottom, anchorX, anchorY},
                                centreX, centreY, scale, birdsEyeFlag, tilt, angle, x, y, sx, sy);
}

int32_t ViewWorldToScreenPrecise(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                                 int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                                 int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                                 int32_t x, int32_t y, int16_t* sx, int16_t* sy) {
    return OneShotWorldToScreen(MapWorldToScreenPrecise,
                                {left, top, right, bottom, anchorX, anchorY}, centreX, centreY,
                                scale, birdsEyeFlag, tilt, angle, x, y, sx, sy);
}

// Projects a line and cuts off what cannot be shown. It returns -1 with the outputs unwritten when
// nothing is left. Bird's-eye lines are cut only at the near ground line, flat lines at the whole
// rectangle.
int32_t ViewProjectSegment(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int16_t anchorX, int16_t anchorY,
                           int32_t scale, int16_t birdsEyeFlag, int16_t tilt, int16_t angle,
                           int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* sx1,
                           int32_t* sy1, int32_t* sx2, int32_t* sy2) {
    ViewTransform v;
    BuildFromRequest(centreX, centreY, left, top, right, bottom, anchorX, anchorY, scale,
                     birdsEyeFlag, tilt, angle, &v);
    // The mode is read from the finished transform, since a bird's-eye request may have fallen
    // back to flat.
    if (v.mode == VIEW_BIRDS_EYE) {
        int32_t gx1 = 0, gy1 = 0, gx2 = 0, gy2 = 0;
        // The cut is made on the ground plane, before projecting: nearer than the bottom row the
        // depth runs towards zero, and a projected end point could not be used for clipping.
        WorldToGround(&v, x1, y1, &gx1, &gy1);
        WorldToGround(&v, x2, y2, &gx2, &gy2);
        const int32_t nearY = v.nearGroundY;
        if (gy1 < nearY && gy2 < nearY) return -1;
        if (gy1 < nearY) {
            // Moves the near end along the line to nearY. With gx from 0 to 80, gy from -100 to
            // 300 and nearY = 0, gx1 becomes 80 * 100 / 400 = 20. The divisor cannot be 0, as the
            // ends lie on different sides of nearY.
            gx1 = int32_t(gx1 + int64_t(gx2 - gx1) * (nearY - gy1) / (int64_t(gy2) - gy1));
            gy1 = nearY;
        } else if (gy2 < nearY) {
            gx2 = int32_t(gx2 + int64_t(gx1 - gx2) * (nearY - gy2) / (int64_t(gy1) - gy2));
            gy2 = nearY;
        }
        GroundToScreen(&v, gx1, gy1, sx1, sy1);
        GroundToScreen(&v, gx2, gy2, sx2, sy2);
        return 0;
    }
    int32_t a = 0, b = 0, c = 0, d = 0;
    // The result code can be ignored, because the flat modes always return 0.
    MapWorldToScreen(&v, x1, y1, &a, &b);
    MapWorldToScreen(&v, x2, y2, &c, &d);
    double fx1 = a, fy1 = b, fx2 = c, fy2 = d;
    if (ClipSegmentToRectD(&fx1, &fy1, &fx2, &fy2, left, top, right, bottom) == 0) return -1;
    *sx1 = int32_t(fx1);
    *sy1 = int32_t(fy1);
    *sx2 = int32_t(fx2);
    *sy2 = int32_t(fy2);
    return 0;
}

// Works on a transform that is already built and uses the precise path. A point that is not
// projected still gets its substitute position, so the result code has to be checked.
int32_t TransformWorldToScreen16(const ViewTransform* v, int32_t x, int32_t y, int16_t* sx,
                                 int16_t* sy) {
    int32_t px = 0, py = 0;
    int32_t result = MapWorldToScreenPrecise(v, x, y, &px, &py);
    *sx = int16_t(px);
    *sy = int16_t(py);
    return result;
}

int32_t TransformScreenToWorld16(const ViewTransform* v, int16_t sx, int16_t sy, int32_t* x,
                                 int32_t* y) {
    return MapScreenToWorld(v, sx, sy, x, y);
}

int ClipSegmentToRect(double* x0, double* y0, double* x1, double* y1, double xmin, double ymin,
                      double xmax, double ymax) {
    return ClipSegmentToRectD(x0, y0, x1, y1, xmin, ymin, xmax, ymax);
}

// Sorts a screen row into 0 (nearest the horizon), 1 or 2 (below the bands, also the answer for
// missing arguments). With horizonRow 0 and bands of 48 and 96 rows, row 30 gives 0, row 60 gives
// 1 and row 200 gives 2.
int32_t ClassifyRowBand(const MapDrawContext* ctx, const ViewTransform* view,
                        const ViewPoint* point) {
    if (ctx == nullptr || view == nullptr || point == nullptr) return 2;
    const MapDrawParams& draw = ctx->drawParams;
    const int32_t count = draw.horizonBandCount, y = point->y;
    // A count of 3 is accepted but handled like 2, since only the first two entries are compared.
    if (count == 0 || count > 3) return 2;
    if (count == 1) return y < draw.horizonBands[1].rowsBelowHorizon + view->horizonRow ? 1 : 2;
    if (y < draw.horizonBands[0].rowsBelowHorizon + view->horizonRow) return 0;
    if (y < draw.horizonBands[1].rowsBelowHorizon + view->horizonRow) return 1;
    return 2;
}

// Tests against the last view stored in the map context and returns -1 if that was not bird's-eye.
// Only the row decides; sx has no influence.
int32_t ClassifyPointInView(NavContext* nav, int32_t sx, int32_t sy) {
    if (nav == nullptr || nav->mapDraw == nullptr) return -1;
    const ViewTransform& last = nav->mapDraw->lastView;
    if (last.mode != VIEW_BIRDS_EYE) return -1;
    ViewPoint p{sx, sy};
    return ClassifyRowBand(nav->mapDraw, &last, &p);
}

// Each limit belongs to the lower level: 2700 is still level 2 and 2701 is level 3. Zero and
// negative scales give level 1.
int32_t ScaleToZoomLevel(int32_t scale) {
    if (scale <= 450) return 1;
    if (scale <= 2700) return 2;
    if (scale <= 15200) return 3;
    if (scale <= 85500) return 4;
    if (scale <= 482400) return 5;
    return 6;
}
