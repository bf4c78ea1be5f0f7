// The traffic data file's reader: opening and refusing files, the index and road groups in the
// inline buffer or apart, the traffic units the map database builds through the hooks, and the
// location entries.
#include "mapdb/mapdb_result.h"
#include "mapdb/unit_cache.h"
#include "platform/le_bytes.h"
#include "tests/render/traffic_fixture.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace test_tmc_overlay {

// A file with n index entries (no shapes) and g road groups.
Bytes WideFile(int32_t entries, int32_t groups) {
    KitTrafficSpec spec;
    spec.x1 = spec.y1 = 1000;
    spec.locationCount = 1;
    spec.groups.assign(size_t(groups), KitTrafficGroup{0, 0, 0});
    for (int32_t i = 0; i < entries; ++i)
        spec.cells.push_back({uint32_t(5000 + i), {}});
    return BuildTrafficFile(spec);
}

TEST_F(TrafficTest, OpensTheKitFileAndDecodesItsIndex) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    EXPECT_EQ(Overlay()->levelCount, 3);
    EXPECT_EQ(Overlay()->levels[0].styleId, 10011);
    EXPECT_EQ(Overlay()->levels[2].threshold, 0);
    ASSERT_EQ(OpenTraffic(BuildTrafficFile(SmallSpec())), 0);
    const TmcOverlay* o = Overlay();
    ASSERT_NE(o->file, nullptr);
    EXPECT_EQ(o->roadGroupsApart, 0);
    EXPECT_EQ(o->roadGroups, o->inlineBuffer + 2 * 16);
    EXPECT_EQ(o->roadGroups[12 + 10], 1); // second group one-sided
    const uint32_t c1 = uint32_t(CellIdAtPoint(1, kVaduzX, kVaduzY));
    const TrafficIndexEntry* e = FindTrafficIndexEntry(o->index, 2, c1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->shapeCount, 3);
    EXPECT_EQ(e->pointCount, 9);
    EXPECT_EQ(o->cellIndexCapacity,
              CellCountInRect(1, int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_X0)),
                              int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_Y0)),
                              int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_X1)),
                              int32_t(TrafficHeaderWord(o, TRAFFIC_HDR_Y1))));
    EXPECT_NE(o->cellIndex, nullptr);
    TmcOverlayExit(&nav_);
    EXPECT_EQ(o->file, nullptr);
    EXPECT_EQ(o->cellIndex, nullptr);
    EXPECT_EQ(EngineBlocks(), 0);
    EXPECT_EQ(o->levelCount, 3); // the level table stays
}

TEST_F(TrafficTest, InlineBufferLimits) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    const int32_t before = EngineBlocks();
    // 6,144 entries fill the buffer; one more is refused before anything is allocated.
    ASSERT_EQ(OpenTraffic(WideFile(6144, 0)), 0);
    TmcOverlayExit(&nav_);
    EXPECT_EQ(OpenTraffic(WideFile(6145, 0)), 3);
    EXPECT_EQ(Overlay()->file, nullptr);
    EXPECT_EQ(EngineBlocks(), before);
    // Index plus groups of exactly 98,304 bytes keep the groups inline; one group more moves
    // them to a block of their own, which the exit frees.
    const int32_t entries = 6000, groups = (98304 - 16 * entries) / 12;
    ASSERT_EQ(16 * entries + 12 * groups, 98304);
    ASSERT_EQ(OpenTraffic(WideFile(entries, groups)), 0);
    EXPECT_EQ(Overlay()->roadGroupsApart, 0);
    ASSERT_EQ(OpenTraffic(WideFile(entries, groups + 1)), 0);
    EXPECT_EQ(Overlay()->roadGroupsApart, 1);
    EXPECT_EQ(EngineBlocks(), before + 2); // the groups and the cell index
    TmcOverlayExit(&nav_);
    EXPECT_EQ(Overlay()->roadGroupsApart, 0);
    EXPECT_EQ(EngineBlocks(), before);
}

