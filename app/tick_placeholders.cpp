/*
 * Answers traffic queries with constants and ignores traffic updates; only the interval is read
 * from live settings.
 */
#include "app/tick_placeholders.h"

#include "core/navcontext.h"

#include <cstring>

int32_t IsTrafficOff() {
    return 1;
}

int32_t GetTrafficInterval() {
    if (g_TrafficSettings == nullptr) return 5;
    int32_t minutes;
    // Bytes 4 to 7 are copied out, so the block needs no int32_t alignment.
    std::memcpy(&minutes, static_cast<const uint8_t*>(g_TrafficSettings) + 4, sizeof minutes);
    return minutes;
}

void AgeTrafficData(int32_t) {}

void SetTrafficState(int32_t) {}

int32_t GetTrafficState() {
    return TRAFFIC_STATE_OFF;
}

int32_t TrafficEntryZoneId() {
    return -1;
}

uint32_t TrafficAnnouncedZoneId() {
    return 0;
}

int32_t g_PointMap571From = -1;

int32_t GetPointMap571Origin() {
    return g_PointMap571From;
}

uint8_t g_GpsStatusClockPaused;
