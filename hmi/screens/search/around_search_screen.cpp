/*
 * Runs a menu of place kinds and the list of results found near the chosen origin. The menu turns
 * a button into a kind code and stores it in s_Result before it opens the list, which searches at
 * once, then again when the typed text or the origin changes and, for a moving origin, on a timer.
 * All of these go through RunAroundSearch, which fills the shared g_SearchResults and its count,
 * empties the cached row texts and resets the list; the rows are painted from those arrays.
 * LeaveAroundSearch has to run before another screen takes over from the list: it saves the view
 * that re-entry restores and stops the timer.
 */
#include "hmi/handwriting_panel.h"
#include "hmi/screens/map/plugin_poi_draw.h"
#include "hmi/screens/search/around_search_screen.h"
#include "hmi/screens/search/result_row.h"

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
#include "hmi/map_view_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/query_history.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/point_map_items.h"
#include "hmi/screens/search/input_popups.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/search_drawing.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_map.h"
#include "hmi/text_highlight.h"
#include "locate/gps/fix_handler.h"
#include "mapdb/map_instance.h"
#include "params/saveparams.h"
#include "platform/textenc.h"
#include "render3d/transitions/screen_transitions.h"
#include "search/around_search.h"
#include "search/category_map.h"
#include "search/index/poi_search.h"
#include "search/keyword_search.h"
#include "search/nearby_search.h"
#include "search/poi_categories.h"
#include "search/result_selection.h"
#include "search/result_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// Each pair is a kind and the most rows it may add, searched in this order in group mode. Together
// they ask for 60 + 40 + 40 + 40 + 10 = 190 rows, and SearchGroup limits the sum to
// AROUND_RESULT_ROWS.
const AroundGroupShare kAroundGroupShares[AROUND_GROUP_KINDS] = {
    {2407, 60}, {1201, 40}, {1401, 40}, {1920, 40}, {1912, 10}};
// In button order: entry i belongs to control AS_FIXED_FIRST + i, for the label as well as for the
// command.
const uint32_t kAroundFixedKinds[5] = {1920, 1921, 1101, 1923, 1302};

namespace {

constexpr int32_t kNoSources = 8; // the around search reads the map data: no index to open
constexpr int32_t kPointScreen574 = 574;
constexpr int32_t kNearbyOptionsScreen = 587;
constexpr int32_t kSubCategoryScreen = 627;
constexpr int32_t kAroundSearchDistrictFont = 5;
constexpr int32_t kOriginRightMargin = 120;
constexpr int32_t kShortcutChars = 4;
// 10 km/h is about 5.4 knots; times 3,600 and rounded up that is 19,439.
constexpr int32_t kSlowSpeed = 19439; // 1/3,600 knot: below 10 km/h the heading says nothing

struct AroundMenuState {
    int32_t caller = 0, parameter = 0;
    uint16_t focus = NO_FOCUS;
    ControlList list{AROUND_SEARCH_CONTROLS, g_ControlArray};
    // Kind codes in button order; 0 marks an empty shortcut, which gets no label and opens
    // nothing.
    uint32_t shortcuts[4] = {};
    // The map centre when the menu was opened. Back returns to it, and the result screen searches
    // around it again on re-entry when the origin is the map centre.
    int32_t originX = 0, originY = 0;
};
AroundMenuState s_AroundSearchMenu;

struct AroundResultState {
    uint32_t kind = 0;
    int32_t groupMode = 0;
    int32_t caller = 0, parameter = 0;
    // The origin kind at the last opening or entry. Re-entry compares it with the current one to
    // see whether a new search is due, and the rows choose their direction icon by it.
    int32_t originSeen = 0;
    // Set by the search button, so that Back can return to the writing panel first instead of
    // leaving the screen.
    int32_t searchedByButton = 0;
    SearchViewState view{};
    uint16_t focus = NO_FOCUS;
    ControlList list{AROUND_RESULT_CONTROLS, g_ControlArray};
    // -1 when there is nothing to report, else the row count of the last search. A 0 makes the
    // next paint show the no-result box once.
    int32_t resultStatus = -1;
    int32_t searches = 0, boxes = 0;
    int32_t timerRunning = 0;
};
AroundResultState s_Result;
// Each row's district text, filled when the row is first painted (an empty slot: not yet).
char16_t s_RowTexts[AROUND_RESULT_ROWS][RESULT_TEXT_CHARS];

int32_t AroundSearchOpenScreenById(int32_t id, int32_t from, int32_t param) {
    const ScreenRecord* r = FindScreenRecord(id);
    if (r != nullptr && r->Open != nullptr) r->Open(from, param);
    return id;
}

int32_t CurrentOrigin(int32_t* x, int32_t* y) {
    return GetSearchOrigin(x, y);
}

// These origins can move while the list is shown, so their results go stale and need the refresh
// timer; the map centre and the destination do not.
bool MovingOrigin(int32_t origin) {
    return origin == SEARCH_ORIGIN_CAR || origin == SEARCH_ORIGIN_ALONG_ROUTE;
}

// A control's label where the skin's picture carries none.
void AroundSearchDrawLabel(const ControlRecord& c, const char16_t* text, int16_t font) {
    if (c.enabled == 0 || text == nullptr) return;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right, c.bottom, text,
                  GetTextColorByKind(c.state), 0xFFFFFFFFu, font, GetDisplaySurface());
}

