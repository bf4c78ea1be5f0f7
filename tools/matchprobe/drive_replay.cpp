/*
 * Turns NMEA text into fixes by carrying one running record through the lines: a GGA only updates
 * it, while an RMC updates it and appends a copy.
 */
#include "tools/matchprobe/drive_replay.h"

#include "locate/gps/nmea_receiver.h"

#include <sstream>

namespace drivetable {

std::vector<GpsFix> ReplayFixes(const std::string& nmea) {
    std::vector<GpsFix> fixes;
    // Lives outside the loop so that values a sentence leaves alone carry over to later fixes.
    GpsFix fix{};
    fix.flags = GPS_FLAG_PORT_ATTACHED;
    std::istringstream in(nmea);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The length check comes first so that the type at offset 3 exists: "$GPRMC," gives "RMC",
        // whatever the talker.
        if (line.size() < 7 || line[0] != '$' || NmeaChecksumOk(line.c_str()) != 1) continue;
        const std::string type = line.substr(3, 3);
        if (type == "GGA") {
            ParseGga(line.c_str(), &fix);
        } else if (type == "RMC") {
            const int32_t parsed = ParseRmc(line.c_str(), &fix);
            if (parsed == -2) continue;
            fixes.push_back(fix);
        }
    }
    return fixes;
}

} // namespace drivetable
