// The drive card: the sample card with its user's settings (the 2D view, without the 3D set-up)
// and the kit's unfinished navigation (RouteTemp.pxd: the start on the entry link of a junction
// with a picture, a via point just past it on the road the route turns onto there, the
// destination past a speed camera). The start-up loads those route points and plans them.
#pragma once

#include "tests/build_paths.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/startable_card.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/paramkit/sample_params.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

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

// Past the start-up's screens on a drive card with the start-up notice: the notice accepted, and
// the main map's question whether to resume the navigation answered Yes (the sample skin's
// places), so the route stays and the map is current.
inline void PastTheStartUpScreens() {
    HarnessTap(400, 240);
    HarnessAdvance(100);
    HarnessTap(290, 322);
    HarnessAdvance(100);
}

// Whether the drive card's oracle can run.
inline bool NetworkxPresent() {
    return PythonHas("networkx");
}

// Lays the drive card into card; its points (start, via point, destination) as text in *points
// and as numbers in p. Why it cannot be laid (the test skips), else empty; a failing step of the
// kit is an error of the running test. With roundabout the navigation is the other acceptance
// route: between named places, over a via point, through a roundabout.
inline std::string LayDriveCard(const std::string& card, std::string* points, int32_t p[6],
                                bool roundabout = false) {
    const std::string& sample = SampleCardTemplate();
    if (!std::ifstream(sample + ".junctions.json").good())
        return "the sample card has no map (scripts/fetch_osm_extract.sh)";
    if (!NetworkxPresent()) return "no python3-networkx";
    LayCardCopy(sample, card, true);
    // The drives' frames are of the 2D view: a unit without the 3D set-up, the sample user's
    // settings as the kit writes them for it.
    Without3DSetUp(card);
    EXPECT_TRUE(paramkit::WriteSampleNaviParams(card, 0, 0));
    // The oracle's points, asked once a process: every drive test of a suite lays the same card
    // from the same template (each ask was a Python start).
    static std::string asked[2];
    static int asked_rc[2];
    if (asked[roundabout].empty())
        asked[roundabout] = RunCommand(OracleCommand("tools/routecheck/drivecard.py") + " '" +
                                           sample + "'" + (roundabout ? " --roundabout" : ""),
                                       &asked_rc[roundabout]);
    *points = asked[roundabout];
    const int rc = asked_rc[roundabout];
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

// The drive card as the kit makes it (make_sample_card --drive, tools/routecheck/drive_card.sh):
// the map with the kit's expressway stretch on the drive (the sample card's CARD.expressway/), the
// navigation as above, its drive as the card's GPS replay, a user camera halfway along it and no
// start-up notice. Its points as numbers in p, the drive's road (degrees) in road. With traffic,
// as make_sample_card --drive --traffic makes it: the kit's steps of --traffic come first.
inline std::string LayDrivingCard(const std::string& card, int32_t p[6],
                                  std::vector<gpskit::LonLat>* road, bool traffic = false) {
    const std::string& sample = SampleCardTemplate();
    const std::string map = sample + ".expressway";
    if (!std::ifstream(sample + ".junctions.json").good())
        return "the sample card has no map (scripts/fetch_osm_extract.sh)";
    if (!std::ifstream(map + ".junctions.json").good())
        return "no drive card's map beside the sample card (osmium)";
    if (!NetworkxPresent()) return "no python3-networkx";
    LayCardCopy(sample, card, true);
    EXPECT_EQ(std::system(("cp -a '" + map + "/.' '" + card + "/'").c_str()), 0);
    if (traffic) {
        const std::string kit = NaviBinaryDir() + "/tools/";
        EXPECT_EQ(std::system((kit + "cfgkit/make_config '" + card + "' --traffic").c_str()), 0);
        EXPECT_EQ(std::system((kit + "paramkit/make_params '" + card + "' --traffic 1 1").c_str()),
                  0);
    }
    int rc = 0;
    const std::string points =
        RunCommand("bash " + NaviSourceDir() + "/tools/routecheck/drive_card.sh '" + card + "' " +
                       NaviBinaryDir() + "/tools --map '" + map + "'",
                   &rc);
    EXPECT_EQ(rc, 0) << points;
    std::istringstream in(points);
    for (int i = 0; i < 6; ++i)
        in >> p[i];
    std::ifstream file(card + ".route.txt");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    EXPECT_TRUE(gpskit::ParseDriveRoad(text, road)) << text;
    std::filesystem::remove(card + ".route.txt");
    std::filesystem::remove(card + ".truth.txt"); // the drive's truth, not wanted here
    return "";
}
