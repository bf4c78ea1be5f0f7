/*
 * Searches the POI layer of the map cells directly, around a point or inside a polygon, and lists
 * either the matching records or the kinds that occur there. Each entry point checks the layer,
 * lists the cells that touch the area, and lets WalkCell load each cell's unit and pass its
 * records to a lambda that filters and stores them. ReadPoi copies a record out of the unit,
 * Matches compares it with the keyword, and FillResult writes the row. The caller's count gives
 * the capacity on entry and the number written on return.
 */
#include "search/nearby_search.h"

#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"
#include "platform/pinyin.h"
#include "platform/utf16text.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "search/search_result.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t NAME_CHARS = 128; // a name's length is one byte: at most 127 characters
constexpr int32_t LETTER_BYTES = 256;

// One record of the layer, its texts copied out and terminated.
struct LayerPoi {
    uint32_t kind;
    int32_t x, y;
    uint32_t district;
    uint32_t offset; // in the unit's data
    char16_t name[NAME_CHARS];
    char letters[LETTER_BYTES];
};

struct TextArea {
    const uint8_t* at = nullptr;
    uint64_t size = 0;
};

// The text area runs from tableB to the end of the unit's data. An empty area with a null pointer
// comes back when tableB lies outside the data, and ReadPoi then rejects the record.
TextArea AreaOf(const CellUnitView& v) {
    TextArea t;
    if (v.tableB != nullptr && v.data != nullptr && v.tableB >= v.data &&
        uint64_t(v.tableB - v.data) <= v.size) {
        t.at = v.tableB;
        t.size = v.size - uint64_t(v.tableB - v.data);
    }
    return t;
}

// False when the record's texts do not lie in the text area.
bool ReadPoi(const CellUnitView& v, const TextArea& t, const uint8_t* item, LayerPoi* p) {
    if (t.at == nullptr || item < v.data || uint64_t(item - v.data) + POI_DETAIL_BYTES > v.size)
        return false;
    p->kind = GetLe32(item);
    p->x = GetLeI32(item + 4);
    p->y = GetLeI32(item + 8);
    p->district = GetLe32(item + 12);
    p->offset = uint32_t(item - v.data);
    const uint64_t texts = GetLe32(item + 16), textsLength = GetLe32(item + 20);
    const int64_t nameOffset = GetLeI16(item + 24);
    const uint32_t nameLength = item[32];
    // textsLength is compared with the room left after texts, not added to it. The name must then
    // lie within the record's own share of the text area.
    if (texts > t.size || textsLength > t.size - texts || nameOffset < 0 ||
        uint64_t(nameOffset) + nameLength > textsLength)
        return false;
    const uint8_t* name = t.at + texts + uint64_t(nameOffset);
    int32_t n = 0;
    // Stops before a character whose second byte would lie past nameLength: a length of 7 gives
    // three characters and ignores the odd byte. The longest length, 255, gives 127, which just
    // leaves room for the terminator.
    for (; n + 1 < NAME_CHARS && 2 * uint32_t(n) + 1 < nameLength; ++n) {
        const char16_t c = char16_t(GetLe16(name + 2 * n));
        if (c == 0) break;
        p->name[n] = c;
    }
    p->name[n] = 0;
    // The letter key follows the name, terminated inside the text area.
    const uint64_t letters = texts + uint64_t(nameOffset) + nameLength;
    uint64_t k = 0;
    for (; k + 1 < LETTER_BYTES && letters + k < t.size && t.at[letters + k] != 0; ++k)
        p->letters[k] = char(t.at[letters + k]);
    // The text area ended before a terminating zero was seen, so the record is refused. A key that
    // fills the buffer is instead cut at 255 characters and accepted.
    if (k + 1 < LETTER_BYTES && letters + k >= t.size) return false;
    p->letters[k] = 0;
    return true;
}

