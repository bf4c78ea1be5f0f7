// The itinerary and the simulated drive on routes the real planner plans on drawn networks, with
// the announcements the voice step would say on the way.
#include "tests/guidance/engine/guidance_net_fixture.h"

#include "guidance/announcement_table.h"
#include "guidance/due_announcements.h"
#include "guidance/guidance_updates.h"
#include "guidance/itinerary.h"
#include "guidance/maneuvers.h"
#include "guidance/route_ring.h"
#include "guidance/route_simulation.h"
#include "core/vehiclestate.h"
#include "guidance/road_links.h"
#include "mapdb/geom_double.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace test_itinerary_drive {

class ItineraryDriveTest : public GuidanceNetTest {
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
    void Start(const char* net, const NetRoute& route) {
        Build(net);
        ASSERT_EQ(Plan(route), 0);
        StartGuidance();
        g_VehicleState.flags = 0; // not on the route yet: the ring starts at the route's start
        ASSERT_EQ(RestartGuidance(&nav_), 0);
    }
    std::vector<ItineraryRow> Rows() {
        ItineraryIterator* it = nullptr;
        EXPECT_EQ(ItineraryOpen(&nav_, 1, &it), 0);
        std::vector<ItineraryRow> rows;
        for (int16_t i = 0; i < 40; ++i) {
            ItineraryRow row;
            const int32_t r = ItineraryGetItem(it, i, &row);
            if (r < 0) break;
            rows.push_back(row);
            if (r == ITINERARY_DESTINATION) break;
        }
        return rows;
    }
};

TEST_F(ItineraryDriveTest, RowsOfARouteWithViaPoints) {
    Start("cell_borders", Route('I', 'D', {'K', 'G'}));
    const std::vector<ItineraryRow> rows = Rows();
    struct Want {
        uint32_t type;
        int32_t point; // route points only
        char at;
        double metres;
    };
    // Right into Drittweg at C, the via points K and G, right at C again, the destination D.
    // The corner at A leaves the secondary road for the primary one.
    const std::vector<Want> want = {{7, -1, 'I', 0},   {0, 0, 'A', 160},  {0, 0, 'C', 960},
                                    {7, 1, 'K', 1120}, {7, 2, 'G', 1200}, {0, 0, 'C', 1280},
                                    {7, 0, 'D', 1680}};
    std::string got;
    for (const ItineraryRow& r : rows)
        got += "[" + std::to_string(r.type) + " " + std::to_string(r.pointOrKind) + " " +
               LetterAt(r.x, r.y) + " " + std::to_string(r.distance) + " tc" +
               std::to_string(r.turnClass) + "]";
    ASSERT_EQ(rows.size(), want.size()) << got;
    uint32_t previous = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].type, want[i].type);
        if (want[i].type == 7) {
            EXPECT_EQ(rows[i].pointOrKind, want[i].point);
        } else {
            EXPECT_EQ(rows[i].turnClass, 2u); // right
        }
        EXPECT_EQ(LetterAt(rows[i].x, rows[i].y), want[i].at);
        EXPECT_NEAR(double(rows[i].distance), want[i].metres, 8);
        EXPECT_EQ(rows[i].step, rows[i].distance - previous);
        previous = rows[i].distance;
    }
    // Paging: a row asked again is the row built; past the destination nothing more.
    ItineraryIterator* it = &guidance_->itinerary;
    ItineraryRow again;
    EXPECT_EQ(ItineraryGetItem(it, 1, &again), 0);
    EXPECT_EQ(std::memcmp(&again, &rows[1], sizeof again), 0);
    EXPECT_EQ(ItineraryNext(it), ITINERARY_DESTINATION);
    EXPECT_EQ(ItineraryGetItem(it, 7, &again), -1);
    // The whole route's length and the legs' remaining lengths.
    int32_t metres = 0, seconds = 0;
    ASSERT_EQ(GetRouteRemaining(&metres, &seconds), 0);
    EXPECT_NEAR(metres, 1680, 6);
    EXPECT_GT(seconds, 0);
    int32_t last = 0, lastSeconds = 0, viaMetres = 0;
    ASSERT_EQ(GetRemainingToWaypoint(-1, &last, &lastSeconds), 0);
    ASSERT_EQ(GetRemainingToWaypoint(2, &metres, &seconds), 0);
    EXPECT_EQ(metres, last);
    ASSERT_EQ(GetRemainingToWaypoint(0, &viaMetres, &seconds), 0);
    EXPECT_LT(viaMetres, last);
    EXPECT_EQ(GetRemainingToWaypoint(3, &metres, &seconds), -1);
    ItineraryReset(it);
    EXPECT_EQ(ItineraryNext(it), -1);
}

