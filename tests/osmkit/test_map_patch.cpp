// Map patches made by the card kit and read by the map database: road units that differ only
// in their upper-level link numbers are translated once by the fix-up, patch units never, and
// the patched sample card answers as the card compiled from the changed extract.
#include "tests/osmkit/road_network_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/map_overlays.h"
#include "mapdb/road_topology.h"
#include "mapdb/unit_packages.h"
#include "mapdb/unit_store.h"
#include "tools/mapkit/kit_tables.h"
#include "tools/mapkit/patch_builder.h"
#include "tests/osmkit/patched_card.h"
#include "tools/tablekit/kit_table.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <set>

namespace test_map_patch {

namespace fs = std::filesystem;

constexpr uint32_t kFixedBit = 0x10;
constexpr uint32_t kExt = 52;

// Upper-level numbers of every link: level 2 in the topology word and attribute +8, level 4
// in attribute +12.
void NumberLinks(CompiledCell& c, uint32_t (*level2)(uint32_t), uint32_t (*level4)(uint32_t)) {
    uint32_t topo = GetLe32(c.kind3.data() + kExt), links = GetLe16(c.kind3.data() + kExt + 28);
    for (uint32_t i = 1; i <= links; ++i) {
        uint8_t* w = c.kind3.data() + topo + 12 * i;
        PutLe32(w, (GetLe32(w) & 0x1FFFFu) | level2(i) << 17);
    }
    uint32_t attr = GetLe32(c.kind5.data() + kExt), count = GetLe16(c.kind5.data() + kExt + 28);
    for (uint32_t i = 1; i <= count; ++i) {
        PutLe16(c.kind5.data() + attr + 24 * i + 8, uint16_t(level2(i)));
        PutLe16(c.kind5.data() + attr + 24 * i + 12, uint16_t(level4(i)));
    }
}

uint32_t OldLevel2(uint32_t i) {
    return i % 9 + 1;
}
uint32_t NewLevel2(uint32_t i) {
    return 10 - OldLevel2(i); // the upper cells renumbered their links
}
uint32_t Level4(uint32_t i) {
    return i % 4 + 1; // unchanged
}

Bytes Held(const CellUnitView& v, int32_t i) {
    return Bytes(v.unitData[i], v.unitData[i] + v.unitSizes[i]);
}

class MapPatchTest : public RoadNetworkTest {
protected:
    // Writes the compiled roads as a card folder (the mounted card when folder is dir_).
    void WriteRoads(const CompiledRoads& roads, const fs::path& folder) {
        BuildFrom(roads);
        FreeMapDatabase();
        if (folder != dir_) {
            fs::remove_all(folder);
            fs::copy(dir_, folder, fs::copy_options::recursive);
        }
    }
};

TEST_F(MapPatchTest, RenumberedUpperCellsAreTranslatedOncePatchUnitsNever) {
    Build();
    CompiledRoads base = roads_, changed = roads_;
    for (CompiledCell& c : base.cells)
        NumberLinks(c, OldLevel2, Level4);
    for (CompiledCell& c : changed.cells)
        NumberLinks(c, NewLevel2, Level4);
    // One unit changes besides its numbers: it goes into the patch whole.
    CompiledCell& edited = changed.cells.front();
    uint32_t attr = GetLe32(edited.kind5.data() + kExt);
    PutLe16(edited.kind5.data() + attr + 24,
            uint16_t(GetLe16(edited.kind5.data() + attr + 24) + 1));

    fs::path changedCard = dir_.string() + "_changed";
    WriteRoads(changed, changedCard);
    WriteRoads(base, dir_);
    KitCardUnits a, b;
    std::string error;
    ASSERT_TRUE(ReadKitCard(dir_.string(), &a, &error)) << error;
    ASSERT_TRUE(ReadKitCard(changedCard.string(), &b, &error)) << error;
    KitPatchReport report;
    std::vector<KitPatchRecord> records = BuildKitPatch(a, b, &report);
    std::set<int32_t> targets;
    for (const CompiledCell& c : base.cells)
        targets.insert(
            CellIdAtPoint(2, GetLeI32(c.kind3.data() + 4), GetLeI32(c.kind3.data() + 8)));
    EXPECT_EQ(report.changed, 1);
    EXPECT_EQ(report.vanished, 0);
    EXPECT_EQ(report.translations, int32_t(targets.size()));
    EXPECT_EQ(report.translated, int32_t(2 * base.cells.size() - 1));
    ASSERT_TRUE(WriteKitPatchTable(KitPatchPath(dir_.string(), a.edition, 1, 'C'), records));

    MapInstance* m = Open();
    ASSERT_EQ(GetPatchCount(), 1);
    InstallRoadCellHooks(&nav_);
    auto expectChanged = [&](const char* when) {
        for (const CompiledCell& c : changed.cells) {
            CellUnitView v;
            ASSERT_EQ(LoadCellUnit(c.id, 6, &v), 0) << when;
            EXPECT_EQ(Held(v, 0), c.kind3) << when << " cell " << c.id;
            EXPECT_EQ(Held(v, 1), c.kind2) << when << " cell " << c.id;
            EXPECT_EQ(Held(v, 2), c.kind5) << when << " cell " << c.id;
            bool patched = &c == &edited;
            EXPECT_EQ(FindUnitEntry(m, c.id, 3)->UnitFlag & 0x1F, UNIT_FROM_FILE | kFixedBit);
            EXPECT_EQ(FindUnitEntry(m, c.id, 5)->UnitFlag & 0x1F,
                      patched ? UNIT_FROM_PATCH_CD : UNIT_FROM_FILE | kFixedBit);
            ReleaseCellUnit(&v);
        }
    };
    // Layer 4 first translates the topology alone; layer 6 then the attributes, once each.
    for (const CompiledCell& c : changed.cells) {
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(c.id, 4, &v), 0);
        EXPECT_EQ(Bytes(v.data, v.data + v.size), c.kind3);
        ReleaseCellUnit(&v);
    }
    expectChanged("first load");
    expectChanged("cached"); // translating twice would give the old numbers back
    EXPECT_GT(ReleaseUnusedUnits(), 0);
    expectChanged("read again");
    EXPECT_EQ(CountUnitReferences(m), 0u);
    FreeMapDatabase();

