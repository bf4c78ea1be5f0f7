// A kit card with 3D models for the model layer's and the scene's tests: the map database
// fixture's card plus a role-9 layer file of placements and a model table, both written by the
// card kit (tools/modelkit), with a box model whose units tests may damage before writing.
#pragma once

#include "tests/mapdb/map_card_fixture.h"
#include "mapdb/geom_int.h"
#include "mapdb/unit_store.h"
#include "render3d/models/model_layer.h"
#include "tools/modelkit/model_kit.h"

#include <map>

class ModelCardTest : public MapCardTest {
public:
    // The kit's units of model n (mesh 100 + n, kind 26 200 + n, textures 300 + n): a 20 m x
    // 12 m box 15 m high with the landmark textures (ids 1, 2, 3).
    static std::vector<KitModelUnit> ModelUnits(uint32_t n) {
        const std::vector<std::pair<double, double>> square = {
            {-10, -6}, {10, -6}, {10, 6}, {-10, 6}};
        return {{100 + n, 25, BuildMeshUnit(ExtrudeFootprint(square, 15, 2))},
                {200 + n, 26, BuildExtraUnit(100 + n)},
                {300 + n, 27, BuildTextureUnit(KitLandmarkTextures(2))}};
    }
    // A placement of model n at (x, y) with a 40 x 40 unit rectangle.
    static KitPlacement Placement(uint32_t n, int32_t x, int32_t y, int16_t level = 1) {
        return KitPlacement{
            100 + n, 200 + n, 300 + n, x, y, level, {x - 20, y - 20, x + 20, y + 20}};
    }
    static int32_t ModelCell() { return CellIdAtPoint(2, kVaduzX, kVaduzY); }

    // The card: placements by level-2 cell (none: no role-9 file) and the units (none: no
    // model table); independent: the table from the format alone.
    void WriteModelCard(const std::map<int32_t, std::vector<KitPlacement>>& cells,
                        const std::vector<KitModelUnit>& units, bool independent = false) {
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            if (cells.empty()) return;
            KitLayerSpec spec;
            spec.role = 9;
            spec.subBlocks = 1;
            for (const auto& [cell, placements] : cells)
                spec.cells.push_back(KitCell{cell, {BuildPlacementUnit(cell, placements)}});
            files.push_back({"NAVI3DPL.PXD", 9, BuildLayerFile(spec, nullptr)});
        });
        if (!units.empty()) {
            const bool written = independent
                                     ? WriteModelTableIndependent(Host("NAVI3DML"), units, 4)
                                     : WriteModelTable(Host("NAVI3DML"), units, 4);
            ASSERT_TRUE(written);
        }
        ASSERT_EQ(port::MountCard(dir_.string()), 1);
    }
    // The standard model card: models 1..n at Vaduz, 30 units apart eastwards.
    void WriteModels(uint32_t n, bool independent = false) {
        std::vector<KitModelUnit> units;
        std::vector<KitPlacement> placements;
        for (uint32_t i = 1; i <= n; ++i) {
            for (KitModelUnit& u : ModelUnits(i))
                units.push_back(std::move(u));
            placements.push_back(Placement(i, kVaduzX + 30 * int32_t(i), kVaduzY));
        }
        WriteModelCard({{ModelCell(), placements}}, units, independent);
    }
    // Opens the map and the model layer.
    MapInstance* OpenModels(uint32_t bytes = 4u << 20) {
        MapInstance* m = Open(bytes);
        open_ = OpenModelLayer(0, 0);
        return m;
    }
    // The polygon of a rectangle, closed.
    static std::vector<GeoPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
        return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    }

    int32_t open_ = -1;
};
