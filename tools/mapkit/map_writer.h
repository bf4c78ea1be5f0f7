// Card kit: writer of the map data set (the reader is mapdb/). Layout, ours:
// - NAVIMAP.PXD: the 2,048-byte header (bytes 0..191 "NAVIMAP", the kit version and the source
//   and attribution line; edition text at 192; coding method at 322; format byte 3 at 328;
//   default position at 352/356; a directory of 32-byte entries at 384, entry 0 naming
//   NAVIMAP.PXD itself, file ids from 1, the unread word holding the role; role slots at 1920
//   {file id; block table offset 64}; the check block's length and offset at 2040/2044), then
//   the check block: {CRC-32 of header bytes 0..2039; "NMCK"; u32 1; u32 0}, deflated and
//   scrambled with method 4.
// - Layer file: a 64-byte header ("PXDL", version, a zero word (the header word the guidance
//   set-up reads), the role), the 256-byte block table
//   at 64, then blocks (deflated, then scrambled), pages, page tables and the top directory.
//   Level 2 serves level 1: one top-directory record per level-6 cell with data, each with all
//   10 x 10 page records (empty pages: offset and size 0); a level-2 cell with level-1 data is
//   divided: its last sub-block is the sub-cell table (stored plain, flag bit 31), whose 16
//   cells' blocks lie contiguous, row by row from the south-west, from its base offset.
//   Levels 3..7: one page table with the pages that hold data.
// - Scramble of methods 1..4: over the whole little-endian words, k = SEED[m] ^ length, then
//   per word k = xorshift32(k), w ^= k; its own inverse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

constexpr uint32_t KIT_LAYER_HEADER_BYTES = 64;
constexpr uint32_t KIT_VERSION = 1;

void KitScramble(uint8_t* block, uint32_t length, int32_t method);
// zlib deflate, at level 9 unless told (a byte-identical result for the same input).
Bytes KitDeflate(const Bytes& plain, int32_t level = 9);
// Deflated, then scrambled with method.
Bytes KitPackBlock(const Bytes& plain, int32_t method, int32_t level = 9);
// Low 16 bits of the sum of the 512 sampled bytes (first 64, and the 64 ending at
// size - k * size / 7 for k = 6..0).
uint16_t KitSampledSum(const Bytes& file);

// One cell's units, one per sub-block (an empty one: no data for that sub-block).
struct KitCell {
    int32_t id;
    std::vector<Bytes> units;
};

struct KitLayerSpec {
    uint8_t role = 1;
    int32_t subBlocks = 3; // per cell, 1..3
    int32_t method = 4;
    uint32_t blockTableAt = KIT_LAYER_HEADER_BYTES; // room before it for a file's own header
    std::vector<KitCell> cells; // any level 1..7; level-1 cells divide their level-2 parent
    // The units' deflate level: 0 (stored) for a fuzz target's files written anew for every
    // input, where level 9 took longer than reading them.
    int32_t deflateLevel = 9;
};

// Where things landed, for tests that damage them.
struct KitLayerLayout {
    uint32_t blockTable = KIT_LAYER_HEADER_BYTES;
    uint32_t topDirectory = 0;
    uint32_t topDirectorySize = 0;
    std::vector<uint32_t> pageTables; // offsets
    std::vector<uint32_t> pages;
    std::vector<uint32_t> subCellTables;
    std::vector<uint32_t> blocks; // offsets of packed blocks
};

Bytes BuildLayerFile(const KitLayerSpec& spec, KitLayerLayout* layout);

struct KitMapFile {
    std::string name;
    int32_t role; // -1: in the directory only
    Bytes bytes;
    uint32_t blockTable = KIT_LAYER_HEADER_BYTES; // named in the role slot
};

struct KitMapSpec {
    std::string edition = "KIT01 SAMPLE";
    int8_t codingMethod = 4;
    uint8_t formatByte = 3;
    int32_t defaultX = 0;
    int32_t defaultY = 0;
    std::string attribution; // placed in bytes 0..191 after "NAVIMAP" and the kit version
    // The check block's deflate level: 0 (stored) for a fuzz target writing the header anew
    // for every input, where level 9's state for 16 bytes costs more than the input's reading.
    int32_t checkDeflateLevel = 9;
};

// The header and check block of NAVIMAP.PXD for the files (directory ids from 2).
Bytes BuildNavimap(const KitMapSpec& spec, const std::vector<KitMapFile>& files);
// Writes NAVIMAP.PXD and the files into folder; 0, or -1 when a file cannot be written.
int WriteMapSet(const std::string& folder, const KitMapSpec& spec,
                const std::vector<KitMapFile>& files);
int WriteFileBytes(const std::string& path, const Bytes& bytes);

// A unit as the cache reads it: word 0 = kind | level << 8 | 'U' << 24, the cell rectangle,
// record table at 128, items after it, then a text pool ending in 40 zero bytes.
struct KitUnitSpec {
    int32_t kind = 2;
    int32_t cell = 0;
    int32_t records = 1;   // 20-byte records, one 8-byte item each
    bool extended = false; // an extended header at 52 (road layers)
    uint32_t fill = 0;     // extra payload bytes (to make units of a given size)
    uint32_t seed = 0;     // varies the payload
};
Bytes BuildUnit(const KitUnitSpec& spec);
