// The gesture recogniser: strokes drawn with the finger on the main map become commands (a
// circle either way, a check mark, a straight stroke in one of four directions). The map's
// pen-down handler starts a stroke and hands over to CaptureGesture, which takes the window's
// pen messages itself until the pen is lifted; the gesture screen then asks RecogniseGesture.
#pragma once

#include <cstdint>

#include "port/wintypes.h"

constexpr int32_t GESTURE_POINT_LIMIT = 1025;
constexpr int32_t GESTURE_MOVE_PIXELS = 20;
constexpr uint32_t GESTURE_HOLD_MS = 200;
constexpr uint32_t GESTURE_CAPTURE_MS = 2000;
constexpr int32_t GESTURE_SCREEN = 567;
constexpr int32_t GESTURE_HELD_TAP_SCREEN = 571;

// Gesture codes.
enum GestureCode : int32_t {
    GESTURE_NONE = -1,        // fewer than 2 points, or a stroke too small
    GESTURE_UNKNOWN = 0,      // not recognised
    GESTURE_CIRCLE_CCW = 100, // counter-clockwise on the screen (or as many steps each way)
    GESTURE_CIRCLE_CW = 101,
    GESTURE_CHECK_MARK = 102, // down to the right, then up to the right
    GESTURE_RIGHT = 103,      // horizontal, left to right
    GESTURE_DOWN = 104,       // vertical, top to bottom
    GESTURE_LEFT = 105,
    GESTURE_UP = 106,
};

struct GestureRecogniser;
struct GestureRecogniserOps {
    // Destroys the object; bit 0 of the flags also frees its memory.
    void (*DeleteSelf)(GestureRecogniser* self, uint32_t flags);
};
struct GestureRecogniser {
    const GestureRecogniserOps* ops;
    win::HWND window;
};

struct StrokePoint {
    int32_t x, y;
};

extern GestureRecogniser* g_GestureRecogniser;
// The stroke, shared with the map's input handler and the gesture screen.
extern StrokePoint g_GestureStrokePoints[GESTURE_POINT_LIMIT];
extern int16_t g_GestureStrokeCount;
extern uint32_t g_GestureStartTick; // the pen-down, set by the map's handler
extern uint32_t g_GestureLastTick;

void CreateGestureRecogniser(win::HWND window);
void DestroyGestureRecogniser();
// Runs CaptureStroke on the recogniser; 1.
int32_t CaptureGesture();
// Runs ClassifyStroke on the recogniser: a gesture code.
int32_t RecogniseGesture();

// Takes the window's mouse messages until the pen is lifted: a stroke that leaves a 20-pixel
// square opens the gesture screen, a pen held 200 ms on the main map makes 571 current, and
// the capture gives up after 2,000 ms. It waits for input rather than spinning.
void CaptureStroke(GestureRecogniser* recogniser);
int32_t ClassifyStroke(GestureRecogniser* recogniser);
// 102 when the stroke's legs run down-right to the corner point i and up-right from it, every
// point within the distance limit of its leg's line; else -1.
int32_t CheckMarkTest(int32_t i, StrokePoint corner);
// Direction of a seen from b in whole degrees, counter-clockwise, 0 right and 90 up; -1 when
// b has a negative coordinate.
int32_t StrokeAngle(StrokePoint a, StrokePoint b);
// 1 when some point lies 20 pixels or more from point 0 in x or in y; 0 with fewer than 2.
int32_t StrokeMovedFarEnough();
