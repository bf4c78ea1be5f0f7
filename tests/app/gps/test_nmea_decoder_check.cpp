// An independent decoder (pynmea2 of Debian's python3) reads the same kit drive: every fix the
// receiver makes agrees with it within the receiver's truncation to 1/10,000 minute.
#include "tests/build_paths.h"
#include "tests/app/gps/gps_fixture.h"
#include "tools/gpskit/drive.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace test_nmea_decoder_check {

// Runs one made-up drive of 300 seconds through two decoders. The drive becomes NMEA text, a
// Python script decodes it from a temporary file, and the receiver takes the same text through
// FeedLines. The script's output lines and the recorded notices are then compared pairwise, in
// order.
class NmeaDecoderCheck : public GpsTest {};

TEST_F(NmeaDecoderCheck, ReceiverAgreesWithPynmea2OverAKitDrive) {
    if (!PythonHas("pynmea2"))
        GTEST_SKIP() << "python3-nmea2 is not installed (scripts/setup.sh installs it)";
    gpskit::DriveSpec spec;
    spec.polyline = {{114.10, 22.60}, {114.14, 22.61}, {114.15, 22.65}};
    spec.seconds = 300;
    spec.noiseMetres = 5;
    spec.invalid = {{30, 40}};
    spec.talker = "GN";
    spec.minuteDecimals = 5;
    std::string text = gpskit::DriveNmea(gpskit::MakeDrive(spec), spec);
    std::string path = "/tmp/navi-nmea2-" + std::to_string(::getpid()) + ".nmea";
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it.
    std::ofstream(path, std::ios::binary) << text;
    std::string command = OracleCommand("tests/app/gps/nmea2_decode.py") + " " + path;
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string decoded;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        decoded += buffer;
    EXPECT_EQ(::pclose(pipe), 0);
    std::remove(path.c_str());

    FeedLines(text);
    std::istringstream lines(decoded);
    size_t i = 0;
    std::string status;
    double lat, lon, knots, course;
    uint32_t hhmmss;
    while (lines >> status >> lat >> lon >> knots >> course >> hhmmss) {
        ASSERT_LT(i, notices.size());
        const GpsFix& f = notices[i].fix;
        SCOPED_TRACE(i);
        EXPECT_EQ(f.utcTime, hhmmss);
        if (status == "A") {
            // Truncated to 1/10,000 minute: 6 units below the decoder's value at most.
            double wantLat = lat * 3600000.0, wantLon = lon * 3600000.0;
            // A degree is 3,600,000 units, so 1/10,000 minute is 6; the extra 0.5 leaves room for
            // rounding in the decoder's decimal degrees.
            EXPECT_LE(std::fabs(f.lat - wantLat), 6.5);
            EXPECT_LE(std::fabs(f.lon - wantLon), 6.5);
            // Knots are rounded to thousandths, then scaled by 3.6 in integers: 12.5 knots give
            // 12500, then 45000.
            EXPECT_EQ(f.speed, uint32_t(std::llround(knots * 1000)) * 36 / 10);
            EXPECT_EQ(f.course, uint16_t(course));
        } else {
            EXPECT_EQ(f.lat, 0);
            EXPECT_NE(f.flags & GPS_FLAG_NO_POSITION, 0u);
        }
        ++i;
    }
    // The loop ends at the first line it cannot parse, so the count has to show that no fix was
    // left uncompared.
    EXPECT_EQ(i, notices.size());
    EXPECT_EQ(i, 300u);
}

} // namespace test_nmea_decoder_check
