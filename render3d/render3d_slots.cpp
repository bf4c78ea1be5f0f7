/*
 * Gives the slots do-nothing defaults, so calls work before InstallLayerSlots; NoPanel reports no
 * visible panel.
 */
#include "render3d/render3d_slots.h"

namespace {
void NoPresent(int16_t, int32_t) {}
int32_t NoPanel() {
    return 0;
}
void NoShow() {}
} // namespace

Render3DSlots g_Render3DSlots = {NoPresent, NoPanel, NoShow};
