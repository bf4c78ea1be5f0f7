// The crossroad search on kit crossing indexes: first roads found incrementally (a growing
// keyword filters the kept hits without reading a page), the crossings of a chosen road listed
// and filtered, the result records, the refusals, and damaged road details and crossing lists.
#include "search/index/crossing_search.h"

#include "platform/le_bytes.h"
#include "search/index/poi_search.h"
#include "tests/search/index/poi_index_fixture.h"
#include "tools/searchkit/crossing_index_writer.h"
#include "port/win_text.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

namespace test_crossing_search {

using namespace poi_index_fixture;

// Builds one first road of a kit crossing index. Every road gets the same middle point, so only
// district, name and key tell the fixture's roads apart.
KitCrossingRoad Road(uint32_t district, const std::u16string& name, const std::string& key,
                     std::vector<std::pair<std::u16string, std::string>> crossings) {
    KitCrossingRoad r;
    r.district = district;
    r.name = name;
    r.letterKey = key;
    r.middle = {X, Y};
    int32_t dx = 0;
    // Each crossing gets its own point on a diagonal: the first stands at X + 1, Y - 1, the second
    // at X + 2, Y - 2. A braced list is evaluated left to right, so the increment is done before Y
    // - dx reads it; function call arguments would not promise that order.
    for (const auto& [n, k] : crossings)
        r.crossings.push_back({{X + ++dx, Y - dx}, n, k});
    return r;
}

// The card most tests here share: four roads in three counties, with two records to a page so that
// the roads cannot fit on one page. A tab in a key separates alternative spellings, as in CAJ and
// ZAJ for the same road. One road has no crossings at all.
KitCrossingIndexSpec City() {
    KitCrossingIndexSpec spec;
    spec.pageRecords = 2;
    spec.roads = {
        Road(990101, u"长安街", "CAJ\tZAJ",
             {{u"王府井大街", "WFJDJ"}, {u"西单北大街", "XDBDJ"}, {u"南河沿大街", "NHYDJ"}}),
        Road(990101, u"人民路", "RML", {{u"长安街", "CAJ\tZAJ"}}),
        Road(990102, u"长安东路", "CADL", {}),
        Road(990201, u"长江路", "CJL\tZJL", {{u"黄河路", "HHL"}})};
    return spec;
}

class CrossingCard : public PoiIndexCard {
public:
    // Hides the fixture's Lay for POI indexes and writes the crossing index of province 99
    // instead. The card is open afterwards but the index is not: a test calls OpenCrossingIndex,
    // then CrossingSearch, and only then asks for crossings. TearDown closes an index that is
    // still open.
    KitCrossingIndex Lay(const KitCrossingIndexSpec& spec) {
        KitCrossingIndex index = BuildKitCrossingIndex(spec);
        LayFiles({{"POI_DATA/RDCRS99.PXD", index.file}});
        return index;
    }
    // Reads back the hits of the last CrossingSearch in hit order, so comparisons also check the
    // order. A count of zero or below gives an empty list.
    static std::vector<std::u16string> FirstRoads(int32_t n) {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < n; ++i) {
            SearchResultRecord r{};
            EXPECT_EQ(GetCrossingResult(i, &r), 0);
            names.emplace_back(r.name);
        }
        return names;
    }
    // Reads back the crossings of the last SearchCrossingRoads as a set, so neither order nor
    // repeats count. A negative return code gives an empty set, the same as no hits.
    static std::set<std::u16string> Crossings(int32_t n) {
        std::set<std::u16string> names;
        for (int32_t i = 0; i < n; ++i) {
            SearchResultRecord r{};
            EXPECT_EQ(GetCrossingRoadResult(i, &r), 0);
            names.emplace(r.name);
        }
        return names;
    }
};

