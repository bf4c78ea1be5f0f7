// Placeholders for what the screen manager and the resource readers need of modules that are
// not built yet, under the names those modules will have. Each does the least its caller needs,
// and none reports work it did not do. A module's lines go away when the module lands.
#pragma once

#include <atomic>
#include <cstdint>

#include "hmi/controls.h"

struct InputEvent;
struct NavContext;

// Text entry: the handwriting candidate strip is not built, so it is never active.
void PaintHandwritingCandidates();
int32_t IsHandwritingActive();
// Text entry: no input frame exists, so its panel is never open (state 1) and the input
// method is the letters (0); the list key's state is only kept.
int32_t GetInputFrameState();
void SetInputFrameState(int32_t state);
uint8_t GetInputMethod();
int32_t SetInputFrameListKeyEnabled(uint32_t enabled); // 179
extern uint8_t g_InputFrameListKeyState;               // 0 enabled, 3 greyed
// Text entry: the stroke panel has no strokes and no candidates until the text entry lands.
constexpr int32_t STROKE_PANEL_CONTROLS = 21;
constexpr int32_t STROKE_SHOWN_LIMIT = 5; // controls 11..15
extern int16_t g_StrokeCount;
extern uint8_t g_StrokeKeys[STROKE_SHOWN_LIMIT]; // 'h'..'l'
extern const char16_t* g_StrokeCandidates;
extern int32_t g_StrokeCandidateCount;
extern int32_t g_StrokePanelPage;
extern ControlRecord g_StrokePanelControls[STROKE_PANEL_CONTROLS];
extern ControlList g_StrokePanelList;
extern uint16_t g_StrokePanelFocus;

// Map screens and guidance display.
// 1 while the user paused the simulation; the demo-drive thread reads it between steps.
extern std::atomic<uint32_t> g_DemoDrivePaused;
extern int32_t g_SimulationSavedX, g_SimulationSavedY; // the vehicle when the simulation view began
extern int16_t g_SimulationSavedHeading;
int32_t HandleRouteSimulationCommand(int32_t command); // 3 toggles the pause
void ResetCameraAlerts();
// Positioning, route planning, guidance.
void ClearRouteMarks();
void RestartGuidance(NavContext* nav);
int32_t StartRouteSimulation();
int32_t StepRouteSimulation(int32_t speed, int32_t step, int32_t* out);
int32_t StopRouteSimulation();
// Search and search screens.
void CloseSearchSources(int32_t flags);
int32_t GetMapInfoRequestA();
int32_t GetMapInfoRequestB();
int32_t GetEngineeringMenuRequest();
void SetMapInfoRequestA(int32_t value);
void SetMapInfoRequestB(int32_t value);
void SetEngineeringMenuRequest(int32_t value);
// Menus, help and overlays.
const uint8_t* GetHelpPicture(uint32_t item, uint16_t* width, uint16_t* height,
                              uint32_t* packedSize);
void DrawScreenshotHotSpot();
void DrawTouchCounters();
// 3D view and transitions (g_Render3DAvailable is in params/placeholders.h).
void PlayPendingTransition();
// Connected services.
void VksShowProgress(int32_t kind);
void VksRegister(uint32_t param, int32_t flag);
int32_t VksIsRegistered();
void VksPostRegister(uint16_t param);
void VksRetryGuide(uint32_t param);
void VksOnDownloadDone();
void VksOnPhoneState(int32_t code);
int32_t VksIsCallPlaced();
void TrafficOnServiceMessage(int32_t code);

// Debug aids of the engineering screen: its screenshot switch is off, so no screenshot exists.
int32_t SaveScreenshotOnHotSpot(const char* programDir, InputEvent* event);
// 3D view: without the render library the 3D point view is never on.
int32_t Is3DPointViewOn();
// Map screens: the point-map view and its step by the shaped button's zone.
void ResetCurrentPointMapView();
void Step3DViewByZone();
// Search screens: nothing to leave while they are placeholders.
void LeaveNameSearchScreen();
void LeaveCrossroadSearchScreen();
void LeaveDistrictBrowseScreen();
void LeaveDistrictNameSearchScreen();
void LeaveRegionPoiSearchScreen();
// Route planning, positioning: no route and no vehicle state exist to clear.
void RoutePlan_ClearRoute();
void ResetVehicleFlags();
void ResetRoutePoints();
