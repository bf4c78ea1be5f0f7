// Keyed table store: files, geometry, header, pages and field access.
#include <algorithm>
#include <cstring>

#include "mapdb/mapdb_result.h"
#include "mapdb/table_internal.h"
#include "port/win_time.h"

namespace {

// Sizes that ComputeGeometry derives from the expected number of records, the record size and the
// key length. TableCreate writes them into the header and places the handle's buffers by them,
// while TableSizeForSchema takes only the recommended size. A table that is opened gets its sizes
// from its header through CheckHeader instead.
struct TableGeometry {
    // One index page and P - 1 data pages make a cluster of P pages.
    int32_t pagesPerCluster;
    int32_t nodeAreaSize;
    int32_t pageSize;
    // A node has the shape of an index page's start: 4 bytes, then P entries of a 4-byte offset
    // and a key.
    int32_t nodeSize;
    int32_t nodeCapacity;
    int32_t memory;      // stored in the header: the buffers and the journal's room
    int32_t recommended; // with a page cache for the expected records
};

// The cache takes at most this much of a handle's memory, and at least this many pages.
constexpr int64_t kCacheCapBytes = 8 << 20;
// Wins over the byte cap: with pages of 2 MiB the cap alone would give 4 pages, and
// CachePagesWanted raises that to 8.
constexpr int32_t kCacheMinPages = 8;

// For v of zero or more and a positive unit. RoundUp(5000, 4096) is 9095 / 4096 * 4096 = 8192, and
// a multiple of the unit stays as it is.
int64_t RoundUp(int64_t v, int64_t unit) {
    return (v + unit - 1) / unit * unit;
}

// The handle record and its fixed buffers: header, node area, four pages and the search key.
int64_t BufferBytes(int64_t nodeArea, int64_t pageSize, int64_t keyLength) {
    // The four pages are index, data, scratch and free page. PlaceBuffers lays the pointers out in
    // this same order, so a buffer added there must be counted here too.
    return TABLE_HANDLE_RECORD + TABLE_HEADER_SIZE + nodeArea + 4 * pageSize + keyLength;
}

// The fixed buffers and, 8-aligned after them, the commit-mode journal state.
int64_t JournalStart(int64_t nodeArea, int64_t pageSize, int64_t keyLength) {
    return RoundUp(BufferBytes(nodeArea, pageSize, keyLength), 8);
}

// Where the cache starts: after the journal's room for a handle that may write.
int64_t CacheStart(int64_t nodeArea, int64_t pageSize, int64_t keyLength, int64_t pages) {
    return RoundUp(
        JournalStart(nodeArea, pageSize, keyLength) + JournalBytes(static_cast<int32_t>(pages)), 8);
}

// The least memory a table made here asks for: everything up to the cache, with no cache page
// counted. TableCreate stores it as TH_MEMORY and refuses a smaller handle.
int64_t HandleMemory(int64_t nodeArea, int64_t pageSize, int64_t keyLength, int64_t pages) {
    return RoundUp(CacheStart(nodeArea, pageSize, keyLength, pages), 4096);
}

// Clamps the wish between kCacheMinPages and what fits in kCacheCapBytes. With 4,096-byte pages
// the cap is 2,048 pages, so 1,695 stays 1,695, 5,000 becomes 2,048 and 3 becomes 8.
int32_t CachePagesWanted(int64_t pages, int64_t pageSize) {
    int64_t most = kCacheCapBytes / pageSize;
    if (most < kCacheMinPages) most = kCacheMinPages;
    if (pages < kCacheMinPages) pages = kCacheMinPages;
    return static_cast<int32_t>(pages < most ? pages : most);
}

// With a cache of the pages wanted, rounded up to 4,096 like the stored word.
int64_t MemoryWithCache(int64_t nodeArea, int64_t pageSize, int64_t keyLength, int64_t pages,
                        int64_t pagesWanted) {
    int32_t slots = CachePagesWanted(pagesWanted, pageSize);
    return RoundUp(CacheStart(nodeArea, pageSize, keyLength, pages) +
                       TableCacheBytes(slots, static_cast<int32_t>(pageSize)),
                   4096);
}

// Picks the cluster width and node area from the expected records, then derives page, node and
// memory sizes. For 50,000 records of 64 bytes with an 8-byte key: P = 64, a page of 4,096 bytes,
// a node of 4 + 64 * 12 = 772 bytes, and 32,768 / 772 = 42 nodes.
TableGeometry ComputeGeometry(int32_t expectedRecords, int32_t recordSize, int32_t keyLength) {
    TableGeometry g{};
    if (expectedRecords > 1000000) {
        g.pagesPerCluster = 256;
        g.nodeAreaSize = 131072;
    } else if (expectedRecords > 200000) {
        g.pagesPerCluster = 128;
        g.nodeAreaSize = 65536;
    } else if (expectedRecords > 30000) {
        g.pagesPerCluster = 64;
        g.nodeAreaSize = 32768;
    } else {
        g.pagesPerCluster = 32;
        g.nodeAreaSize = 16384;
    }
    // The page is sized for P records, then rounded: 40 * 32 = 1,280 becomes 2,048, while 70 * 32
    // = 2,240 goes straight to 4,096.
    int64_t s = static_cast<int64_t>(recordSize) * g.pagesPerCluster;
    s = s < 2048 ? RoundUp(s, 2048) : RoundUp(s, 4096);
    g.pageSize = static_cast<int32_t>(s);
    g.nodeSize = 4 + g.pagesPerCluster * (4 + keyLength);
    g.nodeCapacity = g.nodeAreaSize / g.nodeSize;
    g.memory = static_cast<int32_t>(HandleMemory(g.nodeAreaSize, s, keyLength, g.pagesPerCluster));
    // Random insertion leaves data pages between half and wholly full; their index pages and
    // a few spare.
    int64_t perPage = std::min<int64_t>(g.pagesPerCluster - 3, (s - 12) / recordSize);
    // Counts on pages half full. In the 50,000-record case perPage is min(61, 63) = 61, half of it
    // is 30, and 50,000 / 30 + 1 gives 1,667 data pages. The max keeps the divisor at 1 or more
    // when a page holds a single record.
    int64_t dataPages = expectedRecords / std::max<int64_t>(1, perPage / 2) + 1;
    // Adds about one index page for each P - 2 data pages, and two spare: 1,667 + 26 + 2 = 1,695
    // in the same case.
    int64_t pages = dataPages + dataPages / (g.pagesPerCluster - 2) + 2;
    g.recommended = static_cast<int32_t>(
        MemoryWithCache(g.nodeAreaSize, s, keyLength, g.pagesPerCluster, pages));
    return g;
}

bool EndsWith(const char* text, const char* tail) {
    size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}

// Both paths from the name given to open: an explicit ".CDX" names the index file, and its
// value file is the same name with ".CDT" in its place.
bool BuildOpenPaths(TableHandle* h, const char* name) {
    // Fails only when a path would not fit in TABLE_PATH_CHARS with its terminator. The match is
    // case-sensitive, so a name with ".cdx" gets ".CDX" appended.
    size_t n = std::strlen(name);
    const char* cdx = std::strstr(name, ".CDX");
    if (cdx) {
        if (n >= TABLE_PATH_CHARS) return false;
        std::memcpy(h->cdxPath, name, n + 1);
        std::memcpy(h->cdtPath, name, n + 1);
        // The last ".CDX" is the extension.
        const char* last = cdx;
        // The search resumes one character after each match, so for "a.CDX.CDX" last ends on the
        // second one and only that extension is changed in the value file's name.
        for (const char* p = cdx; (p = std::strstr(p + 1, ".CDX")) != nullptr;)
            last = p;
        // Offset 3 from the dot is the 'X', so ".CDX" turns into ".CDT" with the length unchanged.
        h->cdtPath[last - name + 3] = 'T';
        return true;
    }
    // Room is needed for four characters of extension and the terminator, which the five-byte
    // copies bring along.
    if (n + 4 >= TABLE_PATH_CHARS) return false;
    std::memcpy(h->cdxPath, name, n);
    std::memcpy(h->cdxPath + n, ".CDX", 5);
    std::memcpy(h->cdtPath, name, n);
    std::memcpy(h->cdtPath + n, ".CDT", 5);
    return true;
}

// Clearing the pointers is what marks the handle closed: TableClose then returns at once when
// called again, and TableFlush and TableBeginChange test cdx before doing anything.
void CloseStreams(TableHandle* h) {
    if (h->cdx) FileClose(h->cdx);
    if (h->cdt) FileClose(h->cdt);
    h->cdx = nullptr;
    h->cdt = nullptr;
}

// Needs nodeAreaSize and pageSize set, so it runs after CheckHeader or after the geometry has been
// copied in. The load functions may later point indexPage and dataPage into the page cache;
// header, nodes and freePage stay at these places.
void PlaceBuffers(TableHandle* h) {
    uint8_t* base = reinterpret_cast<uint8_t*>(h);
    h->header = base + TABLE_HANDLE_RECORD;
    h->nodes = h->header + TABLE_HEADER_SIZE;
    h->indexPage = OwnIndexBuffer(h);
    h->dataPage = OwnDataBuffer(h);
    // Scratch, free page and search key are counted from dataPage, so dataPage must be the
    // handle's own buffer here and not a cached page.
    h->scratch = h->dataPage + h->pageSize;
    h->freePage = h->scratch + h->pageSize;
    h->searchKey = h->freePage + h->pageSize;
}

// Key field and record size from the descriptors; false when they do not describe a record
// with the header's key.
bool DeriveRecord(TableHandle* h, int32_t fieldCount) {
    // Walks the descriptors and demands that fields lie back to back: sizes 4, 8 and 20 must have
    // offsets 0, 4 and 12, giving a record of 32 bytes. Reads keyOffset and keyLength from the
    // handle, so both must be set first.
    int32_t offset = 0;
    h->keyField = -1;
    h->hasVarFields = 0;
    for (int32_t i = 0; i < fieldCount; ++i) {
        int32_t type = FieldTypeAt(h, i);
        if (type < 0 || type > 9) return false;
        int32_t size = FieldSizeForType(type, FieldSizeAt(h, i));
        if (size < 1 || FieldOffsetAt(h, i) != offset) return false;
        // The key must be exactly one whole field, with the same offset and the same size. The
        // first match is kept.
        if (offset == h->keyOffset && size == h->keyLength && h->keyField < 0)
            h->keyField = static_cast<int16_t>(i);
        if (IsVarType(type)) h->hasVarFields = 1;
        offset += size;
        // The record size is kept in 16 bits; testing inside the loop also stops the sum long
        // before it could overflow.
        if (offset > INT16_MAX) return false;
    }
    h->recordSize = static_cast<int16_t>(offset);
    return h->keyField >= 0;
}

// Every count and offset of the header, checked before anything else is read by it.
int CheckHeader(TableHandle* h, int32_t memorySize, int32_t fileSize) {
    // Works in two stages. The plain words are range-checked as locals first, then copied into the
    // handle, because DeriveRecord, NodeIndexOf and IsClusterOffset work from the handle's fields.
    // A new check that uses one of those helpers has to come after the copies.
    const uint8_t* hd = h->header;
    int32_t fields = GetLeI32(hd + TH_FIELD_COUNT);
    int32_t p = GetLeI32(hd + TH_PAGES_PER_CLUSTER);
    int32_t s = GetLeI32(hd + TH_PAGE_SIZE);
    int32_t n = GetLeI32(hd + TH_NODE_AREA);
    int32_t k = GetLeI32(hd + TH_KEY_LENGTH);
    int32_t keyOffset = GetLeI32(hd + TH_KEY_OFFSET);
    if (GetLeI32(hd + TH_VERSION) != 1) return MAPDB_BAD_FORMAT;
    if (fields < 1 || fields > TABLE_MAX_FIELDS) return MAPDB_BAD_FORMAT;
    if (p != 32 && p != 64 && p != 128 && p != 256) return MAPDB_BAD_FORMAT;
    if (s < 2048 || s % 2048 != 0 || s > (1 << 24)) return MAPDB_BAD_FORMAT;
    if (n < 1 || n > (1 << 24) || k < 1 || k > 4096 || keyOffset < 0) return MAPDB_BAD_FORMAT;
    // Computed in 64 bits, then bounded by the node area, which is at most 16 MiB, so the later
    // cast to 32 bits loses nothing.
    int64_t nodeSize = 4 + static_cast<int64_t>(p) * (4 + k);
    // An index page holds the same entries as a node and needs 8 bytes more at its end, where
    // SetIndexCount writes the second copy of the count.
    if (nodeSize > n || nodeSize + 8 > s) return MAPDB_BAD_FORMAT;
    // Another writer may round its node capacity down; never more than the area holds.
    int64_t capacity = GetLeI32(hd + TH_NODE_CAPACITY);
    if (capacity < 0 || capacity > n / nodeSize || capacity > INT16_MAX) return MAPDB_BAD_FORMAT;
    int32_t used = GetLeI32(hd + TH_NODES_USED);
    if (used < 0 || used > capacity) return MAPDB_BAD_FORMAT;
    int32_t clusters = GetLeI32(hd + TH_CLUSTERS);
    // The end of the last cluster. With p at most 256 and s at most 2^24 the product fits in 64
    // bits for any 32-bit cluster count. File offsets are 32-bit, so an end past INT32_MAX is
    // refused.
    int64_t end =
        TABLE_HEADER_SIZE + static_cast<int64_t>(n) + static_cast<int64_t>(clusters) * p * s;
    if (clusters < 1 || end > INT32_MAX) return MAPDB_BAD_FORMAT;
    // The value file begins with a free page of one page size, so its end cannot lie before s.
    if (GetLeI32(hd + TH_RECORDS) < 0 || GetLeI32(hd + TH_CDT_END) < s) return MAPDB_BAD_FORMAT;

    h->pagesPerCluster = p;
    h->pageSize = s;
    h->nodeAreaSize = n;
    h->keyLength = k;
    h->keyOffset = keyOffset;
    h->compareMode = hd[TH_COMPARE_MODE];
    h->nodeSize = static_cast<int32_t>(nodeSize);
    h->firstCluster = TABLE_HEADER_SIZE + n;
    if (!DeriveRecord(h, fields)) return MAPDB_BAD_FORMAT;
    // The stored record size must agree with the sum of the fields, and one record must fit beside
    // the 12-byte trailer of a data page.
    if (GetLeI32(hd + TH_RECORD_SIZE) != h->recordSize || h->recordSize > s - 12)
        return MAPDB_BAD_FORMAT;

    // A root of -1 means the table has no node yet. Any other value must be the start of a node in
    // use; the index itself is not needed here.
    int32_t root = GetLeI32(hd + TH_ROOT);
    int32_t index = 0;
    if (root != -1 && !NodeIndexOf(h, root, &index)) return MAPDB_BAD_FORMAT;
    int32_t first = GetLeI32(hd + TH_FIRST_INDEX);
    if (first != -1 && !IsClusterOffset(h, first)) return MAPDB_BAD_FORMAT;

    // The stored memory word is the writer's own figure; the buffers must fit whatever it says.
    if (memorySize < GetLeI32(hd + TH_MEMORY) || memorySize < BufferBytes(n, s, k))
        return TABLE_BAD_ARGUMENT;
    if (fileSize < end) return TABLE_NOT_FOUND; // truncated: its pages cannot be read
    return MAPDB_OK;
}

// Returns -1 when the seek fails, which CheckHeader then treats like a truncated file. The stream
// is left at its end, which does no harm to ReadAt and WriteAt because they seek first.
int32_t StreamSize(Stream* stream) {
    if (FileSeek(stream, 0, SEEK_END) != 0) return -1;
    return FileTell(stream);
}

// Opens in a fixed order: paths, journal recovery, streams, header check, buffers, cache, nodes,
// first pages and, for a writable handle, the journal. Each step relies on the ones before it.
// Failures after the streams are open close them again before returning.
int TableOpen(const char* name, TableHandle* h, int32_t size, bool update) {
    if (!name || !h || size < 1) return TABLE_BAD_ARGUMENT;
    if (size < TABLE_HANDLE_RECORD + TABLE_HEADER_SIZE) return TABLE_BAD_ARGUMENT;
    // Clears the caller's whole block. Until TableCacheInit and TableJournalOpen run, cacheOffset
    // is 0 and journal is null, so the early reads work without cache or journal.
    std::memset(h, 0, static_cast<size_t>(size));
    h->self = h;
    h->memorySize = size;
    if (!BuildOpenPaths(h, name)) return TABLE_BAD_ARGUMENT;
    // A cut may have left committed operations in the journal only.
    int recovered = TableRecover(h);
    if (recovered != MAPDB_OK) return recovered;
    // Commit mode syncs through the journal; the files themselves are opened without it.
    const char* mode = update ? "r+b" : "rb";
    h->cdx = FileOpen(h->cdxPath, mode);
    h->cdt = FileOpen(h->cdtPath, mode);
    h->readOnly = update ? 0 : 1;
    // If either file opens for reading only, the whole handle becomes read-only. An open for
    // update can thus succeed with readOnly set, and no journal is opened for it.
    if (!h->cdx) {
        h->cdx = FileOpen(h->cdxPath, "rb");
        h->readOnly = 1;
    }
    if (!h->cdt) {
        h->cdt = FileOpen(h->cdtPath, "rb");
        h->readOnly = 1;
    }
    if (!h->cdx || !h->cdt) {
        CloseStreams(h);
        return TABLE_OPEN_FAILED;
    }
    Unbuffered(h->cdx);
    Unbuffered(h->cdt);
    h->header = reinterpret_cast<uint8_t*>(h) + TABLE_HANDLE_RECORD;
    int rc = TableRead(h, 0, 0, h->header, TABLE_HEADER_SIZE);
    // The header must pass before PlaceBuffers, since the buffer positions are computed from its
    // page and node area sizes.
    if (rc == MAPDB_OK) rc = CheckHeader(h, size, StreamSize(h->cdx));
    if (rc != MAPDB_OK) {
        CloseStreams(h);
        return rc;
    }
    PlaceBuffers(h);
    // A reader never journals: its cache starts after the buffers.
    int64_t cacheStart =
        update ? CacheStart(h->nodeAreaSize, h->pageSize, h->keyLength, h->pagesPerCluster)
               : JournalStart(h->nodeAreaSize, h->pageSize, h->keyLength);
    // Memory that ends before this point simply leaves the table without a cache; that is not an
    // error.
    if (size > cacheStart)
        TableCacheInit(h, reinterpret_cast<uint8_t*>(h) + cacheStart, size - cacheStart);
    // -1 stands for no page loaded. The zero left by memset would not do: offset 0 is the first
    // free page, and LoadFreePage(h, 0) would return without reading it.
    h->indexPageOffset = -1;
    h->dataPageOffset = -1;
    h->freePageOffset = -1;
    rc = TableRead(h, 0, TABLE_HEADER_SIZE, h->nodes, h->nodeAreaSize);
    int32_t used = HeaderWord(h, TH_NODES_USED);
    // The used count was checked against the node capacity, so each node lies in the area just
    // read. A node may be full with P entries, while an index page holds at most P - 1.
    for (int32_t i = 0; rc == MAPDB_OK && i < used; ++i) {
        int32_t count = EntryCount(NodeAt(h, i));
        if (count < 0 || count > h->pagesPerCluster) rc = MAPDB_BAD_FORMAT;
    }
    int32_t root = HeaderWord(h, TH_ROOT);
    int32_t first = HeaderWord(h, TH_FIRST_INDEX);
    if (first == -1) first = h->firstCluster;
    // An empty table needs no page from the file: the first index and data page are built in
    // memory, with the offsets of pages 0 and 1 of cluster 0. They are not marked dirty, and
    // current stays null because there is no record.
    if (rc == MAPDB_OK && root == -1) {
        InitIndexPage(h, h->indexPage, h->firstCluster);
        h->indexPageOffset = h->firstCluster;
        InitDataPage(h, h->dataPage);
        h->dataPageOffset = h->firstCluster + h->pageSize;
    } else if (rc == MAPDB_OK) {
        rc = LoadIndexPage(h, first);
        // Otherwise the handle is placed on the first record of the first data page, provided that
        // the index has an entry and the page has a record.
        if (rc == MAPDB_OK && EntryCount(h->indexPage) > 0) {
            rc = LoadDataPage(h, EntryChild(EntryAt(h, h->indexPage, 0)));
            if (rc == MAPDB_OK && HeaderWord(h, TH_RECORDS) > 0 &&
                RecordCountOf(h, h->dataPage) > 0)
                h->current = h->dataPage;
        }
    }
    if (rc == MAPDB_OK) rc = LoadFreePage(h, 0);
    // A writable handle starts in commit mode, so the journal's room is required here and too
    // small a block fails the open. A read-only handle skips this.
    if (rc == MAPDB_OK && !h->readOnly) {
        int64_t start = JournalStart(h->nodeAreaSize, h->pageSize, h->keyLength);
        if (size < start + JournalBytes(h->pagesPerCluster))
            rc = TABLE_BAD_ARGUMENT;
        else
            rc = TableJournalOpen(h, reinterpret_cast<uint8_t*>(h) + start);
    }
    if (rc != MAPDB_OK) {
        CloseStreams(h);
        return rc;
    }
    h->visited = 0;
    return MAPDB_OK;
}

// Takes off one extension only. The length test leaves a name that is nothing but an extension as
// it is, so the result never becomes empty this way.
void StripExtension(char* name) {
    if (std::strlen(name) >= 5 && (EndsWith(name, ".CDX") || EndsWith(name, ".CDT")))
        name[std::strlen(name) - 4] = 0;
}

// Directory and name are joined with no separator between them, so the directory has to end with
// its own. strnlen allows a directory that fills its array without a terminator.
bool BuildCreatePaths(const TableSchema* schema, const char* name, char* cdx, char* cdt) {
    size_t d = strnlen(schema->directory, sizeof(schema->directory));
    size_t n = std::strlen(name);
    if (d + n + 4 >= TABLE_PATH_CHARS) return false;
    std::memcpy(cdx, schema->directory, d);
    std::memcpy(cdx + d, name, n);
    std::memcpy(cdx + d + n, ".CDX", 5);
    std::memcpy(cdt, cdx, d + n);
    std::memcpy(cdt + d + n, ".CDT", 5);
    return true;
}

// Tests by opening for reading, so a file that is there but cannot be opened counts as missing.
bool FileExists(const char* path) {
    Stream* s = FileOpen(path, "rb");
    if (!s) return false;
    FileClose(s);
    return true;
}

} // namespace

