/*
 * Turns the view the map has just drawn into a camera and draws the 3D models lying in it.
 * Draw3DOverlay fills the shared Scene3DState from the view, clears the surface, sets the
 * projection and then the model-view, and hands both matrices to Draw3DScene. That function
 * queries the placements in the view rectangle, classifies them, then loads, draws and releases
 * one model at a time. The steps read what earlier ones left in the state, so their order matters.
 * On the fixed-function path the matrices also live on the GL stacks; on the shader path they
 * travel as one uniform per model.
 */
#include "render3d/scene/map_scene.h"

#include "core/navcontext.h"
#include "mapdb/geom_int.h"
#include "mapdb/webmercator.h"
#include "render/view/draw_request.h"
#include "render3d/models/model_draw.h"
#include "render3d/models/model_layer.h"
#include "render3d/render3d_result.h"

#include <cmath>
#include <cstring>

namespace {

// Map coordinates are integers in 1/3600000 degree, so 36000000 is 10 degrees.
constexpr double kDegreeUnits = 3600000.0;

// All four edges count as inside, and a rectangle whose left exceeds its right holds no point.
bool InRect(const int32_t r[4], int32_t x, int32_t y) {
    return x >= r[0] && x <= r[2] && y >= r[1] && y <= r[3];
}

// The near clipping plane of the map view's camera, in scene units.
constexpr float kNearPlane = 20.0f;

// Depth along the camera's axis of a map point on the ground, in scene units.
double GroundDepth(const Scene3DState* s, int32_t x, int32_t y) {
    const double upx = s->unitsPerPixelX != 0 ? s->unitsPerPixelX : 1;
    const double upy = s->unitsPerPixelY != 0 ? s->unitsPerPixelY : 1;
    // Widened to 64 bits before subtracting, so no pair of 32-bit coordinates can overflow.
    const double px = double(int64_t(x) - s->viewCentreX) / upx;
    const double py = double(int64_t(y) - s->viewCentreY) / upy;
    // Rotates the pixel offset, adds the 16.16 anchor shift and projects the result on the viewing
    // direction; this is the hand-written counterpart of the matrices in Set3DModelView, so change
    // both together. Sine and cosine are scaled by 1024. With no tilt the sine is 0 and the cosine
    // 1024, which leaves eyeHeight as the depth of every point.
    return ((s->rotationCos * py + s->rotationSin * px) / 1024.0 * s->sceneFactorY +
            s->anchorOffsetY / 65536.0) *
               s->tiltSin / 1024.0 +
           s->eyeHeight * s->tiltCos / 1024.0;
}

} // namespace

void ModelSceneOffset(const Scene3DState* s, int32_t x, int32_t y, float* dx, float* dy) {
    if (s->mercator != 0) {
        // Both points are projected and subtracted as doubles, and only the small difference is
        // narrowed: above 16777216 a float moves in steps of 2, which would make models jump.
        double mx = 0, my = 0, cx = 0, cy = 0;
        LonLatToMercator(x / kDegreeUnits, y / kDegreeUnits, &mx, &my);
        LonLatToMercator(s->viewCentreX / kDegreeUnits, s->viewCentreY / kDegreeUnits, &cx, &cy);
        *dx = float(mx - cx);
        *dy = float(my - cy);
        return;
    }
    // Linear case: 3000 units east of the centre at 100 units per pixel is 30 pixels, and at 2
    // metres per pixel the offset is 60. A zero unit size is replaced by 1 to keep the division
    // defined.
    const double upx = s->unitsPerPixelX != 0 ? s->unitsPerPixelX : 1;
    const double upy = s->unitsPerPixelY != 0 ? s->unitsPerPixelY : 1;
    *dx = float(double(int64_t(x) - s->viewCentreX) / upx * s->sceneFactorX);
    *dy = float(double(int64_t(y) - s->viewCentreY) / upy * s->sceneFactorY);
}

