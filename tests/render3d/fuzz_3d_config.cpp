// libFuzzer target of the 3D configuration: the input is Navi3DCfg.dll of the scratch card,
// read as the set-up reads it; what it yields (the library name, every step and key frame the
// header counts) is then walked as the transitions walk it.
#include "core/navcontext.h"
#include "render3d/render3d_setup.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/cfgkit/navi3d_config.h"
#include "port/win_display.h"
#include "port/win_file.h"

#include <cstdio>
#include <memory>

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) FuzzSeedCardFile(card, "Navi3DCfg.dll");
    for (int variant = NAVI3D_SAMPLE; variant <= NAVI3D_BLOCKED; ++variant)
        FuzzSeed("variant" + std::to_string(variant),
                 Navi3DConfigBytes(Navi3DConfigVariant(variant)));
    for (const std::string& name : DamagedNavi3DConfigNames())
        FuzzSeed(name, DamagedNavi3DConfig(name));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<NavContext> nav = [] {
        auto n = std::make_unique<NavContext>();
        FuzzCard();
        std::snprintf(n->programFolder, sizeof n->programFolder, "%s", port::kDefaultProgramFolder);
        return n;
    }();
    g_NavContext = nav.get();
    FuzzPutFile("Navi3DCfg.dll", data, size);
    if (Load3DConfig() == 1) {
        char16_t name[NAVI3D_LIBRARY_NAME_UNITS + 1];
        volatile uint32_t sum = Library3DNameUsable(&g_3DConfigHeader, name) ? name[0] : 0;
        for (int kind = 1; kind <= 5; ++kind)
            for (uint16_t i = 0; i < g_3DConfigTables.stepCount[kind]; ++i)
                sum = sum + g_3DConfigTables.steps[kind][i];
        for (int setup = 1; setup <= 4; ++setup)
            for (uint16_t i = 0; i < g_3DConfigTables.keyFrameCount[setup]; ++i)
                sum = sum + uint32_t(g_3DConfigTables.keyFrames[setup][i].sz);
        (void)sum;
    }
    Shutdown3D();
    // The stand-in keeps every message box (a refused version, a wrong header size): kept from
    // one input to the next they are allocations left behind, and libFuzzer's leak check stops.
    port::MessageBoxLogClear();
    return 0;
}
