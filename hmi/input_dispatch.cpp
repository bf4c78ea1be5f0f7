/*
 * Turns the platform window's key and pen messages into events and passes each along a fixed chain
 * of takers. DispatchInputEvent tries the screenshot hot spot, the pen filters, the shaped button,
 * the volume bar and the popup layers before the current screen's own handler, whose answer
 * becomes the next screen. The drag loops poll by themselves and call a handler until it clears
 * its keep-going flag. In polled events type 0 is a key, 1 a pen press or move, 2 a release and
 * 0xFFFF no input.
 */
#include "hmi/input_dispatch.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/menus/tools/debug_aids.h"
#include "hmi/map_pan.h"

#include "hmi/auto_return.h"
#include "core/config.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/naviparams.h"
#include "params/saveparams.h"
#include "platform/osadapt.h"
#include "guidance/voice_output.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "render3d/scene/composite.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "hmi/volume_bar.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"

uint32_t g_ShapedButtonPicture;
// The zone where the pen went down; the drag goes on only while the pen stays in it.
int32_t g_HitZoneCode;
int32_t g_ShapedButtonControl = -1;
// Set around the shaped button's drag, where it selects the shorter idle pace.
int32_t g_DragFastRepeat;
int32_t g_ExitWithoutSave;

const DispatchLinks g_DefaultDispatchLinks = {SaveScreenshotOnHotSpot, SaveParams};
DispatchLinks g_DispatchLinks = g_DefaultDispatchLinks;

namespace {

using PenFilter = int32_t (*)(InputEvent*, const ScreenRecord*);

// `which` picks the filter field to run. A screen without a record counts as having taken the
// event (1), while a record without this filter lets it pass (0).
int32_t RunPenFilter(InputEvent* event, PenFilter ScreenRecord::*which) {
    const ScreenRecord* r = FindScreenRecord(GetCurrentScreen());
    if (r == nullptr) return 1;
    if (r->*which == nullptr) return 0;
    return (r->*which)(event, r);
}

// Zone of the shaped button's mask under the pen, from the mask's origin on the screen.
int32_t ShapedZoneAt(int32_t x, int32_t y) {
    int16_t left = 0, top = 0;
    GetSkinPoint(SKIN_SHAPED_MASK_ORIGIN, &left, &top);
    // The mask takes the row first: with its origin at (40, 300), a pen at (52, 310) asks for row
    // 10, column 12.
    return ShapedMaskZone(y - top, x - left);
}

bool InsideInclusive(const ControlRecord& c, int32_t x, int32_t y) {
    return c.left <= x && x <= c.right && c.top <= y && y <= c.bottom;
}

// Step 5a: the shaped map button of the 3D point view; true when it took the event.
bool OfferToShapedButton(InputEvent* e) {
    if (Is3DPointViewOn() == 0) return false;
    if (g_ShapedButtonControl < 0 || g_ShapedButtonControl >= CONTROL_ARRAY_SIZE) return false;
    ControlRecord& button = g_ControlArray[g_ShapedButtonControl];
    if (!InsideInclusive(button, e->x, e->y)) return false;
    g_HitZoneCode = ShapedZoneAt(e->x, e->y);
    // Only zones 3 to 6 belong to the button; elsewhere in its rectangle the event goes on to the
    // volume bar and the pen-down filter.
    if (g_HitZoneCode < 3 || g_HitZoneCode > 6) return false;
    if (g_NaviConfig.TouchFilter != 0) g_DragFastRepeat = 1;
    ResetCurrentPointMapView();
    SetGroupFocusIndex(0, uint16_t(g_ShapedButtonControl));
    button.state = 1;
    RunPenDragLoopEx(ShapedButtonDragStep);
    if (g_NaviConfig.TouchFilter != 0) g_DragFastRepeat = 0;
    return true;
}

int32_t LeaveProgram() {
    // The flag skips only this save; the one for track recording below still runs. Both come
    // before the parameter file is closed.
    if (g_ExitWithoutSave == 0) g_DispatchLinks.SaveParams(513);
    if (g_MainSettings != nullptr && g_MainSettings->TrackRecording != 0)
        g_DispatchLinks.SaveParams(32);
    CloseNaviParamsFile();
    HideWaitCursor();
    CloseResourceFiles();
    StopVoiceOutput();
    return 1;
}

// Waits for the next key or pen message, at most until the idle call is due.
void WaitForInput(uint32_t lastIdle, uint32_t pace) {
    // Unsigned subtraction stays right when the tick count wraps. With a pace of 50 and 20 ms
    // gone, the wait lasts at most 30 ms.
    uint32_t elapsed = win::GetTickCount() - lastIdle;
    if (elapsed < pace)
        win::MsgWaitForMultipleObjects(0, nullptr, 0, pace - elapsed, win::QS_INPUT);
}

} // namespace

