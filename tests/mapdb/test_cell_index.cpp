// The cell index's lookups on pages the kit wrote and damaged: every order of lookups gives
// what a lookup straight after the page's read gives, and what the page's bytes say; a listing
// of the widest pages a page record allows takes time in proportion to their cells.
#include "tests/mapdb/map_card_fixture.h"
#include "tests/mapdb/wide_pages.h"

#include "mapdb/cell_index.h"
#include "platform/le_bytes.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>

namespace test_cell_index {

using Files = std::vector<KitMapFile>;

// What the page's bytes say of (column, row): the result code, the row word and the offset of
// the cell's first block (the base of its row and the stored sizes of the cells before it, a
// sub-cell table by its inflated size).
struct Expected {
    int32_t rc;
    uint32_t rowWord;
    int32_t offset;
};

Expected FromBytes(const Bytes& page, int32_t columns, int32_t rows, int32_t sb, int32_t column,
                   int32_t row) {
    if (column < 0 || row < 0 || column >= columns || row >= rows)
        return {MAPDB_BAD_ARGUMENT, 0, -1};
    if (sb < 1 || sb > 3) return {MAPDB_BAD_FORMAT, 0, -1};
    const uint64_t rowBytes = 8 + uint64_t(columns) * uint64_t(sb) * 8;
    if (rowBytes * uint64_t(row + 1) > page.size()) return {MAPDB_BAD_FORMAT, 0, -1};
    const uint8_t* at = page.data() + rowBytes * uint64_t(row);
    uint64_t offset = GetLe32(at + 4);
    for (int32_t i = 0; i < column * sb; ++i) {
        const uint32_t stored = GetLe32(at + 8 + 8 * i);
        offset += (stored & 0x80000000u) != 0 ? GetLe32(at + 12 + 8 * i) : stored;
    }
    if (offset > 0x7FFFFFFF) return {MAPDB_BAD_FORMAT, GetLe32(at), -1};
    return {MAPDB_OK, GetLe32(at), int32_t(offset)};
}

bool SameEntry(const CellIndexEntry& a, const CellIndexEntry& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class CellIndexTest : public MapCardTest {
public:
    // The level-3 cell's page record (the kit's last page table holds only it).
    uint8_t* Level3Record(Files& f) { return f[1].bytes.data() + layout_.pageTables.back(); }

    // The card with the level-3 page record and page changed by edit, opened.
    void WriteAndOpen(const std::function<void(Files&, uint8_t* record)>& edit) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        WriteCard(nullptr, [&](Files& f) {
            if (edit) edit(f, Level3Record(f));
        });
        file_ = ReadAll(Host("NAVIROAD.PXD"));
        MapInstance* m = Open();
        ASSERT_EQ(m->openResult, 0u);
        road_ = m->fileRole1;
        ASSERT_NE(road_, nullptr);
    }

    static Bytes ReadAll(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Reads the cell's page afresh: no lookup has stood in it.
    int32_t Load(int32_t cell) {
        ResetCellIndexCache(&road_->index);
        return LoadCellIndexPage(nullptr, cell, road_->file, &road_->index);
    }

    // The level-3 page record's words and its page, from the file's bytes.
    struct Page {
        int32_t columns, rows, sb;
        Bytes bytes;
    };
    Page PageOfRecord() const {
        const uint8_t* r = file_.data() + layout_.pageTables.back();
        const uint32_t at = GetLe32(r + 28), size = GetLe32(r + 32);
        return {GetLeI16(r + 20), GetLeI16(r + 22), r[24],
                Bytes(file_.begin() + at, file_.begin() + at + size)};
    }

    LayerFileRecord* road_ = nullptr;
    Bytes file_;
};

struct Place {
    int32_t column, row;
};

// Lookups in every order over a page: row by row, each row from east to west, column by
// column, at random with repeats, and alternating with another page read into the same cache.
TEST_F(CellIndexTest, EveryOrderOfLookupsGivesTheEntryOfTheCellAlone) {
    std::mt19937 random(115);
    auto word = [&](uint32_t limit) { return uint32_t(random() % limit); };
    struct Case {
        const char* what;
        std::function<void(Files&, uint8_t* record)> edit;
        bool found = true; // some lookup finds its cell
    };
    const Case cases[] = {
        {"the kit's page", nullptr},
        {"3,103 columns with sizes of every kind",
         [&](Files& f, uint8_t* r) {
             Bytes& b = f[1].bytes;
             const uint32_t at = uint32_t(b.size());
             Bytes page(kWidePageBytes, 0);
             PutLe32(page.data(), 5);
             PutLe32(page.data() + 4, 1000);
             for (int32_t c = 0; c < kWidePageColumns; ++c) {
                 const uint32_t kind = word(4);
                 uint32_t stored = kind == 0 ? 0 : word(1u << 20);
                 if (kind == 3) stored |= 0x80000000u; // a sub-cell table
                 PutLe32(page.data() + 8 + 8 * c, stored);
                 PutLe32(page.data() + 12 + 8 * c, word(1u << 22));
             }
             b.insert(b.end(), page.begin(), page.end());
             r = b.data() + layout_.pageTables.back();
             PutLe16(r + 20, uint16_t(kWidePageColumns));
             PutLe16(r + 22, 1);
             r[24] = 1;
             PutLe32(r + 28, at);
             PutLe32(r + 32, kWidePageBytes);
         }},
        {"rows past the bytes read", [](Files&, uint8_t* r) { PutLe16(r + 22, 32767); }},
        {"a page cut after two rows", [](Files&, uint8_t* r) { PutLe32(r + 32, 1500); }},
        {"sizes past 2 GB within the first row",
         [](Files& f, uint8_t* r) {
             uint8_t* page = f[1].bytes.data() + GetLe32(r + 28);
             PutLe32(page + 4, 0x7FFF0000u);
             for (int32_t i = 0; i < 30 * 3; ++i)
                 PutLe32(page + 8 + 8 * i, 0x1000);
         }},
        {"a sub-cell table's mark on every sub-block",
         [&](Files& f, uint8_t* r) {
             uint8_t* page = f[1].bytes.data() + GetLe32(r + 28);
             for (int32_t row = 0; row < 30; ++row)
                 for (int32_t i = 0; i < 30 * 3; ++i) {
                     uint8_t* e = page + row * 728 + 8 + 8 * i;
                     PutLe32(e, word(5000) | (i % 2 == 0 ? 0x80000000u : 0));
                     PutLe32(e + 4, word(9000));
                 }
         }},
        {"no sub-blocks", [](Files&, uint8_t* r) { r[24] = 0; }, false},
        {"four sub-blocks", [](Files&, uint8_t* r) { r[24] = 4; }, false},
        {"more columns than the page holds", [](Files&, uint8_t* r) { PutLe16(r + 20, 4000); },
         false},
        {"a negative column count", [](Files&, uint8_t* r) { PutLe16(r + 20, 0xFFFF); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAndOpen(c.edit);
        if (HasFatalFailure()) return;
        ASSERT_EQ(Load(Level3Cell()), 0);
        const Page record = PageOfRecord();
        const Bytes& page = record.bytes;
        const int32_t columns = record.columns, rows = record.rows, sb = record.sb;
        // Every place of the rows inside the page and two past them, and one outside each side.
        const uint64_t rowBytes =
            8 + uint64_t(std::max(columns, 0)) * uint64_t(std::max(sb, 1)) * 8;
        const int32_t lastRow =
            int32_t(std::min<uint64_t>(uint64_t(rows), page.size() / rowBytes + 2));
        const int32_t lastColumn = std::clamp(columns, 0, kWidePageColumns);
        std::vector<Place> places;
        for (int32_t row = -1; row <= lastRow; ++row)
            for (int32_t column = -1; column <= lastColumn; ++column)
                places.push_back({column, row});
        // Each alone, straight after the page's read, and against the bytes.
        std::vector<CellIndexEntry> alone(places.size());
        int32_t found = 0;
        std::vector<int32_t> codes(places.size());
        for (size_t i = 0; i < places.size(); ++i) {
            const Place& p = places[i];
            ASSERT_EQ(Load(Level3Cell()), 0);
            codes[i] = LookupCellIndex(&road_->index, p.column, p.row, &alone[i]);
            const Expected e = FromBytes(page, columns, rows, sb, p.column, p.row);
            ASSERT_EQ(codes[i], e.rc) << p.column << "," << p.row;
            EXPECT_EQ(alone[i].offset, e.offset) << p.column << "," << p.row;
            if (e.rc == MAPDB_OK) {
                EXPECT_EQ(alone[i].rowWord, e.rowWord);
                ++found;
            }
        }
        // The orders.
        std::vector<size_t> forward(places.size());
        for (size_t i = 0; i < forward.size(); ++i)
            forward[i] = i;
        std::vector<size_t> eastToWest = forward, byColumn = forward, atRandom;
        const size_t width = size_t(lastColumn + 2);
        for (size_t at = 0; at < eastToWest.size(); at += width)
            std::reverse(eastToWest.begin() + long(at), eastToWest.begin() + long(at + width));
        std::stable_sort(byColumn.begin(), byColumn.end(),
                         [&](size_t a, size_t b) { return places[a].column < places[b].column; });
        for (size_t i = 0; i < 3 * places.size(); ++i)
            atRandom.push_back(random() % places.size());
        for (const auto* order : {&forward, &eastToWest, &byColumn, &atRandom}) {
            ASSERT_EQ(Load(Level3Cell()), 0);
            for (size_t i : *order) {
                CellIndexEntry e;
                ASSERT_EQ(LookupCellIndex(&road_->index, places[i].column, places[i].row, &e),
                          codes[i]);
                ASSERT_TRUE(SameEntry(e, alone[i])) << places[i].column << "," << places[i].row;
            }
        }
        // Another page read between two lookups of one row: the walk starts again.
        for (size_t i = 0; i < places.size(); i += 7) {
            ASSERT_EQ(LoadCellIndexPage(nullptr, UndividedCell(), road_->file, &road_->index), 0);
            CellIndexEntry e;
            LookupCellInPage(&road_->index, UndividedCell(), &e);
            ASSERT_EQ(LoadCellIndexPage(nullptr, Level3Cell(), road_->file, &road_->index), 0);
            ASSERT_EQ(LookupCellIndex(&road_->index, places[i].column, places[i].row, &e),
                      codes[i]);
            ASSERT_TRUE(SameEntry(e, alone[i])) << places[i].column << "," << places[i].row;
        }
        EXPECT_EQ(found > 0, c.found);
        FreeMapDatabase();
    }
}

// Levels 3..7 with 384 records each of a page 3,103 columns wide: the listing names every cell
// with a block whose place lies in the world (the page reaches far past its east edge), in a
// time of its cells (209 s in the Release build while each lookup added up its row's sizes from
// the start and the listing tried each of the 32,767 rows the records claim; 28 ms since).
TEST_F(CellIndexTest, AListingOfTheWidestPagesTakesTimeInProportionToTheirCells) {
    constexpr int32_t kRecords = 384, kEvery = 97;
    WriteCard(nullptr, [](Files& f) { f[1].bytes = WithWidePages(f[1].bytes, kRecords, kEvery); });
    ASSERT_EQ(Open()->openResult, 0u);
    std::vector<int32_t> cells(70000);
    const auto start = std::chrono::steady_clock::now();
    const int32_t n = ListIndexedCells(1, cells.data(), int32_t(cells.size()));
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The 16 level-1 cells and the undivided level-2 cell, then the wide pages' cells from the
    // world's middle (the pages' corner) eastwards.
    int32_t inWorld = 0;
    for (int32_t level = 3; level <= 7; ++level) {
        int32_t w, h;
        CellSizeAtLevel(level, &w, &h);
        for (int64_t c = 0; c < kWidePageColumns; c += kEvery)
            if (c * w <= WORLD_X1) ++inWorld;
    }
    EXPECT_EQ(n, 17 + kRecords * inWorld);
    EXPECT_LT(seconds, 2.0);
}

} // namespace test_cell_index
