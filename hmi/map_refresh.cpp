/*
 * Runs the refresh shared by the map screens. MapScreenRefresh asks MapNeedsFullRedraw whether the
 * view differs from the one drawn last; if not, it only deals with the pixels kept under the
 * buttons and leaves. Otherwise it settles layers, view parameters and viewport, draws the map
 * through g_MapRefreshLinks and lays markers, labels, clock and warnings over it. g_MapViewport
 * carries the geometry to the drawing steps, and MapRedrawRequest in the main settings carries the
 * wish for a forced drawing until the map is drawn. The next-turn marker, the voice step and the
 * repeated prompt are separate from this path.
 */
#include "hmi/map_refresh.h"
#include "hmi/screens/map/point_map_screens.h"
#include "hmi/screens/map/point_route_state.h"
#include "hmi/screens/map/camera_alerts.h"
#include "hmi/screens/map/user_cameras.h"
#include "guidance/voice/place_alerts.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_player.h"
#include "search/selected_point.h"
#include "hmi/screens/map/map_overlays.h"
#include "hmi/screens/map/guidance_panel.h"
#include "locate/gps/demo_drive.h"
#include "services/traffic_snapshot.h"

#include "hmi/auto_return.h"
#include "core/config.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "hmi/bitmap_draw.h"
#include "hmi/button_cache.h"
#include "hmi/controls.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_convex.h"
#include "render3d/scene/composite.h"
#include "render3d/render3d_setup.h"
#include "hmi/map_geometry.h"
#include "hmi/screens/map/auto_zoom.h"
#include "hmi/screens/map/map_frame.h"
#include "hmi/map_view_control.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "hmi/text_highlight.h"
#include "guidance/maneuver_info.h"
#include "locate/gps/outage_drive.h"
#include "port/win_time.h"
#include "render/labels/name_obstacles.h"
#include "render/view/draw_request.h"
#include "render/view/map_view.h"
#include "render/view/view_transform.h"

#include <cstdlib>

// 1 from the first refresh of a pan that dropped the detailed layers until the refresh that brings
// them back, otherwise 0.
int16_t g_PanLayerState;
// Result of the last camera warning drawn; a full redraw on a screen other than 568 and 570 sets
// it to 0.
int16_t g_CameraWarningShown;
uint16_t g_ShapedButtonBackground[SHAPED_BACKGROUND_W * SHAPED_BACKGROUND_H];
// Only the first g_WideScaleLayerCount entries are valid; later ones may be left from an earlier
// scale.
int32_t g_WideScaleLayers[WIDE_LAYER_LIMIT];
int32_t g_WideScaleLayerCount;

