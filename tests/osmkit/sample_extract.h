// The sample card's OpenStreetMap extract, fetched once by scripts/fetch_osm_extract.sh into
// the cache (NAVI_OSM_CACHE names another folder); tests that need it skip without it.
#pragma once

#include "tests/build_paths.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// The extract's path, or empty when it has not been fetched.
inline std::string CachedSampleExtract() {
    const char* env = std::getenv("NAVI_OSM_CACHE");
    const char* home = std::getenv("HOME");
    const std::string dir =
        env != nullptr ? env : std::string(home ? home : "/root") + "/.cache/navi-osm";
    const std::string path = dir + "/liechtenstein-2013-08-03.osm.pbf";
    return std::ifstream(path).good() ? path : std::string();
}

// Runs a card check of tools/cardcheck (python) as the README shows it, the script itself, with
// `arguments` after the card; returns its report, which it also leaves beside the card; `passed`
// tells whether it found no failure.
inline std::string RunCardCheck(const std::string& script, const std::string& card,
                                const std::string& arguments, bool* passed) {
    const std::string report = card + "." + script;
    const std::string check = NaviSourceDir() + "/tools/cardcheck/" + script + ".py '" + card +
                              "' " + arguments + " > '" + report + "' 2>&1";
    const bool ran = std::system(check.c_str()) == 0;
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    *passed = ran && text.find(", 0 failures") != std::string::npos;
    return text;
}