// The keyword as the match reads it: mode 2 a simplified copy.
struct Keyword {
    // Borrowed from the caller, so it must stay valid for the whole search.
    const void* text = nullptr;
    int32_t mode = 0;
    char16_t simplified[64] = {};
};
void PrepareKeyword(Keyword* k, const void* keyword, int32_t mode) {
    k->text = keyword;
    k->mode = mode;
    if (keyword == nullptr || mode != 2) return;
    CopyWideText(static_cast<const char16_t*>(keyword), k->simplified, sizeof k->simplified);
    WideToSimplified(k->simplified);
}

// asStored: the area search compares the simplified keyword with the name as stored too.
bool Matches(const Keyword& k, LayerPoi* p, bool asStored) {
    if (k.text == nullptr) return true;
    int32_t score = 0, direct = 0;
    // Modes other than 2 compare the keyword with the record's letter key, not with its name.
    if (k.mode != 2)
        return MatchRecordText(k.mode, p->letters, k.text, nullptr, 0, &score, &direct) != 0;
    if (IsTraditionalCode(p->district) == 0)
        return MatchRecordText(2, p->name, asStored ? k.simplified : k.text, nullptr, 0, &score,
                               &direct) != 0;
    if (asStored && MatchRecordText(2, p->name, k.simplified, nullptr, 0, &score, &direct) != 0)
        return true;
    // Converts the record's name in place. FillResult later copies from the same LayerPoi, so a
    // row found through this comparison carries the simplified name, while a match on the stored
    // form above keeps the name as stored.
    WideToSimplified(p->name);
    return MatchRecordText(2, p->name, k.simplified, nullptr, 0, &score, &direct) != 0;
}

bool KindWanted(uint32_t code, int32_t kindCount, const uint32_t* kinds) {
    // An empty or null list means no filter, so every kind passes.
    if (kindCount <= 0 || kinds == nullptr) return true;
    for (int32_t i = 0; i < kindCount; ++i)
        if (kinds[i] == code) return true;
    return false;
}

// The cell list from the pool, freed when it goes out of scope.
struct CellList {
    // Comes from the map pool and may be null, which each entry point tests before listing cells.
    // The destructor frees it on every return path; a copy of this struct would free the same
    // block twice.
    int32_t* ids = static_cast<int32_t*>(MapAlloc(sizeof(int32_t) * (NEARBY_MAX_CELLS + 1)));
    int32_t count = 0;
    ~CellList() {
        if (ids != nullptr) MapFree(ids);
    }
};

// Lists with one spare slot: a full list means more than the limit.
bool ListRect(CellList* l, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // count carries the capacity in and the number found out. Asking for one more than the limit
    // tells a list of exactly NEARBY_MAX_CELLS, which is accepted, from a longer one, which is
    // refused. An empty list is refused too.
    l->count = NEARBY_MAX_CELLS + 1;
    if (ListCellsInRect(2, 1, x0, y0, x1, y1, &l->count, l->ids) < 0) return false;
    return l->count >= 1 && l->count <= NEARBY_MAX_CELLS;
}
bool ListPolygon(CellList* l, int32_t n, const GeoPoint* points) {
    l->count = NEARBY_MAX_CELLS + 1;
    if (ListCellsInPolygon(2, 1, n, points, &l->count, l->ids) < 0) return false;
    return l->count >= 1 && l->count <= NEARBY_MAX_CELLS;
}

// More than a test: it also sets searchRecordSize in the map instance, so it has to come before
// any cell is walked.
bool PoiLayerOpen() {
    MapInstance* instance = GetMapInstance();
    if (instance == nullptr || LayerFileForRole(instance, 2) == nullptr) return false;
    instance->searchRecordSize = PoiRecordSize;
    return true;
}

// Fits CellRect to the callback signature of the cell sort, which passes ids as unsigned values.
int CellRectOf(uint32_t id, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
    return int(CellRect(int32_t(id), x0, y0, x1, y1));
}