// Bytes for a writable handle with exactly this many cache slots, journal room included. Unlike
// MemoryWithCache it neither limits the slots nor rounds up to 4,096.
int64_t TableMemoryWithCache(int32_t nodeArea, int32_t pageSize, int32_t keyLength,
                             int32_t pagesPerCluster, int32_t slots) {
    return CacheStart(nodeArea, pageSize, keyLength, pagesPerCluster) +
           TableCacheBytes(slots, pageSize);
}

// The declared size counts for types 1 and 9 only; the others have a fixed width. An unknown type
// gives 0, which DeriveRecord and TableCreate reject through their test for a size below 1.
int32_t FieldSizeForType(int32_t type, int32_t declared) {
    switch (type) {
    case 0:
        return 4;
    case 1:
    case 9:
        return declared;
    case 2:
        return 1;
    case 3:
    case 4:
    case 5:
    case 6:
    case 8:
        return 8;
    case 7:
        return 20;
    default:
        return 0;
    }
}

// The count is kept twice, in 16 bits near the front and in 32 bits eight bytes before the end.
// Change it only through here so that the copies agree.
void SetIndexCount(TableHandle* h, uint8_t* page, int32_t count) {
    PutLe16(page + 2, static_cast<uint16_t>(count));
    PutLe32(page + h->pageSize - 8, static_cast<uint32_t>(count));
}

