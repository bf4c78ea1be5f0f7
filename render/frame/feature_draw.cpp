// Item drawers of the passes: decode an item, cut it to what the view shows, project it into
// the frame's point buffer and hand it to the pens, the polygon fill, the symbol painter or
// the label engine.
#include "core/navcontext.h"
#include "gfx/gfx_polygon.h"
#include "gfx/gfx_text.h"
#include "mapdb/byteorder.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "render/labels/placed_names.h"
#include "render/frame/direction_marks.h"
#include "render/frame/frame_walk.h"
#include "render/frame/map_frame.h"
#include "render/overlay/dashed_lines.h"
#include "render/labels/placed_name.h"
#include "render/raster/quad_pen.h"
#include "render/raster/scanline_pen.h"
#include "render/raster/row_spans.h"
#include "render/render_result.h"
#include "render/view/map_view.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t POI_NAME_COLOUR = 0x7D7D7D;

MapDrawContext* Ctx() {
    return CurrentMapView();
}

// A line or polygon item whose head, points and size lie inside the unit: its point count and
// first packed point; false otherwise.
struct ShapeItem {
    // Start of the item in the unit's data. Both pointers borrow from the unit, so a ShapeItem
    // must not outlive it.
    const uint8_t* item = nullptr;
    int32_t count = 0;
    const uint8_t* points = nullptr;
    // Two opposite corners in the order x, y, x, y; Overlaps relies on the first corner holding
    // the lower values.
    int32_t box[4] = {0, 0, 0, 0}; // world
};

// Too many points is kept apart from unreadable so that the drawers can return
// DRAW_TOO_MANY_POINTS for it instead of a plain -1.
enum ShapeCheck { SHAPE_OK, SHAPE_NONE, SHAPE_TOO_MANY };

// Checks in stages, because each read depends on the one before: the 12-byte head has to lie
// inside the unit before the count and box are read, and the full record size before the points
// are. `out` is written only on SHAPE_OK, so callers must not use it after any other result.
ShapeCheck ReadShapeItem(const CellUnitView* unit, ShapeItem* out) {
    const uint8_t* item = unit->cursor.item;
    if (item == nullptr || !ItemInsideUnit(*unit, item, 12)) return SHAPE_NONE;
    const int32_t count = GetLe16(item);
    if (count == 0) return SHAPE_NONE;
    // The frame's point buffer holds FRAME_POINT_CAPACITY points, so a longer item could not be
    // projected into it.
    if (count > FRAME_POINT_CAPACITY) return SHAPE_TOO_MANY;
    const uint32_t size = RenderRecordSize(unit->layer, unit->cursor.itemKind, item);
    // Points start after the head, which is 24 bytes on layer 21 and 12 elsewhere. A packed point
    // takes 4 bytes, so 10 points on layer 21 need a record of at least 24 + 40 = 64 bytes. The
    // sum is made in 64 bits and cannot wrap.
    const uint32_t first = unit->layer == 21 ? 24 : 12;
    if (size == 0 || !ItemInsideUnit(*unit, item, size) ||
        uint64_t(first) + 4ull * uint64_t(count) > size)
        return SHAPE_NONE;
    out->item = item;
    out->count = count;
    out->points = item + first;
    // The box is stored as two packed points, at bytes 4 and 8, and is decoded like the line's own
    // points, so it can be compared directly with the world rectangle of the view.
    DecodeRecordPoint(unit, GetLe16(item + 4), GetLe16(item + 6), &out->box[0], &out->box[1]);
    DecodeRecordPoint(unit, GetLe16(item + 8), GetLe16(item + 10), &out->box[2], &out->box[3]);
    return SHAPE_OK;
}

