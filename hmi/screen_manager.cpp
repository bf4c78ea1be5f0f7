/*
 * Keeps track of the current screen, runs its routines from a table of function pointers and puts
 * the finished frame on the display. Switching and redrawing both look the current id up through
 * FindScreenRecord. RedrawScreen first decides whether a covering window suspends painting, then
 * either lets the screen paint itself or draws it, adds the popup layers and calls PresentFrame.
 * PresentFrame hands the surface to GfxPresent on 16-bit displays and to BlitBackBufferToWindow on
 * others. The globals below carry state from one redraw to the next, and g_RedrawBusy keeps a
 * redraw started inside another from running, with two screens exempt.
 */
#include "hmi/screen_manager.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/map/route_simulation_screen.h"
#include "hmi/screens/menus/tools/debug_aids.h"

#include <atomic>
#include <vector>
#include <cstring>

#include "core/config.h"
#include "render3d/render3d_setup.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/keyword_search.h"
#include "render/view/map_view.h"
#include "core/frame_state.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "platform/debuglog.h"
#include "platform/osadapt.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "hmi/controls.h"
#include "hmi/map_refresh.h"
#include "locate/gps/demo_drive.h"
#include "hmi/popups.h"
#include "port/win_display.h"
#include "port/win_time.h"
#include "port/win_window.h"

// The pointer and the count describe one table and must change together, as UseScreenTable does;
// lookups trust the count as the bound.
const ScreenRecord* g_ScreenRows = ScreenTable;
int32_t g_ScreenRowCount = ScreenTableRows;
// No screen has the id -1, so the first redraw counts as a change of screen and runs in redraw
// mode 1.
int32_t g_LastDrawnScreenId = -1;
// Set to 1 while RedrawScreen draws. Each way out after that point clears it again, or later
// redraws would return at once.
int32_t g_RedrawBusy;
int32_t g_WindowCovered;
// Remembers that the demo drive was paused because the window was covered, so that a pause made in
// another way is not undone when the window is free again.
int32_t g_DemoPausedByCover;
int32_t g_FirstPaintDone;
// Slot 0 is the main map and stays below the pushed entries, since pushing starts at slot 1. That
// leaves room for nine ids.
int32_t g_ScreenHistory[SCREEN_HISTORY_SIZE] = {MAIN_MAP_SCREEN};
int32_t g_ScreenHistoryTop;

// A null table puts back both the built-in rows and their count, whatever count was passed. The
// rows are not copied, so a caller's table must live as long as it is installed.
void UseScreenTable(const ScreenRecord* rows, int32_t count) {
    g_ScreenRows = rows != nullptr ? rows : ScreenTable;
    g_ScreenRowCount = rows != nullptr ? count : ScreenTableRows;
}

// Searches from the first row, so the rows may be in any order and the first of two rows with the
// same id wins. Callers must expect null for an id without a row.
const ScreenRecord* FindScreenRecord(int32_t id) {
    for (int32_t i = 0; i < g_ScreenRowCount; ++i)
        if (int32_t(g_ScreenRows[i].id) == id) return &g_ScreenRows[i];
    return nullptr;
}

// The pointer difference is the row number in the table now installed, or -1 when the current id
// has no row.
int32_t FindScreenIndex() {
    const ScreenRecord* r = FindScreenRecord(g_CurrentScreenId);
    return r != nullptr ? int32_t(r - g_ScreenRows) : -1;
}

// Returns the target id in all cases. When both ids are equal no routine runs, and when the target
// has no row the current screen stays as it was.
int32_t SwitchScreen(int32_t from, int32_t to) {
    if (from == to) return to;
    const ScreenRecord* r = FindScreenRecord(to);
    if (r == nullptr) return to;
    // The id is set before the routines run, so Enter or Create already sees the new screen as the
    // current one.
    SetCurrentScreen(to);
    if (r->Enter != nullptr)
        r->Enter(from);
    else if (r->Create != nullptr)
        r->Create();
    return to;
}

