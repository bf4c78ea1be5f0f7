// libFuzzer target of the district file and the district table: the input is NAVIDIST.PXD,
// named by the map directory in its slot, and the same bytes are the district table of the
// table's slot (both have the header, records and code index), read through a map database as
// the road-name bar and the search screens read them: the records of the codes it lists, their
// centres and ancestors, the district at points of its boundary boxes and around them, the
// outlines, boxes and nearby districts, and the table's records and name searches.
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "search/district_directory.h"
#include "search/district_table.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/map_writer.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr int32_t kX = 419475240, kY = 169707600;

std::vector<KitPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

std::vector<KitDistrict> KitDistricts() {
    return {
        {990000, 0, u"深省", 1, {kX, kY}, {{Box(kX - 9000, kY - 9000, kX + 9000, kY + 9000)}}},
        {990100, 990000, u"西市", 2, {kX - 4000, kY}, {{Box(kX - 9000, kY - 9000, kX, kY + 9000)}}},
        {990101,
         990100,
         u"一区",
         3,
         {kX - 5000, kY},
         {{Box(kX - 8000, kY - 5000, kX - 1000, kY + 5000),
           Box(kX - 6000, kY - 1000, kX - 4000, kY + 1000)},
          {Box(kX + 1000, kY + 1000, kX + 3000, kY + 3000)}}},
    };
}

uint32_t Le32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

std::vector<uint8_t> s_Memory;
NavContext s_Nav;

} // namespace

void FuzzWriteSeeds(const std::string& card) {
    FuzzSeedCardFile(card, "NAVIDIST.PXD");
    FuzzSeed("kit_districts", KitDistrictFile(KitDistricts()));
    FuzzSeed("kit_table", KitDistrictTable(KitDistricts(), {{990101, {"yiqu", true}}}));
    FuzzSeed("kit_none", KitDistrictFile({}));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FreeMapDatabase();
    KitMapSpec spec;
    spec.defaultX = kX;
    spec.defaultY = kY;
    const Bytes input(data, data + size);
    if (WriteMapSet(FuzzCard(), spec,
                    {{"NAVIDIST.PXD", 10, input, 0},
                     {"NAVIDTAB.PXD", KIT_DISTRICT_TABLE_ROLE, input, 0}}) != 0)
        return 0;
    s_Memory.assign((2u << 20) + 16, 0);
    std::memset(&s_Nav, 0, sizeof s_Nav);
    std::snprintf(s_Nav.programFolder, sizeof s_Nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    s_Nav.mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(s_Memory.data()) + 15) & ~uintptr_t(15));
    s_Nav.mapInstanceSize = 2u << 20;
    g_NavContext = &s_Nav;
    if (InitMapDatabase(&s_Nav) != 0) return 0;
    // The codes of the first index entries and the points of the first boundary boxes, as far
    // as the input holds them (the reader checks them itself).
    std::vector<int32_t> codes = {990000, 990101, 12345};
    std::vector<std::pair<int32_t, int32_t>> points = {{kX, kY}, {kX - 5000, kY}};
    if (size >= DISTRICT_HEADER_BYTES) {
        const uint32_t index = Le32(data + 12), table = Le32(data + 44);
        for (uint32_t k = 0; k < 16 && index <= size && 8ull * (k + 1) <= size - index; ++k)
            codes.push_back(int32_t(Le32(data + index + 8 * k)));
        for (uint32_t k = 0; k < 8 && table <= size && 28ull * (k + 1) <= size - table; ++k) {
            const uint8_t* e = data + table + 28 * k;
            const int32_t x0 = int32_t(Le32(e + 4)), y0 = int32_t(Le32(e + 8));
            const int32_t x1 = int32_t(Le32(e + 12)), y1 = int32_t(Le32(e + 16));
            points.push_back({x0, y0});
            points.push_back({x1, y1});
            points.push_back({int32_t((int64_t(x0) + x1) / 2), int32_t((int64_t(y0) + y1) / 2)});
        }
    }
    for (int32_t code : codes) {
        SearchListItem item;
        GetDistrictRecord(code, &item);
        int32_t x = 0, y = 0;
        GetDistrictCentre(code, &x, &y);
        FindDistrictAncestor(code, 1, nullptr);
        FindDistrictAncestor(code, 2, nullptr);
        SearchListItem items[4];
        int32_t count = 4;
        ListChildDistrictsInFile(code, nullptr, 2, 0, &count, items);
    }
    // Every record, its narrow names read, and the province list.
    for (int32_t parent : {-1, -2, -3}) {
        SearchListItem items[8];
        int32_t count = 8;
        ListChildDistrictsInFile(parent, u"a", 1, 0, &count, items);
        count = 8;
        ListChildDistrictsInFile(parent, u"区", 2, 1, &count, items);
    }
    for (const auto& [x, y] : points) {
        int32_t code = 0;
        FindDistrictAtPoint(x, y, &code);
        int32_t near[8];
        int32_t count = 8;
        ListDistrictsNearPoint(x, y, 5000, &count, near);
    }
    for (int32_t code : codes) {
        int32_t box[4];
        GetDistrictBounds(code, &box[0], &box[1], &box[2], &box[3]);
        if (LocateDistrictOutline(code) > 0) {
            int32_t outline[64];
            GetDistrictOutlinePoints(32, outline);
        }
        int32_t below[8];
        int32_t count = 8;
        ListDescendantDistricts(code, &count, below);
        count = 8;
        ListDescendantsInTable(code, &count, below);
        FindDistrictAncestorInTable(code, 1, nullptr);
        SearchListItem items[4];
        count = 4;
        SearchDistrictsByKeyword(code, "a", 1, 1, &count, items);
    }
    SearchListItem item;
    FindDistrictByName(u"区", &item);
    for (int32_t i = 0; i < 12; ++i) {
        GetDistrictTableRecord(i, &item);
        IsDescendantInTable(i, 1);
    }
    for (int32_t parent : {-1, -2, -3}) {
        SearchListItem items[8];
        int32_t count = 8;
        SearchDistrictsByKeyword(parent, "a", 1, 2, &count, items);
        count = 8;
        SearchDistrictNames(parent, u"区", 0, &count, items);
    }
    for (int32_t level = 1; level <= 3; ++level) {
        SearchListItem items[8];
        int32_t count = 8;
        SearchLevelDistrictNames(level, u"x", 0, &count, items);
    }
    FreeMapDatabase();
    return 0;
}
