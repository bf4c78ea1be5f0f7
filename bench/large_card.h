// The cards of the whole-system benchmarks on the large card (NAVI_LARGE_CARD: the kit's 10 x 10
// tiled card, scripts/large_card.sh) and the sample card (NAVI_SAMPLE_CARD, default the tests'
// card in build/test-cards/sample), each laid as a copy in /tmp whose map files are hard links
// (none is written).
#pragma once

#include "tests/build_paths.h"
#include "tools/cfgkit/cfgkit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <unistd.h>

namespace large_card {

inline std::string CardOf(int which) {
    if (which == 1) {
        const char* large = std::getenv("NAVI_LARGE_CARD");
        return large != nullptr ? large : "";
    }
    const char* sample = std::getenv("NAVI_SAMPLE_CARD");
    return sample != nullptr ? sample : NaviBinaryDir() + "/test-cards/sample";
}

// A copy of the card in /tmp: its files hard links, the user's folder and the configuration
// (written below) copies. Empty when the card is missing.
inline std::string LayCard(int which, bool mainMapFirst) {
    std::string from = CardOf(which);
    while (from.size() > 1 && from.back() == '/')
        from.pop_back();
    if (from.empty() || !std::filesystem::exists(from + "/NAVIROAD.PXD")) return "";
    const std::string card =
        "/tmp/navi-bench-large-" + std::to_string(::getpid()) + "-" + std::to_string(which);
    const std::string cmd = "rm -rf '" + card + "' '" + card + "-log' && cp -al '" + from + "' '" +
                            card + "' && rm -rf '" + card + "/NaviParamsFile' && cp -a '" + from +
                            "/NaviParamsFile' '" + card + "/' && rm -f '" + card +
                            "/NaviResFile/NaviConfig.dll' '" + card + "/SAMPLEDRIVE.NMEA'";
    if (std::system(cmd.c_str()) != 0) return "";
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    // Without the sample user's settings, whose notice choice would stand.
    if (mainMapFirst) {
        ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
        std::filesystem::remove(card + "/NaviParamsFile/NaviParams.pxd");
    }
    if (ConfigWriteFile(config.get(), (card + "/NaviResFile/NaviConfig.dll").c_str()) != CFGKIT_OK)
        return "";
    return card;
}

inline void RemoveCard(const std::string& card) {
    if (card.empty()) return;
    const std::string cmd = "rm -rf '" + card + "' '" + card + "-log'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "cannot remove %s\n", card.c_str());
}

inline int32_t MapUnitsOfE7(int64_t e7) {
    return int32_t((e7 * 9 + 12) / 25);
}

// An unfinished navigation saved on the laid large card (RouteTemp.pxd), which the start-up plans
// again: from home (Vaduz) in the south-western copy to the same place in copy (1, 5), one copy
// being 1651390 by 2235400 1e-7 degrees (about 124 km, past where the planner climbs the road
// levels). False when the card kit's make_params failed.
inline bool SaveLongNavigation(const std::string& card) {
    const int32_t ax = MapUnitsOfE7(95209000 + 1070000000), ay = 169707600;
    const int32_t bx = ax + MapUnitsOfE7(1651390), by = ay + 5 * MapUnitsOfE7(2235400);
    const std::string route = NaviBinaryDir() + "/tools/paramkit/make_params '" + card +
                              "' --route-temp " + std::to_string(ax) + " " + std::to_string(ay) +
                              " " + std::to_string(bx) + " " + std::to_string(by);
    return std::system(route.c_str()) == 0;
}

} // namespace large_card