// Setting the top to 0 forgets the pushed screens without wiping their slots; slot 0 then gives
// the main map's id as the result.
int32_t ReturnToMap() {
    CloseSearchSources(-1);
    OpenMainMapScreen(MAIN_MAP_SCREEN, 0);
    g_ScreenHistoryTop = 0;
    return g_ScreenHistory[0];
}

int32_t ReturnToMapEntry() {
    return ReturnToMap();
}

// At top 9 the test 9 + 1 < 10 fails and the id is dropped, so the oldest entries survive. For
// example, pushing 598 on an empty history puts it in slot 1 and makes the top 1.
void PushScreenHistory(int32_t id) {
    if (g_ScreenHistoryTop + 1 < SCREEN_HISTORY_SIZE) g_ScreenHistory[++g_ScreenHistoryTop] = id;
}

// Gives back the newest id and lowers the top. With top 1 and 598 in slot 1 it returns 598, and
// the next call returns 568 without going below slot 0.
int32_t PopScreenHistory() {
    if (g_ScreenHistoryTop == 0) return MAIN_MAP_SCREEN;
    return g_ScreenHistory[g_ScreenHistoryTop--];
}

// Surface numbers outside 1 to 4 are replaced by 2, as is a missing parameter block, so callers
// get a number in that range.
int16_t GetDisplaySurface() {
    if (g_EngineParams != nullptr && g_EngineParams->drawParams != nullptr) {
        int16_t s = g_EngineParams->drawParams->displaySurface;
        if (s >= 1 && s <= 4) return s;
    }
    return 2;
}

// Returning 0 ends the enumeration and 1 goes on to the next window. The flag is cleared at each
// window, so after the walk it tells about the last one visited. Reaching the program's own window
// ends the walk with the flag at 0, and windows after it are not looked at.
win::BOOL FindCoveringWindow(win::HWND window, win::LPARAM) {
    g_WindowCovered = 0;
    if (window == nullptr || window == g_PlatformWindow) return 0;
    win::RECT rc{};
    win::GetClientRect(window, &rc);
    // A window covers the display when its client area is exactly the screen's size, such as 800
    // by 480 on an 800 by 480 screen; one with a smaller client area does not count.
    if (rc.right - rc.left == win::GetSystemMetrics(win::SM_CXSCREEN) &&
        rc.bottom - rc.top == win::GetSystemMetrics(win::SM_CYSCREEN)) {
        g_WindowCovered = 1;
        return 0;
    }
    return 1;
}

namespace {

void ServeNameSearchRequests() {
    // The typed codes leave the name search: its handwriting window must not stay over the page.
    if ((GetMapInfoRequestA() != 0 || GetMapInfoRequestB() != 0 ||
         GetEngineeringMenuRequest() != 0) &&
        GetCurrentScreen() == 615)
        LeaveNameSearchScreen();
    // Request A wins when both are set. B is then left standing and can be served by a later
    // redraw of the name search.
    if (GetMapInfoRequestA() != 0 || GetMapInfoRequestB() != 0) {
        int32_t page = GetMapInfoRequestA() != 0 ? 997 : 998;
        OpenMapInfoScreen(615, page);
        if (page == 997)
            SetMapInfoRequestA(0);
        else
            SetMapInfoRequestB(0);
        // RedrawScreen lets screen 623 through while g_RedrawBusy is 1, so the id must be set
        // before the nested redraw; under 615 that redraw would return at once.
        SetCurrentScreen(623);
        RedrawScreen();
    } else if (GetEngineeringMenuRequest() != 0) {
        OpenEngineeringScreen(615, 0);
        SetEngineeringMenuRequest(0);
        SetCurrentScreen(586);
        // This runs inside a redraw, with the busy flag still 1, and screen 586 is not exempt from
        // that check. Without clearing the flag the nested call would draw nothing.
        g_RedrawBusy = 0;
        RedrawScreen();
    }
}

} // namespace

