// Guidance following a car along routes the real planner plans on drawn networks: the car is
// written into VehicleState as positioning publishes it, every 30 m along the route.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/announcement_table.h"
#include "guidance/due_announcements.h"
#include "guidance/guidance_updates.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "guidance/route_totals.h"
#include "mapdb/geom_double.h"
#include "mapdb/map_instance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace test_guidance_drive {

class GuidanceDriveTest : public GuidanceNetTest {
public:
    NetRoute Route(char from, char to, std::vector<char> via = {}) {
        NetRoute r;
        r.from.a = from;
        r.to.a = to;
        for (char v : via) {
            NetPoint p;
            p.a = v;
            r.via.push_back(p);
        }
        return r;
    }
};

// Every manoeuvre that stands first in the table on the way, with where it lies along the route.
struct Seen {
    uint32_t type, subtype, turnClass;
    char at;
    double metres; // from the route's start
};

TEST_F(GuidanceDriveTest, WaypointsAndDestinationCountDown) {
    Build("cell_borders");
    ASSERT_EQ(Plan(Route('I', 'D', {'K', 'G'})), 0);
    StartGuidance();
    g_VehicleState.flags = 0; // not on the route: the ring starts at the route's start
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    GuidanceContext* g = guidance_;
    // Up the secondary road, right along the primary one, down to the via point K, back up to G
    // and C, and right to D.
    ASSERT_EQ(GetUpcomingManeuverCount(&nav_), 3);
    std::vector<Seen> seen;
    auto note = [&](double driven) {
        ManeuverInfo now;
        ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &now), 0);
        const Seen s{now.type, ManeuverSubtype(now), now.turnClass, LetterAt(now.x, now.y),
                     driven + now.distance};
        if (seen.empty() || seen.back().at != s.at || seen.back().type != s.type) seen.push_back(s);
    };
    note(0);
    EXPECT_NEAR(double(g->remainingDistance), 1680, 6);
    const std::vector<CarPlace> places = PlacesAlongRing(30);
    ASSERT_GT(places.size(), 40u);
    ManeuverInfo first;
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &first), 0);
    double lastMetres = 0;
    int checked = 0;
    for (size_t k = 1; k < places.size(); ++k) {
        const CarPlace& p = places[k];
        PlaceCar(p);
        ASSERT_EQ(UpdateGuidanceAtPosition(&nav_), 0) << k << " at " << p.metres;
        ManeuverInfo now;
        if (GetUpcomingManeuverCount(&nav_) < 1) break;
        ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &now), 0);
        note(p.metres);
        // The same manoeuvre first in the table: its distance falls by the distance driven.
        if (now.type == first.type && now.subtypeWord == first.subtypeWord && now.x == first.x &&
            now.y == first.y) {
            EXPECT_NEAR(double(first.distance - now.distance), p.metres - lastMetres, 1.5)
                << k << " at " << p.metres;
            ++checked;
        }
        first = now;
        lastMetres = p.metres;
        // The ring starts at the car's link.
        const RouteLinkEntry* f = RingFirst(g);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(EntryLink(*f), p.link);
    }
    EXPECT_GT(checked, 30);
    const std::vector<Seen> expected = {
        {8, 0, 2, 'A', 160},  // the corner at A: a bend to the right
        {0, 0, 2, 'C', 960},  // right into Drittweg
        {7, 1, 7, 'K', 1120}, // the first via point
        {7, 2, 7, 'G', 1200}, // the second one, back up the street
        {0, 0, 2, 'C', 1280}, // right onto the primary road again
        {7, 0, 7, 'D', 1680}, // the destination
    };
    ASSERT_EQ(seen.size(), expected.size());
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].type, expected[i].type) << i;
        EXPECT_EQ(seen[i].subtype, expected[i].subtype) << i;
        EXPECT_EQ(seen[i].turnClass, expected[i].turnClass) << i;
        EXPECT_EQ(seen[i].at, expected[i].at) << i;
        EXPECT_NEAR(seen[i].metres, expected[i].metres, 8) << i;
    }
    // Both via points are behind the car: their sections are passed.
    EXPECT_EQ(RouteSectionMarks(nav_.route->list->sections[0]), 1u);
    EXPECT_EQ(RouteSectionMarks(nav_.route->list->sections[1]), 1u);
    EXPECT_EQ(GetUpcomingManeuverCount(&nav_), 1);
    ManeuverInfo last;
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &last), 0);
    EXPECT_EQ(last.subtypeWord, 0u);
    EXPECT_LT(last.distance, 35);
}

TEST_F(GuidanceDriveTest, OffTheRouteAndSettingsRefresh) {
    Build("cell_borders");
    ASSERT_EQ(Plan(Route('A', 'D')), 0);
    StartGuidance();
    g_VehicleState.flags = 0;
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    const std::vector<CarPlace> places = PlacesAlongRing(30);
    ASSERT_GT(places.size(), 20u);
    // Half way: the car has driven 600 m.
    const CarPlace& half = places[20];
    PlaceCar(half);
    ASSERT_EQ(UpdateGuidanceAtPosition(&nav_), 0);
    ManeuverInfo dest;
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &dest), 0);
    const int32_t ahead = dest.distance;
    EXPECT_NEAR(ahead, 1200 - half.metres, 4);
    // A settings refresh walks back 310 m and rebuilds, then the update brings it to the car.
    ASSERT_EQ(RefreshGuidanceAfterSettings(&nav_), 0);
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &dest), 0);
    EXPECT_NEAR(dest.distance, ahead, 2);
    // Off the route positioning says so: guidance only notes where the car is.
    PlaceCar(places[22], 2);
    EXPECT_EQ(UpdateGuidanceAtPosition(&nav_), 0);
    EXPECT_EQ(guidance_->lastX, places[22].x);
    // A restart while the car is off the route begins at the route's start.
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &dest), 0);
    EXPECT_NEAR(dest.distance, 1200, 4);
    // On the route, the restart begins at the car.
    PlaceCar(places[22], 1);
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &dest), 0);
    EXPECT_NEAR(dest.distance, 1200 - places[22].metres, 4);
}

