// View transforms against independent models: a double-precision flat model (scale, dpi,
// metres per unit) for north-up and rotated views, a pinhole camera with the same tilt and
// field of view for the bird's-eye view, and the EPSG:3857 definition for Web Mercator.
#include "mapdb/geom_int.h"
#include "render/view/view_transform.h"
#include "tests/render/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test_view_transform {

constexpr double kPi = 3.14159265358979323846;
// Beijing, where the metres-per-unit rows are about 0.0257 / 0.0309.
constexpr int32_t kCentreX = 116 * 3600000 + 400000;
constexpr int32_t kCentreY = 39 * 3600000 + 2000000;

class ViewTransformTest : public MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        Init();
    }
    ViewTransform Build(int32_t scale, int16_t angle, uint16_t birdsEye, int16_t tilt,
                        ViewRequestRect rect = {0, 0, 799, 479, 400, 300}) {
        ViewTransform v{};
        uint16_t mode = 99;
        BuildViewTransform(kCentreX, kCentreY, &rect, scale, angle, birdsEye, tilt, &v, &mode);
        EXPECT_EQ(mode, v.mode);
        return v;
    }
};

// The flat model: metres per unit at the centre's latitude (the map's own table, 0.5 degree
// rows), units per pixel from scale and dpi, then an exact rotation. The pixel is the one that
// holds the exact point, counted from the anchor the way north-up views count (a point just
// above or right of the centre is on the anchor's row or column).
// The rotation uses the device's sine and cosine (whole degrees, 1/1,024).
struct FlatModel {
    double upx, upy, sin, cos;
    int32_t ax, ay;
    void Project(double dx, double dy, double* sx, double* sy) const {
        double u = dx / upx, v = dy / upy;
        *sx = ax + std::floor(u * cos - v * sin);
        *sy = ay - std::floor(v * cos + u * sin);
    }
};

FlatModel MakeFlatModel(const ViewTransform& v, int32_t scale, double mx, double my) {
    double metresPerPixel = scale * 0.0254 / 180.0;
    return {std::round(metresPerPixel / mx),
            std::round(metresPerPixel / my),
            SinDeg(v.angle) / 1024.0,
            CosDeg(v.angle) / 1024.0,
            v.anchorX,
            v.anchorY};
}

TEST_F(ViewTransformTest, FlatViewsAgreeWithTheDoubleModelWithinAPixel) {
    double mx = 0, my = 0;
    ASSERT_EQ(MetresPerUnit(kCentreX, kCentreY, &mx, &my), 0);
    for (int32_t scale : {2000, 8000, 50000, 1000000}) {
        for (int16_t angle : {0, 30, 90, 135, 200, 333}) {
            ViewTransform v = Build(scale, angle, 0, 0);
            EXPECT_EQ(v.mode, angle == 0 ? VIEW_NORTH_UP : VIEW_ROTATED);
            FlatModel model = MakeFlatModel(v, scale, mx, my);
            EXPECT_EQ(v.unitsPerPixelX, int32_t(model.upx));
            for (int32_t px = -350; px <= 350; px += 70) {
                for (int32_t py = -250; py <= 250; py += 50) {
                    int32_t x = kCentreX + int32_t(px * model.upx) + 7;
                    int32_t y = kCentreY + int32_t(py * model.upy) - 3;
                    int32_t sx = 0, sy = 0;
                    ASSERT_EQ(MapWorldToScreen(&v, x, y, &sx, &sy), 0);
                    double ex = 0, ey = 0;
                    model.Project(x - kCentreX, y - kCentreY, &ex, &ey);
                    EXPECT_NEAR(sx, ex, 1.0) << scale << " " << angle << " " << px << "," << py;
                    EXPECT_NEAR(sy, ey, 1.0) << scale << " " << angle << " " << px << "," << py;
                }
            }
        }
    }
}

