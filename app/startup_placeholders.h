// Placeholders for what the start-up sequence needs of subsystems not built yet, under the
// names those subsystems will have, grouped by owner. Each does the least the start-up needs
// and never reports work it did not do: where the real step can fail, the placeholder answers
// as the failed step would (the start-up then goes on as it does without that feature). A
// group goes away when its subsystem lands.
#pragma once

#include "port/wintypes.h"

#include <cstdint>

struct NavContext;
struct MapDrawContext;
struct ViewTransform;
struct RouteRequest;

// Guidance callbacks of the map screens.
using MapPainterFn = void (*)();

// Route planning.
// 3: nothing allocated (the start-up goes on without a route store).
int32_t AllocPlannedRoute(NavContext* nav);
void InitRoutePlan(NavContext* nav);
void SetRoutePlanMode(int32_t mode);
// The planner's waypoint table; null while no planner exists.
void RoutePlan_GetWaypointTable(RouteRequest** table);

// Route guidance and voice prompts.
void InitGuidanceContext(NavContext* nav);
// -1: no guidance engine takes the setting.
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, MapPainterFn value);
int32_t SetGuidanceSetting(NavContext* nav, int32_t id, int32_t value);
void RefreshGuidanceAfterSettings(NavContext* nav);
// Switches of the layer profiles, read by speech substitution, camera alerts and notices.
extern uint16_t g_AllCameraTypesEnabled;
extern uint16_t g_CameraAlertsEnabled;

// Map screens and guidance display: renderer callbacks, the picture thread, the first screens.
int32_t DrawResourceSymbol(const int32_t* points, int32_t count, uint32_t lineColour,
                           uint32_t fillColour, int32_t width, uint32_t featureId,
                           uint32_t pictureIndex, int16_t surface);
int32_t DrawDirectionArrow(int32_t x, int32_t y, int32_t size, int32_t size2, int32_t dirX,
                           int32_t dirY, int16_t surface);
void DrawCameraPointHook(const ViewTransform* view, int32_t sx, int32_t sy, int32_t objectCode,
                         int32_t unused, int16_t surface);
void CameraAlert();
void FormatRoadLabelText();
int32_t IsPluginSymbolKind(const char16_t* name, int32_t classCode, int32_t x, int32_t y,
                           int32_t unused);
void SetLabelLayerMode();
void ApplyMapViewOption();
void CreatePictureEvents();
void StartPictureThread();
void CreateStartupNoticeScreen();
void InitMainMapScreen();

// Search engine.
void InitCategoryNames();
void StartSearchWorker();
void OnSearchProgress();
void OnSearchDone();
void OnSearchStep();

// Search screens and text entry.
void StartHandwritingEngine();

// Route, places and settings screens.
void LoadMapInfoFile();
void InitEngineeringOptions();

// 3D view: without the render library the set-up fails and transitions stay off.
int32_t Init3DMode();

// Connected services.
void LoadFmLibrary();
// Above 0 when the network library is up; 0: not loaded.
int32_t LoadNetLibrary();
void TrafficInit();
void VksInit();
