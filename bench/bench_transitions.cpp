// The screen transitions at 800 x 480: a cross-fade step and a slide step of the 2D effects
// beside pixman doing the same work on r5g6b5 frames (the blend: OVER of the new frame through a
// solid mask of a/32; the slide: a SRC copy of the same rectangle), and one frame of the 3D cube
// (clear, draw the textured box, present: read back and shown on the window) through the render
// library stand-in on llvmpipe, on each path. LP_NUM_THREADS=1 in the environment keeps
// llvmpipe on one core; the frame rate the cube reaches is frames/s against its 25.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include "bench/bench_card.h"
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "render3d/model3d_context.h"
#include "render3d/render3d_setup.h"
#include "render3d/scene_gl.h"
#include "render3d/transitions/back_buffer.h"
#include "render3d/transitions/cube_transition.h"
#include "tools/cfgkit/navi3d_config.h"
#include "port/win_display.h"
#include "port/win_window.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace {

constexpr int32_t kW = 800, kH = 480;

struct Frames {
    std::vector<uint16_t> oldFrame, newFrame, back;
    Frames() : oldFrame(size_t(kW) * kH), newFrame(size_t(kW) * kH), back(size_t(kW) * kH) {
        std::mt19937 rng(7);
        for (uint16_t& p : oldFrame)
            p = uint16_t(rng());
        for (uint16_t& p : newFrame)
            p = uint16_t(rng());
    }
};

Frames& TheFrames() {
    static Frames f;
    return f;
}

void BM_OursCrossFadeStep(benchmark::State& state) {
    Frames& f = TheFrames();
    g_TransitionOld = f.oldFrame.data();
    g_TransitionNew = f.newFrame.data();
    const BackBuffer b = {0, f.back.data(), kW, kH};
    for (auto _ : state) {
        Play2DStep(3, uint16_t(state.range(0)), b);
        benchmark::ClobberMemory();
    }
    g_TransitionOld = g_TransitionNew = nullptr;
}
BENCHMARK(BM_OursCrossFadeStep)->Arg(16);

void BM_PixmanCrossFadeStep(benchmark::State& state) {
    Frames& f = TheFrames();
    auto image = [](std::vector<uint16_t>& v) {
        return pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH,
                                        reinterpret_cast<uint32_t*>(v.data()), kW * 2);
    };
    pixman_image_t* oldImage = image(f.oldFrame);
    pixman_image_t* newImage = image(f.newFrame);
    pixman_image_t* back = image(f.back);
    const pixman_color_t alpha = {0, 0, 0, uint16_t(state.range(0) * 65535 / 32)};
    pixman_image_t* mask = pixman_image_create_solid_fill(&alpha);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, oldImage, nullptr, back, 0, 0, 0, 0, 0, 0, kW, kH);
        pixman_image_composite32(PIXMAN_OP_OVER, newImage, mask, back, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* i : {oldImage, newImage, back, mask})
        pixman_image_unref(i);
}
BENCHMARK(BM_PixmanCrossFadeStep)->Arg(16);

void BM_OursSlideStep(benchmark::State& state) {
    Frames& f = TheFrames();
    g_TransitionOld = f.oldFrame.data();
    g_TransitionNew = f.newFrame.data();
    const BackBuffer b = {0, f.back.data(), kW, kH};
    for (auto _ : state) {
        Play2DStep(2, uint16_t(state.range(0)), b);
        benchmark::ClobberMemory();
    }
    g_TransitionOld = g_TransitionNew = nullptr;
}
BENCHMARK(BM_OursSlideStep)->Arg(400);

// Kind 2 at offset d: the old frame's last d columns to the left, the new frame's rest beside.
void BM_PixmanSlideStep(benchmark::State& state) {
    Frames& f = TheFrames();
    auto image = [](std::vector<uint16_t>& v) {
        return pixman_image_create_bits(PIXMAN_r5g6b5, kW, kH,
                                        reinterpret_cast<uint32_t*>(v.data()), kW * 2);
    };
    pixman_image_t* oldImage = image(f.oldFrame);
    pixman_image_t* newImage = image(f.newFrame);
    pixman_image_t* back = image(f.back);
    const int32_t d = int32_t(state.range(0));
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, oldImage, nullptr, back, kW - d, 0, 0, 0, 0, 0, d,
                                 kH);
        pixman_image_composite32(PIXMAN_OP_SRC, newImage, nullptr, back, d, 0, 0, 0, d, 0, kW - d,
                                 kH);
        benchmark::ClobberMemory();
    }
    for (pixman_image_t* i : {oldImage, newImage, back})
        pixman_image_unref(i);
}
BENCHMARK(BM_PixmanSlideStep)->Arg(400);

