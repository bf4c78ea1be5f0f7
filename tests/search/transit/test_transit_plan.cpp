// The route planner on a small drawn network: direct rides, one, two and three transfers,
// walking transfers, loop lines, the ranking, the capacity of 32 and cancellation.
#include "search/transit/transit_plan.h"
#include "tests/search/transit/transit_fixture.h"

#include "mapdb/geom_int.h"
#include "port/win_file.h"

#include <gtest/gtest.h>

#include <memory>

namespace test_transit_plan {

using namespace transit_fixture;

constexpr int32_t DX = 4700, DY = 3200; // about 100 m

//        H     L
//        |     |
//        G --- K       3路 G K L (north from K)
//        |
//  A  B  C  D  W       1路 A B C D;  4路 W M (W 40 units from D);  2路 E F C G H
//        |     |
//        F     M
//        |
//        E             环线 P Q R S P far east; 轻轨 A2 ... rail
Net Drawn() {
    Net net;
    auto at = [](int32_t i, int32_t j) { return Point{X0 + i * DX, Y0 + j * DY}; };
    net.at = {{'A', at(0, 0)},
              {'B', at(1, 0)},
              {'C', at(2, 0)},
              {'D', at(3, 0)},
              {'E', at(2, -2)},
              {'F', at(2, -1)},
              {'G', at(2, 1)},
              {'H', at(2, 2)},
              {'K', at(3, 1)},
              {'L', at(3, 2)},
              {'W', {X0 + 3 * DX + 40, Y0 + 40}},
              {'M', at(4, -1)},
              {'P', at(8, 0)},
              {'Q', at(9, 0)},
              {'R', at(9, 1)},
              {'S', at(8, 1)}};
    net.lines = {
        {u"1路", "ABCD"}, {u"2路", "EFCGH"}, {u"3路", "GKL"}, {u"4路", "WM"}, {u"环线", "PQRSP"}};
    return net;
}

// The letters of the open network in order: stations are numbered so.
std::string s_Letters;

uint16_t Station(char letter) {
    return uint16_t(s_Letters.find(letter));
}

char Letter(uint16_t station) {
    return station < s_Letters.size() ? s_Letters[station] : '?';
}

// "1路 A-C 2 / 2路 C-H 2": line name, boarding and alighting station, stops, per ride.
std::string Describe(const TransitRoute& r) {
    std::string s;
    for (int32_t i = 0; i < r.rideCount; ++i) {
        const TransitRide& ride = r.rides[i];
        char16_t name[20] = {};
        TransitGetLineName(ride.line, name, sizeof name);
        std::u16string n(name);
        if (i > 0) s += " / ";
        for (char16_t ch : n)
            s += ch < 128 ? char(ch) : '#';
        s += std::string(" ") + Letter(ride.boardStation) + "-" + Letter(ride.alightStation) + " " +
             std::to_string(ride.stops);
    }
    return s;
}

class TransitPlanTest : public TransitTest {
public:
    void OpenNet(const Net& net) {
        s_Letters.clear();
        for (const auto& [letter, p] : net.at)
            s_Letters += letter;
        TransitTest::OpenNet(net);
    }
    std::vector<std::string> Plan(char from, char to, int32_t walkMetres, int32_t capacity = 8) {
        TransitRoute routes[32];
        int32_t count = capacity;
        EXPECT_EQ(TransitPlanBetweenStations(Station(from), Station(to), 0, walkMetres, routes,
                                             &count, work_.data(), int32_t(work_.size())),
                  0);
        std::vector<std::string> out;
        for (int32_t i = 0; i < count; ++i)
            out.push_back(Describe(routes[i]));
        return out;
    }
    std::vector<uint8_t> work_ = std::vector<uint8_t>(256 * 1024);
};

TEST_F(TransitPlanTest, DirectRidesThenTransfersBestFirst) {
    OpenNet(Drawn());
    struct Case {
        char from, to;
        int32_t walk;
        std::vector<std::string> routes;
    } cases[] = {
        {'A', 'D', 0, {"1# A-D 3"}}, // 1路 twice around B or C is dominated by the direct ride
        {'A', 'H', 0, {"1# A-C 2 / 2# C-H 2"}},
        {'E', 'D', 0, {"2# E-C 2 / 1# C-D 1"}},
        {'A', 'L', 0, {"1# A-C 2 / 2# C-G 1 / 3# G-L 2"}},
        {'A', 'M', 0, {}},                      // W is not reached without walking
        {'A', 'M', 3, {"1# A-D 3 / 4# W-M 1"}}, // a walk of 40 units from D to W
        {'R', 'Q', 0, {"##-## R-Q 3"}},         // the loop wraps: R S P Q
        {'Q', 'R', 0, {"##-## Q-R 1"}},
        {'A', 'A', 0, {}}, // the same station: no ride
        {'A', 'P', 0, {}}, // no way there
    };
    for (const Case& c : cases) {
        auto got = Plan(c.from, c.to, c.walk);
        // Loop line names print as two unknown characters.
        for (auto& s : got)
            if (s.rfind("##", 0) == 0) s = "##-##" + s.substr(2);
        EXPECT_EQ(got, c.routes) << c.from << "->" << c.to << " walk " << c.walk;
    }
}

// The planner reads the city file held in memory through the same window as the card: every
// pair's routes, walking or not, are those it plans while the card is out and it reads the file
// the city has open.
TEST_F(TransitPlanTest, PlansFromTheHeldFileArePlansReadFromTheCard) {
    OpenNet(Drawn());
    ASSERT_NE(context_.held, nullptr);
    auto everyPlan = [&] {
        std::vector<std::vector<std::string>> plans;
        for (char from : s_Letters)
            for (char to : s_Letters)
                for (int32_t walk : {0, 300})
                    plans.push_back(Plan(from, to, walk, 32));
        return plans;
    };
    const auto held = everyPlan();
    port::SetCardPresent(0);
    const auto read = everyPlan();
    EXPECT_EQ(context_.held, nullptr);
    port::SetCardPresent(1);
    EXPECT_EQ(read, held);
    size_t transfers = 0;
    for (const auto& routes : held)
        for (const std::string& r : routes)
            transfers += r.find(" / ") != std::string::npos;
    EXPECT_GT(transfers, 50u) << "routes with changes, walking ones among them";
}

TEST_F(TransitPlanTest, NoRoundTripsAndNoRidingOneLineTwice) {
    // 1路 A B X C D with X 40 units from B, and its reverse 1路返: a walk from B to X would
    // save 1路 a stop, and A back to A is a ride out and back on the pair.
    Net net;
    net.at = {{'A', {X0, Y0}},
              {'B', {X0 + DX, Y0}},
              {'X', {X0 + DX + 40, Y0 + 40}},
              {'C', {X0 + 2 * DX, Y0}},
              {'D', {X0 + 3 * DX, Y0}}};
    net.lines = {{u"1路", "ABXCD"}, {u"1路返", "DCXBA"}};
    OpenNet(net);
    EXPECT_EQ(Plan('A', 'D', 3), std::vector<std::string>{"1# A-D 4"});
    EXPECT_EQ(Plan('A', 'A', 0), std::vector<std::string>{});
    EXPECT_EQ(Plan('B', 'B', 3), std::vector<std::string>{});
}

TEST_F(TransitPlanTest, AShorterTransferRanksBeforeALongerOneAndRailFirst) {
    // Two ways from A to H with one change: over C (2 + 2 stops) and over a long detour line
    // 5路 A B N1 N2 N3 H... laid as 5路 A-D then 6路 D-H over many stops.
    Net net = Drawn();
    net.at['N'] = {X0 + 3 * DX, Y0 + 2 * DY};
    net.lines.push_back({u"5路", "ABCD"}); // a twin of 1路
    net.lines.push_back({u"6路", "DKLNH"});
    OpenNet(net);
    auto got = Plan('A', 'H', 0);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "1# A-C 2 / 2# C-H 2");
    EXPECT_EQ(got[1], "5# A-C 2 / 2# C-H 2");
    EXPECT_EQ(got.back(), "5# A-D 3 / 6# D-H 4");
    // A rail line is preferred over fewer stops: the detour's second ride by rail.
    net.lines.back().kind = 2;
    TransitClose(&nav_);
    OpenNet(net);
    got = Plan('A', 'H', 0);
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got[0], "1# A-D 3 / 6# D-H 4");
}

