/*
 * Draws what lies on top of the rendered map: numbered address points, a configured place label,
 * recorded tracks, symbols, arrows and route markers. It also finds the centre and scale that show
 * a whole route. The world overlays share one path: drop what is away from worldRect, project with
 * MapWorldToScreen, add the caller's dx and dy, then draw on the given surface. Result codes
 * differ between the functions: DrawDirectionArrow returns 0 when it has drawn, the two picture
 * symbol functions return 1.
 */
#include "hmi/screens/map/map_overlays.h"
#include "hmi/screens/map/plugin_poi_draw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_polygon.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/address_points.h"
#include "hmi/bitmap_draw.h"
#include "hmi/picture_symbols.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_map.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "params/addrparams.h"
#include "platform/le_bytes.h"
#include "render/view/map_view.h"
#include "render/view/view_transform.h"

// Filled from outside this code; a nonzero recording field is what makes DrawOverlayLayers draw
// it.
HistoryTrack g_ShownTrack;

namespace {

constexpr int32_t MARKER_SLACK = 12; // pixels around the screen a marker may still reach into
constexpr int32_t LABEL_FONT = 1;
constexpr int32_t PATTERN_SYMBOL_KIND = 5;

// Missing settings or a level beyond the table give 0, which the upper-limit tests in
// DrawUserPointsOverlay take as the smallest scale.
int32_t MapOverlaysCurrentScaleValue() {
    if (g_MainSettings == nullptr) return 0;
    const uint32_t level = g_MainSettings->ScaleLevel;
    if (level >= uint32_t(CONFIG_SCALE_LEVELS)) return 0;
    return int32_t(g_NaviConfig.ScaleLevelTable[level]);
}

// The rectangle grown by half its size on every side (64-bit: the map's field may be wide).
bool InsideWidened(const int32_t r[4], int32_t x, int32_t y) {
    // A rectangle from 0 to 100 accepts -50 to 150, so points just outside the view still reach
    // the exact screen test.
    const int64_t hw = (int64_t(r[2]) - r[0]) / 2, hh = (int64_t(r[3]) - r[1]) / 2;
    return x >= r[0] - hw && x <= r[2] + hw && y >= r[1] - hh && y <= r[3] + hh;
}

// Edges count as inside. The lower coordinates must come first in r, otherwise nothing is inside.
bool MapOverlaysInside(const int32_t r[4], int64_t x, int64_t y) {
    return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

// The current track lies in the settings from TrackPointCount on, in a history track's layout.
const uint8_t* CurrentTrackPoints(int32_t* count) {
    // g_MainSettings must be set before the call. The count is clamped to the capacity of the
    // points array, so a bad stored value cannot lead the reader past it.
    const uint8_t* track =
        reinterpret_cast<const uint8_t*>(g_MainSettings) + offsetof(MainSettings, TrackPointCount);
    *count = std::clamp<int32_t>(g_MainSettings->TrackPointCount, 0, HISTORY_TRACK_POINTS);
    return track + offsetof(HistoryTrack, points);
}

// A stored point is 8 bytes, x then y, little-endian: point 2 has x at byte 16 and y at byte 20.
// Decoding into a vector avoids any demand on the alignment of the bytes.
void DrawTrackBytes(const ViewTransform* view, const int32_t worldRect[4], int32_t dx, int32_t dy,
                    const uint8_t* bytes, int32_t count, int16_t surface) {
    std::vector<TrackPoint> points(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i)
        points[size_t(i)] = {GetLeI32(bytes + 8 * i), GetLeI32(bytes + 8 * i + 4)};
    DrawTrackPolyline(view, worldRect, dx, dy, points.data(), count, surface);
}

} // namespace

void DrawUserPointMarker(int32_t x, int32_t y, uint32_t, const char16_t*, int32_t i,
                         int16_t surface) {
    // The index counts from 0 but the number shown is i + 1, so the larger markers start where a
    // digit is added: i 99 shows 100, i 999 shows 1000.
    const int32_t size = i < 99 ? 0 : i >= 999 ? 2 : 1;
    SkinPicture marker;
    if (GetSkinPicture(SKIN_USER_POINT_MARKERS, size, &marker) == 0 || marker.picture == 0) return;
    // The middle of the marker's bottom edge stands on the point.
    const int32_t left = x - marker.w / 2, top = y - marker.h;
    DrawBitmap(left, top, marker.w, marker.h, marker.picture, BITMAP_COLOUR_KEY, surface, 1);
    char narrow[16];
    std::snprintf(narrow, sizeof narrow, "%d", int(i) + 1);
    char16_t number[16] = {};
    for (int32_t k = 0; narrow[k] != 0; ++k)
        number[k] = char16_t(narrow[k]);
    DrawTextInBox(kAlignCentreX | kAlignCentreY, left, top, left + marker.w, top + marker.h, number,
                  g_UiColors[UI_COLOR_TEXT], kNoColor, LABEL_FONT, surface);
}

void DrawConfiguredPointLabel(const ViewTransform* view, const int32_t worldRect[4],
                              const int32_t screenRect[4], int32_t x, int32_t y,
                              const char16_t* text, int32_t dx, int32_t dy, int16_t surface) {
    if (view == nullptr || text == nullptr || text[0] == 0) return;
    if (!InsideWidened(worldRect, x, y)) return;
    int32_t sx = 0, sy = 0;
    if (MapWorldToScreen(view, x, y, &sx, &sy) != 0) return;
    sx += dx;
    sy += dy;
    uint16_t w = 0, h = 0;
    TextExtent(LABEL_FONT, text, &w, &h);
    // The text height is added to the width as padding, half on each side: a text of 80 by 16 gets
    // a box 96 wide.
    const int32_t boxW = w + h;
    if (sx < screenRect[0] - boxW / 2 || sx > screenRect[2] + boxW / 2 ||
        sy < screenRect[1] - h / 2 || sy > screenRect[3] + h / 2)
        return;
    SkinPicture symbol;
    GetSkinPicture(SKIN_PLACE_SYMBOL, 0, &symbol);
    // The label stands above the symbol's centre and is centred on the symbol's right edge: a
    // symbol 20 by 20 at x 200 with a box of 96 gives 162 to 258, ending 10 pixels above sy.
    const int32_t left = sx + symbol.w / 2 - boxW / 2, bottom = sy - symbol.h / 2;
    // Without settings the label gets the day colour.
    const bool night = g_MainSettings != nullptr && g_MainSettings->NightBySchedule != 0;
    DrawTextInBox(kAlignCentreX | kAlignCentreY, left, bottom - h, left + boxW, bottom, text,
                  night ? 0xFFFFFFu : 0x000000u, kNoColor, LABEL_FONT, surface);
}

int32_t DrawUserPointsOverlay(const ViewTransform* view, const int32_t worldRect[4],
                              const int32_t screenRect[4], int32_t dx, int32_t dy,
                              int16_t surface) {
    if (view == nullptr || g_MainSettings == nullptr) return 0;
    const int32_t scale = MapOverlaysCurrentScaleValue();
    if (scale <= USER_POINT_SCALE_LIMIT) {
        const int32_t count = AddressEntryCount();
        const AddressBookEntry* entries = AddressEntries();
        // i is the place in the whole book, and skipped entries still count, so a point keeps its
        // number while the map moves.
        for (int32_t i = 0; i < count; ++i) {
            const AddressBookEntry& e = entries[i];
            // Only points near the view are transformed: the book may be long.
            if (!InsideWidened(worldRect, e.x, e.y)) continue;
            int32_t sx = 0, sy = 0;
            if (MapWorldToScreen(view, e.x, e.y, &sx, &sy) != 0) continue;
            // The sum is taken in 64 bits because a projected coordinate plus the offset could
            // overflow 32; it is narrowed only after the screen test.
            const int64_t x = int64_t(sx) + dx, y = int64_t(sy) + dy;
            if (x < screenRect[0] - MARKER_SLACK || x > screenRect[2] + MARKER_SLACK ||
                y < screenRect[1] - MARKER_SLACK || y > screenRect[3] + MARKER_SLACK)
                continue;
            DrawUserPointMarker(int32_t(x), int32_t(y), e.kind, e.name, i, surface);
        }
    }
    // This stands outside the point test above, so the label follows its own scale limit whether
    // or not the numbered points are shown.
    if (scale <= PLACE_LABEL_SCALE_LIMIT && g_NaviConfig.SymbolScaleFilter == 1)
        DrawConfiguredPointLabel(view, worldRect, screenRect, g_NaviConfig.StartX,
                                 g_NaviConfig.StartY, g_NaviConfig.StartName, dx, dy, surface);
    // This limit is on the level's index, not on the scale value used by the two tests above.
    if (g_MainSettings->ScaleLevel < 3 && g_NaviConfig.SpecialSymbolKind != 0)
        PluginPoiDraw(view, worldRect, screenRect, dx, dy, surface);
    return 0;
}

// Draws with whatever pen the surface holds, so the caller sets it first. Fewer than two points
// draw nothing.
void DrawTrackPolyline(const ViewTransform* view, const int32_t worldRect[4], int32_t dx,
                       int32_t dy, const TrackPoint* points, int32_t count, int16_t surface) {
    if (view == nullptr || points == nullptr || count < 2) return;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const TrackPoint a = points[i], b = points[i + 1];
        // A segment needs at least one end inside the rectangle; one with both ends outside is
        // dropped before the costlier distance and clip steps.
        if (!MapOverlaysInside(worldRect, a.x, a.y) && !MapOverlaysInside(worldRect, b.x, b.y))
            continue;
        // A gap in the recording stays a gap.
        if (DistanceMetres(a.x, a.y, b.x, b.y) > TRACK_GAP_METRES) continue;
        double x0 = a.x, y0 = a.y, x1 = b.x, y1 = b.y;
        // Clipping is done in world coordinates before projecting, so an end far outside the view
        // never reaches MapWorldToScreen.
        if (ClipSegmentToRectD(&x0, &y0, &x1, &y1, worldRect[0], worldRect[1], worldRect[2],
                               worldRect[3]) == 0)
            continue;
        int32_t line[4];
        if (MapWorldToScreen(view, int32_t(x0), int32_t(y0), &line[0], &line[1]) != 0 ||
            MapWorldToScreen(view, int32_t(x1), int32_t(y1), &line[2], &line[3]) != 0)
            continue;
        line[0] += dx;
        line[2] += dx;
        line[1] += dy;
        line[3] += dy;
        GfxPenPolyline(line, 2, surface);
    }
}

