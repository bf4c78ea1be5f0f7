#include "tools/gpskit/sample_drive.h"

#include <cstdio>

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

bool SetDriveStart(const char* text, DriveSpec* spec) {
    int y, mo, d, h, mi, se, end = 0;
    if (text == nullptr ||
        std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &end) != 6 ||
        end != 19 || text[end] != 0)
        return false;
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    const int days[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || h < 0 || h > 23 ||
        mi < 0 || mi > 59 || se < 0 || se > 59)
        return false;
    spec->year = y;
    spec->month = mo;
    spec->day = d;
    spec->hour = h;
    spec->minute = mi;
    spec->second = se;
    return true;
}

} // namespace gpskit
