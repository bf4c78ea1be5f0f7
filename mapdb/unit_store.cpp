/*
 * Manages the pool memory of cached units through a table of entries and a sorted index over the
 * live ones. An evicted unit becomes a fragment, whose bytes stay in the pool until they are
 * reused or compacted. RegisterUnit takes memory from the pool's gap when it can, and otherwise
 * ranks, evicts, compacts and tries again. Compaction looks for memory neighbours among table
 * neighbours, so new entries are placed to keep that order. The index and the entries' indexPos
 * refer to each other and must change together. Moving entries raises unitTableChanges, because
 * entry pointers taken earlier are then stale.
 */
#include "mapdb/unit_store.h"

#include "mapdb/map_instance.h"

#include <algorithm>
#include <cstring>

namespace {

// Each failed round evicts towards a higher target, so the number of rounds limits how much is
// given up for one unit.
constexpr uint32_t kRounds = 9;
// Extra bytes to free beyond the need, so that the next load does not have to evict again at once.
constexpr uint32_t kMargin = 65536;

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8.
uint32_t Round4(uint32_t n) {
    return (n + 3) & ~3u;
}

// Bytes of pool memory an entry holds.
uint32_t HeldBytes(const CellUnitEntry& e) {
    // A fragment's length was rounded when it was made, while a live unit keeps its exact inflated
    // length.
    return e.IsFragment ? e.CellDataLen : Round4(e.CellDataLen);
}

// Orders by cell, then by kind; a negative result means the entry comes before the key.
int32_t CompareKey(const CellUnitEntry& e, int32_t cell, int32_t kind) {
    if (e.CellID != cell) return e.CellID < cell ? -1 : 1;
    if (e.CellType != kind) return e.CellType < kind ? -1 : 1;
    return 0;
}

// After entries moved in the table, the index is rebuilt from each entry's indexPos.
// Entries that moved make earlier entry pointers stale: the counter tells the loader so.
void RenumberIndex(MapInstance* m, bool moved = true) {
    for (uint32_t i = 0; i < m->unitCount; ++i) {
        int32_t pos = m->unitTable[i].indexPos;
        // Fragments have position -1 and are skipped, as only live units are indexed.
        if (pos >= 0 && uint32_t(pos) < m->sortedCount) m->sortedIndex[pos] = i;
    }
    if (moved) m->unitTableChanges++;
}

void IndexInsert(MapInstance* m, uint32_t entryNumber) {
    CellUnitEntry& e = m->unitTable[entryNumber];
    // The entry must already carry its cell and kind, since the search uses them to find its
    // place.
    int32_t pos = SearchUnitIndex(m, e.CellID, e.CellType, 1);
    std::memmove(&m->sortedIndex[pos + 1], &m->sortedIndex[pos],
                 (m->sortedCount - uint32_t(pos)) * sizeof(uint32_t));
    m->sortedIndex[pos] = entryNumber;
    // Raised before the loop so that the last shifted entry also gets its new position.
    m->sortedCount++;
    for (uint32_t p = uint32_t(pos); p < m->sortedCount; ++p)
        m->unitTable[m->sortedIndex[p]].indexPos = int32_t(p);
}

void IndexRemove(MapInstance* m, CellUnitEntry& e) {
    // An entry outside the index, such as a fragment, needs no work, so callers need not check.
    if (e.indexPos < 0) return;
    uint32_t pos = uint32_t(e.indexPos);
    std::memmove(&m->sortedIndex[pos], &m->sortedIndex[pos + 1],
                 (m->sortedCount - pos - 1) * sizeof(uint32_t));
    m->sortedCount--;
    e.indexPos = -1;
    for (uint32_t p = pos; p < m->sortedCount; ++p)
        m->unitTable[m->sortedIndex[p]].indexPos = int32_t(p);
}

void RemoveEntry(MapInstance* m, uint32_t i) {
    // Must come before the table shift, while entry i is still the one its index position refers
    // to.
    IndexRemove(m, m->unitTable[i]);
    std::memmove(&m->unitTable[i], &m->unitTable[i + 1],
                 (m->unitCount - i - 1) * sizeof(CellUnitEntry));
    m->unitCount--;
    // Removing the last entry moves no other, so older pointers stay good and the change counter
    // is not raised.
    RenumberIndex(m, i < m->unitCount);
}

// A blank entry at position i (later entries move up).
CellUnitEntry* InsertEntry(MapInstance* m, uint32_t i) {
    // The caller must have checked that the table has a free entry.
    std::memmove(&m->unitTable[i + 1], &m->unitTable[i],
                 (m->unitCount - i) * sizeof(CellUnitEntry));
    m->unitCount++;
    CellUnitEntry* e = &m->unitTable[i];
    std::memset(e, 0, sizeof *e);
    // Set before the renumbering: the cleared value 0 would claim the first index slot for this
    // blank entry.
    e->indexPos = -1;
    RenumberIndex(m, i + 1 < m->unitCount);
    return e;
}

// A new unit in the figures: a reload when it was evicted lately, and the peaks.
void CountLoad(MapInstance* m, int32_t cell, int32_t kind) {
    CellCacheFigures& f = m->cacheFigures;
    f.loaded++;
    // Cell 0 marks an empty or already counted slot, so a unit of cell 0 is not counted as a
    // reload.
    for (uint32_t k = 0; k < CACHE_EVICTED_KEYS; ++k)
        if (f.evictedKeys[k][0] == cell && f.evictedKeys[k][1] == kind && cell != 0) {
            f.reloaded++;
            f.evictedKeys[k][0] = 0; // counted once
            break;
        }
    // Units and bytes are summed anew over the live entries, which includes the one just added.
    uint32_t units = 0, bytes = 0;
    for (uint32_t k = 0; k < m->unitCount; ++k)
        if (!m->unitTable[k].IsFragment) units++, bytes += Round4(m->unitTable[k].CellDataLen);
    f.peakUnits = std::max(f.peakUnits, units);
    f.peakBytes = std::max(f.peakBytes, bytes);
}

// A live unit dropped to make room.
void Evict(MapInstance* m, CellUnitEntry* e) {
    CellCacheFigures& f = m->cacheFigures;
    f.evicted++;
    f.evictedKeys[f.nextEvicted][0] = e->CellID;
    f.evictedKeys[f.nextEvicted][1] = e->CellType;
    // The keys form a ring: once it is full, the newest eviction overwrites the oldest.
    f.nextEvicted = (f.nextEvicted + 1) % CACHE_EVICTED_KEYS;
    MakeUnitFragment(m, e);
}

void MakeLive(MapInstance* m, uint32_t i, int32_t cell, int32_t kind, uint32_t inflated,
              uint8_t* data, uint32_t stamp) {
    CellUnitEntry& e = m->unitTable[i];
    e.CellID = cell;
    e.CellType = kind;
    e.IsFragment = 0;
    // The new unit starts with one reference, which keeps it from being evicted or moved until
    // that is dropped.
    e.RefCount = 1;
    e.CellDataLen = inflated;
    e.data = data;
    e.loadStamp = e.lastUse = stamp;
    e.UnitFlag = UNIT_LOAD_ONE | UNIT_FROM_FILE;
    e.score = 0;
    e.indexPos = -1;
    e.roadCheck = 0;
    // Follows the cell and kind set above, which the index search needs.
    IndexInsert(m, i);
    CountLoad(m, cell, kind);
}

// Both blocks from the gap: the staging block from the high end, the unit from the low end.
CellUnitEntry* TakeFromGap(MapInstance* m, int32_t cell, int32_t kind, uint32_t inflated,
                           uint32_t stored, uint8_t** data, uint8_t** staging, uint32_t stamp,
                           int32_t* stagingAllocated) {
    if (m->unitCount >= UNIT_TABLE_ENTRIES) return nullptr;
    int32_t error = 0;
    // Taking the staging block from the other end keeps it from lying between units, so freeing it
    // later leaves the gap in one piece.
    uint8_t* stage = PoolAlloc(m->pool, stored, 1, FUNC_CELL_UNIT, &error);
    if (stage == nullptr) return nullptr;
    uint8_t* unit = PoolAlloc(m->pool, inflated, 0, FUNC_CELL_UNIT, &error);
    if (unit == nullptr) {
        // The pool refused the second block: nothing is registered.
        PoolFree(m->pool, stage, FUNC_CELL_UNIT);
        return nullptr;
    }
    // The unit comes from the low end of the gap, so its entry goes to the end of the table to
    // keep memory order.
    uint32_t i = m->unitCount;
    InsertEntry(m, i);
    MakeLive(m, i, cell, kind, inflated, unit, stamp);
    *data = unit;
    *staging = stage;
    *stagingAllocated = 1;
    return &m->unitTable[i];
}

// Reuses a fragment: the unit takes its front, the rest stays a fragment right after it.
CellUnitEntry* TakeFromFragment(MapInstance* m, int32_t cell, int32_t kind, uint32_t inflated,
                                uint32_t stored, uint8_t** data, uint8_t** staging, uint32_t stamp,
                                int32_t* stagingAllocated) {
    // The first pass wants a fragment for both blocks, the second one for the unit alone with
    // staging from the gap. For 1000 inflated and 301 stored bytes the need is 1304: a fragment of
    // 1400 serves at once, one of 1100 only in the second pass with a gap of at least 304.
    uint32_t need = Round4(inflated) + Round4(stored);
    for (uint32_t pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < m->unitCount; ++i) {
            CellUnitEntry& f = m->unitTable[i];
            if (!f.IsFragment || f.data == nullptr) continue;
            bool whole = pass == 0 && f.CellDataLen >= need;
            // Strictly larger, so that the split leaves a remainder to register as a fragment.
            bool front = pass == 1 && f.CellDataLen > Round4(inflated) &&
                         uint32_t(PoolGapSize(m->pool)) >= Round4(stored);
            if (!whole && !front) continue;
            if (m->unitCount >= UNIT_TABLE_ENTRIES) return nullptr;
            uint8_t* rest = PoolSplitBlock(m->pool, f.data, Round4(inflated), FUNC_CELL_UNIT);
            if (rest == nullptr) return nullptr;
            // Worked out now, because MakeLive later overwrites this entry's length.
            uint32_t restBytes = f.CellDataLen - Round4(inflated);
            uint8_t* unit = f.data;
            // In the first pass the staging bytes lie inside the remaining fragment. They are not
            // a block of their own, so stagingAllocated stays 0 and they last only until that
            // fragment is reused.
            uint8_t* stage = rest;
            int32_t allocated = 0;
            if (front) {
                int32_t error = 0;
                stage = PoolAlloc(m->pool, stored, 1, FUNC_CELL_UNIT, &error);
                allocated = 1;
            }
            // The remainder is registered before the staging result is tested, so its memory stays
            // known to the table on either path.
            CellUnitEntry* r = InsertEntry(m, i + 1);
            r->IsFragment = 1;
            r->data = rest;
            r->CellDataLen = restBytes;
            if (stage == nullptr) {
                // The high end refused the staging block: the front goes back as a fragment.
                m->unitTable[i].CellDataLen = Round4(inflated);
                return nullptr;
            }
            MakeLive(m, i, cell, kind, inflated, unit, stamp);
            *data = unit;
            *staging = stage;
            *stagingAllocated = allocated;
            return &m->unitTable[i];
        }
    }
    return nullptr;
}

