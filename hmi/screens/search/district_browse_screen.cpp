/*
 * Walks down the district tree in a list, one level per chosen row, or finds districts by keyword.
 * FillDistrictBrowseList fills the shared item list from the current parent and the text, and the
 * row callbacks translate list rows back into its items. Choosing a row saves the level's view and
 * builds the point table, then either enters the district, which lists its children, or leaves for
 * a point screen. The path of entered districts, the level and one view per level stay in
 * s_Browse, so going up or returning can put the earlier listing back. The level has to be set
 * before a fill, because the parent is derived from it.
 */
#include "hmi/screens/search/district_browse_screen.h"

#include "core/messages.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/place_descriptions.h"
#include "hmi/popups.h"
#include "hmi/query_history.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/search_item_list.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/search_drawing.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/keyword_search.h"
#include "search/result_selection.h"

#include <algorithm>

// Rows of the current listing including the parent's own row, so it can be one more than
// g_SearchItemCount. Returning to the screen takes the list's count from here.
int32_t g_DistrictBrowseCount;

namespace {

constexpr int32_t kDistrictBrowseHistorySlot = 5;
constexpr int32_t kDistrictBrowsePathLeftInset = 10;
// The right 140 pixels of the Up control are kept for its label; the path text gets what is left
// of them.
constexpr int32_t kDistrictBrowsePathRightInset = 140;

// Kept when the screen is left. Only the first level entries of path are valid; deeper ones may
// remain from an earlier descent.
struct DistrictBrowseState {
    int32_t owner = 0, parameter = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{DISTRICT_BROWSE_CONTROLS, g_ControlArray};
    // The number of districts entered: 0 is the top listing, and at level 2 the parent is path[1].
    int32_t level = 0;
    SearchListItem path[DISTRICT_BROWSE_LEVELS] = {};
    // One more than the path has entries, because the listing below the last possible parent needs
    // a view too.
    SearchViewState views[DISTRICT_BROWSE_LEVELS + 1] = {};
    // 1 while the listing comes from a keyword of at least two characters; at the top level it
    // decides whether a chosen row is shown or entered.
    int32_t textMode = 0;
    // 1 when row 0 is the parent itself, otherwise 0. It doubles as the offset between list rows
    // and items: with 1, row 3 is item 2.
    int32_t selfRow = 0;
    char16_t lastText[INPUT_FIELD_LIMIT + 1] = {};
    NoResultFlag noResult;
    // Index into the point table, not a list row, since districts without a centre are left out
    // there.
    int32_t chosenPoint = -1;
};
DistrictBrowseState s_Browse;

// Null at the top level. The pointer goes into the path, so it follows later changes of that
// entry.
const SearchListItem* Parent() {
    return s_Browse.level > 0 ? &s_Browse.path[s_Browse.level - 1] : nullptr;
}

// Also counts as shown under the query history popup, provided that the input frame still belongs
// to this screen.
int32_t ShownNow() {
    const int32_t current = GetCurrentScreen();
    return current == DISTRICT_BROWSE_SCREEN || (current == QUERY_HISTORY_POPUP_SCREEN &&
                                                 GetInputFrameHost() == DISTRICT_BROWSE_SCREEN)
               ? 1
               : 0;
}

void DistrictBrowseLayout() {
    ClearControlArray();
    for (int32_t i = 0; i < DISTRICT_BROWSE_CONTROLS; ++i)
        if (!PlaceSkinControl(&g_ControlArray[i], SKIN_DISTRICT_BROWSE, i * 4)) {
            // A control the skin does not place is disabled and put in state 3 as well.
            g_ControlArray[i].enabled = 0;
            g_ControlArray[i].state = 3;
        }
    g_ControlArray[DB_KEYBOARD_PLATE].state = 3;
    g_ControlArray[DB_HANDWRITING_PLATE].state = 3;
    s_Browse.list = {DISTRICT_BROWSE_CONTROLS, g_ControlArray};
}

// Has to follow each change of level and each new layout, which sets the control's state anew.
void UpState() {
    g_ControlArray[DB_UP].state = s_Browse.level > 0 ? 0 : 3;
}

// The count goes in as the room available and comes back as the number found, so asking for a
// single child is enough.
int32_t HasChildren(const SearchListItem& item) {
    SearchListItem child{};
    int32_t one = 1;
    ListChildDistricts(int32_t(item.code), nullptr, &one, &child);
    return one >= 1 ? 1 : 0;
}

// The point table of the listing and the index of the chosen row in it.
int32_t BuildPointTable(int32_t row) {
    int32_t n = 0, chosen = -1;
    int32_t x = 0, y = 0;
    const SearchListItem* parent = Parent();
    // The parent's own row takes point 0, ahead of its children, as it does in the list.
    if (s_Browse.selfRow != 0 && parent != nullptr) {
        if (row == 0) chosen = 0;
        GetDistrictCentre(int32_t(parent->code), &x, &y);
        SetDistrictPoint(n++, x, y, parent->name);
    }
    for (int32_t i = 0; i < g_SearchItemCount && n < DISTRICT_POINT_ROWS; ++i) {
        // Noted before the centre is looked up, so a chosen district without one refers to the
        // next that has one.
        if (i + s_Browse.selfRow == row) chosen = n;
        const SearchListItem& item = g_SearchItemList[i];
        if (GetDistrictCentre(int32_t(item.code), &x, &y) != 0) continue;
        SetDistrictPoint(n++, x, y, item.name);
    }
    g_DistrictPointCount = n;
    // Pulls the index back when nothing followed. With three items, the last one without a centre,
    // row 2 gives chosen 2 and n 2, so the result is 1. An empty table gives -1.
    return std::min(chosen, n - 1);
}

int32_t GoDown(const SearchListItem& item) {
    // The path is full: the district is shown instead of entered.
    if (s_Browse.level >= DISTRICT_BROWSE_LEVELS) return -1;
    // The item is stored and the level raised before the field is cleared, because the refill
    // takes its parent from them.
    s_Browse.path[s_Browse.level] = item;
    ++s_Browse.level;
    SetRedrawMode(1); // another listing under the frame: all of it drawn again
    InputFieldApplyKey(uint32_t(FIELD_CLEAR) << 16);
    // The field's callback does not refill during handwriting, so the listing of the new parent is
    // made here, with the keyword state reset by hand.
    if (IsHandwritingActive() != 0) {
        s_Browse.lastText[0] = 0;
        s_Browse.textMode = 0;
        FillDistrictBrowseList(nullptr);
        ListSelectAndShow(0);
    }
    ListSetFocusIndex(NO_FOCUS);
    UpState();
    return DISTRICT_BROWSE_SCREEN;
}

// Expects chosenPoint to be set by BuildPointTable already; -1 is passed on as 0. The item should
// be the caller's copy, not an entry of the list.
int32_t GoTo(const SearchListItem& item) {
    LeaveDistrictBrowseScreen();
    SelectDistrictPoint(&item);
    return OpenPointScreenByCaller(DISTRICT_BROWSE_SCREEN, std::max(s_Browse.chosenPoint, 0));
}

// A district without children, or one that no longer fits in the path, is shown on the map side
// instead of entered.
int32_t DownOrGo(const SearchListItem& item) {
    if (HasChildren(item) != 0 && GoDown(item) == DISTRICT_BROWSE_SCREEN)
        return DISTRICT_BROWSE_SCREEN;
    return GoTo(item);
}

void DistrictBrowseDrawLabelIn(int32_t l, int32_t t, int32_t r, int32_t b, const char16_t* text,
                               bool enabled) {
    DrawTextInBox(kAlignCentreX | kAlignCentreY, l, t, r, b, text,
                  g_UiColors[enabled ? UI_COLOR_TEXT : UI_COLOR_TEXT_DISABLED], 0xFFFFFFFFu,
                  g_SkinFontStyle, GetDisplaySurface());
}

int32_t DistrictBrowseCommandAdapter(int32_t index) {
    return RunDistrictBrowseCommand(index);
}

} // namespace

