/*
 * Brings the GL side of the 3D scene up, changes its settings and takes it down again. Init3DGl
 * attaches the scene state to the context, starts the render library, builds the program and
 * buffers where needed and ends with the defaults; the other functions work on that state.
 * Set3DState then alters single settings by mask, and Release3DGl deletes the GL objects before
 * letting the library go. Nearly every step branches on IsShaderPath, since the two paths use
 * different entries and number formats.
 */
#include "render3d/scene_gl.h"

#include "core/navcontext.h"
#include "render3d/render3d_result.h"

#include <cstring>

namespace {

constexpr uint32_t kTextureBudget = 20971520;

Model3DContext* ContextOf(NavContext* nav) {
    return nav != nullptr ? nav->model3d : nullptr;
}

// A component 0..255 as the colour the state keeps: 0 and 255 are pulled in by one step.
float ColourComponent(uint8_t value) {
    // The surface is cleared to full white, which the composite step keys out; a requested 255 is
    // therefore stored as 254/255, about 0.996.
    if (value == 0) return 1.0f / 255.0f;
    if (value == 255) return 254.0f / 255.0f;
    return float(value) / 255.0f;
}

// Sends the state's colour as the current colour; -6 without the entry.
int32_t SendColour(Model3DContext* ctx, const Scene3DState* s) {
    // The shader path reads the float form of the colour and the other path the fixed-point form.
    // SetColour writes only the form of the current path, so it has to run first.
    if (IsShaderPath(ctx)) {
        if (ctx->gl.Uniform4f == nullptr) return R3D_EMPTY_ENTRY;
        ctx->gl.Uniform4f(ctx, s->program.color, s->colour.f[0], s->colour.f[1], s->colour.f[2],
                          s->colour.f[3]);
        return R3D_OK;
    }
    if (ctx->gl.Color4x == nullptr) return R3D_EMPTY_ENTRY;
    ctx->gl.Color4x(ctx, s->colour.x[0], s->colour.x[1], s->colour.x[2], s->colour.x[3]);
    return R3D_OK;
}

void SetColour(Model3DContext* ctx, Scene3DState* s, const float rgba[4]) {
    for (int i = 0; i < 4; ++i) {
        if (IsShaderPath(ctx))
            s->colour.f[i] = rgba[i];
        else
            s->colour.x[i] = FloatToFixed(rgba[i]);
    }
}

} // namespace

void ResetCameraRecord(Camera3D* camera) {
    if (camera == nullptr) return;
    std::memset(camera, 0, sizeof *camera);
    // Eye and centre must differ, or a look-at matrix would have no viewing direction.
    camera->eye = {0, 0, FIXED_ONE};
    camera->centre = {0, 0, 0};
    camera->up = {0, FIXED_ONE, 0};
    camera->step = 1;
}

// Stops at the first failure and returns its code, without undoing the steps already done.
int32_t Init3DGl(NavContext* nav) {
    Model3DContext* ctx = ContextOf(nav);
    if (ctx == nullptr) return R3D_MISSING;
    // A state that is already attached is kept; otherwise the context's own scene record is used.
    if (ctx->gl.state == nullptr) ctx->gl.state = &ctx->scene;
    Scene3DState* s = ctx->gl.state;
    s->width = ctx->width;
    s->height = ctx->height;
    s->aspect = ctx->height != 0 ? float(ctx->width) / float(ctx->height) : 0.0f;
    s->fixedToFloat = 1.0f / 65536.0f;
    if (ctx->gl.Initialise == nullptr) return R3D_MISSING;
    if (int32_t r = ctx->gl.Initialise(ctx); r != 0) return r;
    if (IsShaderPath(ctx)) {
        // Has to be settled before the program is built.
        s->builtInShaders = ctx->useShaderBinaries == 1 ? 0 : 1;
        if (Build3DShaderProgram(ctx, &s->program) != R3D_OK) return R3D_BAD_VALUE;
        if (ctx->gl.UseProgram == nullptr) return R3D_EMPTY_ENTRY;
        // The program must be current before Set3DGlDefaults sends the colour, because a uniform
        // goes to the program in use.
        ctx->gl.UseProgram(ctx, s->program.program);
        if (s->bufferObjects == 0) s->bufferObjects = 1;
    }
    if (s->bufferObjects == 1) {
        if (CreateVertexBuffer(ctx, SCENE_BUFFER_CAPACITY, 0, &s->vertexBuffer) != R3D_OK ||
            CreateIndexBuffer(ctx, SCENE_BUFFER_CAPACITY, &s->indexBuffer) != R3D_OK)
            return R3D_BAD_VALUE;
    }
    ResetCameraRecord(&s->camera);
    Set3DGlDefaults(ctx);
    return R3D_OK;
}

