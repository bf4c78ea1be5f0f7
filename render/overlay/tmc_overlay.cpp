/*
 * Opens the traffic data file, keeps its header and tables in the map view's overlay record and
 * hands out its cell units and location entries. TmcOverlayInit prepares the record; TmcOpenFile
 * then reads the header, the road groups and the index and allocates an empty cell index for the
 * link records. TrafficUnitSize and TrafficUnitFill find a cell in the index by binary search, and
 * the fill reads its shapes and points from the file, which therefore stays open until
 * TmcOverlayExit or the next open.
 */
#include "render/overlay/tmc_overlay.h"

#include "core/navcontext.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "render/view/map_view.h"

#include <climits>
#include <cstring>
#include <initializer_list>

namespace {

// Clearing the pointer makes a second close harmless and turns EntryOf's lookups away, although
// the header and index stay in memory.
void CloseFile(TmcOverlay* o) {
    if (o->file != nullptr) FileClose(o->file);
    o->file = nullptr;
}

// A table of the file ends where the next table the header names begins, or at the file's end.
uint64_t TableEnd(const TmcOverlay* o, uint32_t start) {
    uint64_t end = o->fileSize;
    for (TrafficHeaderField f :
         {TRAFFIC_HDR_GROUP_OFFSET, TRAFFIC_HDR_LOCATION_OFFSET, TRAFFIC_HDR_INDEX_OFFSET,
          TRAFFIC_HDR_SHAPE_OFFSET, TRAFFIC_HDR_POINT_OFFSET}) {
        // Offsets at or below start do not bound the table. With shapes at 1000, points at 5000
        // and a file of 9000 bytes, the shapes end at 5000 and the points at 9000.
        const uint32_t at = TrafficHeaderWord(o, f);
        if (at > start && at < end) end = at;
    }
    return end;
}

// The unit's size, or 0 when the cell has none or its entry's records or points leave their
// tables: a damaged index must not make the fill read another table or past the end.
uint32_t UnitSizeOf(const TmcOverlay* o, const TrafficIndexEntry* e) {
    if (e == nullptr || e->pointCount == 0 || e->shapeCount == 0) return 0;
    const uint32_t shapes = TrafficHeaderWord(o, TRAFFIC_HDR_SHAPE_OFFSET);
    const uint32_t points = TrafficHeaderWord(o, TRAFFIC_HDR_POINT_OFFSET);
    // Summed in 64 bits: firstShape and firstPoint are 32-bit values from the file, and a wrapped
    // product could seem to lie inside the table.
    const uint64_t shapeEnd =
        shapes + uint64_t(TRAFFIC_SHAPE_BYTES) * (uint64_t(e->firstShape) + e->shapeCount);
    const uint64_t pointEnd =
        points + uint64_t(TRAFFIC_POINT_BYTES) * (uint64_t(e->firstPoint) + e->pointCount);
    if (shapeEnd > TableEnd(o, shapes) || pointEnd > TableEnd(o, points)) return 0;
    // The two extra points stand for the unit's 16-byte head: 5 points and 2 shapes give 7 * 8 + 2
    // * 36 = 128 bytes. TrafficUnitFill lays out the same total.
    return (uint32_t(e->pointCount) + 2) * TRAFFIC_POINT_BYTES +
           TRAFFIC_SHAPE_BYTES * uint32_t(e->shapeCount);
}

const TrafficIndexEntry* EntryOf(const TmcOverlay* o, uint32_t cellId) {
    if (o == nullptr || o->file == nullptr || o->index == nullptr) return nullptr;
    return FindTrafficIndexEntry(o->index, int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_INDEX_COUNT)),
                                 cellId);
}

// Closes the file but leaves a road-group block in place; roadGroupsApart still marks it, so the
// next TmcOverlayExit or TmcOpenFile frees it.
int32_t Fail(TmcOverlay* o, int32_t code) {
    CloseFile(o);
    return code;
}

} // namespace

TmcOverlay* TmcOverlayOf(NavContext* nav) {
    if (nav == nullptr || nav->mapDraw == nullptr) return nullptr;
    return nav->mapDraw->trafficOverlay;
}

uint32_t TrafficHeaderWord(const TmcOverlay* o, TrafficHeaderField field) {
    return GetLe32(o->header + field);
}

