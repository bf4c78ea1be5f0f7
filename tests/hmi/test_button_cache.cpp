// The button background cache with PaintControls: a button drawn alone blends over the map
// captured under its rectangle, only between a map refresh and the end of the next control pass.
#include "skin_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/config.h"
#include "core/navcontext.h"
#include "platform/osadapt.h"
#include "hmi/button_cache.h"
#include "hmi/controls.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"

namespace test_button_cache {

struct Rect {
    int16_t x, y, w, h;
};

constexpr uint16_t kMap = 0x0410;      // what the map refresh drew
constexpr uint16_t kScribble = 0xF800; // what lies on the surface when the button is drawn
constexpr uint16_t kFace = 0x001F;     // the button picture's opaque half

class ButtonCache : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        // Entry i lies at (2 + 4i mod 60, ...): small, distinct rectangles; entry 5 reaches past
        // the right edge and entry 6 past the bottom.
        for (int16_t i = 0; i < BUTTON_CACHE_ENTRIES; ++i)
            rects[i] = {int16_t(2 + (i % 6) * 10), int16_t(2 + (i / 6) * 11), 6, 5};
        rects[5] = {60, 2, 8, 5};
        rects[6] = {2, 45, 6, 5};
        savedVks = g_VksSettings;
        savedTraffic = g_TrafficSettings;
    }
    void TearDown() override {
        FreeButtonBackgroundCache();
        g_VksSettings = savedVks;
        g_TrafficSettings = savedTraffic;
        g_NaviConfig.LayoutVariant = 0;
        g_NaviConfig.RedrawModeEnabled = 0;
        SkinFixture::TearDown();
    }
    // Writes and loads a skin with the cache rectangles and one button picture of 6 x 5
    // pixels whose left half is transparent and right half opaque.
    void LoadCacheSkin() {
        MainResourceImage image;
        BeginMainResource(&image);
        KitBitmap face;
        face.w = 6;
        face.h = 5;
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 6; ++x) {
                face.px.push_back(x < 3 ? 32 : 0);
                face.px.push_back(uint8_t(kFace));
                face.px.push_back(uint8_t(kFace >> 8));
            }
        picture = AddBitmap(&image, face);
        std::vector<uint8_t> layout(SKIN_LAYOUT_BYTES, 0);
        KitCoords coords;
        coords.width = 64;
        coords.height = 48;
        coords.pointsA = {0};
        uint32_t first = g_SkinMap[SKIN_BUTTON_CACHE_POINTS].place;
        coords.pointsB.resize(first - 1 + BUTTON_CACHE_ENTRIES, 0);
        for (int32_t i = 0; i < BUTTON_CACHE_ENTRIES; ++i) {
            PutSkinPicture(layout.data(), SKIN_BUTTON_CACHE_SIZES, i,
                           {0, 0, 0, rects[i].w, rects[i].h});
            coords.pointsB[first - 1 + uint32_t(i)] =
                uint32_t(uint16_t(rects[i].x)) | uint32_t(uint16_t(rects[i].y)) << 16;
        }
        FinishMainResource(&image, {{1, 0, layout}, {1, 1, std::vector<uint8_t>(8, 0)}});
        Write("PeltrinoNaviMain.dll", image.bytes);
        Write("navicrood.dll", BuildCoordFile(coords));
        ASSERT_EQ(LoadSkin(GetProgramDir(), 1, SKIN_VARIANT_LANDSCAPE), SKIN_LOADED);
        ASSERT_EQ(LoadSkinCoordinates(GetProgramDir()), 1);
        g_NaviConfig.RedrawModeEnabled = 1;
        SetPaintLayerIndex(0);
    }
    // One control pass over a button at the rectangle; the pixel of its transparent half.
    uint16_t PaintButtonAt(Rect r) {
        ControlRecord c{};
        c.bitmap[0] = picture;
        c.left = r.x;
        c.top = r.y;
        c.right = int16_t(r.x + r.w - 1);
        c.bottom = int16_t(r.y + r.h - 1);
        c.enabled = 1;
        ControlList list{1, &c};
        SetRedrawMode(1);
        EXPECT_EQ(PaintControls(&list), 1);
        // A rectangle of another size than the picture draws no picture at all.
        if (r.w == 6 && r.h == 5) {
            EXPECT_EQ(Px(r.x + 4, r.y + 1, GetDisplaySurface()), kFace) << "the opaque half";
        }
        return Px(r.x + 1, r.y + 1, GetDisplaySurface());
    }
    // The map is drawn and captured, then something else is drawn over it.
    void RefreshMapThenScribble(int32_t skip = 0) {
        Fill(kMap, GetDisplaySurface());
        SaveButtonBackgrounds(skip, GetDisplaySurface());
        Fill(kScribble, GetDisplaySurface());
    }
    Rect rects[BUTTON_CACHE_ENTRIES];
    uint32_t picture = 0;
    void* savedVks = nullptr;
    void* savedTraffic = nullptr;
};

