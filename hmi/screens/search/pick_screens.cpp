/*
 * Offers two lists to pick a place from, the previous destinations (617) and the address book by
 * group (618), and makes the picked entry the selected point. Opening a screen resets its static
 * state and creates it; entering creates it again and puts back the kept page and selection. Input
 * goes through SearchScreenInput to the screen's command function, which returns the number of the
 * screen to show next. Both screens lay their controls into the same g_ControlArray and use the
 * same list, so a screen has to be created again before it is drawn or takes commands after the
 * other one was up.
 */
#include "hmi/screens/search/pick_screens.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/address_points.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/search/list_screens.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "params/addrparams.h"
#include "params/saveparams.h"
#include "search/result_selection.h"

#include <algorithm>
#include <cstring>

// Rows of the group last chosen by SelectAddressTab, 0 when the tab had no group.
// EnterAddressBookPickScreen reads it after the group has been filtered again.
int32_t g_AddrGroupRowCount = 0;

namespace {

constexpr int32_t kRowFont = 2;
constexpr int32_t kPickTabInset = 5;
constexpr int32_t kNameGap = 8;

// Record n starts at byte 2 + n * OLD_DESTINATION_BYTES of the area. Null while there are no
// settings.
uint8_t* OldDestinationRecords() {
    return g_MainSettings != nullptr ? g_MainSettings->OldDestinationArea + 2 : nullptr;
}

// ---- 617 ----

struct OldDestinationState {
    int32_t owner = 0, param = 0;
    uint16_t focus = OD_BACK;
    ControlList list{OLD_DESTINATION_CONTROLS, g_ControlArray};
    int32_t selected = -1; // the selected entry
    int32_t pageRow = -1;  // its row within the page
    // Page and selection as last drawn. They outlive the screen, so Enter can put them back, and
    // DeleteOldDestination corrects them when the list shrinks.
    int32_t savedFirst = 0, savedSelected = -1;
};
OldDestinationState s_Old;

int32_t OldCommandAdapter(int32_t index) {
    return RunOldDestinationCommand(index);
}

// State 3 marks a control as disabled. Enabling changes only that state, so a control in another
// state keeps it when the screen is redrawn.
void PickEnable(ControlRecord* c, bool on) {
    if (!on)
        c->state = 3;
    else if (c->state == 3)
        c->state = 0;
}

void DrawTitle(const ControlRecord& c, const char16_t* text) {
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right, c.bottom, text,
                  g_UiColors[UI_COLOR_TITLE_TEXT], 0xFFFFFFFFu, g_SkinFontStyle,
                  GetDisplaySurface());
}

void PaintOldDestinationRow(int32_t item, ControlRecord* row) {
    OldDestinationRecord r{};
    if (row == nullptr || ReadOldDestination(item, &r) == 0) return;
    // The icon cells are fixed controls, one for each row of the page, so the list item is first
    // turned into its place on the page: item 6 with first row 4 uses cell 2.
    const int32_t pageRow = item - ListFirstRow();
    const int16_t surface = GetDisplaySurface();
    int32_t nameLeft = row->left + kNameGap;
    if (pageRow >= 0 && pageRow < OLD_DESTINATION_ROWS) {
        const ControlRecord& cell = g_ControlArray[OD_FIRST_ICON + pageRow];
        SkinPicture icon{};
        // Only kinds 0, 1 and 3 have a picture, and the kind is its index in the skin group. A
        // record of another kind is listed by name alone.
        if ((r.kind == 0 || r.kind == 1 || r.kind == 3) &&
            GetSkinPicture(SKIN_OLD_DESTINATION_ICONS, int32_t(r.kind), &icon) &&
            icon.picture != 0) {
            // Edges are inclusive, hence the + 1: a cell from 10 to 49 is 40 wide, and an icon of
            // 24 goes to 10 + (40 - 24) / 2 = 18.
            const int32_t x = cell.left + (cell.right - cell.left + 1 - icon.w) / 2;
            const int32_t y = cell.top + (cell.bottom - cell.top + 1 - icon.h) / 2;
            DrawBitmap(x, y, icon.w, icon.h, icon.picture, 0xFF00FF, surface, 1);
        }
        // Applied even when no icon was drawn, so that the names of all rows share the same text
        // box.
        nameLeft = std::max(nameLeft, cell.right + kNameGap);
    }
    DrawTextInBox(kAlignCentreX | kAlignCentreY, nameLeft, row->top, row->right - kNameGap,
                  row->bottom, r.name, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, kRowFont, surface);
}