int32_t TmcOverlayInit(NavContext* nav) {
    TmcOverlay* o = TmcOverlayOf(nav);
    if (o == nullptr) return TMC_NO_OVERLAY;
    // Wipes the pointers without freeing anything, so it belongs before the first TmcOpenFile.
    std::memset(o, 0, sizeof *o);
    // Highest threshold first, the order TrafficStyleForValue needs: values above 40 take 10011,
    // 21 to 40 take 10012 and the rest 10013.
    o->levels[0] = {40, 10011};
    o->levels[1] = {20, 10012};
    o->levels[2] = {0, 10013};
    o->levelCount = 3;
    return TMC_OK;
}

void TmcOverlayExit(NavContext* nav) {
    TmcOverlay* o = TmcOverlayOf(nav);
    if (o == nullptr) return;
    if (o->cellIndex != nullptr) MapFree(o->cellIndex);
    o->cellIndex = nullptr;
    // The link records are left alone, but with a count of 0 TmcDrawTraffic finds nothing to draw
    // until TmcSetTrafficRecords runs again.
    o->cellIndexCount = 0;
    o->cellIndexCapacity = 0;
    // A table inside the inline buffer is no block of its own and must not go to MapFree.
    if (o->roadGroupsApart != 0 && o->roadGroups != nullptr) MapFree(o->roadGroups);
    o->roadGroupsApart = 0;
    o->roadGroups = nullptr;
    o->index = nullptr;
    CloseFile(o);
}

int32_t TmcOpenFile(NavContext* nav, const char* path) {
    TmcOverlay* o = TmcOverlayOf(nav);
    if (o == nullptr) return TMC_NO_OVERLAY;
    // The previous file and its blocks go first, so a failed open, also one with a null path,
    // leaves no file open.
    TmcOverlayExit(nav);
    o->file = path != nullptr ? FileOpen(path, "rb") : nullptr;
    if (o->file == nullptr) return TMC_OPEN_FAILED;
    if (FileSeek(o->file, 0, SEEK_END) != 0) return Fail(o, TMC_OPEN_FAILED);
    const int32_t end = FileTell(o->file);
    o->fileSize = end > 0 ? uint32_t(end) : 0;
    if (FileSeek(o->file, 0, SEEK_SET) != 0 ||
        ThrottledRead(o->header, TRAFFIC_HEADER_BYTES, 1, o->file) != 1 ||
        TrafficHeaderWord(o, TRAFFIC_HDR_MAGIC) != TRAFFIC_FILE_MAGIC)
        return Fail(o, TMC_BAD_HEADER);
    const int32_t locations = int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_LOCATION_COUNT));
    const int32_t entries = int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_INDEX_COUNT));
    if (locations <= 0 || entries <= 0) return Fail(o, TMC_OPEN_FAILED);
    // The cell index is sized from the area: an inverted one would size it from a negative
    // count.
    const int32_t x0 = int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_X0));
    const int32_t y0 = int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_Y0));
    const int32_t x1 = int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_X1));
    const int32_t y1 = int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_Y1));
    if (x1 < x0 || y1 < y0) return Fail(o, TMC_OPEN_FAILED);
    const uint64_t indexBytes = uint64_t(TRAFFIC_INDEX_ENTRY_BYTES) * uint32_t(entries);
    // The index has to fit the inline buffer: 98304 / 16 allows 6144 entries.
    if (indexBytes > TRAFFIC_INLINE_BYTES) return Fail(o, TMC_TOO_LARGE);
    const uint64_t groupBytes =
        uint64_t(TRAFFIC_GROUP_BYTES) * TrafficHeaderWord(o, TRAFFIC_HDR_GROUP_COUNT);
    // The groups take what the index leaves: 6000 entries use 96000 bytes and leave room for 192
    // groups; a 193rd moves the table to the map pool.
    if (indexBytes + groupBytes <= TRAFFIC_INLINE_BYTES) {
        o->roadGroups = o->inlineBuffer + indexBytes;
    } else {
        o->roadGroups = groupBytes <= UINT32_MAX
                            ? static_cast<uint8_t*>(MapAlloc(uint32_t(groupBytes)))
                            : nullptr;
        if (o->roadGroups == nullptr) return Fail(o, TMC_TOO_LARGE);
        // Set right after the allocation, so that the block is still freed later when a read below
        // fails.
        o->roadGroupsApart = 1;
    }
    const uint32_t groups = TrafficHeaderWord(o, TRAFFIC_HDR_GROUP_COUNT);
    FileSeek(o->file, int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_GROUP_OFFSET)), SEEK_SET);
    if (groups > 0 && ThrottledRead(o->roadGroups, TRAFFIC_GROUP_BYTES, groups, o->file) != groups)
        return Fail(o, TMC_OPEN_FAILED);
    // The index goes to the front of the inline buffer and ends at indexBytes, where the road
    // groups just read may begin.
    if (FileSeek(o->file, int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_INDEX_OFFSET)), SEEK_SET) != 0 ||
        ThrottledRead(o->inlineBuffer, TRAFFIC_INDEX_ENTRY_BYTES, uint32_t(entries), o->file) !=
            uint32_t(entries))
        return Fail(o, TMC_OPEN_FAILED);
    // The entries are decoded in place, field by field.
    auto* index = reinterpret_cast<TrafficIndexEntry*>(o->inlineBuffer);
    for (int32_t i = 0; i < entries; ++i) {
        const uint8_t* raw = o->inlineBuffer + TRAFFIC_INDEX_ENTRY_BYTES * uint32_t(i);
        const TrafficIndexEntry e{GetLe32(raw), GetLe32(raw + 4), GetLe32(raw + 8),
                                  GetLe16(raw + 12), GetLe16(raw + 14)};
        // raw and index[i] are the same 16 bytes, so the entry must be complete in e before they
        // are overwritten.
        index[i] = e;
    }
    o->index = index;
    const int32_t capacity = CellCountInRect(1, x0, y0, x1, y1);
    // The open succeeds without a cell index too: units can still be read, and
    // TmcSetTrafficRecords then answers TMC_NO_CELL_INDEX. An area so large that CellCountInRect
    // gives INT32_MAX ends up here without one.
    o->cellIndex = capacity > 0 && uint64_t(capacity) * sizeof(TrafficCellIndexEntry) <= UINT32_MAX
                       ? static_cast<TrafficCellIndexEntry*>(
                             MapAlloc(uint32_t(capacity) * uint32_t(sizeof(TrafficCellIndexEntry))))
                       : nullptr;
    o->cellIndexCapacity = o->cellIndex != nullptr ? capacity : 0;
    return TMC_OK;
}

