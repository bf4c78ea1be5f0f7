// The traffic snapshot in routing, on the road queries' network (tests/osmkit/road_network.osm:
// the primary road of link code 501 runs east along 47.14 deg over three links, the last in the
// next cell): the level of a link from its base links' records, and congested links near the car
// turned into avoided links of the next planning, kept off the route's own points, within the
// table's room, and never saved.
#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "mapdb/geom_int.h"
#include "mapdb/road_topology.h"
#include "routeplan/route_expand.h"
#include "routeplan/road_levels.h"
#include "routeplan/route_plan.h"
#include "services/traffic_routing.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"
#include "tests/osmkit/road_network_fixture.h"
#include "tools/tmckit/traffic_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <cstring>
#include <memory>
#include <vector>

namespace test_traffic_routing {

constexpr uint32_t kCode = 501;
constexpr int32_t kTable = 564;

// Map units of a point `north` and `east` metres from p (near 47 deg).
RoutePoint Beside(const GeoPoint& p, double east, double north, uint32_t valid = 1) {
    RoutePoint r{};
    r.valid = valid;
    r.x = p.x + int32_t(std::lround(east / (111320.0 * std::cos(47.14 * M_PI / 180)) * 3600000));
    r.y = p.y + int32_t(std::lround(north / 111320.0 * 3600000));
    return r;
}

class TrafficRoutingTest : public RoadNetworkTest {
protected:
    void SetUp() override {
        RoadNetworkTest::SetUp();
        Build();
        way_ = LinksOfWay(200);
        ASSERT_EQ(way_.size(), 3u);
        for (const auto& [cell, link] : way_) {
            GeoPoint p[2];
            int32_t n = 2;
            GetLinkShapePoints(cell, link, &n, p);
            ASSERT_GE(n, 1);
            firsts_.push_back(p[0]);
        }
        savedSettings_ = g_TrafficSettings;
        savedMain_ = g_MainSettings;
        savedParams_ = g_EngineParams;
        savedVehicle_ = g_VehicleState;
        savedEnabled_ = g_NaviConfig.TrafficServiceEnabled;
        record_ = std::make_unique<TrafficSettings>();
        std::memset(record_.get(), 0, sizeof *record_);
        record_->useForRouting = 1;
        g_TrafficSettings = record_.get();
        main_ = std::make_unique<MainSettings>();
        std::memset(static_cast<void*>(main_.get()), 0, sizeof *main_);
        g_MainSettings = main_.get();
        params_ = std::make_unique<EngineParams>();
        std::memset(static_cast<void*>(params_.get()), 0, sizeof *params_);
        table_.assign(kTable, AvoidedLinkEntry{});
        params_->routeRequest.avoidedLinks = table_.data();
        g_EngineParams = params_.get();
        g_NaviConfig.TrafficServiceEnabled = 1;
        snapshot_.assign(TRAFFIC_SNAPSHOT_BYTES, 0);
        AgeTrafficDataBy(0, 3); // fresh
    }
    void TearDown() override {
        SetTrafficDataValid(0);
        TrafficSnapshotTake(nullptr, TrafficSnapshotInfo{});
        AgeTrafficDataBy(0, 3);
        ClearTrafficCostTable();
        g_TrafficSettings = savedSettings_;
        g_MainSettings = savedMain_;
        g_EngineParams = savedParams_;
        g_VehicleState = savedVehicle_;
        g_NaviConfig.TrafficServiceEnabled = savedEnabled_;
        RoadNetworkTest::TearDown();
    }

    // The records as the overlay leaves them: by cell, then by falling value.
    void Snapshot(std::vector<KitTrafficRecord> records) {
        std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
            return int32_t(a.cell1) != int32_t(b.cell1) ? int32_t(a.cell1) < int32_t(b.cell1)
                                                        : a.value > b.value;
        });
        const Bytes bytes = BuildTrafficRecords(records);
        std::memcpy(snapshot_.data() + TRAFFIC_REPLY_HEAD_BYTES, bytes.data(), bytes.size());
        TrafficSnapshotTake(snapshot_.data(),
                            {uint32_t(records.size()), 0, uint32_t(40 + bytes.size())});
        SetTrafficDataValid(1);
    }
    // The route's points far south of the road, the car at `car`.
    void Scene(const GeoPoint& car) {
        const GeoPoint south{firsts_[1].x, firsts_[1].y - 200000};
        main_->StartPoint = Beside(south, -3000, 0);
        main_->Destination = Beside(south, 3000, 0);
        main_->ViaPoints[0] = RoutePoint{};
        g_VehicleState.x = car.x;
        g_VehicleState.y = car.y;
    }
    int32_t Count() const { return params_->routeRequest.avoidedLinkCount; }
    // The base links (cell, link) the entries from `from` on avoid.
    std::vector<std::pair<int32_t, int32_t>> Avoided(int32_t from = 0) const {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t i = from; i < Count(); ++i) {
            EXPECT_EQ(table_[size_t(i)].avoidLevel, 7);
            EXPECT_EQ(table_[size_t(i)].direction, 2);
            out.push_back({int32_t(table_[size_t(i)].cells[0]), table_[size_t(i)].links[0]});
        }
        return out;
    }

    std::vector<std::pair<int32_t, int32_t>> way_;
    std::vector<GeoPoint> firsts_; // each link's first shape point
    std::vector<uint8_t> snapshot_;
    std::vector<AvoidedLinkEntry> table_;
    std::unique_ptr<TrafficSettings> record_;
    std::unique_ptr<MainSettings> main_;
    std::unique_ptr<EngineParams> params_;
    void* savedSettings_ = nullptr;
    MainSettings* savedMain_ = nullptr;
    EngineParams* savedParams_ = nullptr;
    VehicleState savedVehicle_{};
    int32_t savedEnabled_ = 0;
};

