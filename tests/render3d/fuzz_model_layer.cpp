// libFuzzer target of the 3D model layer end to end: the input holds a control byte, the
// placements of a level-2 cell (a layer-17 unit as it inflates) and a model's mesh, kind-26 and
// texture units as they inflate (parts, tests/fuzz). The harness writes them as the card holds
// them, the placements into the role-9 layer file of a kit map and the units into the NAVI3DML
// table, deflated and scrambled with the card's method (so that the fuzzer reaches the layer and
// the units rather than zlib), then opens the map database over the card as start-up does: the
// model layer opened, the placements found in an area around the cell (FindModelsInArea), each
// found model and the model of the units' own ids loaded through the unit loader (LoadModel,
// ModelUnitLoader), drawn as the scene draws it through a GL table that reads every byte GL
// would, and released; no unit may stay referenced after. Control bits: 1 the texture unit's
// stored size one byte short, 2 the mesh's, 4 no kind-26 unit, 8 a small map pool (the unit
// cache evicts while a model loads), 16 the placements at every level (else levels to 2).
#include "core/navcontext.h"
#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/model_units.h"
#include "mapdb/unit_store.h"
#include "port/win_file.h"
#include "render3d/models/model_draw.h"
#include "render3d/models/model_layer.h"
#include "tests/fuzz/fuzz_support.h"
#include "tests/render3d/fuzz_card_models.h"
#include "tests/render3d/fuzz_model_gl.h"
#include "tools/modelkit/model_kit.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_model_layer {

constexpr int32_t kX = 419475240, kY = 169707600; // Vaduz
constexpr uint32_t kMesh = 101, kExtra = 201, kTextures = 301;
constexpr int32_t kFound = 8;

std::vector<uint8_t> s_Memory;
NavContext s_Nav;

int32_t ModelCell() {
    return CellIdAtPoint(2, kX, kY);
}

std::vector<GeoPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
}

// The card: empty layer files of roles 0, 1, 2 and 4, the placements as role 9's unit of the
// model cell, and the units in the model table. A missing part leaves its file out.
bool WriteCard(const std::vector<FuzzPart>& parts) {
    std::vector<KitMapFile> files;
    for (int32_t role : {0, 1, 2, 4}) {
        KitLayerSpec empty;
        empty.role = uint8_t(role);
        empty.subBlocks = 1;
        empty.deflateLevel = 0;
        files.push_back({role == 0   ? "NAVIBG.PXD"
                         : role == 1 ? "NAVIROAD.PXD"
                         : role == 2 ? "NAVIPOI.PXD"
                                     : "NAVICODE.PXD",
                         role, BuildLayerFile(empty, nullptr)});
    }
    FuzzRemoveFile("NAVI3DPL.PXD");
    if (parts.size() > 1 && parts[1].size > 0) {
        KitLayerSpec spec;
        spec.role = 9;
        spec.subBlocks = 1;
        spec.deflateLevel = 0;
        spec.cells.push_back(
            KitCell{ModelCell(), {Bytes(parts[1].data, parts[1].data + parts[1].size)}});
        files.push_back({"NAVI3DPL.PXD", 9, BuildLayerFile(spec, nullptr)});
    }
    KitMapSpec map;
    map.defaultX = kX;
    map.defaultY = kY;
    if (WriteMapSet(FuzzCard(), map, files) != 0) return false;
    for (const char* ext : {".CDX", ".CDT", ".CDJ"})
        FuzzRemoveFile(std::string("NAVI3DML") + ext);
    const uint8_t control = parts[0].size > 0 ? parts[0].data[0] : 0;
    std::vector<KitModelUnit> units;
    const uint32_t ids[3] = {kMesh, kExtra, kTextures};
    const uint32_t kinds[3] = {MODEL_UNIT_MESH, MODEL_UNIT_EXTRA, MODEL_UNIT_TEXTURES};
    for (size_t k = 0; k < 3; ++k) {
        if (parts.size() <= k + 2 || parts[k + 2].size == 0) continue;
        if (k == 1 && (control & 4) != 0) continue;
        // A stored size that lies: the unit does not inflate to it.
        const bool lies = (k == 0 && (control & 2) != 0) || (k == 2 && (control & 1) != 0);
        units.push_back({ids[k], kinds[k],
                         Bytes(parts[k + 2].data, parts[k + 2].data + parts[k + 2].size),
                         lies ? -1 : 0});
    }
    return units.empty() || WriteModelTable(FuzzCard() + "/NAVI3DML", units, 4);
}