TEST_F(TransitPlanTest, AWalkingTransferNeedsTheDistanceInBothAxes) {
    // W lies 100 units east and 100 north of a stop of D (stops sit 5 units off their stations).
    Net net = Drawn();
    net.at['W'] = {X0 + 3 * DX + 100, Y0 + 100};
    OpenNet(net);
    int32_t ux = 0, uy = 0;
    ASSERT_EQ(UnitsPerMetre(X0, Y0, &ux, &uy), 0);
    // The smallest whole number of metres whose walking distance reaches 100 units, and one less.
    int32_t enough = 1;
    while ((ux + uy) * enough / 2 < 100)
        ++enough;
    EXPECT_EQ(Plan('A', 'M', enough - 1), std::vector<std::string>{});
    EXPECT_EQ(Plan('A', 'M', enough), std::vector<std::string>{"1# A-D 3 / 4# W-M 1"});
}

TEST_F(TransitPlanTest, OnlyThirtyTwoDirectRidesAreKeptAndABetterOneReplacesTheWorst) {
    // 40 lines S-N-T (2 stops) and, last, one line S-T (1 stop).
    Net net;
    net.at = {{'A', {X0, Y0}}, {'B', {X0 + DX, Y0}}, {'C', {X0 + 2 * DX, Y0}}};
    for (int i = 0; i < 40; ++i)
        net.lines.push_back({u"线", "ABC"});
    net.lines.push_back({u"快", "AC"});
    OpenNet(net);
    TransitRoute routes[40];
    int32_t count = 40;
    ASSERT_EQ(
        TransitPlanBetweenStations(0, 2, 0, 0, routes, &count, work_.data(), int32_t(work_.size())),
        0);
    ASSERT_EQ(count, 32);
    EXPECT_EQ(routes[0].rides[0].line, 40);
    EXPECT_EQ(routes[0].rides[0].stops, 1);
    for (int32_t i = 1; i < count; ++i)
        EXPECT_EQ(routes[i].rides[0].stops, 2);
    // The caller's capacity cuts the delivery.
    count = 3;
    ASSERT_EQ(
        TransitPlanBetweenStations(0, 2, 0, 0, routes, &count, work_.data(), int32_t(work_.size())),
        0);
    EXPECT_EQ(count, 3);
}

