/*
 * Receives the window's messages and passes them on through g_FrameLinks. MainWndProc filters
 * first: a frozen card swallows everything, then come the application's own message and the
 * customer library, and only then the switch. Key and pen handlers fill the shared g_WndProcEvent
 * and send it with Dispatch, which requests a close on a non-zero answer. The pen handlers also
 * leave the press time and flags from which GpsFixAllowed decides whether a GPS fix may interrupt
 * the user.
 */
#include "app/wndproc.h"

#include "core/config.h"
#include "platform/cusdll.h"
#include "app/entry.h"
#include "hmi/controls.h"
#include "hmi/screen_manager.h"
#include "port/win_display.h"
#include "port/win_time.h"
#include "port/win_window.h"

InputEvent g_WndProcEvent;
uint32_t g_PenDownTime;
int16_t g_PenOnControl;
int16_t g_PenDownCount;
uint32_t g_LastPenScreen = 568;

namespace {

// A screen's non-zero answer asks to leave the program.
int32_t Dispatch(win::HWND window) {
    int32_t r = g_FrameLinks.DispatchInputEvent(&g_WndProcEvent);
    // The answer is also returned, so the pen handlers can skip their follow-up work once a close
    // is requested.
    if (r != 0) RequestClose(window);
    return r;
}

void SetPenPosition(win::LPARAM lParam) {
    g_WndProcEvent.x = win::LOWORD(uintptr_t(lParam));
    g_WndProcEvent.y = win::HIWORD(uintptr_t(lParam));
}

void OnActivate(win::WPARAM wParam) {
    // Only the last decimal digit counts: 4 and 14 both select this behaviour.
    if (g_NaviConfig.RepaintOption % 10 == 4) {
        uint16_t* viewMode = g_FrameLinks.MapViewModeCell();
        win::WORD state = win::LOWORD(wParam);
        if (state == 0) {
            g_PaintSuspended = 1;
            // View mode 2 is set aside while the window is inactive and put back on activation.
            // Resetting the parked value to -1 keeps a later activation from forcing mode 2 again.
            if (viewMode != nullptr && *viewMode == 2) {
                g_ParkedViewMode = 2;
                *viewMode = 0;
            }
        } else if (state == 1 && g_PaintSuspended != 0) {
            g_PaintSuspended = 0;
            if (g_ParkedViewMode == 2) {
                if (viewMode != nullptr) *viewMode = 2;
                g_ParkedViewMode = -1;
            }
        }
    }
    // Paint mode 0 advances the popup state here; mode 1 leaves that to OnPaint, which also
    // flushes the panel.
    if (g_NaviConfig.InputPanelPaintMode == 0 && g_InputPopupState == 1) g_InputPopupState = 2;
}

void OnPaint(win::HWND window) {
    win::PAINTSTRUCT ps;
    win::BeginPaint(window, &ps);
    int16_t rect[4] = {};
    g_FrameLinks.GfxGetSurfaceRect(rect, 0);
    // WindowPosition packs both coordinates in decimal: 120045 means x 120, y 45. The rectangle's
    // right and bottom are inclusive, hence the + 1. The final 0 asks for no repaint, so moving
    // the window here does not itself request another paint.
    win::MoveWindow(window, g_NaviConfig.WindowPosition / 1000, g_NaviConfig.WindowPosition % 1000,
                    rect[2] + 1, rect[3] + 1, 0);
    if (g_NaviConfig.InputPanelPaintMode == 1 && g_InputPopupState == 1) {
        g_InputPopupState = 2;
        g_FrameLinks.FlushInputPanelPaint();
    }
    g_FrameLinks.OnPaintMessage();
    win::EndPaint(window, &ps);
}

void OnKeyDown(win::HWND window, win::WPARAM wParam) {
    if (g_NaviConfig.LayoutVariant == 1) g_FrameLinks.SetRedrawMode(1);
    g_FrameLinks.SetFocusMoved(0);
    g_WndProcEvent.type = 0;
    int32_t key = g_FrameLinks.FindKeyBinding(int32_t(wParam));
    // An unbound key sends no event, but the redraw mode and focus flag above have already been
    // set.
    if (key == -1) return;
    g_WndProcEvent.key = uint16_t(key);
    Dispatch(window);
}

void OnPenDown(win::HWND window, win::LPARAM lParam) {
    g_PenIsDown = 1;
    g_PenDownTime = win::GetTickCount();
    // Must precede IsPenOnControl, which hit-tests the position stored in the event.
    SetPenPosition(lParam);
    g_PenOnControl = int16_t(IsPenOnControl(&g_WndProcEvent));
    if (g_TouchCountingOn != 0) ++g_TouchDownCount;
    if (g_NaviConfig.LayoutVariant == 1) CountPenDownForRedraw();
    g_WndProcEvent.type = 1;
    g_WndProcEvent.key = 0;
    if (Dispatch(window) == 0 && g_NaviConfig.SingleTapMode == 1) {
        // A tap is a down and an up at once: no drag in this mode.
        g_WndProcEvent.type = 2;
        Dispatch(window);
    }
}

void OnPenUp(win::HWND window, win::LPARAM lParam) {
    if (g_TouchCountingOn != 0) ++g_TouchUpCount;
    // Cleared before the single-tap return, so the drag guard ends in both modes.
    g_MapDragging = 0;
    if (g_NaviConfig.SingleTapMode == 1) {
        g_PenIsDown = 0;
        // The up event was already sent together with the down event.
        return;
    }
    g_WndProcEvent.type = 2;
    g_WndProcEvent.key = 0;
    SetPenPosition(lParam);
    if (Dispatch(window) == 0 && g_NaviConfig.FlushPenAfterTap != 0) FlushMouseMessages();
    // Cleared last, so code handling the up event still sees the pen as down.
    g_PenIsDown = 0;
}

} // namespace

