#include "render/overlay/inset_view.h"

#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_polygon.h"
#include "gfx/gfx_surface.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "render/frame/direction_marks.h"
#include "render/frame/map_frame.h"
#include "render/raster/edge_spans.h"
#include "render/raster/quad_pen.h"
#include "render/raster/raster_access.h"
#include "render/raster/row_spans.h"
#include "render/raster/scanline_pen.h"
#include "render/view/draw_request.h"
#include "render/view/render_slots.h"
#include "render/view/style_tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace {

constexpr uint32_t POINT_BYTES = uint32_t(FRAME_POINT_CAPACITY) * 2 * sizeof(int32_t);
constexpr uint32_t CELL_BYTES = uint32_t(FRAME_CELL_CAPACITY) * sizeof(uint32_t);
constexpr uint32_t WORK_BYTES =
    uint32_t(INSET_RING_ENTRIES + INSET_ROAD_ENTRIES) * sizeof(SketchLinkRecord);
constexpr int32_t SKETCH_RING_POINTS = 8;
constexpr uint32_t SKETCH_ARROW_COLOUR = 0x0000DC;

// A block of the map pool for one call.
struct InsetBlock {
    explicit InsetBlock(uint32_t bytes) : p(MapAlloc(bytes)) {
        if (p != nullptr) std::memset(p, 0, bytes);
    }
    ~InsetBlock() {
        if (p != nullptr) MapFree(p);
    }
    InsetBlock(const InsetBlock&) = delete;
    InsetBlock& operator=(const InsetBlock&) = delete;
    template <class T>
    T* as() const {
        return static_cast<T*>(p);
    }
    void* p;
};

int32_t Normalise360(int32_t a) {
    return ((a % 360) + 360) % 360;
}

// The pen of a system line style: the line with its outline, or (roads) the line alone. The line
// style, null when the id has no entry or the entry no line record.
const LineStyle* InsetPen(NavContext* nav, MapDrawContext* ctx, int32_t id, bool road) {
    const ScaleStyle* entry = GetStyleForScale(nav, 0, id, 0, 1);
    if (entry == nullptr) return nullptr;
    const auto* line = static_cast<const LineStyle*>(GetStyleRecord(nav, 1, entry->lineIndex));
    if (line == nullptr) return nullptr;
    const auto* outline =
        entry->outlineIndex != -1
            ? static_cast<const LineStyle*>(GetStyleRecord(nav, 1, entry->outlineIndex))
            : nullptr;
    SetPenFromStyle(ctx, line->colourIndex, line->width, line->styleWord,
                    outline != nullptr ? outline->colourIndex : -1,
                    outline != nullptr ? outline->width : 0);
    if (road) SetPenFromLineStyle(0, line);
    return line;
}

// The raster of the map's pen onto a surface, clipped to the panel.
bool AimPen(MapDrawContext* ctx, int16_t surface, const ViewRequestRect& rect) {
    int16_t box[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(box, surface);
    if (box[2] < box[0] || box[3] < box[1]) return false;
    SetRasterSize(ctx, uint32_t(box[2] - box[0] + 1), uint32_t(box[3] - box[1] + 1));
    SetRasterClip(ctx, rect.left, rect.top, rect.right - rect.left + 1, rect.bottom - rect.top + 1);
    return true;
}

// The cache rule of both forms: true when the picture on the inset surface is still current.
bool StillCurrent(MapDrawContext* ctx, int16_t surface, int32_t redraw, uint32_t* key,
                  int16_t* shortKey, uint32_t newKey, int16_t newShort) {
    const bool own = surface == ctx->drawParams.mapSurface;
    if (!own && redraw == 0 && *key != 0 && *key == newKey && *shortKey == newShort) return true;
    *key = newKey;
    *shortKey = newShort;
    return false;
}

uint32_t SchemeColour(const ViewTransform* view) {
    return view->colourScheme == 0 ? 0xFFFFFFu : 0;
}

GeoRect PointsBox(const int32_t* xy, int32_t count) {
    GeoRect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int32_t i = 0; i < count; ++i) {
        r.x0 = std::min(r.x0, xy[2 * i]);
        r.y0 = std::min(r.y0, xy[2 * i + 1]);
        r.x1 = std::max(r.x1, xy[2 * i]);
        r.y1 = std::max(r.y1, xy[2 * i + 1]);
    }
    return r;
}

bool SameName(const InsetNameSegment& s, const char16_t* name, int32_t length) {
    return s.length == length && std::memcmp(s.text, name, sizeof(char16_t) * size_t(length)) == 0;
}

} // namespace

