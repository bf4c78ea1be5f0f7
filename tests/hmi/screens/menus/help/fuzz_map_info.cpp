// libFuzzer target of the map-information file: PXDMAPINF.PXD (the input after its first byte)
// read as start-up reads it, then every kind's text measured as the pages draw it. With the first
// byte's top bit the packed size is cut to the bytes the file holds and the digest made right
// over them, so that damaged zlib streams reach the inflate step; with its bit 6 as well the
// bytes behind the head are the block as it inflates, deflated by the harness, so that
// mutations reach the fields.
#include "hmi/resource_file.h"
#include "hmi/screens/menus/help/map_info.h"
#include "tests/build_paths.h"
#include "platform/le_bytes.h"
#include "platform/md5.h"
#include "tests/fuzz/fuzz_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <zlib.h>

namespace {

constexpr char kFile[] = "PXDMAPINF.PXD";

constexpr uint8_t kFix = 0x80, kPlain = 0x40;

// A file as an input, its digest fixed or as it came.
FuzzBytes Input(const FuzzBytes& file, uint8_t flags) {
    FuzzBytes input{flags};
    input.insert(input.end(), file.begin(), file.end());
    return input;
}

// The file with its block as it inflates behind the head; empty when it does not inflate.
FuzzBytes Plain(const FuzzBytes& file) {
    if (file.size() < MAP_INFO_HEADER_BYTES) return {};
    uLongf n = GetLe32(file.data() + 64);
    if (n > MAP_INFO_SIZE_LIMIT) return {};
    FuzzBytes plain(file.begin(), file.begin() + MAP_INFO_HEADER_BYTES);
    plain.resize(MAP_INFO_HEADER_BYTES + n);
    if (uncompress(plain.data() + MAP_INFO_HEADER_BYTES, &n, file.data() + MAP_INFO_HEADER_BYTES,
                   uLong(file.size() - MAP_INFO_HEADER_BYTES)) != Z_OK)
        return {};
    plain.resize(MAP_INFO_HEADER_BYTES + n);
    return plain;
}

// The plain block behind the head deflated, with both sizes.
FuzzBytes Packed(const FuzzBytes& plain) {
    const uLong n = uLong(plain.size() - MAP_INFO_HEADER_BYTES);
    uLongf packed = compressBound(n);
    FuzzBytes file(plain.begin(), plain.begin() + MAP_INFO_HEADER_BYTES);
    file.resize(MAP_INFO_HEADER_BYTES + packed);
    compress(file.data() + MAP_INFO_HEADER_BYTES, &packed, plain.data() + MAP_INFO_HEADER_BYTES, n);
    file.resize(MAP_INFO_HEADER_BYTES + packed);
    PutLe32(file.data() + 64, uint32_t(n));
    PutLe32(file.data() + 68, uint32_t(packed));
    return file;
}

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) {
        const FuzzBytes file = FuzzCardFile(card, kFile);
        FuzzSeed("card_map_info", Input(file, kFix));
        const FuzzBytes plain = Plain(file);
        if (!plain.empty()) FuzzSeed("card_map_info_plain", Input(plain, kFix | kPlain));
    }
    // Every file of the kit's Python writer (the build's fixtures, which the fuzz tree makes
    // too): sound ones, damaged ones, ones at the size limits.
    const std::string folder = NaviBinaryDir() + "/map-info-fixtures/";
    std::ifstream list(folder + "fixtures.tsv");
    int32_t seeds = 0;
    for (std::string line; std::getline(list, line);) {
        const std::string name = line.substr(0, line.find('\t'));
        FuzzBytes bytes = FuzzReadFile(folder + name + ".pxd");
        if (bytes.empty()) continue;
        FuzzSeed("kit_" + name, Input(bytes, 0));
        FuzzSeed("kit_fixed_" + name, Input(bytes, kFix));
        ++seeds;
    }
    if (seeds == 0) {
        std::fprintf(stderr, "fuzz_map_info: no fixtures in %s (make_map_info_fixtures)\n",
                     folder.c_str());
        std::exit(1);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = (AllocBitmapBuffers(), FuzzCard(), true);
    (void)ready;
    if (size < 1) return 0;
    FuzzBytes file(data + 1, data + size);
    const bool fix = FuzzFixDigests((data[0] & kFix) != 0);
    if (fix && (data[0] & kPlain) != 0 && file.size() >= MAP_INFO_HEADER_BYTES) file = Packed(file);
    if (fix && file.size() >= MAP_INFO_HEADER_BYTES) {
        const uint32_t held = uint32_t(file.size() - MAP_INFO_HEADER_BYTES);
        const uint32_t packed = std::min(GetLe32(file.data() + 68), held);
        PutLe32(file.data() + 68, packed);
        Md5Context md5;
        Md5Init(&md5);
        Md5Update(&md5, file.data() + MAP_INFO_HEADER_BYTES, packed);
        Md5Final(file.data() + 48, &md5);
    }
    FuzzPutFile(kFile, file.data(), file.size());
    LoadMapInfoFile();
    // Each text ends inside its field: the sanitizer sees a read past it.
    size_t units = 0;
    for (int32_t kind = 3; kind <= 8; ++kind)
        if (const char16_t* text = GetMapInfoText(kind); text != nullptr)
            units += std::char_traits<char16_t>::length(text);
    if (IsMapInfoLoaded() == 0 && units != 0) __builtin_trap(); // a refused file shows nothing
    return 0;
}
