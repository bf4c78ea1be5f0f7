// The cache under pressure: eviction, a full unit table, layer 6 that cannot settle, threads.
#include "tests/mapdb/map_card_fixture.h"

#include "mapdb/map_pool.h"
#include "mapdb/unit_store.h"
#include "port/win_thread.h"
#include "port/win_time.h"

#include <atomic>
#include <functional>
#include <random>

namespace test_unit_cache {

// The shared fixture under this program's own suite name: ctest knows a suite by its name
// alone.
using UnitCacheTest = MapCardTest;

// Level-1 road cells of `parents` level-2 cells east of Vaduz, each unit with `fill` bytes.
std::vector<int32_t> AddCells(KitLayerSpec& s, int32_t parents, uint32_t fill) {
    s.cells.clear();
    std::vector<int32_t> ids;
    int32_t first = CellIdAtPoint(2, kVaduzX, kVaduzY);
    for (int32_t p = 0; p < parents; ++p) {
        int32_t x0, y0, x1, y1;
        CellRect(first + p, &x0, &y0, &x1, &y1);
        int32_t corner = CellIdAtPoint(1, x0, y0);
        for (int32_t i = 0; i < 16; ++i) {
            int32_t id = CellInParentByIndex(corner, 2, i);
            s.cells.push_back(MapCardTest::RoadCell(id, fill));
            ids.push_back(id);
        }
    }
    return ids;
}

bool SameBytes(const CellUnitView& v, const Bytes& expected) {
    return v.data != nullptr && v.size == expected.size() &&
           std::memcmp(v.data, expected.data(), expected.size()) == 0;
}

TEST_F(UnitCacheTest, EvictionTakesTheLeastRecentlyUsedAndNeverAHeldUnit) {
    std::vector<int32_t> ids;
    WriteCard([&](KitLayerSpec& s) { ids = AddCells(s, 3, 30000); });
    MapInstance* m = Open(600u << 10); // room for a handful of units
    ASSERT_NE(m->pool, nullptr);
    CellUnitView held;
    ASSERT_EQ(LoadCellUnit(ids[0], 5, &held), 0);
    const uint8_t* heldData = held.data;
    int32_t evictedFirst = -1;
    for (size_t i = 1; i < ids.size(); ++i) {
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(ids[i], 5, &v), 0) << i;
        ASSERT_TRUE(SameBytes(v, UnitFor(ids[i], 2, 30000))) << i;
        ReleaseCellUnit(&v);
        if (evictedFirst < 0 && FindUnitEntry(m, ids[1], 2) == nullptr) evictedFirst = int32_t(i);
    }
    ASSERT_GT(evictedFirst, 0) << "the pool never ran short";
    // The oldest released unit went first; the newest is still there; the held one never moved.
    EXPECT_NE(FindUnitEntry(m, ids.back(), 2), nullptr);
    EXPECT_EQ(held.data, heldData);
    EXPECT_TRUE(SameBytes(held, UnitFor(ids[0], 2, 30000)));
    ReleaseCellUnit(&held);
    // An engine allocation evicts too, but only unreferenced units.
    CellUnitView again;
    ASSERT_EQ(LoadCellUnit(ids[5], 5, &again), 0);
    EXPECT_EQ(MapAlloc(m->poolSize), nullptr);
    EXPECT_TRUE(SameBytes(again, UnitFor(ids[5], 2, 30000)));
    ReleaseCellUnit(&again);
    void* big = MapAlloc(m->poolSize / 2);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(MapFree(big), 0);
    EXPECT_EQ(MapFree(big), MAPDB_NOT_IN_POOL);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

// A load or an engine block the pool has no room for, even with every unit no view holds gone,
// is counted (the log line at the end gives the counts); a load that made room counts nothing.
TEST_F(UnitCacheTest, TheFiguresCountWhatThePoolFoundNoRoomFor) {
    std::vector<int32_t> ids;
    WriteCard([&](KitLayerSpec& s) { ids = AddCells(s, 3, 30000); });
    MapInstance* m = Open(600u << 10);
    auto figures = [] {
        CellCacheFigures f{};
        GetCellCacheFigures(&f);
        return f;
    };
    for (const int32_t id : ids) {
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(id, 5, &v), 0);
        ReleaseCellUnit(&v);
    }
    ASSERT_GT(figures().evicted, 0u) << "the pool never ran short";
    EXPECT_EQ(figures().refusedUnits, 0u);
    // Every unit held: the first that finds no room fails and is counted.
    std::vector<CellUnitView> held(ids.size());
    size_t loaded = 0;
    int32_t rc = 0;
    while (loaded < ids.size() && (rc = LoadCellUnit(ids[loaded], 5, &held[loaded])) == 0)
        ++loaded;
    ASSERT_LT(loaded, ids.size()) << "every unit fitted";
    EXPECT_EQ(rc, MAPDB_OUT_OF_MEMORY);
    EXPECT_EQ(figures().refusedUnits, 1u);
    EXPECT_EQ(figures().refusedBlocks, 0u);
    EXPECT_EQ(MapAlloc(m->poolSize), nullptr);
    EXPECT_EQ(figures().refusedBlocks, 1u);
    for (size_t i = 0; i < loaded; ++i)
        ReleaseCellUnit(&held[i]);
    void* block = MapAlloc(m->poolSize / 2);
    EXPECT_NE(block, nullptr);
    MapFree(block);
    EXPECT_EQ(figures().refusedBlocks, 1u);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

// Under pressure the units go strictly in the order of their last use, a held one never:
// what has gone is always the oldest part of the order.
TEST_F(UnitCacheTest, EvictionFollowsTheLastUse) {
    std::vector<int32_t> ids;
    WriteCard([&](KitLayerSpec& s) { ids = AddCells(s, 3, 30000); });
    MapInstance* m = Open(600u << 10);
    const int32_t unit = int32_t(UnitFor(ids[0], 2, 30000).size());
    auto touch = [&](int32_t id) {
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(id, 5, &v), 0);
        ASSERT_TRUE(SameBytes(v, UnitFor(id, 2, 30000)));
        ReleaseCellUnit(&v);
    };
    size_t loaded = 0;
    while (PoolGapSize(m->pool) >= 2 * unit && loaded + 8 < ids.size())
        touch(ids[loaded++]);
    ASSERT_GT(loaded, 6u);
    // Oldest first: 1, 3, 4, ... then 0, touched again; 2 is held throughout.
    CellUnitView held;
    ASSERT_EQ(LoadCellUnit(ids[2], 5, &held), 0);
    touch(ids[0]);
    std::vector<int32_t> order;
    for (size_t i = 1; i < loaded; ++i)
        if (i != 2) order.push_back(ids[i]);
    order.push_back(ids[0]);
    size_t gone = 0;
    for (size_t next = loaded; next < ids.size() && gone < order.size() - 1; ++next) {
        touch(ids[next]);
        order.push_back(ids[next]);
        // Every unit older than the youngest one gone has gone too.
        size_t present = 0;
        for (size_t k = 0; k < order.size(); ++k)
            if (FindUnitEntry(m, order[k], 2) != nullptr) {
                if (present == 0) present = k + 1;
            } else {
                EXPECT_EQ(present, 0u) << "unit " << k << " went before an older one";
            }
        gone = present - 1;
        EXPECT_NE(FindUnitEntry(m, ids[2], 2), nullptr);
    }
    ASSERT_GT(gone, 2u) << "the pool never ran short";
    EXPECT_TRUE(SameBytes(held, UnitFor(ids[2], 2, 30000)));
    ReleaseCellUnit(&held);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

// A released unit between two held ones cannot be compacted away: a new unit takes its front,
// and the rest stays a fragment behind it. When the fragment holds the unit and its stored
// bytes, those are staged in that rest; when it holds only the unit, the staging block comes
// from the high end.
TEST_F(UnitCacheTest, AFragmentBetweenHeldUnitsIsReused) {
    const uint32_t big = 30000;
    struct Case {
        const char* what;
        bool whole;
    } cases[] = {{"unit and stored bytes fit", true}, {"only the unit fits", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const int32_t a = Child(0), b = Child(1), cc = Child(2), d = Child(3);
        const Bytes fragmentUnit = UnitFor(b, 2, big);
        uint32_t dFill = c.whole ? big / 2 : big - 64;
        const Bytes dUnit = UnitFor(d, 2, dFill);
        const uint32_t stored = uint32_t(KitPackBlock(dUnit, 4).size());
        auto round4 = [](uint32_t n) { return (n + 3) & ~3u; };
        const uint32_t fragment = round4(uint32_t(fragmentUnit.size()));
        if (c.whole) {
            ASSERT_GE(fragment, round4(uint32_t(dUnit.size())) + round4(stored));
        } else {
            ASSERT_GT(fragment, round4(uint32_t(dUnit.size())));
            ASSERT_LT(fragment, round4(uint32_t(dUnit.size())) + round4(stored));
        }
        WriteCard([&](KitLayerSpec& s) {
            for (KitCell& k : s.cells) {
                if (k.id == a || k.id == b || k.id == cc) k = RoadCell(k.id, big);
                if (k.id == d) k = RoadCell(k.id, dFill);
            }
        });
        MapInstance* m = Open(600u << 10);
        CellUnitView va, vb, vc, vd;
        ASSERT_EQ(LoadCellUnit(a, 5, &va), 0);
        ASSERT_EQ(LoadCellUnit(b, 5, &vb), 0);
        ASSERT_EQ(LoadCellUnit(cc, 5, &vc), 0);
        const uint8_t* at = vb.data;
        ReleaseCellUnit(&vb);
        ASSERT_EQ(EnterMapLock(m), 0);
        MakeUnitFragment(m, FindUnitEntry(m, b, 2));
        LeaveMapLock(m);
        // The gap keeps room for the stored bytes only.
        void* spacer = MapAlloc(uint32_t(PoolGapSize(m->pool) - 4096) & ~3u);
        ASSERT_NE(spacer, nullptr);
        const int32_t gap = PoolGapSize(m->pool);
        ASSERT_LT(uint32_t(gap), round4(uint32_t(dUnit.size())) + round4(stored));
        ASSERT_EQ(LoadCellUnit(d, 5, &vd), 0);
        EXPECT_TRUE(SameBytes(vd, dUnit));
        EXPECT_EQ(vd.data, at);               // the fragment's front
        EXPECT_EQ(PoolGapSize(m->pool), gap); // the staging block went back
        // Held units stay where they were; the rest is a fragment right behind the new unit.
        CellUnitEntry* e = FindUnitEntry(m, d, 2);
        ASSERT_NE(e, nullptr);
        const CellUnitEntry& rest = e[1];
        EXPECT_EQ(rest.IsFragment, 1);
        EXPECT_EQ(rest.data, at + round4(uint32_t(dUnit.size())));
        EXPECT_EQ(rest.CellDataLen, fragment - round4(uint32_t(dUnit.size())));
        EXPECT_TRUE(SameBytes(va, UnitFor(a, 2, big)));
        EXPECT_TRUE(SameBytes(vc, UnitFor(cc, 2, big)));
        for (CellUnitView* v : {&va, &vc, &vd})
            ReleaseCellUnit(v);
        EXPECT_EQ(MapFree(spacer), 0);
        EXPECT_EQ(CountUnitReferences(m), 0u);
        FreeMapDatabase();
    }
}

TEST_F(UnitCacheTest, AFullUnitTableReleasesAtLeastFourUnits) {
    std::vector<int32_t> ids;
    WriteCard([&](KitLayerSpec& s) { ids = AddCells(s, 17, 0); });
    MapInstance* m = Open();
    ASSERT_GT(ids.size(), 257u);
    for (int32_t i = 0; i < 256; ++i) {
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(ids[size_t(i)], 5, &v), 0) << i;
        ReleaseCellUnit(&v);
    }
    EXPECT_EQ(m->unitCount, 256u);
    CellUnitView v;
    ASSERT_EQ(LoadCellUnit(ids[256], 5, &v), 0);
    EXPECT_TRUE(SameBytes(v, UnitFor(ids[256], 2, 0)));
    uint32_t live = 0;
    for (uint32_t i = 0; i < m->unitCount; ++i)
        live += m->unitTable[i].IsFragment ? 0 : 1;
    EXPECT_LE(live, 256u - 4 + 1);
    EXPECT_EQ(m->sortedCount, live);
    EXPECT_EQ(FindUnitEntry(m, ids[0], 2), nullptr); // the oldest went
    ReleaseCellUnit(&v);
}

// Kind 5 never fits beside kinds 3 and 2: three attempts, then 208, and no reference kept.
TEST_F(UnitCacheTest, LayerSixThatCannotSettleGivesUpAfterThreeAttempts) {
    WriteCard();
    uint32_t poolSize = Open(400u << 10)->poolSize;
    FreeMapDatabase();
    uint32_t fill = poolSize * 2 / 5;
    WriteCard([&](KitLayerSpec& s) {
        for (KitCell& c : s.cells)
            if (c.id == VaduzCell()) c = RoadCell(c.id, fill);
    });
    MapInstance* m = Open(400u << 10);
    ASSERT_EQ(m->poolSize, poolSize);
    CellUnitView v;
    uint32_t before = m->useCounter;
    EXPECT_EQ(LoadCellUnit(VaduzCell(), 6, &v), MAPDB_OUT_OF_MEMORY);
    EXPECT_GE(m->useCounter - before, 9u); // three attempts of three kinds
    EXPECT_EQ(CountUnitReferences(m), 0u);
    // Each kind alone still loads.
    ASSERT_EQ(LoadCellUnit(VaduzCell(), 11, &v), 0);
    EXPECT_TRUE(SameBytes(v, UnitFor(VaduzCell(), 5, fill)));
    ReleaseCellUnit(&v);
}

// Kinds 2 and 5 each fit only after compaction slid released units down: the entries moved
// after kind 3 was taken, and again after kind 2, so the load starts twice more; the third
// attempt finds all three cached.
TEST_F(UnitCacheTest, LayerSixStartsAgainWhenTheTableMoves) {
    std::vector<int32_t> ids;
    int32_t target = 0;
    WriteCard([&](KitLayerSpec& s) {
        ids = AddCells(s, 2, 20000);
        target = ids.back();
        s.cells.back() = KitCell{
            target, {UnitFor(target, 2, 20000), UnitFor(target, 3, 0), UnitFor(target, 5, 20000)}};
    });
    MapInstance* m = Open(600u << 10);
    // Released units fill the low end, the oldest lowest.
    const int32_t unit = int32_t(UnitFor(ids[0], 2, 20000).size());
    size_t fillers = 0;
    while (PoolGapSize(m->pool) >= 2 * unit && fillers + 1 < ids.size()) {
        CellUnitView v;
        ASSERT_EQ(LoadCellUnit(ids[fillers++], 5, &v), 0);
        ReleaseCellUnit(&v);
    }
    ASSERT_GT(fillers, 8u);
    // An engine block leaves room for kind 3 and its staging, not for kind 2.
    const int32_t small = int32_t(UnitFor(target, 3, 0).size());
    void* spacer = MapAlloc(uint32_t(PoolGapSize(m->pool) - 3 * small - 64) & ~3u);
    ASSERT_NE(spacer, nullptr);
    uint8_t changes = m->unitTableChanges;
    CellUnitView v;
    ASSERT_EQ(LoadCellUnit(target, 6, &v), 0);
    EXPECT_NE(m->unitTableChanges, changes);
    EXPECT_EQ(FindUnitEntry(m, target, 3)->UnitFlag / UNIT_LOAD_ONE, 3u); // three attempts
    EXPECT_EQ(FindUnitEntry(m, target, 2)->UnitFlag / UNIT_LOAD_ONE, 3u);
    EXPECT_EQ(FindUnitEntry(m, target, 5)->UnitFlag / UNIT_LOAD_ONE, 2u);
    EXPECT_EQ(CountUnitReferences(m), 3u); // nothing left over from the earlier attempts
    EXPECT_TRUE(SameBytes(v, UnitFor(target, 2, 20000)));
    EXPECT_EQ(std::memcmp(v.units[0]->data, UnitFor(target, 3, 0).data(), small), 0);
    ReleaseCellUnit(&v);
    EXPECT_EQ(CountUnitReferences(m), 0u);
    EXPECT_EQ(MapFree(spacer), 0);
}

// On the virtual clock: the lock's back-off sleeps never time out, however slow the machine.
TEST_F(UnitCacheTest, TwoThreadsLoadingAndReleasingLeaveNoReference) {
    std::vector<int32_t> ids;
    WriteCard([&](KitLayerSpec& s) { ids = AddCells(s, 2, 20000); });
    MapInstance* m = Open(500u << 10); // small: the threads evict each other's units
    std::atomic<int> bad{0}, loads{0};
    auto work = [&](uint32_t seed) {
        std::mt19937 rng(seed);
        for (int i = 0; i < 300; ++i) {
            int32_t id = ids[rng() % ids.size()];
            int32_t layer = int32_t(4 + rng() % 3);
            CellUnitView v;
            int32_t rc = LoadCellUnit(id, layer, &v);
            if (rc != 0) {
                bad++;
                continue;
            }
            loads++;
            int32_t kind = layer == 4 ? 3 : 2;
            if (!SameBytes(v, UnitFor(id, kind, 20000))) bad++;
            if (ReleaseCellUnit(&v) != 0) bad++;
        }
    };
    port::ClockUseVirtual(5000);
    port::ClockSetSettleLimit(50);
    // Port threads, so that the clock waits for them while they work.
    static std::function<void(uint32_t)> s_work;
    s_work = work;
    auto entry = [](void* seed) -> win::DWORD {
        s_work(uint32_t(reinterpret_cast<uintptr_t>(seed)));
        return 0;
    };
    win::HANDLE a = win::CreateThread(nullptr, 0, entry, reinterpret_cast<void*>(1), 0, nullptr);
    win::HANDLE b = win::CreateThread(nullptr, 0, entry, reinterpret_cast<void*>(2), 0, nullptr);
    while (win::WaitForSingleObject(a, 0) != win::WAIT_OBJECT_0 ||
           win::WaitForSingleObject(b, 0) != win::WAIT_OBJECT_0)
        port::ClockAdvance(10);
    win::CloseHandle(a);
    win::CloseHandle(b);
    port::ClockUseReal();
    port::ClockSetSettleLimit(2000);
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(loads, 600);
    EXPECT_EQ(CountUnitReferences(m), 0u);
}

} // namespace test_unit_cache
