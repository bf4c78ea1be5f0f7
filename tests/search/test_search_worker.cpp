// The name-search worker's request as QueueSearch stores it (the thread started but never woken:
// what it searches is the stored copy), and every operation without a worker. The searches
// themselves, the codes and the shut-down run through the real start-up (tests/e2e).
#include "search/search_worker.h"

#include "core/config.h"
#include "search/keyword_search.h"
#include "search/search_request.h"
#include "tests/search/index/poi_index_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace test_search_worker {

using namespace poi_index_fixture;

class SearchWorkerRequest : public PoiIndexCard {
public:
    void SetUp() override {
        PoiIndexCard::SetUp();
        g_NaviConfig = NaviConfig{};
        KitPoiIndexSpec spec;
        spec.pois = {Poi(1201, 990101, u"北京饭店", "BJFD")};
        Lay(spec);
    }
    void TearDown() override {
        StopSearchWorker();
        CloseSearchSources(-1);
        g_NaviConfig = NaviConfig{};
        PoiIndexCard::TearDown();
    }
    void Start(int32_t options) {
        g_NaviConfig.SearchOptions = options;
        g_SearchRequestPrepared = 0;
        ResetSearchRequest(&settings_->SearchRequest);
    }
    static std::vector<uint32_t> Categories() {
        const WorkerRequest& r = g_SearchWorker->request;
        return std::vector<uint32_t>(r.categories, r.categories + r.categoryCount);
    }
};

TEST_F(SearchWorkerRequest, CategoriesDistrictsAndKeywordAsStored) {
    Start(111);
    ASSERT_EQ(StartSearchWorker(), 1);
    ASSERT_NE(g_SearchWorker, nullptr);
    const uint32_t county[] = {990101};
    struct Case {
        std::vector<uint32_t> given, stored;
    } cases[] = {
        {{1201}, {1201, 1210}},
        {{1201, 1210}, {1201, 1210}},
        {{1101, 1201, 1201}, {1101, 1201, 1201, 1210}},
        {{1201, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {1201, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {{}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(QueueSearch(u"北京", 1, county, int32_t(c.given.size()), c.given.data()), 0);
        EXPECT_EQ(Categories(), c.stored) << c.given.size() << " given";
    }
    const WorkerRequest& r = g_SearchWorker->request;
    EXPECT_EQ(r.keywordMode, uint32_t(KEYWORD_MODE_CHINESE));
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(r.keyword)), u"北京");
    EXPECT_EQ(r.districtCount, 1u);
    EXPECT_EQ(r.districts[0], 990101u);
    EXPECT_EQ(g_SearchWorker->state, WORKER_IDLE) << "queued, not woken";
    // Letters are stored narrow; a province-level region is searched whole.
    const uint32_t province[] = {990000, 990101};
    ASSERT_EQ(QueueSearch(u"BJFD", 2, province, 0, nullptr), 0);
    EXPECT_EQ(r.keywordMode, uint32_t(KEYWORD_MODE_LETTERS));
    EXPECT_STREQ(reinterpret_cast<const char*>(r.keyword), "BJFD");
    EXPECT_EQ(r.districtCount, 0u);
    EXPECT_EQ(settings_->SearchRequest.regionDistrict, 990000u) << "the index of the region";
    // A keyword longer than the slot is cut, terminated.
    ASSERT_EQ(
        QueueSearch(u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, county, 0, nullptr),
        0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r.keyword)).size(), 43u);
    StopSearchWorker();
    EXPECT_EQ(g_SearchWorker, nullptr);
}

TEST_F(SearchWorkerRequest, WithoutAWorkerEveryOperationSaysSo) {
    Start(101);
    EXPECT_EQ(StartSearchWorker(), 0);
    EXPECT_EQ(g_SearchWorker, nullptr);
    const uint32_t county[] = {990101};
    EXPECT_EQ(QueueSearch(u"北京", 1, county, 0, nullptr), -1);
    WakeSearchWorker();
    CancelSearch();
    PostSearchResultCount(205);
    EXPECT_EQ(FetchSearchResults(4), -1);
    EXPECT_EQ(MemoVisibleResults(0), -1);
    EXPECT_EQ(VisibleResultsChanged(), 0);
    StopSearchWorker();
}

} // namespace test_search_worker
