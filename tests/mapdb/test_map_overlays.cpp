// Units from keyed tables beside the layer files: map patches (which table wins, letters
// switched off, packed and plain records, damaged records), NaviDBuf, the version text, the
// cache dump and the evictions. Tables are written by the kit's own table writer.
#include "tests/mapdb/map_card_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/map_overlays.h"
#include "mapdb/table_store.h"
#include "mapdb/unit_store.h"
#include "tools/mapkit/kit_tables.h"

#include <fstream>
#include <sstream>

namespace test_map_overlays {

namespace fs = std::filesystem;

// Adds to the card fixture what the overlay tests share: a writer for patch tables, a path helper
// and a load-and-compare step. The tests build the card and its tables on disk first, then open
// the database, load units through the public calls and check both the bytes and the recorded
// source. Units taken by a test are released again, and many tests end by checking that the
// reference count is back at 0.
class OverlayTest : public MapCardTest {
protected:
    // A patch table of the standard card (edition "KIT01 SAMPLE").
    void WritePatch(const std::string& name, const std::vector<KitPatchRecord>& records,
                    const std::string& edition = "KIT01 SAMPLE") {
        std::filesystem::create_directories(dir_ / "PATCHES");
        // The assertion leaves only this helper, so a failed write is reported but the calling
        // test still runs on.
        ASSERT_TRUE(
            WriteKitPatchTable((dir_ / "PATCHES" / (edition + "_" + name)).string(), records));
    }
    // Gives the backslash path under the program folder that the database calls take; Host() gives
    // the path on disk of the same file, as with dump.txt, which is dumped through one and read
    // through the other.
    static std::string Virtual(const std::string& name) {
        return std::string(port::kDefaultProgramFolder) + "\\" + name;
    }
    // Loads (cell, layer) and compares the unit with want; also gives the entry's source.
    static void ExpectUnit(MapInstance* m, int32_t cell, int32_t layer, int32_t kind,
                           const Bytes& want, uint32_t source) {
        // Loads go by layer but the cache is keyed by kind, and the two numbers can differ: layer
        // 4 is cached as kind 3 and layer 14 as kind 6. That is why callers pass both.
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(cell, layer, &v), 0) << cell << " layer " << layer;
        EXPECT_EQ(Bytes(v.data, v.data + v.size), want) << cell << " layer " << layer;
        CellUnitEntry* e = FindUnitEntry(m, cell, kind);
        ASSERT_NE(e, nullptr);
        // The source sits in the low four bits of UnitFlag, so the rest is masked off before
        // comparing.
        EXPECT_EQ(e->UnitFlag & 0xF, source) << cell << " layer " << layer;
        // Released last, because a held unit cannot be evicted while its entry is being read.
        ReleaseCellUnit(&v);
    }
};

TEST_F(OverlayTest, TheNewestEnabledPatchTableGivesTheUnit) {
    WriteCard();
    int32_t cell = VaduzCell();
    // Both tables patch the same two units with different contents, so the byte compare alone
    // shows which table answered.
    Bytes fromA = UnitFor(cell, 2, 300), fromC = UnitFor(cell, 2, 500);
    Bytes plainC = UnitFor(cell, 3, 90), fromA3 = UnitFor(cell, 3, 300);
    // Patch records are keyed by kind, so the record stored under 3 answers the request for layer
    // 4 below.
    WritePatch("03A", {KitPatchRecordOf(cell, 2, fromA), KitPatchRecordOf(cell, 3, fromA3)});
    WritePatch("01C", {KitPatchRecordOf(cell, 2, fromC), KitPatchRecordOf(cell, 3, plainC, true)});
    struct Case {
        uint8_t cd;
        int32_t layer, kind;
        Bytes want;
        uint32_t source;
    } cases[] = {
        {1, 2, 2, fromC, UNIT_FROM_PATCH_CD},  // 'C' 01 is listed after 'A' 03
        {1, 4, 3, plainC, UNIT_FROM_PATCH_CD}, // as long as inflated: copied as it is
        {0, 2, 2, fromA, UNIT_FROM_PATCH_AB},  // C and D switched off
        {0, 4, 3, fromA3, UNIT_FROM_PATCH_AB},
    };
    for (const Case& c : cases) {
        MapInstance* m = Start();
        // The options go between Start and OpenMapInstance, so the patch switches are already set
        // when the instance opens. With the first one at 0, table 01C is ignored and 03A answers.
        SetMapDatabaseOptions(c.cd, 1, 1);
        OpenMapInstance(m);
        ExpectUnit(m, cell, c.layer, c.kind, c.want, c.source);
        // A cell the patches leave alone comes from the layer file.
        ExpectUnit(m, Child(0) == cell ? Child(1) : Child(0), 2, 2,
                   UnitFor(Child(0) == cell ? Child(1) : Child(0), 2), UNIT_FROM_FILE);
        EXPECT_EQ(CountUnitReferences(m), 0u);
        FreeMapDatabase();
    }
}

