/*
 * Makes a reproducible province from a seed and writes it as a card. Building fills the districts
 * first, then draws POIs whose district follows from their position; writing turns them into the
 * map layer, the POI index, the pair index and two text lists. The POI index has to be built
 * before the pair index and the POI list, because both refer to a POI by the page and index it was
 * given there. The random numbers come from one sequence, so an added, removed or reordered draw
 * changes everything after it.
 */
#include "tools/searchkit/synthetic_pois.h"

#include "tools/mapkit/map_writer.h"
#include "tools/mapkit/render_units.h"
#include "port/win_text.h"
#include "tools/searchkit/pair_index_writer.h"
#include "tools/searchkit/poi_names.h"

#include <filesystem>
#include <map>

namespace {

constexpr int32_t kWestX = 419475240, kSouthY = 169707600; // Vaduz
// 3,600,000 units a degree make a unit a thousandth of an arc second. A county side is 360,000
// units, which divides the degree exactly, so dividing an offset by it gives 0 to 9.
constexpr int32_t kDegree = 3600000, kCounty = kDegree / 10;

// The kinds drawn, weighted as a province's POIs are: many restaurants, shops and stops.
constexpr struct {
    uint32_t kind;
    // A share of the table's sum, currently 100; the sum is computed where it is used, so weights
    // can change freely.
    int32_t weight;
} kKinds[] = {{1101, 20}, {1105, 6}, {1106, 4}, {1108, 2}, {1920, 4}, {1921, 6}, {1701, 2},
              {1702, 3},  {1703, 4}, {1801, 1}, {1806, 1}, {2101, 5}, {1511, 4}, {1513, 2},
              {1509, 1},  {1605, 1}, {2407, 2}, {1504, 1}, {1201, 6}, {1506, 1}, {1601, 2},
              {1922, 2},  {1923, 3}, {1403, 8}, {1602, 2}, {1919, 7}};

// A linear congruential generator modulo 2^64. Its low bits repeat after short periods, so the top
// 31 bits are returned.
struct Rng {
    uint64_t s;
    uint32_t Next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return uint32_t(s >> 33);
    }
    // Gives 0 to n - 1; for n = 0 it returns 0 without advancing the state.
    uint32_t Below(uint32_t n) { return n == 0 ? 0 : Next() % n; }
};

// Four corners in order around the rectangle from (x0, y0), the first not repeated at the end.
std::vector<KitPoint> Box(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

} // namespace

