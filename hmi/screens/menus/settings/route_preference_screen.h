// The route options page (646): the route criterion, single-route planning with it, straight to
// the map after planning, the start-up notice (when the configuration offers the switch) and
// whether the map's nearby command shows the nearby menu first. OK re-plans the route when the
// criterion changed, a route and a destination exist and single-route planning is on. Opened
// by the settings menu. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_PREFERENCE_SCREEN = 646;
constexpr int32_t ROUTE_PREFERENCE_CONTROLS = 15;
enum RoutePreferenceControl : int32_t {
    RPP_BACK = 0,
    RPP_MAP = 1,
    RPP_SINGLE_BOX = 2,
    RPP_STRAIGHT_BOX = 3,
    RPP_NOTICE_BOX = 4,
    RPP_NEARBY_BOX = 5, // ticked when the nearby command skips the menu
    RPP_SINGLE_LABEL = 6,
    RPP_STRAIGHT_LABEL = 7,
    RPP_NEARBY_LABEL = 8,
    RPP_NOTICE_LABEL = 9,
    RPP_OK = 10,
    RPP_CANCEL = 11,
    RPP_PREVIOUS = 12,
    RPP_NEXT = 13,
    RPP_CRITERION_BOX = 14,
};
// SKIN_ROUTE_PREFERENCE: the controls' runs, a check box's on and off sets, the title bar.
constexpr int32_t RPP_PICTURE_CHECK_ON = 4 * ROUTE_PREFERENCE_CONTROLS;
constexpr int32_t RPP_PICTURE_CHECK_OFF = RPP_PICTURE_CHECK_ON + 4;
constexpr int32_t RPP_PICTURE_TITLE = RPP_PICTURE_CHECK_OFF + 4;

// The criterion cycle: previous 1 → 16 → 8 → 2 → 1, next the other way; any other value goes
// to 1 (previous) or 8 (next).
uint32_t PreviousCriterion(uint32_t criterion);
uint32_t NextCriterion(uint32_t criterion);
// The criterion's name, empty for an unknown value.
const char16_t* CriterionText(uint32_t criterion);
// 1 when the configuration offers the start-up notice switch (its tens digit).
int32_t StartupNoticeSwitchOffered();

void OpenRoutePreferenceScreen(int32_t from, int32_t param);
void CreateRoutePreferenceScreen();
void EnterRoutePreferenceScreen(int32_t from);
void DrawRoutePreferenceScreen();
void PaintRoutePreferenceScreen();
int32_t OnRoutePreferenceInput(InputEvent* event, const ScreenRecord* record);
int32_t RoutePreferenceCommand(int32_t index);
