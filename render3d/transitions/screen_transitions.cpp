/*
 * Keeps the old frame, captures the new one and plays an animation between them on the back
 * buffer. RequestScreenTransition copies the frame to g_TransitionOld and then sets
 * g_PendingTransition, which PlayPendingTransition takes and clears before it starts the 2D or 3D
 * player. The 2D player saves the new frame in g_TransitionNew, then draws and presents one
 * configured step after another. The request therefore has to come while the old screen is still
 * in the buffer, and the play call once the new one is drawn.
 */
#include "render3d/transitions/screen_transitions.h"

#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_surface.h"
#include "render/view/map_view.h"
#include "render3d/render3d_setup.h"
#include "render3d/render3d_slots.h"
#include "render3d/transitions/back_buffer.h"
#include "render3d/transitions/cube_transition.h"

#include <algorithm>
#include <cstring>

int32_t g_PendingTransition = TRANSITION_NONE;

namespace {

// The step values of a kind, clamped to what its rule can take.
uint16_t StepLimit(int32_t kind, const BackBuffer& b) {
    // Slides count columns or rows and the fade goes up to 32, so with a width of 480 a configured
    // 500 becomes 480. A larger value would make w - value or h - value in Play2DStep negative and
    // read before the frame.
    switch (kind) {
    case TRANSITION_SLIDE_IN_LEFT:
    case TRANSITION_SLIDE_OUT_LEFT:
        return uint16_t(b.width);
    case TRANSITION_CROSS_FADE:
        return 32;
    default:
        return uint16_t(b.height);
    }
}

void CopyFrame(uint16_t* to, const uint16_t* from, const BackBuffer& b) {
    std::memcpy(to, from, size_t(b.width) * size_t(b.height) * sizeof(uint16_t));
}

} // namespace

void Play2DStep(int32_t kind, uint16_t value, const BackBuffer& b) {
    const uint16_t* oldFrame = g_TransitionOld;
    const uint16_t* newFrame = g_TransitionNew;
    const int32_t w = b.width, h = b.height;
    switch (kind) {
    case TRANSITION_SLIDE_IN_LEFT:
        // With w = 480 and value = 100, columns 380..479 of the new frame land in columns 0..99.
        // The rest of the row is not touched, so the old frame must already be there.
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(b.pixels + size_t(y) * w, newFrame + size_t(y) * w + (w - value),
                        size_t(value) * 2);
        break;
    case TRANSITION_SLIDE_OUT_LEFT:
        for (int32_t y = 0; y < h; ++y) {
            uint16_t* row = b.pixels + size_t(y) * w;
            std::memcpy(row, oldFrame + size_t(y) * w + (w - value), size_t(value) * 2);
            std::memcpy(row + value, newFrame + size_t(y) * w + value, size_t(w - value) * 2);
        }
        break;
    case TRANSITION_CROSS_FADE:
        BlendRgb565Row(b.pixels, oldFrame, newFrame, size_t(w) * size_t(h), value);
        break;
    case TRANSITION_SLIDE_IN_TOP:
        std::memcpy(b.pixels, newFrame + size_t(h - value) * w, size_t(value) * w * 2);
        break;
    case TRANSITION_SLIDE_OUT_TOP:
        std::memcpy(b.pixels, oldFrame + size_t(h - value) * w, size_t(value) * w * 2);
        std::memcpy(b.pixels + size_t(value) * w, newFrame + size_t(value) * w,
                    size_t(h - value) * w * 2);
        break;
    default:
        break;
    }
}

bool GetBackBuffer(BackBuffer* out) {
    if (g_EngineParams == nullptr || g_EngineParams->drawParams == nullptr) return false;
    const int16_t surface = g_EngineParams->drawParams->displaySurface;
    // These start values give a width and height of 0, so a rectangle that stays unfilled is
    // refused below.
    int16_t rect[4] = {0, 0, -1, -1};
    GfxGetSurfaceRect(rect, surface);
    const int32_t w = rect[2] - rect[0] + 1, h = rect[3] - rect[1] + 1;
    uint16_t* pixels = GfxSurfaceBits(surface);
    // The limit is on the area, so a frame turned by 90 degrees passes as well.
    if (pixels == nullptr || w < 1 || h < 1 ||
        int64_t(w) * h > int64_t(SNAPSHOT_WIDTH) * SNAPSHOT_HEIGHT)
        return false;
    *out = {surface, pixels, w, h};
    return true;
}

void RequestScreenTransition(int32_t kind) {
    if (g_Render3DAvailable == 0 || g_MainSettings == nullptr ||
        g_MainSettings->TransitionEffectsOn == 0 || IsTransitionBlocked() == 1)
        return;
    if (kind == TRANSITION_NONE) {
        g_PendingTransition = TRANSITION_NONE;
        return;
    }
    BackBuffer b;
    if (g_TransitionOld == nullptr || !GetBackBuffer(&b)) return;
    CopyFrame(g_TransitionOld, b.pixels, b);
    if (kind == TRANSITION_CUBE) BuildTransitionTexture(g_TransitionOld, 0);
    g_PendingTransition = kind;
}

void Play2DTransition(int32_t kind) {
    BackBuffer b;
    if (g_TransitionOld == nullptr || g_TransitionNew == nullptr || !GetBackBuffer(&b)) return;
    const uint16_t* steps = g_3DConfigTables.steps[kind];
    const uint16_t count = steps != nullptr ? g_3DConfigTables.stepCount[kind] : 0;
    // Taken before the first step, since the steps draw over the back buffer that holds the new
    // frame.
    CopyFrame(g_TransitionNew, b.pixels, b);
    if (kind == TRANSITION_SLIDE_IN_LEFT || kind == TRANSITION_SLIDE_IN_TOP)
        CopyFrame(b.pixels, g_TransitionOld, b);
    const uint16_t limit = StepLimit(kind, b);
    for (uint16_t i = 0; i < count; ++i) {
        Play2DStep(kind, std::min(steps[i], limit), b);
        g_Render3DSlots.PresentFrame(b.surface, 0);
    }
    // Ends on the complete new frame whatever the last step value was, also when the kind has no
    // steps.
    CopyFrame(b.pixels, g_TransitionNew, b);
}

void PlayPendingTransition() {
    const int32_t kind = g_PendingTransition;
    if (kind == TRANSITION_NONE) return;
    // Cleared first: the presents of the animation must not start it again.
    g_PendingTransition = TRANSITION_NONE;
    const int32_t panelWasVisible = g_Render3DSlots.HideInputPanel();
    if (kind >= TRANSITION_SLIDE_IN_LEFT && kind <= TRANSITION_SLIDE_OUT_TOP)
        Play2DTransition(kind);
    else if (kind == TRANSITION_CUBE)
        Play3DTransition();
    if (panelWasVisible != 0) g_Render3DSlots.ShowInputPanel();
}
