// The map's quick-zoom panel: shown from the scale indicator, it hides itself 3 s after it was
// last shown (timer 614, a screen timer of the main window).
#pragma once

#include <cstdint>

constexpr uint32_t ZOOM_PANEL_TIMER = 614;
constexpr uint32_t ZOOM_PANEL_SHOW_MS = 3000;

extern uint8_t g_ZoomPanelShown;

// Shows the panel and (re)starts its 3 s.
void ShowZoomPanel();
void HideZoomPanel();
int32_t IsZoomPanelShown();
