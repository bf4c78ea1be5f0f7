#include "mapdb/model_units.h"

#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "mapdb/map_blocks.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_pool.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_store.h"

namespace {

constexpr int32_t kModelDataField = 1;
constexpr int32_t kModelSizeField = 2;

int32_t ReadRecordUnit(MapInstance* m, TableHandle* t, int32_t unitId, int32_t kind, uint32_t stamp,
                       CellUnitEntry** out) {
    const int32_t stored = TableFieldLength(t, kModelDataField);
    if (stored < 1) return MAPDB_DATA_ABSENT;
    uint8_t word[4] = {};
    if (TableFieldLength(t, kModelSizeField) != 4 ||
        TableReadField(t, kModelSizeField, word, 4) != 4)
        return MAPDB_DECOMPRESS_FAILED;
    const uint32_t inflated = GetLe32(word);
    if (inflated < 1) return MAPDB_DECOMPRESS_FAILED;
    uint8_t* data = nullptr;
    uint8_t* staging = nullptr;
    int32_t allocated = 0;
    const uint8_t changes = m->unitTableChanges;
    CellUnitEntry* e = RegisterUnit(m, unitId, kind, inflated, uint32_t(stored), &data, &staging,
                                    stamp, &allocated);
    if (m->unitTableChanges != changes) m->unitsMoved = 1;
    if (e == nullptr) return MAPDB_OUT_OF_MEMORY;
    int32_t rc = MAPDB_OK;
    if (staging == nullptr || TableReadField(t, kModelDataField, staging, stored) != MAPDB_OK) {
        rc = MAPDB_SHORT_BLOCK_READ;
    } else {
        DescrambleBlock(staging, uint32_t(stored), -1, -1, GetBlockCodingMethod(m, 0));
        uint32_t length = inflated;
        if (LockedUncompress(data, &length, staging, uint32_t(stored)) != 0 || length != inflated)
            rc = MAPDB_DECOMPRESS_FAILED;
    }
    if (allocated) PoolFree(m->pool, staging, FUNC_CELL_UNIT);
    if (rc == MAPDB_OK && kind == MODEL_UNIT_MESH) {
        m->modelTextureCount = inflated >= MODEL_MESH_TEXTURE_COUNT_AT + 2
                                   ? GetLe16(data + MODEL_MESH_TEXTURE_COUNT_AT)
                                   : 0;
    } else if (rc == MAPDB_OK && kind == MODEL_UNIT_TEXTURES &&
               (inflated < 4 || GetLe32(data) != m->modelTextureCount)) {
        rc = MAPDB_DECOMPRESS_FAILED;
    }
    if (rc != MAPDB_OK) {
        MakeUnitFragment(m, e);
        return rc;
    }
    *out = e;
    return MAPDB_OK;
}

} // namespace

int32_t ModelUnitLoader(MapInstance* m, int32_t unitId, int32_t kind, CellUnitEntry** out) {
    *out = nullptr;
    const uint32_t stamp = NextUseStamp(m);
    if (CellUnitEntry* e = FindUnitEntry(m, unitId, kind)) {
        CountCacheHit(m);
        e->RefCount++;
        e->UnitFlag += UNIT_LOAD_ONE;
        e->lastUse = stamp;
        if (kind == MODEL_UNIT_MESH && e->CellDataLen >= MODEL_MESH_TEXTURE_COUNT_AT + 2)
            m->modelTextureCount = GetLe16(e->data + MODEL_MESH_TEXTURE_COUNT_AT);
        else if (kind == MODEL_UNIT_TEXTURES &&
                 (e->CellDataLen < 4 || GetLe32(e->data) != m->modelTextureCount)) {
            e->RefCount--;
            return MAPDB_DECOMPRESS_FAILED;
        }
        *out = e;
        return MAPDB_OK;
    }
    if (m->modelTable == nullptr || !m->modelTableOpen) return MAPDB_DATA_ABSENT;
    uint8_t key[MODEL_TABLE_KEY_BYTES];
    PutLe32(key, uint32_t(m->modelSelector[0]));
    PutLe32(key + 4, uint32_t(m->modelSelector[1]));
    PutLe32(key + 8, uint32_t(unitId));
    PutLe32(key + 12, uint32_t(kind));
    if (TableFind(m->modelTable, key) == nullptr) return MAPDB_DATA_ABSENT;
    return ReadRecordUnit(m, m->modelTable, unitId, kind, stamp, out);
}
