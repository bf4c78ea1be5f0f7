/*
 * Draws one loaded model through the GL function table, on the shader or the fixed-function path,
 * and works out the screen rectangle its box covers. ResolveModelTextures turns the mesh groups
 * into a list of GL names by way of the texture cache in Scene3DState, and DrawModelMesh takes
 * that list and draws group by group. Lookup, upload and sweep share the cache array, its entry
 * count and its byte total, so a change to one must keep the others in step. Mesh and texture
 * bytes are read in place from the ModelRecord, which must stay loaded throughout.
 */
#include "render3d/models/model_draw.h"

#include "platform/le_bytes.h"
#include "render3d/render3d_result.h"
#include "render3d/scene_gl.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Spreads the slots of one texture unit over separate cache keys: unit 1234, slot 2 gives 1234 + 3
// * 100000000 = 300001234. Keys of different units stay apart as long as unit ids are below this
// factor.
constexpr uint32_t kTextureIdFactor = 100000000;

// pixelsAt counts from the start of the texture's own record, not from the start of the unit.
const uint8_t* TexturePixels(const uint8_t* record, const ModelTextureHead& t) {
    return record + t.pixelsAt;
}

// The slot's texture record when the group may use it: slot in 0..31, a record, id slot + 1.
const uint8_t* SlotTexture(const ModelRecord* m, int32_t slot) {
    if (slot < 0 || slot >= MODEL_TEXTURE_SLOTS) return nullptr;
    const ModelTextureSlot& s = m->slots[slot];
    // FillModelRecord numbers the first textureCount slots but places textures by their table id.
    // With two textures of ids 1 and 5, slot 4 has a record while its id is still 0 instead of 5,
    // so its groups are drawn untextured.
    if (s.texture == nullptr || s.id != uint32_t(slot) + 1) return nullptr;
    return s.texture;
}

// A byte offset as GL takes it: into the client array, or into the bound buffer when base is null.
const void* OffsetPointer(const uint8_t* base, uintptr_t offset) {
    return reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(base) + offset);
}

// Tests the entries the active path needs once, so that DrawModelMesh and its helpers can call
// them without a null test. A new GL call in those helpers needs its entry added here, in the part
// for its path.
bool DrawEntries(const Model3DContext* ctx) {
    const GlFunctionTable& gl = ctx->gl;
    if (gl.Enable == nullptr || gl.Disable == nullptr || gl.BlendFunc == nullptr ||
        gl.BindTexture == nullptr || gl.DrawElements == nullptr)
        return false;
    if (IsShaderPath(ctx))
        return gl.EnableVertexAttribArray != nullptr && gl.DisableVertexAttribArray != nullptr &&
               gl.VertexAttribPointer != nullptr && gl.ActiveTexture != nullptr &&
               gl.Uniform1i != nullptr && gl.Uniform4f != nullptr;
    return gl.EnableClientState != nullptr && gl.DisableClientState != nullptr &&
           gl.VertexPointer != nullptr && gl.TexCoordPointer != nullptr && gl.Color4x != nullptr;
}

// The shader path switches texturing by a uniform, the fixed path by GL_TEXTURE_2D itself. Name 0
// turns texturing off and leaves the binding as it was.
void UseTexture(Model3DContext* ctx, GlUint name) {
    const GlFunctionTable& gl = ctx->gl;
    Scene3DState* s = SceneOf(ctx);
    if (name != 0) {
        if (!IsShaderPath(ctx)) gl.Enable(ctx, MapGlEnum(ctx, GL_TEXTURE_2D_VALUE));
        gl.BindTexture(ctx, MapGlEnum(ctx, GL_TEXTURE_2D_VALUE), name);
        if (IsShaderPath(ctx)) gl.Uniform1i(ctx, s->program.useTexture, 1);
    } else if (IsShaderPath(ctx)) {
        gl.Uniform1i(ctx, s->program.useTexture, 0);
    } else {
        gl.Disable(ctx, MapGlEnum(ctx, GL_TEXTURE_2D_VALUE));
    }
}

