// The 3D map scene, the model drawing with its texture cache and the compositing, on a
// recording GL table and kit units: the edge cases of the scene's set-up, the texture names a
// model resolves and what the cache keeps, the order groups are drawn in, the codes of a
// missing state, entry or model query, and the blend against a per-channel model of its own.
#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "platform/le_bytes.h"
#include "render/view/draw_request.h"
#include "render3d/models/model_draw.h"
#include "render3d/render3d_result.h"
#include "render3d/render3d_setup.h"
#include "render3d/scene/composite.h"
#include "render3d/scene/map_scene.h"
#include "render3d/scene_gl.h"
#include "tools/modelkit/model_kit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace test_map_scene {

// The log of GL calls in the order they were made. The table's entries capture nothing, so they
// can reach it only as shared state; it outlives a test and SetUp has to clear it.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}
// Starts at 1 because 0 means no texture in GL. It is not reset between tests, so they compare
// against the names they were given and not against fixed numbers.
GlUint g_NextTexture = 1;
// What the fake read-back returns: the image, bottom row first, RGB565.
std::vector<uint16_t> g_Image;
// Composite::SetUp sets this together with the image. The fake read-back divides by it, so it must
// not be zero when a read happens.
int32_t g_ImageWidth = 0;

void Record(const std::string& s) {
    Calls().push_back(s);
}

// Fills the table for either path. Entries whose calls no test looks at are still set to empty
// functions, because drawing returns R3D_EMPTY_ENTRY when an entry it needs is null.
void FillTable(Model3DContext* c, bool shader) {
    GlFunctionTable& t = c->gl;
    c->glVersion = shader ? 6 : 1;
    t.Enable = [](Model3DContext*, GlEnum e) { Record("Enable " + std::to_string(e)); };
    t.Disable = [](Model3DContext*, GlEnum e) { Record("Disable " + std::to_string(e)); };
    t.BlendFunc = [](Model3DContext*, GlEnum, GlEnum) { Record("BlendFunc"); };
    t.BindTexture = [](Model3DContext*, GlEnum, GlUint n) { Record("Bind " + std::to_string(n)); };
    t.Color4x = [](Model3DContext*, GlFixed r, GlFixed g, GlFixed b, GlFixed) {
        Record("Colour " + std::to_string(r) + "," + std::to_string(g) + "," + std::to_string(b));
    };
    // Floats are scaled to 16.16 so that both paths log the same text: 0.5 becomes 32768, just as
    // Color4x logs it. The colour checks then serve ES 1 and ES 2 alike.
    t.Uniform4f = [](Model3DContext*, GlInt, float r, float g, float b, float) {
        Record("Colour " + std::to_string(int(r * 65536)) + "," + std::to_string(int(g * 65536)) +
               "," + std::to_string(int(b * 65536)));
    };
    t.Uniform1i = [](Model3DContext*, GlInt, GlInt) {};
    t.UniformMatrix4fv = [](Model3DContext*, GlInt, GlSizei, GlBoolean, const float*) {};
    t.EnableClientState = [](Model3DContext*, GlEnum) {};
    t.DisableClientState = [](Model3DContext*, GlEnum) {};
    t.VertexPointer = [](Model3DContext*, GlInt, GlEnum, GlSizei, const void*) {};
    t.TexCoordPointer = [](Model3DContext*, GlInt, GlEnum, GlSizei, const void*) {};
    t.EnableVertexAttribArray = [](Model3DContext*, GlUint) {};
    t.DisableVertexAttribArray = [](Model3DContext*, GlUint) {};
    t.VertexAttribPointer = [](Model3DContext*, GlUint, GlInt, GlEnum, GlBoolean, GlSizei,
                               const void*) {};
    t.ActiveTexture = [](Model3DContext*, GlEnum) {};
    t.BindBuffer = [](Model3DContext*, GlEnum, GlUint) {};
    t.BufferSubData = [](Model3DContext*, GlEnum, GlIntPtr, GlSizeiPtr, const void*) {};
    t.DrawElements = [](Model3DContext*, GlEnum, GlSizei n, GlEnum, const void*) {
        Record("Draw " + std::to_string(n));
    };
    // Hands out one name whatever the count, which suits callers that ask for a single texture at
    // a time.
    t.GenTextures = [](Model3DContext*, GlSizei, GlUint* names) {
        names[0] = g_NextTexture++;
        Record("Gen");
    };
    t.DeleteTextures = [](Model3DContext*, GlSizei, const GlUint* n) {
        Record("Delete " + std::to_string(n[0]));
    };
    t.TexParameteri = [](Model3DContext*, GlEnum, GlEnum, GlInt) {};
    t.TexImage2D = [](Model3DContext*, GlEnum, GlInt, GlInt, GlSizei, GlSizei, GlInt, GlEnum,
                      GlEnum, const void*) { Record("Upload"); };
    t.CullFace = [](Model3DContext*, GlEnum) {};
    t.PushMatrix = [](Model3DContext*) {};
    t.PopMatrix = [](Model3DContext*) {};
    t.Translatef = [](Model3DContext*, float, float, float) {};
    t.Clear = [](Model3DContext*, GlBitfield) {};
    t.GetError = [](Model3DContext*) -> GlEnum { return 0; };
    t.ReadPixels = [](Model3DContext*, GlInt x, GlInt y, GlSizei w, GlSizei h, GlEnum, GlEnum,
                      void* out) {
        Record("Read " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
               "x" + std::to_string(h));
        // As GL: pixels outside the surface are undefined (white here), never read.
        auto* p = static_cast<uint16_t*>(out);
        // The image is 800 x 480 in the compositing tests, so 384000 / 800 gives 480 rows. Row 0
        // is the bottom one.
        const GlInt rows = GlInt(g_Image.size()) / g_ImageWidth;
        for (GlSizei r = 0; r < h; ++r)
            for (GlSizei k = 0; k < w; ++k)
                p[r * w + k] = x + k < g_ImageWidth && y + r < rows
                                   ? g_Image[size_t(y + r) * size_t(g_ImageWidth) + size_t(x + k)]
                                   : 0xFFFF;
    };
}

