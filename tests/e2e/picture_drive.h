// The drive card's replayed drive: a car driven along the navigation's road (the kit's road from
// the start through the pictured junction to the via point and on, gpskit::RoadDriveOf), as the
// stand-in GPS port replays it from the card's NMEA file.
#pragma once

#include "tests/build_paths.h"
#include "tests/e2e/drive_card.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Writes the drive into the laid drive card; its spec in *spec. False (a failure of the running
// test) when the kit's road cannot be had.
inline bool WritePictureDrive(const std::string& card, gpskit::DriveSpec* spec) {
    const std::string road = card + ".road.txt";
    int rc = 0;
    RunCommand(OracleCommand("tools/routecheck/drivecard.py") + " '" + SampleCardTemplate() +
                   "' --road '" + road + "'",
               &rc);
    EXPECT_EQ(rc, 0);
    if (rc != 0) return false;
    std::ifstream in(road);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::filesystem::remove(road);
    const bool parsed = gpskit::RoadDriveOf(text, spec);
    EXPECT_TRUE(parsed) << text;
    if (!parsed) return false;
    // The pictured junction is 72 m from the start, and the car is followed on the route only
    // once the start-up's ten-second countdown to resume the navigation has ended: the car pulls
    // away slowly, as from a parking place, so that it is followed well before the junction. At
    // 25 km/h throughout it would be past the junction by then (the picture could be seen only
    // while a position left behind at the node was shown as the car's).
    spec->speedProfile = {{12, 12}, {588, 25}};
    std::ofstream nmea(card + "/" + gpskit::SAMPLE_DRIVE_FILE, std::ios::binary);
    nmea << gpskit::DriveNmea(gpskit::MakeDrive(*spec), *spec);
    return nmea.good();
}