// Rectangles are low x, low y, high x, high y. Touching edges count as overlap: a box ending at x
// 100 meets a view starting at 100.
bool Overlaps(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

void DecodePacked(const CellUnitView* unit, const uint8_t* points, int32_t i, int32_t* x,
                  int32_t* y) {
    DecodeRecordPoint(unit, GetLe16(points + 4 * i), GetLe16(points + 4 * i + 2), x, y);
}

// The unit is used only for packed points, so callers with plain world points may pass a null
// unit.
void WorldPointAt(const CellUnitView* unit, const void* points, int32_t packed, int32_t i,
                  int32_t* x, int32_t* y) {
    if (packed != 0) {
        DecodePacked(unit, static_cast<const uint8_t*>(points), i, x, y);
    } else {
        const int32_t* p = static_cast<const int32_t*>(points);
        *x = p[2 * i];
        *y = p[2 * i + 1];
    }
}

// The near-edge clip with a bound on the points written.
int16_t ClipToGround(const ViewTransform* view, const CellUnitView* unit, const void* points,
                     int32_t count, int32_t packed, int32_t* out, int16_t* partCounts,
                     int16_t* parts, int32_t maxPoints) {
    // `parts` goes in as the number of entries in partCounts and comes out as the number of parts
    // opened. It is zeroed before the early return, so a caller looping over it then finds nothing
    // to draw.
    const int32_t capacity = *parts;
    *parts = 0;
    if (view->mode != VIEW_BIRDS_EYE || count < 2 || capacity < 1) return 0;
    // Points with a ground y of at least L are kept. The arithmetic is 64-bit because the crossing
    // multiplies two coordinate differences, which can exceed 32 bits.
    const int64_t L = view->nearGroundY;
    auto ground = [&](int32_t i, int64_t* gx, int64_t* gy) {
        int32_t x = 0, y = 0, g0 = 0, g1 = 0;
        WorldPointAt(unit, points, packed, i, &x, &y);
        WorldToGround(view, x, y, &g0, &g1);
        *gx = g0;
        *gy = g1;
    };
    int32_t written = 0;
    int32_t opened = 0;
    bool full = false;
    // Projects a ground point and appends it to the part opened last, so a part must be open
    // before the first call. The first point beyond maxPoints is dropped and sets `full`, which
    // ends the main loop.
    auto emit = [&](int64_t gx, int64_t gy) {
        if (written >= maxPoints) {
            full = true;
            return;
        }
        int32_t sx = 0, sy = 0;
        GroundToScreen(view, int32_t(gx), int32_t(gy), &sx, &sy);
        out[2 * written] = sx;
        out[2 * written + 1] = sy;
        ++written;
        ++partCounts[opened - 1];
    };
    // Emits the point where segment a-b meets the near edge, by linear interpolation. With L =
    // 100, a = (0, 50) and b = (40, 150), x is 0 + 50 * 40 / 100 = 20. Equal y values would divide
    // by zero, hence the test.
    auto crossing = [&](int64_t ax, int64_t ay, int64_t bx, int64_t by) {
        const int64_t x = by == ay ? ax : ax + ((L - ay) * (bx - ax)) / (by - ay);
        emit(x, L);
    };
    int64_t px = 0, py = 0, qx = 0, qy = 0;
    int32_t i = 0;
    // Skips the leading points in front of the near edge. p ends as the last skipped point and q
    // as the first kept one, which are the two ends the crossing needs.
    for (; i < count; ++i) {
        ground(i, &qx, &qy);
        if (qy >= L) break;
        px = qx;
        py = qy;
    }
    // Every point lies in front of the edge: nothing is written and `parts` stays 0.
    if (i == count) return 0;
    opened = 1;
    partCounts[0] = 0;
    // A line whose first point is already visible starts there; otherwise the part starts on the
    // edge itself.
    if (i > 0) crossing(px, py, qx, qy);
    emit(qx, qy);
    px = qx;
    py = qy;
    // p is the last visible point at the top of each pass. A visible q extends the part; a hidden
    // one closes it at the edge and starts the search for the line's return.
    for (int32_t j = i + 1; j < count && !full; ++j) {
        ground(j, &qx, &qy);
        if (qy >= L) {
            emit(qx, qy);
            px = qx;
            py = qy;
            continue;
        }
        crossing(px, py, qx, qy);
        // With no entry left in partCounts the rest of the line is dropped, even if it becomes
        // visible again.
        if (opened >= capacity || full) break;
        // The next part is opened before it is known whether the line returns. If it does not,
        // that part stays empty but is still counted: ground y values 150, 50 with L = 100 give
        // two parts, of 2 and 0 points. Callers therefore have to accept parts with fewer than two
        // points.
        ++opened;
        partCounts[opened - 1] = 0;
        // b follows the last hidden point, so the re-entry crossing is taken on the segment that
        // really comes back over the edge and not from where the line left.
        int64_t bx = qx, by = qy;
        int32_t k = j + 1;
        for (; k < count; ++k) {
            ground(k, &qx, &qy);
            if (qy >= L) break;
            bx = qx;
            by = qy;
        }
        if (k == count) break;
        crossing(bx, by, qx, qy);
        emit(qx, qy);
        px = qx;
        py = qy;
        // Point k has been emitted already; the loop's increment goes on with the one after it.
        j = k;
    }
    *parts = int16_t(opened);
    return int16_t(opened);
}

// The pen a projected line goes through in flat views.
void DrawFlat(int16_t surface, ViewTransform* view, int32_t count, int32_t* out, int32_t arrowMode,
              const LineStyle* bandStyle) {
    MapDrawContext* ctx = Ctx();
    // Style word 1 selects dashes and 2 or more a band. No style, or a lower word, falls through
    // to the plain pens, where bit 20 of the layer flags picks between them.
    if (bandStyle != nullptr && bandStyle->styleWord == 1) {
        DrawLineByDashStyle(surface, view, count, out, bandStyle, 0);
        return;
    }
    if (bandStyle != nullptr && bandStyle->styleWord >= 2) {
        DrawBandPolyline(surface, view, count, out, bandStyle);
        return;
    }
    if ((ctx->renderOptions.layerFlags & (1u << 20)) == 0)
        DrawWidePolyline(ctx, out, count, surface, arrowMode,
                         static_cast<RowSpanTable*>(view->rowSpans));
    else
        DrawStyledPolyline(surface, out, count, arrowMode);
}

// Bird's-eye: one draw per part of the near-edge clip.
void DrawParts(int16_t surface, ViewTransform* view, const CellUnitView* unit, const void* points,
               int32_t count, int32_t packed, int32_t* out, int32_t arrowMode,
               const LineStyle* bandStyle) {
    MapDrawContext* ctx = Ctx();
    int16_t partCounts[FRAME_PART_CAPACITY] = {};
    int16_t parts = FRAME_PART_CAPACITY;
    // The returned count is not needed, as `parts` carries it. The clip can add edge crossings to
    // the line, so the buffer's capacity is passed as the limit.
    ClipToGround(view, unit, points, count, packed, out, partCounts, &parts, FRAME_POINT_CAPACITY);
    int32_t at = 0;
    const bool scanline = (ctx->renderOptions.layerFlags & LAYER_SCANLINE_BIRDS_EYE) != 0;
    for (int32_t p = 0; p < parts; ++p) {
        int32_t* part = out + 2 * at;
        const int32_t n = partCounts[p];
        // Parts lie back to back in `out`, so the offset has to advance before a short part is
        // skipped, or the later ones would be read from the wrong place.
        at += n;
        if (n < 2) continue;
        // Bird's-eye has no dash branch: style word 1 goes to the plain pens here, and these are
        // chosen by a different layer flag than in flat views.
        if (bandStyle != nullptr && bandStyle->styleWord >= 2)
            DrawBandPolyline(surface, view, n, part, bandStyle);
        else if (!scanline)
            DrawWidePolyline(ctx, part, n, surface, arrowMode,
                             static_cast<RowSpanTable*>(view->rowSpans));
        else
            DrawStyledPolyline(surface, part, n, arrowMode);
    }
}

// Packed points of the unit (packed 1) or world points (0), projected and drawn.
int32_t DrawPolyline(int16_t surface, ViewTransform* view, const CellUnitView* unitView,
                     const void* points, int32_t count, int32_t packed, int32_t* out,
                     int32_t arrowMode, const LineStyle* bandStyle) {
    // Tested before any point is written, since flat views project all `count` points straight
    // into `out`.
    if (count > FRAME_POINT_CAPACITY) return DRAW_TOO_MANY_POINTS;
    if (view->mode == VIEW_BIRDS_EYE) {
        DrawParts(surface, view, unitView, points, count, packed, out, arrowMode, bandStyle);
        return RENDER_OK;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t x = 0, y = 0;
        WorldPointAt(unitView, points, packed, i, &x, &y);
        MapWorldToScreen(view, x, y, &out[2 * i], &out[2 * i + 1]);
    }
    DrawFlat(surface, view, count, out, arrowMode, bandStyle);
    return RENDER_OK;
}

// Zero-terminated text of at most `bytes` bytes from `text`: its length in code units (or
// bytes for narrow text), -1 when no terminator lies within.
int32_t BoundedTextLength(const uint8_t* text, uint64_t bytes, bool narrow) {
    if (narrow) {
        for (uint64_t i = 0; i < bytes; ++i)
            if (text[i] == 0) return int32_t(i);
        return -1;
    }
    // Looks at whole code units only, so an odd last byte is never read and a zero pair straddling
    // two units does not end the text. The bytes 41 00 00 00 give length 1.
    for (uint64_t i = 0; i + 1 < bytes; i += 2)
        if (text[i] == 0 && text[i + 1] == 0) return int32_t(i / 2);
    return -1;
}

// The symbol size of a point, or false.
// The map screens draw the symbols; without their painter none is drawn.
int32_t PaintMapSymbol(MapDrawContext* ctx, int32_t x, int32_t y, uint32_t code, int32_t sizeClass,
                       int32_t symbolId, int16_t surface) {
    // The 0 returned without a painter also tells DrawPointLabelRecord that no symbol takes up
    // room above the name.
    if (ctx == nullptr || ctx->mapSymbolPainter == nullptr) return 0;
    return ctx->mapSymbolPainter(x, y, code, sizeClass, symbolId, surface);
}

// False when the code has no symbol style or when ChooseSymbolSize returns nonzero. The size mode
// is the two-bit value in bits 4 and 5 of the layer flags. `size` is cleared first, so a field
// left unset reads as zero.
bool SymbolFor(NavContext* nav, uint32_t code, const ViewTransform* view, const int32_t s[2],
               SymbolSize* size) {
    const SymbolStyle* style = FindSymbolStyle(nav, code);
    if (style == nullptr) return false;
    const uint16_t sizeMode = uint16_t((Ctx()->renderOptions.layerFlags >> 4) & 3);
    std::memset(size, 0, sizeof *size);
    return ChooseSymbolSize(style, view, sizeMode, s, size) == 0;
}

void DrawMapText(int32_t x, int32_t y, const void* text, uint32_t colour, uint32_t background,
                 int16_t size, int16_t surface) {
    if (IsMapTextNarrow() != 0) {
        // strncpy adds no terminator when the text fills all 256 bytes; the extra zeroed byte
        // supplies it. Longer text is cut there.
        char copy[257] = {};
        std::strncpy(copy, static_cast<const char*>(text), 256);
        GfxDrawTextGbk(x, y, copy, colour, background, size, surface);
    } else {
        GfxDrawText(x, y, static_cast<const char16_t*>(text), colour, background, size, surface);
    }
}

} // namespace

