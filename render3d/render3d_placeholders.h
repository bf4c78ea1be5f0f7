// Placeholders for the 3D view, under the names it will give them. Without the 3D render
// library the set-up fails, transitions stay off and the 3D point view is never on; tilt,
// perspective and horizon factor are 0. A line goes away when its part lands.
#pragma once

#include <cstdint>

// 1 once the 3D set-up succeeded; the placeholder set-up leaves it 0.
extern int32_t g_Render3DAvailable;
// 0: the set-up failed (transition effects are switched off in the settings).
int32_t Init3DMode();
void Shutdown3D();
int32_t Is3DPointViewOn();
void PlayPendingTransition();
void Set3DScaleLevel(int32_t level);
int32_t Get3DTilt();
int32_t Get3DPerspective();
int32_t Get3DHorizonFactor();
// Without the render library no transition is armed.
void RequestScreenTransition(int32_t kind);
