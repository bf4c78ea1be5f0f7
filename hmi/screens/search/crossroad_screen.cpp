/*
 * Runs a two-stage list search in which one input field and one list serve both stages, and the
 * stage in s_Cross decides which search runs and how a row is written. Typed text goes from the
 * field's callback to CrossroadTextChanged, which searches, narrows the keys and gives the list
 * its row count; the list then calls back to paint rows and to report a choice. Choosing a first
 * road saves that stage's view, and the saved row later identifies the road for the second search
 * and for the row texts. Creation opens the crossing index, so it has to come before a search, and
 * leaving closes it again.
 */
#include "hmi/screens/search/crossroad_screen.h"

#include "core/mainsettings.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/place_descriptions.h"
#include "hmi/popups.h"
#include "hmi/query_history.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/search/list_screens.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/district_directory.h"
#include "search/index/poi_search.h"
#include "search/keyword_search.h"
#include "search/result_selection.h"

#include <algorithm>
#include <cstring>

namespace {

// Counts the terminating zero: CrossroadAppend stops at 95 characters, so an overlong
// "road(district)_crossing" row is cut instead of running past the buffer.
constexpr int32_t kRowChars = 96;

// Outlives the screen's controls: leaving does not reset it, so that EnterCrossroadSearchScreen
// can rebuild the lists from the saved texts and views.
struct CrossroadState {
    int32_t owner = 0, param = 0;
    uint16_t focus = CR_BACK;
    ControlList list{CROSSROAD_CONTROLS, g_ControlArray};
    int32_t stage = CROSSROAD_FIRST_ROAD;
    SearchViewState views[2]{}; // one per stage; stage 0's selected row is the chosen road
    char16_t firstRoadText[INPUT_FIELD_LIMIT + 1]{};
    char16_t textAtLeave[INPUT_FIELD_LIMIT + 1]{}; // the field's text when the region was asked
    int32_t rows = 0;
    NoResultFlag noResult;
};
CrossroadState s_Cross;

// The target must hold INPUT_FIELD_LIMIT + 1 characters, whatever the length of the source. A null
// source gives an empty text.
void CrossroadCopyText(char16_t* to, const char16_t* from) {
    int32_t i = 0;
    for (; from != nullptr && i < INPUT_FIELD_LIMIT && from[i] != 0; ++i)
        to[i] = from[i];
    // Fills the rest with zeros up to and including the last place, which both ends the text and
    // removes remains of a longer earlier one.
    for (; i <= INPUT_FIELD_LIMIT; ++i)
        to[i] = 0;
}

uint32_t CrossroadSearchDistrict() {
    return uint32_t(GetSearchRegion());
}

// A row index into the first-road results, not a road code. It means something only while those
// results are the ones the row was chosen from.
int32_t ChosenFirstRoad() {
    return int32_t(s_Cross.views[CROSSROAD_FIRST_ROAD].selectedRow);
}

// The initials the typed text may go on with, over the rows just listed.
void LimitKeysTo(const char16_t* text, int32_t stage, int32_t n) {
    // Without rows the key mask stays as the caller left it, which is why the callers clear it
    // first.
    if (n <= 0) return;
    const SearchResultRecord* rows =
        stage == CROSSROAD_CROSSING_ROAD ? GetSecondRoadResult(0) : GetFirstRoadResult(0);
    ComputeListInitialKeys(text, rows, nullptr, &n, nullptr);
}

// The input field's change callback. Callers that need a search in spite of the writing panel call
// CrossroadTextChanged directly.
void OnCrossroadFieldChanged() {
    // While the writing panel is open the user starts the search with Search.
    if (IsHandwritingActive() != 0) return;
    CrossroadTextChanged(InputFieldText());
}

int32_t CrossroadCommandAdapter(int32_t index) {
    return RunCrossroadCommand(index);
}

// Rebuilds the shared control array, so states set earlier are lost and the arrangement has to be
// applied again afterwards. Skin entries advance by four a control: CR_SEARCH, control 7, starts
// at entry 28.
void LayoutCrossroadScreen() {
    ClearControlArray();
    for (int32_t i = 0; i < CROSSROAD_CONTROLS; ++i)
        if (!PlaceSkinControl(&g_ControlArray[i], SKIN_CROSSROAD_SEARCH, i * 4))
            g_ControlArray[i].state = 3;
    // State 3 makes RunCrossroadCommand refuse a control, so the title and the two caption plates
    // cannot start a command even while enabled.
    for (int32_t plate : {CR_TITLE, CR_KEY_PANEL, CR_HW_PANEL})
        g_ControlArray[plate].state = 3;
    s_Cross.list = {CROSSROAD_CONTROLS, g_ControlArray};
}

// The district's name as the district file gives it; empty when it has none.
void DistrictName(uint32_t code, char16_t* out) {
    out[0] = 0;
    SearchListItem item{};
    if (int32_t(code) <= 0 || GetDistrictRecord(int32_t(code), &item) != 0) return;
    // Writes the terminator after each character, so the text is complete wherever the loop stops;
    // with 31 characters the zero lands at index 31.
    for (int32_t i = 0; i < 31 && item.name[i] != 0; ++i) {
        out[i] = item.name[i];
        out[i + 1] = 0;
    }
}

// The capacity is that of the whole buffer, including what it already holds. Text that does not
// fit is dropped and the result still ends in a zero.
void CrossroadAppend(char16_t* out, int32_t capacity, const char16_t* text) {
    int32_t n = 0;
    while (n < capacity - 1 && out[n] != 0)
        ++n;
    for (int32_t i = 0; text != nullptr && text[i] != 0 && n < capacity - 1; ++i)
        out[n++] = text[i];
    out[n] = 0;
}

// "name(district)" of a first road.
uint32_t RoadText(const SearchResultRecord* r, char16_t* out, int32_t capacity) {
    // Returns the road's district for the caller's script choice. A null record appends nothing
    // and gives district 0; a district without a name leaves empty brackets, as in "name()".
    if (r == nullptr) return 0;
    // The zeroed buffer supplies the terminator when the record's name fills its field completely,
    // so it must stay longer than that field.
    char16_t name[33] = {};
    std::memcpy(name, r->name, sizeof r->name);
    const uint32_t district = ReadResultFields(*r).district;
    char16_t districtName[33] = {};
    DistrictName(district, districtName);
    CrossroadAppend(out, capacity, name);
    CrossroadAppend(out, capacity, u"(");
    CrossroadAppend(out, capacity, districtName);
    CrossroadAppend(out, capacity, u")");
    return district;
}

} // namespace

