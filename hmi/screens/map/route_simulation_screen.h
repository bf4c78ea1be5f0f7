// The route simulation screen (570): a simulated car drives the planned route (the demonstration
// drive) and the screen shows it as the main map does: map, junction pictures and panel, the
// next-manoeuvre box, the guidance panel and the spoken prompts. Its own buttons change the speed
// (1, 2, 4, 8, 16), pause and resume, stop, repeat the prompt, zoom, hide or show the junction
// panel and open the route details; while paused the pen and the direction keys move the map.
// The route screens open it with the full set; the demonstration screens 609, 610 and 650 with a
// reduced set on a foldable panel. Main thread; the demo-drive thread reads the speed and the
// pause byte.
#pragma once

#include "hmi/screens/menus/demo/demo_routes.h"

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_SIMULATION_SCREEN_ID = 570;
constexpr int16_t SIMULATION_FIRST_SHARED = 13;

enum RouteSimulationControl : int32_t {
    SIM_SLOWER = 0,
    SIM_SPEED = 1, // the speed shown, always disabled
    SIM_FASTER = 2,
    SIM_PAUSE = 3, // pause or resume
    SIM_STOP = 4,
    SIM_REPEAT = 5,
    SIM_ZOOM_OUT = 6,
    SIM_ZOOM_IN = 7,
    SIM_FOLD = 8,        // the demonstration panel's fold
    SIM_AREA = 9,        // beside the route criterion: no picture, no command
    SIM_HIDE_PANEL = 10, // hide the junction panel
    SIM_SHOW_PANEL = 11, // show it again
    SIM_DETAILS = 12,    // the route details: no picture
};

// SKIN_ROUTE_SIMULATION.
enum RouteSimulationSkin : int32_t {
    RS_SLOWER = 0,
    RS_FASTER = 4,
    RS_PAUSE = 8,
    RS_RESUME = 12,
    RS_STOP = 16,
    RS_REPEAT = 20,
    RS_ZOOM_OUT = 24,
    RS_ZOOM_IN = 28,
    RS_FOLD_OPEN = 32,
    RS_FOLDED = 36,
    RS_HIDE_PANEL = 40,
    RS_SHOW_PANEL = 44,
    RS_SPEEDS = 48, // speeds 1, 2, 4, 8, 16
    RS_PICTURES = 53
};
// SKIN_ROUTE_SIMULATION_PLACES.
enum RouteSimulationPlace : int32_t {
    RS_AREA_PLACE = 0,
    RS_AREA_HIGHWAY_PLACE = 1,
    RS_DETAILS_PLACE = 2,
    RS_DEMO_PAUSE = 3, // then stop, zoom out, zoom in, fold
    RS_DEMO_FOLDED_PLACE = 8,
};

// The speeds of speedIndex 0..4.
constexpr int16_t kSimulationSpeeds[5] = {1, 2, 4, 8, 16};

// What the demonstration screens changed and a stop from 650 (or a spin from 652..655, 609) gives
// back (g_DemoSaved*) lives with the demonstrations' places.

void OpenRouteSimulationScreen(int32_t from, int32_t param);
void InitRouteSimulationScreen();
void EnterRouteSimulationScreen(int32_t from);
void DrawRouteSimulationScreen();
void PaintRouteSimulationScreen();
int32_t OnRouteSimulationInput(InputEvent* event, const ScreenRecord* record);
int32_t HandleRouteSimulationCommand(int32_t index);
int32_t HandleRouteSimulationKey(InputEvent* event);
void LayoutRouteSimulationScreen();
void RelayoutSimulationByPictures(int32_t count, int32_t highway);
void MarkSimulationRepaint(int32_t count, int32_t junctionDrawn);
// Stops the drive and puts positioning and guidance back (the car where the simulation found it).
void EndSimulationDrive();
// Pauses a running drive while 570 is current, keeping the car's place for the paused view.
void PauseSimulationDrive();
// The screen that opened the simulation.
int32_t GetSimulationOpener();
// 1 from the screen's Create until its drive ends.
int32_t RouteSimulationRunning();
// 1 while the screen shows the junction panel when there is one (its panel switch): from its
// Create, and again whenever no picture is up.
int32_t RouteSimulationPanelOn();
// 1 while the demonstration panel is folded (its command 8).
int32_t RouteSimulationFolded();
// The speed step 0..4.
int32_t RouteSimulationSpeedIndex();
// The place the paused view is drawn around.
void RouteSimulationPausedPosition(int32_t* x, int32_t* y);

// The host's "simulate" switch (the launcher's --simulate): once the main map has asked its
// start-up questions and a route is planned, it opens this screen, once per start. True when it
// did (the caller's paint ends there).
bool OpenSimulationOnHostRequest();