// A pinhole camera over the ground plane (ground units: map units over units per pixel), with
// the view's own focal length, tilt and camera height (the device's 1/1,024 trigonometry),
// the distance of the map centre ahead of it, each checked on its own below.
struct Pinhole {
    double f, height, sinT, cosT, sinA, cosA, upx, upy, distance;
    int32_t ax, cy;
    Pinhole(const ViewTransform& v, int32_t screenHeight) {
        f = -double(v.focal);
        sinT = -v.tiltSin / 1024.0;
        cosT = v.tiltCos / 1024.0;
        height = -double(v.eyeDistance);
        sinA = v.sinAngle / 1024.0;
        cosA = v.cosAngle / 1024.0;
        upx = v.unitsPerPixelX;
        upy = v.unitsPerPixelY;
        ax = v.anchorX;
        cy = (screenHeight - 1) / 2;
        distance = v.groundOriginY; // the centre's ground distance, checked on its own below
    }
    bool Project(double dx, double dy, double* sx, double* sy) const {
        double u = dx / upx, w = dy / upy;
        double gx = u * cosA - w * sinA;
        double ahead = distance + w * cosA + u * sinA;
        double depth = height * cosT + ahead * sinT;
        if (depth <= 0) return false;
        *sx = ax + f * gx / depth;
        *sy = cy - f * (ahead * cosT - height * sinT) / depth;
        return true;
    }
};

TEST_F(ViewTransformTest, CameraOfTheBirdsEyeViewMatchesItsFieldOfView) {
    for (int16_t fov : {40, 60, 90}) {
        for (int16_t tilt : {20, 60, 80}) {
            ctx_->perspective = fov;
            ViewTransform v = Build(8000, 0, 1, tilt);
            const double cot = 1 / std::tan(fov / 2 * kPi / 180), t = tilt * kPi / 180;
            EXPECT_NEAR(-v.focal, 240 * cot, 1.5) << fov << " " << tilt;
            EXPECT_NEAR(-v.eyeDistance, 240 * (std::sin(t) + cot), 2) << fov << " " << tilt;
            // The centre's ground distance puts it on the anchor row.
            const double f = -v.focal, h = -v.eyeDistance, r = 239 - v.anchorY;
            const double st = -v.tiltSin / 1024.0, ct = v.tiltCos / 1024.0;
            EXPECT_NEAR(v.groundOriginY, h * (r * ct + f * st) / (f * ct - r * st), 1.0);
            int32_t sx = 0, sy = 0;
            ASSERT_EQ(MapWorldToScreen(&v, kCentreX, kCentreY, &sx, &sy), 0);
            EXPECT_NEAR(sx, v.anchorX, 1);
            EXPECT_NEAR(sy, v.anchorY, 1);
        }
    }
}

TEST_F(ViewTransformTest, BirdsEyeAgreesWithAPinholeCameraWithinAPixel) {
    ctx_->topMargin = 40;
    for (int16_t tilt : {20, 45, 60, 75}) {
        for (int16_t angle : {0, 40, 300}) {
            for (int32_t scale : {1000, 8000, 100000}) {
                ctx_->perspective = 60;
                ViewTransform v = Build(scale, angle, 1, tilt, {0, 40, 799, 479, 400, 360});
                ASSERT_EQ(v.mode, VIEW_BIRDS_EYE);
                Pinhole cam(v, 480);
                int checked = 0;
                for (int32_t sx0 = 20; sx0 < 800; sx0 += 130) {
                    for (int32_t sy0 = 200; sy0 < 480; sy0 += 40) {
                        // The world point under (sx0, sy0) by the camera, then projected by both.
                        int32_t x = 0, y = 0;
                        ASSERT_EQ(MapScreenToWorld(&v, int16_t(sx0), int16_t(sy0), &x, &y), 0);
                        double ex = 0, ey = 0;
                        if (!cam.Project(x - kCentreX, y - kCentreY, &ex, &ey)) continue;
                        int32_t sx = 0, sy = 0, px = 0, py = 0;
                        ASSERT_EQ(MapWorldToScreen(&v, x, y, &sx, &sy), 0);
                        ASSERT_EQ(MapWorldToScreenPrecise(&v, x, y, &px, &py), 0);
                        // The precise path rounds once; the integer path floors the two
                        // projection terms and truncates their quotient.
                        EXPECT_NEAR(px, ex, 1.0) << tilt << " " << angle << " " << scale;
                        EXPECT_NEAR(py, ey, 1.0) << tilt << " " << angle << " " << scale;
                        EXPECT_NEAR(sx, ex, 2.0) << tilt << " " << angle << " " << scale;
                        EXPECT_NEAR(sy, ey, 2.0) << tilt << " " << angle << " " << scale;
                        ++checked;
                    }
                }
                EXPECT_GT(checked, 30);
            }
        }
    }
}

