// Placeholders for the engines and services that are not built yet, as far as the engine
// context, the memory plan and the shut-down need them. Each engine reports the size of its
// placeholder record; each operation does the least its caller needs and reports nothing done.
// An engine's lines go away when the engine lands.
#pragma once

#include <cstdint>

struct NavContext;

// Map view: the two option records the engine parameters point into.
struct MapRenderOptions {
    uint32_t words[8]; // low four bits of word 0: the screen-mode code
};
struct MapDrawParams {
    uint16_t screenWidth;
    uint16_t screenHeight;
    uint16_t extent[2];
    int16_t surfaces[3];
    uint16_t mapSurfaceWidth;
    uint16_t mapSurfaceHeight;
    uint32_t limitWord;
    int32_t* poiPriorityList; // 128 bytes, allocated by the memory plan
    // The map view's default scale values per level (2D and 3D) and their count.
    int16_t scaleLevelCount;
    const uint32_t* scaleTable2D;
    const uint32_t* scaleTable3D;
    void (*symbolPainter)();
    uint32_t* poiDisplayList;
    uint8_t* labelWorkBuffer; // 64 bytes
};
struct MapDrawContext {
    MapDrawParams drawParams;
    MapRenderOptions renderOptions;
};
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
struct PositioningContext {
    uint32_t state;
};
struct AddressPointSearchContext {
    uint32_t state;
};

uint32_t MapViewMemorySize();
uint32_t RoutePlanContextSize();
uint32_t PositioningContextSize();
uint32_t GuidanceContextSize();
uint32_t AddressPointSearchSize();
MapDrawParams* GetMapDrawParams(NavContext* nav);
MapRenderOptions* GetMapRenderOptions(NavContext* nav);
GuidanceSettings* GetGuidanceSettingsRecord(NavContext* nav);
void MapViewSetStageHook(int32_t value, void (*hook)());
void DrawRouteOverlays();

// Screens and input.
void FreeButtonBackgroundCache();
void DestroyGestureRecogniser();
void ClosePictureSymbolFile();
void EngineeringShutdown();
void AddrBookShutdown();
void CloseQueryHistoryAtExit();
void StopHandwritingEngine();
// Search.
void StopSearchWorker();
void FreeCategoryMap();
// Voice, pictures, 3D, map database, route planner, guidance.
void CloseVoicePackage();
void StopPictureThread();
void ClosePictureEvents();
void FreePluginPoiLayer();
void Shutdown3D();
void FreeGuidanceContext(NavContext* nav);
void MapViewExit();
void FreeRoutePlan(NavContext* nav);
void FreePlannedRoute(NavContext* nav);
// Connected services.
void UnloadFmLibrary();
void VksShutdown();
void TrafficShutdown();
void UnloadNetLibrary();
