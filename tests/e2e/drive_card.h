// The drive card: the sample card with its user's settings and the kit's unfinished navigation
// (RouteTemp.pxd: the start on the entry link of a junction with a picture, a via point just past
// it on the road the route turns onto there, the destination past a speed camera). The start-up
// loads those route points and plans them.
#pragma once

#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/startable_card.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

inline std::string RunCommand(const std::string& command, int* rc) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) {
        *rc = -1;
        return out;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    *rc = pclose(p);
    return out;
}

// Lays the drive card into card; its points (start, via point, destination) as text in *points
// and as numbers in p. Why it cannot be laid (the test skips), else empty; a failing step of the
// kit is an error of the running test.
inline std::string LayDriveCard(const std::string& card, std::string* points, int32_t p[6]) {
    const std::string& sample = SampleCardTemplate();
    if (!std::ifstream(sample + ".junctions.json").good())
        return "the sample card has no map (scripts/fetch_osm_extract.sh)";
    if (std::system("/usr/bin/python3 -c 'import networkx' 2>/dev/null") != 0)
        return "no python3-networkx";
    EXPECT_EQ(std::system(("cp -a '" + sample + "/.' '" + card + "/'").c_str()), 0);
    int rc = 0;
    *points = RunCommand("/usr/bin/python3 " + NaviSourceDir() +
                             "/tools/routecheck/drivecard.py '" + sample + "'",
                         &rc);
    EXPECT_EQ(rc, 0) << *points;
    std::istringstream in(*points);
    for (int i = 0; i < 6; ++i)
        in >> p[i];
    EXPECT_EQ(std::system((NaviBinaryDir() + "/tools/paramkit/make_params '" + card +
                           "' --route-temp " + *points)
                              .c_str()),
              0);
    return "";
}