    // Without the patch the base card answers as it is stored.
    fs::remove_all(dir_ / "PATCHES");
    Open();
    InstallRoadCellHooks(&nav_);
    for (const CompiledCell& c : base.cells) {
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(c.id, 6, &v), 0);
        EXPECT_EQ(Held(v, 0), c.kind3);
        EXPECT_EQ(Held(v, 2), c.kind5);
        EXPECT_EQ(FindUnitEntry(m, c.id, 3)->UnitFlag & kFixedBit, 0u);
        ReleaseCellUnit(&v);
    }
    fs::remove_all(changedCard);
}

// Units the builder cannot leave to the fix-up go into the patch whole.
TEST_F(MapPatchTest, NumbersTheFixupCannotMakeArePatched) {
    Build();
    CompiledRoads base = roads_, changed = roads_;
    for (CompiledCell& c : base.cells)
        NumberLinks(c, OldLevel2, Level4);
    // A link without an upper number that gains one, and one whose old number now means two
    // different new ones: neither can be translated.
    for (CompiledCell& c : changed.cells)
        NumberLinks(c, OldLevel2, Level4);
    CompiledCell& gains = changed.cells.front();
    uint32_t topo = GetLe32(gains.kind3.data() + kExt);
    PutLe32(base.cells.front().kind3.data() + topo + 12,
            GetLe32(base.cells.front().kind3.data() + topo + 12) & 0x1FFFFu);
    ASSERT_GT(changed.cells.size(), 1u);
    CompiledCell& split = changed.cells[1];
    uint32_t topo1 = GetLe32(split.kind3.data() + kExt);
    uint8_t* w = split.kind3.data() + topo1 + 12;
    PutLe32(w, (GetLe32(w) & 0x1FFFFu) | 7u << 17); // old 2 -> 7 here, 2 -> 2 elsewhere

    fs::path changedCard = dir_.string() + "_changed";
    WriteRoads(changed, changedCard);
    WriteRoads(base, dir_);
    KitCardUnits a, b;
    std::string error;
    ASSERT_TRUE(ReadKitCard(dir_.string(), &a, &error)) << error;
    ASSERT_TRUE(ReadKitCard(changedCard.string(), &b, &error)) << error;
    KitPatchReport report;
    std::vector<KitPatchRecord> records = BuildKitPatch(a, b, &report);
    std::set<std::pair<int32_t, int32_t>> keys;
    for (const KitPatchRecord& r : records)
        keys.insert({r.cell, r.kind});
    EXPECT_TRUE(keys.count({gains.id, 3}));
    EXPECT_TRUE(keys.count({split.id, 3}));
    EXPECT_EQ(report.changed, 2);
    EXPECT_EQ(report.translations, 0);
    ASSERT_TRUE(WriteKitPatchTable(KitPatchPath(dir_.string(), a.edition, 1, 'C'), records));
    Open();
    InstallRoadCellHooks(&nav_);
    for (const CompiledCell& c : changed.cells) {
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(c.id, 6, &v), 0);
        EXPECT_EQ(Held(v, 0), c.kind3) << c.id;
        ReleaseCellUnit(&v);
    }
    fs::remove_all(changedCard);
}

