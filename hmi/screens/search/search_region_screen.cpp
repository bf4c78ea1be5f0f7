/*
 * Lets the user pick one district by walking a tree: ListRegions fills the shared g_SearchItemList
 * for the current parent, the row functions translate list rows into those items, and a choice
 * either drills down or stores the district and returns to the caller. The parent, depth, stack
 * and all-row offset live in one static state that these steps share. Controls must be laid out
 * before they are bound, because binding ends by switching the two input arrangements on the fresh
 * records. Typed text relists through the field's callback, handwriting through the Search
 * command.
 */
#include "hmi/handwriting_panel.h"
#include "hmi/screens/search/search_region_screen.h"

#include "core/config.h"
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
#include "hmi/screens/search/district_name_search_screen.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/search/list_screens.h"
#include "hmi/screens/search/search_item_list.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/search_drawing.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "search/keyword_search.h"

#include <algorithm>

namespace {

constexpr int32_t kSearchRegionHistorySlot = 3;
constexpr int32_t kSearchRegionPathLeftInset = 10;
constexpr int32_t kSearchRegionPathRightInset = 140;
constexpr int32_t kSpecialAllRowParent = 853000;

struct SearchRegionState {
    int32_t caller = 0, parameter = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{SEARCH_REGION_CONTROLS, g_ControlArray};
    // 0 is the top level, which has no all row and a greyed Up.
    int32_t parent = 0;
    int32_t depth = 0;
    RegionStackEntry stack[REGION_STACK_ENTRIES] = {};
    // Offset between list rows and items: 1 while row 0 is the all row, else 0.
    int32_t allRow = 0;
    // ListRegions notes its row count here, and the next draw hands it to ShowNoResultOnce.
    NoResultFlag resultStatus;
};
SearchRegionState s_Region;

// Each control takes its picture at four times its index, so SR_UP is placed from 16. A control
// that is not laid out, or that cannot be placed, ends disabled in state 3.
void LayoutSearchRegionScreen() {
    ClearControlArray();
    for (int32_t i = 0; i < SEARCH_REGION_CONTROLS; ++i) {
        ControlRecord& c = g_ControlArray[i];
        const bool laidOut = i != SR_NONE && i != SR_ALL && i != SR_BACK_KEY;
        if (!laidOut || !PlaceSkinControl(&c, SKIN_SEARCH_REGION, i * 4)) {
            c.enabled = 0;
            c.state = 3;
        }
    }
    g_ControlArray[SR_KEYBOARD_PLATE].state = 3;
    g_ControlArray[SR_HANDWRITING_PLATE].state = 3;
    s_Region.list = {SEARCH_REGION_CONTROLS, g_ControlArray};
}

// Runs after LayoutSearchRegionScreen: the arranging at the end sets enabled flags that a later
// layout would overwrite. Both the first opening and a re-entry come through here.
void BindSearchRegionScreen() {
    ResetPopupLayers(SEARCH_REGION_SCREEN);
    RegisterControlGroup(&s_Region.focus, FOCUS_SCREEN, &s_Region.list);
    InputFieldInit(REGION_TEXT_LIMIT, OnSearchRegionTextChanged);
    ListSetup(SEARCH_REGION_SCREEN, 3, PaintSearchRegionRow, OnSearchRegionRowChosen);
    SetInputFrameArrangeHook(SEARCH_REGION_SCREEN, ArrangeSearchRegionControls);
    InputFrameSetup(SEARCH_REGION_SCREEN, 2, INPUT_FRAME_LIST_SHOWN);
    // Opened from its caller, the screen is not current yet: arranged all the same, else both
    // arrangements' controls stay on and the handwriting plate covers Up.
    ArrangeSearchRegionControlsNow();
}

// The view kept at the current depth: the entry the next drill-down overwrites.
SearchViewState& CurrentView() {
    // Depth stays within 0 to 2, since a choice at depth 2 takes the district instead of stacking
    // it; the clamp guards the array bounds.
    return s_Region.stack[std::clamp(s_Region.depth, 0, REGION_STACK_ENTRIES - 1)].view;
}

// The region is stored before the switch, so the caller finds the new one when it is shown again.
int32_t Take(int32_t code) {
    HideInputPanel(0);
    SetSearchRegion(code);
    return SwitchScreen(SEARCH_REGION_SCREEN, s_Region.caller);
}

// The option that stops the drill-down at the cities: the district name search opened from the
// route menu with its direct category.
bool CitiesAreFinal() {
    return g_NaviConfig.ListOption != 0 && s_Region.caller == DISTRICT_NAME_SEARCH_SCREEN &&
           GetDistrictNameSearchCaller() == ROUTE_MENU_SCREEN;
}

void SearchRegionDrawLabelIn(int32_t l, int32_t t, int32_t r, int32_t b, const char16_t* text,
                             bool enabled) {
    DrawTextInBox(kAlignCentreX | kAlignCentreY, l, t, r, b, text,
                  g_UiColors[enabled ? UI_COLOR_TEXT : UI_COLOR_TEXT_DISABLED], 0xFFFFFFFFu,
                  g_SkinFontStyle, GetDisplaySurface());
}

int32_t SearchRegionCommandAdapter(int32_t index) {
    return RunSearchRegionCommand(index);
}

} // namespace

