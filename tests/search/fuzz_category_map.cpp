// libFuzzer target of the category map file: NAVICS.DLL read from the card as start-up reads
// it, then every lookup the map screen and the search make of it.
#include "search/category_map.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/searchkit/category_map_writer.h"

void FuzzWriteSeeds(const std::string& card) {
    FuzzSeedCardFile(card, "NAVICS.DLL");
    FuzzSeed("kit_sample", BuildCategoryMapFile(SampleCategoryMap()));
    FuzzSeed("kit_chain", BuildCategoryMapFile({{1922, 1923}, {1923, 1925}, {1925, 1922}, {7, 0}}));
    FuzzSeed("kit_empty", BuildCategoryMapFile({}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzPutFile("NAVICS.DLL", data, size);
    LoadCategoryMapFile();
    for (int32_t i = 0; i < g_CategoryMapCount; ++i) {
        LookupCategoryMap(g_CategoryMapEntries[i].id);
        IsInCategoryMap(int32_t(g_CategoryMapEntries[i].mapped));
    }
    LookupCategoryMap(CATEGORY_BRAND_SERVICE);
    IsInCategoryMap(0);
    FreeCategoryMap();
    return 0;
}
