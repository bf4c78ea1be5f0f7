/*
 * Answers that no road choice was asked, and refreshes the shared satellite count from the
 * receiver's table.
 */
#include "locate/gps/fix_placeholders.h"

#include "locate/gps/nmea_receiver.h"

int32_t CheckRoadChoice() {
    return 0;
}

int32_t FormatSatelliteCount(char16_t*, int32_t) {
    g_SatellitesWithSignal = CountSatellitesWithSignal();
    return g_SatellitesWithSignal;
}