int32_t DrawOverlayLayers(const ViewTransform* view, const int32_t worldRect[4], const int32_t[4],
                          int32_t dx, int32_t dy, int16_t surface) {
    if (view == nullptr) return 0;
    // The shown track and the track being recorded are independent and may both be drawn, the
    // current one on top.
    if (g_ShownTrack.recording != 0) {
        GfxSetPen(TRACK_LINE_COLOUR, kNoColor, TRACK_LINE_WIDTH, surface);
        const int32_t n = std::clamp<int32_t>(g_ShownTrack.pointCount, 0, HISTORY_TRACK_POINTS);
        DrawTrackPolyline(view, worldRect, dx, dy, g_ShownTrack.points, n, surface);
    }
    if (g_MainSettings != nullptr && g_MainSettings->TrackRecording != 0) {
        // The pen is set again because the block above runs only when a history track is shown.
        GfxSetPen(TRACK_LINE_COLOUR, kNoColor, TRACK_LINE_WIDTH, surface);
        int32_t n = 0;
        const uint8_t* bytes = CurrentTrackPoints(&n);
        DrawTrackBytes(view, worldRect, dx, dy, bytes, n, surface);
    }
    return 0;
}

// Draws nothing and reports 0 whatever it is given.
int32_t SkipOverlayHookA(const ViewTransform*, const int32_t[4], const int32_t[4]) {
    return 0;
}

