// Features: the direction quantisers and the approximate length against trigonometry, drawing
// into the direction grid, scan and zone features, the projection, simplification and the
// stroke-count range.
#include "tests/hwr/hwr_test_models.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace test_hwr_features {
using hwr_test_support::Line;
using hwr_test_support::PenInput;
using hwr_test_support::Stroke;
using hwr_test_support::TestState;

// The values of r = 128 dy / dx (dx = 128) at which a quantiser's code changes, for dy >= 0
// and for dy <= 0.
std::vector<int32_t> ChangePoints(int32_t (*q)(int32_t, int32_t), int32_t sign) {
    std::vector<int32_t> at;
    int32_t previous = q(128, 0);
    for (int32_t r = 1; r <= 2000; ++r) {
        int32_t code = q(128, sign * r);
        if (code != previous) at.push_back(r);
        previous = code;
    }
    return at;
}

std::vector<double> Tangents(double firstDeg, double stepDeg, int32_t n) {
    std::vector<double> t;
    for (int32_t i = 0; i < n; ++i)
        t.push_back(128 * std::tan((firstDeg + stepDeg * i) * std::numbers::pi / 180));
    return t;
}

TEST(HwrQuantisers, ThresholdsLieWithinOneOf128TimesTheTangentOfTheirSectorEdges) {
    struct Case {
        const char* what;
        int32_t (*q)(int32_t, int32_t);
        std::vector<double> up, down; // edges above and below east
    } cases[] = {
        {"centred 32", HwrQuantiseCentred32, Tangents(5.625, 11.25, 8), Tangents(5.625, 11.25, 8)},
        // Sectors that start at east: just below it is the last sector.
        {"starting 32", HwrQuantiseStarting32, Tangents(11.25, 11.25, 7), Tangents(0, 11.25, 8)},
        {"centred 8", HwrQuantiseCentred8, Tangents(22.5, 45, 2), Tangents(22.5, 45, 2)},
    };
    for (const Case& c : cases) {
        for (int32_t sign : {1, -1}) {
            const std::vector<double>& edges = sign > 0 ? c.up : c.down;
            std::vector<int32_t> at = ChangePoints(c.q, sign);
            ASSERT_EQ(at.size(), edges.size()) << c.what << " sign " << sign;
            for (size_t i = 0; i < at.size(); ++i)
                EXPECT_LE(std::abs(at[i] - edges[i]), 1.0)
                    << c.what << " sign " << sign << " " << i;
        }
    }
}

TEST(HwrQuantisers, CompassPointsAndTheLeftHalf) {
    struct Case {
        int32_t dx, dy, centred32, starting32, centred8, coarse8;
    } cases[] = {
        {5, 0, 0, 0, 0, 0},     {0, 5, 8, 8, 2, 1},    {-5, 0, 16, 16, 4, 4},
        {0, -5, 24, 24, 6, 5},  {5, 5, 4, 4, 1, 1},    {-5, 5, 12, 11, 3, 3},
        {-5, -5, 20, 20, 5, 5}, {5, -5, 28, 27, 7, 7}, {0, 0, 24, 24, 6, 6},
        // Exactly on a starting sector's edge below east, r = -128 lies under "28 from -127".
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HwrQuantiseCentred32(c.dx, c.dy), c.centred32) << c.dx << "," << c.dy;
        EXPECT_EQ(HwrQuantiseStarting32(c.dx, c.dy), c.starting32) << c.dx << "," << c.dy;
        EXPECT_EQ(HwrQuantiseCentred8(c.dx, c.dy), c.centred8) << c.dx << "," << c.dy;
        EXPECT_EQ(HwrQuantiseCoarse8(c.dx, c.dy), c.coarse8) << c.dx << "," << c.dy;
    }
}

TEST(HwrLength, TheApproximateLengthIsWithinThreePercentFromFiftyUnits) {
    for (int32_t dx = -300; dx <= 300; dx += 3)
        for (int32_t dy = -300; dy <= 300; dy += 7) {
            double e = std::hypot(dx, dy);
            if (std::max(std::abs(dx), std::abs(dy)) < 50) continue;
            EXPECT_NEAR(HwrApproxLength(dx, dy), e, 0.03 * e) << dx << "," << dy;
        }
    EXPECT_EQ(HwrApproxLength(2, 1), 2); // short: the larger difference
    EXPECT_EQ(HwrApproxLength(100, 100), 141);
}

