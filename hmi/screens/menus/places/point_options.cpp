/*
 * Edits g_EditedAddressBookEntry on two screens, an options page and a list of spoken alerts, and
 * stores it in the address book. PointOptionsCommand leads from the page to the name editor, the
 * alert list, a map or SaveEdited, which picks between writing back, appending, asking to
 * overwrite and handing over to the group chooser. The recorded opener steers that choice, and the
 * group chooser reads it too. Rows picked in the alert list are only previewed; the entry changes
 * when OK is pressed. Both screens use g_ControlArray, so each lays itself out again when entered.
 */
#include "hmi/screens/menus/places/point_options.h"

#include <algorithm>
#include <cstring>

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/prompt_table.h"
#include "hmi/address_points.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/places/address_entries_screen.h"
#include "hmi/screens/menus/places/group_chooser_screen.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "params/addrparams.h"
#include "platform/qcode.h"
#include "platform/strutil.h"

namespace {

// Names that differ only after the 19th character count as the same name in the duplicate checks
// of SaveEdited.
constexpr int32_t kComparedChars = 19;
constexpr int32_t kPointOptionsNameUnits = 20;
constexpr int32_t kOwnTextByte = 176;
constexpr int32_t kPointOptionsPointMap577 = 577;
constexpr int32_t kShowOnMapParam = 6;
constexpr int32_t kSamePlaceUnits = 1000;
constexpr int32_t kCodeDrop = 100; // the location code stands this far below the alert box
constexpr int32_t kPointOptionsCodeSizeCode = 24;
constexpr int32_t kPointOptionsTextInset = 8;
constexpr char16_t kPlayName[] = u"播放当前地址";

struct PointOptionsState {
    int32_t opener = ADDRESS_ENTRIES_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{POINT_OPTIONS_CONTROLS, g_ControlArray};
};
PointOptionsState s_PointOptions;

struct AlertPromptState {
    int32_t opener = POINT_OPTIONS_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    // selected is a row of the whole list, rowFocus a slot on the visible page. With row 4 at the
    // top, slot 2 is row 6. Both use -1 for none.
    int32_t selected = -1;
    int32_t rowFocus = -1;
    ControlList list{ALERT_PROMPT_CONTROLS, g_ControlArray};
};
AlertPromptState s_Alert;

// The entry's name within its field.
void EntryName(const AddressBookEntry& e, char16_t out[kPointOptionsNameUnits + 1]) {
    std::memcpy(out, e.name, sizeof e.name);
    // Ends a name that fills all 20 units of its field.
    out[kPointOptionsNameUnits] = 0;
}

// The limit holds for each axis on its own: points 1000 units apart in both x and y still match,
// 1001 in one of them does not. Widening before the subtraction keeps the difference of distant
// coordinates from overflowing.
bool PointOptionsSamePlace(const AddressBookEntry& a, const AddressBookEntry& b) {
    return std::abs(int64_t(a.x) - b.x) <= kSamePlaceUnits &&
           std::abs(int64_t(a.y) - b.y) <= kSamePlaceUnits;
}

// Has the form the message box wants for its callback; the index is the one SaveEdited hands to
// the box.
void OverwriteAt(uint16_t k) {
    StoreAddressEntry(int16_t(k));
}

void PointOptionsLayOutOptions() {
    LayMenuControls(SKIN_POINT_OPTIONS, POINT_OPTIONS_CONTROLS);
    MakeMenuPicture(PO_NAME_CAPTION);
    MakeMenuPicture(PO_ALERT_CAPTION);
    s_PointOptions.list = {POINT_OPTIONS_CONTROLS, g_ControlArray};
    ResetPopupLayers(POINT_OPTIONS_SCREEN);
    RegisterControlGroup(&s_PointOptions.focus, FOCUS_SCREEN, &s_PointOptions.list);
}

// An entry opened from the address list goes back into its own slot. Any other opener means a new
// point, which needs room in the book, then an unused name, then a group. A used name leads to the
// overwrite question only when the stored point lies at nearly the same place.
int32_t SaveEdited() {
    const int32_t screen = POINT_OPTIONS_SCREEN;
    AddressBookEntry& e = g_EditedAddressBookEntry;
    char16_t name[kPointOptionsNameUnits + 1];
    EntryName(e, name);
    if (s_PointOptions.opener == ADDRESS_ENTRIES_SCREEN) {
        const int32_t p = s_PointOptions.param;
        const int32_t k = FindAddressEntryByName(name);
        // Finding the entry itself is no clash, so an unchanged name can be saved: for p = 3 a
        // match at 3 passes and a match at 1 is refused.
        if (k != -1 && k != p) return ShowOkBox(u"该名称已经存在,请重新输入!");
        // The index was recorded when the screen opened, so it is checked against the present
        // count before the store.
        if (p >= 0 && p < AddressEntryCount()) StoreAddressEntry(int16_t(p));
        return SwitchScreen(screen, ADDRESS_ENTRIES_SCREEN);
    }
    // Tested before the name lookup, so a full book also turns down a save that would end in an
    // overwrite.
    if (AddressEntryCount() >= AddressEntryCapacity())
        return ShowOkBox(u"地址簿记录已满,请删除多余记录后重新保存!");
    const int32_t k = FindAddressEntryByName(name);
    // Group 0 means no group is known yet; such a point falls through to the chooser even when it
    // came from 577.
    if (k == -1 && s_PointOptions.opener == kPointOptionsPointMap577 && e.groupId != 0) {
        AppendEditedAddressEntry();
        OpenAddressEntriesScreen(screen, int32_t(e.groupId));
        return ADDRESS_ENTRIES_SCREEN;
    }
    // Nothing is stored here: the chooser appends the entry once the group is settled.
    if (k == -1) {
        OpenAddressGroupChooser(screen, 0);
        return ADDRESS_GROUP_CHOOSER_SCREEN;
    }
    if (PointOptionsSamePlace(AddressEntries()[k], e)) {
        // The overwrite stores the edited entry, so it first takes over the group of the stored
        // one; otherwise the point could change groups. This has to happen before the box, whose
        // callback gets only the index.
        e.groupId = AddressEntries()[k].groupId;
        return ShowMessageBoxEx(0, MB_BUTTONS_YES_NO, OverwriteAt, int16_t(k),
                                u"该地址簿位置已存在，需要覆盖原地址吗?", s_PointOptions.opener);
    }
    return ShowOkBox(u"该名称已经存在,请重新输入!");
}

// drop moves the whole box down without changing its height: a control from 200 to 240 with a drop
// of 100 puts the text between 300 and 340. The inset narrows the box by 8 on both sides.
void DrawInBox(const ControlRecord& c, int32_t drop, const char16_t* text, uint32_t colour,
               int32_t sizeCode) {
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left + kPointOptionsTextInset, c.top + drop,
                  c.right - kPointOptionsTextInset, c.bottom + drop, text, colour, 0xFFFFFFFFu,
                  sizeCode, GetDisplaySurface());
}

