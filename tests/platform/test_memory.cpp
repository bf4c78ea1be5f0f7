/*
 * Checks the allocator under its strategies, and zlib decompression with and without a lock. The
 * last digit of MemoryMode picks the strategy: 1 takes blocks from a shared mapping, 0 commits
 * pages, and the other digits tested use the heap. When the mode divided by 100 is 1, a failed
 * allocation also shows a general error box. The tests inject failures through the port layer and
 * read the boxes back from its log. Configuration and mapping state are global, so the fixture
 * restores them after each test.
 */
#include "core/config.h"
#include "platform/fileio.h"
#include "platform/memory.h"
#include "port/win_display.h"
#include "port/win_memory.h"
#include "port/win_thread.h"
#include "platform/scratch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace test_memory {

class MemoryTest : public testing::Test {
protected:
    // Clearing injected failures and the box log first lets a test count only its own boxes.
    void SetUp() override {
        saved_ = g_NaviConfig;
        port::MemoryFailReset();
        port::MessageBoxLogClear();
    }
    void TearDown() override {
        port::MemoryFailReset();
        // Nothing may stay mapped for the next test.
        if (g_SharedMapLiveCount != 0 || g_SharedMapHandle != nullptr) {
            // A test that stops at a failed ASSERT can leave blocks live. The count is therefore
            // set to 0 before the mapping is released.
            g_SharedMapLiveCount = 0;
            ReleaseSharedMemoryMap();
        }
        g_NaviConfig = saved_;
    }
    // Texts come back in the order the boxes were shown, so comparing the lists checks the order
    // too.
    static std::vector<std::string> BoxTexts() {
        std::vector<std::string> texts;
        for (const port::MessageBoxRecord& r : port::MessageBoxLog())
            texts.push_back(r.text);
        return texts;
    }
    using Texts = std::vector<std::string>;
    NaviConfig saved_{};
};

TEST_F(MemoryTest, SharedMapBumpsFourByteAlignedAndReleasesWithTheLastBlock) {
    g_NaviConfig.MemoryMode = 1;
    uint8_t* a = static_cast<uint8_t*>(MemAlloc(5));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, g_SharedMapView);
    // Sizes are rounded up to a multiple of 4: 5 takes 8 bytes, 8 takes 8 and 1 takes 4. The
    // blocks therefore start at 0, 8 and 16, and the next free byte is at 20.
    uint8_t* b = static_cast<uint8_t*>(MemAlloc(8));
    uint8_t* c = static_cast<uint8_t*>(MemAlloc(1));
    EXPECT_EQ(b, a + 8);
    EXPECT_EQ(c, a + 16);
    EXPECT_EQ(g_SharedMapNext, a + 20);
    EXPECT_EQ(g_SharedMapLiveCount, 3u);
    std::memset(a, 0x5A, 20); // the blocks are writable
    // Blocks are freed out of order on purpose: the release depends on the live count reaching 0,
    // not on which block goes last.
    MemFree(b);
    MemFree(a);
    EXPECT_NE(g_SharedMapHandle, nullptr); // one block still lives
    EXPECT_EQ(g_SharedMapNext, a + 20);    // freed space is not reused
    MemFree(c);
    EXPECT_EQ(g_SharedMapLiveCount, 0u);
    EXPECT_EQ(g_SharedMapHandle, nullptr);
    EXPECT_EQ(g_SharedMapView, nullptr);
    EXPECT_EQ(g_SharedMapNext, nullptr);
    // The next block is the base of a new view.
    void* d = MemAlloc(4);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d, g_SharedMapView);
    MemFree(d);
    MemFree(nullptr); // ignored
    // Freeing null must not lower the count, which is already 0.
    EXPECT_EQ(g_SharedMapLiveCount, 0u);
    EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(MemoryTest, WholeMappingFitsOnceUntilEverythingIsGivenBack) {
    g_NaviConfig.MemoryMode = 101;
    // One block takes the entire mapping, so even a single further byte has to fail.
    void* all = MemAlloc(kSharedMapBytes);
    ASSERT_NE(all, nullptr);
    uint8_t* view = g_SharedMapView;
    EXPECT_EQ(MemAlloc(1), nullptr);
    EXPECT_EQ(g_SharedMapLiveCount, 1u); // the failure changed nothing
    EXPECT_EQ(g_SharedMapView, view);
    EXPECT_EQ(BoxTexts(), Texts{"AllocMemory error"});
    MemFree(all);
    // Freeing the only block dropped the mapping, so the full size is available again from a new
    // view.
    void* again = MemAlloc(kSharedMapBytes);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again, g_SharedMapView);
    MemFree(again);
}

