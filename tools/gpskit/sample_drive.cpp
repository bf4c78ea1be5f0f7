#include "tools/gpskit/sample_drive.h"

namespace gpskit {

DriveSpec SampleCardDrive() {
    DriveSpec spec;
    // From the card's default position east along a main road, then north and north-east.
    const int32_t startX = 410848720, startY = 81360220;
    spec.polyline = {FromMapUnits(startX, startY), FromMapUnits(startX + 7200, startY),
                     FromMapUnits(startX + 14400, startY + 800),
                     FromMapUnits(startX + 15000, startY + 6000),
                     FromMapUnits(startX + 19000, startY + 12000)};
    spec.speedProfile = {{20, 30}, {60, 50}, {30, 70}, {10, 0}, {40, 45}};
    spec.seconds = 240;
    spec.year = 2026;
    spec.month = 12;
    spec.day = 31;
    spec.hour = 23;
    spec.minute = 58;
    spec.second = 30;
    spec.seed = 2026;
    spec.noiseMetres = 3;
    spec.invalid = {{40, 50}};
    spec.outsideWindow = {{150, 155}};
    spec.talker = "GN";
    spec.minuteDecimals = 5;
    return spec;
}

} // namespace gpskit
