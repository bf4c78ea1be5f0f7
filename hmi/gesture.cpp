/*
 * Collects a pen stroke as screen points and names the gesture it draws. CaptureStroke takes the
 * window's pen messages until the pen is lifted or a time limit passes, adding to the shared point
 * array; ClassifyStroke later reads the same points. Neither one empties the stroke or sets its
 * start tick, so both must be ready before a capture begins. Classification tries the check mark
 * first, then straight strokes, then circles.
 */
#include "hmi/gesture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>

#include "core/frame_state.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "port/win_time.h"
#include "port/win_window.h"

GestureRecogniser* g_GestureRecogniser;
StrokePoint g_GestureStrokePoints[GESTURE_POINT_LIMIT];
int16_t g_GestureStrokeCount;
uint32_t g_GestureStartTick;
// Holds the milliseconds since g_GestureStartTick, not a tick count.
uint32_t g_GestureLastTick;

namespace {

constexpr double kDegreesPerRadian = 57.29577951471995;
constexpr double kCheckMarkLimit = 40.0;
constexpr int32_t kSectorSequenceLimit = 30;

void DeleteRecogniser(GestureRecogniser* self, uint32_t flags) {
    if (self == nullptr) return;
    // CaptureStroke returns at once without a window, so an object destroyed but not freed
    // captures nothing.
    self->window = nullptr;
    if ((flags & 1) != 0) delete self;
}

const GestureRecogniserOps kOps = {DeleteRecogniser};

// Appends a position unless the stroke is full or it shares an x or a y with the last point.
void AddPoint(int32_t x, int32_t y) {
    int32_t n = g_GestureStrokeCount;
    if (n >= GESTURE_POINT_LIMIT) return;
    if (n > 0 && (g_GestureStrokePoints[n - 1].x == x || g_GestureStrokePoints[n - 1].y == y))
        return;
    g_GestureStrokePoints[n] = {x, y};
    g_GestureStrokeCount = int16_t(n + 1);
}

// A line a x + b y + c = 0 through p and the corner q.
struct Line {
    double a, b, c;
};
Line LineThrough(StrokePoint p, StrokePoint q) {
    if (p.x != q.x && p.y != q.y) {
        double k = double(p.y - q.y) / double(p.x - q.x);
        return {k, -1.0, double(q.y) - k * double(q.x)};
    }
    if (p.x == q.x) return {1.0, 0.0, -double(q.x)};
    return {0.0, 1.0, -double(q.y)};
}
bool NearLine(const Line& l, StrokePoint p) {
    return std::fabs(l.a * p.x + l.b * p.y + l.c) / (l.a * l.a + l.b * l.b) <= kCheckMarkLimit;
}

} // namespace

void CreateGestureRecogniser(win::HWND window) {
    DestroyGestureRecogniser();
    auto* r = new (std::nothrow) GestureRecogniser{&kOps, window};
    g_GestureRecogniser = r;
}

void DestroyGestureRecogniser() {
    if (g_GestureRecogniser != nullptr)
        g_GestureRecogniser->ops->DeleteSelf(g_GestureRecogniser, 1);
    g_GestureRecogniser = nullptr;
}

int32_t CaptureGesture() {
    CaptureStroke(g_GestureRecogniser);
    return 1;
}

int32_t RecogniseGesture() {
    return ClassifyStroke(g_GestureRecogniser);
}

int32_t StrokeAngle(StrokePoint a, StrokePoint b) {
    if (b.x < 0 || b.y < 0) return -1;
    int64_t dx = int64_t(a.x) - b.x, dy = int64_t(b.y) - a.y;
    int32_t theta = dx == 0 ? 90
                            : int32_t(std::atan(double(std::llabs(dy)) / double(std::llabs(dx))) *
                                      kDegreesPerRadian);
    if (dx >= 0) return dy >= 0 ? theta : 360 - theta;
    return dy >= 0 ? 180 - theta : 180 + theta;
}

