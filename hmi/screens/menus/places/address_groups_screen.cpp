/*
 * Runs the list of address-book groups together with the switch and distance of the point alerts.
 * Opening clears the kept position and the list, then lays out the controls; entering lays them
 * out again and restores the kept row and selection. Each draw first derives which keys are
 * enabled from the selection and the settings, and records the position for the next return.
 * Commands return the id of the screen to show next, and those that change groups or settings save
 * them at once. The state in s_Groups mixes page rows with list rows, so the two must be converted
 * through ListFirstRow().
 */
#include "hmi/screens/menus/places/address_groups_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/places/address_entries_screen.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "params/addrparams.h"
#include "params/saveparams.h"
#include "platform/strutil.h"
#include "render3d/transitions/screen_transitions.h"

namespace {

constexpr int32_t kAddressGroupsRows = ADDRESS_GROUP_PAGE_ROWS;
// Row painting sizes its buffer from this plus one terminator, so the name field of a group must
// not hold more units.
constexpr int32_t kAddressGroupsGroupNameUnits = 20;

struct AddressGroupsState {
    int32_t opener = 584;
    uint16_t focus = NO_FOCUS;
    // A row of the visible page, 0..5, whereas keptFirstRow and keptSelection count from the top
    // of the whole list; -1 means none.
    int32_t rowFocus = -1;
    int32_t tapped = -1;
    int32_t keptFirstRow = -1;
    int32_t keptSelection = -1;
    ControlList list{ADDRESS_GROUPS_CONTROLS, g_ControlArray};
};
AddressGroupsState s_Groups;

// The stored count is clamped before it serves as a bound, so a negative or too large value cannot
// drive the loops and row checks past the capacity.
int32_t AddressGroupsGroupCount() {
    return std::clamp<int32_t>(g_AddrGroupCount, 0, ADDR_GROUP_CAPACITY);
}

// A selection beyond the present count is turned into -1, so callers can index g_AddrGroups with
// any result that is not negative.
int32_t AddressGroupsSelected() {
    const int32_t s = ListSelected();
    return s >= 0 && s < AddressGroupsGroupCount() ? s : -1;
}

MainSettings* AddressGroupsSettings() {
    return g_MainSettings;
}

// The result indexes USER_POINT_ALERT_METRES and so must stay in 0..3. A stored level of 7 reads
// as 3 (500 m); without settings it is 0.
int32_t AlertLevel() {
    return AddressGroupsSettings() != nullptr
               ? std::clamp<int32_t>(AddressGroupsSettings()->UserPointAlertLevel, 0, 3)
               : 0;
}

// Puts the four pictures of the on or off look into the switch control. With 18 controls the title
// is picture 72, so off uses 73..76 and on uses 77..80. A picture the skin lacks leaves the
// earlier bitmap in place.
void SetSwitchLook() {
    ControlRecord& c = g_ControlArray[AG_ALERT_SWITCH];
    const bool on =
        AddressGroupsSettings() != nullptr && AddressGroupsSettings()->UserPointAlertsOn != 0;
    const int32_t first = on ? AG_PICTURE_SWITCH_ON : AG_PICTURE_SWITCH_OFF;
    for (int32_t i = 0; i < 4; ++i) {
        SkinPicture p{};
        if (GetSkinPicture(SKIN_ADDRESS_GROUPS, first + i, &p) != 0 && p.picture != 0)
            c.bitmap[i] = p.picture;
    }
}

void AddressGroupsLayOut() {
    LayMenuControls(SKIN_ADDRESS_GROUPS, ADDRESS_GROUPS_CONTROLS);
    MakeMenuPicture(AG_DISTANCE_CAPTION);
    MakeMenuPicture(AG_DISTANCE_BOX);
    s_Groups.list = {ADDRESS_GROUPS_CONTROLS, g_ControlArray};
    ResetPopupLayers(ADDRESS_GROUPS_SCREEN);
    RegisterControlGroup(&s_Groups.focus, FOCUS_SCREEN, &s_Groups.list);
    ListSetup(ADDRESS_GROUPS_SCREEN, ADDRESS_GROUPS_LIST_STYLE, PaintAddressGroupRow,
              ChooseAddressGroupRow);
    ListAttachRowMarkers(&g_ControlArray[AG_FIRST_ROW],
                         &g_ControlArray[AG_FIRST_ROW + kAddressGroupsRows - 1]);
    ListSetCount(AddressGroupsGroupCount());
}

// Runs on each draw before the controls are painted. When the list has no selection but a page row
// has the focus, that row becomes selected: first row 6 and row focus 2 select row 8, provided the
// list has more than 8 rows.
void AddressGroupsApplyStateRules() {
    const int32_t first = ListFirstRow();
    if (ListSelected() < 0 && s_Groups.rowFocus >= 0 && first + s_Groups.rowFocus < ListCount())
        ListSelect(first + s_Groups.rowFocus);
    const int32_t selected = AddressGroupsSelected();
    // Recorded at each draw, so a later entry finds the position that was last on show.
    s_Groups.keptFirstRow = first;
    s_Groups.keptSelection = selected;
    SetMenuControlEnabled(AG_OPEN, selected >= 0);
    // The built-in groups take list rows 0..7, so they can be opened but neither renamed nor
    // deleted. With no selection (-1) the same comparison disables both keys.
    SetMenuControlEnabled(AG_RENAME, selected >= BUILT_IN_GROUPS);
    SetMenuControlEnabled(AG_DELETE, selected >= BUILT_IN_GROUPS);
    SetSwitchLook();
    const bool on =
        AddressGroupsSettings() != nullptr && AddressGroupsSettings()->UserPointAlertsOn != 0;
    const int32_t level = AlertLevel();
    // Both arrows are off while alerts are off; otherwise only the one that would leave 0..3 is
    // off.
    SetMenuControlEnabled(AG_DISTANCE_DOWN, on && level > 0);
    SetMenuControlEnabled(AG_DISTANCE_UP, on && level < 3);
    LayoutSettingsRows(AG_FIRST_ROW, AG_FIRST_ROW + kAddressGroupsRows - 1, s_Groups.rowFocus,
                       int16_t(selected), int16_t(first));
}

void AddressGroupsSaveSettings() {
    SaveParams(SAVE_SETTINGS);
}

} // namespace