// Choosing a row only selects it and stays on 617. The point opens with OD_GO, unlike 618, where
// choosing a row opens it at once.
int32_t OnOldDestinationRowChosen(int32_t item) {
    s_Old.selected = item;
    s_Old.pageRow = item - ListFirstRow();
    return OLD_DESTINATION_PICK_SCREEN;
}

void LayoutOldDestinationScreen() {
    ClearControlArray();
    for (int32_t i = 0; i < OLD_DESTINATION_CONTROLS; ++i) {
        ControlRecord& c = g_ControlArray[i];
        // Each control's skin entries start at four times its index, so control 3 starts at 12. A
        // control the skin doesn't place is disabled, and its command is then refused.
        if (!PlaceSkinControl(&c, SKIN_OLD_DESTINATION_PICK, i * 4)) c.state = 3;
        // The icon cells only lend their rectangles to PaintOldDestinationRow.
        if (i >= OD_FIRST_ICON && i < OD_FIRST_MARKER) c.enabled = 0;
    }
    g_ControlArray[OD_TITLE].state = 3;
    s_Old.list = {OLD_DESTINATION_CONTROLS, g_ControlArray};
}

// Runs once the user has confirmed. The entry went into the box as a signed 16-bit number, so it
// is cast back: 65535 becomes -1, which DeleteOldDestination refuses.
void OnDeleteOneConfirmed(uint16_t entry) {
    DeleteOldDestination(int16_t(entry));
}

void OnDeleteAllConfirmed(uint16_t) {
    DeleteAllOldDestinations();
}

// ---- 618 ----

struct AddressPickState {
    int32_t owner = 0, param = 0;
    uint16_t focus = AP_BACK;
    ControlList list{ADDRESS_PICK_CONTROLS, g_ControlArray};
    int32_t activeTab = AP_FIRST_TAB;
    int32_t firstGroup = 0;
    // Put back by EnterAddressBookPickScreen, except for the third word, which is replaced by a
    // fresh row count.
    uint32_t kept[3] = {0, 0xFFFFFFFFu, 0}; // the list when a row was chosen
};
AddressPickState s_Book;

// Bounds the group indexes used on this screen, whatever g_AddrGroupCount holds.
int32_t PickGroupCount() {
    return std::clamp(g_AddrGroupCount, 0, ADDR_GROUP_CAPACITY);
}

int32_t BookCommandAdapter(int32_t index) {
    return RunAddressBookPickCommand(index);
}

void PaintAddressRow(int32_t item, ControlRecord* row) {
    // The list counts the rows of the filtered group, while the entries are indexed over the whole
    // book. A negative entry means the row stands for nothing.
    const int32_t entry = AddressEntryOfGroup(item);
    AddressBookEntry* entries = AddressEntries();
    if (row == nullptr || entry < 0 || entries == nullptr) return;
    char16_t name[20] = {};
    std::memcpy(name, entries[entry].name, sizeof name);
    // The copy takes 20 units whether or not the name ends within them. A name that fills them all
    // is cut to 19.
    name[19] = 0;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, row->left + kNameGap, row->top,
                  row->right - kNameGap, row->bottom, name, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu,
                  kRowFont, GetDisplaySurface());
}

int32_t OnAddressRowChosen(int32_t item) {
    const int32_t entry = AddressEntryOfGroup(item);
    AddressBookEntry* entries = AddressEntries();
    // A row that stands for no entry (the book changed under the list) selects and opens
    // nothing.
    if (entry < 0 || entries == nullptr) return ADDRESS_BOOK_PICK_SCREEN;
    // Saved before the point screen is opened, since that is a way out of 618 and the list may
    // serve another screen before the user returns.
    ListSave(s_Book.kept);
    const AddressBookEntry& e = entries[entry];
    AddressEntryHead head{};
    head.x = e.x;
    head.y = e.y;
    std::memcpy(head.name, e.name, sizeof head.name);
    head.kind = e.kind;
    SelectAddressBookPoint(&head);
    return OpenPointScreenByCaller(ADDRESS_BOOK_PICK_SCREEN, item);
}

