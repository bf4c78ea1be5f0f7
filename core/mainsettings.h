// MainSettings: the user's settings and persistent data shared by every screen. The record is
// 27,344 bytes as laid out on the unit; its first 22,142 bytes are saved raw in NaviParams.pxd,
// so every field sits at its fixed offset. Pointer words of the saved part are u32 slots that
// stay 0; the live pointers are the side fields after the record's image.
#pragma once

#include <cstddef>
#include <cstdint>

struct PackedDate {
    uint16_t year;
    int8_t month;
    int8_t day;
};
static_assert(sizeof(PackedDate) == 4);

// A named route point; valid is 1 when set, 2 for an avoided road (x cell id, y link index).
struct RoutePoint {
    int32_t x;
    int32_t y;
    char16_t name[20];
    uint32_t valid;
};
static_assert(sizeof(RoutePoint) == 52);
static_assert(offsetof(RoutePoint, valid) == 48);

// Search scope and callbacks. The three callback words are slots written 0; the search keeps
// the live callbacks in MainSettings::searchCallbacks.
struct SearchRequest {
    uint32_t regionDistrict;
    uint32_t maxResults;
    uint8_t options[16];
    uint32_t progressSlot;
    uint32_t doneSlot;
    uint32_t stepSlot;
    uint32_t progressStep;
};
static_assert(sizeof(SearchRequest) == 40);
static_assert(offsetof(SearchRequest, progressSlot) == 24);
static_assert(offsetof(SearchRequest, progressStep) == 36);

struct SearchResultBytes {
    uint8_t bytes[96];
};

struct AroundPoiSettings {
    uint32_t radius;
    uint32_t category[3];
    uint32_t resultCount[3];
    SearchResultBytes results[3][30];
    uint8_t enabled[3];
    uint8_t showOnMap;
};
static_assert(sizeof(AroundPoiSettings) == 18068 - 9396);

constexpr uint32_t MAIN_SETTINGS_ROOM = 27344;  // the record as the file's directory knows it
constexpr uint32_t MAIN_SETTINGS_SAVED = 22142; // bytes stored in NaviParams.pxd

// The search's callbacks: (hits, 0) after each hit, (count, complete) when a search returns,
// (step, total) before each page or patch record.
using SearchCallback = int32_t (*)(int32_t, int32_t);

struct MainSettings {
    uint8_t GuidancePicturesOn;
    uint8_t spare1[3];
    uint8_t SettingByte4;
    uint8_t SettingByte5;
    uint8_t DayNightSchedule[4]; // start hour, start minute, end hour, end minute
    uint8_t AutoRecentre;        // despite the name: switches the GPS-state notice and announcer
    uint8_t spare11;
    uint8_t InputMethod;
    uint8_t spare13[3];
    uint8_t NearbySearchOrigin;
    uint8_t UserPointAlertsOn;
    uint8_t UserPointAlertLevel; // 0..3: 100, 200, 300, 500 m
    uint8_t spare19;
    uint32_t Volume;
    int16_t TtsVoiceStyle;
    uint16_t TextScriptOption;
    uint8_t spare28[4];
    uint16_t GpsPromptOn;
    uint8_t spare34[2];
    int16_t SpeedAlarmLimits[6]; // three switches, three limits
    uint16_t SettingWord48;
    uint16_t SettingWord50;
    uint32_t SettingWord52;
    uint8_t StartupNoticeOn;
    uint8_t NightBySchedule;
    uint8_t ScheduleOn;
    uint8_t SettingByte59;
    uint8_t SettingByte60;
    uint8_t VoiceMuted;
    uint16_t MapRedrawRequest;
    uint32_t SearchDistrict;
    uint32_t SecondDistrict;
    struct SearchRequest SearchRequest;
    int32_t DemoHeading;
    int32_t DemoParams[2]; // car x and y kept while the route simulation runs
    int32_t MapCentreX;
    int32_t MapCentreY;
    int16_t ScaleLevel;
    uint16_t MapViewMode;
    uint8_t spare136[12];
    int16_t DemoSpeed;
    uint16_t GpsFixState; // 0 valid fix, 1 none, 2 demo positions
    uint8_t reserved152[32];
    uint8_t spare184[8];
    uint32_t AddrEntriesSlot;
    int16_t AddrEntryCount;
    int16_t TrackCount;
    uint32_t TracksSlot;
    // The track being recorded (a HistoryTrack of 8,044 bytes).
    int16_t TrackPointCount;
    uint16_t TrackRecording;
    uint8_t CurrentTrackRest[8040];
    int16_t ViaPointCount;
    int16_t AvoidPointCount;
    RoutePoint ViaPoints[10];
    RoutePoint StartPoint;
    RoutePoint Destination;
    RoutePoint AvoidPoints[10];
    struct AroundPoiSettings AroundPoiSettings;
    int32_t MapContentIdCount;
    uint8_t spare18072[4];
    int32_t MapContentIds[200];
    uint32_t LayerProfileMode;
    uint32_t LastServicePack;
    uint8_t RouteOptionA;
    uint8_t RouteOptionB;
    uint8_t FmPanelOff;
    uint8_t FmAutoTune;
    uint8_t DisplayOption; // 1: the map's nearby command opens menu 585 first
    uint8_t TransitionEffectsOn;
    uint16_t TtsVoiceOn; // the speech voice reads guidance aloud (night colours are byte 57)
    uint16_t SortByDistance;
    uint16_t ResultOrderValid;
    uint8_t CategoryUsage[3000];
    PackedDate UpdateNoticeDate;
    PackedDate TipNoticeDate;
    PackedDate CurrentDate; // date of the latest GPS fix
    uint32_t SavedRouteCriterion;
    uint8_t spare21912[228];
    int16_t OldDestinationCount;
    uint8_t OldDestinationArea[MAIN_SETTINGS_ROOM - MAIN_SETTINGS_SAVED];
    // Live pointers, never saved.
    void* AddrEntries;
    void* Tracks;
    SearchCallback searchCallbacks[3];
};

