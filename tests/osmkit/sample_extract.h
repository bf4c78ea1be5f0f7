// The sample card's OpenStreetMap extract, fetched once by scripts/fetch_osm_extract.sh into
// the cache (NAVI_OSM_CACHE names another folder; scripts/navi.sh test fetches it before the
// tests run); tests that need it skip without it.
#pragma once

#include "tests/build_paths.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

// The extract's path, or empty when the cache holds no file with the extract's SHA-256 (the fetch
// script checks it: a damaged or foreign file there never counts).
inline std::string CachedSampleExtract() {
    static const std::string path = [] {
        const std::string fetch =
            "bash '" + NaviSourceDir() + "/scripts/fetch_osm_extract.sh' --cached 2>/dev/null";
        std::string out;
        if (FILE* pipe = ::popen(fetch.c_str(), "r")) {
            char line[4096];
            while (std::fgets(line, sizeof line, pipe) != nullptr)
                out += line;
            if (::pclose(pipe) != 0) out.clear();
        }
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
            out.pop_back();
        return out;
    }();
    return path;
}

// Runs a card check of tools/cardcheck (python) as the README shows it, the script itself, with
// `arguments` after the card; returns its report, which it also leaves beside the card; `passed`
// tells whether it found no failure.
inline std::string RunCardCheck(const std::string& script, const std::string& card,
                                const std::string& arguments, bool* passed) {
    const std::string report = card + "." + script;
    const std::string check = OracleCommand("tools/cardcheck/" + script + ".py") + " '" + card +
                              "' " + arguments + " > '" + report + "' 2>&1";
    const bool ran = std::system(check.c_str()) == 0;
    std::ifstream in(report);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    *passed = ran && text.find(", 0 failures") != std::string::npos;
    return text;
}
