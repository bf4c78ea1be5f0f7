/*
 * Answers queries about road lines and named points, by position, rectangle or id. The position
 * queries for roads turn a point and a tolerance into a box, list the cells it touches, and let
 * ScanRoadLines load them one after another and pass the lines that meet the box to a lambda,
 * which measures the distance and may shrink the box for the lines that follow. All decoded lines
 * of a query share one point buffer, so a line's points must be used before the next is read.
 * Units are released as soon as their cell is done; results therefore hold copies and ids, not
 * pointers into a unit.
 */
#include "render/overlay/road_queries.h"

#include "mapdb/byteorder.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "render/frame/frame_walk.h"
#include "render/frame/map_frame.h"
#include "render/overlay/road_lines.h"
#include "render/render_result.h"
#include "render/view/map_view.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kCellCapacity = 200;
constexpr int32_t kNameCells = 100;
// Doubles as the "nothing found yet" mark: it is the largest int32_t, so the first smaller
// distance replaces it without a separate flag.
constexpr int32_t kNoDistance = 0x7FFFFFFF;

// The query's cell list and point buffer from the map pool, given back on every exit.
struct Buffers {
    // The destructor frees both blocks, so a Buffers must not be copied. When one allocation
    // fails, Ok reports it and the other block is still given back.
    int32_t* cells = nullptr;
    GeoPoint* points = nullptr;
    Buffers(int32_t cellCapacity, bool withPoints) {
        cells = static_cast<int32_t*>(MapAlloc(uint32_t(cellCapacity) * 4));
        if (withPoints)
            points = static_cast<GeoPoint*>(MapAlloc(FRAME_POINT_CAPACITY * sizeof(GeoPoint)));
    }
    ~Buffers() {
        if (cells != nullptr) MapFree(cells);
        if (points != nullptr) MapFree(points);
    }
    bool Ok(bool withPoints) const {
        return cells != nullptr && (!withPoints || points != nullptr);
    }
};

