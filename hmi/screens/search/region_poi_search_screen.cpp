/*
 * Searches the POI index for the typed text and lists the hits by distance. Create lays out the
 * controls and connects the input field, the list and the input frame to the functions here. From
 * then on a changed text runs RegionPoiTextChanged, which fills the result rows, and the list
 * calls DrawResultRow to paint a row and OnRegionPoiRowChosen when one is picked. s_Poi keeps the
 * row count, the focus and a saved view; the view is stored before leaving for a point or the
 * region screen, and Enter either restores it or searches its text again.
 */
#include "hmi/screens/search/region_poi_search_screen.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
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
#include "hmi/screens/search/result_row.h"
#include "hmi/screens/search/search_item_list.h"
#include "hmi/screens/search/search_region_screen.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/search_drawing.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "hmi/text_highlight.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/index/poi_index.h"
#include "search/keyword_search.h"
#include "search/result_selection.h"
#include "search/result_table.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kRegionPoiSearchHistorySlot = 6;

// rows is the hit count of the last search and the bound a chosen row is checked against. view
// holds what is needed to come back to the screen, its text included. opens and searches are
// counters that only an Open resets.
struct RegionPoiState {
    int32_t owner = 0, parameter = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{REGION_POI_SEARCH_CONTROLS, g_ControlArray};
    int32_t rows = 0;
    SearchViewState view{};
    NoResultFlag noResult;
    int32_t opens = 0, searches = 0;
};
RegionPoiState s_Poi;

void RegionPoiSearchLayout() {
    ClearControlArray();
    // Each control owns four consecutive pictures of the skin element, so control 5 starts at
    // picture 20. A control the skin does not have is switched off.
    for (int32_t i = 0; i < REGION_POI_SEARCH_CONTROLS; ++i)
        if (!PlaceSkinControl(&g_ControlArray[i], SKIN_REGION_POI_SEARCH, i * 4)) {
            g_ControlArray[i].enabled = 0;
            g_ControlArray[i].state = 3;
        }
    for (int32_t plate : {RPS_TITLE, RPS_KEYBOARD_PLATE, RPS_HANDWRITING_PLATE})
        g_ControlArray[plate].state = 3;
    s_Poi.list = {REGION_POI_SEARCH_CONTROLS, g_ControlArray};
}

// The initials mask over the listed results, for the text the list was made with.
void RecomputeInitials(const char16_t* text) {
    // Reads the count from the list, so the list must be restored before this is called.
    const int32_t n = ListCount();
    if (SearchTextLength(text) >= 2 && n > 0)
        ComputeListInitialKeys(text, GetSearchResult(-1), nullptr, &n, nullptr);
}

int32_t RegionPoiSearchCommandAdapter(int32_t index) {
    return RunRegionPoiSearchCommand(index);
}

} // namespace

// The flag is set only after a successful open, so repeated calls cost nothing and a failed open
// is tried again the next time the screen is created. OpenPoiIndex reports success with 0, the
// reverse of this function's result.
int32_t EnsurePoiIndexOpen() {
    if (g_PoiIndexOpen == 1) return 1;
    if (g_MainSettings == nullptr) return 0;
    g_MainSettings->SearchRequest.regionDistrict = uint32_t(-1);
    if (OpenPoiIndex(&g_MainSettings->SearchRequest) != 0) return 0;
    ++s_Poi.opens;
    g_PoiIndexOpen = 1;
    return 1;
}

// Runs on each way off the screen: back, map, region choice and a chosen row. Where the view is
// saved, that happens before this call.
void LeaveRegionPoiSearchScreen() {
    LeaveListScreen(SOURCE_POI_INDEX);
}

