#include "port/win_debug.h"

#include <gtest/gtest.h>

#include <string>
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

} // namespace test_debug
