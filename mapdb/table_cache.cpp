// Keyed table store: the page cache. The cluster pages of the ".CDX" file (index and data pages)
// are kept in the handle's memory after the journal's room, as many as it holds, least recently
// used first out. Without commit mode a written page stays in the cache, dirty, until it is
// evicted, flushed or the table closes; in commit mode every write has already gone to the
// journal, so cached pages are never dirty and a failed change only has to forget them all.
//
// Layout: {TableCache; slots x TableCacheSlot; buckets x i32; slots x page bytes}.
#include <cstring>

#include "mapdb/mapdb_result.h"
#include "mapdb/table_internal.h"

namespace {

constexpr int32_t kNone = -1;
// Fewer slots than this are used as copies only: pinning the two loaded pages would leave
// too little for the pages an operation reads and writes besides them.
constexpr int32_t kPinSlots = 4;

int64_t Align8(int64_t v) {
    return (v + 7) / 8 * 8;
}

int32_t BucketsFor(int32_t slots) {
    int32_t buckets = 1;
    while (buckets < slots)
        buckets *= 2;
    return buckets;
}

uint8_t* PageOf(TableCache* c, int32_t slot) {
    return c->pages + static_cast<int64_t>(slot) * c->pageSize;
}

int32_t& BucketOf(TableHandle* h, int32_t offset) {
    TableCache* c = CacheOf(h);
    int32_t page = (offset - h->firstCluster) / c->pageSize;
    return c->bucket[page & c->bucketMask];
}

int32_t Lookup(TableHandle* h, int32_t offset) {
    TableCache* c = CacheOf(h);
    for (int32_t i = BucketOf(h, offset); i != kNone; i = c->slot[i].hashNext)
        if (c->slot[i].offset == offset) return i;
    return kNone;
}

void Unlink(TableCache* c, int32_t i) {
    TableCacheSlot& s = c->slot[i];
    if (s.older != kNone)
        c->slot[s.older].newer = s.newer;
    else
        c->oldest = s.newer;
    if (s.newer != kNone)
        c->slot[s.newer].older = s.older;
    else
        c->newest = s.older;
    s.older = s.newer = kNone;
}

void MakeNewest(TableCache* c, int32_t i) {
    TableCacheSlot& s = c->slot[i];
    s.older = c->newest;
    s.newer = kNone;
    if (c->newest != kNone) c->slot[c->newest].newer = i;
    c->newest = i;
    if (c->oldest == kNone) c->oldest = i;
}

void Touch(TableCache* c, int32_t i) {
    if (c->newest == i) return;
    Unlink(c, i);
    MakeNewest(c, i);
}

// Writes a dirty page and the dirty pages cached right after it, with one seek: a cluster
// built or moved goes out in one run, not a page at a time.
int WriteBackSlot(TableHandle* h, int32_t i) {
    TableCache* c = CacheOf(h);
    if (!c->slot[i].dirty) return MAPDB_OK;
    int32_t offset = c->slot[i].offset;
    if (WriteAt(h->cdx, offset, PageOf(c, i), c->pageSize) != MAPDB_OK) return TABLE_NOT_FOUND;
    c->slot[i].dirty = 0;
    --c->dirtyCount;
    for (;;) {
        if (offset > INT32_MAX - c->pageSize) break;
        offset += c->pageSize;
        int32_t next = Lookup(h, offset);
        if (next == kNone || !c->slot[next].dirty) break;
        uint32_t size = static_cast<uint32_t>(c->pageSize);
        // The stream stands right after the page before: no seek.
        if (ChunkedWrite(PageOf(c, next), 1, size, h->cdx) != size) return TABLE_NOT_FOUND;
        c->slot[next].dirty = 0;
        --c->dirtyCount;
    }
    return MAPDB_OK;
}

bool Pinned(TableHandle* h, int32_t i) {
    const uint8_t* page = PageOf(CacheOf(h), i);
    return page == h->indexPage || page == h->dataPage;
}

// A free slot, or the least recently used one not pinned, written back and unhashed; kNone
// when the write-back fails (the page stays cached and dirty).
int32_t TakeSlot(TableHandle* h) {
    TableCache* c = CacheOf(h);
    if (c->used < c->slots) return c->used++;
    int32_t i = c->oldest;
    while (i != kNone && Pinned(h, i))
        i = c->slot[i].newer;
    if (i == kNone || WriteBackSlot(h, i) != MAPDB_OK) return kNone;
    if (c->slot[i].offset != kNone) {
        int32_t* link = &BucketOf(h, c->slot[i].offset);
        while (*link != i)
            link = &c->slot[*link].hashNext;
        *link = c->slot[i].hashNext;
    }
    Unlink(c, i);
    return i;
}

// A taken slot for the page at offset, hashed and newest.
void Claim(TableHandle* h, int32_t i, int32_t offset) {
    TableCache* c = CacheOf(h);
    TableCacheSlot& s = c->slot[i];
    s.offset = offset;
    s.dirty = 0;
    int32_t& head = BucketOf(h, offset);
    s.hashNext = head;
    head = i;
    MakeNewest(c, i);
}

} // namespace

int64_t TableCacheBytes(int32_t slots, int32_t pageSize) {
    if (slots < 1) return 0;
    return Align8(sizeof(TableCache)) +
           Align8(static_cast<int64_t>(slots) * sizeof(TableCacheSlot) +
                  static_cast<int64_t>(BucketsFor(slots)) * 4) +
           static_cast<int64_t>(slots) * pageSize;
}

