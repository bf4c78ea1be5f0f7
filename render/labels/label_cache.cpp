/*
 * Keeps byte-keyed entries inside one caller-supplied memory block and hands out pointers to their
 * data. Creation lays out a header, hash buckets, a size-class table and pre-carved blocks, and
 * has to succeed before the lookup and reserve calls do anything. A reserve picks the smallest
 * class that fits, carves a new block while uncarved room lasts and otherwise recycles the end of
 * that class's list. A block in use sits in two lists at once, its hash chain and its class list,
 * and lookups reorder both. A returned pointer holds only until a later reserve recycles its
 * block.
 */
#include "render/labels/label_cache.h"

#include <cstdio>
#include <cstring>

namespace {

// Fixed layout from the pool's start: a 52-byte header, 320 bytes of buckets, the class table at
// offset 372 and the first block at 468.
constexpr uint32_t kHeaderBytes = sizeof(LabelPool);
constexpr uint32_t kBucketTableBytes = LABEL_POOL_BUCKETS * sizeof(LabelPoolBucket);
// Blocks carved at creation, indexed by size class, with class 0 the largest. With the tables they
// take 583412 bytes, the smallest totalBytes that LabelPoolCreate accepts.
constexpr int32_t kCarved[LABEL_POOL_CLASSES] = {1, 2, 4, 4, 10, 5, 5, 10};

uint8_t* Base(LabelPool* pool) {
    return reinterpret_cast<uint8_t*>(pool);
}
LabelPoolBucket* Buckets(LabelPool* pool) {
    return reinterpret_cast<LabelPoolBucket*>(Base(pool) + kHeaderBytes);
}
LabelPoolClass* Classes(LabelPool* pool) {
    return reinterpret_cast<LabelPoolClass*>(Base(pool) + pool->classes);
}
// Offset 0 can mean "none" because the pool's own header lies there, so no block ever has it.
LabelPoolBlock* At(LabelPool* pool, uint32_t offset) {
    return offset == 0 ? nullptr : reinterpret_cast<LabelPoolBlock*>(Base(pool) + offset);
}
uint32_t OffsetOf(LabelPool* pool, const LabelPoolBlock* block) {
    return block == nullptr ? 0 : uint32_t(reinterpret_cast<const uint8_t*>(block) - Base(pool));
}
// The key follows the 28-byte head and the data follows the key without padding, so the data's
// alignment depends on the key length. The first block's key is at offset 496; a 12-byte key puts
// its data at 508, a multiple of 4.
uint8_t* KeyOf(LabelPoolBlock* block) {
    return reinterpret_cast<uint8_t*>(block) + LABEL_BLOCK_HEAD_BYTES;
}

// Doubly linked lists through a pair of link fields of the blocks.
struct ListLinks {
    uint32_t LabelPoolBlock::*next;
    uint32_t LabelPoolBlock::*prev;
};
constexpr ListLinks kChain{&LabelPoolBlock::chainNext, &LabelPoolBlock::chainPrev};
constexpr ListLinks kClass{&LabelPoolBlock::classNext, &LabelPoolBlock::classPrev};

// The block must be in the list: with both links 0 it counts as the sole entry, and *first is set
// to 0. Pass a null last for chains, which keep no end offset.
void Unlink(LabelPool* pool, LabelPoolBlock* b, const ListLinks& l, uint32_t* first,
            uint32_t* last) {
    LabelPoolBlock* prev = At(pool, b->*l.prev);
    LabelPoolBlock* next = At(pool, b->*l.next);
    if (prev != nullptr)
        prev->*l.next = b->*l.next;
    else
        *first = b->*l.next;
    if (next != nullptr)
        next->*l.prev = b->*l.prev;
    else if (last != nullptr)
        *last = b->*l.prev;
    b->*l.next = b->*l.prev = 0;
}

// Swaps the block with the one before it (nothing at the front).
void StepForward(LabelPool* pool, LabelPoolBlock* b, const ListLinks& l, uint32_t* first,
                 uint32_t* last) {
    LabelPoolBlock* prev = At(pool, b->*l.prev);
    if (prev == nullptr) return;
    Unlink(pool, b, l, first, last);
    // Unlink has already joined prev to whatever followed b and corrected *last, so only the links
    // around prev's front side remain. With A, B, C and b = C: B became the last, then C goes
    // between A and B, giving A, C, B.
    const uint32_t self = OffsetOf(pool, b), before = prev->*l.prev;
    b->*l.prev = before;
    b->*l.next = OffsetOf(pool, prev);
    prev->*l.prev = self;
    if (before != 0)
        At(pool, before)->*l.next = self;
    else
        *first = self;
}

// The block stays in its class list with its key bytes intact; it just can't be found any more.
// The bucket test makes a second call harmless, where Unlink would otherwise empty a chain.
void RemoveFromBucket(LabelPool* pool, LabelPoolBlock* b) {
    if (b->bucket < 0 || b->bucket >= LABEL_POOL_BUCKETS) return;
    LabelPoolBucket& bucket = Buckets(pool)[b->bucket];
    Unlink(pool, b, kChain, &bucket.first, nullptr);
    if (bucket.count > 0) bucket.count--;
    b->bucket = -1;
}

// Overwrites the class links and picks the list by sizeClass, so the block must already be out of
// any class list and have its sizeClass set.
void AppendToClass(LabelPool* pool, LabelPoolBlock* b) {
    LabelPoolClass& c = Classes(pool)[b->sizeClass];
    b->classNext = 0;
    b->classPrev = c.end;
    const uint32_t self = OffsetOf(pool, b);
    if (c.end != 0)
        At(pool, c.end)->classNext = self;
    else
        c.front = self;
    c.end = self;
}

// A zero-length key may come with a null pointer, so memcmp is skipped for it.
bool SameKey(LabelPoolBlock* b, const LabelCacheRequest* r) {
    return b->keyLength == r->keyLength &&
           (r->keyLength == 0 || std::memcmp(KeyOf(b), r->key, r->keyLength) == 0);
}

LabelPoolBlock* FindBlock(LabelPool* pool, const LabelCacheRequest* r) {
    const uint32_t bucket = LabelKeyHash(r->key, r->keyLength) % LABEL_POOL_BUCKETS;
    for (LabelPoolBlock* b = At(pool, Buckets(pool)[bucket].first); b != nullptr;
         b = At(pool, b->chainNext))
        if (SameKey(b, r)) return b;
    return nullptr;
}

bool Usable(const LabelPool* pool, const LabelCacheRequest* r) {
    return pool != nullptr && pool->created != 0 && r != nullptr &&
           (r->key != nullptr || r->keyLength == 0);
}

// The pool's operation table; the header names its rows.
enum PoolOperation : uint32_t {
    OP_COMPARE,
    OP_FIND,
    OP_FIND_OR_ALLOCATE,
    OP_FIND_OR_COPY,
    OP_FIND_AND_COPY,
    OP_REMOVE_FROM_BUCKET,
};

} // namespace

