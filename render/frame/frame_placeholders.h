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
// No traffic overlay exists, so there is no index buffer (2).
int32_t TmcSetTrafficRecords(NavContext* nav, const void* records, int32_t count);
