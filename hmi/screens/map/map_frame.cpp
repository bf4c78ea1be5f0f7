/*
 * Works out which part of the screen the map gets and where in it the view centre falls, then
 * draws the car mark or the cursor and the line towards a target. ComputeMapViewFrame takes
 * heading, view mode, panel and current screen into the MapViewport handed to it. The drawing and
 * projecting functions read g_MapViewport, so that one has to be filled before a mark or line is
 * drawn. ProjectCarMark serves both DrawCarMark and PositionMarkBox, which keeps the box on the
 * mark.
 */
#include "hmi/screens/map/map_frame.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/bitmap_draw.h"
#include "locate/gps/demo_drive.h"
#include "hmi/junction_pictures.h"
#include "hmi/route_commands.h"
#include "hmi/screens/map/main_map_skin.h"
#include "hmi/screens/map/maneuver_snapshot.h"
#include "hmi/screens/menus/tracks/track_list_screen.h"
#include "hmi/map_geometry.h"
#include "hmi/map_view_control.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_constants.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_search.h"
#include "render/view/map_view.h"
#include "render/view/view_transform.h"

#include <cmath>
#include <cstdio>

namespace {

// The remainder keeps the sign of its operand in C++, hence the second step: -10 becomes 350, and
// 370 becomes 10.
int32_t Normalise360(int32_t degrees) {
    return ((degrees % 360) + 360) % 360;
}

uint16_t MapFrameMapViewModeNow() {
    return g_MainSettings != nullptr ? g_MainSettings->MapViewMode : 0;
}

bool MapFrameSimulationRunning() {
    return g_DemoDrivePaused.load() == 0;
}

// A picture the skin lacks counts as width 0, which leaves the map's left edge at the screen
// border.
int32_t SkinWidth(int32_t element, int32_t index) {
    SkinPicture p;
    return GetSkinPicture(element, index, &p) ? p.w : 0;
}

int32_t AnchorLimit() {
    int16_t x = int16_t(g_ScreenWidth), y = 0;
    GetSkinPointAt(SKIN_MAIN_MAP_POINTS, POINT_ANCHOR_LIMIT, &x, &y);
    return x;
}

// A negative level is read as level 0, and any nonzero birdsEye is reduced to 1 for the lookup.
int32_t CurrentScale(uint32_t birdsEye) {
    return ScaleOfLevel(GetScaleLevel() < 0 ? 0 : GetScaleLevel(), birdsEye != 0 ? 1 : 0);
}

void DrawCentred(int32_t element, int32_t index, int32_t cx, int32_t cy) {
    SkinPicture p;
    if (!GetSkinPicture(element, index, &p) || p.picture == 0) return;
    DrawBitmap(cx - p.w / 2, cy - p.h / 2, p.w, p.h, p.picture, 0xFF00FF, GetDisplaySurface(), 1);
}

// The target of the line from the car; false when none is drawn.
bool TargetPoint(int32_t screen, int32_t* x, int32_t* y) {
    // s is read below without a null check; DrawTargetLine tests g_MainSettings before it calls.
    const MainSettings* s = g_MainSettings;
    if (screen == 569) {
        // The end of the recorded track being browsed; no line without one.
        int32_t count = 0;
        // The points are x, y pairs, so with a count of 3 the last one is at indexes 4 and 5.
        const int32_t* points = BrowsedTrackPoints(&count);
        if (points == nullptr || count < 1) return false;
        *x = points[2 * (count - 1)];
        *y = points[2 * (count - 1) + 1];
        return true;
    }
    // With a route the line runs to the destination, except in a paused simulation (570), where
    // the map may have been moved and its centre is the target.
    if (screen == 568 || screen == 570) {
        if (!RoutePresent()) return false;
        const bool paused = screen == 570 && !MapFrameSimulationRunning();
        *x = paused ? s->MapCentreX : s->Destination.x;
        *y = paused ? s->MapCentreY : s->Destination.y;
        return true;
    }
    *x = s->MapCentreX;
    *y = s->MapCentreY;
    return true;
}

} // namespace

int32_t GetMapTopMargin() {
    return MAP_TOP_MARGIN;
}

void ApplyMapViewOption() {
    MapViewOption option{20, 24, uint32_t(IsPortraitLayout())};
    MapViewSetOption(&option);
}