TEST_F(CrossingCard, FirstRoadsAreFoundKeyByKey) {
    Lay(City());
    SearchRequest r = Request();
    ASSERT_EQ(OpenCrossingIndex(&r), 0);
    const uint32_t county[] = {990101}, city[] = {990100};
    // The rows run in sequence against one open index, and what a row expects of page reads
    // depends on the row before it. 长安 grows 长 and is filtered from the kept hits; 长 with a
    // district changes the filter and reads again; CA does not continue ZJ and reads, while CAD
    // continues CA and does not. Moving a row can change its last column.
    struct Case {
        const void* keyword;
        int32_t kind;
        int32_t districts;
        const uint32_t* codes;
        std::vector<std::u16string> names;
        bool reads; // whether the search reads pages
    } cases[] = {
        {u"长", 0, 0, nullptr, {u"长安街", u"长安东路", u"长江路"}, true},
        {u"长安", 0, 0, nullptr, {u"长安街", u"长安东路"}, false},
        {u"长安街", 0, 0, nullptr, {u"长安街"}, false},
        {u"长", 0, 1, city, {u"长安街", u"长安东路"}, true},
        {u"长", 0, 1, county, {u"长安街"}, true},
        {"ZJ", 1, 0, nullptr, {u"长江路"}, true},
        {"CA", 1, 0, nullptr, {u"长安街", u"长安东路"}, true},
        {"CAD", 1, 0, nullptr, {u"长安东路"}, false},
        {u"", 0, 1, county, {u"长安街", u"人民路"}, true},
    };
    for (const Case& c : cases) {
        // The step callback's count must start from zero for each row, or an earlier row's reads
        // would hide a search that read nothing.
        ResetCounts();
        const int32_t n = CrossingSearch(c.keyword, c.kind, c.districts, c.codes);
        EXPECT_EQ(FirstRoads(n), c.names);
        EXPECT_EQ(g_Steps > 0, c.reads) << "pages read";
        EXPECT_EQ(g_LastDone, n);
        EXPECT_EQ(g_LastComplete, 1);
    }
    // A hit's record: a road of its group's district, the page and detail index as source.
    ASSERT_EQ(CrossingSearch(u"人民", 0, 0, nullptr), 1);
    SearchResultRecord rec{};
    ASSERT_EQ(GetCrossingResult(0, &rec), 0);
    const PoiResultFields f = ReadResultFields(rec);
    EXPECT_EQ(f.kind, uint32_t(-1));
    EXPECT_EQ(f.district, 990101u);
    EXPECT_EQ(f.sourceId, 1u) << "the second road of page 1";
    EXPECT_EQ(f.sourcePos, 1u * 16 + 2);
    EXPECT_EQ(GetCrossingResult(1, &rec), SEARCH_BAD_ARGUMENT) << "an index equal to the count";
}

TEST_F(CrossingCard, TheCrossingsOfAChosenRoad) {
    Lay(City());
    // A limit of two is below the three crossings of 长安街, so the cases below also show where the
    // list is cut.
    SearchRequest r = Request(990000, 2);
    ASSERT_EQ(OpenCrossingIndex(&r), 0);
    ASSERT_EQ(CrossingSearch(u"长安街", 0, 0, nullptr), 1);
    struct Case {
        const void* keyword;
        int32_t kind;
        std::set<std::u16string> names;
    } cases[] = {
        {u"", 0, {u"王府井大街", u"西单北大街"}}, // an empty keyword: all, up to maxResults
        {u"大街", 0, {u"王府井大街", u"西单北大街"}},
        {u"西单", 0, {u"西单北大街"}},
        {"NHY", 1, {u"南河沿大街"}},
        {"DJ", 1, {u"王府井大街", u"西单北大街"}},
        {u"黄河", 0, {}},
    };
    // Index 0 is the only hit of the search above, and each call filters that road's whole list
    // anew. 大街 occurs in all three names, yet only the first two come back; NHY still reaches the
    // third, because the limit counts matches and not entries looked at. 黄河 crosses another road
    // and so finds nothing here.
    for (const Case& c : cases)
        EXPECT_EQ(Crossings(SearchCrossingRoads(0, c.keyword, c.kind)), c.names);
    // 王府井大街 is the road's first crossing, which is why its point below is X + 1, Y - 1.
    ASSERT_EQ(SearchCrossingRoads(0, u"王府井", 0), 1);
    SearchResultRecord rec{};
    ASSERT_EQ(GetCrossingRoadResult(0, &rec), 0);
    const PoiResultFields f = ReadResultFields(rec);
    EXPECT_EQ(f.kind, uint32_t(-1));
    EXPECT_EQ(f.district, uint32_t(-1));
    EXPECT_EQ(f.sourceId, uint32_t(-1));
    // As a signed 32-bit number this is -13.
    EXPECT_EQ(f.sourcePos, 0xFFFFFFF3u);
    EXPECT_EQ(f.x, X + 1);
    EXPECT_EQ(f.y, Y - 1);
    EXPECT_EQ(GetCrossingRoadResult(1, &rec), SEARCH_BAD_ARGUMENT);
    EXPECT_EQ(SearchCrossingRoads(1, u"", 0), -2) << "an index equal to the hit count";
    EXPECT_EQ(SearchCrossingRoads(-1, u"", 0), -2);
}