// The input field calls this on a change of text; opening the screen, returning from the region
// choice and the search button call it directly. It does nothing while handwriting is active,
// which is why the search button sets the input mode flag before calling it.
void RegionPoiTextChanged() {
    if (IsHandwritingActive() != 0) return;
    ClearInitialKeyMask();
    const char16_t* text = InputFieldText();
    int32_t n = 0;
    if (SearchTextLength(text) >= 2) {
        ShowWaitCursor();
        const uint32_t everywhere = uint32_t(-1);
        // A negative result counts as no hits, so the list never gets a negative count.
        n = std::max(KeywordSearch(text, 1, &everywhere, 0, nullptr), 0);
        ++s_Poi.searches;
        ComputeListInitialKeys(text, GetSearchResult(-1), nullptr, &n, nullptr);
        SortResultsByDistance(GetSearchOriginMode(), GetSearchResult(-1), n);
        HideWaitCursor();
        NoteSearchRows(&s_Poi.noResult, n);
    } else {
        // -1 means that no search was run, as opposed to 0 for a search without hits; a text that
        // is still too short must not count as a failed search.
        NoteSearchRows(&s_Poi.noResult, -1);
    }
    // The local row count and the list's own count are set together and must agree, because a
    // chosen row is checked against the first.
    s_Poi.rows = n;
    ListSetCount(n);
    ListSelectAndShow(0);
}

// The input frame calls this as its arrange hook. g_ControlArray is shared between screens, so the
// function acts only while this screen is current or owns the open pop-up; otherwise it would
// switch another screen's controls.
void ArrangeRegionPoiSearchControls() {
    if (GetCurrentScreen() != REGION_POI_SEARCH_SCREEN && g_PopupOwner != REGION_POI_SEARCH_SCREEN)
        return;
    // Keyboard and handwriting each have their own plate and region button, and just one set is
    // enabled at a time. Handwriting adds a search button and a second back button; the title, the
    // usual back button and the map button are not touched.
    const bool handwriting = IsHandwritingActive() != 0;
    for (int32_t i : {RPS_KEYBOARD_PLATE, RPS_REGION_KEYBOARD})
        g_ControlArray[i].enabled = handwriting ? 0 : 1;
    for (int32_t i :
         {RPS_HANDWRITING_PLATE, RPS_SEARCH, RPS_REGION_HANDWRITING, RPS_BACK_HANDWRITING})
        g_ControlArray[i].enabled = handwriting ? 1 : 0;
}

// State, counters and list are cleared before the create call, which may already count an opening
// of the index. The text handler then runs once, so that the rows match the field from the start.
void OpenRegionPoiSearchScreen(int32_t from, int32_t param) {
    s_Poi.noResult = NoResultFlag{};
    s_Poi.opens = s_Poi.searches = 0;
    s_Poi.owner = from;
    s_Poi.parameter = param;
    s_Poi.view = SearchViewState{};
    ListReset();
    CreateRegionPoiSearchScreen();
    RegionPoiTextChanged();
    SetInputModeFlag(0);
}

// Shared by opening and re-entering, so it resets the focus to the back button but leaves the
// saved view alone. The controls are arranged after the input frame is set up, and must already be
// laid out by then.
void CreateRegionPoiSearchScreen() {
    s_Poi.focus = RPS_BACK;
    RegionPoiSearchLayout();
    ResetPopupLayers(REGION_POI_SEARCH_SCREEN);
    RegisterControlGroup(&s_Poi.focus, FOCUS_SCREEN, &s_Poi.list);
    InputFieldInit(REGION_POI_TEXT_LIMIT, RegionPoiTextChanged);
    ListSetup(REGION_POI_SEARCH_SCREEN, 0, DrawResultRow, OnRegionPoiRowChosen);
    SetInputFrameArrangeHook(REGION_POI_SEARCH_SCREEN, ArrangeRegionPoiSearchControls);
    InputFrameSetup(REGION_POI_SEARCH_SCREEN, 2, INPUT_FRAME_PANEL_OPEN);
    ArrangeRegionPoiSearchControls();
    EnsurePoiIndexOpen();
    EnableInputFrameControls(1);
}