// Closes what CreateCrossroadSearchScreen opened. It leaves s_Cross alone, which the return to
// this screen depends on.
void LeaveCrossroadSearchScreen() {
    LeaveListScreen(SOURCE_CROSSING_INDEX);
}

int32_t GetCrossroadRowCount() {
    return s_Cross.rows;
}

void CrossroadTextChanged(const char16_t* text) {
    // Done before the search because LimitKeysTo changes nothing when no row is found; otherwise
    // the keys of the previous text would stay limited.
    ClearInitialKeyMask();
    int32_t n = 0;
    const int32_t length = InputTextLength(text);
    if (s_Cross.stage == CROSSROAD_CROSSING_ROAD) {
        // The second stage searches at any text length, as the chosen road already bounds the
        // rows.
        n = SearchSecondRoad(ChosenFirstRoad(), text, KEYWORD_DETECT);
        LimitKeysTo(text, CROSSROAD_CROSSING_ROAD, n);
    } else {
        // Remembered even when too short to search, so that firstRoadText matches the last text
        // handled in this stage.
        CrossroadCopyText(s_Cross.firstRoadText, text);
        // One character leaves n at 0: the list is emptied without a search and without the wait
        // cursor.
        if (length >= 2) {
            const uint32_t district = CrossroadSearchDistrict();
            ShowWaitCursor();
            n = SearchFirstRoad(text, KEYWORD_DETECT, 1, &district);
            LimitKeysTo(text, CROSSROAD_FIRST_ROAD, n);
            HideWaitCursor();
        }
    }
    // A negative search result is listed as no rows, while NoteSearchRows below gets the count as
    // it came.
    s_Cross.rows = std::max(n, 0);
    // Texts under two characters leave the no-result note as it was, so clearing the field is not
    // taken for a failed search.
    if (length >= 2) NoteSearchRows(&s_Cross.noResult, n);
    ListSetCount(s_Cross.rows);
    ListSelectAndShow(0);
}