uint32_t Gap(const MapInstance* m) {
    return uint32_t(PoolGapSize(m->pool));
}

} // namespace

int32_t SearchUnitIndex(const MapInstance* m, int32_t cell, int32_t kind, int insert) {
    int32_t lo = 0, hi = int32_t(m->sortedCount) - 1;
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        int32_t c = CompareKey(m->unitTable[m->sortedIndex[mid]], cell, kind);
        if (c == 0) return mid;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // When the search fails, lo is the place that keeps the order. Among (5,1), (5,3) and (9,1),
    // the key (5,2) gives 1.
    return insert ? lo : -1;
}

CellUnitEntry* FindUnitEntry(MapInstance* m, int32_t cell, int32_t kind) {
    if (m == nullptr || m->unitTable == nullptr) return nullptr;
    int32_t pos = SearchUnitIndex(m, cell, kind, 0);
    if (pos < 0) return nullptr;
    CellUnitEntry* e = &m->unitTable[m->sortedIndex[pos]];
    return e->IsFragment ? nullptr : e;
}

uint32_t NextUseStamp(MapInstance* m) {
    // A larger stamp means a more recent use, which the ranking relies on.
    return ++m->useCounter;
}

int32_t DropUnitReference(MapInstance* m, int32_t cell, int32_t kind) {
    CellUnitEntry* e = FindUnitEntry(m, cell, kind);
    // A missing unit or a count of 0 is ignored. At 0 the unit stays cached and merely becomes
    // open to eviction.
    if (e != nullptr && e->RefCount >= 1) e->RefCount--;
    return 0;
}

