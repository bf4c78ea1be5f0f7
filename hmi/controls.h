// The shared control array and what every screen does with it: the hit test, the pressed and
// focused states, painting with a memory of what each paint layer already shows (so an
// unchanged button is not drawn again), the redraw mode that switches that memory off, and
// the screen furniture (background, title bar, bottom bar, wait cursor).
//
// g_ControlArray is rebuilt by every screen's Create; other modules own further arrays of the
// same record (the list control). A ControlList names the run of records one pass covers.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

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

struct ControlList {
    int16_t count;
    ControlRecord* first;
};

constexpr int32_t PAINT_LAYER_SLOTS = 5; // paint layers 0..4 are remembered
constexpr int32_t PAINT_SLOTS = PAINT_LAYER_SLOTS * CONTROL_ARRAY_SIZE;

extern uint8_t g_RedrawMode;
extern int16_t g_PaintLayerIndex;
extern uint32_t g_PaintedBitmaps[PAINT_SLOTS];
extern uint8_t g_PaintedEnabled[PAINT_SLOTS];
extern int32_t g_WaitCursorShown;
// The list of the whole g_ControlArray.
extern ControlList g_ControlArrayList;

void ClearControlArray();
// Index of the control under the pen, -1 none, -2 a disabled control.
int32_t ControlHitTest(const ControlList* list, const InputEvent* event);
// Zone of the shaped button's mask at a pen offset inside it; 0 outside the mask.
int32_t ShapedMaskZone(int32_t row, int32_t column);
void PressControl(int16_t index, ControlList* list);
void PressControlAndRedraw(int16_t index, ControlList* list);
void ReleaseControl(int32_t index, ControlList* list);
void DisableIfLess(uint8_t* state, int32_t a, int32_t b);
// Paints the list; returns how many controls were drawn.
int32_t PaintControls(ControlList* list);

uint8_t* SetRedrawMode(uint8_t mode);
int32_t GetRedrawMode();
void SetPaintLayerIndex(int16_t index);
int16_t GetPaintLayerIndex();
int32_t ControlNeedsPaint(int16_t index, uint32_t picture, uint8_t enabled,
                          const ControlList* list);

void DrawBackground(uint32_t picture, int16_t surface);
void DrawTitleBar(uint32_t picture, int16_t surface);
void DrawBottomBar(int16_t surface);
void ShowWaitCursor();
void HideWaitCursor();
void MakeRect(int32_t* rect, int32_t left, int32_t right, int32_t top, int32_t bottom);
uint32_t GetTextColorByKind(uint8_t kind);

// Operations screens may use; nothing calls them yet.
void SetControlRange(ControlList* list, uint8_t enabled, uint8_t state, int32_t first, int32_t end);
void SetRowControlsEnabled(int32_t first, int32_t count, int32_t a, int32_t b, ControlList* list);
using ControlCommand = int32_t (*)(int32_t index, ControlRecord* control, int32_t flag,
                                   int32_t index2);
int32_t RunControlCommand(int32_t fallback, int32_t mode, int32_t index, int32_t index2,
                          ControlCommand command, ControlList* list);
void DrawControlFrame(const ControlRecord* control, int16_t surface);
