// The blocks of the memory plan (app/engine_memory.h): every engine context is allocated once,
// before any engine starts, and released in order at shut-down. Also the buffers of the
// alternative-route set.
#pragma once

#include <cstddef>
#include <cstdint>

// One route copy of the alternative-route set; the word at +12 addresses the copy's data.
struct RouteCopyHeader {
    uint32_t words[3];
    uint32_t addressSlot;
};
static_assert(sizeof(RouteCopyHeader) == 16);

// The up to four alternative routes (132 bytes, saved as an image in MutiRoutes.pxd). Buffer
// and address words are slots written 0; the live pointers follow the image.
struct MultiRouteSet {
    int16_t selected; // -1: none
    int16_t count;
    uint32_t bufferSlots[4];
    uint32_t bufferSizes[4];
    RouteCopyHeader headers[4];
    uint32_t distances[4]; // metres
    uint32_t times[4];     // seconds
    uint8_t* buffers[4];
    uint8_t* cursors[4]; // where each copy is written next
};
static_assert(offsetof(MultiRouteSet, count) == 2);
static_assert(offsetof(MultiRouteSet, bufferSlots) == 4);
static_assert(offsetof(MultiRouteSet, bufferSizes) == 20);
static_assert(offsetof(MultiRouteSet, headers) == 36);
static_assert(offsetof(MultiRouteSet, distances) == 100);
static_assert(offsetof(MultiRouteSet, times) == 116);
static_assert(offsetof(MultiRouteSet, buffers) == 136);

constexpr uint32_t MULTI_ROUTE_IMAGE_SIZE = 132;
constexpr uint32_t MULTI_ROUTE_BUFFER_SIZE = 0x40000;
constexpr uint32_t ROUTE_PLAN_RECORD_SIZE = 7464;
constexpr uint32_t PICTURE_JPEG_DATA_SIZE = 512000;
constexpr uint32_t TRAFFIC_SETTINGS_SIZE = 18424;
constexpr uint32_t VKS_SETTINGS_SIZE = 484;
constexpr uint32_t POI_PRIORITY_LIST_SIZE = 128;
constexpr int16_t VIA_POINT_LIMIT = 10;
// The user data blocks the start-up allocates beside the settings.
constexpr uint32_t ADDRESS_ENTRY_BYTES = 216;
constexpr uint32_t TRACK_BUFFER_BYTES = 120660;
constexpr uint32_t AVOIDED_LINKS_BYTES = 4352;
constexpr uint32_t AVOIDED_LINKS_BYTES_TRAFFIC = 38352;

extern void* g_RoutePlanRecord;
extern void* g_PictureJpegData;
extern MultiRouteSet* g_MultiRouteSet;
extern int32_t g_RoutePlanCapacity;
