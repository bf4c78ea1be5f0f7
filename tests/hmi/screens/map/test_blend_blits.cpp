// The blended blits against an independent per-channel computation: every weight moves each
// channel by floor((s - d) * k / 32), the key and the surface edge hold, and the opacity ends.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gfx/gfx_context.h"
#include "hmi/bitmap_draw.h"
#include "hmi/screens/map/blend_blits.h"
#include "tests/hmi/skin_fixture.h"

namespace test_blend_blits {

// C++ integer division rounds toward zero, but the rule needs the floor, so a negative value is
// negated, raised by 31, divided and negated again: -1 gives -1, -32 gives -1 and -33 gives -2.
int32_t FloorDiv32(int32_t v) {
    return v >= 0 ? v / 32 : -((-v + 31) / 32);
}

// The rule per channel, computed on separate channels (no spread word).
uint16_t Expected(uint16_t d, uint16_t s, int32_t k) {
    // The arithmetic is signed, since s may be darker than d. With k from 0 to 32 the result lies
    // between the two channels, so it cannot spill into a neighbouring one: d = 31, s = 0, k = 12
    // gives -372 / 32, floored to -12, hence 19.
    auto channel = [&](int shift, int bits) {
        int32_t dc = (d >> shift) & ((1 << bits) - 1), sc = (s >> shift) & ((1 << bits) - 1);
        return uint16_t((dc + FloorDiv32((sc - dc) * k)) << shift);
    };
    return uint16_t(channel(11, 5) | channel(5, 6) | channel(0, 5));
}

class BlendBlits : public SkinFixture {
protected:
    // Copies a 64 x 48 area row by row, so pixel (x, y) is at index y * 64 + x, the index the
    // tests use.
    std::vector<uint16_t> Snapshot() {
        std::vector<uint16_t> v;
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                v.push_back(Px(x, y));
        return v;
    }
    // The same seed paints the same pixels again, so a snapshot taken earlier still describes the
    // surface after a refill.
    void Noise(uint32_t seed) {
        std::mt19937 rng(seed);
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x)
                SurfaceRowPixel(x, y) = uint16_t(rng());
    }
};

TEST(BlendRule, EveryWeightMatchesTheChannelRule) {
    std::mt19937 rng(7);
    for (int32_t k = 0; k <= 32; ++k)
        for (int i = 0; i < 4000; ++i) {
            uint16_t d = uint16_t(rng()), s = uint16_t(rng());
            ASSERT_EQ(BlendPixel565(d, s, uint32_t(k)), Expected(d, s, k))
                << "d " << d << " s " << s << " k " << k;
        }
    // The extremes of every channel, both ways.
    for (uint16_t d : {uint16_t(0), uint16_t(0xFFFF), uint16_t(0xF800), uint16_t(0x07E0)})
        for (uint16_t s : {uint16_t(0), uint16_t(0xFFFF), uint16_t(0x001F), uint16_t(0x07E0)})
            for (int32_t k = 0; k <= 32; ++k)
                EXPECT_EQ(BlendPixel565(d, s, uint32_t(k)), Expected(d, s, k));
}

TEST(BlendRule, KeysAndOpacityWeights) {
    struct Case {
        // The key has red in its low byte and blue in its high byte, the reverse of the 565 word:
        // 0x0000FF becomes 0xF800.
        int32_t key;
        uint16_t rgb565;
    } keys[] = {{0xFF00FF, 0xF81F}, {0x0000FF, 0xF800}, {0x00FF00, 0x07E0}, {0xFF0000, 0x001F}};
    for (const Case& c : keys)
        EXPECT_EQ(KeyToRgb565(c.key), c.rgb565) << std::hex << c.key;
    // The weights are opacity * 32 / 100 rounded to nearest and held to 0..32: 1 gives 0.32, so 0;
    // 2 gives 0.64, so 1; 99 gives 31.68, so already 32.
    struct Weight {
        int32_t opacity;
        uint32_t weight;
    } weights[] = {{-5, 0}, {0, 0}, {1, 0}, {2, 1}, {50, 16}, {99, 32}, {100, 32}, {150, 32}};
    for (const Weight& w : weights)
        EXPECT_EQ(OpacityWeight(w.opacity), w.weight) << w.opacity;
}

TEST_F(BlendBlits, KeyedBlitBlendsEveryNonKeyPixelInsideTheSurface) {
    // A 20 x 10 source with a key column, placed over the top-left corner: partly off.
    std::vector<uint16_t> src(20 * 10);
    std::mt19937 rng(3);
    for (uint16_t& p : src)
        p = uint16_t(rng() | 1);
    // Column 12 stays on the surface in both clipped cases, at x = 7 and x = 62, so the key is
    // tested together with the clipping.
    for (int32_t row = 0; row < 10; ++row)
        src[row * 20 + 12] = 0xF81F;
    struct Case {
        int32_t opacity;
        int32_t key;
        // The first case loses 5 columns and 3 rows at the top left, the second keeps 14 columns
        // and 8 rows at the bottom right, and the third lies wholly inside.
        int32_t x, y;
    } cases[] = {{50, 0xFF00FF, -5, -3}, {30, 0xFF00FF, 50, 40}, {75, -1, 10, 10}};
    for (const Case& c : cases) {
        Noise(11);
        const std::vector<uint16_t> before = Snapshot();
        BlitKeyed(c.x, c.y, 20, 10, src.data(), c.key, 2, c.opacity);
        const std::vector<uint16_t> after = Snapshot();
        const int32_t k = int32_t(OpacityWeight(c.opacity));
        for (int32_t y = 0; y < 48; ++y)
            for (int32_t x = 0; x < 64; ++x) {
                const uint16_t d = before[y * 64 + x];
                int32_t col = x - c.x, row = y - c.y;
                bool inside = col >= 0 && row >= 0 && col < 20 && row < 10;
                uint16_t want = d;
                // Key -1 means no key, so there the 0xF81F column is blended like the rest.
                if (inside && !(c.key != -1 && src[row * 20 + col] == 0xF81F))
                    want = Expected(d, src[row * 20 + col], k);
                ASSERT_EQ(after[y * 64 + x], want)
                    << "opacity " << c.opacity << " at " << x << "," << y;
            }
    }
    EXPECT_TRUE(GuardRowsClear());
}

