/*
 * Searches POIs by name in the search district as the user types or writes, and runs the menu
 * (614) that leads to the other searches. A text change is first compared with the codes of the
 * hidden pages, then handed to StartNameSearch, which queues it for the worker or searches on the
 * spot, after a typing delay if one is set. Worker reports return as type 7 events and fill the
 * list; choosing a row opens a point screen. Commands that open another screen run
 * LeaveNameSearchScreen first, which stops the timers, cancels the search and saves the view for
 * EnterNameSearchScreen.
 */
#include "hmi/screens/search/name_search_screen.h"
#include "hmi/screens/search/result_row.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/messages.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/handwriting_panel.h"
#include "hmi/screens/menus/help/map_info.h"
#include "hmi/input_field.h"
#include "hmi/input_frame.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/map_view_control.h"
#include "hmi/message_box.h"
#include "hmi/place_descriptions.h"
#include "hmi/popups.h"
#include "hmi/query_history.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/search_drawing.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "hmi/text_highlight.h"
#include "platform/textenc.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/district_directory.h"
#include "search/keyword_search.h"
#include "search/result_selection.h"
#include "search/result_table.h"
#include "search/search_worker.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kPoiAndAssociation = 13; // the POI index and the association sub-table
constexpr int32_t kNameSearchDistrictFont = 5;
constexpr int32_t kDistrictRightMargin = 65;

// resultStatus drives the no-result box: -1 at rest, 0 after a direct search that found nothing,
// which the next draw turns into the box, and otherwise the row count. The request flags are
// raised when the text equals a hidden page's code. wakes, draws and boxes are plain counters for
// GetNameSearchView and start from 0 at each opening.
struct NameSearchState {
    int32_t caller = 0, parameter = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{NAME_SEARCH_CONTROLS, g_ControlArray};
    SearchViewState view{};
    int32_t resultStatus = -1;
    uint8_t indicatorFrame = 0, indicatorRunning = 0;
    int32_t requestEngineering = 0, requestMapInfo = 0, requestVersion = 0;
    int32_t wakes = 0, draws = 0, boxes = 0;
};
NameSearchState s_Search;
char16_t s_EngineeringCode[CONFIG_ACCESS_CODE_CHARS + 1];

// The menu shares g_ControlArray with the search screen, so the array holds the controls of
// whichever was laid out last, and each screen has to lay it out again when it is entered.
struct SearchMenuState {
    int32_t from = 0, param = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{SEARCH_MENU_CONTROLS, g_ControlArray};
};
SearchMenuState s_NameSearchMenu;

bool NameSearchSameText(const char16_t* a, const char16_t* b) {
    return a != nullptr && b != nullptr &&
           std::char_traits<char16_t>::length(a) == std::char_traits<char16_t>::length(b) &&
           std::char_traits<char16_t>::compare(a, b, std::char_traits<char16_t>::length(a)) == 0;
}

uint32_t NameSearchSearchDistrict() {
    return g_MainSettings != nullptr ? g_MainSettings->SearchDistrict : DEFAULT_SEARCH_DISTRICT;
}

void Wake() {
    ++s_Search.wakes;
    WakeSearchWorker();
}

void Redraw() {
    ++s_Search.draws;
    RedrawScreen();
}

// The shown rows sorted by distance when that is asked for, and the rows the point screens step
// through.
void SortShown(int32_t n) {
    SortResultsByDistance(GetSearchOriginMode(), GetSearchResult(-1), n);
    g_KeywordResultRows = std::max(n, 0);
}

// Starts the list again at row 0. OnSearchNotification does not use it, because results that
// arrive in parts must not move the user's place.
void ListResults(int32_t n) {
    ListSetCount(n);
    ListSelectAndShow(0);
    g_KeywordResultRows = std::max(n, 0);
}

void OnNameSearchTimer(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    if (GetCurrentScreen() != NAME_SEARCH_SCREEN) return;
    if (id == NAME_SEARCH_BUSY_TIMER) {
        StepSearchIndicator();
        PresentFrame(GetDisplaySurface(), 0);
        return;
    }
    if (id != NAME_SEARCH_DELAY_TIMER) return;
    // One shot: without the stop the timer would start the same search again at its next tick.
    StopScreenTimer(NAME_SEARCH_DELAY_TIMER);
    // The tens digit of SearchOptions picks the way: 10 gives 1 and wakes the worker, with the
    // list emptied until it reports; 103 gives 0 and the search runs here.
    if ((g_NaviConfig.SearchOptions / 10) % 10 != 0) {
        Wake();
        ListResults(0);
        return;
    }
    const int32_t n = RunNameSearchNow(InputFieldText());
    ListResults(n);
    SortShown(n);
    Redraw();
}

