// The cell index of a layer file: which bytes of the file hold a cell's blocks, how large they
// are stored and inflated, and whether a level-2 cell is divided into its 16 level-1 cells.
// Stored as: a 256-byte block table of level records; for level 2 (which also serves level 1)
// a top directory of level-6 cells, each with a page table; for levels 3..7 one page table;
// pages of cell rows; and, for a divided level-2 cell, a sub-cell table. A per-file cache
// holds one top directory, one page table, one page and one sub-cell table at a time; every
// read is checked against the room it goes into and every walk stays inside what was read.
#pragma once

#include "platform/fileio.h"

#include <cstdint>

struct MapInstance;

constexpr uint32_t INDEX_BLOCK_TABLE_BYTES = 256;
constexpr uint32_t INDEX_TOP_DIRECTORY_BYTES = 1944;
constexpr uint32_t INDEX_PAGE_TABLE_BYTES = 13824;
constexpr uint32_t INDEX_PAGE_BYTES = 24832;
constexpr uint32_t INDEX_SUBCELL_BYTES = 8 + 16 * 3 * 8;
constexpr uint32_t INDEX_LEVEL_RECORD_BYTES = 32;
constexpr uint32_t INDEX_DIRECTORY_RECORD_BYTES = 36;
constexpr uint32_t INDEX_PAGE_RECORD_BYTES = 36;
constexpr uint32_t INDEX_DIVIDED_FLAG = 0x80000000u;

struct CellIndexCache {
    uint8_t blockTable[INDEX_BLOCK_TABLE_BYTES];
    uint8_t topDirectory[INDEX_TOP_DIRECTORY_BYTES];
    uint8_t pageTable[INDEX_PAGE_TABLE_BYTES];
    uint8_t page[INDEX_PAGE_BYTES];
    uint8_t subCells[INDEX_SUBCELL_BYTES];
    int32_t level;
    int32_t topKey;
    int32_t pageKey;
    int32_t subCellOffset;
    int32_t directoryCount; // records in topDirectory
    int32_t pageTableCount; // records in pageTable
    int32_t pageRecord;     // index of the current page's record, -1 none
    uint32_t pageBytes;     // bytes of the current page read
    uint32_t subCellBytes;
    // The current page's record.
    int32_t pageX0, pageY0;
    int32_t cellColumns, cellRows;
    int32_t subBlocks;
    // Where the last lookup in the current page stood: its row and column and the offset the
    // sizes before that column add up to, so that a walk along a row adds each size once.
    int32_t walkRow; // -1 none
    int32_t walkColumn;
    uint64_t walkOffset;
};

struct CellIndexEntry {
    uint32_t rowWord;
    int32_t offset; // file offset of the cell's first sub-block, -1 none
    uint32_t stored[3];
    uint32_t inflated[3];
    int32_t divided;
    int32_t subCellOffset;
    uint32_t subCellInflated;
    uint32_t subCellStored;
};

void ResetCellIndexCache(CellIndexCache* cache);
int32_t LoadCellIndexPage(MapInstance* instance, int32_t cell, Stream* file, CellIndexCache* cache);
// The entry at (column, row) of the current page. Walking a row from west to east costs one
// step per column: each lookup goes on from the last one when it lies further along its row.
int32_t LookupCellIndex(CellIndexCache* cache, int32_t column, int32_t row, CellIndexEntry* entry);
int32_t LookupSubCellIndex(CellIndexCache* cache, Stream* file, int32_t offset, int32_t length,
                           int32_t column, int32_t row, CellIndexEntry* entry);
// The entry of a cell of level 2 or above in its current page (after LoadCellIndexPage).
int32_t LookupCellInPage(CellIndexCache* cache, int32_t cell, CellIndexEntry* entry);
int32_t CellHasBaseData(int32_t cell, int32_t* flag);
int32_t FindCellPatch(MapInstance* instance, int32_t cell, int32_t mode);
int32_t FilterCellsByIndex(MapInstance* instance, int32_t cell, int32_t parent, int32_t* list,
                           int32_t capacity, int32_t* count, int32_t mode);
int32_t AppendUniqueCell(int32_t id, int32_t* list, int32_t capacity, int32_t* count);
int32_t ListIndexedCells(int32_t mode, int32_t* list, int32_t capacity);
