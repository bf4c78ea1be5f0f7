/*
 * Shows a list that the user narrows step by step: category names at levels 0 and 1, and from
 * level 2 on the places found in the search region, with further name rows ahead of them when the
 * kind has any. The state is in s_Dn, while the rows are in the shared item list and result table.
 * Opening picks the start level, and FillDistrictSearchList rebuilds the rows for the current
 * level, parent and text. Choosing a row or going to the region screen first pushes the level on a
 * stack; Back and the return from those screens pop it. The stack, the counts and the shared
 * tables must therefore change together.
 */
#include "hmi/screens/search/district_name_search_screen.h"
#include "hmi/screens/map/plugin_poi_draw.h"

#include "core/config.h"
#include "core/mainsettings.h"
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
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/region_poi_search_screen.h"
#include "hmi/screens/search/search_item_list.h"
#include "hmi/screens/search/search_region_screen.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/search_drawing.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/category_map.h"
#include "search/district_table.h"
#include "search/keyword_search.h"
#include "search/poi_categories.h"
#include "search/result_selection.h"
#include "search/result_table.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr int32_t kDistrictNameSearchHistorySlot = 4;
constexpr int32_t kPoiIndex = 9; // the POI index (the other bit names no source)

// What one level showed when it was left: the code its rows were listed under, the list view with
// its text, and how its rows were split between items and results.
struct Level {
    int32_t parent = -1;
    SearchViewState view{};
    int32_t categoryRows = 0, resultRows = 0;
};

// Kept across visits to other screens, so a return can carry on from it. The level is the depth
// and also the index of the stack entry that the next Push writes; entries below it belong to the
// levels above in the tree. A parent of -1 is the top. The two counts split the list: item rows
// come first, result rows after them.
struct DistrictNameSearchState {
    int32_t owner = 0, parameter = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{DISTRICT_NAME_SEARCH_CONTROLS, g_ControlArray};
    int32_t level = 0;
    int32_t parent = -1;
    // Set when the special kind was chosen at level 0 and level 1 was jumped over, so that Back
    // returns to level 0 and not to a level that was never listed.
    int32_t skipped = 0;
    Level stack[DISTRICT_SEARCH_LEVELS] = {};
    // The text that the present rows were listed for. It can differ from the input field, for
    // example while handwriting is entered but not yet searched.
    char16_t levelText[INPUT_FIELD_LIMIT + 1] = {};
    int32_t categoryRows = 0, resultRows = 0;
    NoResultFlag noResult;
};
DistrictNameSearchState s_Dn;

void DistrictNameSearchLayout() {
    ClearControlArray();
    // The skin holds four entries per control, so control 2 is looked up at 8. A control the skin
    // does not place is switched off here, and the arrangement that runs later sets the enabled
    // flag of some of them again.
    for (int32_t i = 0; i < DISTRICT_NAME_SEARCH_CONTROLS; ++i)
        if (!PlaceSkinControl(&g_ControlArray[i], SKIN_DISTRICT_NAME_SEARCH, i * 4)) {
            g_ControlArray[i].enabled = 0;
            g_ControlArray[i].state = 3;
        }
    g_ControlArray[DN_KEYBOARD_PLATE].state = 3;
    g_ControlArray[DN_HANDWRITING_PLATE].state = 3;
    s_Dn.list = {DISTRICT_NAME_SEARCH_CONTROLS, g_ControlArray};
}

// A null source counts as empty text. The rest of the target is filled with zeros up to and
// including index INPUT_FIELD_LIMIT, so the target must have room for INPUT_FIELD_LIMIT + 1
// characters however short the text is.
void DistrictNameSearchCopyText(const char16_t* from, char16_t* to) {
    int32_t i = 0;
    for (; from != nullptr && i < INPUT_FIELD_LIMIT && from[i] != 0; ++i)
        to[i] = from[i];
    for (; i <= INPUT_FIELD_LIMIT; ++i)
        to[i] = 0;
}

bool SpecialKindOn() {
    return g_NaviConfig.CategoryFilterMode != 0;
}

bool DirectCategory() {
    return g_NaviConfig.ListOption != 0 && s_Dn.owner == ROUTE_MENU_SCREEN;
}

