/*
 * Shows the entries of one address group as a paged list and lets the user show, edit, add or
 * delete them. Opening the screen resets s_Entries and lays out the controls; each draw then
 * settles selection and button states before painting. Input passes through SearchScreenInput to
 * AddressEntriesCommand, which returns the screen to go to. Rows are positions within the group,
 * and AddressEntryOfGroup must turn them into book indices before an entry is touched. Deleting
 * happens in message box handlers, after the user has said Yes.
 */
#include "hmi/screens/menus/places/address_entries_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/address_points.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/marquee.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/places/address_groups_screen.h"
#include "hmi/screens/menus/places/point_options.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/pick_screens.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "params/addrparams.h"
#include "platform/strutil.h"
#include "search/selected_point.h"

namespace {

constexpr int32_t kAddressEntriesRows = ADDRESS_ENTRY_PAGE_ROWS;
constexpr int32_t kAddressEntriesNameUnits = 20;
constexpr int32_t kAddressEntriesPointMap575 = 575;

// What the screen remembers between frames and while another screen is on top. -1 means none in
// the row fields.
struct AddressEntriesState {
    int32_t opener = ADDRESS_GROUPS_SCREEN;
    int32_t group = 0;
    uint16_t focus = NO_FOCUS;
    // Counted from the top of the visible page, unlike `tapped` and `keptSelection`, which count
    // from the start of the list.
    int32_t rowFocus = -1;
    // The row whose name may scroll, and the one AE_SHOW opens.
    int32_t tapped = -1;
    // Both kept values are refreshed at each draw, so EnterAddressEntriesScreen can put the list
    // back as it was last seen.
    int32_t keptFirstRow = -1;
    int32_t keptSelection = -1;
    ControlList list{ADDRESS_ENTRIES_CONTROLS, g_ControlArray};
};
AddressEntriesState s_Entries;

// A selection beyond the end of the list, as can remain when rows go away, counts as none.
int32_t AddressEntriesSelected() {
    const int32_t s = ListSelected();
    return s >= 0 && s < ListCount() ? s : -1;
}

// The controls must be laid before the row markers and the list take their addresses in
// g_ControlArray. The group filter runs last and gives the number of rows.
void AddressEntriesLayOut() {
    LayMenuControls(SKIN_ADDRESS_ENTRIES, ADDRESS_ENTRIES_CONTROLS);
    s_Entries.list = {ADDRESS_ENTRIES_CONTROLS, g_ControlArray};
    ResetPopupLayers(ADDRESS_ENTRIES_SCREEN);
    RegisterControlGroup(&s_Entries.focus, FOCUS_SCREEN, &s_Entries.list);
    ListSetup(ADDRESS_ENTRIES_SCREEN, ADDRESS_ENTRIES_LIST_STYLE, PaintAddressEntryRow,
              ChooseAddressEntryRow);
    ListAttachRowMarkers(&g_ControlArray[AE_FIRST_ROW],
                         &g_ControlArray[AE_FIRST_ROW + kAddressEntriesRows - 1]);
    g_AddrGroupRowCount = SetAddressGroupFilter(s_Entries.group);
    ListSetCount(g_AddrGroupRowCount);
}

// Runs at each draw. Without a selection, the focused row of the page becomes the selected one:
// first row 6 and focus 2 select row 8, provided the list has more than 8 rows. The show, edit and
// delete buttons need a selection, delete-all only a list that is not empty.
void AddressEntriesApplyStateRules() {
    const int32_t first = ListFirstRow();
    if (ListCount() > 0) {
        if (ListSelected() < 0 && s_Entries.rowFocus >= 0 &&
            first + s_Entries.rowFocus < ListCount())
            ListSelect(first + s_Entries.rowFocus);
    } else {
        s_Entries.rowFocus = -1;
    }
    const int32_t selected = AddressEntriesSelected();
    s_Entries.keptFirstRow = first;
    s_Entries.keptSelection = selected;
    SetMenuControlEnabled(AE_SHOW, selected >= 0);
    SetMenuControlEnabled(AE_EDIT, selected >= 0);
    SetMenuControlEnabled(AE_DELETE, selected >= 0);
    SetMenuControlEnabled(AE_DELETE_ALL, ListCount() > 0);
    LayoutSettingsRows(AE_FIRST_ROW, AE_FIRST_ROW + kAddressEntriesRows - 1, s_Entries.rowFocus,
                       int16_t(selected), int16_t(first));
}

} // namespace

int32_t ShownAddressGroup() {
    return s_Entries.group;
}