int32_t MapViewDrawInset(int32_t, int32_t, int32_t left, int32_t top, int32_t right, int32_t bottom,
                         int32_t anchorX, int32_t anchorY, int32_t, int32_t, int32_t redraw) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || right < left || bottom < top) return -1;
    const bool took = MapViewBeginBusy(nav) != 0 && ctx->busy != 0;
    struct Busy {
        NavContext* nav;
        bool took;
        ~Busy() {
            if (took) MapViewEndBusy(nav);
        }
    } busy{nav, took};

    InsetManeuverDescription description;
    std::memset(&description, 0, sizeof description);
    ViewTransform view{};
    InsetBlock buffer(FramePointBufferBytes());
    if (buffer.p == nullptr) return INSET_NO_MEMORY;
    RowSpanTable spans{};
    spans.capacity = ROW_SPAN_CAPACITY;
    spans.entries = reinterpret_cast<RowSpan*>(buffer.as<uint8_t>() + POINT_BYTES);
    view.pointBuffer = buffer.p;
    view.rowSpans = &spans;

    const auto describe =
        RoadService<DescribeUpcomingManeuverFn>(nav, ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER);
    if (describe == nullptr || describe(nav, &description) != 0) return -1;

    const ViewRequestRect rect{left, top, right, bottom, int16_t(anchorX), int16_t(anchorY)};
    const MapDrawParams& params = ctx->drawParams;
    const auto inset = int16_t(params.anchorSurface);
    const int16_t display = params.displaySurface;
    const bool sketch = (description.form & INSET_SKETCH_FORM) != 0;
    if (sketch)
        DrawJunctionSketch(&rect, redraw, &description, inset, &view);
    else
        DrawInsetMap(&view, &rect, redraw, &description, inset);
    if (inset != display)
        GfxBlit(inset, left, top, right - left + 1, bottom - top + 1, left, top, display);
    if (!sketch && AimPen(ctx, display, rect)) {
        DrawInsetPassedRoute(ctx, &view, display);
        DrawInsetManeuverArrow(ctx, &view, display);
        DrawInsetNameChars(ctx, display);
        FrameOverlayStepC(&view, display);
    }
    return 0;
}

int32_t DrawInsetMap(ViewTransform* view, const ViewRequestRect* rect, int32_t redraw,
                     const InsetManeuverDescription* description, int16_t surface) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    if (view == nullptr || rect == nullptr || description == nullptr || ctx == nullptr ||
        (description->form & INSET_SKETCH_FORM) != 0)
        return -1;
    const auto locate = RoadService<LocateOnRingFn>(nav, ROAD_SVC_LOCATE_ON_RING);
    const auto collect = RoadService<CollectLinksFn>(nav, ROAD_SVC_COLLECT_LINKS);
    if (locate == nullptr || collect == nullptr) return -1;
    const InsetMapForm& d = description->map;

    // The approach points up.
    void* points = view->pointBuffer;
    void* spans = view->rowSpans;
    const auto angle = int16_t(Normalise360(270 - d.heading));
    PrepareFrameView(nav, surface, d.x, d.y, rect, ctx->drawParams.defaultScale, angle, 0, 0, view);
    view->pointBuffer = points;
    view->rowSpans = spans;
    if (StillCurrent(ctx, surface, redraw, &ctx->insetCache.mapForm, &ctx->insetCache.mapFormShort,
                     d.cell, d.node))
        return 0;

    // The panel's picture, else its colours.
    const AreaStyle* picture = FindAreaStyleByFeature(nav, 10018, 0);
    const int32_t w = rect->right - rect->left + 1, h = rect->bottom - rect->top + 1;
    if (g_RenderSlots.DrawInsetSymbol(rect->left, rect->top, w, h,
                                      picture != nullptr ? picture->pictureIndex : 0xFFFFFFFFu,
                                      surface) < 0) {
        const AreaStyle* colours = FindAreaStyleByFeature(nav, 20002, 0);
        const uint32_t fill =
            colours != nullptr ? GetPaletteColor(colours->fillIndex) : SchemeColour(view);
        const uint32_t line =
            colours != nullptr ? GetPaletteColor(colours->lineIndex) : SchemeColour(view);
        const int32_t ring[10] = {rect->left,   rect->top,  rect->right,  rect->top,  rect->right,
                                  rect->bottom, rect->left, rect->bottom, rect->left, rect->top};
        GfxSetPen(line, fill, 1, surface);
        GfxPenPolygon(ring, 5, uint32_t(surface));
    }

    InsetBlock cells(CELL_BYTES), work(WORK_BYTES);
    if (cells.p == nullptr || work.p == nullptr) return -1;
    const int32_t* v = view->visibleRect;
    int32_t cellCount = FRAME_CELL_CAPACITY;
    ListCellsInRect(1, 1, v[0], v[1], v[2], v[3], &cellCount, cells.as<int32_t>());
    if (cellCount < 1) return INSET_NO_CELLS;
    view->cellList = cells.as<uint32_t>();
    auto* ring = work.as<SketchLinkRecord>();
    SketchLinkRecord* roads = ring + INSET_RING_ENTRIES;

    const int32_t n = locate(nav, v[0], v[1], v[2], v[3], description, INSET_RING_ENTRIES, ring);
    if (n > 0) {
        const int32_t m =
            std::clamp(collect(nav, v[0], v[1], v[2], v[3], description, cellCount,
                               cells.as<uint32_t>(), 0, nullptr, INSET_ROAD_ENTRIES, roads),
                       0, INSET_ROAD_ENTRIES);
        MarkRouteConnectedLinks(ring, std::min(n, INSET_RING_ENTRIES), roads, m);
        DrawInsetLinks(ctx, 10017, view, m, roads, surface);
        DrawInsetLinks(ctx, 5, view, m, roads, surface);
        ClearInsetRoute(InsetRouteOf(ctx));
        const LineStyle* arrow = InsetPen(nav, ctx, 20006, false);
        if (arrow != nullptr) ctx->viewOption.insetMargin = uint16_t(2 * arrow->width);
        BuildInsetRoute(ctx, view, view->pointBuffer, description, std::min(n, INSET_RING_ENTRIES),
                        ring, surface);
        if (surface == ctx->drawParams.mapSurface) ctx->viewChanged = 1;
    }
    view->cellList = nullptr;
    return 0;
}

