// The frequent destinations (603) and the common places (605): 603 shows the eight one-touch
// keys (a set key plans a route, an unset one asks to set it); 605 edits the eight slots in a
// working copy that goes back into the settings when it is left or re-entered; the name editor
// and the point-on-map screen 577 write into the slot being set. Main thread.
#pragma once

#include <cstdint>

#include "params/addrparams.h"

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t FREQUENT_PLACES_SCREEN = 603;
constexpr int32_t COMMON_PLACES_SCREEN = 605;
constexpr int32_t FREQUENT_PLACES_CONTROLS = 17;
enum FrequentPlacesControl : int32_t {
    FP_BACK = 0,
    FP_MAP = 1,
    FP_FIRST_KEY = 2,   // 2..9: slots 0..7
    FP_FIRST_TEXT = 10, // 10..15: the texts of the keys 4..9
    FP_EDIT = 16,
};
constexpr int32_t FP_PICTURE_TITLE = 4 * FREQUENT_PLACES_CONTROLS;
constexpr int32_t COMMON_PLACES_CONTROLS = 13;
constexpr int32_t COMMON_PLACES_PAGE_ROWS = 6;
constexpr int32_t COMMON_PLACES_LIST_STYLE = 19;
enum CommonPlacesControl : int32_t {
    CP_BACK = 0,
    CP_MAP = 1,
    CP_FIRST_ROW = 2, // 2..7
    CP_SET = 8,
    CP_RENAME = 9,
    CP_UP = 10,
    CP_DOWN = 11,
    CP_DELETE = 12,
};
// After the controls' runs: the icons of the eight slots (4 each), then the title bar.
constexpr int32_t CP_PICTURE_ICONS = 4 * COMMON_PLACES_CONTROLS;
constexpr int32_t CP_PICTURE_TITLE = CP_PICTURE_ICONS + 4 * FREQUENT_PLACE_COUNT;

extern FrequentPlace g_CommonPlacesEdit[FREQUENT_PLACE_COUNT];

// The slot of the working copy being set or renamed (0..7, -1 none).
int32_t GetCommonPlacesKeptSlot();
void SetCommonPlacesKeptSlot(int32_t slot);

// The first slot of the working copy named `name` (within the 20-unit field) whose position
// differs from the kept slot's; -1 when none.
int32_t FindFrequentPlaceByName(const char16_t* name);

void OpenFrequentPlacesScreen(int32_t from, int32_t param);
void CreateFrequentPlacesScreen();
void EnterFrequentPlacesScreen(int32_t from);
void DrawFrequentPlacesScreen();
void PaintFrequentPlacesScreen();
int32_t OnFrequentPlacesInput(InputEvent* event, const ScreenRecord* record);
int32_t FrequentPlacesCommand(int32_t index);
// The Yes of the question for an unset key: 605 opens for that slot, from 603.
void StartFrequentPlaceSetup(uint16_t slot);

void OpenCommonPlacesScreen(int32_t from, int32_t slot);
void CreateCommonPlacesScreen();
void EnterCommonPlacesScreen(int32_t from);
void DrawCommonPlacesScreen();
void PaintCommonPlacesScreen();
int32_t OnCommonPlacesInput(InputEvent* event, const ScreenRecord* record);
int32_t CommonPlacesCommand(int32_t index);
void PaintCommonPlaceRow(int32_t row, ControlRecord* rect);
int32_t ChooseCommonPlaceRow(int32_t row);
// The Yes of the delete question: the slot of the working copy emptied.
void ClearCommonPlace(uint16_t slot);
