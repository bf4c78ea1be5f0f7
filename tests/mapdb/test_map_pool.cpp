#include "mapdb/map_pool.h"

#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "port/win_thread.h"
#include "port/win_time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define POOL_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define POOL_TEST_ASAN 1
#endif
#endif
#ifdef POOL_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace test_map_pool {

struct Pool {
    explicit Pool(uint32_t bytes, uint32_t blocks = 16) : memory(bytes / 4 + 1) {
        rc = PoolInit(memory.data(), bytes, blocks);
        pool = reinterpret_cast<MemPool*>(memory.data());
    }
    std::vector<uint32_t> memory;
    MemPool* pool;
    int32_t rc;
};

int16_t State(const MemPool* pool, const void* p) {
    int32_t i = PoolFindBlock(pool, p);
    return i < 0 ? -1 : PoolBlocks(pool)[i].state;
}

TEST(MapPool, InitNeedsRoomBeyondTheTable) {
    EXPECT_EQ(Pool(12 * 16 + 44, 16).rc, MAPDB_POOL_BUFFER_SMALL);
    Pool exact(12 * 16 + 45, 16);
    EXPECT_EQ(exact.rc, 0);
    EXPECT_EQ(PoolGapSize(exact.pool), 0); // an empty data area
    EXPECT_EQ(Pool(4096, 0).rc, MAPDB_POOL_BUFFER_SMALL);
    EXPECT_EQ(PoolGapSize(nullptr), -1);
}

TEST(MapPool, BothEndsShrinkTheOneGap) {
    Pool p(4096);
    int32_t gap = PoolGapSize(p.pool);
    int32_t e = -1;
    uint8_t* low = PoolAlloc(p.pool, 1, 0, FUNC_CELL_UNIT, &e);
    EXPECT_EQ(e, 0);
    EXPECT_EQ(PoolGapSize(p.pool), gap - 4); // a 1-byte request takes 4 bytes
    uint8_t* high = PoolAlloc(p.pool, 100, 1, FUNC_ENGINE, &e);
    EXPECT_EQ(PoolGapSize(p.pool), gap - 104);
    EXPECT_LT(low, high);
    EXPECT_EQ(high + 100, PoolAddress(p.pool, 4096));
    EXPECT_EQ(PoolAlloc(p.pool, 1u << 20, 0, FUNC_CELL_UNIT, &e), nullptr);
    EXPECT_EQ(e, MAPDB_POOL_EXHAUSTED);
}

TEST(MapPool, FreedBlocksReachTheGapOnlyWhenTheyTouchIt) {
    Pool p(4096);
    int32_t e;
    int32_t gap = PoolGapSize(p.pool);
    uint8_t* a = PoolAlloc(p.pool, 40, 0, 1, &e);
    uint8_t* b = PoolAlloc(p.pool, 40, 0, 1, &e);
    EXPECT_EQ(PoolFree(p.pool, a, 1), 0);
    EXPECT_EQ(State(p.pool, a), PTR_FREED); // b still separates a from the gap
    EXPECT_EQ(PoolFree(p.pool, a, 1), 0);   // a second free finds the record still there
    EXPECT_EQ(PoolFree(p.pool, b, 1), 0);
    EXPECT_EQ(PoolGapSize(p.pool), gap); // both merged at once
    EXPECT_EQ(PoolFree(p.pool, a, 1), MAPDB_NOT_IN_POOL);
    EXPECT_EQ(PoolFree(p.pool, a + 4, 1), MAPDB_NOT_IN_POOL);
}

TEST(MapPool, HighEndReusesAFreedBlockWhole) {
    Pool p(4096);
    int32_t e;
    uint8_t* a = PoolAlloc(p.pool, 200, 1, 1, &e);
    uint8_t* b = PoolAlloc(p.pool, 40, 1, 1, &e);
    ASSERT_EQ(PoolFree(p.pool, a, 1), 0); // a lies above b: not next to the gap
    int32_t gap = PoolGapSize(p.pool);
    EXPECT_EQ(PoolAlloc(p.pool, 100, 1, 7, &e), a);
    EXPECT_EQ(PoolGapSize(p.pool), gap);
    EXPECT_EQ(PoolBlocks(p.pool)[PoolFindBlock(p.pool, a)].size, 200u);
    (void)b;
}

TEST(MapPool, AFullRecordTableFailsLikeAFullPool) {
    Pool p(1 << 16, 8);
    int32_t e = 0;
    int n = 0;
    while (PoolAlloc(p.pool, 4, n % 2, 1, &e) != nullptr)
        ++n;
    EXPECT_EQ(n, 7); // the gap keeps one record
    EXPECT_EQ(e, MAPDB_POOL_EXHAUSTED);
}

TEST(MapPool, SplitAndMergeLowEndBlocks) {
    Pool p(4096);
    int32_t e;
    uint8_t* a = PoolAlloc(p.pool, 64, 0, 1, &e);
    uint8_t* second = PoolSplitBlock(p.pool, a, 24, 2);
    ASSERT_EQ(second, a + 24);
    EXPECT_EQ(PoolSplitBlock(p.pool, second, 40, 2), nullptr); // not larger than the cut
    uint8_t* merged = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(PoolMergeBlock(p.pool, second, 0, 3, &merged, &size), 0);
    EXPECT_EQ(merged, a);
    EXPECT_EQ(size, 64u);
    EXPECT_EQ(PoolMergeBlock(p.pool, a, 0, 3, &merged, &size), MAPDB_POOL_BUFFER_SMALL);
    uint8_t* high = PoolAlloc(p.pool, 8, 1, 1, &e);
    EXPECT_EQ(PoolMergeBlock(p.pool, high, 0, 3, nullptr, nullptr), MAPDB_POOL_BUFFER_SMALL);
}

