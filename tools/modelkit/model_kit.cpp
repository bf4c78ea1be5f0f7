/*
 * Lays out meshes, textures, extras and placements as little-endian byte units and writes such
 * units into a keyed table. Where a unit holds offsets, they count from its own start. Two writers
 * take the same units: one goes through the map database's table store, the other hands finished
 * rows to the table kit. Both use the same key, packing and three fields, so a change to one
 * belongs in the other as well. The store's writer also changes which card is mounted.
 */
#include "tools/modelkit/model_kit.h"

#include "mapdb/cell_grid.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "tools/tablekit/kit_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

// Writes in place and never grows the buffer: the caller must have sized it beforehand.
void Put16(Bytes& b, size_t at, uint16_t v) {
    PutLe16(b.data() + at, v);
}
void Put32(Bytes& b, size_t at, uint32_t v) {
    PutLe32(b.data() + at, v);
}
// 16.16 fixed point, rounded to nearest: 1.5 becomes 98304. Values must stay within about 32768
// either side of zero to fit.
int32_t Fixed(double v) {
    return int32_t(std::lround(v * 65536.0));
}

// The a and b words are the same for a whole table, so id and kind together must tell its units
// apart.
Bytes KeyOf(uint32_t a, uint32_t b, uint32_t id, uint32_t kind) {
    Bytes k(16, 0);
    Put32(k, 0, a);
    Put32(k, 4, b);
    Put32(k, 8, id);
    Put32(k, 12, kind);
    return k;
}

} // namespace

Bytes BuildMeshUnit(const KitMesh& m) {
    // Stored as min x, max x, max y, min y, min z, max z; note that y has its maximum first. Each
    // bound starts beyond the opposite end so that the first vertex replaces it.
    double box[6] = {1e30, -1e30, -1e30, 1e30, 1e30, -1e30};
    for (const KitVertex& v : m.vertices) {
        box[0] = std::min(box[0], v.x);
        box[1] = std::max(box[1], v.x);
        box[2] = std::max(box[2], v.y);
        box[3] = std::min(box[3], v.y);
        box[4] = std::min(box[4], v.z);
        box[5] = std::max(box[5], v.z);
    }
    // Without vertices the starting bounds would remain, and they are far too large for Fixed.
    if (m.vertices.empty())
        for (double& b : box)
            b = 0;
    uint32_t indexCount = 0;
    for (const KitGroup& g : m.groups)
        indexCount += uint32_t(g.indices.size());
    const uint32_t groupsAt = 48;
    const uint32_t indicesAt = groupsAt + 8 * uint32_t(m.groups.size());
    // Rounded up to a multiple of four, as the 16-bit indices may end halfway through a word:
    // three groups with nine indices end at 90, so the vertices start at 92.
    const uint32_t verticesAt = (indicesAt + 2 * indexCount + 3) & ~3u;
    Bytes u(verticesAt + 32 * m.vertices.size(), 0);
    for (int i = 0; i < 6; ++i)
        Put32(u, 4 * size_t(i), uint32_t(Fixed(box[i])));
    Put16(u, 24, uint16_t(m.groups.size()));
    Put16(u, 26, m.textureCount);
    Put32(u, 28, uint32_t(m.vertices.size()));
    Put32(u, 32, indexCount);
    Put32(u, 36, groupsAt);
    Put32(u, 40, indicesAt);
    Put32(u, 44, verticesAt);
    // Runs on across the groups: each group records it as its start before its own indices advance
    // it. Groups of 6 and 9 indices start at 0 and 6. Start and count are 16-bit fields.
    uint32_t first = 0;
    for (size_t g = 0; g < m.groups.size(); ++g) {
        const size_t at = groupsAt + 8 * g;
        Put16(u, at + 2, uint16_t(m.groups[g].slot));
        Put16(u, at + 4, uint16_t(m.groups[g].indices.size()));
        Put16(u, at + 6, uint16_t(first));
        for (uint16_t index : m.groups[g].indices)
            Put16(u, indicesAt + 2 * size_t(first++), index);
    }
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        const KitVertex& v = m.vertices[i];
        const double words[8] = {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v};
        for (int w = 0; w < 8; ++w)
            Put32(u, verticesAt + 32 * i + 4 * size_t(w), uint32_t(Fixed(words[w])));
    }
    return u;
}

