// Positioning maths: the angle conventions, azimuths, the regression heading, the projection
// on a segment (against a plain dot-product projection), rounding, the lock wrappers and logs.
#include "core/messages.h"
#include "core/navcontext.h"
#include "locate/engine/pos_math.h"
#include "port/win_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

namespace test_pos_math {

// The two headings are taken as undirected lines. The difference is wrapped into a half turn
// either way, and a size above 90 is folded to 180 minus itself while the sign stays: 0 against 91
// gives -91, hence -89, and 0 against 269 wraps to 91, hence 89.
TEST(PosMath, HeadingDifferenceIsTheAngleBetweenLines) {
    const struct {
        int32_t a, b, d;
    } cases[] = {
        {10, 350, 20}, {0, 90, -90},   {0, 91, -89},
        {0, 269, 89},  {170, 0, 10}, // opposite directions lie on one line
        {100, 0, 80},  {-100, 0, -80}, {-170, 0, -10},
        {45, 45, 0},   {0, 180, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HeadingDifference(c.a, c.b), c.d) << c.a << " " << c.b;
        double r = LineAngleDifference(c.a / POS_RAD_TO_DEG, c.b / POS_RAD_TO_DEG);
        EXPECT_NEAR(r * POS_RAD_TO_DEG, c.d, 1e-6) << c.a << " " << c.b;
    }
}

// Here headings are directions, so opposite ones are 180 apart where HeadingDifference gives 0.
// The result is the shorter way round: 90 against 271 is 181 one way and 179 the other.
TEST(PosMath, HeadingAbsDiff) {
    EXPECT_EQ(HeadingAbsDiff(10, 350), 20);
    EXPECT_EQ(HeadingAbsDiff(350, 10), 20);
    EXPECT_EQ(HeadingAbsDiff(0, 180), 180);
    EXPECT_EQ(HeadingAbsDiff(90, 271), 179);
}

// Azimuths are radians counterclockwise from the positive x axis, from 0 up to a full turn; a zero
// vector reads 0.
TEST(PosMath, Azimuths) {
    const struct {
        int32_t dx, dy;
        double az;
    } cases[] = {
        {0, 0, 0},
        {-5, 0, POS_PI},
        {0, -3, POS_THREE_HALF_PI},
        {0, 7, POS_HALF_PI},
        {3, 3, POS_PI / 4},
        {-3, 3, 3 * POS_PI / 4},
        {-3, -3, 5 * POS_PI / 4},
        {3, -3, 7 * POS_PI / 4},
        {9, 0, 0},
    };
    for (const auto& c : cases) {
        // The second call gets the y size with a minus sign, so using that sign would show: for
        // (3, 3) it receives -3 and 3 and must still give an eighth of a turn.
        EXPECT_NEAR(AzimuthFromDelta(c.dx, c.dy), c.az, 1e-9) << c.dx << "," << c.dy;
        // Only the signs of the direction matter, and the magnitudes of the components.
        EXPECT_NEAR(AzimuthFromComponents(-std::abs(c.dy), std::abs(c.dx), c.dx, c.dy), c.az, 1e-9)
            << c.dx << "," << c.dy;
    }
    // A zero x on the left half with no y reads west.
    EXPECT_NEAR(AzimuthFromComponents(0, 0, -1, 0), POS_PI, 1e-12);
}

TEST(PosMath, RegressionHeading) {
    // Two points: the heading of their chord.
    const int32_t chords[][2] = {{10, 10}, {0, 10}, {-7, 3}, {5, -12}, {-4, -4}};
    // The first point is the origin and adds nothing to the sums, so they are just the products of
    // the second point. The chord (0, 10) has no finite slope. The heading is cut to whole
    // degrees, not rounded: (-7, 3) lies at 156.8 and gives 156.
    for (const auto& c : chords) {
        double sx = c[0], sy = c[1];
        int32_t h = RegressionHeading(2, sx, sy, sx * sx, sx * sy, sy * sy, c[0], c[1]);
        EXPECT_EQ(h, int32_t(AzimuthFromDelta(c[0], c[1]) * POS_RAD_TO_DEG)) << c[0] << c[1];
    }
    // A run along 30 degrees with a kink at the end: the fitted line, not the chord.
    double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
    const double t = std::tan(30.0 / POS_RAD_TO_DEG);
    const int n = 10;
    double lastX = 0, lastY = 0;
    // Starting at the origin makes lastX, lastY the chord from the first point to the last as
    // well, which tells the two directions of the fitted line apart.
    for (int i = 0; i < n; ++i) {
        double x = 100.0 * i, y = x * t + (i == n - 1 ? 30 : 0);
        sx += x, sy += y, sxx += x * x, sxy += x * y, syy += y * y;
        lastX = x, lastY = y;
    }
    // The kink lifts a least-squares slope of y on x from 0.577 to about 0.594, or 30.7 degrees.
    // Mirroring the run through the origin leaves the squared and mixed sums alone, so below only
    // sx, sy and the chord change sign.
    int32_t fit = RegressionHeading(n, sx, sy, sxx, sxy, syy, lastX, lastY);
    EXPECT_GE(fit, 30);
    EXPECT_LE(fit, 31);
    // A run heading back west: the line's slope pointed into the chord's half-plane.
    EXPECT_EQ(RegressionHeading(n, -sx, -sy, sxx, sxy, syy, -lastX, -lastY), fit + 180);
}

// The return value says where the foot lies: 1 at a, 2 at b, 3 between them. The kind tells the
// end cases apart: 1 when the point lies past the end, 2 when it is square to the end or on it;
// inside it is 3.
TEST(PosMath, ProjectionEndsAndInside) {
    int32_t fx, fy;
    double d;
    uint16_t kind;
    // Beyond b on the segment's extension: foot b, kind 1.
    EXPECT_EQ(ProjectPointOnSegment(150, 0, 0, 0, 100, 0, &fx, &fy, &d, &kind), 2);
    EXPECT_EQ(fx, 100);
    EXPECT_EQ(fy, 0);
    EXPECT_EQ(kind, 1);
    EXPECT_DOUBLE_EQ(d, 50);
    // Exactly perpendicular above b: kind 2.
    EXPECT_EQ(ProjectPointOnSegment(100, 40, 0, 0, 100, 0, &fx, &fy, &d, &kind), 2);
    EXPECT_EQ(kind, 2);
    // Before a.
    EXPECT_EQ(ProjectPointOnSegment(-10, -5, 0, 0, 100, 0, &fx, &fy, &d, &kind), 1);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(kind, 1);
    // On an end, and a segment of no length.
    EXPECT_EQ(ProjectPointOnSegment(0, 0, 0, 0, 100, 0, &fx, &fy, &d, &kind), 1);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(ProjectPointOnSegment(100, 0, 0, 0, 100, 0, &fx, &fy, &d, &kind), 2);
    // With a equal to b there is no direction to project along: the result is end a and the plain
    // distance, here 5 from 3 and 4.
    EXPECT_EQ(ProjectPointOnSegment(3, 4, 0, 0, 0, 0, &fx, &fy, &d, &kind), 1);
    EXPECT_DOUBLE_EQ(d, 5);
    // Inside on a horizontal and a vertical segment.
    EXPECT_EQ(ProjectPointOnSegment(30, -7, 0, 0, 100, 0, &fx, &fy, &d, &kind), 3);
    EXPECT_EQ(fx, 30);
    EXPECT_EQ(fy, 0);
    EXPECT_DOUBLE_EQ(d, 7);
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(ProjectPointOnSegment(9, 60, 0, 0, 0, 100, &fx, &fy, &d, &kind), 3);
    EXPECT_EQ(fx, 0);
    EXPECT_EQ(fy, 60);
    EXPECT_DOUBLE_EQ(d, 9);
}

TEST(PosMath, ProjectionAgreesWithTheDotProduct) {
    std::mt19937 random(24);
    // Coordinates are large and the segments short by comparison: x is near 410 million, y near 81
    // million. A product of two such values is about 3.3e16, beyond the 2^53 up to which a double
    // holds every integer, so precision depends on subtracting first.
    std::uniform_int_distribution<int32_t> coord(410000000, 410200000);
    for (int i = 0; i < 20000; ++i) {
        int32_t ax = coord(random), ay = coord(random) - 329000000;
        int32_t bx = coord(random), by = coord(random) - 329000000;
        int32_t px = coord(random), py = coord(random) - 329000000;
        // The reference divides by the squared length, which would be 0/0 here.
        if (ax == bx && ay == by) continue;
        double ex = double(bx) - ax, ey = double(by) - ay;
        double t = ((double(px) - ax) * ex + (double(py) - ay) * ey) / (ex * ex + ey * ey);
        t = std::clamp(t, 0.0, 1.0);
        double wantX = ax + t * ex, wantY = ay + t * ey;
        int32_t fx, fy;
        double d;
        uint16_t kind;
        int32_t result = ProjectPointOnSegment(px, py, ax, ay, bx, by, &fx, &fy, &d, &kind);
        SCOPED_TRACE(i);
        // The foot is in whole units and the reference is not, hence the tolerance of one unit.
        EXPECT_LE(std::fabs(fx - wantX), 1.0);
        EXPECT_LE(std::fabs(fy - wantY), 1.0);
        EXPECT_NEAR(d, std::hypot(px - wantX, py - wantY), 1.0);
        // Strictly between: a clamped or exactly square foot has t at 0 or 1 and must be reported
        // as an end.
        EXPECT_EQ(result == 3, t > 0.0 && t < 1.0);
    }
}

TEST(PosMath, HeadingsAndRounding) {
    const struct {
        int16_t compass, math;
    } headings[] = {{0, 90}, {90, 0}, {180, 270}, {270, 180}, {45, 45}, {359, 91}, {1, 89}};
    for (const auto& h : headings)
        EXPECT_EQ(CompassToMathHeading(h.compass), h.math) << h.compass;
    // The conversion is 90 minus the heading, wrapped to 0..359, so applying it twice gives the
    // heading back.
    for (int16_t h = 0; h < 360; ++h)
        EXPECT_EQ(CompassToMathHeading(CompassToMathHeading(h)), h) << h;

    // Zero stays 0, but the other whole turns here, -720 and -360 included, give 360, so
    // north-like results can come in two forms.
    const int16_t normal[][2] = {{-720, 360}, {721, 1}, {360, 360}, {-360, 360},
                                 {-1, 359},   {0, 0},   {725, 5},   {-90, 270}};
    for (const auto& n : normal)
        EXPECT_EQ(NormalizeHeading(n[0]), n[1]) << n[0];
    EXPECT_DOUBLE_EQ(NormalizeHeadingD(370.5), 10.5);
    EXPECT_DOUBLE_EQ(NormalizeHeadingD(-0.5), 359.5);
    EXPECT_DOUBLE_EQ(NormalizeHeadingD(-360.0), 360.0);
    EXPECT_DOUBLE_EQ(NormalizeHeadingD(360.0), 360.0);

    // Not symmetric about zero: 2.5 goes down to 2 and 0.51 up to 1, while -2.7 loses its fraction
    // and gives -2. A standard rounding function would differ.
    const struct {
        double d;
        int32_t i;
    } rounding[] = {{0.5, 0}, {0.51, 1}, {2.5, 2}, {-2.7, -2}, {-0.5, 0}, {7.0, 7}};
    for (const auto& r : rounding)
        EXPECT_EQ(RoundToInt(r.d), r.i) << r.d;
    EXPECT_EQ(SignOf(-0.1), -1);
    EXPECT_EQ(SignOf(0.0), 0);
    EXPECT_EQ(SignOf(3.0), 1);
    EXPECT_DOUBLE_EQ(PlainDistance(1, 2, 4, 6), 5.0);
}

int s_Locks = 0, s_Unlocks = 0;
// Returning the running count lets the test see that the wrapper hands back the callback's own
// result.
int32_t CountLock(void*) {
    return ++s_Locks;
}
int32_t CountUnlock(void*) {
    return ++s_Unlocks;
}

TEST(PosMath, LockWrappersDoNothingWithoutRegistration) {
    s_Locks = s_Unlocks = 0;
    auto ctx = std::make_unique<PositioningContext>();
    EXPECT_EQ(LockPositioning(ctx.get()), 0);
    EXPECT_EQ(UnlockPositioning(ctx.get()), 0);
    int handle = 0;
    ctx->lockCallbacks = {&handle, CountLock, CountUnlock};
    EXPECT_EQ(LockPositioning(ctx.get()), 1);
    EXPECT_EQ(UnlockPositioning(ctx.get()), 1);
    // A null handle alone switches the wrappers off, though both callbacks are still set; the lock
    // count stays at 1.
    ctx->lockCallbacks.handle = nullptr;
    EXPECT_EQ(LockPositioning(ctx.get()), 0);
    EXPECT_EQ(s_Locks, 1);
}

TEST(PosMath, LogsOpenInTheProgramFolder) {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "navi_poslogs";
    std::filesystem::create_directories(dir);
    ASSERT_EQ(port::MountCard(dir.string()), 1);
    auto ctx = std::make_unique<PositioningContext>();
    NavContext nav{};
    std::snprintf(nav.programFolder, sizeof nav.programFolder, "%s", port::kDefaultProgramFolder);
    nav.positioning = ctx.get();
    std::snprintf(g_PathSep, sizeof g_PathSep, "\\");
    AppendLogLine(nullptr, "nothing"); // a closed log takes nothing
    std::FILE* locate = OpenPositioningLogs(&nav);
    ASSERT_NE(locate, nullptr);
    EXPECT_EQ(locate, ctx->logLocate);
    ASSERT_NE(ctx->logGps, nullptr);
    AppendLogLine(locate, "fix 1");
    AppendLogLine(locate, "fix 2");
    // Opening again starts the files anew.
    OpenPositioningLogs(&nav);
    // The context's pointer is used because the second opening may have replaced the stream that
    // locate names.
    AppendLogLine(ctx->logLocate, "fix 3");
    // Closing flushes the buffered line, so it must come before the file is read back.
    ClosePositioningLogs(ctx.get());
    EXPECT_EQ(ctx->logLocate, nullptr);
    std::ifstream in(dir / "zeb_locate.log");
    std::stringstream text;
    text << in.rdbuf();
    // Only the line written after the second opening is left, and AppendLogLine supplied the
    // newline.
    EXPECT_EQ(text.str(), "fix 3\n");
    EXPECT_TRUE(std::filesystem::exists(dir / "zeb_gyro.log"));
    port::UnmountAll();
    std::filesystem::remove_all(dir);
}

} // namespace test_pos_math
