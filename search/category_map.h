// The category map file "NAVICS.DLL" beside the program: the POI kinds for which the kind
// "brand car service" (1925) stands, each with an optional second kind searched with it.
// Read once at start-up; this module owns the entries until FreeCategoryMap.
#pragma once

#include <cstdint>

constexpr uint32_t CATEGORY_MAP_HEADER_BYTES = 28;
constexpr uint32_t CATEGORY_MAP_ENTRY_BYTES = 12;
constexpr uint32_t CATEGORY_MAP_MAGIC = 0x46535343; // "CSSF"
constexpr uint32_t CATEGORY_BRAND_SERVICE = 1925;

struct CategoryMapEntry {
    uint32_t id;     // a POI kind code
    uint32_t mapped; // kind searched together with it, 0 for none
    uint32_t unused;
};

// Null and 0 while no usable file was read.
extern CategoryMapEntry* g_CategoryMapEntries;
extern int32_t g_CategoryMapCount;

// Reads "NAVICS.DLL" from the program folder; a missing, short or damaged file leaves no map.
void LoadCategoryMapFile();
// Reads the file at `path` (tests and LoadCategoryMapFile); the number of entries kept.
int32_t LoadCategoryMapFrom(const char* path);
void FreeCategoryMap();
// The mapped kind of the first entry with this id and a mapped kind, else 0.
uint32_t LookupCategoryMap(uint32_t id);
// 1 when an entry has this id.
int32_t IsInCategoryMap(int32_t id);
// The entry ids in map order into out from position start (out has room for the whole map
// there): with NaviConfig.CategoryFilterMode 0 every id, 1 all but NaviConfig.SpecialPoiKind,
// else none. Returns how many were written.
int32_t ListCategoryMapIds(uint32_t* out, int32_t start);