// A found or made model loaded, drawn and released.
void UseModel(Model3DContext* ctx, const ModelPlacement& p) {
    ModelRecord r;
    if (LoadModel(&p, &r) != 0) return;
    GlUint names[MODEL_NAME_CAPACITY];
    const int32_t n = ResolveModelTextures(ctx, &r, names);
    DrawModelMesh(ctx, &r, n, names, 0);
    DrawModelMesh(ctx, &r, 0, names, 1);
    ReleaseModel(&r);
}

} // namespace fuzz_model_layer

using namespace fuzz_model_layer;

namespace {

// A placement of the kit's model at (x, y) with a 40 x 40 unit rectangle.
KitPlacement Placement(int32_t x, int32_t y, int16_t level) {
    return KitPlacement{kMesh, kExtra, kTextures, x, y, level, {x - 20, y - 20, x + 20, y + 20}};
}

// The sample card's own models, their placements moved into the kit's cell with the kit's ids.
void SeedCardModels(const std::string& card) {
    int32_t seeds = 0;
    for (const FuzzCardModel& m : FuzzCardModels(card, "fuzz_model_layer")) {
        const PlacementFields& f = m.placement;
        const Bytes placements = BuildPlacementUnit(
            ModelCell(),
            {KitPlacement{kMesh,
                          kExtra,
                          kTextures,
                          kX,
                          kY,
                          f.level,
                          {kX - (f.rect[2] - f.rect[0]) / 2, kY - (f.rect[3] - f.rect[1]) / 2,
                           kX + (f.rect[2] - f.rect[0]) / 2, kY + (f.rect[3] - f.rect[1]) / 2}}});
        FuzzSeed("card_landmark" + std::to_string(seeds++),
                 FuzzJoin({Bytes{16}, placements, m.mesh, m.extra, m.textures}));
    }
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    const std::vector<std::pair<double, double>> square = {{-10, -6}, {10, -6}, {10, 6}, {-10, 6}};
    const std::vector<std::pair<double, double>> l = {{0, 0},   {30, 0},  {30, 10},
                                                      {10, 10}, {10, 25}, {0, 25}};
    for (int32_t kind = 0; kind < 3; ++kind) {
        const Bytes placements =
            BuildPlacementUnit(ModelCell(), {Placement(kX, kY, 1), Placement(kX + 30, kY, 3),
                                             Placement(kX + 90000, kY + 90000, 1)});
        const Bytes mesh = BuildMeshUnit(ExtrudeFootprint(kind == 1 ? l : square, 15, kind));
        const Bytes extra = BuildExtraUnit(kMesh);
        const Bytes textures = BuildTextureUnit(KitLandmarkTextures(kind));
        for (uint8_t control :
             {uint8_t(16), uint8_t(0), uint8_t(8 | 16), uint8_t(1 | 16), uint8_t(2 | 4 | 16)})
            FuzzSeed("kit_" + std::to_string(kind) + "_" + std::to_string(control),
                     FuzzJoin({Bytes{control}, placements, mesh, extra, textures}));
    }
    if (!card.empty()) SeedCardModels(card);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<Model3DContext> ctx = FuzzModelContext();
    FreeMapDatabase();
    const std::vector<FuzzPart> parts = FuzzSplit(data, size, 5);
    if (!WriteCard(parts)) return 0;
    const uint8_t control = parts[0].size > 0 ? parts[0].data[0] : 0;
    // A pool small enough that the cache evicts while the three units load.
    const uint32_t pool = (control & 8) != 0 ? 96u << 10 : 4u << 20;
    s_Memory.assign(pool + 16, 0);
    std::memset(&s_Nav, 0, sizeof s_Nav);
    std::snprintf(s_Nav.programFolder, sizeof s_Nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    s_Nav.mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(s_Memory.data()) + 15) & ~uintptr_t(15));
    s_Nav.mapInstanceSize = pool;
    g_NavContext = &s_Nav;
    if (InitMapDatabase(&s_Nav) != 0) return 0;
    if (OpenModelLayer(0, 0) == 0) {
        const auto box = Box(kX - 500, kY - 500, kX + 500, kY + 500);
        ModelPlacement found[kFound];
        int32_t count = kFound;
        FindModelsInArea(5, box.data(), (control & 16) != 0 ? -1 : 2, &count, found);
        for (int32_t i = 0; i < count && i < kFound; ++i)
            UseModel(ctx.get(), found[i]);
        ModelPlacement own;
        WritePlacement(PlacementFields{kMesh, kExtra, kTextures, kX, kY, 1, {}}, &own);
        UseModel(ctx.get(), own);
        SweepTextureCache(ctx.get());
        for (auto& e : ctx->scene.textures)
            e.used = 0;
        SweepTextureCache(ctx.get());
        // Every unit the layer took is given back.
        if (CountUnitReferences(GetMapInstance()) != 0) __builtin_trap();
        OpenModelLayer(-1, -1);
    }
    FreeMapDatabase();
    return 0;
}