void DrawGroup(Model3DContext* ctx, const ModelRecord* m, const ModelMeshHead& h,
               const ModelGroup& g) {
    Scene3DState* s = SceneOf(ctx);
    // firstIndex counts 16-bit indices, hence the doubling: a group starting at index 30 begins 60
    // bytes past indicesAt.
    const uint8_t* indices = m->mesh + h.indicesAt + 2 * size_t(g.firstIndex);
    const GlEnum triangles = MapGlEnum(ctx, GL_TRIANGLES_VALUE);
    const GlEnum ushort = MapGlEnum(ctx, GL_UNSIGNED_SHORT_VALUE);
    if (s->bufferObjects != 0) {
        // The unit's bytes are little-endian, as GL's are here.
        if (FillIndexBuffer(ctx, &s->indexBuffer, reinterpret_cast<const uint16_t*>(indices),
                            uint16_t(g.indexCount)) != R3D_OK)
            return;
        // The buffer was filled from this group's first index, so the draw starts at offset 0,
        // which GL takes as a null pointer. A failed fill above skips this group and lets the
        // following ones go on.
        ctx->gl.DrawElements(ctx, triangles, g.indexCount, ushort, nullptr);
    } else {
        ctx->gl.DrawElements(ctx, triangles, g.indexCount, ushort, indices);
    }
}

} // namespace

uint32_t CachedTextureBytes(uint32_t format, uint32_t width, uint32_t height) {
    // Row padding is not counted: a 5 x 4 texture of format 0 counts as 60 bytes, though its
    // padded rows take 64. An unknown format counts as 0.
    const uint32_t bpp = format == 0 || format == 3 || format == 4 ? 3
                         : format == 1 || format == 5              ? 4
                         : format == 2                             ? 2
                                                                   : 0;
    return width * height * bpp;
}

// A hit does not mark the entry as used. The caller has to set the mark, or the next sweep takes
// the entry away.
int32_t FindCachedTexture(const Scene3DState* s, const ModelTextureHead* t) {
    if (s == nullptr || t == nullptr) return -1;
    for (int32_t i = 0; i < s->textureCount && i < TEXTURE_CACHE_CAPACITY; ++i) {
        const TextureCacheEntry& e = s->textures[i];
        if (e.key == t->key && e.width == t->width && e.height == t->height &&
            e.format == t->format)
            return i;
    }
    return -1;
}

// Adds an entry without looking for an equal one, so FindCachedTexture must have missed first or
// the texture is stored twice. The name is written only on R3D_OK.
int32_t UploadModelTexture(Model3DContext* ctx, const uint8_t* record, GlUint* name) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr || record == nullptr || name == nullptr) return R3D_MISSING;
    ModelTextureHead t;
    ReadTextureHead(record, &t);
    const uint32_t bytes = CachedTextureBytes(t.format, t.width, t.height);
    // The sum is made in 64 bits so that it cannot wrap below the budget. Refusing here, before
    // GenTextures, leaves no GL name without a cache entry; filling the budget exactly is still
    // accepted.
    if (s->textureCount >= TEXTURE_CACHE_CAPACITY ||
        uint64_t(s->textureBytes) + bytes > s->textureBudget)
        return R3D_CAPACITY;
    const GlFunctionTable& gl = ctx->gl;
    if (gl.BindTexture == nullptr || gl.TexImage2D == nullptr || gl.GenTextures == nullptr ||
        (gl.TexParameterx == nullptr && gl.TexParameteri == nullptr))
        return R3D_EMPTY_ENTRY;
    GlUint texture = 0;
    gl.GenTextures(ctx, 1, &texture);
    const GlEnum target = MapGlEnum(ctx, GL_TEXTURE_2D_VALUE);
    gl.BindTexture(ctx, target, texture);
    GlEnum format = 0, type = 0;
    if (t.format == 0) {
        format = GL_RGB_VALUE;
        type = GL_UNSIGNED_BYTE_VALUE;
    } else if (t.format == 2) {
        format = GL_RGB_VALUE;
        type = GL_UNSIGNED_SHORT_5_6_5_VALUE;
    } else if (t.format == 1) {
        format = GL_RGBA_VALUE;
        type = GL_UNSIGNED_BYTE_VALUE;
    }
    // OpenGL ES wants the internal format to equal the pixel format, so the same value goes in
    // twice. Formats outside 0..2 leave format at 0 and get no image.
    if (format != 0)
        gl.TexImage2D(ctx, target, 0, GlInt(MapGlEnum(ctx, format)), t.width, t.height, 0,
                      MapGlEnum(ctx, format), MapGlEnum(ctx, type), TexturePixels(record, t));
    const GlEnum filter =
        MapGlEnum(ctx, s->linearFiltering == 1 ? GL_LINEAR_VALUE : GL_NEAREST_VALUE);
    // GL's default minifying filter expects mipmaps. As just level 0 is uploaded, the texture
    // would count as incomplete without an explicit filter.
    for (GlEnum which : {GL_TEXTURE_MIN_FILTER_VALUE, GL_TEXTURE_MAG_FILTER_VALUE}) {
        // The filter is an enum, so it goes through the fixed-point entry as it is, not shifted to
        // 16.16.
        if (gl.TexParameterx != nullptr)
            gl.TexParameterx(ctx, target, MapGlEnum(ctx, which), GlFixed(filter));
        else
            gl.TexParameteri(ctx, target, MapGlEnum(ctx, which), GlInt(filter));
    }
    TextureCacheEntry& e = s->textures[s->textureCount];
    // A new entry starts out marked used, so a sweep made for a later group of the same model
    // keeps it.
    e = TextureCacheEntry{1, t.format, t.width, t.height, t.key, texture};
    s->textureCount++;
    s->textureBytes += bytes;
    *name = texture;
    return R3D_OK;
}

