// The route commands behind the screens' route buttons: the route points of the settings become
// the planner's request (distance check, avoided roads and traffic, region mode), one route or
// four alternatives are planned and kept in the alternative-route set, a failure is told in the
// message box, the screen that follows a plan is opened, the previous destinations are kept, and
// the car that has left its route is re-routed from where it is. Main thread only; each command
// answers a screen id for the screen manager or a result code.
#pragma once

#include <cstdint>

#include "params/saveparams.h"

struct RoutePoint;

// The wait for a re-route is drawn over the map, in GBK.
extern const char ROUTE_BUSY_TEXT[];
// A plan the single-route setting keeps to one route, and the parameter that asks for four
// alternatives all the same.
constexpr int32_t ROUTE_PLANNED_ONE = 111;
constexpr int32_t ROUTE_PARAM_ALTERNATIVES = 55;
// Route points closer than this (metres) are refused.
constexpr double ROUTE_POINT_MIN_METRES = 50.0;
constexpr int32_t OLD_DESTINATION_LIMIT = 100;
constexpr int32_t OLD_DESTINATION_BYTES = 52;
constexpr int32_t ROUTE_ALTERNATIVES_SCREEN = 578;
// What a route screen saves after a change of the route: with and without the car's place.
constexpr uint32_t SAVE_ROUTE_AND_SETTINGS = SAVE_SETTINGS | SAVE_ROUTE;
constexpr uint32_t SAVE_ROUTE_AND_CAR = SAVE_SETTINGS | SAVE_ROUTE | SAVE_VEHICLE;
constexpr int32_t ROUTE_OVERVIEW_SCREEN = 579;

// 0 planned, 1 not planned (a message box is open). A negative param keeps the avoided links and
// traffic costs of the previous call; flags' low 16 bits keep the route points after a failure.
int32_t PlanRouteFromSettings(int32_t screen, int32_t param, int32_t flags);
// 1 when two route points (or avoid point 0 and one of them) lie 50 m or less apart: the message
// box is open for the screen. 0 otherwise.
int32_t CheckRoutePointDistances(int32_t screen, int32_t param);
int32_t PlanSingleRoute(int32_t screen, int32_t param, int32_t flags);
// 0 (four routes), 111 (one, by the single-route setting) or 1.
int32_t PlanRouteAlternatives(int32_t screen, int32_t param, int32_t flags);
// True while the engine holds a planned route (its present word is 1).
bool RoutePresent();
// The screen that follows a plan's result.
int32_t FinishRoutePlanning(int32_t result);
int32_t PlanRouteFromScreen(int32_t screen, int32_t param);
// The main map's alternatives button: 578, the current screen, or 0 without a route.
int32_t SelectAlternativeRoute(int32_t screen);
void ClearAlternativeRoutes();
void ResetRoutePoints();
// 0, or -1 when the scratch list cannot be had.
int32_t BuildAvoidedLinks(int32_t avoidCount);
void ClearAvoidedLinks();
int32_t SetRoutePlanRegionMode();
int32_t AnyRoutePointInDistrict853000();
void RecordPreviousDestinations();
void RerouteFromCurrentPosition();
void ShowRouteBusyMessage(const char* gbkText);
// The skin's picture of a route being planned, centred on the screen, and the frame presented.
void DrawRouteBusyPicture();

// Shared with the route-point actions.
struct RouteCommandCaller {
    int32_t screen;
    int32_t param;
};
extern RouteCommandCaller g_RoutePointCaller;
// Set by a successful re-route, cleared when alternatives are planned.
extern int32_t g_RouteJustRerouted;
// Keeps the via and avoid points through the next ResetRoutePoints.
extern int32_t g_KeepRoutePoints;
// The route-point command's screen, param; the re-route tries since the last full re-plan.
int32_t RerouteTryCount();
void ResetRerouteTries();
// Shows a route message (UTF-16) in the box with one OK button for the owner; 613.
int32_t ShowRouteMessage(int32_t owner, const char16_t* text);
// The map centred and scaled on the route (view mode held at 0 meanwhile).
void FitRouteIntoView();
// Copies the route into slot `slot` of the alternative-route set with its length and time; 1
// when copied.
int32_t KeepRouteInSlot(int32_t slot);
// A wide text into a route point's name (20 characters, the rest zero).
void SetRoutePointName(RoutePoint* point, const char16_t* name);
// Logs a failed save (the commands go on).
void SaveParamsLogged(uint32_t mask);
