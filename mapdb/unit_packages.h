// Cell units kept in keyed tables instead of the packed map files: one record per unit of a
// cell (its data as a variable-length value with its sizes) and one 80-byte version record per
// table; the readers of the named update table, the writers that fill such tables, the checks
// of self-summed blocks and the stored route read from the update table.
#pragma once

#include <cstdint>

struct TableHandle;
struct NavContext;

constexpr int32_t UNIT_TABLE_EXPECTED_RECORDS = 131072;
constexpr int32_t UNIT_TABLE_RECORD_BYTES = 36;
constexpr int32_t UNIT_TABLE_KEY_BYTES = 8;
constexpr int32_t UNIT_TABLE_DATA_FIELD = 6;
constexpr int32_t VERSION_RECORD_BYTES = 80;
constexpr uint32_t VERSION_RECORD_STAMP = 2009102001u;
constexpr uint32_t VERSION_RECORD_DATE = 20091020u;
constexpr uint32_t VERSION_RECORD_KINDS = 36; // offset of the kinds present
constexpr uint32_t VERSION_RECORD_EDITION = 40;
constexpr int32_t UNIT_PART_PACKAGE = 6;       // a package of four parts
constexpr int32_t UNIT_PART_PARENT_MARKER = 7; // a level-2 cell whose level-1 cells have packages
constexpr int32_t UNIT_PACKAGE_DIRECTORY_BYTES = 56;
constexpr uint32_t STORED_ROUTE_VERSION = 20091001u;
constexpr int32_t STORED_ROUTE_SECTION_BYTES = 72;
constexpr int32_t STORED_ROUTE_LINK_BYTES = 24;

// The record as the writers pass it.
struct UnitRecord {
    uint32_t cell;
    uint32_t part; // kind code or part number
    uint32_t dataType;
    uint32_t dataLength;
    uint32_t perRecordLength;
    uint32_t inflated1;
    uint32_t inflated2;
    const uint8_t* data;
};

// Unit kind bits 0, 1, 2, 4, 8, 16 -> 0..5; anything else -1.
int32_t UnitKindCode(uint32_t kindBits);

// Opens the table (create 0 and it exists) or creates it with the unit-package schema (the flag
// as replace flag); the handle's memory comes from MapAlloc. 0, 3 (memory) or the store's code.
int32_t OpenOrCreateUnitTable(const char* name, int32_t create, TableHandle** handle,
                              int32_t* size);
int32_t OpenTableForUpdateAlloc(const char* name, TableHandle** handle, int32_t* size);
// Closes and gives the memory back.
int32_t CloseUnitTable(TableHandle* handle);

int32_t ReadTableInfoRecord(TableHandle* table, int32_t unused, uint8_t out[VERSION_RECORD_BYTES]);
// Length of the record's data, 0 when absent, -1 for refused kind bits.
int32_t PatchHasRecord(TableHandle* table, uint32_t cell, uint32_t kindBits, uint32_t part);
// 0; -1 absent or refused; 3 when the data is longer than size. *length 0 unless read.
int32_t ReadPatchRecord(uint32_t cell, uint32_t kindBits, uint32_t part, TableHandle* table,
                        uint8_t* dest, int32_t size, int32_t* length);

int32_t WriteUnitRecord(TableHandle* table, int32_t unused, const UnitRecord* record);
int32_t RewriteUnitRecord(TableHandle* table, int32_t unused, const UnitRecord* record);
int32_t EnsureParentMarker(TableHandle* table, int32_t unused, int32_t cell);
int32_t InitVersionRecord(uint8_t record[VERSION_RECORD_BYTES]);
int32_t StoreUnitPackage(const uint8_t* data, int32_t size, int32_t inflated2, int32_t inflated1,
                         int32_t cell, uint32_t kindBits, int32_t part, TableHandle* table);

// The index-th 44-byte record of a 32-byte-headed block of length bytes, its tail, its points
// and its text. 0, or -1 when any of them would start outside the block.
int32_t GetUnitRecordParts(const uint8_t* block, uint32_t length, int32_t index,
                           const uint8_t** record, const uint8_t** tail, const uint8_t** points,
                           const uint8_t** text);
uint32_t ByteSum(const uint8_t* bytes, int32_t n);
// -1 for a null or short block or a sum that differs; else the header is copied, 0.
int32_t CopyCheckedHeader(int32_t unused, const uint8_t* block, int32_t length, uint8_t* dest);
// Copies the 36-byte header; 1 when its sum holds, else 0.
int32_t CopyCheckedHeader36(const uint8_t* block, int32_t length, uint8_t* dest);

// The route stored under key 2 of the update table into the planned route; 0 or -1, or the
// table unit's load code.
int32_t LoadStoredRoute(NavContext* nav);
