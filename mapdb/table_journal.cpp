// Keyed table store: commit mode. Every page and value an operation writes goes first to the
// journal beside the table (".CDJ") as a checksummed frame; a commit frame and one sync make
// the operation durable, and only then are its frames copied into the table's files, unsynced.
// The journal keeps the frames of every operation since the last checkpoint, so a cut anywhere
// is repaired at the next open by copying the committed frames again (the copy is idempotent).
// A checkpoint syncs the table files and starts a new journal generation.
//
// Journal: header {tag; generation; check; 0...} of TABLE_JOURNAL_HEADER bytes, then frames
// {tag; u8 file; 3 x 0; i32 offset; i32 length; u32 chain; 0} and length data bytes. The chain
// word hashes the previous frame's chain (the generation for the first), the frame's fields and
// its data, so a frame left over from an abandoned operation or an older generation never
// continues the chain.
#include <cstring>

#include "mapdb/mapdb_result.h"
#include "mapdb/table_internal.h"

namespace {

constexpr uint32_t kJournalTag = 0x314A544Eu; // "NTJ1"
constexpr uint32_t kFrameTag = 0x4D52464Au;   // "JFRM"
constexpr int32_t kFrameHeader = 24;
constexpr int32_t kCommitFile = 2;
// Frames beyond this since the last checkpoint make the next commit a checkpoint too.
constexpr int32_t kCheckpointBytes = 4 << 20;

uint32_t Hash(uint32_t h, const uint8_t* data, int32_t size) {
    for (int32_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 16777619u;
    }
    return h;
}

uint32_t HeaderHash(uint32_t chain, int32_t file, int32_t offset, int32_t length) {
    uint8_t fields[16];
    PutLe32(fields, chain);
    PutLe32(fields + 4, static_cast<uint32_t>(file));
    PutLe32(fields + 8, static_cast<uint32_t>(offset));
    PutLe32(fields + 12, static_cast<uint32_t>(length));
    return Hash(2166136261u, fields, 16);
}

void JournalPath(const TableHandle* h, char* path) {
    std::memcpy(path, h->cdxPath, TABLE_PATH_CHARS);
    size_t n = strnlen(path, TABLE_PATH_CHARS);
    if (n > 0) path[n - 1] = path[n - 1] == 'x' ? 'j' : 'J';
}

Stream* MainStream(TableHandle* h, int32_t file) {
    return file == 0 ? h->cdx : h->cdt;
}

int WriteJournalHeader(Stream* j, uint32_t generation) {
    uint8_t head[TABLE_JOURNAL_HEADER] = {};
    PutLe32(head, kJournalTag);
    PutLe32(head + 4, generation);
    PutLe32(head + 8, Hash(2166136261u, head, 8));
    return WriteAt(j, 0, head, TABLE_JOURNAL_HEADER);
}

// The generation of a valid header, or false.
bool ReadJournalHeader(Stream* j, uint32_t* generation) {
    uint8_t head[TABLE_JOURNAL_HEADER];
    if (ReadAt(j, 0, head, TABLE_JOURNAL_HEADER) != MAPDB_OK) return false;
    if (GetLe32(head) != kJournalTag || GetLe32(head + 8) != Hash(2166136261u, head, 8))
        return false;
    *generation = GetLe32(head + 4);
    return true;
}

struct FrameHead {
    int32_t file;
    int32_t offset;
    int32_t length;
    uint32_t chain;
};

bool ReadFrameHead(Stream* j, int32_t at, FrameHead* f) {
    uint8_t head[kFrameHeader];
    if (ReadAt(j, at, head, kFrameHeader) != MAPDB_OK || GetLe32(head) != kFrameTag) return false;
    f->file = head[4];
    f->offset = GetLeI32(head + 8);
    f->length = GetLeI32(head + 12);
    f->chain = GetLe32(head + 16);
    return f->file <= kCommitFile && f->offset >= 0 && f->length >= 0 && f->length <= (1 << 26) &&
           static_cast<int64_t>(at) + kFrameHeader + f->length <= INT32_MAX;
}

// Checks the frames from `from` on; the end of the last complete commit (from itself when there
// is none) and the chain word there.
int32_t ScanJournal(Stream* j, int32_t from, uint32_t seed, uint32_t* chainAtEnd) {
    int32_t at = from, committed = from;
    uint32_t chain = seed;
    *chainAtEnd = seed;
    uint8_t buffer[2048];
    FrameHead f;
    while (ReadFrameHead(j, at, &f)) {
        uint32_t c = HeaderHash(chain, f.file, f.offset, f.length);
        for (int32_t done = 0; done < f.length;) {
            int32_t n = f.length - done < 2048 ? f.length - done : 2048;
            if (ReadAt(j, at + kFrameHeader + done, buffer, n) != MAPDB_OK) return committed;
            c = Hash(c, buffer, n);
            done += n;
        }
        if (c != f.chain) break;
        chain = c;
        at += kFrameHeader + f.length;
        if (f.file == kCommitFile) {
            committed = at;
            *chainAtEnd = chain;
        }
    }
    return committed;
}

int CopyFromJournal(TableHandle* h, int32_t file, int32_t offset, int32_t dataPos, int32_t length) {
    uint8_t buffer[2048];
    for (int32_t done = 0; done < length;) {
        int32_t n = length - done < 2048 ? length - done : 2048;
        if (ReadAt(h->journal->stream, dataPos + done, buffer, n) != MAPDB_OK ||
            WriteAt(MainStream(h, file), offset + done, buffer, n) != MAPDB_OK)
            return TABLE_NOT_FOUND;
        done += n;
    }
    return MAPDB_OK;
}

// Copies the frames in [from, to) into the table's files, in order; with `valuesOnly` the
// frames of the .CDX are passed over.
int CopyFrames(TableHandle* h, int32_t from, int32_t to, bool valuesOnly = false) {
    FrameHead f;
    for (int32_t at = from; at < to; at += kFrameHeader + f.length) {
        if (!ReadFrameHead(h->journal->stream, at, &f)) return TABLE_NOT_FOUND;
        if (f.file == kCommitFile || (valuesOnly && f.file == 0)) continue;
        if (CopyFromJournal(h, f.file, f.offset, at + kFrameHeader, f.length) != MAPDB_OK)
            return TABLE_NOT_FOUND;
    }
    return MAPDB_OK;
}

// A committed batch into the table's files. The .CDX's header, node area and pages are
// disjoint and each always written whole, so the latest form of each is all the file needs,
// and the handle holds it: the header and node buffers, or the cached page (the journal when it
// was evicted). Values may overlap freed space: their frames are replayed in order.
int CopyBatch(TableHandle* h) {
    TableJournal* j = h->journal;
    bool values = false;
    for (int32_t i = 0; i < j->entries; ++i) {
        const TableJournalEntry& e = j->entry[i];
        if (e.file != 0) {
            values = true;
            continue;
        }
        const uint8_t* from = nullptr;
        if (e.offset == 0 && e.length <= TABLE_HEADER_SIZE)
            from = h->header;
        else if (e.offset == TABLE_HEADER_SIZE && e.length == h->nodeAreaSize)
            from = h->nodes;
        else if (TableCacheable(h, 0, e.offset, e.length))
            from = TableCachePeek(h, e.offset);
        int rc = from ? WriteAt(h->cdx, e.offset, from, e.length)
                      : CopyFromJournal(h, 0, e.offset, e.dataPos, e.length);
        if (rc != MAPDB_OK) return TABLE_NOT_FOUND;
    }
    return values ? CopyFrames(h, j->batchStart, j->writePos, true) : MAPDB_OK;
}

int AppendFrame(TableHandle* h, int32_t file, int32_t offset, const void* data, int32_t length) {
    TableJournal* j = h->journal;
    uint8_t head[kFrameHeader] = {};
    uint32_t chain = HeaderHash(j->chain, file, offset, length);
    chain = Hash(chain, static_cast<const uint8_t*>(data), length);
    PutLe32(head, kFrameTag);
    head[4] = static_cast<uint8_t>(file);
    PutLe32(head + 8, static_cast<uint32_t>(offset));
    PutLe32(head + 12, static_cast<uint32_t>(length));
    PutLe32(head + 16, chain);
    if (static_cast<int64_t>(j->writePos) + kFrameHeader + length > INT32_MAX)
        return TABLE_NOT_FOUND;
    if (WriteAt(j->stream, j->writePos, head, kFrameHeader) != MAPDB_OK) return TABLE_NOT_FOUND;
    if (length > 0 && ChunkedWrite(data, 1, static_cast<uint32_t>(length), j->stream) !=
                          static_cast<uint32_t>(length))
        return TABLE_NOT_FOUND;
    j->chain = chain;
    j->writePos += kFrameHeader + length;
    return MAPDB_OK;
}

// Syncs the table's files and starts a new, empty journal generation.
int Checkpoint(TableHandle* h) {
    TableJournal* j = h->journal;
    if (FileCommit(h->cdx) != 0 || FileCommit(h->cdt) != 0) return TABLE_NOT_FOUND;
    ++j->generation;
    if (WriteJournalHeader(j->stream, j->generation) != MAPDB_OK || FileCommit(j->stream) != 0)
        return TABLE_NOT_FOUND;
    j->writePos = j->batchStart = TABLE_JOURNAL_HEADER;
    j->chain = j->chainAtBatch = j->generation;
    j->entries = 0;
    return MAPDB_OK;
}

} // namespace