// A negative first row becomes 0, because EnterAddressGroupsScreen ignores negative values. The
// selection may stay -1 for none.
void KeepAddressGroupsPosition(int32_t firstRow, int32_t selected) {
    s_Groups.keptFirstRow = firstRow < 0 ? 0 : firstRow;
    s_Groups.keptSelection = selected;
}

int32_t AddressGroupsKeptFirstRow() {
    return s_Groups.keptFirstRow;
}

int32_t AddressGroupsKeptSelection() {
    return s_Groups.keptSelection;
}

// Starts afresh: without clearing the kept values, the next entry would restore the position of an
// earlier visit.
void OpenAddressGroupsScreen(int32_t from, int32_t) {
    s_Groups.opener = from;
    s_Groups.focus = AG_BACK;
    s_Groups.rowFocus = -1;
    s_Groups.tapped = -1;
    s_Groups.keptFirstRow = -1;
    s_Groups.keptSelection = -1;
    ListReset();
    CreateAddressGroupsScreen();
}

void CreateAddressGroupsScreen() {
    AddressGroupsLayOut();
}

// The layout sets the list count, so the kept position is applied only after it. A selection that
// no longer fits the count is dropped. First row 6 and selection 8 give row focus 2.
void EnterAddressGroupsScreen(int32_t) {
    const int32_t first = s_Groups.keptFirstRow, selection = s_Groups.keptSelection;
    CreateAddressGroupsScreen();
    if (first >= 0) ListSetFirstRow(first);
    if (selection >= 0 && selection < ListCount()) {
        ListSelect(selection);
        s_Groups.rowFocus = selection - ListFirstRow();
    }
}

void DrawAddressGroupsScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_ADDRESS_GROUPS, AG_PICTURE_TITLE);
    ListPaintRowMarkers();
    // Must come before PaintControls, which would otherwise show the enabled states and switch
    // pictures of the previous draw.
    AddressGroupsApplyStateRules();
    SetFocusControl(&s_Groups.list, s_Groups.focus == NO_FOCUS ? -1 : s_Groups.focus, surface);
    PaintControls(&s_Groups.list);
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "%dm", USER_POINT_ALERT_METRES[AlertLevel()]);
    char16_t text[16];
    WidenNarrow(narrow, text, 16);
    const ControlRecord& box = g_ControlArray[AG_DISTANCE_BOX];
    DrawTextInBox(kAlignCentreX | kAlignCentreY, box.left, box.top, box.right, box.bottom, text,
                  g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, 3, surface);
}

void PaintAddressGroupsScreen() {
    DrawAddressGroupsScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintAddressGroupRow(int32_t row, ControlRecord* rect) {
    if (rect == nullptr || row < 0 || row >= AddressGroupsGroupCount()) return;
    // Zero-filled and one unit longer than the name, so a name that fills its whole field still
    // ends in a terminator.
    char16_t name[kAddressGroupsGroupNameUnits + 1] = {};
    std::memcpy(name, g_AddrGroups[row].name, sizeof g_AddrGroups[row].name);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rect->left, rect->top, rect->right, rect->bottom,
                  name, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, 2, GetDisplaySurface());
}

int32_t ChooseAddressGroupRow(int32_t row) {
    s_Groups.tapped = row;
    s_Groups.rowFocus = row - ListFirstRow();
    return ADDRESS_GROUPS_SCREEN;
}

