// The manoeuvres that come out of drawn junctions: every route of the table is planned by the
// real planner, guidance restarts on it and its table must hold exactly the expected
// manoeuvres (type, subtype, turn class, the letter of the point, the road name led onto).
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "core/mainsettings.h"
#include "guidance/guidance_updates.h"
#include "guidance/junction/junction_branches.h"
#include "guidance/junction/roundabout.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "tools/routekit/route_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test_junction_maneuvers {

const char* const kJunctionNets = "../../guidance/junction/nets/";

class JunctionManeuverTest : public GuidanceNetTest {
public:
    NetRoute Route(char from, char to) {
        NetRoute r;
        r.from.a = from;
        r.to.a = to;
        return r;
    }
    // The table's manoeuvres as "type/subtype class@letter" (a roundabout entry with its exit).
    std::vector<std::string> Maneuvers() {
        std::vector<std::string> out;
        const int16_t n = GetUpcomingManeuverCount(&nav_);
        for (int16_t i = 0; i < n; ++i) {
            ManeuverInfo m;
            if (GetUpcomingManeuver(&nav_, i, &m) != 0) break;
            char b[64];
            const char at = LetterAt(m.x, m.y);
            int k = std::snprintf(b, sizeof b, "%u/%u c%u@%c", m.type, ManeuverSubtype(m),
                                  m.turnClass, at != 0 ? at : '?');
            if (m.type == 4 && ManeuverSubtype(m) == 4)
                std::snprintf(b + k, sizeof b - size_t(k), " exit %u/%u", RoundaboutExitIndex(m),
                              RoundaboutExitCount(m));
            out.push_back(b);
        }
        return out;
    }
    // The table joined by " ".
    std::string Table() {
        std::string out;
        for (const std::string& m : Maneuvers())
            out += (out.empty() ? "" : " ") + m;
        return out;
    }
    // A net of this folder, or else the route planner's.
    static std::string NetPath(const std::string& name) {
        const bool own =
            std::ifstream(NaviSourceDir() + "/tests/guidance/junction/nets/" + name + ".net")
                .good();
        return own ? std::string(kJunctionNets) + name : name;
    }
    void Guide(const std::string& net, char from, char to) {
        Build(net);
        ASSERT_EQ(Plan(Route(from, to)), 0) << net << " " << from << to;
        StartGuidance();
        g_VehicleState.flags = 0; // the ring starts at the route's start
        ASSERT_EQ(RestartGuidance(&nav_), 0);
    }
    // Drives the car along the whole route every `step` metres as positioning would publish it,
    // calling at(place) after each update. The ring reaches only the look-ahead beyond the car,
    // so once half of the places are driven they are taken afresh from the ring as it stands,
    // from the one nearest the car on.
    template <typename At>
    void DriveRoute(double step, At&& at) {
        double driven = 0;
        for (bool first = true;; first = false) {
            const std::vector<CarPlace> places = PlacesAlongRing(step);
            size_t i = 0;
            double base = 0;
            if (!first) {
                double best = 1e18;
                for (size_t k = 0; k < places.size(); ++k) {
                    const double d = DistanceMetres(places[k].x, places[k].y, g_VehicleState.x,
                                                    g_VehicleState.y);
                    if (d < best) best = d, i = k;
                }
                ASSERT_LT(best, step) << "the ring has left the car at " << driven;
                base = driven - places[i].metres;
                ++i;
            }
            const size_t half = i + (places.size() - i) / 2;
            for (; i < places.size() && (i <= half || i + 1 == places.size()); ++i) {
                CarPlace p = places[i];
                p.metres += base;
                PlaceCar(p);
                ASSERT_EQ(UpdateGuidanceAtPosition(&nav_), 0) << p.metres;
                driven = p.metres;
                at(p);
                if (::testing::Test::HasFatalFailure()) return;
            }
            if (i >= places.size()) return;
        }
    }
    // Drives the car along the ring every 10 m as positioning would publish it: after each update
    // the table must be the restart's `table` from the first manoeuvre not yet passed on (those
    // beyond the restart's table may join at its end), each of them first in turn, none coming
    // back once passed, the destination (at the letter `to`) last.
    void ExpectDrivenInOrder(const std::string& route, const char* table, char to) {
        std::vector<std::string> expected;
        // A manoeuvre starts at each "type/subtype" word (not the exit's "index/count").
        std::istringstream words(table);
        std::string before;
        for (std::string w; words >> w; before = w) {
            if (w.find('/') != std::string::npos && before != "exit")
                expected.push_back(w);
            else if (!expected.empty())
                expected.back() += " " + w;
        }
        ASSERT_EQ(Maneuvers(), expected) << route;
        size_t passed = 0;                        // expected manoeuvres behind the car
        std::vector<bool> first(expected.size()); // each one seen first in the table
        first[0] = true;
        std::vector<std::string> now;
        int32_t updates = 0;
        DriveRoute(10, [&](const CarPlace& p) {
            ++updates;
            now = Maneuvers();
            ASSERT_FALSE(now.empty()) << route << " at " << p.metres;
            size_t at = passed;
            while (at < expected.size() && expected[at] != now[0])
                ++at;
            if (at == expected.size()) {
                // Only past the restart's table may a manoeuvre be new.
                EXPECT_EQ(passed + 1, expected.size())
                    << route << " at " << p.metres << ": " << now[0];
                return;
            }
            passed = at;
            first[at] = true;
            for (size_t j = 0; j < now.size() && at + j < expected.size(); ++j)
                EXPECT_EQ(now[j], expected[at + j]) << route << " at " << p.metres << " #" << j;
        });
        ASSERT_GT(updates, 5) << route;
        for (size_t k = 0; k < expected.size(); ++k)
            EXPECT_TRUE(first[k]) << route << ": " << expected[k] << " never first";
        ASSERT_FALSE(now.empty());
        EXPECT_EQ(now.back().rfind(std::string("7/0 c7@") + to, 0), 0u)
            << route << ": " << now.back();
    }
    // The ring entry that ends at the letter (travelling from `from`).
    const RouteLinkEntry* EntryInto(char from, char at) {
        const LinkAt l = Between(from, at);
        for (const RouteLinkEntry* e = RingFirst(guidance_); e != nullptr;
             e = RingNext(guidance_, e))
            if (e->cellId == l.cell && EntryLink(*e) == l.link) return e;
        ADD_FAILURE() << "no ring entry " << from << at;
        return nullptr;
    }
};

