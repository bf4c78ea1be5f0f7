/*
 * A 4-bit mode code can be set before the view's records exist: the setter keeps it in a static
 * and also merges it into the render-options word once there is one, which the getter then
 * prefers.
 */
#include "render/view/screen_mode.h"

#include "core/navcontext.h"
#include "render/view/map_view.h"

namespace {
uint32_t s_ScreenModeCode = 1;
} // namespace

// The code lives in the first render-options word once the map view exists.
uint32_t GetScreenModeCode() {
    if (g_EngineParams != nullptr && g_EngineParams->renderOptions != nullptr)
        return g_EngineParams->renderOptions->displayFlags & 0xF;
    return s_ScreenModeCode;
}

void SetScreenModeCode(uint32_t code) {
    s_ScreenModeCode = code & 0xF;
    if (g_EngineParams != nullptr && g_EngineParams->renderOptions != nullptr) {
        uint32_t& word = g_EngineParams->renderOptions->displayFlags;
        // Replaces the low 4 bits only: 0x35 with code 2 becomes 0x32.
        word = (word & ~0xFu) | (code & 0xF);
    }
}

void ClearDrawParamsHalfwords() {
    if (g_EngineParams == nullptr || g_EngineParams->drawParams == nullptr) return;
    g_EngineParams->drawParams->mapScreenWords[0] = 0;
    g_EngineParams->drawParams->mapScreenWords[1] = 0;
}
