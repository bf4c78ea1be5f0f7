/*
 * Allocates and frees the large records of the navigation engine and hangs them on the shared
 * navigation context and on global pointers. PlanEngineMemory runs first and needs the
 * configuration loaded, as it decides on the optional service records. InitMultiRouteSet then adds
 * the route buffers to the set made there. A failed step returns 0 and leaves earlier blocks in
 * place; ReleaseEngineMemory copes with such a partial state because it tests pointers before
 * following or freeing them.
 */
#include "app/engine_memory.h"
#include "hmi/handwriting_ink.h"
#include "params/plugin_poi_layer.h"
#include "services/fm_library.h"
#include "services/net_library.h"
#include "services/onekey/vks_service.h"
#include "services/traffic_snapshot.h"

#include "core/config.h"
#include "guidance/guidance_context.h"
#include "hmi/route_points.h"
#include "locate/engine/positioning.h"
#include "search/category_map.h"
#include "search/transit/transit_context.h"
#include "render/view/map_view.h"
#include "routeplan/route_planner.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "platform/fileio.h"

#include <cstring>
#include "hmi/popups.h"

// A block must go back through the partner of the allocator that gave it, so these three may be
// replaced only together and while no block is held.
EngineAllocFn g_EngineAlloc = MemAlloc;
EngineAllocFn g_EngineAllocZeroed = MemAllocZeroed;
EngineFreeFn g_EngineFree = MemFree;

namespace {

void* Zeroed(uint32_t size) {
    return g_EngineAllocZeroed(size);
}

template <class T>
T* ZeroedAs(uint32_t size) {
    return static_cast<T*>(Zeroed(size));
}

// Takes the pointer by reference and nulls it, so releasing the same pointer twice does nothing
// the second time.
template <class T>
void Release(T*& block) {
    if (block != nullptr) g_EngineFree(block);
    block = nullptr;
}

} // namespace

int32_t PlanEngineMemory() {
    ResetPopupLayers(-1);
    NavContext* nav = NavContextRecord();
    // This forgets the record pointers without freeing them, so a repeated call has to come after
    // ReleaseEngineMemory.
    std::memset(nav, 0, sizeof *nav);
    std::memset(&g_VehicleState, 0, sizeof g_VehicleState);
    g_VehicleState.linkClass = -1; // on no road until positioning matches the car
    g_RoutePlanCapacity = g_NaviConfig.RoutePlanCapacity;

    g_RoutePlanRecord = Zeroed(ROUTE_PLAN_RECORD_SIZE);
    if (g_RoutePlanRecord == nullptr) return 0;
    // A block from an earlier call is kept. It comes from the plain allocator, so its content is
    // not zeroed.
    if (g_PictureJpegData == nullptr) g_PictureJpegData = g_EngineAlloc(PICTURE_JPEG_DATA_SIZE);
    if (g_PictureJpegData == nullptr) return 0;

    nav->vehicle = &g_VehicleState;
    g_NavContext = nav;

    if ((nav->mapDraw = ZeroedAs<MapDrawContext>(MapViewMemorySize())) == nullptr) return 0;
    if ((nav->routePlan = ZeroedAs<RoutePlanContext>(RoutePlanContextSize())) == nullptr) return 0;
    if ((nav->positioning = ZeroedAs<PositioningContext>(PositioningContextSize())) == nullptr)
        return 0;
    nav->settings = ZeroedAs<MainSettings>(SettingsRecordSize());
    // Set before the null test, so the global and the context agree even when the allocation
    // failed.
    g_MainSettings = nav->settings;
    if (nav->settings == nullptr) return 0;
    if ((nav->guidance = ZeroedAs<GuidanceContext>(GuidanceContextSize())) == nullptr) return 0;
    if ((nav->transitSearch = ZeroedAs<TransitContext>(TransitContextSize())) == nullptr) return 0;

    // Optional: without their records the services stay off.
    g_TrafficSettings =
        g_NaviConfig.TrafficServiceEnabled != 0 ? Zeroed(TRAFFIC_SETTINGS_SIZE) : nullptr;
    g_VksSettings = g_NaviConfig.VksServiceEnabled != 0 ? Zeroed(VKS_SETTINGS_SIZE) : nullptr;

    g_MultiRouteSet = ZeroedAs<MultiRouteSet>(sizeof(MultiRouteSet));
    if (g_MultiRouteSet == nullptr) return 0;

    g_EngineParams = ZeroedAs<EngineParams>(sizeof(EngineParams));
    if (g_EngineParams == nullptr) return 0;
    // These are looked up through nav, so they have to follow the allocation of its records.
    g_EngineParams->guidanceSettings = GetGuidanceSettingsRecord(nav);
    g_EngineParams->renderOptions = GetMapRenderOptions(nav);
    g_EngineParams->drawParams = GetMapDrawParams(nav);
    if (g_EngineParams->guidanceSettings == nullptr || g_EngineParams->renderOptions == nullptr ||
        g_EngineParams->drawParams == nullptr)
        return 0;

    nav->viaPointLimit = VIA_POINT_LIMIT;

    // ReleaseEngineMemory frees this list through nav->mapDraw, not through g_EngineParams.
    g_EngineParams->drawParams->poiPriorityList = ZeroedAs<uint32_t>(POI_PRIORITY_LIST_SIZE);
    if (g_EngineParams->drawParams->poiPriorityList == nullptr) return 0;
    g_EngineParams->routeRequest.points =
        ZeroedAs<RoutePointXY>(VIA_POINT_LIMIT * sizeof(RoutePointXY));
    if (g_EngineParams->routeRequest.points == nullptr) return 0;
    g_EngineParams->routeRequest.pointCount = 0;
    return 1;
}