int32_t DrawInsetLinks(MapDrawContext* ctx, int32_t styleId, ViewTransform* view, int32_t m,
                       const SketchLinkRecord* links, int16_t surface) {
    NavContext* nav = GetNavContext();
    if (ctx == nullptr || view == nullptr || view->pointBuffer == nullptr) return -1;
    const LineStyle* line = InsetPen(nav, ctx, styleId, true);
    const auto read = RoadService<ReadLinkShapeFn>(nav, ROAD_SVC_READ_LINK_SHAPE);
    if (line == nullptr || read == nullptr) return -1;
    // World points in the buffer's first half, their screen points behind them.
    auto* world = static_cast<int32_t*>(view->pointBuffer);
    int32_t* screen = world + 2 * INSET_LINK_POINTS;
    for (int32_t i = 0; links != nullptr && i < m; ++i) {
        const SketchLinkRecord& e = links[i];
        if ((e.flags & INSET_MARK_MASK) != INSET_CONNECTED) continue;
        int32_t count = INSET_LINK_POINTS;
        uint16_t attribute = 0;
        if (read(int16_t(e.linkId), e.cellId, world, &count, nullptr, &attribute) != 0 ||
            (attribute & 0xF) != 0 || count < 2)
            continue;
        DrawWorldPolyline(surface, view, nullptr, world, count, screen, line->styleWord, line);
    }
    return 0;
}