// Deletes the entries whose used mark is 0 and closes the gaps in order. With marks 1, 0, 1 the
// first entry stays, the second goes, the third moves to index 1 and the count becomes 2. Indices
// found earlier may be stale afterwards, but the GL names of kept entries still hold.
int32_t SweepTextureCache(Model3DContext* ctx) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr) return R3D_MISSING;
    const int32_t count =
        s->textureCount < TEXTURE_CACHE_CAPACITY ? s->textureCount : TEXTURE_CACHE_CAPACITY;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        TextureCacheEntry& e = s->textures[i];
        if (e.used != 0) {
            if (kept != i) {
                s->textures[kept] = e;
                e = TextureCacheEntry{};
            }
            ++kept;
            continue;
        }
        const uint32_t bytes = CachedTextureBytes(e.format, e.width, e.height);
        // Stops at 0, since an unsigned wrap would make the cache look far over budget and block
        // later uploads.
        s->textureBytes = bytes <= s->textureBytes ? s->textureBytes - bytes : 0;
        if (bytes != 0 && e.name != 0) {
            if (ctx->gl.DeleteTextures == nullptr) return R3D_EMPTY_ENTRY;
            ctx->gl.DeleteTextures(ctx, 1, &e.name);
        }
        e = TextureCacheEntry{};
    }
    s->textureCount = uint16_t(kept);
    return R3D_OK;
}

