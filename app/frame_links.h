// What the entry and the window procedure call in other modules. The window procedure reaches
// them through g_FrameLinks so that each call site tests nothing and tests can watch the calls;
// the table starts out pointing at the real operations (or, for modules not built yet, at the
// placeholders in frame_placeholders.cpp, which do nothing and report nothing done).
#pragma once

#include "port/wintypes.h"

#include <atomic>
#include <cstdint>

// One input event for the dispatcher: key, pen down/up/move, search or phone notification.
struct InputEvent {
    uint16_t type; // 0 key, 1 pen down, 2 pen up, 3 pen move, 7 search, 8 phone, 0xFFFF none
    uint16_t key;  // key-binding index for keys
    uint16_t x;
    uint16_t y;
    int32_t value;
};
static_assert(sizeof(InputEvent) == 12);

// One control of the shared control array, as the hit test reads it.
struct ControlRecord {
    uint32_t bitmap[4]; // normal, pressed, focused, disabled
    uint8_t screenWords[10];
    int16_t left, top, right, bottom; // right and bottom included
    uint8_t enabled;
    uint8_t state; // 0 normal, 1 pressed, 2 focused, 3 disabled
    uint8_t screenByte;
    uint8_t alwaysPaint;
};

constexpr int CONTROL_ARRAY_SIZE = 100;
constexpr int SHAPED_MASK_ROW = 244;
constexpr int SHAPED_MASK_ROWS = 125;

// Owned by the screen manager, the input dispatcher, the controls and the map view control.
extern ControlRecord g_ControlArray[CONTROL_ARRAY_SIZE];
extern uint8_t g_ShapedButtonHitMask[SHAPED_MASK_ROWS * SHAPED_MASK_ROW];
extern uint32_t g_ShapedButtonPicture; // the skin's shaped-button picture, 0 until loaded
extern int32_t g_HitZoneCode;
extern int32_t g_PaintSuspended;
extern int32_t g_ParkedViewMode;
extern uint32_t g_MapDragging;
extern uint32_t g_TouchCountingOn;
extern uint32_t g_TouchUpCount;
// Owned by the storage-card monitor (app/card_monitor.cpp): above 0 while a removal is
// handled; set by the monitor's thread, read by every thread.
extern std::atomic<int16_t> g_CardFreeze;
// Owned by text entry.
extern win::HWND g_InputPanelWnd;
extern uint32_t g_InputPopupState;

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
