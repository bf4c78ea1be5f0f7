// The services the inset view and the junction sketch call through the road service table
// (describe the next manoeuvre, the route links around it, the road links around it), on routes
// the real planner plans across the cell borders of a drawn network, with the real ring.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "core/navcontext.h"
#include "guidance/guidance_updates.h"
#include "guidance/maneuvers.h"
#include "guidance/road_service_table.h"
#include "guidance/route_ring.h"
#include "mapdb/cell_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace test_sketch_services {

// The sketch's heading runs from A to B counter-clockwise from east (the card's headings), in
// whole degrees on the ground (east scaled by the cosine of the latitude; the integer arc
// tangent may be a degree off); 90 when A and B are one point.
void ExpectHeadingFromAToB(const InsetSketchForm& s) {
    if (s.ax == s.bx && s.ay == s.by) {
        EXPECT_EQ(s.heading, 90);
        return;
    }
    const double lat = s.ay / 3600000.0 * M_PI / 180.0;
    const double deg =
        std::atan2(double(s.by - s.ay), double(s.bx - s.ax) * std::cos(lat)) * 180.0 / M_PI;
    const double off = std::fmod(double(s.heading) - deg + 720.0, 360.0);
    EXPECT_LE(std::min(off, 360.0 - off), 1.5) << s.heading << " against " << deg;
}

class SketchServices : public GuidanceNetTest {
public:
    void SetUp() override {
        GuidanceNetTest::SetUp();
        Build("cell_borders");
    }

    NetRoute Route(char from, char to) {
        NetRoute r;
        r.from.a = from;
        r.to.a = to;
        return r;
    }

    // Plans from -> to and puts the car halfway along the drawn link a-b, following the route.
    void DriveOn(char from, char to, char a, char b) {
        ASSERT_EQ(Plan(Route(from, to)), 0);
        StartGuidance();
        PlaceCar(a, b, 0.5);
        ASSERT_EQ(RestartGuidance(&nav_), 0);
    }
    // Moves the car on along the route to the fraction f of the drawn link a-b.
    void MoveTo(char a, char b, double f) {
        PlaceCar(a, b, f);
        ASSERT_EQ(UpdateGuidanceAtPosition(&nav_), 0);
    }
    void PlaceCar(char a, char b, double f) {
        const LinkAt l = Between(a, b);
        VehicleState& car = g_VehicleState;
        car.x = X(a) + int32_t((X(b) - X(a)) * f);
        car.y = Y(a) + int32_t((Y(b) - Y(a)) * f);
        car.cell = l.cell;
        car.link = int16_t(l.link);
        car.segment = 0;
        car.flags = 1u << 25 | 2u << 27 | (l.direction == 0 ? 1u << 29 : 0u);
    }

    // The drawing's letter at a node of a cell, '|' for a node on a cell border.
    char NodeLetter(uint32_t cell, int32_t node) {
        RouteLinkEntry e{};
        if (GetRouteLinkEntry(cell, node, &e) != 0) return '?';
        const char c = LetterAt(NodeX(e), NodeY(e));
        return c != 0 ? c : '|';
    }
    // A record's link as the letters of its ends, in travel order for route records.
    std::string Ends(const SketchLinkRecord& r, bool travel) {
        std::string s{NodeLetter(r.cellId, r.startNode), NodeLetter(r.cellId, r.endNode)};
        if (travel && (r.flags & SKETCH_DIRECTION) != 0) std::swap(s[0], s[1]);
        return s;
    }
    // Route records as the letters they pass: the first one's start, then every end.
    std::string Passed(const SketchLinkRecord* r, int32_t n) {
        std::string s;
        for (int32_t i = 0; i < n; ++i) {
            const std::string e = Ends(r[i], true);
            if (i == 0)
                s += e[0];
            else
                EXPECT_EQ(s.back(), e[0]) << "record " << i << " does not go on from " << s;
            s += e[1];
        }
        return s;
    }