// names needs room for MODEL_NAME_CAPACITY entries. Each group passed writes exactly one name, 0
// when it has nothing to show, so names[i] belongs to group i, which DrawModelMesh relies on.
int32_t ResolveModelTextures(Model3DContext* ctx, const ModelRecord* m, GlUint* names) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr || m == nullptr || names == nullptr) return R3D_MISSING;
    if (m->mesh == nullptr) return 0;
    ModelMeshHead h;
    ReadMeshHead(m->mesh, &h);
    int32_t written = 0;
    int32_t firstOfSlot[MODEL_TEXTURE_SLOTS];
    for (int32_t& f : firstOfSlot)
        f = -1;
    for (uint32_t g = 0; g < h.groupCount && written < MODEL_NAME_CAPACITY; ++g) {
        const ModelGroup group = ReadModelGroup(m->mesh, h, g);
        const uint8_t* record = SlotTexture(m, group.slot);
        if (group.indexCount <= 0 || record == nullptr) {
            names[written++] = 0;
            continue;
        }
        // Groups sharing a slot copy the first one's name: for slots 3, 5, 3 the third group takes
        // names[0], with no second lookup or upload.
        if (firstOfSlot[group.slot] >= 0) {
            names[written++] = names[firstOfSlot[group.slot]];
            continue;
        }
        // The key goes into the record itself (pool memory of the loaded unit).
        const uint32_t key = m->textureUnitId + uint32_t(group.slot + 1) * kTextureIdFactor;
        // Must come before the head is read, because the lookup below and UploadModelTexture both
        // take the key from the record.
        PutLe32(const_cast<uint8_t*>(record), key);
        ModelTextureHead t;
        ReadTextureHead(record, &t);
        const int32_t found = FindCachedTexture(s, &t);
        if (found >= 0) {
            s->textures[found].used = 1;
            names[written] = s->textures[found].name;
        } else {
            // Sweeps when the new texture would reach a limit. Textures already resolved for this
            // model carry the used mark and survive. The upload tests the limits again, as the
            // sweep may free too little.
            if (s->textureCount >= TEXTURE_CACHE_CAPACITY ||
                uint64_t(s->textureBytes) + CachedTextureBytes(t.format, t.width, t.height) >=
                    s->textureBudget)
                SweepTextureCache(ctx);
            GlUint name = 0;
            const int32_t rc = UploadModelTexture(ctx, record, &name);
            // A full cache is no error here: the list just ends early, and DrawModelMesh draws the
            // groups beyond it untextured.
            if (rc == R3D_CAPACITY) return written;
            if (rc != R3D_OK) return rc;
            names[written] = name;
        }
        firstOfSlot[group.slot] = written;
        ++written;
    }
    return written;
}

// Kind 1 wins over everything and gives opaque black. Otherwise an untextured group takes the
// scene colour, kept both as floats and as fixed-point words for the two paths, and a textured one
// takes white, which leaves texels unchanged when multiplied. The GL entries are called untested,
// so they must have been checked before.
void SetModelColour(Model3DContext* ctx, int32_t untextured, int32_t kind) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr) return;
    float rgba[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    if (kind == 1) {
        rgba[0] = rgba[1] = rgba[2] = 0.0f;
    } else if (untextured != 0) {
        if (IsShaderPath(ctx)) {
            std::memcpy(rgba, s->colour.f, sizeof rgba);
        } else {
            ctx->gl.Color4x(ctx, s->colour.x[0], s->colour.x[1], s->colour.x[2], s->colour.x[3]);
            return;
        }
    }
    if (IsShaderPath(ctx))
        ctx->gl.Uniform4f(ctx, s->program.color, rgba[0], rgba[1], rgba[2], rgba[3]);
    else
        ctx->gl.Color4x(ctx, FloatToFixed(rgba[0]), FloatToFixed(rgba[1]), FloatToFixed(rgba[2]),
                        FloatToFixed(rgba[3]));
}

