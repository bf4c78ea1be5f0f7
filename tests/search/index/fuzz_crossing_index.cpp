// libFuzzer target of the crossing index: the input is an index file whose search and detail
// blocks stand as they inflate; the harness packs each block a page entry names (deflated, then
// scrambled with the card's method), so that the fuzzer reaches the header, the tables, the
// road records, the road details and the crossing lists rather than zlib. Then the index is
// opened as the crossroad screen opens it, first roads are searched key by key, and every
// road's crossings listed and fetched.
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "search/index/crossing_search.h"
#include "search/index/poi_index.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/map_writer.h"
#include "port/win_text.h"
#include "tools/searchkit/crossing_index_writer.h"
#include "tools/searchkit/poi_names.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_crossing_index {

constexpr int32_t kX = 419475240, kY = 169707600;

std::vector<uint8_t> s_Memory;
NavContext s_Nav;

KitCrossingRoad Road(uint32_t district, const std::u16string& name, const std::string& key,
                     std::vector<std::pair<std::u16string, std::string>> crossings) {
    KitCrossingRoad r;
    r.district = district;
    r.name = name;
    r.letterKey = key;
    r.middle = {kX, kY};
    for (const auto& [n, k] : crossings)
        r.crossings.push_back({{kX + 10, kY + 10}, n, k});
    return r;
}

KitCrossingIndexSpec Spec() {
    KitCrossingIndexSpec spec;
    spec.plainBlocks = true;
    spec.pageRecords = 2;
    spec.roads = {
        Road(990101, u"长安街", "CAJ", {{u"王府井大街", "WFJDJ"}, {u"西单北大街", "XDBDJ"}}),
        Road(990101, u"人民路", "RMLu", {{u"长安街", "CAJ"}}),
        Road(990102, u"长安东路", "CADL", {}),
        Road(852001, u"彌敦道", "MDD", {{u"長安街", "CAJ\tZAJ"}})};
    return spec;
}

// The input with each page's two blocks packed at the end.
Bytes Packed(const uint8_t* data, size_t size) {
    Bytes out(data, data + size);
    if (size < 100) return out;
    const uint32_t table = GetLe32(data + 76);
    const int32_t count = GetLeI32(data + 80);
    for (int32_t p = 0; p < count && p < 256; ++p) {
        const uint64_t e = uint64_t(table) + 44ull * uint64_t(p);
        if (e + 44 > size) break;
        for (int b = 0; b < 2; ++b) {
            const uint32_t at = GetLe32(data + e + 4 + 8 * b);
            const uint32_t length = GetLe16(data + e + 10 + 8 * b);
            if (length == 0 || uint64_t(at) + length > size) continue;
            const Bytes packed = KitPackBlock(Bytes(data + at, data + at + length), 4);
            if (packed.size() > 65535) continue;
            PutLe32(out.data() + e + 4 + 8 * b, uint32_t(out.size()));
            PutLe16(out.data() + e + 8 + 8 * b, uint16_t(packed.size()));
            out.insert(out.end(), packed.begin(), packed.end());
        }
    }
    return out;
}

void Roads(int32_t firstRoads) {
    for (int32_t i = -1; i <= firstRoads && i < 32; ++i) {
        SearchResultRecord r{};
        GetCrossingResult(i, &r);
        for (const char16_t* k : {u"", u"大街", u"長"}) {
            const int32_t n = SearchCrossingRoads(i, k, 0);
            for (int32_t j = -1; j <= n && j < 32; ++j)
                GetCrossingRoadResult(j, &r);
        }
        SearchCrossingRoads(i, "WF", 1);
    }
}

} // namespace fuzz_crossing_index

