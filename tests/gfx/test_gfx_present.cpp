/*
 * Checks two paths through the graphics module: from a surface to the display, and from font files
 * on disk to loaded fonts. The first test fills surface 3 with a known pattern, presents it and
 * reads the frame back from the headless display. The second writes two font files, runs GfxInit,
 * looks at the global context and fonts, then checks that GfxExit has cleared them. Both set the
 * layer code and the screen size before the context is created.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/osadapt.h"
#include "gfx_fixture.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_prffont.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_text.h"
#include "port/win_display.h"
#include "port/win_library.h"
#include "tools/fontkit/fontkit.h"

namespace test_gfx_present {

TEST(GfxPresentTest, SurfaceReachesTheHeadlessDisplay) {
    ASSERT_EQ(port::DisplayInit("headless", 40, 30, nullptr), port::kDisplayOk);
    GfxDestroyContext();
    GfxSetLayerCode("2110");
    GfxSetScreenSize(40, 30, nullptr);
    ASSERT_EQ(GfxCreateContext(), 0);
    uint16_t* bits = GfxSurfaceBits(3);
    ASSERT_NE(bits, nullptr);
    // The largest value is 1199 * 7 = 8393, so nothing wraps in 16 bits and no two pixels are
    // equal; a shifted or swapped row would show in the comparison.
    for (int32_t i = 0; i < 40 * 30; ++i)
        bits[i] = static_cast<uint16_t>(i * 7);
    uint32_t before = port::DisplayPresentCount();
    GfxPresent(3, 0);
    GfxPresent(9, 0); // no such surface: nothing
    std::vector<uint16_t> frame;
    int w = 0, h = 0;
    port::DisplayGetFrame(&frame, &w, &h);
    ASSERT_EQ(w, 40);
    ASSERT_EQ(h, 30);
    EXPECT_EQ(frame, std::vector<uint16_t>(bits, bits + 40 * 30));
    EXPECT_GE(port::DisplayPresentCount(), before);
    GfxDestroyContext();
    port::DisplayShutdown();
}

// GfxInit finds the fonts in the program folder; GfxExit releases them and the surfaces.
TEST(GfxInitTest, LoadsFontsFromTheProgramFolder) {
    TempDir dir;
    port::SetModuleFileName(std::string(kCardFolder) + "\\host.exe");
    KitBuiltinFont builtin;
    KitBuiltinInit(&builtin);
    ASSERT_EQ(KitWriteBuiltinFont(dir.Host("ZEBFONT.BIN").c_str(), builtin), 0);
    KitPrfFont prf;
    KitPrfInit(&prf, 0x4E00, 0x4E10, 28, 28, true, true);
    ASSERT_EQ(KitWritePrfFont(dir.Host("ZEBFNT28.PRF").c_str(), prf), 0);
    GfxSetLayerCode("2110");
    GfxSetScreenSize(64, 48, nullptr);
    GfxInit();
    ASSERT_NE(g_GfxContext, nullptr);
    EXPECT_NE(g_BuiltinFont16, nullptr);
    EXPECT_NE(PrfFontForSize(20), nullptr);
    // The only PRF file written is the 28-pixel one, so size 20 has a font and size 10 has none.
    EXPECT_EQ(PrfFontForSize(10), nullptr);
    EXPECT_EQ(g_SymbolFont.data, nullptr);
    GfxExit();
    EXPECT_EQ(g_GfxContext, nullptr);
    EXPECT_EQ(g_BuiltinFont16, nullptr);
    EXPECT_EQ(PrfFontForSize(20), nullptr);
    // Operations after GfxExit do nothing.
    GfxDrawText(0, 0, u"\u4E00", 0xFFFFFF, 0, 20, 2);
    EXPECT_EQ(GfxSurfaceBits(2), nullptr);
    port::SetModuleFileName("");
}

} // namespace test_gfx_present
