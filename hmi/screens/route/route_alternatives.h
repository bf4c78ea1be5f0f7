// The two map screens that follow a plan: the alternatives (578) show the four routes of the
// alternative-route set over the map with their lengths and times and make the chosen one the
// route; the overview (579) shows the chosen route with the commands to start guidance, see the
// route's details or simulate it. Each carries its check box of a route option, kept in the
// settings when the screen is left. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_ALTERNATIVE_COUNT = 4;
// The own controls; the shared map buttons follow.
constexpr int16_t ALTERNATIVES_OWN_CONTROLS = 15;
constexpr int16_t OVERVIEW_OWN_CONTROLS = 10;
enum RouteAlternativesControl : int32_t {
    RA_BACK = 0,
    RA_ZOOM_OUT = 1,
    RA_ZOOM_IN = 2,
    RA_FIRST_ALTERNATIVE = 3, // 3..6: recommended, shortest, least toll, expressway first
    RA_PANEL_A = 7,
    RA_PANEL_B = 8,
    RA_CHECK_BOX = 9,
    RA_CHECK_LABEL = 10,
    RA_FIRST_LABEL = 11, // 11..14
};
enum RouteOverviewControl : int32_t {
    RO_BACK = 0,
    RO_ZOOM_OUT = 1,
    RO_ZOOM_IN = 2,
    RO_START_GUIDANCE = 3,
    RO_DETAILS = 4,
    RO_SIMULATION = 5,
    RO_PANEL_A = 6,
    RO_PANEL_B = 7,
    RO_CHECK_BOX = 8,
    RO_CHECK_LABEL = 9,
};

// Where the pictures sit in SKIN_ROUTE_ALTERNATIVES: the buttons (four states each), then the
// panels, the check box checked and unchecked, its label and the four alternatives' labels.
constexpr int32_t RA_PICTURE_PANEL_A = 28, RA_PICTURE_CHECKED = 30, RA_PICTURE_UNCHECKED = 31,
                  RA_PICTURE_LABEL = 32, RA_PICTURE_FIRST_LABEL = 33;
// SKIN_ROUTE_OVERVIEW: six buttons, two panels, the check box and its label.
constexpr int32_t RO_PICTURE_PANEL_A = 24, RO_PICTURE_CHECKED = 26, RO_PICTURE_UNCHECKED = 27,
                  RO_PICTURE_LABEL = 28;

// Opening from the route commands, the point screens and the route points screen: the screen
// becomes current; the answer is its id.
int32_t OpenRouteAlternativesScreen(int32_t from, int32_t param);
int32_t OpenRouteOverviewScreen(int32_t from, int32_t param);

// The screen-table rows.
void CreateRouteAlternativesScreen();
void EnterRouteAlternativesScreen(int32_t from);
void OpenRouteAlternativesRow(int32_t from, int32_t param);
void DrawRouteAlternativesScreen();
void PaintRouteAlternativesScreen();
int32_t OnRouteAlternativesInput(InputEvent* event, const ScreenRecord* record);
void CreateRouteOverviewScreen();
void EnterRouteOverviewScreen(int32_t from);
void OpenRouteOverviewRow(int32_t from, int32_t param);
void DrawRouteOverviewScreen();
void PaintRouteOverviewScreen();
int32_t OnRouteOverviewInput(InputEvent* event, const ScreenRecord* record);

// The next screen for a control of each screen (its own id to stay).
int32_t RouteAlternativesCommand(int32_t index);
// With the skip-overview option: alternative index - 3 chosen, its criterion taken, installed,
// and the main map opened (568).
int32_t ChooseAlternativeDirect(int32_t index);
int32_t RouteOverviewCommand(int32_t index);

// The request's criterion by an alternative's index: 0 recommended (1), 1 shortest (8), 2 least
// toll (16, with the toll option), 3 expressway first (2); any other index recommended.
void SetRouteCriterionByIndex(int32_t index);
// The alternative the request's criterion plans: 1 -> 0, 8 -> 1, 16 -> 2, any other 3.
int32_t GetRouteCriterionIndex();
// 1 while the alternatives screen was opened to choose again (from the main map).
int32_t IsAlternativeRechooseMode();

// An alternative's texts: "950m", "12.3km", "123km"; "00:01" for any time below a minute.
void FormatAlternativeDistance(uint32_t metres, char16_t* out, int32_t capacity);
void FormatAlternativeTime(uint32_t seconds, char16_t* out, int32_t capacity);

// The map centre a fitted view keeps aside; given back only when both words are set.
void SaveMapCenter();
void RestoreMapCenter();
