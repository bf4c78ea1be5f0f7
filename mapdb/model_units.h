// Units of the 3D models (kinds 25 mesh, 26, 27 textures): records of the NAVI3DML table keyed
// {u32 selector a; u32 selector b; u32 unit id; u32 kind}, field 1 the unit deflated and then
// scrambled with the data set's method, field 2 its inflated size. They are cached under
// (unit id, kind) like any unit. Runs under the map lock, called by CellUnitLoader.
#pragma once

#include <cstdint>

struct MapInstance;
struct CellUnitEntry;

constexpr int32_t MODEL_UNIT_MESH = 25;
constexpr int32_t MODEL_UNIT_EXTRA = 26;
constexpr int32_t MODEL_UNIT_TEXTURES = 27;
constexpr uint32_t MODEL_TABLE_KEY_BYTES = 16;
// Byte of the mesh head holding its texture count (after the box and the group count).
constexpr uint32_t MODEL_MESH_TEXTURE_COUNT_AT = 26;

// 0 with *entry referenced; 205 without the table or the record; 208; 209 for a record that does
// not inflate to its size, or a texture unit whose count differs from the last mesh's.
int32_t ModelUnitLoader(MapInstance* instance, int32_t unitId, int32_t kind, CellUnitEntry** entry);