// Rewrites the 12-byte trailer: bytes used, bytes free, count and a zero. With 4,096-byte pages
// and 64-byte records, a count of 10 stores 640 used and 3,444 free. The count must not exceed
// what fits before the trailer, or the free figure would go below zero.
void SetRecordCount(TableHandle* h, uint8_t* page, int32_t count) {
    int32_t used = count * h->recordSize;
    PutLe32(page + h->pageSize - 12, static_cast<uint32_t>(used));
    PutLe32(page + h->pageSize - 8, static_cast<uint32_t>(h->pageSize - 12 - used));
    PutLe16(page + h->pageSize - 4, static_cast<uint16_t>(count));
    PutLe16(page + h->pageSize - 2, 0);
}

// Gives entry i the offset of page i + 1 of the cluster in advance: for a cluster at 100,000 with
// 4,096-byte pages, entry 0 gets 104,096. Keys are filled with 0xFF and the count is 0, so no
// entry is in use yet. The last entry points just past the cluster, but LoadIndexPage accepts no
// more than P - 1 entries.
void InitIndexPage(TableHandle* h, uint8_t* page, int32_t clusterOffset) {
    std::memset(page, 0, static_cast<size_t>(h->pageSize));
    for (int32_t i = 0; i < h->pagesPerCluster; ++i) {
        uint8_t* e = EntryAt(h, page, i);
        PutLe32(e, static_cast<uint32_t>(clusterOffset + (i + 1) * h->pageSize));
        std::memset(e + 4, 0xFF, static_cast<size_t>(h->keyLength));
    }
    SetIndexCount(h, page, 0);
    SetIndexNext(h, page, -1);
}

