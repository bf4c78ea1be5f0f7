/*
 * Lets the driver pick one of four route criteria, held as a pair of request words in a private
 * working copy. Opening the screen loads the pair from the route request, and pressing a row or
 * its label changes only the copy. OK writes both words back and moves on to the route points,
 * while Back and Cancel return to the opener with the request untouched. Each draw looks up the
 * row that matches the pair and gives it the selected look, so the mark follows the copy and needs
 * no state of its own.
 */
#include "hmi/screens/menus/route/route_criterion_screen.h"

#include "core/navcontext.h"
#include "hmi/button_screen.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/screens/menus/menu_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "hmi/skin_map.h"

namespace {

struct CriterionPair {
    uint32_t option;    // the request's first option word: 1 with least toll
    uint32_t criterion; // 1, 8, 2 or 16
};
// Entry k belongs to row control RC_FIRST_ROW + k and to label RC_FIRST_LABEL + k, so the order
// must match the control numbering.
constexpr CriterionPair kRouteCriterionRows[4] = {{0, 1}, {0, 8}, {0, 2}, {1, 16}};

struct RouteCriterionState {
    int32_t opener = MAIN_MAP_SCREEN;
    int32_t param = 0;
    uint16_t focus = NO_FOCUS;
    CriterionPair pair{0, 1};
    ControlList list{ROUTE_CRITERION_CONTROLS, g_ControlArray};
};
RouteCriterionState s_Criterion;

void RouteCriterionLayOut() {
    LayMenuControls(SKIN_ROUTE_CRITERION, ROUTE_CRITERION_CONTROLS);
    s_Criterion.list = {ROUTE_CRITERION_CONTROLS, g_ControlArray};
}

// The rows' looks: normal, the chosen pair's row selected.
void ShowRows() {
    // A pair outside the table gives -1, which equals no control index, so all four rows get their
    // normal look.
    const int32_t marked = RouteCriterionRowOf(s_Criterion.pair.option, s_Criterion.pair.criterion);
    for (int32_t k = 0; k < 4; ++k) {
        ControlRecord& row = g_ControlArray[RC_FIRST_ROW + k];
        // Control 3 normally uses pictures 12 to 15; when it is marked it uses 49 to 52, the run
        // right after the title at 48.
        const int32_t first =
            RC_FIRST_ROW + k == marked ? RC_PICTURE_SELECTED_ROW : 4 * (RC_FIRST_ROW + k);
        for (int32_t i = 0; i < 4; ++i) {
            SkinPicture p{};
            GetSkinPicture(SKIN_ROUTE_CRITERION, first + i, &p);
            row.bitmap[i] = p.picture;
        }
    }
}

} // namespace

int32_t RouteCriterionRowOf(uint32_t option, uint32_t criterion) {
    for (int32_t k = 0; k < 4; ++k)
        if (kRouteCriterionRows[k].option == option &&
            kRouteCriterionRows[k].criterion == criterion)
            return RC_FIRST_ROW + k;
    return -1;
}

void OpenRouteCriterionScreen(int32_t from, int32_t param) {
    s_Criterion.opener = from;
    s_Criterion.param = param;
    CreateRouteCriterionScreen();
}

void CreateRouteCriterionScreen() {
    RouteCriterionLayOut();
    // Without engine parameters the pair of the previous visit, or the initial {0, 1}, stays.
    if (g_EngineParams != nullptr)
        s_Criterion.pair = {g_EngineParams->routeRequest.tollFlag,
                            g_EngineParams->routeRequest.criterion};
    s_Criterion.focus = RC_BACK;
}

// Lays the controls again but does not reload the pair, so a choice not yet confirmed is kept.
void EnterRouteCriterionScreen(int32_t) {
    RouteCriterionLayOut();
}

void DrawRouteCriterionScreen() {
    const int16_t surface = GetDisplaySurface();
    DrawMenuBackground(SKIN_ROUTE_CRITERION, RC_PICTURE_TITLE);
    SetFocusControl(&s_Criterion.list, s_Criterion.focus == NO_FOCUS ? -1 : s_Criterion.focus,
                    surface);
    DrawBottomBar(surface);
    ShowRows();
    PaintControls(&s_Criterion.list);
}

void PaintRouteCriterionScreen() {
    DrawRouteCriterionScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

int32_t RouteCriterionCommand(int32_t index) {
    const int32_t screen = ROUTE_CRITERION_SCREEN;
    switch (index) {
    case RC_BACK:
    case RC_CANCEL:
        return SwitchScreen(screen, s_Criterion.opener);
    case RC_MAP:
        return ReturnToMap();
    case RC_OK:
        if (g_EngineParams != nullptr) {
            g_EngineParams->routeRequest.tollFlag = s_Criterion.pair.option;
            g_EngineParams->routeRequest.criterion = s_Criterion.pair.criterion;
        }
        OpenRoutePointsScreen(screen, 0);
        return ROUTE_POINTS_SCREEN;
    default:
        break;
    }
    // Rows 2..5 and labels 6..9 share one range because the labels follow the rows directly: label
    // 7 gives (7 - 2) % 4 = 1, the same pair as row 3.
    if (index >= RC_FIRST_ROW && index < RC_FIRST_LABEL + 4)
        s_Criterion.pair = kRouteCriterionRows[(index - RC_FIRST_ROW) % 4];
    return screen;
}

int32_t OnRouteCriterionInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return ROUTE_CRITERION_SCREEN;
    const ButtonScreen model{ROUTE_CRITERION_SCREEN,
                             &s_Criterion.focus,
                             &s_Criterion.list,
                             RouteCriterionCommand,
                             PaintRouteCriterionScreen,
                             54,
                             nullptr};
    return ButtonScreenInput(model, e);
}