void MakeUnitFragment(MapInstance* m, CellUnitEntry* e) {
    if (e->IsFragment) return;
    // Leaves the index first, so that a lookup no longer finds the unit. The table entry does not
    // move, which lets callers go on through a rank list.
    IndexRemove(m, *e);
    // From here on the length describes the whole block, as the split and merge sums need.
    e->CellDataLen = Round4(e->CellDataLen);
    e->IsFragment = 1;
    e->RefCount = 0;
}

void RankUnitsForEviction(MapInstance* m, int32_t, uint32_t counter) {
    for (uint32_t i = 0; i < m->unitCount; ++i) {
        CellUnitEntry& e = m->unitTable[i];
        // The score is the age in stamps: counter 120 and last use 100 give 20. Fragments get a
        // very high score to come first, so free bytes are counted before a live unit is dropped.
        e.score = e.IsFragment ? 0x7FFFFFFFu : counter - e.lastUse;
        m->rankList[i] = i;
    }
    // A stable sort keeps equal scores in table order.
    std::stable_sort(m->rankList, m->rankList + m->unitCount, [m](uint32_t a, uint32_t b) {
        return m->unitTable[a].score > m->unitTable[b].score;
    });
}

void CompactUnitPool(MapInstance* m, uint32_t need) {
    uint32_t i = 0;
    while (i + 1 < m->unitCount) {
        CellUnitEntry& e = m->unitTable[i];
        CellUnitEntry& n = m->unitTable[i + 1];
        // Stops early once a fragment is big enough, since TakeFromFragment can use it without
        // further moves.
        if (e.IsFragment && e.CellDataLen >= need) break;
        if (e.data == nullptr) {
            // The next entry slides into position i, so i is not advanced.
            RemoveEntry(m, i);
            continue;
        }
        // A unit with references must stay where it is, because views hold pointers into its data.
        bool nextFree = n.IsFragment || n.RefCount == 0;
        // Table neighbours can be merged only if the first block ends exactly where the second
        // begins.
        if (!e.IsFragment || !nextFree || n.data == nullptr || e.data + e.CellDataLen != n.data) {
            ++i;
            continue;
        }
        // Both lengths are saved before the merge and the entry changes that follow.
        uint32_t fragBytes = e.CellDataLen;
        uint32_t nextBytes = HeldBytes(n);
        if (PoolMergeBlock(m->pool, e.data, 0, FUNC_COMPACT, nullptr, nullptr) != 0) {
            ++i;
            continue;
        }
        if (n.IsFragment) {
            // The position is kept, so the larger fragment is tried against its next neighbour.
            e.CellDataLen = fragBytes + nextBytes;
            RemoveEntry(m, i + 1);
            continue;
        }
        // The unit slides down into the fragment's place; the fragment moves behind it.
        uint8_t* start = e.data;
        // The ranges overlap when the unit is larger than the fragment, hence memmove. A fragment
        // of 400 before a unit of 1000 ends up 1000 bytes after the old start.
        std::memmove(start, n.data, nextBytes);
        uint8_t* rest = PoolSplitBlock(m->pool, start, nextBytes, FUNC_COMPACT);
        CellUnitEntry unit = n;
        unit.data = start;
        CellUnitEntry frag = e;
        frag.data = rest;
        frag.CellDataLen = fragBytes;
        m->unitTable[i] = unit;
        m->unitTable[i + 1] = frag;
        if (rest == nullptr) m->unitTable[i + 1].data = nullptr; // merged into the unit's block
        // The copied entries carry their indexPos with them, which is what lets the index be
        // repaired here.
        RenumberIndex(m);
        // Steps onto the fragment, so it can move on past the next unit.
        ++i;
    }
    // Fragments at the end of the table go back to the pool, which is how compaction enlarges the
    // gap.
    while (m->unitCount > 0) {
        CellUnitEntry& last = m->unitTable[m->unitCount - 1];
        if (last.data != nullptr && !last.IsFragment) break;
        if (last.data != nullptr) PoolFree(m->pool, last.data, FUNC_COMPACT);
        RemoveEntry(m, m->unitCount - 1);
    }
}

