// The search screens' door to the index engine: keywords normalised, the region's index opened
// again when the region or the keyword's kind changes, the synchronous search's rows (kind 2407
// and unreadable hits left out, district texts filled), hotels searched with their second kind,
// the crossroad rows from a kit crossing index, and the initials key mask.
#include "search/keyword_search.h"

#include "core/config.h"
#include "platform/le_bytes.h"
#include "search/result_table.h"
#include "search/search_request.h"
#include "tests/search/index/poi_index_fixture.h"
#include "tools/searchkit/crossing_index_writer.h"
#include "tools/searchkit/pair_index_writer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace test_keyword_search {

using namespace poi_index_fixture;

class KeywordDoor : public PoiIndexCard {
public:
    void SetUp() override {
        PoiIndexCard::SetUp();
        g_NaviConfig = NaviConfig{};
        g_NaviConfig.SearchOptions = 111;
        g_SearchRequestPrepared = 0;
        ResetSearchRequest(&settings_->SearchRequest);
        // The result table is global and would keep the rows of the test before. Checks that a row
        // past the last is empty need it cleared.
        g_KeywordResultTable = KeywordResultTable{};
    }
    void TearDown() override {
        // Index files are closed before the base fixture takes down the card they were opened
        // from.
        CloseSearchSources(-1);
        g_NaviConfig = NaviConfig{};
        PoiIndexCard::TearDown();
    }
    static std::vector<std::u16string> RowNames(int32_t n) {
        std::vector<std::u16string> names;
        for (int32_t i = 0; i < n; ++i)
            names.emplace_back(GetSearchResult(i)->name);
        return names;
    }
};

KitPoiIndexSpec Stations() {
    KitPoiIndexSpec spec;
    // Four records to a page put the twelve stations on three pages, and the test with an
    // unreadable page relies on that split.
    spec.pageRecords = 4;
    const char16_t* names[] = {u"北京站",   u"北京西站", u"北海站",     u"南京站",
                               u"北京南站", u"西安站",   u"北京东站",   u"北京北站",
                               u"天津站",   u"北戴河站", u"北京丰台站", u"上海站"};
    // All twelve get the same kind, county and key, even those whose names read otherwise. So the
    // initials BJZ find twelve stations, while 北京 finds the six whose names hold it.
    for (const char16_t* n : names)
        spec.pois.push_back(Poi(1919, 990101, n, "BJZ"));
    return spec;
}

TEST_F(KeywordDoor, KeywordsAreNormalisedByTheirKind) {
    struct Case {
        const char16_t* text;
        // The mode goes in as a request and comes out as the kind found, 1 for narrow text and 0
        // for wide. With 2 the text decides: ABC turns narrow, and A京B stays wide because of one
        // Chinese character. With 0 even AB stays wide.
        int32_t mode; // in
        int32_t kind; // out
        const char* narrow;
        const char16_t* wide;
    } cases[] = {
        {u"ABC", 2, 1, "ABC", nullptr},    {u"123", 2, 1, "123", nullptr},
        {u"K", 2, 1, "K", nullptr},        {u"北京", 2, 0, nullptr, u"北京"},
        {u"A京B", 2, 0, nullptr, u"A京B"}, {u"", 2, 1, nullptr, nullptr},
        {nullptr, 0, 1, nullptr, nullptr}, {u"AB", 0, 0, nullptr, u"AB"},
    };
    for (const Case& c : cases) {
        // A copy, because the call writes the kind over the mode it was given.
        int32_t mode = c.mode;
        const void* k = NormalizeKeyword(c.text, &mode);
        EXPECT_EQ(mode, c.kind);
        if (c.narrow != nullptr) {
            ASSERT_NE(k, nullptr);
            EXPECT_STREQ(static_cast<const char*>(k), c.narrow);
        } else if (c.wide != nullptr) {
            ASSERT_NE(k, nullptr);
            EXPECT_EQ(std::u16string(static_cast<const char16_t*>(k)), c.wide);
        } else {
            EXPECT_EQ(k, nullptr);
        }
    }
    // Typed in traditional characters, searched in simplified ones.
    g_NaviConfig.KeywordInputMode = 1;
    int32_t mode = 2;
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(NormalizeKeyword(u"灣仔", &mode))),
              u"湾仔");
}