int32_t AlertRowCount() {
    return ALERT_PROMPT_ROWS;
}

void LayOutAlert() {
    LayMenuControls(SKIN_ALERT_PROMPT, ALERT_PROMPT_CONTROLS);
    s_Alert.list = {ALERT_PROMPT_CONTROLS, g_ControlArray};
    ResetPopupLayers(ALERT_PROMPT_SCREEN);
    RegisterControlGroup(&s_Alert.focus, FOCUS_SCREEN, &s_Alert.list);
    ListSetup(ALERT_PROMPT_SCREEN, ALERT_PROMPT_LIST_STYLE, PaintAlertPromptRow,
              ChooseAlertPromptRow);
    ListAttachRowMarkers(&g_ControlArray[PR_FIRST_ROW],
                         &g_ControlArray[PR_FIRST_ROW + ALERT_PROMPT_PAGE_ROWS - 1]);
}

} // namespace

int32_t FindAddressEntryByName(const char16_t* name) {
    const AddressBookEntry* entries = AddressEntries();
    if (name == nullptr || entries == nullptr) return -1;
    for (int32_t i = 0; i < AddressEntryCount(); ++i)
        if (CompareWideN(entries[i].name, name, kComparedChars) == 0) return i;
    return -1;
}

const char16_t* AlertChoiceText(const void* entry, int16_t choice, char16_t out[25]) {
    const auto* e = static_cast<const AddressBookEntry*>(entry);
    // Cleared before any test, so out is an empty string when null is returned. The 20 units of an
    // own text leave five zero units to end it.
    std::memset(out, 0, 25 * sizeof(char16_t));
    if (e == nullptr) return nullptr;
    // Choices 0..9 index the table directly. Row 10 is stored as ALERT_CHOICE_NAME, so a stored 10
    // matches no case and gives null.
    if (choice >= 0 && choice < ALERT_PROMPT_ROWS - 1) {
        std::memcpy(out, g_AlertPromptChoices[choice].text, ALERT_TEXT_UNITS * sizeof(char16_t));
        return out;
    }
    if (choice == ALERT_CHOICE_NAME) {
        std::memcpy(out, e->name, sizeof e->name);
        return out;
    }
    if (choice == ALERT_CHOICE_OWN_TEXT) {
        // The entry's own text fills the record's last 20 units and ends there.
        std::memcpy(out, reinterpret_cast<const uint8_t*>(e) + kOwnTextByte,
                    (ADDR_ENTRY_SIZE - kOwnTextByte));
        return out;
    }
    return nullptr;
}

