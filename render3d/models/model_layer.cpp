/*
 * Finds the models placed in an area and loads their mesh, extra and texture units from the map
 * store. OpenModelLayer comes first, as the other calls return MAPDB_DATA_ABSENT until the table
 * is open. FindModelsInArea then yields placements, LoadModel turns one into a ModelRecord, and
 * ReleaseModel gives it back. A record points straight into the cached units and holds a reference
 * on each, so every successful load needs its release. Unit bytes are checked before a record is
 * handed out, and the drawing code relies on those checks.
 */
#include "render3d/models/model_layer.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/model_units.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_cache.h"
#include "mapdb/unit_store.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t kCellListRoom = 100;
// Retries after the first attempt: LoadModel makes up to four rounds, attempts 0 to 3, before it
// gives up.
constexpr int32_t kRetries = 3;
constexpr int32_t kModelLayer = 17;

// Subtracts instead of adding, so large values cannot wrap: offset 90 with 20 bytes in a size of
// 100 fails as 20 > 10.
bool Inside(uint64_t offset, uint64_t bytes, uint64_t size) {
    return offset <= size && bytes <= size - offset;
}

bool LayerOpen(const MapInstance* m) {
    return m != nullptr && m->fileRole9 != nullptr && m->fileRole9->file != nullptr;
}

bool TableReady(const MapInstance* m) {
    return LayerOpen(m) && m->modelTable != nullptr && m->modelTableOpen != 0;
}

// Drops what the record holds; under the map lock.
void DropUnits(MapInstance* m, const ModelRecord* r) {
    // Goes by the pointers in the record, so a unit that was absent at load is not dropped. The
    // ids must still be in the record at this point.
    if (r->textures != nullptr || r->texturesSize != 0)
        DropUnitReference(m, int32_t(r->textureUnitId), MODEL_UNIT_TEXTURES);
    if (r->mesh != nullptr) DropUnitReference(m, int32_t(r->meshId), MODEL_UNIT_MESH);
    if (r->extra != nullptr) DropUnitReference(m, int32_t(r->extraId), MODEL_UNIT_EXTRA);
}

} // namespace

PlacementFields ReadPlacement(const ModelPlacement* p) {
    const uint8_t* b = p->bytes;
    PlacementFields f{};
    f.meshId = GetLe32(b);
    f.extraId = GetLe32(b + 4);
    f.textureId = GetLe32(b + 8);
    f.x = GetLeI32(b + 12);
    f.y = GetLeI32(b + 16);
    f.level = GetLeI16(b + 28);
    for (int i = 0; i < 4; ++i)
        f.rect[i] = GetLeI32(b + 32 + 4 * i);
    return f;
}

// Clears the whole record first, so bytes that PlacementFields does not carry, such as 20 to 27,
// become 0. Reading a placement and writing it back therefore does not keep them.
void WritePlacement(const PlacementFields& f, ModelPlacement* p) {
    uint8_t* b = p->bytes;
    std::memset(b, 0, MODEL_PLACEMENT_BYTES);
    PutLe32(b, f.meshId);
    PutLe32(b + 4, f.extraId);
    PutLe32(b + 8, f.textureId);
    PutLe32(b + 12, uint32_t(f.x));
    PutLe32(b + 16, uint32_t(f.y));
    // Goes through uint16_t so that a negative level keeps its two's complement bytes: -2 is
    // stored as FE FF and GetLeI16 reads it back as -2.
    b[28] = uint8_t(f.level & 0xFF);
    b[29] = uint8_t(uint16_t(f.level) >> 8);
    for (int i = 0; i < 4; ++i)
        PutLe32(b + 32 + 4 * i, uint32_t(f.rect[i]));
}

// Reads bytes 0 to 47 without a size check, so the caller must know the unit is long enough. The
// three offsets at the end count from the start of the unit.
void ReadMeshHead(const uint8_t* d, ModelMeshHead* h) {
    for (int i = 0; i < 6; ++i)
        h->box[i] = GetLeI32(d + 4 * i);
    h->groupCount = GetLe16(d + 24);
    h->textureCount = GetLe16(d + 26);
    h->vertexCount = GetLe32(d + 28);
    h->indexCount = GetLe32(d + 32);
    h->groupsAt = GetLe32(d + 36);
    h->indicesAt = GetLe32(d + 40);
    h->verticesAt = GetLe32(d + 44);
}