// Same trailer as SetRecordCount with a count of 0: after the memset only the free bytes differ
// from zero.
void InitDataPage(TableHandle* h, uint8_t* page) {
    std::memset(page, 0, static_cast<size_t>(h->pageSize));
    PutLe32(page + h->pageSize - 8, static_cast<uint32_t>(h->pageSize - 12));
}

// The count in the first word stays 0 and the capacity goes into the second. LoadFreePage checks
// that count against FreeCapacity when the page is read back.
void InitFreePage(TableHandle* h, uint8_t* page) {
    std::memset(page, 0, static_cast<size_t>(h->pageSize));
    PutLe32(page + 4, static_cast<uint32_t>(FreeCapacity(h)));
    PutLe32(page + 12, 0xFFFFFFFFu);
}

// Turns a file offset into a node number, and accepts only exact node starts below the used count.
// With 772-byte nodes, 1,544 bytes past the header is node 2, valid once three nodes are in use.
// The index may be written even when the result is false.
bool NodeIndexOf(const TableHandle* h, int32_t offset, int32_t* index) {
    if (offset < TABLE_HEADER_SIZE || offset >= h->firstCluster) return false;
    int32_t rel = offset - TABLE_HEADER_SIZE;
    if (rel % h->nodeSize != 0) return false;
    *index = rel / h->nodeSize;
    return *index < GetLeI32(h->header + TH_NODES_USED);
}

// True only for the first page of an existing cluster, which is its index page. With 32 pages of
// 2,048 bytes, clusters begin every 65,536 bytes from firstCluster.
bool IsClusterOffset(const TableHandle* h, int32_t offset) {
    if (offset < h->firstCluster) return false;
    int64_t clusterBytes = static_cast<int64_t>(h->pagesPerCluster) * h->pageSize;
    int64_t rel = offset - h->firstCluster;
    return rel % clusterBytes == 0 && rel / clusterBytes < GetLeI32(h->header + TH_CLUSTERS);
}

bool IsDataPageOffset(const TableHandle* h, int32_t offset) {
    if (offset < h->firstCluster) return false;
    int64_t rel = offset - h->firstCluster;
    if (rel % h->pageSize != 0) return false;
    int64_t page = rel / h->pageSize;
    // Page 0 of each cluster is the index page and is refused. With P = 32, page 32 is the index
    // page of cluster 1 and page 33 its first data page.
    return page % h->pagesPerCluster != 0 &&
           page / h->pagesPerCluster < GetLeI32(h->header + TH_CLUSTERS);
}

// The item size is 1, so the result is a byte count and a short read counts as failure. The buffer
// may then be partly filled.
int ReadAt(Stream* stream, int32_t offset, void* buffer, int32_t size) {
    if (!stream || offset < 0 || FileSeek(stream, offset, SEEK_SET) != 0) return TABLE_NOT_FOUND;
    uint32_t got = ThrottledRead(buffer, 1, static_cast<uint32_t>(size), stream);
    return got == static_cast<uint32_t>(size) ? MAPDB_OK : TABLE_NOT_FOUND;
}

// A short write is reported as failure, but the bytes that did go out stay in the file.
int WriteAt(Stream* stream, int32_t offset, const void* buffer, int32_t size) {
    if (!stream || offset < 0 || FileSeek(stream, offset, SEEK_SET) != 0) return TABLE_NOT_FOUND;
    uint32_t put = ChunkedWrite(buffer, 1, static_cast<uint32_t>(size), stream);
    return put == static_cast<uint32_t>(size) ? MAPDB_OK : TABLE_NOT_FOUND;
}