int32_t GetPointOptionsOpener() {
    return s_PointOptions.opener;
}

void OpenPointOptionsScreen(int32_t from, int32_t param) {
    s_PointOptions.opener = from;
    // The parameter is an entry index only when the address list is the opener, the one case in
    // which SaveEdited reads it.
    s_PointOptions.param = from == ADDRESS_ENTRIES_SCREEN ? param : 0;
    s_PointOptions.focus = PO_BACK;
    CreatePointOptionsScreen();
}

void CreatePointOptionsScreen() {
    PointOptionsLayOutOptions();
}

void EnterPointOptionsScreen(int32_t) {
    CreatePointOptionsScreen();
}

void DrawPointOptionsScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackgroundOwn(SKIN_POINT_OPTIONS, PO_PICTURE_BACKGROUND, PO_PICTURE_TITLE);
    DrawBottomBar(surface);
    SetFocusControl(&s_PointOptions.list,
                    s_PointOptions.focus == NO_FOCUS ? -1 : s_PointOptions.focus, surface);
    PaintControls(&s_PointOptions.list);
    const AddressBookEntry& e = g_EditedAddressBookEntry;
    char16_t name[kPointOptionsNameUnits + 1];
    EntryName(e, name);
    const uint32_t colour = g_UiColors[UI_COLOR_TEXT];
    // The texts are drawn after PaintControls so that the controls do not cover them.
    DrawInBox(g_ControlArray[PO_NAME], 0, name, colour, 2);
    char16_t alert[25];
    // A choice without a text leaves the alert box blank.
    if (AlertChoiceText(&e, e.alertChoice, alert) != nullptr)
        DrawInBox(g_ControlArray[PO_ALERT], 0, alert, colour, 2);
    if (GetRedrawMode() != 0) {
        char code[10];
        CoordToQCode(e.x, e.y, code);
        // Splits the nine characters into groups of three: ABCDEFGHI becomes ABC DEF GHI. Nine
        // characters, two spaces and the final zero fill the 12 places exactly.
        const char spaced[12] = {code[0], code[1], code[2], ' ',     code[3], code[4],
                                 code[5], ' ',     code[6], code[7], code[8], 0};
        char16_t text[12];
        WidenNarrow(spaced, text, 12);
        DrawInBox(g_ControlArray[PO_ALERT], kCodeDrop, text, 0x000000, kPointOptionsCodeSizeCode);
    }
}

