// The map screens' refresh on the sample skin, headless at 800 x 480: a refresh in which
// nothing changed (it draws no map), and the main map's whole frame without a change (the
// refresh, the shared buttons' update and their paint pass, presented). The map drawing itself
// is not measured here. No peer does this decision; the figures stand alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/config.h"
#include "core/messages.h"
#include "core/mainsettings.h"
#include "app/system_init.h"
#include "hmi/controls.h"
#include "gfx/gfx_context.h"
#include "hmi/screens/map/main_map_screen.h"
#include "hmi/map_refresh.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "tests/build_paths.h"
#include "tools/skinkit/skinkit.h"

namespace {

MainSettings g_Settings;
int g_MapDraws;

int32_t CountDraw(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, int32_t) {
    ++g_MapDraws;
    return -1;
}

const ScreenRecord kRows[] = {
    {MAIN_MAP_SCREEN, PaintMainMapScreen, DrawMainMapScreen, OnMainMapInput, InitMainMapScreen,
     OpenMainMapScreen, EnterMainMapScreen, nullptr, nullptr, nullptr},
};

struct Setup {
    std::string card;
    bool ok = false;
    Setup() {
        char pattern[] = "/tmp/navi_bench_mapXXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        card = pattern;
        std::filesystem::create_directories(card + "/NaviResFile");
        std::ifstream in(NaviSourceDir() + "/tools/skinkit/sample_skin.txt");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        if (BuildSkinFromDescription(text, card, 1) != SKINKIT_OK) return;
        port::MountCard(card);
        port::SetModuleFileName("\\Storage Card\\Navi\\host.exe");
        InitInstallPaths();
        g_NaviConfig.MemoryMode = 2;
        g_NaviConfig.ScreenWidth = 800;
        g_NaviConfig.ScreenHeight = 480;
        g_NaviConfig.ColourDepth = 16;
        g_NaviConfig.RedrawModeEnabled = 1;
        for (int i = 0; i < CONFIG_SCALE_LEVELS; ++i)
            g_NaviConfig.ScaleLevelTable[i] = 5000u << (i < 16 ? i : 16);
        g_ScaleLevelCount = 15;
        AllocBitmapBuffers();
        if (port::DisplayInit("headless", 800, 480, nullptr) != port::kDisplayOk) return;
        GfxSetLayerCode("2110");
        GfxSetScreenSize(800, 480, nullptr);
        if (GfxCreateContext() != 0) return;
        LoadResourceFiles();
        g_Settings.MapCentreX = 400000000;
        g_Settings.MapCentreY = 100000000;
        g_Settings.ScaleLevel = 5;
        g_MainSettings = &g_Settings;
        g_MapRefreshLinks.MapViewDraw = CountDraw;
        UseScreenTable(kRows, 1);
        SetCurrentScreen(MAIN_MAP_SCREEN);
        InitMainMapScreen();
        RedrawScreen();
        ok = g_MainResourceFile != nullptr && g_MapDraws == 1;
    }
    ~Setup() {
        CloseResourceFiles();
        GfxDestroyContext();
        port::DisplayShutdown();
        port::UnmountAll();
        std::error_code ec;
        std::filesystem::remove_all(card, ec);
    }
};

Setup& World() {
    static Setup s;
    return s;
}

void BM_NoChangeMapRefresh(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin");
        return;
    }
    const int draws = g_MapDraws;
    for (auto _ : state) {
        MapScreenRefresh(g_Settings.MapCentreX, g_Settings.MapCentreY, 0, 0);
        SetRedrawMode(0);
    }
    if (g_MapDraws != draws) state.SkipWithError("the map was drawn again");
}
BENCHMARK(BM_NoChangeMapRefresh)->Unit(benchmark::kMicrosecond);

void BM_NoChangeMainMapFrame(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin");
        return;
    }
    const int draws = g_MapDraws;
    for (auto _ : state)
        RedrawScreen(); // refresh, buttons, paint pass and the presented frame
    if (g_MapDraws != draws) state.SkipWithError("the map was drawn again");
}
BENCHMARK(BM_NoChangeMainMapFrame)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