void ReleaseEngineMemory() {
    StopHandwritingEngine();
    UnloadFmLibrary();
    FreePluginPoiLayer();
    FreeCategoryMap();
    Release(g_PictureJpegData);
    NavContext* nav = NavContextRecord();
    Release(nav->transitSearch);
    if (g_MainSettings != nullptr) Release(g_MainSettings->AddrEntries);
    // The shutdown runs while the settings record still exists; the release follows it.
    if (g_NaviConfig.VksServiceEnabled != 0) VksShutdown();
    Release(g_VksSettings);
    TrafficShutdown();
    Release(g_TrafficSettings);
    UnloadNetLibrary();
    if (g_MainSettings != nullptr) Release(g_MainSettings->Tracks);
    // Inner blocks go before the records that hold their addresses; once mapDraw is freed the list
    // could no longer be reached.
    if (nav->mapDraw != nullptr) Release(nav->mapDraw->drawParams.poiPriorityList);
    if (g_EngineParams != nullptr) {
        Release(g_EngineParams->routeRequest.points);
        Release(g_EngineParams->routeRequest.avoidedLinks);
    }
    Release(nav->mapDraw);
    Release(nav->routePlan);
    Release(nav->positioning);
    Release(nav->guidance);
    // Has to precede the release of the set, which holds the buffer addresses.
    FreeMultiRouteBuffers();
    Release(g_MultiRouteSet);
    Release(g_RoutePlanRecord);
    Release(g_EngineParams);
}

int32_t InitMultiRouteSet() {
    MultiRouteSet* set = g_MultiRouteSet;
    if (set == nullptr) return 0;
    // No route is selected; 0 would already be an index into the four buffers.
    set->selected = -1;
    set->count = 0;
    int32_t complete = 1;
    for (int i = 0; i < 4; ++i) {
        // Buffers that exist are reused, so a second call only fills gaps and resets sizes and
        // cursors.
        if (set->buffers[i] == nullptr)
            set->buffers[i] = static_cast<uint8_t*>(g_EngineAlloc(MULTI_ROUTE_BUFFER_SIZE));
        // The route commands expect all four: a missing one fails the start-up.
        if (set->buffers[i] == nullptr) complete = 0;
        // A missing buffer gets size 0 and a null cursor, and the loop still goes on to the
        // others.
        set->bufferSizes[i] = set->buffers[i] != nullptr ? MULTI_ROUTE_BUFFER_SIZE : 0;
        set->cursors[i] = set->buffers[i];
    }
    // The hook is installed even when a buffer is missing and the result is 0.
    MapViewSetStageHook(nullptr, DrawRouteOverlays);
    return complete;
}

// Leaves the set itself in place, so InitMultiRouteSet can fill it again.
void FreeMultiRouteBuffers() {
    if (g_MultiRouteSet == nullptr) return;
    for (int i = 0; i < 4; ++i) {
        Release(g_MultiRouteSet->buffers[i]);
        // The cursor points into the buffer just freed, so it is cleared along with the size.
        g_MultiRouteSet->cursors[i] = nullptr;
        g_MultiRouteSet->bufferSizes[i] = 0;
    }
}