namespace {

// The repeat key: the announcement of the next manoeuvre again, played at once.
int32_t RepeatGuidanceSentence() {
    PromptItem items[GUIDANCE_VOICE_ITEMS];
    int16_t slot = -1;
    const int32_t n =
        ComposeGuidanceSentence(GetNavContext(), 1, GUIDANCE_VOICE_ITEMS, items, &slot);
    // Returning 0 tells RepeatGuidancePrompt that nothing was spoken, so it does not start its
    // waiting time.
    if (n <= 0) return 0;
    PlayPrompt(n, items);
    return 1;
}

// What the last refresh drew; a refresh that finds the same draws no map.
struct LastRefresh {
    // While this is false the comparison counts as changed whatever the other fields hold.
    bool valid;
    int32_t x, y, a, b, level;
    uint16_t viewMode;
    int32_t outageDrive;
};
LastRefresh s_Last;
// Outcome of the view comparison alone; redraws forced by an outage drive or by traffic events do
// not show in it.
uint32_t s_RedrawFlag;
bool s_PromptRepeated;
uint32_t s_RepeatPromptTick;

// May return null, so callers test the result before using it.
MapRenderOptions* RenderOptions() {
    return g_EngineParams != nullptr ? g_EngineParams->renderOptions : nullptr;
}

// A route counts as present when its first 16 bits hold 1; a route pointer alone is not enough.
bool RefreshRoutePresent() {
    return g_NavContext != nullptr && g_NavContext->route != nullptr &&
           *reinterpret_cast<const uint16_t*>(g_NavContext->route) == 1;
}

void SetDetailedLayers(MapRenderOptions* o, bool on) {
    if (o == nullptr) return;
    // Replaces the four-bit field at bits 16 to 19 and keeps the other flags: switching on turns
    // 0x00250003 into 0x00210003.
    o->layerFlags = (o->layerFlags & ~DETAILED_LAYER_MASK) | (on ? 1u << DETAILED_LAYER_SHIFT : 0);
}

// Step 1 of the full redraw: the detailed layers follow the level, and a pan at a detailed
// level draws without them until it ends.
void UpdateDetailedLayers(int32_t level) {
    MapRenderOptions* o = RenderOptions();
    // The coarse levels leave g_PanLayerState alone, so a pan begun at a detailed level still gets
    // its restoring redraw later.
    if (level >= DETAILED_LAYER_LEVELS) {
        SetDetailedLayers(o, false);
        return;
    }
    if (IsMapPanning() != 0) {
        SetDetailedLayers(o, false);
        // Only the first refresh of a pan asks for a forced drawing. The request is used by the
        // map drawing of this same refresh and cleared after it.
        if (g_PanLayerState == 0) {
            g_PanLayerState = 1;
            g_MainSettings->MapRedrawRequest = 1;
        }
        return;
    }
    SetDetailedLayers(o, true);
    // The first refresh after the pan forces one more drawing, since the picture on display lacks
    // the detailed layers.
    if (g_PanLayerState == 1) {
        g_PanLayerState = 0;
        g_MainSettings->MapRedrawRequest = 1;
    }
}

bool ShowsSelectedLabel(int32_t screen) {
    switch (screen) {
    case 572:
    case 575:
        return true;
    case 577:
        return IsPointMap577NotFromSearchMode3() != 0;
    case 573:
        return IsPointMap573FromSearchMode3() == 0;
    case 571:
        return GetPointMap571Origin() == 647;
    default:
        return false;
    }
}

// The 244 x 125 pixels under the shaped button, clipped to the display surface.
void CopyShapedBackground(bool save) {
    // With save set, copies the display into g_ShapedButtonBackground, otherwise writes the copy
    // back. Without the button's picture or a drawable surface it does nothing.
    SkinPicture shaped;
    if (!GetSkinPicture(SKIN_SHAPED_BUTTON, 0, &shaped)) return;
    SurfaceSlot* slot = GfxDrawableSurface(GetDisplaySurface());
    if (slot == nullptr) return;
    for (int32_t row = 0; row < SHAPED_BACKGROUND_H; ++row) {
        int32_t y = shaped.y + row;
        if (y < 0 || y >= slot->height) continue;
        for (int32_t col = 0; col < SHAPED_BACKGROUND_W; ++col) {
            int32_t x = shaped.x + col;
            if (x < 0 || x >= slot->width) continue;
            uint16_t* px = SurfaceRow(slot, y) + x;
            // The index comes from the unclipped row and column, so saving and restoring agree:
            // with the button at x = -4, columns 0 to 3 are skipped and column 4 still uses index
            // 4 of its row.
            uint16_t& kept = g_ShapedButtonBackground[row * SHAPED_BACKGROUND_W + col];
            if (save)
                kept = *px;
            else
                *px = kept;
        }
    }
}

// The map view keeps its angle and force flag in 16 bits.
int32_t DrawMapThroughView(int32_t centreX, int32_t centreY, int32_t left, int32_t top,
                           int32_t right, int32_t bottom, int32_t anchorX, int32_t anchorY,
                           int32_t scale, int32_t angle, int32_t force) {
    // The force value is reduced to 0 or 1 before narrowing; a plain cast to 16 bits would turn
    // 0x10000 into 0.
    return MapViewDraw(centreX, centreY, left, top, right, bottom, anchorX, anchorY, scale,
                       int16_t(angle), int16_t(force != 0));
}

} // namespace

// The entries are matched to the struct's fields by position, so their order must follow the
// declaration.
const MapRefreshLinks g_DefaultMapRefreshLinks = {
    DrawMapThroughView, RepeatGuidanceSentence, GetNextManeuverRoadInfo, UpdateDistrictFmText,
    RunGuidanceVoice,   PlayNoticeDeferred,     CheckUserPointAlert};
// Calls go through this writable copy, while the constant table keeps the defaults.
MapRefreshLinks g_MapRefreshLinks = g_DefaultMapRefreshLinks;

uint32_t GetMapRedrawFlag() {
    return s_RedrawFlag;
}