void StartRefresh() {
    StartScreenTimer(AROUND_REFRESH_TIMER, AROUND_REFRESH_MS, OnAroundRefreshTimer);
    s_Result.timerRunning = 1;
}

void StopRefresh() {
    StopScreenTimer(AROUND_REFRESH_TIMER);
    s_Result.timerRunning = 0;
}

void AroundSearchShowNoResult() {
    // The view is saved before the box becomes the current screen, because EnterAroundResultScreen
    // restores it from there.
    PaintPopupLayers();
    SaveSearchViewState(&s_Result.view);
    ++s_Result.boxes;
    SetCurrentScreen(ShowOkBox(g_MsgNoSearchResult));
    RedrawScreen();
}

// The keyword as the map search reads it: upper-cased; an all-ASCII one narrow (its letter
// keys), any other as UTF-16. Null for an empty text.
const void* PrepareKeyword(const char16_t* text, char* narrow, char16_t* wide, int32_t* mode) {
    // The answer points into one of the caller's buffers, so they must live until the search is
    // done. `mode` tells how to read it: 0 no keyword, 1 narrow, 2 UTF-16.
    const int32_t n = InputTextLength(text);
    *mode = 0;
    if (n == 0) return nullptr;
    bool ascii = true;
    for (int32_t i = 0; i < n; ++i) {
        char16_t c = text[i];
        // Just the letters a to z change, so "ktv" becomes "KTV" and Chinese text passes through
        // untouched.
        if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
        wide[i] = c;
        // One character above 127 is enough to send the whole keyword as UTF-16.
        ascii = ascii && c <= 127;
    }
    wide[n] = 0;
    if (!ascii) {
        *mode = 2;
        return wide;
    }
    // Every character is at most 127 here, so narrowing loses nothing.
    for (int32_t i = 0; i < n; ++i)
        narrow[i] = char(wide[i]);
    narrow[n] = 0;
    *mode = 1;
    return narrow;
}

// The nearest remaining row swapped to the front, the first of equals kept.
void SortNearestFirst(SearchResultRecord* rows, int32_t n) {
    // Whole records change places, so values kept by row number have to be computed after the
    // sort, as RunAroundSearch does with the directions. Lists of 0 or 1 rows skip the loop.
    for (int32_t i = 0; i + 1 < n; ++i) {
        int32_t best = i;
        int32_t bestDistance = ReadResultFields(rows[i]).distance;
        for (int32_t j = i + 1; j < n; ++j) {
            const int32_t d = ReadResultFields(rows[j]).distance;
            // The strict comparison keeps the first of equal rows: for 500, 300, 300 the first
            // pass picks row 1, not row 2.
            if (d < bestDistance) {
                best = j;
                bestDistance = d;
            }
        }
        if (best != i) std::swap(rows[i], rows[best]);
    }
}

int32_t SearchGroup(int32_t x, int32_t y, const void* keyword, int32_t mode) {
    int32_t count = 0;
    for (const AroundGroupShare& share : kAroundGroupShares) {
        // `found` goes in as the room for this kind and comes back as its number of hits. The room
        // left in the table limits it, and the loop ends once the table is full.
        int32_t found = std::min(share.rows, AROUND_RESULT_ROWS - count);
        if (found <= 0) break;
        NearbyPoiSearch(x, y, AROUND_SEARCH_RADIUS, 1, &share.kind, keyword, mode, 1, &found,
                        g_SearchResults + count);
        // The clamp keeps the next write position inside the table. If the first kind finds 25 of
        // its 60 rows, the next one writes from row 25 on; its own share does not grow by the
        // unused 35.
        count += std::clamp(found, 0, AROUND_RESULT_ROWS - count);
    }
    // The hits stand kind after kind up to here, so a near one of the last kind could follow far
    // ones of the first.
    SortNearestFirst(g_SearchResults, count);
    return count;
}

// The kind with what stands for it: 1925 the category map's ids, 1923 itself and the map's ids,
// another kind itself and the map's kind for the special POI kind.
int32_t SearchKinds(uint32_t kind, int32_t x, int32_t y, const void* keyword, int32_t mode) {
    const int32_t mapIds = g_CategoryMapCount > 0 ? g_CategoryMapCount : 0;
    // Two slots more than the map has ids: the last branch needs one for the kind itself and one
    // for the mapped special kind, even with an empty map.
    auto* kinds = static_cast<uint32_t*>(MapAlloc(sizeof(uint32_t) * uint32_t(mapIds + 2)));
    if (kinds == nullptr) return 0;
    int32_t n = 0;
    if (kind == CATEGORY_BRAND_SERVICE) {
        n = ListCategoryMapIds(kinds, 0);
    } else if (kind == 1923) {
        kinds[0] = kind;
        // Slot 0 holds the kind itself and the map's ids go in behind it, hence the 1 passed and
        // the 1 added to the count.
        n = 1 + ListCategoryMapIds(kinds, 1);
    } else {
        kinds[n++] = kind;
        const int32_t special = g_NaviConfig.SpecialPoiKind;
        if (special != 0) {
            const uint32_t mapped = LookupCategoryMap(uint32_t(special));
            if (mapped != 0) kinds[n++] = mapped;
        }
    }
    int32_t found = 0;
    // An empty list, as for the brand service kind with an empty category map, skips the search
    // and answers 0 rows.
    if (n > 0) {
        found = AROUND_RESULT_ROWS;
        NearbyPoiSearch(x, y, AROUND_SEARCH_RADIUS, n, kinds, keyword, mode, 1, &found,
                        g_SearchResults);
        found = std::clamp(found, 0, AROUND_RESULT_ROWS);
    }
    // Reached with and without a search, so the list is freed on each path that allocated it.
    MapFree(kinds);
    return found;
}

