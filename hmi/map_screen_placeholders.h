// Placeholders for what the map-screen framework needs of the map screens, the 3D view, the
// settings screens and the connected services before those land, under the names they will
// have (the screens' Open operations are the placeholder rows of the screen table). Each does the
// least its caller needs and reports nothing done that it did not do; an owner's lines go away when
// its module lands.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"

struct NavContext;
struct MapViewport;
struct ViewTransform;

// Map screens and guidance display.
void OpenGpsStatusScreen(int32_t from, int32_t param);
void OpenRotatingMapScreen(int32_t from, int32_t sign);
// The route a gesture asked for: no gesture asks for one yet.
void RunPendingGestureRoute();
// The route simulation screen: not opened from a demonstration screen (0), its toggle is off.
int32_t RouteSimulationOpener();
int32_t RouteSimulationToggleOn();

// Route, places and settings screens.
int32_t IsMapViewScreen(int32_t id);
void OpenLocationCodeChoiceScreen(int32_t from, int32_t param);