// An item at the parent's own level passes only if it is the parent itself. Null arguments and
// items above the parent give 0.
int32_t IsItemBelowParent(const SearchListItem* item, const SearchListItem* parent) {
    if (item == nullptr || parent == nullptr || item->level < parent->level) return 0;
    // Climbs one level at a time: from level 3 to a parent at level 1 it asks for the ancestor at
    // 2, then at 1, and compares codes. A code of 0 or less ends the climb early.
    int32_t code = int32_t(item->code);
    for (int32_t level = item->level; level > parent->level && code > 0; --level)
        code = FindDistrictAncestor(code, level - 1, nullptr);
    return code == int32_t(parent->code) ? 1 : 0;
}

// Chooses between the top listing, a keyword search over the districts and the parent's children,
// and returns the row count. Fewer than two characters count as no keyword.
int32_t FillDistrictBrowseList(const char16_t* text) {
    ShowWaitCursor();
    const int32_t length = SearchTextLength(text);
    const SearchListItem* parent = Parent();
    // Passed as the room in the item list and returned as the number of items found.
    int32_t count = SEARCH_ITEM_LIST_CAPACITY;
    s_Browse.selfRow = 0;
    if (parent == nullptr) {
        char16_t upper[INPUT_FIELD_LIMIT + 1] = {};
        // At the top level small Latin letters become capitals, 'a' (97) turning into 'A' (65);
        // other characters pass unchanged. The zeroed buffer ends the text.
        for (int32_t i = 0; i < length; ++i)
            upper[i] = text[i] >= u'a' && text[i] <= u'z' ? char16_t(text[i] - 32) : text[i];
        // Code -2 searches by keyword and -1 lists the top level.
        ListChildDistricts(length >= 2 ? -2 : -1, length >= 2 ? upper : nullptr, &count,
                           g_SearchItemList);
    } else if (length >= 2) {
        // The search is not limited to the parent, so the hits are filtered afterwards. The
        // capacity applies before the filter, to hits from everywhere.
        ListChildDistricts(-2, text, &count, g_SearchItemList);
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i)
            if (IsItemBelowParent(&g_SearchItemList[i], parent) != 0)
                g_SearchItemList[kept++] = g_SearchItemList[i];
        count = kept;
    } else {
        // The parent is offered as a row of its own when it is a municipality or when two
        // districts have been entered.
        s_Browse.selfRow =
            IsMunicipalityCode(int32_t(parent->code)) != 0 || s_Browse.level == 2 ? 1 : 0;
        // The point table holds 200 records: with the self row at most 199 children.
        count = SEARCH_ITEM_LIST_CAPACITY - s_Browse.selfRow;
        ListChildDistricts(int32_t(parent->code), nullptr, &count, g_SearchItemList);
    }
    g_SearchItemCount = std::clamp(count, 0, SEARCH_ITEM_LIST_CAPACITY - s_Browse.selfRow);
    const int32_t rows = g_SearchItemCount + s_Browse.selfRow;
    // Counts the parent's own row, so a listing holding just that row is not noted as empty.
    NoteSearchRows(&s_Browse.noResult, rows);
    g_DistrictBrowseCount = rows;
    // Provisional until a row is chosen, when BuildPointTable sets the number of points really
    // stored.
    g_DistrictPointCount = rows;
    ListSetCount(rows);
    HideWaitCursor();
    return rows;
}

