// What the entry and the window procedure call in other modules. The window procedure reaches
// them through g_FrameLinks so that each call site tests nothing and tests can watch the calls;
// the table starts out pointing at the real operations.
#pragma once

#include "core/frame_state.h"
#include "port/wintypes.h"

#include <cstdint>

struct FrameLinks {
    // Screens and input.
    int32_t (*DispatchInputEvent)(InputEvent* event);
    void (*OnServiceMessage)(uint32_t code, win::LPARAM lParam);
    void (*OnPaintMessage)();
    int32_t (*IsMapFamilyScreen)(int32_t id);
    int32_t (*FindKeyBinding)(int32_t keyCode);
    void (*SetRedrawMode)(uint8_t mode);
    void (*SetFocusMoved)(int32_t moved);
    int32_t (*GetDisplayBitDepth)();
    // Frame: heartbeat, card events, shut-down, card monitor, volume.
    void (*OnTimerTick)(uint32_t timerId, win::LPARAM lParam);
    void (*OnDeviceChange)(win::WPARAM event, win::LPARAM data);
    void (*SystemShutdown)();
    void (*StartCardMonitor)(int32_t start);
    void (*RestoreSystemVolume)();
    // Graphics.
    void (*GfxSetScreenSize)(uint32_t width, uint32_t height, win::HWND window);
    void (*GfxSetLayerCode)(const char* code);
    void (*GfxInit)();
    void (*GfxExit)();
    void (*GfxGetSurfaceRect)(int16_t* rect, int16_t surface);
    // Positioning and text entry.
    void (*FeedNmeaData)(const uint8_t* bytes, int32_t count);
    void (*OnGpsFix)();
    void (*FlushInputPanelPaint)();
    // The map view mode of the settings (0 when the settings do not exist yet).
    uint16_t* (*MapViewModeCell)();
};

extern FrameLinks g_FrameLinks;

// The screen timer that beats the heartbeat.
constexpr uint32_t HEARTBEAT_TIMER = 10;
// The heartbeat (the table's OnTimerTick, app/heartbeat.cpp): traffic polling, saves, the
// day/night schedule, the map screens' clock redraw and the automatic return to the map.
void OnTimerTick(uint32_t timerId, win::LPARAM lParam);

// The table as the program starts with it (tests restore it).
extern const FrameLinks g_DefaultFrameLinks;
