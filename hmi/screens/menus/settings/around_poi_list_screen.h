// The around-POI result list (592): the places of one category the main map keeps around the
// car, each with its approximate distance; a row plans a route from the car to it at once and
// goes back to the map. The main map's around-POI button opens it with that category. Main
// thread.
#pragma once

#include <cstdint>

struct ControlRecord;
struct InputEvent;
struct ScreenRecord;

constexpr int32_t AROUND_POI_LIST_SCREEN = 592;
constexpr int32_t AROUND_POI_LIST_CONTROLS = 2;
constexpr int32_t AROUND_POI_LIST_STYLE = 11;
constexpr int32_t APL_PICTURE_TITLE = 4 * AROUND_POI_LIST_CONTROLS;

// The row's text: the name, then "(约%dm)", "(约%dkm)" at exactly 1,000 m or "(约%d.%dkm)"
// (whole and tenth kilometres, truncated) above; at most `units` units with the terminator.
void AroundPoiRowText(const char16_t* name, int32_t metres, char16_t* out, int32_t units);

// OpenAroundPoiListScreen is declared with the screens the map opens (hmi/screen_manager.h).
void CreateAroundPoiListScreen();
void EnterAroundPoiListScreen(int32_t from);
void DrawAroundPoiListScreen();
void PaintAroundPoiListScreen();
int32_t OnAroundPoiListInput(InputEvent* event, const ScreenRecord* record);
int32_t AroundPoiListCommand(int32_t index);
void PaintAroundPoiRow(int32_t row, ControlRecord* rect);
int32_t PlanToAroundPoi(int32_t row);
