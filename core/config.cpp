/*
 * Defines the configuration record and the values kept outside it, all zero or empty unless
 * initialised here, plus two small readers.
 */
#include "core/config.h"

#include <cstdio>

NaviConfig g_NaviConfig{};
char16_t g_CustomerText[64];
int32_t g_CustomerParamA, g_CustomerParamB, g_CustomerParamC;
int32_t g_MinVolume, g_MaxVolume = 65535;
int32_t g_StartupPromptStage;
int32_t g_ServicePackNumber;
int16_t g_ConfigEntryCount;
char g_3DConfigPath[260];
const char* const g_DefaultServiceHostList = "";
const char* const g_DefaultVksServiceNumbers = "";
const char* const g_DefaultRequestTokenText = "";
const int32_t g_DefaultRequestTokenFill = 0;

int IsExtraSurfaceOn() {
    return g_NaviConfig.ExtraSurface;
}

const char16_t* ServicePackText() {
    static char16_t text[16];
    text[0] = 0;
    if (g_ServicePackNumber == 0) return text;
    char narrow[16];
    const int n = std::snprintf(narrow, sizeof narrow, "(SP%d)", int(g_ServicePackNumber));
    // Running to i <= n copies the terminator too: pack 12 gives "(SP12)", n is 6, and seven units
    // are written.
    for (int i = 0; i <= n && i < 16; ++i)
        text[i] = char16_t(narrow[i]);
    text[15] = 0;
    return text;
}