int32_t BuildInsetRoute(MapDrawContext* ctx, ViewTransform* view, void* pointBuffer,
                        const InsetManeuverDescription* description, int32_t n,
                        const SketchLinkRecord* ring, int16_t surface) {
    NavContext* nav = GetNavContext();
    InsetRouteState* s = InsetRouteOf(ctx);
    if (s == nullptr || view == nullptr || pointBuffer == nullptr || description == nullptr)
        return -1;
    if (InsetPen(nav, ctx, 10008, false) == nullptr) return -1;
    const PlannedRoute* route = nav->route;
    if (route == nullptr || route->present == 0) return 0;
    const RouteSectionList& list = route->sectionList;
    if (list.sections == nullptr || list.count < 1) return 0;
    uint32_t current = 0;
    while (current < list.count && RouteSectionMarks(list.sections[current]) != 0)
        ++current;
    if (current == list.count) return 0;
    const auto read = RoadService<ReadRoadLinkFn>(nav, ROAD_SVC_READ_ROAD_LINK);
    if (read == nullptr) return -1;

    const RouteSection& firstLeg = list.sections[0];
    const RouteSection& lastLeg = list.sections[list.count - 1];
    const RouteLinkRecord* routeFirst = RouteSectionLink(list, firstLeg, 0);
    const uint32_t lastCount = RouteSectionLinkCount(lastLeg);
    const RouteLinkRecord* routeLast =
        lastCount > 0 ? RouteSectionLink(list, lastLeg, lastCount - 1) : nullptr;

    const InsetMapForm& d = description->map;
    auto* world = static_cast<int32_t*>(pointBuffer);
    auto* worldPoints = reinterpret_cast<GeoPoint*>(world);
    // Screen points behind the world points, never past the buffer's second half.
    auto* points = reinterpret_cast<GeoPoint*>(world + 2 * INSET_LINK_POINTS);
    const int32_t* screenRect = view->screenRect;
    InsetNameSegment segments[INSET_NAME_SEGMENTS];
    int32_t segmentCount = 0, count = 0;
    bool found = false, full = false;
    s->maneuverIndex = s->lastInside = -1;

    for (int32_t i = 0; i < n && !full; ++i) {
        const SketchLinkRecord& e = ring[i];
        if (e.section < current) continue;
        RoadLinkDetail detail;
        int32_t pointCount = INSET_LINK_POINTS;
        if (read(int16_t(e.linkId), e.cellId, &detail, 1, world, &pointCount) != 0 ||
            pointCount < 1)
            return -1;
        const GeoRect box = PointsBox(world, pointCount);
        const GeoRect visible{view->visibleRect[0], view->visibleRect[1], view->visibleRect[2],
                              view->visibleRect[3]};
        if (RectsOverlap(&box, &visible) == 0) continue;
        const bool reversed = (e.flags & SKETCH_DIRECTION) != 0;
        const bool maneuver = !found && e.cellId == d.cell && e.linkId == uint16_t(d.link) &&
                              (reversed ? e.startNode : e.endNode) == d.node;
        const int32_t keepTail = reversed ? 0 : 1;
        auto same = [&](const RouteLinkRecord* r) {
            return r != nullptr && r->cell == e.cellId && r->link == e.linkId;
        };
        // The drawn route begins at the first leg's start and ends at the last leg's end.
        if (!found && same(routeFirst) && firstLeg.startFlag == 0) {
            const int32_t cut = CutPolylineAtPoint(firstLeg.firstPointX, firstLeg.firstPointY,
                                                   keepTail, pointCount, worldPoints);
            if (cut > 0) pointCount = cut;
        } else if (found && same(routeLast) && lastLeg.endFlag == 0) {
            const int32_t cut = CutPolylineAtPointReversed(lastLeg.lastPointX, lastLeg.lastPointY,
                                                           keepTail, pointCount, worldPoints);
            if (cut > 0) pointCount = cut;
        }

        int32_t firstIndex = count;
        for (int32_t k = 0; k < pointCount; ++k) {
            const GeoPoint w = worldPoints[reversed ? pointCount - 1 - k : k];
            GeoPoint p{};
            MapWorldToScreen(view, w.x, w.y, &p.x, &p.y);
            if (k == 0 && count > 0 && points[count - 1].x == p.x && points[count - 1].y == p.y) {
                firstIndex = count - 1;
                continue;
            }
            if (count >= INSET_ROUTE_POINTS) {
                full = true; // the route beyond the buffer is not drawn
                break;
            }
            if (found && s->lastInside < 0 && count > 0 &&
                PointInRect(p.x, p.y, screenRect[0], screenRect[1], screenRect[2], screenRect[3]) ==
                    0)
                s->lastInside = count - 1;
            points[count++] = p;
        }
        if (maneuver) {
            s->maneuverIndex = count - 1;
            found = true;
        }
        // Names run over the links that carry them.
        int32_t length = 0;
        while (length < int32_t(std::size(detail.name)) && detail.name[length] != 0)
            ++length;
        length = std::min(length, INSET_NAME_LENGTH);
        if (length > 0 && count > firstIndex) {
            InsetNameSegment* last = segmentCount > 0 ? &segments[segmentCount - 1] : nullptr;
            if (last != nullptr && last->last == firstIndex &&
                SameName(*last, detail.name, length)) {
                last->last = count - 1;
                last->cell = e.cellId;
                last->link = e.linkId;
            } else if (segmentCount < INSET_NAME_SEGMENTS) {
                InsetNameSegment& seg = segments[segmentCount++];
                std::memset(&seg, 0, sizeof seg);
                seg.first = firstIndex;
                seg.last = count - 1;
                seg.cell = e.cellId;
                seg.link = e.linkId;
                seg.length = uint16_t(length);
                std::memcpy(seg.text, detail.name, sizeof(char16_t) * size_t(length));
            }
        }
    }
    if (count < 1) return 0;

    count = TrimInsetRouteToClip(ctx, segments, segmentCount, points, count);
    if (count < 1) return 0;
    if (s->lastInside < 0) s->lastInside = count - 1;
    if (s->maneuverIndex >= 0) {
        count = InsertInsetArrowPoints(ctx, segments, segmentCount, points, count);
    } else {
        // No manoeuvre link in view: the route without an arrow.
        count = std::min(count, INSET_POINT_CAPACITY);
        std::memcpy(s->points, points, sizeof(GeoPoint) * size_t(count));
        s->count = count;
        s->lastInside = std::min(s->lastInside, count - 1);
        s->arrowStart = s->arrowEnd = -1;
    }
    PlaceInsetNames(ctx, view, s->points, s->count, segments, segmentCount);

    InsetPen(nav, ctx, 10008, false);
    const int32_t drawn = std::clamp(s->lastInside + 1, 0, s->count);
    auto* spans = static_cast<RowSpanTable*>(view->rowSpans);
    DrawWidePolyline(ctx, &s->points[0].x, drawn, surface, 0, spans);
    if (((ctx->renderOptions.displayFlags >> 20) & 0xF) == 1) {
        const AreaStyle* marks = FindAreaStyleByFeature(nav, 20005, 0);
        int32_t size = 0;
        if (marks != nullptr) {
            GfxSetPen(GetPaletteColor(marks->lineIndex), GetPaletteColor(marks->fillIndex),
                      uint32_t(std::max<int16_t>(marks->width, 0)), surface);
            size = marks->width;
        }
        PlaceDirectionMarks(surface, &s->points[0].x, drawn, size, 2 * size, 1);
    }
    return 0;
}

