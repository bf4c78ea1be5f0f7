// The kit's letter keys as a driver types them: POIs, districts and roads whose names hold
// characters of several readings, written by the kit's writers and searched by the engine, are
// found by their everyday initials over the province; the alternatives come in the order of
// the readings words give, then the characters' common readings, then the rest, within the
// 127 bytes a hit holds; on CC-CEDICT's own words the first alternative is the word's reading;
// without CC-CEDICT the kit still makes a card and says so.
#include "tools/searchkit/letter_key.h"

#include "search/district_table.h"
#include "search/index/crossing_search.h"
#include "tests/build_paths.h"
#include "port/win_text.h"
#include "tests/search/index/poi_index_fixture.h"
#include "tools/searchkit/crossing_index_writer.h"
#include "tools/searchkit/poi_names.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_letter_keys {

using namespace poi_index_fixture;

std::vector<std::string> Alternatives(const std::string& key) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t tab; (tab = key.find('\t', from)) != std::string::npos; from = tab + 1)
        out.push_back(key.substr(from, tab - from));
    out.push_back(key.substr(from));
    return out;
}

enum Kind { POI, DISTRICT, ROAD };
struct Place {
    Kind kind;
    const char16_t* name;
    const char* typed; // the everyday initials
};
// Polyphones a driver reads one way: 行 of 银行 HANG, 重 of 重庆 CHONG, 台 TAI (not SI, YI),
// 区 QU (not OU), 长 CHANG, 乐 of 音乐 YUE, 会 of 会计 KUAI, 朝 of 朝阳 CHAO, 单 of 单县 SHAN.
constexpr Place kPlaces[] = {
    {POI, u"中国银行", "ZGYH"},
    {POI, u"重庆火锅", "CQHG"},
    {POI, u"台湾学校", "TWXX"},
    {POI, u"南台超市", "NTCS"},
    {POI, u"中国石化南台加油站", "ZGSHNTJYZ"},
    {POI, u"长城饭店", "CCFD"},
    {POI, u"音乐厅", "YYT"},
    {POI, u"会计学校", "KJXX"},
    {POI, u"行政中心", "XZZX"},
    {POI, u"乐山大佛", "LSDF"},
    {DISTRICT, u"绥阳区", "SYQ"},
    {DISTRICT, u"朝阳区", "CYQ"},
    {DISTRICT, u"长沙市", "CSS"},
    {DISTRICT, u"单县", "SX"},
    {DISTRICT, u"重庆市", "CQS"},
    {ROAD, u"豫园街", "YYJ"},
    {ROAD, u"长安街", "CAJ"},
    {ROAD, u"重庆路", "CQL"},
    {ROAD, u"朝阳路", "CYL"},
    {ROAD, u"南台路", "NTL"},
};

class LetterKeys : public PoiIndexCard {};

// Through the kit's writers (POI index, district table, crossing index) and the engine's
// searches, over the province: each place is found by what a driver types.
TEST_F(LetterKeys, PlacesWithPolyphonesAreFoundByTheirEverydayInitials) {
    KitPoiIndexSpec pois;
    KitCrossingIndexSpec roads;
    std::vector<KitDistrict> districts = Districts();
    uint32_t next = 990103;
    int32_t dx = 0;
    for (const Place& p : kPlaces) {
        const std::string key = KitLetterKey(p.name);
        EXPECT_LE(key.size(), KIT_LETTER_KEY_BYTES) << key;
        if (p.kind == POI) pois.pois.push_back(Poi(1403, 990101, p.name, key, dx++));
        if (p.kind == DISTRICT) districts.push_back({next++, 990100, p.name, 3, {X, Y}, {}});
        if (p.kind == ROAD) {
            KitCrossingRoad r;
            r.district = 990102;
            r.name = p.name;
            r.letterKey = key;
            r.middle = {X + dx, Y + dx};
            ++dx;
            roads.roads.push_back(r);
        }
    }
    const auto narrow = KitDistrictSearchNames(districts);
    WriteCard(nullptr, [&](std::vector<KitMapFile>& f) {
        f.push_back({"NAVIDIST.PXD", 10, KitDistrictFile(districts, narrow), 0});
        f.push_back(
            {"NAVIDTAB.PXD", KIT_DISTRICT_TABLE_ROLE, KitDistrictTable(districts, narrow), 0});
    });
    std::filesystem::create_directories(dir_ / "POI_DATA");
    ASSERT_EQ(WriteFileBytes(Host("POI_DATA/POI99.PXD"), BuildKitPoiIndex(pois).file), 0);
    ASSERT_EQ(WriteFileBytes(Host("POI_DATA/RDCRS99.PXD"), BuildKitCrossingIndex(roads).file), 0);
    Open(16u << 20);
    for (const Place& p : kPlaces) {
        std::set<std::u16string> found;
        if (p.kind == POI) {
            SearchRequest r = Request();
            ASSERT_EQ(OpenPoiIndex(&r), 0);
            const int32_t n = Narrow(p.typed);
            for (const std::u16string& name : Names(std::max(n, 0)))
                found.insert(name);
            ClosePoiSearch();
        } else if (p.kind == ROAD) {
            SearchRequest r = Request();
            ASSERT_EQ(OpenCrossingIndex(&r), 0);
            const int32_t n = CrossingSearch(p.typed, 1, 0, nullptr);
            for (int32_t i = 0; i < n; ++i) {
                SearchResultRecord rec{};
                EXPECT_EQ(GetCrossingResult(i, &rec), 0);
                found.insert(rec.name);
            }
            ClosePoiSearch();
        } else {
            std::u16string typed(p.typed, p.typed + std::strlen(p.typed));
            SearchListItem items[32];
            int32_t count = 32;
            EXPECT_EQ(SearchDistrictNames(-2, typed.c_str(), 0, &count, items), 0);
            for (int32_t i = 0; i < count; ++i)
                found.insert(items[i].name);
        }
        EXPECT_EQ(found.count(p.name), 1u) << p.typed << " (key " << KitLetterKey(p.name) << ")";
    }
}

