#include "render/labels/road_chains.h"

#include "mapdb/byteorder.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "render/frame/frame_walk.h"
#include "render/labels/label_engine.h"
#include "render/overlay/road_lines.h"
#include "render/render_result.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

bool OpenRoadItems(const CellUnitView* unit, RoadItems* items) {
    *items = {unit, nullptr, 0};
    if (unit == nullptr || unit->data == nullptr || unit->cursor.itemKind != ROAD_LINE_KIND)
        return false;
    const uint32_t first = unit->cursor.firstItem;
    if (first >= unit->size) return false;
    const uint64_t room = (unit->size - first) / ROAD_LINE_ITEM_BYTES;
    items->first = unit->data + first;
    items->count = int32_t(std::min<uint64_t>(room, unit->cursor.itemCount));
    return items->count > 0;
}

const uint8_t* RoadItemAt(const RoadItems& items, int32_t index) {
    if (index < 0 || index >= items.count) return nullptr;
    return items.first + size_t(index) * ROAD_LINE_ITEM_BYTES;
}

uint16_t RoadItemSegment(const uint8_t* item) {
    return GetLe16(item);
}
int32_t RoadItemKind(const uint8_t* item) {
    return int32_t(GetLe32(item + 12) & 0xF);
}
uint16_t RoadItemNameOffset(const uint8_t* item) {
    return GetLe16(item + 20);
}

int32_t RoadItemOfSegment(const RoadItems& items, int32_t segment) {
    if (items.count < 1) return -1;
    // Line ids run on with the items; a record that breaks the run is searched.
    const int32_t guess = segment - int32_t(RoadItemSegment(items.first));
    const uint8_t* item = RoadItemAt(items, guess);
    if (item != nullptr && RoadItemSegment(item) == segment) return guess;
    for (int32_t k = 0; k < items.count; ++k)
        if (RoadItemSegment(RoadItemAt(items, k)) == segment) return k;
    return -1;
}

const uint8_t* SegmentPoints(const RoadItems& items, int32_t segment, int32_t* count) {
    const uint8_t* item = RoadItemAt(items, RoadItemOfSegment(items, segment));
    *count = 0;
    if (item == nullptr) return nullptr;
    const int32_t n = GetLeI16(item + 2);
    if (n < 1) return nullptr;
    const uint8_t* packed = RoadLinePackedPoints(items.unit, item, n);
    if (packed != nullptr) *count = n;
    return packed;
}