void FormatCrossroadRow(int32_t stage, int32_t row, char16_t* out, int32_t capacity) {
    if (out == nullptr || capacity <= 0) return;
    // Emptied first, so a row without a record comes out as an empty text and not as the buffer's
    // old content.
    out[0] = 0;
    uint32_t district = 0;
    if (stage == CROSSROAD_CROSSING_ROAD) {
        const SearchResultRecord* crossing = GetSecondRoadResult(row);
        if (crossing == nullptr) return;
        // In the second stage the district is the first road's; the crossing record's own is not
        // read. Road A in district B crossing C gives "A(B)_C".
        district = RoadText(GetFirstRoadResult(ChosenFirstRoad()), out, capacity);
        char16_t name[33] = {};
        std::memcpy(name, crossing->name, sizeof crossing->name);
        CrossroadAppend(out, capacity, u"_");
        CrossroadAppend(out, capacity, name);
    } else {
        district = RoadText(GetFirstRoadResult(row), out, capacity);
    }
    // Integer division keeps the leading digits: 852001 / 1000 is 852, so the whole text is
    // converted in place.
    if (district / 1000 == 852 || district / 1000 == 853) ToTraditionalChinese(out);
}

void PaintCrossroadRow(int32_t row, ControlRecord* rowControl) {
    if (rowControl == nullptr) return;
    char16_t text[kRowChars] = {};
    FormatCrossroadRow(s_Cross.stage, row, text, kRowChars);
    DrawControlText(rowControl, text, g_UiColors[UI_COLOR_TEXT], g_SkinFontStyle);
}

// Returns the screen to show next. A first road keeps this screen and moves to the second stage; a
// crossing closes the search and opens a point screen.
int32_t OnCrossroadRowChosen(int32_t row) {
    // With handwriting, CR_SEARCH has already added the text to the history.
    if (GetInputMethod() != INPUT_METHOD_HANDWRITING)
        AddQueryHistory(GetHistorySlot(CROSSROAD_SEARCH_SCREEN));
    // Must come before the selection is reset, the stage changes and the field is cleared:
    // ChosenFirstRoad and the way back both read this view.
    SaveSearchViewState(&s_Cross.views[s_Cross.stage]);
    ListSelect(0);
    if (s_Cross.stage == CROSSROAD_CROSSING_ROAD) {
        LeaveCrossroadSearchScreen();
        SelectSearchResultPoint(GetSecondRoadResult(row));
        return OpenPointScreenByCaller(CROSSROAD_SEARCH_SCREEN, row);
    }
    // Set before the field is cleared, since the change callback searches by stage.
    s_Cross.stage = CROSSROAD_CROSSING_ROAD;
    InputFieldApplyKey(FIELD_CLEAR << 16);
    // The callback returns early while handwriting is active, so the crossings are listed from
    // here.
    if (IsHandwritingActive() != 0) CrossroadTextChanged(InputFieldText());
    return CROSSROAD_SEARCH_SCREEN;
}

void ArrangeCrossroadControls() {
    // The control array is shared between screens, so the hook touches it only while this screen
    // is shown or owns the popup above it.
    if (GetCurrentScreen() != CROSSROAD_SEARCH_SCREEN && g_PopupOwner != CROSSROAD_SEARCH_SCREEN)
        return;
    const bool handwriting = IsHandwritingActive() != 0;
    for (int32_t i : {CR_KEY_PANEL, CR_KEY_REGION})
        g_ControlArray[i].enabled = handwriting ? 0 : 1;
    for (int32_t i : {CR_HW_REGION, CR_HW_PANEL, CR_SEARCH, CR_HW_BACK})
        g_ControlArray[i].enabled = handwriting ? 1 : 0;
}

// Starts afresh with empty views, so the chosen road is row 0 until one is picked. Creation
// precedes the search because it sets up the field and the list and opens the index.
void OpenCrossroadSearchScreen(int32_t from, int32_t param) {
    s_Cross.owner = from;
    s_Cross.param = param;
    std::memset(s_Cross.firstRoadText, 0, sizeof s_Cross.firstRoadText);
    std::memset(s_Cross.views, 0, sizeof s_Cross.views);
    s_Cross.noResult = NoResultFlag{};
    CreateCrossroadSearchScreen();
    s_Cross.stage = CROSSROAD_FIRST_ROAD;
    CrossroadTextChanged(InputFieldText());
    SetInputModeFlag(0);
    // Set after the opening search, which can write the same flag.
    s_Cross.noResult.rows = -1;
}

