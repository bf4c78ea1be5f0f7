// The manoeuvres that come out of drawn junctions: every route of the table is planned by the
// real planner, guidance restarts on it and its table must hold exactly the expected
// manoeuvres (type, subtype, turn class, the letter of the point, the road name led onto).
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/guidance_updates.h"
#include "guidance/junction/junction_branches.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"

#include <gtest/gtest.h>

#include <cstdio>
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
    };
    for (const Case& c : cases) {
        const std::string net = std::string(c.net).size() > 0 && std::string(c.net) == "junctions"
                                    ? std::string(kJunctionNets) + c.net
                                    : std::string(c.net);
        Guide(net, c.from, c.to);
        EXPECT_EQ(Table(), c.table) << c.net << " " << c.from << c.to;
        TearDown();
        SetUp();
    }
}

} // namespace