// Calls visit(view, cursor code, record) for each POI record of the cell's unit whose
// sub-table passes wantTable(code); visit returns false to stop. False when it was stopped.
template <typename Want, typename Visit>
bool WalkCell(int32_t cell, Want wantTable, Visit visit) {
    CellUnitView v;
    std::memset(&v, 0, sizeof v);
    // A cell that cannot be loaded counts as empty, and the search goes on with the next one.
    // Nothing is released on this path.
    if (LoadCellUnit(cell, POI_LAYER, &v) != 0) return true;
    int32_t tables = 0;
    CellUnitRecordCount(&v, &tables);
    bool going = true;
    for (int32_t s = 0; s < tables && going; ++s) {
        if (SeekCellUnitRecord(s, &v) != 0 || v.cursor.itemKind != POI_ITEM_KIND) continue;
        const uint32_t code = uint32_t(v.cursor.id);
        // Called once per POI sub-table, before its records. The kind listings rely on this to
        // reset their per-table state.
        if (!wantTable(code)) continue;
        for (uint32_t r = 0; r < v.cursor.itemCount && going; ++r) {
            const uint8_t* item = NextCellUnitRecord(&v);
            // Ends this sub-table only; going is still true, so the next one is tried.
            if (item == nullptr) break;
            going = visit(v, code, item);
        }
    }
    // A stopped walk reaches this line as well. The view is given back here, so a visitor has to
    // copy what it wants to keep.
    ReleaseCellUnit(&v);
    return going;
}

void FillResult(SearchResultRecord* r, int32_t cell, const LayerPoi& p, int32_t distance,
                bool withDistance) {
    // Read before the row is cleared: without a distance of its own, the row keeps the one the
    // caller had stored in it.
    const int32_t keep = withDistance ? distance : ReadResultFields(*r).distance;
    std::memset(r, 0, sizeof *r);
    // The cell id and the record's offset, moved up four bits, go into the row beside the POI's
    // own fields. An offset of 0x40 is stored as 0x400.
    WriteResultFields(r, PoiResultFields{p.kind, p.x, p.y, p.district, keep, uint32_t(cell),
                                         (p.offset << 4) | 0u, 0});
    for (int32_t i = 0; i < 31 && p.name[i] != 0; ++i)
        r->name[i] = p.name[i];
}

struct Box {
    int32_t x0, y0, x1, y1;
    int32_t sx, sy;
};
bool AroundBox(int32_t x, int32_t y, int32_t radius, Box* b) {
    double mx = 0, my = 0;
    if (MetresPerUnit(x, y, &mx, &my) != 0 || mx <= 0 || my <= 0) return false;
    // Turns metres into map units separately for each axis. With 0.5 metres per unit, a radius of
    // 1000 gives 2000 units, and the scale below becomes 1024 / 0.5 = 2048, map units per metre
    // times 1024.
    const int32_t dx = int32_t(radius / mx), dy = int32_t(radius / my);
    b->x0 = x - dx;
    b->x1 = x + dx;
    b->y0 = y - dy;
    b->y1 = y + dy;
    b->sx = int32_t(1024 / mx);
    b->sy = int32_t(1024 / my);
    return true;
}

// Inserts code into the ascending list; false when it is full.
bool InsertKind(uint32_t code, int32_t capacity, int32_t* count, uint32_t* kinds) {
    const uint32_t* end = kinds + *count;
    const uint32_t* at = std::lower_bound(static_cast<const uint32_t*>(kinds), end, code);
    // A kind already present succeeds even when the list is full.
    if (at != end && *at == code) return true;
    if (*count >= capacity) return false;
    const int32_t i = int32_t(at - kinds);
    // Opens the gap at i: inserting 7 into 5, 9 gives i = 1 and moves the 9 up by one.
    std::memmove(kinds + i + 1, kinds + i, sizeof(uint32_t) * size_t(*count - i));
    kinds[i] = code;
    ++*count;
    return true;
}
// A binary search, so it depends on InsertKind keeping the list ascending.
bool Listed(uint32_t code, int32_t count, const uint32_t* kinds) {
    return std::binary_search(kinds, kinds + count, code);
}

} // namespace

