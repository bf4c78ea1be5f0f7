#include "hmi/screen_manager.h"

#include <atomic>
#include <cstring>

#include "core/config.h"
#include "app/engine_placeholders.h"
#include "render/view/map_view.h"
#include "app/entry.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "params/placeholders.h"
#include "platform/debuglog.h"
#include "platform/osadapt.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "hmi/controls.h"
#include "hmi/hmi_placeholders.h"
#include "hmi/map_refresh.h"
#include "locate/gps/demo_drive.h"
#include "hmi/popups.h"
#include "port/win_display.h"
#include "port/win_time.h"
#include "port/win_window.h"

// The main map is current before the first switch.
// Atomic: the demo-drive thread reads it between its messages.
static std::atomic<int32_t> g_CurrentScreenId{MAIN_MAP_SCREEN};

const ScreenRecord* g_ScreenRows = ScreenTable;
int32_t g_ScreenRowCount = ScreenTableRows;
int32_t g_LastDrawnScreenId = -1;
int32_t g_RedrawBusy;
int32_t g_WindowCovered;
int32_t g_DemoPausedByCover;
int32_t g_FirstPaintDone;
int32_t g_ScreenHistory[SCREEN_HISTORY_SIZE] = {MAIN_MAP_SCREEN};
int32_t g_ScreenHistoryTop;

void UseScreenTable(const ScreenRecord* rows, int32_t count) {
    g_ScreenRows = rows != nullptr ? rows : ScreenTable;
    g_ScreenRowCount = rows != nullptr ? count : ScreenTableRows;
}

int32_t GetCurrentScreen() {
    return g_CurrentScreenId;
}

void SetCurrentScreen(int32_t id) {
    g_CurrentScreenId = id;
}

const ScreenRecord* FindScreenRecord(int32_t id) {
    for (int32_t i = 0; i < g_ScreenRowCount; ++i)
        if (int32_t(g_ScreenRows[i].id) == id) return &g_ScreenRows[i];
    return nullptr;
}

int32_t FindScreenIndex() {
    const ScreenRecord* r = FindScreenRecord(g_CurrentScreenId);
    return r != nullptr ? int32_t(r - g_ScreenRows) : -1;
}

int32_t SwitchScreen(int32_t from, int32_t to) {
    if (from == to) return to;
    const ScreenRecord* r = FindScreenRecord(to);
    if (r == nullptr) return to;
    SetCurrentScreen(to);
    if (r->Enter != nullptr)
        r->Enter(from);
    else if (r->Create != nullptr)
        r->Create();
    return to;
}

int32_t ReturnToMap() {
    CloseSearchSources(-1);
    OpenMainMapScreen(MAIN_MAP_SCREEN, 0);
    g_ScreenHistoryTop = 0;
    return g_ScreenHistory[0];
}

int32_t ReturnToMapEntry() {
    return ReturnToMap();
}

void PushScreenHistory(int32_t id) {
    if (g_ScreenHistoryTop + 1 < SCREEN_HISTORY_SIZE) g_ScreenHistory[++g_ScreenHistoryTop] = id;
}

int32_t PopScreenHistory() {
    if (g_ScreenHistoryTop == 0) return MAIN_MAP_SCREEN;
    return g_ScreenHistory[g_ScreenHistoryTop--];
}

int16_t GetDisplaySurface() {
    if (g_EngineParams != nullptr && g_EngineParams->drawParams != nullptr) {
        int16_t s = g_EngineParams->drawParams->displaySurface;
        if (s >= 1 && s <= 4) return s;
    }
    return 2;
}

win::BOOL FindCoveringWindow(win::HWND window, win::LPARAM) {
    g_WindowCovered = 0;
    if (window == nullptr || window == g_PlatformWindow) return 0;
    win::RECT rc{};
    win::GetClientRect(window, &rc);
    if (rc.right - rc.left == win::GetSystemMetrics(win::SM_CXSCREEN) &&
        rc.bottom - rc.top == win::GetSystemMetrics(win::SM_CYSCREEN)) {
        g_WindowCovered = 1;
        return 0;
    }
    return 1;
}

namespace {

void ServeNameSearchRequests() {
    if (GetMapInfoRequestA() != 0 || GetMapInfoRequestB() != 0) {
        int32_t page = GetMapInfoRequestA() != 0 ? 997 : 998;
        OpenMapInfoScreen(615, page);
        if (page == 997)
            SetMapInfoRequestA(0);
        else
            SetMapInfoRequestB(0);
        SetCurrentScreen(623);
        RedrawScreen();
    } else if (GetEngineeringMenuRequest() != 0) {
        OpenEngineeringScreen(615, 0);
        SetEngineeringMenuRequest(0);
        SetCurrentScreen(586);
        g_RedrawBusy = 0;
        RedrawScreen();
    }
}

} // namespace