TEST_F(ButtonCache, OnlyTheExactRectangleIsRestored) {
    LoadCacheSkin();
    ASSERT_EQ(InitButtonBackgroundCache(), 23);
    EXPECT_EQ(InitButtonBackgroundCache(), -1) << "made once";
    const Rect r = rects[3];
    struct Case {
        const char* what;
        Rect at;
        uint16_t under;
    } cases[] = {
        {"the cached rectangle", r, kMap},
        {"one pixel right", {int16_t(r.x + 1), r.y, r.w, r.h}, kScribble},
        {"one pixel down", {r.x, int16_t(r.y + 1), r.w, r.h}, kScribble},
        {"one pixel wider", {r.x, r.y, int16_t(r.w + 1), r.h}, kScribble},
        {"one pixel taller", {r.x, r.y, r.w, int16_t(r.h + 1)}, kScribble},
    };
    for (const Case& c : cases) {
        RefreshMapThenScribble();
        EXPECT_EQ(PaintButtonAt(c.at), c.under) << c.what;
    }
}

TEST_F(ButtonCache, ARestoreHoldsOnlyUntilTheEndOfTheNextControlPass) {
    LoadCacheSkin();
    ASSERT_EQ(InitButtonBackgroundCache(), 23);
    EXPECT_EQ(RestoreButtonBackground(rects[0].x, rects[0].y, rects[0].w, rects[0].h, 2), 0)
        << "nothing captured yet";
    RefreshMapThenScribble();
    EXPECT_EQ(PaintButtonAt(rects[0]), kMap);
    // A second pass without a map refresh in between restores nothing.
    Fill(kScribble, GetDisplaySurface());
    EXPECT_EQ(PaintButtonAt(rects[0]), kScribble);
    EXPECT_EQ(RestoreButtonBackground(rects[0].x, rects[0].y, rects[0].w, rects[0].h, 2), 0);
    // An empty pass ends the copies' validity too.
    RefreshMapThenScribble();
    ControlList empty{0, nullptr};
    PaintControls(&empty);
    EXPECT_EQ(PaintButtonAt(rects[0]), kScribble);
    // A refresh that did not draw the map marks the earlier copies valid without a capture.
    Fill(0x1111, GetDisplaySurface());
    EXPECT_EQ(SaveButtonBackgrounds(1, GetDisplaySurface()), 0);
    Fill(kScribble, GetDisplaySurface());
    EXPECT_EQ(PaintButtonAt(rects[0]), kMap) << "the copy of the last capture";
}

TEST_F(ButtonCache, EntriesFollowTheServicesAndTheLayoutVariant) {
    int32_t vks = 0, traffic = 0;
    struct Case {
        const char* what;
        void* vks;
        void* traffic;
        int32_t variant;
        bool restored[BUTTON_CACHE_ENTRIES];
    };
    auto expect = [](bool one, bool tmc, bool rest) {
        Case c{};
        for (int32_t i = 0; i < BUTTON_CACHE_ENTRIES; ++i)
            c.restored[i] = i < 14 || (i == 14 && one) || (i == 15 && tmc) || (i >= 16 && rest);
        return c;
    };
    std::vector<Case> cases;
    for (int32_t k = 0; k < 4; ++k) {
        Case c = expect(k & 1, k & 2, k != 3);
        c.vks = (k & 1) ? &vks : nullptr;
        c.traffic = (k & 2) ? &traffic : nullptr;
        c.variant = k == 3 ? 1 : 0;
        c.what = k == 0   ? "no services"
                 : k == 1 ? "one-key only"
                 : k == 2 ? "traffic only"
                          : "both, layout 1";
        cases.push_back(c);
    }
    LoadCacheSkin();
    for (const Case& c : cases) {
        FreeButtonBackgroundCache();
        g_VksSettings = c.vks;
        g_TrafficSettings = c.traffic;
        g_NaviConfig.LayoutVariant = c.variant;
        ASSERT_EQ(InitButtonBackgroundCache(), 23);
        for (int32_t i = 0; i < BUTTON_CACHE_ENTRIES; ++i) {
            if (i == 5 || i == 6) continue; // past the edges: below
            RefreshMapThenScribble();
            EXPECT_EQ(PaintButtonAt(rects[i]), c.restored[i] ? kMap : kScribble)
                << c.what << ", entry " << i;
        }
    }
    EXPECT_EQ(FreeButtonBackgroundCache(), 25);
    EXPECT_EQ(FreeButtonBackgroundCache(), -1);
}

// Rectangles that reach past the surface keep and restore only their part on it.
TEST_F(ButtonCache, CopiesAreClippedToTheSurface) {
    LoadCacheSkin();
    ASSERT_EQ(InitButtonBackgroundCache(), 23);
    RefreshMapThenScribble();
    for (int32_t i : {5, 6})
        RestoreButtonBackground(rects[i].x, rects[i].y, rects[i].w, rects[i].h,
                                GetDisplaySurface());
    EXPECT_EQ(Px(60, 2, GetDisplaySurface()), kMap);
    EXPECT_EQ(Px(63, 6, GetDisplaySurface()), kMap);
    EXPECT_EQ(Px(59, 2, GetDisplaySurface()), kScribble);
    EXPECT_EQ(Px(2, 47, GetDisplaySurface()), kMap);
    EXPECT_EQ(Px(2, 44, GetDisplaySurface()), kScribble);
    EXPECT_TRUE(GuardRowsClear());
}

} // namespace test_button_cache
