/*
 * Moves the map centre while a direction key or the pen is held, steps it once for the 3D point
 * view, and tells whether input follows within a short time. A pan projects the centre to a screen
 * point, shifts that point by some pixels and converts it back relative to the current centre, so
 * the shift becomes the speed per frame. Both pans then repaint and wait out the frame in
 * WaitUntil, which drains pen moves and reports other input as the end. The panning state is
 * switched on before a loop and off before the closing repaint.
 */
#include "hmi/map_pan.h"

#include "core/config.h"
#include "platform/osadapt.h"
#include "core/frame_state.h"
#include "hmi/input_dispatch.h"
#include "hmi/map_geometry.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/map_view_control.h"
#include "hmi/controls.h"
#include "core/mainsettings.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <cmath>
#include <cstdlib>

namespace {

// Inclusive limits for the map centre, in map coordinates; keys and pen have separate sets.
struct PanBounds {
    int32_t minX, maxX, minY, maxY;
};
constexpr PanBounds kKeyBounds = {KEY_PAN_MIN_X, KEY_PAN_MAX_X, KEY_PAN_MIN_Y, KEY_PAN_MAX_Y};
constexpr PanBounds kPenBounds = {PEN_PAN_MIN_X, PEN_PAN_MAX_X, PEN_PAN_MIN_Y, PEN_PAN_MAX_Y};

bool Inside(const PanBounds& b, int32_t x, int32_t y) {
    return x >= b.minX && x <= b.maxX && y >= b.minY && y <= b.maxY;
}

void Repaint(void (*repaint)()) {
    if (repaint != nullptr) repaint();
}

// What one poll found.
enum Polled { POLLED_NOTHING, POLLED_MOVE, POLLED_OTHER };

using PollFn = int (*)(InputEvent*);

Polled PollOnce(PollFn poll, InputEvent* e) {
    int result = poll(e);
    // Tested first: without it an empty poll would fall through to POLLED_OTHER and end the pan at
    // once.
    if (e->type == 0xFFFF) return POLLED_NOTHING;
    // A pen move arrives as a type-1 event that the poll does not count as input.
    if (e->type == 1 && result == 0) return POLLED_MOVE;
    return POLLED_OTHER;
}

// Polls until the deadline or an input that is not a move; the last move seen is kept in
// *move. Repeated key-downs are swallowed by the poll itself.
Polled WaitUntil(uint32_t deadline, PollFn poll, InputEvent* e, InputEvent* move) {
    Polled seen = POLLED_NOTHING;
    for (;;) {
        Polled p = PollOnce(poll, e);
        if (p == POLLED_OTHER) return p;
        if (p == POLLED_MOVE) {
            *move = *e;
            seen = POLLED_MOVE;
            // Back to the poll without looking at the deadline, so a burst of moves is drained and
            // only the newest position is kept.
            continue;
        }
        // The signed difference survives the wrap of the tick counter: a deadline of 0x10 with the
        // counter at 0xFFFFFFF0 leaves 32 ms.
        int32_t left = int32_t(deadline - win::GetTickCount());
        if (left <= 0) return seen;
        win::MsgWaitForMultipleObjects(0, nullptr, 0, uint32_t(left), win::QS_INPUT);
    }
}

// Gives one axis its step towards the pen, or 0 when the other axis is at least three times as
// long. With d = 10, an other of 35 gives 0, while 29 divides to 2 and the axis still moves, so
// diagonals remain possible. The zero test also guards the division.
int32_t SignedStep(int32_t d, int32_t other, int32_t step) {
    if (d == 0) return 0;
    if (std::abs(other) / std::abs(d) >= 3) return 0;
    return d < 1 ? -step : step;
}

// Both pans have switched the panning state off before this call and the flag is cleared first, so
// the closing picture is drawn as a map at rest.
void EndPan(void (*repaint)()) {
    g_NaviConfig.NoTickWhilePanning = 0;
    Repaint(repaint);
}

} // namespace

