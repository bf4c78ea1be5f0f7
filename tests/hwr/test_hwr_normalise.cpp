// Measuring and normalising: the writing box per screen width, size and shape classes, the maps
// onto the 64 grid and their edge cases, and inputs at the ends of the i16 range.
#include "tests/hwr/hwr_test_models.h"

#include <gtest/gtest.h>

namespace test_hwr_normalise {
using hwr_test_support::Line;
using hwr_test_support::PenInput;
using hwr_test_support::Stroke;
using hwr_test_support::TestState;

// Chinese only: no few-stroke rule decides a dot or a tick, so the maps are always drawn.
bool Normalise(HandwritingState* s, const std::vector<int16_t>& points) {
    // The range goes in before the copy and the normalising, and && means that HwrNormalise runs
    // only on points that HwrCopyPoints took. A false result can therefore come from either step.
    HwrSetRange(s, 17, HWR_RANGE_HANZI);
    // A candidate left from earlier work could make HwrNormalise return false for a small mark, as
    // ASmallMarkTheRulesDecidedSkipsTheTemplates shows, so the count starts at 0.
    s->candidateCount = 0;
    return HwrCopyPoints(s, points.data()) && HwrNormalise(s);
}

// The grid points of the input, separators left out.
std::vector<std::pair<int32_t, int32_t>> GridPoints(const HandwritingState* s) {
    std::vector<std::pair<int32_t, int32_t>> out;
    // The entry (255, 0) ends the list, while 255 with another second value only parts two strokes
    // and is skipped. The end test has to come first, since both kinds have 255 in the first
    // place.
    for (int32_t i = 0; i < s->pointCount; ++i) {
        if (s->gridPoints[i][0] == 255 && s->gridPoints[i][1] == 0) break;
        if (s->gridPoints[i][0] != 255) out.emplace_back(s->gridPoints[i][0], s->gridPoints[i][1]);
    }
    return out;
}

TEST(HwrBox, GeometryFollowsTheScreenWidth) {
    // The widths sit on both sides of each step: 320/321, 640/641 and 800/801. The other columns
    // follow from b with fractions cut off: for b 88, h is 88 * 12 / 10 = 105, w3 is 88 * 3 / 10 =
    // 26, wRest is 88 - 26 = 62 and b12 is 88 * 12 / 100 = 10.
    struct Row {
        int32_t width;
        int16_t a, b, h, w3, h3, w2, h2, wRest, hRest, b25, b6, b12, b15, b5, b3, b2;
    } rows[] = {
        {320, 40, 50, 60, 15, 18, 25, 30, 35, 42, 2, 3, 6, 7, 10, 15, 25},
        {321, 60, 70, 84, 21, 25, 35, 42, 49, 59, 2, 4, 8, 10, 14, 21, 35},
        {480, 60, 70, 84, 21, 25, 35, 42, 49, 59, 2, 4, 8, 10, 14, 21, 35},
        {640, 60, 70, 84, 21, 25, 35, 42, 49, 59, 2, 4, 8, 10, 14, 21, 35},
        {641, 75, 88, 105, 26, 31, 44, 52, 62, 74, 3, 5, 10, 13, 17, 26, 44},
        {800, 75, 88, 105, 26, 31, 44, 52, 62, 74, 3, 5, 10, 13, 17, 26, 44},
        {801, 90, 110, 132, 33, 39, 55, 66, 77, 93, 4, 6, 13, 16, 22, 33, 55},
    };
    for (const Row& r : rows) {
        TestState t;
        HwrSetBoxGeometry(t.state, r.width);
        const HwrBoxGeometry& g = t->box;
        EXPECT_EQ(g.a, r.a) << r.width;
        EXPECT_EQ(g.b, r.b) << r.width;
        EXPECT_EQ(g.width, r.b) << r.width;
        // Both arrays must keep the same order, since a failure prints only the width and the
        // position: 0 is the height, 5 is widthRest, 13 is b2.
        int16_t got[] = {g.height,    g.width3,     g.height3, g.halfWidth, g.halfHeight,
                         g.widthRest, g.heightRest, g.b25,     g.b6,        g.b12,
                         g.b15,       g.b5,         g.b3,      g.b2};
        int16_t want[] = {r.h,   r.w3, r.h3,  r.w2,  r.h2, r.wRest, r.hRest,
                          r.b25, r.b6, r.b12, r.b15, r.b5, r.b3,    r.b2};
        for (size_t i = 0; i < std::size(got); ++i)
            EXPECT_EQ(got[i], want[i]) << r.width << " " << i;
    }
}

TEST(HwrBox, SizeAndShapeClasses) {
    // B = 88: W 88, H 105; 3W/10 26, 3H/10 31; W/2 44, H/2 52; W - 3W/10 62, H - 3H/10 74.
    struct Case {
        // One side is enough to raise the size class: 44 reaches W/2 and gives 1 although 51 is
        // below H/2, and 63 passes 62 and gives 2. Half counts as reached, but the upper bound
        // must be exceeded. For the shape, 1 means both sides are below three tenths, 2 only the
        // width, 3 only the height and 0 neither, so 100 x 10 gives 3.
        int16_t w, h;
        int16_t size, shape;
    } cases[] = {
        {43, 51, 0, 0}, {44, 51, 1, 0}, {62, 74, 1, 0}, {63, 74, 2, 0},
        {25, 30, 0, 1}, {26, 30, 0, 3}, {25, 31, 0, 2}, {100, 10, 2, 3},
    };
    for (const Case& c : cases) {
        TestState t;
        HwrSetBoxGeometry(t.state, 800);
        ASSERT_TRUE(Normalise(t.state, PenInput({Line(100, 100, 100 + c.w, 100 + c.h)})));
        EXPECT_EQ(t->shape.sizeClass, c.size) << c.w << "x" << c.h;
        EXPECT_EQ(t->shape.shapeClass, c.shape) << c.w << "x" << c.h;
    }
}

TEST(HwrMaps, AFlatLineKeepsItsAspectWithinTheCappedMargin) {
    TestState t;
    // 100 x 2: m = (100 - 6) * 32 / 100 = 30, capped to 25: y within 25..38.
    ASSERT_TRUE(Normalise(t.state, PenInput({{{10, 50}, {40, 51}, {70, 52}, {110, 50}}})));
    // A margin of 25 at both ends leaves 63 - 2 * 25 = 13 steps for y, hence the upper bound 25 +
    // 13 = 38.
    for (auto [x, y] : GridPoints(t.state)) {
        EXPECT_GE(y, 25);
        EXPECT_LE(y, 38);
    }
    // The long side still fills the whole grid: x 10 maps to 0 and x 110 to 63.
    EXPECT_EQ(GridPoints(t.state).front().first, 0);
    EXPECT_EQ(GridPoints(t.state).back().first, 63);
}

TEST(HwrMaps, AWideCharacterIsShiftedBeforeTheTablesAreFilled) {
    TestState t;
    // 600 wide: shifted right by 2, so pixels 0..3 from the left edge share a table entry
    // (steps below 256 pixels, which would count as jumps).
    ASSERT_TRUE(Normalise(t.state, PenInput({{{0, 0}, {3, 100}, {200, 120}, {400, 150}, {600, 200}},
                                             {{4, 0}, {7, 200}}})));
    auto g = GridPoints(t.state);
    // Five points and two points, the separator being left out by GridPoints, so the second stroke
    // starts at g[5]. The check is an ASSERT because the lines below index up to g[6].
    ASSERT_EQ(g.size(), 7u);
    // After the shift, pixels 0 and 3 both become 0, and in the second stroke 4 and 7 both become
    // 1.
    EXPECT_EQ(g[0].first, g[1].first);
    EXPECT_EQ(g[5].first, g[6].first);
    EXPECT_EQ(g[4].first, 63);
}

TEST(HwrMaps, TheSameCharacterLeftAndRightMapsToTheSameGridPoints) {
    std::vector<Stroke> left = {Line(10, 20, 60, 20), Line(35, 5, 35, 90), Line(15, 60, 55, 80)};
    std::vector<Stroke> right = left;
    // Only x moves, so 10..60 becomes 260..310. Equal grid points then show that the maps depend
    // on the distance from the left edge and not on the place on the screen.
    for (Stroke& s : right)
        for (auto& p : s)
            p.first = int16_t(p.first + 250);
    TestState a, b;
    ASSERT_TRUE(Normalise(a.state, PenInput(left)));
    ASSERT_TRUE(Normalise(b.state, PenInput(right)));
    EXPECT_EQ(GridPoints(a.state), GridPoints(b.state));
}

TEST(HwrMaps, SinglePointsSplitAtTheBoxCentreAndFillTheTablesWhole) {
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;
    } cases[] = {
        {"a dot", {{{40, 40}}}},
        {"three dots", {{{10, 10}}, {{90, 30}}, {{50, 70}}}},
        {"a dot far from two more", {{{0, 0}}, {{200, 10}}, {{210, 12}}}},
    };
    for (const Case& c : cases) {
        TestState t;
        // The fill must come after the state's set-up and before Normalise. An entry the maps skip
        // then reads as 170, which the bound of 63 below catches, where a zero would pass
        // unnoticed.
        std::memset(t->mapX, 0xAA, sizeof t->mapX);
        std::memset(t->mapY, 0xAA, sizeof t->mapY);
        ASSERT_TRUE(Normalise(t.state, PenInput(c.strokes))) << c.what;
        // A stroke of one point has no segment, so the length is 0 and cannot serve as a weight
        // for the centroid. The box centre stands in for it: for the three dots, 10 + 80 / 2 = 50.
        EXPECT_EQ(t->shape.totalLength, 0) << c.what;
        EXPECT_EQ(t->shape.centroidX, t->shape.minX + t->shape.width / 2) << c.what;
        for (auto [x, y] : GridPoints(t.state)) {
            EXPECT_LE(x, 63) << c.what; // never an unwritten table entry (0xAA)
            EXPECT_LE(y, 63) << c.what;
        }
    }
}