// Keeps the current level with the view; 0 when the stack is full.
int32_t Push() {
    if (s_Dn.level < 0 || s_Dn.level >= DISTRICT_SEARCH_LEVELS) return 0;
    Level& e = s_Dn.stack[s_Dn.level];
    e.parent = s_Dn.parent;
    SaveSearchViewState(&e.view);
    // Written after the view is saved, so that the kept text is the one the rows were listed for
    // and not what the input field holds at this moment.
    DistrictNameSearchCopyText(s_Dn.levelText, e.view.text);
    e.categoryRows = s_Dn.categoryRows;
    e.resultRows = s_Dn.resultRows;
    ++s_Dn.level;
    return 1;
}

// The level below put back: parent and text; the view is the caller's to restore.
const Level* Pop(int32_t toLevel) {
    // A target that is not below the current level is refused and nothing changes. At level 0 a
    // caller's level - 1 gives -1, which ends here too, so callers need no check of their own.
    if (toLevel < 0 || toLevel >= s_Dn.level) return nullptr;
    s_Dn.level = toLevel;
    const Level& e = s_Dn.stack[toLevel];
    s_Dn.parent = e.parent;
    DistrictNameSearchCopyText(e.view.text, s_Dn.levelText);
    s_Dn.categoryRows = e.categoryRows;
    s_Dn.resultRows = e.resultRows;
    // The entry stays in the stack array, so the pointer holds good, but its contents last only
    // until the next Push at this level.
    return &e;
}

// Copies the counts to the globals that other code reads. It has to run after each change of the
// two counts, or the globals describe an older listing.
void PublishRows() {
    g_DistrictSearchCategoryRows = s_Dn.categoryRows;
    g_DistrictSearchRows = s_Dn.categoryRows + s_Dn.resultRows;
}

// Back one level with the listing of then.
void PopAndList(int32_t toLevel) {
    const Level* e = Pop(toLevel);
    if (e == nullptr) return;
    const SearchViewState view = e->view;
    InputFieldSetText(view.text);
    // The rows come before the view: the fill sets the list's row count, and the restored view
    // belongs to that full listing.
    FillDistrictSearchList(view.text);
    RestoreSearchViewState(&view);
}

int32_t DistrictNameSearchLeave(int32_t to) {
    LeaveDistrictNameSearchScreen();
    return SwitchScreen(DISTRICT_NAME_SEARCH_SCREEN, to);
}

int32_t DistrictNameSearchCommandAdapter(int32_t index) {
    return RunDistrictNameSearchCommand(index);
}

} // namespace

int32_t GetDistrictNameSearchCaller() {
    return s_Dn.owner;
}
int32_t GetDistrictSearchRowCount() {
    return s_Dn.categoryRows + s_Dn.resultRows;
}
int32_t GetDistrictSearchCategoryRows() {
    return s_Dn.categoryRows;
}

void LeaveDistrictNameSearchScreen() {
    LeaveListScreen(kPoiIndex);
}

