// The two pick screens of the search menu that offer stored places as search results: the
// previous destinations (617), which the user can also delete one by one or all behind a
// question, and the address book (618), its groups on tabs six a page. A chosen row becomes the
// selected point and opens the point-on-map screen that fits who started the search.
#pragma once

#include <cstdint>

#include "core/frame_state.h"

struct ScreenRecord;
struct ControlRecord;

// 617's controls, in the order the skin lays them (index = command).
enum OldDestinationControl : int32_t {
    OD_TITLE = 0, // shown disabled
    OD_BACK = 1,
    OD_MAP = 2,
    OD_GO = 3,
    OD_DELETE = 4,
    OD_DELETE_ALL = 5,
    OD_FIRST_ICON = 6,    // the six rows' icon cells, never enabled
    OD_FIRST_MARKER = 12, // the six rows' markers
    OLD_DESTINATION_CONTROLS = 18,
};
constexpr int32_t OLD_DESTINATION_ROWS = 6;

// 618's controls.
enum AddressPickControl : int32_t {
    AP_TITLE = 0,
    AP_BACK = 1,
    AP_MAP = 2,
    AP_FIRST_TAB = 3, // six group tabs
    AP_LAST_TAB = 8,
    AP_PREVIOUS_PAGE = 9,
    AP_NEXT_PAGE = 10,
    ADDRESS_PICK_CONTROLS = 11,
};
constexpr int32_t ADDRESS_TABS = 6;

// The rows 618 lists for the chosen group.
extern int32_t g_AddrGroupRowCount;

// The screen-table rows.
void OpenOldDestinationPickScreen(int32_t from, int32_t param);
void CreateOldDestinationPickScreen();
void EnterOldDestinationPickScreen(int32_t from);
int32_t HandleOldDestinationPickScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawOldDestinationPickScreen();
void PaintOldDestinationPickScreen();
int32_t RunOldDestinationCommand(int32_t index);

void OpenAddressBookPickScreen(int32_t from, int32_t param);
void CreateAddressBookPickScreen();
void EnterAddressBookPickScreen(int32_t from);
int32_t HandleAddressBookPickScreenInput(InputEvent* event, const ScreenRecord* record);
void DrawAddressBookPickScreen();
void PaintAddressBookPickScreen();
int32_t RunAddressBookPickCommand(int32_t index);

// Deleting one previous destination (nothing for an index outside the list) or all of them,
// each saved to OldDest.pxd at once (hmi/source_list.h reads them).
void DeleteOldDestination(int32_t index);
void DeleteAllOldDestinations();

// What tests read of the screens.
struct PickScreensView {
    int32_t owner617, param617, selected, pageRow, savedFirst, savedSelected, focus617;
    int32_t owner618, param618, activeTab, firstGroup, groupRows, focus618;
};
PickScreensView GetPickScreensView();
