// A map card of the kit's renderer units around Vaduz, mounted as the program folder, with the
// sample styles, an open map instance, an initialised map view and graphics surfaces as the
// start-up lays them out (map surface 1 twice the screen, display 2, anchor 3). Tests add
// units per layer file role before Open().
#pragma once

#include "core/navcontext.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/map_pool.h"
#include "port/win_file.h"
#include "render/frame/map_frame.h"
#include "render/view/draw_request.h"
#include "render/view/map_view.h"
#include "tests/mapdb/vaduz.h"
#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/render_units.h"
#include "tools/stylekit/stylekit.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

// Live blocks of the engine's own allocations (MapAlloc) in the map pool.
inline int32_t EngineBlocksInPool(const MapInstance* m) {
    const MemPool* pool = m->pool;
    const auto* blocks =
        reinterpret_cast<const PoolBlock*>(reinterpret_cast<const uint8_t*>(pool) + pool->blocks);
    int32_t n = 0;
    for (uint32_t i = 0; i < pool->blockCount; ++i)
        if (blocks[i].state == PTR_USED && blocks[i].funcId == FUNC_ENGINE) ++n;
    return n;
}

class FrameTest : public ::testing::Test {
public:
    static constexpr int32_t W = 160, H = 96; // screen; the map surface is twice as large

    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("navi_frame_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_EQ(port::MountCard(dir_.string()), 1);
        ASSERT_EQ(WriteStyleFiles(dir_.string(), SampleStyle()), "");
    }
    void TearDown() override {
        FreeMapDatabase();
        if (g_GfxContext != nullptr) GfxDestroyContext();
        g_NavContext = savedNav_;
        port::UnmountAll();
        std::filesystem::remove_all(dir_);
    }

    // Cells: a level-2 cell holds level-1 areas and named points.
    static int32_t Level1Cell() { return CellIdAtPoint(1, kVaduzX, kVaduzY); }
    static int32_t Level2Cell() { return CellIdAtPoint(2, kVaduzX, kVaduzY); }

    // Units by layer file role and sub-block: role 0 areas and lines (0) and named points (1),
    // role 1 roads (0 of three), role 2 POIs, role 4 point objects. Level-1 cells of areas,
    // names and POIs are served by their level-2 parent's units.
    static int32_t SubBlocks(int32_t role) { return role == 1 ? 3 : role == 0 ? 2 : 1; }
    void AddUnit(int32_t role, int32_t cell, const Bytes& unit, int32_t subBlock = 0) {
        std::vector<Bytes>& cellUnits = units_[role][cell];
        cellUnits.resize(size_t(SubBlocks(role)));
        cellUnits[size_t(subBlock)] = unit;
    }

    // Writes the card and starts the map database, the map view and the surfaces.
    void Open(uint32_t poolBytes = 4u << 20) {
        std::vector<KitMapFile> files;
        for (int32_t role : {0, 1, 2, 4}) {
            KitLayerSpec spec;
            spec.role = uint8_t(role);
            spec.subBlocks = SubBlocks(role);
            for (const auto& [cell, cellUnits] : units_[role])
                spec.cells.push_back(KitCell{cell, cellUnits});
            files.push_back({role == 0   ? "NAVIBG.PXD"
                             : role == 1 ? "NAVIROAD.PXD"
                             : role == 2 ? "NAVIPOI.PXD"
                                         : "NAVICODE.PXD",
                             role, BuildLayerFile(spec, nullptr)});
        }
        KitMapSpec map;
        map.defaultX = kVaduzX;
        map.defaultY = kVaduzY;
        ASSERT_EQ(WriteMapSet(dir_.string(), map, files), 0);

        memory_.assign(poolBytes + 16, 0);
        block_.assign(MapViewMemorySize(), 0);
        std::memset(&nav_, 0, sizeof nav_);
        std::snprintf(nav_.programFolder, sizeof nav_.programFolder, "%s",
                      port::kDefaultProgramFolder);
        nav_.mapInstance = reinterpret_cast<MapInstance*>(
            (reinterpret_cast<uintptr_t>(memory_.data()) + 15) & ~uintptr_t(15));
        nav_.mapInstanceSize = poolBytes;
        nav_.mapDraw = reinterpret_cast<MapDrawContext*>(block_.data());
        savedNav_ = g_NavContext;
        g_NavContext = &nav_;
        ASSERT_EQ(InitMapDatabase(&nav_), 0);
        ctx_ = nav_.mapDraw;
        MapDrawParams& p = ctx_->drawParams;
        p.screenWidth = W;
        p.screenHeight = H;
        p.dpiX = p.dpiY = 96;
        p.mapSurface = 1;
        p.displaySurface = 2;
        p.anchorSurface = 3;
        ASSERT_EQ(MapViewInit(&nav_), 0);
        GfxSetScreenSize(W, H, nullptr);
        ASSERT_EQ(GfxCreateContext(), 0);
    }

    // Draws a full frame on the map surface at the card's centre.
    int32_t Frame(int32_t scale, int16_t angle = 0, int32_t x = kVaduzX, int32_t y = kVaduzY) {
        ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(H)};
        return DrawMapView(x, y, &r, scale, angle, 0, 1, 1);
    }
    uint16_t Pixel(int16_t surface, int32_t x, int32_t y) {
        int16_t r[4];
        GfxGetSurfaceRect(r, surface);
        return GfxSurfaceBits(surface)[y * (r[2] + 1) + x];
    }
    int32_t EngineBlocks() { return EngineBlocksInPool(nav_.mapInstance); }

    std::filesystem::path dir_;
    std::map<int32_t, std::map<int32_t, std::vector<Bytes>>> units_;
    std::vector<uint8_t> memory_;
    std::vector<uint8_t> block_;
    NavContext nav_{};
    NavContext* savedNav_ = nullptr;
    MapDrawContext* ctx_ = nullptr;
};
