// The engine context that ties the engines together, and the engine parameters shared by the
// screens and the engines. Both live only in memory; the memory planner fills them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/gps_fix.h"

struct MainSettings;
struct VehicleState;
struct MapDrawContext;
struct GuidanceContext;
struct PositioningContext;
struct RoutePlanContext;
struct Model3DContext;
struct TransitContext;
struct PlannedRoute;
struct MapInstance;
struct GuidanceSettings;
struct MapDrawParams;
struct MapRenderOptions;

// The host's converter of GPS positions (state flag, x, y, third word, GPS week, time word,
// out x, out y); 0 on success.
using CoordConverterFn = int32_t (*)(int32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t,
                                     int32_t*, int32_t*);
// Slots of the road and route services; guidance installs them with their real signatures.
using RoadServiceFn = void (*)();

struct RoadServiceTable {
    RoadServiceFn slots[12];
};

struct NavContext {
    char programFolder[128]; // GBK, the root of every data path
    MapDrawContext* mapDraw;
    GuidanceContext* guidance;
    PositioningContext* positioning;
    RoutePlanContext* routePlan;
    TransitContext* transitSearch; // the public-transport search
    MainSettings* settings;
    Model3DContext* model3d;
    VehicleState* vehicle;
    PlannedRoute* route;
    uint32_t routeHeaderSize;
    RoadServiceTable roadServices;
    MapInstance* mapInstance;
    uint32_t mapInstanceSize;
    CoordConverterFn coordConverter;
    uint32_t reserved[2];
    int16_t viaPointLimit;
    int16_t poiOrderCount;
    int16_t poiPriorityCount;
    int16_t hiddenKindCount; // entries of the map view's hiddenKindList
};

struct RoutePointXY {
    int32_t x;
    int32_t y;
};

// What the route planner is asked: a start, the points to reach in order (via points, then the
// destination), the criterion with its options and the avoided links (68-byte entries).
struct RouteRequest {
    int32_t startX;
    int32_t startY;
    int16_t pointCount;
    uint16_t avoidedLinkCount;
    uint32_t criterion;    // one of 1 recommended, 2 expressways, 4, 8 shortest, 16 least toll, 32
    uint32_t avoidOptions; // bit 0 avoid toll links, bit 1 avoid nodes of type 4
    uint32_t tollFlag;     // 1 with criterion 16: toll links cost three times
    uint32_t optionWord3;  // handed to the search unchanged
    void* avoidedLinks;
    RoutePointXY* points; // 10 entries in the engine parameters
};

// Seeds positioning: the last known position.
struct StartPosition {
    int32_t x;
    int32_t y;
    uint16_t link;
    int16_t heading;
    uint32_t pulseFactor;
    double gyroOffset; // x 100
};

struct EngineParams {
    GuidanceSettings* guidanceSettings;
    MapDrawParams* drawParams;
    MapRenderOptions* renderOptions;
    RouteRequest routeRequest;
    GpsFix gpsFix;
    StartPosition start;
};

constexpr int32_t DEFAULT_LAST_X = 410848720;
constexpr int32_t DEFAULT_LAST_Y = 81360220;

extern NavContext* g_NavContext;
extern EngineParams* g_EngineParams;
// Service records; 0 while the service is not configured or its allocation failed.
extern void* g_TrafficSettings; // 18,424 bytes, words 0..5 touched by the defaults
extern void* g_VksSettings;     // 484 bytes

// The one engine context; 0 until the memory planner has run.
NavContext* GetNavContext();
// The static record behind g_NavContext (for the planner and tests).
NavContext* NavContextRecord();
