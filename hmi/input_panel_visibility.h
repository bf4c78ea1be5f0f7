// The input-panel window (g_InputPanelWnd) hidden while a screen transition plays: the
// animation is drawn under it, and the panel would stand over the changing frames.
#pragma once

#include <cstdint>

// Hides the panel when it exists and is visible; 1 when it was.
int32_t HideInputPanelForTransition();
void ShowInputPanelAfterTransition();