int32_t SkipOverlayHookB(const ViewTransform*, const int32_t[4], const int32_t[4]) {
    return 0;
}

int32_t DrawResourceSymbol(const int32_t* points, int32_t count, uint32_t, uint32_t, int32_t,
                           uint32_t kind, uint32_t pictureId, int16_t surface) {
    // Only kinds 10 to 12 with a real polygon of three or more points are handled; 0 means nothing
    // was drawn.
    if (kind < 10 || kind > 12 || points == nullptr || count < 3) return 0;
    int16_t w = 0, h = 0;
    const uint8_t* pixels = LoadPictureSymbol(PATTERN_SYMBOL_KIND, pictureId, &w, &h);
    if (pixels == nullptr || w <= 0 || h <= 0) return 0;
    // The picture holds little-endian 16-bit pixels, so a 4 by 4 pattern takes 32 bytes. They are
    // decoded into a local buffer, which lives until the polygon call below has returned.
    std::vector<uint16_t> pattern(size_t(w) * size_t(h));
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = GetLe16(pixels + 2 * i);
    GfxSetPen(kNoColor, kNoColor, 1, surface);
    GfxPenPolygonEx(points, count, w, h, pattern.data(), surface);
    return 1;
}

// The kind alone decides; the other arguments are ignored.
int32_t IsPluginSymbolKind(const char16_t*, int32_t kind, int32_t, int32_t, int32_t) {
    return kind == g_NaviConfig.SpecialSymbolKind ? 1 : 0;
}