// Coming from the region choice, the saved text is searched again because the old hits belong to
// the old region. Coming from elsewhere, the saved list is restored without a search and only the
// initials mask is worked out anew.
void EnterRegionPoiSearchScreen(int32_t from) {
    DrawSearchPreviewMap();
    CreateRegionPoiSearchScreen();
    if (from == SEARCH_REGION_SCREEN) {
        // The region changed: the kept text searched again.
        InputFieldSetText(s_Poi.view.text);
        // Emptied first because RegionPoiTextChanged returns without touching the list while
        // handwriting is active, which would leave the old region's rows standing.
        ListSetCount(0);
        RegionPoiTextChanged();
        return;
    }
    ClearInitialKeyMask();
    RestoreSearchViewState(&s_Poi.view);
    // Read after the restore, so that the bound for chosen rows matches the list on show.
    s_Poi.rows = ListCount();
    RecomputeInitials(s_Poi.view.text);
}

void DrawRegionPoiSearchScreen() {
    const int16_t surface = GetDisplaySurface();
    const bool handwriting = IsHandwritingActive() != 0;
    SkinPicture background{};
    GetSkinPicture(SKIN_REGION_POI_SEARCH_LOOKS, handwriting ? 1 : 0, &background);
    DrawBackground(background.picture, surface);
    // The button needs the same two characters as the search itself.
    DisableIfLess(&g_ControlArray[RPS_SEARCH].state, SearchTextLength(InputFieldText()), 2);
    SetFocusControl(&s_Poi.list, s_Poi.focus == NO_FOCUS ? -1 : s_Poi.focus, surface);
    PaintControls(&s_Poi.list);
    // The search region on its button.
    const ControlRecord& region =
        g_ControlArray[handwriting ? RPS_REGION_HANDWRITING : RPS_REGION_KEYBOARD];
    if (region.enabled != 0) {
        // The region text gets as many characters as fit the button less 10 pixels: edges 210
        // apart and a 20 pixel font give 10. The lower limit of 1 on the font size prevents a
        // division by zero, and the cap of 60 keeps the text inside path.
        const int32_t pixels = std::max(FontSizeToPixels(g_SkinFontStyle), 1);
        const int32_t chars = std::clamp((region.right - region.left - 10) / pixels, 1, 60);
        char16_t path[64] = {};
        BuildDistrictText(path, chars, GetSearchRegion());
        DrawTextInBox(kAlignCentreX | kAlignCentreY, region.left, region.top, region.right,
                      region.bottom, path, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, g_SkinFontStyle,
                      surface);
    }
    ShowNoResultOnce(&s_Poi.noResult, &s_Poi.view);
}