// What the road queries answer, one line each, for seeded points, nodes and links.
std::vector<std::string> AnswerQueries(const std::vector<int32_t>& cells,
                                       const std::vector<int32_t>& upperCells) {
    std::vector<std::string> out;
    std::mt19937 rng(20091001);
    int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = INT32_MIN, y1 = INT32_MIN;
    for (int32_t c : cells) {
        int32_t a, b, cx, d;
        CellRect(c, &a, &b, &cx, &d);
        x0 = std::min(x0, a), y0 = std::min(y0, b), x1 = std::max(x1, cx), y1 = std::max(y1, d);
    }
    auto refs = [](const LinkRef* r, int32_t n) {
        std::string s;
        for (int32_t i = 0; i < n; ++i)
            s += " " + std::to_string(r[i].cell) + ":" + std::to_string(r[i].link) + "/" +
                 std::to_string(r[i].direction) + std::to_string(r[i].code);
        return s;
    };
    for (int32_t q = 0; q < 1000; ++q) {
        std::string line = std::to_string(q);
        LinkRef found[128] = {};
        int32_t n = 0;
        int32_t kind = q % 4;
        int32_t cell = cells[rng() % cells.size()];
        if (kind == 0) {
            int32_t x = x0 + int32_t(rng() % uint32_t(x1 - x0)),
                    y = y0 + int32_t(rng() % uint32_t(y1 - y0));
            int32_t rc = FindLinksNearPoint(x, y, 4000, 128, &n, found);
            line += " near " + std::to_string(rc) + refs(found, n);
        } else if (kind == 1) {
            int32_t node = 1 + int32_t(rng() % 80);
            int32_t rc = GetLinksAtNode(cell, node, 128, &n, found);
            line += " node " + std::to_string(rc) + refs(found, n);
        } else if (kind == 2) {
            int32_t link = 1 + int32_t(rng() % 160);
            char16_t name[64] = {};
            int32_t rc = GetLinkName(cell, link, name, sizeof name);
            line += " name " + std::to_string(rc) + " ";
            for (char16_t ch : std::u16string(name))
                line += std::to_string(int(ch)) + ",";
        } else {
            int32_t upper = upperCells[rng() % upperCells.size()];
            int32_t a, b, c2, d;
            CellRect(upper, &a, &b, &c2, &d);
            int32_t baseCell = 0;
            uint16_t baseNode = 0;
            int32_t rc = MapUpperLinkToBase(upper, 1 + int32_t(rng() % 60), a + (c2 - a) / 2,
                                            b + (d - b) / 2, &baseCell, &baseNode);
            line += " upper " + std::to_string(rc) + " " + std::to_string(baseCell) + ":" +
                    std::to_string(baseNode);
        }
        out.push_back(line);
    }
    return out;
}

