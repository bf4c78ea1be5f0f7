/*
 * Lists the stored route plans and lets the user copy one into the route point editor, rename it,
 * or delete one or all. Only a window of up to six records is loaded at a time, described by
 * g_RoutePlanIndex and g_RoutePlanLoadCount; ShowRoutePlanInWindow moves it, and both row painting
 * and the commands go through that before reading a record. The selection in s_Plans is an index
 * into the whole list, set by row presses and checked against the count before a command uses it.
 * Deletions run as message box callbacks that correct the selection, the list count and the window
 * together.
 */
#include "hmi/screens/menus/route/route_plans_screen.h"

#include <algorithm>
#include <cstring>

#include "core/engine_memory.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_frame.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/name_edit_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/screens/search/search_screen_input.h"
#include "hmi/skin_map.h"
#include "hmi/source_list.h"
#include "params/userlists.h"
#include "platform/debuglog.h"

namespace {

constexpr int32_t kRoutePlansRows = ROUTE_PLAN_PAGE;
constexpr uint32_t kRoutePlansRowTextColour = 0xFFFFFF;
constexpr int32_t kRowTextSize = 2;

// keptFirstRow and keptSelectedRow are copied from the list control at each draw and put back by
// EnterRoutePlansScreen; -1 means none.
struct RoutePlansState {
    int32_t opener = ROUTE_POINTS_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    int32_t selected = -1; // absolute record index
    int32_t keptFirstRow = -1;
    int32_t keptSelectedRow = -1;
    int32_t rowOffset = -1; // the selected row's place on its page
    ControlList list{ROUTE_PLANS_CONTROLS, g_ControlArray};
};
RoutePlansState s_Plans;

bool RoutePlansSelectionValid() {
    return s_Plans.selected >= 0 && s_Plans.selected < g_RoutePlanCount;
}

// A record of the window, or null when the record lies outside it.
const RoutePlanEntry* WindowRecord(int32_t row) {
    // The end is exclusive: start 6 with 6 records loaded holds rows 6 to 11, and row 8 is then
    // slot 2 of the buffer.
    if (g_RoutePlanRecord == nullptr || row < g_RoutePlanIndex ||
        row >= g_RoutePlanIndex + g_RoutePlanLoadCount)
        return nullptr;
    return reinterpret_cast<const RoutePlanEntry*>(g_RoutePlanRecord) + (row - g_RoutePlanIndex);
}

// The window's size for a start: six records, fewer at the end of the list.
int32_t WindowSize(int32_t start) {
    return std::clamp(g_RoutePlanCount - start, 0, kRoutePlansRows);
}

void RoutePlansReadWindow() {
    if (LoadRoutePlanRecord() != 0)
        RunLog("route plans: the records %d.. could not be read", int(g_RoutePlanIndex));
}

void RoutePlansLayOut() {
    LayMenuControls(SKIN_ROUTE_PLANS, ROUTE_PLANS_CONTROLS);
    s_Plans.list = {ROUTE_PLANS_CONTROLS, g_ControlArray};
    ResetPopupLayers(ROUTE_OPTION_LIST_SCREEN);
    RegisterControlGroup(&s_Plans.focus, FOCUS_SCREEN, &s_Plans.list);
    ListSetup(ROUTE_OPTION_LIST_SCREEN, ROUTE_PLANS_LIST_STYLE, PaintRoutePlanRow,
              ChooseRoutePlanRow);
    ListAttachRowMarkers(&g_ControlArray[PL_FIRST_ROW],
                         &g_ControlArray[PL_FIRST_ROW + kRoutePlansRows - 1]);
    ListSetCount(g_RoutePlanCount);
}

void RoutePlansApplyStateRules() {
    const int32_t first = ListFirstRow();
    int32_t selectedRow = ListSelected();
    s_Plans.keptFirstRow = first;
    s_Plans.keptSelectedRow = selectedRow;
    // When the list has no selection but a place on the page is remembered, the row now at that
    // place is selected: first row 6 and place 2 give row 8. A place past the list's end selects
    // nothing.
    if (selectedRow < 0 && s_Plans.rowOffset >= 0 && first + s_Plans.rowOffset < ListCount()) {
        selectedRow = first + s_Plans.rowOffset;
        ListSelect(selectedRow);
        s_Plans.keptSelectedRow = selectedRow;
    }
    const bool valid = RoutePlansSelectionValid();
    SetMenuControlEnabled(PL_USE, valid);
    SetMenuControlEnabled(PL_DELETE, valid);
    SetMenuControlEnabled(PL_RENAME, valid);
    SetMenuControlEnabled(PL_DELETE_ALL, ListCount() > 0);
    LayoutSettingsRows(PL_FIRST_ROW, PL_FIRST_ROW + kRoutePlansRows - 1, s_Plans.rowOffset,
                       int16_t(s_Plans.selected), int16_t(first));
}

// Emptying the window along with the list makes WindowRecord answer null for every row.
void RoutePlansDeleteAll(uint16_t) {
    EditRoutePlanList(4, 0);
    ListSetCount(g_RoutePlanCount);
    g_RoutePlanIndex = 0;
    g_RoutePlanLoadCount = 0;
    s_Plans.selected = -1;
    s_Plans.rowOffset = -1;
}

void LayOutAfterBox() {
    RoutePlansLayOut();
}

void UsePlan(const RoutePlanEntry& plan) {
    RoutePointEdit& e = g_RoutePointEdit;
    e.start = plan.start;
    e.destination = plan.destination;
    e.via1 = plan.via[0];
    e.via2 = plan.via[1];
    e.avoid = plan.avoid[0];
    // The working copy holds two via points and one avoid point: a file's larger counts would
    // name points the settings keep from other plans.
    g_EditViaPointCount = int16_t(std::clamp(plan.viaCount, 0, 2));
    g_EditAvoidPointCount = int16_t(std::clamp(plan.avoidCount, 0, 1));
    // Only the low 16 bits of the criterion are taken over: 0x00020003 gives 3.
    e.criterionValue = plan.criterion & 0xFFFFu;
}

} // namespace

