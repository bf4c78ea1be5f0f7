/*
 * Gives every slot a default function, so that a call through g_LocateSlots works before the frame
 * has installed its own.
 */
#include "locate/gps/locate_slots.h"

#include "locate/gps/nmea_receiver.h"

namespace {

void NoRedraw() {}
int32_t NoQueue() {
    return 1;
}
void NoTrack() {}
const int32_t* NoTrackPoints(int32_t* count) {
    *count = 0;
    return nullptr;
}
void NoUpdateDate(const PackedDate*) {}
void NoReroute() {}
void NoCameraReset() {}
int32_t NoRoadChoice() {
    return 0;
}
int32_t CountWithSignal(char16_t*, int32_t) {
    g_SatellitesWithSignal = CountSatellitesWithSignal();
    return g_SatellitesWithSignal;
}

} // namespace

// Filled by position: the order must follow the members of LocateSlots.
const LocateSlots g_DefaultLocateSlots = {NoRedraw,      NoQueue,      NoTrack,
                                          NoTrackPoints, NoUpdateDate, NoReroute,
                                          NoCameraReset, NoRoadChoice, CountWithSignal};
// A copy, so filling slots leaves the default table intact.
LocateSlots g_LocateSlots = g_DefaultLocateSlots;