// The field's change callback, also called on opening and by the Search button.
void DistrictBrowseTextChanged() {
    const char16_t* text = InputFieldText();
    const int32_t length = SearchTextLength(text);
    // Placed before the handwriting return, so the Search button follows the text while it is
    // being written.
    DisableIfLess(&g_ControlArray[DB_SEARCH].state, length, 2);
    if (IsHandwritingActive() != 0) return;
    // Copies the full fixed length, terminator and padding included, so both buffers need
    // INPUT_FIELD_LIMIT + 1 characters.
    std::copy(text, text + INPUT_FIELD_LIMIT + 1, s_Browse.lastText);
    // A single character keeps the listing as it is; clearing the field brings back the plain one.
    if (length == 1) return;
    s_Browse.textMode = length >= 2 ? 1 : 0;
    // The keys the last keyword's hits greyed are offered again with the new listing.
    ClearInitialKeyMask();
    FillDistrictBrowseList(text);
    ListSelectAndShow(0);
    if (length >= 2) {
        // Takes the number of items and not of rows, since the keys are computed from the item
        // list itself.
        const int32_t count = g_SearchItemCount;
        ComputeListInitialKeys(text, nullptr, g_SearchItemList, &count, nullptr);
    }
}

void ArrangeDistrictBrowseControls() {
    // The hook may run while another screen uses the shared control array, which must not be
    // altered then.
    if (GetCurrentScreen() != DISTRICT_BROWSE_SCREEN && g_PopupOwner != DISTRICT_BROWSE_SCREEN)
        return;
    const bool handwriting = IsHandwritingActive() != 0;
    g_ControlArray[DB_KEYBOARD_PLATE].enabled = handwriting ? 0 : 1;
    g_ControlArray[DB_UP].enabled = handwriting ? 0 : 1;
    g_ControlArray[DB_HANDWRITING_PLATE].enabled = handwriting ? 1 : 0;
    g_ControlArray[DB_SEARCH].enabled = handwriting ? 1 : 0;
}