void LayoutAroundResultScreen() {
    ClearControlArray();
    for (int32_t i = 0; i < AROUND_RESULT_CONTROLS; ++i) {
        ControlRecord& c = g_ControlArray[i];
        // Each control owns four pictures, so control i starts at 4i. AR_BACK_KEY takes none, and
        // it is turned off here like a control that the skin does not place.
        if (i == AR_BACK_KEY || !PlaceSkinControl(&c, SKIN_AROUND_RESULT, i * 4)) {
            c.enabled = 0;
            c.state = 3;
        }
    }
    // The plates are background pictures, so they get the same state 3 as the controls that cannot
    // be used.
    for (int32_t plate : {AR_TITLE, AR_KEYBOARD_PLATE, AR_HANDWRITING_PLATE})
        g_ControlArray[plate].state = 3;
    s_Result.list = {AROUND_RESULT_CONTROLS, g_ControlArray};
}

void OnAroundTextChanged() {
    // The search button needs at least two characters.
    DisableIfLess(&g_ControlArray[AR_SEARCH].state, InputTextLength(InputFieldText()), 2);
    // In handwriting mode a new character does not search; the driver starts that with the search
    // button.
    if (IsHandwritingActive() != 0) {
        SetRedrawMode(1);
        return;
    }
    RunAroundSearch(0);
    // An empty field without hits is not worth a message. This must follow RunAroundSearch, which
    // has just set the status to 0 and would make the next paint show the no-result box.
    if (g_SearchResultCount == 0 && InputTextLength(InputFieldText()) == 0)
        s_Result.resultStatus = -1;
}

void DrawOriginText(const ControlRecord& c) {
    const char16_t* text = AroundOriginText(CurrentOrigin(nullptr, nullptr));
    // The button's right end carries no text (a narrow skin keeps three quarters for it).
    const int32_t margin = std::min(kOriginRightMargin, (c.right - c.left + 1) / 4);
    // The margin is a quarter of the button's width up to 120: a button 400 wide gives up 100, one
    // of 480 or more gives up 120.
    DrawTextInBox(kAlignCentreX | kAlignCentreY, c.left, c.top, c.right - margin, c.bottom, text,
                  g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, 2, GetDisplaySurface());
}

int32_t AroundResultCommandAdapter(int32_t index) {
    return RunAroundResultCommand(index);
}

// Four characters of a kind's name, ".." after a longer one.
void ShortName(uint32_t code, char16_t* out) {
    char16_t name[CATEGORY_NAME_CHARS + 1] = {};
    GetCategoryKindName(code, name);
    // The count stops at CATEGORY_NAME_CHARS even when no terminator comes before it.
    int32_t n = 0;
    while (n < CATEGORY_NAME_CHARS && name[n] != 0)
        ++n;
    // `out` needs kShortcutChars + 3 = 7 characters: four of the name, two dots and the
    // terminator. A name of six is cut to four and gets the dots; one of exactly four is copied
    // whole.
    std::memcpy(out, name, sizeof(char16_t) * size_t(std::min(n, kShortcutChars)));
    out[std::min(n, kShortcutChars)] = 0;
    if (n > kShortcutChars) {
        out[kShortcutChars] = u'.';
        out[kShortcutChars + 1] = u'.';
        out[kShortcutChars + 2] = 0;
    }
}

} // namespace

// ---- shared ----

void OnAroundRefreshTimer(win::HWND, win::UINT, win::UINT_PTR id, win::DWORD) {
    // A tick can still come in after another screen has taken over, and a search then would
    // replace results behind that screen's back.
    if (id != AROUND_REFRESH_TIMER || GetCurrentScreen() != AROUND_RESULT_SCREEN) return;
    // A refresh resets the list, which would disturb someone who is writing.
    if (IsHandwritingActive() != 0) return;
    // GpsFixState 0 means a valid fix; without one there is no new position to search from.
    if (g_MainSettings == nullptr || g_MainSettings->GpsFixState != 0) return;
    // Passes 0, so that ticks do not count as uses of the kind. Each refresh also puts the
    // selection back to the first row.
    RunAroundSearch(0);
    RedrawScreen();
}

int32_t GetAroundSearchCaller() {
    return s_AroundSearchMenu.caller;
}