// index is not checked: it must be below groupCount, in a mesh whose group table is known to lie
// inside the unit.
ModelGroup ReadModelGroup(const uint8_t* mesh, const ModelMeshHead& h, uint32_t index) {
    const uint8_t* g = mesh + h.groupsAt + MODEL_GROUP_BYTES * index;
    return ModelGroup{GetLeI16(g), GetLeI16(g + 2), GetLeI16(g + 4), GetLeI16(g + 6)};
}

void ReadTextureHead(const uint8_t* r, ModelTextureHead* h) {
    h->key = GetLe32(r);
    h->format = GetLe16(r + 4);
    h->width = GetLe16(r + 6);
    h->height = GetLe16(r + 8);
    h->pixelBytes = GetLe32(r + 12);
    h->pixelsAt = GetLe32(r + 16);
}

// 0 marks a format the loader does not take; TextureUnitSound refuses such a texture.
uint32_t TextureFormatBytes(uint32_t format) {
    return format == 0 ? 3 : format == 1 ? 4 : format == 2 ? 2 : 0;
}

// Checks from the outside in: head, array ranges, then groups and indices, so that each read stays
// within what was checked before it. Drawing tests none of this again.
bool MeshUnitSound(const uint8_t* d, uint32_t size) {
    if (d == nullptr || size < MODEL_MESH_HEAD_BYTES) return false;
    ModelMeshHead h;
    ReadMeshHead(d, &h);
    // GL reads the arrays in place: u16 indices, 16.16 words.
    if (h.indicesAt % 2 != 0 || h.verticesAt % 4 != 0) return false;
    if (h.textureCount > MODEL_TEXTURE_SLOTS) return false;
    // The products are made in 64 bits, because a 32-bit count times an element size could wrap to
    // a small number and pass.
    if (!Inside(h.groupsAt, uint64_t(h.groupCount) * MODEL_GROUP_BYTES, size) ||
        !Inside(h.indicesAt, uint64_t(h.indexCount) * 2, size) ||
        !Inside(h.verticesAt, uint64_t(h.vertexCount) * MODEL_VERTEX_BYTES, size))
        return false;
    for (uint32_t g = 0; g < h.groupCount; ++g) {
        const ModelGroup group = ReadModelGroup(d, h, g);
        if (group.indexCount <= 0) continue; // drawn by no one
        // A group starting at index 30 with 12 indices needs indexCount to be at least 42.
        if (group.firstIndex < 0 ||
            uint64_t(group.firstIndex) + uint64_t(group.indexCount) > h.indexCount)
            return false;
    }
    // An index at or past vertexCount would make GL read beyond the vertex array.
    for (uint32_t i = 0; i < h.indexCount; ++i)
        if (GetLe16(d + h.indicesAt + 2 * i) >= h.vertexCount) return false;
    return true;
}

// The unit is a count, a table of id and size pairs, then the records one after another from
// MODEL_TEXTURE_TABLE_BYTES on. A record's place follows from the sizes before it, so one wrong
// size shifts those behind it.
bool TextureUnitSound(const uint8_t* d, uint32_t size) {
    if (d == nullptr || size < MODEL_TEXTURE_TABLE_BYTES) return false;
    const uint32_t count = GetLe32(d);
    if (count > MODEL_TEXTURE_SLOTS) return false;
    uint64_t at = MODEL_TEXTURE_TABLE_BYTES;
    for (uint32_t i = 0; i < count; ++i) {
        // The size is the second word of a pair: for i = 2 the id is at byte 20 and the size at
        // byte 24.
        const uint32_t bytes = GetLe32(d + 4 + 8 * i + 4);
        // The minimum size makes sure the head can be read; the range test keeps the record inside
        // the unit.
        if (!Inside(at, bytes, size) || bytes < MODEL_TEXTURE_RECORD_BYTES) return false;
        ModelTextureHead t;
        ReadTextureHead(d + at, &t);
        const uint32_t bpp = TextureFormatBytes(t.format);
        if (t.format > 2 || t.width == 0 || t.height == 0 || bpp == 0) return false;
        // The upload reads rows aligned to 4 bytes.
        const uint64_t row = (uint64_t(t.width) * bpp + 3) & ~uint64_t(3);
        if (uint64_t(t.pixelBytes) < row * t.height) return false;
        if (!Inside(t.pixelsAt, t.pixelBytes, bytes)) return false;
        at += bytes;
    }
    return true;
}

