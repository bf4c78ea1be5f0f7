// PNG writing and reading of RGB565 frames (see frame_png.h).
#include "tools/framekit/frame_png.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>

namespace {

void Be32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 3; i >= 0; --i)
        out.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetBe32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Appends one PNG chunk: length, type, data, CRC. The length counts the data alone while the CRC
// also covers the type, so start is taken after the length has been written.
void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    Be32(out, uint32_t(data.size()));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    Be32(out, uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Widens each channel to 8 bits by repeating its top bits at the bottom, so full scale stays full:
// 31 becomes 248 | 7 = 255. ReadFramePng gets the original back by shifting: 16 becomes 132, and
// 132 >> 3 is 16.
void Rgb(uint16_t p, uint8_t* rgb) {
    const uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    rgb[0] = uint8_t(r << 3 | r >> 2);
    rgb[1] = uint8_t(g << 2 | g >> 4);
    rgb[2] = uint8_t(b << 3 | b >> 2);
}

constexpr char kNoteKeyword[] = "Copyright";

// Builds the whole PNG in memory before opening the file, so a compression failure leaves the path
// untouched. rgb must hold w * h * 3 bytes.
bool WriteRgb(const std::string& path, const std::vector<uint8_t>& rgb, int32_t w, int32_t h,
              const std::string& note) {
    std::vector<uint8_t> raw;
    raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
    for (int32_t y = 0; y < h; ++y) {
        // Every PNG row begins with its filter type; 0 means the bytes are stored unfiltered,
        // which is the only type ReadFramePng takes.
        raw.push_back(0);
        raw.insert(raw.end(), rgb.begin() + ptrdiff_t(y) * w * 3,
                   rgb.begin() + ptrdiff_t(y + 1) * w * 3);
    }
    // compressBound gives the worst case. compress2 then stores the real size in packedSize, and
    // the buffer is cut to it.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::vector<uint8_t> out(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    Be32(header, uint32_t(w));
    Be32(header, uint32_t(h));
    // Eight bits a channel, colour type 2 (RGB), then the standard compression and filter methods
    // and no interlacing.
    header.insert(header.end(), {8, 2, 0, 0, 0});
    Chunk(out, "IHDR", header);
    if (!note.empty()) {
        // sizeof includes the terminating zero, which is the separator tEXt needs between keyword
        // and text.
        std::vector<uint8_t> text(kNoteKeyword, kNoteKeyword + sizeof kNoteKeyword);
        text.insert(text.end(), note.begin(), note.end());
        Chunk(out, "tEXt", text);
    }
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

// pixels holds w * h values, row after row without padding. An empty note leaves out the text
// chunk.
bool WriteFramePng(const std::string& path, const uint16_t* pixels, int32_t w, int32_t h,
                   const std::string& note) {
    if (pixels == nullptr || w < 1 || h < 1) return false;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        Rgb(pixels[i], &rgb[3 * i]);
    return WriteRgb(path, rgb, w, h, note);
}

// Returns the first text chunk carrying the writer's keyword. An empty string stands equally for
// an unreadable file, a malformed one and one without a note.
std::string ReadFramePngNote(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return {};
    std::vector<uint8_t> file;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return {};
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = GetBe32(&file[at]);
        // The loop condition guarantees 12 bytes from here on, so the subtraction cannot wrap, and
        // a length running past the end of the file is rejected before data is read.
        if (length > file.size() - at - 12) return {};
        const uint8_t* data = &file[at + 8];
        // The keyword with its zero takes 10 bytes, so a chunk of 13 bytes yields a note of 3.
        if (std::memcmp(&file[at + 4], "tEXt", 4) == 0 && length >= sizeof kNoteKeyword &&
            std::memcmp(data, kNoteKeyword, sizeof kNoteKeyword) == 0)
            return std::string(reinterpret_cast<const char*>(data) + sizeof kNoteKeyword,
                               length - sizeof kNoteKeyword);
        at += 12 + length;
    }
    return {};
}

// Reads back what WriteFramePng produces: 8-bit RGB, not interlaced, rows unfiltered. Chunk CRCs
// are not compared. width and height are set only on success.
bool ReadFramePng(const std::string& path, std::vector<uint16_t>* pixels, int32_t* width,
                  int32_t* height) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> file;
    uint8_t buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        file.insert(file.end(), buffer, buffer + n);
    std::fclose(f);
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) return false;
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> packed;
    for (size_t at = 8; at + 12 <= file.size();) {
        const uint32_t length = GetBe32(&file[at]);
        if (length > file.size() - at - 12) return false;
        const uint8_t* type = &file[at + 4];
        const uint8_t* data = &file[at + 8];
        if (std::memcmp(type, "IHDR", 4) == 0) {
            // The length is tested first, since the bytes after it are only known to exist in a
            // 13-byte header.
            if (length != 13 || data[8] != 8 || data[9] != 2 || data[12] != 0) return false;
            w = GetBe32(data);
            h = GetBe32(data + 4);
        } else if (std::memcmp(type, "IDAT", 4) == 0) {
            // Image data may be split over several IDAT chunks, which form one zlib stream when
            // joined.
            packed.insert(packed.end(), data, data + length);
        }
        at += 12 + length;
    }
    // Also catches a missing IHDR, as w and h are then still 0. The upper limit keeps the raw
    // buffer to about 201 million bytes.
    if (w < 1 || h < 1 || w > 8192 || h > 8192) return false;
    uLongf rawSize = uLongf(h) * (uLongf(w) * 3 + 1);
    std::vector<uint8_t> raw(rawSize);
    // The stream must fill the buffer exactly; a shorter one does not match the size in the
    // header.
    if (uncompress(raw.data(), &rawSize, packed.data(), uLong(packed.size())) != Z_OK ||
        rawSize != raw.size())
        return false;
    pixels->assign(size_t(w) * h, 0);
    for (uint32_t y = 0; y < h; ++y) {
        const uint8_t* row = &raw[size_t(y) * (size_t(w) * 3 + 1)];
        if (row[0] != 0) return false; // only the writer's own rows
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t* p = row + 1 + 3 * x;
            (*pixels)[size_t(y) * w + x] =
                uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
        }
    }
    *width = int32_t(w);
    *height = int32_t(h);
    return true;
}

// Returns the number of differing pixels among the first w * h, or -1, with nothing written, when
// either frame is shorter than that.
int64_t WriteFrameDiffPng(const std::string& path, const std::vector<uint16_t>& expected,
                          const std::vector<uint16_t>& actual, int32_t w, int32_t h) {
    const size_t n = size_t(w) * size_t(h);
    if (expected.size() < n || actual.size() < n) return -1;
    std::vector<uint8_t> rgb(n * 3);
    int64_t differing = 0;
    for (size_t i = 0; i < n; ++i) {
        uint8_t* p = &rgb[3 * i];
        if (expected[i] != actual[i]) {
            ++differing;
            p[0] = 255, p[1] = 0, p[2] = 255;
        } else {
            Rgb(expected[i], p);
            // Equal pixels are faded into 128..255. Their green is thus at least 128 and cannot be
            // mistaken for the magenta of a difference, whose green is 0.
            for (int c = 0; c < 3; ++c)
                p[c] = uint8_t(128 + p[c] / 2);
        }
    }
    WriteRgb(path, rgb, w, h, "");
    return differing;
}
