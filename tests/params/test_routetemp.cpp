/*
 * Tests two small files kept beside the main settings: RouteTemp.pxd, which holds the planned
 * route with its points and avoided links, and CurPos.pxd, which holds the car position and a few
 * settings. The fixture points the global planner link, scratch memory and route buffers at its
 * own members, so saves and loads run against a planner double whose counters tell a restored
 * route from a newly planned one. The tests save, change memory or the file's bytes, load, and
 * compare. The last test drives the periodic position save through its speed and distance rules.
 */
#include "params_fixture.h"
#include "power_cut.h"

#include "core/engine_memory.h"
#include "params/routetemp.h"
#include "platform/le_bytes.h"
#include "platform/scratch.h"
#include "hmi/screen_manager.h"
#include "tools/paramkit/paramkit.h"

#include <functional>

namespace test_routetemp {

// A planner double: its route is n opaque bytes; loading checks them.
struct PlannerDouble {
    // The save and load doubles both work from routeBytes and seed, so these must be unchanged
    // between a save and the load meant to accept it.
    uint32_t routeBytes = 3000;
    uint8_t seed = 11;
    int32_t loads = 0;
    int32_t loadFails = 0;
    int32_t plans = 0;
    int32_t planResult = 0;
    RouteRequest planned{};
    RoutePointXY plannedPoints[10]{};
};
PlannerDouble s_Planner;

// Fills the buffer with a pattern computed from index and seed: with seed 11 the bytes begin 11,
// 42, 73. A route larger than the capacity gives 0 and writes nothing.
uint32_t DoubleSave(uint8_t* buffer, uint32_t capacity) {
    if (s_Planner.routeBytes > capacity) return 0;
    for (uint32_t i = 0; i < s_Planner.routeBytes; ++i)
        buffer[i] = uint8_t(i * 31 + s_Planner.seed);
    return s_Planner.routeBytes;
}
// Counts the call before checking anything, so loads also includes refused routes. Returns 0 on
// success; 1, 2 and 3 tell a forced failure, a wrong size and a wrong byte apart.
int32_t DoubleLoad(const uint8_t* buffer, uint32_t size) {
    ++s_Planner.loads;
    if (s_Planner.loadFails) return 1;
    if (size != s_Planner.routeBytes) return 2;
    for (uint32_t i = 0; i < size; ++i)
        if (buffer[i] != uint8_t(i * 31 + s_Planner.seed)) return 3;
    return 0;
}
void DoubleClear() {}
void DoubleAvoided(int32_t) {}
void DoubleRegion() {}
// Copies the points out as well as the request, because the request holds only a pointer to an
// array that may change before the test looks at it.
int32_t DoublePlan(RouteRequest* request) {
    ++s_Planner.plans;
    s_Planner.planned = *request;
    for (int i = 0; i < request->pointCount && i < 10; ++i)
        s_Planner.plannedPoints[i] = request->points[i];
    return s_Planner.planResult;
}

class RouteTempCard : public ParamsCard {
protected:
    // The base set-up must run first: the code below uses card_, engine_ and the settings it
    // provides.
    void SetUp() override {
        ParamsCard::SetUp();
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        s_Planner = PlannerDouble{};
        savedLink_ = g_RoutePlannerLink;
        g_RoutePlannerLink = {DoubleSave,    DoubleLoad,   DoubleClear,
                              DoubleAvoided, DoubleRegion, DoublePlan};
        // A plain array stands in for the planner's route. The tests use only its first 16-bit
        // word, which is nonzero while a route is present.
        NavContextRecord()->route = reinterpret_cast<PlannedRoute*>(route_);
        scratch_.assign(1152000, 0);
        savedScratch_ = g_ScratchHalfB;
        savedScratchSize_ = g_ScratchHalfSize;
        g_ScratchHalfB = scratch_.data();
        g_ScratchHalfSize = uint32_t(scratch_.size());
        routeBuffer_.assign(MULTI_ROUTE_BUFFER_SIZE, 0);
        multi_ = MultiRouteSet{};
        multi_.buffers[0] = routeBuffer_.data();
        g_MultiRouteSet = &multi_;
        engine_->routeRequest.points = points_;
        engine_->routeRequest.avoidedLinks = links_;
        SetCurrentScreen(0);
    }
    // The globals point into this fixture, so they are put back before its members go away. The
    // position save also remembers earlier calls, and without the reset one test's speeds would
    // influence the next.
    void TearDown() override {
        g_RoutePlannerLink = savedLink_;
        g_ScratchHalfB = savedScratch_;
        g_ScratchHalfSize = savedScratchSize_;
        g_MultiRouteSet = nullptr;
        ResetCurPosSaveState();
        ParamsCard::TearDown();
    }