// Expects a zeroed record, as slots without a texture are not written. Missing textures are
// allowed, a missing mesh is not. Pointers and sizes are set even when the result is false, so
// that LoadModel can drop the references through the record.
bool FillModelRecord(ModelRecord* record, const uint8_t* mesh, uint32_t meshSize,
                     const uint8_t* extra, uint32_t extraSize, const uint8_t* textures,
                     uint32_t texturesSize) {
    record->mesh = mesh;
    record->meshSize = mesh != nullptr ? meshSize : 0;
    record->extra = extra;
    record->extraSize = extra != nullptr ? extraSize : 0;
    bool sound = mesh != nullptr && MeshUnitSound(mesh, meshSize);
    if (textures == nullptr) return sound;
    sound = sound && TextureUnitSound(textures, texturesSize);
    // Past the table, so that slot positions count from the first record. A unit shorter than the
    // table keeps its plain pointer, which still tells DropUnits that a reference is held.
    record->textures =
        textures + (texturesSize >= MODEL_TEXTURE_TABLE_BYTES ? MODEL_TEXTURE_TABLE_BYTES : 0);
    record->texturesSize =
        texturesSize >= MODEL_TEXTURE_TABLE_BYTES ? texturesSize - MODEL_TEXTURE_TABLE_BYTES : 0;
    if (!sound) return false;
    record->textureCount = GetLe32(textures);
    uint32_t at = 0;
    for (uint32_t i = 0; i < record->textureCount; ++i) {
        // The id follows the slot's position while the texture goes to the slot named by the
        // table. SlotTexture needs both to match before it gives the texture out.
        record->slots[i].id = i + 1;
        const uint32_t id = GetLe32(textures + 4 + 8 * i);
        const uint32_t bytes = GetLe32(textures + 8 + 8 * i);
        if (id >= 1 && id <= uint32_t(MODEL_TEXTURE_SLOTS)) {
            record->slots[id - 1].texture = record->textures + at;
            record->slots[id - 1].size = bytes;
        }
        // Advances for entries with an id out of range too, as their bytes still lie in between.
        // With sizes 100 and 300 the second record starts at 100 and a third at 400.
        at += bytes;
    }
    return true;
}

// Opens the table on first use and stores the selectors on each call that finds the layer. With
// the table already open, a pair of -1 closes it and any other pair just replaces the selectors.
int32_t OpenModelLayer(int32_t a, int32_t b) {
    MapInstance* m = GetMapInstance();
    if (m == nullptr) return MAPDB_DATA_ABSENT;
    OpenMapInstance(m);
    if (!LayerOpen(m)) return MAPDB_DATA_ABSENT;
    m->modelSelector[0] = a;
    m->modelSelector[1] = b;
    if (m->modelTableOpen == 0) {
        if (m->roots[0].path == nullptr) return MAPDB_DATA_ABSENT;
        char path[MAP_PATH_BUFFER_BYTES];
        const int n =
            std::snprintf(path, sizeof path, "%s%sNAVI3DML", m->roots[0].path, m->separator);
        // A path that was cut short is refused, since it could name a different table.
        if (n < 0 || size_t(n) >= sizeof path || TableQuerySize(path) < 1) return MAPDB_DATA_ABSENT;
        // The least the store opens it in: no page cache taken from the cells' pool.
        const int32_t size = TableQueryMinimumSize(path);
        if (size < 1) return MAPDB_DATA_ABSENT;
        // A handle holds 8-byte fields; the pool's blocks are 4-byte aligned.
        auto* table = static_cast<TableHandle*>(MapAllocRecord8(uint32_t(size)));
        if (table == nullptr) return MAPDB_OUT_OF_MEMORY;
        const int rc = TableOpenReadOnly(path, table, size);
        if (rc != 0) {
            MapFreeRecord8(table);
            return rc;
        }
        // Published only after a successful open, so TableReady does not let a half-opened handle
        // through.
        m->modelTable = table;
        m->modelTableOpen = 1;
    } else if (a == -1 && b == -1) {
        // Closed before its memory is freed, because the store works on the handle inside that
        // block.
        TableClose(m->modelTable);
        MapFreeRecord8(m->modelTable);
        m->modelTable = nullptr;
        m->modelTableOpen = 0;
    }
    return MAPDB_OK;
}

