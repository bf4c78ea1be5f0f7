// Until the map renderer's drawing lands: MapViewDraw under its own name fills the map area
// with a plain ground and a grid fixed to map coordinates, so that zooming and panning show. It
// draws no map and says so. This file goes away when the real drawing lands.
#pragma once

#include <cstdint>

// -1: no map was drawn (the map view has nothing to draw yet).
int32_t MapViewDraw(int32_t centreX, int32_t centreY, int32_t left, int32_t top, int32_t right,
                    int32_t bottom, int32_t anchorX, int32_t anchorY, int32_t scale, int32_t angle,
                    int32_t force);