// Returns 1 with the screen point in `s`, or 0 with `s` untouched. Points on the border of the
// visible rectangle count as visible.
int32_t ProjectVisiblePoint(const ViewTransform* view, const int32_t p[2], int32_t s[2]) {
    const int32_t* v = view->visibleRect;
    if (p[0] < v[0] || p[0] > v[2] || p[1] < v[1] || p[1] > v[3]) return 0;
    if (view->mode != VIEW_BIRDS_EYE) {
        MapWorldToScreen(view, p[0], p[1], &s[0], &s[1]);
        return 1;
    }
    // Bird's-eye needs a second test, made in ground coordinates against the near and far limits
    // and the left and right extent at the far edge. It comes before GroundToScreen, so points in
    // front of the near edge are never projected.
    int32_t gx = 0, gy = 0;
    WorldToGround(view, p[0], p[1], &gx, &gy);
    if (gx < view->farLeftX || gx > view->farRightX || gy < view->nearGroundY ||
        gy > view->farGroundY)
        return 0;
    GroundToScreen(view, gx, gy, &s[0], &s[1]);
    return 1;
}

void WorldRectToScreenBox(const ViewTransform* view, const int32_t r[4], int32_t box[4]) {
    // The first corner is repeated to close the ring, so the clip also sees the fourth side. The
    // flat branch needs only the four distinct corners.
    const int32_t ring[5][2] = {
        {r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}, {r[0], r[1]}};
    if (view->mode != VIEW_BIRDS_EYE) {
        for (int32_t i = 0; i < 4; ++i) {
            int32_t sx = 0, sy = 0;
            MapWorldToScreen(view, ring[i][0], ring[i][1], &sx, &sy);
            if (i == 0 || sx < box[0]) box[0] = sx;
            if (i == 0 || sy < box[1]) box[1] = sy;
            if (i == 0 || sx > box[2]) box[2] = sx;
            if (i == 0 || sy > box[3]) box[3] = sy;
        }
        return;
    }
    // Five ring points and at most one crossing on each of the four sides make 9 points, so 16 are
    // enough.
    int32_t out[2 * 16];
    int16_t counts[5] = {};
    int16_t parts = 5;
    // The ring is in plain world coordinates, which is why no unit is needed.
    ClipToGround(view, nullptr, ring, 5, 0, out, counts, &parts, 16);
    int32_t n = 0;
    for (int32_t p = 0; p < parts; ++p)
        n += counts[p];
    // No corner reaches the near edge, so there is no screen extent; `box` then receives `r` as it
    // is, still in world coordinates.
    if (n == 0) {
        std::memcpy(box, r, 4 * sizeof(int32_t));
        return;
    }
    box[0] = box[2] = out[0];
    box[1] = box[3] = out[1];
    for (int32_t i = 1; i < n; ++i) {
        box[0] = std::min(box[0], out[2 * i]);
        box[1] = std::min(box[1], out[2 * i + 1]);
        box[2] = std::max(box[2], out[2 * i]);
        box[3] = std::max(box[3], out[2 * i + 1]);
    }
}