// Right and bottom are the last pixels inside the map, not one past them: 799 on a screen 800
// wide.
void ComputeMapFrameRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom,
                         int32_t panelShown, uint32_t birdsEye) {
    const int32_t w = g_ScreenWidth, h = g_ScreenHeight;
    *right = w - 1;
    *bottom = h - 1;
    *top = birdsEye != 0 ? MAP_TOP_MARGIN : 0;
    *left = 0;
    // A portrait panel takes the upper half and the bird's-eye band comes below it: 800 high with
    // both gives a top of 400 + 40 = 440. The left edge stays 0.
    if (IsPortraitLayout() != 0) {
        *top = (panelShown != 0 ? h / 2 : 0) + (birdsEye != 0 ? MAP_TOP_MARGIN : 0);
        return;
    }
    if (panelShown == 0) {
        // The list panel of 578 and 579 narrows the map only in landscape and only while no
        // junction panel is shown.
        const int32_t screen = GetCurrentScreen();
        if (screen == 578 || screen == 579) *left = SkinWidth(SKIN_MAP_FIXED_AREAS, 3);
        return;
    }
    // The mode is a set of bits, tested in rising priority: a later match overwrites left, so the
    // guidance panel wins over the diagram and the diagram over the picture.
    const int32_t mode = g_JunctionPictureLinks.GetJunctionViewMode(g_NavContext);
    // The junction picture's width is the side panel's: the picture paint set it from the
    // picture it read.
    if ((mode & JUNCTION_PICTURE) != 0) {
        *left = g_SidePanelWidth;
        // A width of a quarter of the screen or less, or more than the whole screen, is not
        // believed and the map keeps the full width: of 800, 200 is refused and 201 accepted.
        if (*left <= w / 4 || *left > w || g_SidePanelWidth == 0) *left = 0;
    }
    // Without upcoming manoeuvres to show, the diagram takes half the screen instead of the skin's
    // panel width.
    if ((mode & JUNCTION_DIAGRAM) != 0)
        *left = SnapshotUpcomingManeuvers(0) != 0 ? SkinWidth(SKIN_PANEL_WIDTHS, 0) : w / 2;
    if ((mode & JUNCTION_GUIDANCE_PANEL) != 0) *left = SkinWidth(SKIN_PANEL_WIDTHS, 1);
}

int32_t ComputeMapViewFrame(MapViewport* f, int32_t panelShown, int32_t highway) {
    if (f == nullptr) return 0;
    const int32_t h = g_ScreenHeight;
    f->birdsEye = 0;
    f->tilt = 0;
    // Heading counts mathematically, with north at 90, so a car going north gives 360, stored as
    // 0, and one going east (0) gives 90.
    f->angle = int16_t(Normalise360(450 - g_VehicleState.heading));
    int32_t anchorY = h / 2;
    switch (MapFrameMapViewModeNow()) {
    case 0:
        f->angle = 0;
        anchorY = h / 2;
        break;
    case 1:
        // The car sits below the middle to leave more map ahead of it: 300 on a screen 480 high.
        anchorY = h * 5 / 8;
        break;
    case 2: {
        // The same share is taken of the height below the band: 480 high gives 440 * 5 / 8 + 40 =
        // 315.
        anchorY = (h - MAP_TOP_MARGIN) * 5 / 8 + MAP_TOP_MARGIN;
        uint32_t birdsEye = 0;
        uint16_t tilt = 0, perspective = 0, margin = 0;
        // This has to come before ComputeMapFrameRect, which needs birdsEye for the top margin. If
        // the call fails, birdsEye and tilt stay 0 and the rectangle gets no band.
        if (MapViewGetParams(&birdsEye, &tilt, &perspective, &margin) == 0) {
            f->birdsEye = int16_t(birdsEye);
            f->tilt = int16_t(tilt);
        }
        break;
    }
    default:
        break;
    }
    int32_t l = 0, t = 0, r = 0, b = 0;
    ComputeMapFrameRect(&l, &t, &r, &b, panelShown, uint32_t(f->birdsEye));
    f->left = l;
    f->top = t;
    f->right = r;
    f->bottom = b;
    if (panelShown != 0) {
        const bool portrait = IsPortraitLayout() != 0;
        // The inset is the centre of the panel beside or above the map; -1 in both fields stands
        // for no panel.
        f->insetX = int16_t(portrait ? r / 2 : l / 2);
        f->insetY = int16_t(portrait ? t / 2 : b / 2);
        f->anchorX = int16_t((l + AnchorLimit() + 30) / 2);
    } else {
        f->insetX = f->insetY = -1;
        f->anchorX = int16_t((l + r) / 2);
    }
    // On these screens the anchor follows the view mode; on others, and in a paused simulation, it
    // is the middle of the map. For a portrait panel with t 400 and b 799, mode 0 gives 600 and
    // the other modes 650.
    const int32_t screen = GetCurrentScreen();
    if (screen == 568 || screen == 569 || (screen == 570 && MapFrameSimulationRunning())) {
        // A portrait panel takes the upper half, where the mode's anchor would put the car at
        // the map's top edge, under the picture: the mode's share is taken of the lower half.
        if (panelShown != 0 && IsPortraitLayout() != 0)
            anchorY = MapFrameMapViewModeNow() == 0 ? (t + b + 1) / 2 : t + (b + 1 - t) * 5 / 8;
        f->anchorY = int16_t(anchorY);
        // Facility rows cover the left of a full-width map, so the anchor moves to the middle of
        // what remains: a row ending at 210 and a limit of 740 give 475.
        if (highway != 0 && g_GuidancePictureCount > 0 && l == 0) {
            SkinPicture row;
            GetSkinPicture(SKIN_FACILITY_ROWS, 0, &row);
            f->anchorX = int16_t((row.x + row.w + AnchorLimit()) / 2);
        }
    } else {
        f->anchorY = int16_t((t + b + 1) / 2);
    }
    return 0;
}