TEST_F(KeywordDoor, TheSynchronousSearchWritesRowsWithTheirDistrictTexts) {
    KitPoiIndexSpec spec = Stations();
    // The toilet matches both the name and the initials searched for below, so its absence can
    // come only from its kind.
    spec.pois.push_back(Poi(2407, 990101, u"北京站厕所", "BJZCS"));
    spec.pois.push_back(Poi(1919, 990201, u"北京三站", "BJSZ"));
    Lay(spec);
    const uint32_t province[] = {990000};
    // A kind count of zero with a null list searches all kinds.
    const int32_t n = KeywordSearch(u"北京", 1, province, 0, nullptr);
    ASSERT_EQ(n, 7) << "six stations and one in another county; the toilet left out";
    const std::vector<std::u16string> rows = RowNames(n);
    const std::set<std::u16string> names(rows.begin(), rows.end());
    EXPECT_EQ(names.count(u"北京站厕所"), 0u);
    EXPECT_EQ(names.count(u"北京三站"), 1u);
    for (int32_t i = 0; i < n; ++i) {
        const SearchResultRecord* r = GetSearchResult(i);
        // -1 stands for a distance that is not known.
        EXPECT_EQ(ResultDistance(r), -1);
        EXPECT_EQ(std::u16string(GetSearchResultText(i)),
                  ResultDistrict(r) == 990101 ? u"一区" : u"三区")
            << "the district's name (no road without a map view)";
    }
    // A caller that walks the rows until an empty one stops at the right place.
    EXPECT_EQ(ResultKind(GetSearchResult(n)), 0u) << "nothing behind the last row";
    // Initials in one county: the page scan, the same rows.
    const uint32_t county[] = {990101};
    // The toilet is the one POI whose key starts with BJZCS, and its kind is left out, so no row
    // remains. In the next search it matches again and is again missing from the twelve.
    EXPECT_EQ(KeywordSearch(u"BJZCS", 1, county, 0, nullptr), 0) << "only the toilet matches";
    EXPECT_EQ(KeywordSearch(u"BJZ", 1, county, 0, nullptr), 12);
}

TEST_F(KeywordDoor, HitsWhoseDetailCannotBeReadAreNoRows) {
    // The index is built first and then changed in memory, so the name index still leads to page 2
    // while the details of that page cannot be read.
    KitPoiIndex index = BuildKitPoiIndex(Stations());
    // Page 2's detail block leaves the file: its character-index hits cannot be filled.
    PutLe32(index.file.data() + index.pageTable + 64 + 12, uint32_t(index.file.size()) - 2);
    LayFiles({{"POI_DATA/POI99.PXD", index.file}});
    const uint32_t province[] = {990000};
    // Six names match. Three of them are on the damaged page, which leaves 北京站 and 北京西站 from the
    // first page and 北京丰台站 from the last.
    const int32_t n = KeywordSearch(u"北京", 1, province, 0, nullptr);
    EXPECT_EQ(n, 3) << "北京南站, 北京东站 and 北京北站 on page 2 are dropped";
    for (int32_t i = 0; i < n; ++i) {
        // A dropped hit must not leave an empty row behind, which would show up as a place without
        // a name at the origin.
        EXPECT_NE(ResultX(GetSearchResult(i)), 0) << "no row at (0, 0)";
        EXPECT_NE(GetSearchResult(i)->name[0], 0);
    }
}

