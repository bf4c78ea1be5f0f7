/*
 * Measures a point against the planned route, draws polylines and a styled route line, and reads
 * two small pieces of map item data. The functions do not call one another; the first three share
 * the single NavContext, which holds the route and the map view. Measuring only reads that state.
 * The polyline borrows the view's pen and puts its fields back, and the route line gets a private
 * copy of the view.
 */
#include "render/view/map_services.h"

#include "core/navcontext.h"
#include "gfx/gfx_surface.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "render/frame/route_line.h"
#include "render/raster/pen_state.h"
#include "render/raster/scanline_pen.h"
#include "render/view/map_view.h"
#include "render/view/view_transform.h"
#include "core/planned_route.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

double DistanceToRoute(int32_t x, int32_t y, int32_t limit) {
    double best = NO_ROUTE_DISTANCE;
    const NavContext* nav = GetNavContext();
    const PlannedRoute* route = nav != nullptr ? nav->route : nullptr;
    if (route == nullptr || route->present != 1) return best;
    const RouteSectionList& list = route->sectionList;
    const int32_t sections = int32_t(list.count);
    // The link count sits in marks from bit 18 up. Only the first section's count decides here; a
    // later section with no links is still measured as one straight segment.
    if (sections < 1 || list.sections == nullptr || (list.sections[0].marks >> 18) == 0)
        return best;
    const double px = x, py = y;
    for (int32_t s = 0; s < sections; ++s) {
        const RouteSection& section = list.sections[s];
        const int32_t links = int32_t(section.marks >> 18);
        // The link points between the first and the last polyline point; a section without its
        // records is measured from its first point to its last.
        const int32_t inner = list.links != nullptr ? std::max(links - 1, 0) : 0;
        // Each section starts afresh at its own first point, so a gap between two sections is not
        // measured.
        double ax = section.firstPointX, ay = section.firstPointY;
        // The <= adds the closing segment: with 3 links inner is 2, so the segments end at link 0,
        // link 1 and then the last point.
        for (int32_t i = 0; i <= inner; ++i) {
            double bx = section.lastPointX, by = section.lastPointY;
            if (i < inner) {
                const RouteLinkRecord* r = RouteSectionLink(list, section, uint32_t(i));
                bx = r->x;
                by = r->y;
            }
            const double d = PointSegmentDistanceD(px, py, ax, ay, bx, by);
            // With limit 50 and distances 80, 40, 10 the answer is 40, not 10: it means near
            // enough, not nearest. A negative limit turns this exit off.
            if (d <= limit) return d;
            best = std::min(best, d);
            ax = bx;
            ay = by;
        }
    }
    return best;
}

int32_t DrawRouteWithStyle(RouteSectionList* sections, const ViewTransform* view, int16_t surface,
                           int32_t styleId) {
    if (view == nullptr) return -1;
    // The route line may change the view it is given; the caller's stays as it was.
    ViewTransform own = *view;
    return DrawRouteLine(GetNavContext(), sections, &own, surface, styleId);
}

int32_t DrawOverlayPolyline(uint32_t colour, uint32_t outlineColour, int32_t width,
                            int32_t outlineWidth, const int32_t* points, int32_t count,
                            int16_t surface) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return 0;
    // The map surface's raster target and pen come back afterwards: the frame's passes and
    // the route line draw with them.
    PenState& pen = ctx->pen;
    // Copies by value. The tie below must list the same fields in the same order, as swapped
    // fields of like type would still compile.
    const auto saved =
        std::make_tuple(pen.outlineWidth, pen.lineColour, pen.outlineColour, pen.useRowWidths,
                        pen.outlineOverLine, pen.surface, pen.rasterWidth, pen.rasterHeight,
                        pen.lineWidth, pen.clipLeft, pen.clipTop, pen.clipRight, pen.clipBottom);
    // Corners are inclusive, hence the + 1 below: 0 to 799 is 800 pixels. The starting values
    // describe an empty area, -1 - 0 + 1 = 0.
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    SetRasterSize(ctx, uint32_t(rect[2] - rect[0] + 1), uint32_t(rect[3] - rect[1] + 1));
    SetRasterClip(ctx, rect[0], rect[1], rect[2] - rect[0] + 1, rect[3] - rect[1] + 1);
    SetPenRgb(ctx, colour, width, 0, int32_t(outlineColour), outlineWidth);
    DrawStyledPolyline(surface, points, count, 0);
    std::tie(pen.outlineWidth, pen.lineColour, pen.outlineColour, pen.useRowWidths,
             pen.outlineOverLine, pen.surface, pen.rasterWidth, pen.rasterHeight, pen.lineWidth,
             pen.clipLeft, pen.clipTop, pen.clipRight, pen.clipBottom) = saved;
    return 0;
}

void DecodeItemBox(const CellUnitView* view, uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1,
                   int32_t out[4]) {
    if (view == nullptr || out == nullptr) return;
    DecodeRecordPoint(view, x0, y0, &out[0], &out[1]);
    DecodeRecordPoint(view, x1, y1, &out[2], &out[3]);
}

int16_t MapTextLength(const void* text) {
    if (text == nullptr) return 0;
    int32_t n = 0;
    if (IsMapTextNarrow() != 0) {
        const auto* p = static_cast<const uint8_t*>(text);
        while (p[n] != 0 && n < INT16_MAX)
            ++n;
    } else {
        const auto* p = static_cast<const char16_t*>(text);
        while (p[n] != 0 && n < INT16_MAX)
            ++n;
    }
    // The loops stop at INT16_MAX, so the cast keeps the value; longer text answers 32767.
    return int16_t(n);
}