TEST_F(OverlayTest, PatchNamesAndTheVersionText) {
    WriteCard();
    WritePatch("03A", {KitPatchRecordOf(VaduzCell(), 2, UnitFor(VaduzCell(), 2))});
    WritePatch("01C", {KitPatchRecordOf(VaduzCell(), 2, UnitFor(VaduzCell(), 2))});
    Open();
    // Index 0 is the table that wins, so C1 comes before A3 although its number is lower.
    EXPECT_EQ(GetPatchCount(), 2);
    struct Case {
        int32_t index, number;
        const char* name;
    } cases[] = {{0, 1, "C1"}, {1, 3, "A3"}, {2, 0, ""}, {-1, 0, ""}};
    for (const Case& c : cases) {
        // The buffer starts as "x" to prove that an index out of range, 2 or -1 here, also empties
        // the name besides returning 0.
        char name[8] = "x";
        EXPECT_EQ(GetPatchName(c.index, name), c.number) << c.index;
        EXPECT_STREQ(name, c.name) << c.index;
    }
    char text[48];
    // The 14 is the 12 characters of "KIT01 SAMPLE" plus ".1", without the terminator. The suffix
    // is the number of the table at index 0, C1, and not the higher 3 of A3.
    EXPECT_EQ(GetMapVersionText(text, sizeof text), 14);
    EXPECT_STREQ(text, "KIT01 SAMPLE.1");
}

TEST_F(OverlayTest, VersionTextWithoutPatchesAndTheCutEditionName) {
    struct Case {
        std::string edition, patch, text;
        int32_t patches;
        std::string folder = "PATCHES";
    } cases[] = {
        // 31 characters (what the header holds) come back unchanged.
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", "", "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", 0},
        // A 16-character edition names its tables by characters 1..3 and 8.
        {"ABCDEFGHIJKLMNOP", "BCDI_07C", "ABCDEFGHIJKLMNOP.7", 1},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOP_07C", "ABCDEFGHIJKLMNOP", 0},
        // The card's names match in any case, the folder's too.
        {"ABCDEFGHIJKLMNOP", "BCDI_07C", "ABCDEFGHIJKLMNOP.7", 1, "patches"},
    };
    // Positions in the edition name count from 0: in "ABCDEFGHIJKLMNOP" characters 1 to 3 are B,
    // C, D and character 8 is I, which gives "BCDI". A table under the full 16-character name is
    // not recognised, so the count stays 0 and the text gets no suffix.
    for (const Case& c : cases) {
        // Both spellings are cleared because a table left by the case before would be found again:
        // BCDI_07C from the second case would turn the third case's expected 0 patches into 1.
        for (const char* folder : {"PATCHES", "patches"})
            std::filesystem::remove_all(dir_ / folder);
        KitMapSpec spec;
        spec.edition = c.edition;
        WriteCard(nullptr, nullptr, spec);
        if (!c.patch.empty()) {
            std::filesystem::create_directories(dir_ / c.folder);
            // Only the table's name matters here; the unit inside is never loaded.
            ASSERT_TRUE(WriteKitPatchTable((dir_ / c.folder / c.patch).string(),
                                           {KitPatchRecordOf(VaduzCell(), 2, UnitFor(1, 2))}));
        }
        Open();
        char text[48];
        GetMapVersionText(text, sizeof text);
        EXPECT_EQ(std::string(text), c.text) << c.folder << "/" << c.patch;
        EXPECT_EQ(GetPatchCount(), c.patches) << c.folder << "/" << c.patch;
        FreeMapDatabase();
    }
}

