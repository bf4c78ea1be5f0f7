// The frame as files: BMP snapshots and the numbered dump of every present.
#include "port/display_backend.h"
#include "port/win_display.h"

#include <cstdio>

namespace port::display {

namespace {

// Writes byte by byte, low byte first as BMP wants it, whatever the host's byte order: 0x1234
// becomes 34 12.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}

// 5 and 6 bit channels to 8 bits, low bits copied from the high ones so white stays white.
uint8_t Expand5(unsigned v) {
    // 31 gives 248 | 7 = 255, and 16 gives 128 | 4 = 132.
    return static_cast<uint8_t>((v << 3) | (v >> 2));
}
uint8_t Expand6(unsigned v) {
    return static_cast<uint8_t>((v << 2) | (v >> 4));
}

} // namespace

int WriteBmp(const char* path, const uint16_t* pixels, int width, int height) {
    if (path == nullptr || width <= 0 || height <= 0) return kDisplayBadArgument;
    FILE* f = std::fopen(path, "wb");
    if (f == nullptr) return kDisplayIoError;
    // BMP rows are padded to a multiple of 4 bytes: width 5 needs 15 and takes (15 + 3) & ~3 = 16.
    uint32_t rowBytes = (static_cast<uint32_t>(width) * 3 + 3) & ~3u;
    uint32_t dataBytes = rowBytes * static_cast<uint32_t>(height);
    uint8_t header[54] = {'B', 'M'};
    Put32(header + 2, 54 + dataBytes);
    // The pixels begin after the 14-byte file header and the 40-byte info header.
    Put32(header + 10, 54);
    Put32(header + 14, 40);
    Put32(header + 18, static_cast<uint32_t>(width));
    Put32(header + 22, static_cast<uint32_t>(height)); // positive: rows bottom-up
    Put16(header + 26, 1);
    Put16(header + 28, 24);
    Put32(header + 34, dataBytes);
    Put32(header + 38, 2835); // 72 dpi
    Put32(header + 42, 2835);
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    // Zeroed once; the loop writes colour bytes only, so the padding stays 0.
    std::vector<uint8_t> row(rowBytes, 0);
    for (int y = height - 1; ok && y >= 0; --y) {
        const uint16_t* in = pixels + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // The file wants blue, green, red; blue sits in the low bits of the 5-6-5 pixel.
            row[x * 3 + 0] = Expand5(in[x] & 0x1F);
            row[x * 3 + 1] = Expand6((in[x] >> 5) & 0x3F);
            row[x * 3 + 2] = Expand5(in[x] >> 11);
        }
        ok = std::fwrite(row.data(), 1, rowBytes, f) == rowBytes;
    }
    // The close comes first in the expression so that it runs after a failed write too, and its
    // own failure counts, since buffered data may reach the disk only then.
    ok = std::fclose(f) == 0 && ok;
    return ok ? kDisplayOk : kDisplayIoError;
}

void DumpPresent(Frame& f) {
    if (f.dumpFolder.empty()) return;
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%05u.bmp", f.presents);
    // The result is dropped: a failed dump does not disturb the present.
    WriteBmp((f.dumpFolder + name).c_str(), f.pixels.data(), f.width, f.height);
}

} // namespace port::display
