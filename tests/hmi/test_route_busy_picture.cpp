// The picture of a route being planned: the skin's, centred on the screen over what was there,
// the rest of the frame left as it was, and the frame presented.
#include "hmi/route_commands.h"
#include "hmi/skin_map.h"
#include "tests/hmi/sample_skin_fixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace test_route_busy_picture {

constexpr uint16_t kBlank = 0x0001;

class RouteBusyPicture : public SampleSkinFixture {};

TEST_F(RouteBusyPicture, CentredOnTheScreenInBothOrientations) {
    for (const auto& [w, h] : {std::pair{800, 480}, std::pair{480, 800}}) {
        SCOPED_TRACE(w);
        UseSampleSkin(w, h);
        SkinPicture p{};
        ASSERT_EQ(GetSkinPicture(SKIN_ROUTE_BUSY, 0, &p), 1);
        ASSERT_NE(p.picture, 0u);
        Fill(kBlank);
        DrawRouteBusyPicture();
        const int x0 = (w - p.w) / 2, y0 = (h - p.h) / 2;
        int drawn = 0;
        for (int y = y0; y < y0 + p.h; ++y)
            for (int x = x0; x < x0 + p.w; ++x)
                drawn += Px(x, y) != kBlank ? 1 : 0;
        EXPECT_GT(drawn, p.w * p.h * 9 / 10);
        EXPECT_EQ(Px(x0 - 1, h / 2), kBlank);
        EXPECT_EQ(Px(x0 + p.w, h / 2), kBlank);
        EXPECT_EQ(Px(w / 2, y0 - 1), kBlank);
        EXPECT_EQ(Px(w / 2, y0 + p.h), kBlank);
        const std::vector<uint16_t> shown = FrameRegion(w / 2 - 2, h / 2, 4, 1);
        ASSERT_EQ(shown.size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(shown[size_t(i)], Px(w / 2 - 2 + i, h / 2)) << "presented";
    }
}

} // namespace test_route_busy_picture