// Returns R3D_OK for a view the filters turn down as well; only sceneReady tells the two apart. It
// is cleared first and set last, and a rejected view leaves the other fields as the previous one
// set them.
int32_t Setup3DSceneFromView(Scene3DState* s, const MapOverlayView* v) {
    if (s == nullptr || v == nullptr) return R3D_MISSING;
    s->sceneReady = 0;
    // A negative scale becomes a huge unsigned number and so exceeds a limit such as 10000. Filter
    // 4 rejects every view, 3 accepts any mode, and another value must equal the view's mode.
    if (uint32_t(v->scale) > s->maxViewScale || s->viewFilter == 4 ||
        (s->viewFilter != 3 && s->viewFilter != v->viewMode))
        return R3D_OK;
    s->viewMode = int8_t(v->viewMode);
    s->mercator = v->webMercator;
    s->tiltSin = int16_t(SinDeg(v->tilt));
    s->tiltCos = int16_t(CosDeg(v->tilt));
    s->rotationSin = int16_t(SinDeg(v->angle));
    s->rotationCos = int16_t(CosDeg(v->angle));
    // Whole degrees become 16.16 fixed point; Set3DModelView divides by 65536 to get them back.
    s->tilt = int32_t(v->tilt) * FIXED_ONE;
    s->rotation = int32_t(v->angle) * FIXED_ONE;
    s->anchorOffsetX = FloatToFixed(float(v->groundX) * v->metresPerPixelX);
    s->anchorOffsetY = FloatToFixed(float(v->groundY) * v->metresPerPixelY);
    s->unitsPerPixelX = v->unitsPerPixelX;
    s->unitsPerPixelY = v->unitsPerPixelY;
    s->sceneFactorX = v->metresPerPixelX;
    s->sceneFactorY = v->metresPerPixelY;
    s->viewCentreX = v->centreX;
    s->viewCentreY = v->centreY;
    s->viewScale = v->scale;
    s->fieldOfView = float(v->perspective);
    // The view's distances change sign here: -500 at 2 metres per pixel becomes 1000.
    s->nearDistance = -float(v->focal) * v->metresPerPixelX;
    s->eyeHeight = -float(v->eyeDistance) * v->metresPerPixelX;
    s->farDistance = -float(v->nearPlane) * v->metresPerPixelX;
    const float span = s->farDistance - s->nearDistance;
    // With near 200, far 1200 and a divisor of 10 the step is 100; a divisor of 0 falls back to
    // the same tenth. The clamp is needed because converting a float outside the range of uint16_t
    // is undefined.
    const float step = s->depthDivisor != 0 ? span / float(s->depthDivisor) : span * 0.1f;
    s->depthStep = uint16_t(step < 0 ? 0 : step > 65535 ? 65535 : step);
    std::memcpy(s->viewRect, v->visibleRect, sizeof s->viewRect);
    // viewRect feeds the placement query, while modelRect decides which of the found models may be
    // drawn. The two differ only when the tilt is 0.
    std::memcpy(s->modelRect, v->visibleRect, sizeof s->modelRect);
    if (v->tilt == 0) {
        const int32_t mx = int32_t(float(s->depthStep) * int32_t(v->unitsPerPixelX + 0.5f));
        const int32_t my = int32_t(float(s->depthStep) * int32_t(v->unitsPerPixelY + 0.5f));
        s->modelRect[0] += mx;
        s->modelRect[2] += mx;
        s->modelRect[1] += my;
        s->modelRect[3] += my;
    }
    s->camera.mode = uint16_t(uint8_t(v->reserved));
    if (s->camera.mode == 0) {
        const Fixed h = FloatToFixed(s->eyeHeight);
        // The eye stands above the origin and looks at the ground point height * tan(tilt) ahead:
        // at height 100 and 30 degrees that is about 57.7. A cosine of 0 takes a tangent of 0
        // rather than dividing by it.
        const double tan = s->tiltCos != 0 ? double(s->tiltSin) / s->tiltCos : 0.0;
        s->camera.eye = {0, 0, h};
        s->camera.centre = {0, FloatToFixed(float(s->eyeHeight * tan)), 0};
        s->camera.up = {0, FIXED_ONE, 0};
    }
    s->sceneReady = 1;
    return R3D_OK;
}

