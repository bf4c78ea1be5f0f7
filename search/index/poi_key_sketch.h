// The letter keys' sketches of an open POI index, so that a letter scan over a province reads
// only the pages that can hold its keyword. For each search record of the index file: the
// letters of its letter key (one bit per byte & 31), its offset in the page's inflated search
// block and its key's columns: when the key's alternatives (TAB between them) are of one length,
// position i's set of letters over all alternatives. A keyword found in the key as one piece
// lies in one alternative, so its letters are among the key's and, letter by letter, in
// consecutive columns; a scan skips the pages none of whose records' sketches hold the keyword,
// and in the others the records whose sketch does not, and matches the rest as before: the same
// hits in the same order, without inflating or matching what cannot hold the keyword. A key of
// other shape (alternatives of several lengths, bytes outside 1..126, more than 254 letters in
// its columns) always counts as holding.
//
// A page is sketched the first time a scan inflates it and stays so while the index is open.
// One block of the map pool, taken at the open when at most a third of the pool's free room
// holds it (none otherwise: the scan reads every page); a page whose columns no longer fit its
// arena stays unsketched and is always read. Engine-internal.
#pragma once

#include <cstdint>

struct PoiSearchArea;

struct KeySketchPage {
    uint32_t first;     // the page's first record slot
    uint32_t columnsAt; // its records' columns in the arena, one after another
    int16_t slots;      // its records (the page entry's count, 0 when negative)
    int16_t records;    // records sketched: the sound ones before the first damaged one
    uint8_t state;      // 0 not yet sketched, 1 sketched, 2 no room: always read
};

struct KeySketchBlock {
    void* block;          // from the pool; the tables start at its first 8-byte boundary
    KeySketchPage* pages; // per page of the page table
    uint32_t* letters;    // per record slot
    uint16_t* offsets;    // per record slot: its offset in the inflated search block
    // Per record, its columns: their length in bytes (at most 254), then each column's letters,
    // the last one with bit 7 set; a key of other shape is the byte 0xFF alone.
    uint8_t* columns;
    uint32_t columnsSize, columnsUsed;
};

// A narrow keyword prepared for the test: its letters and, per byte value, the positions of the
// keyword holding it (a keyword of 1..63 bytes in 1..126 without TAB; else not usable).
struct KeywordSketch {
    bool usable;
    uint32_t letters;
    uint32_t length;
    uint64_t at[128];
};
void PrepareKeywordSketch(const char* keyword, KeywordSketch* out);

// At the open, after the tables are read. FreeKeySketches at the close.
void AllocKeySketches(PoiSearchArea* a);
void FreeKeySketches(PoiSearchArea* a);
// Sketches the page from its inflated search block (the records a page walk would match),
// unless that was done before.
void SketchPage(PoiSearchArea* a, int32_t page, const uint8_t* block, uint32_t size);
// The page's sketch, or null when the index has none or the page is not sketched.
const KeySketchPage* PageSketch(const PoiSearchArea* a, int32_t page);
// Whether the record in slot r of a sketched page, whose columns start at columnsAt, may hold
// the keyword; columnsAt then moves behind them. Called for the page's records in order.
bool SlotMayHold(const KeySketchBlock& b, uint32_t r, uint32_t* columnsAt,
                 const KeywordSketch& want);
// The first record of the sketched page behind record skip that may hold the keyword, with its
// columns' place in *columnsAt; -1 when none may.
int32_t FirstMayHold(const KeySketchBlock& b, const KeySketchPage& page, int32_t skip,
                     const KeywordSketch& want, uint32_t* columnsAt);