TEST_F(ViewTransformTest, ScreenWorldScreenRoundTrips) {
    struct Case {
        int32_t scale;
        int16_t angle;
        uint16_t birdsEye;
        int16_t tilt;
    } cases[] = {{8000, 0, 0, 0},
                 {8000, 47, 0, 0},
                 {300000, 120, 0, 0},
                 {8000, 0, 1, 50},
                 {25000, 210, 1, 35}};
    for (const Case& c : cases) {
        ViewTransform v = Build(c.scale, c.angle, c.birdsEye, c.tilt);
        for (int32_t sx = 0; sx < 800; sx += 97) {
            // Near the bottom of a bird's-eye view one ground unit spans several pixels.
            for (int32_t sy = c.birdsEye != 0 ? 240 : 0; sy < (c.birdsEye != 0 ? 420 : 480);
                 sy += 59) {
                int32_t x = 0, y = 0, bx = 0, by = 0;
                ASSERT_EQ(MapScreenToWorld(&v, int16_t(sx), int16_t(sy), &x, &y), 0);
                ASSERT_EQ(MapWorldToScreen(&v, x, y, &bx, &by), 0);
                // Back to the same pixel north-up; rotated and bird's-eye views round on the
                // way to the world and floor two terms on the way back.
                const int32_t slack = c.angle == 0 && c.birdsEye == 0 ? 0 : 2;
                EXPECT_NEAR(bx, sx, slack) << c.scale << " " << c.angle << " " << sx << "," << sy;
                EXPECT_NEAR(by, sy, slack) << c.scale << " " << c.angle << " " << sx << "," << sy;
            }
        }
    }
}

TEST_F(ViewTransformTest, WebMercatorAgreesWithEpsg3857) {
    ctx_->renderOptions.layerFlags |= LAYER_WEB_MERCATOR;
    const double radius = 6378137.0;
    auto epsg3857 = [&](double lon, double lat, double* x, double* y) {
        *x = radius * lon * kPi / 180;
        *y = radius * std::log(std::tan(kPi / 4 + lat * kPi / 360));
    };
    for (int16_t angle : {0, 25}) {
        ViewTransform v = Build(20000, angle, 0, 0);
        ASSERT_EQ(v.webMercator, 1u);
        EXPECT_DOUBLE_EQ(v.metresPerPixelX, 20000.0 / 4000);
        double cx = 0, cy = 0;
        epsg3857(kCentreX / 3.6e6, kCentreY / 3.6e6, &cx, &cy);
        EXPECT_NEAR(v.mercatorCentreX, cx, 1e-3);
        EXPECT_NEAR(v.mercatorCentreY, cy, 1e-3);
        for (int32_t i = -3; i <= 3; ++i) {
            int32_t x = kCentreX + i * 7000, y = kCentreY - i * 5000;
            double mx = 0, my = 0;
            epsg3857(x / 3.6e6, y / 3.6e6, &mx, &my);
            double u = (mx - cx) / 5.0, w = (my - cy) / 5.0, a = angle * kPi / 180;
            int32_t sx = 0, sy = 0;
            ASSERT_EQ(MapWorldToScreen(&v, x, y, &sx, &sy), 0);
            EXPECT_NEAR(sx, 400 + u * std::cos(a) - w * std::sin(a), 1.0) << i;
            EXPECT_NEAR(sy, 300 - (w * std::cos(a) + u * std::sin(a)), 1.0) << i;
            int32_t bx = 0, by = 0;
            ASSERT_EQ(MapScreenToWorld(&v, int16_t(sx), int16_t(sy), &bx, &by), 0);
            EXPECT_NEAR(bx, x, 2 * 5.0 / 0.0257) << i; // within about a pixel of ground
            EXPECT_NEAR(by, y, 2 * 5.0 / 0.0309) << i;
        }
    }
}

