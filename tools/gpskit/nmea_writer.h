// Card kit: NMEA 0183 sentences as GPS receivers write them (RMC, GGA, GSA, GSV), with the
// variations real receivers show: talker GP or GN, 2 to 5 decimals of minutes, status V,
// empty fields, and a checksum that is right, missing, wrong or in lowercase hex; and the
// system and signal ids that NMEA 4.10 and later put behind GSA and GSV.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gpskit {

enum class Checksum { Good, Lowercase, Missing, Wrong };

struct SentenceStyle {
    std::string talker = "GP";
    int minuteDecimals = 4; // 2..5
    Checksum checksum = Checksum::Good;
    std::string lineEnd = "\r\n";
};

struct FixRecord {
    double latDeg = 0; // negative south
    double lonDeg = 0; // negative west
    double speedKnots = 0;
    double courseDeg = 0; // negative: left empty, as a standing receiver often does
    double altitudeM = 0;
    int hour = 0, minute = 0, second = 0; // UTC
    int year = 2011, month = 6, day = 9;
    bool valid = true;          // RMC status A, else V
    int satellitesUsed = 8;     // GGA
    int quality = 1;            // GGA fix quality
    bool emptyPosition = false; // position fields left empty
};

struct SatelliteView {
    int id, elevation, azimuth, snr; // snr < 0: field left empty
};

// The checksum of the text between '$' and '*' as two hex digits.
std::string NmeaChecksum(const std::string& body, bool lowercase = false);
// Wraps the body ("GPRMC,...") into "$body*hh" + line end as the style says.
std::string FinishSentence(const std::string& body, const SentenceStyle& style);

// ddmm.mmmm / dddmm.mmmm text of an angle (absolute value), minutes truncated to the decimals.
std::string NmeaAngle(double degrees, int degreeDigits, int decimals);

std::string WriteRmc(const FixRecord& fix, const SentenceStyle& style);
std::string WriteGga(const FixRecord& fix, const SentenceStyle& style);
// systemId >= 0: the GNSS system id field of NMEA 4.10 (1 GPS, 2 GLONASS, 3 Galileo, 4 BeiDou).
std::string WriteGsa(const std::vector<int>& usedIds, const SentenceStyle& style,
                     int systemId = -1);
// The whole GSV group of one talker: ceil(n / 4) sentences (at least one). signalId >= 0: the
// group of one signal as NMEA 4.10 receivers send it, the id behind the satellites.
std::vector<std::string> WriteGsv(const std::vector<SatelliteView>& view,
                                  const SentenceStyle& style, int signalId = -1);

// The value the receiver gives for an angle: 1/3,600,000 degree, the minutes truncated to
// 1/10,000 as a receiver with 4 decimals would send them (and further by the decimals sent).
int32_t ExpectedAngle(double degrees, int decimals);

} // namespace gpskit