void LeaveDistrictBrowseScreen() {
    LeaveListScreen(0);
}

// Creation comes before UpState because the layout resets the Up control, and the level is zeroed
// before the text handler fills the list, or an old parent would be listed.
void OpenDistrictBrowseScreen(int32_t from, int32_t param) {
    g_DistrictBrowseShown = ShownNow;
    s_Browse.noResult = NoResultFlag{};
    s_Browse.owner = from;
    s_Browse.parameter = param;
    ListReset();
    CreateDistrictBrowseScreen();
    s_Browse.textMode = 0;
    s_Browse.level = 0;
    s_Browse.lastText[0] = 0;
    UpState();
    DistrictBrowseTextChanged();
    SetInputModeFlag(0);
}

// Sets up controls, field, list and frame but leaves the level, path, views and items alone, so
// EnterDistrictBrowseScreen can use it without losing its place.
void CreateDistrictBrowseScreen() {
    s_Browse.focus = DB_BACK;
    DistrictBrowseLayout();
    ResetPopupLayers(DISTRICT_BROWSE_SCREEN);
    RegisterControlGroup(&s_Browse.focus, FOCUS_SCREEN, &s_Browse.list);
    InputFieldInit(DISTRICT_BROWSE_TEXT_LIMIT, DistrictBrowseTextChanged);
    ListSetup(DISTRICT_BROWSE_SCREEN, 3, PaintDistrictBrowseRow, OnDistrictBrowseRowChosen);
    SetInputFrameArrangeHook(DISTRICT_BROWSE_SCREEN, ArrangeDistrictBrowseControls);
    InputFrameSetup(DISTRICT_BROWSE_SCREEN, 2, INPUT_FRAME_LIST_SHOWN);
    ArrangeDistrictBrowseControls();
    EnableInputFrameControls(0);
}

// Uses the level and row count kept from before. The count is set ahead of the view, whose
// selected row refers to those rows; UpState repeats what the new layout undid.
void EnterDistrictBrowseScreen(int32_t) {
    CreateDistrictBrowseScreen();
    InputFieldSetText(s_Browse.lastText);
    ListSetCount(g_DistrictBrowseCount);
    RestoreSearchViewState(&s_Browse.views[s_Browse.level]);
    UpState();
}

