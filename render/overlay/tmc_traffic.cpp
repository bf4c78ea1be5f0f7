/*
 * Draws the traffic service's link records as stretches along the roads. TmcSetTrafficRecords
 * sorts the records by cell and notes where a cell's run starts; TmcDrawTraffic walks the visible
 * cells, loads their traffic units, looks up the runs of the level-1 cells inside and matches the
 * records by cell and code to the unit's shapes. A record's value picks its style from the level
 * table, and DrawTrafficPolyline projects the points and draws them. A data file must be open
 * first, as TmcOpenFile supplies the cell index.
 */
#include "render/overlay/tmc_traffic.h"

#include "core/navcontext.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/polyline.h"
#include "mapdb/sort_context.h"
#include "mapdb/unit_cache.h"
#include "platform/debuglog.h"
#include "platform/le_bytes.h"
#include "render/frame/map_frame.h"
#include "render/overlay/dashed_lines.h"
#include "render/raster/pen_state.h"
#include "render/raster/quad_pen.h"
#include "render/render_result.h"
#include "render/view/map_view.h"
#include "render/view/style_tables.h"
#include "render/view/view_transform.h"

#include <cstring>

namespace {

// Byte offsets in a 36-byte shape record: the rectangle is four 32-bit values, the first point
// index 32 bits, count and group 16 bits, the class one byte. TrafficUnitFill rewrites the index
// at 24, so the two places must agree.
constexpr int32_t kShapeCode = 0, kShapeCell = 4, kShapeRect = 8, kShapeFirst = 24,
                  kShapeCount = 28, kShapeGroup = 30, kShapeClass = 34;

int CompareRecords(void*, const void* a, const void* b) {
    const auto* ra = static_cast<const uint8_t*>(a);
    const auto* rb = static_cast<const uint8_t*>(b);
    const int32_t ca = int32_t(TrafficRecordCell(ra)), cb = int32_t(TrafficRecordCell(rb));
    // Signed, to match CompareCellIndex; an unsigned order would break the binary search for ids
    // with the top bit set.
    if (ca != cb) return ca < cb ? -1 : 1;
    // Higher values come first within a cell, so lower ones are drawn later and lie on top where
    // stretches overlap: 10 covers 60.
    return int(TrafficRecordValue(rb)) - int(TrafficRecordValue(ra));
}

int CompareCellIndex(void*, const void* key, const void* element) {
    // The key is a plain cell id and the element an index entry, so the two arguments cannot
    // change places.
    const int32_t k = *static_cast<const int32_t*>(key);
    const int32_t e = int32_t(static_cast<const TrafficCellIndexEntry*>(element)->cellId);
    return k == e ? 0 : k < e ? -1 : 1;
}

// (cell, code) of a shape record against a key, both as signed values.
int CompareShape(const uint8_t* shape, int32_t cell, int32_t code) {
    // The cell decides and the code breaks ties. FindShape needs the unit's shapes stored in this
    // order.
    const int32_t c = GetLeI32(shape + kShapeCell), l = GetLeI32(shape + kShapeCode);
    if (c != cell) return c < cell ? -1 : 1;
    if (l != code) return l < code ? -1 : 1;
    return 0;
}

// Any shape record of the unit with the key, by binary search; -1 when none.
int32_t FindShape(const TrafficUnit& unit, int32_t cell, int32_t code) {
    int32_t low = 0, high = int32_t(unit.shapeCount) - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        const int c = CompareShape(unit.shapes + TRAFFIC_SHAPE_BYTES * uint32_t(mid), cell, code);
        // Several shapes can share a key and the search may land in the middle of them; DrawRun
        // steps back to the first.
        if (c == 0) return mid;
        if (c > 0)
            high = mid - 1;
        else
            low = mid + 1;
    }
    return -1;
}

// Polled between cells, sub-cells and records, so a long draw stops soon after the flag is set.
bool Aborted(NavContext* nav) {
    return nav->mapDraw != nullptr && nav->mapDraw->abort != 0;
}

// The road group's one-side flag; a group index outside the table draws the stretch on the road.
int32_t OneSide(const TmcOverlay* o, int32_t group) {
    if (o->roadGroups == nullptr || group < 0 ||
        uint32_t(group) >= TrafficHeaderWord(o, TRAFFIC_HDR_GROUP_COUNT))
        return 0;
    return o->roadGroups[TRAFFIC_GROUP_BYTES * uint32_t(group) + 10] != 0 ? 1 : 0;
}