TEST(TransitRanking, TheFinalRankingCriteria) {
    TransitContext c{};
    TransitStationListEntry starts[] = {{1, 0}, {2, 50}}, ends[] = {{9, 0}};
    c.startList = starts;
    c.startCount = 2;
    c.endList = ends;
    c.endCount = 1;
    // A route of rides given as {board, alight, stops, kind}, boarding at the last alighting
    // position unless it changes station (then 1,000 or 1,001 units away).
    struct R {
        uint16_t board, alight;
        int16_t stops;
        int16_t kind;
    };
    auto make = [](std::vector<R> rides, int32_t walk = 0) {
        TransitRoute r{};
        r.rideCount = int16_t(rides.size());
        int32_t x = 0;
        for (size_t i = 0; i < rides.size(); ++i) {
            TransitRide& t = r.rides[i];
            t.line = uint16_t(i + 1);
            t.boardStation = rides[i].board;
            t.alightStation = rides[i].alight;
            t.stops = rides[i].stops;
            t.image.kind = rides[i].kind;
            if (i > 0 && rides[i].board != rides[i - 1].alight) x += walk;
            t.boardX = x;
            t.alightX = x;
        }
        return r;
    };
    struct Case {
        const char* why;
        TransitRoute p, q;
        int32_t order; // sign of the comparison of p with q
    } cases[] = {
        {"fewer rides", make({{1, 5, 9, 1}}), make({{1, 4, 1, 1}, {4, 9, 1, 1}}), -1},
        {"rail first", make({{1, 4, 5, 2}, {4, 9, 5, 1}}), make({{1, 4, 1, 1}, {4, 9, 1, 1}}), -1},
        {"smaller access", make({{1, 9, 5, 1}}), make({{2, 9, 1, 1}}), -1},
        {"fewer walks", make({{1, 4, 5, 1}, {4, 9, 5, 1}}), make({{1, 4, 1, 1}, {5, 9, 1, 1}}), -1},
        {"1,000 units shorter: stops decide", make({{1, 4, 9, 1}, {5, 9, 9, 1}}, 0),
         make({{1, 4, 1, 1}, {5, 9, 1, 1}}, 1000), 1},
        {"1,001 units shorter ranks first", make({{1, 4, 9, 1}, {5, 9, 9, 1}}, 0),
         make({{1, 4, 1, 1}, {5, 9, 1, 1}}, 1001), -1},
        {"31 and 32 stops are equal", make({{1, 9, 31, 1}}), make({{1, 9, 32, 1}}), 0},
        {"30 and 31 stops are not", make({{1, 9, 30, 1}}), make({{1, 9, 31, 1}}), -1},
    };
    for (const Case& k : cases) {
        int32_t got = TransitCompareRoutes(&c, &k.p, &k.q);
        EXPECT_EQ((got > 0) - (got < 0), k.order) << k.why;
        int32_t back = TransitCompareRoutes(&c, &k.q, &k.p);
        EXPECT_EQ((back > 0) - (back < 0), -k.order) << k.why;
    }
}

