// The main map's blended RGB565 blits beside pixman doing the same work on an r5g6b5 surface of
// 800 x 480: a 200 x 100 keyed blit at a constant opacity of k/32 (pixman: OVER through an a8
// mask that is 0 on the key and k/32 elsewhere, the mask built once outside the timing), and the
// dead-reckoning darkening of the whole frame toward black by 12/32 (pixman: OVER of a solid
// black at alpha 12/32). Neither dithers. pixman's SIMD paths are switched off by running with
// PIXMAN_DISABLE="mmx sse2 ssse3 avx2" in the environment (read once, when pixman starts).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "hmi/screens/map/blend_blits.h"
#include "port/win_display.h"

namespace {

constexpr int32_t kW = 800, kH = 480, kBw = 200, kBh = 100;
constexpr uint16_t kKey565 = 0xF81F; // the key 0xFF00FF in RGB565

struct Scene {
    std::vector<uint16_t> source;
    std::vector<uint16_t> frame; // pixman's destination, the same start as ours
    Scene() : source(size_t(kBw) * kBh), frame(size_t(kW) * kH) {
        std::mt19937 rng(5);
        for (uint16_t& p : source)
            p = (rng() % 5 == 0) ? kKey565 : uint16_t(rng() & 0xF7DE);
        for (uint16_t& p : frame)
            p = uint16_t(rng());
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

void MakeScreen() {
    static bool made = false;
    if (made) return;
    port::DisplayInit("headless", kW, kH, nullptr);
    GfxSetLayerCode("2110");
    GfxSetScreenSize(kW, kH, nullptr);
    GfxCreateContext();
    made = true;
}

void BM_OursKeyedBlit(benchmark::State& state) {
    MakeScreen();
    const int32_t opacity = int32_t(state.range(0));
    Scene& s = TheScene();
    for (auto _ : state) {
        BlitKeyed(300, 190, kBw, kBh, s.source.data(), 0xFF00FF, 2, opacity);
        benchmark::ClobberMemory();
    }
    state.SetLabel("weight " + std::to_string(OpacityWeight(opacity)) + "/32");
}
BENCHMARK(BM_OursKeyedBlit)->Arg(50)->Arg(30);

void BM_PixmanKeyedBlit(benchmark::State& state) {
    const uint32_t k = OpacityWeight(int32_t(state.range(0)));
    Scene& s = TheScene();
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(s.frame.data()), kW * 2);
    pixman_image_t* src = pixman_image_create_bits(
        PIXMAN_r5g6b5, kBw, kBh, reinterpret_cast<uint32_t*>(s.source.data()), kBw * 2);
    const int32_t stride = (kBw + 3) & ~3;
    std::vector<uint8_t> alpha(size_t(stride) * kBh, 0);
    for (int32_t y = 0; y < kBh; ++y)
        for (int32_t x = 0; x < kBw; ++x)
            alpha[size_t(y * stride + x)] =
                s.source[size_t(y * kBw + x)] == kKey565 ? 0 : uint8_t(k * 255 / 32);
    pixman_image_t* mask = pixman_image_create_bits(
        PIXMAN_a8, kBw, kBh, reinterpret_cast<uint32_t*>(alpha.data()), stride);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, src, mask, dst, 0, 0, 0, 0, 300, 190, kBw, kBh);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(mask);
    pixman_image_unref(src);
    pixman_image_unref(dst);
    state.SetLabel("weight " + std::to_string(k) + "/32");
}
BENCHMARK(BM_PixmanKeyedBlit)->Arg(50)->Arg(30);

void BM_OursDarkenFrame(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<uint16_t> frame = s.frame;
    for (auto _ : state) {
        BlendRect565(0, 100, frame.data(), kW, kH);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_OursDarkenFrame);

void BM_PixmanDarkenFrame(benchmark::State& state) {
    Scene& s = TheScene();
    std::vector<uint16_t> frame = s.frame;
    pixman_image_t* dst = pixman_image_create_bits(
        PIXMAN_r5g6b5, kW, kH, reinterpret_cast<uint32_t*>(frame.data()), kW * 2);
    const pixman_color_t black = {0, 0, 0, uint16_t(12 * 65535 / 32)};
    pixman_image_t* shade = pixman_image_create_solid_fill(&black);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_OVER, shade, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
        benchmark::ClobberMemory();
    }
    pixman_image_unref(shade);
    pixman_image_unref(dst);
}
BENCHMARK(BM_PixmanDarkenFrame);

} // namespace

BENCHMARK_MAIN();