// The parameter chooses the GL path: false fills the table as ES 1, true as ES 2. The tests see
// the same log format on both.
class Scene : public ::testing::TestWithParam<bool> {
public:
    // Some compositing tests call this again in mid-test to start over, so it rebuilds the
    // context, the log and the units and relies on nothing left from before.
    void SetUp() override {
        Calls().clear();
        ctx_ = std::make_unique<Model3DContext>();
        FillTable(ctx_.get(), GetParam());
        ctx_->gl.state = &ctx_->scene;
        Scene3DState& s = ctx_->scene;
        s.width = 800;
        s.height = 480;
        // This is 20 MiB, far above the few kilobytes of the kit's textures, so eviction happens
        // only in tests that lower it.
        s.textureBudget = 20971520;
        s.maxViewScale = 2700;
        s.viewFilter = 2;
        s.depthDivisor = 10;
        s.maxModelLevel = 6;
        s.drawAllModels = 1;
        for (uint8_t& v : s.shade)
            v = 128;
        // The fake ReadPixels writes 16-bit pixels whatever format is asked for, so the scene has
        // to read back two bytes a pixel.
        s.readBackFormat = 2;
        // A mid grey for either path, logged as 32768 in each channel. The floats are written
        // first, and on ES 2 the fixed values are only copied from themselves so that the floats
        // stay as set.
        s.colour.f[0] = s.colour.f[1] = s.colour.f[2] = 0.5f;
        s.colour.x[0] = s.colour.x[1] = s.colour.x[2] = GetParam() ? s.colour.x[0] : 32768;
        // A plain pointer, set on every call because the context it pointed to has just been
        // replaced.
        nav_.model3d = ctx_.get();
        units_ = {BuildMeshUnit(ExtrudeFootprint({{-10, -6}, {10, -6}, {10, 6}, {-10, 6}}, 15, 2)),
                  BuildTextureUnit(KitLandmarkTextures(2))};
    }
    // A model of the kit's box with its three textures; slot edits before the record is made.
    ModelRecord Model(uint32_t textureUnit = 300) {
        // The record is made from units_ as it stands at the call, so a test edits the bytes
        // first. Records with the same texture unit id find each other's textures in the cache.
        ModelRecord r{};
        r.textureUnitId = textureUnit;
        EXPECT_TRUE(FillModelRecord(&r, units_[0].data(), uint32_t(units_[0].size()), nullptr, 0,
                                    units_[1].data(), uint32_t(units_[1].size())));
        return r;
    }
    // Matches at the start of an entry only. A prefix ending in a number also matches longer
    // numbers: "Bind 1" would count "Bind 12".
    int Count(const std::string& prefix) const {
        return int(std::count_if(Calls().begin(), Calls().end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
    std::unique_ptr<Model3DContext> ctx_;
    NavContext nav_{};
    std::vector<Bytes> units_;
};

TEST_P(Scene, SetUpFromTheViewByScaleAndFilter) {
    Scene3DState& s = ctx_->scene;
    struct Case {
        const char* what;
        int32_t scale;
        uint8_t viewMode;
        uint8_t filter;
        uint8_t ready;
    };
    // The limit of 2700 from SetUp lies between 1500 and 2701. Filter 2 accepts the bird's-eye
    // mode alone, filter 3 accepts the other modes tried here as well, and filter 4 accepts none.
    for (const Case& c :
         {Case{"bird's-eye within the scale", 1500, 2, 2, 1},
          Case{"above the maximum scale", 2701, 2, 2, 0},
          Case{"north-up with filter 2", 1500, 0, 2, 0},
          Case{"north-up with filter 3", 1500, 0, 3, 1},
          Case{"rotated with filter 3", 1500, 1, 3, 1}, Case{"filter 4", 1500, 2, 4, 0}}) {
        SCOPED_TRACE(c.what);
        s.viewFilter = c.filter;
        MapOverlayView v{};
        v.viewMode = c.viewMode;
        v.scale = c.scale;
        v.perspective = 60;
        v.focal = -415;
        v.eyeDistance = -623;
        v.nearPlane = -2000;
        v.tilt = 60;
        v.unitsPerPixelX = v.unitsPerPixelY = 10;
        v.metresPerPixelX = v.metresPerPixelY = 0.2f;
        // A view that gets no 3D scene is not an error: the call still returns 0, and only
        // sceneReady tells the cases apart.
        EXPECT_EQ(Setup3DSceneFromView(&s, &v), 0);
        EXPECT_EQ(s.sceneReady, c.ready);
    }
}

TEST_P(Scene, AnUntiltedViewTakesModelsOneDepthStepUpAndRight) {
    Scene3DState& s = ctx_->scene;
    s.viewFilter = 3;
    MapOverlayView v{};
    v.scale = 1000;
    v.focal = -400;
    v.nearPlane = -1400; // far - near = 1000 x 0.5 = 500 m: a step of 50
    // The two values lie on either side of a half, so one rounds up to 8 and the other down to 5.
    // Plain truncation would give 7 for x.
    v.unitsPerPixelX = 7.6f;
    v.unitsPerPixelY = 5.2f;
    v.metresPerPixelX = v.metresPerPixelY = 0.5f;
    const int32_t rect[4] = {1000, 2000, 5000, 6000};
    std::memcpy(v.visibleRect, rect, sizeof rect);
    Setup3DSceneFromView(&s, &v);
    // The 500 m between the planes divided by the depth divisor 10 from SetUp.
    EXPECT_EQ(s.depthStep, 50);
    // x by 50 x 8 (7.6 + 0.5 truncated), y by 50 x 5.
    EXPECT_EQ(std::vector<int32_t>(s.modelRect, s.modelRect + 4),
              (std::vector<int32_t>{1400, 2250, 5400, 6250}));
    // Only the models' rectangle is shifted; the view's own rectangle stays as it was given.
    EXPECT_EQ(std::vector<int32_t>(s.viewRect, s.viewRect + 4),
              std::vector<int32_t>(rect, rect + 4));
    // With any tilt set the shift is dropped, and the models use the view's rectangle unchanged.
    v.tilt = 30;
    Setup3DSceneFromView(&s, &v);
    EXPECT_EQ(std::vector<int32_t>(s.modelRect, s.modelRect + 4),
              std::vector<int32_t>(rect, rect + 4));
}

TEST_P(Scene, PickAndClassifyByTheModelRectangleAndDepth) {
    Scene3DState& s = ctx_->scene;
    const int32_t rect[4] = {0, 0, 1000, 1000};
    std::memcpy(s.modelRect, rect, sizeof rect);
    // With all factors at 1, the offsets reported in the class equal map units from the view
    // centre and can be read off the placements.
    s.unitsPerPixelX = s.unitsPerPixelY = 1;
    s.sceneFactorX = s.sceneFactorY = 1;
    s.viewCentreX = s.viewCentreY = 500;
    // The placement's rectangle is left empty, so these models are judged by their point alone.
    auto place = [&](int i, int32_t x, int32_t y) {
        WritePlacement(PlacementFields{uint32_t(i + 1), 0, 0, x, y, 1, {}}, &s.models[i]);
    };
    place(0, 2000, 500); // outside
    place(1, 900, 900);
    place(2, 480, 530); // nearest
    place(3, 520, 470); // as near: the first wins
    ModelClass c{};
    // Models 2 and 3 are both at a squared distance of 20 x 20 + 30 x 30 = 1300 from the centre,
    // and the lower index is kept.
    EXPECT_EQ(PickNearestModel(&s, 4, &c), 2);
    EXPECT_EQ(c.kind, 0);
    EXPECT_FLOAT_EQ(c.x, -20);
    EXPECT_FLOAT_EQ(c.y, 30);
    // With only an outside model to choose from, its index is still returned. The caller has to
    // look at the kind, where 2 means skipped.
    EXPECT_EQ(PickNearestModel(&s, 1, &c), 0);
    EXPECT_EQ(c.kind, 2);
    ClassifyModel(&s, &s.models[0], &c);
    EXPECT_EQ(c.kind, 2);
    ClassifyModel(&s, &s.models[1], &c);
    EXPECT_EQ(c.kind, 0); // not tilted: every model inside is drawn
    // Tilted straight ahead (sin 1024, cos 0): depth = dy + anchor y.
    s.tilt = 90 * 65536;
    // Sine and cosine are in units of 1/1024, so 1024 stands for 1, while the tilt and the anchor
    // offset are 16.16.
    s.tiltSin = 1024;
    s.tiltCos = 0;
    s.rotationCos = 1024;
    s.nearDistance = 100;
    s.farDistance = 1000;
    s.depthStep = 90;
    s.anchorOffsetY = 400 * 65536;
    struct Case {
        int32_t y;
        int32_t nearY; // the near edge of the placement's rectangle (its point's y when equal)
        int32_t kind;
    };
    // d = (y - 500) + 400. A shade only where the near plane (20) cuts the model: its point or
    // the near edge of its rectangle nearer than that; within one depth step of the near
    // distance (100 + 90) a model is drawn. Within two steps of far skipped.
    for (const Case& k : {Case{100, 100, 1}, Case{119, 119, 1}, Case{120, 120, 0},
                          Case{200, 200, 0}, Case{289, 289, 0}, Case{300, 119, 1},
                          Case{300, 125, 0}, Case{919, 919, 0}, Case{921, 921, 2}}) {
        // Traced: y 119 gives depth 19, under 20, so a shade, and 120 gives 20, so drawn. Far
        // skipping starts beyond 1000 - 2 x 90 = 820: y 919 gives 819 and is drawn, 921 gives 821
        // and is not. The near edge 119 shades a model whose point is at depth 200.
        SCOPED_TRACE(std::to_string(k.y) + " near edge " + std::to_string(k.nearY));
        WritePlacement(PlacementFields{6, 0, 0, 500, k.y, 1, {490, k.nearY, 510, k.y + 5}},
                       &s.models[5]);
        ClassifyModel(&s, &s.models[5], &c);
        EXPECT_EQ(c.kind, k.kind);
    }
    // A rectangle that does not hold its point (unset) is not read.
    WritePlacement(PlacementFields{6, 0, 0, 500, 300, 1, {}}, &s.models[5]);
    // If the empty rectangle were read, its near edge at y 0 would have depth -100 and make this a
    // shade. Kind 0 shows that only the point, at depth 200, counted.
    ClassifyModel(&s, &s.models[5], &c);
    EXPECT_EQ(c.kind, 0);
}

TEST_P(Scene, TexturesResolveOncePerSlotAndGroupsWithoutOneGetNone) {
    // Groups: walls (slot 0), roof (1), band (2); make the roof use slot 0 too, and add the
    // slots -1 and 40 by editing the band's and roof's copies.
    uint8_t* mesh = units_[0].data();
    ModelMeshHead h;
    ReadMeshHead(mesh, &h);
    // A group record is 8 bytes with its 16-bit texture slot at offset 2, so this gives the second
    // group slot 0. It has to come before Model(), which reads the edited bytes.
    PutLe16(mesh + h.groupsAt + 8 + 2, 0);
    ModelRecord r = Model();
    GlUint names[MODEL_NAME_CAPACITY];
    // The result counts groups with a name slot, not textures: three groups here share two
    // uploads.
    EXPECT_EQ(ResolveModelTextures(ctx_.get(), &r, names), 3);
    EXPECT_EQ(Count("Upload"), 2); // facade once, band once
    EXPECT_EQ(names[0], names[1]);
    EXPECT_NE(names[2], 0u);
    EXPECT_NE(names[2], names[0]);
    EXPECT_EQ(ctx_->scene.textureCount, 2);
    // 2048 bytes for the 32 x 32 texture at two bytes a pixel and 256 for the 8 x 8 one at four.
    // The roof's own texture is no longer referred to and is not loaded.
    EXPECT_EQ(ctx_->scene.textureBytes, 32u * 32 * 2 + 8 * 8 * 4);
    // The next scene finds them in the cache.
    Calls().clear();
    // Clears the marks by hand, as at the start of a new scene, so that the hit below can be seen
    // to set them again.
    for (auto& e : ctx_->scene.textures)
        e.used = 0;
    ModelRecord again = Model();
    EXPECT_EQ(ResolveModelTextures(ctx_.get(), &again, names), 3);
    EXPECT_EQ(Count("Upload"), 0);
    EXPECT_EQ(ctx_->scene.textures[0].used, 1);
    for (int16_t slot : {int16_t(-1), int16_t(40)}) {
        SCOPED_TRACE(slot);
        // Now the first group's slot is edited. A slot outside the unit's textures gives name 0,
        // and the group is then drawn without a texture.
        PutLe16(mesh + h.groupsAt + 2, uint16_t(slot));
        ModelRecord odd = Model();
        ResolveModelTextures(ctx_.get(), &odd, names);
        EXPECT_EQ(names[0], 0u);
    }
}

TEST_P(Scene, AFullCacheOfUsedTexturesStopsResolving) {
    Scene3DState& s = ctx_->scene;
    // All entries are marked used and have keys the model's textures do not match, so there is
    // neither a hit nor anything to evict. A 4 x 4 texture of format 2 takes 32 bytes, which
    // textureBytes below has to agree with.
    for (int i = 0; i < TEXTURE_CACHE_CAPACITY; ++i)
        s.textures[i] = TextureCacheEntry{1, 2, 4, 4, uint32_t(90000 + i), GlUint(1000 + i)};
    s.textureCount = TEXTURE_CACHE_CAPACITY;
    s.textureBytes = TEXTURE_CACHE_CAPACITY * 32;
    ModelRecord r = Model();
    GlUint names[MODEL_NAME_CAPACITY];
    // Resolving stops at the first texture that finds no place, so no group gets a name and the
    // cache and its byte count stay as they were.
    EXPECT_EQ(ResolveModelTextures(ctx_.get(), &r, names), 0);
    EXPECT_EQ(Count("Delete"), 0);
    EXPECT_EQ(Count("Upload"), 0);
    EXPECT_EQ(s.textureBytes, uint32_t(TEXTURE_CACHE_CAPACITY * 32));
}

TEST_P(Scene, ASmallBudgetEvictsOnlyUnusedTextures) {
    Scene3DState& s = ctx_->scene;
    // Three entries: used, unused, used; the budget is one facade short.
    s.textures[0] = TextureCacheEntry{1, 0, 16, 16, 11, 501};
    s.textures[1] = TextureCacheEntry{0, 1, 32, 32, 12, 502};
    s.textures[2] = TextureCacheEntry{1, 2, 8, 8, 13, 503};
    s.textureCount = 3;
    // Formats 0, 1 and 2 take 3, 4 and 2 bytes a pixel, so the entries hold 768 + 4096 + 128 =
    // 4992 bytes.
    s.textureBytes = 16 * 16 * 3 + 32 * 32 * 4 + 8 * 8 * 2;
    // The 2048 bytes left hold one 32 x 32 texture, but the model needs three, so the unused
    // entry's 4096 bytes have to be freed.
    s.textureBudget = s.textureBytes + 32 * 32 * 2;
    ModelRecord r = Model();
    GlUint names[MODEL_NAME_CAPACITY];
    EXPECT_EQ(ResolveModelTextures(ctx_.get(), &r, names), 3);
    EXPECT_EQ(Count("Delete"), 1);
    EXPECT_EQ(Calls()[std::find_if(Calls().begin(), Calls().end(),
                                   [](const std::string& c) { return c.rfind("Delete", 0) == 0; }) -
                      Calls().begin()],
              "Delete 502");
    // Kept entries first, then the three new ones; the bytes are what the entries hold.
    EXPECT_EQ(s.textures[0].name, 501u);
    // The entry after the evicted one has moved down, so the array has no gaps and keeps its
    // order.
    EXPECT_EQ(s.textures[1].name, 503u);
    // The total is worked out again from the entries, which would show a byte count that missed
    // the eviction or one of the additions.
    uint32_t bytes = 0;
    for (int i = 0; i < s.textureCount; ++i)
        bytes +=
            CachedTextureBytes(s.textures[i].format, s.textures[i].width, s.textures[i].height);
    EXPECT_EQ(s.textureBytes, bytes);
    EXPECT_EQ(s.textureCount, 5);
}

TEST_P(Scene, TranslucentGroupsAreDrawnLastAndShadesBlack) {
    ModelRecord r = Model();
    GlUint names[MODEL_NAME_CAPACITY];
    const int32_t n = ResolveModelTextures(ctx_.get(), &r, names);
    // Drops the binds and uploads made while resolving, so that only the drawing is looked at.
    Calls().clear();
    ASSERT_EQ(DrawModelMesh(ctx_.get(), &r, n, names, 0), 0);
    std::vector<std::string> draws;
    for (const std::string& c : Calls())
        if (c.rfind("Draw", 0) == 0 || c == "BlendFunc" || c.rfind("Bind", 0) == 0)
            draws.push_back(c);
    // Walls (facade), roof (roof texture), then the band with blending.
    ASSERT_EQ(draws.size(), 7u);
    // The seven entries are bind, draw, bind, draw, blend, bind, draw. Blending begins after both
    // opaque groups, so the translucent band mixes with what is already there.
    EXPECT_EQ(draws[0], "Bind " + std::to_string(names[0]));
    EXPECT_EQ(draws[2], "Bind " + std::to_string(names[1]));
    EXPECT_EQ(draws[4], "BlendFunc");
    EXPECT_EQ(draws[5], "Bind " + std::to_string(names[2]));
    Calls().clear();
    // A shade takes no names and ignores the textures: all three groups are drawn in black.
    ASSERT_EQ(DrawModelMesh(ctx_.get(), &r, 0, names, 1), 0);
    EXPECT_EQ(Count("Bind"), 0);
    EXPECT_EQ(Count("Colour 0,0,0"), 3);
    // Names resolved for the first group only: the others untextured in the state's grey.
    Calls().clear();
    // The name count limits which groups may be textured. The groups past it are still drawn, in
    // the colour from SetUp.
    ASSERT_EQ(DrawModelMesh(ctx_.get(), &r, 1, names, 0), 0);
    EXPECT_EQ(Count("Bind"), 1);
    EXPECT_EQ(Count("Colour 32768,32768,32768"), 2);
}

TEST_P(Scene, CodesOfAMissingStateEntryOrModelQuery) {
    const int32_t rect[4] = {0, 0, 100, 100};
    Fixed m[16];
    MatIdentity(m);
    // No map database: the model query fails.
    EXPECT_EQ(Draw3DScene(ctx_.get(), rect, m, m), R3D_MODEL_QUERY);
    // The database is still missing, yet the code changes, so the table is checked before the
    // models are queried.
    ctx_->gl.CullFace = nullptr;
    EXPECT_EQ(Draw3DScene(ctx_.get(), rect, m, m), R3D_EMPTY_ENTRY);
    EXPECT_EQ(Draw3DOverlay(nullptr, nullptr), R3D_MISSING);
    // A context without a 3D model context gives the same code as no context at all.
    NavContext empty{};
    EXPECT_EQ(Draw3DOverlay(&empty, nullptr), R3D_MISSING);
    ModelRecord r = Model();
    ctx_->gl.DrawElements = nullptr;
    EXPECT_EQ(DrawModelMesh(ctx_.get(), &r, 0, nullptr, 0), R3D_EMPTY_ENTRY);
}

// The blend as the compositing documents it, worked here per channel in floats.
uint16_t ModelBlend(uint16_t map, uint16_t px, int alpha) {
    // Widens a channel to eight bits with zero low bits, so full red is 248 and full green 252,
    // not 255.
    auto ch = [](uint16_t p, int i) {
        const int v[3] = {(p >> 11) & 31, (p >> 5) & 63, p & 31};
        return i == 1 ? v[1] * 4 : v[i] * 8;
    };
    // White means that no model covers the pixel, so the map shows through whatever the alpha.
    if (px == 0xFFFF) return map;
    int out[3];
    for (int i = 0; i < 3; ++i) {
        // Alpha is the map's share. The weights add up to 255 but are divided by 256: 248 over 248
        // at alpha 128 gives 247, which reduces from 31 to 30. Alpha 0 copies the pixel and so
        // keeps 31. Black is a shadow, which pulls the map halfway to the shade value 128.
        const double m = ch(map, i);
        if (px == 0)
            out[i] = int(std::floor((m * 127 + 128.0 * 128) / 256));
        else if (alpha == 0)
            out[i] = ch(px, i);
        else
            out[i] = int(std::floor((ch(px, i) * (255.0 - alpha) + m * alpha) / 256));
    }
    return uint16_t((out[0] / 8) << 11 | (out[1] / 4) << 5 | (out[2] / 8));
}

TEST_P(Scene, EveryBlendClassMatchesThePerChannelModel) {
    const uint8_t shade[4] = {128, 128, 128, 128};
    const uint16_t maps[] = {0x0000, 0xFFFF, 0x1234, 0xF800, 0x07E0, 0x001F, 0x8410};
    // White and black have meanings of their own. Their neighbours 0xFFFE and 0x0001 must still
    // blend as ordinary colours.
    const uint16_t pixels[] = {0xFFFF, 0x0000, 0x0001, 0xFFFE, 0x7BEF, 0xA145};
    for (int alpha : {0, 1, 64, 128, 254}) {
        for (uint16_t map : maps) {
            for (uint16_t px : pixels) {
                SCOPED_TRACE(std::to_string(alpha) + " " + std::to_string(map) + " " +
                             std::to_string(px));
                // Both read-back forms: RGB565, and RGBA whose 8-bit channels reduce to it.
                const uint16_t rows565[1] = {px};
                // The low bits are left zero, so white arrives as 248, 252, 248. It has to be
                // recognised after the reduction to 565, not by channels of 255.
                const uint8_t rgba[4] = {uint8_t(((px >> 11) & 31) << 3),
                                         uint8_t(((px >> 5) & 63) << 2), uint8_t((px & 31) << 3),
                                         255};
                for (int form = 0; form < 2; ++form) {
                    // The blend writes over its destination, so each form starts again from the
                    // map pixel.
                    uint16_t dst = map;
                    BlendBlock b{};
                    b.rows = form == 0 ? static_cast<const void*>(rows565) : rgba;
                    b.width = b.height = b.stride = 1;
                    b.destination = &dst;
                    b.destinationStride = 1;
                    // The clip's right and bottom are inclusive: 0 still lets the single pixel
                    // through.
                    b.clip[2] = b.clip[3] = 0;
                    b.layerAlpha = uint8_t(alpha);
                    b.shade = shade;
                    form == 0 ? Composite3DSurface565(&b) : Composite3DSurface(&b);
                    EXPECT_EQ(dst, ModelBlend(map, px, alpha));
                }
            }
        }
    }
}

// Adds a destination surface, a read-back buffer and a request to the scene. The tests change one
// of these and then call Run().
class Composite : public Scene {
public:
    void SetUp() override {
        Scene::SetUp();
        g_ImageWidth = 800;
        // The image starts all white, as if no model had been drawn, and the destination is a grey
        // of 64 in each channel, so any pixel written stands out.
        g_Image.assign(800 * 480, 0xFFFF);
        dst_.assign(800 * 480, 0x4208);
        ctx_->scene.sceneReady = 1;
        ctx_->scene.drawnModelCount = 1;
        buffer_.assign(READ_BACK_BUFFER_BYTES, 0);
        q_.destinationFormat = 2;
        q_.destinationWidth = 800;
        q_.destinationHeight = 480;
        q_.anchorX = 400;
        q_.anchorY = 300;
        // The edges are inclusive: columns 100 to 699 and rows 0 to 419, a block of 600 x 420.
        q_.rect[0] = 100;
        q_.rect[1] = 0;
        q_.rect[2] = 699;
        q_.rect[3] = 419;
        // Taken after assign, which may have moved the storage.
        q_.pixels = dst_.data();
    }
    // The capacity comes from the vector itself, so a test that shrinks the buffer also shrinks
    // what the call is told.
    int32_t Run() { return Composite3DFrame(&nav_, &q_, uint32_t(buffer_.size()), buffer_.data()); }
    std::vector<uint16_t> dst_;
    std::vector<uint8_t> buffer_;
    CompositeRequest q_{};
};

TEST_P(Composite, ChecksAndWhiteOrBlackImages) {
    struct Case {
        const char* what;
        void (*edit)(Composite*);
        int32_t code;
    };
    const Case cases[] = {
        {"not ready", [](Composite* c) { c->ctx_->scene.sceneReady = 0; }, R3D_BAD_VALUE},
        {"no model drawn", [](Composite* c) { c->ctx_->scene.drawnModelCount = 0; }, R3D_OK},
        {"anchor outside", [](Composite* c) { c->q_.anchorX = 99; }, R3D_WRONG_PATH},
        {"wider than the surface", [](Composite* c) { c->q_.destinationWidth = 500; },
         R3D_WRONG_PATH},
        {"buffer too small", [](Composite* c) { c->buffer_.resize(600 * 420 * 2 - 1); },
         R3D_CAPACITY},
        {"no read-back entry", [](Composite* c) { c->ctx_->gl.ReadPixels = nullptr; },
         R3D_EMPTY_ENTRY},
        {"no pixels", [](Composite* c) { c->q_.pixels = nullptr; }, R3D_MISSING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case changes one thing on a fresh fixture. Without this an earlier edit, such as
        // the null read-back entry, would decide the later codes.
        SetUp();
        c.edit(this);
        EXPECT_EQ(Run(), c.code);
        // Neither a refused request nor the one without models may write a single destination
        // pixel.
        EXPECT_TRUE(std::all_of(dst_.begin(), dst_.end(), [](uint16_t p) { return p == 0x4208; }));
    }
    SetUp();
    EXPECT_EQ(Run(), 0);
    EXPECT_TRUE(std::all_of(dst_.begin(), dst_.end(), [](uint16_t p) { return p == 0x4208; }));
    // Black throughout now, so the whole rectangle is shaded. 95 reduces to 11, 23 and 11 in the
    // three channels, and pixels outside the rectangle keep their value.
    std::fill(g_Image.begin(), g_Image.end(), 0);
    EXPECT_EQ(Run(), 0);
    // Grey 64 under the default shade: (64 x 127 + 128 x 128) >> 8 = 95 in each channel.
    const uint16_t grey = ModelBlend(0x4208, 0, 0);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 800; ++x)
            ASSERT_EQ(dst_[size_t(y) * 800 + size_t(x)],
                      x >= 100 && x <= 699 && y <= 419 ? grey : 0x4208)
                << x << "," << y;
}

TEST_P(Composite, TheImagesCentreColumnLandsOnTheAnchor) {
    // A marker column at the image's centre (399) in every row.
    for (int32_t y = 0; y < 480; ++y)
        g_Image[size_t(y) * 800 + 399] = 0x1234;
    // Anchor 400 reads from 399 - 400 + 100 = 99, anchor 100 from 399, which runs past the image's
    // right edge, and anchor 650 would start at -151.
    for (int16_t anchor : {int16_t(100), int16_t(400), int16_t(650)}) {
        SCOPED_TRACE(anchor);
        SetUp();
        for (int32_t y = 0; y < 480; ++y)
            g_Image[size_t(y) * 800 + 399] = 0x1234;
        q_.anchorX = anchor;
        ASSERT_EQ(Run(), 0);
        // Reads start at (799 / 2 - anchor + left), raised to 0.
        const int32_t start = std::max(0, 399 - anchor + 100);
        EXPECT_EQ(Calls().back(), "Read " + std::to_string(start) + ",60 600x420");
        // For anchors 100 and 400 this is the anchor itself. For 650 the start is held at 0, so
        // the centre lands on column 499 instead. Reads start at image row 60 because the 420 rows
        // from the top of the screen are the upper ones of 480.
        const int32_t column = 100 + (399 - start);
        EXPECT_EQ(dst_[size_t(200) * 800 + size_t(column)], 0x1234);
        EXPECT_EQ(std::count(dst_.begin(), dst_.end(), 0x1234), anchor >= 100 + 0 ? 420 : 0);
    }
}

TEST_P(Composite, DirtyRegionsStayInsideTheRectangle) {
    // Mode 2, a region whose width rounds up past the rectangle's right edge.
    std::fill(g_Image.begin(), g_Image.end(), 0x1234);
    ctx_->scene.dirtyRectMode = 2;
    ctx_->scene.drawnModelCount = 1;
    // Regions are in image coordinates with rows counted from the bottom, so a screen row is 479
    // minus the image row: 100 becomes 379 and 199 becomes 280.
    ctx_->scene.dirty[0] = DirtyRect{695, 100, 698, 200};
    q_.anchorX = 399; // the block starts at image column 100: screen and image columns agree
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(Calls().back(), "Read 695,100 4x100");
    // Rows: image rows 100..199 (bottom-up) are screen rows 280..379; columns 695..698.
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 800; ++x)
            ASSERT_EQ(dst_[size_t(y) * 800 + size_t(x)],
                      x >= 695 && x <= 698 && y >= 280 && y <= 379 ? 0x1234 : 0x4208)
                << x << "," << y;
    // Five columns rounded up to 8 from 694: the two past the rectangle are not written.
    SetUp();
    std::fill(g_Image.begin(), g_Image.end(), 0x1234);
    ctx_->scene.dirtyRectMode = 2;
    ctx_->scene.dirty[0] = DirtyRect{694, 100, 699, 200};
    // SetUp has put the anchor back to 400, which would shift the image by one column against the
    // screen.
    q_.anchorX = 399;
    ASSERT_EQ(Run(), 0);
    // The read covers columns 694 to 701, and 700 and 701 lie beyond the rectangle's right edge at
    // 699.
    EXPECT_EQ(Calls().back(), "Read 694,100 8x100");
    // Row 300 is inside the region's screen rows 280 to 379, so the columns alone decide what is
    // written.
    for (int32_t x = 690; x < 710; ++x)
        EXPECT_EQ(dst_[size_t(300) * 800 + size_t(x)], x >= 694 && x <= 699 ? 0x1234 : 0x4208) << x;
}

TEST_P(Composite, ScaleLevelsAndThePointView) {
    // Two per-level values: level 2 changes nothing.
    const uint16_t values[2] = {5, 3};
    g_3DConfigTables.scaleLevelValues = values;
    g_3DConfigHeader.scaleLevelValueCount = 2;
    // Set3DScaleLevel takes no context and finds the scene through this global.
    g_NavContext = &nav_;
    ctx_->scene.maxModelLevel = 6;
    // The valid indices are 0 and 1, so level 2 is accepted with 0 but has no value to apply.
    // Level 1 then takes the second value, 3.
    EXPECT_EQ(Set3DScaleLevel(2), 0);
    EXPECT_EQ(ctx_->scene.maxModelLevel, 6);
    EXPECT_EQ(Set3DScaleLevel(1), 0);
    EXPECT_EQ(ctx_->scene.maxModelLevel, 3);
    const uint16_t bad[1] = {9};
    g_3DConfigTables.scaleLevelValues = bad;
    g_3DConfigHeader.scaleLevelValueCount = 1;
    EXPECT_EQ(Set3DScaleLevel(0), R3D_BAD_VALUE);
    // The table points at arrays local to this test, so it is cleared before they go out of scope.
    g_3DConfigTables = {};
    g_3DConfigHeader = {};
    MainSettings settings{};
    settings.MapViewMode = 2;
    MainSettings* saved = g_MainSettings;
    g_MainSettings = &settings;
    g_Render3DAvailable = 1;
    // The screens on both sides of each limit are tried, so a limit off by one shows up.
    for (int32_t screen : {570, 571, 577, 578}) {
        SetCurrentScreen(screen);
        EXPECT_EQ(Is3DPointViewOn(), screen >= 571 && screen <= 577 ? 1 : 0) << screen;
    }
    // A screen within the range is not enough: the map view mode has to be 2 as well.
    settings.MapViewMode = 1;
    SetCurrentScreen(571);
    EXPECT_EQ(Is3DPointViewOn(), 0);
    g_Render3DAvailable = 0;
    g_MainSettings = saved;
    // nav_ belongs to this fixture and goes with it, so the global must not keep its address.
    g_NavContext = nullptr;
}

// Tests written for Scene are not run again for the derived Composite, so each fixture needs its
// own instantiation to cover both paths.
INSTANTIATE_TEST_SUITE_P(Paths, Scene, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Es2" : "Es1"; });
INSTANTIATE_TEST_SUITE_P(Paths, Composite, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Es2" : "Es1"; });

} // namespace test_map_scene
