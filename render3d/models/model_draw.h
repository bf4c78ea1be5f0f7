// Drawing one loaded model through the GL entry table, the texture cache that keeps model
// textures in GL from scene to scene, and a model's screen rectangle for the dirty-rectangle
// modes. Codes: render3d_result.h. Main thread.
#pragma once

#include "render3d/model3d_context.h"
#include "render3d/models/model_layer.h"

#include <cstdint>

constexpr int32_t MODEL_NAME_CAPACITY = 128;

// One GL name per mesh group, in group order (0: none); the count written or a negative code.
int32_t ResolveModelTextures(Model3DContext* ctx, const ModelRecord* model, GlUint* names);
// kind 0 drawn as loaded, 1 as a black shade.
int32_t DrawModelMesh(Model3DContext* ctx, const ModelRecord* model, int32_t nameCount,
                      const GlUint* names, int32_t kind);
void SetModelColour(Model3DContext* ctx, int32_t untextured, int32_t kind);
// The cache entry holding the texture (key, size and format equal), or -1.
int32_t FindCachedTexture(const Scene3DState* state, const ModelTextureHead* texture);
int32_t UploadModelTexture(Model3DContext* ctx, const uint8_t* record, GlUint* name);
int32_t SweepTextureCache(Model3DContext* ctx);
// Bytes a cached texture of the format holds (formats 0..5 as the cache counts them).
uint32_t CachedTextureBytes(uint32_t format, uint32_t width, uint32_t height);

// The rectangle (x0, y0, x1, y1; y up, as GL counts) of the mesh's box translated by offset.
int32_t ModelScreenBounds(const Scene3DState* state, const ModelRecord* model,
                          const float offset[2], DirtyRect* out);
void ProjectToScreen(Fixed x, Fixed y, Fixed z, const Fixed* modelView, const Fixed* projection,
                     const int32_t corner1[2], const int32_t corner2[2], int32_t* sx, int32_t* sy,
                     int32_t* sz);