win::LRESULT WindowProc(win::HWND hwnd, win::UINT message, win::WPARAM wParam, win::LPARAM lParam) {
    return win::DefWindowProcW(hwnd, message, wParam, lParam);
}

// The stand-in's GL on a context of the screen's size, as the set-up leaves it.
// The animation takes its scene from the map pool: the sample map's.
struct Cube {
    NavContext nav{};
    Model3DContext* ctx = nullptr;
    WindowBlock window{};
    std::vector<uint16_t> oldTexture, newTexture;
    std::vector<uint8_t> memory;
    bool ready = false;
    explicit Cube(int api) : oldTexture(size_t(kW) * kH), newTexture(size_t(kW) * kH) {
        static const std::string card = MakeBenchCard("cube");
        if (card.empty()) return;
        port::MountCard(card);
        const uint32_t bytes = 7u << 20;
        memory.assign(bytes + 16, 0);
        std::snprintf(nav.programFolder, sizeof nav.programFolder, "%s",
                      port::kDefaultProgramFolder);
        nav.mapInstance =
            reinterpret_cast<MapInstance*>((uintptr_t(memory.data()) + 15) & ~uintptr_t(15));
        nav.mapInstanceSize = bytes;
        g_NavContext = &nav;
        if (InitMapDatabase(&nav) != 0) return;
        void* library = dlopen(GlStandInPath().c_str(), RTLD_NOW);
        auto enable =
            library != nullptr
                ? reinterpret_cast<void (*)(Model3DContext*)>(dlsym(library, "pgl_enable"))
                : nullptr;
        if (enable == nullptr) return;
        port::DisplayInit("headless", kW, kH, nullptr);
        win::WNDCLASSW wc = {};
        wc.lpfnWndProc = WindowProc;
        wc.lpszClassName = u"BenchCube";
        win::RegisterClassW(&wc);
        window.mainWindow = win::CreateWindowExW(0, u"BenchCube", u"", win::WS_VISIBLE, 0, 0, kW,
                                                 kH, nullptr, nullptr, nullptr, nullptr);
        ctx = static_cast<Model3DContext*>(std::calloc(1, sizeof(Model3DContext)));
        ctx->libraryParam1 = uint32_t(api);
        ctx->width = kW;
        ctx->height = kH;
        ctx->window = &window;
        enable(ctx);
        nav.model3d = ctx;
        ready = Init3DGl(&nav) == 0;
        std::mt19937 rng(3);
        for (uint16_t& p : oldTexture)
            p = uint16_t(rng());
        for (uint16_t& p : newTexture)
            p = uint16_t(rng());
    }
};

// Frames of the top-face set-up, unpaced: each frame is one clear, draw and present.
void CubeFrames(benchmark::State& state, int api) {
    static Cube* cubes[3] = {};
    if (cubes[api] == nullptr) cubes[api] = new Cube(api);
    Cube& c = *cubes[api];
    if (!c.ready) {
        state.SkipWithError("no render library (Mesa EGL) or no sample map");
        return;
    }
    FaceTexture faces[6];
    for (uint8_t i = 0; i < 6; ++i)
        faces[i] = {i, 2, {0, 0}, uint16_t(i == 2 || i == 3 ? 256 : 512), 256, nullptr};
    faces[0].pixels = c.oldTexture.data();
    faces[4].pixels = c.newTexture.data();
    const std::vector<KeyFrame> keys = CubeKeyFrames(1);
    const KeyFrameRecord record = {uint16_t(keys.size()), 0, keys.data()};
    int64_t frames = 0;
    for (auto _ : state) {
        if (RunTransitionAnimation(&c.nav, kW, kH, kH, 0, faces, 6, &record) != 0) {
            state.SkipWithError("the animation failed");
            return;
        }
        frames += int64_t(keys.size());
    }
    state.counters["s_per_frame"] = benchmark::Counter(
        double(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["frames_per_s"] =
        benchmark::Counter(double(frames), benchmark::Counter::kIsRate);
}

void BM_CubeFrameEs2(benchmark::State& state) {
    CubeFrames(state, 2);
}
BENCHMARK(BM_CubeFrameEs2)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CubeFrameEs1(benchmark::State& state) {
    CubeFrames(state, 1);
}
BENCHMARK(BM_CubeFrameEs1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
