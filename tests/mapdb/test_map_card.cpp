// The map database on cards the kit writes: the open sequence, the index, the cache.
#include "tests/mapdb/map_card_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_index.h"
#include "mapdb/geom_int.h"
#include "mapdb/unit_store.h"
#include "port/win_thread.h"

#include <algorithm>
#include <atomic>
#include <set>
#include <random>
#include <thread>

namespace test_map_card {

bool SameBytes(const CellUnitView& v, const Bytes& expected) {
    return v.data != nullptr && v.size == expected.size() &&
           std::memcmp(v.data, expected.data(), expected.size()) == 0;
}

TEST_F(MapCardTest, OpensTheKitsCard) {
    WriteCard();
    MapInstance* m = Open();
    EXPECT_EQ(m->openResult, 0u);
    EXPECT_EQ(m->layerFileCount, 4);
    EXPECT_NE(m->fileRole1, nullptr);
    EXPECT_EQ(m->fileRole1, m->fileRole1x);
    EXPECT_EQ(m->roots[0].flags, uint32_t(HAS_ROLE0 | HAS_ROLE1 | HAS_ROLE2 | HAS_ROLE4));
    const char* info = nullptr;
    EXPECT_EQ(GetMapDataInfo(&info), 0);
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info, "KIT01 SAMPLE");
    int32_t x = 0, y = 0;
    EXPECT_EQ(GetMapDefaultPosition(&x, &y), 0);
    EXPECT_EQ(x, kVaduzX);
    EXPECT_EQ(y, kVaduzY);
    EXPECT_EQ(GetDataFileHeaderWord(), 0u);
    EXPECT_STREQ(m->separator, "\\");
    // Level 1 shifts by 13: the last record coordinate lands inside the cell.
    EXPECT_EQ(m->levelScales[1].shift, 13);
    EXPECT_EQ(m->levelScales[7].shift, 0);
    EXPECT_GT(m->poolSize, 3u << 20);
    // A second open changes nothing.
    MapInstance before = *m;
    OpenMapInstance(m);
    EXPECT_EQ(std::memcmp(&before, m, sizeof before), 0);
}

// The card can go and come back: the instance's memory is the owner's again after the end
// (under AddressSanitizer the pool's unused bytes are poisoned while it runs).
TEST_F(MapCardTest, ASecondStartReusesTheSameMemory) {
    WriteCard();
    int32_t cell = VaduzCell();
    for (int round = 0; round < 2; ++round) {
        MapInstance* m = Open();
        ASSERT_EQ(m->openResult, 0u);
        CellUnitView a;
        ASSERT_EQ(LoadCellUnit(cell, 5, &a), 0) << round;
        EXPECT_TRUE(SameBytes(a, UnitFor(cell, 2)));
        ReleaseCellUnit(&a);
        EXPECT_EQ(FreeMapDatabase(), 0);
        std::fill(memory_.begin(), memory_.end(), uint8_t(0xA5)); // the owner writes it all
    }
}