// Class 0 gives 131104 bytes and class 7 gives 1056, of which 1028 are left for key and data
// together.
uint32_t LabelBlockSize(int32_t sizeClass) {
    return ((0x20000u >> sizeClass) + LABEL_BLOCK_HEAD_BYTES + 7) & ~7u;
}

// Reads from the last byte backwards and samples at most 31 bytes: a 12-byte key is read whole, a
// 64-byte key at every third byte. Bytes are sign-extended whatever the platform's char is. For
// the single byte 0x41, h starts at 1 and becomes 1 ^ (32 + 0 + 65) = 96, which is bucket 16.
uint32_t LabelKeyHash(const void* key, uint32_t length) {
    const auto* k = static_cast<const int8_t*>(key);
    uint32_t h = length;
    const uint32_t step = (length >> 5) + 1;
    for (uint32_t i = length; i >= step; i -= step)
        h ^= (h << 5) + (h >> 2) + uint32_t(int32_t(k[i - 1]));
    return h;
}

// Units are zero-extended here, unlike the bytes above, so the two hashes are not interchangeable;
// the chains use the byte version.
uint32_t LabelKeyHash16(const char16_t* key, uint32_t units) {
    uint32_t h = units;
    const uint32_t step = (units >> 5) + 1;
    for (uint32_t i = units; i >= step; i -= step)
        h ^= (h << 5) + (h >> 2) + uint32_t(key[i - 1]);
    return h;
}

