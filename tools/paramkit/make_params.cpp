// make_params CARD [--older]: the sample card's user files (--older: the same data in the
// older layouts the system takes over).
// make_params CARD --route-temp SX SY [VX VY] DX DY: an unfinished navigation from (SX, SY)
// (over (VX, VY)) to (DX, DY) in RouteTemp.pxd, the car at the start.
// make_params CARD --drive-card ROAD: the drive card's settings (the start-up notice off) and
// user cameras (one more on the road in ROAD, a point "lon lat" in degrees per line, halfway).
// make_params CARD --route-options A B: the sample NaviParams.pxd with the single-route setting A
// and the straight-to-the-map setting B (0 or 1).
// make_params CARD --traffic ZONE PROVIDER...: TMC.pxd with the traffic service on and one entry
// for the zone per provider (with two or more, traffic is used in routing), unless the card's
// user has traffic settings already.
// make_params CARD --route-points SX SY DX DY [AX AY]...: the sample NaviParams.pxd with the start
// (the car on it), the destination and up to ten avoid points at map positions.
#include "tools/paramkit/paramkit.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/paramkit/sample_params.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if ((argc == 9 || argc == 7) && std::strcmp(argv[2], "--route-temp") == 0) {
        int32_t v[6];
        for (int i = 0; i < argc - 3; ++i)
            v[i] = int32_t(std::strtol(argv[3 + i], nullptr, 10));
        const bool via = argc == 9;
        const int32_t* end = via ? v + 4 : v + 2;
        const paramkit::Bytes f = paramkit::RouteTempFile(
            v[0], v[1], paramkit::OldDestination(v[0], v[1], u"\u8d77\u70b9"),
            via ? paramkit::OldDestination(v[2], v[3], u"\u9014\u7ecf\u70b9") : paramkit::Bytes(),
            paramkit::OldDestination(end[0], end[1], u"\u7ec8\u70b9"));
        const std::string path = std::string(argv[1]) + "/NaviParamsFile/RouteTemp.pxd";
        if (!paramkit::WriteFile(path, f)) {
            std::fprintf(stderr, "make_params: cannot write %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[2], "--drive-card") == 0) {
        std::ifstream in(argv[3], std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::vector<gpskit::LonLat> road;
        if (!gpskit::ParseDriveRoad(text, &road)) {
            std::fprintf(stderr, "make_params: %s holds no road (\"lon lat\" per line)\n", argv[3]);
            return 2;
        }
        if (!paramkit::WriteDriveCardParams(argv[1], road, 0.5)) {
            std::fprintf(stderr, "make_params: cannot write %s/NaviParamsFile\n", argv[1]);
            return 1;
        }
        return 0;
    }
    if (argc == 5 && std::strcmp(argv[2], "--route-options") == 0) {
        const uint8_t a = std::strcmp(argv[3], "0") != 0 ? 1 : 0;
        const uint8_t b = std::strcmp(argv[4], "0") != 0 ? 1 : 0;
        if (!paramkit::WriteSampleNaviParams(argv[1], a, b)) {
            std::fprintf(stderr, "make_params: cannot write %s/NaviParamsFile\n", argv[1]);
            return 1;
        }
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[2], "--traffic") == 0) {
        const std::string path = std::string(argv[1]) + "/NaviParamsFile/TMC.pxd";
        if (std::ifstream(path).good()) return 0;
        const int32_t zone = int32_t(std::strtol(argv[3], nullptr, 10));
        // One entry per provider; with more than one the next route keeps off congested links.
        std::vector<paramkit::TrafficKitEntry> entries;
        for (int i = 4; i < argc; ++i) {
            const int32_t provider = int32_t(std::strtol(argv[i], nullptr, 10));
            std::u16string name = u"KIT";
            if (i > 4) name += char16_t(u'0' + (i - 3));
            entries.push_back({zone, u"\u793a\u4f8b\u533a", provider, name});
        }
        const paramkit::Bytes record = paramkit::TrafficSettingsRecord(entries, entries.size() > 1);
        if (!paramkit::WriteFile(path, paramkit::TrafficFile(20101213, record))) {
            std::fprintf(stderr, "make_params: cannot write %s\n", path.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 7 && argc % 2 == 1 && std::strcmp(argv[2], "--route-points") == 0) {
        std::vector<int32_t> points;
        for (int i = 3; i < argc; ++i)
            points.push_back(int32_t(std::strtol(argv[i], nullptr, 10)));
        if (!paramkit::WriteSampleNaviParamsWithPoints(argv[1], points)) {
            std::fprintf(stderr, "make_params: cannot write %s/NaviParamsFile\n", argv[1]);
            return 1;
        }
        return 0;
    }
    if (argc < 2 || (argc > 2 && std::strcmp(argv[2], "--older") != 0)) {
        std::fprintf(stderr, "usage: make_params CARD [--older]\n");
        return 2;
    }
    if (!paramkit::WriteSampleParams(argv[1], argc > 2)) {
        std::fprintf(stderr, "make_params: cannot write the parameter files in %s\n", argv[1]);
        return 1;
    }
    return 0;
}
