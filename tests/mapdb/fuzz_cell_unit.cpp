// libFuzzer target of the cell units of the background, road, POI and point-object layers:
// each part of the input is one unit ([kind][level][unit bytes]) placed by the card kit in the
// layer file of its kind at the cell of that level under Vaduz; the map database, started once,
// reads the new files as its open reads them, every layer of those cells loads with its records
// walked, the road queries run over the cells' links and nodes, the searches by place read the
// POI layer around and inside the cell, and a frame is drawn (north-up, turned or bird's-eye by
// the input's length).
#include "mapdb/cell_grid.h"
#include "mapdb/geom_int.h"
#include "mapdb/map_instance.h"
#include "mapdb/unit_cache.h"
#include "port/win_file.h"
#include "search/nearby_search.h"
#include "platform/pinyin.h"
#include "search/search_result.h"
#include "tests/fuzz/fuzz_map.h"
#include "tools/stylekit/stylekit.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Unit kinds by layer file role and sub-block, and the layer that loads each kind alone.
struct KindPlace {
    int32_t kind, role, sub, layer;
};
constexpr KindPlace kKinds[] = {{0, 0, 0, 0}, {1, 0, 1, 1},  {2, 1, 0, 2}, {3, 1, 1, 4},
                                {4, 1, 2, 7}, {5, 1, 2, 11}, {6, 2, 0, 3}, {8, 4, 0, 8}};
constexpr const char* kRoleFiles[] = {"NAVIBG.PXD", "NAVIROAD.PXD", "NAVIPOI.PXD", "",
                                      "NAVICODE.PXD"};

int32_t SubBlocks(int32_t role) {
    return role == 1 ? 3 : role == 0 ? 2 : 1;
}

int32_t VaduzCell(int32_t level) {
    return CellIdAtPoint(level, kFuzzVaduzX, kFuzzVaduzY);
}

// The POI layer's records as the nearby and area searches read them: names, letter keys and
// kinds of whatever the unit holds.
void SearchByPlace(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    static SearchResultRecord results[16];
    uint32_t kinds[16];
    const int32_t x = x0 / 2 + x1 / 2, y = y0 / 2 + y1 / 2;
    int32_t n = 16;
    NearbyPoiSearch(x, y, 3000, 0, nullptr, u"店", 2, 1, &n, results);
    n = 16;
    NearbyPoiSearch(x, y, 3000, 0, nullptr, "Z", 1, 0, &n, results);
    n = 16;
    ListPoiKindsAround(x, y, 3000, &n, kinds);
    const GeoPoint ring[] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}};
    n = 16;
    AreaPoiSearch(5, ring, 0, nullptr, nullptr, 0, &n, results);
    n = 16;
    ListPoiKindsInArea(5, ring, &n, kinds);
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    std::vector<KitMapFile> kit = FuzzKitLayerFiles();
    if (!card.empty() && port::MountCard(card) == 1) {
        // The sample card's own units of the cells under Vaduz, as the unit cache gives them.
        FuzzMapStart();
        for (int32_t level : {1, 2, 3}) {
            std::vector<FuzzBytes> parts;
            for (const KindPlace& k : kKinds) {
                CellUnitView view;
                std::memset(&view, 0, sizeof view);
                if (LoadCellUnit(VaduzCell(level), k.layer, &view) == 0 && view.size > 0) {
                    FuzzBytes part{uint8_t(k.kind), uint8_t(CellLevel(view.cell))};
                    part.insert(part.end(), view.data, view.data + view.size);
                    parts.push_back(part);
                    FuzzSeed("card_l" + std::to_string(level) + "_kind" + std::to_string(k.kind),
                             part);
                }
                ReleaseCellUnit(&view);
            }
            if (!parts.empty()) FuzzSeed("card_l" + std::to_string(level), FuzzJoin(parts));
        }
        FuzzMapStop();
    }
    // The kit's render units: pull them back out of its layer files through the same cache.
    port::MountCard(FuzzCard());
    WriteStyleFiles(FuzzCard(), SampleStyle());
    KitMapSpec spec;
    spec.defaultX = kFuzzVaduzX;
    spec.defaultY = kFuzzVaduzY;
    WriteMapSet(FuzzCard(), spec, kit);
    FuzzMapStart();
    std::vector<FuzzBytes> parts;
    for (int32_t level : {1, 2}) {
        for (const KindPlace& k : kKinds) {
            CellUnitView view;
            std::memset(&view, 0, sizeof view);
            if (LoadCellUnit(VaduzCell(level), k.layer, &view) == 0 && view.size > 0 &&
                CellLevel(view.cell) == level) {
                FuzzBytes part{uint8_t(k.kind), uint8_t(level)};
                part.insert(part.end(), view.data, view.data + view.size);
                parts.push_back(part);
            }
            ReleaseCellUnit(&view);
        }
    }
    FuzzMapStop();
    if (!parts.empty()) FuzzSeed("kit_render_units", FuzzJoin(parts));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool styles = false;
    if (!styles) styles = WriteStyleFiles(FuzzCard(), SampleStyle()).empty();
    // (role, cell) -> units by sub-block.
    std::map<std::pair<int32_t, int32_t>, std::vector<Bytes>> cells;
    std::vector<int32_t> touched;
    for (const FuzzPart& part : FuzzSplit(data, size, 12)) {
        if (part.size < 2) continue;
        const KindPlace& k = kKinds[part.data[0] % std::size(kKinds)];
        const int32_t cell = VaduzCell(1 + part.data[1] % 3);
        std::vector<Bytes>& units = cells[{k.role, cell}];
        units.resize(size_t(SubBlocks(k.role)));
        units[size_t(k.sub)].assign(part.data + 2, part.data + part.size);
        if (std::find(touched.begin(), touched.end(), cell) == touched.end())
            touched.push_back(cell);
    }
    // Layer files without a unit of the input are the same every time: built once.
    static std::map<int32_t, Bytes> empty;
    std::vector<KitMapFile> files;
    for (int32_t role : {0, 1, 2, 4}) {
        KitLayerSpec spec;
        spec.role = uint8_t(role);
        spec.subBlocks = SubBlocks(role);
        spec.deflateLevel = 0;
        // Moved, not copied: each role's cells are taken once.
        for (auto& [key, units] : cells)
            if (key.first == role) spec.cells.push_back({key.second, std::move(units)});
        if (spec.cells.empty() && empty.count(role) == 0)
            empty[role] = BuildLayerFile(spec, nullptr);
        files.push_back({kRoleFiles[role], role,
                         spec.cells.empty() ? empty[role] : BuildLayerFile(spec, nullptr)});
    }
    KitMapSpec map;
    map.checkDeflateLevel = 0;
    map.defaultX = kFuzzVaduzX;
    map.defaultY = kFuzzVaduzY;
    WriteMapSet(FuzzCard(), map, files);
    FuzzMapReopen();
    for (int32_t cell : touched) {
        int32_t x0, y0, x1, y1;
        CellRect(cell, &x0, &y0, &x1, &y1);
        // One level of the nearest-link searches and one view mode an input, chosen by its
        // length: the corpus covers them all, each input costs a third.
        static constexpr int32_t kNearLevels[] = {1, 2, 4};
        FuzzCellQueries(cell, kFuzzVaduzX, kFuzzVaduzY, kNearLevels[size / 3 % 3]);
        SearchByPlace(x0, y0, x1, y1);
        FuzzMapFrame(x0 / 2 + x1 / 2, y0 / 2 + y1 / 2, CellLevel(cell) == 1 ? 5000 : 50000,
                     int32_t(size % 3));
    }
    FuzzMapInputDone();
    return 0;
}
