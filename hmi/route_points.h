// The route points the point screens set: a point becomes the destination, the start, a via
// point or an avoid point; replacing a start, via point or avoid point that is set asks first
// (message box 613), and a plan that fails afterwards puts the old points and route back. Also
// the return trip, the route colours of the sign panel, the redraw requests and the map view's
// stage hook that draws the traffic colours and the alternative routes.
#pragma once

#include <cstdint>

#include "params/userlists.h"
#include "platform/fileio.h"

struct NavContext;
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
// The route backup: the route in RouteBak.pxd and its route points in memory, taken before
// the route is planned again without a road, so that a failed plan, or a later visit to the
// route details without a route, brings the route back. The file is replaced whole or not at
// all; g_RouteBackupValid is 1 only after a complete write in this run, and a failed write
// clears it (an older file belongs to another route).
extern uint8_t g_RouteBackupValid;
extern RoutePlanEntry g_RouteBackupEntry;
// One backup file is open at a time; opening closes the kept one. The write form is the new
// copy that RouteBackupClose puts in place: 1 when it did (a read form: 1 closed), 0 when
// nothing was open or the copy could not be put in place.
Stream* RouteBackupOpen(NavContext* nav);
Stream* RouteBackupOpenRead(NavContext* nav);
int32_t RouteBackupClose();
// With a route: the file written and the points kept; 1, or 0 (nothing kept; without the file
// the main map is opened).
int32_t RouteBackupSave();
// The route cleared when the file exists; with a backup of this run, the route read back (a
// damaged file leaves none) and the route points put back. 1 when a route came back.
int32_t RouteBackupRestore();
// The name a point put at (x, y) gets: the screen's name, the configured start's name within
// 10 m of it, or the position's description.
void NameRoutePoint(RoutePoint* point, const char16_t* screenName);
