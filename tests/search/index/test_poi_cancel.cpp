// A search in a second thread, slowed page by page, cancelled and closed from the main thread:
// the search ends incomplete and the next one starts anew; a close waits for the search to
// stop before it frees the work area, and gives up (212) on one that does not stop.
#include "tests/search/index/poi_index_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace test_poi_cancel {

using namespace poi_index_fixture;

std::atomic<int32_t> g_PageMs{0};

int32_t SlowStep(int32_t step, int32_t total) {
    CountStep(step, total);
    std::this_thread::sleep_for(std::chrono::milliseconds(g_PageMs.load()));
    return step;
}

// Forty pages of ten stations.
KitPoiIndexSpec ManyPages() {
    KitPoiIndexSpec spec;
    spec.pageRecords = 10;
    for (int32_t i = 0; i < 400; ++i)
        spec.pois.push_back(
            Poi(1919, 990101, u"车站" + std::u16string(1, char16_t(u'一' + i % 9)), "CZ"));
    return spec;
}

class PoiCancel : public PoiIndexCard {
public:
    void SetUp() override {
        PoiIndexCard::SetUp();
        settings_->searchCallbacks[2] = SlowStep;
        g_PageMs = 5;
    }
    static void WaitForSteps(int32_t n) {
        for (int32_t i = 0; i < 4000 && g_Steps.load() < n; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(PoiCancel, ACancelledSearchEndsIncompleteAndTheNextStartsAnew) {
    Lay(ManyPages());
    SearchRequest r = Request();
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    std::atomic<int32_t> found{-9};
    std::thread worker([&] { found = Wide(u"车站"); });
    WaitForSteps(3);
    EXPECT_EQ(CancelPoiSearch(), 0);
    EXPECT_EQ(CancelPoiSearch(), 211) << "a cancel is pending";
    worker.join();
    EXPECT_GT(found.load(), 0);
    EXPECT_LT(found.load(), 200) << "stopped early";
    EXPECT_EQ(g_LastComplete.load(), 0);
    EXPECT_EQ(CancelPoiSearch(), 211) << "no search runs";
    // The same keyword again is a new search: from the first page until a match finds the list
    // full, on page 21.
    ResetCounts();
    g_PageMs = 0;
    EXPECT_EQ(Wide(u"车站"), 200);
    EXPECT_EQ(g_Steps.load(), 21);
}

TEST_F(PoiCancel, ACloseWaitsForTheSearchThenFrees) {
    Lay(ManyPages());
    SearchRequest r = Request(990000, 1000);
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    std::atomic<int32_t> found{-9};
    std::thread worker([&] { found = Wide(u"车站"); });
    WaitForSteps(2);
    EXPECT_EQ(ClosePoiSearch(), 0);
    EXPECT_EQ(GetMapInstance()->searchArea, nullptr);
    worker.join();
    EXPECT_GT(found.load(), 0);
    EXPECT_LT(found.load(), 400) << "the close's cancel stopped it";
    EXPECT_EQ(Wide(u"车站"), -4) << "nothing open";
}

TEST_F(PoiCancel, ACloseGivesUpOnASearchThatDoesNotStop) {
    Lay(ManyPages());
    SearchRequest r = Request();
    ASSERT_EQ(OpenPoiIndex(&r), 0);
    g_PageMs = 1500; // longer than the close's eleven waits of 100 ms
    std::thread worker([&] { Wide(u"车站"); });
    WaitForSteps(1);
    EXPECT_EQ(ClosePoiSearch(), 212);
    EXPECT_NE(GetMapInstance()->searchArea, nullptr) << "nothing freed";
    g_PageMs = 0;
    worker.join();
    EXPECT_EQ(ClosePoiSearch(), 0);
}

} // namespace test_poi_cancel