CellUnitEntry* RegisterUnit(MapInstance* m, int32_t cell, int32_t kind, uint32_t inflated,
                            uint32_t stored, uint8_t** data, uint8_t** staging, uint32_t stamp,
                            int32_t* stagingAllocated) {
    *data = nullptr;
    *staging = nullptr;
    *stagingAllocated = 0;
    if (m == nullptr || m->pool == nullptr || m->unitTable == nullptr) return nullptr;
    // Summed in 64 bits, so two large sizes cannot wrap and look small.
    uint64_t need64 = uint64_t(Round4(inflated)) + Round4(stored);
    if (inflated < 1 || need64 < 1) return nullptr;
    // A unit that could not fit even an empty pool is refused before anything is evicted for it.
    if (need64 >= m->poolSize) {
        m->cacheFigures.refusedUnits++;
        return nullptr;
    }
    uint32_t need = uint32_t(need64);
    uint64_t margin = kMargin;
    // The eviction count below starts at the gap, so adding a small gap to the margin cancels it
    // out. With need 100000 and gap 50000 the first target is 215536, so 165536 bytes must be
    // released.
    if (uint64_t(Gap(m)) * 100 / need <= 80) margin += Gap(m);
    for (uint32_t r = 0; r < kRounds; ++r) {
        // A full table needs a free entry, not just bytes, so a large gap alone is not enough.
        bool full = m->unitCount >= UNIT_TABLE_ENTRIES;
        if (Gap(m) >= need && !full)
            return TakeFromGap(m, cell, kind, inflated, stored, data, staging, stamp,
                               stagingAllocated);
        // Ranked anew in each round, because compaction changes the entry numbers in the list.
        RankUnitsForEviction(m, cell, m->useCounter);
        uint64_t counted = Gap(m);
        uint64_t released = 0;
        uint32_t releasedCount = 0;
        bool compacted = false;
        // Each round asks for an eighth of the need more; the ninth adds a whole need.
        uint64_t target = margin + uint64_t(r) * need / 8 + need;
        for (uint32_t k = 0; k < m->unitCount; ++k) {
            CellUnitEntry& e = m->unitTable[m->rankList[k]];
            if (e.RefCount >= 1 && !e.IsFragment) continue;
            if (!e.IsFragment) {
                // Comes before the length is added, since eviction rounds the length.
                Evict(m, &e);
                ++releasedCount;
            }
            counted += e.CellDataLen;
            released += e.CellDataLen;
            if (counted < target) continue;
            if (!full) {
                CompactUnitPool(m, need);
                compacted = true;
                break;
            }
            // With a full table the loop goes on until four units are dropped or the list ends, so
            // that merging can free entries.
            if (releasedCount > 3) break;
        }
        // For a full table the bytes released serve as the limit, so compaction does not stop at a
        // smaller fragment.
        if (!compacted)
            CompactUnitPool(m, full ? uint32_t(std::min<uint64_t>(released, 0xFFFFFFFFu)) : need);
        if (Gap(m) >= need) {
            if (m->unitCount >= UNIT_TABLE_ENTRIES) {
                m->cacheFigures.refusedUnits++;
                return nullptr;
            }
            return TakeFromGap(m, cell, kind, inflated, stored, data, staging, stamp,
                               stagingAllocated);
        }
        // Units in use can keep free memory apart, so a fragment between them may serve although
        // the gap is too small.
        if (CellUnitEntry* e = TakeFromFragment(m, cell, kind, inflated, stored, data, staging,
                                                stamp, stagingAllocated))
            return e;
    }
    m->cacheFigures.refusedUnits++;
    return nullptr;
}

