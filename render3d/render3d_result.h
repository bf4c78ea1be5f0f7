// Result codes of the 3D renderer, shared by the scene state, the model drawing and the
// transitions. A GL error from glGetError and the render library's initialise result are
// passed on as they are (positive values).
#pragma once

#include <cstdint>

enum Render3DResult : int32_t {
    R3D_OK = 0,
    R3D_BAD_VALUE = -1,   // a value out of range, or a GL failure
    R3D_MISSING = -2,     // no NavContext, Model3DContext, Scene3DState or argument
    R3D_WRONG_PATH = -3,  // not on this drawing path, or an unsupported argument
    R3D_CAPACITY = -4,    // a capacity exceeded or a buffer too small
    R3D_MODEL_QUERY = -5, // the model query failed
    R3D_EMPTY_ENTRY = -6, // a render-library entry the operation needs is empty
};
