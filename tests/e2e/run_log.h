// What a run's debug output says of re-routes and of the cell cache.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// A re-route as the debug output lists it: where the car was, which kind, the result.
struct Reroute {
    int32_t x, y;
    bool whole;
    int32_t result;
};

inline std::vector<Reroute> Reroutes(const std::string& logs) {
    std::vector<Reroute> out;
    std::ifstream in(logs + "/debug_output.log");
    for (std::string line; std::getline(in, line);) {
        Reroute r{};
        char kind[16] = {};
        if (std::sscanf(line.c_str(), "route: re-planned from the car at %d %d (%15[^)]): %d", &r.x,
                        &r.y, kind, &r.result) == 4) {
            r.whole = std::string(kind) == "whole leg";
            out.push_back(r);
        }
    }
    return out;
}

// The cell cache's figures that the map database logs as it closes, "" before.
inline std::string CellCacheLogLine(const std::string& logs) {
    std::ifstream in(logs + "/debug_output.log");
    std::string cacheLine;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("cell cache:", 0) == 0) cacheLine = line;
    return cacheLine;
}