int32_t JournalBytes(int32_t pagesPerCluster) {
    return static_cast<int32_t>(sizeof(TableJournal)) +
           TableJournalCapacity(pagesPerCluster) * static_cast<int32_t>(sizeof(TableJournalEntry));
}

int TableReadUncached(TableHandle* h, int32_t file, int32_t offset, void* buffer, int32_t size) {
    TableJournal* j = h->journal;
    if (j && j->stream) {
        for (int32_t i = j->entries - 1; i >= 0; --i) {
            const TableJournalEntry& e = j->entry[i];
            if (e.file == file && e.offset == offset && e.length >= size)
                return ReadAt(j->stream, e.dataPos, buffer, size);
        }
    }
    return ReadAt(MainStream(h, file), offset, buffer, size);
}

namespace {

int WriteBelowCache(TableHandle* h, int32_t file, int32_t offset, const void* data, int32_t size) {
    TableJournal* j = h->journal;
    if (!j || !j->stream) return WriteAt(MainStream(h, file), offset, data, size);
    int32_t dataPos = j->writePos + kFrameHeader;
    int rc = AppendFrame(h, file, offset, data, size);
    if (rc != MAPDB_OK) return rc;
    for (int32_t i = 0; i < j->entries; ++i) {
        TableJournalEntry& e = j->entry[i];
        if (e.file == file && e.offset == offset) {
            e.dataPos = dataPos;
            e.length = size;
            return MAPDB_OK;
        }
    }
    if (j->entries >= j->capacity) return TABLE_NOT_FOUND;
    j->entry[j->entries++] = {offset, size, dataPos, file};
    return MAPDB_OK;
}

} // namespace

