// The inset view of the next manoeuvre beside the main map: the junction panel's close-up,
// turned so that the car's approach points up. The road services describe the manoeuvre and list
// the route links and road links around it; the map form draws the roads joined to the route, the
// route, the manoeuvre arrow, the part already passed and the names; at a pictured junction the
// sketch form draws the route's span through it with its side roads and an arrow head where the
// route leaves the panel. The picture is drawn on the inset surface and copied to the display; the
// map form's overlays (passed part, arrow, names) are drawn on the display after the copy, from
// the route state the picture kept.
#pragma once

#include "render/overlay/inset_route.h"

#include <cstdint>

struct ViewRequestRect;

// Result codes besides 0 and -1.
constexpr int32_t INSET_NO_MEMORY = int32_t(0x80041006);
constexpr int32_t INSET_NO_CELLS = int32_t(0x80041003);

// Points a link read may bring: the point buffer's first half holds them, the second half the
// route's screen points (at most as many, two of them kept for the arrow's insertions).
constexpr int32_t INSET_LINK_POINTS = 1000;
constexpr int32_t INSET_ROUTE_POINTS = INSET_LINK_POINTS - 2;
// Ring and road entries of the work area.
constexpr int32_t INSET_RING_ENTRIES = 128;
constexpr int32_t INSET_ROAD_ENTRIES = 512;

// The whole picture into the panel (left, top, right, bottom) with the view anchored at
// (anchorX, anchorY): cx, cy, scale and heading are not used (the services decide). 0 drawn or
// still current; -1 when there is nothing to describe; INSET_NO_MEMORY.
int32_t MapViewDrawInset(int32_t cx, int32_t cy, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t anchorX, int32_t anchorY, int32_t scale,
                         int32_t heading, int32_t redraw);

// Map form: background, roads and route on the inset surface; 0, -1 (no view, the sketch's
// description, a missing service or style, no memory), INSET_NO_CELLS.
int32_t DrawInsetMap(ViewTransform* view, const ViewRequestRect* rect, int32_t redraw,
                     const InsetManeuverDescription* description, int16_t surface);
// The road entries marked connected, drawn in the pen of styleId. -1 without the style.
int32_t DrawInsetLinks(MapDrawContext* ctx, int32_t styleId, ViewTransform* view, int32_t m,
                       const SketchLinkRecord* links, int16_t surface);
// The route around the manoeuvre, from the current leg on: its screen points, arrow, names and
// line. 0, or -1 (no style, a link that cannot be read).
int32_t BuildInsetRoute(MapDrawContext* ctx, ViewTransform* view, void* pointBuffer,
                        const InsetManeuverDescription* description, int32_t n,
                        const SketchLinkRecord* ring, int16_t surface);
// The overlays drawn on the display after the copy, from the stored route state.
int32_t DrawInsetPassedRoute(MapDrawContext* ctx, const ViewTransform* view, int16_t surface);
int32_t DrawInsetManeuverArrow(MapDrawContext* ctx, const ViewTransform* view, int16_t surface);
// The triangle filled in the pen's line colour with anti-aliased edges in its outline colour,
// its rows kept in the view's span storage: 0, or -1 when it is degenerate or taller than the
// storage holds.
int32_t FillInsetArrowHead(MapDrawContext* ctx, const ViewTransform* view,
                           const InsetTriangle& triangle, uint16_t* pixels);

// Sketch form.
int32_t DrawJunctionSketch(const ViewRequestRect* rect, int32_t redraw,
                           const InsetManeuverDescription* description, int16_t surface,
                           ViewTransform* view);
int32_t SetUpSketchView(MapDrawContext* ctx, const ViewRequestRect* rect,
                        const InsetManeuverDescription* description, int16_t surface,
                        ViewTransform* view);
int32_t DrawSketchSideRoads(ViewTransform* view, int32_t count, const SketchLinkRecord* links,
                            int16_t surface);
// Where the route leaves the sketch: the newest ring point and the heading to it (0, 0 and -1
// when fewer than two points were kept).
int32_t DrawSketchRoute(ViewTransform* view, const InsetManeuverDescription* description,
                        int32_t count, const SketchLinkRecord* ring, int16_t surface, int32_t* endX,
                        int32_t* endY, int32_t* endHeading);
void DrawSketchArrowHead(int32_t length, int32_t base, int32_t x, int32_t y, uint32_t colour,
                         const ViewTransform* view, int32_t heading, int16_t surface);