    void SetRoute() {
        route_[0] = 1;
        MainSettings* s = g_MainSettings;
        // The car stands away from StartPoint (410000000 against 400000000), so a plan's start
        // coordinate shows which of the two was used.
        g_VehicleState.x = 410000000;
        g_VehicleState.y = 81000000;
        s->StartPoint = {400000000, 80000000, u"起点", 1};
        s->Destination = {420000000, 82000000, u"终点", 1};
        // Three via points are claimed although the file keeps one, so the tests can see the
        // others dropped.
        s->ViaPointCount = 3;
        s->ViaPoints[0] = {415000000, 81500000, u"途经", 1};
        s->ViaPoints[1] = {1, 2, u"二", 1};
        s->AvoidPointCount = 0;
        // Two links of 68 bytes each give 136 bytes, running from 5 to 140.
        engine_->routeRequest.avoidedLinkCount = 2;
        for (int i = 0; i < 2 * 68; ++i)
            links_[i] = uint8_t(i + 5);
    }

    RoutePlannerLink savedLink_{};
    int16_t route_[64] = {};
    std::vector<uint8_t> scratch_;
    std::vector<uint8_t> routeBuffer_;
    uint8_t* savedScratch_ = nullptr;
    uint32_t savedScratchSize_ = 0;
    MultiRouteSet multi_{};
    RoutePointXY points_[10] = {};
    uint8_t links_[564 * 68] = {};
};

TEST_F(RouteTempCard, RouteComesBackWithOneViaPointAndTheAvoidedLinks) {
    SetRoute();
    ASSERT_EQ(SaveRouteTemp(), 1);
    std::vector<uint8_t> file = ReadFile(ParamsFile("RouteTemp.pxd"));
    // A 252-byte head, the route bytes, a 4-byte field and the avoided links: 252 + 3000 + 4 + 136
    // = 3392.
    ASSERT_EQ(file.size(), 252u + 3000 + 4 + 2 * 68);
    EXPECT_EQ(U32(file, 0), ROUTE_TEMP_MAGIC);
    EXPECT_EQ(U32(file, 4), ROUTE_TEMP_MAGIC);
    // Offset 32 tells whether the file holds a route, and offset 248 gives the length of the route
    // bytes that start at 252.
    EXPECT_EQ(U32(file, 32), 1u);
    EXPECT_EQ(U32(file, 248), 3000u);

    // Everything the load should restore is wiped first, so the values below can come only from
    // the file.
    std::memset(g_MainSettings, 0, sizeof(MainSettings));
    route_[0] = 0;
    engine_->routeRequest.avoidedLinkCount = 0;
    std::memset(links_, 0, sizeof links_);
    LoadRouteTemp();
    EXPECT_EQ(route_[0], 1);
    EXPECT_EQ(s_Planner.loads, 1);
    // No plan ran, so the route came from the stored bytes.
    EXPECT_EQ(s_Planner.plans, 0);
    EXPECT_EQ(g_MainSettings->ViaPointCount, 1);
    EXPECT_EQ(g_MainSettings->ViaPoints[0].x, 415000000);
    EXPECT_EQ(g_MainSettings->ViaPoints[1].x, 0); // only the first via point is kept
    EXPECT_EQ(g_MainSettings->Destination.valid, 1u);
    EXPECT_EQ(std::u16string(g_MainSettings->StartPoint.name), u"起点");
    EXPECT_EQ(engine_->routeRequest.avoidedLinkCount, 2);
    EXPECT_EQ(links_[0], 5);
    EXPECT_EQ(links_[135], 140);
}

TEST_F(RouteTempCard, DamagedOrUnloadableRoutePlansFromTheStoredPoints) {
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        int loadFails;
        // Whether the stored destination is still marked valid after the load. It is only when the
        // file itself was sound and the planner refused the route.
        bool validKept;
    };
    // The undamaged file has 3140 bytes after its head, so the lengths 262145 and 9000 both run
    // past the end. Cutting the file to 1000 bytes leaves 748 of the 3000 route bytes.
    const Case cases[] = {
        {"digest mismatch", [](std::vector<uint8_t>& f) { f[252 + 100] ^= 1; }, 0, false},
        {"planner refuses", [](std::vector<uint8_t>&) {}, 1, true},
        {"length 262,145", [](std::vector<uint8_t>& f) { PutLe32(f.data() + 248, 262145); }, 0,
         false},
        {"length past the end", [](std::vector<uint8_t>& f) { PutLe32(f.data() + 248, 9000); }, 0,
         false},
        {"cut inside the route", [](std::vector<uint8_t>& f) { f.resize(1000); }, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counters start from zero for each case; otherwise the expected single plan would add up
        // over the loop.
        s_Planner = PlannerDouble{};
        SetRoute();
        ASSERT_EQ(SaveRouteTemp(), 1);
        std::vector<uint8_t> file = ReadFile(ParamsFile("RouteTemp.pxd"));
        c.damage(file);
        WriteFile(ParamsFile("RouteTemp.pxd"), file);
        s_Planner.loadFails = c.loadFails;
        route_[0] = 0;
        LoadRouteTemp();
        EXPECT_EQ(s_Planner.plans, 1);
        EXPECT_EQ(route_[0], 1); // the new plan succeeded
        // The new plan starts at the car position held in the file, not at StartPoint.
        EXPECT_EQ(s_Planner.planned.startX, 410000000);
        EXPECT_EQ(s_Planner.planned.startY, 81000000);
        // The two points are the one via point the file keeps, followed by the destination.
        ASSERT_EQ(s_Planner.planned.pointCount, 2);
        EXPECT_EQ(s_Planner.plannedPoints[0].x, 415000000);
        EXPECT_EQ(s_Planner.plannedPoints[1].x, 420000000);
        EXPECT_EQ(g_MainSettings->Destination.valid, c.validKept ? 1u : 0u);
    }
    // A failing new plan leaves no route.
    s_Planner = PlannerDouble{};
    // route_[0] is still 1 from the last case, so the 0 expected below has to be set by the load
    // when planning fails.
    s_Planner.planResult = 5;
    std::vector<uint8_t> file = ReadFile(ParamsFile("RouteTemp.pxd"));
    LoadRouteTemp();
    EXPECT_EQ(route_[0], 0);
}

// The fuzz target's digest fix: route bytes changed behind the digest reach the planner's loader
// once the kit has sealed the file again.
TEST_F(RouteTempCard, ChangedRouteBytesSealedAgainReachThePlannersLoader) {
    SetRoute();
    ASSERT_EQ(SaveRouteTemp(), 1);
    std::vector<uint8_t> file = ReadFile(ParamsFile("RouteTemp.pxd"));
    // The same byte as in the digest mismatch case, but sealing makes the digest match again. The
    // double then counts one load and refuses the byte with 3; the file is still not set aside as
    // .bad.
    file[252 + 100] ^= 1;
    ASSERT_TRUE(paramkit::SealUserFileAgain("RouteTemp.pxd", &file));
    WriteFile(ParamsFile("RouteTemp.pxd"), file);
    LoadRouteTemp();
    EXPECT_EQ(s_Planner.loads, 1);
    EXPECT_FALSE(std::filesystem::exists(ParamsFile("RouteTemp.pxd.bad")));
}

TEST_F(RouteTempCard, WithoutRouteKeepsBytesFourToThirtyOneAndRestoresNothing) {
    SetRoute();
    ASSERT_EQ(SaveRouteTemp(), 1);
    std::vector<uint8_t> before = ReadFile(ParamsFile("RouteTemp.pxd"));
    route_[0] = 0;
    // Offset 40 holds the start point's x, so this value shows that the points are rewritten even
    // when there is no route.
    g_MainSettings->StartPoint.x = 1234;
    ASSERT_EQ(SaveRouteTemp(), 1);
    std::vector<uint8_t> after = ReadFile(ParamsFile("RouteTemp.pxd"));
    // The old route bytes stay in the file. Only the 0 at offset 32 tells the load to ignore them.
    ASSERT_EQ(after.size(), before.size());
    EXPECT_TRUE(std::equal(before.begin() + 4, before.begin() + 32, after.begin() + 4));
    EXPECT_EQ(U32(after, 32), 0u);
    EXPECT_EQ(U32(after, 40), 1234u);
    LoadRouteTemp();
    EXPECT_EQ(route_[0], 0);
    // With the route flag at 0 the load neither restores nor plans.
    EXPECT_EQ(s_Planner.loads + s_Planner.plans, 0);
    // A first save without a route makes a file of its own.
    std::filesystem::remove(ParamsFile("RouteTemp.pxd"));
    ASSERT_EQ(SaveRouteTemp(), 1);
    EXPECT_EQ(ReadFile(ParamsFile("RouteTemp.pxd")).size(), 92u);
}

TEST_F(RouteTempCard, PowerCutLeavesTheOldRouteOrTheNew) {
    SetRoute();
    ASSERT_EQ(SaveRouteTemp(), 1);
    const std::vector<uint8_t> before = ReadFile(ParamsFile("RouteTemp.pxd"));
    // A new seed and length make the routes distinguishable: the old file has 3392 bytes, the new
    // one 200392.
    s_Planner.seed = 99;
    s_Planner.routeBytes = 200000;
    int cuts =
        powercut::RunCuts([] { SaveRouteTemp(); },
                          [&] {
                              std::vector<uint8_t> now = ReadFile(ParamsFile("RouteTemp.pxd"));
                              EXPECT_TRUE(now == before || now.size() == 252u + 200000 + 4 + 136);
                          });
    EXPECT_GE(cuts, 2);
    route_[0] = 0;
    LoadRouteTemp();
    // The double now expects seed 99 and 200000 bytes, so one load without a plan proves the
    // complete new route was in place after the last run.
    EXPECT_EQ(s_Planner.loads, 1);
    EXPECT_EQ(s_Planner.plans, 0);
}

TEST_F(RouteTempCard, CurPosRoundTripAndSimulationScreen) {
    g_MainSettings->ScaleLevel = 5;
    g_MainSettings->MapViewMode = 2;
    g_MainSettings->LayerProfileMode = 3;
    g_MainSettings->Volume = 700;
    g_MainSettings->SearchDistrict = 110000;
    g_VehicleState = {};
    g_VehicleState.x = 410001234;
    g_VehicleState.y = 81005678;
    g_VehicleState.heading = 135;
    ASSERT_EQ(SaveCurPos(), 1);
    ASSERT_EQ(ReadFile(ParamsFile("CurPos.pxd")).size(), 40u);
    // Position and scale are cleared so that the load has to bring them back.
    g_VehicleState = {};
    g_MainSettings->ScaleLevel = 0;
    ASSERT_EQ(LoadCurPos(), 1);
    EXPECT_EQ(g_VehicleState.x, 410001234);
    EXPECT_EQ(g_VehicleState.heading, 135);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 5);
    EXPECT_EQ(g_MainSettings->SearchDistrict, 110000u);

