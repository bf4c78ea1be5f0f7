// The bird's-eye near-edge clip: polylines cut where they cross the near ground line, parts
// closed and opened there, the part and point limits, and the screen box of a rectangle in
// front of the picture.
#include "tests/render/frame_fixture.h"

#include <vector>

namespace test_ground_clip {

class GroundClip : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Open();
        ViewRequestRect r{0, 0, W - 1, H - 1, int16_t(W / 2), int16_t(H - 10)};
        uint16_t mode = 0;
        BuildViewTransform(kVaduzX, kVaduzY, &r, 2000, 0, 1, 60, &view_, &mode);
        ASSERT_EQ(mode, VIEW_BIRDS_EYE);
        L_ = view_.nearGroundY;
    }
    // World points whose ground points are (gx, L + dy) (north-up: ground is pixels).
    std::vector<int32_t> World(const std::vector<std::pair<int32_t, int32_t>>& ground) {
        std::vector<int32_t> w;
        for (auto [gx, dy] : ground) {
            const int32_t x = view_.centreX + (gx - view_.groundOriginX) * view_.unitsPerPixelX;
            const int32_t y =
                view_.centreY + (L_ + dy - view_.groundOriginY) * view_.unitsPerPixelY;
            int32_t cx = 0, cy = 0;
            WorldToGround(&view_, x, y, &cx, &cy);
            EXPECT_EQ(cx, gx);
            EXPECT_EQ(cy, L_ + dy);
            w.push_back(x);
            w.push_back(y);
        }
        return w;
    }
    std::vector<int32_t> Screen(int32_t gx, int32_t gy) {
        int32_t sx = 0, sy = 0;
        GroundToScreen(&view_, gx, gy, &sx, &sy);
        return {sx, sy};
    }

    ViewTransform view_{};
    int32_t L_ = 0;
};

TEST_F(GroundClip, PolylinesAreCutAtTheNearGroundLine) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> ground; // (gx, ground y - L)
        std::vector<int16_t> parts;
        std::vector<std::pair<int32_t, int32_t>> points; // expected ground points
    } cases[] = {
        {"leaves and comes back",
         {{0, 50}, {20, -50}, {40, 50}},
         {2, 2},
         {{0, 50}, {10, 0}, {30, 0}, {40, 50}}},
        {"wholly in front", {{0, -10}, {20, -20}}, {}, {}},
        {"starts in front", {{0, -50}, {20, 50}}, {2}, {{10, 0}, {20, 50}}},
        {"on the line between two in front",
         {{0, -10}, {20, 0}, {40, -10}},
         {3, 0},
         {{20, 0}, {20, 0}, {20, 0}}},
    };
    for (const Case& c : cases) {
        const std::vector<int32_t> world = World(c.ground);
        std::vector<int32_t> out(2 * FRAME_POINT_CAPACITY, -1);
        int16_t counts[8] = {};
        int16_t parts = 8;
        const int16_t n = ClipPolylineToGround(
            &view_, nullptr, world.data(), int32_t(c.ground.size()), 0, out.data(), counts, &parts);
        EXPECT_EQ(n, int16_t(c.parts.size())) << c.what;
        EXPECT_EQ(parts, n) << c.what;
        EXPECT_EQ(std::vector<int16_t>(counts, counts + n), c.parts) << c.what;
        for (size_t i = 0; i < c.points.size(); ++i)
            EXPECT_EQ((std::vector<int32_t>{out[2 * i], out[2 * i + 1]}),
                      Screen(c.points[i].first, L_ + c.points[i].second))
                << c.what << " point " << i;
    }
}

TEST_F(GroundClip, PartCapacityAndPointBufferBoundTheClip) {
    // A zigzag across the line: every excursion in front closes a part and opens the next.
    std::vector<std::pair<int32_t, int32_t>> zigzag;
    for (int32_t i = 0; i < 1600; ++i)
        zigzag.push_back({i, i % 2 == 0 ? 10 : -10});
    const std::vector<int32_t> world = World(zigzag);
    std::vector<int32_t> out(2 * FRAME_POINT_CAPACITY + 2, -7);
    std::vector<int16_t> counts(2000, 0);
    int16_t parts = 3;
    EXPECT_EQ(ClipPolylineToGround(&view_, nullptr, world.data(), 1600, 0, out.data(),
                                   counts.data(), &parts),
              3);
    EXPECT_EQ(counts[0] + counts[1] + counts[2], 2 + 3 + 3);
    // With room for every part, the point buffer ends it: 2,000 points, the parts kept.
    parts = 2000;
    const int16_t n = ClipPolylineToGround(&view_, nullptr, world.data(), 1600, 0, out.data(),
                                           counts.data(), &parts);
    int32_t total = 0;
    for (int16_t p = 0; p < n; ++p)
        total += counts[size_t(p)];
    EXPECT_EQ(total, FRAME_POINT_CAPACITY);
    EXPECT_GT(n, 600);
    EXPECT_EQ(out[2 * FRAME_POINT_CAPACITY], -7); // nothing past the buffer
}

TEST_F(GroundClip, ScreenBoxOfARectangleInFrontIsTheRectangle) {
    const std::vector<int32_t> w = World({{-30, -40}, {30, -20}});
    const int32_t rect[4] = {w[0], w[1], w[2], w[3]};
    int32_t box[4];
    WorldRectToScreenBox(&view_, rect, box);
    EXPECT_EQ((std::vector<int32_t>(box, box + 4)), (std::vector<int32_t>(rect, rect + 4)));
    // Reaching past the line: the box of the part behind it, its bottom on the line's row.
    const std::vector<int32_t> v = World({{-30, -40}, {30, 20}});
    const int32_t cut[4] = {v[0], v[1], v[2], v[3]};
    WorldRectToScreenBox(&view_, cut, box);
    EXPECT_EQ(box[3], Screen(0, L_)[1]);
    EXPECT_EQ(box[1], Screen(0, L_ + 20)[1]);
}

} // namespace test_ground_clip
