// Card kit: a drive table's replay file as the fix handler hands it to the positioning step,
// for the benchmark and for traces outside the running program. The sentences are read by the
// system's own NMEA parsers; each RMC is one fix, with the satellites of the GGA before it (the
// receiver runs the fix handler on the RMC, before that second's GGA arrives).
#pragma once

#include "core/gps_fix.h"

#include <string>
#include <vector>

namespace drivetable {

// The fixes of a replay file in order, in the sample host's identity frame (map units are
// 1/3,600,000 degree), each from a port (GPS_FLAG_PORT_ATTACHED); a fix with status V keeps
// GPS_FLAG_NO_POSITION and never reaches the positioning step. Lines that are no RMC or GGA, or
// whose checksum is wrong, are skipped.
std::vector<GpsFix> ReplayFixes(const std::string& nmea);

} // namespace drivetable
