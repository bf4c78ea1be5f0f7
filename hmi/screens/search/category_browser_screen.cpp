/*
 * Runs two screens that browse point-of-interest kinds by group, 627 and 665, through one set of
 * functions that take a BrowserState; the exported functions only pick the state. Opening starts
 * at the first page and group, while entering again rebuilds the controls and list from the state
 * that was kept. Both screens fill the same g_ControlArray and list control, so Create has to run
 * before tabs are updated, kinds listed or input handled. A chosen row leads from 627 to the
 * around result list and from 665 to screen 621 with the kind's code as its open parameter.
 */
#include "hmi/screens/search/category_browser_screen.h"

#include "core/config.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/place_descriptions.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/search/around_search_screen.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/around_search.h"
#include "search/district_directory.h"
#include "search/poi_categories.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kDistrictNameSearchScreen = 621;
// Taken off both sides of a tab, for the text box and for the width TabFont measures; the two must
// stay equal or the font is chosen for the wrong width.
constexpr int32_t kCategoryBrowserTabInset = 5;
constexpr uint32_t kWhite = 0xFFFFFF;

// One static instance per screen. It outlives the screen's controls, which is how Enter can bring
// back the page, group and row.
struct BrowserState {
    BrowserState(int32_t id, int32_t skin, int32_t n) : screen(id), element(skin), controls(n) {}
    int32_t screen;
    int32_t element; // skin element of its controls and title
    int32_t controls;
    int32_t caller = 0, parameter = 0;
    uint16_t focus = NO_FOCUS;
    // page counts from 0 and group is an index over all pages: tab t stands for group page *
    // CATEGORY_TABS + t. Group 0 lists all kinds.
    int16_t page = 0, groupCount = CATEGORY_GROUP_COUNT, group = 0;
    int32_t count = 0, chosenRow = 0;
    ControlList list{0, g_ControlArray};
    SearchListItem items[CATEGORY_LIST_ITEMS] = {};
};
BrowserState s_Around{POI_SUB_CATEGORY_SCREEN, SKIN_POI_SUB_CATEGORY, POI_SUB_CATEGORY_CONTROLS};
BrowserState s_CategoryBrowserCategory{CATEGORY_SEARCH_SCREEN, SKIN_CATEGORY_SEARCH,
                                       CATEGORY_SEARCH_CONTROLS};
// The browser whose controls g_ControlArray holds.
BrowserState* s_CategoryBrowserShown = &s_Around;

bool IsAround(const BrowserState& b) {
    return b.screen == POI_SUB_CATEGORY_SCREEN;
}

// Returns the id even when the screen has no record or no Open function, so the caller's result
// names the new screen either way.
int32_t CategoryBrowserOpenScreenById(int32_t id, int32_t from, int32_t param) {
    const ScreenRecord* r = FindScreenRecord(id);
    if (r != nullptr && r->Open != nullptr) r->Open(from, param);
    return id;
}

// The list font, or a smaller one where a group's name would be cut.
int16_t TabFont(const char16_t* name, int32_t width) {
    // Characters below 256 count one unit and others two: three wide characters and two Latin ones
    // make 8 units, and the list font stays if at least 8 fit. A null name makes 0 units.
    int32_t units = 0; // half-width units, as the text drawing counts them
    for (int32_t i = 0; name != nullptr && name[i] != 0; ++i)
        units += name[i] < 256 ? 1 : 2;
    return TextCharsThatFit(width - 1, g_SkinFontStyle) >= units ? g_SkinFontStyle : int16_t(1);
}

void PaintKindRow(const BrowserState& b, int32_t row, ControlRecord* rowControl) {
    if (row < 0 || row >= b.count || rowControl == nullptr) return;
    const uint32_t colour = IsAround(b) ? kWhite : g_UiColors[UI_COLOR_TEXT];
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rowControl->left, rowControl->top,
                  rowControl->right, rowControl->bottom, b.items[row].name, colour, 0xFFFFFFFFu, 2,
                  GetDisplaySurface());
}

