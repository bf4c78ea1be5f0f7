// The association table tatotblx.pak: for a prefix of one to three Chinese characters, the
// characters that most likely come next in a place name. One sub-table per search region
// (district code). Opened once at graphics start-up (through the graphics layer's slot), a
// sub-table selected whenever the search region changes, asked once per keystroke. Module state,
// main thread only; the directory is OsAlloc'd and freed by AssocClose, the buffers are static.
//
// File layout (little-endian): a 32-byte header "MKFPV1\0", u32 record count at 8; 88-byte
// directory records from 32 sorted by i32 key {key, 64 bytes of region data, u32 sub-table
// offset at 68}. A sub-table: a 32-byte header "MKFTL2\0", u16 index count at 8, u16 entry size
// (12) at 10; the index of 12-byte entries {u32 block offset from the index's end, u16 first
// character, u16 string index base in 4-byte steps, u16 pair count} sorted by first character;
// each block: pairs {second, third}, one u16 string index entry a pair, zero-terminated strings
// (the characters after the three-character beginning).
#pragma once

#include <cstdint>

enum AssocOpenResult : int32_t {
    ASSOC_OK = 0,
    ASSOC_CANNOT_OPEN = -1,
    ASSOC_NO_MEMORY = -2,
    ASSOC_BAD_FILE = -3, // not "MKFPV1", or a directory longer than the file
};

constexpr uint32_t ASSOC_HEADER_SIZE = 32;
constexpr uint32_t ASSOC_RECORD_SIZE = 88;
constexpr uint32_t ASSOC_REGION_DATA_SIZE = 64;
constexpr uint32_t ASSOC_RECORD_TABLE_OFFSET = 68;
constexpr uint32_t ASSOC_ENTRY_SIZE = 12;
constexpr uint32_t ASSOC_INDEX_BUFFER = 131072;
constexpr uint32_t ASSOC_BLOCK_BUFFER = 262144;

int32_t AssocOpen(const char* path);
void AssocClose();
// The 64-byte region data of the sub-table of `key`, selected; null (nothing selected) when the
// table has no such region or its sub-table is unusable.
const uint8_t* AssocSelectTable(int32_t key);
// Writes at most max - 1 next characters of `prefix` (1..3 characters) and a 0; returns how many
// were written, *found how many the table holds. 0 and `out` untouched when nothing is selected,
// max < 2 or the prefix has another length.
int32_t AssocGetCandidates(const char16_t* prefix, int32_t max, char16_t* out, uint32_t* found);
// The loaded index entry of first character `ch`, -1 when none.
int32_t FindAssocFirstChar(uint16_t ch);
// qsort order of {u16 character, u16 count} items: larger count first.
int CompareAssocCounts(const void* a, const void* b);
