// What the frame calls of map rendering not built yet, under the names it will have: the
// screen-mode code. Each draws nothing; the change that builds one deletes it here.
#pragma once

#include <cstdint>

struct NavContext;
struct ViewTransform;

// The screen-mode code (low 4 bits of the first render-options word) and the two
// draw-parameter halfwords the settings' defaults clear.
uint32_t GetScreenModeCode();
void SetScreenModeCode(uint32_t code);
void ClearDrawParamsHalfwords();
