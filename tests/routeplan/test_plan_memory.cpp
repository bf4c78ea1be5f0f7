// What a plan takes from memory: nothing from the heap while StartRoutePlan runs (every
// allocation the system's objects call, malloc to operator new, is counted through the linker's
// wraps), and a damaged road unit on the way ends the plan with the map's code, the pool
// balanced.
#include "road_card_fixture.h"
#include "route_net_fixture.h"

#include "mapdb/map_instance.h"
#include "mapdb/unit_store.h"
#include "routeplan/route_search.h"

#include "mapdb/map_pool.h"
#include "mapdb/mapdb_result.h"
#include "platform/le_bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <sys/mman.h>

namespace test_plan_memory {
std::atomic<bool> g_counting{false};
std::atomic<int32_t> g_heapCalls{0};
void Count() {
    if (g_counting.load(std::memory_order_relaxed))
        g_heapCalls.fetch_add(1, std::memory_order_relaxed);
}

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __real_mmap(void* at, size_t size, int prot, int flags, int fd, off_t offset);
void* __wrap_malloc(size_t size) {
    Count();
    return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
    Count();
    return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
    Count();
    return __real_realloc(block, size);
}
void* __wrap_mmap(void* at, size_t size, int prot, int flags, int fd, off_t offset) {
    if ((flags & MAP_ANONYMOUS) != 0) Count();
    return __real_mmap(at, size, prot, flags, fd, offset);
}
// operator new and new[], plain and nothrow (the standard library's temporary buffers).
void* __real__Znwm(size_t size);
void* __real__Znam(size_t size);
void* __real__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t& tag);
void* __real__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t& tag);
void* __wrap__Znwm(size_t size) {
    Count();
    return __real__Znwm(size);
}
void* __wrap__Znam(size_t size) {
    Count();
    return __real__Znam(size);
}
void* __wrap__ZnwmRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) {
    Count();
    return __real__ZnwmRKSt9nothrow_t(size, tag);
}
void* __wrap__ZnamRKSt9nothrow_t(size_t size, const std::nothrow_t& tag) {
    Count();
    return __real__ZnamRKSt9nothrow_t(size, tag);
}
}

// The topology unit's extended header.
uint8_t* Ext(Bytes& u, uint32_t at) {
    return u.data() + 52 + at;
}

class PlanMemory : public RouteNetTest {
protected:
    int32_t CountedPlan(const NetRoute& r) {
        Request(r);
        g_heapCalls = 0;
        g_counting = true;
        const int32_t rc = StartRoutePlan(&request_);
        g_counting = false;
        return rc;
    }
};

TEST_F(PlanMemory, StartRoutePlanTakesNothingFromTheHeap) {
    // The counter itself sees what it must: an allocation of the fixture.
    g_heapCalls = 0;
    g_counting = true;
    std::string probe(64, 'x');
    g_counting = false;
    ASSERT_GT(g_heapCalls.load(), 0);

    Build("cell_borders");
    for (const NetRoute& r : net_.routes) {
        EXPECT_EQ(Outcome(CountedPlan(r)), r.expect) << "line " << r.line;
        EXPECT_EQ(g_heapCalls.load(), 0) << "line " << r.line;
    }
}

// The middle column's cells damaged in turn: an entry naming a mark slot the unit does not
// hold, a node whose bans lie beyond the ban count.
TEST_F(PlanMemory, ADamagedUnitOnTheWayEndsThePlanWithTheMapsCode) {
    struct Damage {
        const char* what;
        void (*apply)(Bytes&);
    };
    const Damage damages[] = {
        {"mark slot beyond the entries",
         [](Bytes& u) {
             PutLe16(u.data() + GetLe32(Ext(u, 8)) + 8, uint16_t(GetLe16(Ext(u, 32)) + 1));
         }},
        {"bans beyond the ban count",
         [](Bytes& u) {
             uint8_t* node = u.data() + GetLe32(Ext(u, 4)) + 16;
             PutLe32(node + 8, GetLe32(node + 8) | (2u << 11));
             PutLe32(node + 12,
                     (GetLe32(node + 12) & 0xFFFF) | (uint32_t(GetLe16(Ext(u, 34)) + 1) << 16));
         }},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        TearDown();
        SetUp();
        // Every cell but the start's (A, north-west) and the end's (D, north-east).
        Build("cell_borders", 4u << 20, [&](CompiledRoads& roads) {
            for (CompiledCell& c : roads.cells)
                if (c.id != roads.cells.front().id && c.id != roads.cells.back().id)
                    d.apply(c.kind3);
        });
        const int32_t before = EngineBlocks();
        NetRoute r;
        r.from = NetPoint{'A', 0, 0};
        r.to = NetPoint{'D', 0, 0};
        r.criterion = 1;
        EXPECT_EQ(Plan(r), MAPDB_DATA_ABSENT);
        EXPECT_EQ(EngineBlocks(), before);
        EXPECT_EQ(nav_.route->present, 0);
    }
}

// The route store and the planner set up again on the same map: the pool gets back what each
// set-up took.
TEST_F(PlanMemory, TheRouteStoreSetUpAgainTakesNoMoreOfThePool) {
    Build("cell_borders");
    const int32_t before = EngineBlocks();
    const int32_t gap = PoolGapSize(nav_.mapInstance->pool);
    for (int32_t round = 0; round < 3; ++round) {
        FreeRoutePlan(&nav_);
        FreePlannedRoute(&nav_);
        ASSERT_EQ(AllocPlannedRoute(&nav_), 0) << "round " << round;
        ASSERT_EQ(InitRoutePlan(&nav_), 0) << "round " << round;
    }
    EXPECT_EQ(EngineBlocks(), before);
    EXPECT_EQ(PoolGapSize(nav_.mapInstance->pool), gap);
    const NetRoute& r = net_.routes.front();
    EXPECT_EQ(Outcome(Plan(r)), r.expect);
}

} // namespace test_plan_memory