int32_t SelectedRoutePlan() {
    return s_Plans.selected;
}

// Makes sure a row's record is loaded: 1 when the window holds it, 0 for a row outside the list.
// Call it before using WindowRecord, since painting another row may have moved the window.
int32_t ShowRoutePlanInWindow(int32_t row) {
    if (row < 0 || row >= g_RoutePlanCount) return 0;
    if (WindowRecord(row) != nullptr) return 1;
    const int32_t count = g_RoutePlanCount;
    const int32_t old = g_RoutePlanIndex;
    int32_t start = old;
    if (row < old) {
        // Going back, a near row moves the window one page: start 12 and row 11 give 6. A row six
        // or more before the start becomes the start itself, so row 3 gives 3.
        start = old - row >= kRoutePlansRows ? row : std::max(old - kRoutePlansRows, 0);
    } else if (old + 2 * kRoutePlansRows >= count) {
        // Two pages from the old start reach the list's end, so the last full page is taken: start
        // 6 of 14 records gives 8, rows 8 to 13.
        start = count - kRoutePlansRows;
    } else if (row <= old + 2 * kRoutePlansRows) {
        // One page on: start 0 of 20 records and row 7 give rows 6 to 11.
        start = old + kRoutePlansRows;
    } else {
        start = row + kRoutePlansRows >= count ? count - kRoutePlansRows : row;
    }
    // The steps above miss a row just six records past a full window (old start + 12), and a
    // short list would start before 0: the window then starts at the row, or ends at the list's
    // end.
    if (row < start || row >= start + kRoutePlansRows)
        start = row + kRoutePlansRows >= count ? count - kRoutePlansRows : row;
    // A list of 4 arrives here with start -2, which becomes 0; WindowSize then gives 4.
    start = std::clamp(start, 0, row);
    g_RoutePlanIndex = start;
    g_RoutePlanLoadCount = WindowSize(start);
    RoutePlansReadWindow();
    return WindowRecord(row) != nullptr ? 1 : 0;
}

void OpenRouteOptionListScreen(int32_t from, int32_t param) {
    g_RoutePlanIndex = 0;
    g_RoutePlanLoadCount = std::min(g_RoutePlanCount, kRoutePlansRows);
    s_Plans.opener = from;
    s_Plans.param = param;
    s_Plans.selected = -1;
    s_Plans.focus = PL_BACK;
    s_Plans.keptFirstRow = -1;
    s_Plans.keptSelectedRow = -1;
    s_Plans.rowOffset = -1;
    ListReset();
    CreateRoutePlansScreen();
    RoutePlansReadWindow();
}

void CreateRoutePlansScreen() {
    RoutePlansLayOut();
}

void EnterRoutePlansScreen(int32_t) {
    CreateRoutePlansScreen();
    if (s_Plans.keptFirstRow >= 0) ListSetFirstRow(s_Plans.keptFirstRow);
    if (s_Plans.keptSelectedRow >= 0) ListSelect(s_Plans.keptSelectedRow);
}

void DrawRoutePlansScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_ROUTE_PLANS, PL_PICTURE_TITLE);
    ListPaintRowMarkers();
    RoutePlansApplyStateRules();
    SetFocusControl(&s_Plans.list, s_Plans.focus == NO_FOCUS ? -1 : s_Plans.focus, surface);
    PaintControls(&s_Plans.list);
}

void PaintRoutePlansScreen() {
    DrawRoutePlansScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// Called by the list for each row it paints. This can load a different window, so a record pointer
// must not be kept across a paint.
void PaintRoutePlanRow(int32_t row, ControlRecord* rect) {
    if (rect == nullptr || ShowRoutePlanInWindow(row) == 0) return;
    const RoutePlanEntry* plan = WindowRecord(row);
    // One unit longer than the stored name, so a name that fills its field still ends in a
    // terminator.
    char16_t name[ROUTE_PLAN_NAME_UNITS + 1];
    std::memcpy(name, plan->name, sizeof plan->name);
    name[ROUTE_PLAN_NAME_UNITS] = 0;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, rect->left, rect->top, rect->right, rect->bottom,
                  name, kRoutePlansRowTextColour, 0xFFFFFFFFu, kRowTextSize, GetDisplaySurface());
}

