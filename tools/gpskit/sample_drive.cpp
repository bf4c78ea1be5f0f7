/*
 * Builds the settings of simulated GPS drives. SampleCardDrive gives the fixed base, and the other
 * builders start from it and replace its road, speeds, gaps or noise. Roads pass through text,
 * written by DriveRoadText and read back by ParseDriveRoad. The functions that fill a caller's
 * object write to it only once the whole input has been accepted, so a refused input leaves the
 * old value in place.
 */
#include "tools/gpskit/sample_drive.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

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
    // Pairs of seconds and km/h; together they cover 160 s of the 240 s below.
    spec.speedProfile = {{20, 30}, {60, 50}, {30, 70}, {10, 0}, {40, 45}};
    spec.seconds = 240;
    spec.year = 2026;
    spec.month = 12;
    spec.day = 31;
    // Midnight comes 90 s into the drive, so its last 150 s fall on 1 January 2027 and the year
    // changes too.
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

std::string SampleDriveRoadPath(const std::string& card) {
    std::string base = card;
    // "cards/a//" becomes "cards/a.drive.txt"; a lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + ".drive.txt";
}

std::string DriveRoadText(const std::vector<LonLat>& road) {
    std::string text;
    char line[64];
    for (const LonLat& p : road) {
        std::snprintf(line, sizeof line, "%.8f %.8f\n", p.lon, p.lat);
        text += line;
    }
    return text;
}

bool ParseDriveRoad(const std::string& text, std::vector<LonLat>* road) {
    std::vector<LonLat> points;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        LonLat p{};
        char extra = 0;
        // The result must be exactly 2: a third item means text after the point, and a blank line
        // yields no number, so both refuse the whole road. A trailing carriage return counts as
        // white space and passes.
        if (std::sscanf(line.c_str(), "%lf %lf %c", &p.lon, &p.lat, &extra) != 2) return false;
        points.push_back(p);
    }
    if (points.size() < 2) return false;
    *road = points;
    return true;
}

DriveSpec DriveCardDrive(const std::vector<LonLat>& road) {
    DriveSpec spec = SampleCardDrive();
    spec.polyline = road;
    double metres = 0;
    for (size_t i = 1; i < road.size(); ++i) {
        const double dx = (road[i].lon - road[i - 1].lon) * 111320.0 *
                          std::cos(road[i].lat * 3.14159265358979 / 180.0);
        const double dy = (road[i].lat - road[i - 1].lat) * 110540.0;
        metres += std::sqrt(dx * dx + dy * dy);
    }
    // Through the junction by the start at a turning speed, then on at the drive's.
    constexpr int TURNING_SECONDS = 40;
    constexpr double TURNING_KMH = 25;
    // The turning stretch covers 40 * 25 / 3.6 = 277.8 m. A road of 1,300 m leaves 1,022.2 m,
    // which take 62 s at 60 km/h, so driving is 102 and the drive lasts 15 + 102 + 30 = 147 s. A
    // road shorter than the stretch has a rest of 0.
    const double rest = std::max(0.0, metres - TURNING_SECONDS * TURNING_KMH / 3.6);
    const int driving = TURNING_SECONDS + int(std::ceil(rest / (DRIVE_CARD_KMH / 3.6)));
    spec.speedProfile = {{DRIVE_CARD_STAND_SECONDS, 0},
                         {TURNING_SECONDS, TURNING_KMH},
                         {driving + 60, DRIVE_CARD_KMH}};
    spec.seconds = DRIVE_CARD_STAND_SECONDS + driving + 30;
    spec.invalid.clear();
    spec.outsideWindow.clear();
    spec.holdWhileStanding = true;
    return spec;
}

DriveSpec SampleCardDriveOf(const std::string& card) {
    DriveSpec spec = SampleCardDrive();
    std::ifstream in(SampleDriveRoadPath(card), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // Without a readable file, or with text that is no road, the built-in polyline stays.
    if (in) ParseDriveRoad(text.str(), &spec.polyline);
    return spec;
}

bool RoadDriveOf(const std::string& roadText, DriveSpec* spec) {
    DriveSpec drive = SampleCardDrive();
    if (!ParseDriveRoad(roadText, &drive.polyline)) return false;
    drive.speedProfile = {{600, 25}};
    drive.seconds = 70;
    drive.noiseMetres = 0;
    drive.invalid.clear();
    drive.outsideWindow.clear();
    *spec = drive;
    return true;
}

bool SetDriveStart(const char* text, DriveSpec* spec) {
    int y, mo, d, h, mi, se, end = 0;
    if (text == nullptr ||
        std::sscanf(text, "%4d-%2d-%2dT%2d:%2d:%2d%n", &y, &mo, &d, &h, &mi, &se, &end) != 6 ||
        end != 19 || text[end] != 0)
        return false;
    const bool leap = y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
    const int days[12] = {31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes days.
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