int16_t ClipPolylineToGround(const ViewTransform* view, const CellUnitView* unitView,
                             const void* points, int32_t count, int32_t packed, int32_t* outPoints,
                             int16_t* partCounts, int16_t* parts) {
    // unitView is not tested because only packed points read it. The caller sets `parts` to the
    // size of partCounts beforehand and provides outPoints with room for FRAME_POINT_CAPACITY
    // points.
    if (view == nullptr || points == nullptr || outPoints == nullptr || partCounts == nullptr ||
        parts == nullptr)
        return 0;
    return ClipToGround(view, unitView, points, count, packed, outPoints, partCounts, parts,
                        FRAME_POINT_CAPACITY);
}

int32_t DrawPackedPolyline(int16_t surface, ViewTransform* view, const CellUnitView* unitView,
                           const uint8_t* points, int32_t count, int32_t* out, int32_t arrowMode,
                           const LineStyle* bandStyle) {
    return DrawPolyline(surface, view, unitView, points, count, 1, out, arrowMode, bandStyle);
}

int32_t DrawWorldPolyline(int16_t surface, ViewTransform* view, const CellUnitView* unitView,
                          const int32_t* points, int32_t count, int32_t* out, int32_t arrowMode,
                          const LineStyle* bandStyle) {
    return DrawPolyline(surface, view, unitView, points, count, 0, out, arrowMode, bandStyle);
}