// count is the room on entry and the number found on return. When the room runs out the result is
// MAPDB_OUT_OF_MEMORY, yet the placements found so far are valid and counted.
int32_t FindModelsInArea(int32_t pointCount, const GeoPoint* points, int32_t maxLevel,
                         int32_t* count, ModelPlacement* placements) {
    MapInstance* m = GetMapInstance();
    if (!TableReady(m)) return MAPDB_DATA_ABSENT;
    if (count == nullptr || placements == nullptr || *count < 1 || points == nullptr)
        return MAPDB_BAD_ARGUMENT;
    const int32_t room = *count;
    std::memset(placements, 0, size_t(room) * MODEL_PLACEMENT_BYTES);
    *count = 0;
    auto* cells = static_cast<int32_t*>(MapAlloc(sizeof(int32_t) * kCellListRoom));
    if (cells == nullptr) return MAPDB_OUT_OF_MEMORY;
    int32_t listed = kCellListRoom;
    // A failed listing counts as no cells, so the call then returns MAPDB_OK with a count of 0.
    if (ListCellsInPolygon(3, 2, pointCount, points, &listed, cells) < 0) listed = 0;
    int32_t found = 0;
    int32_t rc = MAPDB_OK;
    for (int32_t c = 0; c < listed && rc == MAPDB_OK; ++c) {
        CellUnitView view;
        if (LoadCellUnit(cells[c], kModelLayer, &view) != 0) continue;
        const int32_t n = view.layer17Count;
        const uint64_t at = uint64_t(view.layer17Table - view.data);
        // The item table's count comes from the unit: it must fit.
        if (n > 0 && view.layer17Table != nullptr &&
            Inside(at, uint64_t(n) * MODEL_PLACEMENT_BYTES, view.size)) {
            for (int32_t i = 0; i < n; ++i) {
                ModelPlacement p;
                // Copied out because the view is released at the end of this cell, while the
                // placement goes on to the caller.
                std::memcpy(p.bytes, view.layer17Table + size_t(i) * MODEL_PLACEMENT_BYTES,
                            MODEL_PLACEMENT_BYTES);
                const PlacementFields f = ReadPlacement(&p);
                // A negative maxLevel turns the filter off; with maxLevel 2 a placement of level 3
                // is left out.
                if (maxLevel >= 0 && f.level > maxLevel) continue;
                if (RectMeetsPolygon(f.rect[0], f.rect[1], f.rect[2], f.rect[3], pointCount,
                                     points) <= 0)
                    continue;
                bool known = false;
                for (int32_t k = 0; k < found && !known; ++k)
                    known = std::memcmp(placements[k].bytes, p.bytes, 4) == 0;
                if (known) continue;
                // Tested after the duplicate check, so a repeated mesh does not fail a list that
                // is exactly full.
                if (found >= room) {
                    rc = MAPDB_OUT_OF_MEMORY;
                    // Leaves the item loop only: the cell is still released below, and rc then
                    // ends the cell loop.
                    break;
                }
                placements[found++] = p;
            }
        }
        ReleaseCellUnit(&view);
    }
    MapFree(cells);
    *count = found;
    return rc;
}

