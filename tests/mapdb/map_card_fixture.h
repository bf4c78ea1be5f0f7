// Shared by the map database tests: a card folder written by the card kit, mounted as the
// program folder, and a map instance over it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

#include "core/navcontext.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "mapdb/unit_cache.h"
#include "port/win_file.h"
#include "tests/mapdb/vaduz.h"
#include "tools/mapkit/map_writer.h"

class MapCardTest : public ::testing::Test {
public:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::temp_directory_path() /
               (std::string("navi_map_") + info->test_suite_name() + "_" + info->name() + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        ASSERT_EQ(port::MountCard(dir_.string()), 1);
    }
    void TearDown() override {
        FreeMapDatabase();
        port::UnmountAll();
        std::filesystem::remove_all(dir_);
    }

    // A map instance over the card, not opened yet.
    MapInstance* Start(uint32_t bytes = 4u << 20) {
        FreeMapDatabase(); // a second start ends the first, as the system does, before the reuse
        memory_.assign(bytes + 16, 0);
        std::memset(&nav_, 0, sizeof nav_);
        std::snprintf(nav_.programFolder, sizeof nav_.programFolder, "%s",
                      port::kDefaultProgramFolder);
        nav_.mapInstance = reinterpret_cast<MapInstance*>(
            (reinterpret_cast<uintptr_t>(memory_.data()) + 15) & ~uintptr_t(15));
        nav_.mapInstanceSize = bytes;
        EXPECT_EQ(InitMapDatabase(&nav_), 0);
        return nav_.mapInstance;
    }
    MapInstance* Open(uint32_t bytes = 4u << 20) {
        MapInstance* m = Start(bytes);
        OpenMapInstance(m);
        return m;
    }

    std::string Host(const std::string& name) const { return (dir_ / name).string(); }

    // The unit the kit stores for (cell, kind): what a load must give back byte for byte.
    static Bytes UnitFor(int32_t cell, int32_t kind, uint32_t fill = 64) {
        KitUnitSpec u;
        u.kind = kind;
        u.cell = cell;
        u.records = 2;
        u.extended = kind == 3;
        u.fill = fill;
        u.seed = uint32_t(cell) * 13u + uint32_t(kind);
        return BuildUnit(u);
    }
    // Road cells: kinds 2, 3 and 5 as sub-blocks 0, 1, 2.
    static KitCell RoadCell(int32_t cell, uint32_t fill = 64) {
        return KitCell{cell,
                       {UnitFor(cell, 2, fill), UnitFor(cell, 3, fill), UnitFor(cell, 5, fill)}};
    }

    // The standard card: role 1 with the 16 level-1 cells of Vaduz's level-2 cell (a divided
    // parent), an undivided level-2 cell east of it and one level-3 cell; roles 0, 2, 4 without
    // levels. `edit` may change the layer spec before the files are built.
    void WriteCard(const std::function<void(KitLayerSpec&)>& edit = nullptr,
                   const std::function<void(std::vector<KitMapFile>&)>& editFiles = nullptr,
                   KitMapSpec map = KitMapSpec{}) {
        KitLayerSpec roads;
        roads.role = 1;
        int32_t parent = CellIdAtPoint(2, kVaduzX, kVaduzY);
        for (int32_t i = 0; i < 16; ++i)
            roads.cells.push_back(RoadCell(CellInParentByIndex(FirstChild(parent), 2, i)));
        roads.cells.push_back(RoadCell(UndividedCell()));
        roads.cells.push_back(KitCell{Level3Cell(), {UnitFor(Level3Cell(), 2)}});
        if (edit) edit(roads);
        std::vector<KitMapFile> files;
        for (int32_t role : {0, 2, 4}) {
            KitLayerSpec empty;
            empty.role = uint8_t(role);
            empty.subBlocks = 1;
            files.push_back({role == 0   ? "NAVIBG.PXD"
                             : role == 2 ? "NAVIPOI.PXD"
                                         : "NAVICODE.PXD",
                             role, BuildLayerFile(empty, nullptr)});
        }
        files.insert(files.begin() + 1, {"NAVIROAD.PXD", 1, BuildLayerFile(roads, &layout_)});
        if (editFiles) editFiles(files);
        map.defaultX = kVaduzX;
        map.defaultY = kVaduzY;
        ASSERT_EQ(WriteMapSet(dir_.string(), map, files), 0);
    }

    static int32_t FirstChild(int32_t parent) {
        int32_t x0, y0, x1, y1;
        CellRect(parent, &x0, &y0, &x1, &y1);
        return CellIdAtPoint(1, x0, y0);
    }
    static int32_t VaduzCell() { return CellIdAtPoint(1, kVaduzX, kVaduzY); }
    // The i-th level-1 cell (row by row from the south-west) of Vaduz's level-2 cell.
    static int32_t Child(int32_t i) {
        return CellInParentByIndex(FirstChild(CellIdAtPoint(2, kVaduzX, kVaduzY)), 2, i);
    }
    static int32_t UndividedCell() { return CellIdAtPoint(2, kVaduzX + 450000, kVaduzY); }
    static int32_t Level3Cell() { return CellIdAtPoint(3, kVaduzX, kVaduzY + 1200000); }

    std::filesystem::path dir_;
    std::vector<uint8_t> memory_;
    NavContext nav_{};
    KitLayerLayout layout_;
};