// The staircase's 30 streets in driving order: row k (1..29) turns at kStairs[k] into the
// street to kStairs[k + 1], right and left in turn.
constexpr char kStairs[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcde";

TEST_F(ItineraryDriveTest, ThirtyOneRowsPageForwardsAndBackThroughTheWindow) {
    Start("staircase", Route('A', 'e'));
    const std::vector<ItineraryRow> rows = Rows();
    std::string got;
    for (const ItineraryRow& r : rows)
        got += std::string(1, LetterAt(r.x, r.y)) + std::to_string(r.type) + "/" +
               std::to_string(r.distance) + " ";
    ASSERT_EQ(rows.size(), 31u) << got;
    EXPECT_TRUE(IsStartRow(rows.front()));
    EXPECT_TRUE(IsDestinationRow(rows.back()));
    for (size_t k = 1; k + 1 < rows.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(LetterAt(rows[k].x, rows[k].y), kStairs[k]);
        // East then south is a right turn (class 2), south then east a left one (class 5).
        EXPECT_EQ(rows[k].turnClass, k % 2 == 1 ? 2u : 5u);
        // 40 m along a row, 20 m down a column.
        EXPECT_NEAR(double(rows[k].step), k % 2 == 1 ? 40 : 20, 2);
    }
    // Only 25 rows stay in the window: the first rows were dropped and are built again going
    // back, equal to what the forward walk built.
    ItineraryIterator* it = &guidance_->itinerary;
    EXPECT_GT(it->firstIndex, 0);
    for (int16_t i = 30; i >= 0; --i) {
        SCOPED_TRACE(i);
        ItineraryRow row;
        const int32_t r = ItineraryGetItem(it, i, &row);
        ASSERT_GE(r, 0);
        EXPECT_EQ(r, i == 30 ? ITINERARY_DESTINATION : i == 0 ? ITINERARY_AT_START : 0);
        EXPECT_EQ(std::memcmp(&row, &rows[size_t(i)], sizeof row), 0);
    }
    EXPECT_EQ(it->firstIndex, 0);
    // And forwards again by a page (the window keeps its 25 rows), back a few and forwards.
    int16_t lastSlot = -1;
    EXPECT_EQ(ItinerarySeek(it, 30, &lastSlot), ITINERARY_DESTINATION);
    EXPECT_EQ(lastSlot, 24);
    EXPECT_EQ(it->firstIndex, 7);
    EXPECT_EQ(ItinerarySeek(it, -3, &lastSlot), 0);
    EXPECT_EQ(it->firstIndex, 4);
    ItineraryRow last;
    EXPECT_EQ(ItineraryGetItem(it, 30, &last), ITINERARY_DESTINATION);
    EXPECT_EQ(std::memcmp(&last, &rows[30], sizeof last), 0);
}

// A row's stretch in base links: the street the row turns into, as driven.
TEST_F(ItineraryDriveTest, RowShapeIsTheStreetTurnedInto) {
    Start("staircase", Route('A', 'e'));
    ItineraryIterator* it = nullptr;
    ASSERT_EQ(ItineraryOpen(&nav_, 1, &it), 0);
    for (int16_t i = 0; i <= 30; ++i) {
        SCOPED_TRACE(i);
        ItineraryRow row;
        ASSERT_GE(ItineraryGetItem(it, i, &row), 0);
        LinkRef links[8] = {};
        int32_t n = -1;
        ASSERT_EQ(ItineraryGetItemShape(&nav_, it, i, 8, links, &n), 0);
        if (i == 30) {
            EXPECT_EQ(n, 0) << "nothing after the destination";
            continue;
        }
        // The start row's stretch is the first street; turn k's the street it turns into.
        const LinkAt want = Between(kStairs[i], kStairs[i + 1]);
        ASSERT_EQ(n, 1);
        EXPECT_EQ(links[0].cell, want.cell);
        EXPECT_EQ(int32_t(links[0].link), want.link);
        EXPECT_EQ(int32_t(links[0].direction), want.direction);
    }
    LinkRef none[1];
    int32_t n = -1;
    EXPECT_EQ(ItineraryGetItemShape(&nav_, it, 2, 0, none, &n), -1) << "row 2 left the window";
    EXPECT_EQ(ItineraryGetItemShape(&nav_, it, 29, 0, none, &n), 0);
    EXPECT_EQ(n, 0) << "no room";
    EXPECT_EQ(ItineraryGetItemShape(&nav_, it, 29, 1, nullptr, &n), -1);
}

// The simulation jumps row by row and back: the car at each row's point, the route marked up
// to it, the start answering 14; the item the car is at follows.
TEST_F(ItineraryDriveTest, JumpsBackRowByRowToTheStart) {
    Start("staircase", Route('A', 'e'));
    ASSERT_EQ(StartRouteSimulation(), 0);
    const ItineraryItem* item = GetSimulationItineraryItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(LetterAt(item->row.x, item->row.y), 'B') << "the first turn";
    int32_t out[4] = {};
    auto marked = [&] {
        int32_t n = 0;
        const RouteSectionList* list = nav_.route->list;
        for (uint32_t k = 0; k < RouteSectionLinkCount(list->sections[0]); ++k)
            n += ((RouteSectionLink(*list, list->sections[0], k)->flags >> 17) & 3u) != 0;
        return n;
    };
    for (int32_t k = 0; k <= 6; ++k) {
        ASSERT_EQ(StepRouteSimulation(120, 0, out), 0) << k;
        EXPECT_EQ(out[0], 3);
        EXPECT_EQ(LetterAt(g_VehicleState.x, g_VehicleState.y), k == 0 ? 'A' : kStairs[k]);
    }
    item = GetSimulationItineraryItem();
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(LetterAt(item->row.x, item->row.y), 'G');
    const int32_t markedAtG = marked();
    for (int32_t k = 5; k >= 1; --k) {
        SCOPED_TRACE(k);
        ASSERT_EQ(StepSimulationBack(110, 0, out), 0);
        EXPECT_EQ(out[0], 3);
        EXPECT_EQ(LetterAt(g_VehicleState.x, g_VehicleState.y), kStairs[k]);
        EXPECT_EQ(g_VehicleState.fixSpeed, 110);
        EXPECT_LT(marked(), markedAtG) << "the streets behind the car are driven no more";
    }
    EXPECT_EQ(StepSimulationBack(110, 0, out), SIMULATION_AT_START);
    EXPECT_TRUE(IsStartRow(GetSimulationItineraryItem()->row));
    EXPECT_EQ(StepSimulationBack(110, 0, out), SIMULATION_AT_START);
    EXPECT_EQ(StepSimulationBack(110, 0, nullptr), -1);
}

// Skipping to just before the next manoeuvre, here the destination 600 m along the top road.
TEST_F(ItineraryDriveTest, SkipsToJustBeforeTheNextManeuver) {
    struct Case {
        int32_t mode, margin;
    } cases[] = {{0, 0}, {0, 40}, {1, 0}, {2, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " margin " << c.margin);
        Start("cell_borders", Route('A', 'D'));
        ASSERT_EQ(StartRouteSimulation(), 0);
        int32_t out[4] = {};
        ASSERT_EQ(StepRouteSimulation(50, 0, out), 0); // on the route's start
        uint16_t slot = 0;
        ASSERT_EQ(GetFirstAnnounceableSlot(&nav_, &slot), 0);
        const UpcomingManeuver& m = guidance_->slots[slot];
        int32_t before = 0;
        if (c.mode == 0) {
            before = RouteLinkRoadClass(*RingAt(guidance_, m.entryIndex)) == 1 ? 300 : 500;
        } else if (c.mode == 1) {
            before = -1;
            for (int32_t i = 0; i < guidance_->entryCount && before < 0; ++i) {
                const ManeuverEntry& e = guidance_->entries[i];
                if (e.slot == slot && !e.done && !e.skipped && e.trigger < m.info.distance)
                    before = e.trigger;
            }
            ASSERT_GT(before, 0);
        }
        ASSERT_EQ(SkipToNextManeuver(&nav_, c.mode, c.margin, out), 0);
        EXPECT_EQ(out[0], 2) << "50 km/h";
        EXPECT_NEAR(guidance_->slots[slot].info.distance, before + c.margin, 3);
        // Already nearer than that: nothing to skip (mode 1 would go on to the next stage).
        if (c.mode != 1) {
            EXPECT_EQ(SkipToNextManeuver(&nav_, c.mode, c.margin + 10, out), -1);
        }
        StopRouteSimulation();
    }
    EXPECT_EQ(SkipToNextManeuver(&nav_, 3, 0, nullptr), -1);
}

TEST_F(ItineraryDriveTest, RoundaboutIsARampRow) {
    // West to east through the roundabout (its links are of kind 10).
    Start("roundabout", Route('W', 'E'));
    const std::vector<ItineraryRow> rows = Rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_TRUE(IsStartRow(rows.front()));
    EXPECT_TRUE(IsDestinationRow(rows.back()));
    int32_t roundabouts = 0;
    for (const ItineraryRow& r : rows)
        if (r.type == 4 && (RowSubtype(r) & 0xFFu) == 4) {
            ++roundabouts;
            EXPECT_EQ(LetterAt(r.x, r.y), 'Q');
        }
    EXPECT_EQ(roundabouts, 1);
}

TEST_F(ItineraryDriveTest, NoRouteNoItinerary) {
    Build("cell_borders");
    StartGuidance();
    ItineraryIterator* it = reinterpret_cast<ItineraryIterator*>(1);
    EXPECT_EQ(ItineraryOpen(&nav_, 1, &it), 2);
    EXPECT_EQ(it, nullptr);
    EXPECT_EQ(StartRouteSimulation(), SIMULATION_ROUTE_END);
    int32_t out[4] = {};
    for (const int32_t speed : {0, 601})
        EXPECT_EQ(StepRouteSimulation(speed, 10, out), -1) << speed;
    EXPECT_EQ(StepRouteSimulation(40, 10, nullptr), -1);
    uint32_t cls = 0, section = 0, position = 0;
    ASSERT_EQ(RoadSvc_GetGuidanceCounters(&nav_, &cls, &section, &position), 0);
    EXPECT_EQ(cls, 0xFFFFFFFFu);
    EXPECT_EQ(int32_t(section), -1);
    EXPECT_EQ(int32_t(position), -1);
    EXPECT_EQ(RoadSvc_GetGuidanceCounters(&nav_, nullptr, &section, &position), -1);
}

TEST_F(ItineraryDriveTest, SimulatedDriveIsGuidedToTheDestination) {
    Start("cell_borders", Route('I', 'D', {'K', 'G'}));
    g_VehicleState.x = 12345;
    g_VehicleState.y = 67890;
    g_VehicleState.heading = 33;
    g_VehicleState.stateByte = 2; // placed by the simulation: the arrival keeps the route
    ASSERT_EQ(StartRouteSimulation(), 0);
    int32_t out[4] = {};
    std::vector<std::string> said;
    int32_t result = 0, steps = 0;
    double driven = 0;
    int32_t lastX = 0, lastY = 0;
    for (; steps < 400; ++steps) {
        result = StepRouteSimulation(40, 10, out);
        ASSERT_GE(result, 0) << "step " << steps;
        EXPECT_EQ(out[0], 1); // 40 km/h
        if (steps > 0) driven += DistanceMetres(lastX, lastY, g_VehicleState.x, g_VehicleState.y);
        lastX = g_VehicleState.x, lastY = g_VehicleState.y;
        PromptItem items[10];
        int16_t slot = -1;
        const int32_t n = ComposeGuidanceSentence(&nav_, 0, 10, items, &slot);
        if (n > 0) {
            std::string line;
            for (int32_t i = 0; i < n; ++i)
                line += (i > 0 ? " " : "") + std::to_string(items[i].value);
            said.push_back(line);
        }
        if (result == SIMULATION_ROUTE_END) break;
    }
    ASSERT_EQ(result, SIMULATION_ROUTE_END);
    // About 10 m a step along the 1,680 m of the route.
    EXPECT_NEAR(driven, 1680, 40);
    EXPECT_NEAR(steps, 168, 6);
    std::string all;
    for (const std::string& s : said)
        all += "[" + s + "]";
    // The turns right (96) with their distance words, the via points (166) and the arrival.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), "176 174") << all;
    int32_t turns = 0, vias = 0;
    for (const std::string& s : said) {
        turns += s.find("96") != std::string::npos;
        vias += s.find("166") != std::string::npos;
    }
    EXPECT_GE(turns, 2) << all;
    EXPECT_GE(vias, 2) << all;
    // The route ended: a new simulation finds nothing to drive until guidance restarts.
    EXPECT_EQ(StartRouteSimulation(), SIMULATION_ROUTE_END);
    // Stopping puts the car back and clears the route's marks.
    ASSERT_EQ(StopRouteSimulation(), 0);
    EXPECT_EQ(g_VehicleState.x, 12345);
    EXPECT_EQ(g_VehicleState.y, 67890);
    EXPECT_EQ(g_VehicleState.heading, 33);
    for (uint32_t s = 0; s < nav_.route->list->count; ++s)
        EXPECT_EQ(RouteSectionMarks(nav_.route->list->sections[s]), 0u);
}

TEST_F(ItineraryDriveTest, SpeedClassesOfTheSteps) {
    const struct {
        int32_t speed, cls;
    } cases[] = {{29, 0}, {30, 1}, {49, 1}, {50, 2}, {99, 2}, {100, 3}};
    Start("cell_borders", Route('A', 'D'));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        g_VehicleState.flags = 0;
        ASSERT_EQ(RestartGuidance(&nav_), 0);
        ASSERT_EQ(StartRouteSimulation(), 0);
        int32_t out[4] = {-1};
        ASSERT_GE(StepRouteSimulation(c.speed, 10, out), 0);
        EXPECT_EQ(out[0], c.cls);
        uint32_t cls = 0, section = 0, position = 0;
        ASSERT_EQ(RoadSvc_GetGuidanceCounters(&nav_, &cls, &section, &position), 0);
        EXPECT_EQ(cls, uint32_t(c.cls));
        StopRouteSimulation();
    }
}

