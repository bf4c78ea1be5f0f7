#include "port/win_debug.h"

#include <gtest/gtest.h>

#include <malloc.h>

// A sanitizer's allocator stands in for glibc's arenas.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TEST_DEBUG_SANITIZER_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TEST_DEBUG_SANITIZER_HEAP 1
#endif
#endif
#ifdef TEST_DEBUG_SANITIZER_HEAP
#include <sanitizer/allocator_interface.h>
#endif

#include <string>
#include <thread>
#include <vector>

namespace test_debug {

class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override { port::DebugOutputClear(); }
    void TearDown() override {
        port::DebugOutputKeep(100000);
        port::DebugOutputClear();
    }
};

// A row: how many lines to keep, set before or after five lines come, and what is left.
struct KeepCase {
    size_t keep;
    bool afterTheLines;
    std::vector<std::string> left;
};

TEST_F(DebugOutput, KeepsTheLastLinesItIsToldToAndNoneAtNought) {
    const KeepCase cases[] = {
        {0, false, {}},
        {2, false, {"line 4", "line 5"}},
        {2, true, {"line 4", "line 5"}}, // the older lines go at once
        {0, true, {}},
        {9, false, {"line 1", "line 2", "line 3", "line 4", "line 5"}},
    };
    for (const KeepCase& c : cases) {
        port::DebugOutputKeep(100000);
        port::DebugOutputClear();
        if (!c.afterTheLines) port::DebugOutputKeep(c.keep);
        for (char16_t n = u'1'; n <= u'5'; ++n) {
            const std::u16string line = std::u16string(u"line ") + n + u"\r\n";
            win::OutputDebugStringW(line.c_str());
        }
        if (c.afterTheLines) port::DebugOutputKeep(c.keep);
        EXPECT_EQ(port::DebugOutputLines(), c.left) << c.keep << (c.afterTheLines ? " after" : "");
    }
}

// The heap the process holds now.
size_t HeapInUse() {
#ifdef TEST_DEBUG_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

// A kept line costs its own bytes: the conversion's room for four bytes a character is not kept
// with it (a long run's 100,000 lines of the network stand-in held some 60 MB so).
TEST_F(DebugOutput, AKeptLineHoldsItsOwnBytes) {
    const std::u16string text(150, u'x');
    constexpr size_t kLines = 20000;
    const size_t before = HeapInUse();
    for (size_t i = 0; i < kLines; ++i)
        win::OutputDebugStringW(text.c_str());
    const size_t perLine = (HeapInUse() - before) / kLines;
    ASSERT_EQ(port::DebugOutputLines().size(), kLines);
    // The line's 151 bytes, the deque's 32-byte slot and the allocator's rounding; the
    // conversion's room was 616 bytes.
    EXPECT_LT(perLine, 150u + 32u + 64u) << perLine;
}

// A thread's objects made before its first conversion are destroyed after the text converters
// (as the main thread's statics are at the process's exit): a line they log on the way out is
// still converted and kept.
struct LogsWhenDestroyed {
    bool armed = false;
    ~LogsWhenDestroyed() {
        if (armed) win::OutputDebugStringW(u"\u8BED\u97F3 stopped");
    }
};

TEST_F(DebugOutput, ALineLoggedAfterTheThreadsConvertersAreGoneIsKept) {
    std::thread([] {
        thread_local LogsWhenDestroyed lastWord;
        lastWord.armed = true;
        win::OutputDebugStringW(u"first"); // the thread's converters start here
    }).join();
    EXPECT_EQ(port::DebugOutputLines(),
              (std::vector<std::string>{"first", "\xE8\xAF\xAD\xE9\x9F\xB3 stopped"}));
}

} // namespace test_debug
