/*
 * Gives callers the sizes of the engine records and a way into the guidance settings, and defines
 * the remaining operations as empty bodies, so that calling them in any order changes nothing.
 */
#include "app/engine_placeholders.h"

#include "platform/cusdll.h"
#include "core/navcontext.h"

uint32_t RoutePlanContextSize() {
    return sizeof(RoutePlanContext);
}
uint32_t GuidanceContextSize() {
    return sizeof(GuidanceContext);
}
uint32_t AddressPointSearchSize() {
    return sizeof(AddressPointSearchContext);
}

// Null while the context or its guidance record does not exist. Otherwise the result points into
// that record, so it must not be kept beyond it.
GuidanceSettings* GetGuidanceSettingsRecord(NavContext* nav) {
    return nav != nullptr && nav->guidance != nullptr ? &nav->guidance->settings : nullptr;
}
void DrawRouteOverlays(int16_t, const ViewTransform*, int32_t) {}

void EngineeringShutdown() {}
void AddrBookShutdown() {}
void CloseQueryHistoryAtExit() {}
void StopHandwritingEngine() {}
void StopSearchWorker() {}
void StopPictureThread() {}
void ClosePictureEvents() {}
void FreePluginPoiLayer() {}
void Shutdown3D() {}

void FreeGuidanceContext(NavContext*) {}
void FreeRoutePlan(NavContext*) {}
void FreePlannedRoute(NavContext*) {}
void UnloadFmLibrary() {}
void VksShutdown() {}
void TrafficShutdown() {}
void UnloadNetLibrary() {}