TEST_F(ViewTransformTest, RotatedSmallScalesScaleByWholeMultiplesOf1024Units) {
    // From 2,000,000 the units per pixel are rounded to a multiple of 1,024 first.
    ViewTransform v = Build(3000000, 90, 0, 0);
    int32_t x = 0, y = 0;
    ASSERT_EQ(MapScreenToWorld(&v, 400 + 3, 300, &x, &y), 0);
    // dx 3, dy 0 at 90 degrees: u = 0, v = -3 x 1024.
    EXPECT_EQ(x, kCentreX);
    EXPECT_EQ(y - kCentreY, ((v.unitsPerPixelY + 512) >> 10) * -3 * 1024);
}

TEST_F(ViewTransformTest, ModesAndAngles) {
    EXPECT_EQ(Build(8000, -90, 0, 0).angle, 270);
    EXPECT_EQ(Build(8000, -90, 0, 0).mode, VIEW_ROTATED);
    EXPECT_EQ(Build(8000, 0, 1, 0).mode, VIEW_NORTH_UP); // bird's-eye flag without tilt
    ViewTransform full = Build(8000, 360, 0, 0);
    EXPECT_EQ(full.mode, VIEW_ROTATED);
    EXPECT_EQ(full.angle, 0);
    EXPECT_EQ(Build(8000, 0, 1, 30).mode, VIEW_BIRDS_EYE);
    EXPECT_EQ(Build(8000, 0, 2, 30).mode, VIEW_NORTH_UP); // only flag 1 asks for it
}

TEST_F(ViewTransformTest, FloorNotTruncationLeftAndBelowTheCentre) {
    ViewTransform v = Build(8000, 0, 0, 0);
    ASSERT_GT(v.unitsPerPixelX, 2);
    int32_t sx = 0, sy = 0;
    MapWorldToScreen(&v, kCentreX - 1, kCentreY - 1, &sx, &sy);
    EXPECT_EQ(sx, 399);
    EXPECT_EQ(sy, 301);
    MapWorldToScreen(&v, kCentreX + 1, kCentreY + 1, &sx, &sy);
    EXPECT_EQ(sx, 400);
    EXPECT_EQ(sy, 300);
    MapWorldToScreen(&v, kCentreX - v.unitsPerPixelX, kCentreY, &sx, &sy);
    EXPECT_EQ(sx, 399);
    MapWorldToScreen(&v, kCentreX - v.unitsPerPixelX - 1, kCentreY, &sx, &sy);
    EXPECT_EQ(sx, 398);
}

TEST_F(ViewTransformTest, SmallScaleBandsUseFixedMetresPerUnit) {
    // Above 15,000,000 the pair is fixed whatever the latitude; at 5,000,000 the table holds.
    ViewTransform far = Build(15000001, 0, 0, 0);
    EXPECT_EQ(far.aspect, int32_t(0.030813977893218 / 0.025530861927639 * 10000));
    EXPECT_EQ(far.unitsPerPixelX, int32_t(15000001 / 0.025530861927639 * 0.0254 / 180 + 0.5));
    ViewTransform mid = Build(5000001, 0, 0, 0);
    EXPECT_EQ(mid.aspect, int32_t(0.030787414671271 / 0.027084123101121 * 10000));
    double mx = 0, my = 0;
    MetresPerUnit(kCentreX, kCentreY, &mx, &my);
    ViewTransform table = Build(5000000, 0, 0, 0);
    EXPECT_EQ(table.aspect, int32_t(my / mx * 10000));
}

