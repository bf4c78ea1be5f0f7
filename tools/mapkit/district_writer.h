// Card kit: the district file of the map data ("NAVIDIST.PXD", the map directory's slot at
// 2000; the layout is in search/district_directory.h, its reader).
#pragma once

#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/render_units.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

struct KitDistrict {
    uint32_t code = 0;
    uint32_t parent = 0; // 0 for a province
    std::u16string name; // at most 31 characters are kept
    uint8_t level = 1;   // 1 province, 2 city, 3 county
    KitPoint centre{};
    // One boundary entry each: ring 0 the outline, the others its holes (at most 16 rings;
    // closed by the writer). None: the district has no boundary entry.
    std::vector<std::vector<std::vector<KitPoint>>> outlines;
};

// Records in the order the reader wants them: provinces first, each district's children
// together (by code); the code index ascending; boundary entries counties first, then cities,
// then provinces, so that a point finds its smallest district.
// searchNames gives districts by code their narrow search name (letters that narrow keywords
// match): inline after the name in its 64 bytes when both fit and outside is false, else at the
// end of the file.
struct KitSearchName {
    std::string name;
    bool outside = false;
};
Bytes KitDistrictFile(const std::vector<KitDistrict>& districts,
                      const std::map<uint32_t, KitSearchName>& searchNames = {});
// The district table the map directory names in its slot at 2016 (role 12, offset 0): the same
// header, records, code index and outside narrow names, without boundaries (search/
// district_table.h reads it).
Bytes KitDistrictTable(const std::vector<KitDistrict>& districts,
                       const std::map<uint32_t, KitSearchName>& searchNames = {});
constexpr int32_t KIT_DISTRICT_TABLE_ROLE = 12;

// A district file of this kit read back (records, their narrow names and boundaries), so that a
// fixture can add districts to a card's own: false when the bytes are no such file.
bool ReadKitDistrictFile(const Bytes& file, std::vector<KitDistrict>* districts,
                         std::map<uint32_t, KitSearchName>* searchNames);

// The search screens' fixture districts, added to a card's own (tools/mapkit/district_fixtures):
// a province of the special code 853000 with three parishes; the municipality 10000 with 200
// districts; a province 980000 whose chain of cities runs 12 levels deep (each level 2, one child
// each, the last without); and districts under the code of POI kind 1401 nested 12 deep (the
// district name search lists them under that kind). Centres near (x, y). Their narrow names (the
// letters typed keywords match): AM for the special province, BJ for the municipality and BJQ
// for each of its districts, SC for the deep province and SCC for its chain.
void AddSearchScreenFixtureDistricts(std::vector<KitDistrict>* districts,
                                     std::map<uint32_t, KitSearchName>* searchNames, int32_t x,
                                     int32_t y);
// The deep chain's codes, outermost first.
std::vector<uint32_t> FixtureDeepChain();
std::vector<uint32_t> FixtureKindChain();
constexpr uint32_t FIXTURE_SPECIAL_PROVINCE = 853000;
constexpr uint32_t FIXTURE_MUNICIPALITY = 10000;
constexpr uint32_t FIXTURE_DEEP_PROVINCE = 980000;
constexpr uint32_t FIXTURE_KIND_CODE = 1401;
constexpr int32_t FIXTURE_MUNICIPALITY_CHILDREN = 200;
constexpr int32_t FIXTURE_CHAIN_DEPTH = 12;