LabelPool* LabelPoolCreate(void* memory, uint32_t totalBytes) {
    if (memory == nullptr || totalBytes < 1) return nullptr;
    if (totalBytes < kHeaderBytes + kBucketTableBytes) return nullptr;
    auto* pool = static_cast<LabelPool*>(memory);
    std::memset(pool, 0, kHeaderBytes + kBucketTableBytes);
    pool->totalBytes = totalBytes;
    pool->alignment = 8;
    pool->bucketCount = LABEL_POOL_BUCKETS;
    pool->usableBytes = totalBytes - kBucketTableBytes - kHeaderBytes;
    for (uint32_t i = 0; i < 6; ++i)
        pool->operations[i] = OP_COMPARE + i;
    pool->classes = kHeaderBytes + kBucketTableBytes;
    // Signed and 64 bits wide so that a shortfall shows as a negative value. The check runs before
    // any block is written, and created is still 0 if it fails.
    int64_t remaining = pool->usableBytes;
    for (int32_t c = 0; c < LABEL_POOL_CLASSES; ++c) {
        remaining -= int64_t(kCarved[c]) * LabelBlockSize(c) + int64_t(sizeof(LabelPoolClass));
        if (remaining < 0) {
            std::fputs("not enough memory for prealloc!\n", stderr);
            return nullptr;
        }
    }
    LabelPoolClass* classes = Classes(pool);
    std::memset(classes, 0, LABEL_POOL_CLASSES * sizeof(LabelPoolClass));
    pool->classCount = LABEL_POOL_CLASSES;
    pool->freeBytes = uint32_t(remaining);
    uint32_t at = pool->classes + LABEL_POOL_CLASSES * uint32_t(sizeof(LabelPoolClass));
    for (int32_t c = 0; c < LABEL_POOL_CLASSES; ++c) {
        classes[c].blockSize = LabelBlockSize(c);
        for (int32_t k = 0; k < kCarved[c]; ++k) {
            auto* b = At(pool, at);
            std::memset(b, 0, LABEL_BLOCK_HEAD_BYTES);
            b->sizeClass = uint16_t(c);
            b->bucket = -1;
            AppendToClass(pool, b);
            at += classes[c].blockSize;
        }
    }
    // Uncarved room starts right after the last block. With totalBytes 1048576 that is offset
    // 583412, leaving freeBytes at 465164.
    pool->freeSpace = at;
    pool->created = 1;
    return pool;
}

void* LabelCacheFind(LabelPool* pool, const LabelCacheRequest* request) {
    if (!Usable(pool, request)) return nullptr;
    LabelPoolBlock* b = FindBlock(pool, request);
    if (b == nullptr) return nullptr;
    StepForward(pool, b, kChain, &Buckets(pool)[b->bucket].first, nullptr);
    LabelPoolClass& c = Classes(pool)[b->sizeClass];
    StepForward(pool, b, kClass, &c.front, &c.end);
    return KeyOf(b) + b->keyLength;
}

