// The stored route plans (635): a list of the plans of RPParams.pxd, read through a window of
// up to six records, from which a plan is used (its points go into the route points' working
// copy), renamed or deleted, or all are deleted. Main thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_PLANS_CONTROLS = 12;
enum RoutePlansControl : int32_t {
    PL_BACK = 0,
    PL_MAP = 1,
    PL_USE = 2,
    PL_DELETE = 3,
    PL_RENAME = 4,
    PL_DELETE_ALL = 5,
    PL_FIRST_ROW = 6, // 6..11
};
constexpr int32_t PL_PICTURE_TITLE = 4 * ROUTE_PLANS_CONTROLS;
constexpr int32_t ROUTE_PLANS_LIST_STYLE = 8;

void OpenRouteOptionListScreen(int32_t from, int32_t param);
void CreateRoutePlansScreen();
void EnterRoutePlansScreen(int32_t from);
void DrawRoutePlansScreen();
void PaintRoutePlansScreen();
int32_t OnRoutePlansInput(InputEvent* event, const ScreenRecord* record);
int32_t RoutePlansCommand(int32_t index);
// The list's callbacks.
void PaintRoutePlanRow(int32_t row, ControlRecord* rect);
int32_t ChooseRoutePlanRow(int32_t row);

// Moves the window of g_RoutePlanRecord so that it holds record `row` and reads it; 1 when the
// record is in the window afterwards.
int32_t ShowRoutePlanInWindow(int32_t row);
// The selected record (-1 none).
int32_t SelectedRoutePlan();
// The Yes of the delete question, with the record's index.
void DeleteRoutePlanAt(uint16_t index);
