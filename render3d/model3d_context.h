// The record shared with the 3D render library: the program fills the size, window and library
// parameters, `pgl_enable` fills the drawing mode, the version byte and the GL entry table, and
// the program keeps its scene state at the end. The layout is ours (fields in the contract's
// order, pointers at their natural size); the render library stand-in includes this header.
// Every GL entry takes the context first, except the enum mapper. Main thread only.
#pragma once

#include "render3d/fixed/fixed_math.h"

#include <cstddef>
#include <cstdint>

struct Model3DContext;

using GlEnum = uint32_t;
using GlUint = uint32_t;
using GlInt = int32_t;
using GlSizei = int32_t;
using GlFixed = int32_t;
using GlBoolean = uint8_t;
using GlBitfield = uint32_t;
using GlSizeiPtr = intptr_t;
using GlIntPtr = intptr_t;

// The standard OpenGL ES values the program uses (the enum mapper may translate them).
enum GlConstant : GlEnum {
    GL_NO_ERROR_VALUE = 0,
    GL_TRIANGLES_VALUE = 0x0004,
    GL_TRIANGLE_STRIP_VALUE = 0x0005,
    GL_DEPTH_BUFFER_BIT_VALUE = 0x00000100,
    GL_COLOR_BUFFER_BIT_VALUE = 0x00004000,
    GL_SRC_ALPHA_VALUE = 0x0302,
    GL_ONE_MINUS_SRC_ALPHA_VALUE = 0x0303,
    GL_LEQUAL_VALUE = 0x0203,
    GL_CULL_FACE_VALUE = 0x0B44,
    GL_DEPTH_TEST_VALUE = 0x0B71,
    GL_BLEND_VALUE = 0x0BE2,
    GL_TEXTURE_2D_VALUE = 0x0DE1,
    GL_UNSIGNED_BYTE_VALUE = 0x1401,
    GL_UNSIGNED_SHORT_VALUE = 0x1403,
    GL_FLOAT_VALUE = 0x1406,
    GL_FIXED_VALUE = 0x140C,
    GL_MODELVIEW_VALUE = 0x1700,
    GL_PROJECTION_VALUE = 0x1701,
    GL_RGB_VALUE = 0x1907,
    GL_RGBA_VALUE = 0x1908,
    GL_NEAREST_VALUE = 0x2600,
    GL_LINEAR_VALUE = 0x2601,
    GL_TEXTURE_MAG_FILTER_VALUE = 0x2800,
    GL_TEXTURE_MIN_FILTER_VALUE = 0x2801,
    GL_UNSIGNED_SHORT_5_6_5_VALUE = 0x8363,
    GL_VERTEX_ARRAY_VALUE = 0x8074,
    GL_TEXTURE_COORD_ARRAY_VALUE = 0x8078,
    GL_TEXTURE0_VALUE = 0x84C0,
    GL_ARRAY_BUFFER_VALUE = 0x8892,
    GL_ELEMENT_ARRAY_BUFFER_VALUE = 0x8893,
    GL_STATIC_DRAW_VALUE = 0x88E4,
    GL_DYNAMIC_DRAW_VALUE = 0x88E8,
    GL_FRAGMENT_SHADER_VALUE = 0x8B30,
    GL_VERTEX_SHADER_VALUE = 0x8B31,
    GL_COMPILE_STATUS_VALUE = 0x8B81,
    GL_LINK_STATUS_VALUE = 0x8B82,
    GL_INFO_LOG_LENGTH_VALUE = 0x8B84,
};