int32_t KindOne(int32_t kind) {
    return kind == 1 ? 1 : 0;
}

TEST_F(ItineraryDriveTest, OutageDriveCarriesTheCarAlongTheRoute) {
    Start("cell_borders", Route('A', 'D'));
    // The car on the route's first link, as positioning last matched it.
    const RouteLinkEntry* first = RingFirst(guidance_);
    ASSERT_NE(first, nullptr);
    g_VehicleState.cell = first->cellId;
    g_VehicleState.link = EntryLink(*first);
    g_VehicleState.flags = (EntryDirection(*first) == 0 ? 1u << 29 : 0u) | 1u << 25 | 2u << 27;
    g_VehicleState.x = guidance_->ring.progress[0].startX;
    g_VehicleState.y = guidance_->ring.progress[0].startY;
    g_VehicleState.segment = int16_t(guidance_->ring.progress[0].startShape);
    int32_t x = 0, y = 0, heading = 0;
    EXPECT_EQ(SimulateAlongRoute(7000, 1, &x, &y, &heading, nullptr), -1);
    ASSERT_EQ(SimulateAlongRoute(7000, 1, &x, &y, &heading, KindOne), 0);
    EXPECT_EQ(x, g_VehicleState.x);
    double carried = 0;
    int32_t result = 0;
    for (int32_t k = 0; k < 200 && result == 0; ++k) {
        const int32_t px = x, py = y;
        result = SimulateAlongRoute(630, 0, &x, &y, &heading, KindOne);
        ASSERT_GE(result, 0) << k;
        carried += DistanceMetres(px, py, x, y);
    }
    EXPECT_EQ(result, SIMULATION_ROUTE_END);
    EXPECT_NEAR(carried, 1200, 40);
}