TEST_F(TrafficRoutingTest, ALinksLevelIsTheWorstOfItsBaseLinksRecords) {
    const auto [west, link] = way_[0];
    const int32_t east = way_[2].first;
    ASSERT_NE(west, east);
    const struct {
        const char* name;
        std::vector<KitTrafficRecord> records;
        int32_t level;
    } cases[] = {
        {"free", {{kCode, uint32_t(west), 80}}, 2},
        {"slow", {{kCode, uint32_t(west), 45}}, 1},
        {"other codes of the cell around it",
         {{999, uint32_t(west), 90}, {kCode, uint32_t(west), 50}, {7, uint32_t(west), 5}},
         1},
        // Records of one link in one cell (the service sends one): the walk from where the
        // search landed takes those below it, and those above only when it took none.
        {"only the first match's side is walked",
         {{kCode, uint32_t(west), 70}, {3, uint32_t(west), 60}, {kCode, uint32_t(west), 65}},
         2},
        {"another code only", {{999, uint32_t(west), 10}}, -1},
        {"another cell only", {{kCode, uint32_t(west) + 1, 10}}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Snapshot(c.records);
        EXPECT_EQ(TrafficLevelAt(uint32_t(west), int16_t(link)), c.level);
    }
    // The road's last link lies in the east cell, and every link ends at the cell's border: a
    // record counts only for the links of its own cell.
    Snapshot({{kCode, uint32_t(west), 80}, {kCode, uint32_t(east), 10}});
    EXPECT_EQ(TrafficLevelAt(uint32_t(west), int16_t(link)), 2);
    EXPECT_EQ(TrafficLevelAt(uint32_t(east), int16_t(way_[2].second)), 0);
    // Stale, not valid, off: no level.
    AgeTrafficDataBy(-1, 3);
    EXPECT_EQ(TrafficLevelAt(uint32_t(west), int16_t(link)), -1);
    AgeTrafficDataBy(0, 3);
    SetTrafficDataValid(0);
    EXPECT_EQ(TrafficLevelAt(uint32_t(west), int16_t(link)), -1);
    SetTrafficDataValid(1);
    record_->off = 1;
    EXPECT_EQ(TrafficLevelAt(uint32_t(west), int16_t(link)), -1);
}

// One road of two ways, joined end to end, with their own codes.
const char kJoined[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<osm version="0.6" generator="hand">
  <node id="1" lat="47.1400000" lon="9.5200000"/>
  <node id="2" lat="47.1400000" lon="9.5240000"/>
  <node id="3" lat="47.1400000" lon="9.5280000"/>
  <way id="300"><nd ref="1"/><nd ref="2"/><tag k="highway" v="primary"/><tag k="name" v="Landstrasse"/><tag k="kit:link_code" v="601"/></way>
  <way id="301"><nd ref="2"/><nd ref="3"/><tag k="highway" v="primary"/><tag k="name" v="Landstrasse"/><tag k="kit:link_code" v="602"/></way>
</osm>
)";

TEST_F(TrafficRoutingTest, AnUpperLinkTakesTheWorstLevelOfItsBaseLinks) {
    const std::string path = Host("joined.osm");
    std::ofstream(path) << kJoined;
    RoadInput input;
    std::string error;
    ASSERT_TRUE(ReadOsmFile(path, &input, &error)) << error;
    BuildFrom(CompileRoads(input, &kWords));
    const auto a = LinksOfWay(300), b = LinksOfWay(301);
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    ASSERT_EQ(a[0].first, b[0].first);
    const auto cell = uint32_t(a[0].first);
    AvoidedLinkEntry up{};
    ASSERT_EQ(RoutePlan_DescribeLink(&nav_, cell, int16_t(a[0].second), &up), 0);
    const struct {
        uint8_t first, second; // the two ways' values
        int32_t level;
    } cases[] = {{80, 10, 0}, {10, 80, 0}, {80, 45, 1}, {61, 60, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        Snapshot({{601, cell, c.first}, {602, cell, c.second}});
        EXPECT_EQ(TrafficLevelAt(up.cells[1], int16_t(up.links[1])), c.level);
        EXPECT_EQ(TrafficLevelAt(cell, int16_t(a[0].second)), ClassifyTrafficSpeed(c.first));
    }
}

TEST_F(TrafficRoutingTest, CongestedLinksNearTheCarAndClearOfTheRoutesPointsAreAvoided) {
    const GeoPoint car = firsts_[1];
    // The car beside the middle link: every first point lies within 1,000 m of it.
    for (const GeoPoint& p : firsts_)
        ASSERT_LT(DistanceMetres(p.x, p.y, car.x, car.y), 900);
    const std::vector<std::pair<int32_t, int32_t>> all = {way_[0], way_[1], way_[2]};
    auto allBut = [&](size_t k) {
        auto v = all;
        v.erase(v.begin() + long(k));
        return v;
    };
    const RoutePoint far = Beside(firsts_[2], 1200, 0);
    const struct {
        const char* name;
        uint8_t value;
        int32_t point; // -1 none, 0 the start, 1 the destination, 2 the via point
        int32_t near;  // the link whose first point it lies beside
        uint32_t valid;
        GeoPoint car;
        std::vector<std::pair<int32_t, int32_t>> avoided;
    } cases[] = {
        {"congested, all near the car", 10, -1, 0, 1, car, all},
        {"at the threshold", 29, -1, 0, 1, car, all},
        {"slow", 30, -1, 0, 1, car, {}},
        {"the destination 50 m from a link's start", 10, 1, 0, 1, car, allBut(0)},
        {"the start 50 m from a link's start", 10, 0, 2, 1, car, allBut(2)},
        {"the via point 50 m from a link's start", 10, 2, 1, 1, car, allBut(1)},
        {"a via point not set", 10, 2, 1, 0, car, all},
        {"the car 1,200 m beyond the last link's start", 10, -1, 0, 1, {far.x, far.y}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearTrafficCostTable();
        Scene(c.car);
        // 50 m north of one first point and more than 100 m from the others.
        const RoutePoint at = Beside(firsts_[size_t(c.near)], 0, 50, c.valid);
        for (size_t k = 0; k < firsts_.size(); ++k)
            ASSERT_EQ(DistanceMetres(at.x, at.y, firsts_[k].x, firsts_[k].y) < 100,
                      int32_t(k) == c.near);
        if (c.point == 0) main_->StartPoint = at;
        if (c.point == 1) main_->Destination = at;
        if (c.point == 2) main_->ViaPoints[0] = at;
        Snapshot({{kCode, uint32_t(way_[0].first), c.value}});
        ApplyTrafficToRouting();
        auto got = Avoided();
        std::sort(got.begin(), got.end());
        auto want = c.avoided;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);
        EXPECT_EQ(TrafficSavedCostCount(), 0);
    }
}

TEST_F(TrafficRoutingTest, TrafficEntriesStopAtTheTablesRoomAndAreNeverSaved) {
    Scene(firsts_[1]);
    Snapshot({{kCode, uint32_t(way_[0].first), 10}});
    const struct {
        const char* name;
        int32_t enabled; // the larger table only with the service configured
        uint16_t before;
        int32_t after;
    } cases[] = {
        {"room for all three", 1, 2, 5},
        {"room for two", 1, kTable - 2, kTable},
        {"full", 1, kTable, kTable},
        {"the small table", 0, 63, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_NaviConfig.TrafficServiceEnabled = c.enabled;
        params_->routeRequest.avoidedLinkCount = c.before;
        ApplyTrafficToRouting();
        EXPECT_EQ(Count(), c.after);
        EXPECT_EQ(Avoided(c.before).size(), size_t(c.after - c.before));
        EXPECT_EQ(TrafficSavedCostCount(), c.before);
        // A parameter save puts the user's count back first.
        TrafficRestoreCostCount();
        EXPECT_EQ(Count(), c.before);
    }
    g_NaviConfig.TrafficServiceEnabled = 1;

    // Traffic not used in routing, or stale: nothing added, nothing to put back.
    const struct {
        const char* name;
        uint32_t forRouting;
        bool stale;
    } off[] = {{"not for routing", 0, false}, {"stale", 1, true}};
    for (const auto& c : off) {
        SCOPED_TRACE(c.name);
        record_->useForRouting = c.forRouting;
        if (c.stale) AgeTrafficDataBy(-1, 3);
        params_->routeRequest.avoidedLinkCount = 4;
        ApplyTrafficToRouting();
        EXPECT_EQ(Count(), 4);
        EXPECT_EQ(TrafficSavedCostCount(), -1);
        params_->routeRequest.avoidedLinkCount = 6; // the user avoided two more meanwhile
        TrafficRestoreCostCount();
        EXPECT_EQ(Count(), 6);
        AgeTrafficDataBy(0, 3);
    }

    // Clearing empties the whole table, and leaves nothing to put back.
    record_->useForRouting = 1;
    params_->routeRequest.avoidedLinkCount = 1;
    ApplyTrafficToRouting();
    ASSERT_EQ(Count(), 4);
    ClearTrafficCostTable();
    EXPECT_EQ(Count(), 0);
    EXPECT_EQ(TrafficSavedCostCount(), -1);
    for (const AvoidedLinkEntry& e : table_)
        EXPECT_EQ(e.avoidLevel, 0);
    params_->routeRequest.avoidedLinkCount = 2;
    TrafficRestoreCostCount();
    EXPECT_EQ(Count(), 2);
}

} // namespace test_traffic_routing