TEST(HwrGrid, ASegmentMarksTheDirectionItLeavesEachCellIn) {
    struct Case {
        const char* what;
        int32_t row, col, dx, dy, extra;
        std::vector<std::pair<int32_t, uint8_t>> cells; // cell, bits
    } cases[] = {
        {"east, end cell marked",
         5,
         2,
         3,
         0,
         1,
         {{5 * 64 + 2, 1}, {5 * 64 + 3, 1}, {5 * 64 + 4, 1}, {5 * 64 + 5, 1}}},
        {"west", 5, 5, -3, 0, 0, {{5 * 64 + 5, 16}, {5 * 64 + 4, 16}, {5 * 64 + 3, 16}}},
        {"south (down)", 1, 1, 0, 2, 0, {{1 * 64 + 1, 64}, {2 * 64 + 1, 64}}},
        {"north-east", 9, 0, 2, -2, 0, {{9 * 64 + 0, 2}, {8 * 64 + 1, 2}}},
        {"south-west", 0, 9, -2, 2, 0, {{0 * 64 + 9, 32}, {1 * 64 + 8, 32}}},
        {"nothing for a zero move", 3, 3, 0, 0, 1, {}},
    };
    for (const Case& c : cases) {
        uint8_t grid[4096] = {};
        HwrDrawSegment(grid, c.row, c.col, c.dx, c.dy, c.extra);
        uint8_t want[4096] = {};
        for (auto [cell, bits] : c.cells)
            want[cell] = bits;
        EXPECT_EQ(std::memcmp(grid, want, sizeof grid), 0) << c.what;
    }
}

TEST(HwrFeatures, AStrokeLeftToRightMarksEastInEveryCellToItsLast) {
    for (bool leftToRight : {true, false}) {
        TestState t;
        HwrSetRange(t.state, 17, 511);
        Stroke s = leftToRight ? Line(10, 50, 110, 50) : Line(110, 50, 10, 50);
        ASSERT_TRUE(HwrExtractFeatures(t.state, PenInput({s}).data()));
        int32_t marked = 0;
        for (int32_t cell = 0; cell < 4096; ++cell) {
            if (t->grid[cell] == 0) continue;
            EXPECT_EQ(t->grid[cell], leftToRight ? 1 : 16);
            ++marked;
        }
        EXPECT_EQ(marked, 64); // every column, its last cell included
    }
}

TEST(HwrFeatures, ADotLeavesTheGridEmptyAndTheVectorTheBias) {
    TestState t;
    HwrSetRange(t.state, 17, HWR_RANGE_HANZI); // in 511 the few-stroke rules decide a dot
    ASSERT_TRUE(HwrExtractFeatures(t.state, PenInput({{{40, 40}}}).data()));
    for (uint8_t v : t->raw)
        ASSERT_EQ(v, 0);
    for (int32_t j = 0; j < HWR_FEATURES; ++j)
        EXPECT_EQ(t->features[j], std::clamp(t->model->bias[j] / 256, -128, 127) + 128);
}

TEST(HwrFeatures, APenUpMoveCountsInTheZonesOnly) {
    // Two short strokes far apart: joined by the pen-up move in the zone features only.
    TestState apart;
    HwrSetRange(apart.state, 17, 511);
    ASSERT_TRUE(HwrExtractFeatures(apart.state,
                                   PenInput({Line(0, 0, 30, 0), Line(0, 100, 30, 100)}).data()));
    // The final grid holds the pen-up move: the zones were read from it, the scan lines were
    // not (they would see the move).
    uint8_t raw[HWR_RAW_FEATURES] = {};
    HwrScanFeatures(apart->model, apart->grid, raw);
    HwrZoneFeatures(apart->model, apart->grid, raw);
    EXPECT_NE(std::memcmp(raw, apart->raw, HWR_SCAN_FEATURES), 0);
    EXPECT_EQ(std::memcmp(raw + HWR_SCAN_FEATURES, apart->raw + HWR_SCAN_FEATURES,
                          HWR_RAW_FEATURES - HWR_SCAN_FEATURES),
              0);
}

