/*
 * Fills the table through which the entry and the window procedure reach other modules, with small
 * adapters for some entries.
 */
#include "app/frame_links.h"

#include "app/card_monitor.h"
#include "app/service_message.h"
#include "core/mainsettings.h"
#include "params/saveparams.h"
#include "platform/osadapt.h"
#include "app/shutdown.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/handwriting_panel.h"
#include "hmi/input_dispatch.h"
#include "hmi/keybind.h"
#include "hmi/screen_manager.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/nmea_receiver.h"

namespace {

void SetRedrawModeLink(uint8_t mode) {
    SetRedrawMode(mode);
}
void SetFocusMovedLink(int32_t moved) {
    // The table passes 32 bits; the value is narrowed to 16 here.
    SetFocusMoved(int16_t(moved));
}

// The settings exist only once the start-up has allocated them.
uint16_t* SettingsMapViewMode() {
    return g_MainSettings != nullptr ? &g_MainSettings->MapViewMode : nullptr;
}

} // namespace

// Entries are matched to the fields of FrameLinks by position alone. Swapping two of the same
// signature, such as GfxInit and GfxExit, would still compile.
const FrameLinks g_DefaultFrameLinks = {
    DispatchInputEvent,
    OnServiceMessage,
    OnPaintMessage,
    IsMapFamilyScreen,
    FindKeyBinding,
    SetRedrawModeLink,
    SetFocusMovedLink,
    GetDisplayBitDepth,
    OnTimerTick,
    OnDeviceChange,
    SystemShutdown,
    StartCardMonitor,
    RestoreSystemVolume,
    GfxSetScreenSize,
    GfxSetLayerCode,
    GfxInit,
    GfxExit,
    GfxGetSurfaceRect,
    FeedNmeaData,
    OnGpsFix,
    FlushInputPanelPaint,
    SettingsMapViewMode,
};

// A writable copy, so replacing an entry leaves the defaults intact. It must stay below them in
// this file to be initialised after them.
FrameLinks g_FrameLinks = g_DefaultFrameLinks;
