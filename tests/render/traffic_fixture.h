// A traffic data file of the card kit on a FrameTest card: cells around Vaduz at levels 1..4
// with stretches of each detail class, written under TMC/ and opened by the overlay.
#pragma once

#include "mapdb/cell_grid.h"
#include "render/overlay/tmc_overlay.h"
#include "tests/render/frame_fixture.h"
#include "tools/tmckit/traffic_file.h"

#include <filesystem>
#include <string>

class TrafficTest : public FrameTest {
public:
    static constexpr const char* kRelative = "TMC/KIT/ZONE.DAT";
    static std::string CardPath(const std::string& relative) {
        std::string p = std::string(port::kDefaultProgramFolder) + "\\" + relative;
        for (char& c : p)
            if (c == '/') c = '\\';
        return p;
    }
    void WriteTraffic(const Bytes& bytes, const std::string& relative = kRelative) {
        std::filesystem::create_directories((dir_ / relative).parent_path());
        ASSERT_EQ(WriteFileBytes((dir_ / relative).string(), bytes), 0);
    }
    int32_t OpenTraffic(const Bytes& bytes) {
        WriteTraffic(bytes);
        return TmcOpenFile(&nav_, CardPath(kRelative).c_str());
    }
    TmcOverlay* Overlay() { return ctx_->trafficOverlay; }

    // A road in every level-1 cell within `radius` of Vaduz: the frame lists only level-1 cells
    // that hold map data.
    void LayRoads(int32_t radius) {
        int32_t w, h;
        CellSizeAtLevel(1, &w, &h);
        for (int32_t y = kVaduzY - radius; y <= kVaduzY + radius + h; y += h)
            for (int32_t x = kVaduzX - radius; x <= kVaduzX + radius + w; x += w) {
                const int32_t cell = CellIdAtPoint(1, x, y);
                if (units_[1].count(cell) != 0) continue;
                int32_t x0, y0, x1, y1;
                CellRect(cell, &x0, &y0, &x1, &y1);
                KitRenderUnit roads;
                roads.unitKind = 2;
                roads.cell = cell;
                KitSubUnit sub{157, 5, 0xFFFF, {}};
                sub.items.push_back(
                    KitRoadItem(&roads, {{x0 + 10, y0 + 10}, {x1 - 10, y0 + 10}}, 0));
                roads.subUnits.push_back(sub);
                AddUnit(1, cell, BuildRenderUnit(roads));
            }
    }

    // A stretch running east from (x, y) over n points 200 units apart.
    static KitTrafficShape Stretch(uint32_t code, int32_t x, int32_t y, int32_t n,
                                   int8_t detailClass = 1, int16_t group = 0) {
        KitTrafficShape s{code, uint32_t(CellIdAtPoint(1, x, y)), group, detailClass, {}};
        for (int32_t i = 0; i < n; ++i)
            s.points.push_back({x + 200 * i, y + 37 * i});
        return s;
    }
    static KitTrafficSpec SmallSpec() {
        KitTrafficSpec spec = TrafficSpecOverCell(CellIdAtPoint(2, kVaduzX, kVaduzY));
        spec.groups = {{2, 0, 0}, {1, 2, 1}};
        spec.locationCount = 3;
        const uint32_t c1 = uint32_t(CellIdAtPoint(1, kVaduzX, kVaduzY));
        spec.cells.push_back({c1,
                              {Stretch(30, kVaduzX, kVaduzY, 3), Stretch(20, kVaduzX, kVaduzY, 4),
                               Stretch(10, kVaduzX + 50, kVaduzY - 400, 2, 1, 1)}});
        spec.cells.push_back(
            {uint32_t(CellIdAtPoint(2, kVaduzX, kVaduzY)), {Stretch(20, kVaduzX, kVaduzY, 2)}});
        return spec;
    }
};
