/*
 * Hides and reshows the panel window, keeping no state: only the hide's result tells whether it
 * was up before.
 */
#include "hmi/input_panel_visibility.h"

#include "core/frame_state.h"
#include "port/win_window.h"

int32_t HideInputPanelForTransition() {
    if (g_InputPanelWnd == nullptr || win::IsWindowVisible(g_InputPanelWnd) == 0) return 0;
    win::ShowWindow(g_InputPanelWnd, win::SW_HIDE);
    return 1;
}

void ShowInputPanelAfterTransition() {
    if (g_InputPanelWnd != nullptr) win::ShowWindow(g_InputPanelWnd, win::SW_SHOW);
}