int32_t NoInputHook(InputEvent*) {
    return 0;
}
void PenDownMapHook(InputEvent*) {}

int32_t RunPenDownFilter(InputEvent* event) {
    return RunPenFilter(event, &ScreenRecord::OnPenDown);
}
int32_t RunPenUpFilter(InputEvent* event) {
    return RunPenFilter(event, &ScreenRecord::OnPenUp);
}
int32_t RunPenMoveFilter(InputEvent* event) {
    return RunPenFilter(event, &ScreenRecord::OnPenMove);
}

int32_t DispatchInputEvent(InputEvent* e) {
    const char* programDir = g_NavContext != nullptr ? g_NavContext->programFolder : "";
    if (g_DispatchLinks.SaveScreenshotOnHotSpot(programDir, e) == 1) return 0;
    if (e->type <= 2) ResetAutoReturnTimer();
    // Type 3 ends at the move filter whatever that answers, except on screen 567, where it travels
    // down the rest of the chain.
    if (e->type == 3 && GetCurrentScreen() != 567) {
        RunPenMoveFilter(e);
        return 0;
    }
    if (e->type == 2 && RunPenUpFilter(e) != 0) return 0;
    if (e->type == 1) {
        if (OfferToShapedButton(e)) return 0;
        if (OfferToVolumeBar(e)) return 0;
        if (RunPenDownFilter(e) != 0) return 0;
    }
    if (NoInputHook(e) == 1) {
        RedrawScreen();
        HideWaitCursor();
        return 0;
    }
    PenDownMapHook(e);
    const ScreenRecord* r = FindScreenRecord(GetCurrentScreen());
    if (r != nullptr) {
        // Layers that belong to another screen are dropped first, so they cannot take this
        // screen's input.
        if (GetCurrentScreen() != g_PopupOwner) ResetPopupLayers(-1);
        int32_t next = OfferToPopupLayers(e);
        // A nonzero answer from a layer is the next screen, and the screen's own handler is then
        // not asked.
        if (next != 0)
            SetCurrentScreen(next);
        else if (r->OnInput != nullptr)
            SetCurrentScreen(r->OnInput(e, r));
    }
    if (GetCurrentScreen() == -1) return LeaveProgram();
    // Events of type 7 and above are handled without a redraw.
    if (e->type < 7) {
        RedrawScreen();
        HideWaitCursor();
    }
    return 0;
}

int32_t PollPenEvent(InputEvent* event) {
    win::MSG msg;
    // The message range covers moves, presses and releases of the left button only, so key
    // messages stay in the queue.
    if (!win::PeekMessageW(&msg, g_PlatformWindow, win::WM_MOUSEMOVE, win::WM_LBUTTONUP,
                           win::PM_REMOVE)) {
        event->type = 0xFFFF;
        event->key = 0xFFFF;
        return 0;
    }
    event->x = win::LOWORD(uintptr_t(msg.lParam));
    event->y = win::HIWORD(uintptr_t(msg.lParam));
    event->key = 0;
    if (msg.message == win::WM_LBUTTONUP) {
        event->type = 2;
        if (g_TouchCountingOn != 0) ++g_TouchUpCount;
        return 1;
    }
    event->type = 1;
    // A move fills in the event as type 1 but returns 0, so the return value tells a real press
    // from a move.
    return msg.message == win::WM_LBUTTONDOWN ? 1 : 0;
}

int32_t RunPenDragLoop(DragHandler handler) {
    InputEvent e{};
    int32_t result = 0, keepGoing = 0;
    uint32_t lastIdle = win::GetTickCount();
    do {
        for (;;) {
            PollInputEvent(&e);
            if (e.type != 0xFFFF) break;
            // When no input comes for DRAG_IDLE_MS the handler is called anyway, with type 0xFFFF,
            // so it can repeat an action while the pen rests.
            if (win::GetTickCount() - lastIdle >= DRAG_IDLE_MS) {
                lastIdle = win::GetTickCount();
                break;
            }
            WaitForInput(lastIdle, DRAG_IDLE_MS);
        }
        handler(&e, &result, &keepGoing);
        RedrawScreen();
    } while (keepGoing != 0);
    return result;
}

