// The card kit's keyed tables of any shape, written and read straight from the file format
// without the table store: any field list of the format's types, byte or word keys, trees of
// several node levels, and a chain of free-space pages. The writer's algorithm is its own and
// simple: sort the rows, fill the data pages, group them into clusters, then build the node
// levels bottom up.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitField {
    int8_t type;  // 0..9
    int16_t size; // declared size, used by types 1 and 9
    std::string name;
};

// One row: the fixed part of the record (R bytes, the key at its offset; the references of
// variable-length fields are filled in by the writer) and the value of each field (by index;
// empty for fixed fields and for a variable-length field without a value).
struct KitRow {
    std::vector<uint8_t> record;
    std::vector<std::string> values;
};

struct KitTableShape {
    std::vector<KitField> fields;
    int32_t keyField = 0;
    uint8_t compareMode = 0;      // 1 bytes, else words of the key's length
    int32_t pagesPerCluster = 32; // P: 32, 64, 128 or 256
    int32_t nodeArea = 16384;     // N
    int32_t pageSize = 0;         // S; 0: R x P rounded as the store rounds it
    int32_t recordsPerPage = 10;  // fill of each data page
    int32_t pagesInCluster = 8;   // data pages listed per cluster (at most P - 2)
    int32_t entriesPerNode = 8;   // fan-out of the inner nodes (at most P - 2)
    int32_t freePages = 1;        // free-space pages in the .CDT chain
    int32_t freeExtents = 0;      // free extents listed, spread over the chain
    int32_t freeExtentSize = 32;
    int32_t memoryWord = 0; // 0: the store's own formula
};

// The creation stamp of the kit's tables (the table store writes the tick count of a table's
// creation there, which no reader consults): a fixed word, so two builds of a card are the same
// bytes.
constexpr uint32_t KIT_TABLE_STAMP = 2026;

struct KitTableInfo {
    int32_t recordSize = 0;
    int32_t keyOffset = 0;
    int32_t keyLength = 0;
    int32_t clusters = 0;
    int32_t nodes = 0;
    int32_t levels = 0; // node levels above the clusters
    int32_t memory = 0;
};

// Record size and key placement of a field list; false when a field is malformed.
bool KitLayout(const KitTableShape& shape, KitTableInfo* info);

// Writes PATH.CDX and PATH.CDT. Rows need distinct keys; they are sorted by the shape's mode.
// False, with nothing promised on disk, when the rows do not fit the shape.
bool WriteKitTableShape(const std::string& path, const KitTableShape& shape,
                        std::vector<KitRow> rows, KitTableInfo* info);

// Reads every row in key order by the format alone: the header, the chain of clusters, each
// listed data page, the values in .CDT; the node levels are checked to list the clusters in
// the chain's order with their greatest keys. False for anything the format does not allow.
struct KitTableContents {
    std::vector<KitField> fields;
    std::vector<KitRow> rows;
    KitTableInfo info;
    int32_t freePages = 0;   // pages in the free-space chain
    int32_t freeExtents = 0; // extents listed in it
};
bool ReadKitTableShape(const std::string& path, KitTableContents* out);