// Changes only the stored flag. It does not cause a redraw, and the next comparison overwrites it.
void SetMapRedrawFlag(uint32_t flag) {
    s_RedrawFlag = flag;
}

void ForgetLastMapRefresh() {
    s_Last.valid = false;
}

int32_t MapNeedsFullRedraw(int32_t x, int32_t y, int32_t a, int32_t b) {
    if (g_MainSettings == nullptr) return GetRedrawMode();
    LastRefresh now{true,
                    x,
                    y,
                    a,
                    b,
                    g_MainSettings->ScaleLevel,
                    g_MainSettings->MapViewMode,
                    g_GpsOutageDriveActive != 0 ? 1 : 0};
    // A pending request counts as a change even when the view is the same, which is how other code
    // gets the map drawn again.
    bool changed = !s_Last.valid || now.x != s_Last.x || now.y != s_Last.y || now.a != s_Last.a ||
                   now.b != s_Last.b || now.level != s_Last.level ||
                   now.viewMode != s_Last.viewMode || now.outageDrive != s_Last.outageDrive ||
                   g_MainSettings->MapRedrawRequest == 1 ||
                   // A pan that left the detailed layers off has ended: draw them again.
                   (g_PanLayerState == 1 && IsMapPanning() == 0);
    // Storing the view uses the change up: a second call with the same arguments finds no
    // difference, so the caller has to draw when told to.
    s_Last = now;
    s_RedrawFlag = changed ? 1 : 0;
    if (changed) SetRedrawMode(1);
    // During an outage drive with the extra surface on, each call asks for a forced drawing, even
    // when the view has not changed.
    if (g_GpsOutageDriveActive != 0 && IsExtraSurfaceOn() != 0) {
        g_MainSettings->MapRedrawRequest = 1;
        SetRedrawMode(1);
    }
    // Traffic events raise the redraw mode but not MapRedrawRequest, so the map view is called
    // without being forced.
    if (GetTrafficEventCount() > 0) SetRedrawMode(1);
    // This function only raises the mode, so one set to 1 elsewhere is returned as well.
    return GetRedrawMode();
}

// Rebuilds the list from the scale: nothing from the first two bands below 9555, three layers up
// to 38217, five from 38218. A negative level is taken as 0.
void SetWideScaleLayers() {
    g_WideScaleLayerCount = 0;
    int32_t level = GetScaleLevel() < 0 ? 0 : GetScaleLevel();
    bool is3D = g_MainSettings != nullptr && g_MainSettings->MapViewMode == 2;
    int32_t scale = ScaleOfLevel(level, is3D ? 1 : 0);
    auto add = [](int32_t layer) {
        if (g_WideScaleLayerCount < WIDE_LAYER_LIMIT)
            g_WideScaleLayers[g_WideScaleLayerCount++] = layer;
    };
    if (scale >= 9555 && scale <= 38217) {
        for (int32_t layer : {56, 57, 61})
            add(layer);
    } else if (scale >= 38218) {
        for (int32_t layer : {56, 57, 58, 61, 62})
            add(layer);
    }
    // Layer 55 has its own threshold: in a flat view with the option at 0, a scale of 5000 lists
    // it alone, and 40000 adds it to the five others, which fills the list exactly.
    if (g_NaviConfig.MapRefreshOption == 0 && !is3D && scale > 4777) add(55);
}

namespace {

// Map names keep off what the screen shows over the map: the controls it paints, the car or
// cursor mark and the clock.
void SetMapNameObstacles() {
    int32_t boxes[NAME_OBSTACLE_CAPACITY][4];
    int32_t n = 0;
    // The mark and the clock come first, so a long row of controls cannot use up their places. A
    // box that fails is not counted and its slot is written again. Both are written before the
    // capacity is checked, so it must be at least 2.
    if (PositionMarkBox(boxes[n]) == 0) ++n;
    if (ClockBox(boxes[n]) == 0) ++n;
    for (int32_t i = 0; i < CONTROL_ARRAY_SIZE && n < NAME_OBSTACLE_CAPACITY; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        if (c.enabled == 0 || c.bitmap[0] == 0) continue;
        boxes[n][0] = c.left;
        boxes[n][1] = c.top;
        boxes[n][2] = c.right;
        boxes[n][3] = c.bottom;
        ++n;
    }
    SetNameObstacles(boxes, n);
}

} // namespace