int32_t DrawInsetPassedRoute(MapDrawContext* ctx, const ViewTransform* view, int16_t surface) {
    NavContext* nav = GetNavContext();
    const InsetRouteState* s = InsetRouteOf(ctx);
    if (s == nullptr || view == nullptr || nav == nullptr || nav->vehicle == nullptr) return -1;
    if (s->count < 2 || s->arrowEnd < 0) return 0;
    int32_t cx = 0, cy = 0;
    if (MapWorldToScreen(view, nav->vehicle->x, nav->vehicle->y, &cx, &cy) != 0) return 0;
    if (cy >= view->screenRect[3]) return 0;
    if (InsetPen(nav, ctx, 10009, false) == nullptr) return -1;
    double best = 10000;
    int32_t segment = -1, footX = 0, footY = 0;
    for (int32_t i = 0; i <= s->arrowEnd && i + 1 < s->count; ++i) {
        const GeoPoint a = s->points[i], b = s->points[i + 1];
        if (cx < std::min(a.x, b.x) - 2 || cx > std::max(a.x, b.x) + 2 ||
            cy < std::min(a.y, b.y) - 2 || cy > std::max(a.y, b.y) + 2)
            continue;
        int32_t fx = 0, fy = 0;
        double dist = 0;
        ProjectPointOnSegmentD(cx, cy, a.x, a.y, b.x, b.y, &fx, &fy, &dist);
        if (dist <= best || int64_t(dist) == int64_t(best)) {
            best = dist;
            segment = i;
            footX = fx;
            footY = fy;
        }
    }
    if (segment < 0) return 0;
    GeoPoint passed[INSET_POINT_CAPACITY + 1];
    const int32_t upTo = std::min(segment, std::max(s->arrowStart, 0));
    int32_t count = 0;
    for (int32_t i = 0; i <= upTo; ++i)
        passed[count++] = s->points[i];
    if (segment < s->arrowStart) passed[count++] = GeoPoint{footX, footY};
    DrawWidePolyline(ctx, &passed[0].x, count, surface, 0,
                     static_cast<RowSpanTable*>(view->rowSpans));
    return 0;
}

