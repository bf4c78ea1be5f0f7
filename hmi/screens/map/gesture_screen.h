// The gesture screen (567): a stroke drawn on the main map becomes a command. The stroke capture
// makes 567 current as soon as the stroke looks like a gesture; the screen holds the map while
// the stroke ends (pen up, or the 2,000 ms timer in single-tap mode), recognises it, acts, shows
// the gesture's picture, says what it does and returns to the main map. Seven gestures: home,
// work, return trip, zoom out, zoom in, louder, quieter; which strokes mean home, work or volume
// depends on NaviConfig.GestureScreenOption. A route command is only armed here: the main map's
// next paint plans it (RunPendingGestureRoute). Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t GESTURE_SCREEN_ID = 567;
constexpr uint32_t GESTURE_TAP_TIMER_MS = 2000;
// SKIN_GESTURE: gestures 100..106 by day, then by night; the not-recognised picture day, night.
constexpr int32_t GESTURE_NIGHT_SET = 7, GESTURE_UNRECOGNISED_PICTURE = 14;

enum GestureCommand : int32_t {
    GC_NONE = 0,
    GC_HOME,
    GC_WORK,
    GC_RETURN_TRIP,
    GC_ZOOM_OUT,
    GC_ZOOM_IN,
    GC_LOUDER,
    GC_QUIETER
};

// What the screen said or will say: nothing, the feedback tone, or a text.
enum GestureMessageKind : uint8_t { GM_NONE = 0, GM_TONE = 1, GM_TEXT = 2 };

struct GestureState {
    uint32_t opener, openerParam;
    uint32_t code;         // the last gesture code: 0 none or not recognised, 100..106
    uint32_t routePending; // 1 while a route command waits for the main map
    GestureMessageKind messageKind;
    const char16_t* message;
};
extern GestureState g_GestureState;

// The command of a gesture code under an option (GestureScreenOption), GC_NONE for -1, 0 and
// unknown codes.
GestureCommand GestureCommandOf(int32_t code, int32_t option);
int32_t GetGestureCode();
// Recognises the stroke and acts on it; the code.
int32_t ExecuteGesture();
// The main map's paint, opened from 567: plans the armed route.
void RunPendingGestureRoute();
// Answer yes to "set home / work?": the common places screen, then the name search for it.
void StartSetCommonPlace(uint16_t place);
// After an unset home or work: the question box that offers to set it (pen-up path only).
void OfferSetCommonPlace();

void OpenGestureScreen(int32_t from, int32_t param);
void InitGestureScreen();
void EnterGestureScreen(int32_t from);
void DrawGestureScreen();
void PaintGestureScreen();
void DrawGestureBitmap(int32_t code);
int32_t OnGestureInput(InputEvent* event, const ScreenRecord* record);
int32_t HandleGestureKey(InputEvent* event);
int32_t HandleGestureCommand(int32_t index);
// Timer 567's work: ends the gesture in single-tap mode while 567 is current.
void OnGestureTimer();
