// Placeholders for the engines and services that are not built yet, as far as the engine
// context, the memory plan and the shut-down need them. Each engine reports the size of its
// placeholder record; each operation does the least its caller needs and reports nothing done.
// An engine's lines go away when the engine lands.
#pragma once

#include <cstdint>

struct NavContext;
struct ViewTransform;

// Guidance: the settings record the engine parameters point into.
struct GuidanceSettings {
    uint32_t words[4];
};
struct GuidanceContext {
    GuidanceSettings settings;
};
struct RoutePlanContext {
    uint32_t state;
};
struct AddressPointSearchContext {
    uint32_t state;
};

uint32_t RoutePlanContextSize();
uint32_t GuidanceContextSize();
uint32_t AddressPointSearchSize();
GuidanceSettings* GetGuidanceSettingsRecord(NavContext* nav);
// Route planning's stage hook of the map view (traffic and alternative routes at stage 2).
void DrawRouteOverlays(int16_t surface, const ViewTransform* view, int32_t stage);

// Screens and input.
void EngineeringShutdown();
void AddrBookShutdown();
void CloseQueryHistoryAtExit();
void StopHandwritingEngine();
// Search.
void StopSearchWorker();
// Voice, pictures, 3D, map database, route planner, guidance.
void StopPictureThread();
void ClosePictureEvents();
void FreePluginPoiLayer();
void Shutdown3D();
void FreeGuidanceContext(NavContext* nav);
void FreeRoutePlan(NavContext* nav);
void FreePlannedRoute(NavContext* nav);
// Connected services.
void UnloadFmLibrary();
void VksShutdown();
void TrafficShutdown();
void UnloadNetLibrary();