void LayoutNameSearchScreen() {
    ClearControlArray();
    for (int32_t i = 0; i < NAME_SEARCH_CONTROLS; ++i) {
        ControlRecord& c = g_ControlArray[i];
        // The back key gets no place from the skin: it is a command index that
        // RunNameSearchCommand treats like Back. A control the skin cannot place is switched off
        // in the same way.
        if (i == NS_BACK_KEY || !PlaceSkinControl(&c, SKIN_NAME_SEARCH, i * 4)) {
            c.enabled = 0;
            c.state = 3;
        }
    }
    for (int32_t plate : {NS_TITLE, NS_KEYBOARD_PLATE, NS_HANDWRITING_PLATE})
        g_ControlArray[plate].state = 3;
    // Not painted as a control; StepSearchIndicator draws its four bitmaps in turn.
    g_ControlArray[NS_BUSY].enabled = 0;
    s_Search.list = {NAME_SEARCH_CONTROLS, g_ControlArray};
}

void BindNameSearchScreen() {
    ResetPopupLayers(NAME_SEARCH_SCREEN);
    RegisterControlGroup(&s_Search.focus, FOCUS_SCREEN, &s_Search.list);
    InputFieldInit(NAME_SEARCH_TEXT_LIMIT, OnNameSearchTextChanged);
    ListSetup(NAME_SEARCH_SCREEN, 0, PaintNameSearchRow, OnNameSearchRowChosen);
    SetInputFrameArrangeHook(NAME_SEARCH_SCREEN, ArrangeNameSearchControls);
    // The input frame starts in the state kept in the view, so view.inputFrameState has to be set
    // before this runs.
    InputFrameSetup(NAME_SEARCH_SCREEN, 2, s_Search.view.inputFrameState);
    ArrangeNameSearchControls();
}

void NameSearchShowNoResult() {
    // The view is saved before the box becomes current, because EnterNameSearchScreen puts the
    // text and the list position back from it when the box closes.
    PaintPopupLayers();
    SaveSearchViewState(&s_Search.view);
    ++s_Search.boxes;
    SetCurrentScreen(ShowOkBox(g_MsgNoSearchResult));
    RedrawScreen();
}

// Key 1 ends the search; otherwise the value goes to FetchSearchResults, which answers with the
// rows there are now. Returns the id of the screen that is current afterwards.
int32_t OnSearchNotification(const InputEvent* e) {
    if (e->key == 1) {
        StopSearchIndicator();
        SetRedrawMode(1); // the indicator's last frame goes with the whole picture
        for (int32_t i = 0; i < ListCount(); ++i) {
            char16_t* text = GetSearchResultText(i);
            if (text != nullptr && text[0] == 0) GetResultDistrictName(GetSearchResult(i), text);
        }
        Redraw();
        return NAME_SEARCH_SCREEN;
    }
    const int32_t n = FetchSearchResults(e->value);
    if (n >= 1) {
        // The list grows while the user may be scrolling it, so the place is read before the count
        // changes and put back after.
        const int32_t first = ListFirstRow(), selected = ListSelected();
        s_Search.resultStatus = n;
        ListSetCount(n);
        ListSetFirstRow(first);
        ListSelect(std::max(selected, 0));
        SortShown(n);
        // The text slots go by row, and after the sort a row can hold another result, so the old
        // texts are cleared for the redraw. If the visible rows are unchanged, nothing is redrawn.
        if (VisibleResultsChanged() == 1) {
            ClearSearchResultTexts();
            Redraw();
        }
        return NAME_SEARCH_SCREEN;
    }
    if (e->value != -1) return NAME_SEARCH_SCREEN; // a cancelled search
    s_Search.resultStatus = -1;
    StopSearchIndicator();
    // No box appears for the beginning of a hidden page's code, or while the user is still writing
    // in the panel.
    const bool panelOpen = GetInputMethod() == INPUT_METHOD_HANDWRITING &&
                           GetInputFrameState() == INPUT_FRAME_PANEL_OPEN;
    if (IsOrdinaryKeyword(InputFieldText()) != 1 || panelOpen) return NAME_SEARCH_SCREEN;
    NameSearchShowNoResult();
    return MESSAGE_BOX_SCREEN;
}