int32_t DrawWorldPolylineWithMarks(int16_t surface, ViewTransform* view, const int32_t* points,
                                   int32_t count, int32_t* out, int32_t markSize) {
    if (count > FRAME_POINT_CAPACITY) return DRAW_TOO_MANY_POINTS;
    MapDrawContext* ctx = Ctx();
    auto* spans = static_cast<RowSpanTable*>(view->rowSpans);
    if (view->mode != VIEW_BIRDS_EYE) {
        for (int32_t i = 0; i < count; ++i)
            MapWorldToScreen(view, points[2 * i], points[2 * i + 1], &out[2 * i], &out[2 * i + 1]);
        DrawWidePolyline(ctx, out, count, surface, 0, spans);
        // Marks are placed on the projected points and after the line, so they lie on top of it.
        // Selector 0 asks for painter A, and the second size is twice the first.
        PlaceDirectionMarks(surface, out, count, markSize, 2 * markSize, 0);
        return RENDER_OK;
    }
    int16_t partCounts[FRAME_PART_CAPACITY] = {};
    int16_t parts = FRAME_PART_CAPACITY;
    ClipToGround(view, nullptr, points, count, 0, out, partCounts, &parts, FRAME_POINT_CAPACITY);
    int32_t at = 0;
    for (int32_t p = 0; p < parts; ++p) {
        int32_t* part = out + 2 * at;
        const int32_t n = partCounts[p];
        at += n;
        if (n < 2) continue;
        DrawWidePolyline(ctx, part, n, surface, 0, spans);
        // Each part is a polyline of its own to PlaceDirectionMarks, so the spacing starts afresh:
        // at the default of 60 pixels, the first mark comes 30 pixels into the part.
        PlaceDirectionMarks(surface, part, n, markSize, 2 * markSize, 0);
    }
    return RENDER_OK;
}

int32_t DrawLineRecord(MapDrawContext*, int16_t surface, const CellUnitView* unitView,
                       ViewTransform* view, const LineStyle* lineStyle, int32_t* out) {
    ShapeItem s;
    const ShapeCheck check = ReadShapeItem(unitView, &s);
    if (check == SHAPE_TOO_MANY) return DRAW_TOO_MANY_POINTS;
    if (check != SHAPE_OK) return -1;
    if (!Overlaps(s.box, view->visibleRect)) return 0;
    if (view->mode == VIEW_BIRDS_EYE) {
        int32_t box[4];
        WorldRectToScreenBox(view, s.box, box);
        // Skipped only when both extents are below 3 pixels: 2 by 2 is dropped, while 40 by 1 is
        // still drawn.
        if (box[3] - box[1] < 3 && box[2] - box[0] < 3) return 0;
    }
    // The style word also serves as the arrow mode, but that value matters only when the line ends
    // up at one of the plain pens.
    return DrawPackedPolyline(surface, view, unitView, s.points, s.count, out,
                              lineStyle != nullptr ? lineStyle->styleWord : 0, lineStyle);
}