// Draws the run of shape records with the record's (cell, code) around the found one.
void DrawRun(const TmcOverlay* o, const TrafficUnit& unit, int32_t found, int32_t detailClass,
             const ViewTransform* view, int16_t surface, const LineStyle* style) {
    const uint8_t* key = unit.shapes + TRAFFIC_SHAPE_BYTES * uint32_t(found);
    const int32_t cell = GetLeI32(key + kShapeCell), code = GetLeI32(key + kShapeCode);
    int32_t first = found;
    // Equal keys lie side by side, so stepping back reaches the start of the run: found at 7 with
    // equal keys at 5 to 8, first becomes 5.
    while (first > 0 &&
           CompareShape(unit.shapes + TRAFFIC_SHAPE_BYTES * uint32_t(first - 1), cell, code) == 0)
        --first;
    const GeoRect visible{view->visibleRect[0], view->visibleRect[1], view->visibleRect[2],
                          view->visibleRect[3]};
    for (int32_t i = first; i < int32_t(unit.shapeCount); ++i) {
        const uint8_t* s = unit.shapes + TRAFFIC_SHAPE_BYTES * uint32_t(i);
        if (CompareShape(s, cell, code) != 0) break;
        // At detail class 2, shapes of class 3 and 4 are left out. The loop goes on, as later
        // shapes of the run can have a lower class.
        if (int8_t(s[kShapeClass]) > detailClass) continue;
        const GeoRect box{GetLeI32(s + kShapeRect), GetLeI32(s + kShapeRect + 4),
                          GetLeI32(s + kShapeRect + 8), GetLeI32(s + kShapeRect + 12)};
        if (!RectsOverlap(&box, &visible)) continue;
        // The points must lie among the unit's own.
        const uint32_t firstPoint = GetLe32(s + kShapeFirst);
        const int32_t count = GetLeI16(s + kShapeCount);
        // Also stops a first point that wrapped round in TrafficUnitFill; the 64-bit sum keeps
        // such an index from passing.
        if (count < 0 || uint64_t(firstPoint) + uint64_t(count) > unit.pointCount) continue;
        // The result is not looked at, so a stretch that fails or shrinks to nothing does not hold
        // up the rest of the run.
        DrawTrafficPolyline(surface, view, style, unit.points + TRAFFIC_POINT_BYTES * firstPoint,
                            count, OneSide(o, GetLeI16(s + kShapeGroup)));
    }
}

} // namespace

uint32_t TrafficRecordCode(const uint8_t* r) {
    return GetLe32(r + TRAFFIC_REC_CODE);
}
uint32_t TrafficRecordCell(const uint8_t* r) {
    return GetLe32(r + TRAFFIC_REC_CELL);
}
uint8_t TrafficRecordValue(const uint8_t* r) {
    return r[TRAFFIC_REC_VALUE];
}

int32_t TmcSetTrafficRecords(NavContext* nav, uint8_t* records, int32_t count) {
    TmcOverlay* o = TmcOverlayOf(nav);
    if (o == nullptr) return TMC_NO_OVERLAY;
    // TmcOpenFile replaces the cell index, so the records have to be handed over again after an
    // open.
    if (o->cellIndex == nullptr) return TMC_NO_CELL_INDEX;
    // The array is kept by pointer and sorted in place, so it must stay alive and unchanged while
    // the overlay uses it.
    o->linkRecords = records;
    o->linkRecordCount = records != nullptr && count > 0 ? count : 0;
    // Emptied before the early return, so that entries made for the old records cannot lead into
    // the new ones.
    o->cellIndexCount = 0;
    if (o->linkRecordCount < 1) return TMC_OK;
    SortWithContext(records, count, int32_t(TRAFFIC_RECORD_BYTES), CompareRecords, nullptr);
    // The index holds as many cells as the file's area has; a download naming more is cut there.
    int32_t dropped = 0;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t cell = TrafficRecordCell(records + TRAFFIC_RECORD_BYTES * uint32_t(i));
        // Sorting has brought equal cells together, so comparing with the last entry is enough:
        // records of cells 5, 5, 9 give the entries {5, 0} and {9, 2}.
        if (o->cellIndexCount > 0 && o->cellIndex[o->cellIndexCount - 1].cellId == cell) continue;
        if (o->cellIndexCount >= o->cellIndexCapacity) {
            ++dropped;
            continue;
        }
        o->cellIndex[o->cellIndexCount++] = {cell, i};
    }
    if (dropped > 0)
        RunLog("traffic: %d cells of the records beyond the cell index's %d; not drawn", dropped,
               o->cellIndexCapacity);
    return TMC_OK;
}