TEST_F(OverlayTest, DamagedPatchRecordsGiveTheirCodes) {
    WriteCard();
    Bytes unit = UnitFor(Child(0), 2, 400);
    Bytes packed = KitDeflate(unit);
    Bytes broken = packed;
    // An XOR with a nonzero value is sure to change the byte, and the length stays the same, so
    // this record differs from the sound one in content only.
    broken[broken.size() / 2] ^= 0x5A;
    broken[broken.size() / 2 + 1] ^= 0xA5;
    struct Case {
        const char* what;
        Bytes stored;
        uint32_t inflated;
        int32_t code;
    } cases[] = {
        {"inflates to fewer bytes than field 2", packed, uint32_t(unit.size()) + 8, 209},
        {"inflates to more bytes than field 2", packed, uint32_t(unit.size()) - 8, 209},
        {"not zlib data", broken, uint32_t(unit.size()), 209},
        {"no inflated size", packed, 0, 209},
        {"larger than the pool", packed, 0x7FFFFFF0u, 208},
        {"sound", packed, uint32_t(unit.size()), 0},
    };
    std::vector<KitPatchRecord> records;
    // Case i is stored under Child(i), so one table carries all the records and each load meets
    // exactly one kind of damage.
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i)
        records.push_back({Child(i), 2, cases[i].stored, cases[i].inflated});
    WritePatch("00C", records);
    MapInstance* m = Open();
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        CellUnitView v;
        int32_t rc = LoadCellUnit(Child(i), 2, &v);
        EXPECT_EQ(rc, cases[i].code) << cases[i].what;
        if (rc == 0) {
            // The sound record is filed under the last child but holds the bytes made for
            // Child(0), hence the compare with Child(0)'s unit.
            EXPECT_EQ(Bytes(v.data, v.data + v.size), UnitFor(Child(0), 2, 400));
            ReleaseCellUnit(&v);
        } else {
            // A failed load must leave no entry behind, or a later request could be answered from
            // a half-built unit.
            EXPECT_EQ(FindUnitEntry(m, Child(i), 2), nullptr) << cases[i].what;
        }
    }
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

TEST_F(OverlayTest, ParentsPatchUnitServesItsLevelOneCells) {
    WriteCard();
    int32_t parent = UndividedCell();
    int32_t x0, y0, x1, y1;
    CellRect(parent, &x0, &y0, &x1, &y1);
    // A point 1000 units inside the parent's corner picks a level-1 cell that lies within the
    // parent.
    int32_t child = CellIdAtPoint(1, x0 + 1000, y0 + 1000);
    Bytes patched = UnitFor(parent, 2, 640);
    WritePatch("01C", {KitPatchRecordOf(parent, 2, patched)});
    MapInstance* m = Open();
    CellUnitView v;
    ASSERT_EQ(LoadCellUnit(child, 2, &v), 0);
    EXPECT_EQ(Bytes(v.data, v.data + v.size), patched);
    // The view names the cell that supplied the unit, not the one asked for, and the cache entry
    // is filed under the parent too.
    EXPECT_EQ(v.cell, parent);
    ASSERT_NE(FindUnitEntry(m, parent, 2), nullptr);
    EXPECT_EQ(FindUnitEntry(m, parent, 2)->UnitFlag & 0xF, UNIT_FROM_PATCH_CD);
    ReleaseCellUnit(&v);
}

