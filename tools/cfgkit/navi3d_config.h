// Card kit: the 3D configuration Navi3DCfg.dll (head, header, step arrays, key-frame text),
// the sample the card carries, its variants and damaged copies for the tests.
#pragma once

#include "render3d/render3d_setup.h"

#include <cstdint>
#include <string>
#include <vector>

struct Navi3DConfigSpec {
    Navi3DConfigHeader header;              // counts are taken from the vectors below
    std::vector<uint16_t> steps[6];         // by transition kind 1..5
    std::vector<uint16_t> scaleLevelValues; // per scale level
    std::vector<KeyFrame> keyFrames[5];     // by cube set-up 1..4
};

// The sample: OpenGL ES 2.0, off-screen drawing asked, tilt 60, perspective 60, rotation step 3,
// horizon factor 1, eight steps per 2D kind, scale-level values 6, 4, 3, 2, twelve key frames
// per cube set-up turning the box by 90 degrees at 25 frames per second, library NaviGLES.dll.
Navi3DConfigSpec SampleNavi3DConfig();
// The twelve key frames of a set-up (1..4): pushed back by half the box's depth and turned
// about x (set-ups 1, 2) or y (3, 4) until the new face fills the screen.
std::vector<KeyFrame> CubeKeyFrames(int setup);
// The library name (ASCII) into the header's 20 units, terminated when it fits.
void SetNavi3DLibraryName(Navi3DConfigHeader* header, const std::string& name);

// The file's bytes; key frames are written one line each, without the locale.
std::vector<uint8_t> Navi3DConfigBytes(const Navi3DConfigSpec& spec);
bool WriteNavi3DConfig(const std::string& path, const Navi3DConfigSpec& spec);

// Variants of the sample the card kit makes on request.
enum Navi3DVariant : int {
    NAVI3D_SAMPLE = 0,
    NAVI3D_ES1 = 1,     // OpenGL ES 1.1, the fixed-function path
    NAVI3D_RGBA = 2,    // read back as RGBA8888
    NAVI3D_REINIT = 3,  // the GL state re-initialised after every cube
    NAVI3D_BLOCKED = 4, // screen transitions blocked
};
Navi3DConfigSpec Navi3DConfigVariant(int variant);

// Damaged copies of the sample, by name: "short", "magic", "version2-size100", "size100",
// "arrays-cut", "bad-key-frame", "name-backslash", "name-slash", "name-dotdot", "name-empty",
// "name-unterminated", "steps-beyond-screen", "zero-frame-rate". Empty for an unknown name.
std::vector<uint8_t> DamagedNavi3DConfig(const std::string& name);
const std::vector<std::string>& DamagedNavi3DConfigNames();
