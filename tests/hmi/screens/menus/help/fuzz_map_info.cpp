// libFuzzer target of the map-information file: PXDMAPINF.PXD (the input) read as start-up reads
// it, then every kind's text measured as the pages draw it.
#include "hmi/resource_file.h"
#include "hmi/screens/menus/help/map_info.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

namespace {

constexpr char kFile[] = "PXDMAPINF.PXD";

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) FuzzSeedCardFile(card, kFile);
    // Every file of the kit's Python writer (the build's fixtures, which the fuzz tree makes
    // too): sound ones, damaged ones, ones at the size limits.
    const std::string folder = NaviBinaryDir() + "/map-info-fixtures/";
    std::ifstream list(folder + "fixtures.tsv");
    int32_t seeds = 0;
    for (std::string line; std::getline(list, line);) {
        const std::string name = line.substr(0, line.find('\t'));
        FuzzBytes bytes = FuzzReadFile(folder + name + ".pxd");
        if (!bytes.empty()) FuzzSeed("kit_" + name, bytes), ++seeds;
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
    FuzzPutFile(kFile, data, size);
    LoadMapInfoFile();
    // Each text ends inside its field: the sanitizer sees a read past it.
    size_t units = 0;
    for (int32_t kind = 3; kind <= 8; ++kind)
        if (const char16_t* text = GetMapInfoText(kind); text != nullptr)
            units += std::char_traits<char16_t>::length(text);
    if (IsMapInfoLoaded() == 0 && units != 0) __builtin_trap(); // a refused file shows nothing
    return 0;
}