static_assert(offsetof(MainSettings, GuidancePicturesOn) == 0);
static_assert(offsetof(MainSettings, SettingByte4) == 4);
static_assert(offsetof(MainSettings, SettingByte5) == 5);
static_assert(offsetof(MainSettings, DayNightSchedule) == 6);
static_assert(offsetof(MainSettings, AutoRecentre) == 10);
static_assert(offsetof(MainSettings, InputMethod) == 12);
static_assert(offsetof(MainSettings, NearbySearchOrigin) == 16);
static_assert(offsetof(MainSettings, UserPointAlertsOn) == 17);
static_assert(offsetof(MainSettings, UserPointAlertLevel) == 18);
static_assert(offsetof(MainSettings, Volume) == 20);
static_assert(offsetof(MainSettings, TtsVoiceStyle) == 24);
static_assert(offsetof(MainSettings, TextScriptOption) == 26);
static_assert(offsetof(MainSettings, GpsPromptOn) == 32);
static_assert(offsetof(MainSettings, SpeedAlarmLimits) == 36);
static_assert(offsetof(MainSettings, SettingWord48) == 48);
static_assert(offsetof(MainSettings, SettingWord50) == 50);
static_assert(offsetof(MainSettings, SettingWord52) == 52);
static_assert(offsetof(MainSettings, StartupNoticeOn) == 56);
static_assert(offsetof(MainSettings, NightBySchedule) == 57);
static_assert(offsetof(MainSettings, ScheduleOn) == 58);
static_assert(offsetof(MainSettings, SettingByte59) == 59);
static_assert(offsetof(MainSettings, SettingByte60) == 60);
static_assert(offsetof(MainSettings, VoiceMuted) == 61);
static_assert(offsetof(MainSettings, MapRedrawRequest) == 62);
static_assert(offsetof(MainSettings, SearchDistrict) == 64);
static_assert(offsetof(MainSettings, SecondDistrict) == 68);
static_assert(offsetof(MainSettings, SearchRequest) == 72);
static_assert(offsetof(MainSettings, DemoHeading) == 112);
static_assert(offsetof(MainSettings, DemoParams) == 116);
static_assert(offsetof(MainSettings, MapCentreX) == 124);
static_assert(offsetof(MainSettings, MapCentreY) == 128);
static_assert(offsetof(MainSettings, ScaleLevel) == 132);
static_assert(offsetof(MainSettings, MapViewMode) == 134);
static_assert(offsetof(MainSettings, DemoSpeed) == 148);
static_assert(offsetof(MainSettings, GpsFixState) == 150);
static_assert(offsetof(MainSettings, reserved152) == 152);
static_assert(offsetof(MainSettings, AddrEntriesSlot) == 192);
static_assert(offsetof(MainSettings, AddrEntryCount) == 196);
static_assert(offsetof(MainSettings, TrackCount) == 198);
static_assert(offsetof(MainSettings, TracksSlot) == 200);
static_assert(offsetof(MainSettings, TrackPointCount) == 204);
static_assert(offsetof(MainSettings, TrackRecording) == 206);
static_assert(offsetof(MainSettings, ViaPointCount) == 8248);
static_assert(offsetof(MainSettings, AvoidPointCount) == 8250);
static_assert(offsetof(MainSettings, ViaPoints) == 8252);
static_assert(offsetof(MainSettings, StartPoint) == 8772);
static_assert(offsetof(MainSettings, StartPoint) + offsetof(RoutePoint, valid) == 8820);
static_assert(offsetof(MainSettings, Destination) == 8824);
static_assert(offsetof(MainSettings, Destination) + offsetof(RoutePoint, valid) == 8872);
static_assert(offsetof(MainSettings, AvoidPoints) == 8876);
static_assert(offsetof(MainSettings, AroundPoiSettings) == 9396);
static_assert(offsetof(MainSettings, AroundPoiSettings) + offsetof(AroundPoiSettings, enabled) ==
              18064);