// Rebuilds the rows for the current level and parent and returns their number. Levels 0 and 1 give
// item rows only. From level 2 a parent with an entry in the category map gives results only, and
// one without gives item rows followed by results. The caller must have set level and parent, and
// selects a row or restores a view afterwards, since the fill does neither.
int32_t FillDistrictSearchList(const char16_t* text) {
    ShowWaitCursor();
    DistrictNameSearchCopyText(text, s_Dn.levelText);
    int32_t k = 0, p = 0;
    const uint32_t district = uint32_t(GetSearchRegion());
    if (s_Dn.level <= 1) {
        SearchListItem* out = g_SearchItemList;
        // The special kind is put in by hand as row 0 of the top level, and only if its name
        // matches the text. The category names then start at slot 1, so that they do not overwrite
        // it.
        if (SpecialKindOn() && s_Dn.level == 0 &&
            KeywordMatch(g_NaviConfig.SpecialPoiKindName, text, 2) != 0) {
            SearchListItem& special = g_SearchItemList[0];
            special = SearchListItem{};
            special.code = uint32_t(g_NaviConfig.SpecialPoiKind);
            DistrictNameSearchCopyText(g_NaviConfig.SpecialPoiKindName, special.name);
            k = 1;
            out = g_SearchItemList + 1;
        }
        // The category table is smaller than the list, so the rows after the special one fit.
        int32_t n = 0;
        SearchCategoryNames(s_Dn.parent, text, 2, &n, out, 0);
        // A negative count is taken as no rows. With the special row in place and 12 names found,
        // k becomes 1 + 12 = 13.
        k = std::min(k + std::max(n, 0), SEARCH_ITEM_LIST_CAPACITY);
    } else if (const uint32_t mapped = LookupCategoryMap(uint32_t(s_Dn.parent)); mapped != 0) {
        const uint32_t kinds[2] = {uint32_t(s_Dn.parent), mapped};
        // The parent and its mapped kind are searched together. With filter mode 1 and the special
        // kind as the mapped one, the count of 1 leaves the second array element out, so only the
        // parent's own places are found.
        const int32_t kindCount =
            g_NaviConfig.CategoryFilterMode == 1 && int32_t(mapped) == g_NaviConfig.SpecialPoiKind
                ? 1
                : 2;
        p = std::max(KeywordSearch(text, 1, &district, kindCount, kinds), 0);
    } else {
        k = s_Dn.owner == CATEGORY_SEARCH_SCREEN ? SEARCH_ITEM_LIST_CAPACITY : s_Dn.categoryRows;
        k = std::clamp(k, 0, SEARCH_ITEM_LIST_CAPACITY);
        if (k > 0) {
            SearchDistrictNames(s_Dn.parent, text, 2, &k, g_SearchItemList);
            k = std::clamp(k, 0, SEARCH_ITEM_LIST_CAPACITY);
            OrderItemsByCategoryMap(uint32_t(s_Dn.parent), &k, g_SearchItemList);
        }
        const uint32_t kind = uint32_t(s_Dn.parent);
        p = std::max(KeywordSearch(text, 1, &district, 1, &kind), 0);
        // Results of the special kind go through a further filter by name. The clamp keeps the
        // count between 0 and the number found, as rows past that number were not filled by this
        // search.
        if (s_Dn.parent == g_NaviConfig.SpecialPoiKind) {
            int32_t kept = p;
            FilterByPluginPoiNames(GetSearchResult(-1), &kept, nullptr, nullptr);
            p = std::clamp(kept, 0, p);
        }
    }
    g_SearchItemCount = k;
    s_Dn.categoryRows = k;
    s_Dn.resultRows = p;
    PublishRows();
    ListSetCount(k + p);
    // Only levels from 2 on can have results. They are sorted before any row is painted, because a
    // result row is addressed by its position in the table.
    if (s_Dn.level >= 2) SortResultsByDistance(GetSearchOriginMode(), GetSearchResult(-1), p);
    // Records the total, so that the next draw can report an empty listing through
    // ShowNoResultOnce.
    NoteSearchRows(&s_Dn.noResult, k + p);
    HideWaitCursor();
    return k + p;
}

// Called by the input field after a change. With handwriting nothing is listed here: the text
// waits for the search control.
void DistrictNameSearchTextChanged() {
    if (IsHandwritingActive() != 0) return;
    const char16_t* text = InputFieldText();
    DisableIfLess(&g_ControlArray[DN_SEARCH].state, SearchTextLength(text), 2);
    // Empty text over a listing made without text needs no new search, so only the row count is
    // set again. Deleting the last character of a typed text does go on to the fill, since
    // levelText still holds the old text.
    if (SearchTextLength(text) == 0 && s_Dn.levelText[0] == 0) {
        ListSetCount(GetDistrictSearchRowCount());
        return;
    }
    FillDistrictSearchList(text);
    ListSelectAndShow(0);
}

void ArrangeDistrictNameSearchControls() {
    if (GetCurrentScreen() != DISTRICT_NAME_SEARCH_SCREEN &&
        g_PopupOwner != DISTRICT_NAME_SEARCH_SCREEN)
        return;
    ArrangeDistrictNameSearchControlsNow();
}

