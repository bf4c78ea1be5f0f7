// Placeholders for the connected services (traffic, the one-key service, FM, the network
// library), under the names they will have. No service runs: the traffic service is off (state
// 13), its data never ages and no zone was announced; nothing is registered, called or tuned.
// A line goes away when its part lands.
#pragma once

#include "services/traffic_settings.h"

#include <cstdint>

// The network and FM libraries are not loaded (LoadNetLibrary: 0).
void LoadFmLibrary();
void UnloadFmLibrary();
int32_t LoadNetLibrary();
void UnloadNetLibrary();

// Traffic. The interval is the one the traffic settings hold (word 1; 5 minutes without them).
constexpr int32_t TRAFFIC_STATE_OFF = 13;
void TrafficInit();
void TrafficShutdown();
int32_t GetTrafficInterval();
void AgeTrafficData(int32_t seconds);
void SetTrafficState(int32_t state);
int32_t GetTrafficState();
uint32_t TrafficAnnouncedZoneId(); // the zone of the last announced traffic data
void TrafficOnServiceMessage(int32_t code);
void TrafficRestoreCostCount();
void TrafficStopPolling();
int32_t TrafficServiceRequest(int32_t kind);
int32_t GetTrafficEventCount();
// One traffic event of the snapshot: its UTF-8 text. None exists (-1).
constexpr int32_t TRAFFIC_EVENT_TEXT_BYTES = 56;
struct TrafficEvent {
    char text[TRAFFIC_EVENT_TEXT_BYTES];
};
int32_t GetTrafficEvent(int32_t index, TrafficEvent* event);

// The one-key service: not registered, no call placed.
void VksInit();
void VksShutdown();
void VksShowProgress(int32_t kind);
void VksRegister(uint32_t param, int32_t flag);
int32_t VksIsRegistered();
void VksPostRegister(uint16_t param);
void VksRetryGuide(uint32_t param);
void VksOnDownloadDone();
void VksOnPhoneState(int32_t code);
int32_t VksIsCallPlaced();
void VksCallService();

// FM: no request is applied.
extern int32_t g_FmPanelRequest;
void FmApplyFrequency(int32_t request);

// Traffic in routing: no traffic data, so nothing is added to the route request's avoided
// links and the data count as stale; the cost table is emptied over its whole allocation.
void ClearTrafficCostTable();
void ApplyTrafficToRouting();
int32_t IsTrafficDataStale();
// The FM panel is not built: closing it does nothing.
void CloseFmPanel();