// Every fixture route with the table guidance must build for it, as "type/subtype class@letter"
// (with the roundabout exit index and count after a roundabout entry).
struct FixtureRoute {
    const char* net;
    char from, to;
    const char* table;
} const kFixtureRoutes[] = {
    // Crossroads: right, left, straight on under the same name (nothing to say), right.
    {"crossroads", 'A', 'D', "0/0 c2@E 7/0 c7@D"},
    {"crossroads", 'B', 'C', "0/0 c5@E 7/0 c7@C"},
    {"crossroads", 'A', 'C', "7/0 c7@C"},
    {"crossroads", 'C', 'B', "0/0 c2@E 7/0 c7@B"},
    // The left turn at E is banned: on to the dead end C, back there (a turn back on the
    // road come by) and right at E.
    {"crossroads", 'A', 'B', "0/0 c4@C 0/0 c2@E 7/0 c7@B"},
    // A Y fork: keep left, keep right.
    {"yfork", 'A', 'C', "0/0 c6@B 7/0 c7@C"},
    {"yfork", 'A', 'D', "0/0 c1@B 7/0 c7@D"},
    // Sharply back (162 degrees) to the right and to the left, beside a right angle.
    {"sharp", 'A', 'R', "0/0 c3@X 7/0 c7@R"},
    {"sharp", 'A', 'L', "0/0 c4@X 7/0 c7@L"},
    {"sharp", 'A', 'S', "0/0 c2@X 7/0 c7@S"},
    // Over the U-turn connector of a divided road: two right turns.
    {"divided", 'A', 'D', "0/0 c2@B 0/0 c2@E 7/0 c7@D"},
    // Up the ramp (its corner a bend), a toll station not shown (setting 101 off) and off
    // the motorway at its end.
    {"motorway", 'E', 'H', "8/0 c2@A 6/0 c0@B 5/0 c2@D"},
    // A named border control on the way.
    {"border_control", 'A', 'D', "10/4 c7@B 7/0 c7@D"},
    // Bends: 60 degrees is said, 40 is not.
    {"junctions", 'A', 'C', "8/0 c2@B 7/0 c7@C"},
    {"junctions", 'D', 'F', "7/0 c7@F"},
    // A T junction: right into the stub from either side... and out of it to the right.
    {"junctions", 'G', 'J', "0/0 c2@H 7/0 c7@J"},
    {"junctions", 'J', 'I', "0/0 c2@H 7/0 c7@I"},
    {"junctions", 'I', 'J', "0/0 c5@H 7/0 c7@J"},
    // Out of a street that ends on a road running both ways from the T: which way is said,
    // the slight one too; where the road ahead is another road than the one to the left, the
    // slight way simply follows the road.
    {"t_join", 'S', 'R', "0/0 c1@T 7/0 c7@R"},
    {"t_join", 'S', 'L', "0/0 c5@T 7/0 c7@L"},
    {"t_join", 'V', 'W', "7/0 c7@W"},
    // The divided road's carriageways count as one road straight ahead: right into the side
    // street, straight on (nothing to say) onto the east-bound carriageway.
    {"junctions", 'W', 'S', "0/0 c2@X 7/0 c7@S"},
    {"junctions", 'W', 'U', "7/0 c7@U"},
    // Roundabouts: the exit counted from the entry among the roads one may leave by.
    {"roundabout", 'W', 'E', "4/4 c0@Q exit 1/4 5/4 c1@S 7/0 c7@E"},
    {"roundabout", 'E', 'W', "4/4 c0@S exit 1/4 5/4 c1@Q 7/0 c7@W"},
    {"roundabout", 'N', 'T', "4/4 c0@P exit 1/4 5/4 c1@R 7/0 c7@T"},
    {"roundabout", 'T', 'N', "4/4 c0@R exit 1/4 5/4 c1@P 7/0 c7@N"},
    {"roundabout", 'W', 'N', "4/4 c5@Q exit 2/4 5/4 c1@P 7/0 c7@N"},
    // The first exit, a right turn on the way in.
    {"roundabout", 'W', 'T', "4/4 c2@Q exit 0/4 5/4 c1@R 7/0 c7@T"},
    // Six nodes, the divided road's two carriageways (at T and U) one exit.
    {"roundabout6", 'A', 'D', "4/4 c0@P exit 2/5 5/4 c2@S 7/0 c7@D"},
    {"roundabout6", 'A', 'Y', "4/4 c5@P exit 3/5 5/4 c1@T 7/0 c7@Y"},
    {"roundabout6", 'Y', 'A', "4/4 c2@U exit 0/5 5/4 c2@P 7/0 c7@A"},
    {"roundabout6", 'Y', 'D', "4/4 c5@U exit 3/5 5/4 c2@S 7/0 c7@D"},
    {"roundabout6", 'B', 'A', "4/4 c5@Q exit 3/5 5/4 c2@P 7/0 c7@A"},
    {"roundabout6", 'A', 'B', "4/4 c2@P exit 0/5 5/4 c2@Q 7/0 c7@B"},
    {"roundabout6", 'A', 'C', "4/4 c2@P exit 1/5 5/4 c2@R 7/0 c7@C"},
    // Three arms: each exit from each arm.
    {"roundabout3", 'A', 'B', "4/4 c2@P exit 0/3 5/4 c1@Q 7/0 c7@B"},
    {"roundabout3", 'A', 'C', "4/4 c5@P exit 1/3 5/4 c1@R 7/0 c7@C"},
    {"roundabout3", 'B', 'C', "4/4 c1@Q exit 0/3 5/4 c1@R 7/0 c7@C"},
    {"roundabout3", 'B', 'A', "4/4 c5@Q exit 1/3 5/4 c1@P 7/0 c7@A"},
    {"roundabout3", 'C', 'A', "4/4 c2@R exit 0/3 5/4 c1@P 7/0 c7@A"},
    {"roundabout3", 'C', 'B', "4/4 c6@R exit 1/3 5/4 c1@Q 7/0 c7@B"},
    // Between main and side roads (link kind 3): every code of the table but 22, which the
    // rule for a side road left onto a main road never gives (a side road's turn onto the
    // main road is judged from the side road ahead).
    {"side_roads", 'E', 'G', "2/16 c0@Y 7/0 c7@G"},
    {"side_roads", 'A', 'B', "2/17 c5@X 7/0 c7@B"},
    {"side_roads", 'A', 'D', "2/18 c2@X 7/0 c7@D"},
    {"side_roads", 'A', 'C', "2/19 c0@X 7/0 c7@C"},
    {"side_roads", 'E', 'F', "2/20 c5@Y 7/0 c7@F"},
    {"side_roads", 'F', 'E', "2/21 c2@Y 7/0 c7@E"},
    {"side_roads", 'B', 'C', "2/23 c6@X 7/0 c7@C"},
    {"side_roads", 'B', 'A', "2/24 c1@X 7/0 c7@A"},
    {"side_roads", 'B', 'D', "2/25 c0@X 7/0 c7@D"},
    {"side_roads", 'G', 'H', "2/26 c5@Y 7/0 c7@H"},
    {"side_roads", 'H', 'G', "2/27 c2@Y 7/0 c7@G"},
    // Onto a motorway: over a motorway link, over 600 m of connecting road (one manoeuvre
    // at the main road), over 1,200 m (a side road first, the motorway at its end).
    {"highway_entries", 'A', 'L', "4/0 c1@B 7/0 c7@L"},
    {"highway_entries", 'D', 'P', "4/0 c2@E 7/0 c7@P"},
    {"highway_entries", 'G', 'R', "2/18 c2@H 4/0 c5@N 7/0 c7@R"},
    // Interchanges over a connection (10/3) and a ramp (10/5); off the motorway over a ramp
    // (5/0, its end a bend onto the main road); on along the motorway past the connection.
    {"interchanges", 'A', 'G', "10/3 c2@B 10/3 c1@D 7/0 c7@G"},
    {"interchanges", 'A', 'H', "10/3 c2@B 10/5 c6@D 7/0 c7@H"},
    {"interchanges", 'A', 'K', "2/19 c0@B 5/0 c2@C 8/0 c5@J"},
    {"interchanges", 'A', 'Z', "2/19 c0@B 7/0 c7@Z"},
    // Detours to a road of the same name: from the frontage road onto the main road (4/3),
    // off the main road onto the frontage road (5/3); joining a road of attrLow 1 (3/1).
    {"detours", 'A', 'Z', "4/3 c6@X 7/0 c7@Z"},
    {"detours", 'U', 'W', "5/3 c1@Y 7/0 c7@W"},
    {"detours", 'M', 'L', "3/1 c7@J 7/0 c7@L"},
};

