// Keyed table store: one table of fixed-size records sorted by a key, kept in two files named
// after the table. The ".CDX" file holds a 4,096-byte header with the field descriptors, the
// inner nodes of a B-tree and clusters of one index page and P - 1 data pages; the ".CDT" file
// holds the values of variable-length fields and the list of their free space.
//
// The caller owns the handle's memory: it asks TableQuerySize (or TableSizeForSchema) for the
// size, allocates it, opens or creates, and closes before freeing. Memory beyond the buffers and
// the commit journal's room becomes a cache of cluster pages; the sizes these calls give include
// one (up to 8 MB), and less memory, down to the word stored in the table, still works, only
// with fewer pages cached. Results are the store's
// codes of mapdb/mapdb_result.h; field operations return -1 for a bad field or no record.
#pragma once

#include <cstdint>

#include "platform/fileio.h"

constexpr int32_t TABLE_HEADER_SIZE = 4096;
constexpr int32_t TABLE_MAX_FIELDS = 124;
constexpr int32_t TABLE_MAX_DEPTH = 16;
constexpr int32_t TABLE_PATH_CHARS = 256;
// The handle record in front of its buffers; the handle memory formula leaves this much.
constexpr int32_t TABLE_HANDLE_RECORD = 768;

// One field as the schema gives it (type, size and name filled in; create assigns the offset).
struct TableFieldDef {
    int8_t type;    // 0..9
    int16_t size;   // declared size, used by types 1 and 9
    int16_t offset; // in the record
    char name[20];
};

struct TableSchema {
    int32_t expectedRecords;
    int32_t recordSize;
    char directory[128];
    char name[128]; // a trailing ".CDX" or ".CDT" is removed
    int16_t fieldCount;
    int8_t tableTag;
    int8_t secondTag;
    int32_t keyOffset;
    int32_t keyLength;
    uint16_t replace; // non-zero lets create overwrite existing files
    uint8_t thirdTag;
    uint8_t compareMode; // 1 bytes, else words
    const TableFieldDef* fields;
};

struct TableJournal;

struct TablePathStep {
    int16_t node; // index in the node area
    int16_t position;
};

// Lives at the start of the caller's memory; the buffers follow it at TABLE_HANDLE_RECORD.
struct TableHandle {
    TableHandle* self;
    int32_t memorySize;
    int32_t readOnly;
    char cdxPath[TABLE_PATH_CHARS];
    char cdtPath[TABLE_PATH_CHARS];
    Stream* cdx;
    Stream* cdt;
    uint8_t* header;
    uint8_t* nodes;
    int32_t firstCluster;    // 4,096 + N
    int32_t indexPageOffset; // -1: none loaded
    int32_t dataPageOffset;  // -1: none loaded
    int32_t trackedPage;     // the current data page while a cluster splits
    uint8_t* indexPage;
    uint8_t* dataPage;
    int16_t recordSize;
    int16_t keyField;
    uint8_t headerDirty;
    uint8_t nodesDirty;
    uint8_t indexDirty;
    uint8_t dataDirty;
    uint8_t* current;       // null when there is no current record
    int16_t pagePosition;   // of the data page among the index page's entries
    int16_t recordPosition; // in the data page
    int32_t visited;        // -1 after a rewind
    int32_t resumeWalk;     // a removal left the walk before the record that took its place
    int32_t freePageOffset; // -1: none loaded
    int32_t freeDirty;
    int32_t cacheOffset; // of the page cache in this memory; 0 when it holds no page
    uint8_t* freePage;
    TablePathStep path[TABLE_MAX_DEPTH];
    int32_t depth;
    int32_t nodeSize;
    uint8_t* scratch;
    uint8_t* searchKey;
    int32_t prefixLength;
    int32_t hasVarFields;
    // Geometry, read from the header once at open or create.
    int32_t pageSize;
    int32_t pagesPerCluster;
    int32_t keyLength;
    int32_t keyOffset;
    int32_t nodeAreaSize;
    int32_t compareMode;
    TableJournal* journal; // commit mode: null when off
};
static_assert(sizeof(TableHandle) <= TABLE_HANDLE_RECORD, "handle record outgrew its room");

// Sizes.
int32_t TableQuerySize(const char* name);
int32_t TableQuerySizeChecked(const char* name);
// The memory word the table stores: the least it opens in (no pages cached beyond the buffers).
int32_t TableQueryMinimumSize(const char* name);
int32_t TableSizeForSchema(int32_t expectedRecords, int32_t recordSize, int32_t keyLength);

// Lifecycle.
int TableOpenReadOnly(const char* name, TableHandle* handle, int32_t size);
int TableOpenForUpdate(const char* name, TableHandle* handle, int32_t size);
int TableCreateFromSchema(const TableSchema* schema, TableHandle* handle, int32_t size);
int TableCreate(const TableSchema* schema, TableHandle* handle, int32_t size);
int TableFlush(TableHandle* handle);
// Commit mode (on after open for update and create): every completed insertion, removal and
// field write is durable when its call returns, and a cut never leaves a torn table, at one
// sync per operation. Off: writes are deferred and synced at close (bulk building).
int TableSetCommitMode(TableHandle* handle, int32_t on);
// Operations between these commit together, with one sync (nesting allowed). A failed
// operation abandons the open change; a very large change commits in parts of whole operations.
int TableBeginChange(TableHandle* handle);
int TableEndChange(TableHandle* handle);
int TableClose(TableHandle* handle);

// Header facts.
int32_t TableRecordCount(const TableHandle* handle);
int32_t TableFieldCount(const TableHandle* handle);
int32_t TableTag(const TableHandle* handle);
int32_t TableSecondTag(const TableHandle* handle);
void TableSetName(TableHandle* handle, const char* name);
void TableGetName(const TableHandle* handle, char* dest, int32_t size);

// Fields of the current record. A variable-length field reads 0 on success (its length from
// TableFieldLength), a fixed one the bytes copied.
int32_t TableFieldType(const TableHandle* handle, int32_t field);
int32_t TableFieldLength(const TableHandle* handle, int32_t field);
int32_t TableReadField(TableHandle* handle, int32_t field, void* dest, int32_t size);
int32_t TableWriteField(TableHandle* handle, int32_t field, const void* data, int32_t length);

// Search, iteration, insertion and removal. A record pointer stays valid until the next
// operation on the handle that may load another page.
uint8_t* TableFind(TableHandle* handle, const void* key);
uint8_t* TableFindRecord(TableHandle* handle, const void* key, int32_t prefixLength);
uint8_t* TableNextLoadedRecord(TableHandle* handle);
int TableRewind(TableHandle* handle);
uint8_t* TableNextRecord(TableHandle* handle);
uint8_t* TableSeekKey(TableHandle* handle, const void* key);
int TableDeleteCurrent(TableHandle* handle);
int TableDeleteKey(TableHandle* handle, const void* key);

// -1, 0, 1; mode 1 compares bytes, any other mode words of the host's order by length.
int CompareKeys(const uint8_t* a, const uint8_t* b, int32_t length, int32_t mode);
