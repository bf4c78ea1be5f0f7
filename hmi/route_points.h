// The route points the point screens set: a point becomes the destination, the start, a via
// point or an avoid point; replacing a start, via point or avoid point that is set asks first
// (message box 613), and a plan that fails afterwards puts the old points and route back. Also
// the return trip, the route colours of the sign panel, the redraw requests and the map view's
// stage hook that draws the traffic colours and the alternative routes.
#pragma once

#include <cstdint>

struct RoutePoint;
struct ViewTransform;

// The questions before a route point is replaced.
extern const char16_t START_QUESTION[];
extern const char16_t VIA_QUESTION[];
extern const char16_t AVOID_QUESTION[];

enum RoutePointChoice : int32_t {
    CHOICE_START = 0,
    CHOICE_REPLACE_VIA = 1,
    CHOICE_REPLACE_AVOID = 2,
    CHOICE_NEW_VIA = 3,
    CHOICE_NEW_AVOID = 4,
};

void SetRouteToMapCentre();
void SetDestinationFromList(int32_t index);
void SwapStartAndDestination();
void SetStartAtMapCentre();
void SetRoutePointAtMapCentre(RoutePoint* point, const char16_t* name);
void PreparePointEntryAtMapCentre();
// Screen ids for the screen manager.
int32_t SetStartWithConfirm(int32_t screen, int32_t param);
int32_t SetViaPointWithConfirm(int32_t screen, int32_t param);
int32_t SetAvoidPointWithConfirm(int32_t screen, int32_t param);
void ApplyRoutePointChoice(int32_t choice);
int32_t SetStartWithoutReplan();
int32_t GetRoutePointCallerScreen();
void RequestMapRedrawFromGuidance();
void RequestMapRedrawFromRing();
// Colour i (0..5) of the day or the night set; 0 for another i.
uint32_t GetRouteUiColor(int32_t i);
// The stage hook: at stage 2 the traffic colours and, on screen 578, the alternative routes.
void DrawRouteOverlays(int16_t surface, const ViewTransform* view, int32_t stage);
void AnnounceCurrentDestination();
// The route kept aside in RouteBak.pxd (how 1): 1 written, else 0. Taking it back reads it in
// once and restarts guidance on it: 1, or 0 when nothing was set aside or it cannot be read.
int32_t SetRouteAside(uint32_t how);
int32_t TakeRouteBack();
void SetRouteAsideFlag(int32_t on);
int32_t IsRouteAside();
// The name a point put at (x, y) gets: the screen's name, the configured start's name within
// 10 m of it, or the position's description.
void NameRoutePoint(RoutePoint* point, const char16_t* screenName);
