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
void DrawPointMap574Info();
void OpenGpsStatusScreen(int32_t from, int32_t param);
void OpenRotatingMapScreen(int32_t from, int32_t sign);
int32_t GetPointMap575Origin();
int32_t GetPointMap577Origin();
int32_t IsPointMap573FromSearchMode3();
// The route a gesture asked for: no gesture asks for one yet.
void RunPendingGestureRoute();
// The route simulation screen: not opened from a demonstration screen (0), its toggle is off.
int32_t RouteSimulationOpener();
int32_t RouteSimulationToggleOn();
// The around-POI search: no results in any category.
void SearchAroundPoiCategories(int32_t x, int32_t y);

// Route, places and settings screens.
int32_t IsMapViewScreen(int32_t id);
int32_t IsPointMap577NotFromSearchMode3();
void OpenLocationCodeChoiceScreen(int32_t from, int32_t param);

// The point-on-map screen 571: the screen that opened it (its Open sets it; -1 until then).
extern int32_t g_PointMap571From;
int32_t GetPointMap571Origin();

// The plug-in POI layer's name filter over found POIs: without its file every POI stays (the
// count returned as given).
struct SearchResultRecord;
int32_t FilterByPluginPoiNames(SearchResultRecord* results, int32_t count);

// Renderer callbacks of the map screens: they answer "not drawn", so the renderer's own
// drawing applies.
// The plug-in POI layer: its file is not read, so it draws nothing.
int32_t PluginPoiDraw(const ViewTransform* view, const int32_t worldRect[4],
                      const int32_t screenRect[4], int32_t dx, int32_t dy, int16_t surface);