int32_t GetAroundSearchCallerKind() {
    if (s_AroundSearchMenu.caller == 568 || s_AroundSearchMenu.caller == 569) return 1;
    if (s_AroundSearchMenu.caller == AROUND_NEARBY_MENU) return AROUND_NEARBY_MENU;
    return 0;
}

void SetAroundSearchKind(uint32_t kind) {
    s_Result.kind = kind;
    // Toilets are searched through the group shares rather than as a single kind.
    s_Result.groupMode = kind == CATEGORY_TOILETS ? 1 : 0;
}
uint32_t GetAroundSearchKind() {
    return s_Result.kind;
}

// An unknown origin gives an empty text rather than null, so callers can draw the answer without a
// test.
const char16_t* AroundOriginText(int32_t originKind) {
    switch (originKind) {
    case SEARCH_ORIGIN_MAP_CENTRE:
        return u"在浏览标附近搜索";
    case SEARCH_ORIGIN_CAR:
        return u"在车标附近搜索";
    case SEARCH_ORIGIN_DESTINATION:
        return u"在目的地附近搜索";
    case SEARCH_ORIGIN_ALONG_ROUTE:
        return u"沿导航路径搜索";
    default:
        return u"";
    }
}

void FormatAroundDistance(int32_t metres, char16_t* out, int32_t chars) {
    if (out == nullptr || chars <= 0) return;
    char narrow[32] = {};
    // Exactly 1000 is still shown in metres, "1000M"; 1001 becomes "1.0KM" and 12345 "12.3KM". The
    // decimal is cut, not rounded.
    if (metres <= 1000)
        std::snprintf(narrow, sizeof narrow, "%dM", metres);
    else
        std::snprintf(narrow, sizeof narrow, "%d.%dKM", metres / 1000, (metres % 1000) / 100);
    int32_t i = 0;
    // Text longer than the buffer is cut to chars - 1 so that the terminator fits.
    for (; narrow[i] != 0 && i < chars - 1; ++i)
        out[i] = char16_t(narrow[i]);
    out[i] = 0;
}

void PaintRadiusRow(int32_t i, const int16_t rectangle[4]) {
    static const char16_t* const kLabels[6] = {u"500m", u"1km", u"2km", u"5km", u"10km", u"20km"};
    // The rectangle holds left, top, right and bottom, in the order DrawTextInBox takes them.
    if (i < 0 || i >= 6 || rectangle == nullptr) return;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rectangle[0], rectangle[1], rectangle[2],
                  rectangle[3], kLabels[i], g_UiColors[UI_COLOR_TEXT], 0xFFFFFFFFu, 2,
                  GetDisplaySurface());
}

int32_t GetAroundResultRow(int32_t index, int32_t* x, int32_t* y, char16_t* name20) {
    // The smaller of count and table size is the limit, so an index from outside cannot read past
    // the table.
    if (index < 0 || index >= std::min(g_SearchResultCount, AROUND_RESULT_ROWS)) return 0;
    const SearchResultRecord& r = g_SearchResults[index];
    const PoiResultFields f = ReadResultFields(r);
    if (x != nullptr) *x = f.x;
    if (y != nullptr) *y = f.y;
    // The buffer must hold 20 characters: up to 19 of the name and the terminator. Each output may
    // be null when the caller does not need it.
    if (name20 != nullptr) {
        int32_t i = 0;
        for (; i < 19 && r.name[i] != 0; ++i)
            name20[i] = r.name[i];
        name20[i] = 0;
    }
    return 1;
}

// ---- the menu (624) ----

void OpenAroundSearchScreen(int32_t from, int32_t param) {
    s_AroundSearchMenu.caller = from;
    s_AroundSearchMenu.parameter = param;
    // Has to come before CreateAroundSearchScreen, which clears and refills the control array and
    // so must have the last word on it.
    if (from != AROUND_NEARBY_MENU) OpenNearbyMenuScreen(from, param);
    s_AroundSearchMenu.originX = g_MainSettings != nullptr ? g_MainSettings->MapCentreX : 0;
    s_AroundSearchMenu.originY = g_MainSettings != nullptr ? g_MainSettings->MapCentreY : 0;
    CreateAroundSearchScreen();
}

void CreateAroundSearchScreen() {
    s_AroundSearchMenu.focus = AS_BACK;
    ClearControlArray();
    for (int32_t i = 0; i < AROUND_SEARCH_CONTROLS; ++i)
        if (!PlaceSkinControl(&g_ControlArray[i], SKIN_AROUND_SEARCH, i * 4)) {
            // A control that the skin does not place is turned off, so a skin may leave out
            // buttons without further code.
            g_ControlArray[i].enabled = 0;
            g_ControlArray[i].state = 3;
        }
    s_AroundSearchMenu.list = {AROUND_SEARCH_CONTROLS, g_ControlArray};
    ResetPopupLayers(AROUND_SEARCH_SCREEN);
    RegisterControlGroup(&s_AroundSearchMenu.focus, FOCUS_SCREEN, &s_AroundSearchMenu.list);
    int32_t top[4] = {};
    // Read on each entry and not just on opening, so that a search made in between can change the
    // shortcuts.
    GetTopUsedCategories(top);
    for (int32_t i = 0; i < 4; ++i)
        s_AroundSearchMenu.shortcuts[i] = GetCategoryKindCode(top[i]);
}