bool GpsFixAllowed(uint32_t now) {
    // Unsigned differences survive the wrap of the tick counter.
    uint32_t sinceDown = now - g_PenDownTime;
    if (g_PenIsDown == 1 && g_PenOnControl == 1 && sinceDown < PEN_ON_CONTROL_GUARD_MS)
        return false;
    if (g_NaviConfig.NoTickWhilePanning == 1) return false;
    if (g_MapDragging == 1 && sinceDown < MAP_DRAG_GUARD_MS) return false;
    return true;
}

int32_t HitTestControlAt(const InputEvent* event) {
    return ControlHitTest(&g_ControlArrayList, event);
}

int32_t IsPenOnControl(const InputEvent* event) {
    // Outside the map screens the whole surface counts as a control. On a map, empty space (-1)
    // and a disabled control (-2) both give 0.
    if (!g_FrameLinks.IsMapFamilyScreen(GetCurrentScreen())) return 1;
    return HitTestControlAt(event) >= 0 ? 1 : 0;
}

void CountPenDownForRedraw() {
    ++g_PenDownCount;
    uint32_t screen = uint32_t(GetCurrentScreen());
    if (screen != g_LastPenScreen) {
        g_FrameLinks.SetRedrawMode(1);
        g_LastPenScreen = screen;
    }
    // From the sixth counted press on, each one sets the redraw mode, even without a change of
    // screen.
    if (g_PenDownCount > 5) g_FrameLinks.SetRedrawMode(1);
}

win::LRESULT MainWndProc(win::HWND window, win::UINT message, win::WPARAM wParam,
                         win::LPARAM lParam) {
    if (g_CardFreeze > 0) {
        // Nothing is drawn while the card is out, but a paint request left standing would come
        // back at once and spin the message loop for as long as the card stays out.
        if (message == win::WM_PAINT) win::ValidateRect(window, nullptr);
        return 0;
    }
    // Tested outside the switch because the id is a variable, and before the customer library,
    // which therefore does not see this message.
    if (message == g_AppMessageId) {
        g_FrameLinks.OnServiceMessage(uint32_t(wParam & 0xFFFF), lParam);
        return 0;
    }
    // A non-zero answer means the library has consumed the message, and nothing below runs.
    if (g_CusDll.CusDLL_ProcMess != nullptr &&
        g_CusDll.CusDLL_ProcMess(message, wParam, lParam, 0) != 0)
        return 0;

    switch (message) {
    case win::WM_ACTIVATE:
        OnActivate(wParam);
        return 0;
    case win::WM_PAINT:
        OnPaint(window);
        return 0;
    case win::WM_CLOSE:
    case win::WM_QUIT:
        // The subsystems shut down while the graphics still exist; GfxExit has to come after.
        g_FrameLinks.SystemShutdown();
        g_FrameLinks.GfxExit();
        win::PostQuitMessage(0);
        return win::DefWindowProcW(window, message, wParam, lParam);
    case win::WM_ERASEBKGND:
    case win::WM_COPYDATA:
        return 0;
    case win::WM_SETTINGCHANGE:
        g_FrameLinks.OnServiceMessage(0x3002, lParam);
        return 0;
    case win::WM_KEYDOWN:
        OnKeyDown(window, wParam);
        return 0;
    case win::WM_COMMAND:
        // The whole wParam must match, so a command with a notification code in its high word goes
        // to the default handler. A refused fix is dropped, not queued.
        if (wParam != GPS_FIX_COMMAND) return win::DefWindowProcW(window, message, wParam, lParam);
        if (GpsFixAllowed(win::GetTickCount())) g_FrameLinks.OnGpsFix();
        return 0;
    case win::WM_TIMER:
        g_FrameLinks.OnTimerTick(uint32_t(wParam & 0xFFFF), lParam);
        return 0;
    case win::WM_MOUSEMOVE:
        // SendMessageW waits for the panel, so it has handled the move before the screen gets the
        // event.
        if (g_InputPanelWnd != nullptr)
            win::SendMessageW(g_InputPanelWnd, APP_MESSAGE_ID, wParam, lParam);
        g_WndProcEvent.type = 3;
        g_WndProcEvent.key = 0;
        SetPenPosition(lParam);
        Dispatch(window);
        return 0;
    case win::WM_LBUTTONDOWN:
        OnPenDown(window, lParam);
        return 0;
    case win::WM_LBUTTONUP:
        OnPenUp(window, lParam);
        return 0;
    case win::WM_DEVICECHANGE:
        g_FrameLinks.OnDeviceChange(wParam, lParam);
        return 0;
    case GPS_BYTES_MESSAGE:
        // wParam carries the buffer's address and lParam its length; the sender must keep the
        // buffer valid until this call returns.
        g_FrameLinks.FeedNmeaData(reinterpret_cast<const uint8_t*>(wParam), int32_t(lParam));
        return 0;
    default:
        return win::DefWindowProcW(window, message, wParam, lParam);
    }
}
