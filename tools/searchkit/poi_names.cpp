/*
 * Supplies the raw material for synthetic POI names: two loaders read word lists from disk and
 * keep the names that pass the GB 2312 test, and a fixed table turns a kind code into its word and
 * brand category. The loaders append to the caller's containers and report a failure through the
 * error string. The category from the table is the key under which the brand loader files its
 * names, so the two spellings must agree.
 */
#include "tools/searchkit/poi_names.h"
#include "tools/mapkit/district_writer.h"

#include "platform/textenc.h"
#include "port/win_text.h"

#include <fstream>
#include <sstream>

namespace {

struct KindWord {
    uint32_t kind;
    const char16_t* word;
    // Must equal the first column of the brands file byte for byte; empty where the kind has no
    // brands.
    const char* brandTag;
};

// The kit's kinds (tools/osmkit/poi_layer.h) with their words and brand categories.
constexpr KindWord kKinds[] = {
    {1101, u"餐厅", "amenity=restaurant"},
    {1105, u"快餐店", "amenity=fast_food"},
    {1106, u"咖啡馆", "amenity=cafe"},
    {1108, u"酒吧", "amenity=bar"},
    {1920, u"加油站", "amenity=fuel"},
    {1921, u"停车场", "amenity=parking"},
    {1701, u"医院", "amenity=hospital"},
    {1702, u"诊所", "amenity=clinic"},
    {1703, u"药店", "amenity=pharmacy"},
    {1801, u"派出所", ""},
    {1806, u"邮政局", "amenity=post_office"},
    {2101, u"银行", "amenity=bank"},
    {1511, u"学校", "amenity=school"},
    {1513, u"幼儿园", "amenity=kindergarten"},
    {1509, u"图书馆", "amenity=library"},
    {1605, u"寺庙", ""},
    {2407, u"公共厕所", ""},
    {1504, u"影剧院", "amenity=cinema"},
    {1201, u"酒店", "tourism=hotel"},
    {1506, u"博物馆", "tourism=museum"},
    {1601, u"风景区", ""},
    {1922, u"汽车销售", "shop=car"},
    {1923, u"汽车维修", "shop=car_repair"},
    {1403, u"超市", "shop=supermarket"},
    {1602, u"公园", ""},
    {1919, u"站", ""},
};

} // namespace

// Xors each byte in before multiplying, modulo 2^64. The unsigned char matters: a signed one would
// spread the high bit of UTF-8 bytes over the whole state.
uint64_t KitNameHash(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

// The range test must come first, since it keeps the table index within the table. 一 (U+4E00, GBK
// D2 BB) passes, 丂 (U+4E02, GBK 81 40) fails on its lead byte, and a digit or Latin letter fails
// the range. Empty text is refused too.
bool KitIsGb2312(const std::u16string& text) {
    for (char16_t c : text) {
        if (c < 0x4E00 || c > 0x9FA5) return false;
        const uint8_t* g = UnicodeToGbkTable[c - 0x4E00];
        if (g[0] < 0xB0 || g[0] > 0xF7 || g[1] < 0xA1 || g[1] > 0xFE) return false;
    }
    return !text.empty();
}

bool LoadKitBrands(const std::string& path,
                   std::map<std::string, std::vector<std::u16string>>* brands, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read the brands " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab = line.find('\t');
        // Lines without a tab are skipped silently, so a file with no usable line still loads as
        // true.
        if (tab == std::string::npos) continue;
        const std::u16string name = port::Utf8ToUtf16(line.substr(tab + 1));
        if (KitIsGb2312(name)) (*brands)[line.substr(0, tab)].push_back(name);
    }
    return true;
}

bool LoadJiebaWords(const std::string& path, const std::string& tag,
                    std::vector<std::u16string>* words, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read jieba's dictionary " + path;
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word, count, type;
        // A line with fewer than three fields leaves type empty and so does not match a named tag.
        fields >> word >> count >> type;
        if (type != tag) continue;
        const std::u16string w = port::Utf8ToUtf16(word);
        // size() counts UTF-16 units, which equal characters here because the GB 2312 test admits
        // no surrogates.
        if (w.size() >= 2 && w.size() <= 4 && KitIsGb2312(w)) words->push_back(w);
    }
    // The comma expression sets the message and yields false. The test covers the whole vector, so
    // pass it in empty if a missing tag is to be noticed.
    return !words->empty() || (*error = "no " + tag + " words in " + path, false);
}

std::u16string KitKindWord(uint32_t kind) {
    for (const KindWord& k : kKinds)
        if (k.kind == kind) return k.word;
    return u"地点";
}

std::string KitKindBrandTag(uint32_t kind) {
    for (const KindWord& k : kKinds)
        if (k.kind == kind) return k.brandTag;
    return std::string();
}

std::map<uint32_t, KitSearchName>
KitDistrictSearchNames(const std::vector<KitDistrict>& districts) {
    std::map<uint32_t, KitSearchName> names;
    for (const KitDistrict& d : districts) {
        const std::string key = KitLetterKey(d.name);
        // A district whose name gives no key gets no entry; for a repeated code the last key
        // stands.
        if (!key.empty()) names[d.code] = KitSearchName{key, false};
    }
    return names;
}
