// The scene state's GL side: initialising and releasing the GL objects and defaults, the state
// setter the rest of the program changes the scene through, the buffer objects for model
// geometry and the shader program of the shader path. Codes: render3d_result.h. Everything
// works on both paths (fixed-function below version byte 6, shader from 6); every operation
// checks the entries it needs before calling any and gives -6 when one is empty. Main thread.
#pragma once

#include "render3d/model3d_context.h"

#include <cstdint>

struct NavContext;

// Set3DState's request: each set mask bit copies one field into the state after its check.
struct Scene3DRequest {
    uint8_t depthDivisor;    // 0x1
    uint8_t viewFilter;      // 0x2, 0..4
    uint8_t readBackFormat;  // 0x4, 1 or 2
    uint8_t linearFiltering; // 0x8, 0 or 1
    uint8_t colour[3];       // 0x10, r, g, b 0..255
    uint8_t alphaFlag;       // 0x10, alpha 1 when set
    uint8_t bufferObjects;   // 0x40, 0 or 1
    uint8_t builtInShaders;  // 0x80, 0 or 1
    uint8_t maxModelLevel;   // 0x100, 1..6
    uint8_t drawAllModels;   // 0x800
    uint8_t dirtyRectMode;   // 0x1000
    uint32_t maxViewScale;   // 0x20, 1 or more
    uint32_t storedValue;    // 0x200
    int16_t readBackRect[4]; // 0x400, with the buffer and callback
    void* readBackBuffer;
    void (*readBackCallback)();
};

enum Scene3DMask : uint32_t {
    SCENE_DEPTH_DIVISOR = 0x1,
    SCENE_VIEW_FILTER = 0x2,
    SCENE_READ_BACK_FORMAT = 0x4,
    SCENE_LINEAR_FILTERING = 0x8,
    SCENE_COLOUR = 0x10,
    SCENE_MAX_VIEW_SCALE = 0x20,
    SCENE_BUFFER_OBJECTS = 0x40,
    SCENE_BUILT_IN_SHADERS = 0x80,
    SCENE_MAX_MODEL_LEVEL = 0x100,
    SCENE_STORED_VALUE = 0x200,
    SCENE_READ_BACK = 0x400,
    SCENE_DRAW_ALL_MODELS = 0x800,
    SCENE_DIRTY_RECT_MODE = 0x1000,
};

constexpr uint32_t SCENE_BUFFER_CAPACITY = 65536; // vertices and indices
constexpr uint32_t SCENE_VERTEX_BYTES = 32;

int32_t Init3DGl(NavContext* nav);
int32_t Release3DGl(NavContext* nav);
int32_t Reset3DGl(NavContext* nav);
void Set3DGlDefaults(Model3DContext* ctx);
// A failed check returns -1 at once; fields of lower bits already copied stay.
int32_t Set3DState(NavContext* nav, const Scene3DRequest* request, uint32_t mask);
int32_t Resize3DView(NavContext* nav, uint16_t width, uint16_t height);
// Eye (0, 0, 1), centre (0, 0, 0), up (0, 1, 0), step 1, everything else 0.
void ResetCameraRecord(Camera3D* camera);

int32_t CreateVertexBuffer(Model3DContext* ctx, uint32_t capacity, int32_t staticFlag,
                           GlBufferRecord* record);
int32_t CreateIndexBuffer(Model3DContext* ctx, uint32_t capacity, GlBufferRecord* record);
int32_t FillVertexBuffer(Model3DContext* ctx, GlBufferRecord* record, const void* vertices,
                         uint32_t count);
int32_t FillIndexBuffer(Model3DContext* ctx, GlBufferRecord* record, const uint16_t* indices,
                        uint16_t count);
int32_t AppendVertices(Model3DContext* ctx, GlBufferRecord* record, const void* vertices,
                       uint32_t count, uint32_t* firstIndex);
int32_t DeleteGlBuffer(Model3DContext* ctx, GlBufferRecord* record);

int32_t Build3DShaderProgram(Model3DContext* ctx, ProgramRecord* program);
// The linked program, or 0.
GlUint Link3DProgram(Model3DContext* ctx, int32_t binary, const void* vertexData,
                     int32_t vertexLength, const void* fragmentData, int32_t fragmentLength);
GlUint Compile3DShader(Model3DContext* ctx, GlEnum type, const char* source, int32_t length);
GlUint Load3DShaderBinary(Model3DContext* ctx, GlEnum type, const void* data, int32_t length);
// The built-in sources of the shader path.
extern const char* const kBuiltInVertexShader;
extern const char* const kBuiltInFragmentShader;

// Deletes every cached model texture; count and bytes in use become 0.
int32_t ClearTextureCache(Model3DContext* ctx);