// The list control takes plain functions without a state argument, so each browser needs its own
// pair for painting and choosing.
void PaintAroundKindRow(int32_t row, ControlRecord* rowControl) {
    PaintKindRow(s_Around, row, rowControl);
}
void PaintCategoryKindRow(int32_t row, ControlRecord* rowControl) {
    PaintKindRow(s_CategoryBrowserCategory, row, rowControl);
}

// The kind is handed over through SetAroundSearchKind and not through the open parameter, which is
// 0, so it is set before the result screen opens. A row outside the list stays on 627.
int32_t ChooseAroundKind(int32_t row) {
    if (row < 0 || row >= s_Around.count) return POI_SUB_CATEGORY_SCREEN;
    SetAroundSearchKind(s_Around.items[row].code);
    OpenAroundResultScreen(POI_SUB_CATEGORY_SCREEN, 0);
    return AROUND_RESULT_SCREEN;
}

int32_t ChooseCategoryKind(int32_t row) {
    if (row < 0 || row >= s_CategoryBrowserCategory.count) return CATEGORY_SEARCH_SCREEN;
    // Kept so that Enter can select the same row after the user comes back.
    s_CategoryBrowserCategory.chosenRow = row;
    return CategoryBrowserOpenScreenById(kDistrictNameSearchScreen, CATEGORY_SEARCH_SCREEN,
                                         int32_t(s_CategoryBrowserCategory.items[row].code));
}

// Rebuilds the shared control array for b and makes b the browser UpdateCategoryTabs works on. It
// sets neither tab states nor list rows; Open and Enter do that afterwards.
void Create(BrowserState& b) {
    s_CategoryBrowserShown = &b;
    ClearControlArray();
    for (int32_t i = 0; i < b.controls; ++i) {
        ControlRecord& c = g_ControlArray[i];
        // Each control owns four skin entries, so control 3 starts at entry 12. UpdateCategoryTabs
        // may later overwrite state 3 of a tab without a place, but enabled stays 0, which is why
        // drawing tests both.
        if (!PlaceSkinControl(&c, b.element, i * 4)) {
            c.enabled = 0;
            c.state = 3;
        }
        // Texts are drawn over the tabs and the district button at every paint.
        if ((i >= CB_TAB_FIRST && i < CB_TAB_FIRST + CATEGORY_TABS) || i == CB_DISTRICT)
            c.alwaysPaint = 1;
    }
    b.list = {int16_t(b.controls), g_ControlArray};
    ResetPopupLayers(b.screen);
    RegisterControlGroup(&b.focus, FOCUS_SCREEN, &b.list);
    ListReset();
    if (IsAround(b))
        ListSetup(b.screen, 5, PaintAroundKindRow, ChooseAroundKind);
    else
        ListSetup(b.screen, 5, PaintCategoryKindRow, ChooseCategoryKind);
}

// The names of the group's kinds (with the special kind first for all kinds), at most the list's
// capacity: with the special kind in item 0 only 199 names have room.
void ListKinds(BrowserState& b) {
    // Any group but 0 is named to the search by its first kind.
    const int32_t scope = b.group == 0 ? CATEGORY_ALL : GetCategoryGroupFirstKind(b.group);
    // Static to keep the large array off the stack. Both browsers share it and ListKinds must not
    // be re-entered.
    static SearchListItem found[CATEGORY_LIST_ITEMS];
    std::memset(found, 0, sizeof found);
    int32_t n = 0;
    SearchCategoryNames(scope, nullptr, 2, &n, found, IsAround(b) ? 1 : 0);
    n = std::clamp(n, 0, CATEGORY_KIND_COUNT);
    std::memset(b.items, 0, sizeof b.items);
    int32_t first = 0;
    const int32_t special = g_NaviConfig.SpecialPoiKind;
    // The special kind appears only under all kinds. The copy writes no terminator and relies on
    // the zeroed items.
    if (special != 0 && scope == CATEGORY_ALL) {
        b.items[0].code = uint32_t(special);
        for (int32_t i = 0; i < 31 && g_NaviConfig.SpecialPoiKindName[i] != 0; ++i)
            b.items[0].name[i] = g_NaviConfig.SpecialPoiKindName[i];
        first = 1;
    }
    const int32_t names = std::min(n, CATEGORY_LIST_ITEMS - first);
    std::memcpy(b.items + first, found, sizeof(SearchListItem) * size_t(names));
    b.count = names + first;
    // The filter receives the count by pointer and may change it, so it runs before the sort and
    // before ListSetCount. The special kind goes through both steps too and need not stay in row 0
    // here.
    if (IsAround(b)) {
        int32_t x = 0, y = 0;
        const int32_t origin = GetSearchOrigin(&x, &y);
        FilterCategoriesAround(origin, x, y, &b.count, b.items);
        SortItemsByCategoryUse(b.items, b.count);
    }
    ListSetCount(b.count);
}