int32_t RunPenDragLoopEx(DragHandler handler) {
    InputEvent e{};
    int32_t result = 0, keepGoing = 0;
    uint32_t lastIdle = win::GetTickCount();
    do {
        // Worked out anew each round, so a handler that changes g_DragFastRepeat alters the pace
        // at once.
        uint32_t pace = g_NaviConfig.TouchFilter != 0 && g_DragFastRepeat == 1 ? DRAG_FAST_IDLE_MS
                                                                               : DRAG_IDLE_MS;
        for (;;) {
            if (g_NaviConfig.TouchFilterParam / 10 != 0) {
                PollPenEvent(&e);
            } else {
                PollInputEvent(&e);
                // PollPenEvent counts releases itself and PollInputEvent does not, hence the count
                // here only.
                if (e.type == 2 && g_TouchCountingOn != 0) ++g_TouchUpCount;
            }
            // With the second touch filter on, a held pen only paces the loop.
            if (e.type == 1 && g_NaviConfig.TouchFilterParam2 != 0 &&
                !(g_NaviConfig.TouchFilterParam2 / 10 != 0 && IsVolumeBarShown() != 0)) {
                // A setting of 1 blanks each press or move; a setting of 10 or more spares them
                // while the volume bar is shown.
                e.type = 0xFFFF;
                e.key = 0xFFFF;
            }
            if (e.type != 0xFFFF) break;
            if (win::GetTickCount() - lastIdle >= pace) {
                lastIdle = win::GetTickCount();
                break;
            }
            WaitForInput(lastIdle, pace);
        }
        handler(&e, &result, &keepGoing);
        RedrawScreen();
        // Counts the next pause from the end of the redraw, so a slow redraw does not use it up.
        if (g_NaviConfig.TouchFilter > 1 && g_DragFastRepeat == 1) lastIdle = win::GetTickCount();
    } while (keepGoing != 0);
    return result;
}

void ShapedButtonDragStep(InputEvent* e, int32_t* result, int32_t* keepGoing) {
    *result = g_HitZoneCode;
    *keepGoing = 0;
    bool known = e->type == 1 || e->type == 2 || e->type == 0xFFFF;
    if (e->type == 1) {
        *result = ShapedZoneAt(e->x, e->y);
        // A pen that slides into another zone ends the drag, with that zone as the result; a
        // release ends it with the zone first pressed.
        if (*result == g_HitZoneCode) {
            Step3DViewByZone();
            *keepGoing = 1;
        }
    } else if (e->type == 0xFFFF) {
        // No message means that the pen is resting, so the view keeps stepping at the loop's pace.
        Step3DViewByZone();
        *keepGoing = 1;
    }
    // Reached with a release or a changed zone. A key event also ends the drag but leaves the
    // button's state alone.
    if (*keepGoing == 0 && known && g_ShapedButtonControl >= 0 &&
        g_ShapedButtonControl < CONTROL_ARRAY_SIZE)
        g_ControlArray[g_ShapedButtonControl].state = 2;
}

int PollInputEvent(InputEvent* event) {
    win::MSG msg;
    // The range is wider than the cases below. Anything else in it, such as a key going down, is
    // removed and reported as no input, so keys act on release.
    if (!win::PeekMessageW(&msg, g_PlatformWindow, win::WM_KEYDOWN, win::WM_MOUSELAST,
                           win::PM_REMOVE)) {
        event->type = 0xFFFF;
        event->key = 0xFFFF;
        return 0;
    }
    switch (msg.message) {
    case win::WM_KEYUP:
        event->type = 0;
        event->key = uint16_t(FindKeyCodeIndex(int32_t(msg.wParam)));
        return 1;
    case win::WM_MOUSEMOVE:
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONUP:
        event->type = msg.message == win::WM_LBUTTONUP ? 2 : 1;
        event->key = 0;
        event->x = win::LOWORD(uintptr_t(msg.lParam));
        event->y = win::HIWORD(uintptr_t(msg.lParam));
        return msg.message == win::WM_MOUSEMOVE ? 0 : 1;
    default:
        event->type = 0xFFFF;
        event->key = 0xFFFF;
        return 0;
    }
}

// For callers outside the drag loops, which do their own counting of releases.
int PollInputEventCounted(InputEvent* event) {
    int result = PollInputEvent(event);
    if (event->type == 2 && g_TouchCountingOn != 0) ++g_TouchUpCount;
    return result;
}
