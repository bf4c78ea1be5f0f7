// The route simulation screen (570), the least of it until its own buttons are built: it opens
// the simulation view as the screen's Create does (the demonstration drive at speed 4 along the
// planned route), draws the map around the simulated car with the junction pictures, the
// next-manoeuvre box and the guidance panel, runs the voice step after each paint, and ends the
// drive on a tap or Esc, back on the main map. Main thread.
#pragma once

#include <cstdint>

struct InputEvent;
struct ScreenRecord;

constexpr int32_t ROUTE_SIMULATION_SCREEN_ID = 570;

void OpenRouteSimulationScreen(int32_t from, int32_t param);
void InitRouteSimulationScreen();
void EnterRouteSimulationScreen(int32_t from);
void DrawRouteSimulationScreen();
void PaintRouteSimulationScreen();
int32_t OnRouteSimulationInput(InputEvent* event, const ScreenRecord* record);
// Stops the drive and puts positioning and guidance back (the car where the simulation found it).
void EndSimulationDrive();
// 1 from the screen's Create until its drive ends.
int32_t RouteSimulationRunning();
// 1 while the screen shows the junction panel when there is one (its panel switch): from its
// Create, and again whenever no picture is up.
int32_t RouteSimulationPanelOn();

// The host's "simulate" switch (the launcher's --simulate): once the main map has asked its
// start-up questions and a route is planned, it opens this screen, once per start. True when it
// did (the caller's paint ends there).
bool OpenSimulationOnHostRequest();