TEST_F(MapPatchTest, PatchedSampleCardAnswersAsTheChangedExtract) {
    if (CachedSampleExtract().empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    std::string work = dir_.string() + "_work";
    std::string error;
    ASSERT_TRUE(BuildPatchedSampleCard(dir_.string(), work, &error)) << error;
    ASSERT_TRUE(fs::exists(dir_ / "PATCHES" / "SML3_01C.CDX"));

    KitCardUnits a, b;
    ASSERT_TRUE(ReadKitCard(dir_.string(), &a, &error)) << error;
    ASSERT_TRUE(ReadKitCard(work + "/changed", &b, &error)) << error;
    std::set<int32_t> cellSet, upperSet;
    for (const auto* card : {&a, &b})
        for (const auto& [key, unit] : card->units)
            (CellLevel(key.first) == 1 ? cellSet : upperSet).insert(key.first);
    std::vector<int32_t> cells(cellSet.begin(), cellSet.end());
    std::vector<int32_t> upper(upperSet.begin(), upperSet.end());
    if (upper.empty()) upper = {CellIdAtPoint(2, kVaduzX, kVaduzY)};
    ASSERT_GT(cells.size(), 30u);

    // The table's records, read by the kit's own reader; units that differ and are not in
    // it are the ones the fix-up must translate.
    KitTableContents table;
    ASSERT_TRUE(ReadKitTableShape((dir_ / "PATCHES" / "SML3_01C").string(), &table));
    std::set<KitUnitKey> inPatch, translated;
    for (const KitRow& r : table.rows)
        inPatch.insert({GetLeI32(r.record.data()), GetLeI32(r.record.data() + 4)});
    bool upperLevels = false;
    for (const auto& [key, unit] : a.units) {
        upperLevels = upperLevels || (key.second == 3 && CellLevel(key.first) >= 2);
        auto other = b.units.find(key);
        if (other != b.units.end() && other->second != unit && !inPatch.count(key))
            translated.insert(key);
    }
    for (const KitUnitKey& key : translated)
        EXPECT_TRUE(key.second == 3 || key.second == 5) << key.first << "/" << key.second;
    if (upperLevels) {
        // The change renumbers upper links: translation units, and base units left to them.
        EXPECT_FALSE(translated.empty());
        bool translation = false;
        for (const KitUnitKey& key : inPatch)
            translation = translation || key.second == 18;
        EXPECT_TRUE(translation);
    }

    // Every unit of the changed card as the patched card gives it, and the queries.
    std::map<KitUnitKey, uint32_t> flags;
    auto unitsAndAnswers = [&](std::map<KitUnitKey, std::string>* units) {
        MapInstance* m = Open(16u << 20);
        EXPECT_EQ(m->openResult, 0u);
        InstallRoadCellHooks(&nav_);
        std::set<KitUnitKey> keys;
        for (const auto* card : {&a, &b})
            for (const auto& [key, unit] : card->units)
                keys.insert(key);
        for (const KitUnitKey& key : keys) {
            static const std::map<int32_t, std::pair<int32_t, int32_t>> kLayer = {
                {2, {6, 1}}, {3, {6, 0}}, {5, {6, 2}}, {4, {7, 0}}, {8, {8, 0}}};
            auto it = kLayer.find(key.second);
            if (it == kLayer.end()) continue;
            auto [layer, slot] = it->second;
            if (key.second == 3 && CellLevel(key.first) > 2) layer = 4, slot = 0;
            CellUnitView v;
            int32_t rc = LoadCellUnit(key.first, layer, &v);
            (*units)[key] = std::to_string(rc);
            if (rc == 0) {
                flags[key] = v.units[slot]->UnitFlag & 0x1F;
                (*units)[key] +=
                    " " + std::string(v.unitData[slot], v.unitData[slot] + v.unitSizes[slot]);
                ReleaseCellUnit(&v);
            }
        }
        std::vector<std::string> answers = AnswerQueries(cells, upper);
        char text[48] = {};
        GetMapVersionText(text, sizeof text);
        answers.push_back(text);
        EXPECT_EQ(CountUnitReferences(m), 0u);
        FreeMapDatabase();
        return answers;
    };
    std::map<KitUnitKey, std::string> patchedUnits, directUnits;
    std::vector<std::string> patched = unitsAndAnswers(&patchedUnits);
    // Base units translated once, patch units never.
    for (const KitUnitKey& key : translated)
        EXPECT_EQ(flags[key], UNIT_FROM_FILE | kFixedBit) << key.first << "/" << key.second;
    for (const KitUnitKey& key : inPatch)
        if (flags.count(key)) {
            EXPECT_EQ(flags[key], UNIT_FROM_PATCH_CD) << key.first;
        }
    flags.clear();
    port::UnmountAll();
    ASSERT_EQ(port::MountCard(work + "/changed"), 1);
    std::vector<std::string> direct = unitsAndAnswers(&directUnits);
    port::UnmountAll();
    ASSERT_EQ(port::MountCard(dir_.string()), 1);
    // Without PATCHES the base card answers as it is stored, untranslated.
    fs::rename(dir_ / "PATCHES", work + "/PATCHES");
    std::map<KitUnitKey, std::string> baseUnits;
    flags.clear();
    EXPECT_EQ(unitsAndAnswers(&baseUnits).back(), "OSMLI2013080301K");
    // Level-1 road units (layer 6 serves levels 1 and 2 only).
    for (const auto& [key, unit] : a.units)
        if (CellLevel(key.first) == 1 && baseUnits.count(key)) {
            EXPECT_TRUE(baseUnits[key] == "0 " + std::string(unit.begin(), unit.end()))
                << "cell " << key.first << " kind " << key.second;
        }
    for (const auto& [key, flag] : flags)
        EXPECT_EQ(flag, UNIT_FROM_FILE) << "cell " << key.first << " kind " << key.second;

    EXPECT_EQ(patched.back(), "OSMLI2013080301K.1");
    EXPECT_EQ(direct.back(), "OSMLI2013080301K");
    patched.pop_back();
    direct.pop_back();
    int32_t differing = 0;
    for (size_t i = 0; i < patched.size(); ++i)
        if (patched[i] != direct[i] && ++differing < 5)
            ADD_FAILURE() << "patched: " << patched[i] << "\ndirect:  " << direct[i];
    EXPECT_EQ(differing, 0);
    ASSERT_EQ(patchedUnits.size(), directUnits.size());
    for (const auto& [key, text] : directUnits)
        EXPECT_TRUE(patchedUnits[key] == text) << "cell " << key.first << " kind " << key.second;
    // The change is in the table: the new street's cell and the renamed street's names.
    EXPECT_NE(a.units, b.units);
    RemovePatchedSampleCardSides(dir_.string(), work);
}

// The single-point listing of a level-1 cell for the road passes: the one id they load for it.
int32_t RoadListing(int32_t cell) {
    int32_t x0, y0, x1, y1, list[4] = {}, count = 4;
    CellRect(cell, &x0, &y0, &x1, &y1);
    EXPECT_EQ(ListCellsInRect(1, 1, x0 + 9, y0 + 9, x0 + 9, y0 + 9, &count, list), 1);
    return list[0];
}

// The cell a load of (cell, layer) is served under, or 0 when it fails.
int32_t ServedBy(int32_t cell, int32_t layer) {
    CellUnitView v;
    if (LoadCellUnit(cell, layer, &v) != 0) return 0;
    int32_t served = v.cell;
    ReleaseCellUnit(&v);
    return served;
}

// With the update table and NaviDBuf open beside the patch, a level-1 cell is listed as the
// cell its units are loaded under: the update table's parent marker and NaviDBuf's sub-cell
// records divide or join a parent for the listings and the base-data test as for the loads.
TEST_F(MapPatchTest, ListingsAndLoadsAgreeWithTheUpdateTableAndNaviDBuf) {
    if (CachedSampleExtract().empty())
        GTEST_SKIP() << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
    const std::string work = dir_.string() + "_work";
    std::string error;
    ASSERT_TRUE(BuildPatchedSampleCard(dir_.string(), work, &error)) << error;
    KitCardUnits card;
    ASSERT_TRUE(ReadKitCard(dir_.string(), &card, &error)) << error;
    std::set<int32_t> withData; // level-1 road cells and their parents
    for (const auto& [key, unit] : card.units)
        if (CellLevel(key.first) == 1) withData.insert({key.first, ParentCellOf(key.first)});
    // Q divides on the card; P and R, in the same index page east of the data, hold nothing.
    const int32_t q = ParentCellOf(CellIdAtPoint(1, kVaduzX, kVaduzY));
    const int32_t p = CellIdAtPoint(2, kVaduzX + 5 * 450000, kVaduzY);
    const int32_t r = CellIdAtPoint(2, kVaduzX + 6 * 450000, kVaduzY);
    ASSERT_TRUE(withData.count(q));
    auto children = [](int32_t parent) {
        int32_t x0, y0, x1, y1;
        CellRect(parent, &x0, &y0, &x1, &y1);
        std::vector<int32_t> c;
        for (int32_t i = 0; i < 16; ++i)
            c.push_back(CellInParentByIndex(CellIdAtPoint(1, x0, y0), 2, i));
        return c;
    };
    auto pageOf = [](int32_t cell) {
        int32_t x0, y0, x1, y1;
        CellRect(cell, &x0, &y0, &x1, &y1);
        return PageKey(2, x0, y0);
    };
    for (int32_t empty : {p, r}) {
        ASSERT_EQ(pageOf(empty), pageOf(q));
        for (int32_t c : children(empty))
            ASSERT_FALSE(withData.count(c));
        ASSERT_FALSE(card.units.count({empty, 2}));
    }

    // The update table carries every road unit of P's level-1 cells and marks P; NaviDBuf joins
    // Q (empty sub-cell records, Q's own units) and divides R (its cells' units).
    std::vector<KitUnitRow> rows = {{uint32_t(p), UNIT_PART_PARENT_MARKER, {16, 0, 0, 0, 0}, {1}}};
    const std::pair<int32_t, uint32_t> parts[] = {{2, 1}, {3, 2}, {5, 3}};
    for (int32_t c : children(p))
        for (const auto& [kind, part] : parts)
            rows.push_back({uint32_t(c), part, {16, 0, 0, 0, 0}, UnitFor(c, kind)});
    ASSERT_TRUE(WriteKitUnitTable(Host("UPDATE"), rows));
    std::vector<KitPatchRecord> dbuf = {
        {q, 13, {}, 0}, {q, 16, {}, 0}, {r, 13, {1}, 1}, {r, 16, {1}, 1}};
    for (int32_t kind : {2, 3, 5}) {
        dbuf.push_back(KitPatchRecordOf(q, kind, UnitFor(q, kind)));
        for (int32_t c : children(r))
            dbuf.push_back(KitPatchRecordOf(c, kind, UnitFor(c, kind)));
    }
    ASSERT_TRUE(WriteKitPatchTable(Host("NaviDBuf"), dbuf));

    MapInstance* m = Open(48u << 20);
    ASSERT_EQ(GetPatchCount(), 1);
    const std::string folder = std::string(port::kDefaultProgramFolder) + "\\";
    ASSERT_EQ(OpenNamedUpdateTable((folder + "UPDATE.CDX").c_str()), 0);
    ASSERT_EQ(m->updateTableValid, 1);
    ASSERT_EQ(OpenNaviDBuf(), 0);

    struct Case {
        const char* what;
        int32_t parent;
        bool cellsListed; // else the parent stands for its cells
    } cases[] = {{"update table marks P", p, true},
                 {"NaviDBuf joins Q", q, false},
                 {"NaviDBuf divides R", r, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int32_t flag = -1;
        ASSERT_EQ(CellHasBaseData(c.parent, &flag), 0);
        EXPECT_EQ(flag, c.cellsListed ? 0 : 1);
        EXPECT_EQ(ServedBy(c.parent, 6) != 0, flag == 1);
        if (!c.cellsListed) {
            EXPECT_EQ(ServedBy(c.parent, 2), c.parent);
        }
        for (int32_t cell : children(c.parent)) {
            EXPECT_EQ(RoadListing(cell), c.cellsListed ? cell : c.parent) << cell;
            EXPECT_EQ(ServedBy(cell, 2), c.cellsListed ? cell : 0) << cell;
            ASSERT_EQ(CellHasBaseData(cell, &flag), 0);
            EXPECT_EQ(flag, c.cellsListed ? 1 : 0) << cell;
            EXPECT_EQ(ServedBy(cell, 6), c.cellsListed ? cell : 0) << cell;
        }
    }
    // Every other road cell of the patched card: a cell loaded under its own id is listed so.
    for (int32_t cell : withData) {
        if (CellLevel(cell) != 1 || ParentCellOf(cell) == q) continue;
        const int32_t served = ServedBy(cell, 2);
        if (served != 0) {
            EXPECT_EQ(RoadListing(cell), served) << cell;
        }
    }
    ASSERT_EQ(CloseNaviDBuf(), 0);
    ASSERT_EQ(CloseNamedUpdateTable(), 0);
    EXPECT_EQ(CountUnitReferences(m), 0u);
    FreeMapDatabase();
    RemovePatchedSampleCardSides(dir_.string(), work);
}

} // namespace test_map_patch