// Modes 0 and 1 set the flat view without a tilt, mode 2 the tilted one; another mode leaves the
// previous parameters in force.
void SetViewParameters(uint16_t mode) {
    // A perspective of 0 (no 3D configuration) would divide by the sine of nothing.
    int32_t perspective = Get3DPerspective() != 0 ? Get3DPerspective() : 60;
    if (mode == 0 || mode == 1)
        MapViewSetParams(0, 0, int16_t(perspective), int16_t(GetMapTopMargin()));
    else if (mode == 2)
        MapViewSetParams(1, int16_t(Get3DTilt()), int16_t(perspective), int16_t(GetMapTopMargin()));
}

void Draw3DViewFrame(int32_t argument) {
    Draw3DViewBackground(argument);
    const MapViewport& v = g_MapViewport;
    // Takes the area from g_MapViewport, so ComputeMapViewFrame must have run for this picture
    // before.
    const Map3DFrameArea area{v.left, v.top, v.right, v.bottom, v.anchorX, v.anchorY};
    Draw3DMapFrame(&area);
}

void MapScreenRefresh(int32_t x, int32_t y, int32_t a, int32_t b) {
    if (g_MainSettings == nullptr) return;
    // A pan holds back the automatic return by restarting its timer with each refresh.
    if (IsMapPanning() != 0) ResetAutoReturnTimer();
    const int32_t screen = GetCurrentScreen();
    // Auto zoom may change the level: before the view is compared with the one drawn last.
    RunAutoZoom();
    if (MapNeedsFullRedraw(x, y, a, b) == 0) {
        if (Is3DPointViewOn() != 0) CopyShapedBackground(false);
        // The copies under the buttons still match the map (not while a point map is panned).
        if (!(IsMapPanning() != 0 && IsPointMapScreen() != 0))
            SaveButtonBackgrounds(1, GetDisplaySurface());
        return;
    }
    const int32_t level = g_MainSettings->ScaleLevel;
    // Has to come before the map drawing, because it may set MapRedrawRequest, which is passed on
    // as the force argument below and then cleared.
    UpdateDetailedLayers(level);
    MapViewSetColorScheme(g_MainSettings->NightBySchedule);
    const uint16_t mode = g_MainSettings->MapViewMode;
    SetViewParameters(mode);
    // Emptied first so that no value from the previous picture is carried over.
    g_MapViewport = MapViewport{};
    ComputeMapViewFrame(&g_MapViewport, a, b);
    MapRenderOptions* options = RenderOptions();
    // The low four display flags are kept here, zeroed for the drawing above level 9 and put back
    // afterwards, so the setting itself survives.
    uint32_t screenMode = options != nullptr ? options->displayFlags & SCREEN_MODE_MASK : 0;
    if (options != nullptr && g_MainSettings->ScaleLevel > SCREEN_MODE_LEVEL_LIMIT)
        options->displayFlags &= ~SCREEN_MODE_MASK;
    SetWideScaleLayers();
    // The obstacles must be known before the map is drawn, since the names are placed during that
    // drawing.
    SetMapNameObstacles();
    const MapViewport& v = g_MapViewport;
    g_MapRefreshLinks.MapViewDraw(x, y, v.left, v.top, v.right, v.bottom, v.anchorX, v.anchorY,
                                  ScaleOfLevel(g_MainSettings->ScaleLevel, mode == 2 ? 1 : 0),
                                  v.angle, g_MainSettings->MapRedrawRequest);
    DrawAreaOverlay(x, y, 0, 0);
    DrawRoutePointMarkers(x, y);
    Draw3DViewFrame(0);
    if (options != nullptr)
        options->displayFlags = (options->displayFlags & ~SCREEN_MODE_MASK) | screenMode;
    if (screen != 580) DrawTargetLine(x, y);
    // Cleared only after the drawing has used it; left at 1, it would make each following refresh
    // a full redraw.
    g_MainSettings->MapRedrawRequest = 0;
    DrawPositionMark(1, a);
    if (ShowsSelectedLabel(screen)) DrawSelectedPointLabel();
    if (screen == 574) DrawPointMap574Info();
    DrawClockText();
    if (screen == 568 || screen == 570) {
        g_CameraWarningShown = DrawRouteCameraWarning(b);
        // The user's cameras are asked only when the route camera warning drew nothing, so the
        // route has precedence.
        if (g_CameraWarningShown == 0) g_CameraWarningShown = DrawUserCameraWarning(b);
    } else {
        g_CameraWarningShown = 0;
    }
    SaveButtonBackgrounds(0, GetDisplaySurface());
    // Saved after the overlays, so a later refresh without a redraw puts back the finished picture
    // and not the bare map.
    if (Is3DPointViewOn() != 0) CopyShapedBackground(true);
}

