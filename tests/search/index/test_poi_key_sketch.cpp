// The letter scan with the keys' sketches: the hits and their order are those of the scan that
// reads every page, key by key, on keys of every shape and on the large card (province, cities,
// counties, a short list that resumes; an arena that runs out); a rare keyword over the province
// reads only the pages whose sketches can hold it.
#include "search/index/poi_key_sketch.h"

#include "mapdb/map_instance.h"
#include "tests/search/index/large_poi_card.h"
#include "tests/search/index/poi_index_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace test_poi_key_sketch {

using namespace poi_index_fixture;

PoiSearchArea* Area() {
    return static_cast<PoiSearchArea*>(GetMapInstance()->searchArea);
}

struct Query {
    std::string keyword;
    uint32_t district = 0; // 0: none
};

// Each query's hits as (page, index), in order.
using Hits = std::vector<std::vector<uint32_t>>;

Hits RunQueries(const std::vector<Query>& queries) {
    Hits out;
    for (const Query& q : queries) {
        const int32_t n = PoiKeywordSearch(q.keyword.c_str(), 1, q.district != 0 ? 1 : 0,
                                           &q.district, 0, nullptr);
        std::vector<uint32_t> hits;
        for (int32_t i = 0; i < n; ++i) {
            SearchResultRecord r{};
            EXPECT_EQ(GetPoiResult(i, &r), 0);
            const PoiResultFields f = ReadResultFields(r);
            hits.push_back(f.sourceId << 8 | (f.sourcePos >> 4));
        }
        out.push_back(std::move(hits));
    }
    return out;
}

class KeySketches : public PoiIndexCard {
public:
    // The large card's map and index, opened.
    void LayLargeCard(const std::string& card) {
        CopyCardIndex(card);
        MapCardTest::Open(32u << 20);
    }
    // The queries' hits with the sketches and, from an index opened afresh, without.
    void Compare(const std::vector<Query>& queries, int32_t maxResults = 200) {
        Hits runs[2];
        for (int32_t sketched = 0; sketched < 2; ++sketched) {
            SearchRequest r = Request(990000, maxResults);
            ASSERT_EQ(OpenPoiIndex(&r), 0);
            if (sketched == 0) FreeKeySketches(Area());
            ASSERT_EQ(Area()->sketches.pages != nullptr, sketched == 1);
            // Twice: the first pass sketches the pages it reads, the second reads by them.
            runs[sketched] = RunQueries(queries);
            if (sketched == 1) runs[sketched] = RunQueries(queries);
            ClosePoiSearch();
        }
        int32_t differing = 0;
        for (size_t i = 0; i < queries.size(); ++i)
            if (runs[0][i] != runs[1][i] && ++differing <= 5)
                ADD_FAILURE() << queries[i].keyword << " in " << queries[i].district << ": "
                              << runs[1][i].size() << " hits, the plain scan " << runs[0][i].size();
        EXPECT_EQ(differing, 0) << "of " << queries.size() << " keystrokes";
    }
};

// Keys of every shape: alternatives of one length, of several, lower case and digits, bytes
// above 126, an empty key, long ones that leave the columns' arena without room for the last
// pages. Typed key by key, the sketched scan finds what the plain one finds, also across a TAB
// and with a byte above 126.
TEST_F(KeySketches, KeysOfEveryShapeFindWhatThePlainScanFinds) {
    KitPoiIndexSpec spec;
    spec.pageRecords = 3;
    const char* keys[] = {"ZGYH\tZGYX", "CQL\tZQL\tTQL",
                          "ABC\tX",     "ab1\tAB1",
                          "\xC0\xC1Z",  "",
                          "ZZZZZZZZ",   "SYQ\tSYO",
                          "A\t\tB",     "YZCSSYD\tYZTSSYD\tYZCFSYD\tYZTFSYD",
                          "QQ",         "Q",
                          "SS\tST"};
    int32_t dx = 0;
    for (const char* k : keys) {
        spec.pois.push_back(Poi(1403, dx % 2 == 0 ? 990101 : 990201, u"超市", k, dx));
        ++dx;
    }
    std::string longKey;
    for (int i = 0; i < 12; ++i)
        longKey += std::string(i == 0 ? "" : "\t") + "ABCDEFGHIJ";
    spec.pois.push_back(Poi(1403, 990102, u"超市", longKey, dx++));
    for (int i = 0; i < 12; ++i)
        spec.pois.push_back(
            Poi(1403, 990101, u"超市", std::string(40 + i, char('K' + i % 3)), dx++));
    spec.pois.push_back(Poi(1403, 990101, u"超市", "ZGYH", dx++));
    Lay(spec);
    std::vector<Query> queries;
    for (const char* word :
         {"ZGYH", "ZGYX",   "CQL",    "TQL",  "ABC",      "ab1", "AB1", "\xC0\xC1Z", "ZZZ",
          "SYQ",  "SYO",    "A\t\tB", "C\tX", "YZCFSYD",  "QQ",  "SS",  "ST",        "HIJ",
          "JA",   "IJ\tAB", "XQ",     "GY",   "KKKKKKKK", "LM",  "MMM"})
        for (size_t n = 1; n <= std::strlen(word); ++n) {
            queries.push_back({std::string(word, n), 0});
            queries.push_back({std::string(word, n), 990101});
        }
    Compare(queries);
    Compare(queries, 2); // lists that fill and resume
}