int32_t StrokeMovedFarEnough() {
    int32_t n = g_GestureStrokeCount;
    if (n < 2) return 0;
    const StrokePoint p0 = g_GestureStrokePoints[0];
    for (int32_t i = 1; i < n && i < GESTURE_POINT_LIMIT; ++i) {
        const StrokePoint& p = g_GestureStrokePoints[i];
        if (std::abs(p.x - p0.x) >= GESTURE_MOVE_PIXELS ||
            std::abs(p.y - p0.y) >= GESTURE_MOVE_PIXELS)
            return 1;
    }
    return 0;
}

void CaptureStroke(GestureRecogniser* recogniser) {
    if (recogniser == nullptr || recogniser->window == nullptr) return;
    int32_t screen = GetCurrentScreen();
    if (screen != MAIN_MAP_SCREEN && screen != GESTURE_SCREEN) return;
    win::HWND window = recogniser->window;
    for (;;) {
        win::MSG msg;
        // Messages are taken off the queue, so the window's own handler sees only what is
        // dispatched below; those in the range that are not pen messages are dropped.
        bool got = win::PeekMessageW(&msg, window, win::WM_MOUSEMOVE, 522, win::PM_REMOVE) != 0;
        if (got) {
            bool pen = msg.message == win::WM_MOUSEMOVE || msg.message == win::WM_LBUTTONDOWN ||
                       msg.message == win::WM_LBUTTONUP;
            if (pen) {
                if (msg.message == win::WM_LBUTTONDOWN && g_TouchCountingOn != 0) ++g_TouchUpCount;
                // The signed 16-bit casts keep positions left of or above the client area
                // negative: 0xFFFB is -5, not 65531.
                win::POINT at{int16_t(msg.lParam & 0xFFFF), int16_t((msg.lParam >> 16) & 0xFFFF)};
                win::ClientToScreen(window, &at);
                AddPoint(at.x, at.y);
            }
            if (StrokeMovedFarEnough() != 0 && g_GestureStrokeCount >= 2 &&
                GetCurrentScreen() == MAIN_MAP_SCREEN) {
                // Making the gesture screen current turns the test above false on later passes and
                // switches off the hold test below.
                SetCurrentScreen(GESTURE_SCREEN);
                OpenGestureScreen(MAIN_MAP_SCREEN, 0);
            }
            if (msg.message == win::WM_LBUTTONUP) {
                // Of the pen messages only the pen-up is passed on, so the window still learns
                // that the press has ended.
                win::TranslateMessage(&msg);
                win::DispatchMessageW(&msg);
                g_MapDragging = 0;
                return;
            }
        }
        // Unsigned subtraction survives the tick counter's wrap: a start of 0xFFFFFFF0 and a count
        // of 0x10 give 32.
        uint32_t elapsed = win::GetTickCount() - g_GestureStartTick;
        g_GestureLastTick = elapsed;
        bool held = GetCurrentScreen() == MAIN_MAP_SCREEN;
        if (held && elapsed > GESTURE_HOLD_MS) {
            SetCurrentScreen(GESTURE_HELD_TAP_SCREEN);
            return;
        }
        if (elapsed > GESTURE_CAPTURE_MS) return;
        // Nothing waiting: sleep until the next input or the next deadline, not in a spin.
        if (!got) {
            // The tests above have returned if the deadline was passed, so the difference cannot
            // go below zero. The extra millisecond carries the wait beyond their strict
            // comparisons: at 150 ms it waits 51, reaching 201, where 200 would not yet count as
            // held.
            uint32_t deadline = held ? GESTURE_HOLD_MS : GESTURE_CAPTURE_MS;
            win::MsgWaitForMultipleObjects(0, nullptr, 0, deadline - elapsed + 1, win::QS_INPUT);
        }
    }
}