// A top of exactly MAP_TOP_MARGIN is only the bird's-eye band and does not count as a panel. A map
// starting at x 400 gives an inset ending at 399.
void InsetRectFromFrame(const MapViewport* f, int32_t* rect) {
    rect[0] = 0;
    rect[1] = 0;
    rect[2] = f->left > 0 ? f->left - 1 : f->right;
    rect[3] = f->top > MAP_TOP_MARGIN ? f->top - 1 : f->bottom;
}

// One icon covers five degrees, counted clockwise from north: heading 90 gives 0, heading 0 gives
// 18 and heading 91 gives 359 / 5 = 71.
int32_t CarIconIndex(int32_t heading) {
    return Normalise360(450 - heading) / 5;
}

int32_t ProjectCarMark(int32_t* sx, int32_t* sy) {
    const MapViewport& f = g_MapViewport;
    int32_t cx = g_VehicleState.x, cy = g_VehicleState.y;
    if (MapFrameMapViewModeNow() == 2) {
        const int32_t zoom = ScaleToZoomLevel(CurrentScale(1));
        int32_t X = 0, Y = 0;
        // Only the mark moves onto the road. The view below stays centred on the raw position, so
        // the mark can lie a little off the anchor. When no snap is found the raw position is
        // used.
        if (zoom != 3 && SnapToLinkShape(int32_t(g_VehicleState.cell), g_VehicleState.link, zoom,
                                         cx, cy, &X, &Y) == 0) {
            cx = X;
            cy = Y;
        }
    }
    int16_t x = 0, y = 0;
    if (ViewWorldToScreenPrecise(cx, cy, f.left, f.top, f.right, f.bottom, f.anchorX, f.anchorY,
                                 CurrentScale(uint32_t(f.birdsEye)), f.birdsEye, f.tilt, f.angle,
                                 g_VehicleState.x, g_VehicleState.y, &x, &y) != 0)
        return -1;
    *sx = x;
    *sy = y;
    return 0;
}

void DrawCarMark() {
    int32_t sx = 0, sy = 0;
    // Behind the bird's-eye view's near plane, or too far out: no car rather than a wrong one.
    if (ProjectCarMark(&sx, &sy) != 0) return;
    // In mode 0 the map stands still and the icon turns; in mode 1 the map turns by the heading,
    // so icon 0, the one for north, fits throughout.
    switch (MapFrameMapViewModeNow()) {
    case 0:
        DrawCentred(SKIN_CAR_ICONS, CarIconIndex(g_VehicleState.heading), sx, sy);
        break;
    case 1:
        DrawCentred(SKIN_CAR_ICONS, 0, sx, sy);
        break;
    default:
        DrawCentred(SKIN_CAR_MARKS, MARK_CAR_3D, sx, sy);
        break;
    }
}