TEST_F(ViewTransformTest, UnitsPerPixelDoNotDependOnTheRectangle) {
    ViewTransform wide = Build(8000, 0, 0, 0);
    ViewTransform dot = Build(8000, 0, 0, 0, {10, 10, 10, 10, 10, 10}); // one pixel is legal
    EXPECT_EQ(dot.unitsPerPixelX, wide.unitsPerPixelX);
    EXPECT_EQ(dot.unitsPerPixelY, wide.unitsPerPixelY);
    ctx_->drawParams.screenWidth = 0;
    EXPECT_EQ(Build(8000, 0, 0, 0).unitsPerPixelX, wide.unitsPerPixelX);
}

TEST_F(ViewTransformTest, WrappingBringsXBackIntoOneWorld) {
    ctx_->renderOptions.layerFlags |= LAYER_WRAP_LONGITUDE;
    int32_t x = 0, y = 0;
    // Centre just west of +180 degrees: the right edge converts beyond 648,000,000.
    const int32_t centre = 647990000;
    ASSERT_EQ(
        ViewScreenToWorld(centre, 0, 0, 0, 799, 479, 400, 240, 100000, 0, 0, 0, 799, 240, &x, &y),
        0);
    EXPECT_LT(x, -640000000);
    ctx_->renderOptions.layerFlags &= ~LAYER_WRAP_LONGITUDE;
    ViewScreenToWorld(centre, 0, 0, 0, 799, 479, 400, 240, 100000, 0, 0, 0, 799, 240, &x, &y);
    EXPECT_GT(x, 648000000);
}

TEST_F(ViewTransformTest, BirdsEyePointBehindTheCameraIsNotProjected) {
    ViewTransform v = Build(8000, 0, 1, 60);
    int32_t sx = 0, sy = 0;
    EXPECT_EQ(MapWorldToScreen(&v, kCentreX, kCentreY - 2000000, &sx, &sy), -1);
    EXPECT_EQ(sx, 2 * 799);
    EXPECT_EQ(sy, 0 - 479);
    EXPECT_EQ(MapWorldToScreenPrecise(&v, kCentreX, kCentreY - 2000000, &sx, &sy), -1);
    v.mode = 7;
    sx = 123;
    EXPECT_EQ(MapWorldToScreen(&v, kCentreX, kCentreY, &sx, &sy), -1);
    EXPECT_EQ(sx, 123);
    int32_t x = 5;
    EXPECT_EQ(MapScreenToWorld(&v, 1, 1, &x, &sx), -1);
    EXPECT_EQ(x, 5);
}

TEST_F(ViewTransformTest, ProjectedSegmentsAreCutAtTheNearRow) {
    const int32_t cx = kCentreX, cy = kCentreY;
    ctx_->topMargin = 40; // the near row is then the bottom row
    auto project = [&](int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t out[4]) {
        return ViewProjectSegment(cx, cy, 0, 40, 799, 479, 400, 360, 8000, 1, 60, 0, x1, y1, x2, y2,
                                  &out[0], &out[1], &out[2], &out[3]);
    };
    int32_t out[4] = {};
    // From well behind the camera to the centre: the near end lands on the bottom rows.
    ASSERT_EQ(project(cx, cy - 3000000, cx, cy, out), 0);
    EXPECT_NEAR(out[1], 479, 3);
    EXPECT_EQ(out[3], 360);
    // Wholly behind: nothing.
    EXPECT_EQ(project(cx, cy - 3000000, cx + 10, cy - 2500000, out), -1);
    // Flat: clipped to the request rectangle.
    ASSERT_EQ(ViewProjectSegment(cx, cy, 0, 0, 799, 479, 400, 240, 8000, 0, 0, 0, cx - 90000000, cy,
                                 cx, cy, &out[0], &out[1], &out[2], &out[3]),
              0);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 240);
    EXPECT_EQ(ViewProjectSegment(cx, cy, 0, 0, 799, 479, 400, 240, 8000, 0, 0, 0, cx - 90000000,
                                 cy - 90000000, cx - 80000000, cy - 90000000, &out[0], &out[1],
                                 &out[2], &out[3]),
              -1);
}