int32_t GetParentDistrict(int32_t code) {
    // The 0 returned for a code that is not positive doubles as the top-level parent in
    // ListRegions.
    return code > 0 ? GetDistrictParentCode(code) : 0;
}

int32_t IsWithinDistrict(const SearchListItem* item, int32_t district) {
    if (item == nullptr || district <= 0) return 0;
    // A level 3 item is tested at levels 3, 2 and 1. An item at level 0 matches nothing.
    for (int32_t level = item->level; level >= 1; --level)
        if (FindDistrictAncestor(int32_t(item->code), level, nullptr) == district) return 1;
    return 0;
}

void RegionAllRowText(int32_t parent, char16_t out[3]) {
    // 全部 is written first, so the early return for an unreadable parent leaves a complete text.
    out[0] = u'全';
    out[1] = u'部';
    out[2] = 0;
    if (parent == kSpecialAllRowParent) {
        out[1] = u'区';
        return;
    }
    SearchListItem item{};
    if (parent <= 0 || GetDistrictRecord(parent, &item) != 0) return;
    int32_t n = 0;
    while (n < 31 && item.name[n] != 0)
        ++n;
    // A parent named 北京市 gives 全市; an empty name keeps 全部.
    if (n > 0) out[1] = item.name[n - 1];
}

// A text shorter than 2 characters counts as no filter, and the parent's children are listed, or
// the top level through -1. A longer text is looked up through -2 and, below a parent, the result
// is then narrowed to that parent. The all row exists only in the unfiltered listing below a
// parent.
int32_t ListRegions(const char16_t* text, int32_t, int32_t parent) {
    ControlRecord& up = g_ControlArray[SR_UP];
    up.state = parent != 0 ? 0 : 3;
    ShowWaitCursor();
    ClearInitialKeyMask();
    const int32_t length = SearchTextLength(text);
    // Passed in as the room in the array and read back as the number of items.
    int32_t count = SEARCH_ITEM_LIST_CAPACITY;
    s_Region.allRow = 0;
    if (parent == 0) {
        ListChildDistricts(length < 2 ? -1 : -2, length < 2 ? nullptr : text, &count,
                           g_SearchItemList);
    } else if (length < 2) {
        ListChildDistricts(parent, nullptr, &count, g_SearchItemList);
        s_Region.allRow = 1;
    } else {
        ListChildDistricts(-2, text, &count, g_SearchItemList);
        int32_t kept = 0;
        // Compacts in place: kept never runs ahead of i, so no unread item is overwritten. With
        // items 0 and 2 inside the parent, item 2 moves to slot 1 and kept ends at 2.
        for (int32_t i = 0; i < count; ++i)
            if (IsWithinDistrict(&g_SearchItemList[i], parent) != 0)
                g_SearchItemList[kept++] = g_SearchItemList[i];
        count = kept;
    }
    count = std::clamp(count, 0, SEARCH_ITEM_LIST_CAPACITY);
    g_SearchItemCount = count;
    // The list control counts the all row too, so it can hold 201 rows; the item count and the
    // no-result note leave that row out.
    ListSetCount(s_Region.allRow + count);
    NoteSearchRows(&s_Region.resultStatus, count);
    if (length >= 2) ComputeListInitialKeys(text, nullptr, g_SearchItemList, &count, nullptr);
    HideWaitCursor();
    return count;
}

