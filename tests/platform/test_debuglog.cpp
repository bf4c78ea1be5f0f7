/*
 * Checks the elapsed-time trace against a virtual clock and the status line against a callback
 * that records what would be shown. Both tests change global state (clock, configuration, platform
 * slots) and put it back at their end.
 */
#include "platform/debuglog.h"

#include "core/config.h"
#include "platform/platform_slots.h"
#include "port/win_time.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DebugLog, TraceTimeReportsTheTimeSinceThePreviousCall) {
    port::ClockUseVirtual(5000);
    TraceTime(__func__, __LINE__);
    port::ClockAdvance(250);
    TraceTime(__func__, __LINE__);
    EXPECT_EQ(TraceTimeLastElapsed(), 250u);
    // The clock has not moved since the previous call, so 0 is expected, here with a null function
    // name.
    TraceTime(nullptr, 0);
    EXPECT_EQ(TraceTimeLastElapsed(), 0u);
    port::ClockUseReal();
}

namespace test_debuglog {

std::vector<std::string> g_ShownLines;
void RecordStatusLine(const char* text) {
    // Storing a std::string copies the text, so the caller may reuse its buffer.
    g_ShownLines.push_back(text);
}

TEST(DebugLog, StatusLineGoesToTheScreenOnlyWhenSwitchedOn) {
    const NaviConfig saved = g_NaviConfig;
    g_PlatformSlots.ShowStatusLine = RecordStatusLine;
    g_ShownLines.clear();
    g_NaviConfig.ShowMemoryStatus = 0;
    DrawMemoryStatus();
    DrawStatusLine("%s", "x");
    EXPECT_TRUE(g_ShownLines.empty());
    g_NaviConfig.ShowMemoryStatus = 1;
    DrawStatusLine("%d of %s", 3, "four");
    DrawMemoryStatus();
    ASSERT_EQ(g_ShownLines.size(), 2u);
    EXPECT_EQ(g_ShownLines[0], "3 of four");
    // "剩余可用内存: " in GBK leads the memory line.
    EXPECT_EQ(g_ShownLines[1].rfind("\xca\xa3\xd3\xe0\xbf\xc9\xd3\xc3\xc4\xda\xb4\xe6: ", 0), 0u);
    g_PlatformSlots = g_DefaultPlatformSlots;
    g_NaviConfig = saved;
}

} // namespace test_debuglog