// The GL entries the program uses, in the contract's order (its offsets assumed 4-byte
// pointers; ours are the compiler's). `state` is the program's word inside the table.
struct GlFunctionTable {
    void (*SurfaceSync)(Model3DContext*);                    // drawing mode 1 only
    void (*PresentFrame)(Model3DContext*, int32_t, int32_t); // drawing mode 1 only
    struct Scene3DState* state;                              // the program's
    int32_t (*Initialise)(Model3DContext*);                  // 0 on success
    void (*Release)(Model3DContext*);                        // optional
    GlEnum (*MapEnum)(GlEnum);                               // optional, no context argument
    void (*ClearColorx)(Model3DContext*, GlFixed, GlFixed, GlFixed, GlFixed);
    void (*Color4x)(Model3DContext*, GlFixed, GlFixed, GlFixed, GlFixed);
    void (*MultMatrixx)(Model3DContext*, const GlFixed*);
    void (*Rotatex)(Model3DContext*, GlFixed, GlFixed, GlFixed, GlFixed);
    void (*TexParameterx)(Model3DContext*, GlEnum, GlEnum, GlFixed);
    void (*Translatex)(Model3DContext*, GlFixed, GlFixed, GlFixed); // checked, never called
    void (*BindTexture)(Model3DContext*, GlEnum, GlUint);
    void (*BlendFunc)(Model3DContext*, GlEnum, GlEnum);
    void (*Clear)(Model3DContext*, GlBitfield);
    void (*ClearColor)(Model3DContext*, float, float, float, float);
    void (*CullFace)(Model3DContext*, GlEnum);
    void (*DeleteTextures)(Model3DContext*, GlSizei, const GlUint*);
    void (*DepthFunc)(Model3DContext*, GlEnum);
    void (*Disable)(Model3DContext*, GlEnum);
    void (*DrawArrays)(Model3DContext*, GlEnum, GlInt, GlSizei);
    void (*DrawElements)(Model3DContext*, GlEnum, GlSizei, GlEnum, const void*);
    void (*Enable)(Model3DContext*, GlEnum);
    void (*GenTextures)(Model3DContext*, GlSizei, GlUint*);
    GlEnum (*GetError)(Model3DContext*);
    void (*ReadPixels)(Model3DContext*, GlInt, GlInt, GlSizei, GlSizei, GlEnum, GlEnum, void*);
    void (*TexImage2D)(Model3DContext*, GlEnum, GlInt, GlInt, GlSizei, GlSizei, GlInt, GlEnum,
                       GlEnum, const void*);
    void (*TexParameteri)(Model3DContext*, GlEnum, GlEnum, GlInt); // when TexParameterx is empty
    void (*Viewport)(Model3DContext*, GlInt, GlInt, GlSizei, GlSizei);
    void (*DisableClientState)(Model3DContext*, GlEnum);
    void (*EnableClientState)(Model3DContext*, GlEnum);
    void (*LoadIdentity)(Model3DContext*);
    void (*MatrixMode)(Model3DContext*, GlEnum);
    void (*PopMatrix)(Model3DContext*);
    void (*PushMatrix)(Model3DContext*);
    void (*Scalef)(Model3DContext*, float, float, float);
    void (*TexCoordPointer)(Model3DContext*, GlInt, GlEnum, GlSizei, const void*);
    void (*Translatef)(Model3DContext*, float, float, float);
    void (*VertexPointer)(Model3DContext*, GlInt, GlEnum, GlSizei, const void*);
    void (*ActiveTexture)(Model3DContext*, GlEnum);
    void (*BindBuffer)(Model3DContext*, GlEnum, GlUint);
    void (*BufferData)(Model3DContext*, GlEnum, GlSizeiPtr, const void*, GlEnum);
    void (*BufferSubData)(Model3DContext*, GlEnum, GlIntPtr, GlSizeiPtr, const void*);
    void (*DeleteBuffers)(Model3DContext*, GlSizei, const GlUint*);
    void (*GenBuffers)(Model3DContext*, GlSizei, GlUint*);
    void (*AttachShader)(Model3DContext*, GlUint, GlUint);
    void (*CompileShader)(Model3DContext*, GlUint);
    GlUint (*CreateProgram)(Model3DContext*);
    GlUint (*CreateShader)(Model3DContext*, GlEnum);
    void (*DeleteShader)(Model3DContext*, GlUint);
    void (*DeleteProgram)(Model3DContext*, GlUint);
    void (*DisableVertexAttribArray)(Model3DContext*, GlUint);
    void (*EnableVertexAttribArray)(Model3DContext*, GlUint);
    GlInt (*GetAttribLocation)(Model3DContext*, GlUint, const char*);
    void (*GetProgramiv)(Model3DContext*, GlUint, GlEnum, GlInt*);
    void (*GetProgramInfoLog)(Model3DContext*, GlUint, GlSizei, GlSizei*, char*);
    void (*GetShaderiv)(Model3DContext*, GlUint, GlEnum, GlInt*);
    void (*GetShaderInfoLog)(Model3DContext*, GlUint, GlSizei, GlSizei*, char*);
    GlInt (*GetUniformLocation)(Model3DContext*, GlUint, const char*);
    void (*LinkProgram)(Model3DContext*, GlUint);
    void (*ShaderBinary)(Model3DContext*, GlSizei, const GlUint*, GlEnum, const void*, GlSizei);
    void (*ShaderSource)(Model3DContext*, GlUint, GlSizei, const char* const*, const GlInt*);
    void (*Uniform1i)(Model3DContext*, GlInt, GlInt);
    void (*Uniform4f)(Model3DContext*, GlInt, float, float, float, float);
    void (*UniformMatrix4fv)(Model3DContext*, GlInt, GlSizei, GlBoolean, const float*);
    void (*UseProgram)(Model3DContext*, GlUint);
    void (*VertexAttribPointer)(Model3DContext*, GlUint, GlInt, GlEnum, GlBoolean, GlSizei,
                                const void*);
};

// The camera of the scene; mode 0 (a look-at camera set from the view) is the only one used.
struct Camera3D {
    int16_t move;
    int16_t unused;
    int16_t strafe;
    int16_t heading;
    int16_t pitch;
    uint16_t step;
    uint16_t followDistance;
    uint16_t mode;
    Vec3 eye; // 16.16
    Vec3 centre;
    Vec3 up;
};

