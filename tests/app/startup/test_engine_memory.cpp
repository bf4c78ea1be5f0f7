/*
 * Checks how the engine's memory is planned, linked together and released, by putting counting
 * allocators in place of the real ones. The fixture installs them before each test, and they share
 * two counters: one limits how many allocations may still succeed, the other holds the number of
 * blocks not yet freed. A test plans the memory, inspects the global records that result, then
 * releases them and expects the live count to return to zero. The main settings outlive
 * ReleaseEngineMemory, so tests and TearDown free them separately, whereas SystemShutdown frees
 * them as well.
 */
#include "core/config.h"
#include "platform/cusdll.h"
#include "app/cuslib.h"
#include "app/engine_memory.h"
#include "guidance/guidance_context.h"
#include "render/view/map_view.h"
#include "locate/engine/positioning.h"
#include "routeplan/route_planner.h"
#include "search/transit/transit_context.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "platform/fileio.h"
#include "app/shutdown.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace test_engine_memory {

// With a limit of 2, two allocations succeed and the third returns null, as does each one after
// it, until a test sets a new limit. A negative value is never counted down.
int s_AllocationsLeft = -1; // -1: no limit
int s_Live = 0;
// Serves both allocator hooks. A refused request returns before s_Live is raised, so the live
// count covers only requests that were let through.
void* Counted(uint32_t size, bool zeroed) {
    if (s_AllocationsLeft == 0) return nullptr;
    if (s_AllocationsLeft > 0) --s_AllocationsLeft;
    ++s_Live;
    if (zeroed) return std::calloc(1, size);
    // Plain blocks hold what memory used before held.
    void* block = std::malloc(size != 0 ? size : 1);
    // The non-zero fill exposes code that relies on a plain block being clear; fresh memory from
    // malloc is often zero by chance and would hide it.
    if (block != nullptr) std::memset(block, 0xA5, size);
    return block;
}
void* CountingAlloc(uint32_t size) {
    return Counted(size, false);
}
void* CountingAllocZeroed(uint32_t size) {
    return Counted(size, true);
}
void CountingFree(void* block) {
    // Freeing null is allowed and must not lower s_Live, or the count would drop below the number
    // of blocks really held.
    if (block == nullptr) return;
    --s_Live;
    std::free(block);
}

std::vector<std::string> s_Calls;
int32_t RecordShutDownGps(int32_t) {
    s_Calls.push_back("ShutDownGPSThread");
    return 1;
}
int32_t RecordExitNavi(int32_t) {
    s_Calls.push_back("ExitNavi");
    return 1;
}

class EnginePlan : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole configuration is saved and put back by TearDown, so a test may change any
        // field of it.
        savedConfig_ = g_NaviConfig;
        g_NaviConfig.TrafficServiceEnabled = 0;
        g_NaviConfig.VksServiceEnabled = 0;
        g_NaviConfig.RoutePlanCapacity = 30;
        g_EngineAlloc = CountingAlloc;
        g_EngineAllocZeroed = CountingAllocZeroed;
        g_EngineFree = CountingFree;
        s_AllocationsLeft = -1;
        s_Live = 0;
        s_Calls.clear();
    }
    void TearDown() override {
        // The release has to run while the counting hooks are still installed, because these
        // blocks came from CountingAlloc and must go back through CountingFree. Only after that
        // are the standard functions restored.
        ReleaseEngineMemory();
        if (g_MainSettings != nullptr) CountingFree(g_MainSettings);
        g_MainSettings = nullptr;
        ClearCusDllEntries(&g_CusDll);
        g_EngineAlloc = MemAlloc;
        g_EngineAllocZeroed = MemAllocZeroed;
        g_EngineFree = MemFree;
        g_NavContext = nullptr;
        g_NaviConfig = savedConfig_;
    }
    NaviConfig savedConfig_{};
};

