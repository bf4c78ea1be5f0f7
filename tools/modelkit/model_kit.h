// Card kit: writer of the 3D model data (the reader is render3d/models/). Our layouts:
// - Mesh unit (kind 25): a 48-byte head {box x min, x max, y max, y min, z min, z max (16.16);
//   u16 group count; u16 texture count; u32 vertex count; u32 index count; u32 offsets from the
//   head of the group table, the index array and the vertex array}, then the group table (8
//   bytes a group: i16 0, i16 texture slot, i16 index count, i16 first index), the u16
//   indices and the 32-byte vertices (x, y, z in 16.16 metres from the placement point, z up;
//   the unit normal in 16.16; u, v in 16.16 at byte 24).
// - Texture unit (kind 27): u32 count, 32 entries {u32 texture id, u32 byte size}, then the
//   ModelTexture records in entry order: {u32 key 0, u16 format, u16 width, u16 height, u16 0,
//   u32 pixel bytes, u32 pixel offset 20}, each followed by its pixels (rows of 4-byte
//   alignment).
// - Kind-26 unit: 16 bytes, the mesh id and "KIND26" (not read by the program).
// - Placements: the items of a layer-17 unit of a level-2 cell: the unit header with as many
//   20-byte records as items, then the 80-byte ModelPlacement items.
// - NAVI3DML: a keyed table {u32 selector a; u32 b; u32 unit id; u32 kind} -> field 1 the unit
//   deflated and scrambled with the data set's method, field 2 u32 the inflated size.
#pragma once

#include "tools/mapkit/map_writer.h"

#include <cstdint>
#include <string>
#include <vector>

struct KitVertex {
    double x, y, z; // metres
    double nx, ny, nz;
    double u, v;
};
struct KitGroup {
    int16_t slot;
    std::vector<uint16_t> indices; // triangles
};
struct KitMesh {
    std::vector<KitVertex> vertices;
    std::vector<KitGroup> groups;
    uint16_t textureCount = 0;
};
Bytes BuildMeshUnit(const KitMesh& mesh);

struct KitTexture {
    uint32_t id;     // 1..32
    uint16_t format; // 0 RGB, 1 RGBA, 2 RGB565
    uint16_t width, height;
    Bytes pixels; // rows padded to 4 bytes
};
Bytes BuildTextureUnit(const std::vector<KitTexture>& textures);
// Row bytes of a texture as the upload reads them.
uint32_t KitTextureRowBytes(uint16_t format, uint16_t width);
Bytes BuildExtraUnit(uint32_t meshId);

struct KitPlacement {
    uint32_t meshId, extraId, textureId;
    int32_t x, y; // map units
    int16_t level;
    int32_t rect[4];
};
Bytes BuildPlacementUnit(int32_t cell, const std::vector<KitPlacement>& placements);

struct KitModelUnit {
    uint32_t id;
    uint32_t kind; // 25, 26, 27
    Bytes unit;
    int32_t storedSizeDelta = 0; // a damaged table: the stored inflated size off by this
};
// NAVI3DML (PATH.CDX/.CDT) through the table store, which mounts PATH's folder as the card
// (port::MountCard); false on a failure.
bool WriteModelTable(const std::string& path, const std::vector<KitModelUnit>& units,
                     int32_t method, uint32_t selectorA = 0, uint32_t selectorB = 0);
// The same table from the format alone (tools/tablekit), for the fixture that checks the store
// reads what it did not write.
bool WriteModelTableIndependent(const std::string& path, const std::vector<KitModelUnit>& units,
                                int32_t method, uint32_t selectorA = 0, uint32_t selectorB = 0);

// The kit's drawn textures: facade (RGB565, id 1), roof (RGB, id 2) and band (RGBA alpha 128,
// id 3) for a building kind (0 worship, 1 museum or public, 2 other); sides powers of two and
// no pure white or black.
std::vector<KitTexture> KitLandmarkTextures(int32_t kind);

// A footprint (metres from the placement point, counter-clockwise, at most 16 corners)
// extruded to height: a wall quad per edge (slot 0), an ear-clipped flat roof (slot 1) or for
// worship (kind 0) a gabled prism over the oriented bounding box, and one translucent band
// (slot 2).
KitMesh ExtrudeFootprint(const std::vector<std::pair<double, double>>& footprint, double height,
                         int32_t kind);
// Reduces a ring (not closed) to at most `corners` corners, dropping the corner of the smallest
// triangle first, and orients it counter-clockwise.
std::vector<std::pair<double, double>>
SimplifyFootprint(std::vector<std::pair<double, double>> ring, size_t corners);
