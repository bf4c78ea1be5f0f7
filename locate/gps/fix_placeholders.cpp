#include "locate/gps/fix_placeholders.h"

#include "app/platform/osadapt.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_debug.h"

#include <cstdio>

int32_t g_GpsOutageDriveActive = 0;
int32_t g_GpsOutageDriveStopped = 0;
int32_t g_TrackBrowseActive = 0;
int16_t g_ShownTrackIndex = 0;

namespace {

std::vector<std::string> s_Log;

void Log(std::string line) {
    s_Log.push_back(std::move(line));
}

std::string Utf8(const char16_t* text) {
    char buffer[512];
    return text != nullptr ? OsWideToUtf8(text, sizeof buffer, buffer) : "";
}

} // namespace

const std::vector<std::string>& FixPlaceholderLog() {
    return s_Log;
}

void ClearFixPlaceholderLog() {
    s_Log.clear();
}

// ---- Positioning step ----

void PositioningStep(const GpsFix* fix) {
    char line[96];
    std::snprintf(line, sizeof line, "PositioningStep %d %d %u", fix->lon, fix->lat, fix->utcTime);
    Log(line);
    char16_t wide[96];
    size_t n = 0;
    for (; line[n] != 0 && n + 1 < sizeof wide / sizeof wide[0]; ++n)
        wide[n] = char16_t(line[n]);
    wide[n] = 0;
    win::OutputDebugStringW(wide);
}

// ---- GPS-outage drive: never starts ----

void MonitorGpsOutage() {}

int32_t StepGpsOutageDrive(int32_t, int32_t, uint32_t guard) {
    return guard == OUTAGE_DRIVE_GUARD ? 1 : int32_t(OUTAGE_DRIVE_GUARD);
}

// ---- Route guidance and voice prompts: nothing is played ----

void UpdateGuidanceAtPosition(NavContext*) {
    Log("UpdateGuidanceAtPosition");
}

void SpeakNotice(const char16_t* text) {
    Log("SpeakNotice " + Utf8(text));
}

// The prompt id stands for its item until the voice package exists.
intptr_t GetPromptItem(int32_t id) {
    return id;
}

int32_t IsTtsVoiceActive() {
    return 0;
}

void PlayPrompt(int32_t count, const PromptItem* items) {
    for (int32_t i = 0; i < count; ++i)
        Log("PlayPrompt " + std::to_string(items[i].value));
}

int32_t PlaySystemPrompt(int32_t count, const PromptItem* items) {
    for (int32_t i = 0; i < count; ++i)
        Log("PlaySystemPrompt " + std::to_string(items[i].value));
    return 0;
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

// ---- Track recorder ----

void RecordTrackPoint() {}
