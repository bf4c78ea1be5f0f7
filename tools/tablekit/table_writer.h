// A minimal keyed-table writer for fixtures and sample data. It lays out the .CDX and .CDT
// files field by field from the format: header and field descriptors, root node, clusters of
// an index page and data pages, the free-space page and the variable-length values.
//
// The record is fixed: field 0 "Key" (type 9, 8 bytes, the key, compared as two words),
// field 1 "Number" (type 0) and field 2 "Text" (type 6, a value in the .CDT file).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitRecord {
    uint32_t keyHigh; // first key word: decides first
    uint32_t keyLow;
    int32_t number;
    std::string text; // empty: no value
};

struct KitTableLayout {
    int32_t recordsPerPage = 3; // data pages hold at most this many records
    int32_t clusters = 1;       // data pages are spread over this many clusters
    int32_t freeGap = 64;       // bytes of free .CDT space listed after the values (0: none)
    int32_t freeGapOffset = 0;  // out: where that gap starts
};

// Writes PATH.CDX and PATH.CDT. Records must be in ascending key order with distinct keys.
bool WriteKitTable(const std::string& path, const std::vector<KitRecord>& records,
                   KitTableLayout* layout);

// Geometry of the kit's tables (record 20 bytes, key 8 bytes, fewer than 30,001 records).
constexpr int32_t KIT_PAGES_PER_CLUSTER = 32;
constexpr int32_t KIT_PAGE_SIZE = 2048;
constexpr int32_t KIT_NODE_AREA = 16384;
constexpr int32_t KIT_HANDLE_MEMORY = 32768;