void RedrawScreen() {
    int32_t option = g_NaviConfig.RepaintOption;
    int32_t digit = option % 10;
    bool pauseDemo = option / 10 == 1;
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
            if (digit == 2 && pauseDemo && g_CurrentScreenId == 570 && g_DemoDrivePaused == 0 &&
                g_DemoPausedByCover == 0) {
                HandleRouteSimulationCommand(3);
                g_DemoPausedByCover = 1;
            }
            g_PaintSuspended = 1;
            if (g_MainSettings != nullptr && g_MainSettings->MapViewMode == 2) {
                g_ParkedViewMode = 2;
                g_MainSettings->MapViewMode = 0;
            }
            MapScreenVoiceStep();
            return;
        }
        g_PaintSuspended = 0;
        if (g_ParkedViewMode == 2 && g_MainSettings != nullptr) {
            g_MainSettings->MapViewMode = 2;
            g_ParkedViewMode = -1;
        }
    }
    if (pauseDemo && g_DemoPausedByCover == 1 && g_DemoDrivePaused == 1) {
        HandleRouteSimulationCommand(3);
        g_DemoPausedByCover = 0;
    }
    if (g_CurrentScreenId != MESSAGE_BOX_SCREEN && g_CurrentScreenId != 623 && g_RedrawBusy != 0)
        return;
    g_RedrawBusy = 1;
    const ScreenRecord* r = FindScreenRecord(g_CurrentScreenId);
    if (r == nullptr) {
        g_RedrawBusy = 0;
        return;
    }
    if (g_CurrentScreenId != g_LastDrawnScreenId) {
        g_LastDrawnScreenId = g_CurrentScreenId;
        SetRedrawMode(1);
    }
    if (g_CurrentScreenId != g_PopupOwner) ResetPopupLayers(-1);
    if (g_PopupCount == 0) {
        SetPaintLayerIndex(0);
        if (r->Paint != nullptr) r->Paint();
        SetRedrawMode(0);
        g_RedrawBusy = 0;
        return;
    }
    SetPaintLayerIndex(0);
    if (r->Draw != nullptr) r->Draw();
    PaintPopupLayers();
    if (g_CurrentScreenId == 615) ServeNameSearchRequests();
    PresentFrame(GetDisplaySurface(), 0);
    SetRedrawMode(0);
    g_RedrawBusy = 0;
}

void PaintCurrentScreenAndWait() {
    const ScreenRecord* r = FindScreenRecord(g_CurrentScreenId);
    if (r != nullptr && r->Paint != nullptr) r->Paint();
    win::Sleep(500);
}

void ReenterCurrentScreen() {
    const ScreenRecord* r = FindScreenRecord(g_CurrentScreenId);
    if (r != nullptr && r->Enter != nullptr) r->Enter(g_CurrentScreenId);
}

void PresentFrame(int16_t surface, int32_t flag) {
    DrawScreenshotHotSpot();
    if (g_NaviConfig.ShowMemoryStatus == 1) DrawMemoryStatus();
    DrawTouchCounters();
    if (g_Render3DAvailable != 0 && g_MainSettings != nullptr &&
        g_MainSettings->TransitionEffectsOn != 0)
        PlayPendingTransition();
    // The surface's own size: a portrait screen or a smaller surface is swapped and shown whole.
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    int32_t w = rect[2] + 1, h = rect[3] + 1;
    uint16_t* bits = GfxSurfaceBits(surface);
    if (g_NaviConfig.SwapColourFrom != g_NaviConfig.SwapColourTo && bits != nullptr) {
        for (int64_t i = 0; i < int64_t(w) * h; ++i)
            if (bits[i] == g_NaviConfig.SwapColourFrom) bits[i] = g_NaviConfig.SwapColourTo;
    }
    if (g_CardFreeze != 0) return;
    if (GetDisplayBitDepth() == 16)
        GfxPresent(surface, flag);
    else if (bits != nullptr)
        BlitBackBufferToWindow(bits, w, h);
}

void OnPaintMessage() {
    if (g_FirstPaintDone == 0) {
        g_FirstPaintDone = 1;
        PresentFrame(GetDisplaySurface(), 0);
        win::Sleep(1000);
        return;
    }
    RedrawScreen();
}

int32_t IsMapFamilyScreen(int32_t id) {
    return id >= 568 && id <= 579 ? 1 : 0;
}

int32_t IsPointMapScreen() {
    return g_CurrentScreenId >= 571 && g_CurrentScreenId <= 577 ? 1 : 0;
}

int32_t IsCarMapScreen() {
    int32_t id = g_CurrentScreenId;
    return id == 568 || id == 569 || (id == 570 && g_DemoDrivePaused == 0) ? 1 : 0;
}

int32_t QueryDisplayBitDepth() {
    win::HDC dc = win::GetDC(nullptr);
    int depth = win::GetDeviceCaps(dc, win::BITSPIXEL);
    win::ReleaseDC(nullptr, dc);
    return depth == 24 || depth == 32 ? depth : 16;
}

int32_t GetDisplayBitDepth() {
    return g_NaviConfig.ColourDepth != 0 ? g_NaviConfig.ColourDepth : QueryDisplayBitDepth();
}

void PresentSurfaceGdi(int16_t surface) {
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    uint16_t* bits = GfxSurfaceBits(surface);
    if (bits != nullptr) BlitRgb565ToWindow(bits, rect[2] + 1, rect[3] + 1);
}
