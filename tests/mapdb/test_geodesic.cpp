// Projections and distances against an independent implementation: PROJ's transverse
// Mercator (Poder/Engsager algorithm) on the same ellipsoids, and EPSG:3857's published values.
#include <gtest/gtest.h>

#include <cmath>

#include "mapdb/geodesic.h"
#include "mapdb/geom_double.h"
#include "mapdb/webmercator.h"

#ifdef NAVI_HAVE_PROJ
#include <proj.h>
#endif

namespace test_geodesic {

constexpr double kUnitsPerDegree = 3600000.0;

TEST(GeoDistance, PartExamples) {
    EXPECT_EQ(GeoDistance(418000000, 143000000, 418000000, 143000000), 0);
    // One degree of latitude on one meridian near 40 N.
    int32_t d = GeoDistance(418000000, 142200000, 418000000, 145800000);
    EXPECT_NEAR(d, 111000, 200);
    double e = 0, n = 0;
    EXPECT_DOUBLE_EQ(GaussKruegerKrassovsky(0, 0, &e, &n), 0);
    EXPECT_DOUBLE_EQ(n, 0);
    EXPECT_DOUBLE_EQ(GaussKruegerForward(117, 0, &e, &n, 117), 0);
    EXPECT_DOUBLE_EQ(n, 0);
    // On the central meridian the easting is 0 and the northing the meridian arc.
    EXPECT_DOUBLE_EQ(GaussKruegerForward(117, 40, &e, &n, 117), 0);
    EXPECT_NEAR(n, 4429000, 2000);
}

#ifdef NAVI_HAVE_PROJ

class ProjReference : public ::testing::Test {
protected:
    void SetUp() override { ctx_ = proj_context_create(); }
    void TearDown() override { proj_context_destroy(ctx_); }

    // Easting and northing of (lon, lat) degrees in a transverse Mercator with scale 1.
    bool Forward(const char* ellipsoid, double centralMeridian, double lon, double lat, double* e,
                 double* n) {
        char definition[256];
        std::snprintf(definition, sizeof(definition),
                      "+proj=tmerc %s +lon_0=%.12f +lat_0=0 +k=1 +x_0=0 +y_0=0 +units=m", ellipsoid,
                      centralMeridian);
        PJ* p = proj_create(ctx_, definition);
        if (!p) return false;
        PJ_COORD c = proj_coord(proj_torad(lon), proj_torad(lat), 0, 0);
        PJ_COORD r = proj_trans(p, PJ_FWD, c);
        proj_destroy(p);
        *e = r.enu.e;
        *n = r.enu.n;
        return std::isfinite(*e) && std::isfinite(*n);
    }

