// The map database on cards the kit writes: the open sequence, the index, the cache.
#include "tests/mapdb/map_card_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/cell_index.h"
#include "mapdb/unit_store.h"
#include "port/win_thread.h"

#include <atomic>
#include <random>
#include <thread>

namespace {

bool SameBytes(const CellUnitView& v, const Bytes& expected) {
    return v.data != nullptr && v.size == expected.size() &&
           std::memcmp(v.data, expected.data(), expected.size()) == 0;
}

} // namespace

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

namespace {

// The page record of a page key in a page table of the layer file, or -1.
int64_t FindPageRecord(const Bytes& file, uint32_t table, uint32_t count, int32_t key) {
    for (uint32_t i = 0; i < count; ++i)
        if (int32_t(GetLe32(file.data() + table + 36 * i)) == key) return table + 36 * i;
    return -1;
}

} // namespace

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
