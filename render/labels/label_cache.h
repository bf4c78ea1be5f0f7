// The label cache: finished cell layouts kept between frames in one fixed block, carved once
// into blocks of eight size classes and found by a byte key through 40 hash chains. When no
// uncarved room is left, the block at the end of its class's list is recycled; a lookup moves
// an entry one place towards the front of its chain and of its class list, so an entry that is
// never looked up again is the first to go. Links are 32-bit offsets from the pool's start, so
// the carving is the same on any host. Main thread only; no lock.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int32_t LABEL_POOL_BUCKETS = 40;
constexpr int32_t LABEL_POOL_CLASSES = 8;
constexpr uint32_t LABEL_BLOCK_HEAD_BYTES = 28;

struct LabelPoolBucket {
    uint32_t first; // offset of the chain's first block, 0 none
    uint32_t count;
};

struct LabelPoolClass {
    uint32_t front; // offsets, 0 none
    uint32_t end;
    uint32_t blockSize;
};

struct LabelPool {
    uint8_t alignment;
    uint8_t created;
    uint16_t lockWord;
    int16_t bucketCount;
    int16_t classCount;
    uint32_t usableBytes;
    uint32_t totalBytes;
    uint32_t freeBytes;
    uint32_t freeSpace;     // offset of the first byte not carved
    uint32_t operations[6]; // rows of the pool's operation table
    uint32_t classes;       // offset of the size-class table
};
static_assert(sizeof(LabelPool) == 52);
static_assert(sizeof(LabelPoolBucket) == 8 && sizeof(LabelPoolClass) == 12);

struct LabelPoolBlock {
    uint32_t dataLength;
    uint32_t keyLength;
    int16_t bucket; // -1 when in no chain
    uint16_t sizeClass;
    uint32_t classNext; // towards the class list's end
    uint32_t classPrev; // towards its front
    uint32_t chainNext; // away from the chain's first entry
    uint32_t chainPrev;
};
static_assert(sizeof(LabelPoolBlock) == LABEL_BLOCK_HEAD_BYTES);
static_assert(offsetof(LabelPoolBlock, bucket) == 8 && offsetof(LabelPoolBlock, classNext) == 12 &&
              offsetof(LabelPoolBlock, chainPrev) == 24);

// One entry asked for: its key, and for the copying operations its data.
struct LabelCacheRequest {
    const void* key;
    uint32_t keyLength;
    const void* data;
    uint32_t dataLength;
};

// The pool carved at memory (4-byte aligned), or null (also "not enough memory for prealloc!"
// on stderr when the carving does not fit). Called again on the same memory it empties the cache.
LabelPool* LabelPoolCreate(void* memory, uint32_t totalBytes);
// The data area of the entry with the request's key, or null.
void* LabelCacheFind(LabelPool* pool, const LabelCacheRequest* request);
// A data area of dataLength bytes for the key (an entry of the same key is dropped first), or
// null when no block can be had.
void* LabelCacheReserve(LabelPool* pool, const LabelCacheRequest* request);
// Not called by the label engine: reserve and copy the request's data in; find and copy the
// entry's data out (0, or -1 on a miss); put a block at the end of its class list; clear the
// created mark; the key hash over 16-bit units.
void* LabelCacheStore(LabelPool* pool, const LabelCacheRequest* request);
int32_t LabelCacheFindCopy(LabelPool* pool, const LabelCacheRequest* request, void* out,
                           uint32_t outBytes);
void LabelPoolMoveToEnd(LabelPool* pool, LabelPoolBlock* block);
void LabelPoolClearCreated(LabelPool* pool);
uint32_t LabelKeyHash(const void* key, uint32_t length);
uint32_t LabelKeyHash16(const char16_t* key, uint32_t units);
// The block size of a class: (0x20000 >> class) + 28 rounded up to 8.
uint32_t LabelBlockSize(int32_t sizeClass);