// The shader path's program and its locations (-1: not found).
struct ProgramRecord {
    GlUint program;
    GlInt mvpMatrix;  // u_mvpMatrix
    GlInt useTexture; // u_useTexture
    GlInt color;      // u_color
    GlInt position;   // a_position
    GlInt unused;
    GlInt texCoord0; // a_texCoord0
    GlInt texture0;  // s_texture0
};

struct GlBufferRecord {
    GlUint name;
    uint32_t capacity; // vertices of 32 bytes, or u16 indices
    uint32_t inUse;
};

// One model texture kept in GL; two textures are the same when key, size and format are.
struct TextureCacheEntry {
    uint8_t used; // used in this scene
    uint16_t format;
    uint16_t width;
    uint16_t height;
    uint32_t key;
    GlUint name;
};

struct DirtyRect {
    int16_t x0, y0, x1, y1;
};

// An 80-byte model placement of the model layer; its fields come with the 3D map view.
struct ModelPlacement {
    uint8_t bytes[80];
};

// Colour: 16.16 on the fixed-function path, float on the shader path.
union Colour4 {
    GlFixed x[4];
    float f[4];
};

constexpr int32_t TEXTURE_CACHE_CAPACITY = 256;
constexpr int32_t MODEL_LIST_CAPACITY = 100;

// The renderer's whole state, zeroed with the context, initialised by Init3DGl.
struct Scene3DState {
    uint8_t reserved;
    uint8_t sceneReady;
    uint16_t depthStep;
    uint16_t width;
    uint16_t height;
    Colour4 colour;
    float fixedToFloat; // 1/65536
    GlFixed modelView[16];
    GlFixed projection[16];
    int16_t viewport[4];
    int16_t viewportCopy[4];
    float fieldOfView;
    float aspect;
    float nearDistance;
    float eyeHeight;
    float farDistance;
    Camera3D camera;
    int16_t tiltSin, tiltCos, rotationSin, rotationCos; // x1024
    int8_t viewMode;
    uint8_t mercator;
    int32_t viewCentreX, viewCentreY, viewScale;
    int32_t tilt, rotation; // degrees, 16.16
    int32_t anchorOffsetX, anchorOffsetY;
    float unitsPerPixelX, unitsPerPixelY;
    float sceneFactorX, sceneFactorY;
    int32_t viewRect[4];
    int32_t modelRect[4];
    uint8_t depthDivisor;
    uint8_t viewFilter;     // 0..2 that view mode only, 3 any, 4 never
    uint8_t readBackFormat; // 2 RGB565, 1 RGBA8888
    uint8_t linearFiltering;
    uint8_t shade[4]; // r, g, b, alpha for black pixels when compositing
    uint8_t bufferObjects;
    uint8_t builtInShaders;
    uint8_t maxModelLevel;
    uint8_t drawAllModels;
    uint8_t dirtyRectMode;
    uint32_t maxViewScale;
    uint32_t storedValue;
    int16_t readBackRect[4];
    void* readBackBuffer;
    void (*readBackCallback)();
    uint16_t textureCount;
    uint32_t textureBytes;
    uint32_t textureBudget;
    TextureCacheEntry textures[TEXTURE_CACHE_CAPACITY];
    ProgramRecord program;
    GlBufferRecord vertexBuffer;
    GlBufferRecord indexBuffer;
    uint16_t drawnModelCount;
    DirtyRect dirty[MODEL_LIST_CAPACITY];
    ModelPlacement models[MODEL_LIST_CAPACITY];
};

// The record a window handle is reached through (its first word).
struct WindowBlock {
    void* mainWindow;
};

struct Model3DContext {
    uint8_t drawingMode; // library: 1 = own surface, needs the sync and present entries
    int8_t glVersion;    // library: 6 or more the shader path (ES 2.0), else fixed-function
    uint32_t libraryParam1;
    uint8_t libraryParam2;
    uint8_t libraryParam3;
    uint16_t width; // map drawing area
    uint16_t height;
    WindowBlock* window;
    uint8_t useShaderBinaries; // library: 1 = link its binaries below
    uint16_t vertexBinaryLength;
    uint16_t fragmentBinaryLength;
    const void* vertexBinary;
    const void* fragmentBinary;
    GlFunctionTable gl;
    Scene3DState scene;
};

// The fixed-function path is taken below version byte 6.
inline bool IsShaderPath(const Model3DContext* c) {
    return c->glVersion >= 6;
}

// The enum mapper's value of a standard GL value, or the value itself.
inline GlEnum MapGlEnum(const Model3DContext* c, GlEnum value) {
    return c->gl.MapEnum != nullptr ? c->gl.MapEnum(value) : value;
}

// The scene state of a context, or null.
inline Scene3DState* SceneOf(Model3DContext* c) {
    return c != nullptr ? c->gl.state : nullptr;
}

// The render library's entries, looked up by these names.
using PglEnableFn = void (*)(Model3DContext*);
using PglSetSurfaceFn = void (*)(Model3DContext*, int32_t);
using PglEnableOffSurfaceFn = void (*)(int32_t);
