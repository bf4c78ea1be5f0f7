// Placeholders for what the map-screen framework needs of the map screens, the 3D view, the
// settings screens and the connected services before those land, under the names they will
// have (the screens' Open operations are the placeholder rows of the screen table). Each does the
// least its caller needs and reports nothing done that it did not do; an owner's lines go away when
// its module lands.
#pragma once

#include <cstdint>

#include "app/tick_placeholders.h" // GetTrafficState, GetPointMap571Origin
#include "guidance/maneuver_info.h"

struct NavContext;
struct MapViewport;
struct JunctionPicture;

// Map screens and guidance display.
// The point the point-on-map screens show.
constexpr int32_t SELECTED_POINT_NAME_CHARS = 31;
struct SelectedPoint {
    int32_t x, y;
    char16_t name[SELECTED_POINT_NAME_CHARS + 1];
    int32_t kind;
    int32_t districtCode;
};
extern SelectedPoint g_SelectedPoint;
// The map area of the current screen: the whole screen right of the side panel, the centre
// drawn in its middle, turned with the car in heading-up mode.
void ComputeMapViewFrame(MapViewport* viewport, int32_t a, int32_t b);
// 0: no route to fit.
int32_t FitRouteInView(int32_t* x, int32_t* y, int32_t* scale, int32_t variant);
int32_t IsAutoZoomActive();
void RunAutoZoom();
int32_t GetMapTopMargin(); // 40
void DrawAreaOverlay(int32_t x, int32_t y, int32_t a, int32_t b);
void DrawTargetLine(int32_t x, int32_t y);
void DrawPositionMark(int32_t mode, int32_t option);
void DrawPointMap574Info();
void DrawClockText();
int16_t DrawRouteCameraWarning(int32_t option);
int16_t DrawUserCameraWarning(int32_t option);
void DrawMarkerByType(int16_t x, int16_t y, int32_t type, int16_t surface);
void AddUserCamera();
void OpenGpsStatusScreen(int32_t from, int32_t param);
void OpenRotatingMapScreen(int32_t from, int32_t sign);
int32_t GetPointMap575Origin();
int32_t GetPointMap577Origin();
int32_t IsPointMap573FromSearchMode3();
// The upcoming manoeuvres the map screens show; none is taken while guidance is not built.
constexpr int32_t MANEUVER_SNAPSHOT_LIMIT = 5;
extern ManeuverInfo g_ManeuverSnapshot[MANEUVER_SNAPSHOT_LIMIT];
extern int32_t g_ManeuverSnapshotCount;
// 0: no manoeuvre ahead.
int32_t SnapshotUpcomingManeuvers(int32_t mode);
void UpdateDistrictFmText(int32_t x, int32_t y, int32_t flag, int32_t* out);
// The junction pictures' decoding thread: nothing decodes yet, so nothing is ever decoded.
void RequestPictureDecode();
int32_t IsPictureDecoded();
void ResetPictureDone();

// Map database: the picture store is not open (205: no picture).
int32_t ReadJunctionPicture(uint8_t* buffer, uint32_t capacity, int32_t night,
                            JunctionPicture* out);

// 3D view: no 3D configuration exists, so tilt and horizon factor are 0 and the perspective 0.
void Set3DScaleLevel(int32_t level);
void Draw3DMapFrame();
int32_t Get3DTilt();
int32_t Get3DPerspective();
int32_t Get3DHorizonFactor();

// Route, places and settings screens.
void SaveMapCenter();
int32_t IsMapViewScreen(int32_t id);
int32_t IsPointMap577NotFromSearchMode3();
void OpenLocationCodeChoiceScreen(int32_t from, int32_t param);

// Search screens: the screen that opened the name search, 0 none.
int32_t GetNameSearchCaller();

// Search engine: the result lists the point-on-map screens step through are empty until the
// search lands (count 0, nothing selected).
int32_t SearchListCount(int32_t source);
int32_t SearchListFirstRow(int32_t source);
int32_t SelectSearchListItem(int32_t source, int32_t index);

// Connected services: no traffic snapshot, no FM request, the one-key call not placed.
int32_t GetTrafficEventCount();
void OpenTrafficScreen(int32_t from, int32_t param);
void VksCallService();
extern int32_t g_FmPanelRequest;
void FmApplyFrequency(int32_t request);
void ShowFmPanel();
void RefreshFmPanelShown(int32_t quiet);

// Guidance: no route is guided, so no junction view, no manoeuvre, no sentence and no voice step.
int32_t GetJunctionViewMode();
int32_t GetUpcomingManeuverCount(NavContext* nav); // 0
// -1: no manoeuvre in the slot (nothing copied).
int32_t GetUpcomingManeuver(NavContext* nav, int16_t slot, ManeuverInfo* out);
// -1: no steps (count set to 0).
int32_t GetGuidancePointSteps(NavContext* nav, int16_t slot, int16_t* count, ManeuverInfo* out);
// -1: no next manoeuvre (nothing written).
int32_t GetNextManeuverRoadInfo(NavContext* nav, ManeuverRoadInfo* out);