namespace {

struct Packed {
    uint16_t x, y;
};

Packed PointOf(const uint8_t* packed, int32_t i) {
    return {GetLe16(packed + 4 * i), GetLe16(packed + 4 * i + 2)};
}

// Direction of the piece from point a to point b of the segment, in whole degrees.
bool PieceAzimuth(const RoadItems& items, const uint8_t* packed, int32_t a, int32_t b,
                  int32_t* azimuth) {
    const Packed pa = PointOf(packed, a), pb = PointOf(packed, b);
    int32_t ax, ay, bx, by;
    DecodeRecordPoint(items.unit, pa.x, pa.y, &ax, &ay);
    DecodeRecordPoint(items.unit, pb.x, pb.y, &bx, &by);
    if (ax == bx && ay == by) return false;
    *azimuth = AzimuthDeg(bx - ax, by - ay);
    return true;
}

int CompareU16(const void* a, const void* b) {
    return int(*static_cast<const uint16_t*>(a)) - int(*static_cast<const uint16_t*>(b));
}

// Removes the segment from the sorted list; false when it is not there.
bool TakeFromList(uint16_t* list, int32_t* n, int32_t segment) {
    const uint16_t key = uint16_t(segment);
    auto* found =
        static_cast<uint16_t*>(std::bsearch(&key, list, size_t(*n), sizeof(uint16_t), CompareU16));
    if (found == nullptr) return false;
    std::memmove(found, found + 1, size_t(list + *n - found - 1) * sizeof(uint16_t));
    --*n;
    return true;
}

void MarkDone(LabelEngine* engine, const RoadItems& items, int32_t segment) {
    const int32_t k = RoadItemOfSegment(items, segment);
    if (k >= 0 && engine->featureDone != nullptr) engine->featureDone[k] = 1;
}

// The end points of the record's segments while its chains are built: each entry is the end's
// packed point (x << 16 | y) above the item index and a bit for the last point, in item order,
// first end before last; the entries at one point are chained in that order and found through
// a table of the points (open addressing), so that the segments touching a point are one chain
// in item order. Beside them, for each item the next item of the same name (-1 after the
// last), so that a chain's seed finds the rest of its name without a scan of the record.
struct RoadEndIndex {
    const CellUnitView* unit;
    const uint8_t* first;
    int32_t count;
    void* block;    // from the map pool (MapAllocAligned8)
    uint64_t* ends; // in the block, on 8 bytes
    int32_t endCount;
    int32_t* nextAtPoint; // per entry: the next entry at its point, -1 after the last
    uint32_t* slots;      // the first entry at a point + 1, 0 for an empty slot
    uint32_t slotMask;
    int32_t* sameName;   // count entries
    uint16_t* chainList; // the segments of one name while its chains are built
};
RoadEndIndex g_RoadEnds{};

uint64_t EndEntry(Packed p, int32_t item, int32_t last) {
    return uint64_t(p.x) << 48 | uint64_t(p.y) << 32 | uint64_t(uint32_t(item)) << 1 |
           uint64_t(last);
}

// The table's slots: a power of two at least twice the keys.
uint32_t SlotCount(int32_t keys) {
    uint32_t n = 16;
    while (n < 2u * uint32_t(keys))
        n <<= 1;
    return n;
}

uint32_t SlotOf(uint32_t key, uint32_t mask) {
    uint32_t h = key * 0x9E3779B1u;
    h ^= h >> 15;
    return h & mask;
}

// Chains keys[i] (the high words of the entries, read through key) from the last entry to the
// first, so that each chain runs in entry order: next[i] the next entry of the same key or -1;
// slots (mask + 1, zeroed) the first entry + 1.
template <class Key>
void ChainByKey(int32_t n, Key key, int32_t* next, uint32_t* slots, uint32_t mask) {
    for (int32_t i = n - 1; i >= 0; --i) {
        const uint32_t k = key(i);
        uint32_t at = SlotOf(k, mask);
        while (slots[at] != 0 && key(int32_t(slots[at] - 1)) != k)
            at = (at + 1) & mask;
        next[i] = int32_t(slots[at]) - 1;
        slots[at] = uint32_t(i + 1);
    }
}

// The first entry whose key is k, or -1.
template <class Key>
int32_t FirstOfKey(uint32_t k, Key key, const uint32_t* slots, uint32_t mask) {
    for (uint32_t at = SlotOf(k, mask); slots[at] != 0; at = (at + 1) & mask)
        if (key(int32_t(slots[at] - 1)) == k) return int32_t(slots[at] - 1);
    return -1;
}

bool IndexFor(const RoadItems& items) {
    return g_RoadEnds.ends != nullptr && g_RoadEnds.unit == items.unit &&
           g_RoadEnds.first == items.first && g_RoadEnds.count == items.count;
}

} // namespace

int32_t OpenRoadEndIndex(const RoadItems& items) {
    CloseRoadEndIndex();
    if (items.count < 1) return 0;
    const int32_t count = items.count;
    const uint32_t slots = SlotCount(2 * count);
    // The ends (two a segment) and their chain links, the table, the name links, and room for
    // the segments of one name.
    const uint64_t bytes = 16ull * uint64_t(count) + 8ull * uint64_t(count) + 4ull * slots +
                           4ull * uint64_t(count) + 2ull * uint64_t(count);
    void* block = nullptr;
    auto* ends = bytes <= UINT32_MAX - 8
                     ? static_cast<uint64_t*>(MapAllocAligned8(uint32_t(bytes), &block))
                     : nullptr;
    if (ends == nullptr) return LABEL_NO_MEMORY;
    auto* nextAtPoint = reinterpret_cast<int32_t*>(ends + 2 * count);
    auto* table = reinterpret_cast<uint32_t*>(nextAtPoint + 2 * count);
    auto* sameName = reinterpret_cast<int32_t*>(table + slots);
    auto* chainList = reinterpret_cast<uint16_t*>(sameName + count);
    // The names first, through the same table.
    const uint32_t nameMask = SlotCount(count) - 1;
    std::memset(table, 0, size_t(nameMask + 1) * 4);
    ChainByKey(
        count, [&](int32_t k) { return uint32_t(RoadItemNameOffset(RoadItemAt(items, k))); },
        sameName, table, nameMask);
    int32_t n = 0;
    for (int32_t k = 0; k < count; ++k) {
        // The points SegmentsAtEnd reads for the item: those of its line id.
        int32_t m = 0;
        const uint8_t* p = SegmentPoints(items, RoadItemSegment(RoadItemAt(items, k)), &m);
        if (p == nullptr) continue;
        ends[n++] = EndEntry(PointOf(p, 0), k, 0);
        ends[n++] = EndEntry(PointOf(p, m - 1), k, 1);
    }
    std::memset(table, 0, size_t(slots) * 4);
    ChainByKey(
        n, [&](int32_t i) { return uint32_t(ends[i] >> 32); }, nextAtPoint, table, slots - 1);
    g_RoadEnds = {items.unit,  items.first, count,     block,    ends,     n,
                  nextAtPoint, table,       slots - 1, sameName, chainList};
    return 0;
}