TEST(HwrMaps, AnyI16InputStaysInsideTheGrid) {
    // The first case spans 32767 - (-32768) = 65535 pixels, which does not fit in an i16, so
    // extents and sums have to be worked out in a wider type.
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;
    } cases[] = {
        {"both ends of the range", {{{-32768, -32768}, {32767, 32767}}, {{-32768, 32767}}}},
        {"negative coordinates", {{{-300, -20}, {-250, -10}, {-200, -40}}, {{-5, -7}, {-3, -2}}}},
        {"a jump of 256 or more drops the far point", {{{10, 10}, {20, 12}, {400, 12}, {30, 14}}}},
        {"far points in many strokes",
         {{{-30000, 5}}, {{30000, 5}}, {{0, -30000}}, {{0, 30000}}, {{-1, 7}}}},
    };
    for (const Case& c : cases) {
        TestState t;
        ASSERT_TRUE(Normalise(t.state, PenInput(c.strokes))) << c.what;
        for (auto [x, y] : GridPoints(t.state)) {
            EXPECT_LE(x, 63) << c.what;
            EXPECT_LE(y, 63) << c.what;
        }
        EXPECT_GE(t->shape.centroidX, t->shape.minX) << c.what;
        EXPECT_LE(t->shape.centroidX, t->shape.maxX) << c.what;
        // Nothing is compared here: the call only has to get through the grid points that these
        // inputs leave behind.
        HwrComputeFeatures(t.state); // and the features run on them
    }
    TestState jump;
    ASSERT_TRUE(Normalise(jump.state, PenInput({{{10, 10}, {20, 12}, {400, 12}, {30, 14}}})));
    // From (20, 12) to (400, 12) is 380 pixels, so the far point is replaced by (20, 12), and 30
    // from the last point is the largest x left.
    EXPECT_EQ(jump->shape.maxX, 30); // the far point took its neighbour's place
}