int32_t ClassifyStroke(GestureRecogniser*) {
    int32_t n = std::min<int32_t>(g_GestureStrokeCount, GESTURE_POINT_LIMIT);
    if (n < 2) return GESTURE_NONE;
    const StrokePoint* p = g_GestureStrokePoints;
    int32_t minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y, corner = 0;
    for (int32_t i = 1; i < n; ++i) {
        minX = std::min(minX, p[i].x);
        maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y);
        maxY = std::max(maxY, p[i].y);
        // y grows downward, so this is the lowest point drawn, the first one on a tie;
        // CheckMarkTest takes it as the turn.
        if (p[i].y > p[corner].y) corner = i;
    }
    int64_t w = int64_t(maxX) - minX, h = int64_t(maxY) - minY;
    if (w < g_ScreenWidth / 10 && h < g_ScreenHeight / 10) return GESTURE_NONE;
    double cx = (double(maxX) + minX) * 0.5, cy = (double(maxY) + minY) * 0.5;
    double r2 = (cx - minX) * (cx - minX) + (cy - minY) * (cy - minY);
    const StrokePoint centre{int32_t(cx), int32_t(cy)};
    int32_t sequence[kSectorSequenceLimit];
    int32_t length = 0;
    bool visited[8] = {};
    for (int32_t i = 0; i < n; ++i) {
        double dx = p[i].x - cx, dy = p[i].y - cy;
        if (dx * dx + dy * dy > r2) continue;
        int32_t a = StrokeAngle(p[i], centre);
        // StrokeAngle gives 360 when an angle just below the horizontal truncates to 0, as for a
        // point 100 right of the centre and 1 below it. Such points are left out, because 360 / 45
        // is 8, past the end of visited.
        if (length >= kSectorSequenceLimit || a < 0 || a > 359) continue;
        int32_t k = a / 45;
        visited[k] = true;
        if (length == 0 || sequence[length - 1] != k) sequence[length++] = k;
    }
    int32_t clockwise = 0, counter = 0;
    for (int32_t i = 1; i < length; ++i) {
        int32_t prev = sequence[i - 1], s = sequence[i];
        // Sectors are numbered counter-clockwise, so a falling number is a clockwise step. The
        // first two cases handle the wrap between 7 and 0: the sequence 1, 0, 7, 6 counts three
        // clockwise steps.
        if (prev <= 3 && s == 7)
            ++clockwise;
        else if (prev >= 4 && s == 0)
            ++counter;
        else if (prev >= s)
            ++clockwise;
        else
            ++counter;
    }
    // The check mark goes first because a wide one would also pass as a straight stroke: (0,30) to
    // (30,60) to (100,10) is 100 wide and 50 high, a ratio of 2.
    int32_t check = CheckMarkTest(corner, p[corner]);
    if (check > 0) return check;
    // The division is in whole numbers: 199 by 100 gives 1 and is not straight, 200 by 100 is.
    if (h != 0 && w / h >= 2) return p[0].x < p[n - 1].x ? GESTURE_RIGHT : GESTURE_LEFT;
    if (w != 0 && h / w >= 2) return p[0].y < p[n - 1].y ? GESTURE_DOWN : GESTURE_UP;
    int32_t sectors = 0;
    for (bool v : visited)
        sectors += v ? 1 : 0;
    if (sectors < 4) return GESTURE_UNKNOWN;
    return clockwise > counter ? GESTURE_CIRCLE_CW : GESTURE_CIRCLE_CCW;
}

int32_t CheckMarkTest(int32_t i, StrokePoint corner) {
    int32_t n = std::min<int32_t>(g_GestureStrokeCount, GESTURE_POINT_LIMIT);
    if (n <= 2 || i <= 0 || i >= n - 1) return -1;
    const StrokePoint* p = g_GestureStrokePoints;
    // Both angles follow the pen's travel: (0,30) to (30,60) is 315 and on to (100,10) is 35, so
    // both legs pass. A negative coordinate in the leg's starting point gives -1, which fails
    // either range.
    int32_t first = StrokeAngle(corner, p[0]), second = StrokeAngle(p[n - 1], corner);
    if (first < 270 || first > 350 || second < 10 || second > 90) return -1;
    const Line one = LineThrough(p[0], corner), two = LineThrough(p[n - 1], corner);
    for (int32_t k = 1; k < i; ++k)
        if (!NearLine(one, p[k])) return -1;
    for (int32_t k = i + 1; k <= n - 2; ++k)
        if (!NearLine(two, p[k])) return -1;
    return GESTURE_CHECK_MARK;
}