    uint32_t CellsIn(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t* cells) {
        int32_t n = 16;
        const int32_t got =
            ListCellsInRect(1, 1, x0, y0, x1, y1, &n, reinterpret_cast<int32_t*>(cells));
        return got < 0 ? 0 : uint32_t(got);
    }

    template <class Fn>
    Fn Slot(RoadServiceSlot s) {
        Fn fn = RoadService<Fn>(&nav_, s);
        EXPECT_NE(fn, nullptr) << "slot " << s << " not installed";
        return fn;
    }
};

// The turn view's description is the next manoeuvre's link, and the ring records run in travel
// order from 500 m behind that link to 500 m ahead of it, or to where the ring ends.
TEST_F(SketchServices, TurnViewAndTheRouteAroundIt) {
    const struct {
        char from, to;
        char carA, carB;   // the car's link at the start
        char moveA, moveB; // and where it drives on to (0: stays)
        char node;         // where the manoeuvre's link is left
        const char* ring;  // the letters the records pass, '|' a cell border
    } cases[] = {
        // Left at B: back to D (800 m, the 500 m reached; HD, driven before, stays out), on
        // to the route's end at F.
        {'L', 'F', 'H', 'D', 'C', 'B', 'B', "DCBF"},
        // Right at B: back to the ring's first link (FB, 80 m); ahead BC and CD (800 m), DH
        // and HL left out.
        {'F', 'L', 'F', 'B', 0, 0, 'B', "FBCD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((std::string{c.from, '-', c.to}));
        DriveOn(c.from, c.to, c.carA, c.carB);
        if (c.moveA != 0) MoveTo(c.moveA, c.moveB, 0.8);
        ASSERT_EQ(GetJunctionViewMode(&nav_) & 1, 1);
        InsetManeuverDescription d;
        std::memset(&d, 0, sizeof d);
        ASSERT_EQ(Slot<DescribeUpcomingManeuverFn>(ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER)(&nav_, &d),
                  0);
        ManeuverRoadInfo next{};
        ASSERT_EQ(GetNextManeuverRoadInfo(&nav_, &next), 0);
        EXPECT_EQ(d.form, 0u);
        EXPECT_EQ(d.map.cell, next.cellId);
        EXPECT_EQ(uint16_t(d.map.link), next.linkId);
        EXPECT_EQ(d.map.x, next.x);
        EXPECT_EQ(d.map.y, next.y);
        EXPECT_EQ(d.map.heading, next.reverseHeading);
        EXPECT_EQ(d.map.section, 0);
        EXPECT_EQ(NodeLetter(d.map.cell, d.map.node), c.node);

        SketchLinkRecord out[32];
        const int32_t n =
            Slot<LocateOnRingFn>(ROAD_SVC_LOCATE_ON_RING)(&nav_, 0, 0, 0, 0, &d, 32, out);
        EXPECT_EQ(Passed(out, n), c.ring);
        // The manoeuvre's link is among them, driven towards the node.
        bool found = false;
        for (int32_t i = 0; i < n; ++i) {
            found |= out[i].cellId == d.map.cell && out[i].linkId == uint16_t(d.map.link) &&
                     Ends(out[i], true)[1] == c.node;
            EXPECT_EQ(out[i].flags & ~SKETCH_DIRECTION, 0u);
            EXPECT_EQ(out[i].section, 0);
        }
        EXPECT_TRUE(found);
        // The room the caller gives is kept, filled from behind.
        SketchLinkRecord two[3];
        std::memset(two, 0xA5, sizeof two);
        const SketchLinkRecord guard = two[2];
        ASSERT_EQ(Slot<LocateOnRingFn>(ROAD_SVC_LOCATE_ON_RING)(&nav_, 0, 0, 0, 0, &d, 2, two), 2);
        EXPECT_EQ(std::memcmp(&two[2], &guard, sizeof guard), 0);
        EXPECT_EQ(std::memcmp(two, out, 2 * sizeof *out), 0);
        FreeGuidanceContext(&nav_);
        guidance_ = nullptr;
        nav_.guidance = nullptr;
    }
}

// Without a turn view or a junction picture the description is refused and left as it was.
TEST_F(SketchServices, NoViewNoDescription) {
    DriveOn('H', 'E', 'D', 'C');
    g_VehicleState.flags = 2u << 25 | 2u << 27; // off the route
    ASSERT_EQ(GetJunctionViewMode(&nav_), 0);
    InsetManeuverDescription d;
    std::memset(&d, 0x5A, sizeof d);
    const InsetManeuverDescription before = d;
    EXPECT_EQ(Slot<DescribeUpcomingManeuverFn>(ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER)(&nav_, &d), -1);
    EXPECT_EQ(std::memcmp(&d, &before, sizeof d), 0);
    // A description of neither form finds nothing.
    SketchLinkRecord out[8];
    d.form = 2;
    EXPECT_EQ(Slot<LocateOnRingFn>(ROAD_SVC_LOCATE_ON_RING)(&nav_, 0, 0, 0, 0, &d, 8, out), 0);
    uint32_t cell = 0;
    EXPECT_EQ(Slot<CollectLinksFn>(ROAD_SVC_COLLECT_LINKS)(&nav_, 0, 0, 1, 1, &d, 1, &cell, 0,
                                                           nullptr, 8, out),
              0);
}

// The road links of the turn view's rectangle: the links at the manoeuvre's node joined to it,
// the others marked, and a border node's continuation in the next cell.
TEST_F(SketchServices, RoadLinksAroundTheManeuverNode) {
    DriveOn('L', 'F', 'H', 'D');
    MoveTo('C', 'B', 0.8);
    InsetManeuverDescription d;
    std::memset(&d, 0, sizeof d);
    ASSERT_EQ(RoadSvc_DescribeUpcomingManeuver(&nav_, &d), 0);
    ASSERT_EQ(NodeLetter(d.map.cell, d.map.node), 'B');
    // From just west of A to a quarter of the way from B to C, down to halfway to E.
    const int32_t x0 = X('A') - 10, x1 = X('B') + (X('C') - X('B')) / 4;
    const int32_t y0 = (Y('A') + Y('E')) / 2, y1 = Y('A') + 10;
    uint32_t cells[16];
    const uint32_t nc = CellsIn(x0, y0, x1, y1, cells);
    ASSERT_EQ(nc, 2u); // the two top cells, either side of the border
    SketchLinkRecord out[64];
    const int32_t n = Slot<CollectLinksFn>(ROAD_SVC_COLLECT_LINKS)(
        &nav_, x0, y0, x1, y1, &d, int32_t(nc), cells, 0, nullptr, 64, out);
    std::vector<std::string> got;
    for (int32_t i = 0; i < n; ++i) {
        std::string e = Ends(out[i], false);
        std::sort(e.begin(), e.end());
        const bool joined = (out[i].flags & (3u << 2)) == 0;
        got.push_back(e + (joined ? "+" : "-"));
        EXPECT_EQ((out[i].flags & (3u << 2)) == 0 ||
                      (out[i].flags & (3u << 2)) == SKETCH_NOT_JOINED,
                  true);
        // Each border end names the node that goes on at the same place in the cell beside.
        for (int32_t end = 0; end < 2; ++end) {
            const bool crosses =
                (out[i].flags & (end == 0 ? SKETCH_START_CONTINUES : SKETCH_END_CONTINUES)) != 0;
            const int32_t node = end == 0 ? out[i].startNode : out[i].endNode;
            EXPECT_EQ(crosses, NodeLetter(out[i].cellId, node) == '|') << e;
            if (!crosses) continue;
            const uint32_t cell = end == 0 ? out[i].startNeighbourCell : out[i].endNeighbourCell;
            const int32_t other = end == 0 ? out[i].startNeighbourNode : out[i].endNeighbourNode;
            RouteLinkEntry here{}, there{};
            ASSERT_EQ(GetRouteLinkEntry(out[i].cellId, node, &here), 0);
            ASSERT_EQ(GetRouteLinkEntry(cell, other, &there), 0);
            EXPECT_NE(cell, out[i].cellId);
            EXPECT_EQ(NodeX(here), NodeX(there));
            EXPECT_EQ(NodeY(here), NodeY(there));
        }
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"AE-", "A|-", "BC+", "BF+", "B|+"}));
    // No more than the room given.
    EXPECT_EQ(
        RoadSvc_CollectLinks(&nav_, x0, y0, x1, y1, &d, int32_t(nc), cells, 0, nullptr, 2, out), 2);
}

