/*
 * Fills a test card with a sample skin and fonts, and compares regions of the drawn frame with
 * stored reference pixels. SetUp gives the clock and the global screen state fixed starting
 * values, and TearDown puts back those that would carry over into the next test. In between, the
 * two loaders place their files in the card folder first and then run the program's own loading
 * functions.
 */
#include "tests/hmi/sample_skin_fixture.h"
#include "tests/hmi/golden_565.h"
#include "tests/build_paths.h"
#include "tests/harness/startable_card.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "core/config.h"
#include "core/engine_memory.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/input_dispatch.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "platform/osadapt.h"
#include "port/win_display.h"
#include "port/win_time.h"
#include "tests/harness/settle_limit.h"

void SampleSkinFixture::SetUp() {
    SkinFixture::SetUp();
    port::ClockUseVirtual(1000000);
    port::ClockSetSettleLimit(SettleLimitMs());
    g_DispatchLinks = g_DefaultDispatchLinks;
    g_NaviConfig.RedrawModeEnabled = 1;
    g_NaviConfig.RepaintOption = 0;
    g_NaviConfig.SingleTapMode = 0;
    g_NaviConfig.ColourDepth = 16;
    g_LastDrawnScreenId = -1;
    g_FirstPaintDone = 1; // the first WM_PAINT would rest a second on the splash
    g_RedrawBusy = 0;
    ResetPopupLayers(-1);
    ClearControlArray();
    g_FocusGroupTable.count = 0;
    g_FocusMoved = 0;
    g_ExitWithoutSave = 0;
}

void SampleSkinFixture::TearDown() {
    // Only a test that got through UseSampleFonts has fonts to release.
    if (fontsLoaded_) GfxReleaseFonts();
    fontsLoaded_ = false;
    g_MainWindow = nullptr;
    g_PlatformWindow = nullptr;
    UseScreenTable(nullptr, 0);
    SetCurrentScreen(MAIN_MAP_SCREEN);
    g_DispatchLinks = g_DefaultDispatchLinks;
    port::ClockUseReal();
    port::ClockSetSettleLimit(2000);
    // What a test links in for the screens' drawing, also when an assertion ended it early.
    g_TextLayoutLinks = TextLayoutLinks{};
    g_MultiRouteSet = nullptr;
    SkinFixture::TearDown();
}

// A screen wider than high, such as 800 by 480, takes sample folder 1; an upright or square one
// takes 2.
void SampleSkinFixture::UseSampleSkin(int32_t w, int32_t h) {
    // The kit paints every picture of the skin: once per test run, copied into each card.
    std::filesystem::copy(SampleSkinFolder(w > h ? 1 : 2) + "/NaviResFile", card + "/NaviResFile",
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing);
    CloseResourceFiles();
    g_ColourSchemeCount = 0;
    MakeScreen(w, h);
    LoadResourceFiles();
    ASSERT_NE(g_MainResourceFile, nullptr);
}

void SampleSkinFixture::UseSampleFonts() {
    // create_symlink throws if the name already exists, so call this once per card.
    for (const auto& file : std::filesystem::directory_iterator(SampleFontFolder()))
        std::filesystem::create_symlink(file.path(), card + "/" + file.path().filename().string());
    GfxLoadFonts(GetProgramDir(), "\\");
    fontsLoaded_ = true;
}

std::vector<uint16_t> SampleSkinFixture::FrameRegion(int x, int y, int w, int h) {
    std::vector<uint16_t> frame, out;
    int fw = 0, fh = 0;
    port::DisplayGetFrame(&frame, &fw, &fh);
    // The region is cut at the right and bottom edges only, so x and y must not be negative. With
    // a frame 160 wide, x = 150 and w = 20 give 10 pixels a row, and the shorter result then fails
    // against a full-size reference.
    for (int row = y; row < y + h && row < fh; ++row)
        for (int col = x; col < x + w && col < fw; ++col)
            out.push_back(frame[size_t(row) * fw + col]);
    return out;
}

void SampleSkinFixture::ExpectFrameMatches(const char* name, int x, int y, int w, int h) {
    std::vector<uint16_t> got = FrameRegion(x, y, w, h);
    bool written = false;
    const std::string why = CheckGolden565(name, got, &written);
    // For the check by eye: the whole frame as a BMP beside it (not kept in the tree).
    if (written)
        port::DisplaySaveBmp((NaviSourceDir() + "/tests/hmi/golden/" + name + ".565.bmp").c_str());
    // After writing a reference, why holds a message, so an update run fails here too and has to
    // be repeated without the update.
    EXPECT_EQ(why, "") << name;
}
