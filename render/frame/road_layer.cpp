// The road pass: the road layer of every visible cell, filtered by scale, kind, class and pass
// mask, styled per feature class and scale band, drawn as wide polylines with casings and
// one-way arrows, names handed to the shield placement.
#include "core/navcontext.h"
#include "mapdb/byteorder.h"
#include "mapdb/cell_grid.h"
#include "mapdb/unit_cache.h"
#include "render/overlay/road_lines.h"
#include "render/labels/road_names.h"
#include "render/frame/frame_walk.h"
#include "render/frame/map_frame.h"
#include "render/render_result.h"
#include "render/view/map_view.h"

#include <cstring>

namespace {

constexpr uint32_t ROAD_PEN_FEATURE = 20003;
constexpr uint32_t ROAD_ITEM_BYTES = 24;

} // namespace

// The filters run per unit before its pen is set, so the items of one unit share one pen, casing
// and text style. The scale mask and the class filter apply to flat frames only; a bird's-eye
// frame leaves roads out through its style lookup and, item by item, in DrawRoadRecord.
int32_t DrawRoadLayer(NavContext* nav, int16_t, ViewTransform* view, int32_t passMask,
                      int16_t drawMode, int16_t surface) {
    MapDrawContext* ctx = nav->mapDraw;
    const AreaStyle* pen = FindAreaStyleByFeature(nav, ROAD_PEN_FEATURE, 0);
    if (pen != nullptr)
        SetSurfacePenColours(ctx, surface, GetPaletteColor(pen->fillIndex),
                             GetPaletteColor(pen->lineIndex), uint32_t(pen->width));
    else
        SetSurfacePenColours(ctx, surface, 0xE1B5AA, 0, 1);
    const bool optional = ctx->hasOptionalLayers != 0;
    const int16_t roadKind = optional ? 17 : 5;
    const bool birdsEye = view->mode == VIEW_BIRDS_EYE;
    // The variant reads the cells of scale 1,000,000 a little beyond it.
    const int32_t scale = view->scale;
    // Both bounds are exclusive: a frame at 1,200,000 walks the cells of 1,000,000, while
    // 1,000,000 and 1,500,000 pass 0 to the walk. Only the walk gets the replaced scale; the
    // visibility tests below still use the frame's own.
    const bool variantScale = ctx->variant != 0 && scale > 1000000 && scale < 1500000;
    // Style id of bird's-eye frames: class + 100 x the cell level of the band's 2D limit.
    int32_t birdsEyeLevel = 0;
    if (birdsEye) ScaleToCellLevel(ScaleBandLimit2d(nav, view->styleScaleIndex), &birdsEyeLevel);
    CellWalk walk{1, optional ? 23 : 2, false, variantScale ? 1000000 : 0};
    int32_t subUnits = 0;
    return WalkCells(view, walk, [&](CellUnitView& unit) {
        CellUnitRecordCount(&unit, &subUnits);
        const CellUnitCursor& c = unit.cursor;
        const uint32_t id = uint32_t(c.id);
        if (int32_t(c.itemCount) < 1) return SUBUNIT_SKIP;
        const uint16_t mask = optional ? uint16_t(c.word2) : uint16_t(c.mask);
        if (mask == 0) return SUBUNIT_SKIP;
        if (!birdsEye &&
            (optional ? IsVisibleAtScaleExt(mask, scale) : IsVisibleAtScale(mask, scale, id)) == 0)
            return SUBUNIT_SKIP;
        if (IsFeatureKindShown(nav, c.itemKind) == 0) return SUBUNIT_SKIP;
        if (!birdsEye && IsRoadClassShown(nav, id) == 0) return SUBUNIT_SKIP;
        if (c.itemKind != roadKind || (passMask & 2) == 0) return SUBUNIT_SKIP;
        // With birdsEyeLevel 3, a feature id of 4112 becomes style 12 + 300 = 312, so bird's-eye
        // styles depend on the class and the band's level and not on the id's higher digits. Flat
        // frames look up 4112 itself.
        const int32_t styleId = birdsEye ? int32_t(id % 100) + 100 * birdsEyeLevel : int32_t(id);
        const ScaleStyle* entry =
            GetStyleForScale(nav, view->lineStyleStart, styleId, view->styleScaleIndex, 5);
        if (entry == nullptr || entry->lineIndex == -1) return SUBUNIT_TEST_ABORT;
        const auto* line = static_cast<const LineStyle*>(GetStyleRecord(nav, 5, entry->lineIndex));
        if (line == nullptr) return SUBUNIT_TEST_ABORT;
        const LineStyle* outline =
            entry->outlineIndex == -1
                ? nullptr
                : static_cast<const LineStyle*>(GetStyleRecord(nav, 5, entry->outlineIndex));
        int32_t textColour = 0, haloColour = -1, font = 0, haloKind = 0;
        // Text style ids are the line style ids plus 1,000,000: style 312 looks up 1,000,312. When
        // names are wanted and the link or its record is missing, the whole unit goes undrawn,
        // lines included.
        if (drawMode != 0) {
            const TextStyleLink* link = FindTextStyleLink(
                nav, view->textStyleStart, styleId + 1000000, view->styleScaleIndex, 0);
            if (link == nullptr) return SUBUNIT_TEST_ABORT;
            const auto* text = static_cast<const TextStyle*>(
                GetStyleRecord(nav, 3, birdsEye ? link->index3d : link->index2d));
            if (text == nullptr) return SUBUNIT_TEST_ABORT;
            textColour = int32_t(GetPaletteColor(text->colourIndex));
            haloKind = text->haloKind;
            // Kinds 1 and 2 store a palette index, kind 3 the colour value itself. Other kinds
            // leave -1, no halo colour.
            if (haloKind == 1 || haloKind == 2)
                haloColour = int32_t(GetPaletteColor(text->haloValue));
            else if (haloKind == 3)
                haloColour = text->haloValue;
            font = int8_t(text->fontCode & 0xFF);
        }
        const int32_t w = entry->birdsEyeWidth;
        const int32_t outlineIndex = outline != nullptr ? outline->colourIndex : -1;
        // A positive bird's-eye width replaces both style widths, with the casing two wider than
        // the road: 6 gives a casing of 8. At zero or below, the flat widths serve the bird's-eye
        // frame too.
        if (birdsEye && w > 0)
            SetPenFromStyle(ctx, line->colourIndex, w, line->styleWord, outlineIndex,
                            outline != nullptr ? w + 2 : 0);
        else
            SetPenFromStyle(ctx, line->colourIndex, line->width, line->styleWord, outlineIndex,
                            outline != nullptr ? outline->width : 0);
        if (birdsEye && (ctx->renderOptions.layerFlags & LAYER_SCANLINE_BIRDS_EYE) != 0)
            SetPenRowWidths(ctx, view, w, 0);
        for (uint32_t k = 0; k < c.itemCount; ++k) {
            if (NextCellUnitRecord(&unit) == nullptr) break;
            if (ctx->stageHook != nullptr) ctx->stageHook(surface, view, STAGE_ROAD_ITEM);
            DrawRoadRecord(surface, &unit, view, outline, drawMode, subUnits, textColour,
                           haloColour, font, haloKind, id,
                           static_cast<int32_t*>(view->pointBuffer));
        }
        return SUBUNIT_TEST_ABORT;
    });
}