// Switches between the keyboard and the handwriting set, which exclude each other. DN_BACK and
// DN_MAP are in neither list and keep what the layout gave them. It does not check the current
// screen, which is why creation can call it directly.
void ArrangeDistrictNameSearchControlsNow() {
    const bool handwriting = IsHandwritingActive() != 0;
    for (int32_t i : {DN_KEYBOARD_PLATE, DN_REGION_KEYBOARD})
        g_ControlArray[i].enabled = handwriting ? 0 : 1;
    for (int32_t i : {DN_HANDWRITING_PLATE, DN_SEARCH, DN_BACK_HANDWRITING, DN_REGION_HANDWRITING})
        g_ControlArray[i].enabled = handwriting ? 1 : 0;
}

// Starts at level 0 for a plain visit, or directly at level 2 when the kind is already known: from
// the category search, or when ListOption is set. The parent is then ListOption for the route menu
// and the passed parameter otherwise.
void OpenDistrictNameSearchScreen(int32_t from, int32_t param) {
    s_Dn.owner = from;
    s_Dn.parameter = param;
    s_Dn.noResult = NoResultFlag{};
    s_Dn.skipped = 0;
    s_Dn.categoryRows = s_Dn.resultRows = 0;
    if (from != CATEGORY_SEARCH_SCREEN) SetSearchDistrictFromGps();
    CreateDistrictNameSearchScreen();
    s_Dn.levelText[0] = 0;
    const bool special = from == CATEGORY_SEARCH_SCREEN && param == g_NaviConfig.SpecialPoiKind;
    if ((g_NaviConfig.ListOption != 0 && from == ROUTE_MENU_SCREEN) || special) {
        SetSearchOriginFromSelection(g_MapFollowsVehicle);
        if (g_MainSettings != nullptr) {
            SearchListItem region{};
            int32_t city = -1;
            // A search region deeper than level 2 is widened to its ancestor at level 2: a region
            // at level 3 is replaced by the one it lies in. A region at level 2 or above stays, as
            // does one whose record or ancestor cannot be found.
            if (GetDistrictRecord(GetSearchRegion(), &region) == 0 && region.level > 2 &&
                FindDistrictAncestor(GetSearchRegion(), 2, &city) >= 0 && city > 0)
                g_MainSettings->SearchDistrict = uint32_t(city);
        }
        s_Dn.level = 2;
        s_Dn.parent = special ? param : g_NaviConfig.ListOption;
    } else if (from == CATEGORY_SEARCH_SCREEN || g_NaviConfig.ListOption != 0) {
        s_Dn.level = 2;
        s_Dn.parent = param;
    } else {
        s_Dn.level = 0;
        s_Dn.parent = -1;
    }
    // The levels above a direct entry lead back to the owner.
    for (int32_t i = 0; i < s_Dn.level; ++i)
        s_Dn.stack[i] = Level{};
    FillDistrictSearchList(nullptr);
    ListSelectAndShow(0);
    SetInputModeFlag(0);
}

// Builds controls, input field, list and search sources, both on opening and on each return. It
// leaves level, parent, counts and stack alone, so the caller decides which listing goes into the
// new frame.
void CreateDistrictNameSearchScreen() {
    s_Dn.focus = DN_BACK;
    DistrictNameSearchLayout();
    ResetPopupLayers(DISTRICT_NAME_SEARCH_SCREEN);
    RegisterControlGroup(&s_Dn.focus, FOCUS_SCREEN, &s_Dn.list);
    InputFieldInit(DISTRICT_SEARCH_TEXT_LIMIT, DistrictNameSearchTextChanged);
    ListSetup(DISTRICT_NAME_SEARCH_SCREEN, 0, PaintDistrictNameSearchRow,
              OnDistrictNameSearchRowChosen);
    SetInputFrameArrangeHook(DISTRICT_NAME_SEARCH_SCREEN, ArrangeDistrictNameSearchControls);
    InputFrameSetup(DISTRICT_NAME_SEARCH_SCREEN, 2, INPUT_FRAME_LIST_SHOWN);
    // Opened from its caller, the screen is not current yet: arranged all the same, else both
    // arrangements' controls stay on, the handwriting plate over the title row.
    ArrangeDistrictNameSearchControlsNow();
    OpenSearchSources(kPoiIndex, GetSearchRegion());
    EnableInputFrameControls(1);
}