// RepaintOption packs two settings. Its last digit selects the cover test (1 enumerates windows, 2
// asks whether the main window is in front), and a tens part of exactly 1 lets the demo drive
// pause while covered. So 12 gives digit 2 with pausing, while 2 and 22 give digit 2 without it.
void RedrawScreen() {
    int32_t option = g_NaviConfig.RepaintOption;
    int32_t digit = option % 10;
    bool pauseDemo = option / 10 == 1;
    // With digit 4 no cover test follows, so nothing in this function lifts the suspension; until
    // other code clears the flag, only the voice step runs here.
    if (g_PaintSuspended == 1 && digit == 4) {
        MapScreenVoiceStep();
        return;
    }
    if (digit == 1 || digit == 2) {
        if (digit == 1)
            win::EnumWindows(FindCoveringWindow, 0);
        else
            g_WindowCovered = IsMainWindowInFront() == 0 ? 1 : 0;
        if (g_WindowCovered != 0) {
            // The pause is sent once: it needs a running demo on screen 570, and
            // g_DemoPausedByCover stops a repeat at the next covered redraw.
            if (digit == 2 && pauseDemo && g_CurrentScreenId == 570 && g_DemoDrivePaused == 0 &&
                g_DemoPausedByCover == 0) {
                HandleRouteSimulationCommand(3);
                g_DemoPausedByCover = 1;
            }
            g_PaintSuspended = 1;
            // View mode 2 is parked and replaced by 0 while covered. Later covered redraws find
            // mode 0 and leave the parked value alone.
            if (g_MainSettings != nullptr && g_MainSettings->MapViewMode == 2) {
                g_ParkedViewMode = 2;
                g_MainSettings->MapViewMode = 0;
            }
            // Guidance by voice has to go on although nothing is drawn.
            MapScreenVoiceStep();
            return;
        }
        g_PaintSuspended = 0;
        // Puts the parked mode back, then sets -1 so that the next uncovered redraw does not
        // override a mode chosen meanwhile.
        if (g_ParkedViewMode == 2 && g_MainSettings != nullptr) {
            g_MainSettings->MapViewMode = 2;
            g_ParkedViewMode = -1;
        }
    }
    // Command 3 is sent both to pause and to resume, so the test that the demo is still paused
    // matters: without it, a drive already resumed would get the command again.
    if (pauseDemo && g_DemoPausedByCover == 1 && g_DemoDrivePaused == 1) {
        HandleRouteSimulationCommand(3);
        g_DemoPausedByCover = 0;
    }
    // The message box and screen 623 may draw in the middle of another redraw; other screens wait
    // for the next one.
    if (g_CurrentScreenId != MESSAGE_BOX_SCREEN && g_CurrentScreenId != 623 && g_RedrawBusy != 0)
        return;
    g_RedrawBusy = 1;
    const ScreenRecord* r = FindScreenRecord(g_CurrentScreenId);
    if (r == nullptr) {
        g_RedrawBusy = 0;
        return;
    }
    // Mode 1 marks the first drawing after a change of screen. Both drawing paths set the mode
    // back to 0 at their end, so the next redraw of the same screen runs in mode 0.
    if (g_CurrentScreenId != g_LastDrawnScreenId) {
        g_LastDrawnScreenId = g_CurrentScreenId;
        SetRedrawMode(1);
    }
    // Must come before g_PopupCount is read, so that popups belonging to another screen do not
    // decide how this one is drawn.
    if (g_CurrentScreenId != g_PopupOwner) ResetPopupLayers(-1);
    if (g_PopupCount == 0) {
        SetPaintLayerIndex(0);
        if (r->Paint != nullptr) r->Paint();
        SetRedrawMode(0);
        g_RedrawBusy = 0;
        return;
    }
    // With popups open, Paint would present the screen before the layers are on it. Draw leaves
    // presenting to the single PresentFrame below, so the screen and its popups appear together.
    SetPaintLayerIndex(0);
    if (r->Draw != nullptr) r->Draw();
    PaintPopupLayers();
    if (g_CurrentScreenId == 615) ServeNameSearchRequests();
    PresentFrame(GetDisplaySurface(), 0);
    SetRedrawMode(0);
    g_RedrawBusy = 0;
}

