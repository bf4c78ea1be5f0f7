// The memory benchmark's ledger as this program's malloc family: whose blocks it counts (a
// library of the system's name allocating straight, through operator new, the C library and a
// container; this program's own blocks as the rest), that every block it took in goes out again
// through churn, moves and peaks, and the owners it gives library names.
#include "bench/memory_ledger.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace test_memory_ledger {

// Entry points of the loaded fixture library. Calling through these pointers makes the allocation
// happen in code of that library, so the ledger sees its name as the caller's; the same call
// written here would be this program's own block.
struct Fixture {
    void* (*malloc_)(size_t);
    void* (*realloc_)(void*, size_t);
    void (*free_)(void*);
    char* (*new_)(size_t);
    void (*delete_)(char*);
    char* (*strdup_)(const char*);
    void* (*vector_)(size_t);
    void (*deleteVector_)(void*);
};

class MemoryLedger : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp and keeps the test body from running, but TearDown still
        // runs.
        if (!LedgerActive()) GTEST_SKIP() << "the ledger is not this program's allocator";
        const std::string path =
            NaviBinaryDir() + "/tests/bench/fixtures/libnavi_ledger_fixture.so";
        // RTLD_NOW resolves every symbol at load, so an unresolved one fails here with dlerror's
        // text and not in the middle of a measurement.
        handle_ = dlopen(path.c_str(), RTLD_NOW);
        ASSERT_NE(handle_, nullptr) << dlerror();
        auto get = [this](const char* name) { return dlsym(handle_, name); };
        f_.malloc_ = reinterpret_cast<void* (*)(size_t)>(get("FixtureMalloc"));
        f_.realloc_ = reinterpret_cast<void* (*)(void*, size_t)>(get("FixtureRealloc"));
        f_.free_ = reinterpret_cast<void (*)(void*)>(get("FixtureFree"));
        f_.new_ = reinterpret_cast<char* (*)(size_t)>(get("FixtureNew"));
        f_.delete_ = reinterpret_cast<void (*)(char*)>(get("FixtureDelete"));
        f_.strdup_ = reinterpret_cast<char* (*)(const char*)>(get("FixtureStrdup"));
        f_.vector_ = reinterpret_cast<void* (*)(size_t)>(get("FixtureVector"));
        f_.deleteVector_ = reinterpret_cast<void (*)(void*)>(get("FixtureDeleteVector"));
        ASSERT_NE(f_.deleteVector_, nullptr);
    }
    void TearDown() override {
        // The handle is still null when SetUp skipped or dlopen failed. After the close the
        // pointers in f_ lead nowhere, so a test gives its blocks back before it ends.
        if (handle_ != nullptr) dlclose(handle_);
    }
    void* handle_ = nullptr;
    Fixture f_{};
};

// The ledger counts what the allocator really set aside, which can exceed the size asked for, so
// expectations compare with this and not with the request.
int64_t Usable(const void* p) {
    return int64_t(malloc_usable_size(const_cast<void*>(p)));
}

TEST_F(MemoryLedger, TheSystemsBlocksWhicheverWayItAsks) {
    const LedgerFigures before = LedgerRead();
    void* straight = f_.malloc_(5000);
    char* array = f_.new_(7000);
    char* copy = f_.strdup_("a name read from the card");
    void* vector = f_.vector_(3000); // the vector's record and its 12,000-byte buffer
    const LedgerFigures during = LedgerRead();
    EXPECT_EQ(LedgerSystemBlock(straight), Usable(straight));
    EXPECT_EQ(LedgerSystemBlock(array), Usable(array));
    EXPECT_EQ(LedgerSystemBlock(copy), Usable(copy));
    // One block each for straight, array and copy, and two for the vector: its record and its
    // buffer.
    EXPECT_EQ(during.systemBlocks - before.systemBlocks, 5);
    const int64_t grown = during.live[LEDGER_SYSTEM] - before.live[LEDGER_SYSTEM];
    EXPECT_GE(grown, Usable(straight) + Usable(array) + Usable(copy) + 12000);
    // The vector comes back as an opaque pointer, so its buffer's usable size can't be asked. The
    // 200 bytes leave room for its record and for rounding.
    EXPECT_LT(grown, Usable(straight) + Usable(array) + Usable(copy) + 12000 + 200);
    // This program's own block is the rest's, not the system's.
    void* own = std::malloc(4000);
    EXPECT_EQ(LedgerSystemBlock(own), 0);
    // Exact only while whatever else the rest took since `during` was read has been given back.
    EXPECT_EQ(LedgerRead().live[LEDGER_REST] - during.live[LEDGER_REST], Usable(own));
    std::free(own);
    f_.free_(straight);
    f_.delete_(array);
    f_.free_(copy);
    f_.deleteVector_(vector);
    const LedgerFigures after = LedgerRead();
    EXPECT_EQ(after.live[LEDGER_SYSTEM], before.live[LEDGER_SYSTEM]);
    EXPECT_EQ(after.systemBlocks, before.systemBlocks);
    // The freed address serves only as a key to look up and is not read through.
    EXPECT_EQ(LedgerSystemBlock(straight), 0);
}