void EnterDistrictNameSearchScreen(int32_t from) {
    DrawSearchPreviewMap();
    CreateDistrictNameSearchScreen();
    // Going to a point or to the region screen pushed the level, so coming back pops it. The
    // message box is shown without a push, and a pop here would lose a level.
    if (from != MESSAGE_BOX_SCREEN) Pop(s_Dn.level - 1);
    if (from == SEARCH_REGION_SCREEN) {
        // Another region: the level's listing again, without text.
        InputFieldSetText(nullptr);
        FillDistrictSearchList(nullptr);
        ListSelectAndShow(0);
    } else {
        // After a pop this is the entry just taken off. After the message box it is the entry at
        // the current level, the same one the draw function hands to ShowNoResultOnce.
        const SearchViewState view =
            s_Dn.stack[std::clamp(s_Dn.level, 0, DISTRICT_SEARCH_LEVELS - 1)].view;
        // No search is made in this branch. Only the counts and the view are put back, so the item
        // list and the result table must still hold this level's rows.
        g_SearchItemCount = s_Dn.categoryRows;
        PublishRows();
        RestoreSearchViewState(&view);
        if (from == MESSAGE_BOX_SCREEN && SearchTextLength(view.text) == 0) SetInputModeFlag(0);
    }
    RestoreInitialKeyMask();
}

void DrawDistrictNameSearchScreen() {
    const int16_t surface = GetDisplaySurface();
    const bool handwriting = IsHandwritingActive() != 0;
    DisableIfLess(&g_ControlArray[DN_SEARCH].state, SearchTextLength(InputFieldText()), 2);
    SkinPicture background{};
    GetSkinPicture(SKIN_DISTRICT_NAME_SEARCH_LOOKS, handwriting ? 1 : 0, &background);
    DrawBackground(background.picture, surface);
    // With the background only: a partial repaint leaves the controls painted and paints them
    // again only when they changed, so a title bar drawn then would cover back, map and plate.
    if (GetRedrawMode() == 1)
        DrawSkinPicture(SKIN_DISTRICT_NAME_SEARCH_LOOKS, DirectCategory() ? 3 : 2, surface);
    SetFocusControl(&s_Dn.list, s_Dn.focus == NO_FOCUS ? -1 : s_Dn.focus, surface);
    PaintControls(&s_Dn.list);
    SkinPicture place{};
    if (GetSkinPicture(SKIN_DISTRICT_NAME_SEARCH_TEXT, handwriting ? 1 : 0, &place) != 0 &&
        place.w > 0) {
        // At least 1, so that the division below cannot be by zero. The number of characters is
        // held between 1 and 60 to stay within the 64 of the buffer: a box 200 wide with a 20
        // pixel font gives 10, one 1300 wide gives 60 instead of 65.
        const int32_t pixels = std::max(FontSizeToPixels(g_SkinFontStyle), 1);
        const int32_t chars = std::clamp(place.w / pixels, 1, 60);
        char16_t path[64] = {};
        BuildDistrictText(path, chars, GetSearchRegion());
        DrawTextInBox(kAlignCentreX | kAlignCentreY, place.x, place.y, place.x + place.w - 1,
                      place.y + place.h - 1, path, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu,
                      g_SkinFontStyle, surface);
    }
    ShowNoResultOnce(&s_Dn.noResult,
                     &s_Dn.stack[std::min(s_Dn.level, DISTRICT_SEARCH_LEVELS - 1)].view);
}