// On a motorway the planner plans on level 2: the rows' stretches still come down to the base
// links driven, and a row's sign text is the last sign along its stretch, the part for the way
// it is driven (the kit signs the ramp X-Y, and the road Y-W "Schaan" towards W, "Vaduz" back).
TEST_F(ItineraryDriveTest, RowSignTextIsTheLastSignAlongItsStretch) {
    Start("../../guidance/junction/nets/exit_signs", Route('A', 'W'));
    ItineraryIterator* it = nullptr;
    ASSERT_EQ(ItineraryOpen(&nav_, 1, &it), 0);
    ItineraryRow row;
    ASSERT_GE(ItineraryGetItem(it, 1, &row), 0);
    EXPECT_EQ(LetterAt(row.x, row.y), 'X') << "the exit";
    LinkRef links[8] = {};
    int32_t n = -1;
    ASSERT_EQ(ItineraryGetItemShape(&nav_, it, 1, 8, links, &n), 0);
    ASSERT_EQ(n, 2);
    for (int32_t k = 0; k < 2; ++k) {
        const LinkAt want = k == 0 ? Between('X', 'Y') : Between('Y', 'W');
        EXPECT_EQ(links[k].cell, want.cell) << k;
        EXPECT_EQ(int32_t(links[k].link), want.link) << k;
        EXPECT_EQ(int32_t(links[k].direction), want.direction) << k;
    }
    const std::u16string schaan = u"(" + roads_.places.at("Schaan") + u")";
    const struct {
        int16_t row;
        std::u16string text;
    } cases[] = {
        {0, u""},    // the motorway from A carries no sign
        {1, schaan}, // past the ramp's sign, the road on to W's
        {2, schaan}, // the destination's own link
    };
    for (const auto& c : cases) {
        char16_t text[64];
        EXPECT_EQ(ItineraryGetItemSignText(&nav_, it, c.row, text, sizeof text), 0) << c.row;
        EXPECT_EQ(std::u16string(text), c.text) << c.row;
    }
    // Cut to the room; no text, no row in the window: -1.
    char16_t two[2];
    EXPECT_EQ(ItineraryGetItemSignText(&nav_, it, 1, two, sizeof two), 0);
    EXPECT_EQ(two[0], u'(');
    EXPECT_EQ(two[1], 0);
    EXPECT_EQ(ItineraryGetItemSignText(&nav_, it, 1, nullptr, 64), -1);
    EXPECT_EQ(ItineraryGetItemSignText(&nav_, it, 9, two, sizeof two), -1);
    EXPECT_EQ(two[0], 0);
}

} // namespace test_itinerary_drive