void TmcSetLevelTable(NavContext* nav, int32_t n, const TrafficLevelEntry* entries) {
    TmcOverlay* o = TmcOverlayOf(nav);
    if (o == nullptr) return;
    // A null table or a negative count empties the level table; TrafficStyleForValue then gives -1
    // and no record is drawn.
    if (n < 0 || entries == nullptr) n = 0;
    if (n > TRAFFIC_LEVEL_CAPACITY) n = TRAFFIC_LEVEL_CAPACITY;
    for (int32_t i = 0; i < n; ++i) {
        // Insertion, highest threshold first.
        const TrafficLevelEntry e = entries[i];
        int32_t j = i;
        // The strict comparison keeps entries of equal threshold in the order given; thresholds 0,
        // 40, 20 end up as 40, 20, 0.
        while (j > 0 && o->levels[j - 1].threshold < e.threshold) {
            o->levels[j] = o->levels[j - 1];
            --j;
        }
        o->levels[j] = e;
    }
    o->levelCount = n;
}

int32_t TmcGetLevelTable(NavContext* nav, int32_t n, TrafficLevelEntry* out) {
    const TmcOverlay* o = TmcOverlayOf(nav);
    if (o == nullptr) return 0;
    // A call without room for entries asks how many there are.
    if (n < 1 || out == nullptr) return o->levelCount;
    const int32_t copied = n < o->levelCount ? n : o->levelCount;
    std::memcpy(out, o->levels, sizeof(TrafficLevelEntry) * size_t(copied));
    return copied;
}

int32_t TrafficStyleForValue(int32_t value, const TrafficLevelEntry* table, int32_t count) {
    if (table == nullptr || count < 1) return -1;
    if (count > TRAFFIC_LEVEL_CAPACITY) count = TRAFFIC_LEVEL_CAPACITY;
    // The first threshold strictly below the value wins: with 40, 20 and 0, a value of 40 takes
    // the entry of 20. A value above none of them falls through to the last entry, so a filled
    // table gives a style for any value.
    for (int32_t i = 0; i < count; ++i)
        if (table[i].threshold < value) return table[i].styleId;
    return table[count - 1].styleId;
}

int32_t TrafficDetailClass(int32_t scale) {
    if (scale < 1) return -1;
    for (int32_t level = 1; level <= 4; ++level) {
        int32_t limit = 0;
        CellLevelToScale(level, &limit);
        // Level 1 gives class 4 and level 4 class 1; LoadTrafficUnit turns the class back into a
        // level with the same subtraction. A scale beyond level 4's limit leaves the loop with -1,
        // and TmcDrawTraffic draws nothing.
        if (scale <= limit) return 5 - level;
    }
    return -1;
}

int32_t SubCellCount(uint32_t cellId, int32_t level) {
    if (level < 1 || level > 7) return -1;
    const int32_t own = CellLevel(int32_t(cellId));
    // A cell no larger than the wanted level counts as one part, in step with the single cell
    // SubCellAt returns for k = 0.
    if (own < 1 || level >= own) return 1;
    int32_t x0, y0, x1, y1, w, h;
    CellRect(int32_t(cellId), &x0, &y0, &x1, &y1);
    CellSizeAtLevel(level, &w, &h);
    if (w < 1 || h < 1) return 1;
    return int32_t(((int64_t(x1) - x0) / w) * ((int64_t(y1) - y0) / h));
}

int32_t SubCellAt(uint32_t cellId, int32_t level, int32_t k) {
    if (level < 1 || level > 7 || k < 0) return -1;
    const int32_t own = CellLevel(int32_t(cellId));
    if (own == level) return int32_t(cellId);
    int32_t x0, y0, x1, y1;
    CellRect(int32_t(cellId), &x0, &y0, &x1, &y1);
    // A level coarser than the cell's own gives the one cell that holds its corner.
    if (own < 1 || level > own) return CellIdAtPoint(level, x0, y0);
    int32_t w, h;
    CellSizeAtLevel(level, &w, &h);
    const int64_t columns = (int64_t(x1) - x0) / w, rows = (int64_t(y1) - y0) / h;
    // k counts row by row from the (x0, y0) corner: with 4 columns, k = 6 is column 2 of row 1.
    // The row check stops at the number SubCellCount gives.
    if (columns < 1 || k / columns >= rows) return -1;
    return CellIdAtPoint(level, int32_t(x0 + (k % columns) * w), int32_t(y0 + (k / columns) * h));
}