TEST_F(CrossingCard, RefusalsInTheirOrder) {
    Lay(City());
    // With no index open the searches return -1, while fetching a result returns SEARCH_NO_DATA.
    EXPECT_EQ(CrossingSearch(u"长", 0, 0, nullptr), -1) << "no index open";
    EXPECT_EQ(SearchCrossingRoads(0, u"", 0), -1);
    SearchResultRecord rec{};
    EXPECT_EQ(GetCrossingResult(0, &rec), SEARCH_NO_DATA);
    SearchRequest r = Request(990000, 0);
    EXPECT_EQ(OpenCrossingIndex(&r), SEARCH_BAD_ARGUMENT);
    r = Request(980000);
    EXPECT_EQ(OpenCrossingIndex(&r), SEARCH_NO_DATA) << "no file of the province";
    r = Request();
    ASSERT_EQ(OpenCrossingIndex(&r), 0);
    // A second open is refused but leaves the first index open: the calls below get -3 and -4, not
    // the -1 of a closed index.
    EXPECT_EQ(OpenCrossingIndex(&r), SEARCH_BAD_STATE);
    std::vector<uint32_t> many(129, 990101);
    EXPECT_EQ(CrossingSearch(u"长", 0, 129, many.data()), -3);
    EXPECT_EQ(GetPoiResult(0, &rec), SEARCH_BAD_STATE) << "not a POI index";
    EXPECT_EQ(PoiKeywordSearch(u"长", 0, 0, nullptr, 0, nullptr), -4);
    // The crossing index must be closed first, since the POI index opened below is refused while
    // another is open.
    ASSERT_EQ(CloseCrossingIndex(), 0);
    // A POI index open: the crossing operations refuse it.
    LayFiles({{"POI_DATA/POI99.PXD",
               BuildKitPoiIndex(KitPoiIndexSpec{{Poi(1920, 990101, u"长安加油站", "CAJYZ")}}).file},
              {"POI_DATA/RDCRS99.PXD", BuildKitCrossingIndex(City()).file}});
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    EXPECT_EQ(CrossingSearch(u"长", 0, 0, nullptr), -4);
    EXPECT_EQ(SearchCrossingRoads(0, u"", 0), -4);
    EXPECT_EQ(GetCrossingResult(0, &rec), SEARCH_BAD_STATE);
    EXPECT_EQ(OpenCrossingIndex(&r), SEARCH_BAD_STATE);
}