void* LabelCacheReserve(LabelPool* pool, const LabelCacheRequest* request) {
    if (!Usable(pool, request)) return nullptr;
    // Done before the size is checked, so a request that then fails has still dropped the old
    // entry. The old block keeps its place in its class list until recycled.
    if (LabelPoolBlock* old = FindBlock(pool, request)) RemoveFromBucket(pool, old);
    // The 64-bit sum keeps huge lengths from wrapping to a small size that would seem to fit.
    const uint64_t needed =
        uint64_t(request->keyLength) + request->dataLength + LABEL_BLOCK_HEAD_BYTES;
    LabelPoolClass* classes = Classes(pool);
    int32_t sizeClass = -1;
    // Runs from the smallest class upwards in size. A 12-byte key with 1016 data bytes needs
    // exactly 1056 and gets class 7; one byte more takes class 6, with 2080.
    for (int32_t c = LABEL_POOL_CLASSES - 1; c >= 0; --c)
        if (classes[c].blockSize >= needed) {
            sizeClass = c;
            break;
        }
    if (sizeClass < 0) return nullptr;
    LabelPoolClass& c = classes[sizeClass];
    LabelPoolBlock* b = nullptr;
    // Uncarved room is used first, even if the class list holds blocks without an entry. Only the
    // head is cleared, so the data area holds arbitrary bytes until the caller fills it.
    if (pool->freeBytes >= c.blockSize) {
        b = At(pool, pool->freeSpace);
        pool->freeSpace += c.blockSize;
        pool->freeBytes -= c.blockSize;
        std::memset(b, 0, LABEL_BLOCK_HEAD_BYTES);
        b->bucket = -1;
    } else {
        b = At(pool, c.end);
        if (b == nullptr) return nullptr;
        Unlink(pool, b, kClass, &c.front, &c.end);
        // Must come before the new bucket is written below, since the old number tells which chain
        // to leave.
        RemoveFromBucket(pool, b);
    }
    const uint32_t bucket = LabelKeyHash(request->key, request->keyLength) % LABEL_POOL_BUCKETS;
    b->sizeClass = uint16_t(sizeClass);
    b->keyLength = request->keyLength;
    b->dataLength = request->dataLength;
    b->bucket = int16_t(bucket);
    b->classNext = b->classPrev = 0;
    if (request->keyLength > 0) std::memcpy(KeyOf(b), request->key, request->keyLength);
    LabelPoolBucket& chain = Buckets(pool)[bucket];
    b->chainPrev = 0;
    b->chainNext = chain.first;
    if (chain.first != 0) At(pool, chain.first)->chainPrev = OffsetOf(pool, b);
    chain.first = OffsetOf(pool, b);
    chain.count++;
    // The new entry joins at the end, which makes it the next of its class to be recycled until a
    // lookup steps it forward or another block is appended behind it.
    AppendToClass(pool, b);
    return KeyOf(b) + b->keyLength;
}

// With null data the entry is still made and its area returned unfilled.
void* LabelCacheStore(LabelPool* pool, const LabelCacheRequest* request) {
    void* data = LabelCacheReserve(pool, request);
    if (data != nullptr && request->dataLength > 0 && request->data != nullptr)
        std::memcpy(data, request->data, request->dataLength);
    return data;
}

// Copies at most outBytes and returns 0 even when the data was cut short or out is null. Unlike
// LabelCacheFind it leaves the entry's place in both lists unchanged.
int32_t LabelCacheFindCopy(LabelPool* pool, const LabelCacheRequest* request, void* out,
                           uint32_t outBytes) {
    if (!Usable(pool, request)) return -1;
    LabelPoolBlock* b = FindBlock(pool, request);
    if (b == nullptr) return -1;
    const uint32_t n = b->dataLength < outBytes ? b->dataLength : outBytes;
    if (out != nullptr && n > 0) std::memcpy(out, KeyOf(b) + b->keyLength, n);
    return 0;
}

// Makes the block the next of its class to be recycled; its chain is untouched, so it can still be
// found. It must be in its class list already.
void LabelPoolMoveToEnd(LabelPool* pool, LabelPoolBlock* block) {
    if (pool == nullptr || block == nullptr || block->sizeClass >= LABEL_POOL_CLASSES) return;
    LabelPoolClass& c = Classes(pool)[block->sizeClass];
    Unlink(pool, block, kClass, &c.front, &c.end);
    AppendToClass(pool, block);
}

// From here lookups miss and reserves return null until LabelPoolCreate runs again; the blocks
// themselves are not changed.
void LabelPoolClearCreated(LabelPool* pool) {
    if (pool != nullptr) pool->created = 0;
}
