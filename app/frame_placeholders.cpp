// Placeholders for the operations and state of modules not built yet. Each does nothing and
// reports nothing done; each goes away when its owner lands and g_DefaultFrameLinks points at
// the real operation.
#include "app/frame_links.h"
#include "app/config.h"
#include "app/params/mainsettings.h"
#include "app/platform/osadapt.h"
#include "hmi/gfx/gfx_context.h"
#include "hmi/gfx/gfx_surface.h"
#include "port/win_display.h"
#include "port/win_window.h"

ControlRecord g_ControlArray[CONTROL_ARRAY_SIZE];
uint8_t g_ShapedButtonHitMask[SHAPED_MASK_ROWS * SHAPED_MASK_ROW];
uint32_t g_ShapedButtonPicture;
int32_t g_HitZoneCode;
int32_t g_PaintSuspended;
int32_t g_ParkedViewMode = -1;
uint32_t g_MapDragging;
uint32_t g_TouchCountingOn;
uint32_t g_TouchUpCount;
int16_t g_CardFreeze;
win::HWND g_InputPanelWnd;
uint32_t g_InputPopupState;

namespace {

// Input dispatcher: no screen exists yet, so no screen ever asks to leave.
int32_t PendingDispatchInputEvent(InputEvent*) {
    return 0;
}
void PendingOnServiceMessage(uint32_t, win::LPARAM) {}
void PendingOnPaintMessage() {}
int32_t IsMapFamilyScreenRange(int32_t id) {
    return id >= 568 && id <= 579 ? 1 : 0;
}
// The configured codes are the key-binding codes; the first match is the binding.
int32_t FindConfiguredKeyBinding(int32_t keyCode) {
    for (int i = 0; i < CONFIG_KEY_CODE_COUNT; ++i)
        if (g_NaviConfig.KeyCodes[i] != -1 && g_NaviConfig.KeyCodes[i] == keyCode) return i;
    return -1;
}
void PendingSetRedrawMode(uint8_t) {}
void PendingSetFocusMoved(int32_t) {}
// The configured depth, else what the display reports.
int32_t DisplayBitDepth() {
    if (g_NaviConfig.ColourDepth != 0) return g_NaviConfig.ColourDepth;
    win::HDC dc = win::GetDC(nullptr);
    int depth = win::GetDeviceCaps(dc, win::BITSPIXEL);
    win::ReleaseDC(nullptr, dc);
    return depth;
}
void PendingOnTimerTick(uint32_t, win::LPARAM) {}
void PendingOnDeviceChange(win::WPARAM, win::LPARAM) {}
void PendingSystemShutdown() {}
void PendingStartCardMonitor(int32_t) {}
void PendingFeedNmeaData(const uint8_t*, int32_t) {}
void PendingOnGpsFix() {}
void PendingFlushInputPanelPaint() {}

// The settings exist only once the start-up has allocated them.
uint16_t* SettingsMapViewMode() {
    return g_MainSettings != nullptr ? &g_MainSettings->MapViewMode : nullptr;
}

} // namespace

const FrameLinks g_DefaultFrameLinks = {
    PendingDispatchInputEvent,
    PendingOnServiceMessage,
    PendingOnPaintMessage,
    IsMapFamilyScreenRange,
    FindConfiguredKeyBinding,
    PendingSetRedrawMode,
    PendingSetFocusMoved,
    DisplayBitDepth,
    PendingOnTimerTick,
    PendingOnDeviceChange,
    PendingSystemShutdown,
    PendingStartCardMonitor,
    RestoreSystemVolume,
    GfxSetScreenSize,
    GfxSetLayerCode,
    GfxInit,
    GfxExit,
    GfxGetSurfaceRect,
    PendingFeedNmeaData,
    PendingOnGpsFix,
    PendingFlushInputPanelPaint,
    SettingsMapViewMode,
};

FrameLinks g_FrameLinks = g_DefaultFrameLinks;
