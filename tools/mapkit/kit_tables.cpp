/*
 * Packs units and lays out the rows of two keyed tables, which WriteKitTableShape then writes. In
 * both, a record's first eight bytes are two little-endian words: the cell, then the kind or part.
 * Fixed numbers go straight into the record's bytes, while the unit travels beside them in the
 * row's values, at the index of its field, with its place in the record left zero.
 */
#include "tools/mapkit/kit_tables.h"

#include "platform/le_bytes.h"
#include "tools/tablekit/kit_table.h"

#include <zlib.h>

#include <cstring>
#include <filesystem>

namespace {

std::string AsText(const Bytes& b) {
    return std::string(b.begin(), b.end());
}

// Both tables share this page and node layout; the key is field 0, so callers list it first.
KitTableShape Shape(std::vector<KitField> fields) {
    KitTableShape s;
    s.fields = std::move(fields);
    s.keyField = 0;
    s.compareMode = 0;
    s.recordsPerPage = 24;
    s.pagesInCluster = 16;
    s.entriesPerNode = 16;
    return s;
}

} // namespace

KitPatchRecord KitPatchRecordOf(int32_t cell, int32_t kind, const Bytes& unit, bool plain) {
    KitPatchRecord r{cell, kind, unit, uint32_t(unit.size())};
    if (plain) return r;
    // Deflated at level 9 (the same bytes for the same unit); never scrambled.
    uLongf size = compressBound(uLong(unit.size()));
    r.stored.assign(size, 0);
    // A failed deflate leaves stored empty, though inflated still holds the unit's size.
    if (compress2(r.stored.data(), &size, unit.data(), uLong(unit.size()), 9) != Z_OK) size = 0;
    r.stored.resize(size);
    return r;
}

bool WriteKitPatchTable(const std::string& path, const std::vector<KitPatchRecord>& records) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    KitTableShape shape = Shape({{9, 8, "KEY(8 bytes)"}, {6, 8, "UnitData"}, {0, 4, "UnzipSize"}});
    std::vector<KitRow> rows;
    for (const KitPatchRecord& r : records) {
        // 20 bytes: 8 of key, 8 for UnitData's place, and UnzipSize at 16.
        KitRow row{std::vector<uint8_t>(20, 0), {"", AsText(r.stored), ""}};
        PutLe32(row.record.data(), uint32_t(r.cell));
        PutLe32(row.record.data() + 4, uint32_t(r.kind));
        PutLe32(row.record.data() + 16, r.inflated);
        rows.push_back(std::move(row));
    }
    KitTableInfo info;
    return WriteKitTableShape(path, shape, std::move(rows), &info);
}

Bytes KitVersionRecord(uint32_t kinds, const std::string& edition) {
    Bytes v(80, 0);
    std::memcpy(v.data(), "peltrino", 8);
    PutLe32(v.data() + 16, 2009102001u);
    PutLe32(v.data() + 20, 20091020u);
    PutLe32(v.data() + 36, kinds);
    // At most 31 bytes are copied, so byte 71 stays zero and ends the text.
    std::memcpy(v.data() + 40, edition.data(), edition.size() < 31 ? edition.size() : 31);
    return v;
}

bool WriteKitUnitTable(const std::string& path, const std::vector<KitUnitRow>& units) {
    KitTableShape shape = Shape({{9, 8, "KEY(8 bytes)"},
                                 {0, 4, "DataType"},
                                 {0, 4, "Length Of Binary Da"},
                                 {0, 4, "Length Of Per-Recor"},
                                 {0, 4, "Upzip Length Of Bin"},
                                 {0, 4, "Upzip Length Of Bin"},
                                 {6, 8, "Data"}});
    std::vector<KitRow> rows;
    for (const KitUnitRow& u : units) {
        // 36 bytes: the key, five words at 8 to 27, and Data's place at 28.
        KitRow row{std::vector<uint8_t>(36, 0), std::vector<std::string>(7)};
        PutLe32(row.record.data(), u.cell);
        PutLe32(row.record.data() + 4, u.part);
        for (int i = 0; i < 5; ++i)
            PutLe32(row.record.data() + 8 + 4 * i, u.words[i]);
        row.values[6] = AsText(u.data);
        rows.push_back(std::move(row));
    }
    KitTableInfo info;
    return WriteKitTableShape(path, shape, std::move(rows), &info);
}
