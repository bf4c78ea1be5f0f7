// The names the point screens give their point, and the destination the around-search result
// screen makes of its result.
#include "hmi/screens/map/point_map_items.h"

#include "core/frame_state.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "search/result_selection.h"
#include "search/selected_point.h"
#include "hmi/route_commands.h"
#include "hmi/screen_manager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace test_point_map_items {

// Drives the naming and destination code through a few globals. The fixture swaps the global
// settings and the result link for its own, and FakeResult hands out g_ResultX, g_ResultY and a
// fixed name, or fails when g_HasResult is 0. Item runs the naming for one caller and current
// screen; the destination test moves the map centre around the result and reads the route points
// back from the settings.
const char16_t kLong[] = u"ABCDEFGHIJKLMNOPQRSTUVWXY";
int32_t g_ResultX, g_ResultY, g_HasResult, g_AskedIndex;

// Writes exactly 20 characters and no terminator, so the code under test must cut the name itself:
// of the 22 in the literal, 20 are copied and 19 survive as "Result-name-twenty-".
int32_t FakeResult(int32_t index, int32_t* x, int32_t* y, char16_t* name20) {
    g_AskedIndex = index;
    if (g_HasResult == 0) return 0;
    *x = g_ResultX;
    *y = g_ResultY;
    for (int i = 0; i < 20; ++i)
        name20[i] = u"Result-name-twenty-two"[i];
    return 1;
}

class PointMapItems : public ::testing::Test {
protected:
    void SetUp() override {
        settings_ = std::make_unique<MainSettings>();
        // TearDown puts this pointer back, since settings_ is freed with the fixture and the
        // global would otherwise dangle.
        saved_ = g_MainSettings;
        g_MainSettings = settings_.get();
        g_PointMapLinks.GetAroundSearchResult = FakeResult;
        std::memset(g_PointMapScreens, 0, sizeof g_PointMapScreens);
        std::memset(g_SelectedPoint.name, 0, sizeof g_SelectedPoint.name);
        // The size includes the terminator: 26 code units, more than the 20 an item holds, so the
        // stored name has to be cut.
        std::memcpy(g_SelectedPoint.name, kLong, sizeof kLong);
        g_HasResult = 1;
        g_ResultX = 400000000;
        g_ResultY = 100000000;
    }
    void TearDown() override {
        g_PointMapLinks = g_DefaultPointMapLinks;
        g_RoutePointCaller = {MAIN_MAP_SCREEN, 0};
        g_MainSettings = saved_;
        SetCurrentScreen(0);
    }
    // Runs FillPointMapItem on a 20-character item copied from given. kLong fills all 20 places
    // without a terminator, so the callee must set the last one to 0 even for a screen that
    // otherwise leaves the item alone.
    std::u16string Item(int32_t caller, int32_t current, const char16_t* given) {
        g_RoutePointCaller.screen = caller;
        SetCurrentScreen(current);
        char16_t item[20] = {};
        for (int i = 0; i < 20 && given[i] != 0; ++i)
            item[i] = given[i];
        FillPointMapItem(item);
        EXPECT_EQ(item[19], 0);
        return std::u16string(item);
    }
    std::unique_ptr<MainSettings> settings_;
    MainSettings* saved_ = nullptr;
};

TEST_F(PointMapItems, EachScreenNamesItsPoint) {
    const struct {
        int32_t caller, current;
        uint8_t moved;
        int32_t hasResult;
        const char16_t* given;
        const char16_t* expected;
    } cases[] = {
        // The stored name, cut to 19 characters.
        {573, 568, 0, 1, u"old", u"ABCDEFGHIJKLMNOPQRS"},
        {575, 568, 0, 1, u"", u"ABCDEFGHIJKLMNOPQRS"},
        {577, 568, 0, 1, u"", u"ABCDEFGHIJKLMNOPQRS"},
        // No caller: the current screen's point.
        {-1, 573, 0, 1, u"", u"ABCDEFGHIJKLMNOPQRS"},
        // A moved point is named by its place (nothing is near here).
        {573, 568, 1, 1, u"old", u"...附近"},
        {574, 568, 1, 1, u"old", u"...附近"},
        // The around-search result's name, or nothing without a result.
        {574, 568, 0, 1, u"old", u"Result-name-twenty-"},
        {574, 568, 0, 0, u"old", u""},
        // Other screens leave the item, at most 19 characters.
        {571, 568, 0, 1, u"given", u"given"},
        {568, 568, 1, 1, kLong, u"ABCDEFGHIJKLMNOPQRS"},
    };
    for (const auto& c : cases) {
        std::memset(g_PointMapScreens, 0, sizeof g_PointMapScreens);
        for (PointMapScreenState& st : g_PointMapScreens)
            st.moved = c.moved;
        g_HasResult = c.hasResult;
        EXPECT_EQ(Item(c.caller, c.current, c.given), c.expected)
            << c.caller << " " << int(c.moved) << " " << c.hasResult;
    }
}

// The result is used while the map centre is at most 1500 units from it on both axes, limit
// included. At dx 1500 the destination keeps x 400000000 and the result's name; at 1501 it becomes
// the centre, 400001501, named by its place.
TEST_F(PointMapItems, TheAroundResultIsTheDestinationWhileThePointStaysNearIt) {
    g_VehicleState.x = 399000000;
    g_VehicleState.y = 99000000;
    g_RoutePointCaller.screen = 574;
    PointMapScreen(574)->listPos = 3;
    const struct {
        int32_t dx, dy, hasResult;
        bool onResult;
    } cases[] = {
        {0, 0, 1, true},      {1500, -1500, 1, true}, {1501, 0, 1, false},
        {0, -1501, 1, false}, {0, 0, 0, false},
    };
    for (const auto& c : cases) {
        g_HasResult = c.hasResult;
        settings_->MapCentreX = g_ResultX + c.dx;
        settings_->MapCentreY = g_ResultY + c.dy;
        // Cleared for each case, so values left by the one before cannot satisfy the checks.
        settings_->Destination = RoutePoint{};
        StorePointMap574Destination();
        const RoutePoint& d = settings_->Destination;
        EXPECT_EQ(d.valid, 1u);
        // The index is listPos unchanged; the fake records it before it looks at g_HasResult, so
        // the check also fits the case without a result.
        EXPECT_EQ(g_AskedIndex, 3);
        EXPECT_EQ(d.x, c.onResult ? g_ResultX : settings_->MapCentreX) << c.dx << " " << c.dy;
        EXPECT_EQ(d.y, c.onResult ? g_ResultY : settings_->MapCentreY) << c.dx << " " << c.dy;
        EXPECT_EQ(std::u16string(d.name), c.onResult ? u"Result-name-twenty-" : u"...附近")
            << c.dx << " " << c.dy;
        // The start is the car.
        EXPECT_EQ(settings_->StartPoint.x, g_VehicleState.x);
        EXPECT_EQ(settings_->StartPoint.valid, 1u);
    }
}

} // namespace test_point_map_items
