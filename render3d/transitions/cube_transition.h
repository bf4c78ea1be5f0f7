// Transition kind 6: a box turns in 3D. The old screen is the front face, the new screen is on
// one of the four neighbouring faces (a different one each time), and the configured key
// frames rotate and move the box until the new face fills the screen, drawn by the render
// library at the configured frame rate. Codes: render3d_result.h. Main thread only.
#pragma once

#include "render3d/fixed/fixed_math.h"
#include "render3d/render3d_setup.h"

#include <cstdint>

struct NavContext;

constexpr int32_t TRANSITION_TEXTURE_WIDTH = 512;
constexpr int32_t TRANSITION_TEXTURE_HEIGHT = 256;
constexpr int32_t TRANSITION_IMAGE_WIDTH = 400; // the screen scaled, at column 56, row 8
constexpr int32_t TRANSITION_IMAGE_HEIGHT = 240;

enum TextureOrientation : int32_t {
    TEXTURE_UPRIGHT = 0,
    TEXTURE_UPSIDE_DOWN = 1,
    TEXTURE_MIRRORED = 2,
};

// A face's texture: format 2 RGB565, 1 RGBA 8-8-8-8; no pixels: drawn in the current colour.
struct FaceTexture {
    uint8_t faceId; // 0 front, 1 back, 2 left, 3 right, 4 top, 5 bottom
    uint8_t format;
    uint8_t unused[2];
    uint16_t width;
    uint16_t height;
    const void* pixels;
};

struct KeyFrameRecord {
    uint16_t count;
    uint16_t framesPerSecond; // 0 plays unpaced
    const KeyFrame* frames;
};

struct SceneVertex {
    Fixed x, y, z;
    uint8_t unused[12];
    Fixed s, t;
};
static_assert(sizeof(SceneVertex) == 32);

struct SceneObject {
    int32_t texture; // GL name, -1 none
    uint16_t vertexCount;
    uint8_t unused[2];
    SceneVertex vertices[6];
    FaceTexture face;
};

struct TransitionScene {
    uint16_t boxCount;
    uint16_t backdropCount;
    SceneObject box[12];
    SceneObject backdrop[2];
};

// Clears the 512 x 256 texture at the start of buffer and puts the back buffer into it, scaled
// to 400 x 240, at column 56, row 8 (the scaled copy is made just after the texture).
void BuildTransitionTexture(uint16_t* buffer, int32_t orientation);
void Play3DTransition();
// The set-up (1..4) the last cube used, 0 before the first.
int32_t LastCubeSetup();
int32_t RunTransitionAnimation(NavContext* nav, int32_t width, int32_t height, int32_t depth,
                               int32_t reserved, const FaceTexture* faces, int32_t faceCount,
                               const KeyFrameRecord* keyFrames);
// s0, s1, t0, t1 of a face of w x h on a texture of tw x th (all 0 without pixels).
void ComputeFaceTexCoords(int32_t w, int32_t h, int32_t tw, int32_t th, bool hasPixels,
                          Fixed out[4]);
// The projection and camera of the animation (16.16), also given to GL on the fixed path.
void SetTransitionProjection(Model3DContext* ctx, Fixed* projection, int32_t width, int32_t height);
void SetTransitionCamera(Model3DContext* ctx, Fixed* modelView, int32_t width);
