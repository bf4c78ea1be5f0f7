#include "locate/gps/locate_slots.h"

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

} // namespace

const LocateSlots g_DefaultLocateSlots = {NoRedraw,     NoQueue,   NoTrack,      NoTrackPoints,
                                          NoUpdateDate, NoReroute, NoCameraReset};
LocateSlots g_LocateSlots = g_DefaultLocateSlots;