// In bird's-eye the ring takes three steps: ground coordinates in `out`, the clipped ring in
// `scratch`, then screen points back in `out`. Unlike DrawLineRecord, an area outside the view or
// too small to show returns -1, not 0.
int32_t DrawAreaRecord(MapDrawContext* ctx, int16_t surface, const CellUnitView* unitView,
                       ViewTransform* view, const AreaStyle* style, uint32_t featureId,
                       int32_t* out, uint8_t* scratch) {
    ShapeItem s;
    const ShapeCheck check = ReadShapeItem(unitView, &s);
    if (check == SHAPE_TOO_MANY) return DRAW_TOO_MANY_POINTS;
    if (check != SHAPE_OK || !Overlaps(s.box, view->visibleRect)) return -1;
    int32_t n = s.count;
    if (view->mode == VIEW_BIRDS_EYE) {
        int32_t box[4];
        WorldRectToScreenBox(view, s.box, box);
        if (box[3] - box[1] < 3 && box[2] - box[0] < 3) return -1;
        // The clip reads one buffer while writing the other, so a second one is required: the
        // caller's, or else the context's.
        if (scratch == nullptr) scratch = ctx->areaScratch;
        if (scratch == nullptr) return -1;
        // `out` is reused as an array of GeoPoint, which relies on that type being just a pair of
        // 32-bit x and y.
        GeoPoint* ground = reinterpret_cast<GeoPoint*>(out);
        for (int32_t i = 0; i < n; ++i) {
            int32_t x = 0, y = 0;
            DecodePacked(unitView, s.points, i, &x, &y);
            WorldToGround(view, x, y, &ground[i].x, &ground[i].y);
        }
        GeoPoint* clipped = reinterpret_cast<GeoPoint*>(scratch);
        n = ClipPolygonAtY(0, 0, view->nearGroundY, n, ground, clipped);
        // Fewer than three corners enclose no area.
        if (n < 3) return -1;
        // Every cut adds a crossing: a ring that grew past the point buffer is not drawn.
        if (n > FRAME_POINT_CAPACITY) return DRAW_TOO_MANY_POINTS;
        for (int32_t i = 0; i < n; ++i)
            GroundToScreen(view, clipped[i].x, clipped[i].y, &out[2 * i], &out[2 * i + 1]);
    } else {
        for (int32_t i = 0; i < n; ++i) {
            int32_t x = 0, y = 0;
            DecodePacked(unitView, s.points, i, &x, &y);
            MapWorldToScreen(view, x, y, &out[2 * i], &out[2 * i + 1]);
        }
    }
    FillAreaPolygon(out, n, style, featureId, surface);
    return RENDER_OK;
}

// An installed painter is asked first, and a nonzero result means it has drawn the area. On zero,
// or without a painter, the surface's own pen draws the polygon from the style.
int32_t FillAreaPolygon(const int32_t* points, int32_t n, const AreaStyle* style,
                        uint32_t featureId, int16_t surface) {
    MapDrawContext* ctx = Ctx();
    if (style == nullptr || ctx == nullptr) return 0;
    // The mask clears bit 19 and everything above bit 23, so 0xFFFFFF becomes 0xF7FFFF. Only the
    // painter receives these masked colours; the pen below is set from the style itself.
    const uint32_t line = GetPaletteColor(style->lineIndex) & 0xF7FFFF;
    const uint32_t fill = GetPaletteColor(style->fillIndex) & 0xF7FFFF;
    ResourceSymbolPainterFn painter = ctx->drawParams.resourceSymbolPainter;
    if (painter != nullptr &&
        painter(points, n, line, fill, style->width, featureId, style->pictureIndex, surface) != 0)
        return 0;
    SetSurfacePenFromAreaStyle(surface, style);
    GfxPenPolygon(points, n, uint32_t(surface));
    return 0;
}