// With byDistance set, the nearest rows that fit are kept in ascending distance and the farther
// ones are dropped silently. Without it, rows come in cell order, and one match more than fits
// ends the search with SEARCH_NO_MEMORY, the rows already written staying valid. A result of 1
// means that no usable box or cell list could be made.
int32_t NearbyPoiSearch(int32_t x, int32_t y, int32_t radius, int32_t kindCount,
                        const uint32_t* kinds, const void* keyword, int32_t keywordMode,
                        int32_t byDistance, int32_t* count, SearchResultRecord* results) {
    if (count == nullptr) return SEARCH_BAD_ARGUMENT;
    const int32_t capacity = results != nullptr ? *count : 0;
    *count = 0;
    if (!PoiLayerOpen()) return SEARCH_NO_DATA;
    if (radius > NEARBY_MAX_RADIUS) return SEARCH_BAD_ARGUMENT;
    CellList cells;
    if (cells.ids == nullptr) return SEARCH_NO_MEMORY;
    Box b{};
    if (!AroundBox(x, y, radius, &b) || !ListRect(&cells, b.x0, b.y0, b.x1, b.y1)) return 1;
    // Near cells first: in distance mode the list then fills early with close hits, and the
    // shrinking r can rule out far cells before they are loaded.
    SortCellsByDistanceWith(x, y, cells.count, reinterpret_cast<uint32_t*>(cells.ids), CellRectOf);
    Keyword k;
    PrepareKeyword(&k, keyword, keywordMode);
    int32_t r = radius;
    int32_t n = 0;
    bool full = false;
    LayerPoi p;
    for (int32_t c = 0; c < cells.count && !full; ++c) {
        const int32_t cell = cells.ids[c];
        if (byDistance != 0) {
            int32_t cx0, cy0, cx1, cy1;
            CellRect(cell, &cx0, &cy0, &cx1, &cy1);
            // Uses the current r, not the radius asked for, so the test gets stricter as the list
            // fills.
            if (PointNearRect(x, y, r, cx0, cy0, cx1, cy1, b.sx, b.sy) == 0) continue;
        }
        WalkCell(
            cell, [&](uint32_t code) { return KindWanted(code, kindCount, kinds); },
            [&](const CellUnitView& v, uint32_t, const uint8_t* item) {
                std::memset(&p, 0, sizeof p);
                // The keyword comes last, as it is the costliest test and can change the name in
                // p.
                if (!ReadPoi(v, AreaOf(v), item, &p) ||
                    PointInRect(p.x, p.y, b.x0, b.y0, b.x1, b.y1) == 0 || !Matches(k, &p, false))
                    return true;
                if (byDistance == 0) {
                    // Raised by the first match that finds no room. Exactly capacity matches still
                    // return SEARCH_OK.
                    if (n >= capacity) {
                        full = true;
                        return false;
                    }
                    FillResult(&results[n++], cell, p, 0, false);
                    return true;
                }
                const int32_t d = ScaledPointDistance(x, y, p.x, p.y, b.sx, b.sy);
                if (d > r || capacity <= 0) return true;
                // Behind the equal distances already listed.
                int32_t lo = 0, hi = n;
                // Finds the first row with a greater distance: for 10, 20, 20, 30 and d = 20, mid
                // 2 moves lo to 3, then mid 3 moves hi to 3, and the row goes in at index 3.
                while (lo < hi) {
                    const int32_t mid = (lo + hi) / 2;
                    if (ReadResultFields(results[mid]).distance <= d)
                        lo = mid + 1;
                    else
                        hi = mid;
                }
                // Happens with a full list when d equals the last row's distance: the row that was
                // there first stays.
                if (lo >= capacity) return true;
                // With capacity 5 and lo = 3, four rows move row 3 to row 4 and the list grows.
                // Five rows make the same move, but the old row 4 is overwritten and the count
                // stays.
                const int32_t last = n < capacity ? n : capacity - 1;
                std::memmove(results + lo + 1, results + lo,
                             sizeof(SearchResultRecord) * size_t(last - lo));
                FillResult(&results[lo], cell, p, d, true);
                if (n < capacity) ++n;
                // Once the list is full, a farther record cannot enter it, so the last row's
                // distance becomes the new limit.
                if (n == capacity) r = ReadResultFields(results[capacity - 1]).distance;
                return true;
            });
    }
    *count = n;
    return full ? SEARCH_NO_MEMORY : SEARCH_OK;
}

