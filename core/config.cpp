#include "core/config.h"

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

int IsExtraSurfaceOn() {
    return g_NaviConfig.ExtraSurface;
}
