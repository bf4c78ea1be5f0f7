// The gesture recogniser: synthetic strokes classified as a table, the direction angle, and the
// capture by script on the virtual clock (a held pen, a stroke, a straight drag).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hmi/controls.h"
#include "hmi/gesture.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "port/win_time.h"
#include "script_fixture.h"

namespace test_gesture {

using Stroke = std::vector<StrokePoint>;

void SetStroke(const Stroke& s) {
    g_GestureStrokeCount = int16_t(s.size());
    for (size_t i = 0; i < s.size(); ++i)
        g_GestureStrokePoints[i] = s[i];
}

// A circle of radius r about (cx, cy) from its rightmost point back to it, clockwise on the
// screen (y grows downwards) or counter-clockwise, in 5-degree steps.
Stroke Circle(int32_t cx, int32_t cy, int32_t r, bool clockwise) {
    Stroke s;
    for (int32_t d = 0; d <= 360; d += 5) {
        double a = (clockwise ? d : -d) * M_PI / 180.0;
        s.push_back({int32_t(std::lround(cx + r * std::cos(a))),
                     int32_t(std::lround(cy + r * std::sin(a)))});
    }
    return s;
}

// n + 1 points from a to b.
Stroke Line(StrokePoint a, StrokePoint b, int32_t n) {
    Stroke s;
    for (int32_t i = 0; i <= n; ++i)
        s.push_back({a.x + (b.x - a.x) * i / n, a.y + (b.y - a.y) * i / n});
    return s;
}

Stroke Join(Stroke a, const Stroke& b) {
    a.insert(a.end(), b.begin() + 1, b.end());
    return a;
}

class GestureTable : public ::testing::Test {
protected:
    void SetUp() override {
        savedW = g_ScreenWidth;
        savedH = g_ScreenHeight;
        g_ScreenWidth = 800;
        g_ScreenHeight = 480;
    }
    void TearDown() override {
        g_ScreenWidth = savedW;
        g_ScreenHeight = savedH;
        g_GestureStrokeCount = 0;
    }
    int16_t savedW = 0, savedH = 0;
};

TEST_F(GestureTable, StrokesAreClassified) {
    struct Case {
        const char* what;
        Stroke stroke;
        int32_t code;
    } cases[] = {
        {"circle clockwise from its rightmost point", Circle(400, 240, 100, true), 101},
        {"circle counter-clockwise from the same point", Circle(400, 240, 100, false), 100},
        {"check mark", Join(Line({300, 200}, {360, 300}, 12), Line({360, 300}, {500, 150}, 14)),
         102},
        {"left to right", Line({100, 200}, {500, 240}, 40), 103},
        {"top to bottom", Line({200, 100}, {230, 400}, 30), 104},
        {"right to left", Line({500, 240}, {100, 200}, 40), 105},
        {"bottom to top", Line({230, 400}, {200, 100}, 30), 106},
        {"a box of 79 x 47 is too small", Line({100, 100}, {179, 147}, 10), -1},
        {"80 x 10 is not", Line({100, 100}, {180, 110}, 10), 103},
        {"300 x 150 left to right (300 div 150 = 2)", Line({100, 100}, {400, 250}, 30), 103},
        {"one point", Stroke{{100, 100}}, -1},
        {"no points", Stroke{}, -1},
        {"an L over three sectors", Stroke{{100, 100}, {102, 200}, {200, 202}}, 0},
    };
    for (const Case& c : cases) {
        SetStroke(c.stroke);
        EXPECT_EQ(ClassifyStroke(nullptr), c.code) << c.what;
    }
}

TEST_F(GestureTable, CheckMarkNeedsBothLegsAndPointsNearThem) {
    const Stroke mark = Join(Line({300, 200}, {360, 300}, 12), Line({360, 300}, {500, 150}, 14));
    SetStroke(mark);
    EXPECT_EQ(CheckMarkTest(12, mark[12]), 102);
    EXPECT_EQ(CheckMarkTest(0, mark[0]), -1) << "the corner is the first point";
    EXPECT_EQ(CheckMarkTest(int32_t(mark.size()) - 1, mark.back()), -1) << "the last";
    // A point far off the first leg.
    Stroke bent = mark;
    bent[5].x += 200;
    SetStroke(bent);
    EXPECT_EQ(CheckMarkTest(12, bent[12]), -1);
    // A second leg running down to the right is no check mark.
    SetStroke(Join(Line({300, 200}, {360, 300}, 12), Line({360, 300}, {500, 320}, 14)));
    EXPECT_EQ(CheckMarkTest(12, {360, 300}), -1);
    SetStroke(Stroke{{300, 200}, {360, 300}});
    EXPECT_EQ(CheckMarkTest(1, {360, 300}), -1) << "two points";
}

TEST_F(GestureTable, StrokeAngleCases) {
    struct Case {
        StrokePoint a, b;
        int32_t angle;
    } cases[] = {
        {{110, 100}, {100, 100}, 0},   {{100, 90}, {100, 100}, 90},  {{90, 110}, {100, 100}, 225},
        {{100, 110}, {100, 100}, 270}, {{90, 100}, {100, 100}, 180}, {{110, 90}, {100, 100}, 45},
        {{110, 110}, {100, 100}, 315}, {{90, 90}, {100, 100}, 135},  {{101, 0}, {100, 100}, 89},
        {{100, 100}, {100, 100}, 90}, // the same point: the dx = 0 rule
        {{5, 5}, {-1, 100}, -1},       {{5, 5}, {100, -1}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StrokeAngle(c.a, c.b), c.angle)
            << c.a.x << "," << c.a.y << " from " << c.b.x << "," << c.b.y;
}

TEST_F(GestureTable, MovedFarEnoughIn20PixelSquare) {
    struct Case {
        Stroke stroke;
        int32_t moved;
    } cases[] = {
        {{{100, 100}, {119, 119}}, 0},
        {{{100, 100}, {120, 101}}, 1},
        {{{100, 100}, {101, 80}}, 1},
        {{{100, 100}}, 0},
        {{{100, 100}, {81, 119}, {110, 110}}, 0},
    };
    for (const Case& c : cases) {
        SetStroke(c.stroke);
        EXPECT_EQ(StrokeMovedFarEnough(), c.moved);
    }
}

// The capture by script: the map screen starts a stroke on a pen-down and captures it.
constexpr int32_t kMap = MAIN_MAP_SCREEN;
int32_t g_Captures;

void Nothing() {}
void MapCreate() {}
int32_t MapInput(InputEvent* e, const ScreenRecord*) {
    if (e->type != 1) return GetCurrentScreen();
    g_GestureStrokeCount = 1;
    g_GestureStrokePoints[0] = {e->x, e->y};
    g_GestureStartTick = win::GetTickCount();
    ++g_Captures;
    CaptureGesture();
    return GetCurrentScreen();
}
int32_t Stay(InputEvent*, const ScreenRecord* r) {
    return int32_t(r->id);
}

const ScreenRecord kRows[] = {
    {567, Nothing, Nothing, Stay, MapCreate, nullptr, nullptr, nullptr, nullptr, nullptr},
    {kMap, Nothing, Nothing, MapInput, MapCreate, nullptr, nullptr, nullptr, nullptr, nullptr},
    {571, Nothing, Nothing, Stay, MapCreate, nullptr, nullptr, nullptr, nullptr, nullptr},
};

class GestureCapture : public ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        MakeScreen(800, 480);
        g_ScreenWidth = 800;
        g_ScreenHeight = 480;
        g_Captures = 0;
        Start(kRows, 3, kMap);
        CreateGestureRecogniser(window);
    }
    void TearDown() override {
        DestroyGestureRecogniser();
        g_GestureStrokeCount = 0;
        ScriptFixture::TearDown();
    }
};

