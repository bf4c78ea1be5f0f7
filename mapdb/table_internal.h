// Shared by the table store's modules: header offsets, page layouts and page I/O.
#pragma once

#include <cstdint>
#include <cstdio>

#include "mapdb/byteorder.h"
#include "mapdb/table_store.h"

// Header words (.CDX offset 0).
enum TableHeaderOffset : int32_t {
    TH_VERSION = 0,
    TH_STAMP = 4,
    TH_TAG = 8,
    TH_RECORD_SIZE = 12,
    TH_RECORD_SIZE2 = 16,
    TH_FIELD_COUNT = 20,
    TH_KEY_LENGTH = 24,
    TH_KEY_OFFSET = 28,
    TH_NAME = 32,
    TH_CLUSTER_BYTES = 64,
    TH_PAGE_EIGHTH = 68,
    TH_MEMORY = 72,
    TH_ONE = 76,
    TH_PAGES_PER_CLUSTER = 80,
    TH_ROOT = 84,
    TH_FIRST_INDEX = 88,
    TH_SECOND_TAG = 92,
    TH_THIRD_TAG = 94,
    TH_COMPARE_MODE = 95,
    TH_RECORDS = 96,
    TH_PAGE_SIZE = 100,
    TH_NODE_AREA = 104,
    TH_CLUSTERS = 108,
    TH_NODE_CAPACITY = 112,
    TH_NODES_USED = 116,
    TH_CDT_END = 120,
    TH_FIELDS = 128,
};

constexpr int32_t FIELD_DESC_SIZE = 32;

inline int32_t HeaderWord(const TableHandle* h, int32_t offset) {
    return GetLeI32(h->header + offset);
}
inline void SetHeaderWord(TableHandle* h, int32_t offset, int32_t value) {
    PutLe32(h->header + offset, static_cast<uint32_t>(value));
    h->headerDirty = 1;
}

// Field descriptors.
inline const uint8_t* FieldDesc(const TableHandle* h, int32_t field) {
    return h->header + TH_FIELDS + field * FIELD_DESC_SIZE;
}
inline int32_t FieldTypeAt(const TableHandle* h, int32_t field) {
    return static_cast<int8_t>(FieldDesc(h, field)[0]);
}
inline int32_t FieldSizeAt(const TableHandle* h, int32_t field) {
    return GetLeI16(FieldDesc(h, field) + 2);
}
inline int32_t FieldOffsetAt(const TableHandle* h, int32_t field) {
    return GetLeI16(FieldDesc(h, field) + 8);
}
inline bool IsVarType(int32_t type) {
    return type == 5 || type == 6;
}
// Bytes a field of the type takes in a record; declared is used by types 1 and 9.
int32_t FieldSizeForType(int32_t type, int32_t declared);

// Nodes and index pages share the entry layout {u32 child; K key bytes} from offset 4.
inline int32_t EntryStride(const TableHandle* h) {
    return 4 + h->keyLength;
}
inline uint8_t* EntryAt(const TableHandle* h, uint8_t* page, int32_t i) {
    return page + 4 + i * EntryStride(h);
}
inline int32_t EntryCount(const uint8_t* page) {
    return GetLeI16(page + 2);
}
inline int32_t EntryChild(const uint8_t* entry) {
    return GetLeI32(entry);
}
inline uint8_t* NodeAt(const TableHandle* h, int32_t index) {
    return h->nodes + index * h->nodeSize;
}
inline int32_t NodeOffset(int32_t index, const TableHandle* h) {
    return TABLE_HEADER_SIZE + index * h->nodeSize;
}
void SetIndexCount(TableHandle* h, uint8_t* page, int32_t count);
inline int32_t IndexNext(const TableHandle* h, const uint8_t* page) {
    return GetLeI32(page + h->pageSize - 4);
}
inline void SetIndexNext(TableHandle* h, uint8_t* page, int32_t next) {
    PutLe32(page + h->pageSize - 4, static_cast<uint32_t>(next));
}

// Data pages: records from 0, trailer {bytes in use; bytes free; i16 count; 0} at S - 12.
inline int32_t RecordCountOf(const TableHandle* h, const uint8_t* page) {
    return GetLeI16(page + h->pageSize - 4);
}
void SetRecordCount(TableHandle* h, uint8_t* page, int32_t count);
inline int32_t MaxRecordsPerPage(const TableHandle* h) {
    return (h->pageSize - 12) / h->recordSize;
}
inline uint8_t* RecordAt(const TableHandle* h, uint8_t* page, int32_t i) {
    return page + i * h->recordSize;
}

void InitIndexPage(TableHandle* h, uint8_t* page, int32_t clusterOffset);
void InitDataPage(TableHandle* h, uint8_t* page);
void InitFreePage(TableHandle* h, uint8_t* page);
inline int32_t FreeCapacity(const TableHandle* h) {
    return (h->pageSize - 16) / 8;
}

// Offsets named by the file, checked against the header's geometry.
bool NodeIndexOf(const TableHandle* h, int32_t offset, int32_t* index);
bool IsClusterOffset(const TableHandle* h, int32_t offset);
bool IsDataPageOffset(const TableHandle* h, int32_t offset);

