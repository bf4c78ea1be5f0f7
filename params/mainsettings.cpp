/*
 * Puts the settings record, and the live state that goes with it, back to default values.
 * ResetParamsToDefaults settles the position first, then the plain fields, then traffic, notice
 * dates and the around-POI record. The last known position is kept in the engine parameters or,
 * until these exist, in a local fallback, and both are reached through LastPosition.
 * ApplyConfiguredStartPoint writes to the same place, either as part of a reset or when called by
 * itself.
 */
#include "params/mainsettings.h"

#include "core/config.h"
#include "core/navcontext.h"
#include "params/blockfiles.h"
#include "render/view/screen_mode.h"
#include "search/poi_categories.h"
#include "render3d/render3d_setup.h"
#include "render/overlay/tmc_traffic.h"
#include "params/updateinfo.h"
#include "core/vehiclestate.h"
#include "platform/osadapt.h"
#include "mapdb/map_instance.h"
#include "services/traffic_settings.h"
#include "services/traffic_snapshot.h"

#include <cstring>

uint8_t g_UserCameraAlertsOn = 1;
RoutePoint g_SavedStartPoint;

namespace {

constexpr int32_t RESET_LAST_X = 410847000;
constexpr int32_t RESET_LAST_Y = 81360601;

// Where the last known position lives before the engine parameters exist.
StartPosition s_LastPositionFallback;

StartPosition* LastPosition() {
    return g_EngineParams != nullptr ? &g_EngineParams->start : &s_LastPositionFallback;
}

void SetMapCentre(MainSettings* settings, int32_t x, int32_t y) {
    settings->MapCentreX = x;
    settings->MapCentreY = y;
}

// Keeping the position copies the car's coordinates into the start point and the map centre and
// leaves the last known position alone. Otherwise three sources are tried in rising priority: the
// fixed coordinates, the map's own default, and the configured start.
void ResetPosition(MainSettings* settings, int32_t keepPosition) {
    if (keepPosition != 0) {
        settings->StartPoint.x = g_VehicleState.x;
        settings->StartPoint.y = g_VehicleState.y;
        SetMapCentre(settings, g_VehicleState.x, g_VehicleState.y);
        return;
    }
    StartPosition* last = LastPosition();
    last->x = RESET_LAST_X;
    last->y = RESET_LAST_Y;
    int32_t x = -1;
    int32_t y = -1;
    // (-1, -1): no map instance to ask.
    if (GetMapDefaultPosition(&x, &y) == 0 && (x != -1 || y != -1)) {
        last->x = x;
        last->y = y;
    }
    // Has to follow the map default, or that would overwrite the configured start. It may return
    // without changing a thing, so the car and the map centre are set from the last position below
    // in either case.
    ApplyConfiguredStartPoint();
    g_VehicleState.x = last->x;
    g_VehicleState.y = last->y;
    g_VehicleState.heading = 0;
    last->heading = 0;
    SetMapCentre(settings, last->x, last->y);
}

void ResetTrafficDefaults(MainSettings* settings) {
    if (g_NaviConfig.TrafficServiceEnabled == 0) return;
    settings->MapRedrawRequest = 1;
    if (g_TrafficSettings != nullptr) {
        uint32_t words[2] = {5, 0}; // polling interval in minutes, use for routing
        // Copied by offset: the two words land in bytes 4 to 11 of the record, and the first four
        // bytes are left as they are.
        std::memcpy(static_cast<uint8_t*>(g_TrafficSettings) + 4, words, sizeof words);
    }
    TmcSetTrafficRecords(GetNavContext(), nullptr, 0);
    if (TrafficEntryCount() > 0) {
        TrafficStopPolling();
        TrafficServiceRequest(1);
    }
}

} // namespace

void ApplyConfiguredStartPoint() {
    MainSettings* settings = g_MainSettings;
    // A zero in either coordinate means that no start is configured, and the position stays as it
    // was.
    if (g_NaviConfig.IgnoreConfiguredStart == 1 || g_NaviConfig.StartX == 0) return;
    if (g_NaviConfig.StartY == 0) return;
    StartPosition* last = LastPosition();
    last->x = g_NaviConfig.StartX;
    last->y = g_NaviConfig.StartY;
    g_VehicleState.x = last->x;
    g_VehicleState.y = last->y;
    g_VehicleState.heading = 0;
    last->heading = 0;
    // The last position and the car are already moved here, so the call also has an effect before
    // the settings record exists.
    if (settings == nullptr) return;
    SetMapCentre(settings, last->x, last->y);
    // With no name configured only the map centre follows; the stored start point keeps its old
    // coordinates and name.
    if (g_NaviConfig.StartName[0] == 0) return;
    settings->StartPoint.x = last->x;
    settings->StartPoint.y = last->y;
    std::memset(settings->StartPoint.name, 0, sizeof settings->StartPoint.name);
    // Copies at most 19 characters; whatever lies behind them keeps the zeros written just above.
    for (int i = 0; i < 19 && g_NaviConfig.StartName[i] != 0; ++i)
        settings->StartPoint.name[i] = g_NaviConfig.StartName[i];
}