// The junction picture's description names the span's first and last ring links; the ring walk
// stops at the first link that leaves the rectangle, marks what lies on the route, and the road
// links at the nodes the marked links reach are collected.
TEST_F(SketchServices, JunctionPictureSpan) {
    const struct {
        const char* first; // the span's first and last links, by their letters in travel order
        const char* last;
        int32_t eastOfC; // the rectangle's east edge, in 40ths of CD past C (negative: before)
        const char* ring;
        const char* marks; // 1: on the route, per record
        std::vector<std::string> roads;
    } cases[] = {
        // Behind the span four links meet the rectangle: all but the farthest and the span's
        // first are marked; ahead, AE is.
        {"|A", "AE", 1, "DCB|AE", "01101", {"AE", "B|", "BC", "BF", "E|", "E|"}},
        // A span of one link with two links ahead: all but the last ahead are marked; three
        // behind: none of them. The marked link reaches A.
        {"B|", "B|", 1, "DCB|AE", "00010", {"A|", "AE"}},
        // The rectangle ends 200 m short of C: CB's box still meets it, DC's does not; only AE
        // is marked, and the roads at E are collected.
        {"|A", "AE", -20, "CB|AE", "0001", {"AE", "E|", "E|"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first) + ".." + c.last);
        DriveOn('H', 'E', 'D', 'C');
        GuidanceContext* g = guidance_;
        // The ring index of a link by its letters in travel order.
        auto ringIndex = [&](const char* letters) -> int16_t {
            for (int16_t i = 0; i < g->ring.count; ++i) {
                const RouteLinkEntry* e = RingAt(g, i);
                RoadLinkInfo info;
                if (GetRoadLinkInfo(e->cellId, EntryLink(*e), &info) != 0) continue;
                std::string s{NodeLetter(e->cellId, info.startNode),
                              NodeLetter(e->cellId, info.endNode)};
                if (EntryDirection(*e) != 0) std::swap(s[0], s[1]);
                if (s == letters) return i;
            }
            ADD_FAILURE() << "no ring link " << letters;
            return -1;
        };
        // The first listed manoeuvre becomes a junction picture over that span, 100 m ahead.
        UpcomingManeuver& m = g->slots[0];
        m.info.type = 8, m.info.subtypeWord = 1;
        m.info.valid = m.info.shown = 1;
        m.info.distance = 100;
        m.stepCount = 1;
        m.steps[0].head.type = 2;
        m.entryRingIndex = ringIndex(c.first);
        m.exitIndex = ringIndex(c.last);
        g->listedCount = std::max<int16_t>(g->listedCount, 1);
        ASSERT_EQ(GetJunctionViewMode(&nav_), 4);
        InsetManeuverDescription d;
        std::memset(&d, 0, sizeof d);
        ASSERT_EQ(RoadSvc_DescribeUpcomingManeuver(&nav_, &d), 0);
        ASSERT_EQ(d.form, INSET_SKETCH_FORM);
        const InsetSketchForm& s = d.sketch;
        const RouteLinkEntry* a = RingAt(g, m.entryRingIndex);
        EXPECT_EQ(s.firstCell, a->cellId);
        EXPECT_EQ(s.firstLink, EntryLink(*a));
        EXPECT_EQ(uint32_t(s.direction), EntryDirection(*a));
        EXPECT_EQ(uint32_t(s.section), EntrySection(*a));
        EXPECT_EQ(uint32_t(s.record), EntryRecord(*a));
        EXPECT_EQ(NodeLetter(s.firstCell, s.firstNode), c.first[1]);
        EXPECT_EQ(NodeLetter(s.lastCell, s.lastNode), c.last[1]);
        // A where the first link is entered, B where the last is left.
        EXPECT_EQ(LetterAt(s.ax, s.ay) != 0 ? LetterAt(s.ax, s.ay) : '|', c.first[0]);
        EXPECT_EQ(LetterAt(s.bx, s.by) != 0 ? LetterAt(s.bx, s.by) : '|', c.last[1]);
        ExpectHeadingFromAToB(s);

        const int32_t x0 = X('A') - 10, x1 = X('C') + c.eastOfC * (X('D') - X('C')) / 40;
        const int32_t y0 = Y('E') - 10, y1 = Y('A') + 10;
        SketchLinkRecord ring[32];
        const int32_t n = RoadSvc_LocateOnRing(&nav_, x0, y0, x1, y1, &d, 32, ring);
        EXPECT_EQ(Passed(ring, n), c.ring);
        std::string marks;
        for (int32_t i = 0; i < n; ++i)
            marks += (ring[i].flags & SKETCH_ON_ROUTE) != 0 ? '1' : '0';
        EXPECT_EQ(marks, c.marks);

        uint32_t cells[16];
        const uint32_t nc = CellsIn(x0, y0, x1, y1, cells);
        SketchLinkRecord roads[64];
        const int32_t m2 =
            RoadSvc_CollectLinks(&nav_, x0, y0, x1, y1, &d, int32_t(nc), cells, n, ring, 64, roads);
        std::vector<std::string> got;
        for (int32_t i = 0; i < m2; ++i) {
            RoadLinkInfo info;
            ASSERT_EQ(GetRoadLinkInfo(roads[i].cellId, roads[i].linkId, &info), 0);
            std::string e{NodeLetter(info.cellId, info.startNode),
                          NodeLetter(info.cellId, info.endNode)};
            std::sort(e.begin(), e.end());
            got.push_back(e);
            EXPECT_EQ(roads[i].flags, 0u);
        }
        std::sort(got.begin(), got.end());
        std::vector<std::string> want = c.roads;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        FreeGuidanceContext(&nav_);
        guidance_ = nullptr;
        nav_.guidance = nullptr;
    }
}