TEST_F(KeywordDoor, ARegionOrKindChangeOpensTheIndexAgain) {
    Lay(Stations());
    const uint32_t west[] = {990100}, east[] = {990200};
    // A mark left in the open index's work area; an index opened again starts cleared.
    const auto mark = [] { OpenPoiArea()->stepTotal = 12345; };
    // The area is null when no index is open, and that counts as not marked.
    const auto searched = [] {
        return OpenPoiArea() != nullptr && OpenPoiArea()->stepTotal == 12345;
    };
    // This first search opens the index, so there is a work area to mark before the steps begin.
    KeywordSearch(u"北京", 1, west, 0, nullptr);
    mark();
    EXPECT_EQ(OpenPoiArea()->request->regionDistrict, 990100u);
    struct Step {
        const char* what;
        const char16_t* keyword;
        const uint32_t* districts;
        // Judged against the step before, so the order of the rows is part of the test: moving one
        // changes what is expected of the next.
        bool reopened;
    } steps[] = {
        {"the same region and kind", u"北京西", west, false},
        {"another region", u"北京西", east, true},
        {"the same again", u"北", east, false},
        {"initials in the same region", u"BJ", east, true},
        {"initials again", u"BJZ", east, false},
        {"Chinese again", u"北", east, true},
    };
    for (const Step& s : steps) {
        // The mark is looked at straight after this call, before the synchronous search below can
        // touch the area. It is then set anew, as an index opened again has lost it.
        KeywordSearchEx(s.keyword, 1, s.districts, 0, nullptr, 0);
        EXPECT_EQ(!searched(), s.reopened) << s.what;
        KeywordSearch(s.keyword, 1, s.districts, 0, nullptr);
        mark();
    }
    // The last step searched the east with a Chinese keyword, and the open request has to show
    // both.
    EXPECT_EQ(OpenPoiArea()->request->regionDistrict, 990200u);
    EXPECT_EQ(OpenPoiArea()->request->options[REQUEST_MATCH_MODE], 1);
}

TEST_F(KeywordDoor, HotelsAreSearchedWithTheirSecondKind) {
    KitPoiIndexSpec spec;
    spec.pois = {Poi(1201, 990101, u"北京饭店", "BJFD"), Poi(1210, 990101, u"北京宾馆", "BJBG"),
                 Poi(1101, 990101, u"北京餐厅", "BJCT")};
    Lay(spec);
    const uint32_t county[] = {990101};
    // Each list starts with 1201, and whatever follows gives way to 1210. If 1101 were kept, the
    // restaurant would come as a third row.
    const std::vector<std::vector<uint32_t>> lists = {{1201}, {1201, 1101}, {1201, 1101, 1999}};
    for (const auto& kinds : lists) {
        EXPECT_EQ(KeywordSearch(u"北京", 1, county, int32_t(kinds.size()), kinds.data()), 2);
        const QueryRecord& q = OpenPoiArea()->current;
        // Bits 8 to 19 of the flags hold the number of kinds, which stand in codes from
        // categoriesAt on.
        const uint32_t n = (q.flags >> 8) & 0xFFF;
        ASSERT_EQ(n, 2u);
        EXPECT_EQ(q.codes[q.categoriesAt], 1201u);
        EXPECT_EQ(q.codes[q.categoriesAt + 1], 1210u);
    }
    const uint32_t restaurants[] = {1101};
    // A list without 1201 is used as given and finds the restaurant alone.
    EXPECT_EQ(KeywordSearch(u"北京", 1, county, 1, restaurants), 1);
}

// A crossing index of n roads named ...路 in one county, the first crossed by m roads.
KitCrossingIndexSpec Roads(int32_t n, int32_t m) {
    KitCrossingIndexSpec spec;
    for (int32_t i = 0; i < n; ++i) {
        KitCrossingRoad r;
        r.district = 990101;
        // The middle character is the i-th code point from 一, so 250 roads get 250 different
        // names. All of them hold 路, the keyword the test searches for.
        r.name = u"新" + std::u16string(1, char16_t(u'一' + i)) + u"路";
        r.letterKey = "XYL";
        r.middle = {X + i, Y};
        // The condition on i gives crossings to the first road and leaves the others without any.
        for (int32_t k = 0; i == 0 && k < m; ++k)
            r.crossings.push_back(
                {{X + k, Y + 1}, u"横" + std::u16string(1, char16_t(u'一' + k)) + u"街", "HYJ"});
        spec.roads.push_back(r);
    }
    return spec;
}

