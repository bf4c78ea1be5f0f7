/*
 * Converts between screen and map points for the current view and answers position questions for
 * the map screens. The conversions combine a centre from the caller with g_MapViewport and the
 * scale from the settings, so the viewport must be filled in before they are used. IsOnMapArea
 * instead goes by the skin's rectangles and the current screen.
 */
#include "hmi/map_geometry.h"

#include "core/mainsettings.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "render/view/view_transform.h"

#include <cstdlib>

MapViewport g_MapViewport;
int16_t g_SidePanelWidth;
int32_t g_CameraButtonShown;

namespace {

bool InsideSkinRect(int32_t element, int32_t index, int32_t x, int32_t y) {
    SkinPicture r;
    // A missing or empty picture contains no point, so an area the skin lacks blocks nothing.
    if (!GetSkinPicture(element, index, &r) || r.w <= 0 || r.h <= 0) return false;
    return r.x <= x && x <= r.x + r.w - 1 && r.y <= y && y <= r.y + r.h - 1;
}

int64_t Cross(const MapPoint& a, const MapPoint& b, int32_t x, int32_t y) {
    // The sign tells on which side of the line from a to b the point lies, and 0 means on it. The
    // factors are widened first because products of map distances far exceed 32 bits.
    return (int64_t(b.x) - a.x) * (int64_t(y) - a.y) - (int64_t(b.y) - a.y) * (int64_t(x) - a.x);
}

} // namespace

int32_t CurrentViewScale() {
    int32_t level = GetScaleLevel();
    int32_t is3D = g_MainSettings != nullptr && g_MainSettings->MapViewMode == 2 ? 1 : 0;
    // A negative level is read as level 0.
    return ScaleOfLevel(level < 0 ? 0 : level, is3D);
}

int32_t MapPointToScreenAt(int32_t cx, int32_t cy, int32_t x, int32_t y, int16_t* sx, int16_t* sy) {
    const MapViewport& v = g_MapViewport;
    return ViewWorldToScreen(cx, cy, v.left, v.top, v.right, v.bottom, v.anchorX, v.anchorY,
                             CurrentViewScale(), v.birdsEye, v.tilt, v.angle, x, y, sx, sy);
}

int32_t ScreenPointToMapAt(int32_t cx, int32_t cy, int32_t sx, int32_t sy, int32_t* x, int32_t* y) {
    const MapViewport& v = g_MapViewport;
    // Screen points beyond 16 bits are not on any screen; they are held at its edge.
    if (sx < -32768) sx = -32768;
    // Without the limits the narrowing below would wrap: 40000 would turn into -25536, on the
    // opposite side.
    if (sx > 32767) sx = 32767;
    if (sy < -32768) sy = -32768;
    if (sy > 32767) sy = 32767;
    return ViewScreenToWorldAlt(cx, cy, v.left, v.top, v.right, v.bottom, v.anchorX, v.anchorY,
                                CurrentViewScale(), v.birdsEye, v.tilt, v.angle, int16_t(sx),
                                int16_t(sy), x, y);
}

// Fills four points, clockwise on the screen from the top left, so that neighbours in the array
// share an edge as PointInConvexPolygon expects.
void ScreenRectToMapQuad(int32_t l, int32_t t, int32_t r, int32_t b, MapPoint* out) {
    int32_t cx = g_MainSettings != nullptr ? g_MainSettings->MapCentreX : 0;
    int32_t cy = g_MainSettings != nullptr ? g_MainSettings->MapCentreY : 0;
    const int32_t corners[4][2] = {{l, t}, {r, t}, {r, b}, {l, b}};
    for (int32_t i = 0; i < 4; ++i)
        ScreenPointToMapAt(cx, cy, corners[i][0], corners[i][1], &out[i].x, &out[i].y);
}

void ScreenIconQuadToMap(int32_t x, int32_t y, int32_t w, int32_t h, MapPoint* out) {
    // x is the icon's middle and y its top edge: x 100 and w 31 give 85 to 115.
    ScreenRectToMapQuad(x - w / 2, y, x + w / 2, y + h, out);
}

// Works for either winding. In the square (0,0), (10,0), (10,10), (0,10) the point (15,0) gives 0
// on the first edge, then -50 and 100, so it is outside. A point on the border counts as inside.
int32_t PointInConvexPolygon(int32_t x, int32_t y, const MapPoint* points, int32_t n) {
    if (points == nullptr || n < 2) return 0;
    // A point on the line of one edge can still lie outside: only the other edges decide.
    int64_t first = 0;
    for (int32_t i = 0; i < n; ++i) {
        int64_t c = Cross(points[i], points[(i + 1) % n], x, y);
        if (c == 0) continue;
        if (first == 0)
            first = c;
        else if ((c > 0) != (first > 0))
            return 0;
    }
    return 1;
}

int32_t IsNearPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // Each axis is tested alone, so the area is a square: 1500 off on both axes is still near,
    // 1501 on one is not.
    return std::llabs(int64_t(x1) - x2) <= NEAR_POINT_UNITS &&
                   std::llabs(int64_t(y1) - y2) <= NEAR_POINT_UNITS
               ? 1
               : 0;
}

int32_t IsOnMapArea(int16_t x, int16_t y) {
    int32_t screen = GetCurrentScreen();
    bool overview = screen == 578 || screen == 579;
    if (!overview && InsideSkinRect(SKIN_MAP_FIXED_AREAS, 0, x, y)) return 0;
    if (screen == MAIN_MAP_SCREEN && InsideSkinRect(SKIN_MAP_FIXED_AREAS, 1, x, y)) return 0;
    if (InsideSkinRect(SKIN_MAP_FIXED_AREAS, 2, x, y)) return 0;
    if (overview) {
        SkinPicture panel;
        GetSkinPicture(SKIN_MAP_FIXED_AREAS, 3, &panel);
        // Only the panel's width is used: the strip from the left edge is blocked over the full
        // height.
        if (x >= 0 && x <= panel.w) return 0;
    }
    // The flag dates from the last MapScreenDraw, so the answer matches what was drawn.
    if (g_CameraButtonShown != 0 && InsideSkinRect(SKIN_MAP_CAMERA_BUTTON, 4, x, y)) return 0;
    return 1;
}
