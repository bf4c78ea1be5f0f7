// The address-book groups screen (593) lists the groups, adds, renames and deletes user groups
// and holds the switch and distance of the spoken alerts of address-book points; the name
// editor adds and renames groups and moves the screen's kept position to a new group. Main
// thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t ADDRESS_GROUPS_SCREEN = 593;
constexpr int32_t ADDRESS_GROUP_PAGE_ROWS = 6; // the list rows 11..16 of the screen
constexpr int32_t BUILT_IN_GROUPS = 8;
constexpr int32_t ADDRESS_GROUPS_CONTROLS = 18;
constexpr int32_t ADDRESS_GROUPS_LIST_STYLE = 12;
enum AddressGroupsControl : int32_t {
    AG_BACK = 0,
    AG_MAP = 1,
    AG_OPEN = 2,
    AG_NEW = 3,
    AG_RENAME = 4,
    AG_DELETE = 5,
    AG_ALERT_CAPTION = 6,
    AG_DISTANCE_CAPTION = 7,
    AG_DISTANCE_BOX = 8,
    AG_DISTANCE_DOWN = 9,
    AG_DISTANCE_UP = 10,
    AG_FIRST_ROW = 11, // 11..16
    AG_ALERT_SWITCH = 17,
};
// Pictures after the controls' runs: the title bar, the switch off (4), the switch on (4).
constexpr int32_t AG_PICTURE_TITLE = 4 * ADDRESS_GROUPS_CONTROLS;
constexpr int32_t AG_PICTURE_SWITCH_OFF = AG_PICTURE_TITLE + 1;
constexpr int32_t AG_PICTURE_SWITCH_ON = AG_PICTURE_SWITCH_OFF + 4;
// The alert distances of the levels 0..3 in metres.
constexpr int32_t USER_POINT_ALERT_METRES[4] = {100, 200, 300, 500};

void OpenAddressGroupsScreen(int32_t from, int32_t param);
void CreateAddressGroupsScreen();
void EnterAddressGroupsScreen(int32_t from);
void DrawAddressGroupsScreen();
void PaintAddressGroupsScreen();
int32_t OnAddressGroupsInput(InputEvent* event, const ScreenRecord* record);
int32_t AddressGroupsCommand(int32_t index);
void PaintAddressGroupRow(int32_t row, ControlRecord* rect);
int32_t ChooseAddressGroupRow(int32_t row);
// The Yes of the delete question: the user group with that id and every entry filed under it;
// the built-in groups (ids below 8) stay.
void DeleteAddressGroupById(uint16_t id);

// The first row and the selection the screen shows again on its return (-1 none).
void KeepAddressGroupsPosition(int32_t firstRow, int32_t selected);
int32_t AddressGroupsKeptFirstRow();
int32_t AddressGroupsKeptSelection();