// Makes the index page at offset the loaded one, saving a changed one first. The offset is checked
// before anything is touched, so a bad one leaves the present page loaded. Pointers into the old
// page are no longer valid after a successful change of page.
int LoadIndexPage(TableHandle* h, int32_t offset) {
    if (offset == h->indexPageOffset) return MAPDB_OK;
    if (!IsClusterOffset(h, offset)) return MAPDB_BAD_FORMAT;
    if (h->indexDirty) {
        // Dirty without an offset means a new table whose first cluster is not in the file yet;
        // FlushBuffers writes that cluster whole and gives the page its offset.
        if (h->indexPageOffset < 0) {
            if (FlushBuffers(h) != MAPDB_OK) return TABLE_NOT_FOUND;
        } else if (TableWrite(h, 0, h->indexPageOffset, h->indexPage, h->pageSize) != MAPDB_OK) {
            return TABLE_NOT_FOUND;
        }
        h->indexDirty = 0;
    }
    // From here until the checks pass no page counts as loaded, so a failed read cannot be taken
    // for the old page by a later call.
    h->indexPageOffset = -1;
    // Going back to the own buffer unpins the old cached page, so its slot can be reused. It also
    // keeps the plain read below from overwriting another page's slot.
    h->indexPage = OwnIndexBuffer(h);
    int rc = MAPDB_OK;
    uint8_t* cached = TableCachePin(h, offset, &rc);
    // Null with rc still MAPDB_OK means there is no cache or it is too small to pin pages; only
    // then is the page read into the own buffer.
    if (cached)
        h->indexPage = cached;
    else if (rc == MAPDB_OK)
        rc = TableRead(h, 0, offset, h->indexPage, h->pageSize);
    int32_t count = EntryCount(h->indexPage);
    // A cluster has P - 1 data pages, so an index page can have no more entries than that.
    if (rc == MAPDB_OK && (count < 0 || count > h->pagesPerCluster - 1)) rc = MAPDB_BAD_FORMAT;
    if (rc != MAPDB_OK) {
        h->indexPage = OwnIndexBuffer(h);
        return rc;
    }
    h->indexPageOffset = offset;
    return MAPDB_OK;
}

// The counterpart of LoadIndexPage for data pages. When the page is already loaded, current keeps
// its place; otherwise it is cleared, and the caller has to set it again.
int LoadDataPage(TableHandle* h, int32_t offset) {
    if (offset == h->dataPageOffset) return MAPDB_OK;
    if (!IsDataPageOffset(h, offset)) return MAPDB_BAD_FORMAT;
    if (h->dataDirty) {
        if (TableWrite(h, 0, h->dataPageOffset, h->dataPage, h->pageSize) != MAPDB_OK)
            return TABLE_NOT_FOUND;
        h->dataDirty = 0;
    }
    // current points into the page that is about to be replaced.
    h->current = nullptr;
    h->dataPageOffset = -1;
    h->dataPage = OwnDataBuffer(h);
    int rc = MAPDB_OK;
    uint8_t* cached = TableCachePin(h, offset, &rc);
    if (cached)
        h->dataPage = cached;
    else if (rc == MAPDB_OK)
        rc = TableRead(h, 0, offset, h->dataPage, h->pageSize);
    int32_t count = RecordCountOf(h, h->dataPage);
    if (rc == MAPDB_OK && (count < 0 || count > MaxRecordsPerPage(h))) rc = MAPDB_BAD_FORMAT;
    if (rc != MAPDB_OK) {
        // Drops a pinned page that failed its check, so dataPage does not keep pointing at a cache
        // slot that may be given to another page.
        h->dataPage = OwnDataBuffer(h);
        return rc;
    }
    h->dataPageOffset = offset;
    return MAPDB_OK;
}

int WriteFreePage(TableHandle* h) {
    if (!h->freeDirty) return MAPDB_OK;
    int32_t offset = h->freePageOffset < 0 ? 0 : h->freePageOffset;
    if (TableWrite(h, 1, offset, h->freePage, h->pageSize) != MAPDB_OK) return TABLE_NOT_FOUND;
    h->freeDirty = 0;
    return MAPDB_OK;
}

// There is one buffer for free pages, so a changed page must be written before the next is read
// into it. If that write fails, the buffer and its offset stay as they were.
int LoadFreePage(TableHandle* h, int32_t offset) {
    if (offset == h->freePageOffset) return MAPDB_OK;
    if (WriteFreePage(h) != MAPDB_OK) return TABLE_NOT_FOUND;
    h->freePageOffset = -1;
    int rc = TableRead(h, 1, offset, h->freePage, h->pageSize);
    if (rc != MAPDB_OK) return rc;
    int32_t count = GetLeI32(h->freePage);
    if (count < 0 || count > FreeCapacity(h)) return MAPDB_BAD_FORMAT;
    h->freePageOffset = offset;
    return MAPDB_OK;
}

// Gives the memory to offer TableOpen: the stored word, or more when this store's buffers, journal
// and a cache for the file need it. Returns -1 when the name is null or too long, or the file
// cannot be opened or read.
int32_t TableQuerySize(const char* name) {
    if (!name) return -1;
    char path[TABLE_PATH_CHARS + 8];
    size_t n = std::strlen(name);
    if (n + 5 > sizeof(path)) return -1;
    std::memcpy(path, name, n + 1);
    if (!std::strstr(name, ".CDX")) std::memcpy(path + n, ".CDX", 5);
    Stream* s = FileOpen(path, "rb");
    if (!s) return -1;
    // Only the bytes before TH_NODE_CAPACITY are read, so a header word used below must lie wholly
    // before that offset.
    uint8_t head[TH_NODE_CAPACITY];
    int rc = ReadAt(s, 0, head, sizeof(head));
    FileClose(s);
    if (rc != MAPDB_OK) return -1;
    // Another writer's word may be below what this store's buffers take for the geometry; the
    // cache is asked for every page of the file and a cluster more.
    int32_t word = GetLeI32(head + TH_MEMORY);
    int64_t area = GetLeI32(head + TH_NODE_AREA), page = GetLeI32(head + TH_PAGE_SIZE);
    int64_t k = GetLeI32(head + TH_KEY_LENGTH), pages = GetLeI32(head + TH_PAGES_PER_CLUSTER);
    int64_t clusters = GetLeI32(head + TH_CLUSTERS);
    // Values out of range do not fail the query; the stored word is returned and CheckHeader
    // judges the header at open. The bounds also keep the sums below within 64 bits.
    if (area < 1 || area > (1 << 24) || page < 1 || page > (1 << 24) || k < 1 || k > 4096 ||
        pages < 1 || pages > 256 || clusters < 1 || clusters > INT32_MAX / page)
        return word;
    // Three clusters of 32 pages ask for 4 * 32 = 128 cache pages, which CachePagesWanted may
    // still cut to the byte cap.
    int64_t need = MemoryWithCache(area, page, k, pages, (clusters + 1) * pages);
    // Never less than the stored word, because CheckHeader refuses a handle smaller than that.
    return need > word && need <= INT32_MAX ? static_cast<int32_t>(need) : word;
}

// Returns the stored word alone, with no cache added. CheckHeader still wants room for this
// store's own buffers, and an open for update wants the journal's room as well, so a file with a
// small word can need more.
int32_t TableQueryMinimumSize(const char* name) {
    if (!name) return -1;
    char path[TABLE_PATH_CHARS + 8];
    size_t n = std::strlen(name);
    if (n + 5 > sizeof(path)) return -1;
    std::memcpy(path, name, n + 1);
    if (!std::strstr(name, ".CDX")) std::memcpy(path + n, ".CDX", 5);
    Stream* s = FileOpen(path, "rb");
    if (!s) return -1;
    uint8_t head[TH_NODE_CAPACITY];
    int rc = ReadAt(s, 0, head, sizeof(head));
    FileClose(s);
    if (rc != MAPDB_OK) return -1;
    return GetLeI32(head + TH_MEMORY);
}