TEST_F(KeywordDoor, TheCrossroadSearchFillsItsTwoRanges) {
    struct Case {
        int32_t roads, crossings;
        // The table keeps 170 rows for first roads and 30 for crossing ones. The first case goes
        // past both limits and is cut, the second stays below them and gets everything.
        int32_t firstRows, crossingRows;
    } cases[] = {{250, 45, 170, 30}, {3, 2, 3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roads);
        CloseSearchSources(-1);
        LayFiles(
            {{"POI_DATA/RDCRS99.PXD", BuildKitCrossingIndex(Roads(c.roads, c.crossings)).file}});
        // Cleared for each case. Otherwise rows of the large case would still stand behind the
        // three rows of the small one.
        g_KeywordResultTable = KeywordResultTable{};
        ASSERT_EQ(OpenSearchSources(SOURCE_CROSSING_INDEX, 990000), 1);
        EXPECT_EQ(g_CrossingIndexOpen, 1);
        ASSERT_EQ(SearchFirstRoad(u"路", 2, 0, nullptr), c.firstRows);
        EXPECT_EQ(std::u16string(GetFirstRoadResult(0)->name), u"新一路");
        EXPECT_EQ(std::u16string(GetFirstRoadResult(c.firstRows - 1)->name),
                  u"新" + std::u16string(1, char16_t(u'一' + c.firstRows - 1)) + u"路");
        // In the large case this is row 170, where the crossing roads begin, so it also shows that
        // a full first range does not spill into the second.
        EXPECT_EQ(g_KeywordResultTable.results[c.firstRows].name[0], 0)
            << "nothing written past the first roads";
        // Takes row 0 of the search before, the one road that has crossings, so the first search
        // has to come first.
        ASSERT_EQ(SearchSecondRoad(0, u"", 2), c.crossingRows);
        for (int32_t i = 0; i < c.crossingRows; ++i)
            EXPECT_EQ(std::u16string(GetSecondRoadResult(i)->name),
                      u"横" + std::u16string(1, char16_t(u'一' + i)) + u"街");
        // Index -1 gives the start of the second range, and 30, one past its last row, gives null.
        EXPECT_EQ(GetSecondRoadResult(-1), &g_KeywordResultTable.results[170]);
        EXPECT_EQ(GetSecondRoadResult(30), nullptr);
        EXPECT_EQ(SearchSecondRoad(c.firstRows + 100, u"", 2), 0) << "a road not found: no rows";
        CloseSearchSources(SOURCE_CROSSING_INDEX);
        EXPECT_EQ(g_CrossingIndexOpen, 0);
    }
    std::filesystem::remove(Host("POI_DATA/RDCRS99.PXD"));
    LayFiles({});
    EXPECT_EQ(OpenSearchSources(SOURCE_CROSSING_INDEX, 990000), 0) << "no crossing index";
    // Without an open index the answer is -1, which differs from a search that finds no road.
    EXPECT_EQ(SearchFirstRoad(u"长安街", 2, 0, nullptr), -1);
}

TEST_F(KeywordDoor, TheInitialsMaskOverAListAndWithoutTheOption) {
    std::vector<SearchListItem> items(7);
    const char16_t* names[] = {u"北京市", u"白金汉宫", u"东北京城", u"北京",
                               u"北大",   u"南京",     u"A"};
    // copy writes no terminator. At most 31 characters are taken, and the zeros of the fresh items
    // end the names.
    for (size_t i = 0; i < items.size(); ++i)
        std::u16string(names[i]).copy(items[i].name, 31);
    const int32_t count = int32_t(items.size());
    const uint8_t* mask = nullptr;
    ASSERT_EQ(ComputeListInitialKeys(u"BJ", nullptr, items.data(), &count, &mask), 0);
    ASSERT_EQ(mask, GetInitialKeyMask());
    std::string allowed;
    // One byte per letter from A to Z; a value other than zero means that the letter may still be
    // typed.
    for (int32_t i = 0; i < 26; ++i)
        if (mask[i] != 0) allowed += char('A' + i);
    // BJ may stand anywhere in a name: 东北京城 matches from its second character and gives C. 北京 ends
    // with the match and adds nothing, and 北大 and 南京 do not match.
    EXPECT_EQ(allowed, "CFHS") << "城, 汉 and 市 (read fu or shi by the table) follow a match";
    ASSERT_EQ(ComputeListInitialKeys(u"", nullptr, items.data(), &count, &mask), 0);
    EXPECT_NE(mask['N' - 'A'], 0) << "every initial of every name";
    // Anything but capital letters is refused with -2, and the mask of the earlier call is dropped
    // as well, so old keys do not stay grey.
    EXPECT_EQ(ComputeListInitialKeys(u"bj", nullptr, items.data(), &count, &mask), -2);
    EXPECT_EQ(ComputeListInitialKeys(u"B1", nullptr, items.data(), &count, &mask), -2);
    EXPECT_EQ(GetInitialKeyMask(), nullptr);
    // Without an open POI index the prefix reports none: no key is greyed.
    EXPECT_EQ(UpdateInitialKeyMask("GG", 0, nullptr, 0, nullptr), -4);
    EXPECT_EQ(GetInitialKeyMask(), nullptr);
    // Without the option nothing is ever greyed.
    g_NaviConfig.SearchOptions = 11;
    // -1 tells that the option is off, apart from the -2 for a text that is refused.
    EXPECT_EQ(ComputeListInitialKeys(u"BJ", nullptr, items.data(), &count, &mask), -1);
    EXPECT_EQ(UpdateInitialKeyMask("BJ", 0, nullptr, 0, nullptr), -1);
    EXPECT_EQ(GetInitialKeyMask(), nullptr);
    g_NaviConfig.SearchOptions = 111;
    // Makes a mask again, so that the clearing below has something to clear.
    ASSERT_EQ(ComputeListInitialKeys(u"BJ", nullptr, items.data(), &count, &mask), 0);
    ClearInitialKeyMask();
    EXPECT_EQ(GetInitialKeyMask(), nullptr);
    // Without a sub-table the association gives nothing.
    char16_t out[8] = u"xyz";
    EXPECT_EQ(SelectAssocSubTable(990000), 0);
    EXPECT_EQ(GetAssociationCandidates(u"北", 8, out), 0);
    // The buffer held text before the call, so this shows that it is emptied and not merely left
    // alone.
    EXPECT_EQ(out[0], 0);
}