TEST_F(MemoryTest, MappingFailuresShowTheirBoxes) {
    struct Case {
        int32_t mode;
        int failKind;
        Texts boxes;
    };
    // The first box names the step that failed. "AllocMemory error" follows only when mode / 100
    // is exactly 1, so 101 shows both boxes while 1 and 1101 show one. The double space in
    // "MapViewOfFile  fail" is part of the text compared.
    const Case cases[] = {
        {101, port::kFailCreateMapping, {"CreateFileMapping fail", "AllocMemory error"}},
        {1101, port::kFailCreateMapping, {"CreateFileMapping fail"}}, // 1101 / 100 is 11
        {1, port::kFailMapView, {"MapViewOfFile  fail"}},
        {101, port::kFailMapView, {"MapViewOfFile  fail", "AllocMemory error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        port::MessageBoxLogClear();
        g_NaviConfig.MemoryMode = c.mode;
        // The injected failure is used up by the next mapping attempt, which is why the second
        // allocation below can succeed.
        port::MemoryFailNext(c.failKind);
        EXPECT_EQ(MemAlloc(16), nullptr);
        EXPECT_EQ(BoxTexts(), c.boxes);
        // A failed view leaves no mapping behind; nothing counts as live.
        EXPECT_EQ(g_SharedMapHandle, nullptr);
        EXPECT_EQ(g_SharedMapView, nullptr);
        EXPECT_EQ(g_SharedMapLiveCount, 0u);
        // The next allocation tries again and succeeds.
        void* block = MemAlloc(16);
        EXPECT_NE(block, nullptr);
        MemFree(block);
    }
    for (const port::MessageBoxRecord& r : port::MessageBoxLog())
        EXPECT_EQ(r.type, win::MB_OK);
}

TEST_F(MemoryTest, PageStrategyCommitsAndNeverReleases) {
    // 100 ends in 0, which selects pages, and 100 / 100 is 1, which turns the error box on.
    g_NaviConfig.MemoryMode = 100;
    uint8_t* block = static_cast<uint8_t*>(MemAlloc(10000));
    ASSERT_NE(block, nullptr);
    block[0] = 1;
    block[9999] = 2; // committed read-write
    MemFree(block);
    EXPECT_EQ(block[9999], 2); // still there: pages stay until the process ends
    port::MemoryFailNext(port::kFailVirtualAlloc);
    EXPECT_EQ(MemAlloc(16), nullptr);
    EXPECT_EQ(BoxTexts(), Texts{"AllocMemory error"});
    g_NaviConfig.MemoryMode = 0;
    port::MemoryFailNext(port::kFailVirtualAlloc);
    EXPECT_EQ(MemAlloc(16), nullptr);
    EXPECT_EQ(BoxTexts().size(), 1u); // 0 / 100 is 0: no box
}

TEST_F(MemoryTest, OtherDigitsUseTheHeap) {
    // None of these ends in 0 or 1; -1 % 10 is -1 in C++. No mapping may appear for them.
    for (int32_t mode : {2, 9, 102, -1}) {
        g_NaviConfig.MemoryMode = mode;
        void* block = MemAlloc(64);
        ASSERT_NE(block, nullptr);
        std::memset(block, 1, 64);
        MemFree(block);
        EXPECT_EQ(g_SharedMapHandle, nullptr) << mode;
    }
    void* plain = PlainMalloc(32);
    ASSERT_NE(plain, nullptr);
    PlainFree(plain);
    EXPECT_TRUE(BoxTexts().empty());
}

// A zeroed block is zero under every strategy, also where the memory held other bytes before.
TEST_F(MemoryTest, ZeroedBlocksAreZeroOverMemoryUsedBefore) {
    // 5000 bytes go past a 4096-byte page, and the last size is 3 MB.
    const uint32_t sizes[] = {64, 5000, 3u << 20};
    for (int32_t mode : {0, 1, 2}) {
        g_NaviConfig.MemoryMode = mode;
        for (uint32_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", " << size << " bytes");
            void* used = MemAlloc(size);
            ASSERT_NE(used, nullptr);
            // Filling and freeing a block first gives the allocator a chance to hand the same
            // bytes out again. Any that were not cleared would lower the count of zeros below.
            std::memset(used, 0xA5, size);
            MemFree(used);
            auto* block = static_cast<uint8_t*>(MemAllocZeroed(size));
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(std::count(block, block + size, 0), ptrdiff_t(size));
            block[size - 1] = 1; // writable to its end
            MemFree(block);
        }
    }
    // A mapping block is cleared even when the view already held bytes.
    g_NaviConfig.MemoryMode = 1;
    auto* first = static_cast<uint8_t*>(MemAlloc(16));
    ASSERT_NE(first, nullptr);
    // 16 is already a multiple of 4, so the next block starts right here and finds these 0x5A
    // bytes in its memory.
    std::memset(first + 16, 0x5A, 64); // beyond the first block, inside the view
    auto* next = static_cast<uint8_t*>(MemAllocZeroed(64));
    ASSERT_EQ(next, first + 16);
    EXPECT_EQ(std::count(next, next + 64, 0), 64);
    MemFree(next);
    MemFree(first);
    EXPECT_TRUE(BoxTexts().empty());
    // A failure tells the user as the plain allocation does.
    g_NaviConfig.MemoryMode = 100;
    port::MemoryFailNext(port::kFailVirtualAlloc);
    EXPECT_EQ(MemAllocZeroed(16), nullptr);
    EXPECT_EQ(BoxTexts(), Texts{"AllocMemory error"});
}

std::vector<uint8_t> Deflate(const std::string& text) {
    // compressBound gives the worst-case size for the buffer. compress then sets `size` to the
    // bytes really written, and the vector is cut to that.
    uLongf size = compressBound(uLong(text.size()));
    std::vector<uint8_t> packed(size);
    EXPECT_EQ(compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()),
                       uLong(text.size())),
              Z_OK);
    packed.resize(size);
    return packed;
}

