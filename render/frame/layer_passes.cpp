// The visible cells and the passes over areas and lines, classed lines, named points, POIs and
// point objects. Every pass walks the same way (WalkCells): one cell unit held at a time,
// cells of more than 3,000 sub-units skipped, the abort flag tested after every sub-unit the
// pass's filters let through.
#include "core/navcontext.h"
#include "mapdb/byteorder.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "render/frame/frame_walk.h"
#include "render/frame/map_frame.h"
#include "render/render_result.h"
#include "render/view/map_view.h"
#include "render/view/render_slots.h"

#include <cstring>

namespace {

// Finds the cells a view covers and draws their contents layer by layer. Each pass describes its
// layer in a CellWalk and gives WalkCells a callback, which filters a sub-unit by id and kind,
// steps through its records and hands them to a drawer. The passes share the view's cell list,
// which each listing overwrites, and the passes over areas and lines also share its point buffer,
// so they must run one after another. Styles and pens are chosen inside the callbacks, just before
// the records that need them.
int32_t ListCells(int32_t mode, const ViewTransform* view, const int32_t rect[4], uint32_t* list,
                  int32_t* count) {
    if (view == nullptr || list == nullptr || count == nullptr) return DRAW_NO_CELLS;
    MapDrawContext* ctx = CurrentMapView();
    int32_t level = 1;
    // The detail flag overrides everything and forces level 1. Otherwise bird's-eye view takes a
    // configured level, since its scale varies across the screen, and a flat view derives the
    // level from its scale.
    if (ctx != nullptr && (ctx->renderOptions.detailFlags & 2) != 0)
        level = 1;
    else if (view->mode == VIEW_BIRDS_EYE && ctx != nullptr)
        level = ctx->drawParams.birdsEyeScaleLevel;
    else
        ScaleToCellLevel(view->scale, &level);
    int32_t* ids = reinterpret_cast<int32_t*>(list);
    // In bird's-eye view the visible ground is not an upright rectangle, so the polygon is used
    // and the caller's rect is ignored.
    if (view->mode == VIEW_BIRDS_EYE) {
        GeoPoint polygon[5];
        for (int32_t i = 0; i < 5; ++i)
            polygon[i] = GeoPoint{view->visiblePolygon[i][0], view->visiblePolygon[i][1]};
        ListCellsInPolygon(mode, level, 5, polygon, count, ids);
    } else {
        ListCellsInRect(mode, level, rect[0], rect[1], rect[2], rect[3], count, ids);
    }
    return *count < 1 ? DRAW_NO_CELLS : RENDER_OK;
}

// In bird's-eye view a positive birdsEyeWidth replaces both style widths, and the outline is made
// 2 wider than the line: 4 gives an outline of 6. Without an outline style the pen gets colour
// index -1 and width 0.
void LinePen(MapDrawContext* ctx, const ViewTransform* view, const LineStyle* line,
             const LineStyle* outline, int32_t birdsEyeWidth) {
    const int32_t outlineIndex = outline != nullptr ? outline->colourIndex : -1;
    if (view->mode == VIEW_BIRDS_EYE && birdsEyeWidth > 0)
        SetPenFromStyle(ctx, line->colourIndex, birdsEyeWidth, line->styleWord, outlineIndex,
                        outline != nullptr ? birdsEyeWidth + 2 : 0);
    else
        SetPenFromStyle(ctx, line->colourIndex, line->width, line->styleWord, outlineIndex,
                        outline != nullptr ? outline->width : 0);
}

int32_t* Points(ViewTransform* view) {
    return static_cast<int32_t*>(view->pointBuffer);
}

} // namespace

// On entry count holds the room in the list and on return the number of cells found; finding none
// is reported as DRAW_NO_CELLS.
int32_t CollectVisibleCells(int32_t mode, const ViewTransform* view, uint32_t* list,
                            int32_t* count) {
    if (view == nullptr) return DRAW_NO_CELLS;
    return ListCells(mode, view, view->visibleRect, list, count);
}

int32_t CollectCellsInRect(int32_t mode, const ViewTransform* view, const int32_t rect[4],
                           uint32_t* list, int32_t* count) {
    if (rect == nullptr) return DRAW_NO_CELLS;
    return ListCells(mode, view, rect, list, count);
}

