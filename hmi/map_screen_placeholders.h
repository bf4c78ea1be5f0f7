// Placeholders for what the map-screen framework needs of the map screens, the 3D view, the
// settings screens and the connected services before those land, under the names they will
// have (the screens' Open operations are the placeholder rows of the screen table). Each does the
// least its caller needs and reports nothing done that it did not do; an owner's lines go away when
// its module lands.
#pragma once

#include <cstdint>

#include "guidance/maneuver_info.h"

struct NavContext;
struct MapViewport;
struct ViewTransform;
