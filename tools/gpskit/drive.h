// Card kit: a drive as a GPS receiver reports it, one fix a second along a polyline with a
// speed profile, from a start date and time; with seeded position noise, stretches without a
// valid fix and stretches placed outside the map window. Writes the NMEA text a replay file
// holds and tells what the receiver should make of each fix.
#pragma once

#include "tools/gpskit/nmea_writer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gpskit {

struct LonLat {
    double lon, lat; // degrees
};

struct SpeedStep {
    int seconds; // how long
    double kmh;
};

struct Stretch {
    int from, to; // seconds from the start, [from, to)
};

struct SatelliteStretch {
    int from, to; // seconds from the start, [from, to)
    int count;    // satellites in use (at most 8)
};

struct DriveSpec {
    std::vector<LonLat> polyline;        // degrees; see FromMapUnits
    std::vector<SpeedStep> speedProfile; // repeated from its start when the drive is longer
    int seconds = 60;                    // fixes, one a second
    int year = 2011, month = 6, day = 9, hour = 12, minute = 0, second = 0; // UTC of the first
    uint32_t seed = 1;
    double noiseMetres = 0;
    std::vector<Stretch> invalid;       // RMC status V
    std::vector<Stretch> outsideWindow; // the position moved 60 degrees west
    std::string talker = "GP";          // of RMC and GGA ("GP" or "GN")
    int minuteDecimals = 4;
    bool glonass = true; // a second satellite group (GL) beside the GPS one
    // Of the nine GPS satellites in view, the first this many are received on a valid fix; the
    // rest stand in view with an empty signal field, as receivers list satellites they do not
    // track.
    int gpsReceived = 9;
    // A multi-GNSS receiver of NMEA 4.10 and later: one GSA per system with its system id, and
    // one GSV group per signal (GPS L1 C/A and L5, GLONASS L1, Galileo E1 and E5a, BeiDou
    // B1I), so a satellite tracked on two signals stands in two groups of one second.
    bool multiGnss = false;
    // Fixes slower than this leave the course empty, as standing receivers often do.
    double emptyCourseBelowKmh = 0;
    // Static hold, as many receivers do: while the car stands, every fix repeats the position
    // of the first standing one (noise and all) instead of wandering about it.
    bool holdWhileStanding = false;
    // The noise model: white Gaussian noise on the position (metres, each axis), the course
    // (degrees) and the speed (km/h, never below 0); satellites in use per stretch (8
    // elsewhere); glitch fixes (valid, speed 0, two satellites) and repeated fixes (the fix of
    // the second before again, time and all).
    double positionSigmaMetres = 0;
    double courseSigmaDeg = 0;
    double speedSigmaKmh = 0;
    std::vector<SatelliteStretch> satellites;
    std::vector<Stretch> glitches;
    std::vector<Stretch> repeated;
};

// Where the car really was at a fix.
struct TruthPoint {
    uint32_t utcTime;  // hhmmss of the fix
    double lon, lat;   // degrees
    double headingDeg; // compass, 0 north, clockwise
    double speedKmh;
};

struct DriveFix {
    FixRecord record;
    int decimals;
    bool outside;
    // What the receiver should hold after this fix's RMC (0 for an invalid one).
    int32_t lon, lat;
    uint32_t utcTime;
    TruthPoint truth;
};

// The truth of a drive as text: a head line, then "hhmmss lon lat heading kmh" per fix.
std::string DriveTruthText(const std::vector<DriveFix>& fixes);

// Synthetic sensors along the drive's true path, ten samples a second, the first 0.1 s after
// the drive's first fix: a gyro that sums its turn in 0.01 units with a scale error and a
// bias, and an odometer of a known pulse length.
struct SensorSpec {
    double metresPerPulse = 0.25;
    // raw x 0.01 = true turn (degrees, counter-clockwise) / gyroScale + biasPerSample.
    double gyroScale = 1.0;
    double gyroBiasPerSample = 0.0;
};

struct SensorSample {
    uint32_t clock; // hhmmss x 1,000 + milliseconds
    int32_t gyro;   // 0.01 units
    int32_t pulses;
};

std::vector<SensorSample> MakeSensorSamples(const DriveSpec& spec, const SensorSpec& sensors);

// Degrees of a point in map units (1/3,600,000 degree, the sample host's identity frame).
LonLat FromMapUnits(int32_t x, int32_t y);

// The fixes of the drive.
std::vector<DriveFix> MakeDrive(const DriveSpec& spec);
// The satellites of one second of a multi-GNSS drive, as its GSV groups report them: per
// system (talker GP, GL, GA, GB) the view on its first signal, and the view on a second signal
// (only the satellites that send it; empty for GLONASS and BeiDou).
struct GnssView {
    const char* talker;
    int signalId, secondSignalId;
    std::vector<SatelliteView> first, second;
};
std::vector<GnssView> MultiGnssView(bool validFix);

// The NMEA text of the fixes: per second RMC, GGA, GSA and the GSV groups.
std::string DriveNmea(const std::vector<DriveFix>& fixes, const DriveSpec& spec);

} // namespace gpskit