// The callback runs only between the load and the release of its cell, so it must not keep
// pointers into the unit. Its answer decides whether the walk goes on, tests the abort flag or
// leaves the cell.
int32_t WalkCells(ViewTransform* view, const CellWalk& walk,
                  const std::function<SubUnitStep(CellUnitView&)>& subUnit) {
    MapDrawContext* ctx = CurrentMapView();
    CellUnitView unit;
    std::memset(&unit, 0, sizeof unit);
    int32_t count = FRAME_CELL_CAPACITY;
    const int32_t scale = view->scale;
    // The listing reads the scale from the view, so it is swapped for the call and put back before
    // the result is checked; drawing then uses the real scale even after a failed listing.
    if (walk.listScale != 0) view->scale = walk.listScale;
    const int32_t rc = CollectVisibleCells(walk.cellMode, view, view->cellList, &count);
    view->scale = scale;
    if (rc != RENDER_OK) return rc;
    if (count > FRAME_CELL_CAPACITY) count = FRAME_CELL_CAPACITY;
    for (int32_t c = 0; c < count; ++c) {
        const int32_t loaded = LoadCellUnit(int32_t(view->cellList[c]), walk.layer, &unit);
        if (loaded != 0 && walk.skipFailedLoads) continue;
        int32_t n = 0;
        // After a failed load the count stays 0, so nothing is drawn for the cell.
        if (loaded == 0) CellUnitRecordCount(&unit, &n);
        if (n >= 1 && n <= FRAME_SUBUNIT_LIMIT) {
            for (int32_t i = 0; i < n; ++i) {
                // A sub-unit that cannot be sought is passed over and the rest of the cell is
                // still tried.
                if (SeekCellUnitRecord(i, &unit) != 0) continue;
                const SubUnitStep step = subUnit(unit);
                if (step == SUBUNIT_STOP_CELL) break;
                if (step == SUBUNIT_TEST_ABORT && ctx->abort != 0) {
                    // The early return bypasses the release at the end of the loop, so the unit is
                    // released here first.
                    ReleaseCellUnit(&unit);
                    return DRAW_ABORTED;
                }
            }
        }
        ReleaseCellUnit(&unit);
    }
    return RENDER_OK;
}