void EnterAroundSearchScreen(int32_t) {
    CreateAroundSearchScreen();
}

void DrawAroundSearchScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawSkinPicture(SKIN_SCREEN_BACKGROUND, 0, surface);
    SetFocusControl(&s_AroundSearchMenu.list,
                    s_AroundSearchMenu.focus == NO_FOCUS ? -1 : s_AroundSearchMenu.focus, surface);
    DrawSkinPicture(SKIN_TITLE_BAR, 0, surface);
    DrawBottomBar(surface);
    PaintControls(&s_AroundSearchMenu.list);
    SkinPicture box{};
    // A skin without this box simply does not show the origin text.
    if (GetSkinPicture(SKIN_AROUND_SEARCH_PLACES, 0, &box) != 0)
        DrawTextInBox(kAlignCentreX | kAlignCentreY, box.x, box.y, box.x + box.w - 1,
                      box.y + box.h - 1, AroundOriginText(CurrentOrigin(nullptr, nullptr)),
                      g_UiColors[UI_COLOR_TITLE_TEXT], 0xFFFFFFFFu, 2, surface);
    const int16_t font = g_NaviConfig.LayoutVariant == 1 ? 2 : 1;
    for (int32_t i = 0; i < 5; ++i) {
        char16_t name[CATEGORY_NAME_CHARS + 1] = {};
        GetCategoryKindName(kAroundFixedKinds[i], name);
        AroundSearchDrawLabel(g_ControlArray[AS_FIXED_FIRST + i], name, font);
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (s_AroundSearchMenu.shortcuts[i] == 0) continue;
        char16_t name[kShortcutChars + 3] = {};
        ShortName(s_AroundSearchMenu.shortcuts[i], name);
        AroundSearchDrawLabel(g_ControlArray[AS_SHORTCUT_FIRST + i], name, font);
    }
    AroundSearchDrawLabel(g_ControlArray[AS_CATEGORIES], u"更多分类", font);
    AroundSearchDrawLabel(g_ControlArray[AS_ORIGIN_OPTIONS], u"搜索设置", font);
}

void PaintAroundSearchScreen() {
    DrawAroundSearchScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RunAroundSearchCommand(int32_t index) {
    if (index < 0 || index >= AROUND_SEARCH_CONTROLS) return AROUND_SEARCH_SCREEN;
    // A pressed control also takes the focus, so key input goes on from there.
    s_AroundSearchMenu.focus = uint16_t(index);
    if (index == AS_BACK) {
        RequestScreenTransition(TRANSITION_SLIDE_OUT_LEFT);
        if (g_MainSettings != nullptr) {
            // Back puts the map where it was when the menu opened; the map button below leaves the
            // centre alone.
            g_MainSettings->MapCentreX = s_AroundSearchMenu.originX;
            g_MainSettings->MapCentreY = s_AroundSearchMenu.originY;
        }
        return SwitchScreen(AROUND_SEARCH_SCREEN, s_AroundSearchMenu.caller);
    }
    if (index == AS_MAP) {
        RequestScreenTransition(TRANSITION_CROSS_FADE);
        return ReturnToMap();
    }
    if (index == AS_ORIGIN_OPTIONS)
        return AroundSearchOpenScreenById(kNearbyOptionsScreen, AROUND_SEARCH_SCREEN, 0);
    RequestScreenTransition(TRANSITION_CUBE);
    if (index == AS_CATEGORIES)
        return AroundSearchOpenScreenById(kSubCategoryScreen, AROUND_SEARCH_SCREEN, 0);
    uint32_t kind = 0;
    // Relies on the order of the controls: the fixed kinds come before the shortcuts, and the
    // controls tested above must stay outside both ranges. AS_SHORTCUT_FIRST + 2 reads
    // shortcuts[2].
    if (index < AS_SHORTCUT_FIRST)
        kind = kAroundFixedKinds[index - AS_FIXED_FIRST];
    else
        kind = s_AroundSearchMenu.shortcuts[index - AS_SHORTCUT_FIRST];
    if (kind == 0) return AROUND_SEARCH_SCREEN;
    // Set before the list opens, because OpenAroundResultScreen derives the group mode from it and
    // searches right away.
    s_Result.kind = kind;
    OpenAroundResultScreen(AROUND_SEARCH_SCREEN, 0);
    return AROUND_RESULT_SCREEN;
}

int32_t HandleAroundSearchScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr) return AROUND_SEARCH_SCREEN;
    const SearchScreenModel model{AROUND_SEARCH_SCREEN,     &s_AroundSearchMenu.focus,
                                  &s_AroundSearchMenu.list, RunAroundSearchCommand,
                                  PaintAroundSearchScreen,  false};
    return SearchScreenInput(model, event);
}

// ---- the result list (626) ----