// Leaves GL in projection mode with an identity matrix on the fixed-function path; the caller
// multiplies m in, and must do so before Set3DModelView switches the mode.
void Set3DProjection(Model3DContext* ctx, Fixed* m) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr || m == nullptr) return;
    const bool fixedPath = !IsShaderPath(ctx);
    if (fixedPath) {
        if (ctx->gl.MatrixMode == nullptr || ctx->gl.LoadIdentity == nullptr) return;
        ctx->gl.MatrixMode(ctx, MapGlEnum(ctx, GL_PROJECTION_VALUE));
        ctx->gl.LoadIdentity(ctx);
    }
    // Outside mode 1 the near plane is the same constant ClassifyModel compares depths with, so
    // shading and clipping stay in step.
    if (s->camera.mode == 1)
        MatPerspective(m, s->fieldOfView, s->aspect, 1.0f, 1000.0f);
    else
        MatPerspective(m, s->fieldOfView, s->aspect, kNearPlane, s->farDistance);
    MatCopy(m, s->projection);
}

void Set3DModelView(Model3DContext* ctx, Fixed* m) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr || m == nullptr) return;
    const GlFunctionTable& gl = ctx->gl;
    const bool fixedPath = !IsShaderPath(ctx);
    if (fixedPath) {
        if (gl.MatrixMode == nullptr || gl.LoadIdentity == nullptr || gl.MultMatrixx == nullptr ||
            gl.Rotatex == nullptr || gl.Translatex == nullptr)
            return;
        // The mode stays at model-view afterwards, which the push, translate and pop around each
        // model in Draw3DScene rely on.
        gl.MatrixMode(ctx, MapGlEnum(ctx, GL_MODELVIEW_VALUE));
        gl.LoadIdentity(ctx);
    }
    // Modes 1 and 2 (the free cameras) are never asked for by the map view.
    if (s->camera.mode != 0) return;
    // The calls read in reverse for a point: it is rotated about the view centre, then shifted by
    // the anchor, then seen from the camera. Swapping translate and rotate would swing the anchor
    // around with the map.
    MatLookAt(m, &s->camera.eye, &s->camera.centre, &s->camera.up);
    const Vec3 anchor{s->anchorOffsetX, s->anchorOffsetY, 0};
    MatTranslate(&anchor, m);
    MatRotate(float(s->rotation) / 65536.0f, 0, 0, FIXED_ONE, m);
    MatCopy(m, s->modelView);
    if (fixedPath) gl.MultMatrixx(ctx, m);
}

// With no model inside modelRect the result is index 0 with kind 2, so callers must look at the
// kind before using the index.
int32_t PickNearestModel(const Scene3DState* s, int32_t count, ModelClass* out) {
    if (s == nullptr || out == nullptr) return R3D_MISSING;
    int32_t best = -1;
    double bestLength = 0;
    float bx = 0, by = 0;
    for (int32_t i = 0; i < count && i < MODEL_LIST_CAPACITY; ++i) {
        const PlacementFields f = ReadPlacement(&s->models[i]);
        if (!InRect(s->modelRect, f.x, f.y)) continue;
        float dx, dy;
        ModelSceneOffset(s, f.x, f.y, &dx, &dy);
        // Squared lengths order the same way as lengths, so no root is needed. On a tie the
        // earlier placement stays.
        const double length = double(dx) * dx + double(dy) * dy;
        if (best < 0 || length < bestLength) {
            best = i;
            bestLength = length;
            bx = dx;
            by = dy;
        }
    }
    if (best < 0) {
        *out = ModelClass{2, 0, 0, 0};
        return 0;
    }
    *out = ModelClass{0, bx, by, 0};
    return best;
}

