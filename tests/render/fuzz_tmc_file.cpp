// libFuzzer target of the traffic data file and the traffic link records: the file (first part)
// opened by the overlay as the traffic service opens it, every indexed cell's unit filled
// through the hooks and loaded through the map database, every road group's location entries
// read, and the records (second part) installed and drawn over the kit's map at stage 2 of the
// frames, as route planning's stage hook draws them.
#include "core/navcontext.h"
#include "mapdb/unit_cache.h"
#include "render/overlay/tmc_overlay.h"
#include "render/overlay/tmc_traffic.h"
#include "render/view/map_view.h"
#include "mapdb/map_overlays.h"
#include "port/win_debug.h"
#include "tests/fuzz/fuzz_map.h"
#include "tools/tmckit/traffic_file.h"

#include "mapdb/cell_grid.h"
#include "platform/le_bytes.h"

#include <vector>

namespace {

constexpr const char* kFile = "TMC/KIT/ZONE.DAT";
constexpr const char* kPath = "\\Storage Card\\Navi\\TMC\\KIT\\ZONE.DAT";

KitTrafficShape Stretch(uint32_t code, int32_t x, int32_t y, int32_t n, int8_t detailClass,
                        int16_t group) {
    KitTrafficShape s{code, uint32_t(CellIdAtPoint(1, x, y)), group, detailClass, {}};
    for (int32_t i = 0; i < n; ++i)
        s.points.push_back({x + 300 * i, y - 120 * i});
    return s;
}

FuzzBytes SeedFile(KitTrafficLayout* layout) {
    KitTrafficSpec spec = TrafficSpecOverCell(CellIdAtPoint(3, kFuzzVaduzX, kFuzzVaduzY));
    spec.groups = {{1, 0, 0}, {2, 1, 1}};
    spec.locationCount = 3;
    for (int32_t level = 1; level <= 4; ++level) {
        KitTrafficCell c{uint32_t(CellIdAtPoint(level, kFuzzVaduzX, kFuzzVaduzY)), {}};
        for (uint32_t code = 1; code <= 3; ++code)
            c.shapes.push_back(Stretch(100 + code, kFuzzVaduzX - 500 * int32_t(code),
                                       kFuzzVaduzY + 300 * int32_t(code), 2 + int32_t(code),
                                       int8_t(code), int16_t(code % 2)));
        spec.cells.push_back(c);
    }
    return BuildTrafficFile(spec, layout);
}

FuzzBytes SeedRecords() {
    const uint32_t cell = uint32_t(CellIdAtPoint(1, kFuzzVaduzX - 500, kFuzzVaduzY + 300));
    return BuildTrafficRecords(
        {{101, cell, 10}, {102, cell, 45}, {103, cell, 80}, {101, cell, 60}, {999, cell, 5}});
}

void DrawTrafficAtStage2(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage == 2) TmcDrawTraffic(GetNavContext(), view, surface);
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) {
        FuzzSeed("card_traffic", FuzzJoin({FuzzCardFile(card, "TMC/KIT/LI.DAT"),
                                           FuzzCardFile(card, ".traffic.records")}));
    }
    KitTrafficLayout l{};
    const FuzzBytes file = SeedFile(&l);
    const FuzzBytes records = SeedRecords();
    FuzzSeed("kit_traffic", FuzzJoin({file, records}));
    FuzzBytes inverted = file;
    PutLe32(inverted.data() + 116, GetLe32(file.data() + 108) - 1);
    FuzzSeed("kit_inverted", FuzzJoin({inverted, records}));
    FuzzBytes wild = file;
    PutLe32(wild.data() + l.indexOffset + 4, 0xFFFFFF00); // first point far past the points
    PutLe16(wild.data() + l.shapeOffset + 30, 0x7FFF);    // road group past the table
    PutLe32(wild.data() + l.groupOffset + 4, 0x7FFFFFFF); // location entries past the table
    FuzzSeed("kit_wild_indices", FuzzJoin({wild, records}));
    FuzzSeed("kit_cut",
             FuzzJoin({FuzzBytes(file.begin(), file.begin() + l.shapeOffset + 40), records}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The kit's map never changes here: the database and the view start once, and the units an
    // input loaded are released after it.
    static bool map = false;
    if (!map) {
        FuzzPutKitMap();
        if (!FuzzMapStart()) return 0;
        map = true;
    }
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 2);
    FuzzPutFile(kFile, parts[0].data, parts[0].size);
    NavContext* nav = FuzzNav();
    TmcOverlayInit(nav);
    const TrafficLevelEntry levels[3] = {{59, 10013}, {29, 10012}, {0, 10014}};
    TmcSetLevelTable(nav, 3, levels);
    MapViewSetStageHook(nullptr, DrawTrafficAtStage2);
    if (TmcOpenFile(nav, kPath) == 0) {
        TmcOverlay* o = TmcOverlayOf(nav);
        const int32_t entries = int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_INDEX_COUNT));
        std::vector<uint8_t> unit;
        for (int32_t i = 0; i < entries; ++i) {
            const uint32_t cell = o->index[i].cellId;
            const uint32_t bytes = TrafficUnitSize(nav, cell);
            if (bytes > 0 && bytes < (1u << 22)) {
                unit.assign(bytes, 0);
                uint32_t written = 0;
                TrafficUnitFill(nav, cell, unit.data(), bytes, &written);
            }
            CellUnitView view;
            LoadCellUnit(int32_t(cell), 19, &view);
            ReleaseCellUnit(&view);
        }
        const uint32_t groups = TrafficHeaderWord(o, TRAFFIC_HDR_GROUP_COUNT);
        std::vector<const uint8_t*> list;
        for (uint32_t g = 0; g < groups && g < 64; ++g)
            list.push_back(o->roadGroups + 12 * g);
        std::vector<uint8_t> out(16 * 256);
        if (!list.empty())
            TmcReadLocationEntries(nav, list.data(), int32_t(list.size()), out.data(), 256);
        // The records belong to the service: a copy the overlay may sort.
        std::vector<uint8_t> records;
        if (parts.size() > 1) records.assign(parts[1].data, parts[1].data + parts[1].size);
        TmcSetTrafficRecords(nav, records.empty() ? nullptr : records.data(),
                             int32_t(records.size() / TRAFFIC_RECORD_BYTES));
        // One scale an input (each detail class has its own), chosen by the input's length:
        // the corpus covers them all without drawing every input four times.
        static const int32_t kScales[] = {5000, 20000, 100000, 500000};
        FuzzMapFrames(kFuzzVaduzX, kFuzzVaduzY, kScales[size % std::size(kScales)]);
        TmcSetTrafficRecords(nav, nullptr, 0);
    }
    MapViewSetStageHook(nullptr, nullptr);
    TmcOverlayExit(nav);
    ReleaseUnusedUnits();     // the next input loads its traffic units from its own file
    port::DebugOutputClear(); // kept lines look like a leak to libFuzzer
    return 0;
}