// GL objects are deleted first and the library is released last, since deleting needs a live GL
// context.
int32_t Release3DGl(NavContext* nav) {
    Model3DContext* ctx = ContextOf(nav);
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr) return R3D_MISSING;
    if (s->bufferObjects != 0) {
        if (s->vertexBuffer.name != 0) DeleteGlBuffer(ctx, &s->vertexBuffer);
        if (s->indexBuffer.name != 0) DeleteGlBuffer(ctx, &s->indexBuffer);
    }
    ClearTextureCache(ctx);
    if (IsShaderPath(ctx)) {
        if (ctx->gl.DeleteProgram == nullptr) return R3D_EMPTY_ENTRY;
        if (s->program.program != 0) ctx->gl.DeleteProgram(ctx, s->program.program);
        // Zeroing the record keeps a second release from deleting the same program again.
        std::memset(&s->program, 0, sizeof s->program);
    }
    if (ctx->gl.Release != nullptr) ctx->gl.Release(ctx);
    return R3D_OK;
}

// The release result is ignored, so this also works when nothing was set up yet. Settings covered
// by Set3DGlDefaults return to their defaults, and callers have to send their own values again.
int32_t Reset3DGl(NavContext* nav) {
    Release3DGl(nav);
    return Init3DGl(nav);
}

void Set3DGlDefaults(Model3DContext* ctx) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr) return;
    const GlFunctionTable& gl = ctx->gl;
    // All entries are checked before the first write, so a missing one leaves the state untouched;
    // as there is no return value, the caller is not told.
    if (gl.Enable == nullptr || gl.DepthFunc == nullptr || gl.Viewport == nullptr) return;
    const bool shader = IsShaderPath(ctx);
    if (!shader && (gl.ClearColorx == nullptr || gl.Color4x == nullptr)) return;
    if (shader && (gl.ClearColor == nullptr || gl.Uniform4f == nullptr)) return;
    s->depthDivisor = 10;
    // Filter 2 admits only views whose mode is 2.
    s->viewFilter = 2;
    s->readBackFormat = 2;
    s->linearFiltering = 0;
    for (uint8_t& v : s->shade)
        v = 128;
    if (!shader) s->bufferObjects = 0;
    s->maxViewScale = 10000;
    s->dirtyRectMode = 0;
    s->maxModelLevel = 6;
    s->drawAllModels = 1;
    // The colour must be stored before SendColour below passes it to GL.
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    SetColour(ctx, s, grey);
    s->textureBudget = kTextureBudget;
    if (shader) {
        // White marks pixels without a model, so the map shows through there after compositing.
        gl.ClearColor(ctx, 1.0f, 1.0f, 1.0f, 0.0f);
    } else {
        gl.ClearColorx(ctx, FIXED_ONE, FIXED_ONE, FIXED_ONE, FIXED_ONE);
    }
    SendColour(ctx, s);
    gl.Enable(ctx, MapGlEnum(ctx, GL_DEPTH_TEST_VALUE));
    gl.DepthFunc(ctx, MapGlEnum(ctx, GL_LEQUAL_VALUE));
    gl.Viewport(ctx, 0, 0, s->width, s->height);
    // The stored viewport has 16-bit fields, so it can hold sizes up to 32767.
    const int16_t view[4] = {0, 0, int16_t(s->width), int16_t(s->height)};
    std::memcpy(s->viewport, view, sizeof view);
    std::memcpy(s->viewportCopy, view, sizeof view);
}

