// Result codes of the map database and of the keyed table store. 0 is success everywhere.
#pragma once

enum MapDbResult {
    MAPDB_OK = 0,
    MAPDB_POOL_BUFFER_SMALL = 101, // pool buffer too small, or block not mergeable
    MAPDB_NOT_IN_POOL = 102,
    MAPDB_POOL_EXHAUSTED = 103,
    MAPDB_POOL_LOCK_TIMEOUT = 104,
    MAPDB_SHORT_BLOCK_READ = 202,
    MAPDB_FILE_CHECK_FAILED = 203,
    MAPDB_DATA_ABSENT = 205,
    MAPDB_FORMAT_UNSUPPORTED = 207,
    MAPDB_OUT_OF_MEMORY = 208, // also: caller's buffer too small
    MAPDB_DECOMPRESS_FAILED = 209,
    MAPDB_BAD_ARGUMENT = 210,
    MAPDB_BAD_FORMAT = 211, // wrong state or format
    MAPDB_MAP_LOCK_TIMEOUT = 212,
    MAPDB_LOCK_CALLBACK_FAILED = 213,

    // Keyed table store.
    TABLE_OPEN_FAILED = 281,
    TABLE_BAD_POSITION = 286, // entry position beyond a node
    TABLE_BAD_ARGUMENT = 287,
    TABLE_NOT_FOUND = 289, // also: empty table, no current record, read or write failure, no room
};