TEST_F(TrafficTest, DamagedFilesAreRefusedAndLeaveNoFileOpen) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    KitTrafficLayout l{};
    const Bytes good = BuildTrafficFile(SmallSpec(), &l);
    auto with32 = [&](uint32_t at, uint32_t v) {
        Bytes b = good;
        PutLe32(b.data() + at, v);
        return b;
    };
    auto cut = [&](uint32_t size) { return Bytes(good.begin(), good.begin() + size); };
    const struct {
        const char* what;
        Bytes bytes;
        int32_t result;
    } cases[] = {
        {"wrong magic", with32(0, 0x00993326), 2},
        {"header cut short", cut(231), 2},
        {"no location entries", with32(152, 0), 1},
        {"negative index count", with32(160, 0xFFFFFFFF), 1},
        {"inverted rectangle in x", with32(116, GetLe32(good.data() + 108) - 1), 1},
        {"inverted rectangle in y", with32(120, GetLe32(good.data() + 112) - 1), 1},
        {"road groups cut short", cut(l.groupOffset + 12), 1},
        {"index cut short", cut(l.indexOffset + 20), 1},
        {"index offset past the end", with32(164, 0x7FFFFFF0), 1},
        {"empty file", Bytes{}, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(OpenTraffic(c.bytes), c.result);
        EXPECT_EQ(Overlay()->file, nullptr);
        EXPECT_EQ(Overlay()->cellIndex, nullptr);
        EXPECT_EQ(TrafficUnitSize(&nav_, uint32_t(CellIdAtPoint(1, kVaduzX, kVaduzY))), 0u);
        // Reopening a good file afterwards starts cleanly.
        ASSERT_EQ(OpenTraffic(good), 0);
        EXPECT_NE(Overlay()->file, nullptr);
    }
    EXPECT_EQ(TmcOpenFile(&nav_, CardPath("TMC/KIT/NONE.DAT").c_str()), 1);
    TmcOverlayExit(&nav_);
    TmcOverlayExit(&nav_); // twice: nothing freed twice
    EXPECT_EQ(EngineBlocks(), 0);
}

TEST_F(TrafficTest, UnitsAreFilledFromTheCellsEntry) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    KitTrafficSpec spec = SmallSpec();
    const uint32_t level5 = uint32_t(CellIdAtPoint(5, kVaduzX, kVaduzY));
    spec.cells.push_back({level5, {Stretch(40, kVaduzX, kVaduzY, 2)}});
    ASSERT_EQ(OpenTraffic(BuildTrafficFile(spec)), 0);
    const uint32_t c1 = uint32_t(CellIdAtPoint(1, kVaduzX, kVaduzY));
    const uint32_t size = TrafficUnitSize(&nav_, c1);
    ASSERT_EQ(size, (9u + 2) * 8 + 36 * 3);
    std::vector<uint8_t> unit(size + 1, 0xEE);
    uint32_t written = 77;
    // One byte short: nothing written.
    EXPECT_EQ(TrafficUnitFill(&nav_, c1, unit.data(), size - 1, &written), 3);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(unit[0], 0xEE);
    EXPECT_EQ(TrafficUnitFill(&nav_, level5, unit.data(), size, &written), -1);
    EXPECT_EQ(TrafficUnitFill(&nav_, c1 + 1, unit.data(), size, &written), -1);
    EXPECT_EQ(TrafficUnitFill(&nav_, c1, nullptr, size, &written), -1);
    ASSERT_EQ(TrafficUnitFill(&nav_, c1, unit.data(), size, &written), 0);
    EXPECT_EQ(written, size);
    EXPECT_EQ(unit[size], 0xEE);
    // The head holds offsets (16 and 16 + 36 x S) and the counts.
    EXPECT_EQ(GetLe32(unit.data()), 16u);
    EXPECT_EQ(GetLe32(unit.data() + 4), 16u + 36 * 3);
    EXPECT_EQ(GetLe32(unit.data() + 8), 3u);
    EXPECT_EQ(GetLe32(unit.data() + 12), 9u);
    // Sorted by cell then code; first points relative to the unit's own points (this cell's
    // points start at 0 in the file, so they equal the file's values: 0, 2, 6).
    const uint32_t codes[3] = {10, 20, 30}, firsts[3] = {0, 2, 6}, counts[3] = {2, 4, 3};
    for (int32_t i = 0; i < 3; ++i) {
        const uint8_t* r = unit.data() + 16 + 36 * i;
        EXPECT_EQ(GetLe32(r), codes[i]);
        EXPECT_EQ(GetLe32(r + 24), firsts[i]);
        EXPECT_EQ(GetLeI16(r + 28), int16_t(counts[i]));
    }
    const uint8_t* p = unit.data() + 16 + 36 * 3 + 8 * 2; // code 20's first point
    EXPECT_EQ(GetLeI32(p), kVaduzX);
    EXPECT_EQ(GetLeI32(p + 4), kVaduzY);

    // The level-2 cell's records come after the level-1 cell's in the file: its first point
    // field is the file's value minus the entry's first point.
    const uint32_t c2 = uint32_t(CellIdAtPoint(2, kVaduzX, kVaduzY));
    ASSERT_EQ(TrafficUnitFill(&nav_, c2, unit.data(), TrafficUnitSize(&nav_, c2), &written), 0);
    EXPECT_EQ(GetLe32(unit.data() + 16 + 24), 0u);
}