int32_t TableCacheSlotsFor(int64_t bytes, int32_t pageSize) {
    if (pageSize < 1 || bytes < 1) return 0;
    // A first guess from the size of a slot (with a bucket or two), then exact.
    int64_t perSlot = pageSize + static_cast<int64_t>(sizeof(TableCacheSlot)) + 4;
    int64_t slots = bytes / perSlot;
    if (slots > INT16_MAX) slots = INT16_MAX;
    while (slots > 0 && TableCacheBytes(static_cast<int32_t>(slots), pageSize) > bytes)
        --slots;
    while (slots < INT16_MAX && TableCacheBytes(static_cast<int32_t>(slots) + 1, pageSize) <= bytes)
        ++slots;
    return static_cast<int32_t>(slots);
}

void TableCacheInit(TableHandle* h, uint8_t* memory, int64_t bytes) {
    h->cacheOffset = 0;
    int32_t slots = TableCacheSlotsFor(bytes, h->pageSize);
    if (slots < 1) return;
    TableCache* c = reinterpret_cast<TableCache*>(memory);
    std::memset(c, 0, sizeof(TableCache));
    c->slots = slots;
    c->pageSize = h->pageSize;
    int32_t buckets = BucketsFor(slots);
    c->bucketMask = buckets - 1;
    c->slot = reinterpret_cast<TableCacheSlot*>(memory + Align8(sizeof(TableCache)));
    c->bucket = reinterpret_cast<int32_t*>(c->slot + slots);
    c->pages = memory + Align8(sizeof(TableCache)) +
               Align8(static_cast<int64_t>(slots) * sizeof(TableCacheSlot) +
                      static_cast<int64_t>(buckets) * 4);
    h->cacheOffset = static_cast<int32_t>(memory - reinterpret_cast<uint8_t*>(h));
    TableCacheDrop(h);
}

bool TableCacheable(const TableHandle* h, int32_t file, int32_t offset, int32_t size) {
    return h->cacheOffset && file == 0 && size == h->pageSize && offset >= h->firstCluster &&
           (offset - h->firstCluster) % h->pageSize == 0;
}

bool TableCacheGet(TableHandle* h, int32_t offset, void* buffer) {
    int32_t i = Lookup(h, offset);
    if (i == kNone) return false;
    if (buffer != PageOf(CacheOf(h), i))
        std::memcpy(buffer, PageOf(CacheOf(h), i), static_cast<size_t>(h->pageSize));
    Touch(CacheOf(h), i);
    return true;
}

const uint8_t* TableCachePeek(TableHandle* h, int32_t offset) {
    int32_t i = Lookup(h, offset);
    return i == kNone ? nullptr : PageOf(CacheOf(h), i);
}

int TableCachePut(TableHandle* h, int32_t offset, const void* page, bool dirty) {
    TableCache* c = CacheOf(h);
    int32_t i = Lookup(h, offset);
    if (i == kNone) {
        i = TakeSlot(h);
        if (i == kNone) return TABLE_NOT_FOUND;
        Claim(h, i, offset);
    } else {
        Touch(c, i);
    }
    // The loaded page written from its place in the cache is already there.
    if (page != PageOf(c, i)) std::memcpy(PageOf(c, i), page, static_cast<size_t>(h->pageSize));
    TableCacheSlot& s = c->slot[i];
    if (dirty && !s.dirty) ++c->dirtyCount;
    if (!dirty && s.dirty) --c->dirtyCount;
    s.dirty = dirty ? 1 : 0;
    return MAPDB_OK;
}

uint8_t* TableCachePin(TableHandle* h, int32_t offset, int* rc) {
    *rc = MAPDB_OK;
    TableCache* c = CacheOf(h);
    if (!c || c->slots < kPinSlots) return nullptr;
    int32_t i = Lookup(h, offset);
    if (i != kNone) {
        Touch(c, i);
        return PageOf(c, i);
    }
    i = TakeSlot(h);
    if (i == kNone) {
        *rc = TABLE_NOT_FOUND;
        return nullptr;
    }
    *rc = TableReadUncached(h, 0, offset, PageOf(c, i), h->pageSize);
    if (*rc != MAPDB_OK) {
        // Back in use order as an empty slot, found by no lookup.
        c->slot[i].offset = kNone;
        c->slot[i].dirty = 0;
        MakeNewest(c, i);
        return nullptr;
    }
    Claim(h, i, offset);
    return PageOf(c, i);
}

int TableCacheWriteBack(TableHandle* h) {
    TableCache* c = CacheOf(h);
    if (!c || c->dirtyCount == 0) return MAPDB_OK;
    int rc = MAPDB_OK;
    for (int32_t i = 0; i < c->used; ++i)
        if (WriteBackSlot(h, i) != MAPDB_OK) rc = TABLE_NOT_FOUND;
    return rc;
}

void TableCacheDrop(TableHandle* h) {
    TableCache* c = CacheOf(h);
    if (!c) return;
    c->used = 0;
    c->dirtyCount = 0;
    c->newest = c->oldest = kNone;
    for (int32_t i = 0; i <= c->bucketMask; ++i)
        c->bucket[i] = kNone;
}