int32_t ClassifyModel(const Scene3DState* s, const ModelPlacement* p, ModelClass* out) {
    if (s == nullptr || p == nullptr || out == nullptr) return R3D_MISSING;
    const PlacementFields f = ReadPlacement(p);
    float dx = 0, dy = 0;
    ModelSceneOffset(s, f.x, f.y, &dx, &dy);
    *out = ModelClass{0, dx, dy, 0};
    if (!InRect(s->modelRect, f.x, f.y)) {
        out->kind = 2;
        return 0;
    }
    // Without tilt all ground points have the same depth, so the depth tests below could not tell
    // models apart.
    if (s->tilt == 0) return 0;
    // Only a model the near plane cuts open is drawn as a shade. Measured against the near
    // distance plus one depth step, a tenth of the view's depth, the bird's-eye view shaded
    // every model on its lower 40 %, the one at the view's centre too.
    double nearest = GroundDepth(s, f.x, f.y);
    // The rectangle's corners count only if it contains the placement's own point; otherwise the
    // depth of that point alone decides.
    const bool framed =
        f.rect[0] <= f.x && f.x <= f.rect[2] && f.rect[1] <= f.y && f.y <= f.rect[3];
    for (int32_t corner = 0; framed && corner < 4; ++corner) {
        // Bit 0 of the corner number picks right over left, bit 1 picks bottom over top, which
        // covers all four corners.
        const double d = GroundDepth(s, f.rect[(corner & 1) ? 2 : 0], f.rect[(corner & 2) ? 3 : 1]);
        nearest = d < nearest ? d : nearest;
    }
    // The nearest corner decides the shade, but the placement's own point decides the far cut.
    // With far 1200 and a step of 100, a point deeper than 1000 is skipped, unless a corner nearer
    // than 20 has already made it a shade.
    if (nearest < kNearPlane)
        out->kind = 1;
    else if (s->farDistance - GroundDepth(s, f.x, f.y) < 2.0 * s->depthStep)
        out->kind = 2;
    return 0;
}

// Expects the matrices prepared by Draw3DOverlay. A model that fails to load or lacks its textures
// is passed over without an error; a failed bounds calculation ends the loop and becomes the
// result.
int32_t Draw3DScene(Model3DContext* ctx, const int32_t viewRect[4], const Fixed* projection,
                    const Fixed* modelView) {
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr || viewRect == nullptr || projection == nullptr || modelView == nullptr)
        return R3D_MISSING;
    const GlFunctionTable& gl = ctx->gl;
    const bool shader = IsShaderPath(ctx);
    if (gl.Enable == nullptr || gl.Disable == nullptr || gl.CullFace == nullptr)
        return R3D_EMPTY_ENTRY;
    if (!shader && (gl.Color4x == nullptr || gl.PushMatrix == nullptr || gl.PopMatrix == nullptr ||
                    gl.Translatef == nullptr))
        return R3D_EMPTY_ENTRY;
    if (shader && (gl.Uniform4f == nullptr || gl.UniformMatrix4fv == nullptr))
        return R3D_EMPTY_ENTRY;
    s->drawnModelCount = 0;
    std::memset(s->dirty, 0, sizeof s->dirty);
    std::memset(s->models, 0, sizeof s->models);
    // The outline is a closed ring, so the first corner is repeated as the fifth point.
    const GeoPoint polygon[5] = {{viewRect[0], viewRect[1]},
                                 {viewRect[2], viewRect[1]},
                                 {viewRect[2], viewRect[3]},
                                 {viewRect[0], viewRect[3]},
                                 {viewRect[0], viewRect[1]}};
    // Goes in as the room in s->models and comes back as the number of placements found.
    int32_t found = MODEL_LIST_CAPACITY;
    if (FindModelsInArea(5, polygon, -1, &found, s->models) != 0) return R3D_MODEL_QUERY;
    if (found > 0)
        for (int32_t i = 0; i < s->textureCount && i < TEXTURE_CACHE_CAPACITY; ++i)
            s->textures[i].used = 0;
    gl.Enable(ctx, MapGlEnum(ctx, GL_CULL_FACE_VALUE));
    gl.CullFace(ctx, MapGlEnum(ctx, 0x0405)); // GL_BACK
    ModelClass picked{2, 0, 0, 0};
    int32_t pickedIndex = -1;
    if (s->drawAllModels == 0) {
        pickedIndex = PickNearestModel(s, found, &picked);
        if (pickedIndex < 0) {
            gl.Disable(ctx, MapGlEnum(ctx, GL_CULL_FACE_VALUE));
            return pickedIndex;
        }
    }
    int32_t result = R3D_OK;
    for (int32_t i = 0; i < found; ++i) {
        ModelClass c{};
        if (s->drawAllModels == 0) {
            if (i != pickedIndex) continue;
            c = picked;
        } else {
            const PlacementFields f = ReadPlacement(&s->models[i]);
            // The level limit applies only when all models are drawn; the single nearest model is
            // picked whatever its level.
            if (f.level > s->maxModelLevel) continue;
            ClassifyModel(s, &s->models[i], &c);
        }
        if (c.kind == 2) continue;
        ModelRecord model;
        // From here on the model is held, so each way out of this pass has to call ReleaseModel.
        if (LoadModel(&s->models[i], &model) != 0) continue;
        GlUint names[MODEL_NAME_CAPACITY];
        int32_t nameCount = 0;
        // A shade is drawn without textures, so nameCount stays 0 and names is left unfilled.
        if (c.kind == 0) {
            nameCount = ResolveModelTextures(ctx, &model, names);
            if (nameCount < 0) {
                ReleaseModel(&model);
                continue;
            }
        }
        if (shader) {
            // Works on copies, because projection and modelView must be unchanged for the next
            // model. The product is projection * modelView * translation.
            Fixed mv[16], mvp[16];
            MatCopy(modelView, mv);
            const Vec3 t{FloatToFixed(c.x), FloatToFixed(c.y), 0};
            MatTranslate(&t, mv);
            MatCopy(projection, mvp);
            MatMultiply(mv, mvp);
            float matrix[16];
            MatToFloat(mvp, matrix);
            gl.UniformMatrix4fv(ctx, s->program.mvpMatrix, 1, 0, matrix);
        } else {
            gl.PushMatrix(ctx);
            gl.Translatef(ctx, c.x, c.y, 0.0f);
        }
        if (s->dirtyRectMode != 0) {
            const float offset[2] = {c.x, c.y};
            DirtyRect& r = s->dirty[s->drawnModelCount];
            if (int32_t rc = ModelScreenBounds(s, &model, offset, &r); rc != R3D_OK) {
                if (!shader) gl.PopMatrix(ctx);
                ReleaseModel(&model);
                result = rc;
                break;
            }
            // Mode 1 gathers everything in the first rectangle: 100..200 joined with 150..260 on a
            // surface 320 wide gives 100..260. For the first model r and first are the same
            // record, so nothing changes.
            if (s->dirtyRectMode == 1) {
                DirtyRect& first = s->dirty[0];
                if (r.x0 < first.x0 && r.x0 >= 0) first.x0 = r.x0;
                if (r.y0 < first.y0 && r.y0 >= 0) first.y0 = r.y0;
                if (r.x1 > first.x1 && r.x1 <= s->width) first.x1 = r.x1;
                if (r.y1 > first.y1 && r.y1 <= s->height) first.y1 = r.y1;
            }
        }
        DrawModelMesh(ctx, &model, nameCount, names, c.kind);
        if (!shader) gl.PopMatrix(ctx);
        s->drawnModelCount++;
        ReleaseModel(&model);
    }
    gl.Disable(ctx, MapGlEnum(ctx, GL_CULL_FACE_VALUE));
    // Only mode 2 keeps one rectangle per model and the true count; in other modes seven drawn
    // models are reported as 1.
    if (s->dirtyRectMode != 2 && s->drawnModelCount > 0) s->drawnModelCount = 1;
    return result;
}

