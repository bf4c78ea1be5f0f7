// Screen and map geometry of the map screens: the map area of the current screen, conversions
// between screen and map points in the current view, and the tests on points the screens make
// (inside a convex area, near another point, on the map rather than on a fixed button).
#pragma once

#include <cstdint>

// The map area of the current map screen and the view it is drawn with.
struct MapViewport {
    int32_t left, top, right, bottom; // inclusive
    int16_t anchorX, anchorY;         // where the centre is drawn
    int16_t birdsEye;                 // 1 in the 3D view
    int16_t tilt;
    int16_t angle;          // map rotation in degrees
    int16_t split;          // the junction view's share of the width, 0 none
    int16_t insetX, insetY; // centre of the junction inset, -1 without a panel
};

struct MapPoint {
    int32_t x, y;
};

// The covered area: a pan never leaves it.
constexpr int32_t KEY_PAN_MIN_X = 214000000, KEY_PAN_MAX_X = 561600000;
constexpr int32_t KEY_PAN_MIN_Y = 3800000, KEY_PAN_MAX_Y = 236200000;
constexpr int32_t PEN_PAN_MIN_X = 216000000, PEN_PAN_MAX_X = 561600000;
constexpr int32_t PEN_PAN_MIN_Y = 4800000, PEN_PAN_MAX_Y = 235200000;
constexpr int32_t NEAR_POINT_UNITS = 1500;

extern MapViewport g_MapViewport;
// Width of the guidance side panel left of the map: 0 hidden, the screen width when a
// full-width junction picture is shown.
extern int16_t g_SidePanelWidth;
extern int32_t g_CameraButtonShown;

// The current view's scale (level and view mode of the settings).
int32_t CurrentViewScale();
// Screen position of map point (x, y) with the view centred on (cx, cy); 0, or -1 when the
// point lies outside what 16 bits hold.
int32_t MapPointToScreenAt(int32_t cx, int32_t cy, int32_t x, int32_t y, int16_t* sx, int16_t* sy);
// Map position of a screen point with the view centred on (cx, cy), as the pans convert it.
int32_t ScreenPointToMapAt(int32_t cx, int32_t cy, int32_t sx, int32_t sy, int32_t* x, int32_t* y);
// Map positions of the corners of a screen rectangle in the current view.
void ScreenRectToMapQuad(int32_t l, int32_t t, int32_t r, int32_t b, MapPoint* out);
void ScreenIconQuadToMap(int32_t x, int32_t y, int32_t w, int32_t h, MapPoint* out);
// 1 when every edge's cross product with the point has the sign of the first (zero inside).
int32_t PointInConvexPolygon(int32_t x, int32_t y, const MapPoint* points, int32_t n);
int32_t IsNearPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// 0 on a fixed button area of the map screens, else 1.
int32_t IsOnMapArea(int16_t x, int16_t y);
