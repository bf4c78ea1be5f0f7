// Dashed lines and railways along polylines (measured as runs of the thin pen's pixels, which
// are exact on axis-parallel lines), the dash-style dispatch and the band pattern's lengths.
#include "gfx/gfx_pen.h"
#include "render/overlay/dashed_lines.h"
#include "render/view/style_tables.h"
#include "render/view/view_transform.h"
#include "tests/render/surface_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace test_dashed_lines {

using Runs = std::vector<std::pair<int32_t, int32_t>>;

class DashTest : public SurfaceTest {
protected:
    // A thin pen (width 1, no outline): each dash piece is a plain run of line pixels.
    void Canvas(int32_t w, int32_t h) {
        Surface(w, h);
        ctx_->pen.lineWidth = 1;
        view_ = ViewTransform{};
        view_.rowSpans = &spans_;
    }
    // Runs of `pixel` along row y (or column x when `column` is set).
    Runs RunsOf(uint16_t pixel, int32_t at, bool column = false) {
        Runs runs;
        const int32_t n = column ? h_ : w_;
        for (int32_t i = 0; i < n; ++i) {
            const bool on = (column ? S(at, i) : S(i, at)) == pixel;
            if (!on) continue;
            if (!runs.empty() && runs.back().second == i - 1)
                runs.back().second = i;
            else
                runs.push_back({i, i});
        }
        return runs;
    }
    ViewTransform view_{};
};

TEST_F(DashTest, DashesAlongAStraightLine) {
    struct Case {
        int32_t dash, gap, length;
        Runs runs; // from x = 10
    } cases[] = {
        {10, 10, 45, {{10, 20}, {30, 40}, {50, 55}}}, // 0-10, 20-30, 40-45
        {10, 10, 40, {{10, 20}, {30, 40}}},           // a dash of no length at the very end
        {10, 10, 35, {{10, 20}, {30, 40}}},           // ends inside a gap
        {20, 25, 100, {{10, 30}, {55, 75}, {100, 110}}},
    };
    for (const Case& c : cases) {
        Canvas(128, 32);
        const int32_t pts[] = {10, 16, 10 + c.length, 16};
        EXPECT_EQ(DrawDashedPolyline(SURFACE, &view_, 2, pts, c.dash, c.gap), 0);
        EXPECT_EQ(RunsOf(LINE, 16), c.runs) << c.dash << "/" << c.gap << " on " << c.length;
    }
}

// The pattern runs on across vertices: a first segment shorter than a dash carries its dash into
// the next one, a gap carries too.
TEST_F(DashTest, PatternRunsOnAcrossVertices) {
    Canvas(64, 100);
    const int32_t pts[] = {10, 40, 15, 40, 15, 80};
    EXPECT_EQ(DrawDashedPolyline(SURFACE, &view_, 3, pts, 10, 10), 0);
    EXPECT_EQ(RunsOf(LINE, 40), (Runs{{10, 15}}));
    EXPECT_EQ(RunsOf(LINE, 15, true), (Runs{{40, 45}, {55, 65}, {75, 80}}));
    // The second segment starts inside a gap: 12 pixels is a dash and 2 of the gap.
    Canvas(64, 100);
    const int32_t gapFirst[] = {10, 40, 22, 40, 22, 80};
    EXPECT_EQ(DrawDashedPolyline(SURFACE, &view_, 3, gapFirst, 10, 10), 0);
    EXPECT_EQ(RunsOf(LINE, 40), (Runs{{10, 20}}));
    EXPECT_EQ(RunsOf(LINE, 22, true), (Runs{{48, 58}, {68, 78}}));
    // Repeated points are skipped.
    Canvas(64, 32);
    const int32_t repeated[] = {10, 16, 10, 16, 55, 16};
    EXPECT_EQ(DrawDashedPolyline(SURFACE, &view_, 3, repeated, 10, 10), 0);
    EXPECT_EQ(RunsOf(LINE, 16), (Runs{{10, 20}, {30, 40}, {50, 55}}));
}