int32_t ListPoiKindsAround(int32_t x, int32_t y, int32_t radius, int32_t* count, uint32_t* kinds) {
    if (count == nullptr) return SEARCH_BAD_ARGUMENT;
    const int32_t capacity = kinds != nullptr ? *count : 0;
    *count = 0;
    if (!PoiLayerOpen()) return SEARCH_NO_DATA;
    if (radius > NEARBY_MAX_RADIUS) return SEARCH_BAD_ARGUMENT;
    CellList cells;
    if (cells.ids == nullptr) return SEARCH_NO_MEMORY;
    Box b{};
    if (!AroundBox(x, y, radius, &b) || !ListRect(&cells, b.x0, b.y0, b.x1, b.y1)) return 1;
    SortCellsByDistanceWith(x, y, cells.count, reinterpret_cast<uint32_t*>(cells.ids), CellRectOf);
    bool full = false;
    for (int32_t c = 0; c < cells.count && !full; ++c) {
        bool found = false;
        WalkCell(
            cells.ids[c],
            [&](uint32_t code) {
                // A new sub-table starts here, so the marker is reset before its records are
                // visited. Kinds found in an earlier cell are skipped as a whole, which also saves
                // reading their records.
                found = false;
                return !Listed(code, *count, kinds);
            },
            [&](const CellUnitView&, uint32_t code, const uint8_t* item) {
                // One record in range proves the kind; the rest of the sub-table is passed over
                // without tests.
                if (found) return true;
                const int32_t px = GetLeI32(item + 4), py = GetLeI32(item + 8);
                // The box is a cheap first test; the distance then cuts off its corners.
                if (PointInRect(px, py, b.x0, b.y0, b.x1, b.y1) == 0 ||
                    ScaledPointDistance(x, y, px, py, b.sx, b.sy) > radius)
                    return true;
                found = true;
                // *count is the live length of the list, which Listed reads again for the next
                // sub-table. With a null kinds the capacity is 0, so the first kind found already
                // reports a full list.
                if (!InsertKind(code, capacity, count, kinds)) {
                    full = true;
                    return false;
                }
                return true;
            });
    }
    return full ? SEARCH_NO_MEMORY : SEARCH_OK;
}

namespace {

struct Polygon {
    int32_t n;
    const GeoPoint* points;
    int32_t x0, y0, x1, y1;
};
// Needs at least three points. They are borrowed, not copied, and the bounding box grows from the
// first of them.
bool PreparePolygon(int32_t n, const GeoPoint* points, Polygon* g) {
    if (points == nullptr || n < 3) return false;
    g->n = n;
    g->points = points;
    g->x0 = g->x1 = points[0].x;
    g->y0 = g->y1 = points[0].y;
    for (int32_t i = 1; i < n; ++i) {
        g->x0 = std::min(g->x0, points[i].x);
        g->x1 = std::max(g->x1, points[i].x);
        g->y0 = std::min(g->y0, points[i].y);
        g->y1 = std::max(g->y1, points[i].y);
    }
    return true;
}
// The box turns most distant points away before the costlier polygon test.
bool Inside(const Polygon& g, int32_t x, int32_t y) {
    return PointInRect(x, y, g.x0, g.y0, g.x1, g.y1) != 0 &&
           PointInPolygon(x, y, g.n, g.points) != 0;
}

} // namespace

