// The cell-unit cache: everything that reads map data asks for one layer of one cell.
// LoadCellUnit fills a caller-owned view with referenced units (inflated blocks kept in the
// map pool, shared by all views); ReleaseCellUnit gives the references back. While a view holds
// its references its units neither move nor leave the cache. Every table a view points at was
// checked to lie inside its unit; a unit whose header does not fit is empty (205).
#pragma once

#include <cstdint>

struct MapInstance;
struct CellUnitEntry;

constexpr uint32_t UNIT_MIN_BYTES = 73;
constexpr uint32_t UNIT_HEADER_BYTES = 52;
constexpr uint32_t UNIT_EXTENDED_HEADER_BYTES = 76;

struct CellUnitCursor {
    int32_t id;
    int16_t itemKind;
    int16_t mask;
    uint32_t itemCount;
    uint32_t word;
    uint32_t firstItem;
    uint32_t maskWord;
    uint32_t word2;
    int32_t index; // -1 before the first item
    const uint8_t* item;
};

struct CellUnitLayer22 {
    uint32_t size;
    const uint8_t* data;
    const uint8_t* arrays[4]; // 20-byte records
    int32_t counts[4];
    const uint8_t* blocks[2];
    uint32_t blockSizes[2];
};

struct CellUnitView {
    int32_t cell; // the unit's cell (the level-2 parent when it serves a level-1 cell)
    int32_t layer;
    const uint8_t* data; // layer 6: unit 2's
    uint32_t size;
    int32_t x0, y0, x1, y1;
    int32_t scaleX, scaleY;
    int32_t recordCount;
    int32_t itemCount;
    uint32_t roadWords[13]; // layers 4 and 6: from the extended header
    const uint8_t* roadTables[5];
    int32_t shift;
    const uint8_t* tableA;
    const uint8_t* tableB;
    const uint8_t* itemTable;
    uint16_t unit3Word; // layer 6: from unit 3's extended header
    const uint8_t* unit3Tables[2];
    const uint8_t* groupTable; // layer 7
    const uint8_t* groupData;
    const uint8_t* extraTable; // layers 4 and 6
    uint8_t extraBytes[4];
    uint16_t extraWords[4];
    int32_t pictureCount; // layer 9
    const uint8_t* pictureIndex;
    const uint8_t* pictureData;
    CellUnitCursor cursor;
    CellUnitEntry* units[3];    // as obtained (layer 6: kinds 3, 2, 5); valid until the next load
    const uint8_t* unitData[3]; // the same units' data and sizes, valid while the view holds them
    uint32_t unitSizes[3];
    int32_t level;
    int32_t layer17Count;
    const uint8_t* layer17Table;
    CellUnitLayer22 layer22;
    // What the view holds, for the release.
    int32_t heldCount;
    int32_t heldCells[3];
    int32_t heldKinds[3];
};

// 0, or 202, 205, 208, 209, 210, 211, 212, 213.
int32_t LoadCellUnit(int32_t cell, int32_t layer, CellUnitView* view);
int32_t ReleaseCellUnit(CellUnitView* view);
int32_t CellUnitRecordCount(const CellUnitView* view, int32_t* count);
int32_t SeekCellUnitRecord(int32_t index, CellUnitView* view);
const uint8_t* NextCellUnitRecord(CellUnitView* view);
void DecodeRecordPoint(const CellUnitView* view, uint16_t x, uint16_t y, int32_t* X, int32_t* Y);
// The unit kinds a layer reads (count returned, up to 3), 0 for layers without data.
int32_t LayerUnitKinds(int32_t layer, int32_t kinds[3]);
int32_t CellUnitLoader(MapInstance* instance, int32_t cell, int32_t kind, CellUnitEntry** entry);
