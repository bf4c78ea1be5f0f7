/*
 * Plays a screen change as a turning textured box: the old screen is on the front face and the new
 * one on a neighbouring face. Play3DTransition picks a set-up, turns the back buffer into a
 * texture and hands faces and key frames to RunTransitionAnimation. That builds the box, stores
 * projection and camera in the shared scene state and draws the frames one after another, blocking
 * until the last. The matrices must be set before the frames, since the shader path reads them
 * from that state and the fixed-function path from GL's matrix stacks.
 */
#include "render3d/transitions/cube_transition.h"

#include "core/navcontext.h"
#include "gfx/gfx_surface.h"
#include "mapdb/map_instance.h"
#include "render3d/model3d_context.h"
#include "render3d/render3d_result.h"
#include "render3d/transitions/back_buffer.h"
#include "port/win_time.h"

#include <cstring>

namespace {

constexpr int32_t kTexturePixels = TRANSITION_TEXTURE_WIDTH * TRANSITION_TEXTURE_HEIGHT;
// Where the scaled screen starts inside the texture. ComputeFaceTexCoords works out the same
// margins from the sizes: on 512 x 256 a 400 x 240 picture leaves (512 - 400) / 2 = 56 columns and
// (256 - 240) / 2 = 8 rows. The two must agree, or the border shows on the face.
constexpr int32_t kImageColumn = 56;
constexpr int32_t kImageRow = 8;

// The previous set-up's index (0..3) for the whole run.
int32_t g_PreviousSetup = 0;
// Counts from 1, unlike g_PreviousSetup, and stays 0 until a transition has been started.
int32_t g_LastSetup = 0;

// The depth is chosen so that the new face is as large as the screen: 480 makes the top and bottom
// 800 x 480, and 800 does the same for the left and right. sideTexture is the texture size along
// the depth.
struct CubeSetup {
    int32_t width, height, depth;
    uint16_t sideTexture; // S
    uint8_t newFace;      // the face the new screen goes on
    int32_t orientation;  // of the new screen's texture
};

// Set-ups 1..4: top, bottom, right and left face.
const CubeSetup kSetups[4] = {
    {800, 480, 480, 256, 4, TEXTURE_UPRIGHT},
    {800, 480, 480, 256, 5, TEXTURE_UPSIDE_DOWN},
    {800, 480, 800, 512, 3, TEXTURE_MIRRORED},
    {800, 480, 800, 512, 2, TEXTURE_UPRIGHT},
};

// Half a length in 16.16 fixed point. Scaling before the division keeps the half of an odd length
// (5 gives 2.5), and the 64-bit product keeps lengths from 32768 up from overflowing on the way.
Fixed Half(int32_t v) {
    return Fixed(int64_t(v) * FIXED_ONE / 2);
}

// The face's width and height on the box.
void FaceSize(uint8_t face, int32_t w, int32_t h, int32_t d, int32_t* fw, int32_t* fh) {
    if (face <= 1) {
        *fw = w;
        *fh = h;
    } else if (face <= 3) {
        *fw = d;
        *fh = h;
    } else {
        *fw = w;
        *fh = d;
    }
}

// The first entry with the id wins if there are duplicates; null means that the face has no entry
// and stays untextured.
const FaceTexture* FindFaceTexture(const FaceTexture* faces, int32_t count, uint8_t id) {
    for (int32_t i = 0; i < count; ++i)
        if (faces[i].faceId == id) return &faces[i];
    return nullptr;
}

// One box face as a strip of four vertices.
void BuildFace(SceneObject* o, uint8_t face, int32_t w, int32_t h, int32_t d,
               const FaceTexture* faces, int32_t faceCount) {
    std::memset(o, 0, sizeof *o);
    // Zero would pass for a texture, because the drawing code treats names from 0 up as present;
    // -1 marks none.
    o->texture = -1;
    o->face.faceId = face;
    o->face.format = 2;
    if (const FaceTexture* t = FindFaceTexture(faces, faceCount, face); t != nullptr) o->face = *t;
    int32_t fw = 0, fh = 0;
    FaceSize(face, w, h, d, &fw, &fh);
    Fixed st[4];
    ComputeFaceTexCoords(fw, fh, o->face.width, o->face.height, o->face.pixels != nullptr, st);
    const Fixed hw = Half(w), hh = Half(h), hd = Half(d);
    Fixed p[4][3];
    // Face ids: 0 front, 1 back, 2 left, 3 right, 4 top, 5 bottom. Each case lists its corners in
    // strip order, two along the edge that gets the picture's bottom row, then two along the
    // opposite edge.
    switch (face) {
    case 0:
    case 1: {
        const Fixed z = face == 0 ? hd : -hd;
        const Fixed q[4][3] = {{-hw, -hh, z}, {hw, -hh, z}, {-hw, hh, z}, {hw, hh, z}};
        std::memcpy(p, q, sizeof p);
        break;
    }
    case 2:
    case 3: {
        const Fixed x = face == 3 ? hw : -hw;
        // Both sides run from back to front. Seen from outside, that is left to right on the left
        // face but right to left on the right face, which is why the right-face set-up uses a
        // mirrored texture.
        const Fixed q[4][3] = {{x, -hh, -hd}, {x, -hh, hd}, {x, hh, -hd}, {x, hh, hd}};
        std::memcpy(p, q, sizeof p);
        break;
    }
    default: {
        const Fixed y = face == 4 ? hh : -hh;
        // The front edge gets the picture's bottom row on both faces. When the top turns towards
        // the viewer that edge is lowest, but when the bottom does it is highest, so the bottom
        // set-up flips the texture's rows.
        const Fixed q[4][3] = {{-hw, y, hd}, {hw, y, hd}, {-hw, y, -hd}, {hw, y, -hd}};
        std::memcpy(p, q, sizeof p);
        break;
    }
    }
    // st holds left, right, top and bottom. The first two corners take the bottom value because
    // texture row 0 is the top row of the screen.
    const Fixed tex[4][2] = {{st[0], st[3]}, {st[1], st[3]}, {st[0], st[2]}, {st[1], st[2]}};
    for (int i = 0; i < 4; ++i) {
        o->vertices[i].x = p[i][0];
        o->vertices[i].y = p[i][1];
        o->vertices[i].z = p[i][2];
        o->vertices[i].s = tex[i][0];
        o->vertices[i].t = tex[i][1];
    }
    o->vertexCount = 4;
}

// The box's six faces; the set-ups pass no backdrop faces (ids 100-102), so none is built.
int32_t BuildTransitionCube(TransitionScene* scene, int32_t w, int32_t h, int32_t d,
                            const FaceTexture* faces, int32_t faceCount) {
    scene->backdropCount = 0;
    for (uint8_t face = 0; face < 6; ++face)
        BuildFace(&scene->box[face], face, w, h, d, faces, faceCount);
    scene->boxCount = 6;
    return R3D_OK;
}

bool HasRenderEntries(const Model3DContext* ctx) {
    const GlFunctionTable& gl = ctx->gl;
    const bool common = gl.Disable != nullptr && gl.Clear != nullptr && gl.Enable != nullptr &&
                        gl.GetError != nullptr && gl.GenTextures != nullptr &&
                        gl.BindTexture != nullptr && gl.TexImage2D != nullptr &&
                        gl.DeleteTextures != nullptr && gl.DrawArrays != nullptr &&
                        (gl.TexParameterx != nullptr || gl.TexParameteri != nullptr);
    if (!common) return false;
    if (ctx->gl.state->bufferObjects != 0 && gl.BindBuffer == nullptr) return false;
    if (ctx->drawingMode == 1 && gl.PresentFrame == nullptr) return false;
    if (IsShaderPath(ctx))
        return gl.Uniform4f != nullptr && gl.ClearColor != nullptr &&
               gl.UniformMatrix4fv != nullptr && gl.Uniform1i != nullptr &&
               gl.ActiveTexture != nullptr && gl.EnableVertexAttribArray != nullptr &&
               gl.DisableVertexAttribArray != nullptr && gl.VertexAttribPointer != nullptr;
    return gl.Color4x != nullptr && gl.ClearColorx != nullptr && gl.PushMatrix != nullptr &&
           gl.PopMatrix != nullptr && gl.Translatef != nullptr && gl.Scalef != nullptr &&
           gl.MultMatrixx != nullptr && gl.EnableClientState != nullptr &&
           gl.DisableClientState != nullptr && gl.VertexPointer != nullptr &&
           gl.TexCoordPointer != nullptr;
}

// Acts on the texture bound at the moment, so it must follow BindTexture. The fixed-point call is
// preferred and the integer one is the fallback; HasRenderEntries ensures that one of them exists.
void SetTextureFilter(Model3DContext* ctx, GlEnum name) {
    const GlEnum target = MapGlEnum(ctx, GL_TEXTURE_2D_VALUE);
    const GlEnum linear = MapGlEnum(ctx, GL_LINEAR_VALUE);
    if (ctx->gl.TexParameterx != nullptr)
        ctx->gl.TexParameterx(ctx, target, MapGlEnum(ctx, name), GlFixed(linear));
    else
        ctx->gl.TexParameteri(ctx, target, MapGlEnum(ctx, name), GlInt(linear));
}

void UploadSceneTextures(Model3DContext* ctx, TransitionScene* scene) {
    for (int32_t i = 0; i < scene->boxCount; ++i) {
        SceneObject& o = scene->box[i];
        const FaceTexture& f = o.face;
        // Format 2 is 16-bit 5-6-5 and format 1 is RGBA with a byte per channel. Faces without
        // pixels or with another format keep texture -1 and are drawn plain.
        if (f.pixels == nullptr || (f.format != 1 && f.format != 2)) continue;
        GlUint name = 0;
        ctx->gl.GenTextures(ctx, 1, &name);
        const GlEnum target = MapGlEnum(ctx, GL_TEXTURE_2D_VALUE);
        ctx->gl.BindTexture(ctx, target, name);
        const GlEnum format = MapGlEnum(ctx, f.format == 2 ? GL_RGB_VALUE : GL_RGBA_VALUE);
        const GlEnum type =
            MapGlEnum(ctx, f.format == 2 ? GL_UNSIGNED_SHORT_5_6_5_VALUE : GL_UNSIGNED_BYTE_VALUE);
        ctx->gl.TexImage2D(ctx, target, 0, GlInt(format), f.width, f.height, 0, format, type,
                           f.pixels);
        // Only level 0 is uploaded, while GL's default minifying filter expects mipmaps. Without
        // this change the texture would count as incomplete and not be sampled.
        SetTextureFilter(ctx, GL_TEXTURE_MIN_FILTER_VALUE);
        SetTextureFilter(ctx, GL_TEXTURE_MAG_FILTER_VALUE);
        o.texture = int32_t(name);
    }
}

void DeleteSceneTextures(Model3DContext* ctx, TransitionScene* scene) {
    for (int32_t i = 0; i < scene->boxCount; ++i) {
        // Skips faces that never got a texture; resetting the field below means that no name is
        // deleted twice.
        if (scene->box[i].texture < 0) continue;
        const GlUint name = GlUint(scene->box[i].texture);
        ctx->gl.DeleteTextures(ctx, 1, &name);
        scene->box[i].texture = -1;
    }
}

// Draws each object as a triangle strip straight from its vertex array, with the matrices already
// set by the caller. The arrays are switched off again at the end, so later drawing doesn't read
// through these pointers.
void DrawSceneObjects(Model3DContext* ctx, const SceneObject* objects, int32_t count) {
    const GlFunctionTable& gl = ctx->gl;
    const bool shader = IsShaderPath(ctx);
    const ProgramRecord& p = ctx->gl.state->program;
    const GlEnum texture2d = MapGlEnum(ctx, GL_TEXTURE_2D_VALUE);
    const GlEnum fixedType = MapGlEnum(ctx, GL_FIXED_VALUE);
    if (shader) {
        gl.ActiveTexture(ctx, MapGlEnum(ctx, GL_TEXTURE0_VALUE));
        // The sampler takes a texture unit number, not a texture name: 0 stands for the unit made
        // active just above.
        gl.Uniform1i(ctx, p.texture0, 0);
    }
    for (int32_t i = 0; i < count; ++i) {
        const SceneObject& o = objects[i];
        if (o.vertexCount == 0) continue;
        // These are addresses in the scene's own memory. GL reads them during DrawArrays, so no
        // buffer object may be bound and the scene must live until the drawing is done.
        const void* position = &o.vertices[0].x;
        const void* texCoord = &o.vertices[0].s;
        if (shader) {
            gl.EnableVertexAttribArray(ctx, GlUint(p.position));
            gl.EnableVertexAttribArray(ctx, GlUint(p.texCoord0));
            // The stride of 32 must equal the size of one vertex record, as must the one in the
            // fixed-function branch. A field added to the vertex means changing all four calls.
            gl.VertexAttribPointer(ctx, GlUint(p.position), 3, fixedType, 0, 32, position);
            gl.VertexAttribPointer(ctx, GlUint(p.texCoord0), 2, fixedType, 0, 32, texCoord);
            gl.Uniform1i(ctx, p.useTexture, o.texture >= 0 ? 1 : 0);
        } else {
            gl.EnableClientState(ctx, MapGlEnum(ctx, GL_VERTEX_ARRAY_VALUE));
            gl.EnableClientState(ctx, MapGlEnum(ctx, GL_TEXTURE_COORD_ARRAY_VALUE));
            gl.VertexPointer(ctx, 3, fixedType, 32, position);
            gl.TexCoordPointer(ctx, 2, fixedType, 32, texCoord);
            if (o.texture >= 0)
                gl.Enable(ctx, texture2d);
            else
                gl.Disable(ctx, texture2d);
        }
        if (o.texture >= 0) gl.BindTexture(ctx, texture2d, GlUint(o.texture));
        gl.DrawArrays(ctx, MapGlEnum(ctx, GL_TRIANGLE_STRIP_VALUE), 0, o.vertexCount);
    }
    if (shader) {
        gl.DisableVertexAttribArray(ctx, GlUint(p.position));
        gl.DisableVertexAttribArray(ctx, GlUint(p.texCoord0));
    } else {
        gl.DisableClientState(ctx, MapGlEnum(ctx, GL_VERTEX_ARRAY_VALUE));
        gl.DisableClientState(ctx, MapGlEnum(ctx, GL_TEXTURE_COORD_ARRAY_VALUE));
    }
}

// This colour fills the untextured faces. In the fixed-function path it also multiplies the texels
// under GL's default mode, so white leaves them unchanged. In the shader path the uniform goes to
// the program in use, which must therefore be the scene's.
void SetWhite(Model3DContext* ctx) {
    if (IsShaderPath(ctx))
        ctx->gl.Uniform4f(ctx, ctx->gl.state->program.color, 1.0f, 1.0f, 1.0f, 1.0f);
    else
        ctx->gl.Color4x(ctx, FIXED_ONE, FIXED_ONE, FIXED_ONE, FIXED_ONE);
}

void SetClearColour(Model3DContext* ctx, float v, float alpha) {
    if (IsShaderPath(ctx))
        ctx->gl.ClearColor(ctx, v, v, v, alpha);
    else
        ctx->gl.ClearColorx(ctx, FloatToFixed(v), FloatToFixed(v), FloatToFixed(v),
                            FloatToFixed(alpha));
}

int32_t RenderTransitionFrames(Model3DContext* ctx, TransitionScene* scene,
                               const KeyFrameRecord* keys) {
    if (!HasRenderEntries(ctx)) return R3D_EMPTY_ENTRY;
    Scene3DState* s = ctx->gl.state;
    const GlFunctionTable& gl = ctx->gl;
    const bool shader = IsShaderPath(ctx);
    const GlEnum noError = gl.GetError(ctx);
    SetWhite(ctx);
    if (s->bufferObjects != 0) {
        // With a buffer bound, GL would take the vertex addresses as offsets into that buffer.
        gl.BindBuffer(ctx, MapGlEnum(ctx, GL_ARRAY_BUFFER_VALUE), 0);
        gl.BindBuffer(ctx, MapGlEnum(ctx, GL_ELEMENT_ARRAY_BUFFER_VALUE), 0);
    }
    UploadSceneTextures(ctx, scene);
    // The strips don't all wind the same way as seen from outside, so culling would drop some
    // faces. The depth test sorts out what is in front.
    gl.Disable(ctx, MapGlEnum(ctx, GL_CULL_FACE_VALUE));
    if (scene->backdropCount == 0) SetClearColour(ctx, 0.0f, 0.0f);
    // Milliseconds per frame, rounded down: 30 frames per second give 33. A rate of 0 gives 0, so
    // the frames run without waiting.
    const uint32_t period = keys->framesPerSecond != 0 ? 1000u / keys->framesPerSecond : 0;
    GlEnum failure = GL_NO_ERROR_VALUE;
    for (uint16_t i = 0; i < keys->count; ++i) {
        const KeyFrame& k = keys->frames[i];
        const uint32_t start = win::GetTickCount();
        gl.Clear(ctx, MapGlEnum(ctx, GL_COLOR_BUFFER_BIT_VALUE) |
                          MapGlEnum(ctx, GL_DEPTH_BUFFER_BIT_VALUE));
        gl.Enable(ctx, MapGlEnum(ctx, GL_DEPTH_TEST_VALUE));
        const bool moved = k.tx != 0.0f || k.ty != 0.0f || k.tz != 0.0f;
        const bool scaled = k.sx != 1.0f || k.sy != 1.0f || k.sz != 1.0f;
        if (shader) {
            Fixed model[16];
            // Works on a copy, so the camera matrix in the shared state stays the same for each
            // frame. Moves, turns about z, y and x, and scaling come in the same order as in the
            // fixed-function branch; change both together.
            MatCopy(s->modelView, model);
            if (moved) {
                const Vec3 t = {FloatToFixed(k.tx), FloatToFixed(k.ty), FloatToFixed(k.tz)};
                MatTranslate(&t, model);
            }
            if (k.rz != 0.0f) MatRotate(k.rz, 0, 0, FIXED_ONE, model);
            if (k.ry != 0.0f) MatRotate(k.ry, 0, FIXED_ONE, 0, model);
            if (k.rx != 0.0f) MatRotate(k.rx, FIXED_ONE, 0, 0, model);
            if (scaled) {
                const Vec3 sc = {FloatToFixed(k.sx), FloatToFixed(k.sy), FloatToFixed(k.sz)};
                MatScale(&sc, model);
            }
            Fixed mvp[16];
            MatCopy(s->projection, mvp);
            MatMultiply(model, mvp);
            float values[16];
            MatToFloat(mvp, values);
            gl.UniformMatrix4fv(ctx, s->program.mvpMatrix, 1, 0, values);
            DrawSceneObjects(ctx, scene->box, scene->boxCount);
        } else {
            // The push and pop keep the camera matrix beneath from gathering up the frames'
            // movements. They act on the modelview stack, which SetTransitionCamera leaves
            // selected.
            gl.PushMatrix(ctx);
            if (moved) gl.Translatef(ctx, k.tx, k.ty, k.tz);
            Fixed rotation[16];
            MatIdentity(rotation);
            if (k.rz != 0.0f) MatRotate(k.rz, 0, 0, FIXED_ONE, rotation);
            if (k.ry != 0.0f) MatRotate(k.ry, 0, FIXED_ONE, 0, rotation);
            if (k.rx != 0.0f) MatRotate(k.rx, FIXED_ONE, 0, 0, rotation);
            gl.MultMatrixx(ctx, rotation);
            // GL applies the last call to a vertex first, so the box is scaled about its own
            // centre, then turned, then moved.
            if (scaled) gl.Scalef(ctx, k.sx, k.sy, k.sz);
            DrawSceneObjects(ctx, scene->box, scene->boxCount);
            gl.PopMatrix(ctx);
        }
        if (ctx->drawingMode == 1) gl.PresentFrame(ctx, 0, 0);
        const GlEnum error = gl.GetError(ctx);
        if (error != noError) {
            failure = error;
            break;
        }
        // Waits only for what is left of the period: 10 ms of work in a 33 ms period sleeps 23. A
        // slow frame goes on at once, and no key frame is skipped to catch up. Unsigned
        // subtraction stays right when the tick counter wraps.
        const uint32_t spent = win::GetTickCount() - start;
        if (spent < period) win::Sleep(period - spent);
    }
    // Reached after an error as well, since the loop breaks instead of returning, so textures and
    // clear colour are put back in both cases.
    DeleteSceneTextures(ctx, scene);
    SetClearColour(ctx, 1.0f, 1.0f);
    return int32_t(failure);
}

} // namespace

