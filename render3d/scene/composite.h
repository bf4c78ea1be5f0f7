// The 3D view on the map: the models the overlay drew into the render library's surface are
// read back and blended into the map area of the RGB565 back buffer, white keyed out and black
// turned into a translucent shade; the map screens ask whether the 3D point view is on, and
// the scale-level lookup hands each level's maximum model level to the scene.
// Codes: render3d_result.h. Main thread.
#pragma once

#include "render3d/model3d_context.h"

#include <cstdint>

struct NavContext;

struct CompositeRequest {
    uint8_t layerAlpha;        // 255 nothing drawn, 0 opaque, between a blend
    uint8_t destinationFormat; // 2 RGB565
    int16_t destinationWidth;
    int16_t destinationHeight;
    int16_t anchorX; // the image's centre column goes here
    int16_t anchorY;
    int32_t rect[4]; // left, top, right, bottom, inclusive
    uint16_t* pixels;
};

// The map area the frame is composited into (the map screens' viewport).
struct Map3DFrameArea {
    int32_t left, top, right, bottom;
    int32_t anchorX, anchorY;
};

constexpr uint32_t READ_BACK_BUFFER_BYTES = 1536000;

int32_t Is3DPointViewOn();
// The composite step of the map refresh (after the horizon band): the result of
// Composite3DFrame, or 0 when the 3D view does not apply.
int32_t Draw3DMapFrame(const Map3DFrameArea* area);
int32_t Set3DScaleLevel(int32_t level);
int32_t Composite3DFrame(NavContext* nav, const CompositeRequest* request, uint32_t bufferSize,
                         uint8_t* buffer);

// One block of read-back rows (bottom-up, `width` pixels each, `stride` pixels apart) blended
// into the destination at (x, y) for the block's top row; columns and rows outside clip are not
// written.
struct BlendBlock {
    const void* rows;
    int32_t width, height, stride;
    uint16_t* destination;
    int32_t destinationStride;
    int32_t x, y;
    int32_t clip[4]; // left, top, right, bottom, inclusive
    uint8_t layerAlpha;
    const uint8_t* shade; // r, g, b, alpha
};
int32_t Composite3DSurface565(const BlendBlock* block);
int32_t Composite3DSurface(const BlendBlock* block);
// One pixel of the blend: the map pixel, the 3D pixel in RGB565 (the test's form), the 3D
// channels in 8 bits, layer alpha and shade.
uint16_t Blend3DPixel(uint16_t map, uint16_t pixel565, const uint8_t rgb[3], uint8_t layerAlpha,
                      const uint8_t* shade);