TEST_F(BlendBlits, OpacityZeroDrawsNothingAndFullIsThePlainKeyedCopy) {
    std::vector<uint16_t> src(8 * 8, 0x1234);
    // Index 9 is column 1 of row 1 in a bitmap 8 wide, which lands on (5, 5) when drawn at (4, 4).
    src[9] = 0xF81F;
    Noise(5);
    const std::vector<uint16_t> before = Snapshot();
    BlitKeyed(4, 4, 8, 8, src.data(), 0xFF00FF, 2, 0);
    EXPECT_EQ(Snapshot(), before);
    for (int32_t opacity : {100, 150}) {
        Noise(5);
        BlitKeyed(4, 4, 8, 8, src.data(), 0xFF00FF, 2, opacity);
        EXPECT_EQ(Px(4, 4), 0x1234) << opacity;
        EXPECT_EQ(Px(5, 5), before[5 * 64 + 5]) << "the key stays see-through at " << opacity;
    }
}

TEST_F(BlendBlits, AWhollyOffSurfaceBlitDrawsNothing) {
    std::vector<uint16_t> src(8 * 8, 0x1234);
    Noise(9);
    const std::vector<uint16_t> before = Snapshot();
    // The first four positions touch the surface edge from outside, where a clipping error of one
    // pixel would show.
    for (auto [x, y] : {std::pair{-8, 0}, {64, 0}, {0, 48}, {0, -8}, {-100, -100}}) {
        BlitKeyed(x, y, 8, 8, src.data(), -1, 2, 50);
        BlitSoftEdge(x, y, 8, 8, src.data(), -1, 2);
        // The shadow reaches past its bitmap, so it is moved 20 further up and left; each position
        // then ends at -13 or lower on some axis, beyond the radius of 2.
        BlitDropShadow(x - 20, y - 20, 8, 8, src.data(), -1, 2, 100, 0, 2);
    }
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(BlendBlits, DarkeningMovesEveryPixelTwelveThirtySecondsToBlack) {
    Noise(21);
    const std::vector<uint16_t> before = Snapshot();
    // Here 100 stands for weight 12, not the 32 that OpacityWeight gives. The floor favours black:
    // a channel of 1 moves by floor(-12 / 32) = -1 and becomes 0.
    BlendRect565(0, 100, &SurfaceRowPixel(0, 0), 64, 48);
    const std::vector<uint16_t> after = Snapshot();
    for (size_t i = 0; i < after.size(); ++i)
        ASSERT_EQ(after[i], Expected(before[i], 0, 12)) << i;
    BlendRect565(0, 0, &SurfaceRowPixel(0, 0), 64, 48);
    BlendRect565(0, 100, &SurfaceRowPixel(0, 0), 64, 0);
    EXPECT_EQ(Snapshot(), after) << "weight 0 and no rows change nothing";
}

TEST_F(BlendBlits, SoftEdgeCopiesTheInsideAndBlendsTheRim) {
    // A 9 x 9 opaque square on a black surface: its middle is copied, its rim blended.
    std::vector<uint16_t> src(9 * 9, 0xFFFF);
    Fill(0);
    // Both weights worked out below fit 32 - 2m, with m two more than the neighbours outside: 9
    // gives m = 11 and weight 10, 3 gives m = 5 and weight 22.
    BlitSoftEdge(20, 20, 9, 9, src.data(), 0xFF00FF, 2);
    EXPECT_EQ(Px(24, 24), 0xFFFF) << "no key nearby: weight 32";
    // The corner sees 3 x 5 - 1 = 14 neighbours, 9 of them outside: m = 11, weight 10.
    EXPECT_EQ(Px(20, 20), Expected(0, 0xFFFF, 10));
    // One in from the left edge, mid height: 3 outside, m = 5, weight 22.
    EXPECT_EQ(Px(21, 24), Expected(0, 0xFFFF, 22));
    EXPECT_EQ(Px(19, 24), 0) << "nothing outside the bitmap";
}

TEST_F(BlendBlits, DropShadowDarkensOnlyAroundTheBitmap) {
    std::vector<uint16_t> src(6 * 6, 0x8410);
    Fill(0xFFFF);
    // The bitmap covers 20 to 25, so x = 19 and 18 are one and two pixels out, within the radius,
    // and 17 is three out.
    BlitDropShadow(20, 20, 6, 6, src.data(), 0xFF00FF, 2, 100, 0, 2);
    EXPECT_EQ(Px(22, 22), 0xFFFF) << "the bitmap itself is not drawn";
    EXPECT_LT(Px(19, 22), 0xFFFF) << "just outside: darkened";
    // Packed words can be compared here because a word falls when no channel rises and at least
    // one falls.
    EXPECT_LT(Px(19, 22), Px(18, 22)) << "darker nearer the bitmap";
    EXPECT_EQ(Px(17, 22), 0xFFFF) << "beyond the radius: untouched";
}

} // namespace test_blend_blits