// Draws polygons and polylines in the order the cell stores them. With optional layers present it
// reads layer 21 with kinds 14 and 15 in place of layer 0 with kinds 1 and 2. DrawClassedLinePass
// makes the same choice of layer and polyline kind, so the two must stay in step.
int32_t DrawAreaPass(NavContext* nav, int16_t, ViewTransform* view, int16_t surface) {
    MapDrawContext* ctx = nav->mapDraw;
    const bool optional = ctx->hasOptionalLayers != 0;
    const int16_t polygonKind = optional ? 14 : 1, polylineKind = optional ? 15 : 2;
    int32_t count = FRAME_CELL_CAPACITY;
    // Listed once up front so that a view without cells returns before the scratch memory is
    // allocated; WalkCells lists them again for the drawing.
    const int32_t listed = CollectVisibleCells(0, view, view->cellList, &count);
    if (listed != RENDER_OK) return listed;
    uint8_t* scratch = static_cast<uint8_t*>(MapAlloc(AREA_SCRATCH_BYTES));
    if (scratch == nullptr) return DRAW_NO_CELLS;
    std::memset(scratch, 0, AREA_SCRATCH_BYTES);
    // Shared through the context only while the walk runs. An aborted walk also returns through
    // the code below, which frees the buffer and clears the pointer.
    ctx->areaScratch = scratch;
    const bool feature22 = (ctx->renderOptions.layerFlags & 0xC000) != 0;
    CellWalk walk{0, optional ? 21 : 0, false};
    const int32_t rc = WalkCells(view, walk, [&](CellUnitView& unit) {
        const CellUnitCursor& c = unit.cursor;
        const uint32_t id = uint32_t(c.id);
        if (int32_t(c.itemCount) < 1) return SUBUNIT_SKIP;
        // Id 49 is left to DrawClassedLinePass, which picks a style per record. Id 22 is drawn
        // only when one of its two option bits is set.
        if (id == 49 || (id == 22 && !feature22) || IsFeatureKindShown(nav, c.itemKind) == 0)
            return SUBUNIT_SKIP;
        if (c.itemKind == polygonKind) {
            const AreaStyle* style = FindAreaStyleByFeature(nav, id, 0);
            if (style == nullptr) return SUBUNIT_TEST_ABORT;
            for (uint32_t k = 0; k < c.itemCount; ++k) {
                if (NextCellUnitRecord(&unit) == nullptr) break;
                DrawAreaRecord(ctx, surface, &unit, view, style, id, Points(view), scratch);
            }
        } else if (c.itemKind == polylineKind) {
            // The search starts at the current band's first style. If that gives nothing, or an
            // entry for another id, a second search starts from index 0.
            const ScaleStyle* entry =
                GetStyleForScale(nav, view->lineStyleStart, int32_t(id), view->styleScaleIndex, 5);
            if (entry == nullptr || entry->styleId != id)
                entry = GetStyleForScale(nav, 0, int32_t(id), view->styleScaleIndex, 1);
            // With no entry at all, both indexes are 0 and style record 0 is used for line and
            // outline.
            const int32_t lineIndex = entry != nullptr ? entry->lineIndex : 0;
            const int32_t outlineIndex = entry != nullptr ? entry->outlineIndex : 0;
            const auto* line = static_cast<const LineStyle*>(GetStyleRecord(nav, 1, lineIndex));
            const auto* outline =
                static_cast<const LineStyle*>(GetStyleRecord(nav, 1, outlineIndex));
            // A missing line style ends the whole cell, while a missing area style above gives up
            // only its own sub-unit.
            if (line == nullptr) return SUBUNIT_STOP_CELL;
            const int32_t bew = entry != nullptr ? entry->birdsEyeWidth : 0;
            // The perspective width applies row by row, so the row widths are set up along with
            // the pen, before any record is drawn.
            if (view->mode == VIEW_BIRDS_EYE) SetPenRowWidths(ctx, view, bew, 1);
            LinePen(ctx, view, line, outline, bew);
            for (uint32_t k = 0; k < c.itemCount; ++k) {
                if (NextCellUnitRecord(&unit) == nullptr) break;
                DrawLineRecord(ctx, surface, &unit, view, line, Points(view));
            }
        }
        return SUBUNIT_TEST_ABORT;
    });
    MapFree(scratch);
    ctx->areaScratch = nullptr;
    return rc;
}

// Draws only id 49, whose records each carry their own class. Style and pen are therefore looked
// up for each record and not once per sub-unit, and no outline is used.
int32_t DrawClassedLinePass(NavContext* nav, int16_t, ViewTransform* view, int16_t surface) {
    MapDrawContext* ctx = nav->mapDraw;
    const bool optional = ctx->hasOptionalLayers != 0;
    const int16_t polylineKind = optional ? 15 : 2;
    CellWalk walk{0, optional ? 21 : 0, false};
    return WalkCells(view, walk, [&](CellUnitView& unit) {
        const CellUnitCursor& c = unit.cursor;
        if (int32_t(c.itemCount) < 1 || c.id != 49 || c.itemKind != polylineKind ||
            IsFeatureKindShown(nav, c.itemKind) == 0)
            return SUBUNIT_SKIP;
        for (uint32_t k = 0; k < c.itemCount; ++k) {
            if (NextCellUnitRecord(&unit) == nullptr) break;
            const int32_t cls = RecordFeatureCode(&unit);
            // A record without a usable class, link or style is skipped alone; the next ones are
            // still drawn.
            if (cls < 0) continue;
            const ClassLink* link = FindClassLink(nav, uint32_t(cls), 0);
            if (link == nullptr) continue;
            const auto* line =
                static_cast<const LineStyle*>(GetStyleRecord(nav, 1, link->lineStyleIndex));
            if (line == nullptr) continue;
            if (view->mode == VIEW_BIRDS_EYE) SetPenRowWidths(ctx, view, line->width, 1);
            SetPenFromStyle(ctx, line->colourIndex, line->width, line->styleWord, -1, 0);
            DrawLineRecord(ctx, surface, &unit, view, line, Points(view));
        }
        return SUBUNIT_TEST_ABORT;
    });
}

