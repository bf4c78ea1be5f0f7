/*
 * Compares the current screen's id with three that block interruption.
 */
#include "services/vks_interrupt.h"

#include "core/frame_state.h"

int32_t VksMayInterrupt() {
    const int32_t id = GetCurrentScreen();
    return id != 613 && id != 582 && id != 670 ? 1 : 0;
}
