// The sample card's OpenStreetMap extract, fetched once by scripts/fetch_osm_extract.sh into
// the cache (NAVI_OSM_CACHE names another folder); tests that need it skip without it.
#pragma once

#include <cstdlib>
#include <fstream>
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