TEST(HwrMaps, TheFrameOfShortInputsSpansItsEightyByOneTwenty) {
    TestState t;
    ASSERT_TRUE(Normalise(t.state, PenInput({Line(0, 0, 100, 0), Line(50, 0, 50, 150)})));
    ASSERT_TRUE(t->framePointsValid);
    int32_t maxX = 0, maxY = 0;
    // Frame points use their own marks: (-1, 0) ends the list, and other negative x values are
    // skipped by the test inside. The comma joins the two updates into one statement, so both
    // depend on that test.
    for (int32_t i = 0;
         i < t->pointCount && !(t->framePoints[i][0] == -1 && t->framePoints[i][1] == 0); ++i)
        if (t->framePoints[i][0] >= 0)
            maxX = std::max<int32_t>(maxX, t->framePoints[i][0]),
            maxY = std::max<int32_t>(maxY, t->framePoints[i][1]);
    // The input is 100 by 150, so both axes shrink by the same 4/5: 100 becomes 80 and 150 becomes
    // 120.
    EXPECT_EQ(maxX, 80);
    EXPECT_EQ(maxY, 120);
    TestState seven;
    // Two strokes get a frame and seven do not, so code that reads framePoints has to look at
    // framePointsValid first.
    std::vector<Stroke> many(7, Line(0, 0, 30, 30));
    ASSERT_TRUE(Normalise(seven.state, PenInput(many)));
    EXPECT_FALSE(seven->framePointsValid);
}

// A small mark the few-stroke rules decided (here a candidate put in by hand) skips the
// template stage; the same mark without a candidate, or a larger one, goes on.
TEST(HwrMaps, ASmallMarkTheRulesDecidedSkipsTheTemplates) {
    // A candidate alone is not enough to stop: the tick of 3 by 4 pixels stops, the stroke of 20
    // pixels goes on, and so do three dots although they lie within 4 pixels.
    struct Case {
        const char* what;
        std::vector<Stroke> strokes;
        int16_t candidates;
        bool goesOn;
    } cases[] = {
        {"a dot with a candidate", {{{40, 40}}}, 1, false},
        {"a dot without", {{{40, 40}}}, 0, true},
        {"a short tick with a candidate", {{{40, 40}, {43, 44}}}, 1, false},
        {"a longer stroke with a candidate", {Line(40, 40, 60, 40)}, 1, true},
        {"three dots with a candidate", {{{40, 40}}, {{42, 40}}, {{44, 40}}}, 1, true},
    };
    for (const Case& c : cases) {
        TestState t;
        // The steps are written out here because the Normalise helper above would set the
        // candidate count back to 0.
        HwrSetRange(t.state, 17, HWR_RANGE_HANZI); // no rule adds a candidate of its own
        std::vector<int16_t> in = PenInput(c.strokes);
        ASSERT_TRUE(HwrCopyPoints(t.state, in.data()));
        // Only the count is set, after the copy and just before the call that reads it; no code is
        // stored with it.
        t->candidateCount = c.candidates;
        EXPECT_EQ(HwrNormalise(t.state), c.goesOn) << c.what;
    }
}

} // namespace test_hwr_normalise
