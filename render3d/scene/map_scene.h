// The 3D map scene: the map view hands the view it drew (MapOverlayView) to Draw3DOverlay after
// each map drawing; the scene derives the camera and projection from it, takes the placements
// in the view, classifies them and draws each model into the render library's surface. The
// map screen's refresh then composites that image (composite.h). Codes: render3d_result.h.
// Main thread.
#pragma once

#include "render3d/model3d_context.h"

#include <cstdint>

struct NavContext;
struct MapOverlayView;

// One placement's treatment in a scene: kind 0 drawn, 1 drawn as a shade, 2 skipped; its offset
// from the view centre in scene units (metres).
struct ModelClass {
    int32_t kind;
    float x, y, z;
};

int32_t Draw3DOverlay(NavContext* nav, MapOverlayView* view);
int32_t Setup3DSceneFromView(Scene3DState* state, const MapOverlayView* view);
void Set3DProjection(Model3DContext* ctx, Fixed* matrix);
void Set3DModelView(Model3DContext* ctx, Fixed* matrix);
int32_t Draw3DScene(Model3DContext* ctx, const int32_t viewRect[4], const Fixed* projection,
                    const Fixed* modelView);
int32_t PickNearestModel(const Scene3DState* state, int32_t count, ModelClass* out);
int32_t ClassifyModel(const Scene3DState* state, const ModelPlacement* placement, ModelClass* out);
// A placement's offset from the view centre in scene units.
void ModelSceneOffset(const Scene3DState* state, int32_t x, int32_t y, float* dx, float* dy);
