// Placeholders for the connected services (the one-key service, FM, the traffic service's zone
// choice, announcements and routing), under the names they will have: no zone was announced or
// re-chosen; nothing is registered, called or tuned. A line goes away when its part lands. The
// services built so far come with it, so that their callers find them here as before.
#pragma once

#include "services/net_library.h"
#include "services/traffic_service.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"

#include <cstdint>

// The FM library is not loaded.
void LoadFmLibrary();
void UnloadFmLibrary();

// Traffic. The interval is the one the traffic settings hold (word 1; 5 minutes without them).
int32_t GetTrafficInterval();
uint32_t TrafficAnnouncedZoneId(); // the zone of the last announced traffic data
void TrafficRestoreCostCount();
// The zone is not chosen from the car's or the map's district: nothing decided (-1), nothing
// changed.
int32_t TrafficSelectZoneEntry();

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

// Traffic in routing: nothing is added to the route request's avoided links; the cost table
// is emptied over its whole allocation.
void ClearTrafficCostTable();
void ApplyTrafficToRouting();
// The FM panel is not built: closing it does nothing.
void CloseFmPanel();