// Rows are padded to a multiple of four bytes: five pixels of format 0 take 15 bytes, stored as
// 16. Formats other than 0 and 1 count two bytes a pixel.
uint32_t KitTextureRowBytes(uint16_t format, uint16_t width) {
    const uint32_t bpp = format == 0 ? 3 : format == 1 ? 4 : 2;
    return (uint32_t(width) * bpp + 3) & ~3u;
}

Bytes BuildTextureUnit(const std::vector<KitTexture>& textures) {
    // A count and 32 directory entries of 8 bytes each, so a unit has room for 32 textures.
    Bytes u(260, 0);
    Put32(u, 0, uint32_t(textures.size()));
    for (size_t i = 0; i < textures.size() && i < 32; ++i) {
        const KitTexture& t = textures[i];
        Bytes r(20, 0);
        Put16(r, 4, t.format);
        Put16(r, 6, t.width);
        Put16(r, 8, t.height);
        Put32(r, 12, uint32_t(t.pixels.size()));
        Put32(r, 16, 20);
        r.insert(r.end(), t.pixels.begin(), t.pixels.end());
        Put32(u, 4 + 8 * i, t.id);
        // The size includes the 20-byte header. No offset is stored, so records must follow in
        // directory order without gaps: after a first record of 2068 bytes the second starts at
        // 2328.
        Put32(u, 8 + 8 * i, uint32_t(r.size()));
        u.insert(u.end(), r.begin(), r.end());
    }
    return u;
}

Bytes BuildExtraUnit(uint32_t meshId) {
    Bytes u(16, 0);
    Put32(u, 0, meshId);
    // Six characters without a terminator; the zeroed buffer supplies the bytes after them.
    std::memcpy(u.data() + 4, "KIND26", 6);
    return u;
}

Bytes BuildPlacementUnit(int32_t cell, const std::vector<KitPlacement>& placements) {
    const uint32_t n = uint32_t(placements.size());
    const uint32_t recordAt = 128;
    // One 20-byte record per placement, then one 80-byte item each, then 40 zero bytes. Two
    // placements put the items at 168 and make a unit of 368 bytes.
    const uint32_t itemsAt = recordAt + 20 * n;
    Bytes u(itemsAt + 80 * n + 40, 0);
    Put32(u, 0, 20u | uint32_t(CellLevel(cell)) << 8 | uint32_t('U') << 24);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    CellRect(cell, &x0, &y0, &x1, &y1);
    Put32(u, 4, uint32_t(x0));
    Put32(u, 8, uint32_t(y0));
    Put32(u, 12, uint32_t(x1));
    Put32(u, 16, uint32_t(y1));
    Put32(u, 28, itemsAt);
    Put16(u, 40, uint16_t(n));
    Put16(u, 42, uint16_t(n));
    Put16(u, 46, uint16_t(recordAt));
    for (uint32_t i = 0; i < n; ++i) {
        const KitPlacement& p = placements[i];
        const size_t r = recordAt + 20 * size_t(i);
        Put32(u, r, p.meshId);
        Put32(u, r + 8, 1);
        // Each record points to its item by offset; record and item both carry the mesh id and
        // must agree.
        Put32(u, r + 16, itemsAt + 80 * i);
        const size_t at = itemsAt + 80 * size_t(i);
        Put32(u, at, p.meshId);
        Put32(u, at + 4, p.extraId);
        Put32(u, at + 8, p.textureId);
        Put32(u, at + 12, uint32_t(p.x));
        Put32(u, at + 16, uint32_t(p.y));
        Put16(u, at + 28, uint16_t(p.level));
        for (int k = 0; k < 4; ++k)
            Put32(u, at + 32 + 4 * size_t(k), uint32_t(p.rect[k]));
    }
    return u;
}