void CloseRoadEndIndex() {
    if (g_RoadEnds.block != nullptr) MapFree(g_RoadEnds.block);
    g_RoadEnds = {};
}

namespace {

// The direction of leaving the segment at that end: false without one.
bool LeavingAzimuth(const RoadItems& items, int32_t segment, int32_t fromFirstPoint,
                    int32_t* leave) {
    int32_t n = 0;
    const uint8_t* a = SegmentPoints(items, segment, &n);
    if (a == nullptr || n < 2) return false;
    return fromFirstPoint != 0 ? PieceAzimuth(items, a, 1, 0, leave)
                               : PieceAzimuth(items, a, n - 2, n - 1, leave);
}

// The turn from that leaving direction (okLeave false: none) into the other segment.
int32_t TurnInto(const RoadItems& items, bool okLeave, int32_t leave, int32_t other,
                 int32_t otherReversed) {
    int32_t m = 0;
    const uint8_t* b = SegmentPoints(items, other, &m);
    if (!okLeave || b == nullptr || m < 2) return 180;
    int32_t enter = 0;
    const bool okEnter = otherReversed == 0 ? PieceAzimuth(items, b, 0, 1, &enter)
                                            : PieceAzimuth(items, b, m - 1, m - 2, &enter);
    if (!okEnter) return 180;
    int32_t d = std::abs(leave - enter) % 360;
    return d > 180 ? 360 - d : d;
}

} // namespace

int32_t SegmentTurnAngle(const RoadItems& items, int32_t segment, int32_t fromFirstPoint,
                         int32_t other, int32_t otherReversed) {
    int32_t leave = 0;
    const bool okLeave = LeavingAzimuth(items, segment, fromFirstPoint, &leave);
    return TurnInto(items, okLeave, leave, other, otherReversed);
}

int32_t SegmentsAtEnd(const RoadItems& items, int32_t segment, int32_t fromFirstPoint,
                      int32_t* count, SegmentEnd* list) {
    const int32_t capacity = *count;
    *count = 0;
    int32_t n = 0;
    const uint8_t* own = SegmentPoints(items, segment, &n);
    if (own == nullptr) return -1;
    const Packed end = PointOf(own, fromFirstPoint != 0 ? 0 : n - 1);
    const uint32_t cell = uint32_t(items.unit->cell);
    if (IndexFor(items)) {
        const uint64_t* ends = g_RoadEnds.ends;
        auto key = [ends](int32_t i) { return uint32_t(ends[i] >> 32); };
        int32_t previous = -1;
        for (int32_t i = FirstOfKey(uint32_t(EndEntry(end, 0, 0) >> 32), key, g_RoadEnds.slots,
                                    g_RoadEnds.slotMask);
             i >= 0 && *count < capacity; i = g_RoadEnds.nextAtPoint[i]) {
            const int32_t k = int32_t(uint32_t(ends[i]) >> 1);
            // An item whose first and last points both lie here counts once, by its first.
            if (k == previous) continue;
            previous = k;
            const int32_t other = RoadItemSegment(RoadItemAt(items, k));
            if (other == segment) continue;
            list[(*count)++] = {uint16_t(other), uint16_t(ends[i] & 1), cell};
        }
        return 0;
    }
    for (int32_t k = 0; k < items.count && *count < capacity; ++k) {
        const uint8_t* item = RoadItemAt(items, k);
        const int32_t other = RoadItemSegment(item);
        if (other == segment) continue;
        int32_t m = 0;
        const uint8_t* p = SegmentPoints(items, other, &m);
        if (p == nullptr) continue;
        const Packed first = PointOf(p, 0), last = PointOf(p, m - 1);
        if (first.x == end.x && first.y == end.y)
            list[(*count)++] = {uint16_t(other), 0, cell};
        else if (last.x == end.x && last.y == end.y)
            list[(*count)++] = {uint16_t(other), 1, cell};
    }
    return 0;
}