void DrawDistrictName(int32_t index) {
    const ControlRecord& c = g_ControlArray[index];
    const int32_t width = c.right - c.left + 1 - kDistrictRightMargin;
    // The text is cut to what fits: a 265-pixel button leaves 265 - 65 = 200, and a 20-pixel font
    // makes that 10 characters. At least 1 pixel per character prevents a division by zero, and
    // the cap of 30 stays below the buffer's 40.
    const int32_t pixels = std::max(FontSizeToPixels(g_SkinFontStyle), 1);
    const int32_t chars = std::clamp(width / pixels, 1, 30);
    char16_t text[40] = {};
    BuildDistrictText(text, chars, GetSearchRegion());
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right - kDistrictRightMargin,
                  c.bottom, text, g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, g_SkinFontStyle,
                  GetDisplaySurface());
}

// A control's label where the skin's picture carries none.
void NameSearchDrawLabel(const ControlRecord& c, const char16_t* text) {
    if (c.enabled == 0) return;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right, c.bottom, text,
                  g_UiColors[c.state == 3 ? UI_COLOR_TEXT_DISABLED : UI_COLOR_TEXT], 0xFFFFFFFFu,
                  g_SkinFontStyle, GetDisplaySurface());
}

int32_t NameSearchOpenScreenById(int32_t id, int32_t from, int32_t param) {
    const ScreenRecord* r = FindScreenRecord(id);
    if (r != nullptr && r->Open != nullptr) r->Open(from, param);
    return id;
}

int32_t NameSearchCommandAdapter(int32_t index) {
    return RunNameSearchCommand(index);
}

} // namespace

// ---- the caller pair and the hidden-page requests ----

void GetNameSearchReturn(NameSearchReturn* out) {
    if (out != nullptr) *out = {s_Search.caller, s_Search.parameter};
}
void SetNameSearchReturn(const NameSearchReturn* in) {
    // The pair decides where Back goes and, through PointScreenForCaller, which point screen
    // opens; a null pointer leaves it as it is.
    if (in == nullptr) return;
    s_Search.caller = in->caller;
    s_Search.parameter = in->parameter;
}
int32_t GetNameSearchCaller() {
    return s_Search.caller;
}
void ClearNameSearchCaller() {
    s_Search.caller = 0;
}
int32_t GetEngineeringMenuRequest() {
    return s_Search.requestEngineering;
}
void SetEngineeringMenuRequest(int32_t flag) {
    s_Search.requestEngineering = flag;
}
int32_t GetMapInfoRequestA() {
    return s_Search.requestMapInfo;
}
void SetMapInfoRequestA(int32_t flag) {
    s_Search.requestMapInfo = flag;
}
int32_t GetMapInfoRequestB() {
    return s_Search.requestVersion;
}
void SetMapInfoRequestB(int32_t flag) {
    s_Search.requestVersion = flag;
}

const char16_t* EngineeringAccessCode() {
    char narrow[CONFIG_ACCESS_CODE_CHARS + 1] = {};
    // Copied at full length into a zeroed buffer one longer, so that a field filled to its last
    // character still ends in a zero.
    std::memcpy(narrow, g_NaviConfig.EngineeringAccessCode, CONFIG_ACCESS_CODE_CHARS);
    char16_t wide[2 * CONFIG_ACCESS_CODE_CHARS + 2] = {};
    GbkToUnicode(narrow, wide);
    std::memset(s_EngineeringCode, 0, sizeof s_EngineeringCode);
    if (wide[0] == 0)
        std::memcpy(s_EngineeringCode, DEFAULT_ENGINEERING_CODE, sizeof DEFAULT_ENGINEERING_CODE);
    else
        for (int32_t i = 0; i < CONFIG_ACCESS_CODE_CHARS && wide[i] != 0; ++i)
            s_EngineeringCode[i] = wide[i];
    return s_EngineeringCode;
}

