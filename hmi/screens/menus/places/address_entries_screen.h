// The address-book entries screen (594): the entries of one group (0: all), shown on the map,
// edited in the point options, added through the name search, deleted one by one or all.
// Main thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t ADDRESS_ENTRIES_SCREEN = 594;
constexpr int32_t ADDRESS_ENTRIES_CONTROLS = 13;
constexpr int32_t ADDRESS_ENTRY_PAGE_ROWS = 6;
constexpr int32_t ADDRESS_ENTRIES_LIST_STYLE = 13;
enum AddressEntriesControl : int32_t {
    AE_BACK = 0,
    AE_MAP = 1,
    AE_SHOW = 2,
    AE_EDIT = 3,
    AE_ADD = 4,
    AE_DELETE = 5,
    AE_DELETE_ALL = 6,
    AE_FIRST_ROW = 7, // 7..12
};
constexpr int32_t AE_PICTURE_TITLE = 4 * ADDRESS_ENTRIES_CONTROLS;

void OpenAddressEntriesScreen(int32_t from, int32_t groupId);
void CreateAddressEntriesScreen();
void EnterAddressEntriesScreen(int32_t from);
void DrawAddressEntriesScreen();
void PaintAddressEntriesScreen();
int32_t OnAddressEntriesInput(InputEvent* event, const ScreenRecord* record);
int32_t AddressEntriesCommand(int32_t index);
void PaintAddressEntryRow(int32_t row, ControlRecord* rect);
int32_t ChooseAddressEntryRow(int32_t row);
// The Yes callbacks: the entry of a row of the shown list; every entry of the shown group.
void DeleteAddressEntryAt(uint16_t row);
void DeleteAllAddressEntries(uint16_t unused);
// The group the screen shows (0 all).
int32_t ShownAddressGroup();
// The row number "%d " and the name of a row drawn in a row rectangle, the name scrolling when
// `scroll` (the camera list draws its rows alike).
void DrawNumberedRow(const ControlRecord& rect, int32_t row, const char16_t* name, bool scroll);