TEST_F(GestureCapture, APenHeld200MsIsAHeldTap) {
    Down(300, 200);
    EXPECT_EQ(GetCurrentScreen(), kMap) << "the capture waits for input";
    Wait(150);
    Move(305, 204); // within the square
    EXPECT_EQ(GetCurrentScreen(), kMap);
    Wait(60);
    EXPECT_EQ(GetCurrentScreen(), 571);
    EXPECT_EQ(g_Captures, 1);
}

TEST_F(GestureCapture, AStrokeLeavingTheSquareOpensTheGestureScreen) {
    Down(300, 200);
    Move(305, 206);
    Wait(40);
    Move(321, 215);
    EXPECT_EQ(GetCurrentScreen(), 567);
    Wait(400); // held past 200 ms: a stroke stays a stroke
    Move(400, 260);
    Up(420, 280);
    EXPECT_EQ(GetCurrentScreen(), 567);
    ASSERT_EQ(g_GestureStrokeCount, 5);
    EXPECT_EQ(g_GestureStrokePoints[3].x, 400);
    EXPECT_EQ(g_GestureStrokePoints[4].y, 280);
    EXPECT_EQ(g_MapDragging, 0u);
    // The up was the capture's last message: the next pen-down starts a new capture.
    EXPECT_EQ(g_Captures, 1);
}

TEST_F(GestureCapture, AStraightDragStoresOnePointAndGivesNoGesture) {
    Down(300, 200);
    for (int x = 320; x <= 500; x += 20)
        Move(x, 200);
    Up(520, 200);
    EXPECT_EQ(g_GestureStrokeCount, 1);
    EXPECT_EQ(GetCurrentScreen(), kMap) << "one point never leaves the square";
    EXPECT_EQ(RecogniseGesture(), -1);
}

TEST_F(GestureCapture, TheCaptureEndsAfter2000MsWithoutAnUp) {
    Down(300, 200);
    Move(330, 240); // a stroke: 567
    ASSERT_EQ(GetCurrentScreen(), 567);
    Wait(2100);
    // The capture has returned: a later pen-down is the screen's, not the stroke's.
    Down(100, 100);
    EXPECT_EQ(g_GestureStrokeCount, 2);
    EXPECT_EQ(GetCurrentScreen(), 567);
}

} // namespace test_gesture
