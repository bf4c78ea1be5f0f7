// The sample card's drive: four minutes from Vaduz to Schaan on the card's map, across midnight
// UTC, with a stretch without a valid fix and one outside the map window. The card names it in
// "GPSPORT.TXT" as the replay the stand-in GPS port plays.
#pragma once

#include "tools/gpskit/drive.h"

#include <string>
#include <vector>

namespace gpskit {

constexpr const char* SAMPLE_DRIVE_FILE = "SAMPLEDRIVE.NMEA";

DriveSpec SampleCardDrive();

// Beside a card whose map has roads, the kit keeps the sample drive's road (CARD.drive.txt, a
// point "lon lat" per line): the card's links from the drive's start to its end. The card's
// drive: SampleCardDrive() along that road when the file is there.
std::string SampleDriveRoadPath(const std::string& card);
std::string DriveRoadText(const std::vector<LonLat>& road);
// False, and the line untouched, unless the text holds at least two points and nothing else.
bool ParseDriveRoad(const std::string& text, std::vector<LonLat>* road);
DriveSpec SampleCardDriveOf(const std::string& card);

// A drive along a given road (as tools/routecheck/drivecard.py --road writes the drive card's, from
// its start through the pictured junction and on): 25 km/h for 70 s, no noise, every fix valid
// and inside the map window. False, and the spec untouched, when the text is no road.
bool RoadDriveOf(const std::string& roadText, DriveSpec* spec);

// The drive card's drive along its navigation's road (drivecard.py --whole-road): the car stands
// while the start-up asks whether to resume, turns at the junction by the start at 25 km/h, drives
// on at 60 km/h and stands at the road's end; the
// sample drive's noise and date, held while the car stands (static hold), with no gap and no fix
// outside the map window.
constexpr int DRIVE_CARD_STAND_SECONDS = 15;
constexpr double DRIVE_CARD_KMH = 60;
DriveSpec DriveCardDrive(const std::vector<LonLat>& road);

// Sets the UTC of the drive's first fix from "YYYY-MM-DDTHH:MM:SS" (a real date and time,
// years 1980 to 2099); false, and the spec unchanged, for anything else.
bool SetDriveStart(const char* text, DriveSpec* spec);

} // namespace gpskit
