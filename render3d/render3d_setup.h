// The 3D set-up at start-up and its take-down: the configuration file Navi3DCfg.dll (a data
// file), the render library it names, loaded from the program folder and asked to fill the GL
// table of the Model3DContext, the GL state, the configured scene state, the buffers the
// transitions share and the map view's 3D overlay. Any failure leaves the program without 3D
// (no models, no transitions) and frees what was taken. Main thread only.
#pragma once

#include "render3d/model3d_context.h"

#include <cstdint>

struct NavContext;

constexpr uint32_t NAVI3D_MAGIC = 0xEF9037C3u;
constexpr uint32_t NAVI3D_HEAD_BYTES = 20;
constexpr uint32_t NAVI3D_HEADER_BYTES = 104;
constexpr uint32_t NAVI3D_MIN_FILE_BYTES = NAVI3D_HEAD_BYTES + NAVI3D_HEADER_BYTES;
constexpr int32_t NAVI3D_LIBRARY_NAME_UNITS = 20;

// The 104-byte header, kept for the whole run (offsets as in the file).
struct Navi3DConfigHeader {
    uint32_t headerSize; // 104
    uint8_t version;     // 1
    uint8_t unused5[9];
    uint8_t libraryParam1;        // 14: the API: 1 OpenGL ES 1.1, 2 OpenGL ES 2.0
    uint8_t libraryParam2;        // 15
    uint8_t libraryParam3;        // 16
    uint8_t reinitAfterCube;      // 17: re-initialise the GL state after every cube
    uint8_t readBackRgba;         // 18: read back as RGBA8888 instead of RGB565
    uint8_t stepCount[5];         // 19..23: kinds 2, 1, 3, 4, 5
    uint8_t keyFrameCount[4];     // 24..27: cube set-ups 2, 1, 3, 4
    uint8_t framesPerSecond;      // 28
    uint8_t viewValues[4];        // 29..32: tilt, perspective, rotation step, horizon factor
    uint8_t scaleLevelValueCount; // 33
    uint8_t stateValue;           // 34
    uint8_t transitionsBlockedA;  // 35
    uint8_t nearestFiltering;     // 36
    uint8_t transitionsBlockedB;  // 37
    uint8_t unused38;
    uint8_t offSurface; // 39: ask the library for off-screen drawing
    uint8_t unused40[24];
    char16_t libraryName[NAVI3D_LIBRARY_NAME_UNITS]; // 64
};
static_assert(sizeof(Navi3DConfigHeader) == NAVI3D_HEADER_BYTES);

// A key frame of the cube: translation, rotation about x, y, z in degrees, scale (1, 1, 1).
struct KeyFrame {
    float tx, ty, tz;
    float rx, ry, rz;
    float sx, sy, sz;
};

// The arrays and tables of the configuration block (pointers into it; counts in the header).
struct Navi3DConfigTables {
    const uint16_t* steps[6];         // by transition kind 1..5 (index 0 unused)
    const uint16_t* scaleLevelValues; // per scale level
    const KeyFrame* keyFrames[5];     // by cube set-up 1..4 (index 0 unused)
    uint16_t stepCount[6];            // by kind
    uint16_t keyFrameCount[5];        // by set-up
};

// 1 after a successful set-up; Shutdown3D clears it (its buffers are gone then).
extern uint16_t g_Render3DAvailable;
// Tilt, perspective (0 published as 60), rotation step of screen 580, horizon factor.
extern uint16_t g_3DCfgValue0, g_3DCfgValue1, g_3DCfgValue2, g_3DCfgValue3;
extern Navi3DConfigHeader g_3DConfigHeader;
extern Navi3DConfigTables g_3DConfigTables;
// The block the tables live in (PlainMalloc; null for a configuration without tables).
extern void* g_3DConfigBlock;
// The read-back buffer (800 x 480 x 4 bytes) and the two transition snapshots (800 x 480
// RGB565 each); null without 3D.
extern uint8_t* g_3DReadBackBuffer;
extern uint16_t* g_TransitionOld;
extern uint16_t* g_TransitionNew;
// pgl_SetSurface when the configuration asked for off-screen drawing and the library has it.
extern PglSetSurfaceFn g_PglSetSurface;

constexpr int32_t SNAPSHOT_WIDTH = 800;
constexpr int32_t SNAPSHOT_HEIGHT = 480;

// Always 0: start-up goes on either way; a failed set-up switches transitions off.
int32_t Init3DMode();
// 1 on success, 0 on failure.
int32_t Setup3DRenderer();
// 1 when the file was read, else 0 (3D stays off; the reason is logged).
int32_t Load3DConfig();
// Parses a whole configuration file image into the header and a block from PlainMalloc
// holding the tables (null for none); 0 on success, else a Config3DStatus.
enum Config3DStatus : int32_t {
    CFG3D_OK = 0,
    CFG3D_SHORT_FILE = 1,
    CFG3D_BAD_MAGIC = 2,
    CFG3D_BAD_VERSION = 3,
    CFG3D_BAD_HEADER_SIZE = 4,
    CFG3D_NO_MEMORY = 5,
    CFG3D_SHORT_ARRAYS = 6,
    CFG3D_BAD_KEY_FRAME = 7,
    CFG3D_SHORT_KEY_FRAMES = 8,
};
int32_t Parse3DConfig(const uint8_t* data, uint32_t size, Navi3DConfigHeader* header,
                      Navi3DConfigTables* tables, void** block);
// The library name as a plain file name of the program folder: no '\', '/', ':' or "..",
// not empty, terminated within its 20 units. UTF-16 into name (21 units); false otherwise.
bool Library3DNameUsable(const Navi3DConfigHeader* header, char16_t* name);
int32_t Apply3DConfigState(NavContext* nav);
void Reinit3DState();
void Shutdown3D();
// 1 when byte 35 or 37 of the header is set.
int32_t IsTransitionBlocked();

int32_t Get3DTilt();
int32_t Get3DPerspective();
int32_t Get3DHorizonFactor();