int32_t FillInsetArrowHead(MapDrawContext* ctx, const ViewTransform* view, const InsetTriangle& t,
                           uint16_t* pixels) {
    if (ctx == nullptr || view == nullptr || view->rowSpans == nullptr || pixels == nullptr)
        return -1;
    const auto* spans = static_cast<const RowSpanTable*>(view->rowSpans);
    const int32_t v[3][2] = {{t.tip.x, t.tip.y}, {t.left.x, t.left.y}, {t.right.x, t.right.y}};
    const int64_t orientation = int64_t(v[1][0] - v[0][0]) * (v[2][1] - v[0][1]) -
                                int64_t(v[1][1] - v[0][1]) * (v[2][0] - v[0][0]);
    const int32_t top = std::min({v[0][1], v[1][1], v[2][1]});
    const int32_t rows = std::max({v[0][1], v[1][1], v[2][1]}) - top + 1;
    const size_t room = size_t(std::max<int16_t>(spans->capacity, 0)) * sizeof(RowSpan);
    if (orientation == 0 || rows > EDGE_SPAN_CAPACITY ||
        size_t(rows) * sizeof(EdgeSpanRow) > room || spans->entries == nullptr || top < INT16_MIN ||
        top > INT16_MAX)
        return -1;
    auto* table = reinterpret_cast<EdgeSpanRow*>(spans->entries);
    std::memset(table, 0, size_t(rows) * sizeof(EdgeSpanRow));
    EdgeSpanTable edges{int16_t(top), int16_t(rows), table};
    const int32_t sign = orientation > 0 ? 1 : -1;
    for (int32_t k = 0; k < 3; ++k) {
        const int32_t* a = v[k];
        const int32_t* b = v[(k + 1) % 3];
        const int32_t* c = v[(k + 2) % 3];
        // The normal towards the inside.
        const int64_t nx = -int64_t(b[1] - a[1]) * sign, ny = int64_t(b[0] - a[0]) * sign;
        const bool leftEdge = nx != 0 ? nx > 0 : c[0] > std::min(a[0], b[0]);
        const int32_t bound = leftEdge ? 1 : 2, inward = leftEdge ? 1 : 0;
        if (std::abs(b[0] - a[0]) < std::abs(b[1] - a[1]))
            TraceSteepEdge(ctx, &edges, a, b, pixels, 0, 0, 1, bound, inward, leftEdge ? 2 : 0, 0);
        else
            TraceShallowEdge(ctx, &edges, a, b, pixels, 0, 0, 1, bound, inward, ny < 0 ? 1 : 0, 0);
    }
    FillEdgeSpans(&ctx->pen, &edges, 1, pixels);
    return 0;
}

int32_t DrawInsetManeuverArrow(MapDrawContext* ctx, const ViewTransform* view, int16_t surface) {
    NavContext* nav = GetNavContext();
    const InsetRouteState* s = InsetRouteOf(ctx);
    if (s == nullptr || view == nullptr) return -1;
    if (s->count < 2 || s->arrowEnd < 0 || s->arrowStart < 0 || s->maneuverIndex < 0) return 0;
    const LineStyle* line = InsetPen(nav, ctx, 20006, false);
    if (line == nullptr) return -1;
    ctx->viewOption.insetMargin = uint16_t(2 * line->width);
    auto* spans = static_cast<RowSpanTable*>(view->rowSpans);
    const int32_t afterManeuver = std::min(s->maneuverIndex + 1, s->count - 1);
    if (afterManeuver > s->arrowStart)
        DrawWidePolyline(ctx, &s->points[s->arrowStart].x, afterManeuver - s->arrowStart + 1,
                         surface, 0, spans);
    InsetTriangle head{};
    if (InsetArrowHeadTriangle(ctx, ctx->viewOption.insetMargin, &head) == 0) {
        uint16_t* pixels = PenSurfacePixels(ctx->pen, surface);
        const uint8_t over = ctx->pen.outlineOverLine;
        ctx->pen.outlineOverLine = 1;
        if (pixels != nullptr) FillInsetArrowHead(ctx, view, head, pixels);
        ctx->pen.outlineOverLine = over;
    }
    if (s->arrowEnd > afterManeuver)
        DrawWidePolyline(ctx, &s->points[afterManeuver].x, s->arrowEnd - afterManeuver + 1, surface,
                         0, spans);
    else if (afterManeuver > s->maneuverIndex)
        DrawWidePolyline(ctx, &s->points[s->maneuverIndex].x, 2, surface, 0, spans);
    return 0;
}

int32_t SetUpSketchView(MapDrawContext* ctx, const ViewRequestRect* rect,
                        const InsetManeuverDescription* description, int16_t surface,
                        ViewTransform* view) {
    if (ctx == nullptr || rect == nullptr || description == nullptr || view == nullptr) return -1;
    const InsetSketchForm& d = description->sketch;
    int32_t cx = d.ax, cy = d.ay, scale = ctx->drawParams.defaultScale;
    if (d.ax != d.bx || d.ay != d.by)
        scale = FitSketchScale(d.ax, d.ay, d.bx, d.by, rect->right - rect->left + 1,
                               rect->bottom - rect->top + 1, &cx, &cy);
    void* points = view->pointBuffer;
    void* spans = view->rowSpans;
    PrepareFrameView(GetNavContext(), surface, cx, cy, rect, scale,
                     int16_t(Normalise360(90 - d.heading)), 0, 0, view);
    view->pointBuffer = points;
    view->rowSpans = spans;
    return 0;
}