void FuzzWriteSeeds(const std::string& card) {
    using namespace fuzz_crossing_index;
    FuzzSeed("kit_crossings", BuildKitCrossingIndex(Spec()).file);
    // Pages of one road and of many; a road crossed by forty, one crossed by none, names past
    // the 31 characters a result keeps, roads of three districts.
    KitCrossingIndexSpec spec = Spec();
    for (int32_t page : {1, 64}) {
        spec.pageRecords = page;
        FuzzSeed("kit_crossings_page" + std::to_string(page), BuildKitCrossingIndex(spec).file);
    }
    KitCrossingIndexSpec wide;
    wide.plainBlocks = true;
    wide.pageRecords = 3;
    std::vector<std::pair<std::u16string, std::string>> many;
    for (int i = 0; i < 40; ++i)
        many.push_back(
            {u"横街" + std::u16string(1, char16_t(u'一' + i)), "HJ" + std::to_string(i)});
    wide.roads = {
        Road(990101, u"长安大街", "CADJ", many), Road(990102, u"长安里", "CAL", {}),
        Road(990103, std::u16string(40, u'长'), std::string(40, 'C'), {{u"长安街", "CAJ"}}),
        Road(990101, u"长安街", "CAJ\tZAJ", {{u"长安里", "CAL"}})};
    FuzzSeed("kit_crossings_wide", BuildKitCrossingIndex(wide).file);
    // The sample card's own roads and crossings (CARD.crossings.tsv beside it, from
    // OpenStreetMap), in the plain form the harness packs.
    std::ifstream in(card + ".crossings.tsv");
    KitCrossingIndexSpec real;
    real.plainBlocks = true;
    for (std::string line; !card.empty() && std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() < 4) continue;
        KitCrossingRoad r;
        r.district = uint32_t(std::stoul(f[0]));
        r.name = port::Utf8ToUtf16(f[1]);
        r.letterKey = KitLetterKey(r.name);
        r.middle = {std::stoi(f[2]), std::stoi(f[3])};
        std::stringstream names(f.size() > 4 ? f[4] : "");
        for (std::string n; std::getline(names, n, '|');)
            r.crossings.push_back(
                {r.middle, port::Utf8ToUtf16(n), KitLetterKey(port::Utf8ToUtf16(n))});
        real.roads.push_back(std::move(r));
    }
    if (!real.roads.empty()) FuzzSeed("card_crossings", BuildKitCrossingIndex(real).file);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz_crossing_index;
    FreeMapDatabase();
    static const bool s_Card = [] {
        KitMapSpec spec;
        spec.defaultX = kX;
        spec.defaultY = kY;
        const std::vector<KitDistrict> districts = {{990000, 0, u"深省", 1, {kX, kY}, {}},
                                                    {990100, 990000, u"西市", 2, {kX, kY}, {}},
                                                    {990101, 990100, u"一区", 3, {kX, kY}, {}}};
        return WriteMapSet(FuzzCard(), spec,
                           {{"NAVIDIST.PXD", 10, KitDistrictFile(districts), 0}}) == 0;
    }();
    if (!s_Card) return 0;
    const Bytes file = Packed(data, size);
    FuzzPutFile("POI_DATA/RDCRS99.PXD", file.data(), file.size());
    s_Memory.assign((4u << 20) + 16, 0);
    std::memset(&s_Nav, 0, sizeof s_Nav);
    std::snprintf(s_Nav.programFolder, sizeof s_Nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    s_Nav.mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(s_Memory.data()) + 15) & ~uintptr_t(15));
    s_Nav.mapInstanceSize = 4u << 20;
    g_NavContext = &s_Nav;
    if (InitMapDatabase(&s_Nav) != 0) return 0;
    for (int32_t how = 0; how < 2; ++how) {
        SearchRequest r{};
        r.regionDistrict = how == 1 ? 852000 : 990000;
        r.maxResults = how == 1 ? 2 : 50;
        if (OpenCrossingIndex(&r) != 0) continue;
        const uint32_t county[] = {990101};
        for (const char16_t* k : {u"长", u"长安", u"长安街", u""})
            Roads(CrossingSearch(k, 0, 0, nullptr));
        Roads(CrossingSearch(u"路", 0, 1, county));
        for (const char* k : {"C", "CA", "R"})
            Roads(CrossingSearch(k, 1, 1, county));
        ClosePoiSearch();
    }
    FreeMapDatabase();
    return 0;
}