    // Written on the simulation screen, the file keeps no position: the car stays where the
    // settings file put it, and nothing is reported.
    SetCurrentScreen(ROUTE_SIMULATION_SCREEN);
    ASSERT_EQ(SaveCurPos(), 1);
    SetCurrentScreen(0);
    // Differs from the position saved earlier, so a load that wrongly took either the old position
    // or an empty one would show.
    g_VehicleState.x = 410005555;
    g_VehicleState.y = 81005555;
    ASSERT_EQ(LoadCurPos(), 1);
    EXPECT_EQ(g_VehicleState.x, 410005555);
    EXPECT_EQ(g_VehicleState.y, 81005555);
    // Unlike the position, the heading does not stay as it was: memory held 135 from the load
    // above, and this load sets it to 0.
    EXPECT_EQ(g_VehicleState.heading, 0);
    EXPECT_FALSE(std::filesystem::exists(ParamsFile("CurPos.pxd.bad")));

    // A file of another length is not one this program wrote: nothing of it is taken, it is
    // kept beside as .bad and written anew from what memory holds.
    const std::vector<uint8_t> shortFile = {0, 0, 0, 0, 0, 0, 0, 0, 3, 0};
    WriteFile(ParamsFile("CurPos.pxd"), shortFile);
    ASSERT_EQ(LoadCurPos(), 1);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 5);
    EXPECT_EQ(g_MainSettings->SearchDistrict, 110000u);
    EXPECT_EQ(ReadFile(ParamsFile("CurPos.pxd.bad")), shortFile);
    EXPECT_EQ(ReadFile(ParamsFile("CurPos.pxd")).size(), 40u);
    std::filesystem::remove(ParamsFile("CurPos.pxd"));
    g_MainSettings->ScaleLevel = 6;
    // A missing file gives 0 and leaves memory alone.
    EXPECT_EQ(LoadCurPos(), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 6);
}