void ArrangeAroundResultControls() {
    // The input frame calls this as a hook too, so it must not touch the control array while
    // another screen owns it; a popup that belongs to this screen still counts.
    if (GetCurrentScreen() != AROUND_RESULT_SCREEN && g_PopupOwner != AROUND_RESULT_SCREEN) return;
    const bool handwriting = IsHandwritingActive() != 0;
    // The two sets exclude each other, so one of the two origin buttons is enabled at a time. The
    // search button belongs to handwriting, since the keyboard searches on each change of the
    // text.
    for (int32_t i : {AR_KEYBOARD_PLATE, AR_ORIGIN_KEYBOARD})
        g_ControlArray[i].enabled = handwriting ? 0 : 1;
    for (int32_t i : {AR_SEARCH, AR_ORIGIN_HANDWRITING, AR_HANDWRITING_PLATE})
        g_ControlArray[i].enabled = handwriting ? 1 : 0;
}

void OpenAroundResultScreen(int32_t from, int32_t param) {
    s_Result.resultStatus = -1;
    s_Result.caller = from;
    s_Result.parameter = param;
    // Derived again here because the menu writes the kind directly, without SetAroundSearchKind.
    s_Result.groupMode = s_Result.kind == CATEGORY_TOILETS ? 1 : 0;
    s_Result.searches = s_Result.boxes = 0;
    // Empties the saved view, so a new opening does not bring back the text or list position of an
    // earlier search.
    s_Result.view = {};
    // Lets the point map read the result rows through GetAroundResultRow.
    g_PointMapLinks.GetAroundSearchResult = GetAroundResultRow;
    ListReset();
    CreateAroundResultScreen();
    // The one search that counts as a use of the kind; typing, refreshes, the search button and
    // re-entry pass 0.
    RunAroundSearch(1);
    SetInputModeFlag(0);
    s_Result.searchedByButton = 0;
    const int32_t origin = CurrentOrigin(nullptr, nullptr);
    if (MovingOrigin(origin)) StartRefresh();
    s_Result.originSeen = origin;
    SaveParams(512); // the kinds' use counts live in the main record
}

void CreateAroundResultScreen() {
    DrawSearchPreviewMap();
    s_Result.focus = AR_BACK;
    LayoutAroundResultScreen();
    ResetPopupLayers(AROUND_RESULT_SCREEN);
    RegisterControlGroup(&s_Result.focus, FOCUS_SCREEN, &s_Result.list);
    InputFieldInit(AROUND_TEXT_LIMIT, OnAroundTextChanged);
    ListSetup(AROUND_RESULT_SCREEN, 0, PaintAroundResultRow, OnAroundRowChosen);
    // The hook is in place before InputFrameSetup sets up the frame that it belongs to.
    SetInputFrameArrangeHook(AROUND_RESULT_SCREEN, ArrangeAroundResultControls);
    InputFrameSetup(AROUND_RESULT_SCREEN, 2, INPUT_FRAME_LIST_SHOWN);
    ArrangeAroundResultControls();
    ReopenSearchSources(kNoSources, GetSearchRegion());
    EnableInputFrameControls(0);
}

void EnterAroundResultScreen(int32_t) {
    CreateAroundResultScreen();
    // Must follow the create call, which sets up the input field and the list afresh.
    RestoreSearchViewState(&s_Result.view);
    int32_t x = 0, y = 0;
    const int32_t origin = CurrentOrigin(&x, &y);
    // For this origin the centre words are the point searched from, and another screen may have
    // moved them. They are put back before the search below, which reads the origin again.
    if (origin == SEARCH_ORIGIN_MAP_CENTRE && g_MainSettings != nullptr) {
        g_MainSettings->MapCentreX = s_AroundSearchMenu.originX;
        g_MainSettings->MapCentreY = s_AroundSearchMenu.originY;
    }
    const bool changed = origin != s_Result.originSeen;
    // With the same origin kind the results still in the table are shown again without a search.
    if (changed) RunAroundSearch(0);
    // LeaveAroundSearch stopped the timer, so it is started again here. An unchanged origin with
    // an empty list does without it.
    if (MovingOrigin(origin) && (changed || ListCount() > 0)) StartRefresh();
    s_Result.originSeen = origin;
}

void RunAroundSearch(int32_t recordUse) {
    ++s_Result.searches;
    const char16_t* text = InputFieldText();
    int32_t x = 0, y = 0;
    const int32_t origin = CurrentOrigin(&x, &y);
    const uint32_t kind = s_Result.kind;
    int32_t count = 0;
    if (recordUse != 0) RecordCategoryUse(kind);
    // The route search takes the typed text as it is and needs neither a prepared keyword nor the
    // group mode.
    if (origin == SEARCH_ORIGIN_ALONG_ROUTE) {
        int32_t capacity = AROUND_RESULT_ROWS;
        count = SearchPoiAlongRoute(int32_t(kind), text, 1, &capacity, nullptr);
    } else {
        char narrow[2 * INPUT_FIELD_LIMIT + 2] = {};
        char16_t wide[INPUT_FIELD_LIMIT + 1] = {};
        int32_t mode = 0;
        const void* keyword = PrepareKeyword(text, narrow, wide, &mode);
        count = s_Result.groupMode != 0 ? SearchGroup(x, y, keyword, mode)
                                        : SearchKinds(kind, x, y, keyword, mode);
        // Set before ComputeResultDirections, which is handed the origin but no count.
        g_SearchResultCount = count;
        ComputeResultDirections(x, y, origin);
    }
    // A negative count from a search becomes 0, so the code below can use it as a number of rows.
    count = std::clamp(count, 0, AROUND_RESULT_ROWS);
    // The cached texts belong to the former rows; left in place they would put old districts under
    // new names. Clearing has to come before the filter, which is handed the same array.
    std::memset(s_RowTexts, 0, sizeof s_RowTexts);
    if (g_NaviConfig.SpecialPoiKind != 0 && kind == uint32_t(g_NaviConfig.SpecialPoiKind))
        FilterByPluginPoiNames(g_SearchResults, &count, s_RowTexts, nullptr);
    // Stored again because the filter works on `count` through its address.
    g_SearchResultCount = count;
    // A 0 stored here is what makes the next paint show the no-result box.
    s_Result.resultStatus = count;
    ListSetCount(count);
    SetRedrawMode(1);
    ListSelectAndShow(0);
}

