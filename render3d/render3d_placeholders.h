// Placeholders of the 3D map view, under the names it will give them: the model layer opens
// nothing, the overlay draws no models and the 3D point view is never on. A line goes away
// when its part lands.
#pragma once

#include <cstdint>

struct NavContext;
struct MapOverlayView;

int32_t Is3DPointViewOn();
void Set3DScaleLevel(int32_t level);
// 205: the model layer is absent.
int32_t OpenModelLayer(int32_t a, int32_t b);
// The map view's 3D overlay: the scene is not ready, nothing is drawn.
int32_t Draw3DOverlay(NavContext* nav, MapOverlayView* view);