void PaintPointOptionsScreen() {
    DrawPointOptionsScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Returns the id of the screen to show next. Back and map leave without storing anything in the
// book, and g_EditedAddressBookEntry keeps its edits.
int32_t PointOptionsCommand(int32_t index) {
    const int32_t screen = POINT_OPTIONS_SCREEN;
    switch (index) {
    case PO_BACK:
        return SwitchScreen(screen, s_PointOptions.opener);
    case PO_MAP:
        return ReturnToMap();
    case PO_NAME:
        OpenNameEditScreen(screen, 0);
        return NAME_EDIT_SCREEN;
    case PO_ALERT:
        OpenAlertPromptScreen(screen, 0);
        return ALERT_PROMPT_SCREEN;
    case PO_SHOW:
        OpenPointMapScreen577(screen, kShowOnMapParam);
        return kPointOptionsPointMap577;
    case PO_SAVE:
        return SaveEdited();
    default:
        return screen;
    }
}

int32_t OnPointOptionsInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return POINT_OPTIONS_SCREEN;
    const SearchScreenModel model{POINT_OPTIONS_SCREEN,    &s_PointOptions.focus,
                                  &s_PointOptions.list,    PointOptionsCommand,
                                  PaintPointOptionsScreen, true};
    return SearchScreenInput(model, e);
}

// Examples: 3 gives row 3, 999 gives row 10, while 10 and 1000 give -1. AlertPromptCommand does
// the reverse when OK is pressed.
int32_t AlertChoiceRow(int16_t choice) {
    if (choice >= 0 && choice < ALERT_PROMPT_ROWS - 1) return choice;
    return choice == ALERT_CHOICE_NAME ? ALERT_PROMPT_ROWS - 1 : -1;
}

void PreviewAlertPrompt(int32_t row) {
    if (row < 0 || row >= ALERT_PROMPT_ROWS) return;
    const int32_t id = g_AlertPromptChoices[row].promptId;
    // A prompt id of -1 marks the silent row.
    if (id == -1 || IsVoiceMuted()) return;
    if (id == ALERT_CHOICE_NAME) {
        char16_t* custom = CustomPromptText();
        if (custom == nullptr) return;
        // The name must be in the custom prompt buffer before the prompt is played. Clearing the
        // buffer first keeps the tail of a longer earlier text from following a shorter name.
        std::memset(custom, 0, ALERT_TEXT_UNITS * sizeof(char16_t));
        std::memcpy(custom, g_EditedAddressBookEntry.name, sizeof g_EditedAddressBookEntry.name);
    }
    const PromptItem item{1, GetPromptItem(id)};
    PlayPrompt(1, &item);
}

void OpenAlertPromptScreen(int32_t from, int32_t param) {
    s_Alert.opener = from;
    s_Alert.param = param;
    // The list opens on the entry's present choice. An own text (1000) has no row and gives -1, so
    // nothing is selected and OK stays disabled until a row is picked.
    s_Alert.selected = AlertChoiceRow(g_EditedAddressBookEntry.alertChoice);
    s_Alert.rowFocus = -1;
    ListReset();
    CreateAlertPromptScreen();
    // Count and selection follow the layout, because ListSetup in LayOutAlert first binds the list
    // to this screen.
    ListSetCount(AlertRowCount());
    ListSelect(s_Alert.selected);
    if (s_Alert.selected >= 0) ListSelectAndShow(s_Alert.selected);
}

void CreateAlertPromptScreen() {
    // The focus is set here and not in LayOutAlert, so EnterAlertPromptScreen, which calls the
    // layout directly, keeps the focus the user had.
    s_Alert.focus = PR_BACK;
    LayOutAlert();
}

void EnterAlertPromptScreen(int32_t) {
    uint32_t kept[3];
    ListSave(kept);
    LayOutAlert();
    ListRestore(kept);
}

