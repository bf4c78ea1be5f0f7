// The sample card's drive: four minutes from Vaduz to Schaan on the card's map, across midnight
// UTC, with a stretch without a valid fix and one outside the map window. The card names it in
// "GPSPORT.TXT" as the replay the stand-in GPS port plays.
#pragma once

#include "tools/gpskit/drive.h"

namespace gpskit {

constexpr const char* SAMPLE_DRIVE_FILE = "SAMPLEDRIVE.NMEA";

DriveSpec SampleCardDrive();

// Sets the UTC of the drive's first fix from "YYYY-MM-DDTHH:MM:SS" (a real date and time,
// years 1980 to 2099); false, and the spec unchanged, for anything else.
bool SetDriveStart(const char* text, DriveSpec* spec);

} // namespace gpskit
