#include "services/services_placeholders.h"

#include "core/config.h"
#include "core/engine_memory.h"
#include "core/navcontext.h"

#include <cstring>

void LoadFmLibrary() {}
void UnloadFmLibrary() {}
int32_t GetTrafficInterval() {
    if (g_TrafficSettings == nullptr) return 5;
    int32_t minutes;
    std::memcpy(&minutes, static_cast<const uint8_t*>(g_TrafficSettings) + 4, sizeof minutes);
    return minutes;
}
uint32_t TrafficAnnouncedZoneId() {
    return 0;
}
void TrafficRestoreCostCount() {}
int32_t TrafficSelectZoneEntry() {
    return -1;
}

void VksInit() {}
void VksShutdown() {}
void VksShowProgress(int32_t) {}
void VksRegister(uint32_t, int32_t) {}
int32_t VksIsRegistered() {
    return 0;
}
void VksPostRegister(uint16_t) {}
void VksRetryGuide(uint32_t) {}
void VksOnDownloadDone() {}
void VksOnPhoneState(int32_t) {}
int32_t VksIsCallPlaced() {
    return 0;
}
void VksCallService() {}

int32_t g_FmPanelRequest;
void CloseFmPanel() {}
void FmApplyFrequency(int32_t) {}

void ClearTrafficCostTable() {
    if (g_EngineParams == nullptr) return;
    RouteRequest& request = g_EngineParams->routeRequest;
    if (request.avoidedLinks != nullptr)
        std::memset(request.avoidedLinks, 0,
                    g_NaviConfig.TrafficServiceEnabled != 0 ? AVOIDED_LINKS_BYTES_TRAFFIC
                                                            : AVOIDED_LINKS_BYTES);
    request.avoidedLinkCount = 0;
}
void ApplyTrafficToRouting() {}