void PaintDistrictNameSearchScreen() {
    DrawDistrictNameSearchScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintDistrictNameSearchRow(int32_t row, ControlRecord* rowControl) {
    if (rowControl == nullptr || row < 0) return;
    // With 3 item rows, row 5 is result 2. OnDistrictNameSearchRowChosen makes the same split, and
    // the two must agree or a tap opens another place than the one shown.
    if (row >= s_Dn.categoryRows) {
        DrawResultRow(row - s_Dn.categoryRows, rowControl);
        return;
    }
    const SearchListItem* item = SearchItemAt(row);
    if (item == nullptr) return;
    char16_t text[40] = {};
    // Item rows stand in brackets when results follow them, to tell the two apart. Up to 31
    // characters and two brackets make 33, and the zeroed buffer of 40 ends the text.
    if (s_Dn.level >= 2 && s_Dn.resultRows > 0) {
        text[0] = u'[';
        int32_t n = 1;
        for (int32_t i = 0; i < 31 && item->name[i] != 0; ++i)
            text[n++] = item->name[i];
        text[n] = u']';
    } else {
        for (int32_t i = 0; i < 31 && item->name[i] != 0; ++i)
            text[i] = item->name[i];
    }
    DrawControlText(rowControl, text, g_UiColors[UI_COLOR_TEXT], g_SkinFontStyle);
}

// Returns the screen to show next. A result row opens its point screen; an item row becomes the
// new parent and is listed here without text. A row outside the list, a missing item or a full
// stack keeps this screen.
int32_t OnDistrictNameSearchRowChosen(int32_t row) {
    if (row < 0 || row >= GetDistrictSearchRowCount()) return DISTRICT_NAME_SEARCH_SCREEN;
    const bool poiRow = s_Dn.level >= 2 && row >= s_Dn.categoryRows;
    // A drill-down keeps one entry free for the way to a POI and back; on a full stack it stays.
    if (!poiRow && s_Dn.level + 1 >= DISTRICT_SEARCH_LEVELS) return DISTRICT_NAME_SEARCH_SCREEN;
    // With handwriting the search command has already noted the query.
    if (GetInputMethod() != INPUT_METHOD_HANDWRITING)
        AddQueryHistory(kDistrictNameSearchHistorySlot);
    const SearchListItem* item = poiRow ? nullptr : SearchItemAt(row);
    if (!poiRow && item == nullptr) return DISTRICT_NAME_SEARCH_SCREEN;
    const SearchListItem chosen = item != nullptr ? *item : SearchListItem{};
    if (Push() == 0) return DISTRICT_NAME_SEARCH_SCREEN;
    if (poiRow) {
        const int32_t result = row - s_Dn.categoryRows;
        LeaveDistrictNameSearchScreen();
        SelectSearchResultPoint(GetSearchResult(result));
        return OpenPointScreenByCaller(DISTRICT_NAME_SEARCH_SCREEN, result);
    }
    bool special = false;
    // The level is read after Push, so 1 means that the row was chosen at level 0. Row 0 alone
    // proves nothing: when the typed text does not match the special kind, an ordinary category
    // stands there. Hence the comparison of the names, in which an empty configured name never
    // matches.
    if (SpecialKindOn() && s_Dn.level == 1 && row == 0) {
        const char16_t* name = g_NaviConfig.SpecialPoiKindName;
        special = name[0] != 0;
        for (int32_t i = 0; i < 31 && special && (name[i] != 0 || chosen.name[i] != 0); ++i)
            special = name[i] == chosen.name[i];
    }
    if (special) {
        // The special kind has no kinds of its own: straight to its POIs.
        s_Dn.level = 2;
        s_Dn.skipped = 1;
    }
    s_Dn.parent = int32_t(chosen.code);
    SetRedrawMode(1); // another listing under the frame: all of it drawn again
    ListSelect(0);
    InputFieldSetText(nullptr);
    FillDistrictSearchList(nullptr);
    ListSelectAndShow(0);
    return DISTRICT_NAME_SEARCH_SCREEN;
}

int32_t RunDistrictNameSearchCommand(int32_t index) {
    if (index < DN_BACK || index >= DISTRICT_NAME_SEARCH_CONTROLS)
        return DISTRICT_NAME_SEARCH_SCREEN;
    s_Dn.focus = uint16_t(index);
    const bool option = g_NaviConfig.ListOption != 0;
    switch (index) {
    // Back undoes one step at a time. If the list of a handwritten search covers the writing
    // panel, the panel is opened again first where the top of the visit is reached; otherwise a
    // kept level is put back, and with none left the owner's screen follows. A visit from the
    // category search starts at level 2, so there level 3 goes back to 2 and level 2 leaves.
    case DN_BACK:
    case DN_BACK_HANDWRITING: {
        if (s_Dn.level == 0) RequestScreenTransition(TRANSITION_CUBE);
        const bool handwritingList = IsHandwritingInputWithoutList() == 1;
        if (s_Dn.owner == CATEGORY_SEARCH_SCREEN) {
            if (handwritingList) {
                SetRedrawMode(1);
                SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
                SetInputModeFlag(0);
                return DISTRICT_NAME_SEARCH_SCREEN;
            }
            if (s_Dn.level > 2) {
                PopAndList(s_Dn.level - 1);
                return DISTRICT_NAME_SEARCH_SCREEN;
            }
            return DistrictNameSearchLeave(s_Dn.owner);
        }
        // With ListOption set, a visit from the route menu counts as being at its top whatever the
        // level, as it began directly in a kind.
        const bool atTop =
            option ? (s_Dn.level == 0 || s_Dn.owner == ROUTE_MENU_SCREEN) : s_Dn.level == 0;
        if (atTop && handwritingList) {
            SetRedrawMode(1);
            SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
            SetInputModeFlag(0);
            return DISTRICT_NAME_SEARCH_SCREEN;
        }
        const bool deeper =
            option ? (s_Dn.level > 0 && s_Dn.owner != ROUTE_MENU_SCREEN) : s_Dn.level > 0;
        // A direct entry has nothing kept below its level: back leaves.
        const bool kept = s_Dn.level > 0 && s_Dn.stack[s_Dn.level - 1].view.rowCount != 0;
        if (deeper && (kept || s_Dn.skipped != 0)) {
            // The special kind went from level 0 to 2 without filling entry 1, so the way back
            // goes to entry 0 in one step.
            if (s_Dn.skipped != 0 && SpecialKindOn()) {
                s_Dn.skipped = 0;
                PopAndList(0);
            } else {
                PopAndList(s_Dn.level - 1);
            }
            return DISTRICT_NAME_SEARCH_SCREEN;
        }
        return DistrictNameSearchLeave(s_Dn.owner);
    }
    case DN_MAP:
        LeaveDistrictNameSearchScreen();
        if (s_Dn.level == 0) return ListScreenToMap();
        return ReturnToMap();
    case DN_REGION_KEYBOARD:
    case DN_REGION_HANDWRITING:
        // Pushed before leaving, so that a full stack refuses the command while the screen is
        // still whole. The return pops this entry and lists the level again for the region then
        // set.
        if (Push() == 0) return DISTRICT_NAME_SEARCH_SCREEN;
        LeaveDistrictNameSearchScreen();
        OpenSearchRegionScreen(DISTRICT_NAME_SEARCH_SCREEN, 0);
        return SEARCH_REGION_SCREEN;
    // The counterpart of DistrictNameSearchTextChanged for handwriting: the text is noted in the
    // history and listed here, on demand, and then the list is brought up in place of the panel.
    case DN_SEARCH:
        AddQueryHistory(kDistrictNameSearchHistorySlot);
        SetInputModeFlag(1);
        FillDistrictSearchList(InputFieldText());
        ListSelectAndShow(0);
        ShowListForHandwriting();
        return DISTRICT_NAME_SEARCH_SCREEN;
    default:
        return DISTRICT_NAME_SEARCH_SCREEN;
    }
}

int32_t HandleDistrictNameSearchScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return DISTRICT_NAME_SEARCH_SCREEN;
    // Hands this screen's focus, controls, command and paint functions to the input handling
    // shared by the search screens. The pointers lead into s_Dn, so a change of focus made there
    // is seen by the next draw.
    const SearchScreenModel model{
        DISTRICT_NAME_SEARCH_SCREEN,   &s_Dn.focus, &s_Dn.list, DistrictNameSearchCommandAdapter,
        PaintDistrictNameSearchScreen, true};
    return SearchScreenInput(model, event);
}

DistrictNameSearchView GetDistrictNameSearchView() {
    DistrictNameSearchView v{};
    v.owner = s_Dn.owner;
    v.parameter = s_Dn.parameter;
    v.level = s_Dn.level;
    v.parent = s_Dn.parent;
    v.skipped = s_Dn.skipped;
    v.categoryRows = s_Dn.categoryRows;
    v.resultRows = s_Dn.resultRows;
    v.noResult = s_Dn.noResult.rows;
    v.noResultBoxes = s_Dn.noResult.boxes;
    return v;
}