// Returns 0 for a text that is, or may still become, a hidden page's code, so that no "nothing
// found" box interrupts the typing.
int32_t IsOrdinaryKeyword(const char16_t* text) {
    const int32_t n = InputTextLength(text);
    if (n == 0) return 1;
    // Any beginning of the configured engineering code (the default's five characters, or as
    // many as the configured one has).
    const char16_t* code = EngineeringAccessCode();
    const int32_t codeLength = InputTextLength(code);
    if (n <= codeLength && std::char_traits<char16_t>::compare(text, code, size_t(n)) == 0)
        return 0;
    if (n >= 7) return 1;
    const char16_t version = VERSION_PAGE_CODE[0], mapInfo = MAP_INFO_PAGE_CODE[0];
    // The map info letter counts when it stands alone; from two characters on it counts only if
    // the map info is loaded.
    const bool letter =
        text[0] == version || (text[0] == mapInfo && (IsMapInfoLoaded() != 0 || n == 1));
    if (!letter) return 1;
    // If the code letter were A, AAA would give 0 and AAB would give 1.
    for (int32_t i = 1; i < n; ++i)
        if (text[i] != text[0]) return 1;
    return 0;
}

void SetSearchDistrictFromGps() {
    const int32_t code = DescribeGpsPosition();
    // Without a GPS district, settings or an ancestor found, the district in force stays.
    if (code < 0 || g_MainSettings == nullptr) return;
    int32_t province = -1;
    if (FindDistrictAncestor(code, 2, &province) >= 0 && province > 0)
        g_MainSettings->SearchDistrict = uint32_t(province);
}

// ---- searching ----

void OnNameSearchTextChanged() {
    const char16_t* text = InputFieldText();
    // Each flag is cleared just before its own comparison, so typing on after a match takes that
    // request back. A text that matches is not searched.
    s_Search.requestMapInfo = 0;
    if (NameSearchSameText(text, MAP_INFO_PAGE_CODE) && IsMapInfoLoaded() != 0) {
        s_Search.requestMapInfo = 1;
        return;
    }
    s_Search.requestVersion = 0;
    if (NameSearchSameText(text, VERSION_PAGE_CODE)) {
        s_Search.requestVersion = 1;
        return;
    }
    s_Search.requestEngineering = 0;
    if (NameSearchSameText(text, EngineeringAccessCode())) {
        s_Search.requestEngineering = 1;
        return;
    }
    // While the writing panel is open the user starts the search with Search.
    if (IsHandwritingActive() != 0) return;
    StartNameSearch();
}

void StartNameSearch() {
    const char16_t* text = InputFieldText();
    ClearInitialKeyMask();
    StopScreenTimer(NAME_SEARCH_DELAY_TIMER);
    // Under two characters there is no search: a running one is cancelled and the list is emptied.
    if (InputTextLength(text) < 2) {
        StopSearchIndicator();
        CancelSearch();
        ListResults(0);
        return;
    }
    const uint32_t district = NameSearchSearchDistrict();
    const int32_t queued = QueueSearch(text, 1, &district, 0, nullptr);
    // 0 from QueueSearch means the request is queued for the worker; another answer is passed on
    // as -1 and LaunchNameSearch takes its second half. The count that comes back is 0 while rows
    // are still to come, which empties the list; a negative one leaves the list alone.
    const int32_t n = LaunchNameSearch(text, queued == 0 ? 0 : -1);
    if (n >= 0) ListResults(n);
}

// Returns 0 where the rows come later, through the worker or the delay timer, and the row count
// where the search ran at once.
int32_t LaunchNameSearch(const char16_t* text, int32_t q) {
    // Only letter input waits: with a delay of 300 ms, keys at 0 and 200 ms lead to one search at
    // 500 ms.
    const bool typingDelay =
        GetInputMethod() == INPUT_METHOD_LETTERS && g_NaviConfig.SearchDelayMs >= 1;
    if (q == 0) {
        StopSearchIndicator();
        s_Search.indicatorRunning = 1;
        StartScreenTimer(NAME_SEARCH_BUSY_TIMER, NAME_SEARCH_BUSY_MS, OnNameSearchTimer);
        if (!typingDelay)
            Wake();
        else // every further key restarts the delay
            StartScreenTimer(NAME_SEARCH_DELAY_TIMER, uint32_t(g_NaviConfig.SearchDelayMs),
                             OnNameSearchTimer);
        return 0;
    }
    const uint32_t district = NameSearchSearchDistrict();
    if (typingDelay) {
        KeywordSearchEx(text, 1, &district, 0, nullptr, 0);
        StartScreenTimer(NAME_SEARCH_DELAY_TIMER, uint32_t(g_NaviConfig.SearchDelayMs),
                         OnNameSearchTimer);
        return 0;
    }
    const int32_t n = RunNameSearchNow(text);
    SortShown(n);
    return n;
}