TEST_F(TrafficTest, EntriesPointingOutsideTheTablesGiveNoUnit) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    KitTrafficLayout l{};
    const Bytes good = BuildTrafficFile(SmallSpec(), &l);
    const uint32_t c1 = uint32_t(CellIdAtPoint(1, kVaduzX, kVaduzY));
    // The level-1 cell's entry: damage its first shape, first point and counts.
    uint32_t entry = l.indexOffset;
    while (GetLe32(good.data() + entry) != c1)
        entry += 16;
    const struct {
        const char* what;
        uint32_t at; // in the entry
        uint32_t value;
        bool half;
    } cases[] = {
        {"first point past the points", 4, 1000, false},
        {"first point wraps", 4, 0xFFFFFFF8, false},
        {"first shape past the shapes", 8, 2, false},
        {"point count past the end", 12, 12, true},
        {"shape count past the end", 14, 5, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes b = good;
        uint8_t* e = b.data() + entry + c.at;
        if (c.half)
            PutLe16(e, uint16_t(c.value));
        else
            PutLe32(e, c.value);
        ASSERT_EQ(OpenTraffic(b), 0);
        EXPECT_EQ(TrafficUnitSize(&nav_, c1), 0u);
        std::vector<uint8_t> unit(4096);
        uint32_t written = 0;
        EXPECT_EQ(TrafficUnitFill(&nav_, c1, unit.data(), 4096, &written), -1);
        CellUnitView view;
        EXPECT_EQ(LoadCellUnit(int32_t(c1), 19, &view), MAPDB_DATA_ABSENT);
        ReleaseCellUnit(&view);
    }
}

TEST_F(TrafficTest, TheMapDatabaseBuildsTrafficLayersThroughTheHooks) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    const int32_t c1 = CellIdAtPoint(1, kVaduzX, kVaduzY);
    CellUnitView view;
    // No file: the layer is absent.
    EXPECT_EQ(LoadCellUnit(c1, 19, &view), MAPDB_DATA_ABSENT);
    ASSERT_EQ(OpenTraffic(BuildTrafficFile(SmallSpec())), 0);
    for (int32_t layer : {19, 20}) {
        SCOPED_TRACE(layer);
        ASSERT_EQ(LoadCellUnit(c1, layer, &view), 0);
        ASSERT_EQ(view.size, TrafficUnitSize(&nav_, uint32_t(c1)));
        EXPECT_EQ(GetLe32(view.data + 8), 3u);
        EXPECT_EQ(GetLe32(view.data + 16), 10u); // first record's code
        ReleaseCellUnit(&view);
    }
    // Cached: closing the file keeps what was built.
    TmcOverlayExit(&nav_);
    ASSERT_EQ(LoadCellUnit(c1, 19, &view), 0);
    EXPECT_EQ(GetLe32(view.data + 8), 3u);
    ReleaseCellUnit(&view);
    EXPECT_EQ(LoadCellUnit(CellIdAtPoint(1, kVaduzX + 900000, kVaduzY), 19, &view),
              MAPDB_DATA_ABSENT);
}

