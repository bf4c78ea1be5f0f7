#include "hmi/screen_manager.h"

#include "core/config.h"
#include "core/frame_state.h"
#include "port/win_display.h"
#include "port/win_window.h"

#include <gtest/gtest.h>

namespace test_blit {

class BlitTest : public ::testing::Test {
protected:
    void SetUp() override {
        port::DisplayInit("headless", 800, 480, nullptr);
        win::WNDCLASSW wc = {};
        wc.lpfnWndProc = win::DefWindowProcW;
        wc.lpszClassName = u"BlitTest";
        win::RegisterClassW(&wc);
        g_MainWindow = win::CreateWindowExW(0, u"BlitTest", u"", win::WS_VISIBLE, 0, 0, 800, 480,
                                            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(g_MainWindow, nullptr);
        g_NaviConfig = NaviConfig{};
    }
    void TearDown() override {
        win::DestroyWindow(g_MainWindow);
        win::UnregisterClassW(u"BlitTest", nullptr);
        g_MainWindow = nullptr;
        g_NaviConfig = NaviConfig{};
    }
};

TEST_F(BlitTest, DeepDisplaysGetTheFrameAndOthersNothing) {
    // Odd width: rows of the 24-bit bitmap need their padding.
    const int w = 5, h = 3;
    uint16_t frame[w * h];
    for (int i = 0; i < w * h; ++i)
        frame[i] = uint16_t(0x1234 * (i + 1) + 0xF81F * (i & 1));
    for (int depth : {24, 32}) {
        g_NaviConfig.ColourDepth = depth;
        ASSERT_EQ(BlitBackBufferToWindow(frame, w, h), 1) << depth;
        // Every channel keeps its bits, so the frame comes back unchanged.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                EXPECT_EQ(port::DisplayPixel(x, y), frame[y * w + x]) << depth << " " << x;
        uint16_t black[w * h] = {};
        BlitBackBufferToWindow(black, w, h);
    }
    g_NaviConfig.ColourDepth = 16;
    EXPECT_EQ(BlitBackBufferToWindow(frame, w, h), 0);
    EXPECT_EQ(port::DisplayPixel(1, 1), 0);
}

// Frames are converted in one buffer kept for the window's size: a frame writes its pixels
// over the last one's and clears nothing, and the row padding never reaches the picture.
TEST_F(BlitTest, FramesReuseOneConversionBufferWithoutClearingIt) {
    const int w = 5, h = 2;
    const size_t stride = 16; // 15 bytes of pixels and one of padding
    g_NaviConfig.ColourDepth = 24;
    uint16_t first[w * h];
    for (int i = 0; i < w * h; ++i)
        first[i] = uint16_t(0x0841 * i);
    ASSERT_EQ(BlitBackBufferToWindow(first, w, h), 1);
    auto* bits = static_cast<uint8_t*>(const_cast<void*>(port::DisplayLastBitmapBits()));
    ASSERT_NE(bits, nullptr);
    ASSERT_EQ(bits[stride - 1], 0);
    // Marks in the padding: a buffer cleared for the next frame loses them.
    bits[stride - 1] = 0xA5;
    bits[2 * stride - 1] = 0x5A;

    uint16_t second[w * h];
    for (int i = 0; i < w * h; ++i)
        second[i] = uint16_t(0xFFFF - 0x1111 * i);
    ASSERT_EQ(BlitBackBufferToWindow(second, w, h), 1);
    EXPECT_EQ(port::DisplayLastBitmapBits(), bits);
    EXPECT_EQ(bits[stride - 1], 0xA5);
    EXPECT_EQ(bits[2 * stride - 1], 0x5A);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            EXPECT_EQ(port::DisplayPixel(x, y), second[y * w + x]) << x << " " << y;

    // Another size makes the buffer again, padding cleared.
    ASSERT_EQ(BlitBackBufferToWindow(second, 3, 3), 1);
    bits = static_cast<uint8_t*>(const_cast<void*>(port::DisplayLastBitmapBits()));
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(bits[10 * y + 9], 0) << y;
}

} // namespace test_blit