// Calls Paint directly, past the busy flag, the cover test and the popup layers. The calling
// thread then sleeps half a second, even when there was nothing to paint.
void PaintCurrentScreenAndWait() {
    const ScreenRecord* r = FindScreenRecord(g_CurrentScreenId);
    if (r != nullptr && r->Paint != nullptr) r->Paint();
    win::Sleep(500);
}

// Passes the screen's own id as the one it comes from. Unlike SwitchScreen it does not fall back
// to Create, so a screen with an empty Enter is left alone.
void ReenterCurrentScreen() {
    const ScreenRecord* r = FindScreenRecord(g_CurrentScreenId);
    if (r != nullptr && r->Enter != nullptr) r->Enter(g_CurrentScreenId);
}

void PresentFrame(int16_t surface, int32_t flag) {
    // The extra drawing and the transition come before the colour swap and the copy, so that they
    // belong to the frame being shown.
    DrawScreenshotHotSpot();
    if (g_NaviConfig.ShowMemoryStatus == 1) DrawMemoryStatus();
    DrawTouchCounters();
    if (g_Render3DAvailable != 0 && g_MainSettings != nullptr &&
        g_MainSettings->TransitionEffectsOn != 0)
        PlayPendingTransition();
    // The surface's own size: a portrait screen or a smaller surface is swapped and shown whole.
    int16_t rect[4] = {0, 0, -1, -1};
    // The corners are inclusive, so a right edge of 799 means 800 pixels. The starting values give
    // a size of 0 by 0 if the call leaves them unchanged.
    GfxGetSurfaceRect(rect, surface);
    int32_t w = rect[2] + 1, h = rect[3] + 1;
    uint16_t* bits = GfxSurfaceBits(surface);
    // Equal colours turn the swap off. The swap changes the surface itself, not a copy, and walks
    // it as one run of w * h pixels; the 64-bit counter keeps that product from overflowing.
    if (g_NaviConfig.SwapColourFrom != g_NaviConfig.SwapColourTo && bits != nullptr) {
        for (int64_t i = 0; i < int64_t(w) * h; ++i)
            if (bits[i] == g_NaviConfig.SwapColourFrom) bits[i] = g_NaviConfig.SwapColourTo;
    }
    // While frozen, the frame is still prepared in the surface but the display keeps its last
    // picture.
    if (g_CardFreeze != 0) return;
    if (GetDisplayBitDepth() == 16)
        GfxPresent(surface, flag);
    else if (bits != nullptr)
        BlitBackBufferToWindow(bits, w, h);
}

// The first paint message shows the surface as it stands, without drawing a screen, and holds it
// for a second. The flag is set first, so this happens once; later messages go through the normal
// redraw.
void OnPaintMessage() {
    if (g_FirstPaintDone == 0) {
        g_FirstPaintDone = 1;
        PresentFrame(GetDisplaySurface(), 0);
        win::Sleep(1000);
        return;
    }
    RedrawScreen();
}

// The range includes both ends: 568 and 579 count, 580 does not.
int32_t IsMapFamilyScreen(int32_t id) {
    return id >= 568 && id <= 579 ? 1 : 0;
}

int32_t IsPointMapScreen() {
    return g_CurrentScreenId >= 571 && g_CurrentScreenId <= 577 ? 1 : 0;
}

// The route simulation counts as a car map just while its drive runs; once paused, 570 gives 0.
int32_t IsCarMapScreen() {
    int32_t id = g_CurrentScreenId;
    return id == 568 || id == 569 || (id == 570 && g_DemoDrivePaused == 0) ? 1 : 0;
}

// The null window asks for the whole screen's device context. Depths other than 24 and 32 are
// reported as 16, which sends frames through GfxPresent.
int32_t QueryDisplayBitDepth() {
    win::HDC dc = win::GetDC(nullptr);
    int depth = win::GetDeviceCaps(dc, win::BITSPIXEL);
    win::ReleaseDC(nullptr, dc);
    return depth == 24 || depth == 32 ? depth : 16;
}