int32_t DrawRoadRecord(int16_t surface, const CellUnitView* unitView, ViewTransform* view,
                       const LineStyle* outlineStyle, int16_t drawMode, int32_t, int32_t textColour,
                       int32_t haloColour, int32_t font, int32_t haloKind, uint32_t featureId,
                       int32_t* outPoints) {
    const uint8_t* item = unitView->cursor.item;
    if (item == nullptr || !ItemInsideUnit(*unitView, item, ROAD_ITEM_BYTES)) return -1;
    const int32_t count = GetLeI16(item + 2);
    if (count < 2) return -1;
    const uint32_t flags = GetLe32(item + 12);
    if (((flags >> 12) & 0xF) == 1) return 0;
    if (count > FRAME_POINT_CAPACITY) return DRAW_TOO_MANY_POINTS;
    const uint8_t* points = RoadLinePackedPoints(unitView, item, count);
    if (points == nullptr) return -1;
    const int32_t roadClass = int32_t(featureId % 100);
    // Classes 59 to 99 get no arrows. Below that, bits 4 and 5 give the mode, so flags of 0x20
    // yield arrow mode 2.
    const int32_t arrowMode = roadClass < 59 ? int32_t((flags >> 4) & 3) : 0;
    int32_t box[4];
    // The item stores its bounding box as two packed corners, and the tests below rely on the
    // first being the lower one on both axes. Boxes that merely touch the view count as visible.
    DecodeRecordPoint(unitView, GetLe16(item + 4), GetLe16(item + 6), &box[0], &box[1]);
    DecodeRecordPoint(unitView, GetLe16(item + 8), GetLe16(item + 10), &box[2], &box[3]);
    const int32_t* v = view->visibleRect;
    if (box[0] > v[2] || box[2] < v[0] || box[1] > v[3] || box[3] < v[1]) return 0;
    if (view->mode == VIEW_BIRDS_EYE) {
        int32_t screen[4];
        WorldRectToScreenBox(view, box, screen);
        // screen[3] is the box's largest y, so a road that reaches from a horizon band into the
        // foreground is judged by its nearer end and stays whole.
        if (PassesHorizonBand(GetNavContext(), view, screen[3], roadClass) == 0) return 0;
        const int32_t* r = view->screenRect;
        if (screen[0] > r[2] || screen[2] < r[0] || screen[1] > r[3] || screen[3] < r[1]) return 0;
    }
    DrawPackedPolyline(surface, view, unitView, points, count, outPoints, arrowMode, outlineStyle);
    MapDrawContext* ctx = CurrentMapView();
    // Where the label engine's pass names a flat map, no name placed here would be drawn.
    const bool labelPass = ctx->renderOptions.roadNamePass != 0 && view->mode != VIEW_BIRDS_EYE;
    if (ctx->hasOptionalLayers == 0 && !labelPass &&
        (((ctx->renderOptions.displayFlags >> 4) & 0xF) != 0 || drawMode != 0) && (flags & 0xF) < 3)
        PlaceRoadShield(view, unitView, RoadLineName(unitView), points, count, box, textColour,
                        haloColour, font, haloKind, featureId);
    return 0;
}

// Bands are tried in order and the first that contains y decides alone, so with two bands entry 0
// must be the one nearer the horizon. With horizonRow 100, rowsBelowHorizon 20 and minClass 40, y
// = 110 passes class 40 and rejects 39, while y = 120 goes on to the next band. Beyond the bands
// every class passes.
int32_t PassesHorizonBand(NavContext* nav, const ViewTransform* view, int32_t y,
                          int32_t roadClass) {
    const MapDrawParams& params = nav->mapDraw->drawParams;
    const int32_t count = params.horizonBandCount;
    if (count != 1 && count != 2) return 1;
    // A single band is stored in entry 1, so a count of 1 starts there and leaves entry 0 unread.
    // Counts other than 1 and 2 turn the filter off.
    for (int32_t i = count == 1 ? 1 : 0; i < 2; ++i) {
        const HorizonBand& band = params.horizonBands[i];
        if (y < int32_t(band.rowsBelowHorizon) + view->horizonRow)
            return roadClass >= int32_t(band.minClass) ? 1 : 0;
    }
    return 1;
}