int32_t LoadTrafficUnit(NavContext* nav, uint32_t cellId, int32_t detailClass, TrafficUnit* unit,
                        CellUnitView* view) {
    if (TmcOverlayOf(nav) == nullptr || detailClass < 1 || detailClass > 4 || unit == nullptr ||
        view == nullptr)
        return TMC_NO_OVERLAY;
    int32_t cell = -1;
    // Classes 4 to 1 use the units of levels 1 to 4, so the cell is first taken to the level whose
    // unit it needs.
    CellIdAtLevel(5 - detailClass, int32_t(cellId), &cell);
    const int32_t rc = LoadCellUnit(cell, 19, view);
    if (rc != 0) return rc;
    const uint8_t* d = view->data;
    if (d == nullptr || view->size < TRAFFIC_UNIT_HEAD_BYTES) {
        // After a successful load the failure paths have to hand the unit back themselves, as the
        // caller releases it just on TMC_OK.
        ReleaseCellUnit(view);
        return TMC_NO_OVERLAY;
    }
    const uint32_t S = GetLe32(d + 8), P = GetLe32(d + 12);
    // The stored offsets are not trusted: the places follow from the counts.
    if (TRAFFIC_UNIT_HEAD_BYTES + uint64_t(TRAFFIC_SHAPE_BYTES) * S +
            uint64_t(TRAFFIC_POINT_BYTES) * P >
        view->size) {
        ReleaseCellUnit(view);
        return TMC_NO_OVERLAY;
    }
    *unit = {d + TRAFFIC_UNIT_HEAD_BYTES, d + TRAFFIC_UNIT_HEAD_BYTES + TRAFFIC_SHAPE_BYTES * S, S,
             P};
    // The pointers in unit lead into view->data, so they hold until the caller releases view.
    return TMC_OK;
}

int32_t DrawTrafficPolyline(int16_t surface, const ViewTransform* view, const LineStyle* style,
                            const uint8_t* points, int32_t count, int32_t oneSide) {
    if (count > FRAME_POINT_CAPACITY) return DRAW_TOO_MANY_POINTS;
    if (count < 2 || view == nullptr || style == nullptr || points == nullptr) return -1;
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr) return -1;
    // Room for the projection and for its offset (up to two points a point).
    auto* work = static_cast<GeoPoint*>(MapAlloc(uint32_t(sizeof(GeoPoint)) * 3 * uint32_t(count)));
    if (work == nullptr) return 3;
    for (int32_t i = 0; i < count; ++i)
        MapWorldToScreen(view, GetLeI32(points + 8 * i), GetLeI32(points + 8 * i + 4), &work[i].x,
                         &work[i].y);
    int32_t n = count;
    // Shortens the line in place, so from here on n counts the points and count marks where the
    // offset area begins.
    SimplifyPolyline(work, &n, 1.0);
    if (n < 2 || (n == 2 && work[0].x == work[1].x && work[0].y == work[1].y)) {
        MapFree(work);
        return -1;
    }
    const GeoPoint* drawn = work;
    // The line moves aside by half its width; at scales up to 10000 it stays on the projected
    // points.
    if (oneSide != 0 && view->scale > 10000) {
        int32_t m = 0;
        OffsetPolyline(style->width >> 1, work, n, work + count, &m);
        drawn = work + count;
        n = m;
    }
    // The offset can return up to twice the points that passed the check at the top, so the number
    // is cut again before the copy into the frame's buffer.
    if (n > FRAME_POINT_CAPACITY) n = FRAME_POINT_CAPACITY;
    // The frame's point buffer when there is one, else the work area itself.
    auto* out = static_cast<int32_t*>(view->pointBuffer);
    if (out != nullptr) {
        std::memcpy(out, drawn, sizeof(GeoPoint) * size_t(n));
    }
    // Without a frame buffer the line still lies in work, which is why work is freed after the
    // drawing and not before.
    const int32_t* line = out != nullptr ? out : reinterpret_cast<const int32_t*>(drawn);
    // This routine is not passed the style; TmcDrawTraffic sets the pen from the style before it
    // calls DrawRun. The other two are given the style itself.
    if (style->styleWord == 0)
        DrawWidePolyline(ctx, line, n, surface, 0, static_cast<RowSpanTable*>(view->rowSpans));
    else if (style->styleWord == 1)
        DrawLineByDashStyle(surface, view, n, line, style, 0);
    else
        DrawBandPolyline(surface, view, n, line, style);
    MapFree(work);
    return 0;
}