uint32_t TrafficUnitSize(NavContext* nav, uint32_t cellId) {
    const TmcOverlay* o = TmcOverlayOf(nav);
    return UnitSizeOf(o, EntryOf(o, cellId));
}

int32_t TrafficUnitFill(NavContext* nav, uint32_t cellId, uint8_t* buffer, uint32_t size,
                        uint32_t* written) {
    // Stays 0 until the unit is complete, as a failed read can leave the buffer partly written.
    if (written != nullptr) *written = 0;
    TmcOverlay* o = TmcOverlayOf(nav);
    if (buffer == nullptr) return TMC_NO_OVERLAY;
    const TrafficIndexEntry* e = EntryOf(o, cellId);
    const uint32_t unitSize = UnitSizeOf(o, e);
    if (unitSize == 0) return TMC_NO_OVERLAY;
    if (unitSize > size) return TMC_TOO_LARGE;
    const int32_t level = CellLevel(int32_t(cellId));
    if (level < 1 || level > 4) return TMC_NO_OVERLAY;
    const uint32_t S = e->shapeCount, P = e->pointCount;
    // The head keeps offsets in the unit: the pool may move it.
    PutLe32(buffer, TRAFFIC_UNIT_HEAD_BYTES);
    // With 2 shapes the points start at 16 + 72 = 88.
    PutLe32(buffer + 4, TRAFFIC_UNIT_HEAD_BYTES + TRAFFIC_SHAPE_BYTES * S);
    PutLe32(buffer + 8, S);
    PutLe32(buffer + 12, P);
    uint8_t* shapes = buffer + TRAFFIC_UNIT_HEAD_BYTES;
    uint8_t* points = shapes + TRAFFIC_SHAPE_BYTES * S;
    const uint64_t shapeAt = uint64_t(TrafficHeaderWord(o, TRAFFIC_HDR_SHAPE_OFFSET)) +
                             uint64_t(TRAFFIC_SHAPE_BYTES) * e->firstShape;
    const uint64_t pointAt = uint64_t(TrafficHeaderWord(o, TRAFFIC_HDR_POINT_OFFSET)) +
                             uint64_t(TRAFFIC_POINT_BYTES) * e->firstPoint;
    // FileSeek is given a signed 32-bit offset, so larger positions are refused before the casts.
    if (shapeAt > INT32_MAX || pointAt > INT32_MAX) return TMC_BAD_HEADER;
    if (FileSeek(o->file, int32_t(shapeAt), SEEK_SET) != 0 ||
        ThrottledRead(shapes, TRAFFIC_SHAPE_BYTES, S, o->file) != S ||
        FileSeek(o->file, int32_t(pointAt), SEEK_SET) != 0 ||
        ThrottledRead(points, TRAFFIC_POINT_BYTES, P, o->file) != P)
        return TMC_BAD_HEADER;
    for (uint32_t i = 0; i < S; ++i) {
        uint8_t* first = shapes + TRAFFIC_SHAPE_BYTES * i + 24;
        // Turns an index into the file's point table into one into this unit's points: 1012 with
        // firstPoint 1000 becomes 12. A value below firstPoint wraps to a huge one, which the
        // range check in DrawRun passes over.
        PutLe32(first, GetLe32(first) - e->firstPoint);
    }
    if (written != nullptr) *written = unitSize;
    return TMC_OK;
}