// Draws the number, counted from 1, and then the name in the space left. The number's width is
// estimated at half the font's pixel size per character: for row 11 the text is "12 " with its
// space, so a 24-pixel font would give 3 * 12 = 36 pixels.
void DrawNumberedRow(const ControlRecord& rect, int32_t row, const char16_t* name, bool scroll) {
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "%d ", int(row + 1));
    char16_t number[16];
    WidenNarrow(narrow, number, 16);
    const int16_t surface = GetDisplaySurface();
    const uint32_t colour = g_UiColors[UI_COLOR_TEXT];
    const int32_t left = rect.left + 10;
    const int32_t numberRight = left + FontSizeToPixels(2) / 2 * GetWideLength(number);
    DrawTextInBox(kAlignCentreY, left, rect.top, numberRight, rect.bottom, number, colour,
                  0xFFFFFFFFu, 2, surface);
    DrawTextOrMarquee(scroll ? 1 : 0, kAlignCentreY, numberRight, rect.top, rect.right - 10,
                      rect.bottom, name, colour, 0xFFFFFFFFu, 2, surface);
}

// The kept values are cleared as well, so a newly opened group does not start at the scroll
// position of the one before.
void OpenAddressEntriesScreen(int32_t from, int32_t groupId) {
    s_Entries.opener = from;
    s_Entries.group = groupId;
    s_Entries.focus = AE_BACK;
    s_Entries.rowFocus = -1;
    s_Entries.tapped = -1;
    s_Entries.keptFirstRow = -1;
    s_Entries.keptSelection = -1;
    ListReset();
    CreateAddressEntriesScreen();
}

void CreateAddressEntriesScreen() {
    AddressEntriesLayOut();
}

// Laying out sets the list up again, so the first row and the selection are put back afterwards. A
// selection that no longer exists is dropped: kept row 9 is ignored when only 9 rows remain.
void EnterAddressEntriesScreen(int32_t) {
    const int32_t first = s_Entries.keptFirstRow, selection = s_Entries.keptSelection;
    CreateAddressEntriesScreen();
    if (first >= 0) ListSetFirstRow(first);
    if (selection >= 0 && selection < ListCount()) ListSelect(selection);
}

void DrawAddressEntriesScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_ADDRESS_ENTRIES, AE_PICTURE_TITLE);
    ListPaintRowMarkers();
    // Has to come before PaintControls, which would otherwise show the button states of the
    // previous draw.
    AddressEntriesApplyStateRules();
    SetFocusControl(&s_Entries.list, s_Entries.focus == NO_FOCUS ? -1 : s_Entries.focus, surface);
    PaintControls(&s_Entries.list);
}

