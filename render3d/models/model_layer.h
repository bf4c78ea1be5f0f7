// The 3D model layer: placements are the 80-byte items of layer 17 (level-2 cells of the role-9
// layer file); each model's mesh (unit kind 25), kind-26 unit and textures (kind 27) come
// from the NAVI3DML table through the map database's unit loader, under the map lock. Every
// unit is checked before a pointer into it is handed on: a unit that does not hold what its
// counts and offsets say gives 209 and the scene skips the model. Codes are the map
// database's (mapdb/mapdb_result.h).
#pragma once

#include "render3d/model3d_context.h"

#include <cstdint>

struct GeoPoint;

constexpr uint32_t MODEL_PLACEMENT_BYTES = 80;
constexpr int32_t MODEL_TEXTURE_SLOTS = 32;
constexpr uint32_t MODEL_TEXTURE_TABLE_BYTES = 4 + 8 * MODEL_TEXTURE_SLOTS; // 260
constexpr uint32_t MODEL_MESH_HEAD_BYTES = 48;
constexpr uint32_t MODEL_GROUP_BYTES = 8;
constexpr uint32_t MODEL_VERTEX_BYTES = 32;
constexpr uint32_t MODEL_TEXTURE_RECORD_BYTES = 20;

// The fields of a placement the program reads (offsets 0, 4, 8, 12, 16, 28, 32..47).
struct PlacementFields {
    uint32_t meshId;
    uint32_t extraId;
    uint32_t textureId;
    int32_t x, y;
    int16_t level;
    int32_t rect[4];
};
PlacementFields ReadPlacement(const ModelPlacement* placement);
void WritePlacement(const PlacementFields& fields, ModelPlacement* placement);

struct ModelTextureSlot {
    uint32_t id;            // slot + 1 below the unit's count, else 0
    const uint8_t* texture; // the ModelTexture record, null when no entry names this id
    uint32_t size;
};

// What LoadModel fills (our layout): the three units' ids, data and sizes, the texture records.
struct ModelRecord {
    uint32_t meshId;
    uint32_t extraId;
    uint32_t textureUnitId;
    const uint8_t* mesh;
    uint32_t meshSize;
    const uint8_t* extra;
    uint32_t extraSize;
    const uint8_t* textures;
    uint32_t texturesSize;
    uint32_t textureCount;
    ModelTextureSlot slots[MODEL_TEXTURE_SLOTS];
};

// The mesh head as read (bounding box x min, x max, y max, y min, z min, z max in 16.16).
struct ModelMeshHead {
    int32_t box[6];
    uint16_t groupCount;
    uint16_t textureCount;
    uint32_t vertexCount;
    uint32_t indexCount;
    uint32_t groupsAt, indicesAt, verticesAt;
};
struct ModelGroup {
    int16_t unused;
    int16_t slot;
    int16_t indexCount;
    int16_t firstIndex;
};
struct ModelTextureHead {
    uint32_t key;
    uint16_t format; // 0 RGB, 1 RGBA, 2 RGB565
    uint16_t width;
    uint16_t height;
    uint32_t pixelBytes;
    uint32_t pixelsAt; // from the record
};
void ReadMeshHead(const uint8_t* mesh, ModelMeshHead* head);
ModelGroup ReadModelGroup(const uint8_t* mesh, const ModelMeshHead& head, uint32_t index);
void ReadTextureHead(const uint8_t* record, ModelTextureHead* head);
// Bytes per pixel of a texture format (0 for an unknown one).
uint32_t TextureFormatBytes(uint32_t format);

// Whether a unit holds what it says (the checks LoadModel makes), for the fuzz harness too.
bool MeshUnitSound(const uint8_t* mesh, uint32_t size);
bool TextureUnitSound(const uint8_t* unit, uint32_t size);

// Fills the record's data, sizes and texture slots from the three units (a null unit: absent);
// false when one of them does not hold what it says (the record must not be used then).
bool FillModelRecord(ModelRecord* record, const uint8_t* mesh, uint32_t meshSize,
                     const uint8_t* extra, uint32_t extraSize, const uint8_t* textures,
                     uint32_t texturesSize);

// 205 without the role-9 file; (-1, -1) closes an open table.
int32_t OpenModelLayer(int32_t a, int32_t b);
// Placements whose rectangle meets the polygon, each once; count: room in, found out. A
// negative maximum level takes every level.
int32_t FindModelsInArea(int32_t pointCount, const GeoPoint* points, int32_t maxLevel,
                         int32_t* count, ModelPlacement* placements);
int32_t LoadModel(const ModelPlacement* placement, ModelRecord* record);
int32_t ReleaseModel(ModelRecord* record);