void SelectAddressTab(int32_t tab) {
    // Tabs show a window of the groups starting at firstGroup: with firstGroup 0 the second tab is
    // group 1. A tab past the last group empties the list and leaves activeTab as it was.
    const int32_t group = s_Book.firstGroup + tab - AP_FIRST_TAB;
    if (group < 0 || group >= PickGroupCount()) {
        g_AddrGroupRowCount = 0;
        ListSetCount(0);
        return;
    }
    g_AddrGroupRowCount = SetAddressGroupFilter(int32_t(g_AddrGroups[group].id));
    ListSetCount(g_AddrGroupRowCount);
    // Only a change of tab drops the selection. Creating the screen again with the same tab
    // therefore doesn't clear it here.
    if (tab != s_Book.activeTab) {
        s_Book.activeTab = tab;
        ListSelect(-1);
    }
}

void LayoutAddressPickScreen() {
    ClearControlArray();
    for (int32_t i = 0; i < ADDRESS_PICK_CONTROLS; ++i)
        if (!PlaceSkinControl(&g_ControlArray[i], SKIN_ADDRESS_BOOK_PICK, i * 4))
            g_ControlArray[i].state = 3;
    g_ControlArray[AP_TITLE].state = 3;
    s_Book.list = {ADDRESS_PICK_CONTROLS, g_ControlArray};
}

} // namespace

// ---- the previous destinations ----

void DeleteOldDestination(int32_t index) {
    const int32_t count = OldDestinationCount();
    if (index < 0 || index >= count) return;
    uint8_t* records = OldDestinationRecords();
    // The later records move down over the deleted one, and the last slot is then zeroed. With 5
    // records and index 1, records 2 to 4 move to 1 to 3 and slot 4 is cleared. The ranges
    // overlap, so this must be memmove.
    std::memmove(records + size_t(index) * OLD_DESTINATION_BYTES,
                 records + size_t(index + 1) * OLD_DESTINATION_BYTES,
                 size_t(count - 1 - index) * OLD_DESTINATION_BYTES);
    std::memset(records + size_t(count - 1) * OLD_DESTINATION_BYTES, 0, OLD_DESTINATION_BYTES);
    const int32_t left = count - 1;
    g_MainSettings->OldDestinationCount = int16_t(left);
    ListSetCount(left);
    // The kept selection follows the list: the last row's goes up one, none is left in an empty
    // list, and the kept page is the one that shows it.
    if (s_Old.savedSelected >= left) s_Old.savedSelected = left - 1;
    s_Old.selected = s_Old.savedSelected;
    // At least 1, because it divides below. With 4 rows a page, 5 entries and the last one
    // selected on page start 4, a deletion leaves 4 entries, moves the selection to 3 and the page
    // start to 3 / 4 * 4 = 0.
    const int32_t perPage = std::max(ListRowsPerPage(), 1);
    if (s_Old.selected >= 0 &&
        (s_Old.selected < s_Old.savedFirst || s_Old.selected >= s_Old.savedFirst + perPage))
        s_Old.savedFirst = s_Old.selected / perPage * perPage;
    // Covers the case with no selection, where the page start may lie past the new end. An empty
    // list gives 0.
    if (s_Old.savedFirst >= left) s_Old.savedFirst = std::max(left - 1, 0) / perPage * perPage;
    s_Old.pageRow = s_Old.selected >= 0 ? s_Old.selected - s_Old.savedFirst : -1;
    ListSetFirstRow(s_Old.savedFirst);
    ListSelect(s_Old.selected);
    SaveParams(SAVE_OLD_DEST);
}

void DeleteAllOldDestinations() {
    if (g_MainSettings == nullptr) return;
    // The count alone empties the list; the record bytes stay in place.
    g_MainSettings->OldDestinationCount = 0;
    ListSetCount(0);
    s_Old.selected = s_Old.pageRow = -1;
    s_Old.savedSelected = -1;
    s_Old.savedFirst = 0;
    SaveParams(SAVE_OLD_DEST);
}

