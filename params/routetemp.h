// RouteTemp.pxd keeps the route being followed (the planner's saved route, its points and the
// avoided roads) so that navigation continues after a restart; CurPos.pxd keeps the car's last
// position, heading and the view. Both are plain layouts; the route bytes carry an MD5 digest.
#pragma once

#include "core/navcontext.h"
#include "core/mainsettings.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t ROUTE_TEMP_MAGIC = 2011012601;
constexpr uint32_t ROUTE_TEMP_ROUTE_OFFSET = 252; // the saved route's bytes
constexpr uint32_t ROUTE_TEMP_MAX_ROUTE = 262144; // the route buffer it is read into
constexpr uint32_t AVOIDED_LINK_RECORD = 68;
constexpr uint32_t AVOIDED_LINKS_MAX = 64;          // without the traffic service
constexpr uint32_t AVOIDED_LINKS_MAX_TRAFFIC = 564; // with it
constexpr int32_t ROUTE_SIMULATION_SCREEN = 570;

// Byte places of RouteTemp.pxd.
namespace route_temp {
constexpr uint32_t kMagic = 0, kMagic2 = 4, kDigest = 8, kCarX = 24, kCarY = 28, kFlag = 32,
                   kViaCount = 36, kAvoidCount = 38, kStart = 40, kDestination = 92, kVia = 144,
                   kAvoid = 196, kRouteLength = 248;
}

// CurPos.pxd, 40 bytes.
struct CurPosRecord {
    uint8_t zero[8];
    int16_t scaleLevel;
    int16_t viewMode;
    uint32_t layerProfileMode;
    uint32_t volume;
    uint16_t voiceMuted;
    int16_t heading;
    int32_t x;
    int32_t y;
    uint32_t searchDistrict;
    uint32_t secondDistrict;
};
static_assert(offsetof(CurPosRecord, scaleLevel) == 8);
static_assert(offsetof(CurPosRecord, viewMode) == 10);
static_assert(offsetof(CurPosRecord, layerProfileMode) == 12);
static_assert(offsetof(CurPosRecord, volume) == 16);
static_assert(offsetof(CurPosRecord, voiceMuted) == 20);
static_assert(offsetof(CurPosRecord, heading) == 22);
static_assert(offsetof(CurPosRecord, x) == 24);
static_assert(offsetof(CurPosRecord, y) == 28);
static_assert(offsetof(CurPosRecord, searchDistrict) == 32);
static_assert(offsetof(CurPosRecord, secondDistrict) == 36);
static_assert(sizeof(CurPosRecord) == 40);

// What the two files need of the route planner and the route commands: the planner's saved
// route, its clearing and planning (the planner's own); the avoided links and the region mode of
// the route commands, which the start-up installs (until then they do nothing). Tests may set a
// double.
struct RoutePlannerLink {
    // Writes the planned route into buffer; the bytes written, 0 for none.
    uint32_t (*saveRoute)(uint8_t* buffer, uint32_t capacity);
    // Takes a route back from saved bytes; 0 on success.
    int32_t (*loadRoute)(const uint8_t* buffer, uint32_t size);
    void (*clearRoute)();
    void (*buildAvoidedLinks)(int32_t avoidPointCount);
    void (*setRegionMode)();
    // Plans over the route request's points; 0 on success.
    int32_t (*startRoutePlan)(RouteRequest* request);
};
extern RoutePlannerLink g_RoutePlannerLink;

// The view's saved scale level; -1 when the view keeps none.
extern int16_t g_SavedScaleLevel;

// 1 when the file was written; 0 when it could not be (the old file stays).
int32_t SaveRouteTemp();
void LoadRouteTemp();
// Plans from (x, y) over the first via point to the stored destination; 1 on success.
int32_t PlanRouteFromSavedPoints(int32_t x, int32_t y);
int32_t SaveCurPos();
// Missing file: nothing changes. 1 when a file was read.
int32_t LoadCurPos();
// The heartbeat asks each tick with the GPS speed: 1 when the position should be saved now.
int32_t CheckCurPosSave(double speedKmh);
void ResetCurPosSaveState();
// The planned route's flag (its first halfword); 0 without a route store.
int16_t PlannedRouteFlag();
void SetPlannedRouteFlag(int16_t flag);
