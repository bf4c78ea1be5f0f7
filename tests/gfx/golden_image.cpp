/*
 * Turns an image into a text of header, palette and rows, and compares that text with a stored one
 * byte for byte. Both check functions end in CheckGoldenIn, which encodes first and then either
 * writes the file or reads it. An empty result means success, so every failure has to return some
 * text.
 */
#include "golden_image.h"
#include "tests/build_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

static const char kSymbols[] =
    ".#abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-*/=%&@$?!<>[]{}()^~:;";

static std::string GoldenPath(const char* folder, const char* name) {
    return NaviSourceDir() + "/" + folder + "/" + name + ".gld";
}

// Colours get their symbols in the order the row scan meets them, so equal images encode to equal
// texts and the top left pixel is '.'. Two pixels FFFF and 0000 in one row give "GLD1 2 1 2", ".
// FFFF", "# 0000" and ".#".
static std::string Encode(const uint16_t* pixels, int32_t w, int32_t h, int32_t pitch) {
    std::map<uint16_t, char> palette;
    std::vector<uint16_t> order;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint16_t p = pixels[y * pitch + x];
            if (palette.count(p) == 0) {
                size_t n = palette.size();
                // sizeof counts the closing zero too: 87 symbols are usable, and the 88th colour
                // ends the encoding.
                if (n + 1 >= sizeof kSymbols) return "too many colours";
                palette[p] = kSymbols[n];
                order.push_back(p);
            }
        }
    }
    std::ostringstream out;
    out << "GLD1 " << w << " " << h << " " << order.size() << "\n";
    for (uint16_t p : order) {
        char line[16];
        std::snprintf(line, sizeof line, "%c %04X\n", palette[p], p);
        out << line;
    }
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x)
            out << palette[pixels[y * pitch + x]];
        out << "\n";
    }
    return out.str();
}

std::string CheckGolden(const char* name, const uint16_t* pixels, int32_t w, int32_t h,
                        int32_t pitch) {
    return CheckGoldenIn("tests/gfx/golden", name, pixels, w, h, pitch);
}

std::string CheckGoldenIn(const char* folder, const char* name, const uint16_t* pixels, int32_t w,
                          int32_t h, int32_t pitch) {
    std::string actual = Encode(pixels, w, h, pitch);
    // An image beyond the palette can be neither kept nor compared.
    if (actual.rfind("GLD1 ", 0) != 0) return actual;
    std::string path = GoldenPath(folder, name);
    const char* update = std::getenv("NAVI_UPDATE_GOLDEN");
    // Only the exact value "1" rewrites the file; with another value the comparison runs as usual.
    if (update != nullptr && std::string(update) == "1") {
        std::ofstream(path, std::ios::binary) << actual;
        return "";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing golden " + path;
    std::stringstream expected;
    expected << in.rdbuf();
    if (expected.str() == actual) return "";
    return "differs from " + path + "; got:\n" + actual;
}