int32_t DrawModelMesh(Model3DContext* ctx, const ModelRecord* m, int32_t nameCount,
                      const GlUint* names, int32_t kind) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr || m == nullptr) return R3D_MISSING;
    if (!DrawEntries(ctx)) return R3D_EMPTY_ENTRY;
    if (m->mesh == nullptr) return R3D_OK;
    const GlFunctionTable& gl = ctx->gl;
    const bool shader = IsShaderPath(ctx);
    ModelMeshHead h;
    ReadMeshHead(m->mesh, &h);
    const uint8_t* vertices = m->mesh + h.verticesAt;
    const GlEnum fixed = MapGlEnum(ctx, GL_FIXED_VALUE);
    const uint8_t* base = vertices;
    if (s->bufferObjects != 0) {
        // Runs before any array or depth test is enabled, so a failed fill can return with none of
        // that to undo.
        if (int32_t rc = FillVertexBuffer(ctx, &s->vertexBuffer, vertices, h.vertexCount);
            rc != R3D_OK)
            return rc;
        base = nullptr; // offsets into the bound buffer
    }
    if (shader) {
        const GlUint position = GlUint(s->program.position), tex = GlUint(s->program.texCoord0);
        gl.EnableVertexAttribArray(ctx, position);
        // Both paths use one vertex layout: three 16.16 position words at byte 0 and two texture
        // coordinate words at byte 24, stepping by MODEL_VERTEX_BYTES.
        gl.VertexAttribPointer(ctx, position, 3, fixed, 0, MODEL_VERTEX_BYTES, base);
        gl.EnableVertexAttribArray(ctx, tex);
        gl.VertexAttribPointer(ctx, tex, 2, fixed, 0, MODEL_VERTEX_BYTES, OffsetPointer(base, 24));
        gl.ActiveTexture(ctx, MapGlEnum(ctx, GL_TEXTURE0_VALUE));
        gl.Uniform1i(ctx, s->program.texture0, 0);
    } else {
        gl.EnableClientState(ctx, MapGlEnum(ctx, GL_VERTEX_ARRAY_VALUE));
        gl.EnableClientState(ctx, MapGlEnum(ctx, GL_TEXTURE_COORD_ARRAY_VALUE));
        gl.VertexPointer(ctx, 3, fixed, MODEL_VERTEX_BYTES, base);
        gl.TexCoordPointer(ctx, 2, fixed, MODEL_VERTEX_BYTES, OffsetPointer(base, 24));
    }
    gl.Enable(ctx, MapGlEnum(ctx, GL_DEPTH_TEST_VALUE));
    // Opaque groups go first and blended ones second, so that blending finds the opaque colours
    // already in place. Groups of formats 1, 0, 2 with names are drawn in the order second, third,
    // first.
    for (int pass = 0; pass < 2; ++pass) {
        for (uint32_t i = 0; i < h.groupCount; ++i) {
            const ModelGroup g = ReadModelGroup(m->mesh, h, i);
            // MeshUnitSound lets groups without a positive index count through unchecked, so they
            // must not reach DrawElements.
            if (g.indexCount < 1) continue;
            GlUint name = 0;
            int32_t format = -1;
            if (kind != 1 && names != nullptr && int32_t(i) < nameCount && g.slot >= 0 &&
                g.slot < nameCount && names[i] != 0) {
                const uint8_t* record = SlotTexture(m, g.slot);
                if (record != nullptr) {
                    name = names[i];
                    // The same field ReadTextureHead reads as format; 1 is the RGBA layout, the
                    // one drawn with blending.
                    format = GetLe16(record + 4);
                }
            }
            const bool blended = name != 0 && format == 1;
            if (pass == 0 && blended) continue;
            if (pass == 1 && !blended) continue;
            if (blended) {
                gl.Enable(ctx, MapGlEnum(ctx, GL_BLEND_VALUE));
                gl.BlendFunc(ctx, MapGlEnum(ctx, GL_SRC_ALPHA_VALUE),
                             MapGlEnum(ctx, GL_ONE_MINUS_SRC_ALPHA_VALUE));
            } else if (name != 0) {
                gl.Disable(ctx, MapGlEnum(ctx, GL_BLEND_VALUE));
            }
            UseTexture(ctx, name);
            SetModelColour(ctx, name == 0 ? 1 : 0, kind);
            DrawGroup(ctx, m, h, g);
        }
    }
    gl.Disable(ctx, MapGlEnum(ctx, GL_BLEND_VALUE));
    if (shader) {
        gl.DisableVertexAttribArray(ctx, GlUint(s->program.position));
        gl.DisableVertexAttribArray(ctx, GlUint(s->program.texCoord0));
    } else {
        gl.DisableClientState(ctx, MapGlEnum(ctx, GL_VERTEX_ARRAY_VALUE));
        gl.DisableClientState(ctx, MapGlEnum(ctx, GL_TEXTURE_COORD_ARRAY_VALUE));
    }
    if (s->bufferObjects != 0) {
        // The marks are cleared after the last draw, since both buffers are read until then.
        s->vertexBuffer.inUse = 0;
        s->indexBuffer.inUse = 0;
    }
    gl.Disable(ctx, MapGlEnum(ctx, GL_DEPTH_TEST_VALUE));
    return R3D_OK;
}

