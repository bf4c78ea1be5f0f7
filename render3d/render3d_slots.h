// What the 3D view asks of the screen framework above it: presenting a frame (each step of a
// transition is shown at once) and hiding the input-panel window while a transition plays.
// InstallLayerSlots fills them at start-up; the defaults do nothing.
#pragma once

#include <cstdint>

struct Render3DSlots {
    // PresentFrame(surface, flag): shows the surface on the screen.
    void (*PresentFrame)(int16_t surface, int32_t flag);
    // Hides the input-panel window when it is visible; 1 when it was.
    int32_t (*HideInputPanel)();
    // Shows it again after a transition that hid it.
    void (*ShowInputPanel)();
};
extern Render3DSlots g_Render3DSlots;
