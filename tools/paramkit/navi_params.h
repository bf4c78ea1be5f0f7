// Writer of the main parameter file NaviParams.pxd: identification header, directory with the
// blocks' digests, the car record and the saved image of the settings, each field written where
// the format puts it. Settings the record does not name take the values a first start gives.
#pragma once

#include "tools/paramkit/paramkit.h"

#include <cstdint>
#include <string>
#include <vector>

namespace paramkit {

// The configuration values the first-start settings follow (entries of the same names).
struct NaviParamsConfig {
    int32_t startX = 0; // the configured start; 0 for none
    int32_t startY = 0;
    std::u16string startName;
    int32_t ignoreConfiguredStart = 0;
    int32_t defaultVolumePercent = 0;
    int32_t maxVolume = 65535;
    int32_t startupNoticeOption = 0;
    int32_t defaultLayerProfile = 0;
    int32_t trafficServiceEnabled = 0;
};

struct NaviParamsRecord {
    NaviParamsConfig config;
    // The map header's default position; without a map the format's fall-back.
    int32_t mapDefaultX = 410847000;
    int32_t mapDefaultY = 81360601;
    bool render3D = false; // the 3D render library is on the unit
    // The saved view mode (0 north-up, 1 heading-up, 2 3D); -1 a first start's: 2 with the 3D
    // render library, else 0.
    int32_t viewMode = -1;
    // The route settings: one route instead of four alternatives, and the map at once after it.
    uint8_t routeOptionA = 0;
    uint8_t routeOptionB = 0;
    // Route points kept in the settings, none at (0, 0): the start (the car stands on it), the
    // destination, and avoid points at map positions (at most ten).
    struct Point {
        int32_t x = 0, y = 0;
    };
    Point start, destination;
    std::vector<Point> avoidPoints;
    // The search district, and the search request's region (0 as a first start saves it).
    uint32_t searchDistrict = 10000;
    uint32_t searchRegion = 0;
    // Kind codes of the POI categories the map shows (written as given, at most 200).
    std::vector<uint32_t> mapContentIds;
    // The program's parameter-file version text: a file with another one loads as defaults.
    std::u16string versionText = u"非卖品,仅用于测试";
};

// Where the car stands on a first start: the configured start unless ignored, else the map's.
void NaviParamsStartPosition(const NaviParamsRecord& record, int32_t* x, int32_t* y);
// The whole file (22,526 bytes).
Bytes NaviParamsFile(const NaviParamsRecord& record);
// The saved settings image (22,142 bytes, offsets as in the settings record) of a file, read by
// its directory and checked against the directory's digest; false for a file too short, a block
// outside it or a digest that does not match.
bool ReadNaviParamsSettings(const Bytes& file, Bytes* settings);

} // namespace paramkit