// Like TableQuerySize, but returns 0 when the table's stored name does not occur in the name
// given. A stored "maps/ROADS.CDX" is reduced to "ROADS", which matches "data/ROADS.CDX". The
// comparison is case-sensitive, and an empty stored name matches everything.
int32_t TableQuerySizeChecked(const char* name) {
    int32_t size = TableQuerySize(name);
    if (size < 0) return size;
    char path[TABLE_PATH_CHARS + 8];
    size_t n = std::strlen(name);
    // The copy needs no length test: TableQuerySize returned -1 for a name that does not fit in a
    // buffer of this size.
    std::memcpy(path, name, n + 1);
    if (!std::strstr(name, ".CDX")) std::memcpy(path + n, ".CDX", 5);
    Stream* s = FileOpen(path, "rb");
    if (!s) return -1;
    // One byte more than is read, so a name that fills all 32 bytes still ends in a zero.
    char stored[33] = {};
    int rc = ReadAt(s, TH_NAME, stored, 32);
    FileClose(s);
    if (rc != MAPDB_OK) return 0;
    const char* base = stored;
    for (const char* p = stored; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    char bare[33] = {};
    std::memcpy(bare, base, std::strlen(base));
    StripExtension(bare);
    return std::strstr(name, bare) ? size : 0;
}

// Values below 1 are replaced by defaults before the geometry is computed. The result includes a
// cache for the expected records, so it is never below the minimum that TableCreate demands for
// the same values.
int32_t TableSizeForSchema(int32_t expectedRecords, int32_t recordSize, int32_t keyLength) {
    if (expectedRecords < 1) expectedRecords = 50000;
    if (recordSize < 1) recordSize = 64;
    if (keyLength < 1) keyLength = 8;
    return ComputeGeometry(expectedRecords, recordSize, keyLength).recommended;
}

int TableOpenReadOnly(const char* name, TableHandle* handle, int32_t size) {
    return TableOpen(name, handle, size, false);
}

int TableOpenForUpdate(const char* name, TableHandle* handle, int32_t size) {
    return TableOpen(name, handle, size, true);
}

int TableCreateFromSchema(const TableSchema* schema, TableHandle* handle, int32_t size) {
    if (!schema) return TABLE_BAD_ARGUMENT;
    // Works on a copy because the name is terminated and stripped in place; the caller's schema
    // stays unchanged.
    TableSchema local = *schema;
    local.name[sizeof(local.name) - 1] = 0;
    StripExtension(local.name);
    char cdx[TABLE_PATH_CHARS], cdt[TABLE_PATH_CHARS];
    if (!BuildCreatePaths(&local, local.name, cdx, cdt)) return TABLE_BAD_ARGUMENT;
    // Only a complete pair of files counts as an existing table. Without replace it is refused
    // with TABLE_NOT_FOUND.
    if (FileExists(cdx) && FileExists(cdt)) {
        if (!local.replace) return TABLE_NOT_FOUND;
        // Opening with "w+b" empties both files. If either cannot be opened, the call ends before
        // TableCreate clears the handle.
        Stream* a = FileOpen(cdx, "w+b");
        Stream* b = FileOpen(cdt, "w+b");
        if (a) FileClose(a);
        if (b) FileClose(b);
        if (!a || !b) return TABLE_NOT_FOUND;
    }
    return TableCreate(&local, handle, size);
}

// Checks the whole schema and the size before it clears the handle or opens a file, so a refusal
// there leaves both untouched. Then it builds the header and empty pages in memory, writes them
// out and turns commit mode on.
int TableCreate(const TableSchema* schema, TableHandle* h, int32_t size) {
    if (!schema || !h || size < 769) return TABLE_BAD_ARGUMENT;
    int32_t fields = schema->fieldCount;
    if (fields < 1 || fields > TABLE_MAX_FIELDS || !schema->fields) return TABLE_BAD_ARGUMENT;
    int32_t recordSize = 0;
    bool keyFound = false;
    for (int32_t i = 0; i < fields; ++i) {
        const TableFieldDef& f = schema->fields[i];
        int32_t fieldSize = FieldSizeForType(f.type, f.size);
        if (f.type < 0 || f.type > 9 || fieldSize < 1) return TABLE_BAD_ARGUMENT;
        // The same rule as in DeriveRecord: one field must have exactly the key's offset and size.
        if (recordSize == schema->keyOffset && fieldSize == schema->keyLength) keyFound = true;
        recordSize += fieldSize;
    }
    if (!keyFound || recordSize != schema->recordSize || recordSize > INT16_MAX)
        return TABLE_BAD_ARGUMENT;
    TableGeometry g = ComputeGeometry(schema->expectedRecords, recordSize, schema->keyLength);
    // The pages must hold an index page and P - 1 records; the handle must hold the buffers.
    if (g.nodeSize + 8 > g.pageSize || g.nodeSize > g.nodeAreaSize ||
        static_cast<int64_t>(recordSize) * (g.pagesPerCluster - 1) > g.pageSize - 12 ||
        size < g.memory)
        return TABLE_BAD_ARGUMENT;

    char name[128];
    std::memcpy(name, schema->name, sizeof(name));
    name[sizeof(name) - 1] = 0;
    StripExtension(name);
    std::memset(h, 0, static_cast<size_t>(size));
    h->self = h;
    h->memorySize = size;
    if (!BuildCreatePaths(schema, name, h->cdxPath, h->cdtPath)) return TABLE_BAD_ARGUMENT;
    h->cdx = FileOpen(h->cdxPath, "w+b");
    h->cdt = FileOpen(h->cdtPath, "w+b");
    if (!h->cdx || !h->cdt) {
        CloseStreams(h);
        return TABLE_OPEN_FAILED;
    }
    Unbuffered(h->cdx);
    Unbuffered(h->cdt);
    h->pagesPerCluster = g.pagesPerCluster;
    h->pageSize = g.pageSize;
    h->nodeAreaSize = g.nodeAreaSize;
    h->nodeSize = g.nodeSize;
    h->keyLength = schema->keyLength;
    h->keyOffset = schema->keyOffset;
    h->compareMode = schema->compareMode;
    h->firstCluster = TABLE_HEADER_SIZE + g.nodeAreaSize;
    PlaceBuffers(h);
    int64_t cacheStart =
        CacheStart(g.nodeAreaSize, g.pageSize, schema->keyLength, g.pagesPerCluster);
    if (size > cacheStart)
        TableCacheInit(h, reinterpret_cast<uint8_t*>(h) + cacheStart, size - cacheStart);

    // The memset above left the header at zero, so only the words that differ from zero matter;
    // the rest is written for completeness.
    uint8_t* hd = h->header;
    PutLe32(hd + TH_VERSION, 1);
    PutLe32(hd + TH_STAMP, static_cast<uint32_t>(win::GetTickCount()));
    PutLe32(hd + TH_TAG, static_cast<uint32_t>(static_cast<int32_t>(schema->tableTag)));
    PutLe32(hd + TH_RECORD_SIZE, static_cast<uint32_t>(schema->recordSize));
    PutLe32(hd + TH_RECORD_SIZE2, static_cast<uint32_t>(schema->recordSize));
    PutLe32(hd + TH_FIELD_COUNT, static_cast<uint32_t>(fields));
    PutLe32(hd + TH_KEY_LENGTH, static_cast<uint32_t>(schema->keyLength));
    PutLe32(hd + TH_KEY_OFFSET, static_cast<uint32_t>(schema->keyOffset));
    std::memcpy(hd + TH_NAME, name, std::min<size_t>(std::strlen(name), 31));
    PutLe32(hd + TH_CLUSTER_BYTES, static_cast<uint32_t>(g.pagesPerCluster * g.pageSize));
    PutLe32(hd + TH_PAGE_EIGHTH, static_cast<uint32_t>(g.pageSize / 8));
    // The minimum without a cache goes into the file, so a smaller handle than the recommended one
    // can still open the table.
    PutLe32(hd + TH_MEMORY, static_cast<uint32_t>(g.memory));
    PutLe32(hd + TH_ONE, 1);
    PutLe32(hd + TH_PAGES_PER_CLUSTER, static_cast<uint32_t>(g.pagesPerCluster));
    // -1 for root and first index marks the table as empty; TableOpen then builds its first pages
    // in memory instead of loading them.
    PutLe32(hd + TH_ROOT, 0xFFFFFFFFu);
    PutLe32(hd + TH_FIRST_INDEX, 0xFFFFFFFFu);
    PutLe16(hd + TH_SECOND_TAG, static_cast<uint16_t>(static_cast<int16_t>(schema->secondTag)));
    hd[TH_THIRD_TAG] = schema->thirdTag;
    hd[TH_COMPARE_MODE] = schema->compareMode;
    PutLe32(hd + TH_RECORDS, 0);
    PutLe32(hd + TH_PAGE_SIZE, static_cast<uint32_t>(g.pageSize));
    PutLe32(hd + TH_NODE_AREA, static_cast<uint32_t>(g.nodeAreaSize));
    PutLe32(hd + TH_CLUSTERS, 1);
    PutLe32(hd + TH_NODE_CAPACITY, static_cast<uint32_t>(g.nodeCapacity));
    PutLe32(hd + TH_NODES_USED, 0);
    // The first page of the value file is taken by the free page, so values start one page in.
    PutLe32(hd + TH_CDT_END, static_cast<uint32_t>(g.pageSize));
    int32_t offset = 0;
    for (int32_t i = 0; i < fields; ++i) {
        const TableFieldDef& f = schema->fields[i];
        // Bytes not set here stay zero, including the one after a name of 19 characters. The
        // offsets are running sums, the packed layout that DeriveRecord insists on at open.
        uint8_t* d = hd + TH_FIELDS + i * FIELD_DESC_SIZE;
        int32_t fieldSize = FieldSizeForType(f.type, f.size);
        d[0] = static_cast<uint8_t>(f.type);
        PutLe16(d + 2, static_cast<uint16_t>(fieldSize));
        PutLe16(d + 8, static_cast<uint16_t>(offset));
        std::memcpy(d + 12, f.name, strnlen(f.name, 19)); // longer names are cut to 19
        offset += fieldSize;
    }
    // Sets keyField, recordSize and hasVarFields in the handle. The result is not tested because
    // the loop above has applied the same rules to these fields.
    DeriveRecord(h, fields);

    // A dirty index page with offset -1 is the sign by which FlushPages knows that cluster 0 has
    // to be written whole.
    h->indexPageOffset = -1;
    h->dataPageOffset = -1;
    h->freePageOffset = 0;
    InitIndexPage(h, h->indexPage, h->firstCluster);
    InitDataPage(h, h->dataPage);
    InitFreePage(h, h->freePage);
    h->headerDirty = h->nodesDirty = h->indexDirty = h->dataDirty = 1;
    h->freeDirty = 1;
    int rc = FlushBuffers(h);
    // The journal comes after the flush: with a journal FlushBuffers writes only the header words
    // before TH_FIELDS, and the field descriptors would not reach the file. Its room needs no
    // test, since size is at least g.memory, which includes it.
    if (rc == MAPDB_OK)
        rc = TableJournalOpen(h, reinterpret_cast<uint8_t*>(h) +
                                     JournalStart(h->nodeAreaSize, h->pageSize, h->keyLength));
    return rc;
}

// Switching on when already on changes nothing. It can fail on a writable handle whose memory ends
// before the journal's room does.
int TableSetCommitMode(TableHandle* h, int32_t on) {
    if (!h || !h->cdx || h->readOnly) return TABLE_BAD_ARGUMENT;
    if (!on) return TableJournalClose(h);
    if (h->journal) return MAPDB_OK;
    int64_t start = JournalStart(h->nodeAreaSize, h->pageSize, h->keyLength);
    if (h->memorySize < start + JournalBytes(h->pagesPerCluster)) return TABLE_BAD_ARGUMENT;
    return TableJournalOpen(h, reinterpret_cast<uint8_t*>(h) + start);
}

// Changes may be nested, and only the outermost TableEndChange commits: after two begins the first
// end lowers the depth to 1 and returns, the second reaches 0 and commits. Without a journal both
// calls do nothing.
int TableBeginChange(TableHandle* h) {
    if (!h || !h->cdx) return TABLE_BAD_ARGUMENT;
    if (h->journal) ++h->journal->depth;
    return MAPDB_OK;
}

int TableEndChange(TableHandle* h) {
    if (!h || !h->cdx) return TABLE_BAD_ARGUMENT;
    if (!h->journal) return MAPDB_OK;
    // An end without a begin leaves the depth at 0 and still commits what is pending.
    if (h->journal->depth > 0) --h->journal->depth;
    return h->journal->depth > 0 ? MAPDB_OK : TableCommitPending(h);
}

int TableFlush(TableHandle* h) {
    if (!h || !h->cdx) return MAPDB_OK;
    if (h->journal) return TableCommitPending(h);
    // The loaded pages go first, because writing them may only put them into the page cache as
    // dirty; the write-back then brings them to the file. Nothing is synced to the device here;
    // TableClose does that.
    int rc = FlushBuffers(h);
    if (TableCacheWriteBack(h) != MAPDB_OK) rc = TABLE_NOT_FOUND;
    return rc;
}

// Goes on after a failure and reports it at the end. A flag is cleared only when its own write
// succeeded, so a later flush tries the failed parts again.
int FlushBuffers(TableHandle* h) {
    int rc = MAPDB_OK;
    if (h->headerDirty) {
        // After create only the words before the field descriptors change: a change journals
        // those, not the whole header.
        int32_t bytes = h->journal ? TH_FIELDS : TABLE_HEADER_SIZE;
        if (TableWrite(h, 0, 0, h->header, bytes) == MAPDB_OK)
            h->headerDirty = 0;
        else
            rc = TABLE_NOT_FOUND;
    }
    if (h->nodesDirty) {
        if (TableWrite(h, 0, TABLE_HEADER_SIZE, h->nodes, h->nodeAreaSize) == MAPDB_OK)
            h->nodesDirty = 0;
        else
            rc = TABLE_NOT_FOUND;
    }
    if (FlushPages(h) != MAPDB_OK) rc = TABLE_NOT_FOUND;
    return rc;
}

int FlushPages(TableHandle* h) {
    int rc = MAPDB_OK;
    if (h->indexDirty && h->indexPageOffset < 0) {
        // A new table: cluster 0 is its index page and P - 1 empty data pages.
        bool ok = TableWrite(h, 0, h->firstCluster, h->indexPage, h->pageSize) == MAPDB_OK;
        // The one data page buffer is written P - 1 times, so it must still be the empty page from
        // InitDataPage. With P = 32 that makes one index page and 31 equal data pages.
        for (int32_t i = 1; ok && i < h->pagesPerCluster; ++i)
            ok = TableWrite(h, 0, h->firstCluster + i * h->pageSize, h->dataPage, h->pageSize) ==
                 MAPDB_OK;
        if (ok) {
            // The flags and offsets change only after the whole cluster is written; after a
            // failure the next flush starts the cluster again. The buffers then stand for pages 0
            // and 1.
            h->indexDirty = 0;
            h->dataDirty = 0;
            h->indexPageOffset = h->firstCluster;
            h->dataPageOffset = h->firstCluster + h->pageSize;
        } else {
            rc = TABLE_NOT_FOUND;
        }
    } else if (h->indexDirty) {
        if (TableWrite(h, 0, h->indexPageOffset, h->indexPage, h->pageSize) == MAPDB_OK)
            h->indexDirty = 0;
        else
            rc = TABLE_NOT_FOUND;
    }
    // A data page without an offset belongs to a new table and is handled by the branch above.
    if (h->dataDirty && h->dataPageOffset >= 0) {
        if (TableWrite(h, 0, h->dataPageOffset, h->dataPage, h->pageSize) == MAPDB_OK)
            h->dataDirty = 0;
        else
            rc = TABLE_NOT_FOUND;
    }
    if (WriteFreePage(h) != MAPDB_OK) rc = TABLE_NOT_FOUND;
    return rc;
}

// Closes the streams even when a write or sync failed, and returns that failure. With a journal
// the final writing is left to TableJournalClose; a read-only handle writes nothing.
int TableClose(TableHandle* h) {
    if (!h || (!h->cdx && !h->cdt)) return MAPDB_OK;
    int rc = MAPDB_OK;
    if (h->journal) {
        rc = TableJournalClose(h);
    } else if (!h->readOnly) {
        // Without commit mode the table is synced once, here.
        rc = FlushBuffers(h);
        if (TableCacheWriteBack(h) != MAPDB_OK) rc = TABLE_NOT_FOUND;
        if (FileCommit(h->cdx) != 0 || FileCommit(h->cdt) != 0) rc = TABLE_NOT_FOUND;
    }
    CloseStreams(h);
    h->current = nullptr;
    return rc;
}

int32_t TableRecordCount(const TableHandle* h) {
    return HeaderWord(h, TH_RECORDS);
}

int32_t TableFieldCount(const TableHandle* h) {
    return HeaderWord(h, TH_FIELD_COUNT);
}

int32_t TableTag(const TableHandle* h) {
    return HeaderWord(h, TH_TAG);
}

int32_t TableSecondTag(const TableHandle* h) {
    return GetLeI16(h->header + TH_SECOND_TAG);
}

void TableSetName(TableHandle* h, const char* name) {
    if (!h || h->readOnly) return;
    std::memset(h->header + TH_NAME, 0, 32);
    if (name) {
        size_t n = std::strlen(name);
        // Up to 31 characters are stored whole; longer names are cut to 30. The field was zeroed
        // first, so the name always ends in a zero. The change reaches the file at the next flush
        // or commit.
        std::memcpy(h->header + TH_NAME, name, n < 32 ? n : 30);
    }
    h->headerDirty = 1;
}

void TableGetName(const TableHandle* h, char* dest, int32_t size) {
    if (!h || !dest || size < 1) return;
    std::memset(dest, 0, static_cast<size_t>(size));
    // The two last bytes of dest stay zero up to a size of 32: a size of 10 copies 8 bytes, and
    // sizes of 1 or 2 give an empty name.
    int32_t n = size > 32 ? 32 : size - 2;
    if (n > 0) std::memcpy(dest, h->header + TH_NAME, static_cast<size_t>(n));
}

int32_t TableFieldType(const TableHandle* h, int32_t field) {
    if (!h || field < 0 || field >= TableFieldCount(h)) return -1;
    return FieldTypeAt(h, field);
}

int32_t TableFieldLength(const TableHandle* h, int32_t field) {
    if (!h || field < 0 || field >= TableFieldCount(h)) return -1;
    int32_t type = FieldTypeAt(h, field);
    if (IsVarType(type)) {
        // Such a field holds an 8-byte reference, offset then length, into the value file. With a
        // current record the length of its value is returned, otherwise the size of the reference.
        if (!h->current) return 8;
        return GetLeI32(h->current + FieldOffsetAt(h, field) + 4);
    }
    return FieldSizeForType(type, FieldSizeAt(h, field));
}

// The result depends on the field type. For a value in the value file it is MAPDB_OK, not a byte
// count, so the length has to come from TableFieldLength; for other fields it is the number of
// bytes copied. Either way the data is cut to size and no terminator is added.
int32_t TableReadField(TableHandle* h, int32_t field, void* dest, int32_t size) {
    if (!h || field < 0 || field >= TableFieldCount(h) || !h->current) return -1;
    const uint8_t* ref = h->current + FieldOffsetAt(h, field);
    int32_t type = FieldTypeAt(h, field);
    if (IsVarType(type)) {
        int32_t offset = GetLeI32(ref), length = GetLeI32(ref + 4);
        if (length < 1) return TABLE_NOT_FOUND;
        int32_t n = length < size ? length : size;
        if (n < 1) return MAPDB_OK;
        return TableRead(h, 1, offset, dest, n) == MAPDB_OK ? MAPDB_OK : TABLE_NOT_FOUND;
    }
    int32_t fieldSize = FieldSizeForType(type, FieldSizeAt(h, field));
    int32_t n = fieldSize < size ? fieldSize : size;
    if (n < 1) return 0;
    std::memcpy(dest, ref, static_cast<size_t>(n));
    return n;
}

// Changes one field of the current record in the loaded page and finishes the change through
// FinishChange. Returns the number of bytes taken, or a negative value on failure, which is why
// result codes are negated.
int32_t TableWriteField(TableHandle* h, int32_t field, const void* data, int32_t length) {
    if (!h || field < 0 || field >= TableFieldCount(h) || !h->current || !data || length < 1)
        return -1;
    // The key places the record; changing it in place would break the order.
    if (h->readOnly || field == h->keyField) return -1;
    uint8_t* ref = h->current + FieldOffsetAt(h, field);
    int32_t type = FieldTypeAt(h, field);
    h->dataDirty = 1;
    if (IsVarType(type)) {
        int rc = WriteVarValue(h, ref, data, length);
        if (rc != MAPDB_OK) {
            // The reference is set to no value, a length of 0, which TableReadField reports as
            // TABLE_NOT_FOUND.
            PutLe32(ref, 0xFFFFFFFFu);
            PutLe32(ref + 4, 0);
            FinishChange(h, false);
            return -rc;
        }
        FinishChange(h, true);
        // In commit mode a current record that is gone after FinishChange is taken as a failed
        // commit, so the length is returned only while it is still there.
        return h->journal && !h->current ? -TABLE_NOT_FOUND : length;
    }
    int32_t fieldSize = FieldSizeForType(type, FieldSizeAt(h, field));
    // Data longer than the field is cut. Shorter data leaves the rest of the field as it was: 6
    // bytes into a 20-byte field keep the old last 14.
    int32_t n = length < fieldSize ? length : fieldSize;
    std::memcpy(ref, data, static_cast<size_t>(n));
    FinishChange(h, true);
    return h->journal && !h->current ? -TABLE_NOT_FOUND : n;
}