// Gives left, right, top and bottom of the picture within its texture, as fractions in fixed
// point. Without pixels or with an empty texture all four are 0, which also avoids a division by
// zero.
void ComputeFaceTexCoords(int32_t w, int32_t h, int32_t tw, int32_t th, bool hasPixels,
                          Fixed out[4]) {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (!hasPixels || tw <= 0 || th <= 0) return;
    // A face larger than its texture carries a half-size picture, so both sides are halved even if
    // just one is too large. An 800 x 480 face on 512 x 256 becomes 400 x 240, giving 56/512 to
    // 456/512 across and 8/256 to 248/256 down.
    if (w > tw || h > th) {
        w /= 2;
        h /= 2;
    }
    const int32_t left = (tw - w) / 2, top = (th - h) / 2;
    out[0] = Fixed(int64_t(left) * FIXED_ONE / tw);
    out[1] = Fixed(int64_t(left + w) * FIXED_ONE / tw);
    out[2] = Fixed(int64_t(top) * FIXED_ONE / th);
    out[3] = Fixed(int64_t(top + h) * FIXED_ONE / th);
}

void SetTransitionProjection(Model3DContext* ctx, Fixed* projection, int32_t width,
                             int32_t height) {
    MatIdentity(projection);
    MatPerspective(projection, 90.0f, 1.0f, 20.0f, 5000.0f);
    // The view is made square first, then stretched in y by width over height: 800 / 480 is about
    // 1.67. A plane 400 from the eye thus shows 400 to each side but 240 up and down, just an 800
    // x 480 screen.
    const Vec3 scale = {FIXED_ONE, FloatToFixed(float(width) / float(height)), FIXED_ONE};
    MatScale(&scale, projection);
    if (IsShaderPath(ctx)) return;
    if (ctx->gl.MatrixMode == nullptr || ctx->gl.LoadIdentity == nullptr ||
        ctx->gl.MultMatrixx == nullptr)
        return;
    ctx->gl.MatrixMode(ctx, MapGlEnum(ctx, GL_PROJECTION_VALUE));
    ctx->gl.LoadIdentity(ctx);
    ctx->gl.MultMatrixx(ctx, projection);
}

