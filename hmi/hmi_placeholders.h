// Placeholders for what the screen manager and the resource readers need of modules that are
// not built yet, under the names those modules will have. Each does the least its caller needs,
// and none reports work it did not do. A module's lines go away when the module lands.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

struct InputEvent;
struct NavContext;
struct SearchResultRecord;

// Map screens and guidance display: the simulation screen's pause key (3 toggles the demo
// drive's pause flag, locate/gps/demo_drive.h).
int32_t HandleRouteSimulationCommand(int32_t command);
// Menus, help and overlays.
const uint8_t* GetHelpPicture(uint32_t item, uint16_t* width, uint16_t* height,
                              uint32_t* packedSize);
void DrawScreenshotHotSpot();
void DrawTouchCounters();

// Debug aids of the engineering screen: its screenshot switch is off, so no screenshot exists.
int32_t SaveScreenshotOnHotSpot(const char* programDir, InputEvent* event);
// Screens and text entry at shut-down and start-up: nothing is running to stop or start.
void EngineeringShutdown();
void AddrBookShutdown();
// Route, places and settings screens.
void LoadMapInfoFile();
// The map-information file is not read yet, so its page is never offered.
int32_t IsMapInfoLoaded();
void InitEngineeringOptions();
// Settings screens: the GPS status screen's running clock is paused by its own command.
extern uint8_t g_GpsStatusClockPaused;
// The track list: the recorded track it chose and its points {x, y}; none until tracks are
// kept.
extern int16_t g_ShownTrackIndex;
const int32_t* BrowsedTrackPoints(int32_t* count);