int32_t DirectionArrowIndex(int32_t dirX, int32_t dirY) {
    // A component a little over 1024 from rounding would make acos undefined.
    const double ratio = std::clamp(double(dirX) / 1024.0, -1.0, 1.0);
    // acos gives only 0 to 180 degrees. The factor is a touch above 180 / pi, which keeps a right
    // angle from being cut to 89.
    int32_t angle = int32_t(std::acos(ratio) * 57.295780490442965);
    // The sign of dirY picks the other half circle: (0, 1024) stays 90, while (0, -1024) becomes
    // 270. For (1024, 0) this gives 360, which the remainder below turns into 0.
    if (dirY < 1) angle = 360 - angle;
    // One arrow covers two degrees, so the result is 0 to 179: 90 gives arrow 45 and 270 gives
    // arrow 135.
    return (angle % 360) / 2;
}

int32_t DrawDirectionArrow(int32_t x, int32_t y, int32_t, int32_t, int32_t dirX, int32_t dirY,
                           int16_t surface) {
    // The index can reach 179, so the table needs 180 entries. The size is taken from one skin
    // picture and therefore applies to every arrow.
    const uint32_t bitmap = g_DirectionArrowBitmaps[DirectionArrowIndex(dirX, dirY)];
    SkinPicture arrow;
    if (bitmap == 0 || GetSkinPicture(SKIN_DIRECTION_ARROWS, 0, &arrow) == 0) return 1;
    const int32_t rc = DrawBitmap(x - arrow.w / 2, y - arrow.h / 2, arrow.w, arrow.h, bitmap,
                                  BITMAP_COLOUR_KEY, surface, 1);
    return rc == BITMAP_READ_OK ? 0 : 1;
}

void SetLabelLayerMode() {
    if (g_EngineParams == nullptr || g_EngineParams->renderOptions == nullptr) return;
    MapRenderOptions* options = g_EngineParams->renderOptions;
    // Sets the field in bits 4 to 7 to 1 and keeps the other flags: 0x2A5 becomes 0x215.
    options->displayFlags = (options->displayFlags & ~0xF0u) | 0x10u;
}

// Gives the same -1 that DrawInsetSymbol returns when it has no picture.
int32_t DeclineSymbolDraw(int32_t, int32_t, int32_t, int32_t) {
    return -1;
}

int32_t DrawInsetSymbol(int32_t x, int32_t y, int32_t, int32_t, uint32_t pictureId,
                        int16_t surface) {
    int16_t w = 0, h = 0;
    const uint8_t* pixels = LoadPictureSymbol(PATTERN_SYMBOL_KIND, pictureId, &w, &h);
    if (pixels == nullptr || w <= 0 || h <= 0) return -1;
    std::vector<uint16_t> block(size_t(w) * size_t(h));
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = GetLe16(pixels + 2 * i);
    // x and y are passed on as they are, without the centring DrawDirectionArrow does.
    GfxBlitPixels(x, y, w, h, block.data(), int32_t(BITMAP_COLOUR_KEY), surface);
    return 1;
}

void DrawMarkerByType(int16_t x, int16_t y, int32_t type, int16_t surface) {
    int32_t index = -1;
    switch (type) {
    case 0:
        index = 0;
        break;
    case 2:
        index = 1;
        break;
    case 3:
        index = 2;
        break;
    // Types 4 and 5 share a picture. Type 1 and unknown types have none and draw nothing.
    case 4:
    case 5:
        index = 3;
        break;
    default:
        return;
    }
    SkinPicture marker;
    if (GetSkinPicture(SKIN_ROUTE_POINT_MARKERS, index, &marker) == 0 || marker.picture == 0)
        return;
    // The point lies at the marker's bottom edge, 4 pixels in from its left: a marker 32 high at
    // (100, 100) is drawn from (96, 68).
    DrawBitmap(x - 4, y - marker.h, marker.w, marker.h, marker.picture, BITMAP_COLOUR_KEY, surface,
               1);
}