TEST_F(EnginePlan, PlanLinksEveryContext) {
    // A leftover value from earlier use. The plan has to clear the vehicle record as well as link
    // it, so x must read 0 below.
    g_VehicleState.x = 5;
    ASSERT_EQ(PlanEngineMemory(), 1);
    NavContext* nav = GetNavContext();
    ASSERT_EQ(nav, NavContextRecord());
    EXPECT_EQ(nav->viaPointLimit, 10);
    EXPECT_EQ(nav->vehicle, &g_VehicleState);
    EXPECT_EQ(g_VehicleState.x, 0);
    EXPECT_NE(nav->mapDraw, nullptr);
    EXPECT_NE(nav->routePlan, nullptr);
    EXPECT_NE(nav->positioning, nullptr);
    EXPECT_NE(nav->guidance, nullptr);
    EXPECT_NE(nav->transitSearch, nullptr);
    EXPECT_EQ(nav->settings, g_MainSettings);
    EXPECT_NE(g_MainSettings, nullptr);
    EXPECT_EQ(nav->route, nullptr);
    ASSERT_NE(g_EngineParams, nullptr);
    EXPECT_EQ(g_EngineParams->drawParams, GetMapDrawParams(nav));
    EXPECT_EQ(g_EngineParams->renderOptions, GetMapRenderOptions(nav));
    EXPECT_EQ(g_EngineParams->guidanceSettings, GetGuidanceSettingsRecord(nav));
    EXPECT_NE(g_EngineParams->drawParams->poiPriorityList, nullptr);
    EXPECT_NE(g_EngineParams->routeRequest.points, nullptr);
    EXPECT_EQ(g_EngineParams->routeRequest.pointCount, 0);
    EXPECT_NE(g_RoutePlanRecord, nullptr);
    EXPECT_NE(g_PictureJpegData, nullptr);
    EXPECT_NE(g_MultiRouteSet, nullptr);
    EXPECT_EQ(g_RoutePlanCapacity, 30);
    // Services not configured: no records.
    EXPECT_EQ(g_TrafficSettings, nullptr);
    EXPECT_EQ(g_VksSettings, nullptr);
}

// The blocks the engines expect zeroed are zero though plain blocks are not: every context,
// record and list the plan makes, but the one pointer it stores into the map view's block.
TEST_F(EnginePlan, EveryPlannedBlockStartsZero) {
    // Both services are switched on because their records are otherwise not allocated, and the
    // null check in the loop would fail.
    g_NaviConfig.TrafficServiceEnabled = 1;
    g_NaviConfig.VksServiceEnabled = 1;
    ASSERT_EQ(PlanEngineMemory(), 1);
    NavContext* nav = NavContextRecord();
    // The map view is checked through a copy, so the one pointer that is rightly set can be
    // blanked without damaging the live record.
    std::vector<uint8_t> view(static_cast<uint8_t*>(static_cast<void*>(nav->mapDraw)),
                              static_cast<uint8_t*>(static_cast<void*>(nav->mapDraw)) +
                                  MapViewMemorySize());
    // Byte offset of the list pointer from the start of the map view's block. The same offset is
    // then used in the copy, after a check that the pointer lies inside it.
    const size_t list =
        size_t(reinterpret_cast<uint8_t*>(&nav->mapDraw->drawParams.poiPriorityList) -
               reinterpret_cast<uint8_t*>(nav->mapDraw));
    ASSERT_LE(list + sizeof(void*), view.size());
    std::fill_n(view.begin() + ptrdiff_t(list), sizeof(void*), 0);
    const struct {
        const char* name;
        const void* block;
        size_t size;
    } blocks[] = {
        {"map view", view.data(), view.size()},
        {"route planner", nav->routePlan, RoutePlanContextSize()},
        {"positioning", nav->positioning, PositioningContextSize()},
        {"settings", nav->settings, SettingsRecordSize()},
        {"guidance", nav->guidance, GuidanceContextSize()},
        {"transit", nav->transitSearch, TransitContextSize()},
        {"route plan record", g_RoutePlanRecord, ROUTE_PLAN_RECORD_SIZE},
        {"route set", g_MultiRouteSet, sizeof(MultiRouteSet)},
        {"traffic settings", g_TrafficSettings, TRAFFIC_SETTINGS_SIZE},
        {"one-key settings", g_VksSettings, VKS_SETTINGS_SIZE},
        {"POI priorities", g_EngineParams->drawParams->poiPriorityList, POI_PRIORITY_LIST_SIZE},
        {"route points", g_EngineParams->routeRequest.points,
         VIA_POINT_LIMIT * sizeof(RoutePointXY)},
    };
    for (const auto& b : blocks) {
        ASSERT_NE(b.block, nullptr) << b.name;
        const auto* bytes = static_cast<const uint8_t*>(b.block);
        // Counting zero bytes must give the full size. A block taken from the plain allocator
        // would still hold 0xA5 wherever nothing had been written.
        EXPECT_EQ(std::count(bytes, bytes + b.size, 0), ptrdiff_t(b.size)) << b.name;
    }
}

TEST_F(EnginePlan, ConfiguredServicesGetTheirRecords) {
    g_NaviConfig.TrafficServiceEnabled = 1;
    g_NaviConfig.VksServiceEnabled = 1;
    ASSERT_EQ(PlanEngineMemory(), 1);
    EXPECT_NE(g_TrafficSettings, nullptr);
    EXPECT_NE(g_VksSettings, nullptr);
    ReleaseEngineMemory();
    EXPECT_EQ(g_TrafficSettings, nullptr);
    EXPECT_EQ(g_VksSettings, nullptr);
}