// Appends to out, which should come in empty: POIs already there count towards count. A failed
// word list returns before out is touched. The count must not be negative, as it is cast to size_t
// for the reserve.
bool BuildSyntheticPois(int32_t count, uint32_t seed, const std::string& jieba,
                        const std::string& brandsPath, SyntheticPoiCard* out, std::string* error) {
    std::vector<std::u16string> places, organisations;
    std::map<std::string, std::vector<std::u16string>> brands;
    if (!LoadJiebaWords(jieba, "ns", &places, error) ||
        !LoadJiebaWords(jieba, "nt", &organisations, error) ||
        !LoadKitBrands(brandsPath, &brands, error))
        return false;
    // The multiplication is done in 64 bits and spreads neighbouring seeds far apart; the added 1
    // gives seed 0 a non-zero start.
    Rng rng{seed * 2654435761ull + 1};
    // Needs a non-empty list, since from[0] is read even when Below returns 0. The jieba loader
    // fails on an empty result, and the brand lists are checked before use.
    auto word = [&](const std::vector<std::u16string>& from) {
        return from[rng.Below(uint32_t(from.size()))];
    };
    out->districts.push_back({990000,
                              0,
                              word(places) + u"省",
                              1,
                              {kWestX + kDegree / 2, kSouthY + kDegree / 2},
                              {{Box(kWestX, kSouthY, kWestX + kDegree, kSouthY + kDegree)}}});
    // The bare names without 区, kept by 10 * row + column so that POIs can be named after their
    // county.
    std::vector<std::u16string> countyNames(100);
    for (int32_t c = 0; c < 10; ++c) {
        // Cities get 990100 to 991000 in steps of 100 and their counties the next ten codes, so
        // the ranges cannot meet.
        const uint32_t city = 990100 + 100 * uint32_t(c);
        const int32_t y0 = kSouthY + c * kCounty;
        out->districts.push_back({city,
                                  990000,
                                  word(places) + u"市",
                                  2,
                                  {kWestX + kDegree / 2, y0 + kCounty / 2},
                                  {{Box(kWestX, y0, kWestX + kDegree, y0 + kCounty)}}});
        for (int32_t k = 0; k < 10; ++k) {
            const int32_t x0 = kWestX + k * kCounty;
            countyNames[size_t(10 * c + k)] = word(places);
            out->districts.push_back({city + uint32_t(k + 1),
                                      city,
                                      countyNames[size_t(10 * c + k)] + u"区",
                                      3,
                                      {x0 + kCounty / 2, y0 + kCounty / 2},
                                      {{Box(x0, y0, x0 + kCounty, y0 + kCounty)}}});
        }
    }
    int32_t weights = 0;
    for (const auto& k : kKinds)
        weights += k.weight;
    out->pois.reserve(size_t(count));
    // Loops on the number kept, because a refused name starts over with a new kind and place. It
    // ends, since an organisation word alone already passes the name test.
    while (int32_t(out->pois.size()) < count) {
        KitIndexPoi p;
        int32_t pick = int32_t(rng.Below(uint32_t(weights)));
        // Walks the weights until pick turns negative. With pick 23, 1101 leaves 3 and 1105 leaves
        // -3, so 1105 is chosen; 19 would still be 1101.
        for (const auto& k : kKinds)
            if ((pick -= k.weight) < 0) {
                p.kind = k.kind;
                break;
            }
        // Braces evaluate left to right, so x is drawn before y with every compiler. Offsets stay
        // below a full degree, which keeps row and column at 9 or less.
        p.point = {kWestX + int32_t(rng.Below(kDegree)), kSouthY + int32_t(rng.Below(kDegree))};
        const int32_t row = (p.point.y - kSouthY) / kCounty,
                      column = (p.point.x - kWestX) / kCounty;
        // Must mirror the codes given to the counties above: row 4, column 2 gives 990100 + 400 +
        // 3 = 990503, the third county of city 990500.
        p.district = 990100 + 100 * uint32_t(row) + uint32_t(column + 1);
        // Both branches yield a temporary, which the reference keeps alive; the place word is
        // drawn only when the county's name is not taken.
        const std::u16string& stem =
            rng.Below(3) == 0 ? countyNames[size_t(10 * row + column)] : word(places);
        const std::u16string kindWord = KitKindWord(p.kind);
        auto brand = brands.find(KitKindBrandTag(p.kind));
        // A quarter of the draws try a brand, a quarter take an organisation and half combine the
        // stem with the kind's word. A kind without brands falls through to the organisations.
        switch (rng.Below(4)) {
        case 0:
            if (brand != brands.end() && !brand->second.empty()) {
                p.name = word(brand->second) + stem + (p.kind == 1920 ? u"加油站" : u"店");
                break;
            }
            [[fallthrough]];
        case 1:
            p.name = word(organisations);
            if (p.name.size() + kindWord.size() <= 12 && rng.Below(2) == 0) p.name += kindWord;
            break;
        default:
            p.name = stem + (p.kind == 1919 ? u"站" : kindWord);
            break;
        }
        // Mostly stops long brand names: 7 characters with a stem of 4 and 店 make 12 and pass,
        // with 加油站 they make 14 and are drawn again.
        if (p.name.size() < 2 || p.name.size() > 12 || !KitIsGb2312(p.name)) continue;
        p.letterKey = KitLetterKey(p.name);
        out->pois.push_back(std::move(p));
    }
    return true;
}

