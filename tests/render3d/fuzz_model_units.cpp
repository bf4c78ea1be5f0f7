// libFuzzer target of the model units: the input holds a mesh unit, a kind-26 unit and a
// texture unit (parts, tests/fuzz); each is copied into a block of exactly its size, checked
// as LoadModel checks it, and a model that passes is drawn as the scene draws it through a GL
// table whose entries read every byte GL would read (client arrays, indices, texture pixels).
#include "render3d/models/model_draw.h"
#include "render3d/models/model_layer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/render3d/fuzz_card_models.h"
#include "tests/render3d/fuzz_model_gl.h"
#include "tools/modelkit/model_kit.h"

#include <cstring>
#include <memory>

void FuzzWriteSeeds(const std::string& card) {
    // The sample card's own models.
    int32_t n = 0;
    if (!card.empty())
        for (const FuzzCardModel& m : FuzzCardModels(card, "fuzz_model_units"))
            FuzzSeed("card_model" + std::to_string(n++), FuzzJoin({m.mesh, m.extra, m.textures}));
    const std::vector<std::pair<double, double>> l = {{0, 0},   {30, 0},  {30, 10},
                                                      {10, 10}, {10, 25}, {0, 25}};
    for (int32_t kind = 0; kind < 3; ++kind)
        FuzzSeed("landmark" + std::to_string(kind),
                 FuzzJoin({BuildMeshUnit(ExtrudeFootprint(l, 12, kind)), BuildExtraUnit(1),
                           BuildTextureUnit(KitLandmarkTextures(kind))}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<Model3DContext> ctx = FuzzModelContext();
    const std::vector<FuzzPart> parts = FuzzSplit(data, size, 3);
    std::vector<std::unique_ptr<uint8_t[]>> blocks;
    const uint8_t* unit[3] = {};
    uint32_t sizes[3] = {};
    for (size_t i = 0; i < parts.size() && i < 3; ++i) {
        blocks.emplace_back(new uint8_t[parts[i].size]);
        std::memcpy(blocks.back().get(), parts[i].data, parts[i].size);
        unit[i] = blocks.back().get();
        sizes[i] = uint32_t(parts[i].size);
    }
    ModelRecord r{};
    r.textureUnitId = 7;
    if (FillModelRecord(&r, unit[0], sizes[0], unit[1], sizes[1], unit[2], sizes[2])) {
        GlUint names[MODEL_NAME_CAPACITY];
        const int32_t n = ResolveModelTextures(ctx.get(), &r, names);
        DrawModelMesh(ctx.get(), &r, n, names, 0);
        DrawModelMesh(ctx.get(), &r, 0, names, 1);
        SweepTextureCache(ctx.get());
        for (auto& e : ctx->scene.textures)
            e.used = 0;
        SweepTextureCache(ctx.get());
    }
    return 0;
}