bool Overlap(const int32_t a[4], const int32_t b[4]) {
    // Boxes are min x, min y, max x, max y, with edges included: {0, 0, 10, 10} and {10, 10, 20,
    // 20} overlap. A box shrunk to a single point can thus still meet a line.
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// One road line under the search box, its points decoded.
struct Line {
    // The unit and item pointers hold only during the visit, because the scan releases the unit
    // when its cell is done. Anything kept for longer has to be copied out, as FillHit does.
    const CellUnitView* unit;
    int32_t cell;
    const uint8_t* item;
    int32_t count;
};

enum Visit { VISIT_ON, VISIT_STOP };

// Walks the road lines of layer 2 of the cells whose box meets `box` (which the visitor may
// shrink); codes filter records by feature code when codeCount > 0. VISIT_STOP ends the walk.
template <class F>
Visit ScanRoadLines(const int32_t* cells, int32_t count, const int32_t* box, int32_t codeCount,
                    const uint32_t* codes, GeoPoint* points, F visit) {
    CellUnitView unit;
    for (int32_t c = 0; c < count; ++c) {
        std::memset(&unit, 0, sizeof unit);
        if (LoadCellUnit(cells[c], 2, &unit) != 0) {
            // The unit is released after a failed load too, and a cell that does not load is
            // skipped without ending the query.
            ReleaseCellUnit(&unit);
            continue;
        }
        int32_t records = 0;
        CellUnitRecordCount(&unit, &records);
        Visit v = VISIT_ON;
        for (int32_t r = 0; r < records && v == VISIT_ON; ++r) {
            if (SeekCellUnitRecord(r, &unit) != 0 || unit.cursor.itemKind != ROAD_LINE_KIND)
                continue;
            // An empty code list means no filter, which is why codeCount is tested first:
            // IsCodeInList itself answers 0 for an empty list.
            if (codeCount > 0 && IsCodeInList(uint32_t(unit.cursor.id), codeCount, codes) == 0)
                continue;
            for (uint32_t k = 0; k < unit.cursor.itemCount && v == VISIT_ON; ++k) {
                const uint8_t* item = NextCellUnitRecord(&unit);
                if (item == nullptr) break;
                if (!ItemInsideUnit(unit, item, ROAD_LINE_ITEM_BYTES)) continue;
                const int32_t n = GetLeI16(item + 2);
                // The upper limit keeps the decoding inside the shared buffer of
                // FRAME_POINT_CAPACITY points; the lower one drops lines that have no segment to
                // measure.
                if (n < 2 || n > FRAME_POINT_CAPACITY) continue;
                int32_t lineBox[4];
                // With n given as the maximum the reader returns either n or 0, and 0 means that
                // the points do not lie inside the unit.
                if (ReadRoadLineShape(&unit, 0, reinterpret_cast<int32_t*>(points), n, lineBox) !=
                    n)
                    continue;
                // The box is read afresh for each line, so a shrink by the visitor takes effect
                // from the next line on. The cell list stays as it was: later cells are still
                // loaded, but their far lines drop out here before any distance is computed.
                if (!Overlap(lineBox, box)) continue;
                v = visit(Line{&unit, cells[c], item, n});
            }
        }
        // The release comes before the stop is passed on, so a visitor that ends the walk leaves
        // no unit loaded.
        ReleaseCellUnit(&unit);
        if (v == VISIT_STOP) return VISIT_STOP;
    }
    return VISIT_ON;
}

void FillHit(const Line& l, int32_t distance, bool attributes, RoadHit* hit) {
    // Clearing first keeps the name terminated after its last copied character and leaves the
    // attribute fields at zero when they were not asked for.
    std::memset(hit, 0, sizeof *hit);
    hit->cellId = uint32_t(l.cell);
    // An offset from the unit's start stays meaningful after the unit is released, where a pointer
    // would not.
    hit->itemOffset = uint32_t(l.item - l.unit->data);
    hit->lineId = GetLe16(l.item);
    hit->kind = 2;
    if (attributes) {
        // Two fields are cut from one word: 0x5C0 gives 3 for bits 6 and 7, and 5 for bits 8 to
        // 11.
        const uint32_t bits = GetLe32(l.item + 12);
        hit->attrBits67 = uint16_t((bits >> 6) & 3);
        hit->attrBits8to11 = uint16_t((bits >> 8) & 0xF);
    }
    // The name up to its terminator, at most 19 characters; RoadLineName only gives names
    // terminated inside the unit.
    CellUnitView* unit = const_cast<CellUnitView*>(l.unit);
    // RoadLineName works on the cursor's item, so the cursor is pointed at this line for the call
    // and then put back, because the scan is still stepping through the record with it.
    const uint8_t* saved = unit->cursor.item;
    unit->cursor.item = l.item;
    const char16_t* name = RoadLineName(unit);
    unit->cursor.item = saved;
    for (int32_t i = 0; name != nullptr && i < 19 && name[i] != 0; ++i)
        hit->name[i] = name[i];
    hit->distance = distance;
}

// The box of half sizes dx, dy around (x, y), held inside the map's field: a point at its edge
// (damaged coordinates) would overflow it.
void BoxAround(int32_t box[4], int32_t x, int32_t y, int32_t dx, int32_t dy) {
    box[0] = ClampToField(int64_t(x) - dx);
    box[1] = ClampToField(int64_t(y) - dy);
    box[2] = ClampToField(int64_t(x) + dx);
    box[3] = ClampToField(int64_t(y) + dy);
}

void Shrink(int32_t box[4], int32_t x, int32_t y, int32_t d) {
    // The box is replaced, not intersected with the old one: it is centred on the query point with
    // d as half size on both axes.
    BoxAround(box, x, y, d, d);
}

bool LastViewUsable(const ViewTransform& v) {
    // The queries multiply pixels by these units, so a zero would collapse the tolerance to
    // nothing.
    return v.scale != 0 && v.unitsPerPixelX != 0 && v.unitsPerPixelY != 0;
}

} // namespace

int32_t IsCodeInList(uint32_t code, int32_t count, const uint32_t* codes) {
    if (count < 1 || codes == nullptr) return 0;
    for (int32_t i = 0; i < count; ++i)
        if (codes[i] == code) return 1;
    return 0;
}

