// The one path of every pen and key input, and of every worker notification turned into
// input: DispatchInputEvent offers the event to the program-wide handlers (screenshot hot spot,
// idle stamp, the shaped map button, the on-map volume bar, the pen pre-filters), then to the
// popup layers and last to the current screen, stores the screen id that comes back, redraws,
// and says when the program is to end. It also holds the modal pen-drag loops that handlers
// use to follow the pen until it is lifted. Main thread only.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

extern int32_t g_ShapedButtonControl; // index in g_ControlArray, set by the map screens
extern int32_t g_DragFastRepeat;      // 1 while the shaped-button drag repeats every 100 ms
extern int32_t g_ExitWithoutSave;     // the user left from the start-up notice

// What the dispatcher calls outside the HMI; tests watch these.
struct DispatchLinks {
    int32_t (*SaveScreenshotOnHotSpot)(const char* programDir, InputEvent* event);
    int32_t (*SaveParams)(uint32_t mask);
};
extern DispatchLinks g_DispatchLinks;
extern const DispatchLinks g_DefaultDispatchLinks;

// 0 to go on, 1 when the program is to end.
int32_t DispatchInputEvent(InputEvent* event);
// Hooks of the dispatch that do nothing in this system.
int32_t NoInputHook(InputEvent* event);
void PenDownMapHook(InputEvent* event);
int32_t RunPenDownFilter(InputEvent* event);
int32_t RunPenUpFilter(InputEvent* event);
int32_t RunPenMoveFilter(InputEvent* event);

// A drag handler sets *result and *keepGoing on every call; the loop ends when it leaves
// *keepGoing at 0 and returns its last result.
using DragHandler = void (*)(InputEvent* event, int32_t* result, int32_t* keepGoing);
constexpr uint32_t DRAG_IDLE_MS = 300;
constexpr uint32_t DRAG_FAST_IDLE_MS = 100;
int32_t RunPenDragLoop(DragHandler handler);
int32_t RunPenDragLoopEx(DragHandler handler);
// One pen message (512..514) of the main window: move and down as type 1, up as type 2.
int32_t PollPenEvent(InputEvent* event);

void ShapedButtonDragStep(InputEvent* event, int32_t* result, int32_t* keepGoing);
// One message 256..522 of the platform's window (g_PlatformWindow), removed from the queue; 1
// for key up, pen down and pen up, 0 otherwise (a pen move still fills the event, as a type-1
// event). Keys are turned into their binding's index.
int PollInputEvent(InputEvent* event);
// The same, counting pen-ups while touch counting is on.
int PollInputEventCounted(InputEvent* event);
