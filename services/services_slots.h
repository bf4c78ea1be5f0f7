// What the connected services ask of the layers above them: installed by start-up
// (InstallLayerSlots), each starting at a default that does nothing.
#pragma once

#include <cstdint>

struct ServicesSlots {
    // The parameter files of the mask saved (0: nothing saved).
    int32_t (*SaveParams)(uint32_t mask);
    // The current screen redrawn in full.
    void (*RedrawWhole)();
    // 1 for the map screens (568..579).
    int32_t (*IsMapFamilyScreen)(int32_t id);
    // An OK message box with text over the current screen, which it becomes.
    void (*ShowNotice)(const char16_t* text);
    // The heartbeat's period in whole seconds.
    int32_t (*TickSeconds)();
    // The customer scheme's text (narrow; empty without a scheme library).
    const char* (*SchemeText)();
    // 1 while the map follows the car, 0 while the user browses it elsewhere.
    int32_t (*MapFollowsVehicle)();
};
extern ServicesSlots g_ServicesSlots;
extern const ServicesSlots g_DefaultServicesSlots;
