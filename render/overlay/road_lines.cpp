/*
 * Reads road lines and names out of a loaded cell unit, working from the item the caller has put
 * under the unit's cursor. CurrentRoadLine checks that item, PoolText resolves its text offsets,
 * and RoadLinePackedPoints locates the points that DecodeRecordPoint turns into coordinates. The
 * cursor is read but not moved, so it has to be positioned first. Texts and packed points come
 * back as pointers into the unit's own data, so they must be used or copied before the unit is
 * released.
 */
#include "render/overlay/road_lines.h"

#include "mapdb/byteorder.h"
#include "mapdb/map_blocks.h"
#include "mapdb/unit_cache.h"
#include "render/frame/frame_walk.h"

#include <cstring>

namespace {

// The current item when it is a whole road line inside the unit.
const uint8_t* CurrentRoadLine(const CellUnitView* view) {
    if (view == nullptr || view->data == nullptr) return nullptr;
    if (view->cursor.itemKind != ROAD_LINE_KIND) return nullptr;
    const uint8_t* item = view->cursor.item;
    // All 24 bytes are checked here once, so the callers can read fields up to offset 22 without
    // further tests.
    if (item == nullptr || !ItemInsideUnit(*view, item, ROAD_LINE_ITEM_BYTES)) return nullptr;
    return item;
}

// A UTF-16 text at `offset` of the text pool, terminated before the unit's end; else null. The
// writer places texts on whole characters: one at an odd byte is damage, and would be read
// misaligned.
const char16_t* PoolText(const CellUnitView* view, uint32_t offset) {
    if (view->tableB == nullptr || offset == 0xFFFF) return nullptr;
    const uint8_t* text = view->tableB + offset;
    if (!BytesInsideUnit(*view, text, 0) || ((text - view->data) & 1) != 0) return nullptr;
    const uint64_t room = view->size - uint64_t(text - view->data);
    // A character takes two bytes: with 5 bytes left, the pairs at 0 and 2 are tested and the odd
    // last byte is not read.
    for (uint64_t i = 0; i + 1 < room; i += 2)
        if (text[i] == 0 && text[i + 1] == 0) return reinterpret_cast<const char16_t*>(text);
    return nullptr;
}

} // namespace

const char16_t* RoadLineName(const CellUnitView* unitView) {
    const uint8_t* item = CurrentRoadLine(unitView);
    return item == nullptr ? nullptr : PoolText(unitView, GetLe16(item + 20));
}

const char16_t* RoadLineAttributes(const CellUnitView* view) {
    const uint8_t* item = CurrentRoadLine(view);
    return item == nullptr ? nullptr : PoolText(view, GetLe16(item + 22));
}

const void* RecordNameText(const CellUnitView* view) {
    if (view == nullptr || view->data == nullptr) return nullptr;
    const uint8_t* item = view->cursor.item;
    if (item == nullptr || !ItemInsideUnit(*view, item, 12)) return nullptr;
    const int32_t kind = view->cursor.itemKind;
    if (kind == 1 || kind == 2) {
        const uint32_t head = GetLe32(item);
        if (((head >> 16) & 0x3F) == 0) return nullptr;
        // The text offset sits behind a variable number of 4-byte words. A head of 0x00010002
        // passes the flag test and gives 4 * (2 + 3) = 20, so the item must reach 24 bytes before
        // the offset is read.
        const uint64_t at = 4ull * ((head & 0xFFFF) + 3);
        if (!ItemInsideUnit(*view, item, at + 4)) return nullptr;
        return PoolText(view, GetLe32(item + at));
    }
    if (kind == 4) {
        // The name is the variable part from byte 12, terminated inside it.
        const int32_t length = GetLeI16(item + 8);
        if (length < 2 || !ItemInsideUnit(*view, item, 12u + uint32_t(length))) return nullptr;
        for (int32_t i = 0; i + 1 < length; i += 2)
            if (item[12 + i] == 0 && item[13 + i] == 0) return item + 12;
        return nullptr;
    }
    return nullptr;
}