TEST(HwrFeatures, ProjectionAddsProductRowsAndClampsToBytes) {
    HwrModelSpec spec = InertHwrModelSpec();
    for (int32_t q = 1; q <= 16; ++q)
        for (int32_t c = 0; c < 256; ++c)
            spec.product[q - 1][c] = int16_t(q * (c - 128));
    spec.bias[0] = 256 * 10;
    spec.bias[1] = -256 * 200;           // clamped at 0
    spec.bias[2] = 256 * 200;            // clamped at 255
    spec.projection[0 * 96 + 0] = 130;   // raw 0 -> +2 per count on value 0
    spec.projection[600 * 96 + 0] = 120; // raw 600 (second matrix) -> -8 per count
    hwr_test_support::TestModel model(spec);
    ASSERT_NE(model.model, nullptr);
    uint8_t raw[HWR_RAW_FEATURES] = {}, out[HWR_FEATURES];
    raw[0] = 3;
    raw[600] = 16;
    HwrProjectFeatures(model.model.get(), raw, out);
    // value 0: (2560 + 3 * 2 - 16 * 8) / 256 rounds towards zero: 9 -> 137
    EXPECT_EQ(out[0], 137);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 255);
    uint8_t packed[HWR_PACKED];
    HwrPackFeatures(out, packed);
    EXPECT_EQ(packed[0], 0x80);
    // value 3: (-3 * 128 - 16 * 128) / 256 = -9 -> 119
    EXPECT_EQ(out[3], 119);
    EXPECT_EQ(packed[1], 0xF7);
}

TEST(HwrStrokeRangeTest, TheRangeFollowsTheSimplifiedPointCounts) {
    struct Case {
        std::vector<int32_t> points;
        uint16_t lower, upper;
    } cases[] = {
        {{3, 3, 3, 3, 3, 3}, 5, 19},    // M = 6 is not above S + 1: lower M - 1; U = 18
        {{2, 2, 2}, 2, 8},              // S - 1; U + 1 = 7, and one more for a short input
        {{30, 30, 30, 30, 30}, 22, 86}, // M = 30 > S + 1, capped at 22; U + 1
        {{10}, 1, 9},
    };
    for (const Case& c : cases) {
        uint16_t lo, up;
        HwrStrokeRange(c.points.data(), int32_t(c.points.size()), &lo, &up);
        EXPECT_EQ(lo, c.lower) << c.points.size();
        EXPECT_EQ(up, c.upper) << c.points.size();
    }
}

TEST(HwrStrokeRangeTest, SimplificationAndTheFewStrokeRange) {
    // One stroke: 1 to 30 whatever the simplification gives.
    TestState one;
    HwrSetRange(one.state, 17, 511);
    Stroke zigzag;
    for (int16_t i = 0; i < 40; ++i)
        zigzag.emplace_back(int16_t(10 + 6 * i), int16_t(i % 2 ? 10 : 90));
    ASSERT_TRUE(HwrExtractFeatures(one.state, PenInput({zigzag}).data()));
    EXPECT_EQ(one->lowerStrokes, 1);
    EXPECT_EQ(one->upperStrokes, 30);
    // Points within 2 grid units of each other keep the first and the last.
    TestState tiny;
    HwrSetRange(tiny.state, 17, 511);
    ASSERT_TRUE(HwrExtractFeatures(tiny.state, PenInput({Line(0, 0, 120, 120),
                                                         {{60, 60}, {61, 61}, {62, 60}, {61, 62}},
                                                         Line(0, 120, 120, 0)})
                                                   .data()));
    // The polyline: stroke 0, separator, stroke 1 (two points), separator, ...
    int32_t i = 0;
    while (tiny->polyline[i][0] != -1)
        ++i;
    ++i;
    int32_t second = i;
    while (tiny->polyline[i][0] != -1)
        ++i;
    EXPECT_EQ(i - second, 2);
}

} // namespace test_hwr_features