// A level-1 POI request takes its parent's unit (cached, or from a patch) only while the POI
// file's index leaves the parent whole; a parent the index divides sends it to its own unit.
TEST_F(OverlayTest, PoiUnitsOfADividedParentAreTheCellsOwn) {
    const int32_t divided = CellIdAtPoint(2, kVaduzX, kVaduzY), whole = UndividedCell();
    const int32_t inDivided = Child(6);
    const int32_t inWhole = CellInParentByIndex(FirstChild(whole), 2, 6);
    struct Case {
        const char* what;
        int32_t cell, parent;
        bool patchedParent;
        int32_t servedBy; // the cell whose unit comes back
        uint32_t source;
    } cases[] = {
        {"divided, the parent patched", inDivided, divided, true, inDivided, UNIT_FROM_FILE},
        {"divided, no patch", inDivided, divided, false, inDivided, UNIT_FROM_FILE},
        {"whole, the parent patched", inWhole, whole, true, whole, UNIT_FROM_PATCH_CD},
        {"whole, no patch", inWhole, whole, false, whole, UNIT_FROM_FILE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty folder; otherwise the patch table of the first case would
        // still be there for "divided, no patch".
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        WriteCard(nullptr, [&](std::vector<KitMapFile>& files) {
            KitLayerSpec pois;
            pois.role = 2;
            pois.subBlocks = 1;
            // The divided parent is present only through its sixteen children and has no entry of
            // its own, while the whole cell is entered itself without children. This difference in
            // the index decides who serves a request.
            for (int32_t i = 0; i < 16; ++i) {
                int32_t id = Child(i);
                pois.cells.push_back(KitCell{id, {UnitFor(id, 6)}});
            }
            pois.cells.push_back(KitCell{whole, {UnitFor(whole, 6)}});
            for (KitMapFile& f : files)
                if (f.role == 2) f.bytes = BuildLayerFile(pois, nullptr);
        });
        const Bytes patched = UnitFor(c.parent, 6, 900);
        if (c.patchedParent) WritePatch("01C", {KitPatchRecordOf(c.parent, 6, patched)});
        MapInstance* m = Open();
        // The patched bytes are expected only when the parent both serves the request and has a
        // patch. In the first case the patch exists, yet the child's own unit from the file must
        // come back.
        const Bytes want =
            c.servedBy == c.parent && c.patchedParent ? patched : UnitFor(c.servedBy, 6);
        // With the parent's own unit cached first, which a divided parent must not lend.
        CellUnitView first;
        // The result is not asserted, since a divided parent without a patch may have no unit to
        // give; the call is only there to fill the cache when it can.
        if (LoadCellUnit(c.parent, 14, &first) == 0) ReleaseCellUnit(&first);
        // The second round repeats the request with the serving unit already cached, and must give
        // the same cell, bytes and source.
        for (int32_t round = 0; round < 2; ++round) {
            CellUnitView v;
            ASSERT_EQ(LoadCellUnit(c.cell, 14, &v), 0) << round;
            EXPECT_EQ(v.cell, c.servedBy) << round;
            EXPECT_EQ(Bytes(v.data, v.data + v.size), want) << round;
            const CellUnitEntry* e = FindUnitEntry(m, c.servedBy, 6);
            ASSERT_NE(e, nullptr) << round;
            EXPECT_EQ(e->UnitFlag & 0xF, c.source);
            ReleaseCellUnit(&v);
        }
        EXPECT_EQ(CountUnitReferences(m), 0u);
        FreeMapDatabase();
    }
}

// A patch table the store cannot open is passed over: the layer files answer.
TEST_F(OverlayTest, PatchTableWithItsValuesCutOff) {
    WriteCard();
    WritePatch("01C", {KitPatchRecordOf(Child(0), 2, UnitFor(Child(0), 2, 3000)),
                       KitPatchRecordOf(Child(1), 2, UnitFor(Child(1), 2, 3000))});
    fs::path values = dir_ / "PATCHES" / "KIT01 SAMPLE_01C.CDT";
    // The table is shortened after it is written and before the database opens, so the damage is
    // met on opening. Both cells must then fall back to the layer file, not just one whose values
    // were lost.
    fs::resize_file(values, fs::file_size(values) / 3);
    MapInstance* m = Open();
    for (int32_t i = 0; i < 2; ++i)
        ExpectUnit(m, Child(i), 2, 2, UnitFor(Child(i), 2), UNIT_FROM_FILE);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

TEST_F(OverlayTest, TranslationUnitCountsItsWords) {
    WriteCard();
    int32_t upper = CellIdAtPoint(2, kVaduzX, kVaduzY);
    // One count word and five data words make 24 bytes; the data words run 5, 4, 3, 2, 1.
    Bytes unit(4 + 4 * 5, 0);
    PutLe32(unit.data(), 1000); // a count the unit does not hold
    for (uint32_t i = 0; i < 5; ++i)
        PutLe32(unit.data() + 4 + 4 * i, 5 - i);
    WritePatch("01C", {KitPatchRecordOf(upper, 18, unit)});
    MapInstance* m = Open();
    // CellUnitLoader is called directly here, so the test takes the map lock itself and holds it
    // until the last loader call is done.
    ASSERT_EQ(EnterMapLock(m), 0);
    CellUnitEntry* e = nullptr;
    ASSERT_EQ(CellUnitLoader(m, upper, 18, &e), 0);
    // The loader replaces the stored 1000 with the count worked out from the size, 24 / 4 = 6, and
    // leaves the data words as they were.
    EXPECT_EQ(GetLe32(e->data), 6u); // the unit's words, the count word included
    EXPECT_EQ(GetLe32(e->data + 4), 5u);
    // There is no view to release after a direct loader call, so the reference is dropped by cell
    // and kind.
    DropUnitReference(m, upper, 18);
    // A cell without a translation unit has none (no layer file carries them).
    EXPECT_EQ(CellUnitLoader(m, upper + 1, 18, &e), MAPDB_DATA_ABSENT);
    LeaveMapLock(m);
}

TEST_F(OverlayTest, NaviDBufAnswersForCellsAndForTheParentItDivides) {
    WriteCard();
    int32_t held = Child(3), other = Child(4);
    int32_t parent = ParentCellOf(held);
    int32_t elsewhere = CellIdAtPoint(1, kVaduzX + 450000, kVaduzY); // undivided parent
    Bytes packedUnit = UnitFor(held, 2, 700), plainUnit = UnitFor(held, 3, 20);
    ASSERT_TRUE(WriteKitPatchTable(Host("NaviDBuf"), {KitPatchRecordOf(held, 2, packedUnit),
                                                      KitPatchRecordOf(held, 3, plainUnit, true),
                                                      {parent, 16, Bytes{1}, 1}}));
    MapInstance* m = Open();
    ASSERT_EQ(OpenNaviDBuf(), 0);
    // Units from NaviDBuf carry the same source value as those from the layer files, so here only
    // the bytes show where the unit came from.
    ExpectUnit(m, held, 2, 2, packedUnit, UNIT_FROM_FILE);
    ExpectUnit(m, held, 4, 3, plainUnit, UNIT_FROM_FILE);
    // The parent's sub-cell record makes NaviDBuf the answer for the parent's level-1 cells.
    CellUnitView v;
    // This cell has no record of its own, and its parent's record of kind 16 stops the search from
    // going on to the layer file, so the unit counts as absent.
    EXPECT_EQ(LoadCellUnit(other, 2, &v), MAPDB_DATA_ABSENT);
    // NaviDBuf holds nothing for this cell or its parent, so the layer file still answers, with
    // the undivided parent's unit.
    ASSERT_EQ(LoadCellUnit(elsewhere, 2, &v), 0);
    EXPECT_EQ(Bytes(v.data, v.data + v.size), UnitFor(UndividedCell(), 2));
    ReleaseCellUnit(&v);
    ASSERT_EQ(CloseNaviDBuf(), 0);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

TEST_F(OverlayTest, CreatedNaviDBufIsEmptyAndTheFilesAnswer) {
    WriteCard();
    MapInstance* m = Open(32u << 20);
    ASSERT_EQ(CreateNaviDBuf(), 0);
    // A new table already takes up space while holding no records, so size and record count are
    // checked apart.
    EXPECT_GT(TableQuerySize(Virtual("NaviDBuf").c_str()), 0);
    EXPECT_EQ(TableRecordCount(static_cast<TableHandle*>(m->decompressedUnits)), 0);
    // With no record for the parent either, the empty table does not claim the cell and the layer
    // file is asked.
    ExpectUnit(m, Child(2), 2, 2, UnitFor(Child(2), 2), UNIT_FROM_FILE);
    ASSERT_EQ(CloseNaviDBuf(), 0);
    // Opened again: the table created above.
    ASSERT_EQ(OpenNaviDBuf(), 0);
    ASSERT_EQ(CloseNaviDBuf(), 0);
}

TEST_F(OverlayTest, DumpListsTheCache) {
    WriteCard();
    MapInstance* m = Open();
    CellUnitView a, b;
    ASSERT_EQ(LoadCellUnit(Child(0), 2, &a), 0);
    ASSERT_EQ(LoadCellUnit(Child(1), 4, &b), 0);
    // One unit is released and the other still held when the dump is taken, so the listing covers
    // both states.
    ReleaseCellUnit(&b);
    ASSERT_EQ(DumpCellUnits(Virtual("dump.txt").c_str()), 0);
    ReleaseCellUnit(&a);
    std::ifstream in(Host("dump.txt"));
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "[CellUnit_DEBUG]CellCount:" + std::to_string(m->unitCount));
    for (uint32_t i = 0; i < m->unitCount; ++i) {
        const CellUnitEntry& e = m->unitTable[i];
        // Child(0)'s unit was held during the dump but has been released since, so its live
        // RefCount no longer matches the text; the expected line puts the 1 back.
        std::ostringstream want;
        want << i << ")CellID:" << e.CellID << ",CellType:" << e.CellType
             << ",RefCount:" << (e.CellID == Child(0) && e.CellType == 2 ? 1 : e.RefCount)
             << ",CellDataLen:" << e.CellDataLen << ",IsFragment:" << e.IsFragment
             << ",UnitFlag:" << (e.UnitFlag & 0xF);
        ASSERT_TRUE(std::getline(in, line));
        EXPECT_EQ(line, want.str());
    }
    ASSERT_TRUE(std::getline(in, line));
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the pool's own count open.
    EXPECT_EQ(line.rfind("[MEM_DEBUG]PtrCount:", 0), 0u) << line;
    EXPECT_EQ(DumpCellUnits(nullptr), MAPDB_DATA_ABSENT);
}

TEST_F(OverlayTest, EvictionsLeaveHeldUnits) {
    WriteCard();
    MapInstance* m = Open();
    CellUnitView a, b;
    ASSERT_EQ(LoadCellUnit(Child(0), 2, &a), 0);
    ASSERT_EQ(LoadCellUnit(Child(1), 2, &b), 0);
    ReleaseCellUnit(&b);
    // A held unit is refused with this code and its entry stays, so the view in a remains valid.
    EXPECT_EQ(EvictCellUnit(Child(0), 2), MAPDB_LOCK_CALLBACK_FAILED);
    EXPECT_NE(FindUnitEntry(m, Child(0), 2), nullptr);
    EXPECT_EQ(EvictCellUnit(Child(1), 2), 0);
    EXPECT_EQ(FindUnitEntry(m, Child(1), 2), nullptr);
    ASSERT_EQ(LoadCellUnit(Child(2), 2, &b), 0);
    ReleaseCellUnit(&b);
    // The return value is the number of units dropped: Child(2) is the only one not held, so 1.
    // Once a is released below, the next call drops Child(0)'s unit and gives 1 again.
    EXPECT_EQ(ReleaseUnusedUnits(), 1);
    EXPECT_EQ(FindUnitEntry(m, Child(2), 2), nullptr);
    EXPECT_NE(FindUnitEntry(m, Child(0), 2), nullptr);
    ReleaseCellUnit(&a);
    EXPECT_EQ(ReleaseUnusedUnits(), 1);
}

TEST_F(OverlayTest, PatchMemoryCountsBothLetterGroups) {
    WriteCard();
    WritePatch("00A", {KitPatchRecordOf(VaduzCell(), 2, UnitFor(1, 2))});
    WritePatch("02B", {KitPatchRecordOf(VaduzCell(), 2, UnitFor(1, 2))});
    Open();
    std::string root = port::kDefaultProgramFolder;
    int64_t one = TableQuerySize(Virtual("PATCHES\\KIT01 SAMPLE_00A").c_str());
    int64_t two = TableQuerySize(Virtual("PATCHES\\KIT01 SAMPLE_02B").c_str());
    // Makes sure the sum below is built from a real size and not from a failed query.
    ASSERT_GT(one, 0);
    // Both tables count in full although they patch the same unit of the same cell.
    EXPECT_EQ(PatchTablesMemory(root.c_str(), '\\'), one + two);
    // A folder without patch tables gives -1, which callers must tell apart from a size.
    EXPECT_EQ(PatchTablesMemory((root + "\\nothing").c_str(), '\\'), -1);
}

TEST(CellPointD, SpansTheCellRectangle) {
    int32_t cell = CellIdAtPoint(1, kVaduzX, kVaduzY);
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    // Coordinates are scaled by 65535, not 65536, so 0xFFFF lands exactly on the far edge. As a
    // result 32768 falls slightly past the middle, at about 0.5000076 of the width, and 16384 at
    // about 0.2500038 of the height.
    struct Case {
        uint16_t x, y;
        double X, Y;
    } cases[] = {
        {0, 0, double(x0), double(y0)},
        {0xFFFF, 0xFFFF, double(x1), double(y1)},
        {32768, 16384, x0 + (x1 - x0) * (32768.0 / 65535.0), y0 + (y1 - y0) * (16384.0 / 65535.0)},
    };
    for (const Case& c : cases) {
        double X = 0, Y = 0;
        DecodeCellPointD(cell, c.x, c.y, &X, &Y);
        EXPECT_NEAR(X, c.X, 1e-6);
        EXPECT_NEAR(Y, c.Y, 1e-6);
    }
}

} // namespace test_map_overlays
