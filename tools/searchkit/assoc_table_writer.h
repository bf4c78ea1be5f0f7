// Card kit: the association table tatotblx.pak (search/assoc_table.h has the layout). A
// sub-table is built from weighted words: every word of three or more characters gives the pair
// (second, third) under its first character and its fourth character (if any) to that pair's
// string; heavier beginnings come first. Regions (district codes) may share a sub-table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AssocWord {
    std::u16string text;
    uint64_t weight;
};

struct AssocRegion {
    int32_t key;            // district code
    uint8_t regionData[64]; // handed back by the reader as is
    uint32_t subTable;      // index into the sub-tables
};

// Field offsets, as the reader takes them.
namespace assoc_layout {
constexpr uint32_t HEADER_MAGIC = 0;       // "MKFPV1\0" / "MKFTL2\0"
constexpr uint32_t HEADER_COUNT = 8;       // u32 directory records / u16 index entries
constexpr uint32_t HEADER_ENTRY_SIZE = 10; // u16, sub-table only
constexpr uint32_t HEADER_SIZE = 32;
constexpr uint32_t RECORD_KEY = 0;
constexpr uint32_t RECORD_REGION_DATA = 4;
constexpr uint32_t RECORD_TABLE = 68;
constexpr uint32_t RECORD_SIZE = 88;
constexpr uint32_t ENTRY_BLOCK = 0;
constexpr uint32_t ENTRY_FIRST = 4;
constexpr uint32_t ENTRY_STRING_BASE = 6;
constexpr uint32_t ENTRY_PAIRS = 8;
constexpr uint32_t ENTRY_SIZE = 12;
constexpr uint32_t BLOCK_LIMIT = 262144; // the reader's block buffer: every block stays below
} // namespace assoc_layout

// What a sub-table built from `words` offers, as the reader should answer it: the pairs of each
// first character in block order and each pair's string.
struct AssocPair {
    char16_t second, third;
    std::u16string next; // the fourth characters, heaviest first
};
struct AssocBlock {
    char16_t first;
    std::vector<AssocPair> pairs;
};
// Words shorter than three characters are skipped; a block that would not fit the reader's
// buffer loses its lightest beginnings.
std::vector<AssocBlock> BuildAssocBlocks(const std::vector<AssocWord>& words);
std::vector<uint8_t> AssocSubTableBytes(const std::vector<AssocBlock>& blocks);
// The whole file: header, directory sorted by key, sub-tables; false with a message when two
// regions share a key or name a sub-table that does not exist.
bool AssocFileBytes(std::vector<AssocRegion> regions,
                    const std::vector<std::vector<uint8_t>>& subTables, std::vector<uint8_t>* out,
                    std::string* error);