// The store reads and writes whole pages and frames where it seeks to: a stdio buffer would
// only read a block in before each such write. Before the stream's first read or write.
inline void Unbuffered(Stream* stream) {
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

// Page I/O: 0, or 289 for a failed seek, a short read or a failed write.
int ReadAt(Stream* stream, int32_t offset, void* buffer, int32_t size);
int WriteAt(Stream* stream, int32_t offset, const void* buffer, int32_t size);
// Replace the loaded page (writing a dirty one first); 211 when the page's counts are damaged.
int LoadIndexPage(TableHandle* h, int32_t offset);
int LoadDataPage(TableHandle* h, int32_t offset);
int LoadFreePage(TableHandle* h, int32_t offset);
int WriteFreePage(TableHandle* h);

// Commit mode (table_journal): the journal beside the table and the index of the pages and
// values that the uncommitted frames hold.
constexpr int32_t TABLE_JOURNAL_HEADER = 32;
struct TableJournalEntry {
    int32_t offset;
    int32_t length;
    int32_t dataPos; // in the journal
    int32_t file;    // 0 .CDX, 1 .CDT
};
struct TableJournal {
    Stream* stream;
    uint32_t generation;
    uint32_t chain;
    uint32_t chainAtBatch;
    int32_t writePos;
    int32_t batchStart;
    int32_t entries;
    int32_t capacity;
    int32_t depth;
    TableJournalEntry* entry;
};
// A cluster split writes at most about 2P + 64 distinct pages; twice that leaves room for a
// change of several operations.
inline int32_t TableJournalCapacity(int32_t pagesPerCluster) {
    return 4 * pagesPerCluster + 128;
}
int32_t JournalBytes(int32_t pagesPerCluster);
// Page and value I/O of the table's files, through the journal in commit mode.
int TableRead(TableHandle* h, int32_t file, int32_t offset, void* buffer, int32_t size);
int TableReadUncached(TableHandle* h, int32_t file, int32_t offset, void* buffer, int32_t size);
int TableWrite(TableHandle* h, int32_t file, int32_t offset, const void* data, int32_t size);
int TableJournalOpen(TableHandle* h, uint8_t* memory);
int TableJournalClose(TableHandle* h);
// Before open: copies the committed operations of a journal left by a cut into the files.
int TableRecover(TableHandle* h);
int TableCommitPending(TableHandle* h);
void TableAbandonPending(TableHandle* h);
// The end of a changing operation: commit it, or on failure go back to the last commit.
void FinishChange(TableHandle* h, bool ok);
// Writes every dirty buffer (header, node area, index, data and free-space pages) down to the
// cache, journal or files; FlushPages only the pages.
int FlushBuffers(TableHandle* h);
int FlushPages(TableHandle* h);

// Page cache (table_cache): cluster pages of the .CDX in the handle's memory.
struct TableCacheSlot {
    int32_t offset; // of the page in the .CDX
    int32_t hashNext;
    int32_t older, newer; // use order
    int32_t dirty;        // newer than the file (never in commit mode)
};
struct TableCache {
    int32_t slots;
    int32_t used;
    int32_t pageSize;
    int32_t bucketMask;
    int32_t newest, oldest;
    int32_t dirtyCount;
    TableCacheSlot* slot;
    int32_t* bucket;
    uint8_t* pages;
};
// The handle's own page buffers; indexPage and dataPage point here or into the cache.
inline uint8_t* OwnIndexBuffer(const TableHandle* h) {
    return h->nodes + h->nodeAreaSize;
}
inline uint8_t* OwnDataBuffer(const TableHandle* h) {
    return h->nodes + h->nodeAreaSize + h->pageSize;
}
inline TableCache* CacheOf(TableHandle* h) {
    return h->cacheOffset
               ? reinterpret_cast<TableCache*>(reinterpret_cast<uint8_t*>(h) + h->cacheOffset)
               : nullptr;
}
// The cache's memory for a number of pages, and the pages a memory holds (0: no cache).
int64_t TableCacheBytes(int32_t slots, int32_t pageSize);
int32_t TableCacheSlotsFor(int64_t bytes, int32_t pageSize);
// The whole handle's memory for the geometry with a cache of `slots` pages (update opens).
int64_t TableMemoryWithCache(int32_t nodeArea, int32_t pageSize, int32_t keyLength,
                             int32_t pagesPerCluster, int32_t slots);
void TableCacheInit(TableHandle* h, uint8_t* memory, int64_t bytes);
bool TableCacheable(const TableHandle* h, int32_t file, int32_t offset, int32_t size);
// Copies a cached page out; false when it is not cached.
bool TableCacheGet(TableHandle* h, int32_t offset, void* buffer);
// The cached page at offset, or null; nothing moves in the use order.
const uint8_t* TableCachePeek(TableHandle* h, int32_t offset);
// Caches a page (dirty: the files do not have it yet); 289 when an eviction's write fails.
int TableCachePut(TableHandle* h, int32_t offset, const void* page, bool dirty);
// The cached page itself, loaded if need be, for use in place of a page buffer: it is kept
// (pinned) while indexPage or dataPage points at it, and changes made there reach the journal or
// the file when the buffer is written as usual. Null when the cache is too small to pin pages
// (then *rc is 0) or the read failed (*rc).
uint8_t* TableCachePin(TableHandle* h, int32_t offset, int* rc);
// Writes every dirty page into the .CDX (no sync).
int TableCacheWriteBack(TableHandle* h);
// Forgets every page (after a failed change in commit mode, whose pages are not dirty).
void TableCacheDrop(TableHandle* h);

// Variable-length values (table_space).
int AllocVarSpace(TableHandle* h, int32_t length, int32_t* offset);
int FreeVarSpace(TableHandle* h, int32_t offset, int32_t length);
int WriteVarValue(TableHandle* h, uint8_t* reference, const void* data, int32_t length);
