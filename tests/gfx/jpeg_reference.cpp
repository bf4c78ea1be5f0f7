/*
 * Decodes a JPEG with the external convert program and compares RGB565 pixels with its output,
 * allowing for small rounding differences. ReferenceDecode passes the bytes through a temporary
 * file and reads a binary PPM back from a pipe. Any failure gives an empty image of width 0.
 * CompareWithReference finds no pixel to compare in such an image and returns an empty text, so
 * the width has to be looked at first.
 */
#include "tests/gfx/jpeg_reference.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

// The next number of a PPM header, over blanks and comments.
bool PpmNumber(FILE* f, uint32_t* value) {
    int c = std::fgetc(f);
    while (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '#') {
        // A comment runs to the end of its line, then the scan goes on with the next character. At
        // the end of the stream c is EOF, which fails the digit test below.
        if (c == '#')
            while (c != '\n' && c != EOF)
                c = std::fgetc(f);
        c = std::fgetc(f);
    }
    if (c < '0' || c > '9') return false;
    *value = 0;
    while (c >= '0' && c <= '9') {
        *value = *value * 10 + uint32_t(c - '0');
        c = std::fgetc(f);
    }
    return true; // the one blank after the number is consumed
}

} // namespace

ReferenceImage ReferenceDecode(const std::vector<uint8_t>& jpeg) {
    ReferenceImage ref;
    char path[] = "/tmp/navi-jpeg-ref-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return ref;
    bool written = write(fd, jpeg.data(), jpeg.size()) == ssize_t(jpeg.size());
    close(fd);
    // Plain chroma repetition and the float DCT are asked for, since smoothed chroma would differ
    // by more than the comparison allows.
    std::string command = std::string("convert -define jpeg:fancy-upsampling=off ") +
                          "-define jpeg:dct-method=float 'jpeg:" + path +
                          "' -depth 8 ppm:- 2>/dev/null";
    FILE* f = written ? popen(command.c_str(), "r") : nullptr;
    if (f) {
        uint32_t maxValue = 0;
        // The reads depend on left-to-right evaluation. PpmNumber consumes the one blank after the
        // maximum value, so fread starts at the first pixel byte.
        if (std::fgetc(f) == 'P' && std::fgetc(f) == '6' && PpmNumber(f, &ref.width) &&
            PpmNumber(f, &ref.height) && PpmNumber(f, &maxValue) && maxValue == 255) {
            ref.rgb.resize(size_t(ref.width) * ref.height * 3);
            if (std::fread(ref.rgb.data(), 1, ref.rgb.size(), f) != ref.rgb.size()) ref = {};
        } else {
            ref = {};
        }
        pclose(f);
    }
    // Reached on every path once the temporary file exists, also when writing it or starting the
    // command failed.
    unlink(path);
    return ref;
}

std::string CompareWithReference(const ReferenceImage& ref, const uint16_t* pixels,
                                 uint32_t rowPixels, uint64_t limitBytes) {
    std::string first;
    uint64_t bad = 0;
    for (uint32_t y = 0; y < ref.height; ++y)
        for (uint32_t x = 0; x < ref.width; ++x) {
            // A byte offset, to match limitBytes; rowPixels may be larger than the picture's width
            // when rows are padded.
            uint64_t at = (uint64_t(y) * rowPixels + x) * 2;
            if (at >= limitBytes) continue;
            uint16_t p = pixels[at / 2];
            const uint8_t* c = &ref.rgb[(size_t(y) * ref.width + x) * 3];
            int32_t got[3] = {p >> 11, (p >> 5) & 63, p & 31};
            int32_t want[3] = {c[0] >> 3, c[1] >> 2, c[2] >> 3};
            // Each field may be one step off in its own 5 or 6 bits: a reference red of 200
            // becomes 25, and 24 to 26 pass.
            if (std::abs(got[0] - want[0]) <= 1 && std::abs(got[1] - want[1]) <= 1 &&
                std::abs(got[2] - want[2]) <= 1)
                continue;
            if (bad++ == 0)
                first = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + "): rgb565 " +
                        std::to_string(got[0]) + "/" + std::to_string(got[1]) + "/" +
                        std::to_string(got[2]) + ", reference " + std::to_string(want[0]) + "/" +
                        std::to_string(want[1]) + "/" + std::to_string(want[2]);
        }
    if (bad == 0) return "";
    return first + " (" + std::to_string(bad) + " pixels beyond one step)";
}
