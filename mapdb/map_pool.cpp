/*
 * Manages one caller-supplied buffer as a memory pool, with the header, a table of block records
 * and the data all inside it. The records are kept in address order around a single gap: PoolAlloc
 * cuts blocks from the gap's low or high end, and PoolFree gives them back once they touch it.
 * PoolInit must come first. Allocating, freeing, splitting and merging run under the spin lock in
 * the header, while the size query, the block lookup and the dump read without it. After a change
 * to the gap, SetGap refreshes the header's copies that later calls rely on.
 */
#include "mapdb/map_pool.h"

#include "mapdb/mapdb_result.h"
#include "port/win_time.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#define NAVI_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NAVI_POOL_POISON 1
#endif
#endif
#ifdef NAVI_POOL_POISON
#include <sanitizer/asan_interface.h>
#endif

namespace {

constexpr uint32_t HEADER_BYTES = sizeof(MemPool);

// The pool is one buffer to AddressSanitizer, so free ranges are marked by hand to have stray
// accesses reported. In other builds this does nothing.
void Poison([[maybe_unused]] void* pool, [[maybe_unused]] uint32_t offset,
            [[maybe_unused]] uint32_t size) {
#ifdef NAVI_POOL_POISON
    ASAN_POISON_MEMORY_REGION(static_cast<uint8_t*>(pool) + offset, size);
#endif
}

void Unpoison([[maybe_unused]] void* pool, [[maybe_unused]] uint32_t offset,
              [[maybe_unused]] uint32_t size) {
#ifdef NAVI_POOL_POISON
    ASAN_UNPOISON_MEMORY_REGION(static_cast<uint8_t*>(pool) + offset, size);
#endif
}

PoolBlock* Blocks(MemPool* pool) {
    return reinterpret_cast<PoolBlock*>(PoolAddress(pool, pool->blocks));
}

// Sleeps of 1..199 ms until the word is ours or 2,000 ms have been slept. A sleep is never 0:
// on the harness's frozen clock a zero sleep would spin for ever.
template <typename T>
int32_t SpinTake(T* word, uint32_t seed, bool tickSeed, int32_t timeoutCode) {
    // Lets a plain field serve as an atomic flag. The exchange returns the old value, so 0 means
    // this caller took the lock. The lock is not recursive: taking it again on the same thread
    // waits until the timeout.
    std::atomic_ref<T> flag(*word);
    uint32_t slept = 0;
    while (flag.exchange(T(1), std::memory_order_acquire) != 0) {
        uint32_t s = tickSeed ? win::GetTickCount() - 97u : (seed | slept);
        // The mask and remainder turn any seed into 0 to 199. Function 100 has seed 3 and sleeps 3
        // ms first; function 0 wraps to 0xFFFFFF9F and sleeps 151 ms.
        uint32_t ms = (s & 0x7FFFFFFFu) % 200u;
        if (ms == 0) ms = 1;
        win::Sleep(ms);
        slept += ms;
        if (slept > LOCK_TIMEOUT_MS) return timeoutCode;
    }
    return 0;
}

int32_t Lock(MemPool* pool, int16_t funcId) {
    int32_t rc = SpinTake(&pool->lockFlag, uint32_t(funcId - 97), false, MAPDB_POOL_LOCK_TIMEOUT);
    if (rc == 0) pool->lockHolder = funcId;
    return rc;
}

void Unlock(MemPool* pool, int16_t funcId) {
    // Written before the release, because afterwards another thread may hold the lock and record
    // its own id.
    pool->lockHolder = funcId;
    std::atomic_ref<uint32_t>(pool->lockFlag).store(0, std::memory_order_release);
}

// Copies the gap's record into the header fields that Find, PoolAlloc and PoolGapSize read. It
// must follow each change to that record or to gapIndex.
void SetGap(MemPool* pool) {
    const PoolBlock& gap = Blocks(pool)[pool->gapIndex];
    pool->gapStart = gap.offset;
    pool->gapSize = gap.size;
    pool->gapEnd = gap.offset + gap.size;
}

// Merges every run of not-used records that touches the gap into the gap.
void ReturnFreeBlocks(MemPool* pool, int16_t funcId) {
    // The caller must hold the lock. Example: used, freed 40 at 100, gap 200 at 140, freed 60 at
    // 340, used becomes used, gap 300 at 100, used. A freed block behind a used one is not reached
    // and keeps its record.
    PoolBlock* b = Blocks(pool);
    uint32_t lo = pool->gapIndex;
    uint32_t hi = pool->gapIndex;
    while (lo > 0 && b[lo - 1].state != PTR_USED)
        --lo;
    while (hi + 1 < pool->blockCount && b[hi + 1].state != PTR_USED)
        ++hi;
    if (lo == hi) return;
    // Neighbouring records adjoin without holes, so the first start and the last end describe the
    // whole run.
    uint32_t start = b[lo].offset;
    uint32_t end = b[hi].offset + b[hi].size;
    b[lo] = PoolBlock{start, end - start, funcId, PTR_GAP};
    uint32_t removed = hi - lo;
    std::memmove(&b[lo + 1], &b[hi + 1], (pool->blockCount - hi - 1) * sizeof(PoolBlock));
    pool->blockCount -= removed;
    pool->gapIndex = lo;
    SetGap(pool);
}

// Binary search for a block that starts exactly at offset; an address inside a block gives -1. The
// gap itself is left out of both ranges.
int32_t Find(const MemPool* pool, uint32_t offset) {
    const PoolBlock* b = PoolBlocks(pool);
    int32_t lo;
    int32_t hi;
    // An offset equal to gapStart goes to the upper side, which matters when the gap is empty and
    // the first upper block starts right there.
    if (offset < pool->gapStart) {
        lo = 0;
        hi = int32_t(pool->gapIndex) - 1;
    } else {
        lo = int32_t(pool->gapIndex) + 1;
        hi = int32_t(pool->blockCount) - 1;
    }
    while (lo <= hi) {
        int32_t mid = (lo + hi) / 2;
        if (b[mid].offset == offset) return mid;
        if (b[mid].offset < offset)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// On false *offset stays unset, so callers must test the result before using it.
bool OffsetOf(const MemPool* pool, const void* address, uint32_t* offset) {
    const uint8_t* p = static_cast<const uint8_t*>(address);
    const uint8_t* base = reinterpret_cast<const uint8_t*>(pool);
    if (p == nullptr || p < base || p >= base + pool->size) return false;
    *offset = uint32_t(p - base);
    return true;
}

} // namespace

int32_t TakeSpinLock(uint32_t* word, uint32_t seed, int32_t timeoutCode) {
    return SpinTake(word, seed, false, timeoutCode);
}
// The seed is ignored here: the sleeps derive from the tick count instead.
int32_t TakeSpinLock8(uint8_t* byte, uint32_t, int32_t timeoutCode) {
    return SpinTake(byte, 0, true, timeoutCode);
}
// Does not check who holds the lock, so only the caller that took it may drop it.
void DropSpinLock(uint32_t* word) {
    std::atomic_ref<uint32_t>(*word).store(0, std::memory_order_release);
}
void DropSpinLock8(uint8_t* byte) {
    std::atomic_ref<uint8_t>(*byte).store(0, std::memory_order_release);
}

// Frees no memory: it lifts the sanitizer marks so that the buffer's owner can free or reuse it.
void PoolRelease(MemPool* pool) {
    if (pool != nullptr) Unpoison(pool, 0, pool->size);
}

const PoolBlock* PoolBlocks(const MemPool* pool) {
    return reinterpret_cast<const PoolBlock*>(PoolAddress(pool, pool->blocks));
}

// Lays out an empty pool. The product is taken in 64 bits so that a large maxBlocks cannot wrap;
// 100 blocks need more than 1,244 bytes. The gap occupies a record too, so at most maxBlocks - 1
// blocks can exist. It also resets the lock, so nobody may be using the pool.
int32_t PoolInit(void* buffer, uint32_t size, uint32_t maxBlocks) {
    if (buffer == nullptr || maxBlocks < 1 || uint64_t(size) <= uint64_t(maxBlocks) * 12 + 44)
        return MAPDB_POOL_BUFFER_SMALL;
    // Must precede the memset, which would otherwise be reported for touching marked ranges.
    Unpoison(buffer, 0, size); // a pool laid out here before
    std::memset(buffer, 0, size);
    MemPool* pool = static_cast<MemPool*>(buffer);
    pool->base = 0;
    pool->size = size;
    pool->maxBlocks = maxBlocks;
    pool->blockCount = 1;
    pool->blocks = HEADER_BYTES;
    pool->gapIndex = 0;
    pool->lockFlag = 0;
    pool->lockHolder = -1;
    uint32_t start = HEADER_BYTES + 12 * maxBlocks;
    // Rounded down to a multiple of 4, so that sizes cut from the top keep the alignment.
    uint32_t end = size & ~3u;
    Blocks(pool)[0] = PoolBlock{start, end > start ? end - start : 0, FUNC_ENGINE, PTR_GAP};
    SetGap(pool);
    Poison(pool, start, pool->gapSize);
    return MAPDB_OK;
}

uint8_t* PoolAlloc(MemPool* pool, uint32_t size, int fromTop, int16_t funcId, int32_t* error) {
    int32_t dummy;
    if (error == nullptr) error = &dummy;
    // The limit also keeps the rounding up to 4 below from wrapping to a small number.
    if (pool == nullptr || size > 0x7FFFFFF0u) {
        *error = MAPDB_POOL_EXHAUSTED;
        return nullptr;
    }
    if (Lock(pool, funcId) != 0) {
        *error = MAPDB_POOL_LOCK_TIMEOUT;
        return nullptr;
    }
    size = (size + 3) & ~3u;
    if (size > pool->gapSize) ReturnFreeBlocks(pool, funcId);
    PoolBlock* b = Blocks(pool);
    if (fromTop) {
        // Walks from the last record down to the one just above the gap. A fitting freed block is
        // handed over whole, so a request for 16 bytes may get 64, and no new record is needed.
        // Freed blocks below the gap are not reused this way.
        for (uint32_t i = pool->blockCount; i-- > pool->gapIndex + 1;) {
            if (b[i].state == PTR_FREED && b[i].size >= size) {
                b[i].funcId = funcId;
                b[i].state = PTR_USED;
                Unpoison(pool, b[i].offset, b[i].size);
                Unlock(pool, funcId);
                *error = 0;
                return PoolAddress(pool, b[i].offset);
            }
        }
    }
    // A full record table fails like a full pool.
    if (size > pool->gapSize || pool->blockCount >= pool->maxBlocks) {
        *error = MAPDB_POOL_EXHAUSTED;
        Unlock(pool, funcId);
        return nullptr;
    }
    uint32_t offset;
    uint32_t g = pool->gapIndex;
    if (!fromTop) {
        offset = pool->gapStart;
        // Shifts the gap and everything above it up one record, and the new block takes the old
        // gap's place. With a gap of 400 at 100, a request for 40 gets 100 and leaves a gap of 360
        // at 140.
        std::memmove(&b[g + 1], &b[g], (pool->blockCount - g) * sizeof(PoolBlock));
        b[g] = PoolBlock{offset, size, funcId, PTR_USED};
        pool->blockCount++;
        pool->gapIndex++;
        PoolBlock& gap = b[pool->gapIndex];
        gap = PoolBlock{offset + size, pool->gapSize - size, FUNC_ENGINE, PTR_GAP};
    } else {
        offset = pool->gapEnd - size;
        // The gap keeps its index and start, so only the records above it move. The same request
        // for 40 gets 460 and leaves 360 at 100.
        std::memmove(&b[g + 2], &b[g + 1], (pool->blockCount - g - 1) * sizeof(PoolBlock));
        b[g + 1] = PoolBlock{offset, size, funcId, PTR_USED};
        pool->blockCount++;
        b[g].size -= size;
    }
    SetGap(pool);
    Unpoison(pool, offset, size);
    Unlock(pool, funcId);
    *error = 0;
    return PoolAddress(pool, offset);
}

int32_t PoolFree(MemPool* pool, const void* address, int16_t funcId) {
    if (pool == nullptr) return MAPDB_NOT_IN_POOL;
    if (Lock(pool, funcId) != 0) return MAPDB_POOL_LOCK_TIMEOUT;
    uint32_t offset;
    int32_t i = OffsetOf(pool, address, &offset) ? Find(pool, offset) : -1;
    if (i < 0 || Blocks(pool)[i].state == PTR_GAP) {
        Unlock(pool, funcId);
        return MAPDB_NOT_IN_POOL;
    }
    Blocks(pool)[i].state = PTR_FREED;
    // Must come before the merge, which can move or remove record i.
    Poison(pool, Blocks(pool)[i].offset, Blocks(pool)[i].size);
    ReturnFreeBlocks(pool, funcId);
    Unlock(pool, funcId);
    return MAPDB_OK;
}

// The bytes in the gap alone; freed blocks that do not touch it are not counted.
int32_t PoolGapSize(const MemPool* pool) {
    return pool == nullptr ? -1 : int32_t(pool->gapSize);
}

// The index holds only until the next call that inserts or removes records.
int32_t PoolFindBlock(const MemPool* pool, const void* address) {
    uint32_t offset;
    if (pool == nullptr || !OffsetOf(pool, address, &offset)) return -1;
    return Find(pool, offset);
}

// Divides a block below the gap in two without moving its data; each part can then be freed by
// itself. A block of 100 at 200 with firstSize 30 becomes 32 at 200 and 68 at 232. Returns the
// second part, or nullptr when nothing would be left for it or the record table is full.
uint8_t* PoolSplitBlock(MemPool* pool, const void* address, uint32_t firstSize, int16_t funcId) {
    if (pool == nullptr || Lock(pool, funcId) != 0) return nullptr;
    uint32_t offset;
    int32_t i = OffsetOf(pool, address, &offset) ? Find(pool, offset) : -1;
    PoolBlock* b = Blocks(pool);
    firstSize = (firstSize + 3) & ~3u;
    if (i < 0 || uint32_t(i) >= pool->gapIndex || b[i].size <= firstSize || firstSize == 0 ||
        pool->blockCount >= pool->maxBlocks) {
        Unlock(pool, funcId);
        return nullptr;
    }
    std::memmove(&b[i + 2], &b[i + 1], (pool->blockCount - uint32_t(i) - 1) * sizeof(PoolBlock));
    b[i + 1] = PoolBlock{b[i].offset + firstSize, b[i].size - firstSize, funcId, PTR_USED};
    b[i].size = firstSize;
    b[i].funcId = funcId;
    pool->blockCount++;
    // The new record lies below the gap's record and pushes it up by one. The gap's offset and
    // size stay the same, so SetGap is not needed.
    pool->gapIndex++;
    uint8_t* second = PoolAddress(pool, b[i + 1].offset);
    Unlock(pool, funcId);
    return second;
}

// Joins a block below the gap with an adjoining one of the same state, trying the following block
// first and then the preceding one. In the second case *mergedAddress is lower than address. On
// failure the outputs are null and 0.
int32_t PoolMergeBlock(MemPool* pool, const void* address, int32_t, int16_t funcId,
                       uint8_t** mergedAddress, uint32_t* mergedSize) {
    if (mergedAddress != nullptr) *mergedAddress = nullptr;
    if (mergedSize != nullptr) *mergedSize = 0;
    if (pool == nullptr) return MAPDB_NOT_IN_POOL;
    if (Lock(pool, funcId) != 0) return MAPDB_POOL_LOCK_TIMEOUT;
    uint32_t offset;
    int32_t i = OffsetOf(pool, address, &offset) ? Find(pool, offset) : -1;
    if (i < 0) {
        Unlock(pool, funcId);
        return MAPDB_NOT_IN_POOL;
    }
    PoolBlock* b = Blocks(pool);
    if (uint32_t(i) >= pool->gapIndex) {
        Unlock(pool, funcId);
        return MAPDB_POOL_BUFFER_SMALL;
    }
    int32_t keep = -1;
    // The index test keeps the gap from being taken as the following block.
    if (uint32_t(i + 1) < pool->gapIndex && b[i + 1].offset == b[i].offset + b[i].size &&
        b[i + 1].state == b[i].state)
        keep = i;
    else if (i > 0 && b[i - 1].offset + b[i - 1].size == b[i].offset &&
             b[i - 1].state == b[i].state)
        keep = i - 1;
    if (keep < 0) {
        Unlock(pool, funcId);
        return MAPDB_POOL_BUFFER_SMALL;
    }
    b[keep].size += b[keep + 1].size;
    b[keep].funcId = funcId;
    std::memmove(&b[keep + 1], &b[keep + 2],
                 (pool->blockCount - uint32_t(keep) - 2) * sizeof(PoolBlock));
    pool->blockCount--;
    pool->gapIndex--;
    if (mergedAddress != nullptr) *mergedAddress = PoolAddress(pool, b[keep].offset);
    if (mergedSize != nullptr) *mergedSize = b[keep].size;
    Unlock(pool, funcId);
    return MAPDB_OK;
}

void PoolDump(Stream* stream, const MemPool* pool) {
    if (stream == nullptr || pool == nullptr) return;
    std::fprintf(stream, "[MEM_DEBUG]PtrCount:%d\n", int(pool->blockCount));
    const PoolBlock* b = PoolBlocks(pool);
    for (uint32_t i = 0; i < pool->blockCount; ++i) {
        // The label depends on the side of the gap alone; a freed block is told from a used one by
        // PtrState.
        const char* what = i < pool->gapIndex    ? "Cell data"
                           : i == pool->gapIndex ? "Free block"
                                                 : "User memory";
        std::fprintf(stream, "%d)%s, Size:%d,PtrState:%d,FuncID:%d\n", int(i), what, int(b[i].size),
                     int(b[i].state), int(b[i].funcId));
    }
}
