// The help screen's page of 100 picture buttons over an 800 x 480 background (the kit's
// page_100_items, tools/helpkit/make_help.py --fixtures):
//   HelpPageLoadAndDraw  GoToHelpPage (the page's items read from the mapping) and
//                        DrawHelpScreen (background and 100 faces inflated and blended) into the
//                        800 x 480 back buffer of a headless display.
// No peer does this work. The goal is 20 ms a page.
#include <benchmark/benchmark.h>

#include "core/config.h"
#include "core/messages.h"
#include "gfx/gfx_context.h"
#include "hmi/resource_file.h"
#include "hmi/screens/menus/help/help_screen.h"
#include "platform/osadapt.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "tests/build_paths.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace {

bool SetUpOnce() {
    static const bool ready = [] {
        const std::string card = "/tmp/navi-bench-help-" + std::to_string(::getpid());
        std::filesystem::create_directories(card + "/NaviResFile");
        const std::string make = "'" + NaviSourceDir() +
                                 "/tools/helpkit/make_help.py' --fixtures '" + card +
                                 ".fixtures' && cp '" + card + ".fixtures/page_100_items.dll' '" +
                                 card + "/NaviResFile/NaviHelp.dll'";
        if (std::system(make.c_str()) != 0) return false;
        std::atexit([] {
            const std::string rm =
                "rm -rf /tmp/navi-bench-help-" + std::to_string(::getpid()) + "*";
            if (std::system(rm.c_str()) != 0) return;
        });
        port::MountCard(card);
        port::SetModuleFileName("\\Storage Card\\Navi\\host.exe");
        InitInstallPaths();
        g_NaviConfig.MemoryMode = 2;
        AllocBitmapBuffers();
        if (port::DisplayInit("headless", 800, 480, nullptr) != port::kDisplayOk) return false;
        GfxSetLayerCode("2110");
        GfxSetScreenSize(800, 480, nullptr);
        if (GfxCreateContext() != 0) return false;
        g_NaviConfig.ScreenWidth = 800;
        g_NaviConfig.ScreenHeight = 480;
        return LoadHelpResource() == HELP_OK;
    }();
    return ready;
}

void HelpPageLoadAndDraw(benchmark::State& state) {
    if (!SetUpOnce()) {
        state.SkipWithError("the kit's help page could not be made or loaded");
        return;
    }
    for (auto _ : state) {
        GoToHelpPage(0);
        DrawHelpScreen();
        benchmark::DoNotOptimize(g_HelpItems[99].id);
    }
    state.counters["items"] = HelpItemCount();
}
BENCHMARK(HelpPageLoadAndDraw)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
