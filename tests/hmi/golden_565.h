// Raw 16-bit reference pixels in tests/hmi/golden/<name>.565.
#pragma once

#include "tests/build_paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

// "" when the pixels equal the reference, else why not. Only NAVI_UPDATE_GOLDEN=1 writes the
// reference (whole, then renamed over the old one): a test that wrote on a mismatch would pass
// the second time, and a run killed while writing would leave an empty reference.
inline std::string CheckGolden565(const char* name, const std::vector<uint16_t>& got,
                                  bool* written = nullptr) {
    const std::string path = NaviSourceDir() + "/tests/hmi/golden/" + name + ".565";
    const char* update = std::getenv("NAVI_UPDATE_GOLDEN");
    if (written != nullptr) *written = false;
    if (update != nullptr && std::string(update) == "1") {
        const std::string temp = path + ".new";
        {
            std::ofstream out(temp, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(got.data()), std::streamsize(got.size() * 2));
            if (!out.flush()) return "cannot write " + temp;
        }
        if (std::rename(temp.c_str(), path.c_str()) != 0) return "cannot replace " + path;
        if (written != nullptr) *written = true;
        return "golden " + std::string(name) + " written; check it by eye and run again";
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return "missing golden " + path + " (write it with NAVI_UPDATE_GOLDEN=1)";
    std::vector<uint16_t> want(got.size());
    const bool whole =
        in.read(reinterpret_cast<char*>(want.data()), std::streamsize(want.size() * 2)) &&
        in.peek() == std::char_traits<char>::eof();
    if (!whole) return path + " holds another number of pixels than the frame";
    size_t differing = 0;
    for (size_t i = 0; i < got.size(); ++i)
        differing += got[i] != want[i];
    if (differing != 0) return std::to_string(differing) + " pixels differ from " + path;
    return "";
}