namespace {
// One conversion buffer for the window's frames, made again only when the frame's size or the
// display's depth changes (the row padding is zeroed then and never written afterwards).
std::vector<uint8_t> g_FrameConversion;
// Width, height and depth the buffer was made for. The zeros match no valid frame, so the first
// one allocates.
int32_t g_FrameConversionShape[3];
} // namespace

int32_t BlitBackBufferToWindow(const uint16_t* pixels, int32_t width, int32_t height) {
    int32_t depth = GetDisplayBitDepth();
    if (depth != 24 && depth != 32) return 0;
    if (pixels == nullptr || width <= 0 || height <= 0 || g_MainWindow == nullptr) return 0;
    // For a width of 799 at 24 bits a row holds 2397 bytes and the stride becomes 2398; at 32 bits
    // the row length is already even.
    const size_t bytesPerPixel = depth / 8;
    // Rows are padded to an even length as the bitmap expects (nothing for even widths).
    const size_t stride = (size_t(width) * bytesPerPixel + 1) & ~size_t(1);
    // The stride depends on width and depth, so a change in either needs a new layout as well as a
    // new size.
    if (g_FrameConversionShape[0] != width || g_FrameConversionShape[1] != height ||
        g_FrameConversionShape[2] != depth) {
        g_FrameConversion.assign(stride * size_t(height), 0);
        g_FrameConversionShape[0] = width;
        g_FrameConversionShape[1] = height;
        g_FrameConversionShape[2] = depth;
    }
    for (int32_t y = 0; y < height; ++y) {
        const uint16_t* src = pixels + size_t(y) * size_t(width);
        uint8_t* dst = g_FrameConversion.data() + size_t(y) * stride;
        for (int32_t x = 0; x < width; ++x) {
            // Five, six and five bits move to the top of their bytes and the low bits stay 0. Pure
            // red 0xF800 becomes 00 00 F8 in memory, and white 0xFFFF becomes F8 FC F8.
            uint16_t p = src[x];
            *dst++ = uint8_t((p << 3) & 0xF8); // blue
            *dst++ = uint8_t((p >> 3) & 0xFC); // green
            *dst++ = uint8_t((p >> 8) & 0xF8); // red
            if (bytesPerPixel == 4) *dst++ = 0;
        }
    }
    // The bitmap gets the display's own depth, because a colour bitmap must match the device
    // context it is selected into.
    win::HBITMAP bitmap =
        win::CreateBitmap(width, height, 1, win::UINT(depth), g_FrameConversion.data());
    win::HDC windowDc = win::GetDC(g_MainWindow);
    win::HDC memoryDc = win::CreateCompatibleDC(windowDc);
    win::HGDIOBJ previous = win::SelectObject(memoryDc, bitmap);
    win::BitBlt(windowDc, 0, 0, width, height, memoryDc, 0, 0, win::SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a device context, so the old object
    // goes back in before the context and the bitmap are released.
    win::SelectObject(memoryDc, previous);
    win::DeleteDC(memoryDc);
    win::ReleaseDC(g_MainWindow, windowDc);
    win::DeleteObject(bitmap);
    return 1;
}

// A configured depth other than 0 wins and the display is not asked; otherwise it is queried again
// at each call.
int32_t GetDisplayBitDepth() {
    return g_NaviConfig.ColourDepth != 0 ? g_NaviConfig.ColourDepth : QueryDisplayBitDepth();
}

// A direct route to the window that skips what PresentFrame adds: no extra drawing, no transition,
// no colour swap, no freeze check and no choice by depth.
void PresentSurfaceGdi(int16_t surface) {
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    uint16_t* bits = GfxSurfaceBits(surface);
    if (bits != nullptr) BlitRgb565ToWindow(bits, rect[2] + 1, rect[3] + 1);
}
