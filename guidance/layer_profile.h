// The map layer profiles of the configuration ("LayerProfile1".."3"): a text of switches that
// sets guidance settings, the speech and camera switches and two of the user's settings.
#pragma once

#include <cstdint>

// What one layer-profile text asks for. Character i of the text is on when it is '1'; a blank,
// any other character or the end of the text is off.
struct LayerProfileEffect {
    int32_t GuidanceIds[18]; // guidance settings in the order they are set
    int32_t GuidanceValues[18];
    int32_t GuidanceCount;
    uint16_t ReadBracketedNames;
    uint16_t AllCameraTypesEnabled;
    uint16_t CameraAlertsEnabled;
    uint16_t NoticeVoiceEnabled;
    uint16_t GpsPromptOn;
    uint8_t AutoRecentre;
};
void DecodeLayerProfile(const char* profile, LayerProfileEffect* out);
// The camera switches of the profile applied last, read by the camera alerts.
extern uint16_t g_AllCameraTypesEnabled;
extern uint16_t g_CameraAlertsEnabled;
// Applies one profile text: its guidance settings, switches and (once the settings exist) the
// GPS prompt and automatic recentring.
void ApplyLayerProfileString(const char* profile);
// Applies the configuration's profile for a mode (1, 3; anything else the second).
void ApplyMapLayerProfile(int mode);