const TrafficIndexEntry* FindTrafficIndexEntry(const TrafficIndexEntry* index, int32_t count,
                                               uint32_t cellId) {
    if (index == nullptr || count < 1) return nullptr;
    int32_t low = 0, high = count - 1;
    while (low <= high) {
        const int32_t mid = low + (high - low) / 2;
        // Ids compare as signed values, so the file must hold its entries in ascending signed
        // order; nothing sorts them after reading.
        const int32_t id = int32_t(index[mid].cellId);
        if (id == int32_t(cellId)) return &index[mid];
        if (id > int32_t(cellId))
            high = mid - 1;
        else
            low = mid + 1;
    }
    return nullptr;
}

int32_t CellCountInRect(int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    if (level < 1 || level > CellLevelCount() || x1 < x0 || y1 < y0) return 0;
    int32_t w = 0, h = 0;
    CellSizeAtLevel(level, &w, &h);
    if (w < 1 || h < 1) return 0;
    // The 2 covers the division's remainder and a rectangle that starts inside a cell: with cells
    // 100 wide, x from 90 to 340 gives 2 + 2 = 4, the number of cells it touches.
    const int64_t columns = (int64_t(x1) - x0) / w + 2;
    const int64_t rows = (int64_t(y1) - y0) / h + 2;
    const int64_t n = columns * rows;
    return n > INT32_MAX ? INT32_MAX : int32_t(n);
}

int32_t TmcReadLocationEntries(NavContext* nav, const uint8_t* const* groups, int32_t n,
                               uint8_t* out, int32_t capacity) {
    TmcOverlay* o = TmcOverlayOf(nav);
    if (o == nullptr || groups == nullptr || n < 1 || o->file == nullptr || out == nullptr)
        return 0;
    const int32_t locations = int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_LOCATION_COUNT));
    if (locations <= 0) return 0;
    const uint32_t table = TrafficHeaderWord(o, TRAFFIC_HDR_LOCATION_OFFSET);
    int32_t total = 0;
    for (int32_t g = 0; g < n; ++g) {
        // A null group gives 0 even when earlier groups were read, so the content of out counts
        // just as far as the returned number.
        if (groups[g] == nullptr) return 0;
        const int32_t count = GetLeI16(groups[g]);
        const uint32_t first = GetLe32(groups[g] + 4);
        // Stops before the first group that does not fit and keeps the earlier ones: counts 3, 4
        // and 2 with capacity 8 return 7.
        if (count < 0 || total + count > capacity) break;
        // Only entries inside the location table: a group naming others reads none of its own.
        if (uint64_t(first) + uint64_t(count) > uint64_t(locations)) return 0;
        const uint64_t at = uint64_t(table) + uint64_t(TRAFFIC_LOCATION_BYTES) * first;
        if (count == 0) continue;
        if (at > INT32_MAX || FileSeek(o->file, int32_t(at), SEEK_SET) != 0 ||
            ThrottledRead(out + TRAFFIC_LOCATION_BYTES * uint32_t(total), TRAFFIC_LOCATION_BYTES,
                          uint32_t(count), o->file) != uint32_t(count))
            return 0;
        total += count;
    }
    return total;
}

int32_t TmcCheckOverlay(NavContext* nav, const void*, int32_t n) {
    return TmcOverlayOf(nav) == nullptr || n < 1 ? TMC_NO_OVERLAY : TMC_OK;
}

uint32_t TmcOverlaySize() {
    return uint32_t(sizeof(TmcOverlay));
}