// The settings are applied while the program starts, after the route was planned and before the
// car is matched: the first manoeuvre stays planned to be said at once, and once it has been
// said a later refresh does not say it again.
TEST_F(GuidanceDriveTest, SettingsRefreshBeforeTheFirstUpdateKeepsTheFirstAnnouncement) {
    Build("cell_borders");
    ASSERT_EQ(Plan(Route('I', 'D', {'K', 'G'})), 0);
    StartGuidance();
    g_VehicleState.flags = 0;
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    ASSERT_EQ(RefreshGuidanceAfterSettings(&nav_), 0);
    ManeuverInfo first;
    ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &first), 0);
    ASSERT_GT(first.distance, 100);
    ASSERT_GT(guidance_->entryCount, 0);
    // Its first entry covers the whole approach (no margin): due at the route's start.
    const ManeuverEntry planned = guidance_->entries[0];
    EXPECT_EQ(planned.slot, 0);
    EXPECT_EQ(planned.trigger, first.distance);
    EXPECT_EQ(planned.done, 0);
    const std::vector<CarPlace> places = PlacesAlongRing(30);
    ASSERT_GT(places.size(), 2u);
    PlaceCar(places[0]);
    ASSERT_EQ(UpdateGuidanceAtPosition(&nav_), 0);
    ManeuverEntry due{};
    ASSERT_EQ(FindDueEntry(&nav_, 0, 0, 0, &due, nullptr), 1);
    EXPECT_EQ(due.trigger, planned.trigger);
    // Said (marked done): a refresh now settles what is due, nothing is said twice.
    ASSERT_EQ(RefreshGuidanceAfterSettings(&nav_), 0);
    EXPECT_EQ(FindDueEntry(&nav_, 0, 0, 0, &due, nullptr), 0);
}

// What the voice step says at each place of a drive along the route to its via point (K, at
// 1,120 m), the car put there by positioning; places in [skipFrom, skipTo) metres are jumped.
std::vector<std::vector<intptr_t>> SaidOnTheWay(GuidanceDriveTest* t, NavContext* nav,
                                                const std::vector<CarPlace>& places,
                                                double skipFrom, double skipTo) {
    std::vector<std::vector<intptr_t>> said;
    for (size_t k = 1; k < places.size() && places[k].metres < 1180; ++k) {
        if (places[k].metres >= skipFrom && places[k].metres < skipTo) continue;
        t->PlaceCar(places[k]);
        EXPECT_EQ(UpdateGuidanceAtPosition(nav), 0) << places[k].metres;
        PromptItem items[10] = {};
        int16_t slot = -1;
        const int32_t n = ComposeAnnouncement(nav, items, 10, 0, &slot);
        if (n <= 0) continue;
        std::vector<intptr_t> ids;
        for (int32_t i = 0; i < n; ++i)
            ids.push_back(items[i].value);
        said.push_back(ids);
    }
    return said;
}

// The matched car may be held at a junction and then put past the via point behind it in one
// step: the via point's arrival, which the car's window skipped, is said all the same, once.
TEST_F(GuidanceDriveTest, AViaPointJumpedOverIsStillArrivedAt) {
    Build("cell_borders");
    ASSERT_EQ(Plan(Route('I', 'D', {'K'})), 0);
    StartGuidance();
    g_VehicleState.flags = 0;
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    const std::vector<CarPlace> places = PlacesAlongRing(30);
    // On a smooth drive K's arrival (prompt 166, the via point alone) is said once.
    const std::vector<intptr_t> arrival{166};
    const auto smooth = SaidOnTheWay(this, &nav_, places, 0, 0);
    EXPECT_EQ(std::count(smooth.begin(), smooth.end(), arrival), 1);
    // The same route afresh (the drive marked its first section passed), the car put from 990 m
    // to 1,170 m, past K, in one step.
    ASSERT_EQ(Plan(Route('I', 'D', {'K'})), 0);
    g_VehicleState.flags = 0;
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    const auto jumped = SaidOnTheWay(this, &nav_, places, 1000, 1150);
    EXPECT_EQ(std::count(jumped.begin(), jumped.end(), arrival), 1);
}

TEST_F(GuidanceDriveTest, WithoutRouteNothingIsGuided) {
    Build("crossroads");
    StartGuidance();
    EXPECT_EQ(RestartGuidance(&nav_), -1);
    EXPECT_EQ(GetUpcomingManeuverCount(&nav_), 0);
    EXPECT_EQ(RefreshGuidanceAfterSettings(&nav_), 2);
    ManeuverRoadInfo info;
    EXPECT_EQ(GetNextManeuverRoadInfo(&nav_, &info), -1);
}

} // namespace test_guidance_drive