// Shared by opening and returning. It leaves the stage, texts and views untouched; both callers
// deal with those themselves.
void CreateCrossroadSearchScreen() {
    s_Cross.focus = CR_BACK;
    LayoutCrossroadScreen();
    ResetPopupLayers(CROSSROAD_SEARCH_SCREEN);
    RegisterControlGroup(&s_Cross.focus, FOCUS_SCREEN, &s_Cross.list);
    InputFieldInit(CROSSROAD_TEXT_LIMIT, OnCrossroadFieldChanged);
    ListSetup(CROSSROAD_SEARCH_SCREEN, 0, PaintCrossroadRow, OnCrossroadRowChosen);
    SetInputFrameArrangeHook(CROSSROAD_SEARCH_SCREEN, ArrangeCrossroadControls);
    InputFrameSetup(CROSSROAD_SEARCH_SCREEN, 2, INPUT_FRAME_PANEL_OPEN);
    ArrangeCrossroadControls();
    // Opened with the region valid now, so a return from the region screen searches the new one.
    OpenSearchSources(SOURCE_CROSSING_INDEX, GetSearchRegion());
    EnableInputFrameControls(0);
}

// Creation has reset the field and list, so each way back fills them again: a message box restores
// the current stage's view, the region screen repeats the first search, and other screens lead
// back to the crossings.
void EnterCrossroadSearchScreen(int32_t from) {
    CreateCrossroadSearchScreen();
    if (from == MESSAGE_BOX_SCREEN) {
        RestoreSearchViewState(&s_Cross.views[s_Cross.stage]);
        return;
    }
    s_Cross.stage = CROSSROAD_FIRST_ROAD;
    if (from == SEARCH_REGION_SCREEN) {
        // The region may have changed: the text is searched again there.
        InputFieldSetText(s_Cross.textAtLeave);
        CrossroadTextChanged(InputFieldText());
        return;
    }
    // Back from the point screen: the chosen road's crossings as they were listed.
    char16_t firstRoad[INPUT_FIELD_LIMIT + 1] = {};
    // CrossroadTextChanged copies its argument into firstRoadText, so it is given a copy and not
    // that buffer itself.
    CrossroadCopyText(firstRoad, s_Cross.firstRoadText);
    // Lists the first roads again while the stage is still the first, so that the saved row index
    // refers to a road in the result table before SearchSecondRoad uses it.
    CrossroadTextChanged(firstRoad);
    s_Cross.noResult.rows = -1;
    InputFieldSetText(s_Cross.views[CROSSROAD_FIRST_ROAD].text);
    s_Cross.stage = CROSSROAD_CROSSING_ROAD;
    const SearchViewState& crossings = s_Cross.views[CROSSROAD_CROSSING_ROAD];
    // The crossings again from the index the leave closed: the table may have been used since.
    s_Cross.rows = std::max(SearchSecondRoad(ChosenFirstRoad(), crossings.text, KEYWORD_DETECT), 0);
    RestoreSearchViewState(&crossings);
    // The first-road search above left its own key limits, which do not apply to the crossing
    // road's text.
    ClearInitialKeyMask();
    LimitKeysTo(crossings.text, CROSSROAD_CROSSING_ROAD, s_Cross.rows);
}

void DrawCrossroadSearchScreen() {
    const int16_t surface = GetDisplaySurface();
    // Two characters is also the least the first stage searches for.
    DisableIfLess(&g_ControlArray[CR_SEARCH].state, InputTextLength(InputFieldText()), 2);
    const bool handwriting = IsHandwritingActive() != 0;
    SkinPicture background{};
    GetSkinPicture(SKIN_CROSSROAD_LOOKS, handwriting ? 1 : 0, &background);
    DrawBackground(background.picture, surface);
    // Switching between keyboard and handwriting can disable the focused control; the focus then
    // falls back to Back, which both arrangements keep.
    if (s_Cross.focus != NO_FOCUS && g_ControlArray[s_Cross.focus].enabled == 0)
        s_Cross.focus = CR_BACK;
    SetFocusControl(&s_Cross.list, s_Cross.focus == NO_FOCUS ? -1 : s_Cross.focus, surface);
    PaintControls(&s_Cross.list);
    const ControlRecord& search = g_ControlArray[CR_SEARCH];
    if (search.enabled != 0)
        DrawTextInBox(kAlignCentreX | kAlignCentreY, search.left, search.top, search.right,
                      search.bottom, u"搜索",
                      g_UiColors[search.state == 3 ? UI_COLOR_TEXT_DISABLED : UI_COLOR_TEXT],
                      0xFFFFFFFFu, g_SkinFontStyle, surface);
    // The search region's path, as many characters as fit.
    SkinPicture place{};
    if (GetSkinPicture(SKIN_CROSSROAD_REGION_TEXT, handwriting ? 1 : 0, &place) && place.w > 0) {
        const int32_t pixels = std::max(FontSizeToPixels(g_SkinFontStyle), 1);
        // A 200 pixel place with a 16 pixel font takes 12 characters. The upper bound of 30 keeps
        // the text within its buffer of 40.
        const int32_t chars = std::clamp(place.w / pixels, 1, 30);
        char16_t text[40] = {};
        BuildDistrictText(text, chars, GetSearchRegion());
        DrawTextInBox(kAlignCentreX | kAlignCentreY, place.x, place.y, place.x + place.w - 1,
                      place.y + place.h - 1, text, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu,
                      g_SkinFontStyle, surface);
    }
    ShowNoResultOnce(&s_Cross.noResult, &s_Cross.views[s_Cross.stage]);
}