int32_t ChooseRoutePlanRow(int32_t row) {
    s_Plans.selected = row;
    s_Plans.rowOffset = row - ListFirstRow();
    return ROUTE_OPTION_LIST_SCREEN;
}

void DeleteRoutePlanAt(uint16_t index) {
    if (int32_t(index) >= g_RoutePlanCount) return;
    // The list is about to lose one row, so a selected last row steps back: of 7 plans row 6
    // becomes 5, and a sole plan leaves -1. This must run before ListSetCount changes the count
    // compared here.
    if (ListSelected() >= 0 && ListSelected() == ListCount() - 1) {
        --s_Plans.keptSelectedRow;
        --s_Plans.selected;
    }
    // The edit takes the record's place in the window, not in the list: record 8 with start 6 is
    // 2. The window therefore has to hold the record first.
    ShowRoutePlanInWindow(index);
    EditRoutePlanList(3, int32_t(index) - g_RoutePlanIndex);
    ListSetCount(g_RoutePlanCount);
    const int32_t count = g_RoutePlanCount;
    // The last page has just lost its only record: start 6 with 6 plans left steps back to 0 and a
    // full page.
    if (g_RoutePlanIndex == count && count >= 1 && g_RoutePlanIndex >= kRoutePlansRows) {
        g_RoutePlanIndex -= kRoutePlansRows;
        g_RoutePlanLoadCount = kRoutePlansRows;
    } else if (g_RoutePlanIndex + kRoutePlansRows > count) {
        g_RoutePlanLoadCount = WindowSize(g_RoutePlanIndex);
    }
    // A start below six misses the step back above and can end up with nothing loaded: start 3
    // with 3 plans left goes to 0 and loads 3.
    if (g_RoutePlanIndex > 0 && g_RoutePlanLoadCount == 0) {
        g_RoutePlanIndex = std::max(count - kRoutePlansRows, 0);
        g_RoutePlanLoadCount = WindowSize(g_RoutePlanIndex);
    }
    // Needed even when the start is unchanged, because the records after the deleted one have
    // moved up.
    RoutePlansReadWindow();
}

int32_t RoutePlansCommand(int32_t index) {
    const int32_t screen = ROUTE_OPTION_LIST_SCREEN;
    switch (index) {
    case PL_BACK:
        return SwitchScreen(screen, s_Plans.opener);
    case PL_MAP:
        return ReturnToMap();
    case PL_USE:
        if (!RoutePlansSelectionValid()) return ShowOkBox(u"请先选中一项!");
        if (ShowRoutePlanInWindow(s_Plans.selected) == 0) return screen;
        UsePlan(*WindowRecord(s_Plans.selected));
        // Nothing is planned here: the plan only fills the editor's working copy, and the route
        // points screen follows whichever screen opened this list.
        return SwitchScreen(screen, ROUTE_POINTS_SCREEN);
    case PL_DELETE:
        if (!RoutePlansSelectionValid()) return screen;
        return ShowYesNoBox(0, u"您确定要删除该行程吗?", DeleteRoutePlanAt,
                            int16_t(s_Plans.selected));
    case PL_RENAME:
        if (!RoutePlansSelectionValid() || ShowRoutePlanInWindow(s_Plans.selected) == 0)
            return screen;
        // The editor works on a copy of the record and is given its place in the window, not its
        // list index: record 8 with start 6 is 2.
        std::memcpy(g_RoutePlanEditRecord, WindowRecord(s_Plans.selected), ROUTE_PLAN_ENTRY_SIZE);
        OpenNameEditScreen(screen, s_Plans.selected - g_RoutePlanIndex);
        return NAME_EDIT_SCREEN;
    case PL_DELETE_ALL: {
        if (g_RoutePlanCount < 1) return screen;
        const int32_t next = ShowMessageBoxEx(0, MB_BUTTONS_YES_NO, RoutePlansDeleteAll, 0,
                                              u"您确定要删除所有行程吗?", screen);
        g_MessageBoxRequest.after = LayOutAfterBox;
        return next;
    }
    default:
        break;
    }
    // A press below the last plan still sets the selection: place 4 in a list of 4 gives row 4,
    // which RoutePlansSelectionValid rejects, so use, delete and rename are disabled.
    if (index >= PL_FIRST_ROW && index < PL_FIRST_ROW + kRoutePlansRows) {
        s_Plans.rowOffset = index - PL_FIRST_ROW;
        s_Plans.selected = ListFirstRow() + s_Plans.rowOffset;
        ListSelect(s_Plans.selected);
    }
    return screen;
}

int32_t OnRoutePlansInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROUTE_OPTION_LIST_SCREEN;
    const SearchScreenModel model{ROUTE_OPTION_LIST_SCREEN, &s_Plans.focus,        &s_Plans.list,
                                  RoutePlansCommand,        PaintRoutePlansScreen, true};
    return SearchScreenInput(model, e);
}
