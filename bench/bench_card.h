// The benchmarks' sample card: the map compiled from the cached OpenStreetMap extract into a
// folder of its own under /tmp, which goes, with what the map compiler leaves beside it, when
// the program ends.
#pragma once

#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "tests/build_paths.h"

#include <cstdint>
#include <cstdio>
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

// The kit's POI table beside a card (<card>.pois.tsv: kind, x, y, ..., name at 4, letter keys
// at 5 with "|" between alternatives, ..., district at 8), each row's cells.
inline std::vector<std::vector<std::string>> ReadBenchPoiCells(const std::string& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> c;
        std::stringstream row(line);
        for (std::string cell; std::getline(row, cell, '\t');)
            c.push_back(cell);
        rows.push_back(std::move(c));
    }
    return rows;
}

// The table's kind and place, one row a POI; rows with fewer cells are skipped.
struct BenchPoiRow {
    uint32_t kind;
    int32_t x, y;
};
inline std::vector<BenchPoiRow> ReadBenchPoiTable(const std::string& path) {
    std::vector<BenchPoiRow> rows;
    for (const std::vector<std::string>& c : ReadBenchPoiCells(path))
        if (c.size() >= 3)
            rows.push_back({uint32_t(std::stoul(c[0])), std::stoi(c[1]), std::stoi(c[2])});
    return rows;
}

// The kit's large card (make_poi_card --synthetic-pois 100000 --seed 1: province 99, 100
// counties over a degree square) in a folder of its own under /tmp, which goes with what the kit
// writes beside it (the POI table among them) when the program ends. The folder, or empty when
// the kit did not make it.
inline std::string MakeBenchPoiCard(const std::string& name) {
    static std::vector<std::string> s_Made;
    const std::string folder = "/tmp/navi-bench-" + name + "-" + std::to_string(::getpid());
    if (s_Made.empty())
        std::atexit([] {
            for (const std::string& made : s_Made) {
                const std::string rm = "rm -rf '" + made + "' '" + made + "'.*";
                if (std::system(rm.c_str()) != 0) return;
            }
        });
    s_Made.push_back(folder);
    const std::string make = NaviBinaryDir() + "/tools/searchkit/make_poi_card '" + folder +
                             "' --synthetic-pois 100000 --seed 1 >/dev/null 2>&1";
    return std::system(make.c_str()) == 0 ? folder : std::string();
}

// A card mounted as the program's with the map database started on map memory of its own
// (64 MiB unless told): the engines' context is nav (g_NavContext), which must outlive the
// benchmark.
struct BenchCardMap {
    std::vector<uint8_t> memory;
    NavContext nav{};
};
inline void StartBenchCardMap(const std::string& folder, BenchCardMap* map,
                              uint32_t bytes = 64u << 20) {
    port::MountCard(folder);
    map->memory.assign(size_t(bytes) + 16, 0);
    std::snprintf(map->nav.programFolder, sizeof map->nav.programFolder, "%s",
                  port::kDefaultProgramFolder);
    map->nav.mapInstance =
        reinterpret_cast<MapInstance*>((uintptr_t(map->memory.data()) + 15) & ~uintptr_t(15));
    map->nav.mapInstanceSize = bytes;
    g_NavContext = &map->nav;
    InitMapDatabase(&map->nav);
}
