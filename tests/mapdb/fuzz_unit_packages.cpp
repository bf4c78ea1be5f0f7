// libFuzzer target of the tables that carry cell units: the named update table (unit packages,
// table units and the stored route) and a map-patch table of the kit's map. The first byte of
// the input says which table (bit 1) and whether the parts that follow are the table's two
// files (bit 0 clear) or its rows, written into a table by the card kit (bit 0 set; an update
// row is {cell, part, five words, data}, a patch row {cell, kind, inflated size, stored
// bytes}), so that mutations reach the units inside. The map opens, the update table is named,
// the rows' cells and Vaduz's load in every layer, the stored route loads and the update
// table's records are read by the unit-package readers. With bit 7 of the first byte a row of
// cell 0 (the stored route) gets its header's byte sum made right over the route behind it, so
// that damaged routes reach the route's reader.
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "mapdb/cell_grid.h"
#include "mapdb/map_overlays.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_cache.h"
#include "mapdb/unit_packages.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "tests/fuzz/fuzz_map.h"
#include "tools/mapkit/kit_tables.h"
#include "tools/stylekit/stylekit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace {

const std::string kUpdate = "UPDATE";
const std::string kPatch = "PATCHES/KIT01 SAMPLE_01C";

std::string Virtual(std::string name) {
    std::replace(name.begin(), name.end(), '/', '\\');
    return std::string(port::kDefaultProgramFolder) + "\\" + name;
}

uint32_t Word(const FuzzPart& p, size_t at) {
    return at + 4 <= p.size ? GetLe32(p.data + at) : 0;
}

FuzzBytes Words(std::initializer_list<uint32_t> words, const Bytes& tail) {
    FuzzBytes b;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(w >> (8 * i)));
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

Bytes KitUnit(int32_t cell, int32_t kind) {
    KitUnitSpec u;
    u.kind = kind;
    u.cell = cell;
    u.records = 3;
    u.extended = kind == 3;
    u.fill = 48;
    u.seed = uint32_t(kind);
    return BuildUnit(u);
}

// A stored route of sections with the given link counts behind its checked header.
Bytes StoredRoute(const std::vector<uint32_t>& linksPerSection) {
    Bytes r(36 + 16, 0);
    PutLe32(r.data() + 36, uint32_t(linksPerSection.size()));
    for (size_t s = 0; s < linksPerSection.size(); ++s) {
        Bytes section(STORED_ROUTE_SECTION_BYTES, uint8_t(s));
        PutLe32(section.data() + 64, linksPerSection[s] << 18 | 1u << 16);
        r.insert(r.end(), section.begin(), section.end());
        r.insert(r.end(), size_t(linksPerSection[s]) * STORED_ROUTE_LINK_BYTES, uint8_t(s + 7));
    }
    PutLe32(r.data() + 8, STORED_ROUTE_VERSION);
    PutLe32(r.data() + 16, ByteSum(r.data() + 36, int32_t(r.size() - 36)));
    return r;
}

std::vector<int32_t> s_Cells;

void NoteCell(uint32_t cell) {
    if (cell != 0 && s_Cells.size() < 8 &&
        std::find(s_Cells.begin(), s_Cells.end(), int32_t(cell)) == s_Cells.end())
        s_Cells.push_back(int32_t(cell));
}

void WriteTable(const std::string& name, bool patch, const std::vector<FuzzPart>& rows, bool fix) {
    const std::string path = FuzzCard() + "/" + name;
    if (patch) {
        std::vector<KitPatchRecord> records;
        for (const FuzzPart& r : rows) {
            KitPatchRecord p{int32_t(Word(r, 0)), int32_t(Word(r, 4)), {}, Word(r, 8)};
            if (r.size > 12) p.stored.assign(r.data + 12, r.data + r.size);
            records.push_back(p);
            NoteCell(Word(r, 0));
        }
        WriteKitPatchTable(path, records);
    } else {
        std::vector<KitUnitRow> units;
        for (const FuzzPart& r : rows) {
            KitUnitRow u{Word(r, 0), Word(r, 4), {}, {}};
            for (size_t i = 0; i < 5; ++i)
                u.words[i] = Word(r, 8 + 4 * i);
            if (r.size > 28) u.data.assign(r.data + 28, r.data + r.size);
            if (fix && u.cell == 0 && u.data.size() >= 36)
                PutLe32(u.data.data() + 16,
                        ByteSum(u.data.data() + 36, int32_t(u.data.size() - 36)));
            units.push_back(u);
            NoteCell(u.cell);
        }
        WriteKitUnitTable(path, units);
    }
}

