#include "platform/debuglog.h"

#include "core/config.h"
#include "gfx/gfx_context.h"
#include "port/win_time.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST(DebugLog, TraceTimeReportsTheTimeSinceThePreviousCall) {
    port::ClockUseVirtual(5000);
    TraceTime(__func__, __LINE__);
    port::ClockAdvance(250);
    TraceTime(__func__, __LINE__);
    EXPECT_EQ(TraceTimeLastElapsed(), 250u);
    TraceTime(nullptr, 0);
    EXPECT_EQ(TraceTimeLastElapsed(), 0u);
    port::ClockUseReal();
}

namespace {

class StatusLineTest : public testing::Test {
protected:
    void SetUp() override {
        saved_ = g_NaviConfig;
        g_NaviConfig.MemoryMode = 2;
        GfxSetLayerCode("2110");
        GfxSetScreenSize(200, 120, nullptr);
        ASSERT_EQ(GfxCreateContext(), 0);
        back_ = GfxDrawableSurface(2);
        ASSERT_NE(back_, nullptr);
        for (int32_t y = 0; y < back_->height; ++y)
            std::fill(SurfaceRow(back_, y), SurfaceRow(back_, y) + back_->width, uint16_t(0x1234));
    }
    void TearDown() override {
        GfxDestroyContext();
        g_NaviConfig = saved_;
    }
    uint16_t Px(int32_t x, int32_t y) const { return SurfaceRow(back_, y)[x]; }
    NaviConfig saved_{};
    const SurfaceSlot* back_ = nullptr;
};

} // namespace

TEST_F(StatusLineTest, WhiteBoxAboveTheBottomOnlyWhenSwitchedOn) {
    g_NaviConfig.ShowMemoryStatus = 0;
    DrawMemoryStatus();
    EXPECT_EQ(Px(100, 50), 0x1234);
    g_NaviConfig.ShowMemoryStatus = 1;
    DrawStatusLine("%s", "");
    // x 20..180, y 40..60 on a 200 x 120 screen.
    EXPECT_EQ(Px(21, 41), 0xFFFF);
    EXPECT_EQ(Px(179, 59), 0xFFFF);
    EXPECT_EQ(Px(19, 50), 0x1234);
    EXPECT_EQ(Px(181, 50), 0x1234);
    EXPECT_EQ(Px(100, 39), 0x1234);
    EXPECT_EQ(Px(100, 61), 0x1234);
}