void SelectRegionRow(int32_t code) {
    for (int32_t i = 0; i < g_SearchItemCount; ++i)
        if (int32_t(g_SearchItemList[i].code) == code) {
            ListSetKeepState(1);
            // The all row pushes the items down by one: item 4 is then row 5.
            ListSelectAndShow(i + s_Region.allRow);
            return;
        }
}

void RelistRegionsByText() {
    const char16_t* text = InputFieldText();
    // An empty text passes, so clearing the field brings back the unfiltered listing.
    if (SearchTextLength(text) == 1) return;
    ListRegions(text, 2, s_Region.parent);
    ListSelectAndShow(0);
}

void OnSearchRegionTextChanged() {
    // During handwriting the listing waits for SR_SEARCH, which relists by itself.
    if (IsHandwritingActive() != 0) return;
    RelistRegionsByText();
}

void ArrangeSearchRegionControls() {
    // The control array is shared between screens, so the flags are touched only while this screen
    // is current or owns the popup.
    if (GetCurrentScreen() != SEARCH_REGION_SCREEN && g_PopupOwner != SEARCH_REGION_SCREEN) return;
    ArrangeSearchRegionControlsNow();
}

void ArrangeSearchRegionControlsNow() {
    // One pair is on at a time: the keyboard plate with Up, or the handwriting plate with Search.
    const bool handwriting = IsHandwritingActive() != 0;
    // The controls that are not laid out (0, 5, 8) stay off: their commands come from the list
    // and the keys.
    g_ControlArray[SR_KEYBOARD_PLATE].enabled = handwriting ? 0 : 1;
    g_ControlArray[SR_UP].enabled = handwriting ? 0 : 1;
    g_ControlArray[SR_HANDWRITING_PLATE].enabled = handwriting ? 1 : 0;
    g_ControlArray[SR_SEARCH].enabled = handwriting ? 1 : 0;
}

void OpenSearchRegionScreen(int32_t from, int32_t param) {
    // Cleared before the create call, whose ListRegions already notes a row count in it.
    s_Region.resultStatus = NoResultFlag{};
    StopRecognitionTimer();
    s_Region.caller = from;
    s_Region.parameter = param;
    CreateSearchRegionScreen();
    SetInputModeFlag(0);
    ClearInitialKeyMask();
}

void CreateSearchRegionScreen() {
    s_Region.focus = SR_BACK;
    s_Region.depth = 0;
    for (RegionStackEntry& e : s_Region.stack)
        e = RegionStackEntry{};
    LayoutSearchRegionScreen();
    BindSearchRegionScreen();
    // Opens on the siblings of the current search region with that region selected. The stack is
    // empty at this point even when the parent is not the top level, which SR_UP has to allow for.
    s_Region.parent = GetParentDistrict(GetSearchRegion());
    ListRegions(nullptr, 2, s_Region.parent);
    SelectRegionRow(GetSearchRegion());
    EnableInputFrameControls(0);
}

void EnterSearchRegionScreen(int32_t) {
    LayoutSearchRegionScreen();
    BindSearchRegionScreen();
    // Parent, depth and stack survive a re-entry, but the layout has just reset Up's state, so it
    // is derived again from the parent as ListRegions does.
    g_ControlArray[SR_UP].state = s_Region.parent != 0 ? 0 : 3;
    RestoreSearchViewState(&CurrentView());
    EnableInputFrameControls(0);
    s_Region.focus = SR_BACK;
}