TEST_F(ViewTransformTest, DivisorsFromSettingsNeverReachZero) {
    // A perspective of 0 is taken as 60.
    ctx_->perspective = 0;
    ViewTransform v = Build(8000, 0, 1, 40);
    EXPECT_EQ(v.perspective, 60);
    EXPECT_EQ(v.mode, VIEW_BIRDS_EYE);
    EXPECT_LT(v.focal, 0);
    // Tilt 90 with the anchor on the principal row: the set-up divides by 0; the flat view of
    // the angle is built instead.
    ctx_->perspective = 60;
    ViewTransform flat = Build(8000, 30, 1, 90, {0, 0, 799, 479, 400, 239});
    EXPECT_EQ(flat.mode, VIEW_ROTATED);
    int32_t sx = 0, sy = 0;
    EXPECT_EQ(MapWorldToScreen(&flat, kCentreX, kCentreY, &sx, &sy), 0);
    EXPECT_EQ(sx, 400);
    EXPECT_EQ(sy, 239);
}

TEST_F(ViewTransformTest, ZoomLevelsAndBirdsEyeBands) {
    EXPECT_EQ(ScaleToZoomLevel(450), 1);
    EXPECT_EQ(ScaleToZoomLevel(451), 2);
    EXPECT_EQ(ScaleToZoomLevel(482401), 6);
    struct Case {
        int32_t scale;
        uint16_t level, count;
        HorizonBand band0, band1;
    } cases[] = {
        {450, 1, 0, {0, 0}, {0, 0}},       {1000, 2, 1, {0, 0}, {48, 57}},
        {2000, 2, 2, {48, 59}, {96, 57}},  {8000, 3, 1, {48, 59}, {48, 60}},
        {10000, 3, 2, {48, 64}, {96, 60}}, {20000, 4, 1, {48, 64}, {48, 61}},
        {60000, 4, 2, {48, 66}, {96, 61}}, {500000, 7, 1, {48, 66}, {48, 66}},
    };
    // Rows "unchanged" keep what the previous build left: the cases run in this order.
    for (const Case& c : cases) {
        Build(c.scale, 0, 1, 45);
        const MapDrawParams& d = ctx_->drawParams;
        EXPECT_EQ(d.birdsEyeScaleLevel, c.level) << c.scale;
        EXPECT_EQ(d.horizonBandCount, c.count) << c.scale;
        if (c.count == 0) continue;
        EXPECT_EQ(d.horizonBands[1].rowsBelowHorizon, c.band1.rowsBelowHorizon) << c.scale;
        EXPECT_EQ(d.horizonBands[1].minClass, c.band1.minClass) << c.scale;
        EXPECT_EQ(d.horizonBands[0].minClass, c.band0.minClass) << c.scale;
    }
    // Flat builds leave the bands alone.
    Build(2000, 0, 0, 0);
    EXPECT_EQ(ctx_->drawParams.horizonBandCount, 1);
}

TEST_F(ViewTransformTest, RowBandsFromTheHorizon) {
    ViewTransform v = Build(2000, 0, 1, 45, {0, 40, 799, 479, 400, 360});
    ASSERT_EQ(ctx_->drawParams.horizonBandCount, 2);
    struct Case {
        int32_t y, band;
    } cases[] = {{40, 0}, {87, 0}, {88, 1}, {135, 1}, {136, 2}, {479, 2}};
    for (const Case& c : cases) {
        ViewPoint p{100, c.y};
        EXPECT_EQ(ClassifyRowBand(ctx_, &v, &p), c.band) << c.y;
    }
    EXPECT_EQ(ClassifyPointInView(&nav_, 100, 40), -1); // the last frame is not bird's-eye
    ctx_->lastView = v;
    EXPECT_EQ(ClassifyPointInView(&nav_, 100, 40), 0);
    ctx_->drawParams.horizonBandCount = 0;
    ViewPoint p{100, 40};
    EXPECT_EQ(ClassifyRowBand(ctx_, &v, &p), 2);
}

} // namespace test_view_transform
