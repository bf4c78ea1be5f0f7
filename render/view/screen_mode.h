// The map screens' mode code and draw-parameter halfwords, kept in the map view's records once
// the view exists (the settings set them before it does).
#pragma once

#include <cstdint>

// The screen-mode code (low 4 bits of the first render-options word) and the two
// draw-parameter halfwords the settings' defaults clear.
uint32_t GetScreenModeCode();
void SetScreenModeCode(uint32_t code);
void ClearDrawParamsHalfwords();
