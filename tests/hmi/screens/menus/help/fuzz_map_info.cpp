// libFuzzer target of the map-information file: PXDMAPINF.PXD (the input) read as start-up reads
// it, then every kind's text measured as the pages draw it.
#include "hmi/resource_file.h"
#include "hmi/screens/menus/help/map_info.h"
#include "tests/build_paths.h"
#include "tests/fuzz/fuzz_support.h"

#include <string>
#include <string_view>

namespace {

constexpr char kFile[] = "PXDMAPINF.PXD";

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    if (!card.empty()) FuzzSeedCardFile(card, kFile);
    // The kit's Python writer's files (the build's fixtures), when they have been made.
    for (const char* name : {"sample", "full_fields", "short_block", "damaged_zlib", "cut_short"}) {
        FuzzBytes bytes = FuzzReadFile(NaviBinaryDir() + "/map-info-fixtures/" + name + ".pxd");
        if (!bytes.empty()) FuzzSeed(std::string("kit_") + name, bytes);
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