TEST_F(DashTest, RefusedArguments) {
    Canvas(64, 32);
    const int32_t pts[] = {10, 16, 55, 16};
    struct Case {
        int32_t count, dash, gap;
    } cases[] = {{1, 10, 10}, {2, 0, 10}, {2, 10, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(DrawDashedPolyline(SURFACE, &view_, c.count, pts, c.dash, c.gap), -1);
    EXPECT_EQ(Count(BG), 64 * 32);
}

// A black 6-pixel base line under 20-pixel dashes every 45 pixels in the map pen.
TEST_F(DashTest, Railway) {
    Canvas(128, 32);
    const int32_t pts[] = {10, 16, 110, 16};
    EXPECT_EQ(DrawRailwayLine(SURFACE, &view_, 2, pts, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(RunsOf(LINE, 16), (Runs{{10, 30}, {55, 75}, {100, 110}}));
    EXPECT_EQ(S(40, 16), 0x0000);
    int32_t baseRows = 0;
    for (int32_t y = 0; y < 32; ++y)
        baseRows += S(45, y) == 0x0000;
    EXPECT_EQ(baseRows, 6);
    EXPECT_EQ(g_SurfacePens[SURFACE].lineColor, 0xFFFFFFu);
    EXPECT_EQ(g_SurfacePens[SURFACE].width, 4);
    EXPECT_EQ(DrawRailwayLine(SURFACE, &view_, 1, pts, 0, 0, nullptr, nullptr), -1);
}

TEST_F(DashTest, DispatchByStyleWord) {
    const int32_t pts[] = {10, 16, 55, 16};
    struct Case {
        int16_t word;
        int32_t result;
        Runs runs;
        bool base; // the railway's black line
    } cases[] = {
        {0, 0, {}, false},
        {1, 0, {{10, 20}, {30, 40}, {50, 55}}, false},
        {20, 0, {{10, 30}}, true},
        {7, 0, {}, false},
    };
    for (const Case& c : cases) {
        Canvas(64, 32);
        const LineStyle style{0, 1, c.word, 0};
        EXPECT_EQ(DrawLineByDashStyle(SURFACE, &view_, 2, pts, &style, 0), c.result) << c.word;
        EXPECT_EQ(RunsOf(LINE, 16), c.runs) << c.word;
        EXPECT_EQ(S(40, 16) == 0x0000, c.base) << c.word;
    }
    Canvas(64, 32);
    const LineStyle dashed{0, 1, 1, 0};
    EXPECT_EQ(DrawLineByDashStyle(SURFACE, &view_, 1, pts, &dashed, 0), -1);
    EXPECT_EQ(DrawLineByDashStyle(SURFACE, &view_, 2, pts, nullptr, 0), -1);
    EXPECT_EQ(Count(BG), 64 * 32);
}

TEST_F(DashTest, BandPattern) {
    Surface(16, 16);
    PenState& pen = ctx_->pen;
    pen.lineColour = LINE;
    pen.outlineColour = EDGE;
    pen.backgroundColour = 0x1234EF7C;
    DashPattern railway{}, band{};
    BuildBandPattern(&pen, 20, &railway);
    EXPECT_EQ(railway.kind, 0u);
    EXPECT_EQ(railway.elementCount, 5);
    EXPECT_EQ(railway.phases[0].outlineColour, EDGE);
    EXPECT_EQ(railway.phases[0].lineColour, LINE);
    EXPECT_EQ(railway.phases[0].length, 25);
    EXPECT_EQ(railway.phases[1].lineColour, EDGE);
    EXPECT_EQ(railway.phases[1].length, 25);
    BuildBandPattern(&pen, 1, &band);
    EXPECT_EQ(band.kind, 2u);
    EXPECT_EQ(band.elementCount, 3);
    EXPECT_EQ(band.phases[0].length, 9);
    EXPECT_EQ(band.phases[1].outlineColour, 0xEF7C); // the background's low half
    EXPECT_EQ(band.phases[1].length, 3);

    struct Case {
        uint32_t kind;
        int32_t x1, y1, width;
        uint16_t first, second, third; // phase 0, 1 and 2 lengths
    } cases[] = {
        {0, 50, 0, 6, 60, 60, 0},  {2, 0, 50, 6, 60, 6, 0},
        {2, 50, 50, 6, 40, 4, 0},                          // 45 degrees: 6 x 724 / 1024, rounded
        {2, 50, 18, 10, 90, 9, 0},                         // 19 degrees: cosine 968
        {2, 18, 50, 10, 90, 9, 0},                         // the same, steep: sine
        {2, 50, 50, 2, 10, 1, 0},                          // 2 or less: 1 on slants
        {1, 50, 0, 4, 40, 3, 4},   {7, 50, 0, 4, 9, 3, 0}, // unknown kind: unchanged
    };
    for (const Case& c : cases) {
        DashPattern p = band;
        p.kind = c.kind;
        SetBandPatternWidths(ctx_, 0, 0, c.x1, c.y1, c.width, &p);
        EXPECT_EQ(p.phases[0].length, c.first) << c.kind << " " << c.x1 << "," << c.y1;
        EXPECT_EQ(p.phases[1].length, c.second) << c.kind << " " << c.x1 << "," << c.y1;
        EXPECT_EQ(p.phases[2].length, c.third) << c.kind << " " << c.x1 << "," << c.y1;
    }
}

TEST(LineHelpers, ShiftsAndSort) {
    struct Case {
        int32_t x, y, swX, swY, neX, neY;
    } cases[] = {
        {0, 0, -333700, -237300, 333700, 237300},
        {INT32_MIN + 5, INT32_MAX - 5, INT32_MIN, INT32_MAX - 237305, INT32_MIN + 333705,
         INT32_MAX},
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        ShiftPointSouthWest(c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.swX);
        EXPECT_EQ(y, c.swY);
        ShiftPointNorthEast(c.x, c.y, &x, &y);
        EXPECT_EQ(x, c.neX);
        EXPECT_EQ(y, c.neY);
    }
    int32_t only = 7;
    ShiftPointNorthEast(1, 1, nullptr, &only);
    EXPECT_EQ(only, 237301);
    int32_t records[][2] = {{3, 30}, {1, 10}, {2, 20}};
    QuickSortRecords(records, 3, int32_t(sizeof records[0]), [](const void* a, const void* b) {
        return *static_cast<const int32_t*>(a) - *static_cast<const int32_t*>(b);
    });
    EXPECT_EQ(records[0][1], 10);
    EXPECT_EQ(records[2][1], 30);
}

} // namespace test_dashed_lines