// Reads a fixed 40-byte record whose position is two full 32-bit world coordinates, so it is not
// decoded like the packed points of other items. A point outside the view returns 0, an unreadable
// item -1.
int32_t DrawPoiRecord(int16_t surface, const CellUnitView* unitView, const ViewTransform* view,
                      uint32_t, int32_t overlapTest, int32_t drawName) {
    const uint8_t* item = unitView->cursor.item;
    if (item == nullptr) return -1;
    if (!ItemInsideUnit(*unitView, item, 40)) return -1;
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = Ctx();
    const uint32_t code = GetLe32(item);
    const int32_t world[2] = {GetLeI32(item + 4), GetLeI32(item + 8)};
    int32_t s[2] = {0, 0};
    if (ProjectVisiblePoint(view, world, s) == 0) return 0;
    // The name lies in the unit's text area; a name that does not is not read.
    const void* name = nullptr;
    if (unitView->tableB != nullptr) {
        // The offset is an unsigned base plus a signed 16-bit adjustment. The sum is made in 64
        // bits so that a negative result shows up and is refused below.
        const int64_t offset = int64_t(GetLe32(item + 16)) + GetLeI16(item + 24);
        const uint8_t* text = unitView->tableB + offset;
        const bool narrow = IsMapTextNarrow() != 0;
        // The start must lie in the unit and a terminator must follow before its end. In a
        // 1000-byte unit, text at byte 900 has 100 bytes in which to end. Without this the text
        // routines, which run to the terminator, could read past the unit.
        if (offset >= 0 && BytesInsideUnit(*unitView, text, 0) &&
            BoundedTextLength(text, unitView->size - uint64_t(text - unitView->data), narrow) >= 0)
            name = text;
    }
    SymbolSize size;
    if (!SymbolFor(nav, code, view, s, &size)) return 0;
    // Flat views always use text size 1. In bird's-eye the symbol's band picks the reduction, so a
    // shrink of 1 gives size 0.
    int32_t textSize = 1;
    if (view->mode == VIEW_BIRDS_EYE) {
        if (size.band == 1) textSize = int16_t(1 - ctx->renderOptions.textShrinkBand1);
        if (size.band == 0) textSize = int16_t(1 - ctx->renderOptions.textShrinkBand0);
    }
    // The overlap test governs the symbol alone; the name depends on drawName and on having been
    // readable.
    if (overlapTest == 0 || AddSymbolPoint(ctx, view, s, code, size.height) != 0)
        PaintMapSymbol(ctx, s[0], s[1], code, size.sizeClass, size.symbolId, surface);
    if (drawName != 0 && name != nullptr) {
        // 41 code units are the 82 bytes passed as the limit to PrepareMapText.
        char16_t prepared[41] = {};
        int32_t w = 0, h = 0;
        // The name is centred below the symbol: a width of 60 and a symbol height of 24 at (200,
        // 100) put it at (170, 112).
        if (PrepareMapText(name, textSize, 0, prepared, 82, &w, &h) == 0)
            GfxDrawText(s[0] - w / 2, s[1] + size.height / 2, prepared, POI_NAME_COLOUR,
                        uint32_t(-1), int16_t(textSize), surface);
    }
    return 0;
}