int32_t HitInsertPosition(const RoadHit* hits, int32_t count, int32_t distance) {
    // Finds the first entry with a greater distance, so equal hits keep their order of arrival.
    // The list must be sorted by rising distance: for 3, 5, 5, 9 and a new 5 the result is 3, and
    // for an empty list it is 0.
    int32_t lo = 0, hi = count;
    while (lo < hi) {
        const int32_t mid = (lo + hi) / 2;
        if (hits[mid].distance <= distance)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

int32_t FindNearestRoadInView(int32_t x, int32_t y, int32_t tolerancePixels, int32_t classCount,
                              const uint32_t* classes, RoadHit* hit) {
    if (hit != nullptr) std::memset(hit, 0, sizeof *hit);
    MapDrawContext* ctx = CurrentMapView();
    // The result is 1 for a hit and 0 for none, but a failed cell collection passes its own code
    // through, so callers must compare with 1 rather than test for non-zero.
    if (ctx == nullptr || hit == nullptr || !LastViewUsable(ctx->lastView)) return 0;
    ViewTransform view = ctx->lastView;
    const int32_t tolerance = tolerancePixels * view.unitsPerPixelY;
    Buffers b(kCellCapacity, true);
    if (!b.Ok(true)) return 0;
    int32_t count = kCellCapacity;
    const int32_t rc = CollectVisibleCells(1, &view, reinterpret_cast<uint32_t*>(b.cells), &count);
    if (rc == DRAW_NO_CELLS) return 0;
    if (rc != 0) return rc;
    // The search starts from the whole visible rectangle, so a hit may lie well beyond the
    // tolerance. The tolerance decides when to stop, and a caller that needs a limit checks
    // hit->distance itself.
    int32_t box[4] = {view.visibleRect[0], view.visibleRect[1], view.visibleRect[2],
                      view.visibleRect[3]};
    int32_t best = kNoDistance;
    bool found = false;
    ScanRoadLines(b.cells, count, box, classCount, classes, b.points, [&](const Line& l) {
        const int32_t d = PointPolylineDistanceD(x, y, tolerance, b.points, l.count);
        if (d < best) {
            best = d;
            found = true;
            FillHit(l, d, false, hit);
            Shrink(box, x, y, d);
            // The first line closer than the tolerance ends the walk: with a tolerance of 40, a
            // line at 30 is returned without looking at the rest. The test for 0 matters when the
            // tolerance is 0, since 0 < 0 would not stop.
            if (d < tolerance || d == 0) return VISIT_STOP;
        } else if (found && (best < tolerance || best == 0)) {
            return VISIT_STOP;
        }
        return VISIT_ON;
    });
    return found ? 1 : 0;
}

int32_t FindRoadsNearPoint(int32_t x, int32_t y, int32_t radiusMetres, RoadHit* hits, int32_t max) {
    if (max < 1 || hits == nullptr) return 0;
    double mx = 0, my = 0;
    if (MetresPerUnit(x, y, &mx, &my) != 0 || my <= 0) return 0;
    // The radius goes from metres to map units by the y scale alone: 100 metres at 0.028 metres
    // per unit become 3571 units.
    int32_t r = int32_t(radiusMetres / my);
    const double limit = 5.0 / my;
    Buffers b(kCellCapacity, true);
    if (!b.Ok(true)) return 0;
    int32_t cells = kCellCapacity;
    int32_t box[4];
    BoxAround(box, x, y, r, r);
    if (ListCellsInRect(1, 1, box[0], box[1], box[2], box[3], &cells, b.cells) < 1) return 0;
    int32_t count = 0;
    // Every cell is searched: a full list from one cell may still miss a nearer line of the next
    // (the box shrinks to the last hit, so the rest is cheap).
    ScanRoadLines(b.cells, cells, box, 0, nullptr, b.points, [&](const Line& l) {
        const int32_t d = PointPolylineDistanceD(x, y, limit, b.points, l.count);
        // r begins as the search radius and, once the list is full, becomes the distance of its
        // last entry. A line exactly at r is left out.
        if (d >= r) return VISIT_ON;
        const int32_t pos = HitInsertPosition(hits, count, d);
        if (pos >= max) return VISIT_ON;
        // Entries from pos on move up by one, and a full list loses its last. With max 5, count 5
        // and pos 2, two entries move and the fifth is overwritten; with count 3 and pos 1, two
        // move and none is lost.
        const int32_t moved = (count < max ? count : max - 1) - pos;
        if (moved > 0) std::memmove(&hits[pos + 1], &hits[pos], size_t(moved) * sizeof(RoadHit));
        FillHit(l, d, true, &hits[pos]);
        if (count < max) ++count;
        if (count == max) {
            // Shrinking has to wait for a full list, and then goes to the worst kept hit: going to
            // the best one would shut out lines that still belong in the list.
            r = hits[max - 1].distance;
            Shrink(box, x, y, r);
        }
        return VISIT_ON;
    });
    return count;
}

int32_t FindNearestRoadLine(int32_t x, int32_t y, int32_t tolerancePixels, int32_t* cellId,
                            int32_t* lineId, int32_t* distance) {
    // These defaults stand when there is no usable view, no memory or no cell, which is why the
    // steps below are nested instead of returning early: the outputs are written on those paths as
    // well.
    int32_t cell = 0, line = 0, best = kNoDistance;
    MapDrawContext* ctx = CurrentMapView();
    if (tolerancePixels <= 0) tolerancePixels = 10;
    if (ctx != nullptr && LastViewUsable(ctx->lastView)) {
        ViewTransform view = ctx->lastView;
        const int32_t tx = tolerancePixels * view.unitsPerPixelX;
        const int32_t ty = tolerancePixels * view.unitsPerPixelY;
        int32_t box[4];
        BoxAround(box, x, y, tx, ty);
        // Four pixels count as close enough to stop. At 8 units per pixel and a tolerance of 10
        // pixels, near is 32 and tx is 80: a line at 20 ends the walk, while one at 50 shrinks the
        // box and the search goes on.
        const int32_t near = 4 * view.unitsPerPixelX;
        Buffers b(kCellCapacity, true);
        int32_t count = kCellCapacity;
        if (b.Ok(true) &&
            CollectCellsInRect(1, &view, box, reinterpret_cast<uint32_t*>(b.cells), &count) == 0)
            ScanRoadLines(b.cells, count, box, 0, nullptr, b.points, [&](const Line& l) {
                const int32_t d = PointPolylineDistanceD(x, y, near, b.points, l.count);
                if (d < best && d < tx) {
                    best = d;
                    cell = l.cell;
                    line = GetLe16(l.item);
                    Shrink(box, x, y, d);
                    if (d < near || d == 0) return VISIT_STOP;
                }
                return VISIT_ON;
            });
    }
    if (cellId != nullptr) *cellId = best == kNoDistance ? 0 : cell;
    if (lineId != nullptr) *lineId = best == kNoDistance ? 0 : line;
    // Without a hit the ids are 0, the distance is kNoDistance and the result is -1.
    if (distance != nullptr) *distance = best;
    return best == kNoDistance ? -1 : 0;
}

int32_t FindRoadNameNearPoint(int32_t x, int32_t y, int32_t tolerancePixels, char16_t* name40,
                              int32_t* distance) {
    RoadHit hit;
    if (tolerancePixels <= 0) tolerancePixels = 10;
    if (FindNearestRoadInView(x, y, tolerancePixels, 0, nullptr, &hit) != 1) return 0;
    // FindNearestRoadInView accepts lines anywhere in the view, so the limit is applied here, in
    // map units. CurrentMapView cannot be null at this point, as a result of 1 requires a view.
    if (hit.distance > tolerancePixels * CurrentMapView()->lastView.unitsPerPixelY) return 0;
    if (name40 != nullptr) {
        // The caller's buffer must hold 40 bytes, that is 20 characters. 19 are copied and the
        // last stays zero. A nearest road without a name still returns 1, with an empty text.
        std::memset(name40, 0, 40);
        std::memcpy(name40, hit.name, 38);
    }
    if (distance != nullptr) *distance = hit.distance;
    return 1;
}

int32_t FindRoadNameNear10Px(int32_t x, int32_t y, char16_t* name40, int32_t* distance) {
    MapDrawContext* ctx = CurrentMapView();
    if (ctx == nullptr || !LastViewUsable(ctx->lastView)) return 0;
    ViewTransform view = ctx->lastView;
    const int32_t tx = 10 * view.unitsPerPixelX, ty = 10 * view.unitsPerPixelY;
    int32_t box[4];
    // The ten pixels set this box and nothing else: it is not shrunk later, and the distances are
    // compared with each other, not with a limit.
    BoxAround(box, x, y, tx, ty);
    Buffers b(kCellCapacity, true);
    int32_t count = kCellCapacity;
    if (!b.Ok(true) ||
        CollectCellsInRect(1, &view, box, reinterpret_cast<uint32_t*>(b.cells), &count) != 0)
        return 0;
    RoadHit hit{};
    int32_t best = kNoDistance;
    ScanRoadLines(b.cells, count, box, 0, nullptr, b.points, [&](const Line& l) {
        const int32_t d = PointPolylineDistanceD(x, y, 0, b.points, l.count);
        // No early stop here: every line handed over is measured, and among equal distances the
        // first one stays.
        if (d < best) {
            best = d;
            FillHit(l, d, false, &hit);
        }
        return VISIT_ON;
    });
    if (best == kNoDistance) return 0;
    if (name40 != nullptr) {
        std::memset(name40, 0, 40);
        std::memcpy(name40, hit.name, 38);
    }
    if (distance != nullptr) *distance = best;
    return 1;
}

namespace {

// The cell level of the scale-based queries.
int32_t QueryLevel(int32_t scale) {
    MapDrawContext* ctx = CurrentMapView();
    // This option bit overrides the scale and keeps the queries on level 1.
    if (ctx != nullptr && (ctx->renderOptions.detailFlags & 2) != 0) return 1;
    int32_t level = 1;
    ScaleToCellLevel(scale, &level);
    return level;
}

} // namespace

int32_t FindRoadLineAtScale(int32_t x, int32_t y, int32_t scale, int32_t toleranceMetres,
                            int32_t* cellId, int32_t* lineId, int32_t* distance) {
    if (toleranceMetres <= 0) toleranceMetres = 10;
    double mx = 0.03, my = 0.028;
    // Above these scales fixed factors replace the local ones, so the result of MetresPerUnit
    // matters only up to 5000000.
    if (scale > 15000000) {
        mx = 0.025530861927639, my = 0.030813977893218;
    } else if (scale > 5000000) {
        mx = 0.027084123101121, my = 0.030787414671271;
    } else if (MetresPerUnit(x, y, &mx, &my) != 0 || mx <= 0 || my <= 0) {
        // Both values are set again because the failed call may have changed them.
        mx = 0.03, my = 0.028;
    }
    // Tolerance in map units per axis: the default 10 metres give 333 by 357 with the fallback
    // factors 0.03 and 0.028.
    const int32_t tx = int32_t(toleranceMetres / mx), ty = int32_t(toleranceMetres / my);
    int32_t box[4];
    BoxAround(box, x, y, tx, ty);
    int32_t best = kNoDistance, cell = 0, line = 0;
    Buffers b(kCellCapacity, true);
    int32_t count = kCellCapacity;
    if (b.Ok(true) &&
        ListCellsInRect(1, QueryLevel(scale), box[0], box[1], box[2], box[3], &count, b.cells) > 0)
        ScanRoadLines(b.cells, count, box, 0, nullptr, b.points, [&](const Line& l) {
            const int32_t d = PointPolylineDistanceD(x, y, 0, b.points, l.count);
            // The limit is inclusive and uses the x tolerance. The walk does not stop at a close
            // line, so the nearest of the lines visited wins.
            if (d < best && d <= tx) {
                best = d;
                cell = l.cell;
                line = GetLe16(l.item);
                Shrink(box, x, y, d);
            }
            return VISIT_ON;
        });
    if (cellId != nullptr) *cellId = best == kNoDistance ? 0 : cell;
    if (lineId != nullptr) *lineId = best == kNoDistance ? 0 : line;
    if (distance != nullptr) *distance = best;
    return best == kNoDistance ? -1 : 0;
}

int32_t FindRoadLinesInRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t scale,
                            int32_t crossing, int32_t max, RoadLineRef* out) {
    if (max < 1 || out == nullptr || x0 > x1 || y0 > y1) return 0;
    // The parameters come as x0, x1, y0, y1, but boxes in this code are ordered x0, y0, x1, y1.
    const int32_t rect[4] = {x0, y0, x1, y1};
    Buffers b(kCellCapacity, true);
    int32_t count = kCellCapacity;
    if (!b.Ok(true) || ListCellsInRect(1, QueryLevel(scale), x0, y0, x1, y1, &count, b.cells) < 1)
        return 0;
    int32_t found = 0;
    CellUnitView unit;
    for (int32_t c = 0; c < count && found < max; ++c) {
        std::memset(&unit, 0, sizeof unit);
        if (LoadCellUnit(b.cells[c], 2, &unit) == 0 && unit.itemTable != nullptr) {
            // The line table's entries from the second on (the first is empty).
            for (int32_t i = 1; found < max; ++i) {
                const uint8_t* item = unit.itemTable + 24 * i;
                // Entries are numbered from 1 up to and including itemCount: a count of 3 visits
                // entries 1, 2 and 3. An entry outside the unit ends the table, since those behind
                // it lie further out still.
                if (!ItemInsideUnit(unit, item, ROAD_LINE_ITEM_BYTES) || i > unit.itemCount) break;
                // This walk goes over the table directly, so it has to set the cursor by hand:
                // ReadRoadLineShape takes the item and its kind from there.
                unit.cursor.item = item;
                unit.cursor.itemKind = ROAD_LINE_KIND;
                int32_t box[4];
                // A line with more points than the buffer is cut to its capacity here, whereas
                // ScanRoadLines skips it. The box comes from the item, so it does not depend on
                // the cut.
                const int32_t n = ReadRoadLineShape(&unit, 0, reinterpret_cast<int32_t*>(b.points),
                                                    FRAME_POINT_CAPACITY, box);
                if (n < 1) continue;
                bool take = false;
                if (crossing == 0) {
                    // With crossing at 0 the line's whole box must lie inside the rectangle, edges
                    // included. Otherwise one segment that the clipper accepts is enough, and the
                    // box test merely saves clipping lines that are far away.
                    take = box[0] >= x0 && box[2] <= x1 && box[1] >= y0 && box[3] <= y1;
                } else if (Overlap(box, rect)) {
                    const GeoRect r{x0, y0, x1, y1};
                    for (int32_t k = 0; k + 1 < n && !take; ++k) {
                        // The ends are copied because the clipper takes them by pointer, and the
                        // next segment starts from the same stored point.
                        int32_t ax = b.points[k].x, ay = b.points[k].y;
                        int32_t bx = b.points[k + 1].x, by = b.points[k + 1].y;
                        take = ClipLineToRect(&ax, &ay, &bx, &by, r.x0, r.y0, r.x1, r.y1) != 0;
                    }
                }
                if (take) out[found++] = RoadLineRef{uint32_t(b.cells[c]), GetLe16(item), 0};
            }
        }
        ReleaseCellUnit(&unit);
    }
    return found;
}

namespace {

// Puts the unit's cursor on the road line of that id (the line table when its entry carries the
// id, else the first such item of the records): false when it has none.
bool SeekRoadLine(CellUnitView* unit, int32_t lineId) {
    if (lineId < 1 || lineId > int32_t(unit->itemCount)) return false;
    const uint8_t* entry = unit->itemTable != nullptr ? unit->itemTable + 24 * lineId : nullptr;
    // The entry is trusted for a direct hit only if it repeats the id; otherwise the records are
    // searched from the start.
    if (entry != nullptr && ItemInsideUnit(*unit, entry, ROAD_LINE_ITEM_BYTES) &&
        GetLe16(entry) == lineId) {
        unit->cursor.item = entry;
        unit->cursor.itemKind = ROAD_LINE_KIND;
        return true;
    }
    int32_t records = 0;
    CellUnitRecordCount(unit, &records);
    for (int32_t r = 0; r < records; ++r) {
        if (SeekCellUnitRecord(r, unit) != 0 || unit->cursor.itemKind != ROAD_LINE_KIND) continue;
        for (uint32_t k = 0; k < unit->cursor.itemCount; ++k) {
            const uint8_t* item = NextCellUnitRecord(unit);
            if (item == nullptr) break;
            // Two bytes suffice to compare the id. The accessors called afterwards check the full
            // 24 bytes through CurrentRoadLine.
            if (!ItemInsideUnit(*unit, item, 2) || GetLe16(item) != lineId) continue;
            unit->cursor.item = item;
            return true;
        }
    }
    return false;
}

} // namespace

int32_t RoadLinePointsById(int32_t cellId, int32_t lineId, int32_t* count, int32_t* points) {
    // *count is both capacity and result, so it is saved before being cleared. It counts points,
    // not integers: a capacity of 100 needs room for 200 values.
    const int32_t room = count != nullptr ? *count : 0;
    if (count != nullptr) *count = 0;
    if (points == nullptr || room < 1) return 0;
    CellUnitView unit;
    std::memset(&unit, 0, sizeof unit);
    int32_t decoded = 0;
    if (LoadCellUnit(cellId, 2, &unit) == 0 && SeekRoadLine(&unit, lineId))
        decoded = ReadRoadLineShape(&unit, 0, points, room, nullptr);
    ReleaseCellUnit(&unit);
    if (count != nullptr) *count = decoded;
    return decoded;
}

int32_t RoadLineNameById(int32_t cellId, int32_t lineId, char16_t* name, int32_t chars) {
    if (name == nullptr || chars < 1) return 0;
    name[0] = 0;
    CellUnitView unit;
    std::memset(&unit, 0, sizeof unit);
    int32_t n = 0;
    if (LoadCellUnit(cellId, 2, &unit) == 0 && SeekRoadLine(&unit, lineId)) {
        const char16_t* text = RoadLineName(&unit);
        // The text lies in the unit, so it is copied before the release. chars includes the
        // terminator: 20 allows 19 characters, and the returned length leaves the terminator out.
        for (; text != nullptr && n < chars - 1 && text[n] != 0; ++n)
            name[n] = text[n];
        name[n] = 0;
    }
    ReleaseCellUnit(&unit);
    return n;
}

int32_t FindNearestNamedPoint(int32_t level, int32_t x, int32_t y, int32_t radiusMetres,
                              char16_t* name, int32_t nameBytes, int32_t* px, int32_t* py) {
    if (name != nullptr && nameBytes > 0) std::memset(name, 0, size_t(nameBytes));
    if (px != nullptr) *px = -1;
    if (py != nullptr) *py = -1;
    double mx = 0, my = 0;
    if (MetresPerUnit(x, y, &mx, &my) != 0 || mx <= 0 || my <= 0) return 1;
    // Units per metre, scaled by 1024 to keep the fraction in integers: 0.03 metres per unit gives
    // 34133, and a radius of 100 metres becomes (34133 * 100) >> 10 = 3333 units. The products are
    // 64 bits wide because a radius of 70000 would already overflow 32.
    const int32_t ux = int32_t(1024 / mx), uy = int32_t(1024 / my);
    const int64_t radius = radiusMetres < 1 ? 1 : radiusMetres;
    int32_t rx = int32_t((int64_t(ux) * radius) >> 10), ry = int32_t((int64_t(uy) * radius) >> 10);
    int32_t box[4];
    BoxAround(box, x, y, rx, ry);
    Buffers b(kNameCells, false);
    if (!b.Ok(false)) return 208;
    int32_t count = kNameCells;
    if (ListCellsInRect(0, level, box[0], box[1], box[2], box[3], &count, b.cells) < 1) return 1;
    // Near cells come first so that an early hit shrinks the box and the overlap test below can
    // skip distant cells without loading them.
    SortCellsByDistanceWith(x, y, count, reinterpret_cast<uint32_t*>(b.cells),
                            [](uint32_t id, int32_t* a, int32_t* c, int32_t* d, int32_t* e) {
                                return int(CellRect(int32_t(id), a, c, d, e));
                            });
    bool found = false;
    int32_t best = 0;
    CellUnitView unit;
    for (int32_t c = 0; c < count; ++c) {
        int32_t cell[4];
        CellRect(b.cells[c], &cell[0], &cell[1], &cell[2], &cell[3]);
        if (!Overlap(cell, box)) continue;
        std::memset(&unit, 0, sizeof unit);
        if (LoadCellUnit(b.cells[c], 1, &unit) != 0) {
            ReleaseCellUnit(&unit);
            continue;
        }
        int32_t records = 0;
        CellUnitRecordCount(&unit, &records);
        for (int32_t r = 0; r < records; ++r) {
            if (SeekCellUnitRecord(r, &unit) != 0 || unit.cursor.itemKind != 4) continue;
            for (uint32_t k = 0; k < unit.cursor.itemCount; ++k) {
                const uint8_t* item = NextCellUnitRecord(&unit);
                if (item == nullptr) break;
                // The variable part (L bytes from byte 12) must lie inside the unit.
                if (!ItemInsideUnit(unit, item, 12)) continue;
                const int32_t length = GetLeI16(item + 8);
                if (length < 0 || !ItemInsideUnit(unit, item, 12u + uint32_t(length))) continue;
                int32_t p[2];
                DecodeRecordPoint(&unit, GetLe16(item + 4), GetLe16(item + 6), &p[0], &p[1]);
                if (p[0] < box[0] || p[0] > box[2] || p[1] < box[1] || p[1] > box[3]) continue;
                const int32_t d = ScaledPointDistance(x, y, p[0], p[1], ux, uy);
                // best starts at 0, so found must be tested first or no point could be accepted.
                // Of equally distant points the first one stays.
                if (found && d >= best) continue;
                found = true;
                best = d;
                if (name != nullptr && nameBytes > 0) {
                    // Cleared for each better point, so that a shorter name leaves no tail of the
                    // previous one.
                    std::memset(name, 0, size_t(nameBytes));
                    // Whole characters only, so that the copy stays terminated.
                    const int32_t n = (length < nameBytes - 1 ? length : nameBytes - 2) & ~1;
                    if (n > 0) std::memcpy(name, item + 12, size_t(n));
                }
                if (px != nullptr) *px = p[0];
                if (py != nullptr) *py = p[1];
                // The box shrinks to the distance found, per axis: a box of the found point's
                // own offsets would shut out nearer points off its axes.
                const int32_t hx = int32_t((int64_t(ux) * (d + 1)) >> 10);
                const int32_t hy = int32_t((int64_t(uy) * (d + 1)) >> 10);
                BoxAround(box, x, y, hx, hy);
            }
        }
        ReleaseCellUnit(&unit);
    }
    return found ? 0 : 1;
}

int32_t FindNearestPointName(int32_t x, int32_t y, int32_t radiusMetres, int32_t nameChars,
                             char16_t* name, int32_t* distance) {
    // This large value stays in place whenever the search fails or the radius is refused.
    if (distance != nullptr) *distance = 0x7F7F7F7F;
    if (radiusMetres < 0 || radiusMetres > 29000) return 210;
    const int32_t bytes = nameChars > 0 ? 2 * nameChars : 0;
    int32_t px = -1, py = -1;
    int32_t rc = FindNearestNamedPoint(1, x, y, radiusMetres, name, bytes, &px, &py);
    // Level 2 is tried after any non-zero result of level 1, and its code is the one returned. The
    // second call clears the name and position again before it searches.
    if (rc != 0) rc = FindNearestNamedPoint(2, x, y, radiusMetres, name, bytes, &px, &py);
    if (rc != 0) return rc;
    if (distance != nullptr) {
        // The distance reported is in map units, unlike the radius in metres. Doubles hold the
        // squares, which would overflow 32 bits from an offset of about 46341 on.
        const double dx = double(px) - x, dy = double(py) - y;
        *distance = int32_t(std::sqrt(dx * dx + dy * dy));
    }
    return 0;
}
