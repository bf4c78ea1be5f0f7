/*
 * Stands in for the 3D view with fixed answers; the overlay does no more than mark an existing
 * scene as not ready.
 */
#include "render3d/render3d_placeholders.h"

#include "core/navcontext.h"
#include "render3d/model3d_context.h"

int32_t Is3DPointViewOn() {
    return 0;
}
void Set3DScaleLevel(int32_t) {}
int32_t OpenModelLayer(int32_t, int32_t) {
    return 205;
}
int32_t Draw3DOverlay(NavContext* nav, MapOverlayView*) {
    Scene3DState* s = nav != nullptr ? SceneOf(nav->model3d) : nullptr;
    if (s != nullptr) s->sceneReady = 0;
    return 0;
}