namespace test_plan_memory {

// A run keeps every cell it opens until it ends. When the pool runs short mid-run, it gives them
// back before the next cell loads, and plans the route it plans with room to spare: the least
// room in which a long leg across the sample card reads no unit twice is found, and just below
// it the leg reads units again and comes out the same.
TEST_F(RoadCardTest, ARunShortOfPoolGivesItsCellsBackAndPlansTheSameRoute) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    MemPool* pool = nav_.mapInstance->pool;
    for (const CardLeg& leg : SAMPLE_LONG_LEGS) {
        SCOPED_TRACE(leg.criterion);
        auto plan = [&]() { return PlanLeg(leg); };
        ASSERT_EQ(plan(), 0);
        const StoreImage ample = Image(nav_);
        struct Outcome {
            int32_t rc;
            uint32_t reads; // units read from the card
            bool same;
        };
        // The plan with `room` bytes of the pool left to it, the cache emptied first (the most
        // the pool gives at once takes everything the cache holds).
        auto planIn = [&](uint32_t room) {
            uint32_t most = 0, over = nav_.mapInstance->poolSize;
            while (most + 1 < over) {
                const uint32_t mid = most + (over - most) / 2;
                void* p = MapAlloc(mid);
                if (p != nullptr) MapFree(p);
                (p != nullptr ? most : over) = mid;
            }
            void* filler = room < most ? MapAlloc(most - room) : nullptr;
            CellCacheFigures before{}, after{};
            GetCellCacheFigures(&before);
            const int32_t rc = plan();
            GetCellCacheFigures(&after);
            if (filler != nullptr) MapFree(filler);
            return Outcome{rc, after.loaded - before.loaded, rc == 0 && Image(nav_) == ample};
        };
        uint32_t tight = 0, roomy = PoolGapSize(pool);
        const Outcome free = planIn(roomy);
        ASSERT_TRUE(free.same);
        const uint32_t units = free.reads; // each read once
        while (tight + 4096 < roomy) {
            const uint32_t mid = tight + (roomy - tight) / 2;
            const Outcome o = planIn(mid);
            (o.same && o.reads == units ? roomy : tight) = mid;
        }
        // Below the least room that holds the run, the first rooms that make it read units again.
        int32_t shortRuns = 0;
        for (uint32_t room = roomy - 4096; room + (64u << 10) > roomy && shortRuns < 2;
             room -= 4096) {
            const Outcome o = planIn(room);
            if (o.reads == units) continue;
            ++shortRuns;
            EXPECT_TRUE(o.same) << "with " << room << " bytes of pool the route changed (rc "
                                << o.rc << ", " << o.reads << " units read for " << units << ")";
        }
        EXPECT_EQ(shortRuns, 2) << "no room just below " << roomy
                                << " bytes made the leg read again";
    }
}

} // namespace test_plan_memory

namespace test_plan_memory {

// A run holds at most a quarter of the pool. The sample card's long legs hold some 110 KB, and a
// pool whose quarter is less leaves no room for the planner's own buffers: with the share set to
// two thirds of what they held, the runs give back the cells they took least lately, open them
// again when they come back to them, and plan the routes they plan holding all they open.
TEST_F(RoadCardTest, ARunHoldsAQuarterOfThePoolAndPlansTheSameRoutes) {
    if (!BuildSample()) GTEST_SKIP() << "no cached extract";
    const uint32_t pool = nav_.mapInstance->poolSize;
    std::vector<StoreImage> ample;
    uint64_t peak = 0;
    for (const CardLeg& leg : SAMPLE_LONG_LEGS) {
        RoutePlan_ResetHeldCellFigures();
        ASSERT_EQ(PlanLeg(leg), 0);
        ample.push_back(Image(nav_));
        HeldCellFigures held{};
        RoutePlan_GetHeldCellFigures(&held);
        EXPECT_EQ(held.givenBack, 0u) << "a quarter of 24 MiB holds all a run opens";
        EXPECT_LE(held.peakBytes, pool / 4);
        peak = std::max(peak, held.peakBytes);
    }
    // Two thirds of the most the runs held.
    const int32_t divisor = int32_t(pool / (peak * 2 / 3));
    RoutePlan_SetHeldPoolShare(divisor);
    for (size_t i = 0; i < std::size(SAMPLE_LONG_LEGS); ++i) {
        SCOPED_TRACE(i);
        RoutePlan_ResetHeldCellFigures();
        const int32_t rc = PlanLeg(SAMPLE_LONG_LEGS[i]);
        HeldCellFigures held{};
        RoutePlan_GetHeldCellFigures(&held);
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Image(nav_), ample[i]);
        EXPECT_GT(held.givenBack, 0u);
        EXPECT_GT(held.openedAgain, 0u);
        EXPECT_LE(held.peakBytes, pool / uint32_t(divisor));
        EXPECT_EQ(CountUnitReferences(nav_.mapInstance), 0u);
    }
    RoutePlan_SetHeldPoolShare(4);
}

} // namespace test_plan_memory