void PanMapByDirection(int32_t* centreX, int32_t* centreY, int32_t direction, void (*repaint)()) {
    static const int8_t kSteps[8][2] = {{0, -1},  {0, 1},  {-1, 0}, {1, 0},
                                        {-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
    // The range check protects the table index: 241 is row 0 and 248 is row 7.
    if (centreX == nullptr || centreY == nullptr || direction < 241 || direction > 248) return;
    ComputeMapViewFrame(&g_MapViewport, 0, 0);
    int16_t sx = 0, sy = 0;
    // Projecting the centre about itself yields the screen position where the centre is shown, the
    // origin for the shifts below.
    MapPointToScreenAt(*centreX, *centreY, *centreX, *centreY, &sx, &sy);
    const int32_t px0 = sx, py0 = sy;
    int32_t px = px0, py = py0;
    const int32_t s = g_NaviConfig.PanStepPixels;
    const int32_t stepX = kSteps[direction - 241][0] * s, stepY = kSteps[direction - 241][1] * s;
    const int32_t margin = g_NaviConfig.MapEdgeMargin;
    SetMapPanning(1);
    InputEvent e{}, move{};
    for (;;) {
        // Taken before drawing, so the repaint counts towards the frame: 30 ms of drawing leaves
        // 10 ms of waiting.
        uint32_t frameEnd = win::GetTickCount() + PAN_FRAME_MS;
        // Each conversion starts from the centre already moved, so the distance from px0 is the
        // speed. It grows until it reaches the margin: a step of 8 with a margin of 20 runs 8, 16,
        // 24 and then stays at 24.
        if (std::abs(px - px0) < margin) px += stepX;
        if (std::abs(py - py0) < margin) py += stepY;
        int32_t x = 0, y = 0;
        ScreenPointToMapAt(*centreX, *centreY, px, py, &x, &y);
        // Tested before the centre is written, so the caller is left with the last position inside
        // the bounds.
        if (!Inside(kKeyBounds, x, y)) break;
        *centreX = x;
        *centreY = y;
        g_NaviConfig.NoTickWhilePanning = 1;
        Repaint(repaint);
        // Held-key repeats and pen moves do not end the pan.
        if (WaitUntil(frameEnd, PollInputEventCounted, &e, &move) == POLLED_OTHER) break;
    }
    SetMapPanning(0);
    EndPan(repaint);
}

void MapPanInput(const InputEvent* penDown, int32_t* centreX, int32_t* centreY, void (*repaint)()) {
    if (penDown == nullptr || centreX == nullptr || centreY == nullptr) return;
    const uint32_t start = win::GetTickCount();
    const int32_t startX = *centreX, startY = *centreY;
    const int32_t penX = penDown->x, penY = penDown->y;
    ComputeMapViewFrame(&g_MapViewport, 0, 0);
    int16_t csx = 0, csy = 0;
    MapPointToScreenAt(startX, startY, startX, startY, &csx, &csy);
    const int32_t cx = csx, cy = csy;
    double distance =
        std::hypot(double(penX - g_MapViewport.anchorX), double(penY - g_MapViewport.anchorY));
    // 0.0125 is 1/80, so 80 pixels from the anchor the step equals the edge margin; a margin of 40
    // and a distance of 100 give 50. The length is fixed for the whole pan, and later pen moves
    // change only the direction.
    int32_t step = int32_t(g_NaviConfig.MapEdgeMargin * distance * 0.0125);
    if (step < PAN_MIN_STEP) step = PAN_MIN_STEP;
    int32_t vx = SignedStep(penX - cx, penY - cy, step);
    int32_t vy = SignedStep(penY - cy, penX - cx, step);
    SetMapPanning(1);
    PollFn poll = g_NaviConfig.TouchFilterParam % 10 != 0 ? PollPenEvent : PollInputEventCounted;
    InputEvent e{}, move{};
    // The tap window: the pen lifted (or put down again) within it is a tap.
    if (WaitUntil(start + PAN_TAP_MS, poll, &e, &move) == POLLED_OTHER) {
        SetMapPanning(0);
        int32_t x = 0, y = 0;
        // Nothing has moved yet, so the tap is converted about the starting centre; a point out of
        // bounds leaves the centre as it was.
        ScreenPointToMapAt(startX, startY, penX, penY, &x, &y);
        if (Inside(kPenBounds, x, y)) {
            *centreX = x;
            *centreY = y;
        }
        g_NaviConfig.NoTickWhilePanning = 0;
        return;
    }
    int32_t mx = cx, my = cy;
    bool turned = false;
    for (;;) {
        uint32_t frameEnd = win::GetTickCount() + PAN_FRAME_MS;
        // One step from the centre already makes the distance equal to step, so the point stops
        // there and each frame shifts the map by the same amount.
        if (std::abs(mx - cx) < step || turned) mx += vx;
        if (std::abs(my - cy) < step || turned) my += vy;
        turned = false;
        int32_t x = 0, y = 0;
        ScreenPointToMapAt(*centreX, *centreY, mx, my, &x, &y);
        if (!Inside(kPenBounds, x, y)) break;
        *centreX = x;
        *centreY = y;
        g_NaviConfig.NoTickWhilePanning = 1;
        Repaint(repaint);
        Polled p = WaitUntil(frameEnd, poll, &e, &move);
        if (p == POLLED_OTHER) break;
        if (p == POLLED_MOVE) {
            int32_t nvx = SignedStep(move.x - cx, move.y - cy, step);
            int32_t nvy = SignedStep(move.y - cy, move.x - cx, step);
            if (nvx != vx || nvy != vy) {
                vx = nvx;
                vy = nvy;
                // Back to the centre, because the old point has reached its limit and would keep
                // pulling the map in the former direction.
                mx = cx;
                my = cy;
                turned = true;
            }
        }
    }
    SetMapPanning(0);
    EndPan(repaint);
}

// A mouse move counts as input here, unlike in WaitUntil. The pen and drag flags are cleared only
// on the path that returns a; a timeout leaves them alone.
int32_t PollInputWithin200ms(int32_t a, int32_t b) {
    SetMapPanning(1);
    const uint32_t deadline = win::GetTickCount() + DRAG_DECISION_MS;
    int32_t result = b;
    for (;;) {
        win::MSG msg;
        // The input stays queued: the dispatcher handles it as usual.
        if (win::PeekMessageW(&msg, nullptr, win::WM_KEYDOWN, win::WM_MOUSELAST,
                              win::PM_NOREMOVE)) {
            g_PenIsDown = 0;
            g_MapDragging = 0;
            result = a;
            break;
        }
        int32_t left = int32_t(deadline - win::GetTickCount());
        if (left <= 0) break;
        win::MsgWaitForMultipleObjects(0, nullptr, 0, uint32_t(left), win::QS_INPUT);
    }
    SetMapPanning(0);
    return result;
}

// Does one pan step on the centre held in the settings. Both conversions must return 0 before the
// settings are written, so a failed one leaves the centre unchanged, as does a zone outside 3 to
// 6.
void Step3DViewByZone() {
    if (g_MainSettings == nullptr) return;
    ComputeMapViewFrame(&g_MapViewport, 0, 0);
    const int32_t cx = g_MainSettings->MapCentreX, cy = g_MainSettings->MapCentreY;
    int16_t sx = 0, sy = 0;
    if (MapPointToScreenAt(cx, cy, cx, cy, &sx, &sy) != 0) return;
    const int32_t margin = g_NaviConfig.MapEdgeMargin;
    int32_t x = sx, y = sy;
    switch (g_HitZoneCode) {
    case 3:
        y -= margin;
        break;
    case 4:
        y += margin;
        break;
    case 5:
        x -= margin;
        break;
    case 6:
        x += margin;
        break;
    default:
        return;
    }
    int32_t mx = cx, my = cy;
    if (ScreenPointToMapAt(cx, cy, x, y, &mx, &my) != 0) return;
    g_MainSettings->MapCentreX = mx;
    g_MainSettings->MapCentreY = my;
}