// The large card: initials typed key by key over the province, in cities and in counties.
TEST_F(KeySketches, TheLargeCardsKeystrokesFindWhatThePlainScanFinds) {
    const std::string& card = LargePoiCard();
    ASSERT_FALSE(card.empty()) << "make_poi_card failed";
    LayLargeCard(card);
    std::vector<std::pair<std::string, uint32_t>> keys; // every alternative, with the county
    std::ifstream in(card + ".pois.tsv");
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream cells(line);
        for (std::string c; std::getline(cells, c, '\t');)
            f.push_back(c);
        if (f.size() < 9) continue;
        std::istringstream alternatives(f[5]);
        for (std::string a; std::getline(alternatives, a, '|');)
            keys.push_back({a, uint32_t(std::stoul(f[8]))});
    }
    ASSERT_GT(keys.size(), 10000u);
    std::mt19937 rng(17);
    std::vector<Query> queries;
    for (int32_t k = 0; k < 300; ++k) {
        const auto& [key, county] = keys[rng() % keys.size()];
        // A whole key as a driver types it, or a piece of one; now and then letters of no key.
        std::string word = key.substr(0, std::min<size_t>(key.size(), 1 + rng() % 7));
        if (k % 3 == 1) word = key.substr(rng() % key.size(), 1 + rng() % 4);
        if (k % 10 == 9) word = std::string(1 + rng() % 4, char('A' + rng() % 26));
        const uint32_t district = k % 4 == 1 ? county : k % 4 == 2 ? county / 100 * 100 : 0;
        for (size_t n = 1; n <= word.size(); ++n)
            queries.push_back({word.substr(0, n), district});
    }
    Compare(queries);
    Compare(std::vector<Query>(queries.begin(), queries.begin() + 200), 7);
}

// Once a scan has read the province, a rare keyword reads about the pages that hold its hits,
// where the plain scan reads every page of the province again.
TEST_F(KeySketches, ARareKeywordReadsOnlyThePagesThatCanHoldIt) {
    const std::string& card = LargePoiCard();
    ASSERT_FALSE(card.empty()) << "make_poi_card failed";
    LayLargeCard(card);
    SearchRequest r = Request();
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    ASSERT_NE(Area()->sketches.pages, nullptr);
    EXPECT_EQ(Narrow("QQQQQQ"), 0); // no key holds it: every page read, and sketched
    const uint32_t everyPage = Area()->searchBlocksRead;
    EXPECT_GT(everyPage, 300u);
    struct Case {
        const char* typed;
    } cases[] = {{"ZGYH"}, {"XJSC"}, {"CQ"}, {"QQQQQQ"}, {"BJ"}, {"SYQ"}};
    for (const Case& c : cases) {
        // A new query each time: an empty one between them.
        ASSERT_GT(Narrow(""), 0);
        const uint32_t before = Area()->searchBlocksRead;
        const int32_t n = Narrow(c.typed);
        const uint32_t read = Area()->searchBlocksRead - before;
        std::set<uint32_t> pages;
        for (int32_t i = 0; i < n; ++i) {
            SearchResultRecord rec{};
            ASSERT_EQ(GetPoiResult(i, &rec), 0);
            pages.insert(ReadResultFields(rec).sourceId);
        }
        // A full list stops early; a short one passed every page, and read few of them.
        if (n < 200) {
            EXPECT_LE(read, 3 * pages.size() + 10) << c.typed << ": " << n << " hits";
        }
        EXPECT_LE(read, everyPage) << c.typed;
    }
}

} // namespace test_poi_key_sketch
