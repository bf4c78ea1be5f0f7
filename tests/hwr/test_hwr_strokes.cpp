// Stroke records and direction runs: the 64-direction code against the tangents it stands for,
// blends and smoothing, runs of drawn strokes in the frame, and the caps and clearing that keep
// any input safe.
#include "tests/hwr/hwr_test_models.h"

#include <gtest/gtest.h>

#include <cmath>

namespace test_hwr_strokes {
using hwr_test_support::Line;
using hwr_test_support::PenInput;
using hwr_test_support::Stroke;
using hwr_test_support::TestState;

using FrameStroke = std::vector<std::pair<int32_t, int32_t>>;

// Describes strokes given straight in the 80 x 120 frame.
void DescribeFrame(HandwritingState* s, const std::vector<FrameStroke>& strokes) {
    // n counts points and separators alike. The stroke (10, 50) to (50, 50) fills three entries,
    // the third being (-1, 0), so pointCount becomes 3. There must be at least one stroke, because
    // the end mark is written at n - 1, and coordinates must fit int8_t, which the 80 x 120
    // frame's do.
    int32_t n = 0;
    for (const FrameStroke& st : strokes) {
        for (auto [x, y] : st) {
            s->framePoints[n][0] = int8_t(x);
            s->framePoints[n][1] = int8_t(y);
            ++n;
        }
        s->framePoints[n][0] = -1;
        s->framePoints[n][1] = -1;
        ++n;
    }
    s->framePoints[n - 1][1] = 0; // the last separator is the end mark
    s->pointCount = n;
    s->shape.strokeCount = int16_t(strokes.size());
    // The points are put straight into the frame without HwrNormalise, so the flag and the stroke
    // count have to be set by hand before the describing step.
    s->framePointsValid = true;
    HwrDescribeStrokes(s);
}

// Runs of a stroke as "sector:length" words.
std::string Runs(const HandwritingState* s, int32_t stroke) {
    // HwrStrokeRuns fills both arrays for one stroke. Each sector comes as a single set bit, and
    // counting the trailing zeros gives the index into names: bit 6 reads "S". A zero there would
    // have no defined index.
    uint8_t bits[HWR_STROKE_RUNS];
    uint16_t lengths[HWR_STROKE_RUNS];
    int32_t n = HwrStrokeRuns(s, stroke, bits, lengths);
    static const char* names[] = {"E", "NE", "N", "NW", "W", "SW", "S", "SE"};
    std::string out;
    for (int32_t i = 0; i < n; ++i)
        out += std::string(out.empty() ? "" : " ") + names[__builtin_ctz(bits[i])] + ":" +
               std::to_string(lengths[i]);
    return out;
}

TEST(HwrDirection64, CodesFollowTheTangentsOfTheirSectors) {
    // Code c covers the angles (5.625 c - 2.8125, 5.625 c + 2.8125) degrees; r = 150 dy / dx
    // is compared with 150 tan of those edges, so each code may be off by one unit of r.
    const double pi = std::acos(-1.0);
    for (int32_t dx = -200; dx <= 200; ++dx) {
        // A zero dx would divide by zero in r below. The upright directions, and the flat ones
        // with dy zero, are checked in the table after the loops.
        if (dx == 0) continue;
        for (int32_t dy = -200; dy <= 200; ++dy) {
            if (dy == 0) continue;
            int32_t code = HwrDirection64(dx, dy);
            // Fold onto the right half, where the code is the angle's.
            int32_t c = dx > 0 ? code : (code > 32 ? code - 32 : code + 32);
            int32_t ax = std::abs(dx), ay = dx > 0 ? dy : -dy;
            int32_t r = 150 * ay / ax;
            double signedC = c > 32 ? c - 64 : c;
            double low = std::tan((signedC * 5.625 - 2.8125) * pi / 180) * 150;
            double high = std::tan((signedC * 5.625 + 2.8125) * pi / 180) * 150;
            // Code 16 is centred on 90 degrees, so its upper edge lies at 92.8, where the tangent
            // has jumped to a negative value. The bound is opened instead, and likewise the lower
            // one at -90.
            if (signedC == 16) high = 1e9;
            if (signedC == -16) low = -1e9;
            // An assertion that ends the test at the first miss keeps one wrong edge from printing
            // a message for thousands of the 160,000 pairs.
            ASSERT_TRUE(r >= low - 1 && r <= high + 1)
                << dx << "," << dy << " code " << code << " r " << r << " [" << low << ", " << high
                << "]";
        }
    }
    // Positive dy points up here, so callers negate the frame's downward y. No movement at all
    // gives 48, straight down, which is why a dot's run below reads "S:2".
    struct Row {
        int32_t dx, dy, code;
    } rows[] = {{0, 0, 48},  {0, 5, 16},   {0, -5, 48}, {5, 0, 0},     {-5, 0, 32},    {5, 5, 8},
                {-5, 5, 24}, {-5, -5, 40}, {5, -5, 56}, {30000, 1, 0}, {-1, 30000, 16}};
    for (const Row& r : rows)
        EXPECT_EQ(HwrDirection64(r.dx, r.dy), r.code) << r.dx << "," << r.dy;
}

TEST(HwrDirection64, DistanceBlendAndSectors) {
    // Codes lie on a circle of 64, so the distance is the shorter way round: 10 to 50 is 40 one
    // way and 24 the other. It cannot exceed 32.
    struct Distance {
        int32_t a, b, d;
    } distances[] = {{0, 63, 1}, {10, 50, 24}, {0, 32, 32}, {16, 48, 32}, {5, 5, 0}};
    for (const Distance& r : distances)
        EXPECT_EQ(HwrAngularDistance(r.a, r.b), r.d) << r.a << " " << r.b;
    // A blend moves from d1 towards d2 the short way by w2 / (w1 + w2). From 62 to 2 is 4 steps,
    // three quarters of that is 3, and 65 wraps to 1. A zero weight gives the other direction
    // back, and the exact opposites 0 and 32 settle on 16.
    struct Blend {
        int32_t d1, w1, d2, w2, want;
    } blends[] = {
        {0, 0, 20, 5, 20},  {0, 5, 20, 0, 0},  {0, 5, 16, 5, 8}, {16, 5, 0, 5, 8},
        {60, 5, 4, 5, 0},   {4, 5, 60, 5, 0},  {62, 1, 2, 3, 1}, {48, 5, 0, 5, 56},
        {10, 1, 50, 1, 62}, {0, 4, 32, 4, 16},
    };
    for (const Blend& r : blends)
        EXPECT_EQ(HwrBlendDirection(r.d1, r.w1, r.d2, r.w2), r.want)
            << r.d1 << "/" << r.w1 << " " << r.d2 << "/" << r.w2;
    // Sector edges: east 61..3, north-east 4..12, north 13..19, ... south-east 52..60.
    int32_t edges[][2] = {{61, 0}, {3, 0},  {4, 1},  {12, 1}, {13, 2}, {19, 2}, {20, 3}, {28, 3},
                          {29, 4}, {35, 4}, {36, 5}, {44, 5}, {45, 6}, {51, 6}, {52, 7}, {60, 7}};
    for (auto [code, sector] : edges)
        EXPECT_EQ(HwrDirectionSector(code), sector) << code;
}

TEST(HwrDirection64, Smoothing) {
    struct Row {
        std::vector<uint8_t> in, out;
    } rows[] = {
        {{48, 53, 48}, {48, 48, 48}},       // a one-step wobble goes
        {{48, 48, 0, 0}, {48, 48, 0, 0}},   // a corner stays
        {{0, 4, 8, 12}, {0, 4, 8, 12}},     // a steady turn stays
        {{0, 20, 22, 40}, {0, 21, 21, 40}}, // an outlier leans to its nearer side
        {{10, 10}, {10, 10}},               // ends never change
    };
    for (Row& r : rows) {
        // Smoothing works in place, so it gets a copy, and r.in[1] still names the failing row.
        std::vector<uint8_t> d = r.in;
        HwrSmoothDirections(d.data(), int32_t(d.size()));
        EXPECT_EQ(d, r.out) << int(r.in[1]);
    }
}

TEST(HwrStrokeRuns, RunsOfDrawnStrokes) {
    // Lengths count steps of 5 frame units, so 40 units give 8 and 90 give 18. The 3-unit segment
    // and the dot both still get a run of 2.
    struct Row {
        const char* name;
        std::vector<FrameStroke> strokes;
        std::vector<std::string> runs;
    } rows[] = {
        {"40 units east in one segment", {{{10, 50}, {50, 50}}}, {"E:8"}},
        {"40 units east point by point",
         {{{10, 50},
           {15, 50},
           {20, 50},
           {25, 50},
           {30, 50},
           {35, 50},
           {40, 50},
           {45, 50},
           {50, 50}}},
         {"E:8"}},
        {"a segment shorter than 5", {{{10, 50}, {13, 50}}}, {"E:2"}},
        {"a dot", {{{10, 50}}}, {"S:2"}},
        {"an L", {{{10, 10}, {10, 100}, {70, 100}}}, {"S:18 E:12"}},
        {"an L with a south-east wobble",
         {{{10, 10}, {10, 50}, {13, 54}, {13, 100}, {70, 100}}},
         {"S:18 E:12"}},
        {"two strokes", {{{10, 10}, {70, 10}}, {{40, 10}, {40, 110}}}, {"E:12", "S:20"}},
    };
    for (Row& r : rows) {
        TestState t;
        DescribeFrame(t.state, r.strokes);
        // The count is asserted first, so that the loop never asks for the runs of a stroke
        // without a record.
        ASSERT_EQ(t->strokeRecordCount, int16_t(r.runs.size())) << r.name;
        for (size_t k = 0; k < r.runs.size(); ++k)
            EXPECT_EQ(Runs(t.state, int32_t(k)), r.runs[k]) << r.name << " stroke " << k;
    }
}

TEST(HwrStrokeRuns, RecordOfAStroke) {
    TestState t;
    // A hook: down, then back up and left; the second stroke starts to the right.
    DescribeFrame(t.state, {{{20, 10}, {20, 90}, {10, 80}}, {{60, 30}, {70, 30}}});
    const HwrStrokeRecord& a = t->strokeRecords[0];
    EXPECT_EQ((std::vector<int>{a.minX, a.maxX, a.minY, a.maxY}),
              (std::vector<int>{10, 20, 10, 90}));
    // These are totals along the path, not the box: 80 down and then 10 up, though the stroke ends
    // only 70 below its start.
    EXPECT_EQ((std::vector<int>{a.left, a.right, a.up, a.down}), (std::vector<int>{10, 0, 10, 80}));
    // Pen-up moves run from the previous stroke's end to this one's start, with y negated: (0, 0)
    // to (20, 10) is 20 right and 10 down, hence -10.
    EXPECT_EQ(a.penUpDirection, HwrDirection64(20, -10)); // from (0, 0)
    EXPECT_EQ(a.penUpLength, HwrApproxLength(20, 10));
    EXPECT_EQ(a.chordDirection, HwrDirection64(-10, -70));
    EXPECT_EQ(a.pathLength, 80 + HwrApproxLength(10, 10));
    EXPECT_EQ((std::vector<int>{a.firstX, a.firstY, a.lastX, a.lastY}),
              (std::vector<int>{20, 10, 10, 80}));
    const HwrStrokeRecord& b = t->strokeRecords[1];
    EXPECT_EQ(b.penUpDirection, HwrDirection64(50, 50)); // from the hook's end
    EXPECT_EQ(b.chordDirection, 0);
    EXPECT_EQ(b.chordLength, 10);
}

TEST(HwrStrokeRuns, RebuiltOrClearedForEveryInput) {
    TestState t;
    auto seven =
        PenInput({Line(0, 0, 60, 0), Line(0, 10, 60, 10), Line(0, 20, 60, 20), Line(0, 30, 60, 30),
                  Line(0, 40, 60, 40), Line(0, 50, 60, 50), Line(0, 60, 60, 60)});
    auto ell = PenInput({Stroke{{10, 10}, {10, 80}, {60, 80}}});
    // One state serves all rows, and each row expecting no records follows one that left a record,
    // so leftovers would show. Seven strokes get none, nor does the range 0x100 alone.
    struct Row {
        const std::vector<int16_t>* input;
        uint16_t range;
        int16_t records;
    } rows[] = {
        {&ell, 511, 1}, {&seven, 511, 0}, {&ell, 511, 1}, {&ell, 0x100, 0}, {&ell, 0x80, 1},
    };
    for (const Row& r : rows) {
        HwrRecognize(t.state, r.range, 17, r.input->data());
        EXPECT_EQ(t->strokeRecordCount, r.records) << r.range;
        if (r.records == 0)
            EXPECT_EQ(t->runCount, 0);
        else
            EXPECT_EQ(Runs(t.state, 0).substr(0, 2), "S:");
    }
}

TEST(HwrStrokeRuns, CapsHoldForLongScribbles) {
    TestState t;
    // 999 points of back-and-forth in one stroke, then six such strokes.
    Stroke scribble;
    for (int32_t i = 0; i < 999; ++i)
        scribble.emplace_back(int16_t(i % 2 ? 200 : 0), int16_t(i / 4));
    // Nothing is checked here beyond the call returning; the same state then goes on to the six
    // strokes.
    HwrRecognize(t.state, 511, 17, PenInput({scribble}).data());
    Stroke zig;
    for (int32_t i = 0; i < 160; ++i)
        zig.emplace_back(int16_t((i % 3) * 40), int16_t((i % 2) * 40 + i));
    // Six strokes still get records, where the seven in the test above get none. With 160 points
    // each, they make 960 points.
    std::vector<Stroke> six(6, zig);
    auto input = PenInput(six);
    HwrCopyPoints(t.state, input.data());
    // HwrNormalise can add few-stroke candidates to the list, so the count left by the earlier
    // recognition is reset before it runs.
    t->candidateCount = 0;
    HwrSetRange(t.state, 17, 511);
    ASSERT_TRUE(HwrNormalise(t.state));
    EXPECT_EQ(t->strokeRecordCount, 6);
    EXPECT_LE(t->runCount, HWR_MAX_DIRECTION_RUNS);
    EXPECT_EQ(t->runCount, HWR_MAX_DIRECTION_RUNS); // six strokes of turns fill the runs
    // The buffers hold exactly the per-stroke cap, so a longer answer would write past their ends.
    uint8_t bits[HWR_STROKE_RUNS];
    uint16_t lengths[HWR_STROKE_RUNS];
    for (int32_t k = 0; k < 6; ++k)
        EXPECT_LE(HwrStrokeRuns(t.state, k, bits, lengths), HWR_STROKE_RUNS);
    // Equality shows that the first stroke really reaches the cap, so the bound checked in the
    // loop is put to the test.
    EXPECT_EQ(HwrStrokeRuns(t.state, 0, bits, lengths), HWR_STROKE_RUNS);
}

} // namespace test_hwr_strokes