TEST(TransitRanking, TheRideWeightThatTheRankingDoesNotUse) {
    struct Case {
        uint16_t w44;
        uint32_t w52;
        double weight;
    } cases[] = {{0, 100, 1.0}, {10, 29, 0.8},  {10, 30, 0.9},  {10, 59, 0.9}, {10, 60, 1.0},
                 {10, 90, 1.1}, {10, 119, 1.1}, {10, 120, 1.2}, {1, 4000, 1.2}};
    for (const Case& c : cases) {
        TransitRide ride{};
        ride.image.word44 = c.w44;
        ride.image.word52 = c.w52;
        EXPECT_DOUBLE_EQ(TransitRideWeight(&ride), c.weight) << c.w44 << " " << c.w52;
    }
}

TEST_F(TransitPlanTest, WorkMemoryBoundsAndArguments) {
    OpenNet(Drawn());
    TransitRoute routes[4];
    int32_t count = 4;
    EXPECT_EQ(TransitPlanBetweenStations(0, 3, 0, 0, routes, &count, work_.data(), 11391), -5);
    count = 4;
    EXPECT_EQ(TransitPlanBetweenStations(0, 3, 0, 0, routes, &count, work_.data(), 11392), 0);
    EXPECT_EQ(count, 0); // no room for tables
    count = 4;
    EXPECT_EQ(TransitPlanBetweenStations(0, 3, 0, 0, routes, &count, nullptr, 20000), -1);
    EXPECT_EQ(TransitPlanBetweenStations(0, 3, 0, 0, routes, &count, work_.data(), 0), -1);
    EXPECT_EQ(TransitPlanBetweenStations(0xFFFF, 3, 0, 0, routes, &count, work_.data(), 20000), -1);
    // The window is back to its 16 KiB after a plan.
    EXPECT_EQ(context_.window.size, TRANSIT_WINDOW_BYTES);
    EXPECT_EQ(context_.startList, nullptr);
}

TEST_F(TransitPlanTest, AnEnlargementOverANegativeSpanFails) {
    City city = BuildCity(Drawn());
    CityLayout l{};
    CityFile(city, kPoolVersion, &l);
    Open({city});
    // The line table before the stop-list items: a negative span.
    Patch("city0.pxd", 168, U32(l.stopItemPool - 4));
    ASSERT_EQ(TransitSelectCity(0), 0);
    TransitRoute routes[4];
    int32_t count = 4;
    EXPECT_EQ(TransitPlanBetweenStations(0, 3, 0, 0, routes, &count, work_.data(), 40000), -2);
    EXPECT_EQ(context_.window.size, TRANSIT_WINDOW_BYTES);
}

