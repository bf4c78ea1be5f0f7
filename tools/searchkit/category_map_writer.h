// Card kit: the category map file "NAVICS.DLL" ("CSSF", a count at 16, 12-byte entries from 28:
// kind code, kind searched with it or 0, an unused word), written field by field.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct KitCategoryMapping {
    uint32_t kind;
    uint32_t mapped = 0;
};

std::vector<uint8_t> BuildCategoryMapFile(const std::vector<KitCategoryMapping>& entries);
// The sample card's map: the car dealers and repair shops the brand car-service kind stands
// for; a dealer is searched with the repair shops.
std::vector<KitCategoryMapping> SampleCategoryMap();
// Writes CARD/NAVICS.DLL; false when it cannot.
bool WriteSampleCategoryMap(const std::string& card);
