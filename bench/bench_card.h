// The benchmarks' sample card: the map compiled from the cached OpenStreetMap extract into a
// folder of its own under /tmp, which goes, with what the map compiler leaves beside it, when
// the program ends.
#pragma once

#include "tests/build_paths.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// The card's folder, or empty when the extract or the compiler is missing. then: a further
// shell step run on the card ("" none), e.g. the style kit.
inline std::string MakeBenchCard(const std::string& name, const std::string& then = "") {
    const char* home = std::getenv("HOME");
    const std::string extract =
        std::string(home ? home : "/root") + "/.cache/navi-osm/liechtenstein-2013-08-03.osm.pbf";
    static std::string s_Card;
    s_Card = "/tmp/navi-bench-" + name + "-" + std::to_string(::getpid());
    std::atexit([] {
        const std::string rm = "rm -rf '" + s_Card + "' '" + s_Card + "'.*";
        if (std::system(rm.c_str()) != 0) return;
    });
    std::string make = "mkdir -p '" + s_Card + "' && " + NaviBinaryDir() +
                       "/tools/osmkit/make_osm_map '" + extract + "' '" + s_Card + "' 2>/dev/null";
    if (!then.empty()) make += " && " + then + " '" + s_Card + "' > /dev/null";
    return std::system(make.c_str()) == 0 ? s_Card : std::string();
}

// The kit's POI table beside a card (<card>.pois.tsv: kind, x, y, ...), one row a POI; rows
// with fewer cells are skipped.
struct BenchPoiRow {
    uint32_t kind;
    int32_t x, y;
};
inline std::vector<BenchPoiRow> ReadBenchPoiTable(const std::string& path) {
    std::vector<BenchPoiRow> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        if (c.size() < 3) continue;
        rows.push_back({uint32_t(std::stoul(c[0])), std::stoi(c[1]), std::stoi(c[2])});
    }
    return rows;
}