void ReadUpdateRecords() {
    TableHandle* table = nullptr;
    int32_t size = 0;
    if (OpenOrCreateUnitTable(Virtual(kUpdate).c_str(), 0, &table, &size) != 0) return;
    uint8_t info[VERSION_RECORD_BYTES];
    ReadTableInfoRecord(table, 0, info);
    std::vector<uint8_t> buffer(1 << 16);
    for (int32_t cell : s_Cells)
        for (uint32_t kindBits : {0u, 1u, 2u, 4u, 8u, 16u, 3u})
            for (uint32_t part : {0u, 1u, 2u, uint32_t(UNIT_PART_PACKAGE)}) {
                if (PatchHasRecord(table, uint32_t(cell), kindBits, part) <= 0) continue;
                int32_t length = 0;
                if (ReadPatchRecord(uint32_t(cell), kindBits, part, table, buffer.data(),
                                    int32_t(buffer.size()), &length) != 0)
                    continue;
                uint8_t header[36];
                CopyCheckedHeader(0, buffer.data(), length, header);
                CopyCheckedHeader36(buffer.data(), length, header);
                const uint8_t *record, *tail, *points, *text;
                for (int32_t i = 0; i < 4; ++i)
                    GetUnitRecordParts(buffer.data(), uint32_t(length), i, &record, &tail, &points,
                                       &text);
            }
    CloseUnitTable(table);
}

constexpr uint8_t kFix = 0x80;

// The update table's part of a base kind's unit (2, 3, 5 and 7 have one), else 0.
uint32_t UpdatePart(int32_t kind) {
    return kind == 2 ? 1 : kind == 3 ? 2 : kind == 5 ? 3 : kind == 7 ? 5 : 0;
}

// A unit of the sample card: its cell, base kind and bytes as the unit cache gives them.
struct CardUnit {
    int32_t cell, kind;
    Bytes bytes;
};

