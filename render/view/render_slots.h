// What the renderer asks of the map screens while it draws a frame: their overlays (the
// overlay layers, the manoeuvre arrows, the user's points, the route arrows at point markers)
// and the hooks that may skip parts of the frame. The renderer calls down only; the map screens
// will put their painters in at start-up (app/system_init.cpp, InstallLayerSlots) when they
// land. Every slot starts at a default that draws nothing and skips nothing. The symbol painter of
// the map view (SetMapSymbolPainter, render/view/map_view.h) is set per engine context instead.
#pragma once

#include <cstdint>

struct ViewTransform;

struct RenderSlots {
    // The map screens' overlay layers, drawn after the map's own layers.
    int32_t (*DrawOverlayLayers)(const ViewTransform* view, const int32_t visibleRect[4],
                                 const int32_t screenRect[4], int32_t dx, int32_t dy,
                                 int16_t surface);
    int32_t (*DrawManeuverArrowsOnMap)(const ViewTransform* view, const int32_t visibleRect[4],
                                       const int32_t screenRect[4], int32_t dx, int32_t dy,
                                       int32_t unused, int16_t surface);
    int32_t (*DrawUserPointsOverlay)(const ViewTransform* view, const int32_t visibleRect[4],
                                     const int32_t screenRect[4], int32_t dx, int32_t dy,
                                     int16_t surface);
    int32_t (*SkipOverlayHookA)(const ViewTransform* view, const int32_t visibleRect[4],
                                const int32_t screenRect[4]);
    int32_t (*SkipOverlayHookB)(const ViewTransform* view, const int32_t visibleRect[4],
                                const int32_t screenRect[4]);
    int32_t (*DrawRouteArrowHook)(int16_t surface, int32_t x, int32_t y, int32_t kind,
                                  int32_t unused);
    // A road point (camera) of the frame when the engine context sets no camera hook.
    void (*SkipRoadPointHook)(const ViewTransform* view, int32_t x, int32_t y, int32_t unused);
    // One piece of a route-number shield (a road-name sign) by its picture id, top-left at
    // (x, y); the tag is the road's feature id. 1 drawn, -1 when there is no such picture.
    int32_t (*DrawShieldSymbol)(int32_t x, int32_t y, uint32_t symbolId, uint32_t tag,
                                int16_t surface);
    int32_t (*DrawSignSymbol)(int32_t x, int32_t y, uint32_t symbolId, uint32_t tag,
                              int16_t surface);
    // The inset view's background picture in the panel (x, y, w, h): 1 drawn, -1 when there is
    // no such picture.
    int32_t (*DrawInsetSymbol)(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t pictureId,
                               int16_t surface);
    // Asked before a road name of halo kind 3 is drawn with its box's top-left at (x, y); the tag
    // is the road's feature id. The name is drawn whatever it answers.
    int32_t (*DeclineSymbolDraw)(int32_t x, int32_t y, int32_t tag, int32_t surface);
};

extern RenderSlots g_RenderSlots;
// The table as the program starts with it (tests restore it).
extern const RenderSlots g_DefaultRenderSlots;