// The group count and page must be set before UpdateCategoryTabs reads them, and the group before
// ListKinds does.
void Open(BrowserState& b, int32_t from, int32_t param) {
    b.caller = from;
    b.parameter = param;
    b.focus = CB_BACK;
    Create(b);
    b.page = 0;
    b.groupCount = int16_t(GetCategoryGroupCount());
    UpdateCategoryTabs();
    b.group = 0;
    b.chosenRow = 0;
    ListKinds(b);
    ListSelect(0);
}

void Enter(BrowserState& b) {
    // A group on another page gives a negative offset or one past the last tab; the focus then
    // goes to Back.
    const int32_t offset = b.group - b.page * CATEGORY_TABS;
    b.focus =
        offset >= 0 && offset < CATEGORY_TABS ? uint16_t(offset + CB_TAB_FIRST) : uint16_t(CB_BACK);
    Create(b);
    b.groupCount = int16_t(GetCategoryGroupCount());
    UpdateCategoryTabs();
    ListKinds(b);
    if (IsAround(b)) {
        // The row is found by its code because filtering and sorting by use can move a kind
        // between visits. If the kind is no longer listed, nothing is selected here.
        const uint32_t kind = GetAroundSearchKind();
        for (int32_t i = 0; i < b.count; ++i)
            if (b.items[i].code == kind) {
                ListSelectAndShow(i);
                break;
            }
    } else {
        ListSelectAndShow(b.chosenRow);
    }
}

// Returns the screen to show next; b.screen means stay, and the input handler relies on that to
// release the pressed control. The focus moves to the control even if the command then changes
// nothing.
int32_t CategoryBrowserCommand(BrowserState& b, int32_t index) {
    if (index < 0 || index >= b.controls) return b.screen;
    b.focus = uint16_t(index);
    switch (index) {
    case CB_BACK:
        RequestScreenTransition(TRANSITION_CUBE);
        return SwitchScreen(b.screen, b.caller);
    case CB_MAP:
        return ReturnToMap();
    case CB_PREVIOUS_PAGE:
        // Turning a page changes only the tabs; the list keeps the chosen group's kinds until a
        // tab is pressed.
        if (b.page > 0) --b.page;
        UpdateCategoryTabs();
        SetRedrawMode(1);
        return b.screen;
    case CB_NEXT_PAGE:
        // Moves on only if the next page has a first group: with groupCount equal to
        // CATEGORY_TABS, page 0 stays.
        if ((b.page + 1) * CATEGORY_TABS < b.groupCount) ++b.page;
        UpdateCategoryTabs();
        SetRedrawMode(1);
        return b.screen;
    case CB_DISTRICT:
        return CategoryBrowserOpenScreenById(SEARCH_REGION_SCREEN, b.screen, 0);
    // Every index without its own case is taken as a tab, so a new control needs a case above.
    // Tabs beyond the last group do nothing.
    default: {
        const int32_t group = b.page * CATEGORY_TABS + (index - CB_TAB_FIRST);
        if (group >= b.groupCount) return b.screen;
        b.group = int16_t(group);
        ListKinds(b);
        ListSelect(0);
        SetRedrawMode(1);
        return b.screen;
    }
    }
}