void LeaveAroundSearch() {
    // Saved before the panel is hidden, so that re-entry finds the input as the driver left it.
    SaveSearchViewState(&s_Result.view);
    HideInputPanel(0);
    CloseSearchSources(kNoSources);
    // Asks for the origin kind noted when the screen was shown, which is the one the timer was
    // started for.
    if (MovingOrigin(s_Result.originSeen)) StopRefresh();
}

void DrawAroundResultScreen() {
    const int16_t surface = GetDisplaySurface();
    DisableIfLess(&g_ControlArray[AR_SEARCH].state, InputTextLength(InputFieldText()), 2);
    const bool handwriting = IsHandwritingActive() != 0;
    SkinPicture background{};
    // Picture 1 is the background for handwriting, 0 the one for the keyboard.
    GetSkinPicture(SKIN_AROUND_RESULT_LOOKS, handwriting ? 1 : 0, &background);
    DrawBackground(background.picture, surface);
    SetFocusControl(&s_Result.list, s_Result.focus == NO_FOCUS ? -1 : s_Result.focus, surface);
    PaintControls(&s_Result.list);
    char16_t kindName[CATEGORY_NAME_CHARS + 1] = {};
    GetCategoryKindName(s_Result.kind, kindName);
    AroundSearchDrawLabel(g_ControlArray[AR_KIND], kindName, 2);
    AroundSearchDrawLabel(g_ControlArray[AR_SEARCH], u"搜索", 2);
    DrawOriginText(g_ControlArray[handwriting ? AR_ORIGIN_HANDWRITING : AR_ORIGIN_KEYBOARD]);
    if (s_Result.resultStatus == 0) {
        // Reset before the box is shown, because showing it redraws the screen; a status still at
        // 0 could raise a second box.
        s_Result.resultStatus = -1;
        AroundSearchShowNoResult();
    }
}

