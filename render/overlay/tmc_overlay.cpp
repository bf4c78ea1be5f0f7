#include "render/overlay/tmc_overlay.h"

uint32_t TrafficUnitSize(NavContext*, uint32_t) {
    return 0;
}

int32_t TrafficUnitFill(NavContext*, uint32_t, uint8_t*, uint32_t, uint32_t* written) {
    if (written != nullptr) *written = 0;
    return -1;
}