// Typed initials in a county grey the letters no POI name of the county can continue with, from
// the pair index the request asks for; the hidden page's letter stays.
TEST_F(KeywordDoor, TheInitialsMaskComesFromThePairIndex) {
    KitPoiIndexSpec spec;
    // 北京饭店 lies in the next county. Its F would follow BJ, so an F in the mask would show that the
    // county was not respected.
    spec.pois = {Poi(1920, 990101, u"北京加油站", "BJJYZ"), Poi(1101, 990101, u"北京烤鸭", "BJKY"),
                 Poi(1101, 990102, u"北京饭店", "BJFD"), Poi(1921, 990101, u"高冠停车场", "GGTCC")};
    const KitPoiIndex index = BuildKitPoiIndex(spec);
    std::vector<KitPairPoi> pairs;
    // The pair index names each POI by page and index, which are known only once the POI index has
    // placed them. So that index is built first and its order followed here.
    for (const KitPlacedPoi& p : index.order)
        pairs.push_back({spec.pois[p.poi].district, spec.pois[p.poi].kind, p.page, p.index,
                         spec.pois[p.poi].letterKey});
    LayFiles({{"POI_DATA/POI99.PXD", index.file},
              {"POI_DATA/POIFPALL.PXD", BuildKitPairIndex(pairs).file}});
    // Set after SetUp has reset the request and before the first search, which opens the sources.
    settings_->SearchRequest.options[REQUEST_USE_PAIR_INDEX] = 1;
    const uint32_t county[] = {990101};
    const auto allowed = [] {
        std::string letters;
        const uint8_t* mask = GetInitialKeyMask();
        // No mask and a mask without letters both give an empty text, so the last check of the
        // test asks for the pointer itself.
        for (int32_t i = 0; mask != nullptr && i < 26; ++i)
            if (mask[i] != 0) letters += char('A' + i);
        return letters;
    };
    struct Case {
        const char16_t* typed;
        // After BJ the county's names go on with J and K. After GG the name 高冠停车场 gives just T,
        // and the G beside it is the letter that stays.
        const char* letters;
    } cases[] = {{u"BJ", "JK"}, {u"BJJ", "Y"}, {u"GG", "GT"}, {u"GGG", "G"}, {u"ZZ", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.letters));
        EXPECT_EQ(KeywordSearchEx(c.typed, 1, county, 0, nullptr, 0), 0);
        EXPECT_EQ(allowed(), c.letters);
    }
    settings_->SearchRequest.options[REQUEST_USE_PAIR_INDEX] = 0;
    // The sources are closed so that the next search opens them under the changed option.
    CloseSearchSources(-1);
    EXPECT_EQ(KeywordSearchEx(u"BJ", 1, county, 0, nullptr, 0), 0);
    EXPECT_EQ(GetInitialKeyMask(), nullptr) << "no pair index asked for: nothing greyed";
}

} // namespace test_keyword_search