int32_t DrawSketchSideRoads(ViewTransform* view, int32_t count, const SketchLinkRecord* links,
                            int16_t surface) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || view == nullptr) return -1;
    const LineStyle* line = InsetPen(nav, ctx, 10021, true);
    const auto read = RoadService<ReadLinkShapeFn>(nav, ROAD_SVC_READ_LINK_SHAPE);
    if (line == nullptr || read == nullptr) return -1;
    InsetBlock buffer(2 * POINT_BYTES);
    if (buffer.p == nullptr) return -1;
    auto* world = buffer.as<int32_t>();
    int32_t* screen = world + 2 * FRAME_POINT_CAPACITY;
    for (int32_t i = 0; links != nullptr && i < count; ++i) {
        int32_t n = FRAME_POINT_CAPACITY;
        if (read(int16_t(links[i].linkId), links[i].cellId, world, &n, nullptr, nullptr) != 0 ||
            n < 2)
            continue;
        DrawWorldPolyline(surface, view, nullptr, world, n, screen, line->styleWord, line);
    }
    return 0;
}

int32_t DrawSketchRoute(ViewTransform* view, const InsetManeuverDescription* description,
                        int32_t count, const SketchLinkRecord* ring, int16_t surface, int32_t* endX,
                        int32_t* endY, int32_t* endHeading) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    *endX = *endY = 0;
    *endHeading = -1;
    if (ctx == nullptr || view == nullptr || description == nullptr) return -1;
    if (InsetPen(nav, ctx, 10020, true) == nullptr) return -1;
    const auto read = RoadService<ReadRoadLinkFn>(nav, ROAD_SVC_READ_ROAD_LINK);
    if (read == nullptr) return -1;
    const InsetSketchForm& d = description->sketch;
    const int32_t w = ctx->viewOption.insetMargin;
    const int32_t box[4] = {view->screenRect[0] + w, view->screenRect[1] + w,
                            view->screenRect[2] - w, view->screenRect[3] - w};
    const GeoRect clip{box[0], box[1], box[2], box[3]};
    GeoPoint kept[SKETCH_RING_POINTS];
    PointRing points{};
    PointRingInit(&points, kept, SKETCH_RING_POINTS, sizeof(GeoPoint));
    InsetBlock buffer(3 * INSET_LINK_POINTS * sizeof(GeoPoint));
    if (buffer.p == nullptr) return -1;
    auto* world = buffer.as<GeoPoint>();
    GeoPoint* screen = world + INSET_LINK_POINTS;
    GeoPoint* clipped = screen + INSET_LINK_POINTS;

    auto matches = [](const SketchLinkRecord& e, uint32_t cell, uint16_t link, int16_t node) {
        return e.cellId == cell && e.linkId == link && (e.startNode == node || e.endNode == node);
    };
    bool first = false, last = false, firstTaken = false;
    for (int32_t i = 0; ring != nullptr && i < count; ++i) {
        const SketchLinkRecord& e = ring[i];
        if (i > 0 && e.linkId == ring[i - 1].linkId && e.cellId == ring[i - 1].cellId) continue;
        int32_t n = INSET_LINK_POINTS;
        if (read(int16_t(e.linkId), e.cellId, nullptr, 0, &world[0].x, &n) != 0 || n < 1) continue;
        if (!last && matches(e, d.lastCell, d.lastLink, d.lastNode)) last = true;
        if (!first && matches(e, d.firstCell, d.firstLink, d.firstNode)) first = true;
        const bool reversed = (e.flags & SKETCH_DIRECTION) != 0;
        for (int32_t k = 0; k < n; ++k) {
            const GeoPoint p = world[reversed ? n - 1 - k : k];
            MapWorldToScreen(view, p.x, p.y, &screen[k].x, &screen[k].y);
        }
        if (!last) {
            DrawStyledPolyline(surface, &screen[0].x, n, 0);
            if (first) {
                const int32_t from = firstTaken ? 1 : 0;
                if (n > from) PointRingPush(&points, screen + from, uint32_t(n - from));
                firstTaken = true;
            }
            continue;
        }
        int32_t kept = INSET_LINK_POINTS;
        ClipPolylineToRect(screen, n, &clip, clipped, &kept);
        if (kept < 1) continue;
        for (int32_t k = 1; k < kept; ++k)
            if (clipped[k].x != clipped[k - 1].x || clipped[k].y != clipped[k - 1].y)
                PointRingPush(&points, &clipped[k], 1);
        DrawStyledPolyline(surface, &clipped[0].x, kept, 0);
        if (PointOnBoxEdge(clipped[kept - 1], box) != 0) break; // the route leaves the sketch
    }
    if (SketchRouteEndHeading(&points, endX, endY, endHeading) != 0) {
        *endX = *endY = 0;
        *endHeading = -1;
    }
    return 0;
}