// Pen down focuses and presses; pen up on the focused control runs it; Enter runs the focused
// control, Esc goes to the map, arrows move the focus. Nothing goes to the key bindings.
int32_t CategoryBrowserInput(BrowserState& b, InputEvent* e) {
    if (e == nullptr) return b.screen;
    uint16_t& focus = b.focus;
    if (e->type == 0) {
        const int32_t key = e->key;
        if (key == 0) return focus == NO_FOCUS ? b.screen : CategoryBrowserCommand(b, focus);
        if (key == 1) return CategoryBrowserCommand(b, CB_MAP);
        if (key >= 2 && key <= 9 && focus != NO_FOCUS) {
            const int32_t next = MoveFocus(0, focus, KeyToDirection(key), &g_FocusGroupTable);
            if (next != -1) focus = uint16_t(next);
        }
        return b.screen;
    }
    if (e->type == 1) {
        const int32_t hit = ControlHitTest(&b.list, e);
        if (hit >= 0) {
            focus = uint16_t(hit);
            PressControl(int16_t(hit), &b.list);
        }
        return b.screen;
    }
    if (e->type == 2 && focus != NO_FOCUS) {
        // Copied because focus refers to b.focus, which the command writes.
        const int32_t pressed = focus;
        if (ControlHitTest(&b.list, e) == pressed) {
            const int32_t next = CategoryBrowserCommand(b, pressed);
            // Released only when staying: after a change, the shared array may already hold
            // another screen's controls.
            if (next == b.screen) ReleaseControl(pressed, &b.list);
            return next;
        }
        // The pen was lifted off the control, so it is released without running.
        ReleaseControl(pressed, &b.list);
    }
    return b.screen;
}

void CategoryBrowserDraw(BrowserState& b) {
    const int16_t surface = GetDisplaySurface();
    DrawSkinPicture(SKIN_SCREEN_BACKGROUND, 0, surface);
    DrawSkinPicture(SKIN_TITLE_BAR, 0, surface);
    DrawSkinPicture(b.element, b.controls * 4, surface); // the screen's own title
    SetFocusControl(&b.list, b.focus == NO_FOCUS ? -1 : b.focus, surface);
    PaintControls(&b.list);
    const uint32_t tabColour =
        g_NaviConfig.LayoutVariant == 1 ? g_UiColors[0] : g_UiColors[UI_COLOR_TEXT];
    for (int32_t t = 0; t < CATEGORY_TABS; ++t) {
        const ControlRecord& c = g_ControlArray[CB_TAB_FIRST + t];
        if (c.enabled == 0 || c.state == 3) continue;
        const char16_t* name = GetCategoryGroupName(b.page * CATEGORY_TABS + t);
        // Edges are inclusive: a tab from 100 to 199 is 100 pixels wide, its text box runs from
        // 105 to 194, and TabFont gets 90.
        DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left + kCategoryBrowserTabInset, c.top,
                      c.right - kCategoryBrowserTabInset, c.bottom, name, tabColour, 0xFFFFFFFFu,
                      TabFont(name, c.right - c.left + 1 - 2 * kCategoryBrowserTabInset), surface);
    }
    if (!IsAround(b)) {
        const ControlRecord& c = g_ControlArray[CB_DISTRICT];
        SkinPicture button{};
        GetSkinPicture(b.element, CB_DISTRICT * 4, &button);
        // At least 1, since it divides the button width next. A 240-pixel button with a 24-pixel
        // font takes 10 characters; the limit of 30 stays below the 40-unit buffer.
        const int32_t pixels = std::max(FontSizeToPixels(g_SkinResultFontStyle), 1);
        const int32_t chars = std::clamp(int32_t(button.w) / pixels, 1, 30);
        char16_t text[40] = {};
        BuildDistrictText(text, chars, GetSearchRegion());
        DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right, c.bottom, text,
                      g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, g_SkinResultFontStyle, surface);
    }
}

} // namespace