void DrawAlertPromptScreen() {
    const int16_t surface = GetDisplaySurface();
    const int32_t first = ListFirstRow();
    // The list control owns the selection; the copy is refreshed on every draw, before the OK
    // button and the row looks depend on it.
    s_Alert.selected = ListSelected();
    SetMenuControlEnabled(PR_OK, s_Alert.selected >= 0);
    LayoutSettingsRows(PR_FIRST_ROW, PR_FIRST_ROW + ALERT_PROMPT_PAGE_ROWS - 1, s_Alert.rowFocus,
                       int16_t(s_Alert.selected), int16_t(first));
    DrawMenuBackground(SKIN_ALERT_PROMPT, PR_PICTURE_TITLE);
    DrawBottomBar(surface);
    ListPaintRowMarkers();
    SetFocusControl(&s_Alert.list, s_Alert.focus == NO_FOCUS ? -1 : s_Alert.focus, surface);
    PaintControls(&s_Alert.list);
}

void PaintAlertPromptScreen() {
    DrawAlertPromptScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintAlertPromptRow(int32_t row, ControlRecord* rect) {
    if (rect == nullptr || row < 0 || row >= ALERT_PROMPT_ROWS) return;
    // Row 10's text in the table doubles as the spoken name: the row keeps its own caption. The
    // text takes the scheme's text colour: the skin's rows of this list are light.
    char16_t text[ALERT_TEXT_UNITS + 1] = {};
    if (row == ALERT_PROMPT_ROWS - 1)
        std::memcpy(text, kPlayName, sizeof kPlayName);
    else
        std::memcpy(text, g_AlertPromptChoices[row].text, ALERT_TEXT_UNITS * sizeof(char16_t));
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rect->left, rect->top, rect->right, rect->bottom,
                  text, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, 2, GetDisplaySurface());
}

// Called by the list with an absolute row. It marks and previews the row but leaves the entry
// alone.
int32_t ChooseAlertPromptRow(int32_t row) {
    if (row < 0 || row >= ALERT_PROMPT_ROWS) return ALERT_PROMPT_SCREEN;
    s_Alert.selected = row;
    // Turns the row into its slot on the page: row 6 with row 4 at the top is slot 2.
    s_Alert.rowFocus = row - ListFirstRow();
    ListSelect(row);
    PreviewAlertPrompt(row);
    return ALERT_PROMPT_SCREEN;
}

int32_t AlertPromptCommand(int32_t index) {
    const int32_t screen = ALERT_PROMPT_SCREEN;
    switch (index) {
    case PR_BACK:
        return SwitchScreen(screen, s_Alert.opener);
    case PR_MAP:
        return ReturnToMap();
    case PR_OK: {
        const int32_t row = ListSelected();
        // With no row selected OK does nothing and the screen stays.
        if (row < 0 || row >= ALERT_PROMPT_ROWS) return screen;
        g_EditedAddressBookEntry.alertChoice =
            row == ALERT_PROMPT_ROWS - 1 ? ALERT_CHOICE_NAME : int16_t(row);
        return SwitchScreen(screen, s_Alert.opener);
    }
    default:
        break;
    }
    // The row controls 3..7 are page slots: control 5 is slot 2, which is row 6 when row 4 is at
    // the top.
    if (index >= PR_FIRST_ROW && index < PR_FIRST_ROW + ALERT_PROMPT_PAGE_ROWS) {
        s_Alert.rowFocus = index - PR_FIRST_ROW;
        const int32_t row = ListFirstRow() + s_Alert.rowFocus;
        // A page can reach past the end of the list. With row 8 at the top, slots 3 and 4 would be
        // rows 11 and 12, which are neither selected nor previewed.
        if (row < ALERT_PROMPT_ROWS) {
            ListSelect(row);
            s_Alert.selected = row;
            PreviewAlertPrompt(row);
        }
    }
    return screen;
}

int32_t OnAlertPromptInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ALERT_PROMPT_SCREEN;
    const SearchScreenModel model{ALERT_PROMPT_SCREEN, &s_Alert.focus,         &s_Alert.list,
                                  AlertPromptCommand,  PaintAlertPromptScreen, true};
    return SearchScreenInput(model, e);
}