int TableRead(TableHandle* h, int32_t file, int32_t offset, void* buffer, int32_t size) {
    bool cacheable = TableCacheable(h, file, offset, size);
    if (cacheable && TableCacheGet(h, offset, buffer)) return MAPDB_OK;
    int rc = TableReadUncached(h, file, offset, buffer, size);
    if (rc == MAPDB_OK && cacheable) rc = TableCachePut(h, offset, buffer, false);
    return rc;
}

// Without commit mode a cached page is written at eviction, flush or close; in commit mode the
// journal has it first and the cached copy is clean.
int TableWrite(TableHandle* h, int32_t file, int32_t offset, const void* data, int32_t size) {
    bool cacheable = TableCacheable(h, file, offset, size);
    bool journaled = h->journal && h->journal->stream;
    if (cacheable && !journaled) return TableCachePut(h, offset, data, true);
    int rc = WriteBelowCache(h, file, offset, data, size);
    if (rc == MAPDB_OK && cacheable) rc = TableCachePut(h, offset, data, false);
    return rc;
}

int TableJournalOpen(TableHandle* h, uint8_t* memory) {
    TableJournal* j = reinterpret_cast<TableJournal*>(memory);
    std::memset(j, 0, sizeof(TableJournal));
    j->capacity = TableJournalCapacity(h->pagesPerCluster);
    j->entry = reinterpret_cast<TableJournalEntry*>(j + 1);
    char path[TABLE_PATH_CHARS];
    JournalPath(h, path);
    // The table files are complete and synced before the first frame is written.
    if (FlushBuffers(h) != MAPDB_OK || TableCacheWriteBack(h) != MAPDB_OK ||
        FileCommit(h->cdx) != 0 || FileCommit(h->cdt) != 0)
        return TABLE_NOT_FOUND;
    j->stream = FileOpen(path, "r+b");
    uint32_t generation = 0;
    if (!j->stream) j->stream = FileOpen(path, "w+b");
    if (!j->stream) return TABLE_OPEN_FAILED;
    Unbuffered(j->stream);
    if (ReadJournalHeader(j->stream, &generation)) j->generation = generation;
    h->journal = j;
    int rc = Checkpoint(h);
    if (rc != MAPDB_OK) {
        FileClose(j->stream);
        h->journal = nullptr;
    }
    return rc;
}

