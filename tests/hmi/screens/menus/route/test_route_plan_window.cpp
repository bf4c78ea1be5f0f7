// The stored plans' window of six records over RPParams.pxd: whichever row the list paints, the
// window is moved to hold it and read again, for lists of every length up to 25 and in every
// order of rows; deleting keeps the window on records that exist.
#include "tests/params/params_fixture.h"

#include "core/engine_memory.h"
#include "hmi/list_control.h"
#include "hmi/screens/menus/route/route_plans_screen.h"
#include "hmi/screens/menus/route/route_points_screen.h"
#include "params/userlists.h"
#include "tools/paramkit/paramkit.h"

#include <random>
#include <string>
#include <vector>

namespace test_route_plan_window {

using paramkit::Bytes;

std::u16string NameOf(int32_t i) {
    return u"plan " + std::u16string(1, char16_t(u'A' + i / 26)) +
           std::u16string(1, char16_t(u'a' + i % 26));
}

class PlanWindowCard : public ParamsCard {
protected:
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        savedCapacity_ = g_RoutePlanCapacity;
        g_RoutePlanCapacity = 1000;
        window_.assign(ROUTE_PLAN_RECORD_SIZE, 0);
        g_RoutePlanRecord = window_.data();
    }
    void TearDown() override {
        g_RoutePlanCapacity = savedCapacity_;
        g_RoutePlanRecord = nullptr;
        ParamsCard::TearDown();
    }
    void WritePlans(int32_t count) {
        std::vector<Bytes> plans;
        const Bytes point = paramkit::OldDestination(1, 2, u"p");
        for (int32_t i = 0; i < count; ++i)
            plans.push_back(paramkit::RoutePlan(NameOf(i), point, point, {}, {}, 1));
        std::ofstream(card_ / "NaviParamsFile" / "RPParams.pxd", std::ios::binary)
            .write(reinterpret_cast<const char*>(paramkit::RoutePlansFile(1000, plans).data()),
                   std::streamsize(paramkit::RoutePlansFile(1000, plans).size()));
        LoadRoutePlanFile();
        g_RoutePlanIndex = 0;
        g_RoutePlanLoadCount = std::min(g_RoutePlanCount, 6);
        LoadRoutePlanRecord();
    }
    std::u16string WindowName(int32_t row) const {
        const auto* plans = reinterpret_cast<const RoutePlanEntry*>(window_.data());
        const int32_t at = row - g_RoutePlanIndex;
        if (at < 0 || at >= g_RoutePlanLoadCount) return u"<outside>";
        return std::u16string(plans[at].name);
    }
    int32_t savedCapacity_ = 0;
    std::vector<uint8_t> window_;
};

TEST_F(PlanWindowCard, EveryRowOfEveryListIsReadIntoTheWindowInAnyOrder) {
    std::mt19937 random(78);
    for (int32_t count = 0; count <= 25; ++count) {
        WritePlans(count);
        ASSERT_EQ(g_RoutePlanCount, count);
        std::vector<int32_t> order;
        for (int32_t r = 0; r < count; ++r)
            order.push_back(r); // forwards, as pages are painted
        for (int32_t r = count - 1; r >= 0; --r)
            order.push_back(r); // backwards, as the list pages up
        for (int32_t k = 0; k < 3 * count; ++k)
            order.push_back(int32_t(random() % uint32_t(count))); // jumps
        for (int32_t row : order) {
            ASSERT_EQ(ShowRoutePlanInWindow(row), 1) << count << " " << row;
            EXPECT_EQ(WindowName(row), NameOf(row)) << count << " " << row;
            EXPECT_GE(g_RoutePlanIndex, 0);
            EXPECT_LE(g_RoutePlanLoadCount, 6);
            EXPECT_LE(g_RoutePlanIndex + g_RoutePlanLoadCount, count) << count << " " << row;
        }
        // Rows that do not exist are never read.
        EXPECT_EQ(ShowRoutePlanInWindow(count), 0);
        EXPECT_EQ(ShowRoutePlanInWindow(-1), 0);
    }
}

TEST_F(PlanWindowCard, DeletingKeepsTheWindowOnRecordsThatExist) {
    const struct {
        int32_t count, shown, deleted;
    } cases[] = {
        {1, 0, 0},    // the only plan
        {7, 6, 6},    // the last page's only row: the window goes six back
        {12, 11, 11}, // the last row of a full last page
        {12, 3, 3},   // a row of the first page
        {25, 24, 20},
    };
    for (const auto& c : cases) {
        WritePlans(c.count);
        ASSERT_EQ(ShowRoutePlanInWindow(c.shown), 1);
        DeleteRoutePlanAt(uint16_t(c.deleted));
        EXPECT_EQ(g_RoutePlanCount, c.count - 1) << c.count;
        EXPECT_LE(g_RoutePlanIndex + g_RoutePlanLoadCount, g_RoutePlanCount) << c.count;
        for (int32_t r = g_RoutePlanIndex; r < g_RoutePlanIndex + g_RoutePlanLoadCount; ++r) {
            const int32_t was = r < c.deleted ? r : r + 1;
            EXPECT_EQ(WindowName(r), NameOf(was)) << c.count << " " << r;
        }
        // The file holds the others in their order.
        for (int32_t r = 0; r < g_RoutePlanCount; ++r) {
            ASSERT_EQ(ShowRoutePlanInWindow(r), 1);
            EXPECT_EQ(WindowName(r), NameOf(r < c.deleted ? r : r + 1));
        }
    }
}

} // namespace test_route_plan_window