void DrawDistrictBrowseScreen() {
    const int16_t surface = GetDisplaySurface();
    const bool handwriting = IsHandwritingActive() != 0;
    SkinPicture background{};
    GetSkinPicture(SKIN_DISTRICT_BROWSE_LOOKS, handwriting ? 1 : 0, &background);
    DrawBackground(background.picture, surface);
    // With the background only: a partial repaint does not paint unchanged controls again.
    if (GetRedrawMode() == 1) DrawSkinPicture(SKIN_DISTRICT_BROWSE_LOOKS, 2, surface);
    DisableIfLess(&g_ControlArray[DB_SEARCH].state, SearchTextLength(InputFieldText()), 2);
    g_ControlArray[DB_UP].enabled = handwriting ? 0 : 1;
    SetFocusControl(&s_Browse.list, s_Browse.focus == NO_FOCUS ? -1 : s_Browse.focus, surface);
    PaintControls(&s_Browse.list);
    const ControlRecord& up = g_ControlArray[DB_UP];
    if (!handwriting && up.enabled != 0) {
        DistrictBrowseDrawLabelIn(
            std::max<int32_t>(up.left, up.right - kDistrictBrowsePathRightInset), up.top, up.right,
            up.bottom, u"上一级", up.state != 3);
        if (s_Browse.level > 0) {
            // With edges 0 and 479 the path gets 480 - 140 = 340 pixels, or 17 characters at 20
            // pixels each. The limit of 60 keeps it within the buffer of 64.
            const int32_t width = up.right - up.left + 1 - kDistrictBrowsePathRightInset;
            const int32_t pixels = std::max(FontSizeToPixels(g_SkinResultFontStyle), 1);
            const int32_t chars = std::clamp(width / pixels, 1, 60);
            char16_t path[64] = {};
            BuildDistrictText(path, chars, int32_t(Parent()->code));
            DistrictBrowseDrawLabelIn(up.left + kDistrictBrowsePathLeftInset, up.top,
                                      up.right - kDistrictBrowsePathRightInset, up.bottom, path,
                                      true);
        }
    }
    ShowNoResultOnce(&s_Browse.noResult, &s_Browse.views[s_Browse.level]);
}