// Blocks until the search is done. Finding nothing sets the status to 0, and the next draw shows
// the box; for the beginning of a code it becomes -1 and no box comes.
int32_t RunNameSearchNow(const char16_t* text) {
    const uint32_t district = NameSearchSearchDistrict();
    ShowWaitCursor();
    const int32_t n = KeywordSearch(text, 1, &district, 0, nullptr);
    HideWaitCursor();
    if (n >= 1)
        s_Search.resultStatus = n;
    else
        s_Search.resultStatus = IsOrdinaryKeyword(text) == 1 ? 0 : -1;
    return n;
}

void StopSearchIndicator() {
    s_Search.indicatorFrame = 0;
    s_Search.indicatorRunning = 0;
    StopScreenTimer(NAME_SEARCH_BUSY_TIMER);
}

void StepSearchIndicator() {
    // The timer and the draw both step the indicator through pictures 0, 1, 2, 3 and back to 0, so
    // redraws quicken it. It rests while the writing panel is open.
    if (s_Search.indicatorRunning == 0 || IsHandwritingActive() != 0) return;
    const int32_t frame = s_Search.indicatorFrame <= 3 ? s_Search.indicatorFrame : 0;
    const ControlRecord& c = g_ControlArray[NS_BUSY];
    DrawBitmap(c.left, c.top, c.right - c.left + 1, c.bottom - c.top + 1, c.bitmap[frame], 0xFF00FF,
               GetDisplaySurface(), 1);
    s_Search.indicatorFrame = uint8_t((frame + 1) % 4);
}

// ---- the screen ----

void ArrangeNameSearchControls() {
    // The hook may also run while a pop-up lies over this screen. Under another screen
    // g_ControlArray holds that screen's controls, which must not be touched.
    if (GetCurrentScreen() != NAME_SEARCH_SCREEN && g_PopupOwner != NAME_SEARCH_SCREEN) return;
    const bool handwriting = IsHandwritingActive() != 0;
    for (int32_t i : {NS_KEYBOARD_PLATE, NS_MORE_KEYBOARD, NS_DISTRICT_KEYBOARD})
        g_ControlArray[i].enabled = handwriting ? 0 : 1;
    for (int32_t i :
         {NS_MORE_HANDWRITING, NS_DISTRICT_HANDWRITING, NS_HANDWRITING_PLATE, NS_SEARCH})
        g_ControlArray[i].enabled = handwriting ? 1 : 0;
}

void OpenNameSearchScreen(int32_t from, int32_t param) {
    SetSearchOriginFromSelection(g_MapFollowsVehicle);
    s_Search.view = {};
    // Done on opening but not in EnterNameSearchScreen, so a district the user picks afterwards is
    // kept on the way back.
    SetSearchDistrictFromGps();
    s_Search.caller = from;
    s_Search.parameter = param;
    s_Search.view.inputFrameState = INPUT_FRAME_PANEL_OPEN;
    s_Search.resultStatus = -1;
    s_Search.wakes = s_Search.draws = s_Search.boxes = 0;
    ClearInitialKeyMask();
    CreateNameSearchScreen();
    ListResults(0);
    SetInputModeFlag(0);
}

void CreateNameSearchScreen() {
    DrawSearchPreviewMap();
    s_Search.focus = NS_BACK;
    LayoutNameSearchScreen();
    BindNameSearchScreen();
    OpenSearchSources(kPoiAndAssociation, GetSearchRegion());
    EnableInputFrameControls(1);
}