TEST(Uncompress, PassesZlibResultsBack) {
    std::string text(5000, 'x');
    for (size_t i = 0; i < text.size(); i += 7)
        text[i] = char('a' + i % 26);
    std::vector<uint8_t> packed = Deflate(text);
    std::vector<uint8_t> out(6000);
    // The length works both ways: it holds the room in the output going in and the bytes produced
    // coming out.
    uint32_t length = uint32_t(out.size());
    EXPECT_EQ(LockedUncompress(out.data(), &length, packed.data(), uint32_t(packed.size())), Z_OK);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(std::string(out.begin(), out.begin() + length), text);

    // Room for 100 bytes cannot hold the 5000 of the text, and zlib's own code for that must come
    // through unchanged.
    length = 100;
    EXPECT_EQ(OsUncompress(out.data(), &length, packed.data(), uint32_t(packed.size())),
              Z_BUF_ERROR);
    std::vector<uint8_t> broken = packed;
    broken[broken.size() / 2] ^= 0xFF;
    // The full room is set again so that the failure comes from the damaged data and not from a
    // short buffer. Only the sign is checked, since the exact code depends on what the changed
    // byte breaks.
    length = uint32_t(out.size());
    EXPECT_LT(LockedUncompress(out.data(), &length, broken.data(), uint32_t(broken.size())), 0);
}

// While a search worker exists, decompression waits for its critical section.
TEST(Uncompress, LockedFormWaitsForTheSearchWorkersSection) {
    std::vector<uint8_t> packed = Deflate("hello");
    win::CRITICAL_SECTION section;
    win::InitializeCriticalSection(&section);
    // The global points to a local section, so it must be set back to null before that section is
    // deleted and goes out of scope.
    g_SearchWorkerLock = &section;
    // This thread owns the section before the other one starts, so the other cannot get through
    // early.
    win::EnterCriticalSection(&section);
    std::atomic<bool> done{false};
    std::thread other([&] {
        uint8_t out[16];
        uint32_t length = sizeof out;
        LockedUncompress(out, &length, packed.data(), uint32_t(packed.size()));
        done = true;
    });
    // The pause gives the other thread time to reach the lock; `done` must still be false after
    // it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(done.load());
    // The section has to be left before the join. Otherwise the other thread would wait for the
    // section and this one for the thread, forever.
    win::LeaveCriticalSection(&section);
    other.join();
    EXPECT_TRUE(done.load());
    g_SearchWorkerLock = nullptr;
    win::DeleteCriticalSection(&section);
}

} // namespace test_memory