void PaintAddressEntriesScreen() {
    DrawAddressEntriesScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Called by the list for a row of the group. The name is copied into a longer zeroed buffer so
// that it is terminated even when it fills its field.
void PaintAddressEntryRow(int32_t row, ControlRecord* rect) {
    const int32_t i = AddressEntryOfGroup(row);
    AddressBookEntry* e = AddressEntries();
    if (rect == nullptr || e == nullptr || i < 0 || i >= AddressEntryCount()) return;
    char16_t name[kAddressEntriesNameUnits + 1] = {};
    std::memcpy(name, e[i].name, sizeof e[i].name);
    DrawNumberedRow(*rect, row, name, row == s_Entries.tapped);
}

// With first row 5, tapping row 7 gives a row focus of 2.
int32_t ChooseAddressEntryRow(int32_t row) {
    s_Entries.tapped = row;
    s_Entries.rowFocus = row - ListFirstRow();
    return ADDRESS_ENTRIES_SCREEN;
}

// The Yes of the delete question; `row` is a position in the group. The book closes the gap, the
// freed last slot is zeroed, and the entries are saved.
void DeleteAddressEntryAt(uint16_t row) {
    AddressBookEntry* e = AddressEntries();
    const int32_t i = AddressEntryOfGroup(row);
    const int32_t count = AddressEntryCount();
    if (e == nullptr || i < 0 || i >= count) return;
    if (i == count - 1)
        ListSelect(ListCount() - 2);
    else
        std::memmove(&e[i], &e[i + 1], size_t(count - i - 1) * sizeof(AddressBookEntry));
    std::memset(&e[count - 1], 0, sizeof(AddressBookEntry));
    g_MainSettings->AddrEntryCount = int16_t(count - 1);
    // ListCount still gives the old number here, so this must run before ListSetCount. If the last
    // of 5 rows was selected, the kept selection goes from 4 to 3, and the tapped row and row
    // focus move up with it.
    if (s_Entries.keptSelection >= 0 && s_Entries.keptSelection == ListCount() - 1) {
        --s_Entries.keptSelection;
        if (s_Entries.tapped >= 0) --s_Entries.tapped;
        if (s_Entries.rowFocus > 0) --s_Entries.rowFocus;
    }
    SaveAddrParams(ADDR_PART_ENTRIES);
    ListSetCount(ListCount() - 1);
    g_AddrGroupRowCount = ListCount();
}

// The Yes of the delete-all question; its argument is not used, since the group comes from
// s_Entries. The row fields are cleared because they would point into an emptied list.
void DeleteAllAddressEntries(uint16_t) {
    DeleteAddressGroup(int16_t(s_Entries.group));
    ListSetCount(0);
    ListSelect(-1);
    g_AddrGroupRowCount = 0;
    s_Entries.rowFocus = -1;
    s_Entries.tapped = -1;
    s_Entries.keptSelection = -1;
}

// Returns the id of the next screen; its own id means staying here, which is also the answer when
// an entry cannot be found.
int32_t AddressEntriesCommand(int32_t index) {
    const int32_t selected = AddressEntriesSelected();
    switch (index) {
    case AE_BACK:
        return SwitchScreen(ADDRESS_ENTRIES_SCREEN, ADDRESS_GROUPS_SCREEN);
    case AE_MAP:
        return ReturnToMap();
    case AE_SHOW: {
        const int32_t i = AddressEntryOfGroup(s_Entries.tapped);
        AddressBookEntry* e = AddressEntries();
        if (e == nullptr || i < 0 || i >= AddressEntryCount()) return ADDRESS_ENTRIES_SCREEN;
        // The entry becomes both the map centre and the selected point before the point map opens.
        // The name is zeroed first so that no tail of a longer earlier name remains.
        g_MainSettings->MapCentreX = e[i].x;
        g_MainSettings->MapCentreY = e[i].y;
        g_SelectedPoint.x = e[i].x;
        g_SelectedPoint.y = e[i].y;
        g_SelectedPoint.kind = int32_t(e[i].kind);
        std::memset(g_SelectedPoint.name, 0, sizeof g_SelectedPoint.name);
        std::memcpy(g_SelectedPoint.name, e[i].name, sizeof e[i].name);
        OpenPointMapScreen575(ADDRESS_ENTRIES_SCREEN, s_Entries.tapped);
        return kAddressEntriesPointMap575;
    }
    case AE_EDIT: {
        const int32_t i = AddressEntryOfGroup(selected);
        AddressBookEntry* e = AddressEntries();
        if (selected < 0 || e == nullptr || i < 0 || i >= AddressEntryCount())
            return ADDRESS_ENTRIES_SCREEN;
        // The options screen gets a copy to work on and the book index beside it; the entry in the
        // book is not changed here.
        g_EditedAddressBookEntry = e[i];
        OpenPointOptionsScreen(ADDRESS_ENTRIES_SCREEN, i);
        return POINT_OPTIONS_SCREEN;
    }
    case AE_ADD:
        // Only the group is set; the other fields of the edited entry keep what they held.
        g_EditedAddressBookEntry.groupId = uint16_t(s_Entries.group);
        OpenNameSearchScreen(ADDRESS_ENTRIES_SCREEN, 0);
        return NAME_SEARCH_SCREEN;
    case AE_DELETE:
        if (selected < 0) return ADDRESS_ENTRIES_SCREEN;
        // Nothing is deleted yet: the box carries the row as its argument and hands it to
        // DeleteAddressEntryAt on Yes.
        return ShowMessageBoxHere(0, MB_BUTTONS_YES_NO, DeleteAddressEntryAt, int16_t(selected),
                                  u"您确定要删除该地址吗?");
    case AE_DELETE_ALL:
        if (ListCount() <= 0) return ADDRESS_ENTRIES_SCREEN;
        return ShowMessageBoxHere(0, MB_BUTTONS_YES_NO, DeleteAllAddressEntries, 0,
                                  u"您确定要删除所有地址吗?");
    default:
        break;
    }
    // A control on the page becomes a list row: the third row control with first row 10 selects
    // row 12.
    if (index >= AE_FIRST_ROW && index < AE_FIRST_ROW + kAddressEntriesRows) {
        s_Entries.rowFocus = index - AE_FIRST_ROW;
        ListSelect(ListFirstRow() + s_Entries.rowFocus);
    }
    return ADDRESS_ENTRIES_SCREEN;
}

int32_t OnAddressEntriesInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ADDRESS_ENTRIES_SCREEN;
    // The model holds pointers to the focus and the list in s_Entries, so the shared input code
    // works on this screen's own state.
    const SearchScreenModel model{ADDRESS_ENTRIES_SCREEN,    &s_Entries.focus,
                                  &s_Entries.list,           AddressEntriesCommand,
                                  PaintAddressEntriesScreen, true};
    return SearchScreenInput(model, e);
}