void EnterNameSearchScreen(int32_t from) {
    // From 623 the sources and the preview map are left alone; only the controls, their bindings
    // and the kept view come back.
    if (from == 623) {
        LayoutNameSearchScreen();
        BindNameSearchScreen();
        RestoreSearchViewState(&s_Search.view);
        SetInputFrameState(s_Search.view.inputFrameState);
        EnableInputFrameControls(1);
        return;
    }
    CreateNameSearchScreen();
    // Back from a point screen the listing is shown as it was; from elsewhere the list starts
    // empty.
    if (from == 572 || from == 573 || from == 577)
        RestoreSearchViewState(&s_Search.view);
    else
        ListResults(0);
    if (ListCount() > 0)
        RestoreInitialKeyMask();
    else
        ClearInitialKeyMask();
    // Back from the no-result box. Both ways to it set resultStatus to -1 first, which this test
    // relies on. The list was emptied just above, so its place, the text and the frame state come
    // from the view saved before the box.
    if (from == MESSAGE_BOX_SCREEN && s_Search.resultStatus == -1) {
        const uint32_t kept[3] = {s_Search.view.firstRow, s_Search.view.selectedRow,
                                  s_Search.view.rowCount};
        ListSetKeepState(1);
        ListRestore(kept);
        InputFieldSetText(s_Search.view.text);
        SetInputFrameState(s_Search.view.inputFrameState);
    }
}

void LeaveNameSearchScreen() {
    StopSearchIndicator();
    // Left running, it would start a search once this screen is current again, since its callback
    // ignores ticks on other screens without stopping the timer.
    StopScreenTimer(NAME_SEARCH_DELAY_TIMER);
    CancelSearch();
    SaveSearchViewState(&s_Search.view);
    CloseSearchSources(kPoiAndAssociation);
    HideInputPanel(0);
}

void DrawNameSearchScreen() {
    const int16_t surface = GetDisplaySurface();
    DisableIfLess(&g_ControlArray[NS_SEARCH].state, InputTextLength(InputFieldText()), 2);
    const bool handwriting = IsHandwritingActive() != 0;
    SkinPicture background{};
    GetSkinPicture(SKIN_NAME_SEARCH_LOOKS, handwriting ? 1 : 0, &background);
    DrawBackground(background.picture, surface);
    SetFocusControl(&s_Search.list, s_Search.focus == NO_FOCUS ? -1 : s_Search.focus, surface);
    PaintControls(&s_Search.list);
    NameSearchDrawLabel(g_ControlArray[handwriting ? NS_MORE_HANDWRITING : NS_MORE_KEYBOARD],
                        u"更多方式");
    NameSearchDrawLabel(g_ControlArray[NS_SEARCH], u"搜索");
    DrawDistrictName(handwriting ? NS_DISTRICT_HANDWRITING : NS_DISTRICT_KEYBOARD);
    // Requests raised by the text are taken up at draw time: the map info and version requests
    // save the view, and the engineering request runs the whole leave.
    if (s_Search.requestMapInfo != 0 || s_Search.requestVersion != 0)
        SaveSearchViewState(&s_Search.view);
    if (s_Search.requestEngineering != 0) LeaveNameSearchScreen();
    StepSearchIndicator();
    MemoVisibleResults(ListFirstRow());
    if (s_Search.resultStatus == 0) {
        // Reset first: the box redraws from within this draw, and a status still at 0 would bring
        // up a second box.
        s_Search.resultStatus = -1;
        NameSearchShowNoResult();
    }
}

