#include <gtest/gtest.h>

#include <vector>

#include "hmi/screen_rect.h"
#include "skin_fixture.h"

namespace test_screen_rect {

// A rectangle hanging over the surface's corner saves and restores only its part on the
// surface; the rest of the buffer is untouched and nothing past the surface is written.
TEST_F(SkinFixture, ScreenRectIsClippedToTheSurface) {
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            SurfaceRowPixel(x, y) = uint16_t(x + 100 * y);
    std::vector<uint16_t> buffer(10 * 6, 0xAAAA);
    SaveScreenRect(buffer.data(), 58, 45, 10, 6, 2);
    EXPECT_EQ(buffer[0], 58 + 100 * 45);
    EXPECT_EQ(buffer[5], 63 + 100 * 45);
    EXPECT_EQ(buffer[6], 0xAAAA); // column 64: off the surface
    EXPECT_EQ(buffer[2 * 10 + 5], 63 + 100 * 47);
    EXPECT_EQ(buffer[3 * 10], 0xAAAA); // row 48: off the surface
    Fill(0);
    RestoreScreenRect(buffer.data(), 58, 45, 10, 6, 2);
    EXPECT_EQ(Px(63, 47), 63 + 100 * 47);
    EXPECT_EQ(Px(57, 47), 0);
    EXPECT_TRUE(GuardRowsClear());
    // From above and left, and wholly outside.
    std::vector<uint16_t> small(4 * 4, 0xAAAA);
    SaveScreenRect(small.data(), -2, -2, 4, 4, 2);
    EXPECT_EQ(small[0], 0xAAAA);
    EXPECT_EQ(small[2 * 4 + 2], 0);
    SaveScreenRect(small.data(), 64, 0, 4, 4, 2);
    RestoreScreenRect(small.data(), -4, 0, 4, 4, 2);
    EXPECT_TRUE(GuardRowsClear());
}

} // namespace test_screen_rect
