// The junction pictures' JPEG decoder beside libjpeg-turbo doing the same work: an 800 x 480 kit
// junction picture (tools/jpegkit) in the 2x2 and 1x1 layouts at two qualities each, decoded from
// memory into one preallocated 800 x 480 RGB565 buffer. The peer reuses one decompress object and
// is asked for the decoder's own output: RGB565 without dithering, chroma replicated (no fancy
// upsampling) and the float IDCT. Its SIMD paths are switched off by JSIMD_FORCENONE=1 in the
// environment, read once per process: run the program again with it for the SIMD-off row.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "gfx/jpeg_decoder.h"
#include "tests/build_paths.h"

namespace {

constexpr uint32_t kW = 800, kH = 480;

std::vector<uint8_t> KitPicture(const char* name) {
    std::string path = NaviBinaryDir() + "/test-jpegs/decode/" + name + ".jpg";
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[65536];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    return bytes;
}

void Ours(benchmark::State& state, const char* name) {
    std::vector<uint8_t> bytes = KitPicture(name);
    auto dec = std::make_unique<JpegDecoder>();
    std::vector<uint16_t> pixels(kW * kH);
    for (auto _ : state) {
        uint32_t w = 0, h = 0;
        if (DecodeJpegHeader(dec.get(), bytes.data(), uint32_t(bytes.size()), &w, &h) !=
                JPEG_DECODED ||
            DecodeJpegPixels(dec.get(), pixels.data(), uint32_t(pixels.size() * 2), nullptr) !=
                JPEG_DECODED) {
            state.SkipWithError(dec->errorText[0] ? dec->errorText : "not decoded");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["bytes"] = double(bytes.size());
}

void Peer(benchmark::State& state, const char* name) {
    std::vector<uint8_t> bytes = KitPicture(name);
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    std::vector<uint16_t> pixels(kW * kH);
    for (auto _ : state) {
        jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
        jpeg_read_header(&cinfo, TRUE);
        cinfo.out_color_space = JCS_RGB565;
        cinfo.dither_mode = JDITHER_NONE;
        cinfo.do_fancy_upsampling = FALSE;
        cinfo.dct_method = JDCT_FLOAT;
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height && cinfo.output_scanline < kH) {
            JSAMPROW row = reinterpret_cast<JSAMPROW>(pixels.data() + cinfo.output_scanline * kW);
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        benchmark::DoNotOptimize(pixels.data());
    }
    jpeg_destroy_decompress(&cinfo);
}

#define JPEG_PAIR(name)                                                                            \
    BENCHMARK_CAPTURE(Ours, name, #name)->Unit(benchmark::kMillisecond);                           \
    BENCHMARK_CAPTURE(Peer, name, #name)->Unit(benchmark::kMillisecond)

JPEG_PAIR(junction_day_2x2_q88);
JPEG_PAIR(junction_day_2x2_q75);
JPEG_PAIR(junction_day_1x1_q92);
JPEG_PAIR(junction_day_1x1_q75);

} // namespace

BENCHMARK_MAIN();