bool WriteSyntheticPoiCard(const std::string& card, const SyntheticPoiCard& in,
                           std::string* error) {
    std::vector<KitPoi> layer;
    for (const KitIndexPoi& p : in.pois)
        layer.push_back({p.kind, p.point, p.name, p.letterKey, p.district});
    KitLayerSpec spec;
    spec.role = 2;
    spec.subBlocks = 1;
    spec.cells = KitPoiCells(layer);
    KitMapSpec map;
    // The middle of the square the builder fills, taken from the same constants.
    map.defaultX = kWestX + kDegree / 2;
    map.defaultY = kSouthY + kDegree / 2;
    map.attribution = "Synthetic POIs of the card kit";
    std::vector<KitMapFile> files = {
        {"NAVIPOI.PXD", 2, BuildLayerFile(spec, nullptr)},
        {"NAVIDIST.PXD", 10, KitDistrictFile(in.districts, KitDistrictSearchNames(in.districts)),
         0},
        {"NAVIDTAB.PXD", KIT_DISTRICT_TABLE_ROLE,
         KitDistrictTable(in.districts, KitDistrictSearchNames(in.districts)), 0}};
    KitPoiIndexSpec indexSpec;
    indexSpec.pois = in.pois;
    const KitPoiIndex index = BuildKitPoiIndex(indexSpec);
    std::vector<KitPairPoi> pairPois;
    for (const KitPlacedPoi& placed : index.order) {
        // placed.poi is the position in in.pois, while page and index are where the index put the
        // POI.
        const KitIndexPoi& p = in.pois[placed.poi];
        pairPois.push_back({p.district, p.kind, placed.page, placed.index, p.letterKey});
    }
    const KitPairIndex pairs = BuildKitPairIndex(pairPois);
    std::error_code ec;
    // Also creates the card folder itself. The error code is not read: a folder that could not be
    // made shows as a failed write below.
    std::filesystem::create_directories(card + "/POI_DATA", ec);
    if (WriteMapSet(card, map, files) != 0 ||
        WriteFileBytes(card + "/POI_DATA/POI99.PXD", index.file) != 0 ||
        WriteFileBytes(card + "/POI_DATA/POIFPALL.PXD", pairs.file) != 0) {
        *error = "cannot write the card " + card;
        return false;
    }
    std::string tsv, districts;
    for (const KitPlacedPoi& placed : index.order) {
        const KitIndexPoi& p = in.pois[placed.poi];
        std::string key = p.letterKey;
        // Tabs separate the alternatives of a key but also the columns of the list, so they become
        // '|' here.
        for (char& c : key)
            if (c == '\t') c = '|';
        tsv += std::to_string(p.kind) + "\t" + std::to_string(p.point.x) + "\t" +
               std::to_string(p.point.y) + "\ts" + std::to_string(placed.poi) + "\t" +
               port::Utf16ToUtf8(p.name) + "\t" + key + "\t" + std::to_string(placed.page) + "\t" +
               std::to_string(placed.index) + "\t" + std::to_string(p.district) + "\n";
    }
    for (const KitDistrict& d : in.districts)
        districts += std::to_string(d.code) + "\t" + std::to_string(d.parent) + "\t" +
                     std::to_string(d.level) + "\t" + port::Utf16ToUtf8(d.name) + "\n";
    std::string base = card;
    // Without this, "out/card/" would put the lists inside the card as "out/card/.pois.tsv"
    // instead of beside it.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    if (WriteFileBytes(base + ".pois.tsv", Bytes(tsv.begin(), tsv.end())) != 0 ||
        WriteFileBytes(base + ".districts.tsv", Bytes(districts.begin(), districts.end())) != 0) {
        *error = "cannot write beside " + card;
        return false;
    }
    // Tested last, so the card and lists are already on disk when this reports failure.
    if (!index.charIndex) {
        *error = "the character index does not fit its table";
        return false;
    }
    return true;
}