int32_t LoadModel(const ModelPlacement* placement, ModelRecord* record) {
    // Comes before the checks, so a failed call leaves an empty record instead of old pointers.
    if (record != nullptr) std::memset(record, 0, sizeof *record);
    MapInstance* m = GetMapInstance();
    if (!TableReady(m)) return MAPDB_DATA_ABSENT;
    if (placement == nullptr || record == nullptr) return MAPDB_BAD_ARGUMENT;
    const PlacementFields f = ReadPlacement(placement);
    int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    m->unitsMoved = 0;
    m->modelTextureCount = 0;
    CellUnitEntry* e = nullptr;
    // Tries the mesh alone first: without it there is no model, while textures and extra may be
    // absent. The reference is dropped at once, as the loop takes its own.
    rc = CellUnitLoader(m, int32_t(f.meshId), MODEL_UNIT_MESH, &e);
    if (rc != MAPDB_OK) {
        LeaveMapLock(m);
        return rc;
    }
    DropUnitReference(m, int32_t(f.meshId), MODEL_UNIT_MESH);
    const int32_t ids[3] = {int32_t(f.textureId), int32_t(f.meshId), int32_t(f.extraId)};
    const int32_t kinds[3] = {MODEL_UNIT_TEXTURES, MODEL_UNIT_MESH, MODEL_UNIT_EXTRA};
    CellUnitEntry* units[3] = {};
    // Loads all three units in one round and keeps them only if none moved meanwhile. Otherwise
    // the references taken are dropped and the round starts over, so that no attempt leaves a
    // reference behind.
    for (int32_t attempt = 0;; ++attempt) {
        bool retry = false;
        int32_t damaged = MAPDB_OK;
        for (int32_t k = 0; k < 3; ++k) {
            units[k] = nullptr;
            const int32_t r = CellUnitLoader(m, ids[k], kinds[k], &units[k]);
            if (r == MAPDB_DECOMPRESS_FAILED)
                damaged = r;
            else if (r != MAPDB_OK && r != MAPDB_DATA_ABSENT)
                retry = true;
        }
        if (damaged == MAPDB_OK && !retry && m->unitsMoved == 0) break;
        m->unitsMoved = 0;
        for (int32_t k = 0; k < 3; ++k)
            if (units[k] != nullptr) DropUnitReference(m, ids[k], kinds[k]);
        // Damaged data stays damaged: no retry heals it.
        if (damaged != MAPDB_OK) {
            LeaveMapLock(m);
            return damaged;
        }
        if (attempt >= kRetries) {
            LeaveMapLock(m);
            return MAPDB_OUT_OF_MEMORY;
        }
    }
    // Entries may have moved while a later unit loaded: find each again (all are held now).
    for (int32_t k = 0; k < 3; ++k)
        if (units[k] != nullptr) units[k] = FindUnitEntry(m, ids[k], kinds[k]);
    // The ids go in before the check, because DropUnits reads them when the units turn out
    // unsound.
    record->meshId = f.meshId;
    record->extraId = f.extraId;
    record->textureUnitId = f.textureId;
    const bool sound = FillModelRecord(record, units[1] != nullptr ? units[1]->data : nullptr,
                                       units[1] != nullptr ? units[1]->CellDataLen : 0,
                                       units[2] != nullptr ? units[2]->data : nullptr,
                                       units[2] != nullptr ? units[2]->CellDataLen : 0,
                                       units[0] != nullptr ? units[0]->data : nullptr,
                                       units[0] != nullptr ? units[0]->CellDataLen : 0);
    if (!sound) {
        DropUnits(m, record);
        std::memset(record, 0, sizeof *record);
        LeaveMapLock(m);
        return MAPDB_DECOMPRESS_FAILED;
    }
    LeaveMapLock(m);
    return MAPDB_OK;
}

// The record's pointers must not be used after this call. Clearing it makes a second release drop
// nothing; if the lock cannot be taken, the record stays intact and can be released later.
int32_t ReleaseModel(ModelRecord* record) {
    MapInstance* m = GetMapInstance();
    if (!TableReady(m)) return MAPDB_DATA_ABSENT;
    if (record == nullptr) return MAPDB_BAD_ARGUMENT;
    const int32_t rc = EnterMapLock(m);
    if (rc != 0) return rc;
    DropUnits(m, record);
    LeaveMapLock(m);
    std::memset(record, 0, sizeof *record);
    return MAPDB_OK;
}
