// RouteTemp.pxd with the real planner behind it, as the start-up wires it: every drawn route
// saved into the file and loaded back leaves the store as it was, record for record, and is
// not planned again (the saved car position, where a new plan would begin, lies elsewhere); a
// route whose bytes were damaged in the file is planned again from the saved points.
#include "tests/routeplan/route_net_fixture.h"

#include "core/engine_memory.h"
#include "core/mainsettings.h"
#include "params/routetemp.h"
#include "platform/scratch.h"
#include "routeplan/route_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace test_routetemp_routes {

struct StoredRoute {
    uint16_t present = 0;
    int16_t linkCount = 0;
    uint32_t criterion = 0;
    std::vector<RouteSection> sections;
    std::vector<RouteLinkRecord> records;
};

class RouteTempRoutes : public RouteNetTest, public ::testing::WithParamInterface<const char*> {
public:
    void SetUp() override {
        RouteNetTest::SetUp();
        std::filesystem::create_directories(dir_ / "NaviParamsFile");
        settings_ = std::make_unique<MainSettings>();
        std::memset(settings_.get(), 0, sizeof(MainSettings));
        g_MainSettings = settings_.get();
        engine_ = std::make_unique<EngineParams>();
        g_EngineParams = engine_.get();
        engine_->routeRequest.points = points_;
        engine_->routeRequest.avoidedLinks = links_;
        scratch_.assign(1152000, 0);
        savedScratch_ = g_ScratchHalfB;
        savedScratchSize_ = g_ScratchHalfSize;
        g_ScratchHalfB = scratch_.data();
        g_ScratchHalfSize = uint32_t(scratch_.size());
        routeBuffer_.assign(MULTI_ROUTE_BUFFER_SIZE, 0);
        multi_ = MultiRouteSet{};
        multi_.buffers[0] = routeBuffer_.data();
        g_MultiRouteSet = &multi_;
        g_VehicleState = VehicleState{};
    }
    void TearDown() override {
        g_MultiRouteSet = nullptr;
        g_ScratchHalfB = savedScratch_;
        g_ScratchHalfSize = savedScratchSize_;
        g_EngineParams = nullptr;
        g_MainSettings = nullptr;
        g_VehicleState = VehicleState{};
        RouteNetTest::TearDown();
    }

    StoredRoute Stored() const {
        StoredRoute s;
        const PlannedRoute* route = nav_.route;
        s.present = route->present;
        s.linkCount = route->linkCount;
        s.criterion = route->list->criterion;
        s.sections.assign(route->list->sections, route->list->sections + route->list->count);
        s.records.assign(route->links, route->links + std::max<int16_t>(route->linkCount, 0));
        return s;
    }
    static void ExpectSame(const StoredRoute& a, const StoredRoute& b, const std::string& what) {
        EXPECT_EQ(a.present, b.present) << what;
        EXPECT_EQ(a.linkCount, b.linkCount) << what;
        EXPECT_EQ(a.criterion, b.criterion) << what;
        ASSERT_EQ(a.sections.size(), b.sections.size()) << what;
        ASSERT_EQ(a.records.size(), b.records.size()) << what;
        for (size_t i = 0; i < a.sections.size(); ++i)
            EXPECT_EQ(std::memcmp(&a.sections[i], &b.sections[i], sizeof(RouteSection)), 0)
                << what << " section " << i;
        for (size_t i = 0; i < a.records.size(); ++i)
            EXPECT_EQ(std::memcmp(&a.records[i], &b.records[i], sizeof(RouteLinkRecord)), 0)
                << what << " record " << i;
    }
    std::vector<uint8_t> File() const {
        std::ifstream in(dir_ / "NaviParamsFile" / "RouteTemp.pxd", std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void PutFile(const std::vector<uint8_t>& bytes) const {
        std::ofstream out(dir_ / "NaviParamsFile" / "RouteTemp.pxd",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The navigation's points in the settings, as the route commands keep them.
    void SetPoints(const NetRoute& r) {
        MainSettings* s = g_MainSettings;
        const RoutePointXY a = Point(r.from), b = Point(r.to);
        s->StartPoint = RoutePoint{a.x, a.y, u"A", 1};
        s->Destination = RoutePoint{b.x, b.y, u"B", 1};
        s->ViaPointCount = int16_t(r.via.size());
        if (!r.via.empty()) {
            const RoutePointXY v = Point(r.via.front());
            s->ViaPoints[0] = RoutePoint{v.x, v.y, u"V", 1};
        }
    }

    std::unique_ptr<MainSettings> settings_;
    std::unique_ptr<EngineParams> engine_;
    RoutePointXY points_[10] = {};
    uint8_t links_[564 * 68] = {};
    std::vector<uint8_t> scratch_, routeBuffer_;
    uint8_t* savedScratch_ = nullptr;
    uint32_t savedScratchSize_ = 0;
    MultiRouteSet multi_{};
};

TEST_P(RouteTempRoutes, EveryDrawnRouteComesBackFromTheFile) {
    Build(GetParam());
    int32_t checked = 0;
    for (const NetRoute& r : net_.routes) {
        // Plans that fail, routes over more than one via point (one comes back) and routes
        // with avoided roads (their table is the route commands') aside.
        if (r.via.size() > 1 || !r.avoid.empty() || Plan(r) != 0) continue;
        const std::string what = std::string(GetParam()) + ".net line " + std::to_string(r.line);
        SetPoints(r);
        const StoredRoute planned = Stored();
        ASSERT_EQ(planned.present, 1) << what;
        // A new plan would begin at the car, at the destination: it could not give this route.
        const RoutePointXY end = Point(r.to);
        g_VehicleState.x = end.x;
        g_VehicleState.y = end.y;
        ASSERT_EQ(SaveRouteTemp(), 1) << what;
        RoutePlan_ClearRoute(&nav_);
        std::memset(g_MainSettings, 0, sizeof(MainSettings));
        LoadRouteTemp();
        ExpectSame(Stored(), planned, what);
        EXPECT_EQ(g_MainSettings->Destination.x, end.x) << what;

        // The route's bytes damaged: planned again from the saved car position, here the start.
        const RoutePointXY start = Point(r.from);
        g_VehicleState.x = start.x;
        g_VehicleState.y = start.y;
        SetPoints(r);
        ASSERT_EQ(Plan(r), 0) << what;
        ASSERT_EQ(SaveRouteTemp(), 1) << what;
        std::vector<uint8_t> file = File();
        ASSERT_GT(file.size(), 300u) << what;
        file[ROUTE_TEMP_ROUTE_OFFSET + 20] ^= 0x40;
        PutFile(file);
        RoutePlan_ClearRoute(&nav_);
        // The request keeps the criterion and options, as the settings' load leaves them.
        RouteRequest& request = engine_->routeRequest;
        request.criterion = request_.criterion;
        request.tollFlag = request_.tollFlag;
        request.avoidOptions = request_.avoidOptions;
        LoadRouteTemp();
        ExpectSame(Stored(), planned, what + " (planned again)");
        EXPECT_EQ(g_MainSettings->StartPoint.valid, 0u) << what;
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Nets, RouteTempRoutes,
                         ::testing::Values("crossroads", "cell_borders", "ladder", "motorway",
                                           "island"));

} // namespace test_routetemp_routes
