// The route points' working copy: what it takes from the settings, what it gives back, and the
// avoid point that lies too close to another point.
#include "hmi/screens/menus/route/route_points_screen.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "mapdb/geom_double.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test_route_point_edit {

// Checks how the route points' working copy is filled from the settings, edited, written back and
// searched for a badly placed avoid point. The fixture puts fresh settings and engine parameters
// behind the global pointers, because the functions under test take their data from globals and
// not from arguments. A load copies into g_RoutePointEdit and two separate counters, and a store
// copies them back. The conflict search is driven by filling the working copy directly, without a
// load.
constexpr int32_t kX = 418000000, kY = 143000000; // about 116.1E 39.7N

// The saved pointers are member initialisers, so they are taken when the fixture is constructed,
// before SetUp redirects the globals. TearDown must put them back, since the objects behind the
// new pointers die with the fixture.
struct Fixture : ::testing::Test {
    std::unique_ptr<MainSettings> settings = std::make_unique<MainSettings>();
    std::unique_ptr<EngineParams> params = std::make_unique<EngineParams>();
    MainSettings* savedSettings = g_MainSettings;
    EngineParams* savedParams = g_EngineParams;
    void SetUp() override {
        g_MainSettings = settings.get();
        g_EngineParams = params.get();
        // The working copy is a global that outlives a test, so points left by the previous one
        // are cleared here.
        g_RoutePointEdit = {};
    }
    void TearDown() override {
        g_MainSettings = savedSettings;
        g_EngineParams = savedParams;
    }
};

RoutePoint Point(int32_t x, int32_t y, const char16_t* name) {
    RoutePoint p{};
    p.x = x;
    p.y = y;
    // At most 19 units are copied into the zeroed field, so a longer name is cut and a terminator
    // still follows it.
    for (int32_t i = 0; name[i] != 0 && i < 19; ++i)
        p.name[i] = name[i];
    p.valid = 1;
    return p;
}