int32_t DrawPointLabelRecord(int16_t surface, const CellUnitView* unitView,
                             const ViewTransform* view, int32_t queue) {
    const uint8_t* item = unitView->cursor.item;
    if (item == nullptr || !ItemInsideUnit(*unitView, item, 12)) return -1;
    NavContext* nav = GetNavContext();
    MapDrawContext* ctx = Ctx();
    const uint32_t classCode = GetLe32(item);
    // The link names two text styles, one for bird's-eye and one for flat views. A class without a
    // link or style cannot be drawn and gives -1.
    const TextStyleLink* link =
        FindTextStyleLink(nav, view->textStyleStart, int32_t(classCode), view->styleScaleIndex, 0);
    if (link == nullptr) return -1;
    const auto* style = static_cast<const TextStyle*>(
        GetStyleRecord(nav, 3, view->mode == VIEW_BIRDS_EYE ? link->index3d : link->index2d));
    if (style == nullptr) return -1;
    int32_t world[2] = {0, 0}, s[2] = {0, 0};
    DecodeRecordPoint(unitView, GetLe16(item + 4), GetLe16(item + 6), &world[0], &world[1]);
    if (ProjectVisiblePoint(view, world, s) == 0) return 0;
    // The name: inside the item and terminated there; byte 10 set means the item has none.
    const int32_t length = GetLeI16(item + 8);
    const void* name = nullptr;
    if (item[10] == 0 && length > 0 && ItemInsideUnit(*unitView, item, 12u + uint32_t(length)) &&
        BoundedTextLength(item + 12, uint64_t(length), IsMapTextNarrow() != 0) >= 0)
        name = item + 12;
    // A nonzero answer from the filter drops the whole record, symbol included. Records without a
    // name are not put to it.
    if (ctx->symbolFilter != nullptr && name != nullptr &&
        ctx->symbolFilter(static_cast<const char16_t*>(name), int32_t(classCode), s[0], s[1], 0) !=
            0)
        return 0;
    const uint32_t textColour = GetPaletteColor(style->colourIndex);
    // All bits set means no halo. Kinds 1 and 2 look the value up in the palette; kind 3 uses it
    // directly, cut to 16 bits, so it can never equal the no-halo value.
    uint32_t halo = uint32_t(-1);
    if (style->haloKind == 1 || style->haloKind == 2)
        halo = GetPaletteColor(style->haloValue);
    else if (style->haloKind == 3)
        halo = uint32_t(uint16_t(style->haloValue));
    const int32_t font = style->fontCode & 0xFF;
    // A width unit is half the font's pixel size: 6 units at 16 pixels make 48, and the text
    // starts 24 pixels left of the point.
    const int32_t width =
        name != nullptr ? MapTextWidthUnits(name) * FontPixelSize(uint32_t(font)) / 2 : 0;
    // Queued names are only recorded here, with colours and world position, and marked as not yet
    // drawn. A null slot means there is no entry to fill in, and the record still counts as
    // handled.
    if (queue == 1) {
        PlacedName* slot =
            AddPlacedName(view, s, world, name, font, 1, classCode, style->haloKind, 1);
        if (slot != nullptr) {
            slot->textColour = textColour;
            slot->haloColour = halo;
            slot->haloKind = int16_t(style->haloKind);
            slot->worldX = world[0];
            slot->worldY = world[1];
            slot->drawn = 0;
            slot->kind = 1;
        }
        return 0;
    }
    int32_t y = s[1];
    if (HasPoiSymbol(classCode) == 1) {
        SymbolSize size;
        // A class that should have a symbol but gets no size loses its name as well.
        if (!SymbolFor(nav, classCode, view, s, &size)) return 0;
        // The painter gets a shortened code: 123456 and 12345 both become 1234. The style lookup
        // above uses the full class code.
        uint32_t lead = classCode;
        if (lead >= 100000)
            lead /= 100;
        else if (lead >= 10000)
            lead /= 10;
        // The name moves down 8 pixels only if the painter reports that it drew something.
        if (PaintMapSymbol(ctx, s[0], s[1], lead, size.sizeClass, size.symbolId, surface) != 0)
            y += 8;
    }
    if (name != nullptr)
        DrawMapText(s[0] - width / 2, y, name, textColour, halo, int16_t(font), surface);
    return 0;
}

// Counts half-width units: a byte of narrow text is one, a wide code unit one below 256 and two
// from there on, so a Latin letter and a Chinese character make 3. The text must be terminated, as
// there is no limit here. Null gives 0.
int16_t MapTextWidthUnits(const void* text) {
    if (text == nullptr) return 0;
    int32_t units = 0;
    if (IsMapTextNarrow() != 0) {
        units = int32_t(std::strlen(static_cast<const char*>(text)));
    } else {
        const uint8_t* p = static_cast<const uint8_t*>(text);
        for (; p[0] != 0 || p[1] != 0; p += 2)
            units += GetLe16(p) < 256 ? 1 : 2;
    }
    return int16_t(units);
}

// Finds the feature code stored behind an item's variable-length part; -1 stands for no code, an
// unknown kind or a record that leaves the unit.
int32_t RecordFeatureCode(const CellUnitView* view) {
    if (view == nullptr || view->data == nullptr) return -1;
    const uint8_t* item = view->cursor.item;
    if (item == nullptr || !ItemInsideUnit(*view, item, 12)) return -1;
    const int32_t kind = view->cursor.itemKind;
    if (kind == 1 || kind == 2) {
        const uint32_t head = GetLe32(item);
        // These six bits of the head must be nonzero for a code to be present.
        if (((head >> 16) & 0x3F) == 0) return -1;
        // The offset follows from the point count in the low 16 bits: 10 points give 4 * 14 = 56,
        // so the item must reach byte 60.
        const uint64_t at = 4ull * ((head & 0xFFFF) + 4);
        if (!ItemInsideUnit(*view, item, at + 4)) return -1;
        return GetLeI32(item + at);
    }
    if (kind == 4) {
        // The code takes the last four bytes of the text area that starts at byte 12: length 20
        // puts it at bytes 28 to 31. A length below 4 has no room for it.
        const int32_t length = GetLeI16(item + 8);
        if (length < 4 || !ItemInsideUnit(*view, item, 12u + uint32_t(length))) return -1;
        return GetLeI32(item + 8 + length);
    }
    return -1;
}