// ---- 617 ----

void OpenOldDestinationPickScreen(int32_t from, int32_t param) {
    s_Old.owner = from;
    s_Old.param = param;
    s_Old.selected = s_Old.pageRow = -1;
    s_Old.savedFirst = 0;
    s_Old.savedSelected = -1;
    s_Old.focus = OD_BACK;
    ListReset();
    CreateOldDestinationPickScreen();
}

void CreateOldDestinationPickScreen() {
    LayoutOldDestinationScreen();
    ResetPopupLayers(OLD_DESTINATION_PICK_SCREEN);
    RegisterControlGroup(&s_Old.focus, FOCUS_SCREEN, &s_Old.list);
    ListSetup(OLD_DESTINATION_PICK_SCREEN, 2, PaintOldDestinationRow, OnOldDestinationRowChosen);
    ListAttachRowMarkers(&g_ControlArray[OD_FIRST_MARKER],
                         &g_ControlArray[OD_FIRST_MARKER + OLD_DESTINATION_ROWS - 1]);
    ListSetCount(OldDestinationCount());
}

void EnterOldDestinationPickScreen(int32_t) {
    CreateOldDestinationPickScreen();
    // Create has just set the row count from the stored records, so the page and selection are put
    // back onto a filled list.
    ListSetFirstRow(s_Old.savedFirst);
    ListSelect(s_Old.savedSelected);
}

void DrawOldDestinationPickScreen() {
    // The selection in step with the list: a selection lost to a new count comes back on its
    // page row.
    const int32_t first = ListFirstRow();
    // For example, page row 2 on a page starting at 4 selects item 6.
    if (ListSelected() < 0 && s_Old.pageRow >= 0) ListSelect(first + s_Old.pageRow);
    // Drawing also records the page and selection, so leaving 617 needs no separate save. The
    // buttons below are enabled from the same values and must be set before PaintControls.
    s_Old.savedFirst = first;
    s_Old.savedSelected = ListSelected();
    s_Old.selected = ListSelected();
    s_Old.pageRow = s_Old.selected >= 0 ? s_Old.selected - first : -1;

    const bool chosen = s_Old.selected >= 0 && s_Old.selected < OLD_DESTINATION_LIMIT;
    PickEnable(&g_ControlArray[OD_GO], chosen);
    PickEnable(&g_ControlArray[OD_DELETE], chosen);
    PickEnable(&g_ControlArray[OD_DELETE_ALL], ListCount() > 0);
    LayoutSettingsRows(OD_FIRST_MARKER, OD_FIRST_MARKER + OLD_DESTINATION_ROWS - 1, s_Old.pageRow,
                       int16_t(s_Old.selected), int16_t(first));

    const int16_t surface = GetDisplaySurface();
    SkinPicture background{};
    GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &background);
    DrawBackground(background.picture, surface);
    ListPaintRowMarkers();
    SetFocusControl(&s_Old.list, s_Old.focus == NO_FOCUS ? -1 : s_Old.focus, surface);
    PaintControls(&s_Old.list);
    DrawTitle(g_ControlArray[OD_TITLE], u"历史目的地");
}