// Without a settings record nothing is reset at all. Missing engine parameters or a missing
// navigation context only skip the fields that live in them.
void ResetParamsToDefaults(int32_t keepPosition) {
    MainSettings* s = g_MainSettings;
    if (s == nullptr) return;
    NavContext* nav = GetNavContext();
    EngineParams* engine = g_EngineParams;

    ResetPosition(s, keepPosition);

    // Cleared even when the position is kept.
    g_VehicleState.cell = 0;
    g_VehicleState.link = 0;
    s->ViaPointCount = 0;
    // ResetPosition may just have filled in the start point's coordinates; they stay in the
    // record, but its valid flag is 0 after a reset.
    s->StartPoint.valid = 0;
    s->Destination.valid = 0;
    std::memset(&g_SavedStartPoint, 0, sizeof g_SavedStartPoint);

    s->ScaleLevel = 2;
    s->MapViewMode = g_Render3DAvailable ? 2 : 0;
    s->MapRedrawRequest = 0;
    g_VehicleState.stateByte = 0;
    ClearDrawParamsHalfwords();
    if (engine != nullptr) engine->routeRequest.criterion = 1;
    s->DemoSpeed = 4;
    s->SettingByte59 = 0;
    s->SettingByte60 = 0;
    s->UserPointAlertLevel = 0;
    s->UserPointAlertsOn = 1;
    s->SettingByte5 = 1;
    s->SettingByte4 = 1;
    s->TransitionEffectsOn = 1;
    s->RouteOptionB = 0;
    s->RouteOptionA = 0;
    if (engine != nullptr) engine->routeRequest.tollFlag = 0;
    SetScreenModeCode(1);
    // Only the last decimal digit of the option is used: 12 gives 2.
    s->StartupNoticeOn = uint8_t(g_NaviConfig.StartupNoticeOption % 10);
    s->ScheduleOn = 1;
    s->DayNightSchedule[0] = 7;
    s->DayNightSchedule[1] = 0;
    s->DayNightSchedule[2] = 19;
    s->DayNightSchedule[3] = 0;
    s->NightBySchedule = 0;
    s->TtsVoiceStyle = 0;
    s->TtsVoiceOn = 1;
    s->VoiceMuted = 0;
    s->Volume = uint32_t(g_MaxVolume / 100 * g_NaviConfig.DefaultVolumePercent);
    SetVolume(s->Volume);
    if (nav != nullptr) nav->poiOrderCount = 0;
    s->MapContentIdCount = 0;
    std::memset(s->MapContentIds, 0, sizeof s->MapContentIds);
    s->GpsPromptOn = 1;
    static const int16_t speedAlarm[6] = {1, 1, 1, 60, 120, 90};
    std::memcpy(s->SpeedAlarmLimits, speedAlarm, sizeof speedAlarm);
    s->NearbySearchOrigin = 0;
    s->TextScriptOption = 1;
    s->SettingWord52 = 0;
    s->SearchDistrict = 10000;
    s->SecondDistrict = 10000;
    s->InputMethod = 3;
    s->SortByDistance = 0;
    s->ResultOrderValid = 0;
    ClearQueryHistory();
    s->DisplayOption = 1;
    s->TrackPointCount = 0;
    s->TrackRecording = 0;
    s->OldDestinationCount = 0;
    g_UserCameraAlertsOn = 1;
    s->SettingWord48 = 1;
    s->SettingWord50 = 1;
    s->LayerProfileMode = uint32_t(g_NaviConfig.DefaultLayerProfile);
    s->LastServicePack = 0;

    // Must come after MapRedrawRequest was cleared above, because with the traffic service enabled
    // it raises that request again.
    ResetTrafficDefaults(s);

    s->RouteOptionA = 0;
    s->RouteOptionB = 0;
    s->UpdateNoticeDate.year = 0;
    DateTimeRecord firstGpsDate;
    // The date is read only after the call reports success, since the record is not initialised
    // before. Years before 2002 are left out; SecondsSince2002 cannot express them either.
    if (UpdateInfoFirstGpsDate(&firstGpsDate) && firstGpsDate.year >= 2002)
        SetUpdateInfoDate(&firstGpsDate);
    s->TipNoticeDate.year = 0;
    s->FmAutoTune = 0;
    s->FmPanelOff = 0;
    SetAroundPoiDefaults(&s->AroundPoiSettings);
    ResetCategoryUsage();
}

int32_t SetAroundPoiDefaults(AroundPoiSettings* settings) {
    if (settings == nullptr) return 0;
    settings->radius = 2000;
    settings->category[0] = 1921; // car parks
    settings->category[1] = 1920; // petrol stations
    settings->category[2] = 1101; // restaurants
    // Old results are dropped together with the categories and the radius they were searched with.
    std::memset(settings->results, 0, sizeof settings->results);
    for (uint8_t& on : settings->enabled)
        on = 1;
    settings->showOnMap = 0;
    return 1;
}