class TransitStageTest : public TransitPlanTest {
public:
    int32_t Stage(int32_t stage, std::vector<char> from, std::vector<char> to, int32_t walk,
                  std::vector<std::string>* out, TransitCancelFn cancel = nullptr) {
        std::vector<uint16_t> s, e;
        for (char c : from)
            s.push_back(Station(c));
        for (char c : to)
            e.push_back(Station(c));
        TransitRoute routes[32];
        int32_t count = 32;
        int32_t rc = TransitPlanStage(s.data(), int32_t(s.size()), e.data(), int32_t(e.size()),
                                      stage, 0, walk, earlier_.data(), int32_t(earlier_.size()),
                                      routes, &count, work_.data(), int32_t(work_.size()), cancel);
        out->clear();
        for (int32_t i = 0; i < count; ++i) {
            out->push_back(Describe(routes[i]));
            earlier_.push_back(routes[i]);
        }
        return rc;
    }
    std::vector<TransitRoute> earlier_;
};

// Cancels at the checkpoint numbered s_CancelAt (1 = the first the stage reaches).
int32_t s_CancelAt = 0, s_Checkpoints = 0;
void CancelAtCheckpoint(uint32_t* word, int32_t, int32_t) {
    *word = ++s_Checkpoints == s_CancelAt;
}

TEST_F(TransitStageTest, StagesInTurnFromStationLists) {
    OpenNet(Drawn());
    std::vector<std::string> got;
    int32_t free0 = Stage(0, {'B', 'A'}, {'L', 'H'}, 0, &got);
    EXPECT_EQ(got, std::vector<std::string>{});
    EXPECT_GT(free0, 0);
    EXPECT_LT(free0, int32_t(work_.size()) - TRANSIT_RESULT_AREA);
    int32_t free1 = Stage(1, {'B', 'A'}, {'L', 'H'}, 0, &got);
    // The change at C, boarding at the first-listed start station.
    EXPECT_EQ(got, std::vector<std::string>{"1# B-C 1 / 2# C-H 2"});
    EXPECT_LT(free1, free0);
    // Two changes to L use both lines of the route to H, with more stops: it dominates them.
    Stage(2, {'B', 'A'}, {'L', 'H'}, 0, &got);
    EXPECT_EQ(got, std::vector<std::string>{});
    earlier_.clear();
    for (int32_t stage = 0; stage < 2; ++stage) {
        Stage(stage, {'B', 'A'}, {'L'}, 0, &got);
        EXPECT_EQ(got, std::vector<std::string>{});
    }
    Stage(2, {'B', 'A'}, {'L'}, 0, &got);
    EXPECT_EQ(got, std::vector<std::string>{"1# B-C 1 / 2# C-G 1 / 3# G-L 2"});
    Stage(3, {'B', 'A'}, {'L'}, 0, &got);
    EXPECT_EQ(got, std::vector<std::string>{}); // each longer way is dominated
    // Stage 2 straight after stage 0 delivers nothing.
    earlier_.clear();
    Stage(0, {'A'}, {'L'}, 0, &got);
    EXPECT_EQ(Stage(2, {'A'}, {'L'}, 0, &got) >= 0, true);
    EXPECT_EQ(got, std::vector<std::string>{});
}

TEST_F(TransitStageTest, ThreeChangesWhenNothingShorterExists) {
    Net net = Drawn();
    net.at['T'] = {X0 + 5 * DX, Y0 + 2 * DY};
    net.lines.push_back({u"7路", "LT"});
    OpenNet(net);
    std::vector<std::string> got;
    for (int32_t stage = 0; stage < 3; ++stage) {
        Stage(stage, {'A'}, {'T'}, 0, &got);
        EXPECT_EQ(got, std::vector<std::string>{}) << stage;
    }
    Stage(3, {'A'}, {'T'}, 0, &got);
    EXPECT_EQ(got, std::vector<std::string>{"1# A-C 2 / 2# C-G 1 / 3# G-L 2 / 7# L-T 1"});
}