// Does nothing when names are hidden or optional layers are present. Only kind 4 is drawn, though
// other kinds that pass the filters still lead to an abort test.
int32_t DrawPointLabelPass(NavContext* nav, int16_t, ViewTransform* view, int16_t surface) {
    MapDrawContext* ctx = nav->mapDraw;
    if ((ctx->renderOptions.hideFlags & 1) != 0 || ctx->hasOptionalLayers != 0) return RENDER_OK;
    CellWalk walk{0, 1, false};
    return WalkCells(view, walk, [&](CellUnitView& unit) {
        const CellUnitCursor& c = unit.cursor;
        if (int32_t(c.itemCount) < 1) return SUBUNIT_SKIP;
        // One scale does not describe a bird's-eye view, so the mask is tested only in flat views.
        // Any non-zero result counts as visible, negative ones included.
        if (view->mode != VIEW_BIRDS_EYE &&
            IsVisibleAtScale(uint16_t(c.mask), view->scale, uint32_t(c.id)) == 0)
            return SUBUNIT_SKIP;
        if (IsFeatureKindShown(nav, c.itemKind) == 0) return SUBUNIT_SKIP;
        if (c.itemKind == 4)
            for (uint32_t k = 0; k < c.itemCount; ++k) {
                if (NextCellUnitRecord(&unit) == nullptr) break;
                DrawPointLabelRecord(surface, &unit, view, 1);
            }
        return SUBUNIT_TEST_ABORT;
    });
}

// Runs for full frames only. The sub-unit's id is its POI class, so one look in the view list
// accepts or refuses all its records at once.
int32_t DrawPoiPass(NavContext* nav, int16_t fullFlag, ViewTransform* view, int16_t surface) {
    if (fullFlag == 0) return RENDER_OK;
    MapDrawContext* ctx = nav->mapDraw;
    CellWalk walk{2, 3, true};
    return WalkCells(view, walk, [&](CellUnitView& unit) {
        const CellUnitCursor& c = unit.cursor;
        if (c.itemCount == 0 || IsClassInViewList(uint32_t(c.id)) == 0 ||
            IsFeatureKindShown(nav, c.itemKind) == 0)
            return SUBUNIT_SKIP;
        if (c.itemKind == 11)
            for (uint32_t k = 0; k < c.itemCount; ++k) {
                if (NextCellUnitRecord(&unit) == nullptr) break;
                DrawPoiRecord(surface, &unit, view, uint32_t(c.id), 0,
                              ctx->renderOptions.drawPoiNames);
            }
        return SUBUNIT_TEST_ABORT;
    });
}

// Draws nothing itself: each visible point is projected and passed to a hook, and partial frames
// are left out.
int32_t DrawObjectPointPass(NavContext* nav, int16_t fullFlag, ViewTransform* view,
                            int16_t surface) {
    if (fullFlag == 0) return RENDER_OK;
    MapDrawContext* ctx = nav->mapDraw;
    CellWalk walk{2, 8, true};
    return WalkCells(view, walk, [&](CellUnitView& unit) {
        const CellUnitCursor& c = unit.cursor;
        if (c.itemCount == 0) return SUBUNIT_SKIP;
        if (c.itemKind == 12)
            for (uint32_t k = 0; k < c.itemCount; ++k) {
                const uint8_t* item = NextCellUnitRecord(&unit);
                if (item == nullptr) break;
                // An item is three little-endian 32-bit words: a value for the hook, then x and y.
                // All 12 bytes must lie inside the unit before any is read; an item that does not
                // fit is skipped.
                if (!ItemInsideUnit(unit, item, 12)) continue;
                const int32_t world[2] = {GetLeI32(item + 4), GetLeI32(item + 8)};
                int32_t screen[2] = {0, 0};
                const int32_t* v = view->visibleRect;
                // The cheap rectangle test, edges included, comes before the projection, which can
                // still refuse the point.
                if (world[0] < v[0] || world[0] > v[2] || world[1] < v[1] || world[1] > v[3])
                    continue;
                if (ProjectVisiblePoint(view, world, screen) == 0) continue;
                // The context's hook takes the item's first word and the surface; without one, the
                // slot function gets only the view and position.
                if (ctx->cameraPointHook != nullptr)
                    ctx->cameraPointHook(view, screen[0], screen[1], int32_t(GetLe32(item)), -1,
                                         surface);
                else
                    g_RenderSlots.SkipRoadPointHook(view, screen[0], screen[1], -1);
            }
        return SUBUNIT_TEST_ABORT;
    });
}