// Blocks taken and given back in a shuffled order, with moves: the table loses none (its runs
// close up behind every block taken out) and the figures come back to where they were.
TEST_F(MemoryLedger, ChurnAndMovesLeaveNothingBehind) {
    const LedgerFigures before = LedgerRead();
    // A fixed seed, so a failure comes back with the same sequence of calls.
    std::mt19937 random(108);
    std::vector<void*> blocks;
    for (int round = 0; round < 20000; ++round) {
        // With blocks in hand, about 2/3 of the rounds allocate, 1/6 free and 1/6 move, so the
        // table grows by about half a block a round, to some 10,000 after 20,000 rounds.
        if (!blocks.empty() && random() % 3 == 0) {
            const size_t at = random() % blocks.size();
            if (random() % 2 == 0) {
                f_.free_(blocks[at]);
                // The last pointer fills the gap, so the list holds each live block once; if the
                // last is the one freed, this only copies it onto itself.
                blocks[at] = blocks.back();
                blocks.pop_back();
            } else {
                // Sizes run from 16 to 3015, never 0, for which realloc may free the block and
                // return null. The result replaces the old pointer, since the block may have
                // moved.
                blocks[at] = f_.realloc_(blocks[at], 16 + random() % 3000);
            }
        } else {
            blocks.push_back(f_.malloc_(1 + random() % 2000));
        }
    }
    int64_t total = 0;
    for (void* p : blocks) {
        ASSERT_EQ(LedgerSystemBlock(p), Usable(p));
        total += Usable(p);
    }
    const LedgerFigures during = LedgerRead();
    // The list's own storage is grown by this program and must not show here, or the difference
    // would exceed the total.
    EXPECT_EQ(during.live[LEDGER_SYSTEM] - before.live[LEDGER_SYSTEM], total);
    EXPECT_EQ(during.systemBlocks - before.systemBlocks, int64_t(blocks.size()));
    EXPECT_EQ(during.untracked, before.untracked);
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (void* p : blocks)
        f_.free_(p);
    const LedgerFigures after = LedgerRead();
    EXPECT_EQ(after.live[LEDGER_SYSTEM], before.live[LEDGER_SYSTEM]);
    EXPECT_EQ(after.systemBlocks, before.systemBlocks);
}

TEST_F(MemoryLedger, PeaksAndTheLargestBlocks) {
    // Without the reset, a higher peak from earlier in the process could satisfy the check at the
    // end without this block.
    LedgerResetPeaks();
    const LedgerFigures before = LedgerRead();
    EXPECT_EQ(before.peak[LEDGER_SYSTEM], before.live[LEDGER_SYSTEM]);
    void* big = f_.malloc_(3 << 20);
    const std::vector<std::pair<uintptr_t, int64_t>> largest = LedgerLargestSystemBlocks(4);
    ASSERT_FALSE(largest.empty());
    // Holds while no other live system block reaches 3 MiB, as the list starts with the largest.
    EXPECT_EQ(largest.front().first, uintptr_t(big));
    EXPECT_EQ(largest.front().second, Usable(big));
    f_.free_(big);
    const LedgerFigures after = LedgerRead();
    EXPECT_EQ(after.live[LEDGER_SYSTEM], before.live[LEDGER_SYSTEM]);
    // The peak must outlast the free that brought live back down. It is a lower bound because the
    // usable size may exceed the 3,145,728 bytes asked for.
    EXPECT_GE(after.peak[LEDGER_SYSTEM], before.live[LEDGER_SYSTEM] + (3 << 20));
    // A move keeps the block its caller's, however far it goes.
    void* grown = f_.realloc_(f_.malloc_(100), 1 << 20);
    EXPECT_EQ(LedgerSystemBlock(grown), Usable(grown));
    f_.free_(grown);
}

// Only maps paths to owners, so it needs neither the fixture library nor an active ledger.
TEST(MemoryLedgerOwners, LibraryNames) {
    struct Case {
        const char* path;
        LedgerOwner owner;
        // True in the table for the C library, the C++ runtime and zlib, which allocate on behalf
        // of whoever called them.
        bool passOn;
    } cases[] = {
        {"/work/build/entry/libnavi.so", LEDGER_SYSTEM, false},
        {"/work/build/tests/harness/libnavi_probed.so", LEDGER_SYSTEM, false},
        {"/work/build/port/libnaviport.so", LEDGER_STANDINS, false},
        {"/work/build/host/standins/ttskit/libnavi_ttskit.so", LEDGER_STANDINS, false},
        {"/work/build/host/standins/customer/libcusstandin.so", LEDGER_STANDINS, false},
        {"/usr/lib/x86_64-linux-gnu/libespeak-ng.so.1.1.51", LEDGER_STANDINS, false},
        {"/usr/lib/x86_64-linux-gnu/libSDL2-2.0.so.0.2600.5", LEDGER_STANDINS, false},
        {"/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1", LEDGER_MESA, false},
        {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", LEDGER_MESA, false},
        {"/usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0.0.0", LEDGER_MESA, false},
        {"/usr/lib/x86_64-linux-gnu/libc.so.6", LEDGER_REST, true},
        {"/usr/lib/x86_64-linux-gnu/libstdc++.so.6.0.30", LEDGER_REST, true},
        {"/usr/lib/x86_64-linux-gnu/libz.so.1.2.13", LEDGER_REST, true},
        {"/usr/lib/x86_64-linux-gnu/libbenchmark.so.1.7.1", LEDGER_REST, false},
        {"/work/build/bench/bench_memory", LEDGER_REST, false},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value, so a call that leaves it unwritten fails.
        bool passOn = !c.passOn;
        EXPECT_EQ(LedgerOwnerOfLibrary(c.path, &passOn), c.owner) << c.path;
        EXPECT_EQ(passOn, c.passOn) << c.path;
    }
}

} // namespace test_memory_ledger