int32_t FitRouteInView(int32_t* x, int32_t* y, int32_t* scale, int32_t) {
    NavContext* nav = GetNavContext();
    if (nav == nullptr || nav->route == nullptr || nav->route->present != 1) return 0;
    const RouteSectionList& list = nav->route->sectionList;
    if (list.count < 1 || list.sections == nullptr) return 0;
    // A minimum above the maximum marks the box as still empty; the first point added replaces all
    // four values.
    int64_t minX = 1, minY = 1, maxX = 0, maxY = 0;
    auto add = [&](int32_t px, int32_t py) {
        if (minX > maxX) {
            minX = maxX = px;
            minY = maxY = py;
            return;
        }
        minX = std::min<int64_t>(minX, px);
        maxX = std::max<int64_t>(maxX, px);
        minY = std::min<int64_t>(minY, py);
        maxY = std::max<int64_t>(maxY, py);
    };
    for (uint32_t s = 0; s < list.count; ++s) {
        const RouteSection& section = list.sections[s];
        add(section.startX, section.startY);
        const uint32_t links = RouteSectionLinkCount(section);
        // The last link is left out because the section's own end point is added after the loop.
        // Writing k + 1 < links also copes with 0 links, where links - 1 would wrap around.
        for (uint32_t k = 0; k + 1 < links; ++k) {
            const RouteLinkRecord* r = RouteSectionLink(list, section, k);
            if (r != nullptr) add(r->x, r->y);
        }
        add(section.endX, section.endY);
    }
    if (minX > maxX || minY > maxY) return 0;
    const int64_t cx = (maxX + minX) >> 1, cy = (maxY + minY) >> 1;
    // Each side gets an eighth of the extent as margin, unless that reaches FIT_MARGIN_LIMIT: 8000
    // wide becomes 10000.
    const int64_t mx = (maxX - minX) / 8, my = (maxY - minY) / 8;
    int64_t left = minX, right = maxX, bottom = minY, top = maxY;
    if (mx < FIT_MARGIN_LIMIT) {
        left -= mx;
        right += mx;
    }
    if (my < FIT_MARGIN_LIMIT) {
        bottom -= my;
        top += my;
    }
    // Width is measured along the middle line cy and height along cx, so each axis gets its own
    // length in metres.
    const double widthM =
        PlaneDistanceMetres(int32_t(left), int32_t(cy), int32_t(right), int32_t(cy));
    const double heightM =
        PlaneDistanceMetres(int32_t(cx), int32_t(bottom), int32_t(cx), int32_t(top));
    const MapDrawParams* draw = g_EngineParams != nullptr ? g_EngineParams->drawParams : nullptr;
    if (draw == nullptr) return 0;
    int64_t pixelsW = draw->screenWidth, pixelsH = draw->screenHeight;
    const int32_t screen = GetCurrentScreen();
    // The list panel covers part of these screens, so only the remaining width counts for the fit.
    if (screen == 578 || screen == 579) {
        SkinPicture panel;
        GetSkinPicture(SKIN_MAP_FIXED_AREAS, 3, &panel);
        pixelsW -= panel.w;
    }
    // Tenths of a millimetre of screen per axis; a zero resolution or extent counts as one.
    const int64_t tenthsW = std::max<int64_t>(1, pixelsW * 254 / std::max<int64_t>(1, draw->dpiX));
    const int64_t tenthsH = std::max<int64_t>(1, pixelsH * 254 / std::max<int64_t>(1, draw->dpiY));
    // Metres times 10 over tenths of a millimetre, times 1000, is the scale number. 800 pixels at
    // 160 dpi are 1270 tenths, so 12700 m give 127000 / 1270 * 1000 = 100000. Dividing first cuts
    // the result to whole thousands.
    const int64_t scaleW = int64_t(widthM * 10) / tenthsW * 1000;
    // The larger of the two scales is used, since the smaller would push the route off the screen
    // on the other axis.
    const int64_t scaleH = int64_t(heightM * 10) / tenthsH * 1000;
    *x = int32_t(cx);
    *y = int32_t(cy);
    *scale = int32_t(std::min<int64_t>(std::max(scaleW, scaleH), INT32_MAX));
    return 1;
}