void PaintOldDestinationPickScreen() {
    DrawOldDestinationPickScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RunOldDestinationCommand(int32_t index) {
    if (index < 0 || index >= OLD_DESTINATION_CONTROLS || g_ControlArray[index].state == 3)
        return OLD_DESTINATION_PICK_SCREEN;
    switch (index) {
    case OD_BACK:
        return ListScreenBack(OLD_DESTINATION_PICK_SCREEN, s_Old.owner);
    case OD_MAP:
        return ListScreenToMap();
    case OD_GO: {
        OldDestinationRecord r{};
        // Read again at the moment of the command. If the entry can't be read, including when
        // nothing is selected, the screen stays.
        if (ReadOldDestination(s_Old.selected, &r) == 0) return OLD_DESTINATION_PICK_SCREEN;
        SelectOldDestination(&r);
        return OpenPointScreenByCaller(OLD_DESTINATION_PICK_SCREEN, s_Old.selected);
    }
    case OD_DELETE:
        if (s_Old.selected < 0) return OLD_DESTINATION_PICK_SCREEN;
        return ShowYesNoBox(3, u"您确定要删除该历史记录吗?", OnDeleteOneConfirmed,
                            int16_t(s_Old.selected));
    case OD_DELETE_ALL:
        return ShowYesNoBox(3, u"您确定要删除所有历史记录吗?", OnDeleteAllConfirmed, 0);
    default:
        break;
    }
    if (index >= OD_FIRST_MARKER) {
        // A marker stands for a row of the page: the third marker with first row 4 is item 6.
        // Markers below the last entry do nothing.
        const int32_t item = ListFirstRow() + index - OD_FIRST_MARKER;
        if (item < ListCount()) {
            ListSelect(item);
            s_Old.selected = item;
            s_Old.pageRow = index - OD_FIRST_MARKER;
        }
    }
    return OLD_DESTINATION_PICK_SCREEN;
}

int32_t HandleOldDestinationPickScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return OLD_DESTINATION_PICK_SCREEN;
    const SearchScreenModel model{
        OLD_DESTINATION_PICK_SCREEN,   &s_Old.focus, &s_Old.list, OldCommandAdapter,
        PaintOldDestinationPickScreen, true};
    return SearchScreenInput(model, event);
}

// ---- 618 ----

void OpenAddressBookPickScreen(int32_t from, int32_t param) {
    s_Book.activeTab = AP_FIRST_TAB;
    s_Book.firstGroup = 0;
    s_Book.owner = from;
    s_Book.param = param;
    s_Book.kept[0] = 0;
    s_Book.kept[1] = 0xFFFFFFFFu;
    CreateAddressBookPickScreen();
}

void CreateAddressBookPickScreen() {
    // Set here and not in Open, so returning to 618 also starts at Back, whereas 617 keeps its
    // focus.
    s_Book.focus = AP_BACK;
    LayoutAddressPickScreen();
    ResetPopupLayers(ADDRESS_BOOK_PICK_SCREEN);
    RegisterControlGroup(&s_Book.focus, FOCUS_SCREEN, &s_Book.list);
    ListSetup(ADDRESS_BOOK_PICK_SCREEN, 4, PaintAddressRow, OnAddressRowChosen);
    SelectAddressTab(s_Book.activeTab);
}

void EnterAddressBookPickScreen(int32_t) {
    CreateAddressBookPickScreen();
    // The third word comes from the filter just run, since the group may have gained or lost
    // entries while another screen was up.
    const uint32_t kept[3] = {s_Book.kept[0], s_Book.kept[1], uint32_t(g_AddrGroupRowCount)};
    ListRestore(kept);
}

void DrawAddressBookPickScreen() {
    const int32_t groups = PickGroupCount();
    PickEnable(&g_ControlArray[AP_PREVIOUS_PAGE], s_Book.firstGroup > 0);
    // With four tabs and six groups, the next page is offered at firstGroup 0 (4 < 6) but not at
    // 4, where only the first two tabs stay enabled.
    PickEnable(&g_ControlArray[AP_NEXT_PAGE], s_Book.firstGroup + ADDRESS_TABS < groups);
    for (int32_t t = AP_FIRST_TAB; t <= AP_LAST_TAB; ++t)
        PickEnable(&g_ControlArray[t], s_Book.firstGroup + t - AP_FIRST_TAB < groups);
    const int16_t surface = GetDisplaySurface();
    SkinPicture background{};
    GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &background);
    DrawBackground(background.picture, surface);
    // The active tab wears its pressed look.
    ControlRecord& active = g_ControlArray[s_Book.activeTab];
    // The picture is swapped only for the painting and put back afterwards. Otherwise the tab
    // would keep its pressed look after another one became active.
    const uint32_t normal = active.bitmap[0];
    if (active.state != 3) active.bitmap[0] = active.bitmap[1];
    SetFocusControl(&s_Book.list, s_Book.focus == NO_FOCUS ? -1 : s_Book.focus, surface);
    PaintControls(&s_Book.list);
    active.bitmap[0] = normal;
    DrawTitle(g_ControlArray[AP_TITLE], u"地址簿");
    const uint32_t colour = g_NaviConfig.LayoutVariant == 1 ? 0x000000u : g_UiColors[UI_COLOR_TEXT];
    for (int32_t t = AP_FIRST_TAB; t <= AP_LAST_TAB; ++t) {
        const ControlRecord& c = g_ControlArray[t];
        // Disabled tabs may lie past the last group, so they are skipped before g_AddrGroups is
        // indexed.
        if (c.state == 3 || c.enabled == 0) continue;
        char16_t name[21] = {};
        std::memcpy(name, g_AddrGroups[s_Book.firstGroup + t - AP_FIRST_TAB].name,
                    sizeof g_AddrGroups[0].name);
        DrawTextLine(kAlignCentreX | kAlignCentreY, c.left + kPickTabInset, c.top + kPickTabInset,
                     c.right - kPickTabInset, c.bottom - kPickTabInset, name, colour, 0xFFFFFFFFu,
                     g_SkinFontStyle, surface);
    }
}