void DrawCursorMark() {
    int32_t cx = g_ScreenWidth / 2, cy = g_ScreenHeight / 2;
    const int32_t screen = GetCurrentScreen();
    if (screen == 578 || screen == 579) {
        // The cursor goes to the middle of the area right of the list: a list 200 wide on a screen
        // of 800 gives 500.
        const int32_t list = SkinWidth(SKIN_MAP_FIXED_AREAS, 3);
        cx = list + (g_ScreenWidth - list) / 2;
    }
    if (MapFrameMapViewModeNow() == 2)
        DrawCentred(SKIN_CAR_MARKS, MARK_CURSOR_3D, g_MapViewport.anchorX, g_MapViewport.anchorY);
    else
        DrawCentred(SKIN_CAR_MARKS, MARK_CURSOR_2D, cx, cy);
}

// The branches here must stay in step with DrawPositionMark, DrawCarMark and DrawCursorMark, or
// the box no longer matches the mark.
int32_t PositionMarkBox(int32_t box[4]) {
    int32_t cx = 0, cy = 0, element = SKIN_CAR_MARKS, index = MARK_CURSOR_2D;
    if (IsCarMapScreen() != 0) {
        if (ProjectCarMark(&cx, &cy) != 0) return -1;
        element = MapFrameMapViewModeNow() == 2 ? SKIN_CAR_MARKS : SKIN_CAR_ICONS;
        // In mode 0 the drawn icon depends on the heading but the box is measured on icon 0, so
        // the icons need one common size.
        index = MapFrameMapViewModeNow() == 2 ? MARK_CAR_3D : 0;
    } else if (GetCurrentScreen() == 580) {
        return -1;
    } else if (MapFrameMapViewModeNow() == 2) {
        cx = g_MapViewport.anchorX;
        cy = g_MapViewport.anchorY;
        index = MARK_CURSOR_3D;
    } else {
        cx = g_ScreenWidth / 2;
        cy = g_ScreenHeight / 2;
        const int32_t screen = GetCurrentScreen();
        if (screen == 578 || screen == 579) {
            const int32_t list = SkinWidth(SKIN_MAP_FIXED_AREAS, 3);
            cx = list + (g_ScreenWidth - list) / 2;
        }
    }
    SkinPicture p;
    if (!GetSkinPicture(element, index, &p) || p.picture == 0) return -1;
    box[0] = cx - p.w / 2;
    box[1] = cy - p.h / 2;
    box[2] = box[0] + p.w - 1;
    box[3] = box[1] + p.h - 1;
    return 0;
}

void DrawPositionMark(int32_t, int32_t) {
    if (IsCarMapScreen() != 0)
        DrawCarMark();
    else if (GetCurrentScreen() != 580)
        DrawCursorMark();
}

int32_t ProjectClippedSegment(const MapViewport* f, int32_t scale, int32_t x1, int32_t y1,
                              int32_t x2, int32_t y2, int32_t cx, int32_t cy, int32_t* sx1,
                              int32_t* sy1, int32_t* sx2, int32_t* sy2) {
    if (f == nullptr) return 0;
    int32_t a = 0, b = 0, c = 0, d = 0;
    // It is both ends or none: on failure 0 is returned and the caller's four outputs are left
    // untouched.
    if (ViewProjectSegment(cx, cy, f->left, f->top, f->right, f->bottom, f->anchorX, f->anchorY,
                           scale, f->birdsEye, f->tilt, f->angle, x1, y1, x2, y2, &a, &b, &c,
                           &d) != 0)
        return 0;
    *sx1 = a;
    *sy1 = b;
    *sx2 = c;
    *sy2 = d;
    return SEGMENT_END_1 | SEGMENT_END_2;
}

int32_t PointAlongSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* x, int32_t* y) {
    double px = x1, py = y1;
    bool xMoved = false, yMoved = false;
    auto between = [](double v, double a, double b) {
        return (v > a && v < b) || (v < a && v > b);
    };
    // Each axis is first stepped 30 towards the far end on its own, and only if that stays
    // strictly short of it.
    if (between(x1 - 30.0, x1, x2)) {
        px = x1 - 30.0;
        xMoved = true;
    } else if (between(x1 + 30.0, x1, x2)) {
        px = x1 + 30.0;
        xMoved = true;
    }
    if (between(y1 - 30.0, y1, y2)) {
        py = y1 - 30.0;
        yMoved = true;
    } else if (between(y1 + 30.0, y1, y2)) {
        py = y1 + 30.0;
        yMoved = true;
    }
    const double dx = double(x2) - x1, dy = double(y2) - y1;
    int32_t result = 2;
    // A segment shorter than 30 has no room for a step, so its start is returned.
    if ((std::fabs(dx) < 0.0001 && std::fabs(dy) < 0.0001) || std::hypot(dx, dy) < 30.0) {
        px = x1;
        py = y1;
        result = -1;
    } else if (std::fabs(dx) < 0.0001) {
        px = x1;
        result = 0;
    } else if (std::fabs(dy) < 0.0001) {
        py = y1;
        result = 1;
    } else {
        const double k = dy / dx;
        const bool steep = std::fabs(dy) > std::fabs(dx);
        // The longer axis keeps its step and the other is worked out from the slope: (0, 0) to
        // (100, 50) gives (30, 15). The 30 therefore counts along that axis, not along the line.
        if (yMoved && steep)
            px = x1 + (py - y1) / k;
        else if (xMoved && !steep)
            py = y1 + (px - x1) * k;
    }
    *x = int32_t(px);
    *y = int32_t(py);
    return result;
}