// Writes states straight into g_ControlArray, so it must run after Create, which resets them, and
// while the browser's controls are still there. State 3 takes a control out of use, 0 makes it
// available.
void UpdateCategoryTabs() {
    BrowserState& b = *s_CategoryBrowserShown;
    g_ControlArray[CB_PREVIOUS_PAGE].state = b.page > 0 ? 0 : 3;
    // On page 0 the next arrow is available whatever the group count; with a single page the
    // command only redraws.
    const bool next = b.page == 0 || (b.page + 1) * CATEGORY_TABS < b.groupCount;
    g_ControlArray[CB_NEXT_PAGE].state = next ? 0 : 3;
    for (int32_t t = 0; t < CATEGORY_TABS; ++t)
        g_ControlArray[CB_TAB_FIRST + t].state = b.page * CATEGORY_TABS + t < b.groupCount ? 0 : 3;
}

// Lists the current group again without touching the selection. The row count goes to the one
// shared list control, whichever screen set it up.
void ListAroundKinds() {
    ListKinds(s_Around);
}
void ListCategoryKinds() {
    ListKinds(s_CategoryBrowserCategory);
}

// ---- 627 ----

void OpenPoiSubCategoryScreen(int32_t from, int32_t param) {
    Open(s_Around, from, param);
}
void CreatePoiSubCategoryScreen() {
    Create(s_Around);
}
// The argument is ignored: Back still leads to the caller stored by Open, not to the screen just
// left.
void EnterPoiSubCategoryScreen(int32_t) {
    Enter(s_Around);
}
int32_t HandlePoiSubCategoryScreenInput(InputEvent* event, const ScreenRecord*) {
    return CategoryBrowserInput(s_Around, event);
}
void DrawPoiSubCategoryScreen() {
    CategoryBrowserDraw(s_Around);
}
// Unlike the Draw function, this also presents the finished frame.
void PaintPoiSubCategoryScreen() {
    CategoryBrowserDraw(s_Around);
    PresentFrame(GetDisplaySurface(), 0);
}
int32_t RunPoiSubCategoryCommand(int32_t index) {
    return CategoryBrowserCommand(s_Around, index);
}

// ---- 665 ----

void OpenCategorySearchScreen(int32_t from, int32_t param) {
    // Done on opening only, not in Enter, so coming back from the district screen does not set the
    // district from GPS again.
    SetSearchDistrictFromGps();
    Open(s_CategoryBrowserCategory, from, param);
}
void CreateCategorySearchScreen() {
    Create(s_CategoryBrowserCategory);
}
void EnterCategorySearchScreen(int32_t) {
    Enter(s_CategoryBrowserCategory);
}
int32_t HandleCategorySearchScreenInput(InputEvent* event, const ScreenRecord*) {
    return CategoryBrowserInput(s_CategoryBrowserCategory, event);
}
void DrawCategorySearchScreen() {
    CategoryBrowserDraw(s_CategoryBrowserCategory);
}
void PaintCategorySearchScreen() {
    CategoryBrowserDraw(s_CategoryBrowserCategory);
    PresentFrame(GetDisplaySurface(), 0);
}
int32_t RunCategorySearchCommand(int32_t index) {
    return CategoryBrowserCommand(s_CategoryBrowserCategory, index);
}

// Any id other than 665 reads 627's state.
CategoryBrowserView GetCategoryBrowserView(int32_t screen) {
    const BrowserState& b = screen == CATEGORY_SEARCH_SCREEN ? s_CategoryBrowserCategory : s_Around;
    CategoryBrowserView v{};
    v.caller = b.caller;
    v.parameter = b.parameter;
    v.page = b.page;
    v.groupCount = b.groupCount;
    v.group = b.group;
    v.count = b.count;
    v.chosenRow = b.chosenRow;
    v.focus = b.focus == NO_FOCUS ? -1 : b.focus;
    for (int32_t i = 0; i < b.count && i < CATEGORY_LIST_ITEMS; ++i)
        v.codes[i] = b.items[i].code;
    // The control array belongs to the current screen, so states are copied only while this
    // browser is current; otherwise they stay 0.
    if (GetCurrentScreen() == b.screen)
        for (int32_t i = 0; i < std::min<int32_t>(b.controls, CATEGORY_SEARCH_CONTROLS); ++i)
            v.controlState[i] = g_ControlArray[i].state;
    return v;
}