TEST_F(TransitStageTest, ACancelledStageDeliversNothingAndClearsWhatItKeeps) {
    OpenNet(Drawn());
    std::vector<std::string> got;
    const int32_t wholeFree = int32_t(work_.size()) - TRANSIT_RESULT_AREA - 8;
    for (int32_t stage = 0; stage < 3; ++stage) {
        for (int32_t at = 1;; ++at) {
            earlier_.clear();
            for (int32_t before = 0; before < stage; ++before)
                Stage(before, {'A'}, {'L'}, 0, &got);
            s_CancelAt = at;
            s_Checkpoints = 0;
            int32_t rc = Stage(stage, {'A'}, {'L'}, 0, &got, CancelAtCheckpoint);
            if (s_Checkpoints < at) break; // the stage ran past its last checkpoint
            EXPECT_EQ(rc, wholeFree) << "stage " << stage << " checkpoint " << at;
            EXPECT_EQ(got, std::vector<std::string>{}) << "stage " << stage << " at " << at;
            // What the next stage finds: a cancelled stage 0 or 1 leaves nothing for it; a
            // cancelled stage 2 kept the tables of stage 1, so stage 2 runs again.
            int32_t next = stage == 2 ? 2 : stage + 1;
            Stage(next, {'A'}, {'L'}, 0, &got);
            if (stage == 2)
                EXPECT_EQ(got, std::vector<std::string>{"1# A-C 2 / 2# C-G 1 / 3# G-L 2"});
            else
                EXPECT_EQ(got, std::vector<std::string>{}) << "after stage " << stage;
        }
        EXPECT_GT(s_Checkpoints, 0) << stage;
    }
}

TEST_F(TransitStageTest, ACancelledThirdStageKeepsTheSecondStagesTables) {
    Net net = Drawn();
    net.at['T'] = {X0 + 5 * DX, Y0 + 2 * DY};
    net.lines.push_back({u"7路", "LT"});
    OpenNet(net);
    std::vector<std::string> got;
    for (int32_t stage = 0; stage < 3; ++stage)
        Stage(stage, {'A'}, {'T'}, 0, &got);
    const int32_t wholeFree = int32_t(work_.size()) - TRANSIT_RESULT_AREA - 8;
    for (int32_t at = 1;; ++at) {
        s_CancelAt = at;
        s_Checkpoints = 0;
        int32_t rc = Stage(3, {'A'}, {'T'}, 0, &got, CancelAtCheckpoint);
        if (s_Checkpoints < at) break;
        EXPECT_EQ(rc, wholeFree) << at;
        EXPECT_EQ(got, std::vector<std::string>{}) << at;
        earlier_.clear(); // a route of the last run would dominate the same route again
        Stage(3, {'A'}, {'T'}, 0, &got);
        EXPECT_EQ(got, std::vector<std::string>{"1# A-C 2 / 2# C-G 1 / 3# G-L 2 / 7# L-T 1"}) << at;
    }
    EXPECT_GT(s_Checkpoints, 1);
}

TEST_F(TransitStageTest, ASecondStageShortOfMemoryDeliversWhatItFoundAndStaysInside) {
    OpenNet(Drawn());
    std::vector<std::string> got;
    Stage(0, {'A'}, {'L'}, 0, &got);
    const int32_t used = int32_t(work_.size()) - TRANSIT_RESULT_AREA - 8 -
                         Stage(1, {'A'}, {'L'}, 0, &got); // the tables stages 0 and 1 keep
    int32_t firstFound = -1;
    for (int32_t entries = 0; entries <= 40; ++entries) {
        // Room for the tables, one station's lines, a few middle entries, the route under
        // construction, the results and the two lists; guard bytes after it.
        const int32_t size = used + 2048 + 24 * entries + 356 + TRANSIT_RESULT_AREA + 8;
        std::vector<uint8_t> memory(size_t(size) + 64, 0xA5);
        uint16_t a = Station('A'), l = Station('L');
        TransitRoute routes[32];
        int32_t count = 32;
        for (int32_t stage = 0; stage <= 2; ++stage) {
            count = 32;
            TransitPlanStage(&a, 1, &l, 1, stage, 0, 0, nullptr, 0, routes, &count, memory.data(),
                             size, nullptr);
        }
        for (size_t i = size_t(size); i < memory.size(); ++i)
            ASSERT_EQ(memory[i], 0xA5) << entries;
        ASSERT_LE(count, 1) << entries;
        if (count == 1) {
            EXPECT_EQ(Describe(routes[0]), "1# A-C 2 / 2# C-G 1 / 3# G-L 2") << entries;
            if (firstFound < 0) firstFound = entries;
        }
    }
    // Too little memory finds nothing; enough finds the route.
    EXPECT_GT(firstFound, 0);
}