void PaintAroundResultScreen() {
    DrawAroundResultScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

void PaintAroundResultRow(int32_t row, ControlRecord* rowControl) {
    if (row < 0 || row >= std::min(g_SearchResultCount, AROUND_RESULT_ROWS) ||
        rowControl == nullptr)
        return;
    SearchResultRecord* r = &g_SearchResults[row];
    const PoiResultFields f = ReadResultFields(*r);
    char16_t* districtName = s_RowTexts[row];
    // The district is looked up at the first paint of a row and kept until the next search, so
    // scrolling does not look it up again. A name that comes back empty is asked for at each
    // paint.
    if (districtName[0] == 0) GetResultDistrictName(r, districtName);
    // The direction from the origin: its icon set by the origin kind.
    uint32_t icon = 0;
    int32_t iconPlace = ARR_ICON;
    int32_t lower = 0;
    switch (s_Result.originSeen) {
    case SEARCH_ORIGIN_MAP_CENTRE:
        GetResultDirectionIcon(ORIGIN_MAP_CENTRE, r, nullptr, &icon);
        break;
    case SEARCH_ORIGIN_DESTINATION:
        GetResultDirectionIcon(ORIGIN_DESTINATION, r, nullptr, &icon);
        break;
    case SEARCH_ORIGIN_ALONG_ROUTE:
        // Along the route the direction comes from the table kept by row number instead of being
        // worked out from the record.
        icon = GetDirectionIcon(g_AroundResultDirections[row]);
        iconPlace = ARR_ROUTE_ICON;
        break;
    default: {
        // Without a fix or below about 10 km/h the icon is taken for the plain car origin. Faster
        // than that, the direction is taken against the car's heading and shown at a place of its
        // own.
        const bool noFix = g_MainSettings == nullptr || g_MainSettings->GpsFixState != 0;
        if (noFix || g_CurrentGpsFix.speed < uint32_t(kSlowSpeed)) {
            GetResultDirectionIcon(ORIGIN_CAR, r, nullptr, &icon);
        } else {
            icon = GetDirectionIcon(GetResultDirection(ORIGIN_CAR_HEADING, r, nullptr));
            iconPlace = ARR_HEADING_ICON;
            lower = g_NaviConfig.LayoutVariant != 0 ? 5 : 10;
        }
        break;
    }
    }
    ResultRowContent content;
    content.element = SKIN_AROUND_RESULT_ROW;
    content.nameFont = g_SkinResultFontStyle;
    content.distanceFont = kAroundSearchDistrictFont;
    content.result = r;
    content.secondLine = districtName;
    content.selected = ListSelected() == row;
    content.icon = icon;
    content.iconPlace = iconPlace;
    // With a nonzero layout variant the heading icon gets 5 - 5 = 0 and the others 0 - 5 = -5;
    // with variant 0 they get 10 and 0.
    content.iconDy = lower - (g_NaviConfig.LayoutVariant != 0 ? 5 : 0);
    char16_t distance[24] = {};
    FormatAroundDistance(f.distance, distance, 24);
    content.distance = distance;
    PaintResultRow(content, rowControl);
}

int32_t OnAroundRowChosen(int32_t row) {
    // Handwriting is skipped here because its text went into the history when the search button
    // was pressed.
    if (GetInputMethod() != INPUT_METHOD_HANDWRITING) AddQueryHistory(2);
    // The view is saved and the timer stopped before the point screen opens, so no refresh can
    // reorder the rows while the chosen number is in use.
    LeaveAroundSearch();
    return AroundSearchOpenScreenById(kPointScreen574, AROUND_RESULT_SCREEN, row);
}

int32_t RunAroundResultCommand(int32_t index) {
    if (index <= 0 || index > AR_BACK_KEY) return AROUND_RESULT_SCREEN;
    s_Result.focus = uint16_t(index);
    // Coming from the sub-category screen, Back and the map button ask for no transition here.
    const bool fromBrowser = s_Result.caller == kSubCategoryScreen;
    switch (index) {
    case AR_BACK:
    case AR_BACK_KEY:
        if (!fromBrowser) RequestScreenTransition(TRANSITION_CUBE);
        // After a search from the writing panel, Back reopens the panel instead of leaving the
        // screen. The saved view gets the same frame state, so both agree.
        if (IsHandwritingInputWithoutList() == 1 && s_Result.searchedByButton == 1) {
            SetRedrawMode(1);
            s_Result.view.inputFrameState = INPUT_FRAME_PANEL_OPEN;
            SetInputFrameState(INPUT_FRAME_PANEL_OPEN);
            SetInputModeFlag(0);
            return AROUND_RESULT_SCREEN;
        }
        LeaveAroundSearch();
        return SwitchScreen(AROUND_RESULT_SCREEN, s_Result.caller);
    case AR_MAP:
        if (!fromBrowser) RequestScreenTransition(TRANSITION_CROSS_FADE);
        LeaveAroundSearch();
        return ReturnToMap();
    case AR_ORIGIN_KEYBOARD:
    case AR_ORIGIN_HANDWRITING:
        // Coming back from the options runs EnterAroundResultScreen, which notices a changed
        // origin and searches again.
        LeaveAroundSearch();
        return AroundSearchOpenScreenById(kNearbyOptionsScreen, AROUND_RESULT_SCREEN, 0);
    case AR_SEARCH:
        // Handwriting enters its text into the history here; the keyboard does so when a row is
        // chosen.
        AddQueryHistory(2);
        SetInputModeFlag(1);
        // Noted before the list replaces the writing panel, so that the next Back knows there is a
        // panel to return to.
        s_Result.searchedByButton = 1;
        RunAroundSearch(0);
        ShowListForHandwriting();
        SetRedrawMode(1);
        return AROUND_RESULT_SCREEN;
    default:
        return AROUND_RESULT_SCREEN;
    }
}

int32_t HandleAroundResultScreenInput(InputEvent* event, const ScreenRecord*) {
    if (event == nullptr || event->type == 7) return AROUND_RESULT_SCREEN;
    const SearchScreenModel model{AROUND_RESULT_SCREEN,    &s_Result.focus,
                                  &s_Result.list,          AroundResultCommandAdapter,
                                  PaintAroundResultScreen, false};
    return SearchScreenInput(model, event);
}

// A snapshot by value of both screens' state: reading it changes nothing, and it does not follow
// later changes.
AroundSearchView GetAroundSearchView() {
    AroundSearchView v{};
    v.caller = s_AroundSearchMenu.caller;
    v.parameter = s_AroundSearchMenu.parameter;
    std::memcpy(v.shortcuts, s_AroundSearchMenu.shortcuts, sizeof v.shortcuts);
    v.kind = s_Result.kind;
    v.groupMode = s_Result.groupMode;
    v.resultCaller = s_Result.caller;
    v.originSeen = s_Result.originSeen;
    v.resultStatus = s_Result.resultStatus;
    v.searches = s_Result.searches;
    v.noResultBoxes = s_Result.boxes;
    v.timerRunning = s_Result.timerRunning;
    const int32_t screen = GetCurrentScreen();
    // On any screen but the menu this is the result list's focus, even when neither of the two is
    // showing.
    const uint16_t focus =
        screen == AROUND_SEARCH_SCREEN ? s_AroundSearchMenu.focus : s_Result.focus;
    v.focus = focus == NO_FOCUS ? -1 : focus;
    return v;
}