void ProjectToScreen(Fixed x, Fixed y, Fixed z, const Fixed* mv, const Fixed* proj,
                     const int32_t c1[2], const int32_t c2[2], int32_t* sx, int32_t* sy,
                     int32_t* sz) {
    // In double: 16.16 products of a scene in metres stay exact enough for a pixel.
    const double p[4] = {x / 65536.0, y / 65536.0, z / 65536.0, 1.0};
    double e[4], c[4];
    // Matrices are stored by columns: row r of column k is at 4 * k + r. The model-view result
    // must be complete before the projection is applied to it.
    for (int r = 0; r < 4; ++r) {
        e[r] = 0;
        for (int k = 0; k < 4; ++k)
            e[r] += mv[4 * k + r] / 65536.0 * p[k];
    }
    for (int r = 0; r < 4; ++r) {
        c[r] = 0;
        for (int k = 0; k < 4; ++k)
            c[r] += proj[4 * k + r] / 65536.0 * e[k];
    }
    // Guards the division by w: a point on the eye plane has no screen position and is reported as
    // 0, 0, 0.
    if (std::fabs(c[3]) < 1e-7) {
        *sx = *sy = *sz = 0;
        return;
    }
    // c1 and c2 are opposite corners, not an origin and a size. With c1[0] = 0 and c2[0] = 800, nx
    // = 0.5 gives 800 * 1.5 / 2 = 600.
    const double nx = c[0] / c[3], ny = c[1] / c[3], nz = c[2] / c[3];
    *sx = int32_t(c1[0] + (c2[0] - c1[0]) * (nx + 1) / 2);
    *sy = int32_t(c1[1] + (c2[1] - c1[1]) * (ny + 1) / 2);
    *sz = int32_t((nz + 1) / 2);
}

int32_t ModelScreenBounds(const Scene3DState* s, const ModelRecord* m, const float offset[2],
                          DirtyRect* out) {
    if (s == nullptr || m == nullptr || out == nullptr || m->mesh == nullptr) return R3D_MISSING;
    Fixed mv[16];
    // The translation goes into a copy, so the scene's own matrix stays as it was for the next
    // model.
    MatCopy(s->modelView, mv);
    const Vec3 t{FloatToFixed(offset[0]), FloatToFixed(offset[1]), 0};
    MatTranslate(&t, mv);
    ModelMeshHead h;
    ReadMeshHead(m->mesh, &h);
    const int32_t c1[2] = {s->viewport[0], s->viewport[1]};
    const int32_t c2[2] = {s->viewport[2], s->viewport[3]};
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    // Each bit of i picks one side of the box: i = 5 takes box[1], box[3] and box[5]. Which side a
    // set bit stands for does not matter, as the minimum and maximum are taken over all eight
    // corners.
    for (int i = 0; i < 8; ++i) {
        int32_t sx, sy, sz;
        ProjectToScreen(h.box[(i & 1) ? 1 : 0], h.box[(i & 2) ? 2 : 3], h.box[(i & 4) ? 5 : 4], mv,
                        s->projection, c1, c2, &sx, &sy, &sz);
        x0 = sx < x0 ? sx : x0;
        y0 = sy < y0 ? sy : y0;
        x1 = sx > x1 ? sx : x1;
        y1 = sy > y1 ? sy : y1;
    }
    // Clamping keeps the rectangle on the surface. A box from -50 to -10 across gives x0 = 0 and
    // x1 = 0, an empty rectangle rather than a negative one.
    out->x0 = int16_t(x0 < 0 ? 0 : x0 > s->width ? s->width : x0);
    out->y0 = int16_t(y0 < 0 ? 0 : y0 > s->height ? s->height : y0);
    // The maximums are exclusive: the pixel a truncated maximum falls in is drawn too.
    x1 += 1;
    y1 += 1;
    out->x1 = int16_t(x1 > s->width ? s->width : x1 < 0 ? 0 : x1);
    out->y1 = int16_t(y1 > s->height ? s->height : y1 < 0 ? 0 : y1);
    return R3D_OK;
}
