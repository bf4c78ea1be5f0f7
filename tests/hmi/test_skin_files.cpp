/*
 * Loads skin side files built in memory, whole or damaged on purpose, and checks what reaches the
 * globals, the return codes and the drawn pixels. Each test builds bytes with the kit, may patch
 * single fields by offset, writes them under the file name the loader looks for, and then calls
 * the loader or the drawing routine. The colours, coordinates and picture numbers are picked so
 * that a value read back tells which record it came from. The loaded tables are globals, so steps
 * within a test build on what the earlier ones left there.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "platform/osadapt.h"
#include "hmi/bitmap_draw.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "skin_fixture.h"

namespace test_skin_files {

// Colour i of a scheme is first + i, so one value names both the scheme and the index: 187 is
// entry 87 of the scheme that starts at 100.
KitColourScheme Scheme(int16_t id, uint32_t first) {
    KitColourScheme s{id, {}};
    for (int i = 0; i < 88; ++i)
        s.colours[i] = first + uint32_t(i);
    return s;
}

TEST_F(SkinFixture, FirstSchemeOfAnIdIsKept) {
    // Id 1 appears twice, starting at 100 and at 300. Only the first is stored, so the count is 2
    // and entry 87 reads 187, not 387.
    Write("NaviColor.dll", BuildColourFile({Scheme(1, 100), Scheme(2, 200), Scheme(1, 300)}));
    ASSERT_EQ(LoadColourSchemes(GetProgramDir()), 1);
    EXPECT_EQ(g_ColourSchemeCount, 2);
    SelectColourScheme(1);
    EXPECT_EQ(g_UiColors[0], 100u);
    EXPECT_EQ(g_UiColors[87], 187u);
    SelectColourScheme(2);
    EXPECT_EQ(g_UiColors[5], 205u);
    SelectColourScheme(9); // unknown: the set stays
    EXPECT_EQ(g_UiColors[5], 205u);
}

TEST_F(SkinFixture, ColourFileFailures) {
    // The results tell the cases apart: 0 when there is no file, -1 when the file is there but is
    // refused. A refused file leaves no schemes behind.
    EXPECT_EQ(LoadColourSchemes(GetProgramDir()), 0);
    Write("NaviColor.dll", BuildColourFile({Scheme(1, 100)}, 0x0BF69394));
    EXPECT_EQ(LoadColourSchemes(GetProgramDir()), -1);
    EXPECT_EQ(g_ColourSchemeCount, 0);
    // A count beyond the records the file holds, and more ids than the table has room for.
    std::vector<KitColourScheme> many;
    for (int16_t id = 0; id < 14; ++id)
        many.push_back(Scheme(id, 0));
    std::vector<uint8_t> file = BuildColourFile(many);
    // Overwrites the record count with a million. The load still succeeds, because it is bounded
    // both by the 14 records present and by the room in the table.
    PutU32(file, 60, 1000000);
    Write("NaviColor.dll", file);
    EXPECT_EQ(LoadColourSchemes(GetProgramDir()), 1);
    EXPECT_EQ(g_ColourSchemeCount, COLOUR_SCHEME_LIMIT);
}

TEST_F(SkinFixture, ArrayBIsPlacedOverArrayA) {
    KitCoords c;
    c.width = 480;
    c.height = 800;
    c.pointsA = {0x00020001};
    // A point packs x in the low half and y in the high half, so 0x00020001 is (1, 2). Array B
    // continues right after the one point of A: index 1 is B's first point (3, 4) and index 3 is
    // its last, (7, 8).
    c.pointsB = {0x00040003, 0x00060005, 0x00080007};
    c.listAreas = {ListAreaItem(10, 20, 300, 400, 6)};
    Write("navicrood.dll", BuildCoordFile(c));
    ASSERT_EQ(LoadSkinCoordinates(GetProgramDir()), 1);
    int16_t x = 0, y = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(GetSkinCoordPoint(i, &x, &y), 1);
        EXPECT_EQ(x, 1 + 2 * i);
        EXPECT_EQ(y, 2 + 2 * i);
    }
    SkinListArea area;
    ASSERT_EQ(GetSkinListArea(0, &area), 1);
    EXPECT_EQ(area.width, 300);
    EXPECT_EQ(area.rowGap, 6);
    EXPECT_EQ(g_ScreenWidth, 480);
    EXPECT_EQ(g_ScreenHeight, 800);
}

// Counts above the room of each array are cut to it; a missing file leaves everything.
TEST_F(SkinFixture, CoordinateCountsAreBounded) {
    KitCoords c;
    c.pointsB.assign(SKIN_POINTS_LIMIT + 50, 0x00010001);
    c.itemsC.assign(SKIN_ITEMS_C_LIMIT + 5, std::vector<uint8_t>(16, 0xAB));
    c.listAreas.assign(SKIN_LIST_AREAS_LIMIT + 5, ListAreaItem(1, 2, 3, 4, 5));
    std::vector<uint8_t> file = BuildCoordFile(c);
    // The loader must not trust the count: the size it implies lies far beyond the bytes present.
    // The load still returns 1, and the list areas, cut to their limit, can be read up to the last
    // valid index and no further.
    PutU32(file, 48 + 4 * 2, 0x40000000); // count A far beyond the file
    Write("navicrood.dll", file);
    EXPECT_EQ(LoadSkinCoordinates(GetProgramDir()), 1);
    SkinListArea area;
    ASSERT_EQ(GetSkinListArea(SKIN_LIST_AREAS_LIMIT - 1, &area), 1);
    EXPECT_EQ(area.rowGap, 5);
    EXPECT_EQ(GetSkinListArea(SKIN_LIST_AREAS_LIMIT, &area), 0);
    Write("navicrood.dll", std::vector<uint8_t>(50, 0)); // no whole descriptor
    // A marker value: a load that fails must not have touched the screen size.
    g_ScreenWidth = 800;
    EXPECT_EQ(LoadSkinCoordinates(GetProgramDir()), 0);
    EXPECT_EQ(g_ScreenWidth, 800);
}

KitStartupPicture Picture(uint32_t w, uint32_t h, uint16_t colour) {
    KitStartupPicture p;
    p.w = w;
    p.h = h;
    p.hasData = true;
    p.px.assign(size_t(w) * h, colour);
    return p;
}

TEST_F(SkinFixture, SplashPictureFollowsTheOrientation) {
    std::vector<KitStartupPicture> pics;
    // Only the even pictures carry data, and the colour 0x100 + i names the picture. An 800 by 480
    // screen therefore has to use pictures 4 and 6, and a 480 by 800 screen 0 and 2. Column 4
    // stays 0 because the picture is 4 wide.
    for (uint16_t i = 0; i < 7; ++i)
        pics.push_back(i % 2 == 0 ? Picture(4, 3, uint16_t(0x100 + i)) : KitStartupPicture{});
    Write("StartUpRes.dll", BuildStartupFile(pics));
    struct Case {
        int16_t w, h;
        int32_t which;
        uint16_t colour;
    } cases[] = {
        {800, 480, 0, 0x104}, {800, 480, 1, 0x106}, {480, 800, 0, 0x100}, {480, 800, 1, 0x102}};
    for (const Case& c : cases) {
        g_NaviConfig.ScreenWidth = c.w;
        g_NaviConfig.ScreenHeight = c.h;
        Fill(0);
        EXPECT_EQ(DrawStartupSplash(c.which), 0);
        EXPECT_EQ(Px(3, 2), c.colour) << c.w << "x" << c.h << " " << c.which;
        EXPECT_EQ(Px(4, 2), 0);
    }
}

TEST_F(SkinFixture, SplashFailures) {
    g_NaviConfig.ScreenWidth = 800;
    g_NaviConfig.ScreenHeight = 480;
    EXPECT_EQ(DrawStartupSplash(0), -1);
    Write("StartUpRes.dll", BuildStartupFile({}));
    EXPECT_EQ(DrawStartupSplash(0), -2);
    // Five pictures are numbered 0 to 4. Splash 0 on a landscape screen is picture 4, which has no
    // data here, hence -3; splash 1 would be picture 6, which the file does not have, hence -4.
    std::vector<KitStartupPicture> pics(5, Picture(2, 2, 7));
    pics[4].hasData = false;
    Write("StartUpRes.dll", BuildStartupFile(pics));
    EXPECT_EQ(DrawStartupSplash(0), -3);
    EXPECT_EQ(DrawStartupSplash(1), -4);
    // A size that is not the picture's, or beyond the scratch half, is not read.
    pics[4] = Picture(2, 2, 7);
    std::vector<uint8_t> file = BuildStartupFile(pics);
    // Finds the header of picture 4: after 4 leading bytes, each earlier picture takes a 20 byte
    // header and 8 bytes of pixels (2 by 2 at 2 bytes), so 4 + 4 * 28 = 116. Width, height and
    // data size sit at offsets 4, 8 and 12 from there.
    size_t header4 = 4 + 4 * (20 + 8);
    PutU32(file, header4 + 12, 6);
    Write("StartUpRes.dll", file);
    EXPECT_EQ(DrawStartupSplash(0), -5);
    PutU32(file, header4 + 4, 1000);
    PutU32(file, header4 + 8, 1000);
    // 1000 * 1000 * 2 agrees with the patched width and height, so this time only the limit on the
    // size can refuse the picture.
    PutU32(file, header4 + 12, 2000000);
    Write("StartUpRes.dll", file);
    EXPECT_EQ(DrawStartupSplash(0), -5);
    file = BuildStartupFile(pics);
    file.resize(file.size() - 3); // data cut short
    Write("StartUpRes.dll", file);
    EXPECT_EQ(DrawStartupSplash(0), -6);
}

// The shaped button shows the pressed picture only where the hit mask holds the hit zone;
// a rectangle beyond the surface and the mask is clipped.
TEST_F(SkinFixture, ShapedButtonUsesTheHitMask) {
    MainResourceImage image;
    BeginMainResource(&image);
    KitBitmap normal = Pattern(300, 20, 0), pressed = Pattern(300, 20, 0);
    // Three bytes make a pixel, and the last two are its colour, low byte first. The normal
    // picture thus reads 0x0011 and the pressed one 0x0022 wherever they are drawn.
    for (size_t i = 0; i < normal.px.size(); i += 3) {
        normal.px[i + 1] = 0x11, normal.px[i + 2] = 0;
        pressed.px[i + 1] = 0x22, pressed.px[i + 2] = 0;
    }
    uint32_t n = AddBitmap(&image, normal), p = AddBitmap(&image, pressed);
    std::vector<uint8_t> layout(SKIN_LAYOUT_BYTES, 0);
    PutSkinPicture(layout.data(), SKIN_SHAPED_BUTTON, 0, {n, 0, 0, 300, 20});
    FinishMainResource(&image, {{1, 0, layout}, {1, 1, std::vector<uint8_t>(8, 0)}});
    Write("PeltrinoNaviMain.dll", image.bytes);
    ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
    ASSERT_EQ(g_ShapedButtonPicture, n);
    std::memset(g_ShapedButtonHitMask, 0, sizeof g_ShapedButtonHitMask);
    // Only row 2, column 5 of the mask belongs to zone 3, so with the control at the surface's
    // left edge (5, 2) is pressed and its neighbour (6, 2) is not.
    g_ShapedButtonHitMask[2 * SHAPED_MASK_ROW + 5] = 3;
    g_HitZoneCode = 3;
    ControlRecord c{};
    c.bitmap[0] = n;
    c.bitmap[1] = p;
    // right and bottom are inclusive: -10 to 289 is 300 columns and 0 to 19 is 20 rows.
    c.left = -10, c.top = 0, c.right = 289, c.bottom = 19; // 300 wide: beyond the mask's 244
    c.enabled = 1;
    c.state = 1;
    Fill(0);
    PaintShapedControl(&c);
    EXPECT_EQ(Px(0, 2), 0x11);
    EXPECT_EQ(Px(63, 19), 0x11);
    Fill(0);
    c.left = 0;
    c.right = 299;
    PaintShapedControl(&c);
    EXPECT_EQ(Px(5, 2), 0x22);
    EXPECT_EQ(Px(6, 2), 0x11);
    // Disabled, or no hit zone: the normal picture only.
    for (int variant = 0; variant < 2; ++variant) {
        Fill(0);
        c.state = variant == 0 ? 3 : 1;
        g_HitZoneCode = variant == 0 ? 3 : 0;
        PaintShapedControl(&c);
        EXPECT_EQ(Px(5, 2), 0x11);
    }
    // The zone code is a global, so it is put back for the tests that follow.
    g_HitZoneCode = 0;
}

} // namespace test_skin_files
