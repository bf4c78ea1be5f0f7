// The map screens' symbol drawing by kind, which the renderer's symbol passes call: the
// configured special kind is left to its own layer, 1210 borrows 1201's picture, the place
// kinds show the skin's icons in the 2D map and their own pictures in the 3D view.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "core/mainsettings.h"
#include "platform/osadapt.h"
#include "hmi/map_symbol_icons.h"
#include "hmi/picture_symbols.h"
#include "hmi/skin_map.h"
#include "tests/hmi/sample_skin_fixture.h"
#include "tools/symkit/symkit.h"

namespace test_map_symbol_icons {

constexpr uint16_t kBlank = 0x0001;

// A kind-0..3 symbol of one colour, 10 x 10.
KitSymbol Solid(uint32_t kind, uint32_t id, uint16_t rgb565) {
    KitSymbol s;
    s.kind = kind;
    s.id = id;
    s.width = 10;
    s.height = 10;
    for (int i = 0; i < 100; ++i) {
        s.pixels.push_back(0);
        s.pixels.push_back(uint8_t(rgb565));
        s.pixels.push_back(uint8_t(rgb565 >> 8));
    }
    return s;
}

class MapSymbolIcons : public SampleSkinFixture {
protected:
    void SetUp() override {
        SampleSkinFixture::SetUp();
        UseSampleSkin(800, 480);
        settings = MainSettings{};
        g_MainSettings = &settings;
        savedSpecial = g_NaviConfig.SpecialSymbolKind;
        g_NaviConfig.SpecialSymbolKind = 4321;
        const std::vector<KitSymbol> symbols = {
            Solid(1, 1201, 0x1111), Solid(1, 1210, 0x2222), Solid(1, 2250, 0x3333),
            Solid(1, 4321, 0x4444), Solid(1, 1601, 0x5555), Solid(0, 1601, 0x6666),
        };
        ASSERT_EQ(WriteFileBytes(card + "/peltrinopicsymbol.dll", BuildPictureSymbolFile(symbols)),
                  SKINKIT_OK);
        ASSERT_EQ(OpenPictureSymbolFile(GetProgramDir()), 0);
    }
    void TearDown() override {
        ClosePictureSymbolFile();
        g_NaviConfig.SpecialSymbolKind = savedSpecial;
        g_MainSettings = nullptr;
        SampleSkinFixture::TearDown();
    }
    MainSettings settings;
    int32_t savedSpecial = 0;
};

TEST_F(MapSymbolIcons, EachKindDrawsThePictureItsRulesChoose) {
    SkinPicture placeIcon;
    ASSERT_TRUE(GetSkinPicture(SKIN_PLACE_KIND_ICONS, 4, &placeIcon)); // 2250
    struct Case {
        int32_t kind;
        int16_t pictureKind;
        uint16_t viewMode, mode;
        int32_t result;
        uint16_t centre; // the pixel at the point; kBlank: nothing there
        bool placeIcon;
    } cases[] = {
        {1601, 1, 0, 1, 1, 0x5555, false},
        {1601, 0, 0, 1, 1, 0x6666, false}, // the size class picks the picture kind
        {1210, 1, 0, 1, 1, 0x1111, false}, // 1201's picture, not its own
        {4321, 1, 0, 1, 0, kBlank, false}, // the special kind is the plug-in layer's
        {2250, 1, 2, 1, 1, 0x3333, false}, // the renderer in the 3D view
        {2250, 1, 0, 1, 1, 0, true},       // the renderer in 2D: the skin's icon
        {2250, 1, 2, 0, 1, 0, true},       // the settings screens in any view
        {2250, 1, 2, 5, 1, 0x3333, false},
        {2270, 1, 0, 1, -1, kBlank, false}, // not a place kind, and no picture of it
        {999, 1, 0, 1, -1, kBlank, false},
    };
    for (const Case& c : cases) {
        Fill(kBlank);
        settings.MapViewMode = c.viewMode;
        EXPECT_EQ(DrawMapSymbolIcon(300, 200, c.kind, c.pictureKind, 0, 2, c.mode), c.result)
            << c.kind << " mode " << c.mode;
        if (c.placeIcon) {
            // The 38 x 38 icon from x - 19, y - 21 for 2250: its corners lie just inside.
            int drawn = 0;
            for (int y = 179; y < 179 + PLACE_ICON_SIZE; ++y)
                for (int x = 281; x < 281 + PLACE_ICON_SIZE; ++x)
                    drawn += Px(x, y) != kBlank ? 1 : 0;
            EXPECT_GT(drawn, 300) << c.kind;
            EXPECT_EQ(Px(280, 200), kBlank);
            EXPECT_EQ(Px(319, 200), kBlank);
            EXPECT_EQ(Px(300, 178), kBlank);
            EXPECT_EQ(Px(300, 217), kBlank);
        } else {
            EXPECT_EQ(Px(300, 200), c.centre) << c.kind << " mode " << c.mode;
        }
    }
}

TEST_F(MapSymbolIcons, TheRenderersHookIsModeOne) {
    Fill(kBlank);
    settings.MapViewMode = 2;
    EXPECT_EQ(DrawMapSymbolHook(50, 60, 2250, 1, 777, 2), 1);
    EXPECT_EQ(Px(50, 60), 0x3333) << "the 3D view shows the place kind's own picture";
    EXPECT_EQ(DrawPlaceKindIcon(50, 60, 2255, 0, 2), 0) << "no place kind";
}

} // namespace test_map_symbol_icons
