// Card kit: the keyed tables that carry cell units, written by the kit's own table writer
// (tools/tablekit), never by the table store: map-patch tables ({cell, kind} -> the unit,
// zlib-packed and not scrambled, and its inflated size) and unit-package tables (seven fields,
// an 80-byte version record under {0, 0}).
#pragma once

#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitPatchRecord {
    int32_t cell;
    int32_t kind;
    Bytes stored; // what field 1 holds (empty: none)
    uint32_t inflated;
};

// Packed with zlib; stored as it is when plain is set.
KitPatchRecord KitPatchRecordOf(int32_t cell, int32_t kind, const Bytes& unit, bool plain = false);
// PATH.CDX and PATH.CDT; false when the records do not fit a table.
bool WriteKitPatchTable(const std::string& path, const std::vector<KitPatchRecord>& records);

struct KitUnitRow {
    uint32_t cell;
    uint32_t part;
    uint32_t words[5]; // data type, data length, per-record length, inflated 1, inflated 2
    Bytes data;
};
// The version record: maker, stamp and date words, the kinds present, the edition text.
Bytes KitVersionRecord(uint32_t kinds, const std::string& edition);
bool WriteKitUnitTable(const std::string& path, const std::vector<KitUnitRow>& rows);