// Must run after SetTransitionProjection, so that GL is left in modelview mode for the frames'
// matrix calls.
void SetTransitionCamera(Model3DContext* ctx, Fixed* modelView, int32_t width) {
    MatIdentity(modelView);
    // At 90 degrees, half the width is the distance at which a face at z = 0 fills the screen. The
    // front face sits half a depth nearer, so a key frame needs tz = -240 for a depth of 480 to
    // show it at exactly that size.
    const Vec3 eye = {0, 0, Half(width)};
    const Vec3 centre = {0, 0, 0};
    const Vec3 up = {0, FIXED_ONE, 0};
    MatLookAt(modelView, &eye, &centre, &up);
    if (IsShaderPath(ctx)) return;
    if (ctx->gl.MatrixMode == nullptr || ctx->gl.LoadIdentity == nullptr ||
        ctx->gl.MultMatrixx == nullptr)
        return;
    ctx->gl.MatrixMode(ctx, MapGlEnum(ctx, GL_MODELVIEW_VALUE));
    ctx->gl.LoadIdentity(ctx);
    ctx->gl.MultMatrixx(ctx, modelView);
}

// Checks its input, builds the box in a temporary scene and plays all the key frames before
// returning. The result is an R3D code or, from the frames, the GL error number itself. Each way
// out after the allocation frees the scene.
int32_t RunTransitionAnimation(NavContext* nav, int32_t width, int32_t height, int32_t depth,
                               int32_t reserved, const FaceTexture* faces, int32_t faceCount,
                               const KeyFrameRecord* keys) {
    Model3DContext* ctx = nav != nullptr ? nav->model3d : nullptr;
    if (SceneOf(ctx) == nullptr || faces == nullptr || keys == nullptr ||
        (keys->count != 0 && keys->frames == nullptr))
        return R3D_MISSING;
    if (depth == 0 && reserved == 0) return R3D_WRONG_PATH;
    // No key frames counts as success with nothing drawn, even if width or height is unusable.
    if (keys->count == 0) return R3D_OK;
    // The projection divides by the height, so zero must not get past here.
    if (width < 1 || height < 1) return R3D_BAD_VALUE;
    auto* scene = static_cast<TransitionScene*>(MapAlloc(sizeof(TransitionScene)));
    if (scene == nullptr) return R3D_CAPACITY;
    std::memset(scene, 0, sizeof *scene);
    if (reserved != 0) {
        MapFree(scene);
        return R3D_WRONG_PATH;
    }
    int32_t result = BuildTransitionCube(scene, width, height, depth, faces, faceCount);
    if (result != R3D_OK) {
        MapFree(scene);
        return result;
    }
    Scene3DState* s = ctx->gl.state;
    SetTransitionProjection(ctx, s->projection, width, height);
    SetTransitionCamera(ctx, s->modelView, width);
    result = RenderTransitionFrames(ctx, scene, keys);
    MapFree(scene);
    return result;
}