void PaintNameSearchScreen() {
    DrawNameSearchScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintNameSearchRow(int32_t row, ControlRecord* rowControl) {
    SearchResultRecord* r = GetSearchResult(row);
    if (r == nullptr || rowControl == nullptr) return;
    // Its district, filled on demand.
    char16_t* slot = GetSearchResultText(row);
    if (slot != nullptr && slot[0] == 0) GetResultDistrictName(r, slot);
    ResultRowContent content;
    content.element = SKIN_NAME_SEARCH_ROW;
    content.nameFont = g_SkinResultFontStyle;
    content.distanceFont = kNameSearchDistrictFont;
    content.result = r;
    content.secondLine = slot;
    content.selected = ListSelected() == row;
    GetResultDirectionIcon(GetSearchOriginMode(), r, nullptr, &content.icon);
    content.iconDy = g_NaviConfig.LayoutVariant != 0 ? -5 : 0;
    char16_t distance[32] = {};
    if (ResultDistanceText(GetSearchOriginMode(), r, distance, 32)) content.distance = distance;
    PaintResultRow(content, rowControl);
}

// The choice depends on who started the name search, not on the screen that lists the place; the
// search menu and OpenPointScreenByCaller rely on it too.
int32_t PointScreenForCaller(int32_t caller) {
    if (caller == 594 || caller == 605 || caller == 634) return 577;
    if (caller == 595) return 572;
    return 573;
}

int32_t OnNameSearchRowChosen(int32_t row) {
    if (GetInputMethod() != INPUT_METHOD_HANDWRITING) AddQueryHistory(0);
    for (int32_t i = 0; i < ListCount(); ++i) {
        char16_t* text = GetSearchResultText(i);
        if (text != nullptr && text[0] == 0) GetResultDistrictName(GetSearchResult(i), text);
    }
    // The chosen row is read after the leave, so cancelling the search and closing the sources
    // must keep the result table.
    LeaveNameSearchScreen();
    SelectSearchResultPoint(GetSearchResult(row));
    return NameSearchOpenScreenById(PointScreenForCaller(s_Search.caller), NAME_SEARCH_SCREEN, row);
}

int32_t RunNameSearchCommand(int32_t index) {
    if (index <= 0 || index > NS_BACK_KEY) return NAME_SEARCH_SCREEN;
    s_Search.focus = uint16_t(index);
    const bool fromMap = s_Search.caller == 568 || s_Search.caller == 571;
    switch (index) {
    case NS_BACK:
    case NS_BACK_KEY:
        if (fromMap) RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
        // After a handwritten search, Back first returns to the writing panel and clears the flag;
        // the next Back leaves the screen.
        if (IsHandwritingInputOpen() == 1) {
            SetRedrawMode(1);
            s_Search.view.inputFrameState = INPUT_FRAME_PANEL_OPEN;
            SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
            SetInputModeFlag(0);
            return NAME_SEARCH_SCREEN;
        }
        LeaveNameSearchScreen();
        return SwitchScreen(NAME_SEARCH_SCREEN, s_Search.caller);
    case NS_MAP:
        if (fromMap) RequestScreenTransition(TRANSITION_CROSS_FADE);
        LeaveNameSearchScreen();
        return ReturnToMap();
    case NS_MORE_KEYBOARD:
    case NS_MORE_HANDWRITING:
        LeaveNameSearchScreen();
        OpenSearchMenuScreen(NAME_SEARCH_SCREEN, 0);
        return SEARCH_MENU_SCREEN;
    case NS_DISTRICT_KEYBOARD:
    case NS_DISTRICT_HANDWRITING:
        LeaveNameSearchScreen();
        return NameSearchOpenScreenById(SEARCH_REGION_SCREEN, NAME_SEARCH_SCREEN, 0);
    case NS_SEARCH:
        AddQueryHistory(0);
        // The flag makes the next Back return to the writing panel. The search is started directly
        // because OnNameSearchTextChanged does not search while the panel is open.
        SetInputModeFlag(1);
        StartNameSearch();
        ShowListForHandwriting();
        return NAME_SEARCH_SCREEN;
    default:
        return NAME_SEARCH_SCREEN;
    }
}

int32_t HandleNameSearchScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return NAME_SEARCH_SCREEN;
    if (event->type == 7) return OnSearchNotification(event);
    const SearchScreenModel model{NAME_SEARCH_SCREEN,       &s_Search.focus,       &s_Search.list,
                                  NameSearchCommandAdapter, PaintNameSearchScreen, true};
    return SearchScreenInput(model, event);
}

NameSearchView GetNameSearchView() {
    NameSearchView v{};
    v.caller = s_Search.caller;
    v.parameter = s_Search.parameter;
    v.resultStatus = s_Search.resultStatus;
    v.indicatorRunning = s_Search.indicatorRunning;
    v.indicatorFrame = s_Search.indicatorFrame;
    v.focus = s_Search.focus == NO_FOCUS ? -1 : s_Search.focus;
    if (GetCurrentScreen() == NAME_SEARCH_SCREEN)
        for (int32_t i = 0; i < NAME_SEARCH_CONTROLS; ++i) {
            v.controlState[i] = g_ControlArray[i].state;
            v.controlEnabled[i] = g_ControlArray[i].enabled;
        }
    v.wakes = s_Search.wakes;
    v.draws = s_Search.draws;
    v.noResultBoxes = s_Search.boxes;
    return v;
}