TEST_F(JunctionManeuverTest, FixtureRoutesGiveTheirManeuvers) {
    for (const FixtureRoute& c : kFixtureRoutes) {
        Guide(NetPath(c.net), c.from, c.to);
        EXPECT_EQ(Table(), c.table) << c.net << " " << c.from << c.to;
        TearDown();
        SetUp();
    }
}

// The same routes driven: after every update along them the manoeuvres ahead are still the
// restart's, in order.
TEST_F(JunctionManeuverTest, FixtureRoutesDrivenKeepTheirManeuversInOrder) {
    for (const FixtureRoute& c : kFixtureRoutes) {
        const std::string route = std::string(c.net) + " " + c.from + c.to;
        Guide(NetPath(c.net), c.from, c.to);
        ExpectDrivenInOrder(route, c.table, c.to);
        TearDown();
        SetUp();
    }
}

// A turn back round a roundabout, a route no planner chooses: in from A at P, once round and
// out at P again back to A, written link by link by the test route builder. The destination lies
// 40 m past P: the leaving stays listed before it whatever the close distance, the destination
// following it (dropped, its driver would hear the arrival and never where to leave the ring).
TEST_F(JunctionManeuverTest, TurnBackRoundARoundabout) {
    struct Case {
        int32_t closeDistance;
        const char* table;
    } const cases[] = {
        {75, "4/4 c4@P exit 2/3 5/4 c1@P 7/0 c7@?"},
        {30, "4/4 c4@P exit 2/3 5/4 c1@P 7/0 c7@?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closeDistance);
        Build(NetPath("roundabout3"));
        std::vector<KitLinkRef> links;
        for (const char* ab : {"AP", "PQ", "QR", "RP", "PA"}) {
            const LinkAt l = Between(ab[0], ab[1]);
            links.push_back(KitLinkRef{l.cell, uint16_t(l.link)});
        }
        KitRoute route;
        ASSERT_EQ(BuildLinkRoute(links, &route), "");
        // The planner's own route comes back before the fixture frees it, whatever fails here.
        struct Restore {
            PlannedRoute** at;
            PlannedRoute* was;
            ~Restore() { *at = was; }
        } const restore{&nav_.route, nav_.route};
        nav_.route = route.Head();
        StartGuidance();
        ASSERT_EQ(SetGuidanceSetting(&nav_, 2, c.closeDistance), 0);
        g_VehicleState.flags = 0;
        ASSERT_EQ(RestartGuidance(&nav_), 0);
        // In at P: once round is a turn back, the third of three exits.
        const std::vector<std::string> start = Maneuvers();
        EXPECT_EQ(Table(), c.table);
        ASSERT_GE(start.size(), 2u);
        // The leg's metres: up the arm, once round, half the arm back.
        const double arm = EntryLength(*RingFirst(guidance_));
        double round = 0;
        for (const char* ab : {"PQ", "QR", "RP"}) {
            RoadLinkInfo info;
            const LinkAt l = Between(ab[0], ab[1]);
            ASSERT_EQ(GetRoadLinkInfo(l.cell, l.link, &info), 0);
            round += LinkLengthM(info);
        }
        ManeuverInfo in, end;
        ASSERT_EQ(GetUpcomingManeuver(&nav_, 0, &in), 0);
        ASSERT_EQ(GetUpcomingManeuver(&nav_, int16_t(start.size() - 1), &end), 0);
        EXPECT_NEAR(in.distance, arm, 2);
        EXPECT_NEAR(end.distance, arm + round + arm / 2, 3);
        // From the last manoeuvre said before it (the entry, or the leaving back at P).
        EXPECT_NEAR(end.distanceFromPrevious, start.size() == 2 ? round + arm / 2 : arm / 2, 3);
        if (start.size() == 3) {
            ManeuverInfo out;
            ASSERT_EQ(GetUpcomingManeuver(&nav_, 1, &out), 0);
            EXPECT_NEAR(out.distance, arm + round, 3);
        }
        // Driven: the entry stays first up to P and is not listed again once passed; the leaving
        // (when listed) is first from there until P is reached again; the destination stays
        // last.
        for (const CarPlace& p : PlacesAlongRing(10)) {
            PlaceCar(p);
            ASSERT_EQ(UpdateGuidanceAtPosition(&nav_), 0) << p.metres;
            const std::vector<std::string> now = Maneuvers();
            ASSERT_FALSE(now.empty()) << p.metres;
            EXPECT_EQ(now.back(), start.back()) << p.metres;
            if (p.metres < arm - 5) {
                EXPECT_EQ(now, start) << p.metres;
            } else if (p.metres > arm + 5) {
                EXPECT_EQ(std::count(now.begin(), now.end(), start.front()), 0) << p.metres;
                if (start.size() == 3 && p.metres < arm + round - 5) {
                    EXPECT_EQ(now.front(), start[1]) << p.metres;
                }
                if (p.metres > arm + round + 5) {
                    EXPECT_EQ(now.size(), 1u) << p.metres;
                }
            }
        }
        TearDown();
        SetUp();
    }
}

// Lists keep their room whatever the data holds.
TEST_F(JunctionManeuverTest, MoreStreetsThanTheListsHold) {
    Guide(std::string(kJunctionNets) + "star", 'A', 'J');
    const RouteLinkEntry* into = EntryInto('A', 'O');
    ASSERT_NE(into, nullptr);
    JunctionBranch branches[JUNCTION_BRANCHES + 1];
    std::memset(branches, 0xA5, sizeof branches);
    const JunctionBranch guard = branches[JUNCTION_BRANCHES];
    int16_t count = -1;
    uint16_t chosen = 0;
    const RouteLinkEntry* exit = nullptr;
    const int32_t rc = CollectJunctionBranches(&nav_, into, JUNCTION_BRANCHES, branches, &count,
                                               &chosen, &exit, nullptr);
    // Sixteen of the eighteen streets are listed: the route's one may be among them or not.
    EXPECT_TRUE(rc == 0 || rc == JUNCTION_EXIT_NOT_FOUND) << rc;
    if (rc == 0) {
        EXPECT_LE(count, JUNCTION_BRANCHES);
    }
    EXPECT_EQ(std::memcmp(&branches[JUNCTION_BRANCHES], &guard, sizeof guard), 0);
}

// A way drawn as a roundabout that leads onto a circle it never comes back from: the walk round
// stops (after 32 nodes at most) and the junction falls to the later classifiers.
TEST_F(JunctionManeuverTest, RingThatNeverComesBack) {
    Guide(std::string(kJunctionNets) + "open_ring", 'W', 'Z');
    const RouteLinkEntry* into = EntryInto('W', 'X');
    ASSERT_NE(into, nullptr);
    JunctionBranch branches[JUNCTION_BRANCHES];
    int16_t count = 0;
    uint16_t chosen = 0;
    const RouteLinkEntry* exit = nullptr;
    ASSERT_EQ(CollectJunctionBranches(&nav_, into, JUNCTION_BRANCHES, branches, &count, &chosen,
                                      &exit, nullptr),
              0);
    UpcomingManeuver m;
    std::memset(&m, 0, sizeof m);
    EXPECT_EQ(ClassifyRoundabout(&nav_, into, exit, branches, count, chosen, &m), -1);
    // Nothing at X (straight on onto the way); leaving the circle at Q is said.
    EXPECT_EQ(Table(), "5/4 c1@Q 7/0 c7@Z");
}

// The settings that switch manoeuvres: a toll station is listed but not shown with setting 101
// off; joining a road of attrLow 1 is a plain turn with setting 103 off; a named border
// control is passed in silence with setting 100 off.
TEST_F(JunctionManeuverTest, SettingsSwitchTheirManeuvers) {
    struct Case {
        const char* net;
        char from, to;
        int32_t id, value;
        const char* table;
        int32_t slot, shown;
    } const cases[] = {
        {"motorway", 'E', 'H', 101, 1, "8/0 c2@A 6/0 c0@B 5/0 c2@D", 1, 1},
        {"motorway", 'E', 'H', 101, 0, "8/0 c2@A 6/0 c0@B 5/0 c2@D", 1, 0},
        {"detours", 'M', 'L', 103, 1, "3/1 c7@J 7/0 c7@L", 0, 1},
        {"detours", 'M', 'L', 103, 0, "0/0 c2@J 7/0 c7@L", 0, 1},
        {"border_control", 'A', 'D', 100, 1, "10/4 c7@B 7/0 c7@D", 0, 1},
        {"border_control", 'A', 'D', 100, 0, "7/0 c7@D", 0, 1},
    };
    for (const Case& c : cases) {
        const std::string name = c.net;
        const std::string net = name == "detours" ? std::string(kJunctionNets) + name : name;
        Build(net);
        ASSERT_EQ(Plan(Route(c.from, c.to)), 0) << net;
        StartGuidance();
        ASSERT_EQ(SetGuidanceSetting(&nav_, c.id, c.value), 0);
        g_VehicleState.flags = 0;
        ASSERT_EQ(RestartGuidance(&nav_), 0);
        EXPECT_EQ(Table(), c.table) << c.net << " setting " << c.id << " " << c.value;
        EXPECT_EQ(guidance_->slots[c.slot].info.shown, c.shown) << c.net << " " << c.id;
        TearDown();
        SetUp();
    }
}

// What the highway manoeuvres carry beside their type: the connecting road's length pending
// (drawn 600 m), the way round a detour's connection, and the fork sign of a ramp leaving at a
// junction of three roads (sign flag, code).
TEST_F(JunctionManeuverTest, HighwayManeuversCarryDistancesAndForkSigns) {
    Guide(std::string(kJunctionNets) + "highway_entries", 'D', 'P');
    const UpcomingManeuver& entry = guidance_->slots[0];
    EXPECT_NEAR(double(entry.pendingDistance), 600, 6);
    EXPECT_NEAR(double(entry.info.distance), 400, 4);
    // The next manoeuvre is looked for from the motorway on, past the connecting road.
    EXPECT_EQ(LetterAt(guidance_->slots[1].info.x, guidance_->slots[1].info.y), 'P');
    TearDown();
    SetUp();

    Guide(std::string(kJunctionNets) + "detours", 'U', 'W');
    const LinkAt connection = Between('Y', 'X');
    RoadLinkInfo info;
    ASSERT_EQ(GetRoadLinkInfo(connection.cell, connection.link, &info), 0);
    EXPECT_EQ(guidance_->slots[0].pendingDistance, LinkLengthM(info));
    TearDown();
    SetUp();

    Guide(std::string(kJunctionNets) + "interchanges", 'A', 'K');
    const UpcomingManeuver& off = guidance_->slots[1];
    ASSERT_EQ(off.info.type, 5u);
    EXPECT_EQ(ManeuverSignFlag(off.info), 1u);
    EXPECT_EQ(off.exitCount, 2);
    EXPECT_EQ(off.forkSignCode, ManeuverSignCode(off.info));
}

// Pictured junctions and the points ahead on highways, driven through: the tables the car sees
// one after the other. On a highway the exits and the destination beyond the ring are listed
// (not shown) and give way to the manoeuvres the ring's junctions make once it reaches them.
// Every point listed keeps its place on the route: its distance plus the metres driven stays
// what it was when first listed (a junction picture counts to the start of its area and then
// to its point, and is left out of this).
TEST_F(JunctionManeuverTest, PicturesAndPointsAheadDriven) {
    struct Case {
        const char* net;
        char from, to;
        std::vector<std::pair<int32_t, int32_t>> settings;
        std::vector<const char*> tables;
    } const cases[] = {
        {"picture_steps", 'A', 'D', {}, {"8/1 c2@B 7/0 c7@D", "7/0 c7@D"}},
        {"picture_steps", 'A', 'C', {{3, 1}}, {"8/1 c0@B 7/0 c7@C", "7/0 c7@C"}},
        {"picture_steps", 'G', 'J', {}, {"8/1 c0@I 7/0 c7@J", "7/0 c7@J"}},
        {"picture_steps", 'R', 'a', {}, {"8/1 c0@Z 7/0 c7@a", "7/0 c7@a"}},
        {"picture_reach", 'A', 'E', {}, {"8/1 c2@C 7/0 c7@E", "7/0 c7@E"}},
        {"picture_reach", 'F', 'J', {}, {"0/0 c2@H 7/0 c7@J", "7/0 c7@J"}},
        {"picture_reach", 'K', 'M', {}, {"8/1 c0@L 7/0 c7@M", "7/0 c7@M"}},
        {"picture_reach", 'K', 'M', {{106, 0}}, {"7/0 c7@M"}},
        {"picture_reach", 'O', 'R', {}, {"0/0 c2@P 7/0 c7@R", "7/0 c7@R"}},
        {"picture_roundabout", 'W', 'E', {}, {"8/1 c0@S 7/0 c7@E", "7/0 c7@E"}},
        // Off at the exit 8 km on: listed beyond the ring, then the ramp's manoeuvre.
        {"highway", 'A', 'Y', {}, {"10/3 c7@X 7/0 c7@Y", "5/0 c1@X 7/0 c7@Y", "7/0 c7@Y"}},
        // Past an exit without a sign: nothing but the destination.
        {"highway", 'A', 'Z', {}, {"7/0 c7@Z"}},
        // Past a signed exit (by the ring's junction an interchange over the ramp's kind 5) and
        // through a toll station.
        {"exit_signs",
         'A',
         'Z',
         {},
         {"10/3 c7@X 7/0 c7@Z", "10/5 c6@X 7/0 c7@Z", "10/5 c6@X 6/0 c0@T 7/0 c7@Z",
          "6/0 c0@T 7/0 c7@Z", "7/0 c7@Z"}},
        // Three exits and a toll station beyond the ring: the toll station takes the third
        // place until the ring reaches the exits one after the other.
        {"toll_ahead",
         'A',
         'E',
         {},
         {"10/3 c7@X 10/3 c7@Y 6/0 c7@T", "10/5 c6@X 10/3 c7@Y 6/0 c7@T",
          "10/3 c7@Y 10/3 c7@Z 6/0 c7@T", "10/5 c6@Y 10/3 c7@Z 6/0 c7@T",
          "10/3 c7@Z 6/0 c7@T 7/0 c7@E", "10/5 c6@Z 6/0 c7@T 7/0 c7@E", "6/0 c7@T 7/0 c7@E",
          "6/0 c0@T 7/0 c7@E", "7/0 c7@E"}},
        // Off at the signed exit, its ramp's end a bend onto the road west.
        {"exit_signs",
         'A',
         'W',
         {},
         {"10/3 c7@X 7/0 c7@W", "5/0 c1@X 7/0 c7@W", "5/0 c1@X 8/0 c2@Y 7/0 c7@W",
          "8/0 c2@Y 7/0 c7@W", "7/0 c7@W"}},
    };
    for (const Case& c : cases) {
        const std::string route = std::string(c.net) + " " + c.from + c.to;
        SCOPED_TRACE(route);
        Build(NetPath(c.net));
        ASSERT_EQ(Plan(Route(c.from, c.to)), 0);
        StartGuidance();
        for (auto [id, value] : c.settings)
            ASSERT_EQ(SetGuidanceSetting(&nav_, id, value), 0);
        g_VehicleState.flags = 0;
        ASSERT_EQ(RestartGuidance(&nav_), 0);
        std::vector<std::string> seen{Table()};
        std::map<char, double> place; // the route metres of each listed point, by its letter
        const auto check = [&](double driven) {
            const int16_t n = GetUpcomingManeuverCount(&nav_);
            for (int16_t i = 0; i < n; ++i) {
                ManeuverInfo m;
                ASSERT_EQ(GetUpcomingManeuver(&nav_, i, &m), 0);
                const char at = LetterAt(m.x, m.y);
                if (at == 0 || (m.type == 8 && ManeuverSubtype(m) == 1)) continue;
                const auto [it, added] = place.insert({at, m.distance + driven});
                // Links count whole metres: a metre per kilometre on top.
                EXPECT_NEAR(m.distance + driven, it->second, 3 + driven / 1000)
                    << Table() << " at " << driven << ": " << at;
            }
        };
        check(0);
        int32_t reminders = 0; // updates that left the long-range reminder in slot 5
        DriveRoute(10, [&](const CarPlace& p) {
            if (Table() != seen.back()) seen.push_back(Table());
            check(p.metres);
            // While no built manoeuvre is shown, slot 5 holds the reminder, 2,400 m at most
            // ahead (setting 1 at 2); once one is shown it is gone.
            bool shown = false;
            for (int32_t i = 0; i < guidance_->builtCount; ++i)
                shown |= guidance_->slots[i].info.shown != 0;
            const ManeuverInfo& r = guidance_->slots[5].info;
            const bool reminder = r.type == 8 && ManeuverSubtype(r) == 4;
            EXPECT_EQ(reminder, !shown) << Table() << " at " << p.metres;
            if (reminder) {
                EXPECT_GT(r.distance, 0) << p.metres;
                EXPECT_LE(r.distance, 2400) << p.metres;
                ++reminders;
            }
        });
        // Only the highways go far without a manoeuvre shown.
        EXPECT_EQ(reminders > 0, c.net[0] != 'p') << reminders;
        std::vector<std::string> expected(c.tables.begin(), c.tables.end());
        EXPECT_EQ(seen, expected);
        TearDown();
        SetUp();
    }
}

// The road-name change point in slot 6, driven: with the speech voice on it stands at B (800 m
// on, where Erstweg becomes Zweitweg) until the car passes B; the search after it finds nothing
// more (Zweitweg on, past a link passed over), so the slot is left invalid.
TEST_F(JunctionManeuverTest, NameChangePointDriven) {
    MainSettings settings{};
    settings.TtsVoiceOn = 1;
    MainSettings* const saved = g_MainSettings;
    g_MainSettings = &settings;
    struct Restore {
        MainSettings* was;
        ~Restore() { g_MainSettings = was; }
    } const restore{saved};
    Guide(NetPath("names"), 'A', 'F');
    const UpcomingManeuver& n = guidance_->slots[6];
    ASSERT_TRUE(IsRoadNameChangeManeuver(n));
    ASSERT_EQ(n.info.valid, 1);
    ASSERT_EQ(LetterAt(n.info.x, n.info.y), 'B');
    const double at = n.info.distance;
    EXPECT_NEAR(at, 800, 8);
    int32_t before = 0, after = 0;
    DriveRoute(10, [&](const CarPlace& p) {
        if (p.metres < at - 5) {
            ++before;
            EXPECT_EQ(n.info.valid, 1) << p.metres;
            EXPECT_EQ(LetterAt(n.info.x, n.info.y), 'B') << p.metres;
            EXPECT_NEAR(n.info.distance + p.metres, at, 3) << p.metres;
        } else if (p.metres > at + 5) {
            ++after;
            EXPECT_EQ(n.info.valid, 0) << p.metres;
        }
    });
    EXPECT_GT(before, 50);
    EXPECT_GT(after, 50);
}

} // namespace test_junction_maneuvers