const uint8_t* RoadLinePackedPoints(const CellUnitView* unit, const uint8_t* item, int32_t count) {
    // The start field at byte 16 is read without a bounds test, so the item must already have been
    // checked, and the unit must not be null.
    const uint8_t* area = unit->tableA;
    if (item == nullptr || area == nullptr || count < 0 || !BytesInsideUnit(*unit, area, 0))
        return nullptr;
    const uint8_t* end = unit->data + unit->size;
    // A text pool lying behind the point table ends it; otherwise the points may run up to the
    // unit's end.
    if (unit->tableB != nullptr && unit->tableB > area && BytesInsideUnit(*unit, unit->tableB, 0))
        end = unit->tableB;
    const uint64_t first = 2ull * GetLe32(item + 16);
    const uint64_t bytes = 4ull * uint64_t(count);
    const uint64_t room = uint64_t(end - area);
    // Since first is held against room before the subtraction, room - first cannot wrap. A start
    // field of 10 with 3 points covers bytes 20 to 31, so room must be at least 32.
    if (first > room || bytes > room - first) return nullptr;
    return area + first;
}

int32_t ReadRoadLineShape(const CellUnitView* unitView, int32_t, int32_t* points, int32_t max,
                          int32_t box[4]) {
    const uint8_t* item = CurrentRoadLine(unitView);
    if (item == nullptr) return 0;
    const int32_t count = GetLeI16(item + 2);
    // The stored count has to fit as a whole, even when max is smaller: a damaged range yields
    // nothing rather than a part.
    const uint8_t* packed = RoadLinePackedPoints(unitView, item, count);
    if (packed == nullptr) return 0;
    if (box != nullptr) {
        DecodeRecordPoint(unitView, GetLe16(item + 4), GetLe16(item + 6), &box[0], &box[1]);
        DecodeRecordPoint(unitView, GetLe16(item + 8), GetLe16(item + 10), &box[2], &box[3]);
    }
    const int32_t n = count < max ? count : max;
    for (int32_t i = 0; points != nullptr && i < n; ++i)
        DecodeRecordPoint(unitView, GetLe16(packed + 4 * i), GetLe16(packed + 4 * i + 2),
                          &points[2 * i], &points[2 * i + 1]);
    return points != nullptr && n > 0 ? n : 0;
}

int32_t RoadLinePoints(const CellUnitView* unitView, int32_t* count, int32_t* points) {
    const uint8_t* item = CurrentRoadLine(unitView);
    if (item == nullptr) return 0;
    const int32_t total = GetLeI16(item + 2);
    if (total < 1) return 0;
    if (count == nullptr || points == nullptr) return total;
    const uint8_t* packed = RoadLinePackedPoints(unitView, item, total);
    if (packed == nullptr) {
        *count = 0;
        return 0;
    }
    const int32_t n = *count < total ? *count : total;
    for (int32_t i = 0; i < n; ++i)
        DecodeRecordPoint(unitView, GetLe16(packed + 4 * i), GetLe16(packed + 4 * i + 2),
                          &points[2 * i], &points[2 * i + 1]);
    *count = n > 0 ? n : 0;
    // The full count is returned, not the decoded one: 50 points read with *count at 20 store 20
    // and return 50.
    return total;
}

int32_t RouteNumberText(const CellUnitView* unit, char16_t* text, int32_t* bytes) {
    if (bytes == nullptr || *bytes < 1 || text == nullptr) return 210;
    const int32_t room = *bytes;
    std::memset(text, 0, size_t(room));
    *bytes = 0;
    const char16_t* attributes = RoadLineAttributes(unit);
    if (attributes == nullptr) return 205;
    int32_t valueBytes = 0;
    const char16_t* value = FindAttributeValue(attributes, "RouteNo=", &valueBytes);
    if (value == nullptr || valueBytes < 2) return 205;
    // A value that fills the buffer is cut so that the cleared last character remains: 10 value
    // bytes in a room of 6 copy 4. A room of 1 gives -1, which the tests for copied > 0 keep away
    // from memcpy.
    const int32_t copied = valueBytes < room ? valueBytes : room - 2;
    if (copied > 0) std::memcpy(text, value, size_t(copied) & ~size_t(1));
    *bytes = copied > 0 ? copied : 0;
    return 0;
}
