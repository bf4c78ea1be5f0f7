#include <gtest/gtest.h>

#include <cstring>

#include "hmi/controls.h"
#include "platform/osadapt.h"
#include "hmi/bitmap_draw.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "port/win_display.h"
#include "skin_fixture.h"

namespace test_resource_file {

struct BlendCase {
    uint16_t surface, source;
    uint8_t code;
    uint16_t expected;
};

class BlendTest : public SkinFixture, public ::testing::WithParamInterface<BlendCase> {};

// One pixel drawn from memory over one surface pixel, by the alpha rule of the main file.
TEST_P(BlendTest, AlphaCodeRule) {
    const BlendCase& c = GetParam();
    Fill(c.surface);
    uint8_t px[3] = {c.code, uint8_t(c.source), uint8_t(c.source >> 8)};
    BlitBitmapPixels(3, 4, 1, 1, px, 2);
    EXPECT_EQ(Px(3, 4), c.expected);
    EXPECT_EQ(Px(4, 4), c.surface);
}

INSTANTIATE_TEST_SUITE_P(
    Codes, BlendTest,
    ::testing::Values(BlendCase{0x0000, 0xFFFF, 0, 0xFFFF},   // opaque: copied
                      BlendCase{0x0000, 0xFFFF, 16, 0x7BEF},  // each field halved: 15, 31, 15
                      BlendCase{0x0000, 0xFFFF, 31, 0xF7BE},  // 30, 61, 30
                      BlendCase{0x0000, 0xFFFF, 32, 0x0000},  // transparent
                      BlendCase{0x0000, 0xFFFF, 200, 0x0000}, // above 32 too
                      BlendCase{0xFFFF, 0x0000, 16,
                                0x7BEF}, // downwards: unsigned, the same halving
                      BlendCase{0x001F, 0xF800, 8, 0x3817}));

TEST_F(SkinFixture, BlitClipsAtEveryEdge) {
    Fill(0);
    KitBitmap b = Pattern(10, 3, 100);
    BlitBitmapPixels(-5, 0, 10, 3, b.px.data(), 2);
    // Columns 5..9 of the bitmap land on surface columns 0..4.
    for (int x = 0; x < 5; ++x)
        EXPECT_EQ(Px(x, 1), 100 + 10 + 5 + x);
    EXPECT_EQ(Px(5, 1), 0);
    BlitBitmapPixels(60, 46, 10, 3, b.px.data(), 2); // right and bottom: 4 x 2 visible
    EXPECT_EQ(Px(63, 47), 100 + 10 + 3);
    BlitBitmapPixels(64, 0, 10, 3, b.px.data(), 2); // wholly outside: nothing
    BlitBitmapPixels(0, -3, 10, 3, b.px.data(), 2);
    EXPECT_EQ(Px(0, 0), 100 + 5);
}

TEST_F(SkinFixture, BitmapPartIsCutToBitmapAndSurface) {
    Fill(0);
    KitBitmap b = Pattern(8, 8, 1000);
    // The part asks beyond the bitmap's right edge: only columns 6..7 of it exist.
    BlitBitmapPart(10, 10, 8, 8, 6, 2, 5, 2, b.px.data(), 2);
    EXPECT_EQ(Px(16, 12), 1000 + 6 + 2 * 8);
    EXPECT_EQ(Px(17, 13), 1000 + 7 + 3 * 8);
    EXPECT_EQ(Px(18, 12), 0);
    EXPECT_EQ(Px(15, 12), 0);
    EXPECT_EQ(Px(16, 14), 0);
    BlitBitmapPart(60, 44, 8, 8, 0, 0, 8, 8, b.px.data(), 2);
    EXPECT_EQ(Px(63, 47), 1000 + 3 + 3 * 8);
}

TEST_F(SkinFixture, KitResourceReadsBackAndDraws) {
    uint32_t ref = 0;
    KitBitmap b = Pattern(6, 5, 500);
    Write("PeltrinoNaviMain.dll", OneBitmapResource(b, 7, 9, &ref));
    ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
    SkinPicture p;
    ASSERT_EQ(GetSkinPicture(SKIN_SCREEN_BACKGROUND, 0, &p), 1);
    EXPECT_EQ(p.picture, ref);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
    EXPECT_EQ(p.w, 6);
    EXPECT_EQ(p.h, 5);
    Fill(0);
    EXPECT_EQ(DrawSkinPicture(SKIN_SCREEN_BACKGROUND, 0, 2), BITMAP_READ_OK);
    EXPECT_EQ(Px(7, 9), 500);
    EXPECT_EQ(Px(12, 13), 500 + 5 + 4 * 6);
    // The key argument has no effect.
    Fill(0);
    EXPECT_EQ(DrawBitmap(0, 0, 6, 5, ref, 0xFFFFFFFFu, 2, 1), BITMAP_READ_OK);
    EXPECT_EQ(Px(5, 4), 500 + 29);
}

TEST_F(SkinFixture, StoredBitmapLengthMustMatchExactly) {
    uint32_t ref = 0;
    KitBitmap b = Pattern(4, 4, 1);
    Write("PeltrinoNaviMain.dll", OneBitmapResource(b, 0, 0, &ref, 0));
    ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
    Fill(0);
    EXPECT_EQ(DrawBitmap(0, 0, 4, 4, ref, 0, 2, 1), BITMAP_READ_OK); // 48 = 4 x 4 x 3
    EXPECT_EQ(Px(3, 3), 16);
    EXPECT_EQ(DrawBitmap(0, 0, 4, 3, ref, 0, 2, 1), BITMAP_BAD_LENGTH); // 48 > 4 x 3 x 3
    EXPECT_EQ(DrawBitmap(0, 0, 0, 3, ref, 0, 2, 1), BITMAP_BAD_LENGTH);
}

// Damaged packed bitmaps draw nothing: neither garbage nor the pixels of an earlier draw.
TEST_F(SkinFixture, DamagedBitmapsDrawNothing) {
    uint32_t ref = 0;
    KitBitmap b = Pattern(8, 8, 300);
    for (size_t i = 0; i < b.px.size(); i += 3)
        b.px[i + 1] = 0x2C; // one colour: the stream is short, so only the inflated size can fail
    std::vector<uint8_t> file = OneBitmapResource(b, 0, 0, &ref);
    uint32_t packed = file[ref] | file[ref + 1] << 8;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int32_t w, h, expected;
    };
    std::vector<uint8_t> corrupt = file;
    for (uint32_t i = 6; i < packed; ++i)
        corrupt[ref + 4 + i] ^= 0x5A;
    std::vector<uint8_t> huge = file;
    PutU32(huge, ref, 2000000);
    std::vector<uint8_t> zero = file;
    PutU32(zero, ref, 0);
    const Case cases[] = {
        {"corrupt stream", corrupt, 8, 8, BITMAP_BAD_PIXELS},
        {"inflates to more than the picture", file, 4, 8, BITMAP_BAD_PIXELS},
        {"length above the scratch half", huge, 800, 800, BITMAP_BAD_LENGTH},
        {"length zero", zero, 8, 8, BITMAP_BAD_LENGTH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CloseResourceFiles();
        Write("PeltrinoNaviMain.dll", c.bytes);
        ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
        std::memset(g_ScratchBuffer, 0x77, 1000); // what an earlier decode left
        Fill(0x1234);
        EXPECT_EQ(DrawBitmap(0, 0, c.w, c.h, ref, 0, 2, 1), c.expected);
        EXPECT_EQ(Px(0, 0), 0x1234);
        EXPECT_EQ(Px(3, 7), 0x1234);
    }
    // A picture reference beyond the file's end.
    EXPECT_EQ(DrawBitmap(0, 0, 8, 8, 0x7FFFFF00u, 0, 2, 1), BITMAP_SHORT_READ);
}

TEST_F(SkinFixture, NothingIsDrawnWhileTheCardIsAway) {
    uint32_t ref = 0;
    Write("PeltrinoNaviMain.dll", OneBitmapResource(Pattern(2, 2, 9), 0, 0, &ref));
    ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
    Fill(0);
    g_CardFreeze = 1;
    EXPECT_EQ(DrawBitmap(0, 0, 2, 2, ref, 0, 2, 1), BITMAP_NOT_READABLE);
    g_CardFreeze = 0;
    EXPECT_EQ(Px(0, 0), 0);
    EXPECT_EQ(DrawBitmap(0, 0, 2, 2, 0, 0, 2, 1), BITMAP_NOT_READABLE);
}

// Eight pictures of 300 x 100 (90,000 bytes each) and one of 300 x 250 (225,000, over a
// quarter of what is kept), stored unpacked so that each lies at the same place whatever its
// pixels; picture i has the pattern of seed + 1000 * i.
std::vector<uint8_t> KeptPicturesResource(uint16_t seed, std::vector<uint32_t>* refs) {
    MainResourceImage image;
    image.bitmapPacking = 0;
    BeginMainResource(&image);
    refs->clear();
    for (int32_t i = 0; i < 9; ++i)
        refs->push_back(
            AddBitmap(&image, Pattern(300, i < 8 ? 100 : 250, uint16_t(seed + 1000 * i))));
    std::vector<uint8_t> layout(SKIN_LAYOUT_BYTES, 0);
    PutSkinPicture(layout.data(), SKIN_SCREEN_BACKGROUND, 0,
                   SkinPicture{(*refs)[0], 0, 0, 300, 100});
    FinishMainResource(&image, {{1, 0, layout}, {1, 1, std::vector<uint8_t>(8, 0)}});
    return image.bytes;
}

// A picture drawn again comes from its decoded pixels kept in memory, not from the file: at most
// DECODED_PICTURE_BYTES of them, the least recently drawn given up first, and never one over a
// quarter of that. They go with the file: a card put back may hold other pixels at those places.
TEST_F(SkinFixture, DecodedPicturesAreKeptWithinTheirBoundUntilTheFileCloses) {
    std::vector<uint32_t> refs;
    Write("PeltrinoNaviMain.dll", KeptPicturesResource(0, &refs));
    ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
    EXPECT_EQ(DecodedPictureBytes(), 0u);
    // The seed of what picture i draws, by its two corners on the 64 x 48 surface.
    auto drawnSeed = [&](int32_t i) {
        Fill(0);
        EXPECT_EQ(DrawBitmap(0, 0, 300, i < 8 ? 100 : 250, refs[size_t(i)], 0, 2, 1),
                  BITMAP_READ_OK);
        const uint16_t seed = Px(0, 0);
        EXPECT_EQ(Px(63, 47), uint16_t(seed + 63 + 47 * 300)) << i;
        return int32_t(seed) - 1000 * i;
    };
    for (int32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(drawnSeed(i), 0) << i;
        EXPECT_LE(DecodedPictureBytes(), DECODED_PICTURE_BYTES);
    }
    // Five fit: the last five of the eight small ones.
    const uint32_t kept = 5 * 90000;
    ASSERT_LE(kept, DECODED_PICTURE_BYTES);
    ASSERT_GT(kept + 90000, DECODED_PICTURE_BYTES);
    EXPECT_EQ(DecodedPictureBytes(), kept);

    // The file changes under the open handle (same places, other pixels): the kept pictures
    // draw what they kept, the others are read again, each pushing out the least recently drawn
    // (7, 6 and 5, drawn first here).
    Write("PeltrinoNaviMain.dll", KeptPicturesResource(500, &refs));
    const int32_t expected[9] = {500, 500, 500, 0, 0, 0, 0, 0, 500};
    for (int32_t i = 8; i >= 0; --i)
        EXPECT_EQ(drawnSeed(i), expected[i]) << i;
    EXPECT_EQ(DecodedPictureBytes(), kept);
    for (int32_t i : {5, 6, 7})
        EXPECT_EQ(drawnSeed(i), 500) << i;

    // Closed, and opened again with the first pixels back: nothing kept, every picture from
    // the file.
    CloseResourceFiles();
    EXPECT_EQ(DecodedPictureBytes(), 0u);
    Write("PeltrinoNaviMain.dll", KeptPicturesResource(0, &refs));
    ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
    for (int32_t i = 7; i >= 0; --i)
        EXPECT_EQ(drawnSeed(i), 0) << i;
    // A size the picture does not have is still refused with a kept copy of another size.
    EXPECT_EQ(DrawBitmap(0, 0, 300, 99, refs[0], 0, 2, 1), BITMAP_BAD_LENGTH);
    EXPECT_EQ(DrawBitmap(0, 0, 300, 100, refs[0], 0, 2, 1), BITMAP_READ_OK);
}

// Help pictures turn the rule round: 0 keeps the surface, 31 and above copy.
TEST_F(SkinFixture, HelpPixelsUseTheirOwnAlphaRule) {
    struct Case {
        uint8_t code;
        uint16_t expected;
    } cases[] = {{0, 0x0000}, {16, 0x7BEF}, {30, 0xEF7D}, {31, 0xFFFF}, {200, 0xFFFF}};
    for (const Case& c : cases) {
        Fill(0);
        uint8_t px[3] = {c.code, 0xFF, 0xFF};
        BlitHelpPixels(1, 1, 1, 1, px, 2);
        EXPECT_EQ(Px(1, 1), c.expected) << int(c.code);
    }
    // No help resource is loaded yet: nothing to draw.
    EXPECT_EQ(DrawHelpPicture(0, 0, 0, 0, 1, 0, 2), 1);
}

} // namespace test_resource_file
