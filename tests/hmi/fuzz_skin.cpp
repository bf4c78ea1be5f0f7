// libFuzzer target of the skin's resource files: the main resource file, NaviColor.dll,
// navicrood.dll and StartUpRes.dll (the input's four parts) read as start-up reads them, then
// every colour scheme chosen, every point and list area asked for, every skin picture drawn
// and both start-up pictures shown.
#include "core/config.h"
#include "core/messages.h"
#include "gfx/gfx_context.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/skinkit/skinkit.h"

#include <filesystem>

namespace {

constexpr const char* kFiles[] = {"NaviResFile/PeltrinoNaviMain.dll", "NaviResFile/NaviColor.dll",
                                  "NaviResFile/navicrood.dll", "NaviResFile/StartUpRes.dll"};
constexpr int32_t W = 160, H = 96;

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
}

KitBitmap Pattern(int32_t w, int32_t h) {
    KitBitmap b;
    b.w = w;
    b.h = h;
    for (int32_t i = 0; i < w * h; ++i) {
        b.px.push_back(uint8_t(i % 3 == 0 ? 0 : 255));
        b.px.push_back(uint8_t(i * 7));
        b.px.push_back(uint8_t(i >> 3));
    }
    return b;
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) {
        // The card's start-up pictures are megabytes: the kit's small ones stand beside them.
        KitStartupPicture small;
        small.w = 8;
        small.h = 4;
        small.hasData = true;
        small.px.assign(32, 0x07E0);
        FuzzSeed("card_skin",
                 FuzzJoin({FuzzCardFile(card, kFiles[0]), FuzzCardFile(card, kFiles[1]),
                           FuzzCardFile(card, kFiles[2]), BuildStartupFile({small, small})}));
    }
    for (uint32_t packing : {0u, 1u}) {
        MainResourceImage image;
        image.bitmapPacking = packing;
        BeginMainResource(&image);
        std::vector<uint8_t> layout(SKIN_LAYOUT_BYTES, 0);
        for (int32_t element = 0; element < 6; ++element) {
            uint32_t picture = AddBitmap(&image, Pattern(6 + element, 4));
            PutSkinPicture(layout.data(), element, 0,
                           SkinPicture{picture, int16_t(element * 10), 5, int16_t(6 + element), 4});
        }
        FinishMainResource(&image, {{1, 0, layout}, {1, 1, std::vector<uint8_t>(8, 0)}});
        KitColourScheme scheme{};
        scheme.id = 1;
        for (int32_t i = 0; i < 88; ++i)
            scheme.colours[i] = uint32_t(i * 0x10203);
        KitColourScheme night = scheme;
        night.id = 2;
        KitCoords coords;
        coords.width = W;
        coords.height = H;
        coords.pointsA = {10 | 20u << 16};
        coords.pointsB = {1 | 2u << 16, 30 | 40u << 16};
        coords.listAreas = {ListAreaItem(0, 0, 100, 60, 12)};
        KitStartupPicture picture;
        picture.w = 16;
        picture.h = 8;
        picture.hasData = true;
        picture.px.assign(128, 0xF800);
        FuzzSeed("kit_skin_" + std::to_string(packing),
                 FuzzJoin({image.bytes, BuildColourFile({scheme, night}), BuildCoordFile(coords),
                           BuildStartupFile({picture, KitStartupPicture{}})}));
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SetUpOnce();
    std::vector<FuzzPart> parts = FuzzSplit(data, size, 4);
    for (size_t i = 0; i < std::size(kFiles); ++i)
        FuzzPutPart(parts, i, kFiles[i]);
    LoadResourceFiles();
    for (int16_t id = 0; id < 4; ++id)
        SelectColourScheme(id);
    for (int32_t item = -1; item < 40; ++item) {
        int16_t x = 0, y = 0;
        GetSkinCoordPoint(item, &x, &y);
        SkinListArea area;
        GetSkinListArea(item, &area);
    }
    for (int32_t element = 0; element < SKIN_ELEMENT_COUNT; ++element) {
        for (int32_t index = 0; index < g_SkinMap[element].count && index < 8; ++index) {
            int16_t x = 0, y = 0;
            GetSkinPointAt(element, index, &x, &y);
            DrawSkinPicture(element, index, 2);
        }
    }
    DrawStartupSplash(0);
    DrawStartupSplash(1);
    CloseResourceFiles();
    g_ColourSchemeCount = 0;
    // A damaged file puts up a message box and the stand-in keeps every box: kept from one input
    // to the next they are allocations left behind.
    port::MessageBoxLogClear();
    return 0;
}