// ---- the search menu (614) ----

void OpenSearchMenuScreen(int32_t from, int32_t param) {
    // Back from the menu goes to this screen. EnterSearchMenuScreen does not change it, so
    // returning to the menu from one of the searches keeps the way back.
    s_NameSearchMenu.from = from;
    s_NameSearchMenu.param = param;
    CreateSearchMenuScreen();
}

void CreateSearchMenuScreen() {
    s_NameSearchMenu.focus = SM_BACK;
    ClearControlArray();
    for (int32_t i = 0; i < SEARCH_MENU_CONTROLS; ++i)
        if (!PlaceSkinControl(&g_ControlArray[i], SKIN_SEARCH_MENU, i * 4))
            g_ControlArray[i].state = 3;
    g_ControlArray[SM_TITLE].state = 3;
    g_ControlArray[SM_UNUSED].state = 3;
    s_NameSearchMenu.list = {SEARCH_MENU_CONTROLS, g_ControlArray};
    ResetPopupLayers(SEARCH_MENU_SCREEN);
    RegisterControlGroup(&s_NameSearchMenu.focus, FOCUS_SCREEN, &s_NameSearchMenu.list);
    CloseSearchSources(-1);
}

void EnterSearchMenuScreen(int32_t) {
    CreateSearchMenuScreen();
}

void DrawSearchMenuScreen() {
    const int16_t surface = GetDisplaySurface();
    SkinPicture background{};
    GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &background);
    DrawBackground(background.picture, surface);
    SetFocusControl(&s_NameSearchMenu.list,
                    s_NameSearchMenu.focus == NO_FOCUS ? -1 : s_NameSearchMenu.focus, surface);
    PaintControls(&s_NameSearchMenu.list);
    static const char16_t* const kLabels[SEARCH_MENU_CONTROLS] = {
        u"更多查找方式", nullptr,       nullptr, u"地图选点", u"地址簿", u"交叉路口",
        u"分类查找",     u"历史目的地", u"",     u"区域浏览", u"区域POI"};
    for (int32_t i = 0; i < SEARCH_MENU_CONTROLS; ++i)
        if (kLabels[i] != nullptr && kLabels[i][0] != 0)
            NameSearchDrawLabel(g_ControlArray[i], kLabels[i]);
}

void PaintSearchMenuScreen() {
    DrawSearchMenuScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RunSearchMenuCommand(int32_t index) {
    // State 3 marks what cannot be chosen here: the title, the unused entry and any control the
    // skin does not place.
    if (index <= 0 || index >= SEARCH_MENU_CONTROLS || g_ControlArray[index].state == 3)
        return SEARCH_MENU_SCREEN;
    s_NameSearchMenu.focus = uint16_t(index);
    switch (index) {
    case SM_BACK:
        return SwitchScreen(SEARCH_MENU_SCREEN, s_NameSearchMenu.from);
    case SM_MAP:
        return ReturnToMap();
    case SM_POINT_ON_MAP:
        return NameSearchOpenScreenById(PointScreenForCaller(GetNameSearchCaller()),
                                        SEARCH_MENU_SCREEN, SM_POINT_ON_MAP);
    default:
        break;
    }
    // Goes by control index, in step with kLabels: index 4 opens 618 and index 6 opens 665.
    static const int32_t kTargets[SEARCH_MENU_CONTROLS] = {0,   0,   0, 0,   618, 619,
                                                           665, 617, 0, 620, 622};
    RequestScreenTransition(TRANSITION_CUBE);
    return NameSearchOpenScreenById(kTargets[index], SEARCH_MENU_SCREEN, 0);
}

int32_t HandleSearchMenuScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return SEARCH_MENU_SCREEN;
    const SearchScreenModel model{SEARCH_MENU_SCREEN,     &s_NameSearchMenu.focus,
                                  &s_NameSearchMenu.list, RunSearchMenuCommand,
                                  PaintSearchMenuScreen,  false};
    return SearchScreenInput(model, event);
}