// Out of memory at any required allocation: 0, never a crash; what was allocated is freed
// by the release.
TEST_F(EnginePlan, EveryRequiredAllocationCanFail) {
    ASSERT_EQ(PlanEngineMemory(), 1);
    ReleaseEngineMemory();
    CountingFree(g_MainSettings);
    g_MainSettings = nullptr;
    int needed = 0;
    s_Live = 0;
    // A generous limit serves as a meter: if the plan leaves 980 of the 1000, it needed 20
    // allocations. The settings were freed and cleared first so that their allocation is counted
    // too.
    s_AllocationsLeft = 1000;
    ASSERT_EQ(PlanEngineMemory(), 1);
    needed = 1000 - s_AllocationsLeft;
    ReleaseEngineMemory();
    CountingFree(g_MainSettings);
    g_MainSettings = nullptr;
    // Stops the plan at each allocation in turn. With a need of 20, allowed runs from 0 to 19, so
    // at least one request is always refused and the plan has to return 0.
    for (int allowed = 0; allowed < needed; ++allowed) {
        SCOPED_TRACE(allowed);
        s_Live = 0;
        s_AllocationsLeft = allowed;
        EXPECT_EQ(PlanEngineMemory(), 0);
        ReleaseEngineMemory();
        // Depending on where the plan stopped, the settings may or may not exist. They must be
        // gone before the live count is compared with zero.
        if (g_MainSettings != nullptr) CountingFree(g_MainSettings);
        g_MainSettings = nullptr;
        EXPECT_EQ(s_Live, 0);
    }
}

TEST_F(EnginePlan, MultiRouteSetBuffersAreChecked) {
    ASSERT_EQ(PlanEngineMemory(), 1);
    ASSERT_EQ(InitMultiRouteSet(), 1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_NE(g_MultiRouteSet->buffers[i], nullptr);
        EXPECT_EQ(g_MultiRouteSet->cursors[i], g_MultiRouteSet->buffers[i]);
        EXPECT_EQ(g_MultiRouteSet->bufferSizes[i], MULTI_ROUTE_BUFFER_SIZE);
        EXPECT_EQ(g_MultiRouteSet->bufferSlots[i], 0u);
    }
    EXPECT_EQ(g_MultiRouteSet->selected, -1);
    EXPECT_EQ(g_MultiRouteSet->count, 0);
    FreeMultiRouteBuffers();
    // Two buffers succeed and the third is refused, so index 2 keeps a size of 0 and index 3 has
    // no buffer. The earlier set was freed first, so that this call has to allocate again.
    s_AllocationsLeft = 2;
    EXPECT_EQ(InitMultiRouteSet(), 0);
    EXPECT_EQ(g_MultiRouteSet->bufferSizes[2], 0u);
    EXPECT_EQ(g_MultiRouteSet->buffers[3], nullptr);
}

TEST_F(EnginePlan, ShutdownReleasesEverythingInOrder) {
    ASSERT_EQ(PlanEngineMemory(), 1);
    ASSERT_EQ(InitMultiRouteSet(), 1);
    // These blocks are not made by the plan, so the test supplies them. They come from
    // CountingAlloc, so any that the shutdown leaves behind shows up in s_Live.
    g_MainSettings->AddrEntries = CountingAlloc(64);
    g_MainSettings->Tracks = CountingAlloc(64);
    g_EngineParams->routeRequest.avoidedLinks = CountingAlloc(68);
    NavContextRecord()->mapInstance = static_cast<MapInstance*>(CountingAlloc(32));
    g_CusDll.CusDLL_ShutDownGPSThread = RecordShutDownGps;
    g_CusDll.CusDLL_ExitNavi = RecordExitNavi;

    SystemShutdown();
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"ShutDownGPSThread", "ExitNavi"}));
    EXPECT_EQ(s_Live, 0);
    NavContext* nav = NavContextRecord();
    EXPECT_EQ(nav->mapDraw, nullptr);
    EXPECT_EQ(nav->routePlan, nullptr);
    EXPECT_EQ(nav->positioning, nullptr);
    EXPECT_EQ(nav->guidance, nullptr);
    EXPECT_EQ(nav->transitSearch, nullptr);
    EXPECT_EQ(nav->mapInstance, nullptr);
    EXPECT_EQ(g_MainSettings, nullptr);
    EXPECT_EQ(g_EngineParams, nullptr);
    EXPECT_EQ(g_MultiRouteSet, nullptr);
    EXPECT_EQ(g_RoutePlanRecord, nullptr);
    EXPECT_EQ(g_PictureJpegData, nullptr);
    EXPECT_EQ(g_CusDll.CusDLL_ExitNavi, nullptr);
    // A second release finds nothing left to free.
    ReleaseEngineMemory();
    // A block freed twice would push the count below zero.
    EXPECT_EQ(s_Live, 0);
}

} // namespace test_engine_memory