// Turns the current back buffer into a face texture: a scaled picture inside a black border. The
// buffer needs room for kTexturePixels plus one scaled picture behind them, which serves as the
// work area.
void BuildTransitionTexture(uint16_t* buffer, int32_t orientation) {
    BackBuffer b;
    if (buffer == nullptr) return;
    // Cleared before the back buffer is asked for, so without one the face comes out black and not
    // with old contents.
    std::memset(buffer, 0, size_t(kTexturePixels) * sizeof(uint16_t));
    if (!GetBackBuffer(&b)) return;
    uint16_t* scaled = buffer + kTexturePixels;
    std::memset(scaled, 0, size_t(TRANSITION_IMAGE_WIDTH) * TRANSITION_IMAGE_HEIGHT * 2);
    GfxScaleSurface(b.surface, TRANSITION_IMAGE_WIDTH, TRANSITION_IMAGE_HEIGHT, scaled);
    for (int32_t row = 0; row < TRANSITION_IMAGE_HEIGHT; ++row) {
        // Only the order of rows is reversed, not the columns: with 240 rows, row 0 takes row 239.
        // The bottom face needs no more, as its x axis already runs the right way.
        const int32_t from =
            orientation == TEXTURE_UPSIDE_DOWN ? TRANSITION_IMAGE_HEIGHT - 1 - row : row;
        const uint16_t* source = scaled + size_t(from) * TRANSITION_IMAGE_WIDTH;
        uint16_t* target =
            buffer + size_t(kImageRow + row) * TRANSITION_TEXTURE_WIDTH + kImageColumn;
        if (orientation == TEXTURE_MIRRORED) {
            for (int32_t x = 0; x < TRANSITION_IMAGE_WIDTH; ++x)
                target[x] = source[TRANSITION_IMAGE_WIDTH - 1 - x];
        } else {
            std::memcpy(target, source, TRANSITION_IMAGE_WIDTH * sizeof(uint16_t));
        }
    }
}

