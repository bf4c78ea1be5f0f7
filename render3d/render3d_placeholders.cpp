#include "render3d/render3d_placeholders.h"

#include "core/mainsettings.h"

int32_t g_Render3DAvailable = 0;

int32_t Init3DMode() {
    g_Render3DAvailable = 0;
    if (g_MainSettings != nullptr) g_MainSettings->TransitionEffectsOn = 0;
    return 0;
}
void Shutdown3D() {}
int32_t Is3DPointViewOn() {
    return 0;
}
void PlayPendingTransition() {}
void Set3DScaleLevel(int32_t) {}
int32_t Get3DTilt() {
    return 0;
}
int32_t Get3DPerspective() {
    return 0;
}
int32_t Get3DHorizonFactor() {
    return 0;
}
void RequestScreenTransition(int32_t) {}
