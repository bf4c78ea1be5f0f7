#include "hmi/skin_constants.h"

#include "core/config.h"
#include "platform/osadapt.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/list_control.h"
#include "hmi/screen_manager.h"
#include "hmi/skin_files.h"

int16_t g_SkinFontStyle;
int16_t g_SkinResultFontStyle;
int16_t g_SkinInputFontStyle;
int16_t g_SkinPanelFontStyle;

void InitSkinConstants() {
    // The configured screen (a portrait unit says so) until the coordinate file is read.
    g_ScreenWidth = int16_t(g_NaviConfig.ScreenWidth > 0 ? g_NaviConfig.ScreenWidth : 800);
    g_ScreenHeight = int16_t(g_NaviConfig.ScreenHeight > 0 ? g_NaviConfig.ScreenHeight : 480);
    // Text layout measures against the same screen.
    g_TextLayoutLinks.screenWidth = &g_ScreenWidth;
    g_TextLayoutLinks.screenHeight = &g_ScreenHeight;
    g_SkinFontStyle = 2;
    g_SkinResultFontStyle = 2;
    g_SkinInputFontStyle = 2;
    g_SkinCandidateFontStyle = 2;
    g_SkinPanelFontStyle = 2;
}

void ShowStartupSplash() {
    if (g_NaviConfig.ShowStartupProgress != 1) return;
    DrawStartupSplash(0);
    PresentFrame(GetDisplaySurface(), 0);
    g_StartupSleep(uint32_t(g_NaviConfig.SplashDelayMs > 0 ? g_NaviConfig.SplashDelayMs : 0));
}