void PaintCrossroadSearchScreen() {
    DrawCrossroadSearchScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RunCrossroadCommand(int32_t index) {
    // Index 0 is the title, so it is refused together with negative values. The enabled test
    // rejects controls of the arrangement not in use.
    if (index <= 0 || index >= CROSSROAD_CONTROLS || g_ControlArray[index].enabled == 0 ||
        g_ControlArray[index].state == 3)
        return CROSSROAD_SEARCH_SCREEN;
    s_Cross.focus = uint16_t(index);
    switch (index) {
    case CR_BACK:
    case CR_HW_BACK:
        RequestScreenTransition(TRANSITION_CUBE);
        // Back has three steps: from the crossings to the first roads, from a handwriting result
        // to the writing panel, and otherwise out to the owner.
        if (s_Cross.stage == CROSSROAD_CROSSING_ROAD) {
            SetRedrawMode(1);
            s_Cross.stage = CROSSROAD_FIRST_ROAD;
            const SearchViewState& first = s_Cross.views[CROSSROAD_FIRST_ROAD];
            // No new search is made: the row count comes from the saved view, and the first-road
            // results are read again as they stand.
            s_Cross.rows = int32_t(first.rowCount);
            RestoreSearchViewState(&first);
            ClearInitialKeyMask();
            LimitKeysTo(first.text, CROSSROAD_FIRST_ROAD, s_Cross.rows);
            return CROSSROAD_SEARCH_SCREEN;
        }
        if (IsHandwritingInputWithoutList() <= 0) {
            LeaveCrossroadSearchScreen();
            return SwitchScreen(CROSSROAD_SEARCH_SCREEN, s_Cross.owner);
        }
        SetRedrawMode(1);
        SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
        SetInputModeFlag(0);
        return CROSSROAD_SEARCH_SCREEN;
    case CR_MAP:
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        LeaveCrossroadSearchScreen();
        return ReturnToMap();
    case CR_KEY_REGION:
    case CR_HW_REGION:
        // Taken before leaving; EnterCrossroadSearchScreen puts it back into the field and
        // searches with it.
        CrossroadCopyText(s_Cross.textAtLeave, InputFieldText());
        LeaveCrossroadSearchScreen();
        return OpenScreenFromList(SEARCH_REGION_SCREEN, CROSSROAD_SEARCH_SCREEN, 0);
    case CR_SEARCH:
        AddQueryHistory(GetHistorySlot(CROSSROAD_SEARCH_SCREEN));
        SetInputModeFlag(1);
        // Called directly and not through the field's callback, which ignores changes during
        // handwriting. The list is shown after its rows are set.
        CrossroadTextChanged(InputFieldText());
        ShowListForHandwriting();
        return CROSSROAD_SEARCH_SCREEN;
    default:
        return CROSSROAD_SEARCH_SCREEN;
    }
}

int32_t HandleCrossroadSearchScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return CROSSROAD_SEARCH_SCREEN;
    const SearchScreenModel model{
        CROSSROAD_SEARCH_SCREEN,    &s_Cross.focus, &s_Cross.list, CrossroadCommandAdapter,
        PaintCrossroadSearchScreen, false};
    return SearchScreenInput(model, event);
}

CrossroadView GetCrossroadView() {
    CrossroadView v{};
    v.owner = s_Cross.owner;
    v.stage = s_Cross.stage;
    v.rows = s_Cross.rows;
    v.noResultFlag = s_Cross.noResult.rows;
    v.noResultBoxes = s_Cross.noResult.boxes;
    v.firstRoad = ChosenFirstRoad();
    // The size is the view's, 21 characters, so the source array must not become shorter than
    // that.
    std::memcpy(v.firstRoadText, s_Cross.firstRoadText, sizeof v.firstRoadText);
    return v;
}
