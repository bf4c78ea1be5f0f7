// The location-code screens: 648 shows the nine-character code of the car (from the main map
// and the map browse) or of the map centre (from a point screen) in three boxes of three;
// 647 is the code keyboard, which checks a typed code by a round trip through the conversion
// and shows its point on the point screen 571. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t LOCATION_CODE_ENTRY_SCREEN = 647;
constexpr int32_t LOCATION_CODE_CHOICE_SCREEN = 648;
constexpr int32_t LOCATION_CODE_CHOICE_CONTROLS = 6;
enum LocationCodeChoiceControl : int32_t {
    LC_BACK = 0,
    LC_MAP = 1,
    LC_FRAME = 4,
    LC_KEYBOARD = 5,
};
// After the controls' runs: the title bar, then the code box at its three places.
constexpr int32_t LC_PICTURE_TITLE = 4 * LOCATION_CODE_CHOICE_CONTROLS;
constexpr int32_t LC_PICTURE_BOXES = LC_PICTURE_TITLE + 1;

constexpr int32_t LOCATION_CODE_ENTRY_CONTROLS = 48;
enum LocationCodeEntryControl : int32_t {
    LE_BACK = 0,
    LE_MAP = 1,
    LE_FIRST_KEY = 5, // "0".."9", the space, "a".."z": 5..41
    LE_SPACE = 15,
    LE_KEY_L = 27,
    LE_KEY_O = 30,
    LE_LAST_KEY = 41,
    LE_DELETE = 42,
    LE_CLEAR = 43,
    LE_FIRST_BOX = 44, // 44..46
    LE_OK = 47,
};
constexpr int32_t LE_PICTURE_TITLE = 4 * LOCATION_CODE_ENTRY_CONTROLS;
constexpr int32_t LOCATION_CODE_CHARS = 9;

// The typed code of the keyboard.
struct LocationCodeEntry {
    char text[LOCATION_CODE_CHARS + 1];
    int32_t count;
    int32_t from;
    int32_t param;
    uint16_t focus;
};
extern LocationCodeEntry g_LocationCodeEntry;

void OpenLocationCodeChoiceScreen(int32_t from, int32_t param);
void CreateLocationCodeChoiceScreen();
void EnterLocationCodeChoiceScreen(int32_t from);
void DrawLocationCodeChoiceScreen();
void PaintLocationCodeChoiceScreen();
int32_t OnLocationCodeChoiceInput(InputEvent* event, const ScreenRecord* record);
int32_t LocationCodeChoiceCommand(int32_t index);
// The code 648 shows for its opener: the car's from the main map and the map browse, else the
// map centre's.
void LocationCodeOfOpener(int32_t from, char out[10]);
// The `from` of the last opening of 648.
int32_t LocationCodeChoiceOpener();

void OpenLocationCodeEntryScreen(int32_t from, int32_t param);
void CreateLocationCodeEntryScreen();
void EnterLocationCodeEntryScreen(int32_t from);
void DrawLocationCodeEntryScreen();
void PaintLocationCodeEntryScreen();
int32_t OnLocationCodeEntryInput(InputEvent* event, const ScreenRecord* record);
int32_t RunLocationCodeEntryCommand(int32_t index);
// OK of the keyboard: the point of the typed code on 571, or the box "查找无结果!".
int32_t ConfirmLocationCode();
// g_SelectedPoint at the map centre, named "Q码:" and the typed code in groups of three.
void SelectLocationCodePoint();

// 1 for the map screens 568..577.
int32_t IsMapViewScreen(int32_t id);
// Called where a code may be typed; nothing to do here.
void LocationCodeHook();