TEST_F(TransitStageTest, ACappedListUsesItsFirstFiftyStations) {
    OpenNet(Drawn());
    for (int32_t position : {49, 55}) {
        std::vector<TransitStationListEntry> starts(60, {Station('P'), 0});
        starts[size_t(position)] = {Station('A'), 0};
        TransitStationListEntry ends[] = {{Station('D'), 0}};
        TransitRoute routes[8];
        int32_t count = 8;
        TransitPlanStageCapped(starts.data(), 60, ends, 1, 0, 0, 0, nullptr, 0, routes, &count,
                               work_.data(), int32_t(work_.size()), nullptr);
        EXPECT_EQ(count, position < 50 ? 1 : 0) << position;
    }
}

TEST(TransitUncalledTests, DropsAndTheThreeRideRedundancy) {
    ReachEntry reach[4] = {};
    for (int i = 0; i < 4; ++i)
        reach[i].line = uint16_t(i);
    TransitRoute uses1{};
    uses1.rideCount = 1;
    uses1.rides[0].line = 1;
    EXPECT_EQ(TransitDropReachOnRouteLines(reach, 4, &uses1, 1), 3);
    EXPECT_EQ(reach[1].line, 2);
    StationLineEntry lines[3] = {{5, 0, 0, 0, 0, 0}, {6, 0, 0, 0, 0, 0}, {7, 0, 0, 0, 0, 0}};
    uint16_t drop[] = {5, 7};
    EXPECT_EQ(TransitDropStationLines(lines, 3, drop, 2), 1);
    EXPECT_EQ(lines[0].line, 6);

    auto ride = [](uint16_t line, uint16_t from, uint16_t to, int16_t stops) {
        TransitRide r{};
        r.line = line;
        r.boardStation = from;
        r.alightStation = to;
        r.stops = stops;
        return r;
    };
    TransitRoute three{};
    three.rideCount = 3;
    three.rides[0] = ride(1, 10, 11, 2);
    three.rides[1] = ride(2, 11, 12, 2);
    three.rides[2] = ride(3, 12, 13, 2);
    auto two = [&](TransitRide a, TransitRide b) {
        TransitRoute r{};
        r.rideCount = 2;
        r.rides[0] = a;
        r.rides[1] = b;
        return r;
    };
    struct Case {
        const char* why;
        TransitRoute held;
        int32_t mode0, mode1;
    } cases[] = {
        {"(a) first line, same boarding, alights where ride 2 does",
         two(ride(1, 10, 11, 1), ride(9, 11, 12, 1)), 1, 0},
        {"(b) second line, boards where ride 2 boards, alights at the end",
         two(ride(8, 10, 11, 1), ride(2, 11, 13, 1)), 1, 0},
        {"(c) a zero ride and another line of c", two(ride(8, 5, 5, 0), ride(3, 5, 13, 9)), 1, 0},
        {"(d) two of c's lines, more stops", two(ride(1, 20, 21, 5), ride(3, 21, 22, 5)), 1, 0},
        {"two of c's lines, fewer stops", two(ride(1, 20, 21, 1), ride(3, 21, 22, 1)), 1, 1},
        {"unrelated", two(ride(8, 20, 21, 1), ride(9, 21, 22, 1)), 0, 0},
    };
    TransitContext c{};
    for (const Case& k : cases) {
        c.compareMode = 0;
        EXPECT_EQ(TransitThreeRideRedundant(&c, &three, &k.held, 1), k.mode0) << k.why;
        c.compareMode = 1;
        EXPECT_EQ(TransitThreeRideRedundant(&c, &three, &k.held, 1), k.mode1) << k.why;
    }
}

} // namespace test_transit_plan