int32_t LastCubeSetup() {
    return g_LastSetup;
}

// The back buffer must already hold the new screen, and g_TransitionOld the old one in texture
// layout, because it is used as it stands. Returns without drawing if the scene or either snapshot
// is absent.
void Play3DTransition() {
    NavContext* nav = GetNavContext();
    Model3DContext* ctx = nav != nullptr ? nav->model3d : nullptr;
    if (SceneOf(ctx) == nullptr || g_TransitionOld == nullptr || g_TransitionNew == nullptr) return;
    const int32_t r = int32_t(win::GetTickCount() % 3);
    // Picks one of the three set-ups other than the previous one by stepping over it. After index
    // 1, r = 0, 1, 2 gives 0, 2, 3. As the previous index starts at 0, the first run never takes
    // set-up 1.
    const int32_t index = r + (r >= g_PreviousSetup ? 1 : 0);
    g_PreviousSetup = index;
    g_LastSetup = index + 1;
    const CubeSetup& setup = kSetups[index];
    // Overwrites the snapshot of the new screen, turned to suit the face it goes on.
    BuildTransitionTexture(g_TransitionNew, setup.orientation);
    FaceTexture faces[6];
    for (uint8_t i = 0; i < 6; ++i) {
        // Front and back use the full texture size. The left and right faces replace its width by
        // sideTexture, the top and bottom its height, since that is the direction in which the
        // depth runs.
        const bool side = i >= 2;
        const bool leftRight = i == 2 || i == 3;
        faces[i] = {i,
                    2,
                    {0, 0},
                    uint16_t(side && leftRight ? setup.sideTexture : TRANSITION_TEXTURE_WIDTH),
                    uint16_t(side && !leftRight ? setup.sideTexture : TRANSITION_TEXTURE_HEIGHT),
                    nullptr};
    }
    // Just two faces get pixels; the other four are drawn in plain white.
    faces[0].pixels = g_TransitionOld;
    faces[setup.newFace].pixels = g_TransitionNew;
    // The key frame tables are indexed by the set-up's number from 1, not by its place in kSetups.
    const int32_t number = index + 1;
    const KeyFrameRecord keys = {g_3DConfigTables.keyFrameCount[number],
                                 g_3DConfigHeader.framesPerSecond,
                                 g_3DConfigTables.keyFrames[number]};
    // Decided once for both calls, so the surface call with 1 follows the one with 0 even if the
    // animation fails.
    const bool hook = g_PglSetSurface != nullptr && g_3DConfigHeader.offSurface != 0;
    if (hook) g_PglSetSurface(ctx, 0);
    RunTransitionAnimation(nav, setup.width, setup.height, setup.depth, 0, faces, 6, &keys);
    if (hook) g_PglSetSurface(ctx, 1);
    // The run leaves its own projection and camera in the shared scene state, so this has to come
    // after it.
    if (g_3DConfigHeader.reinitAfterCube != 0) Reinit3DState();
}