void DrawRoutePointMarker(int32_t x, int32_t y, const RoutePoint* point, int32_t type) {
    if (point == nullptr || point->valid != 1) return;
    int16_t sx = 0, sy = 0;
    if (MapPointToScreenAt(x, y, point->x, point->y, &sx, &sy) != 0) return;
    // The test is on the point itself: one just outside the screen gets no marker, even if part of
    // the picture would reach in.
    if (sx < 0 || sy < 0 || sx >= g_ScreenWidth || sy >= g_ScreenHeight) return;
    DrawMarkerByType(sx, sy, type, GetDisplaySurface());
}

void DrawRoutePointMarkers(int32_t x, int32_t y) {
    const MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    DrawRoutePointMarker(x, y, &s->StartPoint, 0);
    DrawRoutePointMarker(x, y, &s->Destination, 2);
    DrawRoutePointMarker(x, y, &s->AvoidPoints[0], 3);
    DrawRoutePointMarker(x, y, &s->ViaPoints[0], 4);
    DrawRoutePointMarker(x, y, &s->ViaPoints[1], 5);
}

void DrawSelectedPointLabel() {
    if (g_MainSettings == nullptr || g_SelectedPoint.name[0] == 0) return;
    int16_t sx = 0, sy = 0;
    if (MapPointToScreenAt(g_MainSettings->MapCentreX, g_MainSettings->MapCentreY,
                           g_SelectedPoint.x, g_SelectedPoint.y, &sx, &sy) != 0)
        return;
    // One character longer than the source and zeroed, so a name that fills the whole field is
    // still terminated.
    char16_t name[SELECTED_POINT_NAME_CHARS + 1] = {};
    for (int32_t i = 0; i < SELECTED_POINT_NAME_CHARS && g_SelectedPoint.name[i] != 0; ++i)
        name[i] = g_SelectedPoint.name[i];
    DrawLabelBubble(0, sx, sy, name, g_UiColors[UI_COLOR_TITLE_TEXT], 0xFFFFFFFFu, LABEL_SIZE_CODE,
                    LABEL_BUBBLE_COLOUR, LABEL_BUBBLE_COLOUR, 1, GetDisplaySurface());
}

// Scales the heading to pixels and wraps the result into 0..w-1. For w = 800 and factor 2, heading
// 90 gives 400; for factor 1, heading -90 gives -200, which becomes 600. The 64-bit product keeps
// large widths and factors from overflowing.
int32_t HorizonOffset(int32_t w, int32_t factor, int32_t heading) {
    if (w <= 0) return 0;
    int64_t h = heading == 0 ? 360 : heading;
    int64_t offset = (int64_t(w) * factor * h / 360) % w;
    return int32_t(offset < 0 ? offset + w : offset);
}

void Draw3DViewBackground(int32_t skip) {
    if (IsPortraitLayout() != 0 && skip == 1) return;
    if (g_MainSettings == nullptr || g_MainSettings->MapViewMode != 2) return;
    int16_t surface = GetDisplaySurface();
    int32_t band = GetMapTopMargin();
    GfxFillRect(0, 0, g_ScreenWidth - 1, band - 1, 0, 0xFFFFFFFFu, 0x808080u, surface);
    SkinPicture horizon;
    int32_t which = g_MainSettings->NightBySchedule != 0 ? int32_t(NIGHT_HORIZON) : 0;
    if (!GetSkinPicture(SKIN_HORIZON, which, &horizon) || horizon.w <= 0 || horizon.h <= 0 ||
        horizon.picture == 0)
        return;
    // The double remainder brings negative headings into 0..359: -10 becomes 350.
    int32_t heading = ((g_VehicleState.heading % 360) + 360) % 360;
    int32_t offset = HorizonOffset(horizon.w, Get3DHorizonFactor(), heading);
    // Two copies side by side close the gap left of the offset: with a width of 800 and an offset
    // of 300 they start at -500 and 300. Together they cover at least one picture width from x =
    // 0, so the picture must be as wide as the screen.
    for (int32_t x : {offset - horizon.w, offset})
        DrawBitmap(x, 0, horizon.w, horizon.h, horizon.picture, 0xFF00FF, surface, 1);
}