// The tenths are cut, not rounded: 1250 gives "1.2km" and 1990 gives "1.9km". The caller's buffer
// must hold the text and its terminating zero.
void FormatTargetDistance(int32_t metres, char16_t* out) {
    char text[32];
    if (metres < 1000)
        std::snprintf(text, sizeof text, "%dm", metres);
    else
        std::snprintf(text, sizeof text, "%d.%dkm", metres / 1000, metres % 1000 / 100);
    int32_t i = 0;
    for (; text[i] != 0; ++i)
        out[i] = char16_t(text[i]);
    out[i] = 0;
}

void DrawTargetLine(int32_t, int32_t) {
    if (g_MainSettings == nullptr || MapFrameMapViewModeNow() == 2) return;
    const int32_t screen = GetCurrentScreen();
    int32_t tx = 0, ty = 0;
    if (!TargetPoint(screen, &tx, &ty)) return;
    const int32_t carX = g_VehicleState.x, carY = g_VehicleState.y;
    const MapViewport& f = g_MapViewport;
    // The map was drawn centred on the car on the car screens and on the map centre elsewhere.
    const bool carCentred = IsCarMapScreen() != 0;
    const int32_t cx = carCentred ? carX : g_MainSettings->MapCentreX;
    const int32_t cy = carCentred ? carY : g_MainSettings->MapCentreY;
    int32_t p[4] = {};
    if (ProjectClippedSegment(&f, CurrentScale(uint32_t(f.birdsEye)), carX, carY, tx, ty, cx, cy,
                              &p[0], &p[1], &p[2], &p[3]) != (SEGMENT_END_1 | SEGMENT_END_2))
        return; // a line needs both of its ends
    double a[4] = {double(p[0]), double(p[1]), double(p[2]), double(p[3])};
    // On a zero result the projected ends are kept as they are.
    if (ClipSegmentToRect(&a[0], &a[1], &a[2], &a[3], f.left, f.top, f.right, f.bottom) != 0)
        for (int32_t i = 0; i < 4; ++i)
            p[i] = int32_t(std::lround(a[i]));
    const int16_t surface = GetDisplaySurface();
    GfxSetPen(g_UiColors[UI_COLOR_TARGET_LINE], 0xFFFFFFFFu, 2, surface);
    GfxPenPolyline(p, 2, surface);
    if (screen == 568 || screen == 569 || (screen == 570 && MapFrameSimulationRunning())) return;
    char16_t text[32];
    // On the screens that get this far TargetPoint also gave the map centre, so the label measures
    // the line that was drawn.
    FormatTargetDistance(
        int32_t(DistanceMetres(carX, carY, g_MainSettings->MapCentreX, g_MainSettings->MapCentreY)),
        text);
    int32_t lx = 0, ly = 0;
    PointAlongSegment(p[0], p[1], p[2], p[3], &lx, &ly);
    int32_t left = lx - 50;
    // Moves the label along with the line's direction. From x 100 to 300, lx is 130 and left goes
    // from 80 to 155; from 300 to 100, lx is 270 and left goes from 220 to 185. A vertical line
    // keeps lx - 50.
    if (left <= p[0]) {
        if (p[2] > p[0]) left = lx + 25;
        if (left <= p[0] && p[2] < p[0]) left -= 35;
    }
    DrawTextInBox(0, left, ly - 10, left + 150, ly + 10, text, g_UiColors[UI_COLOR_TARGET_LABEL],
                  0xFFFFFFFFu, g_SkinPanelFontStyle, surface);
}