int32_t EnsurePoolRoom(MapInstance* m, uint32_t size) {
    if (size < 1 || m == nullptr || m->pool == nullptr) return 0;
    if (Gap(m) > size) return 1;
    RankUnitsForEviction(m, 0, m->useCounter);
    uint64_t counted = Gap(m);
    // Fragments rank first, so live units are evicted only if the gap and the fragments do not
    // exceed the size.
    for (uint32_t k = 0; k < m->unitCount && counted <= size; ++k) {
        CellUnitEntry& e = m->unitTable[m->rankList[k]];
        if (e.RefCount >= 1 && !e.IsFragment) continue;
        if (!e.IsFragment) Evict(m, &e);
        counted += e.CellDataLen;
    }
    // Passing the whole pool size keeps compaction from stopping at a fragment, as only the gap
    // counts here.
    CompactUnitPool(m, m->poolSize);
    // Free bytes may still be split up by units in use, so the gap is measured again and 0 means
    // no room.
    return Gap(m) >= Round4(size) ? 1 : 0;
}

uint32_t CountUnitReferences(const MapInstance* m) {
    uint32_t n = 0;
    if (m == nullptr || m->unitTable == nullptr) return 0;
    for (uint32_t i = 0; i < m->unitCount; ++i)
        if (!m->unitTable[i].IsFragment) n += m->unitTable[i].RefCount;
    return n;
}

// Counts hits alone; new units are counted when MakeLive registers them.
void CountCacheHit(MapInstance* m) {
    if (m != nullptr) m->cacheFigures.found++;
}