TEST(TrafficIndex, BinarySearchAndCellCounts) {
    // Signed order: the ids above 0x7FFFFFFF come first.
    const TrafficIndexEntry index[] = {
        {0x80000001u, 0, 0, 0, 0}, {3, 0, 0, 0, 0}, {9, 0, 0, 0, 0}, {12, 0, 0, 0, 0}};
    const struct {
        uint32_t id;
        int32_t found; // index or -1
    } lookups[] = {{3, 1}, {9, 2}, {12, 3}, {0x80000001u, 0}, {4, -1}, {13, -1}, {0, -1}};
    for (const auto& l : lookups) {
        const TrafficIndexEntry* e = FindTrafficIndexEntry(index, 4, l.id);
        EXPECT_EQ(e == nullptr ? -1 : int32_t(e - index), l.found) << l.id;
    }
    EXPECT_EQ(FindTrafficIndexEntry(index, 0, 3), nullptr);
    EXPECT_EQ(FindTrafficIndexEntry(nullptr, 4, 3), nullptr);

    int32_t w, h;
    CellSizeAtLevel(1, &w, &h);
    const struct {
        int32_t level, x0, y0, x1, y1, count;
    } counts[] = {
        {1, 0, 0, 0, 0, 4},
        {1, 0, 0, w - 1, h - 1, 4},
        {1, 0, 0, w, 2 * h, 12},
        {1, 10, 10, 9, 10, 0}, // inverted
        {0, 0, 0, 10, 10, 0},  // bad level
        {1, WORLD_X0, WORLD_Y0, WORLD_X1, WORLD_Y1,
         int32_t(std::min<int64_t>(INT32_MAX, (int64_t(WORLD_X1 - WORLD_X0) / w + 2) *
                                                  (int64_t(WORLD_Y1 - WORLD_Y0) / h + 2)))},
    };
    for (const auto& c : counts)
        EXPECT_EQ(CellCountInRect(c.level, c.x0, c.y0, c.x1, c.y1), c.count)
            << c.level << " " << c.x1;
}

TEST_F(TrafficTest, LocationEntriesOfWholeGroupsInsideTheTable) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    ASSERT_EQ(OpenTraffic(BuildTrafficFile(SmallSpec())), 0);
    const uint8_t* g0 = Overlay()->roadGroups;
    const uint8_t* g1 = g0 + 12;
    uint8_t out[16 * 8];
    const uint8_t* both[] = {g0, g1};
    ASSERT_EQ(TmcReadLocationEntries(&nav_, both, 2, out, 8), 3);
    for (uint32_t i = 0; i < 3; ++i)
        EXPECT_EQ(GetLe32(out + 16 * i), i);                      // each kit entry names its index
    EXPECT_EQ(TmcReadLocationEntries(&nav_, both, 2, out, 2), 2); // the second group would pass
    EXPECT_EQ(TmcReadLocationEntries(&nav_, both, 0, out, 8), 0);
    uint8_t wild[12] = {};
    PutLe16(wild, 2);
    PutLe32(wild + 4, 2); // entries 2 and 3 of a table of 3
    const uint8_t* outside[] = {wild};
    EXPECT_EQ(TmcReadLocationEntries(&nav_, outside, 1, out, 8), 0);
    EXPECT_EQ(TmcCheckOverlay(&nav_, nullptr, 1), 0);
    EXPECT_EQ(TmcCheckOverlay(&nav_, nullptr, 0), -1);
    EXPECT_EQ(TmcOverlaySize(), sizeof(TmcOverlay));
    TmcOverlayExit(&nav_);
    EXPECT_EQ(TmcReadLocationEntries(&nav_, both, 2, out, 8), 0);
}

} // namespace test_tmc_overlay