// Each field of CurPos.pxd is checked against its range: one outside takes its default and
// the others are taken as saved.
TEST_F(RouteTempCard, CurPosFieldsOutOfRangeTakeTheirDefaults) {
    struct Case {
        const char* what;
        // Byte offset in the file where the replacement bytes go; multi-byte values are
        // little-endian.
        uint32_t at;
        std::vector<uint8_t> bytes;
        std::function<bool()> defaulted;
    };
    // Several values have a zero low byte, such as scale level 0x3000 and mute word 256, so a
    // check of the low byte alone would accept them. Others sit just past a limit: heading 0x0168
    // is 360, and district 0x270F is 9999, one below 10000. The 0x80 at offset 27 lands in the top
    // byte of x and makes it negative.
    const Case cases[] = {
        {"scale level", 8, {0x00, 0x30}, [] { return g_MainSettings->ScaleLevel == 2; }},
        {"negative scale level", 8, {0xFF, 0xFF}, [] { return g_MainSettings->ScaleLevel == 2; }},
        {"view mode", 10, {7, 0}, [] { return g_MainSettings->MapViewMode == 0; }},
        {"layer profile", 12, {0, 1, 0, 0}, [] { return g_MainSettings->LayerProfileMode == 2; }},
        {"volume", 16, {0, 0, 1, 0}, [] { return g_MainSettings->Volume == 1000 / 100 * 50; }},
        {"mute word", 20, {0, 1}, [] { return g_MainSettings->VoiceMuted == 0; }},
        {"heading", 22, {0x68, 0x01}, [] { return g_VehicleState.heading == 0; }},
        {"position", 27, {0x80}, [] { return g_VehicleState.x == 410001111; }},
        {"search district",
         32,
         {0x0F, 0x27, 0, 0},
         [] { return g_MainSettings->SearchDistrict == 10000; }},
        {"second district",
         36,
         {0xFF, 0xFF, 0xFF, 0x7F},
         [] { return g_MainSettings->SecondDistrict == 10000; }},
    };
    // These feed the expected defaults: layer profile 2, and volume 1000 / 100 * 50 = 500.
    g_NaviConfig.DefaultLayerProfile = 2;
    g_NaviConfig.DefaultVolumePercent = 50;
    g_NaviConfig.VolumeMode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The saved values all differ from the defaults, for example scale 5 against 2 and volume
        // 700 against 500, so a field that fell back cannot pass for one that was loaded.
        g_MainSettings->ScaleLevel = 5;
        g_MainSettings->MapViewMode = 1;
        g_MainSettings->LayerProfileMode = 3;
        g_MainSettings->Volume = 700;
        g_MainSettings->VoiceMuted = 1;
        g_MainSettings->SearchDistrict = 110000;
        g_MainSettings->SecondDistrict = 120000;
        g_VehicleState = {};
        g_VehicleState.x = 410001234;
        g_VehicleState.y = 81005678;
        g_VehicleState.heading = 135;
        ASSERT_EQ(SaveCurPos(), 1);
        std::vector<uint8_t> file = ReadFile(ParamsFile("CurPos.pxd"));
        for (size_t i = 0; i < c.bytes.size(); ++i)
            file[c.at + i] = c.bytes[i];
        WriteFile(ParamsFile("CurPos.pxd"), file);
        // A .bad file left by the previous case must not satisfy the check below.
        std::filesystem::remove(ParamsFile("CurPos.pxd.bad"));
        // Not the saved 410001234, so the position case can tell the value kept in memory from the
        // one in the file.
        g_VehicleState.x = 410001111; // what the settings file gave
        ASSERT_EQ(LoadCurPos(), 1);
        EXPECT_TRUE(c.defaulted());
        // The other fields are taken as saved.
        if (c.at != 8) {
            EXPECT_EQ(g_MainSettings->ScaleLevel, 5);
        }
        if (c.at != 12) {
            EXPECT_EQ(g_MainSettings->LayerProfileMode, 3u);
        }
        if (c.at != 20) {
            EXPECT_EQ(g_MainSettings->VoiceMuted, 1);
        }
        if (c.at < 24 || c.at > 31) {
            EXPECT_EQ(g_VehicleState.y, 81005678);
        }
        if (c.at != 22) {
            EXPECT_EQ(g_VehicleState.heading, 135);
        }
        // The damaged file is kept, the new one holds only sound values.
        EXPECT_EQ(ReadFile(ParamsFile("CurPos.pxd.bad")), file);
        std::vector<uint8_t> again = ReadFile(ParamsFile("CurPos.pxd"));
        ASSERT_EQ(again.size(), 40u);
        // The load must have replaced the damaged file, not just corrected the values in memory.
        EXPECT_NE(again, file);
    }
}

