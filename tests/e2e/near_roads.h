// The road under a point as the OpenStreetMap extract alone has it (tools/cardcheck/nearroad.py:
// the extract's roads the map compiler keeps, by their card names), for checking the road-name
// bar against the road the car is on.
#pragma once

#include "tests/build_paths.h"
#include "tests/e2e/card_roads.h"
#include "tests/e2e/drive_card.h"
#include "tests/harness/startable_card.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The two nearest differently named roads of a point: card names and metres ("-" and -1 for
// none).
struct NearRoads {
    std::u16string first, second;
    double firstMetres = -1, secondMetres = -1;
};

// Of each point (map units) of the sample card's map; empty when the script fails. scratch: a
// path the points go through.
inline std::vector<NearRoads>
NearestRoadsInTheExtract(const std::vector<std::pair<int32_t, int32_t>>& at,
                         const std::string& scratch) {
    const std::string points = scratch + ".near-points";
    {
        std::ofstream out(points);
        for (const auto& [x, y] : at)
            out << x << " " << y << "\n";
    }
    int rc = 0;
    std::istringstream lines(RunCommand(OracleCommand("tools/cardcheck/nearroad.py") + " '" +
                                            SampleCardTemplate() + "' < '" + points + "'",
                                        &rc));
    std::remove(points.c_str());
    std::vector<NearRoads> out;
    for (std::string line; rc == 0 && std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string a, b;
        NearRoads r;
        std::getline(fields, a, '\t');
        fields >> r.firstMetres;
        fields.ignore(1);
        std::getline(fields, b, '\t');
        fields >> r.secondMetres;
        r.first = NamesUtf16(a);
        r.second = NamesUtf16(b);
        out.push_back(r);
    }
    return out;
}

// The road name of a bar's text: without the district in brackets and without a route number
// in front (a letter and digits).
inline std::u16string BarRoadName(std::u16string bar) {
    const size_t open = bar.find(u'(');
    if (open != std::u16string::npos) bar.resize(open);
    size_t digits = 1;
    while (digits < bar.size() && bar[digits] >= u'0' && bar[digits] <= u'9')
        ++digits;
    if (!bar.empty() && (bar[0] == u'S' || bar[0] == u'G') && digits > 1) return bar.substr(digits);
    return bar;
}

// The bar names the road at the point: the nearest, or where two roads meet the second when it
// lies within 5 m of the nearest.
inline bool NamesTheRoadThere(const std::u16string& name, const NearRoads& r) {
    return name == r.first || (name == r.second && r.secondMetres <= r.firstMetres + 5);
}