bool WriteModelTable(const std::string& path, const std::vector<KitModelUnit>& units,
                     int32_t method, uint32_t a, uint32_t b) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // The table store opens files through the port: the folder becomes the mounted card.
    const std::filesystem::path target(path);
    if (port::MountCard(target.parent_path().string()) != 1) return false;
    const std::string name = target.filename().string();
    static const TableFieldDef kFields[3] = {
        {9, 16, 0, "KEY(16 bytes)"}, {6, 8, 0, "UnitData"}, {0, 4, 0, "UnzipSize"}};
    TableSchema s{};
    s.expectedRecords = int32_t(units.size()) + 16;
    s.recordSize = 28;
    // The copy below includes the terminator, so the name must be shorter than the field.
    if (name.size() >= sizeof s.name) return false;
    std::memcpy(s.name, name.c_str(), name.size() + 1);
    s.fieldCount = 3;
    s.keyLength = 16;
    s.replace = 1;
    s.fields = kFields;
    const int32_t size = TableSizeForSchema(s.expectedRecords, 28, 16);
    // The table lives in this buffer until it is closed. 64-bit words give it alignment, and the
    // extra one covers a size that is not a multiple of eight.
    std::vector<uint64_t> memory(size_t(size) / 8 + 1, 0);
    auto* t = reinterpret_cast<TableHandle*>(memory.data());
    if (int rc = TableCreateFromSchema(&s, t, size); rc != MAPDB_OK) {
        std::fprintf(stderr, "model table %s: create %d\n", path.c_str(), rc);
        return false;
    }
    TableSetCommitMode(t, 0);
    bool ok = true;
    for (const KitModelUnit& u : units) {
        Bytes packed = KitPackBlock(u.unit, method);
        Bytes key = KeyOf(a, b, u.id, u.kind);
        uint8_t inflated[4];
        // With a zero delta this is the unpacked length; any other delta stores a size that
        // differs from it on purpose.
        PutLe32(inflated, uint32_t(int64_t(u.unit.size()) + u.storedSizeDelta));
        if (TableSeekKey(t, key.data()) == nullptr ||
            TableWriteField(t, 1, packed.data(), int32_t(packed.size())) < 0 ||
            TableWriteField(t, 2, inflated, 4) < 0) {
            std::fprintf(stderr, "model table %s: unit %u kind %u not written\n", path.c_str(),
                         u.id, u.kind);
            // The loop goes on, so that every unit that fails is reported, not just the first.
            ok = false;
        }
    }
    // The close comes first in the test so that it also runs after a failed unit.
    if (TableClose(t) != MAPDB_OK || !ok) return false;
    // The store stamped the table with the tick count of its creation: the kit's stamp instead.
    std::FILE* cdx = std::fopen((path + ".CDX").c_str(), "r+b");
    if (cdx == nullptr) return false;
    uint8_t stamp[4];
    PutLe32(stamp, KIT_TABLE_STAMP);
    const bool stamped = std::fseek(cdx, 4, SEEK_SET) == 0 && std::fwrite(stamp, 1, 4, cdx) == 4;
    // Closing first releases the file even when stamping failed, and catches a write that fails
    // only on flushing.
    return std::fclose(cdx) == 0 && stamped;
}

bool WriteModelTableIndependent(const std::string& path, const std::vector<KitModelUnit>& units,
                                int32_t method, uint32_t a, uint32_t b) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    KitTableShape shape;
    shape.fields = {{9, 16, "KEY(16 bytes)"}, {6, 8, "UnitData"}, {0, 4, "UnzipSize"}};
    shape.recordsPerPage = 24;
    shape.pagesInCluster = 16;
    shape.entriesPerNode = 16;
    std::vector<KitRow> rows;
    for (const KitModelUnit& u : units) {
        const Bytes packed = KitPackBlock(u.unit, method);
        // A record is 28 bytes: the key at 0, the data field's 8 bytes at 16, left zero here, and
        // the size at 24. The packed unit travels beside it as the second field's content.
        KitRow row{std::vector<uint8_t>(28, 0),
                   {"", std::string(packed.begin(), packed.end()), ""}};
        const Bytes key = KeyOf(a, b, u.id, u.kind);
        std::memcpy(row.record.data(), key.data(), 16);
        PutLe32(row.record.data() + 24, uint32_t(int64_t(u.unit.size()) + u.storedSizeDelta));
        rows.push_back(std::move(row));
    }
    KitTableInfo info;
    return WriteKitTableShape(path, shape, std::move(rows), &info);
}
