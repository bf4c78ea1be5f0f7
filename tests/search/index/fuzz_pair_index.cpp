// libFuzzer target of the initials pair index: the input is a pair index whose groups stand as
// they inflate; the harness deflates each group the directory names and writes the file, so
// that the fuzzer reaches the header, the letter table, the references, the directory and the
// records rather than zlib. A kit POI index is opened with the pair index, prefixes of two to
// five letters are set with and without districts and kinds, and every letter is asked.
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "search/index/pair_index.h"
#include "search/index/poi_index.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/mapkit/district_writer.h"
#include "tools/mapkit/map_writer.h"
#include "tools/searchkit/pair_index_writer.h"
#include "tools/searchkit/poi_index_writer.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fuzz_pair_index {

constexpr int32_t kX = 419475240, kY = 169707600;

std::vector<uint8_t> s_Memory;
NavContext s_Nav;

std::vector<KitPairPoi> Pois() {
    return {{990101, 1920, 1, 0, "BJJYZ"},
            {990101, 1920, 1, 1, "XZJYZ"},
            {990102, 1921, 2, 0, "BZTCC\tBZZCC"},
            {990102, 1101, 3, 0, "BJKY"},
            {852001, 1101, 4, 0, "DYCT"}};
}

// The input with every group the directory names deflated at the end.
Bytes Packed(const uint8_t* data, size_t size) {
    Bytes out(data, data + size);
    if (size < 48) return out;
    const uint32_t directory = GetLe32(data + 28);
    const int32_t count = GetLeI32(data + 32);
    if (count <= 0 || uint64_t(directory) + 12ull * uint64_t(count) > size) return out;
    const uint64_t base = uint64_t(directory) + 12ull * uint64_t(count);
    for (int32_t g = 0; g < count && g < 4096; ++g) {
        const uint64_t e = uint64_t(directory) + 12ull * uint64_t(g);
        const uint64_t at = base + GetLe32(data + e);
        const uint32_t length = GetLe32(data + e + 4);
        if (length == 0 || at + length > size) continue;
        uLongf packedSize = compressBound(length);
        Bytes packed(packedSize, 0);
        if (compress2(packed.data(), &packedSize, data + at, length, 6) != Z_OK) continue;
        packed.resize(packedSize);
        PutLe32(out.data() + e, uint32_t(out.size() - base));
        PutLe32(out.data() + e + 4, uint32_t(packed.size()));
        out.insert(out.end(), packed.begin(), packed.end());
    }
    return out;
}

} // namespace fuzz_pair_index

void FuzzWriteSeeds(const std::string& card) {
    using namespace fuzz_pair_index;
    FuzzSeed("kit_pairs", BuildKitPairIndex(Pois(), true).file);
    FuzzSeed("kit_pairs_one", BuildKitPairIndex({Pois()[0]}, true).file);
    // Hundreds under one pair of initials (its group split over references), keys of four
    // alternatives and of one letter.
    std::vector<KitPairPoi> crowded;
    for (int32_t i = 0; i < 600; ++i)
        crowded.push_back({990101, uint32_t(1920 + i % 3), i / 64, i % 64,
                           "BJ" + std::string(1, char('A' + i % 26)) + std::to_string(i)});
    crowded.push_back({990102, 1101, 10, 0, "BJKY\tBJKZ\tPJKY\tPJKZ"});
    crowded.push_back({990102, 1101, 10, 1, "B"});
    FuzzSeed("kit_pairs_crowded", BuildKitPairIndex(crowded, true).file);
    // The sample card's own POIs (CARD.pois.tsv beside it, from OpenStreetMap): their keys,
    // kinds, districts and places in the card's index, in the plain form the harness packs.
    std::ifstream in(card + ".pois.tsv");
    std::vector<KitPairPoi> real;
    for (std::string line; !card.empty() && std::getline(in, line);) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');)
            f.push_back(field);
        if (f.size() < 9) continue;
        std::string key = f[5];
        std::replace(key.begin(), key.end(), '|', '\t');
        real.push_back({uint32_t(std::stoul(f[8])), uint32_t(std::stoul(f[0])), std::stoi(f[6]),
                        std::stoi(f[7]), key});
    }
    if (!real.empty()) FuzzSeed("card_pairs", BuildKitPairIndex(real, true).file);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fuzz_pair_index;
    FreeMapDatabase();
    static const bool s_Card = [] {
        KitMapSpec spec;
        spec.defaultX = kX;
        spec.defaultY = kY;
        const std::vector<KitDistrict> districts = {{990000, 0, u"深省", 1, {kX, kY}, {}},
                                                    {990100, 990000, u"西市", 2, {kX, kY}, {}},
                                                    {990101, 990100, u"一区", 3, {kX, kY}, {}}};
        KitPoiIndexSpec index;
        KitIndexPoi p;
        p.kind = 1920;
        p.district = 990101;
        p.name = u"北京加油站";
        p.letterKey = "BJJYZ";
        p.point = {kX, kY};
        index.pois = {p};
        const Bytes poi = BuildKitPoiIndex(index).file;
        FuzzPutFile("POI_DATA/POI99.PXD", poi.data(), poi.size());
        return WriteMapSet(FuzzCard(), spec,
                           {{"NAVIDIST.PXD", 10, KitDistrictFile(districts), 0}}) == 0;
    }();
    if (!s_Card) return 0;
    const Bytes file = Packed(data, size);
    FuzzPutFile("POI_DATA/POIFPALL.PXD", file.data(), file.size());
    s_Memory.assign((4u << 20) + 16, 0);
    std::memset(&s_Nav, 0, sizeof s_Nav);
    std::snprintf(s_Nav.programFolder, sizeof s_Nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    s_Nav.mapInstance = reinterpret_cast<MapInstance*>(
        (reinterpret_cast<uintptr_t>(s_Memory.data()) + 15) & ~uintptr_t(15));
    s_Nav.mapInstanceSize = 4u << 20;
    g_NavContext = &s_Nav;
    if (InitMapDatabase(&s_Nav) != 0) return 0;
    SearchRequest r{};
    r.regionDistrict = 990000;
    r.maxResults = 20;
    r.options[REQUEST_USE_PAIR_INDEX] = 1;
    if (OpenPoiIndex(&r) == 0) {
        const uint32_t county[] = {990101}, kinds[] = {1920, 1101};
        for (const char* k : {"BJ", "BJJ", "BJJYZ", "JYZ", "ZZZZ", "B"}) {
            SetInitialsPrefix(k, 0, nullptr, 0, nullptr);
            for (char c = 'A'; c <= 'Z'; ++c)
                InitialKeyAllowed(c);
            SetInitialsPrefix(k, 1, county, 2, kinds);
            for (char c = 'A'; c <= 'Z'; ++c)
                InitialKeyAllowed(c);
        }
        ClosePoiSearch();
    }
    FreeMapDatabase();
    return 0;
}