int32_t TurnArrowIndex(int32_t oppositeHeading, int32_t vehicleHeading) {
    // Headings from the guidance may lie outside 0..359; the table has 72 arrows.
    int32_t d = ((oppositeHeading - vehicleHeading + 540) % 360 + 360) % 360;
    return d / 5;
}

void DrawNextTurnMarker(const int32_t* rect) {
    ManeuverRoadInfo next{};
    if (rect != nullptr && g_MainSettings != nullptr &&
        g_MapRefreshLinks.GetNextManeuverRoadInfo(g_NavContext, &next) == 0) {
        // The map around the car, turned so that the manoeuvre's road runs up the rectangle.
        const int32_t angle = (((270 - next.reverseHeading) % 360) + 360) % 360;
        const int32_t anchorX = (rect[0] + rect[2]) / 2, anchorY = (rect[1] + rect[3]) / 2;
        int16_t sx = 0, sy = 0;
        SkinPicture arrow;
        // The car is placed at the middle of the rectangle, and the arrow is drawn only if the
        // manoeuvre's point lands inside it, edges included.
        if (ViewWorldToScreen(g_VehicleState.x, g_VehicleState.y, rect[0], rect[1], rect[2],
                              rect[3], int16_t(anchorX), int16_t(anchorY), CurrentViewScale(), 0, 0,
                              int16_t(angle), next.x, next.y, &sx, &sy) == 0 &&
            sx >= rect[0] && sx <= rect[2] && sy >= rect[1] && sy <= rect[3] &&
            GetSkinPicture(SKIN_TURN_ARROWS,
                           TurnArrowIndex(next.reverseHeading, g_VehicleState.heading), &arrow) &&
            arrow.picture != 0)
            DrawBitmap(sx - arrow.w / 2, sy - arrow.h / 2, arrow.w, arrow.h, arrow.picture,
                       0xFF00FF, GetDisplaySurface(), 1);
    }
    // The request is cleared even when no arrow was drawn.
    if (g_MainSettings != nullptr) g_MainSettings->MapRedrawRequest = 0;
}

void ResetNextTurnMarker() {}

int32_t MapScreenVoiceStep() {
    int32_t notice = 0;
    const char16_t* text = nullptr;
    const MapRefreshLinks& l = g_MapRefreshLinks;
    switch (GetCurrentScreen()) {
    case 568:
        text = l.UpdateDistrictFmText(g_VehicleState.x, g_VehicleState.y, 1, &notice);
        // The guidance voice runs before the notice, whose text was fetched first, so guidance
        // gets its turn ahead of it.
        l.RunGuidanceVoice();
        l.PlayNoticeDeferred(notice, 1, &text);
        break;
    case 569:
        text = l.UpdateDistrictFmText(g_VehicleState.x, g_VehicleState.y, 1, &notice);
        // This screen runs the user-point alerts in place of the guidance voice.
        l.CheckUserPointAlert();
        l.PlayNoticeDeferred(notice, 1, &text);
        break;
    case 570:
        // While the demo is paused the text is not updated, so notice stays 0 and the deferred
        // call below is made with nothing to play.
        if (g_DemoDrivePaused == 0)
            text = l.UpdateDistrictFmText(g_VehicleState.x, g_VehicleState.y, 1, &notice);
        l.RunGuidanceVoice();
        l.PlayNoticeDeferred(notice, 1, &text);
        break;
    default:
        break;
    }
    return 0;
}

void RepeatGuidancePrompt() {
    if (!RefreshRoutePresent()) return;
    uint32_t now = win::GetTickCount();
    // After a prompt at tick 10000, requests are refused up to 14000 and accepted from 14001. The
    // unsigned difference also holds across a counter wrap, and the flag lets the first request
    // through whatever the tick is.
    if (s_PromptRepeated && now - s_RepeatPromptTick <= PROMPT_REPEAT_MS) return;
    if (g_MapRefreshLinks.SpeakGuidanceSentence() == 0) return;
    s_PromptRepeated = true;
    s_RepeatPromptTick = now;
}