void PaintRegionPoiSearchScreen() {
    DrawRegionPoiSearchScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void DrawResultRow(int32_t result, ControlRecord* rowControl) {
    SearchResultRecord* r = GetSearchResult(result);
    if (r == nullptr || rowControl == nullptr) return;
    char16_t* slot = GetSearchResultText(result);
    // The result's text slot serves as a cache: the district name is looked up only while the slot
    // is empty, so repainting a filled row needs no new lookup.
    if (slot != nullptr && slot[0] == 0) GetResultDistrictName(r, slot);
    ResultRowContent row;
    row.element = SKIN_RESULT_ROW;
    row.nameFont = row.distanceFont = g_SkinFontStyle;
    row.result = r;
    row.secondLine = slot;
    row.selected = ListSelected() == result;
    GetResultDirectionIcon(GetSearchOriginMode(), r, nullptr, &row.icon);
    row.iconDy = g_NaviConfig.LayoutVariant == 1 ? -5 : 0;
    // row.distance points into this buffer, so it has to live until PaintResultRow returns.
    // Without a distance the pointer stays null and that part is not drawn.
    char16_t distance[32] = {};
    if (ResultDistanceText(GetSearchOriginMode(), r, distance, 32)) row.distance = distance;
    PaintResultRow(row, rowControl);
}

int32_t OnRegionPoiRowChosen(int32_t row) {
    if (row < 0 || row >= s_Poi.rows) return REGION_POI_SEARCH_SCREEN;
    // With the keyboard the search runs at each change, so the keyword enters the history only
    // when a hit is chosen. Handwriting has already stored it at the search button.
    if (GetInputMethod() != INPUT_METHOD_HANDWRITING) AddQueryHistory(kRegionPoiSearchHistorySlot);
    // Saved before leaving, so that a return from the point screen can bring back the same text
    // and list.
    SaveSearchViewState(&s_Poi.view);
    g_KeywordResultRows = s_Poi.rows;
    LeaveRegionPoiSearchScreen();
    SelectSearchResultPoint(GetSearchResult(row));
    return OpenPointScreenByCaller(REGION_POI_SEARCH_SCREEN, row);
}

int32_t RunRegionPoiSearchCommand(int32_t index) {
    // Only indexes 1 to 8 are commands; the title at 0 and anything outside the range leave the
    // screen and its focus as they are.
    if (index < RPS_BACK || index > RPS_BACK_HANDWRITING) return REGION_POI_SEARCH_SCREEN;
    s_Poi.focus = uint16_t(index);
    switch (index) {
    case RPS_BACK:
    case RPS_BACK_HANDWRITING:
        // In this case back stays on the screen: it reopens the input panel and sets the mode flag
        // to 0. Otherwise it leaves for the screen that opened this one.
        if (IsHandwritingInputWithoutList() > 0) {
            RequestScreenTransition(TRANSITION_CUBE);
            SetRedrawMode(1);
            SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
            SetInputModeFlag(0);
            return REGION_POI_SEARCH_SCREEN;
        }
        LeaveRegionPoiSearchScreen();
        return ListScreenBack(REGION_POI_SEARCH_SCREEN, s_Poi.owner);
    case RPS_MAP:
        LeaveRegionPoiSearchScreen();
        return ListScreenToMap();
    case RPS_SEARCH:
        // The order matters: the mode flag is set before the search, and the list is shown once
        // the search has set its rows.
        AddQueryHistory(kRegionPoiSearchHistorySlot);
        SetInputModeFlag(1);
        RegionPoiTextChanged();
        ShowListForHandwriting();
        return REGION_POI_SEARCH_SCREEN;
    case RPS_REGION_KEYBOARD:
    case RPS_REGION_HANDWRITING:
        // The text is searched again in the region chosen there.
        SaveSearchViewState(&s_Poi.view);
        LeaveRegionPoiSearchScreen();
        OpenSearchRegionScreen(REGION_POI_SEARCH_SCREEN, 0);
        return SEARCH_REGION_SCREEN;
    default:
        return REGION_POI_SEARCH_SCREEN;
    }
}

int32_t HandleRegionPoiSearchScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return REGION_POI_SEARCH_SCREEN;
    // The shared search input code gets pointers to this screen's focus and list, so it works on
    // them in place, and reaches the commands and the painter through the functions given here.
    const SearchScreenModel model{
        REGION_POI_SEARCH_SCREEN,   &s_Poi.focus, &s_Poi.list, RegionPoiSearchCommandAdapter,
        PaintRegionPoiSearchScreen, true};
    return SearchScreenInput(model, event);
}

RegionPoiSearchView GetRegionPoiSearchView() {
    RegionPoiSearchView v{};
    v.owner = s_Poi.owner;
    v.parameter = s_Poi.parameter;
    v.rows = s_Poi.rows;
    v.noResult = s_Poi.noResult.rows;
    v.indexOpens = s_Poi.opens;
    v.searches = s_Poi.searches;
    v.noResultBoxes = s_Poi.noResult.boxes;
    return v;
}