void DrawSearchRegionScreen() {
    const int16_t surface = GetDisplaySurface();
    // Search needs 2 characters, the same length from which ListRegions filters.
    DisableIfLess(&g_ControlArray[SR_SEARCH].state, SearchTextLength(InputFieldText()), 2);
    const bool handwriting = IsHandwritingActive() != 0;
    SkinPicture background{};
    GetSkinPicture(SKIN_SEARCH_REGION_LOOKS, handwriting ? 1 : 0, &background);
    DrawBackground(background.picture, surface);
    SetFocusControl(&s_Region.list, s_Region.focus == NO_FOCUS ? -1 : s_Region.focus, surface);
    PaintControls(&s_Region.list);
    const ControlRecord& search = g_ControlArray[SR_SEARCH];
    if (search.enabled != 0)
        SearchRegionDrawLabelIn(search.left, search.top, search.right, search.bottom, u"搜索",
                                search.state != 3);
    const ControlRecord& up = g_ControlArray[SR_UP];
    if (!handwriting && up.enabled != 0) {
        // The label takes the right 140 pixels of Up; std::max keeps it inside a narrower button.
        SearchRegionDrawLabelIn(std::max<int32_t>(up.left, up.right - kSearchRegionPathRightInset),
                                up.top, up.right, up.bottom, u"上一级", up.state != 3);
        if (s_Region.parent != 0) {
            // The path gets the width the label leaves. With Up 400 pixels wide and a 24 pixel
            // font, 260 / 24 gives 10 characters; the cap of 60 stays below the size of path.
            const int32_t width = up.right - up.left + 1 - kSearchRegionPathRightInset;
            const int32_t pixels = std::max(FontSizeToPixels(g_SkinFontStyle), 1);
            const int32_t chars = std::clamp(width / pixels, 1, 60);
            char16_t path[64] = {};
            BuildDistrictText(path, chars, s_Region.parent);
            SearchRegionDrawLabelIn(up.left + kSearchRegionPathLeftInset, up.top,
                                    up.right - kSearchRegionPathRightInset, up.bottom, path, true);
        }
    }
    // Comes after the drawing, so a no-result box is raised over a finished frame. The view passed
    // here is the one EnterSearchRegionScreen restores.
    ShowNoResultOnce(&s_Region.resultStatus, &CurrentView());
}