TEST_F(MapCardTest, LoadsGiveTheKitsUnitsByteForByte) {
    WriteCard();
    MapInstance* m = Open();
    int32_t cell = VaduzCell();
    CellUnitView a, b;
    ASSERT_EQ(LoadCellUnit(cell, 5, &a), 0);
    EXPECT_TRUE(SameBytes(a, UnitFor(cell, 2)));
    EXPECT_EQ(a.cell, cell);
    EXPECT_EQ(a.recordCount, 2);
    ASSERT_EQ(LoadCellUnit(cell, 5, &b), 0);
    EXPECT_EQ(a.data, b.data); // one unit, two references
    CellUnitEntry* e = FindUnitEntry(m, cell, 2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->RefCount, 2);
    EXPECT_EQ(e->UnitFlag >> 5, 2u);
    ReleaseCellUnit(&a);
    ReleaseCellUnit(&b);
    EXPECT_EQ(e->RefCount, 0);
    EXPECT_NE(FindUnitEntry(m, cell, 2), nullptr); // stays cached until evicted
    // Records and points.
    ASSERT_EQ(LoadCellUnit(cell, 4, &a), 0);
    EXPECT_TRUE(SameBytes(a, UnitFor(cell, 3)));
    EXPECT_EQ(SeekCellUnitRecord(1, &a), 0);
    EXPECT_EQ(a.cursor.id, 1001);
    EXPECT_EQ(NextCellUnitRecord(&a), a.data + GetLe32(a.data + 28) + 8);
    EXPECT_EQ(NextCellUnitRecord(&a), nullptr); // one item per record
    EXPECT_EQ(SeekCellUnitRecord(2, &a), MAPDB_BAD_ARGUMENT);
    int32_t X, Y;
    DecodeRecordPoint(&a, 0xFFFF, 0, &X, &Y);
    EXPECT_EQ(X, a.x1);
    EXPECT_EQ(Y, a.y0);
    DecodeRecordPoint(&a, 65534, 65534, &X, &Y);
    EXPECT_LT(X, a.x1);
    EXPECT_GT(X, a.x1 - 20);
    ReleaseCellUnit(&a);
    // Layer 6: kinds 3, 2 and 5; records and tables from kind 2, road tables from kind 3.
    ASSERT_EQ(LoadCellUnit(cell, 6, &a), 0);
    EXPECT_TRUE(SameBytes(a, UnitFor(cell, 2)));
    EXPECT_EQ(a.heldCount, 3);
    EXPECT_EQ(a.units[2]->CellType, 5);
    EXPECT_EQ(a.roadTables[0], a.units[0]->data + GetLe32(a.units[0]->data + 52 + 4));
    ReleaseCellUnit(&a);
    // Layers without data give an empty view, and releasing it drops nothing.
    ASSERT_EQ(LoadCellUnit(cell, 15, &a), 0);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(ReleaseCellUnit(&a), 0);
    EXPECT_EQ(LoadCellUnit(0, 5, &a), MAPDB_BAD_ARGUMENT);
    EXPECT_EQ(LoadCellUnit(-1, 5, &a), MAPDB_BAD_ARGUMENT);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

// The record walk hands the size hooks only an item whose head lies inside the unit, and gives
// back only a next item that can be whole (the fuzz target's finding: a record's length was read
// past the unit's end).
const CellUnitView* s_Walked = nullptr;
bool s_HeadOutside = false;
int32_t s_SizeCalls = 0;
int32_t EightByteRecords(int32_t, int32_t, const uint8_t* item) {
    ++s_SizeCalls;
    if (uint64_t(item - s_Walked->data) + RECORD_HEAD_BYTES > s_Walked->size) s_HeadOutside = true;
    return 8;
}

TEST_F(MapCardTest, TheRecordWalkStaysInsideTheUnit) {
    WriteCard();
    MapInstance* m = Open();
    CellUnitView a;
    ASSERT_EQ(LoadCellUnit(VaduzCell(), 4, &a), 0);
    const RecordSizeFn saved = m->renderRecordSize;
    m->renderRecordSize = EightByteRecords;
    s_Walked = &a;
    const struct {
        const char* what;
        uint32_t left; // bytes from the item to the unit's end
        bool sized, next;
    } cases[] = {
        {"two whole records", 16, true, true},
        {"a record and a cut one", 12, true, false},
        {"a cut head", 11, false, false},
        {"the last byte", 1, false, false},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(SeekCellUnitRecord(0, &a), 0);
        a.cursor.itemCount = 100;
        a.cursor.index = 0;
        a.cursor.item = a.data + a.size - c.left;
        s_SizeCalls = 0;
        s_HeadOutside = false;
        const uint8_t* next = NextCellUnitRecord(&a);
        EXPECT_EQ(s_SizeCalls > 0, c.sized) << c.what;
        EXPECT_FALSE(s_HeadOutside) << c.what;
        EXPECT_EQ(next, c.next ? a.data + a.size - c.left + 8 : nullptr) << c.what;
    }
    m->renderRecordSize = saved;
    ReleaseCellUnit(&a);
}

// Level 1 inside an undivided level-2 cell reads the parent's unit, under the parent's id.
TEST_F(MapCardTest, LevelOneFallsBackToItsUndividedParent) {
    WriteCard();
    MapInstance* m = Open();
    int32_t parent = UndividedCell();
    int32_t child = CellInParentByIndex(FirstChild(parent), 2, 6);
    CellUnitView v;
    ASSERT_EQ(LoadCellUnit(child, 5, &v), 0);
    EXPECT_EQ(v.cell, parent);
    EXPECT_TRUE(SameBytes(v, UnitFor(parent, 2)));
    int32_t x0, y0, x1, y1;
    CellRect(parent, &x0, &y0, &x1, &y1);
    EXPECT_EQ(v.x0, x0);
    EXPECT_EQ(v.x1, x1);
    EXPECT_EQ(v.shift, m->levelScales[2].shift);
    ReleaseCellUnit(&v);
    // Layer 6 needs base data: the parent has it, its level-1 cells do not.
    int32_t flag = -1;
    EXPECT_EQ(CellHasBaseData(child, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(CellHasBaseData(parent, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(LoadCellUnit(child, 6, &v), MAPDB_DATA_ABSENT);
    ASSERT_EQ(LoadCellUnit(parent, 6, &v), 0);
    ReleaseCellUnit(&v);
    EXPECT_EQ(CellHasBaseData(VaduzCell(), &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(CellHasBaseData(Level3Cell(), &flag), MAPDB_BAD_ARGUMENT);
    // Level 3 through its page table.
    ASSERT_EQ(LoadCellUnit(Level3Cell(), 5, &v), 0);
    EXPECT_TRUE(SameBytes(v, UnitFor(Level3Cell(), 2)));
    ReleaseCellUnit(&v);
    EXPECT_EQ(LoadCellUnit(Level3Cell() + 1, 5, &v), MAPDB_DATA_ABSENT);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

TEST_F(MapCardTest, ListingsFollowTheIndex) {
    WriteCard();
    Open();
    int32_t parent = UndividedCell();
    int32_t x0, y0, x1, y1;
    CellRect(parent, &x0, &y0, &x1, &y1);
    int32_t list[64];
    int32_t count = 64;
    // Two level-1 cells of the undivided parent give the parent once.
    EXPECT_EQ(ListCellsInRect(1, 1, x0, y0, x0 + 225000, y0 + 75000, &count, list), 1);
    EXPECT_EQ(list[0], parent);
    int32_t vx0, vy0, vx1, vy1;
    CellRect(VaduzCell(), &vx0, &vy0, &vx1, &vy1);
    count = 64;
    EXPECT_EQ(ListCellsInRect(1, 1, vx0, vy0, vx1 + 112500, vy1, &count, list), 2);
    EXPECT_EQ(list[0], VaduzCell());
    EXPECT_EQ(list[1], VaduzCell() + 1);
    count = 0;
    EXPECT_EQ(ListCellsInRect(1, 1, vx0, vy0, vx1, vy1, &count, list), -1);
    int32_t all[64];
    EXPECT_EQ(ListIndexedCells(1, all, 64), 18); // 16 level-1 cells, a level-2 and a level-3
    EXPECT_EQ(ListIndexedCells(1, all, 3), -3);
    EXPECT_EQ(ListIndexedCells(5, all, 3), -1);
}

// The page record of a page key in a page table of the layer file, or -1.
int64_t FindPageRecord(const Bytes& file, uint32_t table, uint32_t count, int32_t key) {
    for (uint32_t i = 0; i < count; ++i)
        if (int32_t(GetLe32(file.data() + table + 36 * i)) == key) return table + 36 * i;
    return -1;
}

// Every error path of the data set, each on a card the kit damaged in one place.
TEST_F(MapCardTest, DamagedCardsGiveTheirCodes) {
    using Files = std::vector<KitMapFile>;
    const int32_t parent = CellIdAtPoint(2, kVaduzX, kVaduzY);
    int32_t px0, py0, px1, py1, vx0, vy0, vx1, vy1;
    CellRect(parent, &px0, &py0, &px1, &py1);
    CellRect(VaduzCell(), &vx0, &vy0, &vx1, &vy1);
    const uint32_t vaduzIndex = uint32_t((vy0 - py0) / 75000 * 4 + (vx0 - px0) / 112500);
    // The Vaduz parent's page record in the level-2 page tables, and its entry in the page.
    auto pageRecord = [&](const Bytes& f) {
        for (uint32_t t : layout_.pageTables) {
            int64_t r = FindPageRecord(f, t, 100, PageKey(2, px0, py0));
            if (r >= 0) return uint32_t(r);
        }
        return 0u;
    };
    auto parentEntry = [&](const Bytes& f) {
        uint32_t r = pageRecord(f);
        int32_t col = (px0 - GetLeI32(f.data() + r + 4)) / 450000;
        int32_t row = (py0 - GetLeI32(f.data() + r + 8)) / 300000;
        return GetLe32(f.data() + r + 28) + uint32_t(row) * (8 + 32 * 3 * 8) + 8 +
               uint32_t(col) * 24;
    };
    struct Case {
        const char* what;
        std::function<void(KitLayerSpec&)> layer;
        std::function<void(Files&)> files; // before NAVIMAP.PXD takes the check words
        std::function<void(KitMapSpec&)> map;
        std::function<void(const std::string& dir)> after; // on the written card
        uint32_t openResult;
        int32_t load; // layer 5 of the Vaduz cell
    };
    auto poke = [](const std::string& path, uint32_t at, uint8_t flip) {
        FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, long(at), SEEK_SET);
        int c = std::fgetc(f);
        std::fseek(f, long(at), SEEK_SET);
        std::fputc(c ^ flip, f);
        std::fclose(f);
    };
    auto road = [](Files& f) -> Bytes& { return f[1].bytes; };
    const Case cases[] = {
        {"no NAVIMAP.PXD", nullptr, nullptr, nullptr,
         [](const std::string& d) { std::remove((d + "/NAVIMAP.PXD").c_str()); }, MAPDB_DATA_ABSENT,
         MAPDB_DATA_ABSENT},
        {"format byte", nullptr, nullptr, [](KitMapSpec& s) { s.formatByte = 2; }, nullptr,
         MAPDB_FORMAT_UNSUPPORTED, MAPDB_DATA_ABSENT},
        {"coding method", nullptr, nullptr, [](KitMapSpec& s) { s.codingMethod = 3; }, nullptr,
         MAPDB_FILE_CHECK_FAILED, MAPDB_DATA_ABSENT},
        {"header check", nullptr, nullptr, nullptr,
         [&](const std::string& d) { poke(d + "/NAVIMAP.PXD", 200, 1); }, MAPDB_FILE_CHECK_FAILED,
         MAPDB_DATA_ABSENT},
        {"check word of the road file", nullptr, nullptr, nullptr,
         [&](const std::string& d) { poke(d + "/NAVIROAD.PXD", 20, 0x40); },
         MAPDB_FILE_CHECK_FAILED, MAPDB_DATA_ABSENT},
        {"optional display file closes roles 0 and 1", nullptr, nullptr, nullptr,
         [](const std::string& d) { WriteFileBytes(d + "/NAVIPOLY.PXD", Bytes(512, 0)); }, 0,
         MAPDB_DATA_ABSENT},
        {"directory count over 48", nullptr, nullptr, nullptr, [&](const std::string&) {}, 0, 0},
        {"top directory over its room", nullptr,
         [&](Files& f) { PutLe32(road(f).data() + 64 + 4 + 12, 1945); }, nullptr, nullptr, 0,
         MAPDB_DATA_ABSENT},
        {"page count of the first top record over the page table", nullptr,
         [&](Files& f) { PutLe16(road(f).data() + layout_.topDirectory + 20, 100); }, nullptr,
         nullptr, 0, MAPDB_BAD_FORMAT},
        {"page over its room", nullptr,
         [&](Files& f) { PutLe32(road(f).data() + pageRecord(road(f)) + 32, 24836); }, nullptr,
         nullptr, 0, MAPDB_DATA_ABSENT},
        {"four sub-blocks per cell", nullptr,
         [&](Files& f) { road(f)[pageRecord(road(f)) + 24] = 4; }, nullptr, nullptr, 0,
         MAPDB_BAD_FORMAT},
        {"sub-cell table over its room", nullptr,
         [&](Files& f) {
             uint8_t* e = road(f).data() + parentEntry(road(f)) + 16;
             PutLe32(e, 0x80000000u | 600);
             PutLe32(e + 4, 600);
         },
         nullptr, nullptr, 0, MAPDB_BAD_FORMAT},
        {"inflated size the block does not have", nullptr,
         [&](Files& f) {
             uint8_t* e = road(f).data() + layout_.subCellTables[0] + 8 + vaduzIndex * 24 + 4;
             PutLe32(e, GetLe32(e) + 4);
         },
         nullptr, nullptr, 0, MAPDB_DECOMPRESS_FAILED},
        {"stored size past the end of the file", nullptr,
         [&](Files& f) {
             uint8_t* e = road(f).data() + layout_.subCellTables[0] + 8 + vaduzIndex * 24;
             PutLe32(e, uint32_t(road(f).size()));
         },
         nullptr, nullptr, 0, MAPDB_SHORT_BLOCK_READ},
        {"damaged blocks", nullptr,
         [&](Files& f) {
             for (uint32_t b : layout_.blocks)
                 road(f)[b + 3] ^= 0xA5;
         },
         nullptr, nullptr, 0, MAPDB_DECOMPRESS_FAILED},
        {"record table past the unit",
         [&](KitLayerSpec& s) {
             for (KitCell& c : s.cells)
                 if (c.id == VaduzCell()) PutLe16(c.units[0].data() + 40, 5000);
         },
         nullptr, nullptr, nullptr, 0, MAPDB_DATA_ABSENT},
        {"unit of 72 bytes",
         [&](KitLayerSpec& s) {
             for (KitCell& c : s.cells)
                 if (c.id == VaduzCell()) c.units[0].resize(72);
         },
         nullptr, nullptr, nullptr, 0, MAPDB_DATA_ABSENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        KitMapSpec map;
        if (c.map) c.map(map);
        WriteCard(c.layer, c.files, map);
        if (c.after) c.after(dir_.string());
        if (std::string(c.what) == "directory count over 48") {
            FILE* f = std::fopen(Host("NAVIMAP.PXD").c_str(), "r+b");
            std::fseek(f, 366, SEEK_SET);
            std::fputc(100, f); // the header check then fails: 48 entries are read at most
            std::fclose(f);
        }
        MapInstance* m = Open();
        if (std::string(c.what) != "directory count over 48") {
            EXPECT_EQ(m->openResult, c.openResult);
            CellUnitView v;
            EXPECT_EQ(LoadCellUnit(VaduzCell(), 5, &v), c.load);
            if (v.heldCount != 0) ReleaseCellUnit(&v);
        } else {
            EXPECT_EQ(m->openResult, uint32_t(MAPDB_FILE_CHECK_FAILED));
            EXPECT_EQ(m->layerFileCount, 4); // every entry found among the first 48
        }
        EXPECT_EQ(CountUnitReferences(m), 0u);
        FreeMapDatabase();
    }
}

// The id the directory of NAVIMAP.PXD gives a file name, -1 when none.
int32_t DirectoryId(const uint8_t* header, const char* name) {
    for (int32_t i = 0; i < 48; ++i) {
        const uint8_t* e = header + 384 + 32 * i;
        if (std::strncmp(reinterpret_cast<const char*>(e + 12), name, 20) == 0) return GetLe16(e);
    }
    return -1;
}

// A unit of the label layer: one record in its first array, an empty text block.
Bytes LabelUnit() {
    Bytes u(96, 0);
    PutLe32(u.data() + 4, 1);
    return u;
}

// The optional display files take the places of roles 0 and 1: presence bits, the label
// variant, the layers they serve and the indexes the listings read.
TEST_F(MapCardTest, OptionalDisplayFilesServeTheirLayers) {
    const int32_t parent = CellIdAtPoint(2, kVaduzX, kVaduzY);
    auto optional = [&](int32_t kind) {
        KitLayerSpec s;
        s.role = 0;
        s.subBlocks = 1;
        for (int32_t i = 0; i < 16; ++i) {
            int32_t id = CellInParentByIndex(FirstChild(parent), 2, i);
            s.cells.push_back(KitCell{id, {kind == 23 ? LabelUnit() : UnitFor(id, kind)}});
        }
        return BuildLayerFile(s, nullptr);
    };
    struct Case {
        const char* what;
        std::vector<std::string> files;
        uint32_t presence;
    } cases[] = {
        {"all three, two label files",
         {"NAVIPOLY.PXD", "NAVIRDEX.PXD", "NAVILBL.PXD", "NAVILBL1.PXD"},
         HAS_POLY | HAS_RDEX | HAS_LABEL},
        {"the second label variant only", {"NAVILBL1.PXD"}, HAS_LABEL | 2u << 27},
        {"none", {}, HAS_ROLE0 | HAS_ROLE1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        WriteCard();
        for (const std::string& name : c.files)
            ASSERT_EQ(WriteFileBytes(Host(name), optional(name == "NAVIPOLY.PXD"   ? 22
                                                          : name == "NAVIRDEX.PXD" ? 24
                                                                                   : 23)),
                      0);
        MapInstance* m = Open();
        EXPECT_EQ(m->openResult, 0u);
        const bool any = !c.files.empty();
        EXPECT_EQ(m->hasOptionalFiles, any ? 1 : 0);
        EXPECT_EQ(HasOptionalLayerFiles(), any ? 1 : 0);
        EXPECT_EQ(m->roots[0].flags & (0x7000000u | 3u << 27 | HAS_ROLE0 | HAS_ROLE1), c.presence);
        // Roles 0 and 1 step aside; the POI and code files stay.
        EXPECT_EQ(m->fileRole1 == nullptr, any);
        EXPECT_NE(m->fileRole2, nullptr);
        const int32_t cell = VaduzCell();
        struct Layer {
            int32_t layer, kind;
            const char* file;
        } layers[] = {{21, 22, "NAVIPOLY.PXD"}, {22, 23, "NAVILBL"}, {23, 24, "NAVIRDEX.PXD"}};
        for (const Layer& l : layers) {
            bool present = false;
            for (const std::string& name : c.files)
                present = present || name.rfind(l.file, 0) == 0;
            CellUnitView v;
            int32_t rc = LoadCellUnit(cell, l.layer, &v);
            EXPECT_EQ(rc, present ? 0 : MAPDB_DATA_ABSENT) << l.layer;
            if (rc != 0) continue;
            if (l.kind == 23) {
                EXPECT_EQ(v.layer22.counts[0], 1);
                EXPECT_EQ(v.layer22.arrays[0], v.data + 56);
            } else {
                EXPECT_TRUE(SameBytes(v, UnitFor(cell, l.kind))) << l.layer;
            }
            ReleaseCellUnit(&v);
        }
        // Listings of a level-1 cell: with the optional files, mode 0 reads NAVIPOLY's index
        // (the divided parent listed beside the cell) and mode 1 NAVIRDEX's; a mode whose file
        // is missing lists the parent. Without them the background file (no levels) lists
        // nothing and the road file divides the parent.
        int32_t x0, y0, x1, y1, list[8], count = 8;
        CellRect(cell, &x0, &y0, &x1, &y1);
        const bool poly = (c.presence & HAS_POLY) != 0, rdex = (c.presence & HAS_RDEX) != 0;
        std::vector<int32_t> mode0 = poly  ? std::vector<int32_t>{cell, parent}
                                     : any ? std::vector<int32_t>{parent}
                                           : std::vector<int32_t>{};
        ASSERT_EQ(ListCellsInRect(0, 1, x0 + 9, y0 + 9, x1 - 9, y1 - 9, &count, list),
                  int32_t(mode0.size()));
        EXPECT_EQ(std::vector<int32_t>(list, list + count), mode0);
        count = 8;
        ASSERT_EQ(ListCellsInRect(1, 1, x0 + 9, y0 + 9, x1 - 9, y1 - 9, &count, list), 1);
        EXPECT_EQ(list[0], rdex || !any ? cell : parent);
        EXPECT_EQ(CountUnitReferences(m), 0u);
        FreeMapDatabase();
    }
}

// A district file missing under its directory name is looked for under its two other names.
TEST_F(MapCardTest, DistrictFileFallsBackToItsOtherNames) {
    port::SetCaseFolding(false);
    WriteCard(nullptr, [](std::vector<KitMapFile>& files) {
        files.push_back({"NAVIDIST.PXD", -1, Bytes(64, 1)});
    });
    std::filesystem::remove(dir_ / "NAVIDIST.PXD");
    struct Case {
        const char* what;
        std::vector<std::string> present;
        int32_t kind;
        const char* opened; // null: nothing
    } cases[] = {
        {"the third edition's name first",
         {"NaviDistr3.PXD", "NaviDistrict.PXD"},
         10,
         "NaviDistr3.PXD"},
        {"the old name", {"NaviDistrict.PXD"}, 10, "NaviDistrict.PXD"},
        {"neither", {}, 10, nullptr},
        {"only district files have other names", {"NaviDistr3.PXD"}, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {"NaviDistr3.PXD", "NaviDistrict.PXD"})
            std::filesystem::remove(dir_ / name);
        for (const std::string& name : c.present)
            ASSERT_EQ(WriteFileBytes(Host(name), Bytes(64, 2)), 0);
        MapInstance* m = Open();
        int32_t id = DirectoryId(GetDataSetHeader(m, 0), "NAVIDIST.PXD");
        ASSERT_GT(id, 0);
        uint32_t size = 0;
        Stream* s = OpenDirectoryFile(m, 0, id, &size, c.kind);
        EXPECT_EQ(size, 64u); // the directory's size whichever file opened
        if (c.opened == nullptr) {
            EXPECT_EQ(s, nullptr);
        } else {
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(std::string(m->pathBuffer).substr(std::string(m->pathBuffer).rfind('\\') + 1),
                      c.opened);
            // Kept in the handle cache under the directory entry.
            EXPECT_EQ(OpenDirectoryFile(m, 0, id, &size, c.kind), s);
        }
        FreeMapDatabase();
    }
    port::SetCaseFolding(true);
}

int32_t g_lockCalls, g_unlockCalls, g_lockResult, g_unlockResult;
int32_t CountingLock(uint32_t handle) {
    EXPECT_EQ(handle, 77u);
    ++g_lockCalls;
    return g_lockResult;
}
int32_t CountingUnlock(uint32_t handle) {
    EXPECT_EQ(handle, 77u);
    ++g_unlockCalls;
    return g_unlockResult;
}

// Installed lock callbacks replace the busy byte: every entry point calls them in pairs, and a
// callback that fails gives 213 with nothing held.
TEST_F(MapCardTest, MapLockCallbacksGuardEveryEntry) {
    WriteCard();
    MapInstance* m = Open();
    struct Refused {
        uint32_t handle;
        MapLockFn lock, unlock;
    } refused[] = {{0, CountingLock, CountingUnlock},
                   {77, nullptr, CountingUnlock},
                   {77, CountingLock, nullptr}};
    for (const Refused& r : refused)
        EXPECT_EQ(SetMapLockCallbacks(r.handle, r.lock, r.unlock), MAPDB_LOCK_CALLBACK_FAILED);
    EXPECT_EQ(m->lockFn, nullptr);
    ASSERT_EQ(SetMapLockCallbacks(77, CountingLock, CountingUnlock), 0);
    g_lockCalls = g_unlockCalls = g_lockResult = g_unlockResult = 0;
    CellUnitView v;
    ASSERT_EQ(LoadCellUnit(VaduzCell(), 5, &v), 0);
    EXPECT_EQ(ReleaseCellUnit(&v), 0);
    void* block = MapAlloc(1024);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(MapFree(block), 0);
    EXPECT_GE(g_lockCalls, 4);
    EXPECT_EQ(g_lockCalls, g_unlockCalls);
    EXPECT_EQ(m->mapLockBusy, 0); // the byte is not used
    // The lock refused: 213 from the loads, nothing allocated or held.
    g_lockResult = 1;
    EXPECT_EQ(EnterMapLock(m), MAPDB_LOCK_CALLBACK_FAILED);
    EXPECT_EQ(LoadCellUnit(VaduzCell(), 5, &v), MAPDB_LOCK_CALLBACK_FAILED);
    EXPECT_EQ(v.heldCount, 0);
    EXPECT_EQ(MapAlloc(1024), nullptr);
    int32_t flag = -1;
    EXPECT_EQ(CellHasBaseData(VaduzCell(), &flag), MAPDB_LOCK_CALLBACK_FAILED);
    EXPECT_EQ(flag, 0);
    g_lockResult = 0;
    g_unlockResult = 1;
    EXPECT_EQ(LeaveMapLock(m), MAPDB_LOCK_CALLBACK_FAILED);
    g_unlockResult = 0;
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

// The polygon and radius listings, the cells near a point and the cached-first order.
// A record of 8-byte fields lies on 8 bytes inside its pool block, however the pool's 4-byte
// aligned blocks fall; the pool's free room is what it can still hand out.
TEST_F(MapCardTest, AlignedBlocksAndThePoolsFreeRoom) {
    WriteCard();
    MapInstance* m = Open();
    const uint32_t room = MapPoolFreeRoom();
    EXPECT_EQ(room, uint32_t(PoolGapSize(m->pool)));
    EXPECT_GT(room, 1u << 20);
    std::vector<void*> blocks;
    for (uint32_t size : {4u, 12u, 20u, 1000u, 4u, 36u}) {
        void* block = nullptr;
        auto* at = static_cast<uint8_t*>(MapAllocAligned8(size, &block));
        ASSERT_NE(at, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u) << size;
        EXPECT_GE(at, static_cast<uint8_t*>(block));
        EXPECT_LE(at + size, static_cast<uint8_t*>(block) + size + 4) << size;
        std::memset(at, 0xA5, size);
        blocks.push_back(block);
    }
    // The same for records given back by their own address.
    std::vector<void*> records;
    for (uint32_t size : {4u, 12u, 20u, 1000u, 4u, 36u}) {
        auto* at = static_cast<uint8_t*>(MapAllocRecord8(size));
        ASSERT_NE(at, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(at) % 8, 0u) << size;
        std::memset(at, 0x5A, size);
        records.push_back(at);
    }
    EXPECT_LT(MapPoolFreeRoom(), room);
    for (void* block : blocks)
        EXPECT_EQ(MapFree(block), 0);
    for (void* record : records)
        EXPECT_EQ(MapFreeRecord8(record), 0);
    EXPECT_EQ(MapPoolFreeRoom(), room);
    EXPECT_EQ(MapAllocRecord8(room), nullptr);
    void* block = &blocks;
    EXPECT_EQ(MapAllocAligned8(room + 1, &block), nullptr);
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(FreeMapDatabase(), 0);
    EXPECT_EQ(MapPoolFreeRoom(), 0u);
}

TEST_F(MapCardTest, PolygonRadiusAndNearListings) {
    WriteCard();
    MapInstance* m = Open();
    // A closed right triangle over a 3 x 3 block of level-3 cells: the three cells beyond its
    // hypotenuse (which passes some 8,000 units short of their corners) are left out.
    const int32_t corner = Level3Cell();
    int32_t x0, y0, x1, y1;
    CellRect(corner, &x0, &y0, &x1, &y1);
    const int32_t w = x1 - x0, h = y1 - y0;
    GeoPoint triangle[] = {{x0 + 10, y0 + 10},
                           {x0 + 3 * w - 10000, y0 + 10},
                           {x0 + 10, y0 + 3 * h - 10000},
                           {x0 + 10, y0 + 10}};
    int32_t list[32], count = 32;
    ASSERT_EQ(ListCellsInPolygon(1, 3, 4, triangle, &count, list), 6);
    std::set<int32_t> got(list, list + 6), want;
    const int32_t cols = 720;
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t col = 0; col + row < 3; ++col)
            want.insert(corner + row * cols + col);
    EXPECT_EQ(got, want);
    GeoPoint flat[] = {{x0, y0}, {x0 + w, y0}, {x0 + 2 * w, y0}};
    count = 32;
    EXPECT_EQ(ListCellsInPolygon(1, 3, 3, flat, &count, list), -1);
    EXPECT_EQ(ListCellsInPolygon(1, 3, 2, triangle, &count, list), -1);
    EXPECT_EQ(ListCellsInPolygon(1, 3, 4001, triangle, &count, list), -1);

    // Around the middle of a level-1 cell that lies in the middle of its parent: 1 km stays
    // inside it (about 48,000 x 32,000 units each way), 2 km reaches its eight neighbours.
    const int32_t middle = CellInParentByIndex(FirstChild(UndividedCell()), 2, 5);
    CellRect(middle, &x0, &y0, &x1, &y1);
    const int32_t cx = x0 + 56250, cy = y0 + 37500;
    EXPECT_EQ(ListCellsAroundPoint(cx, cy, 1000, 1, 2, list, 32), 2);
    EXPECT_EQ(list[0], UndividedCell()); // coarser level first
    EXPECT_EQ(list[1], middle);
    ASSERT_EQ(ListCellsAroundPoint(cx, cy, 2000, 2, 1, list, 32), 10);
    EXPECT_EQ(list[0], UndividedCell());
    EXPECT_EQ(std::set<int32_t>(list + 1, list + 10),
              (std::set<int32_t>{middle - 11521, middle - 11520, middle - 11519, middle - 1, middle,
                                 middle + 1, middle + 11519, middle + 11520, middle + 11521}));
    list[4] = 0;
    EXPECT_EQ(ListCellsAroundPoint(cx, cy, 2000, 2, 1, list, 4), 10); // counts past the room
    EXPECT_EQ(list[4], 0);
    EXPECT_EQ(ListCellsAroundPoint(cx, cy, 900000, 5, 5, nullptr, 0),
              ListCellsAroundPoint(cx, cy, 500000, 5, 5, nullptr, 0)); // capped at 500 km

    // Only the west and south borders count, within 3 units.
    struct Near {
        int32_t dx, dy, n1, n2, n3;
    } near[] = {
        {100, 100, -1, -1, -1},       {100, 1, middle - 11520, -1, -1},
        {1, 100, middle - 1, -1, -1}, {1, 1, middle - 11520, middle - 11521, middle - 1},
        {3, 100, -1, -1, -1},         {112499, 74999, -1, -1, -1},
    };
    for (const Near& n : near) {
        int32_t c = 0, a = 0, b = 0, d = 0;
        EXPECT_EQ(CellsNearPoint(1, x0 + n.dx, y0 + n.dy, &c, &a, &b, &d), middle);
        EXPECT_EQ(c, middle);
        EXPECT_EQ(a, n.n1) << n.dx << "," << n.dy;
        EXPECT_EQ(b, n.n2) << n.dx << "," << n.dy;
        EXPECT_EQ(d, n.n3) << n.dx << "," << n.dy;
    }

    // Cells the cache holds move to the front, the others keep their order behind them.
    const int32_t a = Child(0), b = Child(1), c = Child(2), d = Child(3), e = Child(4);
    CellUnitView held;
    ASSERT_EQ(LoadCellUnit(d, 5, &held), 0);
    ReleaseCellUnit(&held);
    ASSERT_EQ(LoadCellUnit(b, 5, &held), 0);
    int32_t order[] = {a, b, c, d, e};
    OrderCachedCellsFirst(m, order, 5);
    EXPECT_EQ(std::vector<int32_t>(order, order + 5), (std::vector<int32_t>{b, d, a, c, e}));
    // The listings put them first too.
    int32_t px0, py0, px1, py1;
    CellRect(ParentCellOf(a), &px0, &py0, &px1, &py1);
    count = 32;
    ASSERT_EQ(ListCellsInRect(1, 1, px0, py0, px0 + 5 * 112500 / 2, py0 + 75000 / 2, &count, list),
              3);
    EXPECT_EQ(std::vector<int32_t>(list, list + 3), (std::vector<int32_t>{b, a, c}));
    ReleaseCellUnit(&held);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

} // namespace test_map_card
