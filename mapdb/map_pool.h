// The map database's memory pool and its two locks. One pool lives at the start of the memory
// it manages (the work area of the map instance): a 44-byte header, a fixed table of 12-byte
// block records, then the data area. Cell units grow from the low end, everything else from
// the high end; the one free gap lies between. Records hold 32-bit offsets from the pool's own
// start, so the pool can sit anywhere and the record sizes stay as the dump expects.
// The pool lock guards one pool's table; the map lock (mapdb/map_instance.h) guards the whole
// map database and is always taken first. Neither is recursive.
#pragma once

#include "platform/fileio.h"

#include <cstdint>

// Who took a block: the vocabulary of the pool dump.
enum FuncID : int16_t {
    FUNC_ENGINE = -1,               // MapAlloc/MapFree, and the gap record
    FUNC_CHECK_STAGING = 20081,     // staging of the header check block
    FUNC_CHECK_WORK = 20082,        // work buffer of the header check
    FUNC_CELL_UNIT = 20083,         // cell-unit data and its compressed staging
    FUNC_COMPACT = 20086,           // compaction of the unit area
    FUNC_PATCH_STAGING = 20087,     // staging of a map-patch record
    FUNC_UPDATE_STAGING = 20089,    // staging of an update-table unit
    FUNC_GENERATED_STAGING = 20090, // staging of a generated unit
    FUNC_DBUF_STAGING = 20091,      // staging of a 3D or decompressed-cache record
    FUNC_DBUF_TABLE = 20092,        // the decompressed-unit table
};

enum PtrState : int16_t { PTR_GAP = 0, PTR_USED = 1, PTR_FREED = 2 };

struct MemPool {
    uint32_t base; // offset of the pool from itself: always 0
    uint32_t size;
    uint32_t maxBlocks;
    uint32_t blockCount;
    uint32_t blocks; // offset of the block table (44)
    uint32_t gapIndex;
    uint32_t lockFlag; // 0 free, 1 taken; only touched atomically
    int32_t lockHolder;
    uint32_t gapStart; // offsets from the pool
    uint32_t gapEnd;
    uint32_t gapSize;
};
static_assert(sizeof(MemPool) == 44, "pool header is 44 bytes");

struct PoolBlock {
    uint32_t offset; // from the pool
    uint32_t size;
    int16_t funcId;
    int16_t state; // PtrState
};
static_assert(sizeof(PoolBlock) == 12, "block record is 12 bytes");

constexpr uint32_t MAP_POOL_BLOCKS = 512;
constexpr uint32_t LOCK_TIMEOUT_MS = 2000;

// Under AddressSanitizer the data area outside used blocks is poisoned, so that a read past a
// block (a cell unit, a table handle) is reported like one past a heap block. PoolRelease hands
// the whole memory back to its owner unpoisoned; without the sanitizer it does nothing.
int32_t PoolInit(void* buffer, uint32_t size, uint32_t maxBlocks);
void PoolRelease(MemPool* pool);
// The block's address, or null with *error 103 (no room or no free record) or 104.
uint8_t* PoolAlloc(MemPool* pool, uint32_t size, int fromTop, int16_t funcId, int32_t* error);
int32_t PoolFree(MemPool* pool, const void* address, int16_t funcId);
int32_t PoolGapSize(const MemPool* pool);
// Splits a low-end block after firstSize bytes; the address of the second part or null.
uint8_t* PoolSplitBlock(MemPool* pool, const void* address, uint32_t firstSize, int16_t funcId);
int32_t PoolMergeBlock(MemPool* pool, const void* address, int32_t unused, int16_t funcId,
                       uint8_t** mergedAddress, uint32_t* mergedSize);
void PoolDump(Stream* stream, const MemPool* pool);
// Record index of the block that starts at address, -1 when none does (no lock taken).
int32_t PoolFindBlock(const MemPool* pool, const void* address);
const PoolBlock* PoolBlocks(const MemPool* pool);
inline uint8_t* PoolAddress(const MemPool* pool, uint32_t offset) {
    return reinterpret_cast<uint8_t*>(const_cast<MemPool*>(pool)) + offset;
}

// The lock word: an atomic exchange with short sleeps on the stand-in's clock, given up after
// 2,000 ms. 0, or timeoutCode.
int32_t TakeSpinLock(uint32_t* word, uint32_t seed, int32_t timeoutCode);
int32_t TakeSpinLock8(uint8_t* byte, uint32_t seed, int32_t timeoutCode);
void DropSpinLock(uint32_t* word);
void DropSpinLock8(uint8_t* byte);
