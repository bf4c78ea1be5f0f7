#include "locate/gps/fix_placeholders.h"

#include "platform/osadapt.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_debug.h"

#include <cstdio>

int32_t g_TrackBrowseActive = 0;
int16_t g_ShownTrackIndex = 0;

namespace {

std::vector<std::string> s_Log;

void Log(std::string line) {
    s_Log.push_back(std::move(line));
}

} // namespace

const std::vector<std::string>& FixPlaceholderLog() {
    return s_Log;
}

void ClearFixPlaceholderLog() {
    s_Log.clear();
}

// ---- Route guidance and voice prompts: nothing is played ----

void UpdateGuidanceAtPosition(NavContext*) {
    Log("UpdateGuidanceAtPosition");
}

namespace {
SimulateAlongRouteFn s_SimulateScript = nullptr;
}

int32_t SimulateAlongRoute(int32_t distance, int32_t mode, int32_t* x, int32_t* y, int32_t* heading,
                           StopCallbackFn stop) {
    if (s_SimulateScript != nullptr) return s_SimulateScript(distance, mode, x, y, heading, stop);
    return stop == nullptr ? -1 : 13;
}

void ScriptSimulateAlongRoute(SimulateAlongRouteFn script) {
    s_SimulateScript = script;
}

// ---- Route planning ----

void RerouteFromCurrentPosition() {
    Log("RerouteFromCurrentPosition");
}

// ---- Map screens and guidance display ----

int32_t CheckRoadChoice() {
    return 0;
}

int32_t FormatSatelliteCount(char16_t*, int32_t) {
    g_SatellitesWithSignal = CountSatellitesWithSignal();
    return g_SatellitesWithSignal;
}

const int32_t* BrowsedTrackPoints(int32_t* count) {
    *count = 0;
    return nullptr;
}
