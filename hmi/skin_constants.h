// What the skin's users need before the skin files are read: the screen size (until the
// coordinate file gives the skin's own), the font style codes of the skin's text and the start-up
// splash.
#pragma once

#include <cstdint>

extern int16_t g_SkinFontStyle;
extern int16_t g_SkinResultFontStyle;
extern int16_t g_SkinInputFontStyle;
extern int16_t g_SkinPanelFontStyle;
// g_SkinCandidateFontStyle belongs to the list control.

void InitSkinConstants();
// With the start-up progress shown: the start-up picture, presented, then the splash delay.
void ShowStartupSplash();