int32_t NextChainSegment(const RoadItems& items, int32_t segment, int32_t fromFirstPoint,
                         int32_t* next, int32_t* nextReversed) {
    SegmentEnd touching[SEGMENTS_AT_END_CAPACITY];
    int32_t n = SEGMENTS_AT_END_CAPACITY;
    if (SegmentsAtEnd(items, segment, fromFirstPoint, &n, touching) != 0 || n < 1) return -1;
    const uint8_t* own = RoadItemAt(items, RoadItemOfSegment(items, segment));
    const bool quick = (GetLe32(own + 12) >> 24) != 2;
    const uint16_t name = RoadItemNameOffset(own);
    int32_t best = -1, bestAngle = 0;
    int32_t leave = 0;
    const bool okLeave = LeavingAzimuth(items, segment, fromFirstPoint, &leave);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t a =
            TurnInto(items, okLeave, leave, touching[i].segment, touching[i].reversed);
        const uint8_t* other = RoadItemAt(items, RoadItemOfSegment(items, touching[i].segment));
        if (a < 60 && quick && RoadItemNameOffset(other) == name) {
            *next = touching[i].segment;
            *nextReversed = touching[i].reversed;
            return 0;
        }
        if (best < 0 || a < bestAngle) {
            bestAngle = a;
            best = i;
        }
    }
    if (best < 0 || bestAngle >= 90) return -1;
    *next = touching[best].segment;
    *nextReversed = touching[best].reversed;
    return 0;
}

int32_t ExtendRoadChain(const RoadItems& items, int32_t segment, int32_t atStart, int32_t remaining,
                        uint16_t* list, RoadChain* chain) {
    int32_t current = segment;
    int32_t fromFirst = atStart;
    while (remaining > 0 && chain->count < ROAD_CHAIN_ENTRIES) {
        int32_t next = 0, reversed = 0;
        if (NextChainSegment(items, current, fromFirst, &next, &reversed) != 0) break;
        const uint8_t* item = RoadItemAt(items, RoadItemOfSegment(items, next));
        if (item == nullptr) break;
        if (RoadItemKind(item) != 4 && !TakeFromList(list, &remaining, next)) break;
        if (atStart != 0) {
            std::memmove(chain->entries + 1, chain->entries, chain->count * sizeof(RoadChainEntry));
            chain->entries[0] = {uint16_t(next), uint16_t(reversed == 0 ? 1 : 0)};
        } else {
            chain->entries[chain->count] = {uint16_t(next), uint16_t(reversed)};
        }
        ++chain->count;
        current = next;
        fromFirst = reversed; // on from the segment's far end
    }
    return remaining;
}

int32_t BuildRoadChains(LabelEngine* engine, const RoadItems& items, int32_t current,
                        int32_t* chainCount, RoadChain* chains) {
    const int32_t capacity = *chainCount;
    *chainCount = 0;
    const uint8_t* seed = RoadItemAt(items, current);
    if (seed == nullptr || capacity < 1) return 0;
    if (engine->featureDone != nullptr) engine->featureDone[current] = 1;
    // The index's room for the list, or a block of its own.
    const bool indexed = IndexFor(items);
    auto* list = indexed ? g_RoadEnds.chainList
                         : static_cast<uint16_t*>(MapAlloc(uint32_t(2 * items.count)));
    if (list == nullptr) return LABEL_NO_MEMORY;
    auto release = [&] {
        if (!indexed) MapFree(list);
    };
    int32_t n = 0;
    list[n++] = RoadItemSegment(seed);
    const uint16_t name = RoadItemNameOffset(seed);
    // The later items of the seed's name, in item order: through the index's links, or a scan.
    const int32_t* sameName = indexed ? g_RoadEnds.sameName : nullptr;
    for (int32_t k = sameName != nullptr ? sameName[current] : current + 1;
         k >= 0 && k < items.count; k = sameName != nullptr ? sameName[k] : k + 1) {
        const uint8_t* item = RoadItemAt(items, k);
        if (engine->featureDone != nullptr && engine->featureDone[k] != 0) continue;
        const int32_t kind = RoadItemKind(item);
        if ((kind != 1 && kind != 2) || RoadItemNameOffset(item) != name) continue;
        list[n++] = RoadItemSegment(item);
        if (engine->featureDone != nullptr) engine->featureDone[k] = 1;
    }
    if (n == 1) {
        chains[0].count = 1;
        chains[0].entries[0] = {list[0], 0};
        *chainCount = 1;
        release();
        return 0;
    }
    // Line ids mostly run on with the items: the list is often sorted already.
    if (!std::is_sorted(list, list + n)) std::qsort(list, size_t(n), sizeof(uint16_t), CompareU16);
    while (n > 0 && *chainCount < capacity) {
        RoadChain& chain = chains[(*chainCount)++];
        const uint16_t first = list[0];
        chain.count = 1;
        chain.entries[0] = {first, 0};
        n = ExtendRoadChain(items, first, 1, n, list, &chain);
        n = ExtendRoadChain(items, first, 0, n, list, &chain);
        for (int32_t i = 0; i < chain.count; ++i)
            MarkDone(engine, items, chain.entries[i].segment);
        TakeFromList(list, &n, first);
    }
    release();
    return 0;
}
