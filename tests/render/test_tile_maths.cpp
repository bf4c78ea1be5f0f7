// The tile mode's maths against OpenStreetMap's slippy-map formulas and the common quadkey
// (rows counted from the north there, from the south here), and its Mercator metres against
// pyproj's EPSG:3857.
#include "render/labels/label_engine.h"
#include "render/overlay/tile_maths.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_tile_maths {

MapTileRecord Record() {
    MapTileRecord r{};
    SetMapTileSize(&r, 256);
    return r;
}

// OpenStreetMap's tile of a point, rows from the north.
void SlippyTile(double lon, double lat, int zoom, int64_t* x, int64_t* y) {
    const double n = std::ldexp(1.0, zoom);
    const double rad = lat * M_PI / 180;
    *x = int64_t(std::floor((lon + 180) / 360 * n));
    *y = int64_t(std::floor((1 - std::asinh(std::tan(rad)) / M_PI) / 2 * n));
}

// The common quadkey: digit x bit + 2 x y bit, rows from the north.
std::string QuadKey(int64_t x, int64_t yNorth, int zoom) {
    std::string key;
    for (int b = zoom - 1; b >= 0; --b)
        key += char('0' + ((x >> b) & 1) + 2 * ((yNorth >> b) & 1));
    return key;
}

TEST(TileMaths, TilesAgreeWithTheSlippyMapFormulas) {
    const MapTileRecord r = Record();
    std::mt19937 random(187);
    std::uniform_real_distribution<double> lon(-179.9, 179.9), lat(-85, 85);
    for (int i = 0; i < 2000; ++i) {
        const double x = lon(random), y = lat(random);
        const int zoom = int(random() % 20);
        int64_t sx = 0, sy = 0;
        SlippyTile(x, y, zoom, &sx, &sy);
        int32_t tx = -1, ty = -1;
        LonLatToTile(&r, x, y, zoom, &tx, &ty);
        const int64_t n = int64_t(1) << zoom;
        // Our pixels round to the nearest; a point within half a pixel of a tile edge may fall
        // on the other side.
        EXPECT_LE(std::llabs(tx - sx), 1) << x << ", " << y << " z" << zoom;
        EXPECT_LE(std::llabs(ty - (n - 1 - sy)), 1) << x << ", " << y << " z" << zoom;
        // Keys: our digits 1, 2, 3, 4 are the quadkey's 1, 0, 2, 3 with the rows flipped.
        char key[TILE_KEY_MAX_DIGITS + 2];
        TileKey(nullptr, tx, ty, zoom, key);
        std::string mapped = key;
        for (char& c : mapped)
            c = "?1023"[c - '0'];
        EXPECT_EQ(mapped, QuadKey(tx, n - 1 - ty, zoom));
        int32_t bx = -1, by = -1, bz = -1;
        ASSERT_EQ(TileFromKey(nullptr, key, &bx, &by, &bz), 1);
        EXPECT_EQ(bx, tx);
        EXPECT_EQ(by, ty);
        EXPECT_EQ(bz, zoom);
    }
}

