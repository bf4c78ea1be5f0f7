/*
 * Lays out pairs of kind codes as a small binary table and writes a fixed two-entry sample of it
 * to a card.
 */
#include "tools/searchkit/category_map_writer.h"

#include "tools/mapkit/kit_bytes.h"

#include <cstdio>

std::vector<uint8_t> BuildCategoryMapFile(const std::vector<KitCategoryMapping>& entries) {
    // Bytes not set below stay zero, among them each entry's third word; two entries make 52
    // bytes.
    std::vector<uint8_t> b(28 + 12 * entries.size(), 0);
    b[0] = 'C';
    b[1] = 'S';
    b[2] = 'S';
    b[3] = 'F';
    KitPut32(b, 16, uint32_t(entries.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
        KitPut32(b, 28 + 12 * i, entries[i].kind);
        KitPut32(b, 32 + 12 * i, entries[i].mapped);
    }
    return b;
}

std::vector<KitCategoryMapping> SampleCategoryMap() {
    return {{1922, 1923}, {1923, 0}};
}

bool WriteSampleCategoryMap(const std::string& card) {
    const std::vector<uint8_t> bytes = BuildCategoryMapFile(SampleCategoryMap());
    FILE* f = std::fopen((card + "/NAVICS.DLL").c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing comes first in the condition, so the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}
