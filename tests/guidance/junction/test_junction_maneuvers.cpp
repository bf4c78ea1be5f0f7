// The manoeuvres that come out of drawn junctions: every route of the table is planned by the
// real planner, guidance restarts on it and its table must hold exactly the expected
// manoeuvres (type, subtype, turn class, the letter of the point, the road name led onto).
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/guidance_updates.h"
#include "guidance/junction/junction_branches.h"
#include "guidance/junction/roundabout.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kJunctionNets = "../../guidance/junction/nets/";

class JunctionManeuverTest : public GuidanceNetTest {
public:
    NetRoute Route(char from, char to) {
        NetRoute r;
        r.from.a = from;
        r.to.a = to;
        return r;
    }
    // The table as "type/subtype class@letter", joined by " ".
    std::string Table() {
        std::string out;
        const int16_t n = GetUpcomingManeuverCount(&nav_);
        for (int16_t i = 0; i < n; ++i) {
            ManeuverInfo m;
            if (GetUpcomingManeuver(&nav_, i, &m) != 0) break;
            char b[64];
            const char at = LetterAt(m.x, m.y);
            std::snprintf(b, sizeof b, "%s%u/%u c%u@%c", out.empty() ? "" : " ", m.type,
                          ManeuverSubtype(m), m.turnClass, at != 0 ? at : '?');
            out += b;
            if (m.type == 4 && ManeuverSubtype(m) == 4) {
                std::snprintf(b, sizeof b, " exit %u/%u", RoundaboutExitIndex(m),
                              RoundaboutExitCount(m));
                out += b;
            }
        }
        return out;
    }
    void Guide(const std::string& net, char from, char to) {
        Build(net);
        ASSERT_EQ(Plan(Route(from, to)), 0) << net << " " << from << to;
        StartGuidance();
        g_VehicleState.flags = 0; // the ring starts at the route's start
        ASSERT_EQ(RestartGuidance(&nav_), 0);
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

TEST_F(JunctionManeuverTest, FixtureRoutesGiveTheirManeuvers) {
    struct Case {
        const char* net;
        char from, to;
        const char* table;
    } const cases[] = {
        // Crossroads: right, left, straight on under the same name (nothing to say), right.
        {"crossroads", 'A', 'D', "0/0 c2@E 7/0 c7@D"},
        {"crossroads", 'B', 'C', "0/0 c5@E 7/0 c7@C"},
        {"crossroads", 'A', 'C', "7/0 c7@C"},
        {"crossroads", 'C', 'B', "0/0 c2@E 7/0 c7@B"},
        // A Y fork: keep left, keep right.
        {"yfork", 'A', 'C', "0/0 c6@B 7/0 c7@C"},
        {"yfork", 'A', 'D', "0/0 c1@B 7/0 c7@D"},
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
        // Six nodes, the divided road's two carriageways (at T and U) one exit.
        {"roundabout6", 'A', 'D', "4/4 c0@P exit 2/5 5/4 c2@S 7/0 c7@D"},
        {"roundabout6", 'A', 'Y', "4/4 c5@P exit 3/5 5/4 c1@T 7/0 c7@Y"},
        {"roundabout6", 'Y', 'A', "4/4 c2@U exit 0/5 5/4 c2@P 7/0 c7@A"},
        {"roundabout6", 'Y', 'D', "4/4 c5@U exit 3/5 5/4 c2@S 7/0 c7@D"},
        {"roundabout6", 'B', 'A', "4/4 c5@Q exit 3/5 5/4 c2@P 7/0 c7@A"},
    };
    for (const Case& c : cases) {
        const std::string name = c.net;
        const bool own = name == "junctions" || name == "roundabout6";
        const std::string net = own ? std::string(kJunctionNets) + name : name;
        Guide(net, c.from, c.to);
        EXPECT_EQ(Table(), c.table) << c.net << " " << c.from << c.to;
        TearDown();
        SetUp();
    }
}

} // namespace

namespace {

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

} // namespace