    PJ_CONTEXT* ctx_ = nullptr;
};

// The series are truncated (meridian arc after sin 4B, easting after m^5), so they agree with
// the exact projection to 0.3 m in northing and 1 cm in easting for points up to 3 degrees
// from the central meridian between 0 and 55 N (measured worst case 0.21 m and 0.1 mm).
// Distances: 1.5 m plus 1e-6 of the distance (the result is truncated to whole metres).
constexpr double kNorthingTolerance = 0.3;
constexpr double kEastingTolerance = 0.01;
TEST_F(ProjReference, GaussKruegerForwardMatchesTmercOnIag1975Ellipsoid) {
    // The constants of GaussKruegerForward are those of the IAG 1975 ellipsoid
    // (a = 6,378,140 m, 1/f = 298.257).
    const char* ellipsoid = "+a=6378140 +rf=298.257";
    for (double lat : {0.5, 18.0, 31.2, 39.9, 45.0, 54.9}) {
        for (double dl : {-3.0, -1.25, 0.0, 0.7, 2.9}) {
            double e = 0, n = 0, pe = 0, pn = 0;
            GaussKruegerForward(117 + dl, lat, &e, &n, 117);
            ASSERT_TRUE(Forward(ellipsoid, 117, 117 + dl, lat, &pe, &pn));
            EXPECT_NEAR(e, pe, kEastingTolerance) << lat << " " << dl;
            EXPECT_NEAR(n, pn, kNorthingTolerance) << lat << " " << dl;
        }
    }
}

TEST_F(ProjReference, GaussKruegerKrassovskyMatchesTmercOnKrassovsky) {
    for (double lat : {1.0, 22.5, 40.0, 53.0}) {
        for (double dl : {-2.5, 0.3, 3.0}) {
            double e = 0, n = 0, pe = 0, pn = 0;
            GaussKruegerKrassovsky(dl * M_PI / 180, lat * M_PI / 180, &e, &n);
            ASSERT_TRUE(Forward("+ellps=krass", 110, 110 + dl, lat, &pe, &pn));
            EXPECT_NEAR(e, pe, kEastingTolerance) << lat << " " << dl;
            EXPECT_NEAR(n, pn, kNorthingTolerance) << lat << " " << dl;
        }
    }
}

TEST_F(ProjReference, GeoDistanceMatchesProjectedDistance) {
    struct Pair {
        double lon0, lat0, lon1, lat1;
    } pairs[] = {
        {116.39, 39.91, 116.40, 39.92}, {121.47, 31.23, 120.15, 30.28},
        {113.26, 23.13, 114.06, 22.54}, {104.06, 30.67, 106.55, 29.56},
        {87.6, 43.8, 87.6, 44.8},       {126.6, 45.7, 129.0, 44.0},
        {100.0, 2.0, 101.5, 1.0},
    };
    for (const auto& p : pairs) {
        int32_t x0 = int32_t(std::lround(p.lon0 * kUnitsPerDegree));
        int32_t y0 = int32_t(std::lround(p.lat0 * kUnitsPerDegree));
        int32_t x1 = int32_t(std::lround(p.lon1 * kUnitsPerDegree));
        int32_t y1 = int32_t(std::lround(p.lat1 * kUnitsPerDegree));
        double lm = (x0 + x1) / 2.0 / kUnitsPerDegree;
        double e0 = 0, n0 = 0, e1 = 0, n1 = 0;
        ASSERT_TRUE(
            Forward("+ellps=krass", lm, x0 / kUnitsPerDegree, y0 / kUnitsPerDegree, &e0, &n0));
        ASSERT_TRUE(
            Forward("+ellps=krass", lm, x1 / kUnitsPerDegree, y1 / kUnitsPerDegree, &e1, &n1));
        double want = std::hypot(e1 - e0, n1 - n0);
        EXPECT_NEAR(GeoDistance(x0, y0, x1, y1), want, 1.5 + 1e-6 * want)
            << p.lon0 << "," << p.lat0;
        // The plane distance of the other ellipsoid stays within its flattening difference.
        EXPECT_NEAR(PlaneDistanceMetres(x0, y0, x1, y1), want, 2 + 2e-5 * want);
    }
}

TEST_F(ProjReference, WebMercatorMatchesEpsg3857) {
    PJ* p = proj_create(ctx_, "+proj=merc +a=6378137 +b=6378137 +lat_ts=0 +lon_0=0 +x_0=0 "
                              "+y_0=0 +k=1 +units=m +nadgrids=@null +no_defs");
    ASSERT_NE(p, nullptr);
    for (double lon : {-179.5, -74.006, 0.0, 13.4, 116.39}) {
        for (double lat : {-70.0, -33.9, 0.0, 22.3, 51.5, 85.0}) {
            double mx = 0, my = 0;
            LonLatToMercator(lon, lat, &mx, &my);
            PJ_COORD r = proj_trans(p, PJ_FWD, proj_coord(proj_torad(lon), proj_torad(lat), 0, 0));
            EXPECT_NEAR(mx, r.xy.x, 1e-6) << lon << "," << lat;
            EXPECT_NEAR(my, r.xy.y, 1e-6) << lon << "," << lat;
        }
    }
    proj_destroy(p);
}

#endif // NAVI_HAVE_PROJ

TEST(WebMercator, PublishedBoundsAndRoundTrip) {
    // EPSG:3857's published extent: +-20,037,508.34278924 m at 180 degrees and at
    // 85.0511287798066 degrees.
    double mx = 0, my = 0;
    LonLatToMercator(180, 0, &mx, &my);
    EXPECT_NEAR(mx, 20037508.34278924, 1e-6);
    EXPECT_NEAR(my, 0, 1e-9);
    LonLatToMercator(-180, 85.0511287798066, &mx, &my);
    EXPECT_NEAR(mx, -20037508.34278924, 1e-6);
    EXPECT_NEAR(my, 20037508.34278924, 1e-3);
    LonLatToMercator(10, 50, nullptr, &my); // a null output is skipped
    EXPECT_NEAR(my, 6446275.841017158, 1e-6);
    for (double lon : {-120.0, 0.5, 116.4}) {
        for (double lat : {-60.0, 0.0, 39.9, 80.0}) {
            double lo = 0, la = 0;
            LonLatToMercator(lon, lat, &mx, &my);
            MercatorToLonLat(mx, my, &lo, &la);
            EXPECT_NEAR(lo, lon, 1e-9);
            EXPECT_NEAR(la, lat, 1e-9);
        }
    }
}

} // namespace test_geodesic