// The largest northward step that is still within 50 m of (kX, kY).
int32_t StepWithin50() {
    // Bisection that keeps lo within 50 m and hi beyond it. It stops when hi is lo + 1, so the
    // result is the last whole unit inside the limit and one unit more is already outside.
    int32_t lo = 0, hi = 10000; // 10,000 units ~ 300 m
    while (hi - lo > 1) {
        int32_t mid = (lo + hi) / 2;
        if (PlaneDistanceMetres(kX, kY, kX, kY + mid) <= 50.0)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

using RoutePointEditTest = Fixture;

TEST_F(RoutePointEditTest, LoadsTheSettingsAndStoresThemBack) {
    settings->StartPoint = Point(kX, kY, u"起点");
    settings->ViaPoints[0] = Point(kX + 1000, kY, u"经一");
    settings->ViaPoints[1] = Point(kX + 2000, kY, u"经二");
    // The working copy has room for two via points. This third one is here to show that a store
    // leaves its slot as it was.
    settings->ViaPoints[2] = Point(kX + 3000, kY, u"not carried");
    settings->AvoidPoints[0] = Point(kX + 4000, kY, u"避");
    settings->Destination = Point(kX + 5000, kY, u"终点");
    settings->ViaPointCount = 2;
    settings->AvoidPointCount = 1;
    params->routeRequest.criterion = 16;
    LoadRoutePointEdit();
    EXPECT_EQ(std::u16string(g_RoutePointEdit.start.name), u"起点");
    EXPECT_EQ(std::u16string(g_RoutePointEdit.via1.name), u"经一");
    EXPECT_EQ(std::u16string(g_RoutePointEdit.via2.name), u"经二");
    EXPECT_EQ(std::u16string(g_RoutePointEdit.avoid.name), u"避");
    EXPECT_EQ(g_RoutePointEdit.destination.x, kX + 5000);
    EXPECT_EQ(g_EditViaPointCount, 2);
    EXPECT_EQ(g_EditAvoidPointCount, 1);
    EXPECT_EQ(g_RoutePointEdit.criterionValue, 16u);

    // Edits reach the settings only through the store.
    g_RoutePointEdit.destination = Point(kX - 7000, kY, u"新终点");
    // Clearing valid and lowering the counter are two separate edits; the store has to carry both.
    g_RoutePointEdit.via1.valid = 0;
    g_EditViaPointCount = 1;
    g_RoutePointEdit.criterionValue = 8;
    // Checked before the store: the settings must still hold the destination that was loaded.
    EXPECT_EQ(settings->Destination.x, kX + 5000);
    StoreRoutePointEdit();
    EXPECT_EQ(std::u16string(settings->Destination.name), u"新终点");
    EXPECT_EQ(settings->ViaPoints[0].valid, 0u);
    EXPECT_EQ(settings->ViaPointCount, 1);
    EXPECT_EQ(params->routeRequest.criterion, 8u);
    EXPECT_EQ(std::u16string(settings->ViaPoints[2].name), u"not carried");
}

TEST_F(RoutePointEditTest, AnUnsetStartBecomesTheCarNamelessWithoutAFix) {
    g_VehicleState.x = kX + 123;
    g_VehicleState.y = kY - 45;
    settings->StartPoint = Point(1, 2, u"old");
    settings->StartPoint.valid = 0;
    // With state 2 the car's position is used for the start, but the point gets no name, so the
    // earlier "old" must be gone as well.
    settings->GpsFixState = 2; // demonstration positions
    LoadRoutePointEdit();
    // Loading writes too: the start filled in from the car goes into the settings themselves, not
    // just into the working copy.
    EXPECT_EQ(settings->StartPoint.valid, 1u);
    EXPECT_EQ(settings->StartPoint.x, kX + 123);
    EXPECT_EQ(settings->StartPoint.y, kY - 45);
    EXPECT_EQ(settings->StartPoint.name[0], 0);
    EXPECT_EQ(g_RoutePointEdit.start.x, kX + 123);
    // A set start is never moved to the car.
    settings->StartPoint = Point(kX, kY, u"家");
    LoadRoutePointEdit();
    EXPECT_EQ(g_RoutePointEdit.start.x, kX);
    EXPECT_EQ(std::u16string(g_RoutePointEdit.start.name), u"家");
}

TEST_F(RoutePointEditTest, CriterionIndexesBothWays) {
    const struct {
        int32_t index;
        uint32_t value;
    } pairs[] = {{0, 1}, {1, 8}, {2, 16}, {3, 2}};
    for (const auto& p : pairs) {
        EXPECT_EQ(RouteCriterionOfIndex(p.index), p.value);
        EXPECT_EQ(RouteCriterionIndexOf(p.value), p.index);
    }
    // An index outside 0 to 3 gives criterion 1, the same as index 0.
    EXPECT_EQ(RouteCriterionOfIndex(-1), 1u);
    EXPECT_EQ(RouteCriterionOfIndex(4), 1u);
    // A value that is not in the table gives index 3, so the way back from there yields 2 and not
    // the value that went in.
    EXPECT_EQ(RouteCriterionIndexOf(4), 3);
    EXPECT_EQ(RouteCriterionIndexOf(0), 3);
}

TEST_F(RoutePointEditTest, AnAvoidPointWithin50MetresIsFoundInOrder) {
    const int32_t in = StepWithin50();
    // Guards the table below: a failed bisection would return a step near 0, and the edge cases
    // would then test nothing. At roughly 300 m for 10,000 units, 50 m is about 1,700 units.
    ASSERT_GT(in, 100);
    const double atEdge = PlaneDistanceMetres(kX, kY, kX, kY + in);
    ASSERT_GT(atEdge, 49.9); // the step is as near 50 m as whole units go
    const RoutePoint far = Point(kX + 900000, kY, u"far");
    const struct {
        const char* what;
        RoutePoint start, destination, via1, via2;
        // Units the avoid point lies north of (kX, kY), where the near points of each row stand; 0
        // puts it right on them.
        int32_t dy;
        int32_t expected;
    } cases[] = {
        {"start at 50 m", Point(kX, kY, u"s"), far, far, far, in, AVOID_NEAR_START},
        {"start just past 50 m", Point(kX, kY, u"s"), far, far, far, in + 1, AVOID_CONFLICT_NONE},
        {"destination at 50 m", far, Point(kX, kY, u"d"), far, far, in, AVOID_NEAR_DESTINATION},
        {"first via", far, far, Point(kX, kY, u"v"), far, 0, AVOID_NEAR_VIA},
        {"second via", far, far, far, Point(kX, kY, u"v"), 10, AVOID_NEAR_VIA},
        {"start before destination", Point(kX, kY, u"s"), Point(kX, kY, u"d"), far, far, 0,
         AVOID_NEAR_START},
        {"destination before via", far, Point(kX, kY, u"d"), Point(kX, kY, u"v"), far, 0,
         AVOID_NEAR_DESTINATION},
    };
    for (const auto& c : cases) {
        g_RoutePointEdit.start = c.start;
        g_RoutePointEdit.destination = c.destination;
        g_RoutePointEdit.via1 = c.via1;
        g_RoutePointEdit.via2 = c.via2;
        g_RoutePointEdit.avoid = Point(kX, kY + c.dy, u"a");
        EXPECT_EQ(FindAvoidPointConflict(), c.expected) << c.what;
    }
    // An unset avoid point, or unset points beside it, are never too close.
    g_RoutePointEdit.avoid.valid = 0;
    EXPECT_EQ(FindAvoidPointConflict(), AVOID_CONFLICT_NONE);
    g_RoutePointEdit = {};
    // The other points are zeroed and so share the position (0, 0) with the avoid point. The
    // distance is 0, and only their valid flag of 0 keeps them from being reported.
    g_RoutePointEdit.avoid = Point(0, 0, u"a");
    EXPECT_EQ(FindAvoidPointConflict(), AVOID_CONFLICT_NONE);
}

} // namespace test_route_point_edit
