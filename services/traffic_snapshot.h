// The last checked traffic snapshot of one zone as the rest of the system reads it: its link
// records and events, its time, the speed levels handed to the map's traffic overlay, and the
// data's age, which makes information older than an hour stale.
#pragma once

#include "services/traffic_service.h"

#include <cstdint>

constexpr int32_t TRAFFIC_STALE_SECONDS = 3600;
constexpr int32_t TRAFFIC_AGE_LIMIT = 3604;
constexpr int32_t TRAFFIC_EVENT_TEXT_BYTES = 56;

// One traffic event of the snapshot: the first bytes of its UTF-8 description.
struct TrafficEvent {
    char text[TRAFFIC_EVENT_TEXT_BYTES];
};

// The snapshot buffer (null before TrafficInit) and what its last checked reply holds.
uint8_t* TrafficSnapshotBuffer();
void TrafficSnapshotTake(uint8_t* buffer, const TrafficSnapshotInfo& info);
void SetTrafficDataValid(uint32_t valid);
uint32_t IsTrafficDataValid();

// 0 with the first link record and their count; -1 when the data is not valid or the service
// is off.
int32_t GetTrafficSnapshotData(const uint8_t** records, int32_t* count);
// 0 when the data is not valid, the service is off or it is held without GPS.
int32_t GetTrafficEventCount();
// -1 when the data is not valid or the service is off (the event cleared); else 0, the event's
// text copied only when index is one of the events.
int32_t GetTrafficEvent(int32_t index, TrafficEvent* event);
// "2012-03-05 08:30" from the first record's time; empty when the data is not valid.
const char* TrafficSnapshotTimeText();

// 0 congested (at most 29), 1 slow (at most 59), 2 free.
int32_t ClassifyTrafficSpeed(uint8_t value);
// The three (threshold, style) pairs to the overlay: (59, 10013), (29, 10012), (0, 10014).
void TrafficSetSelection();

// seconds: 0 or more while the service is on counts only while the service fails (state 4) or
// is held (6), else resets; -1 makes the data stale at once. tickSeconds is the heartbeat's.
void AgeTrafficData(int32_t seconds);
void AgeTrafficDataBy(int32_t seconds, int32_t tickSeconds);
int32_t TrafficDataAge();
// 1 when the age exceeds an hour.
int32_t IsTrafficDataStale();