void PaintDistrictBrowseScreen() {
    DrawDistrictBrowseScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void DistrictBrowseRowText(int32_t row, char16_t out[32]) {
    out[0] = 0;
    // Row 0 is the parent when it has its own row; other rows are shifted by selfRow to reach
    // their item.
    const SearchListItem* item =
        s_Browse.selfRow != 0 && row == 0 ? Parent() : SearchItemAt(row - s_Browse.selfRow);
    if (item == nullptr || row < 0 || row >= g_DistrictBrowseCount) return;
    const char16_t* name = GetDistrictDisplayName(item);
    int32_t i = 0;
    // Stops at 31 characters to leave room for the zero; a null name gives an empty text, which
    // the painter skips.
    for (; name != nullptr && i < 31 && name[i] != 0; ++i)
        out[i] = name[i];
    out[i] = 0;
}

void PaintDistrictBrowseRow(int32_t row, ControlRecord* rowControl) {
    if (rowControl == nullptr) return;
    char16_t text[32];
    DistrictBrowseRowText(row, text);
    if (text[0] != 0) DrawFittedControlText(rowControl, text, g_UiColors[UI_COLOR_TEXT]);
}

int32_t OnDistrictBrowseRowChosen(int32_t row) {
    if (row < 0 || row >= g_DistrictBrowseCount) return DISTRICT_BROWSE_SCREEN;
    // Built while the item list still holds the listing the row belongs to; entering a district
    // refills that list.
    s_Browse.chosenPoint = BuildPointTable(row);
    if (GetInputMethod() != INPUT_METHOD_HANDWRITING) AddQueryHistory(kDistrictBrowseHistorySlot);
    // Saved under the current level before GoDown raises it, so that Up finds it there.
    SaveSearchViewState(&s_Browse.views[s_Browse.level]);
    const SearchListItem* parent = Parent();
    if (s_Browse.selfRow != 0 && row == 0 && parent != nullptr) {
        const SearchListItem self = *parent;
        return GoTo(self);
    }
    const SearchListItem* found = SearchItemAt(row - s_Browse.selfRow);
    if (found == nullptr) return DISTRICT_BROWSE_SCREEN;
    // Copied because the pointer refers to the shared list, which GoDown fills again with the
    // children.
    const SearchListItem item = *found;
    // At the top level a keyword hit is shown at once, while a plain row is entered without
    // checking for children. Deeper levels do check.
    if (s_Browse.level == 0) {
        if (s_Browse.textMode == 1) return GoTo(item);
        return GoDown(item) == DISTRICT_BROWSE_SCREEN ? DISTRICT_BROWSE_SCREEN : GoTo(item);
    }
    return DownOrGo(item);
}

int32_t RunDistrictBrowseCommand(int32_t index) {
    switch (index) {
    case DB_BACK:
        s_Browse.focus = DB_BACK;
        // After a handwriting search, Back returns to the writing panel and keeps the screen;
        // otherwise it leaves for the owner.
        if (IsHandwritingInputWithoutList() == 1) {
            RequestScreenTransition(TRANSITION_CUBE);
            SetRedrawMode(1);
            SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
            SetInputModeFlag(0);
            return DISTRICT_BROWSE_SCREEN;
        }
        LeaveDistrictBrowseScreen();
        return ListScreenBack(DISTRICT_BROWSE_SCREEN, s_Browse.owner);
    case DB_MAP:
        if (s_Browse.level == 0) RequestScreenTransition(TRANSITION_CROSS_FADE);
        LeaveDistrictBrowseScreen();
        return ReturnToMap();
    case DB_UP: {
        if (s_Browse.level <= 0) return DISTRICT_BROWSE_SCREEN;
        SetRedrawMode(1);
        // Lowered first, so the view and the parent are those of the listing returned to: from
        // level 2 to 1 that is views[1] under path[0].
        --s_Browse.level;
        const SearchViewState& view = s_Browse.views[s_Browse.level];
        InputFieldSetText(view.text);
        std::copy(view.text, view.text + INPUT_FIELD_LIMIT + 1, s_Browse.lastText);
        s_Browse.textMode = SearchTextLength(view.text) >= 2 ? 1 : 0;
        // The items are listed again from the saved text, since the deeper listing replaced them;
        // the view is restored afterwards, once its rows exist.
        FillDistrictBrowseList(view.text);
        RestoreSearchViewState(&view);
        UpState();
        return DISTRICT_BROWSE_SCREEN;
    }
    case DB_SEARCH:
        AddQueryHistory(kDistrictBrowseHistorySlot);
        SetInputModeFlag(1);
        DistrictBrowseTextChanged();
        // Shown after the text handler has run.
        ShowListForHandwriting();
        return DISTRICT_BROWSE_SCREEN;
    default:
        return DISTRICT_BROWSE_SCREEN;
    }
}

int32_t HandleDistrictBrowseScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return DISTRICT_BROWSE_SCREEN;
    const SearchScreenModel model{DISTRICT_BROWSE_SCREEN,
                                  &s_Browse.focus,
                                  &s_Browse.list,
                                  DistrictBrowseCommandAdapter,
                                  PaintDistrictBrowseScreen,
                                  true,
                                  true};
    return SearchScreenInput(model, event);
}

DistrictBrowseView GetDistrictBrowseView() {
    DistrictBrowseView v{};
    v.owner = s_Browse.owner;
    v.parameter = s_Browse.parameter;
    v.level = s_Browse.level;
    v.textMode = s_Browse.textMode;
    v.selfRow = s_Browse.selfRow;
    v.rows = g_DistrictBrowseCount;
    v.noResult = s_Browse.noResult.rows;
    // Copies just the entered districts; the entries beyond the level stay 0 in the view even if
    // the path still holds old ones.
    for (int32_t i = 0; i < s_Browse.level && i < DISTRICT_BROWSE_LEVELS; ++i)
        v.path[i] = int32_t(s_Browse.path[i].code);
    v.pointCount = g_DistrictPointCount;
    v.chosenPoint = s_Browse.chosenPoint;
    v.noResultBoxes = s_Browse.noResult.boxes;
    return v;
}