// The sample card's own units of the cells under Vaduz of the kinds the two tables carry, read
// through the unit cache of a map database started over the card.
std::vector<CardUnit> CardUnits(const std::string& card) {
    std::vector<CardUnit> units;
    if (port::MountCard(card) != 1) return units;
    FuzzMapStart();
    // The layers that load the kinds alone (roads 2 and 3, POIs 6, background 0, names 5).
    constexpr std::pair<int32_t, int32_t> kKinds[] = {{0, 0}, {2, 2}, {3, 4}, {5, 11}, {6, 3}};
    for (int32_t level : {1, 2})
        for (const auto& [kind, layer] : kKinds) {
            CellUnitView view;
            std::memset(&view, 0, sizeof view);
            const int32_t cell = CellIdAtPoint(level, kFuzzVaduzX, kFuzzVaduzY);
            if (LoadCellUnit(cell, layer, &view) == 0 && view.size > 0 && view.cell == cell)
                units.push_back({cell, kind, Bytes(view.data, view.data + view.size)});
            ReleaseCellUnit(&view);
        }
    FuzzMapStop();
    port::MountCard(FuzzCard());
    return units;
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    const int32_t l1 = CellIdAtPoint(1, kFuzzVaduzX, kFuzzVaduzY);
    const int32_t l2 = CellIdAtPoint(2, kFuzzVaduzX, kFuzzVaduzY);
    // The sample card's units as the update table's rows (the kinds it carries: 2, 3 and 5) and
    // as a patch's.
    if (!card.empty()) {
        std::vector<FuzzBytes> update = {
            {1 | kFix}, Words({0, 0, 0, 80, 80, 80, 80}, KitVersionRecord(2, "KIT01 SAMPLE"))};
        std::vector<FuzzBytes> patch = {{3}};
        for (const CardUnit& u : CardUnits(card)) {
            if (const uint32_t part = UpdatePart(u.kind); part != 0)
                update.push_back(Words({uint32_t(u.cell), part, 16, 0, 0, 0, 0}, u.bytes));
            const KitPatchRecord p = KitPatchRecordOf(u.cell, u.kind, u.bytes, u.kind == 3);
            patch.push_back(Words({uint32_t(u.cell), uint32_t(u.kind), p.inflated}, p.stored));
        }
        if (update.size() > 2) FuzzSeed("card_update_rows", FuzzJoin(update));
        if (patch.size() > 1) FuzzSeed("card_patch_rows", FuzzJoin(patch));
    }
    // Update rows: the version record, units, a package and the stored route.
    Bytes package(UNIT_PACKAGE_DIRECTORY_BYTES, 0);
    Bytes unit = KitUnit(l1, 2);
    PutLe32(package.data(), uint32_t(unit.size()));
    PutLe32(package.data() + 16, uint32_t(package.size()));
    PutLe32(package.data() + 32, uint32_t(unit.size()));
    PutLe32(package.data() + 48, uint32_t(l1));
    PutLe32(package.data() + 52, uint32_t(UNIT_PACKAGE_DIRECTORY_BYTES + unit.size()));
    package.insert(package.end(), unit.begin(), unit.end());
    std::vector<FuzzBytes> update = {
        {1 | kFix},
        Words({0, 0, 0, 80, 80, 80, 80}, KitVersionRecord(2, "KIT01 SAMPLE")),
        Words({uint32_t(l1), 1, 16, 0, 0, 0, 0}, KitUnit(l1, 2)),
        Words({uint32_t(l2), 2, 16, 0, 0, 0, 0}, KitUnit(l2, 3)),
        Words({uint32_t(l1), uint32_t(UNIT_PART_PACKAGE), 1, uint32_t(package.size()), 0,
               uint32_t(unit.size()), 0},
              package),
        Words({0, 2, 2, 0, 0, 0, 0}, StoredRoute({2, 0, 3}))};
    FuzzSeed("kit_update_rows", FuzzJoin(update));
    // The stored route's second section damaged: read with its sum made right, and as it came.
    Bytes route = StoredRoute({2, 0, 3});
    std::memset(route.data() + 36 + 16 + STORED_ROUTE_SECTION_BYTES + 2 * STORED_ROUTE_LINK_BYTES,
                0xFF, 72);
    std::vector<FuzzBytes> damaged = update;
    damaged.back() = Words({0, 2, 2, 0, 0, 0, 0}, route);
    FuzzSeed("kit_update_route_damaged", FuzzJoin(damaged));
    damaged[0] = {1};
    FuzzSeed("kit_update_route_sum", FuzzJoin(damaged));
    std::vector<FuzzBytes> patch = {{3}};
    for (int32_t kind : {0, 2, 3, 5, 6}) {
        int32_t cell = kind == 0 || kind == 6 ? l2 : l1;
        KitPatchRecord p = KitPatchRecordOf(cell, kind, KitUnit(cell, kind), kind == 3);
        patch.push_back(Words({uint32_t(cell), uint32_t(kind), p.inflated}, p.stored));
    }
    FuzzSeed("kit_patch_rows", FuzzJoin(patch));
    // The same tables as files.
    for (const auto& [rows, name, patchTable] :
         {std::tuple{update, kUpdate, false}, std::tuple{patch, kPatch, true}}) {
        FuzzBytes joined = FuzzJoin(rows);
        std::vector<FuzzPart> parts = FuzzSplit(joined.data(), joined.size(), 64);
        std::filesystem::create_directories(FuzzCard() + "/PATCHES");
        WriteTable(name, patchTable, std::vector<FuzzPart>(parts.begin() + 1, parts.end()), false);
        FuzzSeed(std::string("kit_") + (patchTable ? "patch" : "update") + "_files",
                 FuzzJoin({{uint8_t(patchTable ? 2 : 0)},
                           FuzzReadFile(FuzzCard() + "/" + name + ".CDX"),
                           FuzzReadFile(FuzzCard() + "/" + name + ".CDT")}));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool map = false;
    if (!map) {
        FuzzPutKitMap();
        WriteStyleFiles(FuzzCard(), SampleStyle());
        map = true;
    }
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 64);
    if (parts[0].size < 1) return 0;
    const bool rows = (parts[0].data[0] & 1) != 0, patch = (parts[0].data[0] & 2) != 0;
    const std::string name = patch ? kPatch : kUpdate;
    std::error_code ignored;
    std::filesystem::remove_all(FuzzCard() + "/PATCHES", ignored);
    std::filesystem::create_directories(FuzzCard() + "/PATCHES");
    for (const std::string& n : {kUpdate}) {
        FuzzRemoveFile(n + ".CDX");
        FuzzRemoveFile(n + ".CDT");
    }
    s_Cells = {CellIdAtPoint(1, kFuzzVaduzX, kFuzzVaduzY),
               CellIdAtPoint(2, kFuzzVaduzX, kFuzzVaduzY)};
    std::vector<FuzzPart> rest(parts.begin() + 1, parts.end());
    if (rows) {
        WriteTable(name, patch, rest, FuzzFixDigests((parts[0].data[0] & kFix) != 0));
    } else {
        if (rest.size() > 0) FuzzPutFile(name + ".CDX", rest[0].data, rest[0].size);
        if (rest.size() > 1) FuzzPutFile(name + ".CDT", rest[1].data, rest[1].size);
    }
    FuzzMapStart();
    if (!patch) OpenNamedUpdateTable(Virtual(kUpdate).c_str());
    for (int32_t cell : s_Cells)
        for (int32_t layer = 0; layer < 24; ++layer) {
            CellUnitView view;
            std::memset(&view, 0, sizeof view);
            LoadCellUnit(cell, layer, &view);
            ReleaseCellUnit(&view);
        }
    RouteSection sections[8] = {};
    RouteLinkRecord links[64] = {};
    PlannedRoute route{};
    route.sectionList.sections = sections;
    route.links = links;
    route.linkCapacity = 64;
    NavContext* nav = FuzzNav();
    nav->route = &route;
    nav->viaPointLimit = 6;
    LoadStoredRoute(nav);
    nav->route = nullptr;
    if (!patch) {
        CloseNamedUpdateTable();
        ReadUpdateRecords();
    }
    FuzzMapStop();
    return 0;
}