TEST(TileMaths, EdgeCases) {
    const MapTileRecord r = Record();
    int32_t px = 0, py = 0;
    // Latitude 90 gives the top row, longitude 180 the last column.
    LonLatToPixel(&r, 180, 90, 3, &px, &py);
    EXPECT_EQ(px, 256 * 8 - 1);
    EXPECT_EQ(py, 256 * 8 - 1);
    double lon = 0, lat = 0;
    for (int zoom : {0, 5, 19}) {
        PixelToLonLat(&r, 0, 0, zoom, &lon, &lat);
        EXPECT_NEAR(lon, -180, 1e-9);
        EXPECT_NEAR(lat, -MERCATOR_MAX_LATITUDE, 1e-9);
    }
    char key[24];
    TileKey(nullptr, 3, 5, 3, key);
    EXPECT_STREQ(key, "241");
    int32_t tx = 0, ty = 0, zoom = 0;
    ASSERT_EQ(TileFromKey(nullptr, "241", &tx, &ty, &zoom), 1);
    EXPECT_EQ(tx, 3);
    EXPECT_EQ(ty, 5);
    EXPECT_EQ(zoom, 3);
    TileKey(nullptr, 0, 0, 0, key);
    EXPECT_STREQ(key, "");
    struct {
        const char* key;
        int32_t valid, zoom;
    } keys[] = {{"", 1, 0},
                {"1234", 1, 4},
                {"120", 0, 0},
                {"5", 0, 0},
                {"1111111111111111111", 1, 19},
                {"11111111111111111111", 0, 0}};
    for (const auto& k : keys) {
        zoom = -1;
        EXPECT_EQ(TileFromKey(nullptr, k.key, &tx, &ty, &zoom), k.valid) << k.key;
        if (k.valid != 0) {
            EXPECT_EQ(zoom, k.zoom);
        }
    }
    for (int z = 0; z < 20; ++z)
        EXPECT_EQ(ZoomOfScale(&r, ScaleOfZoom(&r, z)), z);
    // A tile's bounds are its pixels' metres; the row flip maps a row onto its mirror.
    double mn[2], mx[2];
    TileBoundsMeters(&r, 0, 0, 1, mn, mx);
    EXPECT_NEAR(mn[0], -r.halfWorldWidth, 1e-6);
    EXPECT_NEAR(mx[0], 0, 1e-6);
    int32_t fx = 0, fy = 0;
    FlipPixelRow(&r, 7, 0, 1, &fx, &fy);
    EXPECT_EQ(fx, 7);
    EXPECT_EQ(fy, 511);
    EXPECT_EQ(ClampDouble(5, 0, 3), 3);
    EXPECT_EQ(ClampDouble(-1, 0, 3), 0);
}

TEST(TileMaths, MercatorMetresAgreeWithPyproj) {
    if (!PythonHas("pyproj")) GTEST_SKIP() << "no python3-pyproj";
    const std::string base =
        (std::filesystem::temp_directory_path() / ("navi_tiles_" + std::to_string(::getpid())))
            .string();
    std::mt19937 random(3857);
    std::uniform_real_distribution<double> lon(-180, 180), lat(-85.05, 85.05);
    std::vector<std::pair<double, double>> points;
    {
        std::ofstream in(base + ".in");
        for (int i = 0; i < 500; ++i) {
            points.push_back({lon(random), lat(random)});
            char line[64];
            std::snprintf(line, sizeof line, "%.12f %.12f\n", points.back().first,
                          points.back().second);
            in << line;
        }
    }
    const std::string script =
        "import pyproj,sys\n"
        "t=pyproj.Transformer.from_crs('EPSG:4326','EPSG:3857',always_xy=True)\n"
        "for l in open(sys.argv[1]):\n"
        "  x,y=map(float,l.split()); print('%.6f %.6f'%t.transform(x,y))\n";
    {
        std::ofstream py(base + ".py");
        py << script;
    }
    ASSERT_EQ(
        std::system(
            ("/usr/bin/python3 '" + base + ".py' '" + base + ".in' > '" + base + ".out'").c_str()),
        0);
    std::ifstream out(base + ".out");
    const MapTileRecord r = Record();
    for (const auto& [x, y] : points) {
        double ex = 0, ey = 0;
        ASSERT_TRUE(out >> ex >> ey);
        double mx = 0, my = 0;
        LonLatToMercatorClamped(x, y, &mx, &my);
        EXPECT_NEAR(mx, ex, 1e-3);
        EXPECT_NEAR(my, ey, 1e-3);
        // Metres to pixels at zoom 18 and back to degrees stay within half a pixel.
        int32_t px = 0, py = 0;
        MetersToPixel(&r, mx, my, 18, &px, &py);
        double back[2];
        PixelToMeters(&r, px, py, 18, &back[0], &back[1]);
        EXPECT_LE(std::fabs(back[0] - mx), ResolutionAtZoom(&r, 18) / 2 + 1e-6);
        EXPECT_LE(std::fabs(back[1] - my), ResolutionAtZoom(&r, 18) / 2 + 1e-6);
    }
    for (const char* ext : {".in", ".out", ".py"})
        std::filesystem::remove(base + ext);
}

} // namespace test_tile_maths