TEST(MapPool, DumpNamesEveryRecord) {
    Pool p(4096);
    int32_t e;
    PoolAlloc(p.pool, 8, 0, FUNC_CELL_UNIT, &e);
    PoolAlloc(p.pool, 8, 1, FUNC_ENGINE, &e);
    char text[512] = {};
    FILE* f = fmemopen(text, sizeof text - 1, "w");
    PoolDump(f, p.pool);
    std::fclose(f);
    EXPECT_EQ(std::string(text), "[MEM_DEBUG]PtrCount:3\n"
                                 "0)Cell data, Size:8,PtrState:1,FuncID:20083\n"
                                 "1)Free block, Size:3844,PtrState:0,FuncID:-1\n"
                                 "2)User memory, Size:8,PtrState:1,FuncID:-1\n");
}

// Under AddressSanitizer a read outside the used blocks (a cell unit's end, a freed table) is
// reported like one past a heap block; the memory goes back to its owner whole. Only the
// sanitizer's builds have the test.
#ifdef POOL_TEST_ASAN
TEST(MapPool, OnlyUsedBlocksAreAddressableUnderTheSanitizer) {
    auto poisoned = [](const void* p) { return __asan_address_is_poisoned(p) != 0; };
    Pool p(4096);
    int32_t e;
    uint8_t* a = PoolAlloc(p.pool, 40, 0, FUNC_CELL_UNIT, &e);
    uint8_t* b = PoolAlloc(p.pool, 10, 0, FUNC_CELL_UNIT, &e);
    uint8_t* top = PoolAlloc(p.pool, 24, 1, FUNC_ENGINE, &e);
    EXPECT_FALSE(poisoned(a));
    EXPECT_FALSE(poisoned(a + 39));
    EXPECT_FALSE(poisoned(b + 9));
    EXPECT_TRUE(poisoned(b + 12)); // b's 12 bytes end at the gap
    EXPECT_TRUE(poisoned(top - 1));
    EXPECT_FALSE(poisoned(top + 23));
    ASSERT_EQ(PoolFree(p.pool, a, FUNC_CELL_UNIT), 0);
    EXPECT_TRUE(poisoned(a));
    EXPECT_TRUE(poisoned(a + 20)); // the sanitizer's 8-byte granules: a's end shares b's
    EXPECT_FALSE(poisoned(b));     // the neighbour stays usable
    ASSERT_EQ(PoolFree(p.pool, top, FUNC_ENGINE), 0);
    uint8_t* again = PoolAlloc(p.pool, 24, 1, FUNC_ENGINE, &e);
    ASSERT_EQ(again, top);
    EXPECT_FALSE(poisoned(again + 23));
    PoolRelease(p.pool);
    EXPECT_EQ(__asan_region_is_poisoned(p.memory.data(), p.memory.size() * 4), nullptr);
    // A pool laid out again over the same memory starts from its own blocks.
    ASSERT_EQ(PoolInit(p.memory.data(), 4096, 16), 0);
    EXPECT_TRUE(poisoned(a));
    EXPECT_FALSE(poisoned(p.memory.data())); // the header and the block records
}
#endif

// A taken lock word is given up after 2,000 ms of the stand-in's clock.
MemPool* s_HeldPool;
uint8_t s_HeldByte;
std::atomic<int32_t> s_PoolResult, s_MapResult;
win::DWORD TryPool(void*) {
    int32_t e = 0;
    PoolAlloc(s_HeldPool, 8, 0, 1, &e);
    s_PoolResult = e;
    return 0;
}
win::DWORD TryMap(void*) {
    s_MapResult = TakeSpinLock8(&s_HeldByte, 0, MAPDB_MAP_LOCK_TIMEOUT);
    return 0;
}

TEST(MapLock, TimeOutsRunOnTheVirtualClock) {
    port::ClockUseVirtual(5000);
    port::ClockSetSettleLimit(50);
    Pool p(4096);
    p.pool->lockFlag = 1;
    s_HeldPool = p.pool;
    s_HeldByte = 1;
    s_PoolResult = -1;
    s_MapResult = -1;
    uint64_t start = port::ClockNow();
    win::HANDLE a = win::CreateThread(nullptr, 0, TryPool, nullptr, 0, nullptr);
    win::HANDLE b = win::CreateThread(nullptr, 0, TryMap, nullptr, 0, nullptr);
    for (int i = 0; i < 400 && (s_PoolResult < 0 || s_MapResult < 0); ++i)
        port::ClockAdvance(20);
    EXPECT_EQ(s_PoolResult, MAPDB_POOL_LOCK_TIMEOUT);
    EXPECT_EQ(s_MapResult, MAPDB_MAP_LOCK_TIMEOUT);
    EXPECT_EQ(s_HeldByte, 1); // the holder still has it
    EXPECT_GT(port::ClockNow() - start, LOCK_TIMEOUT_MS);
    EXPECT_LT(port::ClockNow() - start, LOCK_TIMEOUT_MS + 400);
    port::ClockUseReal();
    port::ClockSetSettleLimit(2000);
    win::WaitForSingleObject(a, 5000);
    win::WaitForSingleObject(b, 5000);
    win::CloseHandle(a);
    win::CloseHandle(b);
}

// Two threads counting under the map lock lose no update.
TEST(MapLock, IsTakenAtomically) {
    uint8_t busy = 0;
    int64_t counter = 0;
    auto work = [&] {
        for (int i = 0; i < 20000; ++i) {
            ASSERT_EQ(TakeSpinLock8(&busy, 0, MAPDB_MAP_LOCK_TIMEOUT), 0);
            counter = counter + 1;
            DropSpinLock8(&busy);
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 40000);
}

} // namespace test_map_pool