// Rows follow the order of the cell list and of the records in each unit. No distance is computed,
// so each row keeps the distance value it held on entry. When the rows run out, the search stops
// with SEARCH_NO_MEMORY and *count holds the number written.
int32_t AreaPoiSearch(int32_t pointCount, const GeoPoint* points, int32_t kindCount,
                      const uint32_t* kinds, const void* keyword, int32_t keywordMode,
                      int32_t* count, SearchResultRecord* results) {
    if (count == nullptr) return SEARCH_BAD_ARGUMENT;
    const int32_t capacity = results != nullptr ? *count : 0;
    *count = 0;
    if (!PoiLayerOpen()) return SEARCH_NO_DATA;
    CellList cells;
    if (cells.ids == nullptr) return SEARCH_NO_MEMORY;
    Polygon g{};
    // Too few points, no cells and too many cells all give the same result 1, with *count still 0.
    if (!PreparePolygon(pointCount, points, &g) || !ListPolygon(&cells, pointCount, points))
        return 1;
    Keyword k;
    PrepareKeyword(&k, keyword, keywordMode);
    bool full = false;
    int32_t n = 0;
    LayerPoi p;
    for (int32_t c = 0; c < cells.count && !full; ++c) {
        const int32_t cell = cells.ids[c];
        WalkCell(
            cell, [&](uint32_t code) { return KindWanted(code, kindCount, kinds); },
            [&](const CellUnitView& v, uint32_t, const uint8_t* item) {
                std::memset(&p, 0, sizeof p);
                // The position is tested before the keyword, so text is compared only for records
                // inside the polygon.
                if (!ReadPoi(v, AreaOf(v), item, &p) || !Inside(g, p.x, p.y) ||
                    !Matches(k, &p, true))
                    return true;
                if (n >= capacity) {
                    full = true;
                    return false;
                }
                FillResult(&results[n++], cell, p, 0, false);
                return true;
            });
    }
    *count = n;
    return full ? SEARCH_NO_MEMORY : SEARCH_OK;
}

int32_t ListPoiKindsInArea(int32_t pointCount, const GeoPoint* points, int32_t* count,
                           uint32_t* kinds) {
    if (count == nullptr) return SEARCH_BAD_ARGUMENT;
    const int32_t capacity = kinds != nullptr ? *count : 0;
    *count = 0;
    if (!PoiLayerOpen()) return SEARCH_NO_DATA;
    CellList cells;
    if (cells.ids == nullptr) return SEARCH_NO_MEMORY;
    Polygon g{};
    if (!PreparePolygon(pointCount, points, &g) || !ListPolygon(&cells, pointCount, points))
        return 1;
    bool full = false;
    for (int32_t c = 0; c < cells.count && !full; ++c) {
        bool found = false;
        WalkCell(
            cells.ids[c],
            [&](uint32_t code) {
                // Same scheme as in ListPoiKindsAround: the reset happens here, once per
                // sub-table, and a kind already listed is not walked again.
                found = false;
                return !Listed(code, *count, kinds);
            },
            [&](const CellUnitView&, uint32_t code, const uint8_t* item) {
                // The position is read straight from the record at offsets 4 and 8; no texts are
                // copied, as only the sub-table's code is stored.
                if (found || !Inside(g, GetLeI32(item + 4), GetLeI32(item + 8))) return true;
                found = true;
                if (!InsertKind(code, capacity, count, kinds)) {
                    full = true;
                    return false;
                }
                return true;
            });
    }
    // On SEARCH_NO_MEMORY the list is still ascending and free of duplicates, but holds just the
    // kinds met before it filled up.
    return full ? SEARCH_NO_MEMORY : SEARCH_OK;
}
