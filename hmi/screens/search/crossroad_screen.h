// The crossroad search (619): a road crossing found in two stages with the input frame. The
// user types part of a road's name and picks one of the roads found in the search region; the
// same field then takes part of the crossing road's name, and the list shows the crossings of
// the chosen road with the roads that match. A chosen crossing becomes the selected point on the
// point-on-map screen that fits who started the search. The crossing index is open while the
// screen is in use; every way out closes it.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;
struct ControlRecord;

constexpr int32_t CROSSROAD_TEXT_LIMIT = 8;

// 619's controls, in the order the skin lays them (index = command).
enum CrossroadControl : int32_t {
    CR_TITLE = 0,
    CR_BACK = 1,
    CR_MAP = 2,
    CR_KEY_PANEL = 3,  // keyboard arrangement: the region's caption
    CR_KEY_REGION = 4, // and the search region
    CR_HW_REGION = 5,  // handwriting arrangement: the search region
    CR_HW_PANEL = 6,   // the caption
    CR_SEARCH = 7,     // runs the search
    CR_HW_BACK = 8,    // back
    CROSSROAD_CONTROLS = 9,
};

enum CrossroadStage : int32_t {
    CROSSROAD_FIRST_ROAD = 0,
    CROSSROAD_CROSSING_ROAD = 1,
};

// The screen-table row.
void OpenCrossroadSearchScreen(int32_t from, int32_t param);
void CreateCrossroadSearchScreen();
void EnterCrossroadSearchScreen(int32_t from);
int32_t HandleCrossroadSearchScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawCrossroadSearchScreen();
void PaintCrossroadSearchScreen();
int32_t RunCrossroadCommand(int32_t index);

// The rows listed now (the map screens' result display reads it).
int32_t GetCrossroadRowCount();
// A search for the text in the current stage: first roads of two characters or more in the
// search district, or the chosen road's crossings with the roads the text matches.
void CrossroadTextChanged(const char16_t* text);
// The input frame's arrangement hook for 619.
void ArrangeCrossroadControls();
void PaintCrossroadRow(int32_t row, ControlRecord* rowControl);
int32_t OnCrossroadRowChosen(int32_t row);
// A row's text: the road and its district in brackets; in the second stage the first road's,
// "_" and the crossing road's name; in traditional characters for districts 852xxx and 853xxx.
void FormatCrossroadRow(int32_t stage, int32_t row, char16_t* out, int32_t capacity);

// What tests read of the screen.
struct CrossroadView {
    int32_t owner, stage, rows, noResultFlag, noResultBoxes, firstRoad;
    char16_t firstRoadText[21];
};
CrossroadView GetCrossroadView();