int32_t TmcDrawTraffic(NavContext* nav, const ViewTransform* view, int16_t surface) {
    TmcOverlay* o = TmcOverlayOf(nav);
    if (o == nullptr || view == nullptr) return TMC_NO_OVERLAY;
    // A bird's-eye view gets no traffic, and that counts as success.
    if (view->mode == VIEW_BIRDS_EYE) return 0;
    if (o->linkRecords == nullptr || o->linkRecordCount < 1 || o->cellIndexCount < 1)
        return TMC_NO_RECORDS;
    const int32_t detailClass = TrafficDetailClass(view->scale);
    if (detailClass < 0) return 0;
    int32_t cells = FRAME_CELL_CAPACITY;
    if (view->cellList == nullptr) return DRAW_NO_CELLS;
    // cells goes in as the list's capacity and comes back as the number listed.
    const int32_t listed = CollectVisibleCells(1, view, view->cellList, &cells);
    if (listed != RENDER_OK) return listed;
    if (cells > FRAME_CELL_CAPACITY) cells = FRAME_CELL_CAPACITY;
    for (int32_t c = 0; c < cells; ++c) {
        if (Aborted(nav)) return DRAW_ABORTED;
        TrafficUnit unit{};
        CellUnitView uv;
        // A cell whose unit does not load is passed over, with nothing to release; the other cells
        // are still drawn.
        if (LoadTrafficUnit(nav, view->cellList[c], detailClass, &unit, &uv) != 0) continue;
        const int32_t subs = unit.shapeCount > 0 ? SubCellCount(view->cellList[c], 1) : 0;
        for (int32_t k = 0; k < subs; ++k) {
            if (Aborted(nav)) {
                // Unlike at the check above, a unit is held here and must go back before leaving.
                ReleaseCellUnit(&uv);
                return DRAW_ABORTED;
            }
            // The records are indexed by level-1 cells while the listed cell may be larger, so its
            // level-1 cells are looked up one by one.
            const int32_t sub = SubCellAt(view->cellList[c], 1, k);
            const auto* entry = static_cast<const TrafficCellIndexEntry*>(
                SearchWithContext(nullptr, o->cellIndex, o->cellIndexCount,
                                  int32_t(sizeof(TrafficCellIndexEntry)), CompareCellIndex, &sub));
            if (entry == nullptr) continue;
            const int32_t first = entry->firstRecord;
            // A run ends where the next cell's begins, and the last one at the record count: with
            // the entries {5, 0} and {9, 2} and 3 records, cell 5 has records 0 and 1 and cell 9
            // has record 2.
            const int32_t end = entry + 1 < o->cellIndex + o->cellIndexCount ? entry[1].firstRecord
                                                                             : o->linkRecordCount;
            for (int32_t r = first; r < end && r < o->linkRecordCount; ++r) {
                if (Aborted(nav)) {
                    ReleaseCellUnit(&uv);
                    return DRAW_ABORTED;
                }
                const uint8_t* record = o->linkRecords + TRAFFIC_RECORD_BYTES * uint32_t(r);
                const int32_t found = FindShape(unit, sub, int32_t(TrafficRecordCode(record)));
                if (found < 0) continue;
                const int32_t styleId =
                    TrafficStyleForValue(TrafficRecordValue(record), o->levels, o->levelCount);
                if (styleId < 0) continue;
                const ScaleStyle* style = GetStyleForScale(nav, 0, styleId, 0, 1);
                // A missing style ends the whole draw, while a missing line record further down
                // ends just this level-1 cell's run.
                if (style == nullptr) {
                    ReleaseCellUnit(&uv);
                    return TMC_NO_OVERLAY;
                }
                const auto* line =
                    style->lineIndex != -1
                        ? static_cast<const LineStyle*>(GetStyleRecord(nav, 1, style->lineIndex))
                        : nullptr;
                const auto* outline =
                    style->outlineIndex != -1
                        ? static_cast<const LineStyle*>(GetStyleRecord(nav, 5, style->outlineIndex))
                        : nullptr;
                if (line == nullptr) break;
                // Set for each record that gets this far, as neighbouring records can differ in
                // style; colour -1 and width 0 are passed when there is no outline.
                SetPenFromStyle(nav->mapDraw, line->colourIndex, line->width, line->styleWord,
                                outline != nullptr ? outline->colourIndex : -1,
                                outline != nullptr ? outline->width : 0);
                // When there is an outline, its width and style word decide the sideways shift and
                // the way DrawTrafficPolyline draws.
                DrawRun(o, unit, found, detailClass, view, surface,
                        outline != nullptr ? outline : line);
            }
        }
        ReleaseCellUnit(&uv);
    }
    return 0;
}
