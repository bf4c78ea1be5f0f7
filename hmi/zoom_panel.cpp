/*
 * Keeps the quick-zoom panel's shown flag and its timer; on expiry the flag is cleared before the
 * redraw, so that the screen is painted with the panel already marked hidden.
 */
#include "hmi/zoom_panel.h"

#include "hmi/controls.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "port/win_window.h"

uint8_t g_ZoomPanelShown;

namespace {

void OnZoomPanelTimer(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    HideZoomPanel();
    SetRedrawMode(1);
    RedrawScreen();
}

} // namespace

void ShowZoomPanel() {
    g_ZoomPanelShown = 1;
    StartScreenTimer(ZOOM_PANEL_TIMER, ZOOM_PANEL_SHOW_MS, OnZoomPanelTimer);
}

void HideZoomPanel() {
    g_ZoomPanelShown = 0;
    StopScreenTimer(ZOOM_PANEL_TIMER);
}

int32_t IsZoomPanelShown() {
    return g_ZoomPanelShown;
}