void DrawSketchArrowHead(int32_t length, int32_t base, int32_t x, int32_t y, uint32_t colour,
                         const ViewTransform*, int32_t heading, int16_t surface) {
    int32_t p[8] = {x + length, y, x, y - base / 2, x, y + base / 2, x + length, y};
    if (heading != 0) {
        const int32_t sn = SinDeg(heading), cs = CosDeg(heading);
        for (int32_t i = 0; i < 4; ++i)
            RotatePoint(x, y, sn, cs, 0, 0, p[2 * i], p[2 * i + 1], &p[2 * i], &p[2 * i + 1]);
    }
    GfxSetPen(0xFFFFFFFFu, colour, 0, surface);
    GfxPenPolygon(p, 4, uint32_t(surface));
}

int32_t DrawJunctionSketch(const ViewRequestRect* rect, int32_t redraw,
                           const InsetManeuverDescription* description, int16_t surface,
                           ViewTransform* view) {
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || rect == nullptr || view == nullptr || description == nullptr ||
        (description->form & INSET_SKETCH_FORM) == 0)
        return -1;
    const auto locate = RoadService<LocateOnRingFn>(nav, ROAD_SVC_LOCATE_ON_RING);
    const auto collect = RoadService<CollectLinksFn>(nav, ROAD_SVC_COLLECT_LINKS);
    if (locate == nullptr || collect == nullptr) return -1;
    const InsetSketchForm& d = description->sketch;
    if (StillCurrent(ctx, surface, redraw, &ctx->insetCache.sketch, &ctx->insetCache.sketchShort,
                     d.firstCell, d.firstNode))
        return 0;
    SetUpSketchView(ctx, rect, description, surface, view);

    // The panel only: the rest of the inset surface is not shown.
    const AreaStyle* colours = FindAreaStyleByFeature(nav, 20002, 0);
    const uint32_t fill =
        colours != nullptr ? GetPaletteColor(colours->fillIndex) : SchemeColour(view);
    GfxFillRect(rect->left, rect->top, rect->right, rect->bottom, 0, fill, fill, surface);

    InsetBlock cells(CELL_BYTES), work(WORK_BYTES);
    if (cells.p == nullptr || work.p == nullptr) return -1;
    const int32_t* v = view->visibleRect;
    int32_t cellCount = FRAME_CELL_CAPACITY;
    ListCellsInRect(1, 1, v[0], v[1], v[2], v[3], &cellCount, cells.as<int32_t>());
    if (cellCount < 1) return INSET_NO_CELLS;
    auto* ring = work.as<SketchLinkRecord>();
    SketchLinkRecord* roads = ring + INSET_RING_ENTRIES;
    const int32_t n =
        std::clamp(locate(nav, v[0], v[1], v[2], v[3], description, INSET_RING_ENTRIES, ring), 0,
                   INSET_RING_ENTRIES);
    int32_t m = 0;
    if (n > 0)
        m = std::clamp(collect(nav, v[0], v[1], v[2], v[3], description, cellCount,
                               cells.as<uint32_t>(), n, ring, INSET_ROAD_ENTRIES, roads),
                       0, INSET_ROAD_ENTRIES);
    DrawSketchSideRoads(view, m, roads, surface);
    int32_t ex = 0, ey = 0, heading = -1;
    DrawSketchRoute(view, description, n, ring, surface, &ex, &ey, &heading);
    DrawPointMarkerHook(surface, d.ax, d.ay, 0, 0, view, 0, view->screenRect);
    DrawPointMarkerHook(surface, d.bx, d.by, 0, 0, view, 2, view->screenRect);

    if (GetStyleForScale(nav, 0, 10020, 0, 1) != nullptr) {
        const ScaleStyle* entry = GetStyleForScale(nav, 0, 10020, 0, 1);
        const auto* line = static_cast<const LineStyle*>(GetStyleRecord(nav, 1, entry->lineIndex));
        const uint32_t colour =
            line != nullptr ? GetPaletteColor(line->colourIndex) : SKETCH_ARROW_COLOUR;
        if (ex != 0 || ey != 0)
            DrawSketchArrowHead(ctx->viewOption.insetArrowLength, ctx->viewOption.insetMargin, ex,
                                ey, colour, view, heading, surface);
        FrameOverlayStepC(view, surface);
        if (surface == ctx->drawParams.mapSurface) ctx->viewChanged = 1;
    }
    return 0;
}
