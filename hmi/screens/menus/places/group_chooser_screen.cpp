/*
 * Lists every address-book group but the first and files g_EditedAddressBookEntry under the one
 * picked. A picked row runs through ChooseChooserRow into GroupChooserAppend, which stamps the
 * group id and appends the entry; the two ways out in AddressGroupChooserCommand append under
 * OTHER_GROUP_ID. Opening starts from a reset list, while entering again lays the controls out
 * anew and puts the list state back. s_Chooser keeps the opener, the focus and the control list
 * that drawing and input share.
 */
#include "hmi/screens/menus/places/group_chooser_screen.h"

#include <algorithm>
#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/address_points.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/places/address_entries_screen.h"
#include "hmi/screens/menus/places/point_options.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/skin_map.h"
#include "params/addrparams.h"
#include "platform/debuglog.h"

namespace {

constexpr int32_t kGroupChooserPointMap577 = 577;

struct ChooserState {
    int32_t opener = POINT_OPTIONS_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{GROUP_CHOOSER_CONTROLS, g_ControlArray};
};
ChooserState s_Chooser;

int32_t GroupChooserGroupCount() {
    return std::clamp<int32_t>(g_AddrGroupCount, 0, ADDR_GROUP_CAPACITY);
}

// Files the edited entry under `group` at the end of the book. The point options tested the
// capacity; the test here guards the array should anything else open the chooser.
void GroupChooserAppend(uint16_t group) {
    // The group goes into the shared entry first, because the append takes no argument. Without
    // main settings the append is skipped and nothing is logged.
    g_EditedAddressBookEntry.groupId = group;
    if (g_MainSettings != nullptr && AppendEditedAddressEntry() < 0)
        RunLog("group chooser: the address book is full, the point is not filed");
}

void GroupChooserLayOut() {
    LayMenuControls(SKIN_ADDRESS_GROUP_CHOOSER, GROUP_CHOOSER_CONTROLS);
    s_Chooser.list = {GROUP_CHOOSER_CONTROLS, g_ControlArray};
    ResetPopupLayers(ADDRESS_GROUP_CHOOSER_SCREEN);
    RegisterControlGroup(&s_Chooser.focus, FOCUS_SCREEN, &s_Chooser.list);
    ListSetup(ADDRESS_GROUP_CHOOSER_SCREEN, GROUP_CHOOSER_LIST_STYLE, PaintChooserRow,
              ChooseChooserRow);
}

} // namespace

void OpenAddressGroupChooser(int32_t from, int32_t param) {
    s_Chooser.focus = 0;
    s_Chooser.opener = from;
    s_Chooser.param = param;
    ListReset();
    CreateAddressGroupChooser();
    // Group 0 gets no row, so row r stands for group r + 1: five groups give rows 0..3 for groups
    // 1..4. With no groups the max turns -1 into 0.
    ListSetCount(std::max(GroupChooserGroupCount() - 1, 0));
}

void CreateAddressGroupChooser() {
    GroupChooserLayOut();
}

void EnterAddressGroupChooser(int32_t) {
    uint32_t kept[3];
    // The layout sets the list up again, so its state is saved before and restored after.
    ListSave(kept);
    GroupChooserLayOut();
    ListRestore(kept);
}

void DrawAddressGroupChooser() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_ADDRESS_GROUP_CHOOSER, GC_PICTURE_TITLE);
    SetFocusControl(&s_Chooser.list, s_Chooser.focus == NO_FOCUS ? -1 : s_Chooser.focus, surface);
    PaintControls(&s_Chooser.list);
}

void PaintAddressGroupChooser() {
    DrawAddressGroupChooser();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintChooserRow(int32_t row, ControlRecord* rect) {
    // The bound is on the group, not the row: with four groups row 2 shows group 3 and row 3 is
    // refused.
    if (rect == nullptr || row < 0 || row + 1 >= GroupChooserGroupCount()) return;
    char16_t name[21] = {};
    std::memcpy(name, g_AddrGroups[row + 1].name, sizeof g_AddrGroups[row + 1].name);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rect->left, rect->top, rect->right, rect->bottom,
                  name, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, 2, GetDisplaySurface());
}

int32_t ChooseChooserRow(int32_t row) {
    if (row < 0 || row + 1 >= GroupChooserGroupCount()) return ADDRESS_GROUP_CHOOSER_SCREEN;
    GroupChooserAppend(uint16_t(g_AddrGroups[row + 1].id));
    // This asks who opened the point options, not who opened the chooser, so a pick skips back
    // past the options screen.
    if (GetPointOptionsOpener() == kGroupChooserPointMap577) {
        OpenAddressEntriesScreen(ADDRESS_GROUP_CHOOSER_SCREEN, 0);
        return ADDRESS_ENTRIES_SCREEN;
    }
    return SwitchScreen(ADDRESS_GROUP_CHOOSER_SCREEN, GetPointOptionsOpener());
}

int32_t AddressGroupChooserCommand(int32_t index) {
    switch (index) {
    case 0:
        // Both exits append before they switch, so the point is filed even when no row was picked.
        GroupChooserAppend(OTHER_GROUP_ID);
        return SwitchScreen(ADDRESS_GROUP_CHOOSER_SCREEN, s_Chooser.opener);
    case 1:
        GroupChooserAppend(OTHER_GROUP_ID);
        return ReturnToMap();
    default:
        return ADDRESS_GROUP_CHOOSER_SCREEN;
    }
}

int32_t OnAddressGroupChooserInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ADDRESS_GROUP_CHOOSER_SCREEN;
    const SearchScreenModel model{
        ADDRESS_GROUP_CHOOSER_SCREEN, &s_Chooser.focus,         &s_Chooser.list,
        AddressGroupChooserCommand,   PaintAddressGroupChooser, true};
    return SearchScreenInput(model, e);
}
