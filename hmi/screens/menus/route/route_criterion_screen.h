// The route criterion screen (606): the four criteria as exclusive rows; OK applies the chosen
// one to the route request and goes on to the route points. Only its screen-table row reaches
// it. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_CRITERION_SCREEN = 606;
constexpr int32_t ROUTE_CRITERION_CONTROLS = 12;
enum RouteCriterionControl : int32_t {
    RC_BACK = 0,
    RC_MAP = 1,
    RC_FIRST_ROW = 2,   // 2..5: recommended, shortest, expressway first, least toll
    RC_FIRST_LABEL = 6, // 6..9, the same options
    RC_OK = 10,
    RC_CANCEL = 11,
};
// SKIN_ROUTE_CRITERION: the controls' runs, the title bar, the selected row's four looks.
constexpr int32_t RC_PICTURE_TITLE = 4 * ROUTE_CRITERION_CONTROLS;
constexpr int32_t RC_PICTURE_SELECTED_ROW = RC_PICTURE_TITLE + 1;

void OpenRouteCriterionScreen(int32_t from, int32_t param);
void CreateRouteCriterionScreen();
void EnterRouteCriterionScreen(int32_t from);
void DrawRouteCriterionScreen();
void PaintRouteCriterionScreen();
int32_t OnRouteCriterionInput(InputEvent* event, const ScreenRecord* record);
int32_t RouteCriterionCommand(int32_t index);
// The row (2..5) the pair marks: (0, 1) 2, (0, 8) 3, (0, 2) 4, (1, 16) 5; -1 for any other.
int32_t RouteCriterionRowOf(uint32_t option, uint32_t criterion);
