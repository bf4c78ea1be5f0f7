/*
 * Turns a text of up to 17 switch characters into guidance settings and global switches.
 * DecodeLayerProfile only fills an effect record; ApplyLayerProfileString carries it out and
 * refreshes guidance last, once the new values are in place. ApplyMapLayerProfile picks the text
 * by mode.
 */
#include "guidance/layer_profile.h"

#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "guidance/guidance_context.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/speech_text.h"

uint16_t g_AllCameraTypesEnabled;
uint16_t g_CameraAlertsEnabled;

void DecodeLayerProfile(const char* profile, LayerProfileEffect* out) {
    *out = LayerProfileEffect{};
    // Starts all off, so a null or short text still yields a complete effect.
    bool on[17] = {};
    // Stops at the terminator so that nothing past a short text is read.
    for (int i = 0; i < 17 && profile != nullptr && profile[i] != 0; ++i)
        on[i] = profile[i] == '1';
    // Has no bounds check: the 15 calls below fit the 18 places, and a nineteenth would write past
    // both arrays.
    auto set = [out](int32_t id, int32_t value) {
        out->GuidanceIds[out->GuidanceCount] = id;
        out->GuidanceValues[out->GuidanceCount] = value;
        ++out->GuidanceCount;
    };
    set(0, 100);
    set(2, 75);
    set(203, on[0] ? 0 : 1);
    set(202, on[1] ? 0 : 1);
    set(201, on[2] ? 0 : 1);
    out->ReadBracketedNames = on[3];
    out->AllCameraTypesEnabled = on[4];
    out->CameraAlertsEnabled = on[5];
    set(104, on[5]);
    set(105, on[6]);
    out->NoticeVoiceEnabled = on[7];
    out->GpsPromptOn = on[8];
    out->AutoRecentre = on[9];
    set(1, on[10] ? 2 : 0);
    set(3, on[11]);
    set(100, on[12]);
    set(101, on[13]);
    set(103, on[14]);
    set(106, on[15]);
    set(200, on[16] ? 0 : 1);
    set(400, 1);
}

void ApplyLayerProfileString(const char* profile) {
    LayerProfileEffect e;
    DecodeLayerProfile(profile, &e);
    NavContext* nav = GetNavContext();
    // Applied in the order decoded, before the switches below.
    for (int i = 0; i < e.GuidanceCount; ++i)
        SetGuidanceSetting(nav, e.GuidanceIds[i], e.GuidanceValues[i]);
    g_ReadBracketedNames = e.ReadBracketedNames;
    g_AllCameraTypesEnabled = e.AllCameraTypesEnabled;
    g_CameraAlertsEnabled = e.CameraAlertsEnabled;
    g_NoticeVoiceEnabled = e.NoticeVoiceEnabled;
    // Before the memory plan there are no settings to switch.
    if (g_MainSettings != nullptr) {
        g_MainSettings->GpsPromptOn = e.GpsPromptOn;
        g_MainSettings->AutoRecentre = e.AutoRecentre;
    }
    RefreshGuidanceAfterSettings(nav);
}

void ApplyMapLayerProfile(int mode) {
    const char* p = mode == 1   ? g_NaviConfig.LayerProfile1
                    : mode == 3 ? g_NaviConfig.LayerProfile3
                                : g_NaviConfig.LayerProfile2;
    ApplyLayerProfileString(p);
}
