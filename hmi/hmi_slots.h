// What the screens ask of the frame above them: track recording's store into the history and
// the gesture tuning the engineering screen changes.
// Start-up fills the slots (app/system_init.cpp, InstallLayerSlots); each default does nothing.
#pragma once

#include <cstdint>

struct HmiSlots {
    // Stores the track being recorded as the newest history track (app/tracks.h).
    void (*StoreTrackInHistory)();
    // 1 when the newest history track starts where the track being recorded starts; default 0.
    int32_t (*IsCurrentTrackSaved)();
    // Applies NaviConfig.GestureTuning to the gesture recogniser (app/config.h).
    void (*ApplyGestureTuning)();
};
extern HmiSlots g_HmiSlots;
extern const HmiSlots g_DefaultHmiSlots;
