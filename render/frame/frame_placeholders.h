// What the frame calls of map rendering not built yet, under the names it will have: the
// screen-mode code and the traffic overlay's records. Each draws
// nothing; the change that builds one deletes it here.
#pragma once

#include <cstdint>

struct NavContext;
struct ViewTransform;

// The screen-mode code (low 4 bits of the first render-options word) and the two
// draw-parameter halfwords the settings' defaults clear.
uint32_t GetScreenModeCode();
void SetScreenModeCode(uint32_t code);
void ClearDrawParamsHalfwords();
// The inset view of the next guidance point is not built: its rectangle is cleared and there
// is no description to draw (-1).
int32_t MapViewDrawInset(int32_t centreX, int32_t centreY, int32_t left, int32_t top, int32_t right,
                         int32_t bottom, int32_t anchorX, int32_t anchorY, int32_t scale,
                         int32_t heading, int32_t redraw);
// No traffic overlay exists, so there is no index buffer (2).
int32_t TmcSetTrafficRecords(NavContext* nav, const void* records, int32_t count);