// Damaged road details and lists: the list's range, the crossing count and each entry's texts
// are checked before anything is matched; a bad entry never matches.
TEST_F(CrossingCard, DamagedCrossingListsAreRefused) {
    struct Case {
        const char* what;
        int32_t count;        // written crossing count, -1 the true one
        int64_t listAt;       // written list offset, -1 the true one
        int32_t entry, field; // an entry's name (8) or key (12) offset spoilt, -1 none
        int32_t fromEnd;      // to the list's end plus this
        int32_t crossings;    // -5: the list cannot be read
    } cases[] = {
        {"sound", -1, -1, -1, 0, 0, 3},
        {"a count beyond the list is cut to its entries", 9, -1, -1, 0, 0, 3},
        {"a count below the list's entries", 1, -1, -1, 0, 0, 1},
        {"a list outside the file", -1, 0x7FFFFF00, -1, 0, 0, -5},
        {"the second entry's name outside the list", -1, -1, 1, 8, 0, 2},
        {"the first entry's key outside the list", -1, -1, 0, 12, 0, 2},
        {"the third entry's name at the last byte: no room", -1, -1, 2, 8, -1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClosePoiSearch();
        KitCrossingIndexSpec spec = City();
        // Road 0 is 长安街 with three crossings. A value of -1 leaves the kit's true count or offset
        // in place.
        spec.roads[0].writtenCount = c.count;
        spec.roads[0].writtenListOffset = c.listAt;
        KitCrossingIndex kit = BuildKitCrossingIndex(spec);
        // Entries are 16 bytes apart, so the second entry's name offset lies at 16 * 1 + 8 = 24 in
        // the list. The value written is the list's length plus fromEnd: 0 points just past the
        // end, -1 at the last byte.
        if (c.entry >= 0)
            PutLe32(kit.file.data() + kit.order[0].listAt + 16 * c.entry + c.field,
                    uint32_t(int64_t(kit.order[0].listBytes) + c.fromEnd));
        LayFiles({{"POI_DATA/RDCRS99.PXD", kit.file}});
        SearchRequest r = Request();
        ASSERT_EQ(OpenCrossingIndex(&r), 0);
        // The road itself is still found in every case; the damage shows only when its crossings
        // are asked for.
        ASSERT_EQ(CrossingSearch(u"长安街", 0, 0, nullptr), 1);
        const int32_t n = SearchCrossingRoads(0, u"", 0);
        // The count is checked apart from the names, because -5 and an empty list would both read
        // back as no names.
        EXPECT_EQ(n, c.crossings);
        EXPECT_EQ(Crossings(std::max(n, 0)).size(), size_t(std::max(c.crossings, 0)));
    }
}

// The sample card's crossing index against crossingcheck.py, which builds the roads and their
// crossings again from the moved extract with networkx and shapely: every first road is found
// in its county under its name, and its crossings are the graph's.
TEST_F(CrossingCard, TheSampleCardsCrossingsAreTheExtractsGraph) {
    const char* sample = std::getenv("NAVI_SAMPLE_CARD");
    if (sample == nullptr ||
        !std::filesystem::exists(std::string(sample) + "/POI_DATA/RDCRS99.PXD"))
        GTEST_SKIP() << "the sample card has no map";
    const std::string card = sample;
    // The process id keeps test programs running at the same time from writing to one file.
    const std::string out = std::filesystem::temp_directory_path().string() + "/navi_crossings_" +
                            std::to_string(::getpid()) + ".txt";
    const std::string command =
        OracleCommand("tools/cardcheck/crossingcheck.py") + " '" + card + "' > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::create_directories(dir_ / "POI_DATA");
    for (const char* file : {"NAVIMAP.PXD", "NAVIDIST.PXD", "POI_DATA/RDCRS99.PXD"})
        std::filesystem::copy_file(card + "/" + file, Host(file),
                                   std::filesystem::copy_options::overwrite_existing);
    MapCardTest::Open(16u << 20);
    SearchRequest r = Request();
    ASSERT_EQ(OpenCrossingIndex(&r), 0);
    int32_t roads = 0, aside = 0, crossings = 0, differing = 0;
    std::ifstream in(out);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("#aside", 0) == 0) {
            ++aside;
            continue;
        }
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        // A row that ends in a tab yields no last cell, so a road without crossings gives two
        // cells; the resize supplies the empty third one.
        c.resize(3);
        const uint32_t county = uint32_t(std::stoul(c[0]));
        const std::u16string name = port::Utf8ToUtf16(c[1]);
        std::set<std::u16string> expected;
        std::stringstream names(c[2]);
        for (std::string n; std::getline(names, n, '|');)
            expected.insert(port::Utf8ToUtf16(n));
        ++roads;
        crossings += int32_t(expected.size());
        const int32_t n = CrossingSearch(name.c_str(), 0, 1, &county);
        // The name can also match longer names, so the loop looks for an exact name in the county.
        // -1 means none was found and -2 more than one: exact matches at 0 and 3 take found from
        // -1 to 0 to -2, where it stays. Both count as differing.
        int32_t found = -1;
        for (int32_t i = 0; i < n; ++i) {
            SearchResultRecord rec{};
            if (GetCrossingResult(i, &rec) == 0 && std::u16string(rec.name) == name &&
                ReadResultFields(rec).district == county)
                found = found == -1 ? i : -2;
        }
        std::set<std::u16string> got;
        if (found >= 0) got = Crossings(SearchCrossingRoads(found, u"", 0));
        if (found < 0 || got != expected) {
            // Every difference is counted, but only the first five are reported in full.
            if (++differing <= 5)
                ADD_FAILURE() << c[0] << " " << c[1] << ": found " << found << ", " << got.size()
                              << " crossings, expected " << expected.size();
        }
    }
    std::filesystem::remove(out);
    EXPECT_EQ(differing, 0) << "of " << roads << " roads";
    // Without these lower bounds an empty or nearly empty list from the script would pass, as no
    // row could differ.
    EXPECT_GT(roads, 200);
    EXPECT_GT(crossings, 2 * roads);
    EXPECT_LT(aside, roads / 10) << "roads whose county is not sure";
}

} // namespace test_crossing_search
