// Placeholders for what the screen manager and the resource readers need of modules that are
// not built yet, under the names those modules will have. Each does the least its caller needs,
// and none reports work it did not do. A module's lines go away when the module lands.
#pragma once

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

// Map screens and guidance display: the simulation screen's pause key (3 toggles the demo
// drive's pause flag, locate/gps/demo_drive.h).
int32_t HandleRouteSimulationCommand(int32_t command);
// Search screens.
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

// Debug aids of the engineering screen: its screenshot switch is off, so no screenshot exists.
int32_t SaveScreenshotOnHotSpot(const char* programDir, InputEvent* event);
// Map screens: the point-map view.
void ResetCurrentPointMapView();
// Search screens: nothing to leave while they are placeholders.
void LeaveNameSearchScreen();
void LeaveCrossroadSearchScreen();
void LeaveDistrictBrowseScreen();
void LeaveDistrictNameSearchScreen();
void LeaveRegionPoiSearchScreen();
// Screens and text entry at shut-down and start-up: nothing is running to stop or start.
void EngineeringShutdown();
void AddrBookShutdown();
void CloseQueryHistoryAtExit();
void StartHandwritingEngine();
void StopHandwritingEngine();
// Text entry: no input panel is painted.
void FlushInputPanelPaint();
// Route, places and settings screens.
void LoadMapInfoFile();
void InitEngineeringOptions();
// Settings screens: the GPS status screen's running clock is paused by its own command.
extern uint8_t g_GpsStatusClockPaused;
// The track list: the recorded track it chose and its points {x, y}; none until tracks are
// kept.
extern int16_t g_ShownTrackIndex;
const int32_t* BrowsedTrackPoints(int32_t* count);
