// Result codes of map rendering. 0 is success everywhere; map view requests made before the
// map view is initialised answer MAP_VIEW_NOT_READY.
#pragma once

#include <cstdint>

enum RenderResult : int32_t {
    RENDER_OK = 0,
    MAP_VIEW_NOT_READY = -1, // also: a null argument of a setter or getter

    // Style files (each loader's own answer; the map view then falls back to the defaults).
    STYLE_NO_CONTEXT = -1,
    STYLE_OPEN_FAILED = -2,
    STYLE_BAD_MAGIC = -3,
    STYLE_BAD_DIRECTORY = -4,         // the directory could not be read whole
    STYLE_MORE_3D_THAN_2D_BANDS = -5, // render file only

    // Round brushes.
    BRUSH_TABLE_TOO_LARGE = -1,
    BRUSH_RADIUS_OUT_OF_RANGE = -1,

    // Drawing. The first two end only the item or the pass, never the frame.
    DRAW_TOO_MANY_POINTS = int32_t(0x80041002), // polyline above the 2,000-point buffer
    DRAW_NO_CELLS = int32_t(0x80041003),        // no cell in view, or no room for the area scratch
    DRAW_ABORTED = int32_t(0x80041005),
    DRAW_OUT_OF_MEMORY = int32_t(0x80041006),
    DRAW_BAD_REQUEST = int32_t(0x80041007), // anchor outside the request, or it does not fit

    // Label engine.
    LABEL_NO_MEMORY = int32_t(0x80030001), // map pool or a fixed work array ran out
    LABEL_MISSING_ARGUMENT = int32_t(0x80030002),
};