// Bits are handled in the order of the code, not all checked beforehand. With a valid depth
// divisor and a view filter of 5, the divisor is already changed when R3D_BAD_VALUE comes back.
int32_t Set3DState(NavContext* nav, const Scene3DRequest* r, uint32_t mask) {
    Model3DContext* ctx = ContextOf(nav);
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr || r == nullptr) return R3D_MISSING;
    if (mask & SCENE_DEPTH_DIVISOR) s->depthDivisor = r->depthDivisor;
    if (mask & SCENE_VIEW_FILTER) {
        if (r->viewFilter > 4) return R3D_BAD_VALUE;
        s->viewFilter = r->viewFilter;
    }
    if (mask & SCENE_READ_BACK_FORMAT) {
        if (r->readBackFormat != 1 && r->readBackFormat != 2) return R3D_BAD_VALUE;
        s->readBackFormat = r->readBackFormat;
    }
    if (mask & SCENE_LINEAR_FILTERING) {
        if (r->linearFiltering > 1) return R3D_BAD_VALUE;
        s->linearFiltering = r->linearFiltering;
    }
    if (mask & SCENE_COLOUR) {
        const float rgba[4] = {ColourComponent(r->colour[0]), ColourComponent(r->colour[1]),
                               ColourComponent(r->colour[2]), r->alphaFlag != 0 ? 1.0f : 0.0f};
        SetColour(ctx, s, rgba);
        // The new colour is already stored when sending fails, and the settings further down are
        // then not applied.
        if (int32_t sent = SendColour(ctx, s); sent != R3D_OK) return sent;
    }
    if (mask & SCENE_MAX_VIEW_SCALE) {
        if (r->maxViewScale < 1) return R3D_BAD_VALUE;
        s->maxViewScale = r->maxViewScale;
    }
    if (mask & SCENE_BUFFER_OBJECTS) {
        if (r->bufferObjects > 1) return R3D_BAD_VALUE;
        s->bufferObjects = r->bufferObjects;
    }
    if (mask & SCENE_BUILT_IN_SHADERS) {
        if (r->builtInShaders > 1) return R3D_BAD_VALUE;
        s->builtInShaders = r->builtInShaders;
    }
    if (mask & SCENE_MAX_MODEL_LEVEL) {
        if (r->maxModelLevel < 1 || r->maxModelLevel > 6) return R3D_BAD_VALUE;
        s->maxModelLevel = r->maxModelLevel;
    }
    if (mask & SCENE_STORED_VALUE) s->storedValue = r->storedValue;
    if (mask & SCENE_READ_BACK) {
        // The rectangle is copied, but for the buffer only the pointer is kept: it stays the
        // caller's and must remain valid as long as the state refers to it.
        std::memcpy(s->readBackRect, r->readBackRect, sizeof s->readBackRect);
        s->readBackBuffer = r->readBackBuffer;
        s->readBackCallback = r->readBackCallback;
    }
    if (mask & SCENE_DRAW_ALL_MODELS) {
        s->drawAllModels = r->drawAllModels;
        // Drawing only the nearest model switches dirty rectangles from off to mode 2. The
        // explicit mode is applied afterwards and wins: both bits set with dirtyRectMode 1 end in
        // mode 1.
        if (r->drawAllModels == 0 && s->dirtyRectMode == 0) s->dirtyRectMode = 2;
    }
    if (mask & SCENE_DIRTY_RECT_MODE) s->dirtyRectMode = r->dirtyRectMode;
    return R3D_OK;
}

int32_t Resize3DView(NavContext* nav, uint16_t width, uint16_t height) {
    Model3DContext* ctx = ContextOf(nav);
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr) return R3D_MISSING;
    if (ctx->gl.Viewport == nullptr) return R3D_EMPTY_ENTRY;
    s->width = width;
    s->height = height;
    // The new aspect takes effect at the next Set3DProjection, which reads it from the state. A
    // height of 0 gives 0 rather than a division by zero.
    s->aspect = height != 0 ? float(width) / float(height) : 0.0f;
    ctx->gl.Viewport(ctx, 0, 0, width, height);
    return R3D_OK;
}

int32_t ClearTextureCache(Model3DContext* ctx) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr) return R3D_MISSING;
    // The count is capped so that the loop cannot run past the end of the array.
    const uint16_t count = s->textureCount < TEXTURE_CACHE_CAPACITY
                               ? s->textureCount
                               : uint16_t(TEXTURE_CACHE_CAPACITY);
    // Checked before anything is deleted, so on failure the cache is still whole. An empty cache
    // succeeds without the entry.
    if (count != 0 && ctx->gl.DeleteTextures == nullptr) return R3D_EMPTY_ENTRY;
    for (uint16_t i = 0; i < count; ++i) {
        if (s->textures[i].name != 0) ctx->gl.DeleteTextures(ctx, 1, &s->textures[i].name);
        std::memset(&s->textures[i], 0, sizeof s->textures[i]);
    }
    s->textureCount = 0;
    s->textureBytes = 0;
    return R3D_OK;
}
