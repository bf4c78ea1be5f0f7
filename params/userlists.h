// The saved route plans (RPParams.pxd), the history tracks (HisTrackParams.pxd) and the user
// cameras (CustomCamera.pxd): lists of fixed-size records behind a 96-byte head.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/mainsettings.h"

constexpr uint32_t ROUTE_PLAN_ENTRY_SIZE = 1244;
constexpr int32_t ROUTE_PLAN_PAGE = 6;
constexpr uint32_t HISTORY_TRACK_SIZE = 8044;
constexpr int32_t HISTORY_TRACK_CAPACITY = 15;
constexpr int32_t HISTORY_TRACK_POINTS = 1000;
constexpr uint32_t USER_CAMERA_SIZE = 100;
constexpr int32_t USER_CAMERA_CAPACITY = 1000;

// Versions of the older layouts taken over.
constexpr uint32_t ROUTE_PLAN_OLD_VERSION = 20080901;
constexpr uint32_t HISTORY_TRACK_OLD_VERSION = 20070901;
constexpr uint32_t USER_CAMERA_OLD_VERSION_A = 20080901; // kind 0 meant 2
constexpr uint32_t USER_CAMERA_OLD_VERSION_B = 20110106;

struct TrackPoint {
    int32_t x;
    int32_t y;
};

struct HistoryTrack {
    int16_t pointCount;
    uint16_t recording; // for the current track: MainSettings.TrackRecording
    char16_t name[20];
    TrackPoint points[HISTORY_TRACK_POINTS];
};
static_assert(offsetof(HistoryTrack, name) == 4);
static_assert(offsetof(HistoryTrack, points) == 44);
static_assert(sizeof(HistoryTrack) == HISTORY_TRACK_SIZE);

struct UserCamera {
    uint32_t kind; // 1 added at the car's position
    int32_t x;
    int32_t y;
    uint8_t screenBytes12[8];
    uint32_t speedLimit;
    uint8_t screenBytes24[4];
    char16_t place[32]; // 31 characters and a terminator
    uint8_t screenBytes92[4];
    uint32_t alertDistance; // 500 when added
};
static_assert(offsetof(UserCamera, speedLimit) == 20);
static_assert(offsetof(UserCamera, place) == 28);
static_assert(offsetof(UserCamera, alertDistance) == 96);
static_assert(sizeof(UserCamera) == USER_CAMERA_SIZE);

// One stored route plan, a raw image of RPParams.pxd; also the route backup's points.
constexpr int32_t ROUTE_PLAN_NAME_UNITS = 40; // 39 characters and a terminator
struct RoutePlanEntry {
    char16_t name[ROUTE_PLAN_NAME_UNITS];
    RoutePoint via[10];
    int32_t viaCount;
    RoutePoint start;
    RoutePoint destination;
    RoutePoint avoid[10];
    int32_t avoidCount;
    uint32_t criterion; // 1, 8, 16 or 2
    uint32_t distance;  // 0 in stored plans; the backup's remaining metres
    uint32_t time;      // and seconds
};
static_assert(offsetof(RoutePlanEntry, via) == 80);
static_assert(offsetof(RoutePlanEntry, viaCount) == 600);
static_assert(offsetof(RoutePlanEntry, start) == 604);
static_assert(offsetof(RoutePlanEntry, destination) == 656);
static_assert(offsetof(RoutePlanEntry, avoid) == 708);
static_assert(offsetof(RoutePlanEntry, avoidCount) == 1228);
static_assert(offsetof(RoutePlanEntry, criterion) == 1232);
static_assert(offsetof(RoutePlanEntry, distance) == 1236);
static_assert(offsetof(RoutePlanEntry, time) == 1240);
static_assert(sizeof(RoutePlanEntry) == ROUTE_PLAN_ENTRY_SIZE);

// Route plans.
extern int32_t g_RoutePlanCount;     // records in the file
extern int32_t g_RoutePlanIndex;     // first record of the page shown
extern int32_t g_RoutePlanLoadCount; // records on that page
extern uint8_t g_RoutePlanEditRecord[ROUTE_PLAN_ENTRY_SIZE];
// The page buffer: g_RoutePlanRecord of the memory plan (six records).

void LoadRoutePlanFile();
// buffer holds capacity x 1,244 bytes. The count, or -1 (count 0) when the file is missing or
// damaged.
int32_t LoadRoutePlanList(uint8_t* buffer);
// 1 when the file is in place.
int32_t SaveRoutePlanList(const uint8_t* buffer);
// 0, or 1 when the page cannot be read.
int32_t LoadRoutePlanRecord();
// op 1 insert first, 2 replace, 3 delete, 4 clear, others write back unchanged; 1 when saved.
int32_t EditRoutePlanList(int32_t op, int32_t index);
int32_t RoutePlanCapacity();

// Tracks: the current one inside MainSettings, the saved ones behind MainSettings.Tracks.
int32_t SaveHisTrack();
void LoadHisTrack();
// 1 while the tracks in memory hold changes HisTrackParams.pxd does not have yet: set by the
// track recorder, cleared by a save that wrote the file and by a load.
extern int32_t g_HisTrackChanged;

// User cameras.
extern UserCamera g_UserCameras[USER_CAMERA_CAPACITY];
extern int32_t g_UserCameraCount;
int32_t SaveCustomCameras();
void LoadCustomCameras();