static_assert(offsetof(MainSettings, AroundPoiSettings) + offsetof(AroundPoiSettings, showOnMap) ==
              18067);
static_assert(offsetof(MainSettings, MapContentIdCount) == 18068);
static_assert(offsetof(MainSettings, MapContentIds) == 18076);
static_assert(offsetof(MainSettings, LayerProfileMode) == 18876);
static_assert(offsetof(MainSettings, LastServicePack) == 18880);
static_assert(offsetof(MainSettings, RouteOptionA) == 18884);
static_assert(offsetof(MainSettings, RouteOptionB) == 18885);
static_assert(offsetof(MainSettings, FmPanelOff) == 18886);
static_assert(offsetof(MainSettings, FmAutoTune) == 18887);
static_assert(offsetof(MainSettings, DisplayOption) == 18888);
static_assert(offsetof(MainSettings, TransitionEffectsOn) == 18889);
static_assert(offsetof(MainSettings, TtsVoiceOn) == 18890);
static_assert(offsetof(MainSettings, SortByDistance) == 18892);
static_assert(offsetof(MainSettings, ResultOrderValid) == 18894);
static_assert(offsetof(MainSettings, CategoryUsage) == 18896);
static_assert(offsetof(MainSettings, UpdateNoticeDate) == 21896);
static_assert(offsetof(MainSettings, TipNoticeDate) == 21900);
static_assert(offsetof(MainSettings, CurrentDate) == 21904);
static_assert(offsetof(MainSettings, SavedRouteCriterion) == 21908);
static_assert(offsetof(MainSettings, OldDestinationCount) == 22140);
static_assert(offsetof(MainSettings, OldDestinationArea) == MAIN_SETTINGS_SAVED);
static_assert(offsetof(MainSettings, AddrEntries) == MAIN_SETTINGS_ROOM);

// Offsets of the saved pointer slots: written as 0 and cleared after every load.
constexpr uint32_t MAIN_SETTINGS_POINTER_SLOTS[] = {
    offsetof(MainSettings, SearchRequest) + offsetof(SearchRequest, progressSlot),
    offsetof(MainSettings, SearchRequest) + offsetof(SearchRequest, doneSlot),
    offsetof(MainSettings, SearchRequest) + offsetof(SearchRequest, stepSlot),
    offsetof(MainSettings, AddrEntriesSlot),
    offsetof(MainSettings, TracksSlot),
};

// The settings record; allocated by the memory planner, 0 before and after (defined with the
// engine context). params/mainsettings.h resets it to its defaults.
extern MainSettings* g_MainSettings;
// 1 while the user-camera alerts are on (kept in the NaviParams.pxd directory).
extern uint8_t g_UserCameraAlertsOn;

// The one test of "the voice is muted" that the controls, the keys, the volume bar and the
// warnings share: any non-zero mute byte is muted (a damaged file may leave another value).
inline bool IsVoiceMuted() {
    return g_MainSettings != nullptr && g_MainSettings->VoiceMuted != 0;
}
// Mute on when off, off when on.
inline void ToggleVoiceMuted() {
    if (g_MainSettings != nullptr) g_MainSettings->VoiceMuted = IsVoiceMuted() ? 0 : 1;
}

// Bytes the memory planner allocates for the settings record.
inline uint32_t SettingsRecordSize() {
    return sizeof(MainSettings);
}
