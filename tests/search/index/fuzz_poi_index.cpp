// libFuzzer target of the POI index: the input is an index file whose blocks stand as they
// inflate; the harness packs each block a page entry names (deflated, then scrambled with the
// card's method) and writes the file, so that the fuzzer reaches the header, the tables, the
// records and the character index rather than zlib. Then the index is opened as the search
// screens open it and searched: Chinese and letter keywords, grown key by key, with districts
// and kinds, from the character index and by the ranked scan, and every hit fetched with its
// detail texts.
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "port/win_text.h"
#include "search/index/poi_index.h"
#include "search/index/poi_search.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/map_writer.h"
#include "tools/searchkit/poi_index_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_poi_index {

constexpr int32_t kX = 419475240, kY = 169707600;

std::vector<uint8_t> s_Memory;
NavContext s_Nav;

KitIndexPoi Poi(uint32_t kind, uint32_t district, const std::u16string& name,
                const std::string& key) {
    KitIndexPoi p;
    p.kind = kind;
    p.district = district;
    p.name = name;
    p.letterKey = key;
    p.point = {kX, kY};
    return p;
}

KitPoiIndexSpec Spec(bool texts) {
    KitPoiIndexSpec spec;
    spec.plainBlocks = true;
    spec.pageRecords = 3;
    spec.pois = {Poi(1920, 990101, u"北京加油站", "BJJYZ"),
                 Poi(1920, 990101, u"西站加油站", "XZJYZ"),
                 Poi(1921, 990102, u"北站停车场", "BZTCC\tBZZCC"),
                 Poi(1101, 852001, u"東亞餐廳", "DYCT"), Poi(1920, 990101, u"加油站", "JYZ")};
    if (texts) {
        spec.pois[0].second = u"人民路";
        spec.pois[0].third = u"电话";
        spec.pois[0].tail = true;
        spec.pois[0].extension1 = u"全天";
        spec.pois[0].extension2 = u"刷卡";
    }
    return spec;
}

// The input with every named block packed at the end.
Bytes Packed(const uint8_t* data, size_t size) {
    Bytes out(data, data + size);
    if (size < 112) return out;
    const uint32_t table = GetLe32(data + 76);
    const int32_t count = GetLeI32(data + 80);
    for (int32_t p = 0; p < count && p < 256; ++p) {
        const uint64_t e = uint64_t(table) + 32ull * uint64_t(p);
        if (e + 32 > size) break;
        for (int b = 0; b < 3; ++b) {
            const uint32_t at = GetLe32(data + e + (b == 2 ? 20 : 4 + 8 * b));
            const uint32_t length =
                b == 2 ? GetLe32(data + e + 28) : GetLe16(data + e + 10 + 8 * b);
            if (length == 0 || length > 65535 || uint64_t(at) + length > size) continue;
            const Bytes packed = KitPackBlock(Bytes(data + at, data + at + length), 4);
            if (packed.size() > 65535) continue;
            PutLe32(out.data() + e + (b == 2 ? 20 : 4 + 8 * b), uint32_t(out.size()));
            if (b == 2)
                PutLe32(out.data() + e + 24, uint32_t(packed.size()));
            else
                PutLe16(out.data() + e + 8 + 8 * b, uint16_t(packed.size()));
            out.insert(out.end(), packed.begin(), packed.end());
        }
    }
    return out;
}

void Fetch(int32_t n) {
    for (int32_t i = 0; i < n && i < 64; ++i) {
        SearchResultRecord r{};
        if (GetPoiResult(i, &r) != 0) continue;
        alignas(4) uint8_t buffer[4096];
        PoiDetail detail{};
        const int32_t length = GetPoiTextLength(&r);
        GetPoiDetail(&r, &detail, buffer, length > 0 && length < 4096 ? uint32_t(length) : 64);
    }
}

} // namespace fuzz_poi_index

void FuzzWriteSeeds(const std::string& card) {
    using namespace fuzz_poi_index;
    FuzzSeed("kit_index", BuildKitPoiIndex(Spec(false)).file);
    FuzzSeed("kit_texts", BuildKitPoiIndex(Spec(true)).file);
    KitPoiIndexSpec none = Spec(false);
    none.charIndex = false;
    FuzzSeed("kit_no_chars", BuildKitPoiIndex(none).file);
    // The sample card's own POIs (CARD.pois.tsv beside it, from OpenStreetMap): their kinds,
    // places, districts, names and keys in an index of the plain form the harness packs (the
    // card's index is packed).
    if (card.empty()) return;
    const FuzzBytes tsv = FuzzCardFile(card, ".pois.tsv");
    std::stringstream lines(std::string(tsv.begin(), tsv.end()));
    KitPoiIndexSpec real;
    real.plainBlocks = true;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() < 9) continue;
        KitIndexPoi p;
        p.kind = uint32_t(std::stoul(f[0]));
        p.point = {std::stoi(f[1]), std::stoi(f[2])};
        p.district = uint32_t(std::stoul(f[8]));
        p.name = port::Utf8ToUtf16(f[4]);
        p.letterKey = f[5];
        std::replace(p.letterKey.begin(), p.letterKey.end(), '|', '\t');
        real.pois.push_back(p);
    }
    FuzzSeed("card_pois", BuildKitPoiIndex(real).file);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz_poi_index;
    FreeMapDatabase();
    // The map directory and the districts stay; only the index changes.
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
    FuzzPutFile("POI_DATA/POI99.PXD", file.data(), file.size());
    s_Memory.assign((4u << 20) + 16, 0);
    std::memset(&s_Nav, 0, sizeof s_Nav);
    std::snprintf(s_Nav.programFolder, sizeof s_Nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    s_Nav.mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(s_Memory.data()) + 15) & ~uintptr_t(15));
    s_Nav.mapInstanceSize = 4u << 20;
    g_NavContext = &s_Nav;
    if (InitMapDatabase(&s_Nav) != 0) return 0;
    for (int32_t how = 0; how < 3; ++how) {
        SearchRequest r{};
        r.regionDistrict = how == 2 ? 852000 : 990000;
        r.maxResults = how == 1 ? 2 : 50;
        r.options[REQUEST_USE_CHAR_INDEX] = how == 0 ? 1 : 0;
        r.options[REQUEST_RANK_BY_SCORE] = how == 1 ? 1 : 0;
        r.options[REQUEST_MATCH_MODE] = uint8_t(how);
        r.options[REQUEST_DIRECT_WANTED] = 0xFF;
        if (OpenPoiIndex(&r) != 0) continue;
        const uint32_t county[] = {990101}, kinds[] = {1920, 1921};
        for (const char16_t* k : {u"北", u"北京", u"站", u"加油站", u""})
            Fetch(PoiKeywordSearch(k, 0, 0, nullptr, 0, nullptr));
        Fetch(PoiKeywordSearch(u"站", 0, 1, county, 2, kinds));
        for (const char* k : {"B", "BJ", "Z", "JYZ"})
            Fetch(PoiKeywordSearch(k, 1, 1, county, 0, nullptr));
        // Over the province twice: the second scan reads by the keys' sketches the first made.
        for (int32_t pass = 0; pass < 2; ++pass)
            for (const char* k : {"QQ", "JYZ", ""})
                Fetch(PoiKeywordSearch(k, 1, 0, nullptr, 0, nullptr));
        ClosePoiSearch();
    }
    FreeMapDatabase();
    return 0;
}
