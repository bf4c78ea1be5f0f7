// Card kit: NAVIPLUGIN.PXD, the plug-in POI layer's file. The directory (filter switch, district
// count, codes ascending, record counts, offsets) and each district's 140-byte point records
// after it, little-endian, field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitPluginPoint {
    int32_t x = 0, y = 0;
    uint32_t kind = 0;
    std::u16string match;   // at most 20 units are written; 20 and more leave no terminator
    std::u16string display; // the same
};

struct KitPluginDistrict {
    int32_t code = 0;
    std::vector<KitPluginPoint> points;
};

struct KitPluginFile {
    uint8_t filterSwitch = 1;
    std::vector<KitPluginDistrict> districts; // written in code order; at most 200 in the directory
};

// The file's bytes.
std::vector<uint8_t> BuildPluginFile(const KitPluginFile& file);
// Little-endian word at `at` of a built file (tests damage files with it).
void PutPluginWord(std::vector<uint8_t>* bytes, uint32_t at, uint32_t value);
bool WritePluginFile(const std::string& path, const KitPluginFile& file);