void PaintAddressBookPickScreen() {
    DrawAddressBookPickScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RunAddressBookPickCommand(int32_t index) {
    if (index < 0 || index >= ADDRESS_PICK_CONTROLS) return ADDRESS_BOOK_PICK_SCREEN;
    // Focus moves even to a disabled control, because the state is tested only afterwards.
    s_Book.focus = uint16_t(index);
    if (g_ControlArray[index].state == 3) return ADDRESS_BOOK_PICK_SCREEN;
    if (index >= AP_FIRST_TAB && index <= AP_LAST_TAB) {
        SelectAddressTab(index);
        return ADDRESS_BOOK_PICK_SCREEN;
    }
    switch (index) {
    case AP_BACK:
        return ListScreenBack(ADDRESS_BOOK_PICK_SCREEN, s_Book.owner);
    case AP_MAP:
        return ListScreenToMap();
    case AP_PREVIOUS_PAGE:
    case AP_NEXT_PAGE: {
        const int32_t step = index == AP_NEXT_PAGE ? ADDRESS_TABS : -ADDRESS_TABS;
        const int32_t next = s_Book.firstGroup + step;
        // Also guarantees that SelectAddressTab finds a group below, so activeTab doesn't stay at
        // -1, which Draw would use as an index.
        if (next < 0 || next >= PickGroupCount()) return ADDRESS_BOOK_PICK_SCREEN;
        s_Book.firstGroup = next;
        // The list follows the page: its first group is shown.
        s_Book.activeTab = -1;
        // With activeTab at -1 this counts as a change of tab, so the old page's selection is
        // dropped even if its first tab was the active one.
        SelectAddressTab(AP_FIRST_TAB);
        return ADDRESS_BOOK_PICK_SCREEN;
    }
    default:
        return ADDRESS_BOOK_PICK_SCREEN;
    }
}

int32_t HandleAddressBookPickScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return ADDRESS_BOOK_PICK_SCREEN;
    const SearchScreenModel model{
        ADDRESS_BOOK_PICK_SCREEN,   &s_Book.focus, &s_Book.list, BookCommandAdapter,
        PaintAddressBookPickScreen, false};
    return SearchScreenInput(model, event);
}

PickScreensView GetPickScreensView() {
    PickScreensView v{};
    v.owner617 = s_Old.owner;
    v.param617 = s_Old.param;
    v.selected = s_Old.selected;
    v.pageRow = s_Old.pageRow;
    v.savedFirst = s_Old.savedFirst;
    v.savedSelected = s_Old.savedSelected;
    v.focus617 = s_Old.focus == NO_FOCUS ? -1 : s_Old.focus;
    v.owner618 = s_Book.owner;
    v.param618 = s_Book.param;
    v.activeTab = s_Book.activeTab;
    v.firstGroup = s_Book.firstGroup;
    v.groupRows = g_AddrGroupRowCount;
    v.focus618 = s_Book.focus == NO_FOCUS ? -1 : s_Book.focus;
    return v;
}