TEST_F(RouteTempCard, CurPosSaveFollowsSpeedAndDistance) {
    g_MainSettings->GpsFixState = 0;
    g_VehicleState.x = 410000000;
    g_VehicleState.y = 81000000;
    ResetCurPosSaveState();
    // Braking from 15 to 9 km/h saves at once.
    EXPECT_EQ(CheckCurPosSave(15), 0);
    EXPECT_EQ(CheckCurPosSave(9), 1);
    // No fix: never.
    g_MainSettings->GpsFixState = 1;
    // With a fix, a drop from 20 to 5 would save just as 15 to 9 did; the fix state alone prevents
    // it.
    EXPECT_EQ(CheckCurPosSave(20), 0);
    EXPECT_EQ(CheckCurPosSave(5), 0);
    g_MainSettings->GpsFixState = 0;
    // Steady 5 km/h: a save once 200 m lie behind, at the earliest on the eleventh tick.
    ResetCurPosSaveState();
    ASSERT_EQ(CheckCurPosSave(15), 0);
    ASSERT_EQ(CheckCurPosSave(5), 1); // the save that starts the count
    std::vector<int> savedAt;
    for (int tick = 1; tick <= 40; ++tick) {
        // Adds 3600 units a tick, so distance is soon covered and the tick count becomes the
        // limit: saves fall on ticks 11, 22 and 33.
        g_VehicleState.x += 100 * 36; // map units: far enough after a few ticks
        if (CheckCurPosSave(5)) savedAt.push_back(tick);
    }
    ASSERT_FALSE(savedAt.empty());
    EXPECT_EQ(savedAt[0], 11);
    for (size_t i = 1; i < savedAt.size(); ++i)
        EXPECT_EQ(savedAt[i] - savedAt[i - 1], 11);
    // Standing still after a save never saves again.
    ResetCurPosSaveState();
    ASSERT_EQ(CheckCurPosSave(15), 0);
    ASSERT_EQ(CheckCurPosSave(0), 1);
    // Fifty ticks are well past the eleven-tick wait, so elapsed time without movement is shown
    // not to trigger a save.
    for (int tick = 0; tick < 50; ++tick)
        EXPECT_EQ(CheckCurPosSave(0), 0);
}

} // namespace test_routetemp