int TableJournalClose(TableHandle* h) {
    TableJournal* j = h->journal;
    if (!j) return MAPDB_OK;
    int rc = TableCommitPending(h);
    if (rc == MAPDB_OK) rc = Checkpoint(h);
    FileClose(j->stream);
    j->stream = nullptr;
    h->journal = nullptr;
    return rc;
}

int TableRecover(TableHandle* h) {
    char path[TABLE_PATH_CHARS];
    JournalPath(h, path);
    Stream* j = FileOpen(path, "rb");
    if (!j) return MAPDB_OK;
    uint32_t generation = 0, chain = 0;
    int32_t end = TABLE_JOURNAL_HEADER;
    if (ReadJournalHeader(j, &generation))
        end = ScanJournal(j, TABLE_JOURNAL_HEADER, generation, &chain);
    FileClose(j);
    if (end == TABLE_JOURNAL_HEADER) return MAPDB_OK;
    // Committed operations the table's files may lack: copy them in, sync, start over.
    TableJournal local{};
    local.stream = FileOpen(path, "r+b");
    Stream* cdx = FileOpen(h->cdxPath, "r+b");
    Stream* cdt = FileOpen(h->cdtPath, "r+b");
    int rc = local.stream && cdx && cdt ? MAPDB_OK : TABLE_OPEN_FAILED;
    Stream* savedCdx = h->cdx;
    Stream* savedCdt = h->cdt;
    TableJournal* savedJournal = h->journal;
    h->cdx = cdx;
    h->cdt = cdt;
    h->journal = &local;
    local.generation = generation;
    if (rc == MAPDB_OK) rc = CopyFrames(h, TABLE_JOURNAL_HEADER, end);
    if (rc == MAPDB_OK) rc = Checkpoint(h);
    h->cdx = savedCdx;
    h->cdt = savedCdt;
    h->journal = savedJournal;
    if (local.stream) FileClose(local.stream);
    if (cdx) FileClose(cdx);
    if (cdt) FileClose(cdt);
    return rc;
}

int TableCommitPending(TableHandle* h) {
    TableJournal* j = h->journal;
    if (!j) return FlushBuffers(h);
    if (j->depth > 0 && j->entries <= j->capacity / 2) return MAPDB_OK;
    int rc = FlushBuffers(h);
    if (rc != MAPDB_OK) {
        TableAbandonPending(h);
        return rc;
    }
    if (j->writePos == j->batchStart) return MAPDB_OK;
    if (AppendFrame(h, kCommitFile, 0, nullptr, 0) != MAPDB_OK || FileCommit(j->stream) != 0) {
        TableAbandonPending(h);
        return TABLE_NOT_FOUND;
    }
    // Durable from here on; the copy into the table's files needs no sync of its own.
    rc = CopyBatch(h);
    j->batchStart = j->writePos;
    j->chainAtBatch = j->chain;
    j->entries = 0;
    if (rc == MAPDB_OK && j->writePos > kCheckpointBytes) rc = Checkpoint(h);
    return rc;
}

void TableAbandonPending(TableHandle* h) {
    TableJournal* j = h->journal;
    if (!j) return;
    j->writePos = j->batchStart;
    j->chain = j->chainAtBatch;
    j->entries = 0;
    j->depth = 0;
    // Back to what the files hold: the last committed state.
    ReadAt(h->cdx, 0, h->header, TABLE_HEADER_SIZE);
    ReadAt(h->cdx, TABLE_HEADER_SIZE, h->nodes, h->nodeAreaSize);
    h->headerDirty = h->nodesDirty = h->indexDirty = h->dataDirty = 0;
    h->freeDirty = 0;
    h->indexPageOffset = h->dataPageOffset = h->freePageOffset = -1;
    h->indexPage = OwnIndexBuffer(h);
    h->dataPage = OwnDataBuffer(h);
    TableCacheDrop(h);
    h->current = nullptr;
    h->visited = 0;
    h->resumeWalk = 0;
}

void FinishChange(TableHandle* h, bool ok) {
    if (!h->journal) return;
    if (!ok) {
        TableAbandonPending(h);
        return;
    }
    TableCommitPending(h);
}
