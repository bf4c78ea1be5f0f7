// Input to presented frame on the sample skin, headless at 800 x 480: a pen press and release
// on one of 20 buttons of a screen that also shows a list page (the button repainted from the
// paint memory, the list layer in full as it always is), and a whole message-box frame over the
// dimmed screen. The skin and fonts are the sample card's, made in a scratch card folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/config.h"
#include "core/messages.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_font.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/input_dispatch.h"
#include "hmi/list_control.h"
#include "hmi/message_box.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "tests/build_paths.h"
#include "tools/skinkit/skinkit.h"

namespace {

// Create, both table rows' callbacks and the two benchmarks meet on this number: it keys the popup
// layers and the list, and OnInput hands it back.
constexpr int32_t kScreen = 700;
constexpr int32_t kButtons = 20;
uint16_t g_Focus = NO_FOCUS;
// Covers the first kButtons records of the shared control array, which Create has to fill before
// anything is painted or hit-tested.
ControlList g_Buttons{kButtons, g_ControlArray};

// Overwrites the placeholder digit at index 1 with the item's last digit, so items 7 and 17 both
// read 第7项. The rest of the eight-unit array is zero, which keeps the text terminated.
void RowText(int32_t item, ControlRecord* row) {
    char16_t text[8] = u"第0项";
    text[1] = char16_t(u'0' + item % 10);
    DrawControlText(row, text, g_UiColors[UI_COLOR_TEXT], 2);
}

// The background is painted only in redraw mode 1. In other modes the buttons go over whatever the
// surface already holds, so a full redraw must have come first.
void Draw() {
    int16_t s = GetDisplaySurface();
    if (GetRedrawMode() == 1) DrawSkinPicture(SKIN_SCREEN_BACKGROUND, 0, s);
    PaintControls(&g_Buttons);
}
// Draw stays separate so that the message-box benchmark can prepare the screen below without
// presenting it.
void Paint() {
    Draw();
    PresentFrame(GetDisplaySurface(), 0);
}
// Rebuilds the screen from nothing, so it can be run again before a measurement. The control array
// is cleared first, then the group is registered and the records filled.
void Create() {
    ClearControlArray();
    ResetPopupLayers(kScreen);
    RegisterControlGroup(&g_Focus, FOCUS_SCREEN, &g_Buttons);
    SkinPicture button[4];
    for (int32_t i = 0; i < 4; ++i)
        GetSkinPicture(SKIN_MSGBOX_OK, i, &button[i]);
    // Two columns of ten small buttons left of the list.
    for (int32_t i = 0; i < kButtons; ++i) {
        ControlRecord& c = g_ControlArray[i];
        for (int32_t k = 0; k < 4; ++k)
            c.bitmap[k] = button[k].picture;
        // Two columns, rows 40 px apart and buttons 35 px high, which leaves 5 px between them.
        // Button 13 gets left 60, top 60 + 3 * 40 = 180, right 115, bottom 215.
        c.left = int16_t(i < 10 ? 0 : 60);
        c.top = int16_t(60 + (i % 10) * 40);
        c.right = int16_t(c.left + 55);
        c.bottom = int16_t(c.top + 35);
        c.enabled = 1;
    }
    ListReset();
    ListSetup(kScreen, 0, RowText, nullptr);
    ListSetCount(25);
}
// Type 1 is a press and type 2 a release, as the benchmark's events set them. A negative hit means
// no button and is ignored; kScreen is returned in every case.
int32_t OnInput(InputEvent* e, const ScreenRecord*) {
    int32_t hit = ControlHitTest(&g_Buttons, e);
    if (e->type == 1 && hit >= 0) PressControl(int16_t(hit), &g_Buttons);
    if (e->type == 2 && hit >= 0) ReleaseControl(hit, &g_Buttons);
    return kScreen;
}

// Setup passes this table with its row count written out as 2, so a row added here needs that
// number changed too.
const ScreenRecord kRows[] = {
    {kScreen, Paint, Draw, OnInput, Create, nullptr, nullptr, nullptr, nullptr, nullptr},
    {613, MessageBoxPaint, MessageBoxDraw, MessageBoxOnInput, MessageBoxCreate, MessageBoxOpen,
     MessageBoxEnter, nullptr, nullptr, nullptr},
};

// Prepares the card folder, display, fonts and screen once. Each failing step returns early and
// leaves ok false, which makes the benchmarks skip with an error.
struct Setup {
    std::string card;
    bool ok = false;
    Setup() {
        // mkdtemp writes the unique suffix into this array, so it must be writable and not a
        // pointer to a literal.
        char pattern[] = "/tmp/navi_bench_hmiXXXXXX";
        if (mkdtemp(pattern) == nullptr) return;
        card = pattern;
        std::filesystem::create_directories(card + "/NaviResFile");
        std::string fonts =
            NaviBinaryDir() + "/tools/fontkit/make_fonts '" + card + "' > /dev/null 2>&1";
        if (std::system(fonts.c_str()) != 0) return;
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
        AllocBitmapBuffers();
        if (port::DisplayInit("headless", 800, 480, nullptr) != port::kDisplayOk) return;
        GfxSetLayerCode("2110");
        GfxSetScreenSize(800, 480, nullptr);
        if (GfxCreateContext() != 0) return;
        LoadResourceFiles();
        GfxLoadFonts("\\Storage Card\\Navi", "\\");
        g_DispatchLinks = g_DefaultDispatchLinks;
        UseScreenTable(kRows, 2);
        SetCurrentScreen(kScreen);
        Create();
        RedrawScreen();
        ok = g_MainResourceFile != nullptr;
    }
    ~Setup() {
        GfxReleaseFonts();
        CloseResourceFiles();
        GfxDestroyContext();
        port::DisplayShutdown();
        port::UnmountAll();
        std::error_code ec;
        // The error_code form reports failure without throwing; an exception leaving a destructor
        // would end the program.
        std::filesystem::remove_all(card, ec);
    }
};

// Built on the first call and kept until exit, so both benchmarks share one set-up and a failed
// one is not tried again.
Setup& World() {
    static Setup s;
    return s;
}

void BM_ButtonPressToFrame(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin or fonts");
        return;
    }
    // The other benchmark leaves its message box current, so the screen is rebuilt and drawn in
    // full before timing starts.
    SetCurrentScreen(kScreen);
    Create();
    SetRedrawMode(1);
    RedrawScreen();
    const ControlRecord& c = g_ControlArray[7];
    // The centre of button 7: left 0, right 55, top 340 and bottom 375 give the point (27, 357).
    InputEvent down{1, 0, uint16_t((c.left + c.right) / 2), uint16_t((c.top + c.bottom) / 2), 0};
    InputEvent up = down;
    up.type = 2;
    int64_t frames = 0;
    for (auto _ : state) {
        DispatchInputEvent(&down); // pressed: one control changes, one frame presented
        DispatchInputEvent(&up);   // released: the same control again
        frames += 2;
    }
    // Rate and invert together give seconds per frame: 1000 frames in 2 s show as 2 ms. The
    // benchmark's own time is for a press and release pair, thus two frames.
    state.counters["frames"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate |
                                                                      benchmark::Counter::kInvert);
}
BENCHMARK(BM_ButtonPressToFrame)->Unit(benchmark::kMicrosecond);

void BM_MessageBoxFrameOverDimmedScreen(benchmark::State& state) {
    if (!World().ok) {
        state.SkipWithError("no sample skin or fonts");
        return;
    }
    for (auto _ : state) {
        // The last pass left its box on the surface, so the screen below is drawn again each time,
        // outside the measured time.
        state.PauseTiming();
        SetCurrentScreen(kScreen);
        Create();
        SetRedrawMode(1);
        Draw(); // the screen below, not presented
        state.ResumeTiming();
        SetCurrentScreen(
            ShowMessageBoxEx(3, MB_BUTTONS_YES_NO, nullptr, 0, u"是否删除全部历史记录?", kScreen));
        RedrawScreen(); // dimmed copy, panel, buttons, icon, text, presented
    }
}
BENCHMARK(BM_MessageBoxFrameOverDimmedScreen)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
