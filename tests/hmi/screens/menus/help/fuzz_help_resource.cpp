// libFuzzer target of the help resource NaviHelp.dll: loaded as the tools menu loads it, then
// every page the file names read as the help screen reads it, and every picture and text its
// items and backgrounds name drawn or copied.
#include "core/config.h"
#include "core/messages.h"
#include "gfx/gfx_context.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/resource_file.h"
#include "hmi/screens/menus/help/help_resource.h"
#include "platform/osadapt.h"
#include "port/win_display.h"
#include "port/win_library.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// SetUpOnce gives this one size to the headless display, the graphics layer and g_NaviConfig, so
// the three agree.
constexpr int32_t W = 160, H = 96;
constexpr const char* kFile = "NaviResFile/NaviHelp.dll";

// Runs in full for the first input only; the display, the context and the buffers then serve the
// whole process.
void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    std::filesystem::create_directories(FuzzCard() + "/NaviResFile");
    port::SetModuleFileName("\\Storage Card\\Navi\\host.exe");
    InitInstallPaths();
    port::DisplayInit("headless", W, H, nullptr);
    GfxSetLayerCode("2110");
    GfxSetScreenSize(W, H, nullptr);
    GfxCreateContext();
    g_NaviConfig.ScreenWidth = W;
    g_NaviConfig.ScreenHeight = H;
    g_NaviConfig.MemoryMode = 2;
    AllocBitmapBuffers();
}

// A negative index is the reader's mark for no picture and has to stop here: the cast to uint32_t
// would turn -1 into 4294967295.
void UsePicture(int32_t index) {
    if (index < 0) return;
    uint16_t w = 0, h = 0;
    uint32_t size = 0;
    if (const uint8_t* data = GetHelpPicture(uint32_t(index), &w, &h, &size)) {
        // Reading each byte up to the reported size exposes a size that runs past the mapping;
        // volatile keeps the compiler from dropping the loop.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < size; ++i)
            sum = uint8_t(sum + data[i]);
    }
    DrawHelpPicture(0, 0, 0, 0, uint32_t(index), 0, 2);
}

// Shared by all pages and not cleared between them, so only the first list.count entries belong to
// the page just read.
HelpItem s_Items[HELP_ITEM_LIMIT];

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) FuzzSeedCardFile(card, kFile);
    // The process id keeps runs side by side out of each other's folder.
    const std::string dir = "/tmp/navi-help-seeds-" + std::to_string(::getpid());
    const std::string make =
        "'" + NaviSourceDir() + "/tools/helpkit/make_help.py' --fixtures '" + dir + "'";
    if (std::system(make.c_str()) != 0) return;
    std::ifstream names(dir + "/fixtures.txt");
    for (std::string name; std::getline(names, name);)
        if (!name.empty()) FuzzSeed(name, FuzzReadFile(dir + "/" + name + ".dll"));
    std::error_code error;
    std::filesystem::remove_all(dir, error);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    FuzzPutFile(kFile, data, size);
    // The existence check has to come before the load, because asking unloads the resource.
    if (HelpResourceExists() == 0 || LoadHelpResource() != HELP_OK) return 0;
    for (int32_t id = 0; id < 256; ++id) {
        if (FindHelpPage(uint16_t(id)) < 0) continue;
        ControlList list{0, g_ControlArray};
        HelpBackground bg{};
        if (LoadHelpPage(uint16_t(id), &list, s_Items, &bg) != HELP_OK) continue;
        UsePicture(bg.picture);
        for (int32_t i = 0; i < list.count; ++i) {
            for (int32_t p : s_Items[i].picture)
                UsePicture(p);
            // One unit more than the longest text, for the terminator.
            char16_t text[HELP_TEXT_UNITS + 1];
            if (s_Items[i].textIndex >= 0) CopyHelpText(uint32_t(s_Items[i].textIndex), text);
        }
    }
    // The next input replaces the file, so this one's mapping is given up first.
    UnloadHelpResource();
    return 0;
}