// A junction picture as guidance finds it on a pictured junction of the kit (A-B-C with the
// side street B-D): the car on A-B, the picture's span is A-B into B-D; the sketch names both
// links, its points run from A to D; the route links in the sketch are the span, the one ahead
// on the route, and the road collected at its node is the side street.
class SketchOfAPicture : public GuidanceNetTest {};

TEST_F(SketchOfAPicture, ThePicturedJunctionsSpan) {
    Build("../../guidance/junction/nets/picture_steps");
    NetRoute r;
    r.from.a = 'A';
    r.to.a = 'D';
    ASSERT_EQ(Plan(r), 0);
    StartGuidance();
    const LinkAt l = Between('A', 'B');
    VehicleState& car = g_VehicleState;
    car.x = (X('A') + X('B')) / 2;
    car.y = (Y('A') + Y('B')) / 2;
    car.cell = l.cell;
    car.link = int16_t(l.link);
    car.segment = 0;
    car.flags = 1u << 25 | 2u << 27 | (l.direction == 0 ? 1u << 29 : 0u);
    ASSERT_EQ(RestartGuidance(&nav_), 0);
    ASSERT_EQ(GetJunctionViewMode(&nav_), 4);
    InsetManeuverDescription d;
    std::memset(&d, 0, sizeof d);
    ASSERT_EQ(RoadService<DescribeUpcomingManeuverFn>(&nav_, ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER)(
                  &nav_, &d),
              0);
    ASSERT_EQ(d.form, INSET_SKETCH_FORM);
    uint16_t first = 0, last = 0;
    ASSERT_EQ(GetGuidancePointRingSpan(&nav_, 0, &first, &last), 0);
    const RouteLinkEntry* a = RingAt(guidance_, int16_t(first));
    const RouteLinkEntry* b = RingAt(guidance_, int16_t(last));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(d.sketch.firstCell, a->cellId);
    EXPECT_EQ(d.sketch.firstLink, EntryLink(*a));
    EXPECT_EQ(d.sketch.lastCell, b->cellId);
    EXPECT_EQ(d.sketch.lastLink, EntryLink(*b));
    auto letter = [&](int32_t x, int32_t y) { return LetterAt(x, y); };
    RouteLinkEntry node{};
    ASSERT_EQ(GetRouteLinkEntry(d.sketch.firstCell, d.sketch.firstNode, &node), 0);
    EXPECT_EQ(letter(NodeX(node), NodeY(node)), 'B');
    ASSERT_EQ(GetRouteLinkEntry(d.sketch.lastCell, d.sketch.lastNode, &node), 0);
    EXPECT_EQ(letter(NodeX(node), NodeY(node)), 'D');
    EXPECT_EQ(letter(d.sketch.ax, d.sketch.ay), 'A');
    EXPECT_EQ(letter(d.sketch.bx, d.sketch.by), 'D');
    ExpectHeadingFromAToB(d.sketch);

    // The whole drawing in the rectangle.
    const int32_t x0 = std::min({X('A'), X('C'), X('D')}) - 10;
    const int32_t x1 = std::max({X('A'), X('C'), X('D')}) + 10;
    const int32_t y0 = std::min({Y('A'), Y('D')}) - 10, y1 = std::max({Y('A'), Y('D')}) + 10;
    SketchLinkRecord ring[16];
    const int32_t n = RoadService<LocateOnRingFn>(&nav_, ROAD_SVC_LOCATE_ON_RING)(&nav_, x0, y0, x1,
                                                                                  y1, &d, 16, ring);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ring[0].flags & SKETCH_ON_ROUTE, 0u);
    EXPECT_EQ(ring[1].flags & SKETCH_ON_ROUTE, SKETCH_ON_ROUTE);
    EXPECT_EQ(ring[0].linkId, d.sketch.firstLink);
    EXPECT_EQ(ring[1].linkId, d.sketch.lastLink);
    uint32_t cells[16];
    int32_t room = 16;
    const int32_t nc =
        ListCellsInRect(1, 1, x0, y0, x1, y1, &room, reinterpret_cast<int32_t*>(cells));
    ASSERT_GT(nc, 0);
    SketchLinkRecord roads[16];
    const int32_t m = RoadService<CollectLinksFn>(&nav_, ROAD_SVC_COLLECT_LINKS)(
        &nav_, x0, y0, x1, y1, &d, nc, cells, n, ring, 16, roads);
    ASSERT_EQ(m, 1);
    EXPECT_EQ(roads[0].cellId, d.sketch.lastCell);
    EXPECT_EQ(roads[0].linkId, d.sketch.lastLink);
}

// Freeing the guidance context empties the slots it installed.
TEST_F(SketchServices, FreeingGuidanceEmptiesItsSlots) {
    StartGuidance();
    for (RoadServiceSlot s : {ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER, ROAD_SVC_LOCATE_ON_RING,
                              ROAD_SVC_COLLECT_LINKS, ROAD_SVC_READ_ROAD_LINK})
        EXPECT_NE(nav_.roadServices.slots[s], nullptr) << s;
    FreeGuidanceContext(&nav_);
    guidance_ = nullptr;
    nav_.guidance = nullptr;
    for (RoadServiceFn fn : nav_.roadServices.slots)
        EXPECT_EQ(fn, nullptr);
}

} // namespace test_sketch_services
