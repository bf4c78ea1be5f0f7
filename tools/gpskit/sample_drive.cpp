#include "tools/gpskit/sample_drive.h"

namespace gpskit {

DriveSpec SampleCardDrive() {
    DriveSpec spec;
    // Along the main road from Vaduz north to Schaan, where the card's map (Liechtenstein,
    // longitudes moved by +107 degrees) has it; the points follow the road within some tens
    // of metres.
    constexpr double SHIFT = 107.0;
    spec.polyline = {{9.5215 + SHIFT, 47.1397},
                     {9.5180 + SHIFT, 47.1480},
                     {9.5140 + SHIFT, 47.1560},
                     {9.5097 + SHIFT, 47.1652}};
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
