// libFuzzer target of the JPEG decoder: the input is one picture of its real length, its header
// read and, when accepted, its pixels decoded into a buffer of exactly the bytes the decoder is
// given (below). The record is kept from one input to the next, as the picture thread keeps it.
// Seeds: the kit's test JPEGs (tools/jpegkit) and the card's junction drawings beside it.
#include "gfx/jpeg_decoder.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

void FuzzWriteSeeds(const std::string& card) {
    namespace fs = std::filesystem;
    fs::path kit = fs::path(FuzzCard()) / "jpegkit";
    std::string make = "/usr/bin/python3 '" + NaviSourceDir() +
                       "/tools/jpegkit/make_test_jpegs.py' '" + kit.string() + "' 2>/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "fuzz_jpeg_decoder: the kit's test JPEGs could not be made\n");
        std::exit(1);
    }
    for (const char* folder : {"decode", "refuse", "damaged"})
        for (const auto& e : fs::directory_iterator(kit / folder))
            FuzzSeed(std::string(folder) + "_" + e.path().filename().string(),
                     FuzzReadFile(e.path().string()));
    std::error_code none;
    if (!card.empty() && fs::is_directory(card + ".pictures"))
        for (const auto& e : fs::directory_iterator(card + ".pictures", none))
            if (e.path().extension() == ".jpg")
                FuzzSeed("card_" + e.path().filename().string(), FuzzReadFile(e.path().string()));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<JpegDecoder> dec = std::make_unique<JpegDecoder>();
    // An input's cost is the rows it decodes, and the decoder stops at the last row the buffer
    // holds: one input in 256 gets the whole 800 x 480 buffer (the limit's rows), the others a
    // small one, which keeps the pictures' first MCU rows and tries a caller's buffer below the
    // limit (the entropy decoding, the tables and the colour conversion are the same code). A
    // whole picture costs some thirty small ones: at one in 64 they took half of a run.
    constexpr uint32_t kSmallBytes = 8 * 1024;
    static std::unique_ptr<uint16_t[]> whole(new uint16_t[JPEG_PIXEL_LIMIT_BYTES / 2]);
    static std::unique_ptr<uint16_t[]> small(new uint16_t[kSmallBytes / 2]);
    static std::atomic<int32_t> stop{0};
    bool full = size % 256 == 0;
    uint32_t width = 0, height = 0;
    if (DecodeJpegHeader(dec.get(), data, uint32_t(size), &width, &height) == JPEG_DECODED)
        DecodeJpegPixels(dec.get(), full ? whole.get() : small.get(),
                         full ? JPEG_PIXEL_LIMIT_BYTES : kSmallBytes, &stop);
    FinishJpegDecoder(dec.get());
    return 0;
}
