/*
 * Turns fixes and satellite lists into NMEA sentences. Each writer builds the body between "$" and
 * "*", and FinishSentence adds the frame, the checksum as the style asks for it, and the line end.
 * NmeaAngle and ExpectedAngle both start from ScaledMinutes, so the text sent and the value
 * expected from it are cut off at the same digit.
 */
#include "tools/gpskit/nmea_writer.h"

#include <cmath>
#include <cstdio>

namespace gpskit {

namespace {

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string TwoDigits(int value) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

// Whole minutes x 10^decimals of the angle, truncated (never rounded up into 60).
int64_t ScaledMinutes(double degrees, int decimals) {
    // The sign is dropped here: the sentence writers give it as a hemisphere letter, and
    // ExpectedAngle puts it back at its end.
    double absolute = std::fabs(degrees);
    int64_t whole = int64_t(absolute);
    double minutes = (absolute - double(whole)) * 60.0;
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // A hair above the exact value so that 51.65 does not come out as 51.6499999.
    int64_t scaled = int64_t(minutes * double(scale) + 1e-6);
    // With four decimals 8.5 degrees gives 8 * 600000 + 300000 = 5100000.
    return whole * 60 * scale + scaled;
}

} // namespace

// XOR of all bytes of the body, which must come without "$" and "*", as two hex digits.
std::string NmeaChecksum(const std::string& body, bool lowercase) {
    unsigned sum = 0;
    for (char c : body)
        sum ^= static_cast<unsigned char>(c);
    char text[4];
    std::snprintf(text, sizeof text, lowercase ? "%02x" : "%02X", sum);
    return text;
}

std::string FinishSentence(const std::string& body, const SentenceStyle& style) {
    switch (style.checksum) {
    case Checksum::Good:
        return "$" + body + "*" + NmeaChecksum(body) + style.lineEnd;
    case Checksum::Lowercase:
        return "$" + body + "*" + NmeaChecksum(body, true) + style.lineEnd;
    case Checksum::Missing:
        return "$" + body + style.lineEnd;
    case Checksum::Wrong: {
        std::string sum = NmeaChecksum(body);
        // Changing the last digit to 0, or to 1 if it was 0, makes sure that the sum differs: 4F
        // becomes 40, and 40 becomes 41.
        sum[1] = sum[1] == '0' ? '1' : '0';
        return "$" + body + "*" + sum + style.lineEnd;
    }
    }
    return {};
}

std::string NmeaAngle(double degrees, int degreeDigits, int decimals) {
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    int64_t total = ScaledMinutes(degrees, decimals);
    // Degrees and minutes are split from one total, so the minutes stay below 60. For 8.5 with
    // three degree digits and four decimals, 5100000 splits into 8 and 300000, printed as
    // 00830.0000.
    int64_t deg = total / (60 * scale);
    int64_t minuteScaled = total % (60 * scale);
    char text[32];
    std::snprintf(text, sizeof text, "%0*lld%02lld.%0*lld", degreeDigits,
                  static_cast<long long>(deg), static_cast<long long>(minuteScaled / scale),
                  decimals, static_cast<long long>(minuteScaled % scale));
    return text;
}

// Brings the minutes to four decimals, cutting further digits and filling missing ones with zeros.
// One such step is 6 map units of 1/3,600,000 degree, so 8.5 degrees give 8 * 3600000 + 300000 * 6
// = 30600000.
int32_t ExpectedAngle(double degrees, int decimals) {
    int used = decimals < 4 ? decimals : 4;
    int64_t total = ScaledMinutes(degrees, decimals);
    for (int i = used; i < decimals; ++i)
        total /= 10; // the receiver keeps four decimals
    for (int i = used; i < 4; ++i)
        total *= 10;
    int64_t deg = total / 600000;
    int64_t minuteString = total % 600000;
    int64_t value = deg * 3600000 + minuteString * 6;
    return int32_t(degrees < 0 ? -value : value);
}

std::string WriteRmc(const FixRecord& fix, const SentenceStyle& style) {
    std::string body = style.talker + "RMC," + TwoDigits(fix.hour) + TwoDigits(fix.minute) +
                       TwoDigits(fix.second) + ".00," + (fix.valid ? "A" : "V") + ",";
    if (fix.emptyPosition) {
        // Stands for latitude, N/S, longitude and E/W; the commas keep the later fields in their
        // places.
        body += ",,,,";
    } else {
        body += NmeaAngle(fix.latDeg, 2, style.minuteDecimals) + (fix.latDeg < 0 ? ",S," : ",N,");
        body += NmeaAngle(fix.lonDeg, 3, style.minuteDecimals) + (fix.lonDeg < 0 ? ",W," : ",E,");
    }
    // A negative course means unknown and leaves its field empty, while 0 is written as north.
    body += Format("%.3f", fix.speedKnots) + "," +
            (fix.courseDeg < 0 ? std::string() : Format("%.1f", fix.courseDeg)) + ",";
    body += TwoDigits(fix.day) + TwoDigits(fix.month) + TwoDigits(fix.year % 100) + ",,,A";
    return FinishSentence(body, style);
}

std::string WriteGga(const FixRecord& fix, const SentenceStyle& style) {
    std::string body = style.talker + "GGA," + TwoDigits(fix.hour) + TwoDigits(fix.minute) +
                       TwoDigits(fix.second) + ".00,";
    // Unlike RMC, which still writes the position of an invalid fix with status V, GGA leaves it
    // out and reports quality 0.
    if (fix.emptyPosition || !fix.valid) {
        body += ",,,,";
    } else {
        body += NmeaAngle(fix.latDeg, 2, style.minuteDecimals) + (fix.latDeg < 0 ? ",S," : ",N,");
        body += NmeaAngle(fix.lonDeg, 3, style.minuteDecimals) + (fix.lonDeg < 0 ? ",W," : ",E,");
    }
    body += std::to_string(fix.valid ? fix.quality : 0) + "," + TwoDigits(fix.satellitesUsed) +
            ",1.0," + Format("%.1f", fix.altitudeM) + ",M,-2.1,M,,";
    return FinishSentence(body, style);
}

std::string WriteGsa(const std::vector<int>& usedIds, const SentenceStyle& style, int systemId) {
    std::string body = style.talker + "GSA,A,3,";
    // The sentence has twelve id fields: missing ids stay empty and those beyond the twelfth are
    // dropped.
    for (size_t i = 0; i < 12; ++i)
        body += (i < usedIds.size() ? TwoDigits(usedIds[i]) : std::string()) + ",";
    body += "1.8,1.0,1.5";
    if (systemId >= 0) body += "," + std::to_string(systemId);
    return FinishSentence(body, style);
}

std::vector<std::string> WriteGsv(const std::vector<SatelliteView>& view,
                                  const SentenceStyle& style, int signalId) {
    // Four satellites to a sentence, rounded up: nine need three, the last with one. An empty view
    // still gives one sentence with the count 00.
    size_t total = view.empty() ? 1 : (view.size() + 3) / 4;
    std::vector<std::string> out;
    for (size_t s = 0; s < total; ++s) {
        std::string body = style.talker + "GSV," + std::to_string(total) + "," +
                           std::to_string(s + 1) + "," + TwoDigits(int(view.size()));
        for (size_t i = s * 4; i < view.size() && i < s * 4 + 4; ++i) {
            const SatelliteView& v = view[i];
            body += "," + TwoDigits(v.id) + "," + TwoDigits(v.elevation) + "," +
                    std::to_string(v.azimuth) + "," + (v.snr < 0 ? "" : TwoDigits(v.snr));
        }
        // The signal id follows the last satellite in every sentence of the group; a negative one
        // leaves the field out.
        if (signalId >= 0) body += "," + std::to_string(signalId);
        out.push_back(FinishSentence(body, style));
    }
    return out;
}

} // namespace gpskit