// The order of a key's alternatives, with a dictionary of the test's own words: a word's
// reading first (a common word's before a name's), then the common reading, then the rest,
// those the dictionary's words read more often first; without words the common reading leads.
TEST(LetterKeyOrder, WordsFirstThenCommonReadingsThenTheRest) {
    const KitReadings words = KitReadingsFromCedict({
        {u"银行", "yin2 hang2", false},
        {u"重庆", "Chong2 qing4", true},
        {u"长城", "Chang2 cheng2", true},
        {u"长江", "Chang2 jiang1", true},
        {u"长大", "zhang3 da4", false},
        {u"会计", "Hui4 ji4", true}, // a name's reading, after the common word's
        {u"会计", "kuai4 ji4", false},
        {u"行行", "r5 r5", false}, // no letter of the system's table: left out
    });
    EXPECT_EQ(words.words.count(u"行行"), 0u);
    const KitReadings none;
    struct Case {
        const char16_t* name;
        const KitReadings* readings;
        std::vector<std::string> first; // the leading alternatives, in order
    } cases[] = {
        {u"中国银行", &words, {"ZGYH", "ZGYX"}},
        {u"中国银行", &none, {"ZGYX", "ZGYH"}}, // 行's common reading is XING
        {u"重庆路", &words, {"CQL", "ZQL"}},
        {u"重庆路", &none, {"ZQL"}},
        {u"绥阳区", &none, {"SYQ", "SYO"}}, // QU before OU
        {u"会计", &words, {"KJ", "HJ"}},    // the common word's reading, then the name's
        // 长 alone: its common reading ZHANG; CHANG next, read more often in the words.
        {u"长", &words, {"Z", "C"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> got = Alternatives(KitLetterKeyWith(c.name, *c.readings));
        ASSERT_GE(got.size(), c.first.size()) << KitLetterKeyWith(c.name, *c.readings);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(got[i], c.first[i]) << KitLetterKeyWith(c.name, *c.readings);
    }
    // Every alternative once, of the name's length, within the 127 bytes; as many as fit.
    const std::u16string longName = u"中国石化长乐南台重庆银行台湾朝阳乐山长城会计学校长安乐亭单县";
    const std::string key = KitLetterKeyWith(longName, words);
    const std::vector<std::string> all = Alternatives(key);
    EXPECT_LE(key.size(), KIT_LETTER_KEY_BYTES);
    EXPECT_EQ(all.size(), (KIT_LETTER_KEY_BYTES + 1) / (longName.size() + 1));
    EXPECT_EQ(std::set<std::string>(all.begin(), all.end()).size(), all.size());
    for (const std::string& a : all)
        EXPECT_EQ(a.size(), longName.size());
    // A name of one reading a character has one alternative.
    EXPECT_EQ(KitLetterKeyWith(u"北京", none), "BJ");
}

// On CC-CEDICT's own words the first alternative is the word's reading.
TEST(LetterKeyOrder, CedictsWordsLead) {
    if (KitCedictReadings().words.empty()) GTEST_SKIP() << "CC-CEDICT is not cached";
    struct Case {
        const char16_t* name;
        const char* first;
    } cases[] = {
        {u"中国银行", "ZGYH"}, {u"重庆火锅", "CQHG"}, {u"长安街", "CAJ"},
        {u"音乐厅", "YYT"},    {u"会计学校", "KJXX"}, {u"朝阳区", "CYQ"},
        {u"长江大桥", "CJDQ"}, {u"行政中心", "XZZX"}, {u"中国石化南台加油站", "ZGSHNTJYZ"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Alternatives(KitLetterKey(c.name)).front(), c.first) << KitLetterKey(c.name);
}

// Without CC-CEDICT the kit makes its card all the same, from the common readings, and says
// so; the card's POIs are found by those.
TEST(LetterKeyOrder, WithoutCedictTheKitMakesItsCardAndSaysSo) {
    const std::string card =
        (std::filesystem::temp_directory_path() / ("navi_keys_" + std::to_string(::getpid())))
            .string();
    const std::string log = card + ".log";
    const std::string make = "NAVI_CEDICT_FILE=/nonexistent/cedict_ts.u8 " + NaviBinaryDir() +
                             "/tools/searchkit/make_poi_card '" + card +
                             "' --synthetic-pois 300 --seed 5 >/dev/null 2>'" + log + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    std::ifstream in(log);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("without word readings"), std::string::npos) << said;
    std::ifstream list(card + ".pois.tsv");
    int32_t rows = 0;
    for (std::string line; std::getline(list, line); ++rows) {
        std::vector<std::string> f;
        size_t from = 0;
        for (size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            f.push_back(line.substr(from, tab - from));
        ASSERT_GE(f.size(), 6u);
        // The common readings lead: the key's first alternative is the kMandarin one.
        std::string common;
        for (char16_t c : port::Utf8ToUtf16(f[4]))
            common += KitCommonInitial(c);
        EXPECT_EQ(f[5].substr(0, f[5].find('|')), common) << f[4];
    }
    EXPECT_EQ(rows, 300);
    std::error_code error;
    std::filesystem::remove_all(card, error);
    for (const char* beside : {".pois.tsv", ".districts.tsv", ".log"})
        std::filesystem::remove(card + beside, error);
}

} // namespace test_letter_keys