// Works by group id, not by list row, and looks up the row itself; built-in or unknown ids change
// nothing. DeleteAddressGroup is called while the record is still in the array.
void DeleteAddressGroupById(uint16_t id) {
    if (id < BUILT_IN_GROUPS) return;
    int32_t at = -1;
    for (int32_t i = BUILT_IN_GROUPS; i < AddressGroupsGroupCount() && at < 0; ++i)
        if (g_AddrGroups[i].id == id) at = i;
    if (at < 0) return;
    DeleteAddressGroup(int16_t(id));
    const int32_t n = AddressGroupsGroupCount();
    // Closes the gap and clears the freed last record. With 10 groups and row 8 deleted, one
    // record moves from 9 to 8, record 9 is zeroed and the count becomes 9. For the last row zero
    // bytes are moved.
    std::memmove(&g_AddrGroups[at], &g_AddrGroups[at + 1],
                 size_t(n - at - 1) * sizeof(AddrParamsGroup));
    std::memset(&g_AddrGroups[n - 1], 0, sizeof(AddrParamsGroup));
    g_AddrGroupCount = n - 1;
    SaveAddrParams(ADDR_PART_GROUPS);
    // A kept selection on the old last row would now lie past the end, so it steps back one row,
    // and the page focus with it unless it is already at the top.
    if (s_Groups.keptSelection >= 0 && s_Groups.keptSelection == n - 1) {
        --s_Groups.keptSelection;
        if (s_Groups.rowFocus > 0) --s_Groups.rowFocus;
    }
    ListSetCount(g_AddrGroupCount);
}

// The checks on the selection, switch and level repeat the enabling rules of the draw, so a
// command for a disabled key changes nothing.
int32_t AddressGroupsCommand(int32_t index) {
    MainSettings* m = AddressGroupsSettings();
    const int32_t selected = AddressGroupsSelected();
    switch (index) {
    case AG_BACK:
        RequestScreenTransition(TRANSITION_CUBE);
        return SwitchScreen(ADDRESS_GROUPS_SCREEN, s_Groups.opener);
    case AG_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    case AG_OPEN:
        if (selected < 0) return ADDRESS_GROUPS_SCREEN;
        // The entries screen gets the group's id, while the name editor below gets the list row.
        OpenAddressEntriesScreen(ADDRESS_GROUPS_SCREEN, int32_t(g_AddrGroups[selected].id));
        return ADDRESS_ENTRIES_SCREEN;
    case AG_NEW:
        if (AddressGroupsGroupCount() >= ADDR_GROUP_CAPACITY)
            return ShowMessageBoxEx(1, MB_BUTTONS_OK, nullptr, 0, u"已达最大组数!",
                                    ADDRESS_GROUPS_SCREEN);
        OpenNameEditScreen(ADDRESS_GROUPS_SCREEN, NAME_EDIT_NEW_GROUP);
        return NAME_EDIT_SCREEN;
    case AG_RENAME:
        if (selected < BUILT_IN_GROUPS) return ADDRESS_GROUPS_SCREEN;
        OpenNameEditScreen(ADDRESS_GROUPS_SCREEN, selected);
        return NAME_EDIT_SCREEN;
    case AG_DELETE:
        if (selected < BUILT_IN_GROUPS) return ADDRESS_GROUPS_SCREEN;
        // The id travels with the question, so the answer does not depend on what is selected by
        // then.
        return ShowMessageBoxHere(0, MB_BUTTONS_YES_NO, DeleteAddressGroupById,
                                  int16_t(g_AddrGroups[selected].id),
                                  u"您确定要删除该地址簿分组吗?");
    case AG_ALERT_CAPTION:
    case AG_ALERT_SWITCH:
        if (m == nullptr) return ADDRESS_GROUPS_SCREEN;
        m->UserPointAlertsOn = m->UserPointAlertsOn != 0 ? 0 : 1;
        AddressGroupsSaveSettings();
        return ADDRESS_GROUPS_SCREEN;
    case AG_DISTANCE_DOWN:
        if (m == nullptr || m->UserPointAlertsOn == 0 || AlertLevel() <= 0)
            return ADDRESS_GROUPS_SCREEN;
        // Steps from the clamped level, so an out-of-range stored value is brought back into 0..3:
        // a stored 7 counts as 3 and becomes 2.
        m->UserPointAlertLevel = uint8_t(AlertLevel() - 1);
        AddressGroupsSaveSettings();
        return ADDRESS_GROUPS_SCREEN;
    case AG_DISTANCE_UP:
        if (m == nullptr || m->UserPointAlertsOn == 0 || AlertLevel() >= 3)
            return ADDRESS_GROUPS_SCREEN;
        m->UserPointAlertLevel = uint8_t(AlertLevel() + 1);
        AddressGroupsSaveSettings();
        return ADDRESS_GROUPS_SCREEN;
    default:
        break;
    }
    // Controls 11..16 are the page rows: control 13 with first row 6 gives row focus 2 and selects
    // row 8.
    if (index >= AG_FIRST_ROW && index < AG_FIRST_ROW + kAddressGroupsRows) {
        s_Groups.rowFocus = index - AG_FIRST_ROW;
        ListSelect(ListFirstRow() + s_Groups.rowFocus);
    }
    return ADDRESS_GROUPS_SCREEN;
}

int32_t OnAddressGroupsInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ADDRESS_GROUPS_SCREEN;
    const SearchScreenModel model{ADDRESS_GROUPS_SCREEN, &s_Groups.focus,          &s_Groups.list,
                                  AddressGroupsCommand,  PaintAddressGroupsScreen, true};
    return SearchScreenInput(model, e);
}
