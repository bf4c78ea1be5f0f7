#include "hmi/map_view_control.h"

#include "app/config.h"
#include "app/cusdll.h"
#include "app/entry.h"
#include "port/win_window.h"

namespace {
uint32_t s_LocalVolume;
int32_t s_MapPanning;
} // namespace

void StartScreenTimer(uint32_t id, uint32_t ms, win::TIMERPROC callback) {
    win::SetTimer(g_MainWindow, id, ms, callback);
}

void StopScreenTimer(uint32_t id) {
    win::KillTimer(g_MainWindow, id);
}

void SetVolume(uint32_t level) {
    uint32_t low = uint32_t(g_MinVolume), high = uint32_t(g_MaxVolume);
    if (level > high) level = high;
    if (level < low) level = low;
    s_LocalVolume = level;
    if (g_NaviConfig.VolumeMode == 3) return;
    if (g_CusDll.CusDLL_SetVolume != nullptr)
        g_CusDll.CusDLL_SetVolume((level & 0xFFFF) | (level & 0xFFFF) << 16);
}

uint32_t GetVolume() {
    // Without the library's entry the last level set stands for the device's.
    if (g_NaviConfig.VolumeMode != 3 && g_CusDll.CusDLL_GetVolume != nullptr)
        return g_CusDll.CusDLL_GetVolume(0) & 0xFFFF;
    return s_LocalVolume;
}

void SetMapPanning(int32_t panning) {
    s_MapPanning = panning;
}

int32_t IsMapPanning() {
    return s_MapPanning;
}

void ZoomStep(int32_t) {}
void PanMapByDirection(int32_t, void (*)()) {}
