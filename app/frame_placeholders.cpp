// Placeholders for the operations and state of modules not built yet. Each does nothing and
// reports nothing done (the heartbeat does only its share that is built); each goes away when
// its owner lands and g_DefaultFrameLinks points at the real operation.
#include "app/frame_links.h"
#include "app/params/mainsettings.h"
#include "app/params/saveparams.h"
#include "app/platform/osadapt.h"
#include "app/shutdown.h"
#include "hmi/gfx/gfx_context.h"
#include "hmi/gfx/gfx_surface.h"
#include "hmi/keybind.h"
#include "hmi/screen_manager.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"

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

// Input dispatcher until the controls land: no popup layers, volume bar or pen filters yet,
// so each event goes straight to the current screen, whose answer becomes the current screen.
int32_t PlaceholderDispatchInputEvent(InputEvent* event) {
    if (event == nullptr) return 0;
    // Pen moves reach only the gesture screen; the others follow the pen in their drag loops.
    if (event->type == 3 && GetCurrentScreen() != 567) return 0;
    const ScreenRecord* row = FindScreenRecord(GetCurrentScreen());
    if (row != nullptr && row->OnInput != nullptr) SetCurrentScreen(row->OnInput(event, row));
    if (GetCurrentScreen() == -1) {
        SaveParams(SAVE_SETTINGS | SAVE_VEHICLE);
        if (g_MainSettings != nullptr && g_MainSettings->TrackRecording != 0)
            SaveParams(SAVE_TRACK_POINTS);
        return 1;
    }
    // Notifications (types 7 and up) are drawn by the screens they reach.
    if (event->type < 7) RedrawScreen();
    return 0;
}
void PendingSetRedrawMode(uint8_t) {}
void PendingSetFocusMoved(int32_t) {}
void PendingOnDeviceChange(win::WPARAM, win::LPARAM) {}
void PendingStartCardMonitor(int32_t) {}
void PendingFlushInputPanelPaint() {}

// The settings exist only once the start-up has allocated them.
uint16_t* SettingsMapViewMode() {
    return g_MainSettings != nullptr ? &g_MainSettings->MapViewMode : nullptr;
}

} // namespace

void OnTimerTick(uint32_t timerId, win::LPARAM) {
    if (timerId == HEARTBEAT_TIMER) ReissueDeferredSave();
}

const FrameLinks g_DefaultFrameLinks = {
    PlaceholderDispatchInputEvent,
    OnServiceMessage,
    OnPaintMessage,
    IsMapFamilyScreen,
    FindKeyCodeIndex,
    PendingSetRedrawMode,
    PendingSetFocusMoved,
    GetDisplayBitDepth,
    OnTimerTick,
    PendingOnDeviceChange,
    SystemShutdown,
    PendingStartCardMonitor,
    RestoreSystemVolume,
    GfxSetScreenSize,
    GfxSetLayerCode,
    GfxInit,
    GfxExit,
    GfxGetSurfaceRect,
    FeedNmeaData,
    OnGpsFix,
    PendingFlushInputPanelPaint,
    SettingsMapViewMode,
};

FrameLinks g_FrameLinks = g_DefaultFrameLinks;