void PaintSearchRegionScreen() {
    DrawSearchRegionScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void SearchRegionRowText(int32_t row, char16_t out[32]) {
    out[0] = 0;
    if (s_Region.allRow != 0 && row == 0) {
        RegionAllRowText(s_Region.parent, out);
        return;
    }
    const SearchListItem* item = SearchItemAt(row - s_Region.allRow);
    if (item == nullptr) return;
    const char16_t* name = GetDistrictDisplayName(item);
    int32_t i = 0;
    // At most 31 characters are copied, which leaves the last of the 32 for the terminator; a null
    // name gives an empty row.
    for (; name != nullptr && i < 31 && name[i] != 0; ++i)
        out[i] = name[i];
    out[i] = 0;
}

void PaintSearchRegionRow(int32_t row, ControlRecord* rowControl) {
    if (rowControl == nullptr) return;
    char16_t text[32];
    SearchRegionRowText(row, text);
    // An empty text draws nothing, which covers rows past the end of the list.
    if (text[0] != 0) DrawFittedControlText(rowControl, text, g_UiColors[UI_COLOR_TEXT]);
}

int32_t OnSearchRegionRowChosen(int32_t row) {
    // With handwriting the query is recorded by SR_SEARCH instead.
    if (GetInputMethod() != INPUT_METHOD_HANDWRITING) AddQueryHistory(kSearchRegionHistorySlot);
    if (s_Region.allRow != 0 && row == 0) return RunSearchRegionCommand(SR_ALL);
    const SearchListItem* found = SearchItemAt(row - s_Region.allRow);
    if (found == nullptr) return SEARCH_REGION_SCREEN;
    // Copied because a relisting overwrites the shared array the pointer leads into.
    const SearchListItem item = *found;
    // With cities final, a level 2 item is taken even if it has children; otherwise the drill-down
    // ends at level 3.
    const int32_t deepest = CitiesAreFinal() ? 2 : 3;
    // A district without children is taken; so is one the full stack has no room for.
    if (item.childCount < 1 || item.level >= deepest || s_Region.depth + 1 >= REGION_STACK_ENTRIES)
        return Take(int32_t(item.code));
    // The order matters: the view is saved while the field still holds the old text, and the
    // parent is set before the clear key, whose callback lists the children of s_Region.parent.
    RegionStackEntry& e = s_Region.stack[s_Region.depth];
    e.district = int32_t(item.code);
    SaveSearchViewState(&e.view);
    ++s_Region.depth;
    s_Region.parent = int32_t(item.code);
    SetRedrawMode(1); // another listing under the frame: all of it drawn again
    InputFieldApplyKey(uint32_t(FIELD_CLEAR) << 16);
    // With the writing panel the text callback lists nothing: the new parent's children now.
    if (IsHandwritingActive() != 0) {
        ListRegions(nullptr, 2, s_Region.parent);
        ListSelectAndShow(0);
    }
    return SEARCH_REGION_SCREEN;
}

int32_t RunSearchRegionCommand(int32_t index) {
    if (index <= SR_NONE || index >= SEARCH_REGION_CONTROLS) return SEARCH_REGION_SCREEN;
    switch (index) {
    case SR_BACK:
    case SR_BACK_KEY:
        // SR_BACK_KEY has no placed control to show a focus, so Back gets it.
        s_Region.focus = uint16_t(index == SR_BACK_KEY ? SR_BACK : index);
        // In this state Back returns to the open writing panel instead of leaving the screen.
        if (IsHandwritingInputWithoutList() == 1) {
            SetRedrawMode(1);
            SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
            SetInputModeFlag(0);
            return SEARCH_REGION_SCREEN;
        }
        HideInputPanel(0);
        return SwitchScreen(SEARCH_REGION_SCREEN, s_Region.caller);
    case SR_MAP:
        HideInputPanel(0);
        return ReturnToMap();
    case SR_UP: {
        if (g_ControlArray[SR_UP].state == 3) return SEARCH_REGION_SCREEN;
        int32_t district = s_Region.parent;
        SearchViewState view{};
        // With nothing stacked, as when the screen opened below the top level, Up steps from the
        // current parent and puts back an empty text.
        if (s_Region.depth > 0) {
            --s_Region.depth;
            district = s_Region.stack[s_Region.depth].district;
            view = s_Region.stack[s_Region.depth].view;
        }
        // The text goes in before the listing, which filters by the field. The new parent comes
        // from the district's own record, not from the stack, and the district just left is
        // selected if it is listed.
        InputFieldSetText(view.text);
        SetRedrawMode(1);
        s_Region.parent = GetParentDistrict(district);
        ListRegions(InputFieldText(), 2, s_Region.parent);
        SelectRegionRow(district);
        return SEARCH_REGION_SCREEN;
    }
    case SR_ALL:
        // The all row leads here and exists only below a parent, so on that path the code is not
        // 0.
        return Take(s_Region.parent);
    case SR_SEARCH:
        AddQueryHistory(kSearchRegionHistorySlot);
        SetInputModeFlag(1);
        RelistRegionsByText();
        ShowListForHandwriting();
        return SEARCH_REGION_SCREEN;
    default:
        return SEARCH_REGION_SCREEN;
    }
}

int32_t HandleSearchRegionScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return SEARCH_REGION_SCREEN;
    // The last value asks for the other groups' focus to be cleared at pen down.
    const SearchScreenModel model{SEARCH_REGION_SCREEN,    &s_Region.focus,
                                  &s_Region.list,          SearchRegionCommandAdapter,
                                  PaintSearchRegionScreen, true};
    return SearchScreenInput(model, event);
}

SearchRegionView GetSearchRegionView() {
    SearchRegionView v{};
    v.caller = s_Region.caller;
    v.parameter = s_Region.parameter;
    v.parent = s_Region.parent;
    v.depth = s_Region.depth;
    v.allRow = s_Region.allRow;
    v.itemCount = g_SearchItemCount;
    v.resultStatus = s_Region.resultStatus.rows;
    // Up does not clear what it pops, so entries at or above depth can hold districts of earlier
    // drill-downs.
    for (int32_t i = 0; i < REGION_STACK_ENTRIES; ++i)
        v.stackDistrict[i] = s_Region.stack[i].district;
    v.noResultBoxes = s_Region.resultStatus.boxes;
    return v;
}