int32_t Draw3DOverlay(NavContext* nav, MapOverlayView* view) {
    Model3DContext* ctx = nav != nullptr ? nav->model3d : nullptr;
    Scene3DState* s = SceneOf(ctx);
    if (s == nullptr) return R3D_MISSING;
    Setup3DSceneFromView(s, view);
    const uint8_t ready = s->sceneReady;
    if (ctx->gl.Clear == nullptr) return R3D_EMPTY_ENTRY;
    // Depth is cleared along with colour, since values left from the last drawing would hide new
    // models behind them.
    ctx->gl.Clear(ctx, MapGlEnum(ctx, GL_COLOR_BUFFER_BIT_VALUE) |
                           MapGlEnum(ctx, GL_DEPTH_BUFFER_BIT_VALUE));
    Fixed projection[16], modelView[16];
    // Starting from identity keeps the matrix defined even when the setter returns early; the same
    // holds for modelView below.
    MatIdentity(projection);
    Set3DProjection(ctx, projection);
    if (!IsShaderPath(ctx)) {
        if (ctx->gl.MultMatrixx == nullptr) return R3D_EMPTY_ENTRY;
        ctx->gl.MultMatrixx(ctx, projection);
    }
    MatIdentity(modelView);
    Set3DModelView(ctx, modelView);
    const int32_t rc = Draw3DScene(ctx, s->viewRect, projection, modelView);
    s->sceneReady = ready;
    return rc;
}
