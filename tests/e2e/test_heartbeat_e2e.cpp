// A drive on the sample card with track recording switched on: the fixes run through the real
// start-up, the positioning step and the track recorder, and the 100th point saves the track
// being recorded into HisTrackParams.pxd.
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/paramkit/paramkit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

constexpr unsigned kQuit = 119; // F8
constexpr double kUnitsPerDegree = 3600000.0;

double Metres(double lon0, double lat0, double lon1, double lat1) {
    const double r = 6371008.8, rad = M_PI / 180;
    double dlat = (lat1 - lat0) * rad, dlon = (lon1 - lon0) * rad;
    double a =
        std::sin(dlat / 2) * std::sin(dlat / 2) +
        std::cos(lat0 * rad) * std::cos(lat1 * rad) * std::sin(dlon / 2) * std::sin(dlon / 2);
    return 2 * r * std::asin(std::sqrt(a));
}

// Metres from the point to the nearest segment of the polyline (locally flat).
double MetresFromPolyline(double lon, double lat, const std::vector<gpskit::LonLat>& line) {
    const double kx = std::cos(lat * M_PI / 180) * 111320, ky = 110574;
    double best = 1e12;
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        double ax = (line[i].lon - lon) * kx, ay = (line[i].lat - lat) * ky;
        double bx = (line[i + 1].lon - lon) * kx, by = (line[i + 1].lat - lat) * ky;
        double dx = bx - ax, dy = by - ay;
        double t = -(ax * dx + ay * dy) / (dx * dx + dy * dy);
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        best = std::min(best, std::hypot(ax + t * dx, ay + t * dy));
    }
    return best;
}

int32_t I32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t(uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
                   uint32_t(b[at + 3]) << 24);
}

class HeartbeatEndToEnd : public HarnessCardTest {
protected:
    void TearDown() override {
        ::unsetenv("NAVI_GPS_SOURCE");
        HarnessCardTest::TearDown();
    }
};

TEST_F(HeartbeatEndToEnd, TheSampleDriveIsRecordedIntoTheTrackFile) {
    LayStartableCard(card_);
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetNumber(config.get(), "StartupNoticeOption", 0);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    // Recording switched on, nothing recorded yet, no history.
    const std::string tracks = card_ + "/NaviParamsFile/HisTrackParams.pxd";
    {
        paramkit::Bytes file = paramkit::TracksFile(paramkit::HistoryTrack(u"", {}, 1), {}, 0);
        std::ofstream out(tracks, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    // The sample drive's road there, back and there again at 70 km/h: some 140 points.
    gpskit::DriveSpec drive = gpskit::SampleCardDrive();
    std::vector<gpskit::LonLat> line = drive.polyline;
    for (int leg = 0; leg < 2; ++leg)
        for (size_t i = 1; i < drive.polyline.size(); ++i)
            line.push_back(leg == 0 ? drive.polyline[drive.polyline.size() - 1 - i]
                                    : drive.polyline[i]);
    drive.polyline = line;
    drive.speedProfile = {{60, 70}};
    drive.seconds = 420;
    drive.invalid.clear();
    drive.outsideWindow.clear();
    {
        std::ofstream out(card_ + "/LONGDRIVE.NMEA", std::ios::binary | std::ios::trunc);
        out << gpskit::DriveNmea(gpskit::MakeDrive(drive), drive);
    }
    ::setenv("NAVI_GPS_SOURCE", "FILE:LONGDRIVE.NMEA", 1);
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int s = 0; s < drive.seconds + 10; ++s)
        ASSERT_TRUE(HarnessAdvance(1000));
    ::unsetenv("NAVI_GPS_SOURCE");
    HarnessKey(kQuit);
    for (int i = 0; i < 50 && HarnessRunning(); ++i)
        HarnessAdvance(100);
    ASSERT_FALSE(HarnessRunning());
    ASSERT_TRUE(HarnessStop(nullptr));

    std::ifstream in(tracks, std::ios::binary);
    const std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
    constexpr size_t kCurrent = 96; // the track being recorded follows the list head
    ASSERT_GE(b.size(), kCurrent + 8044);
    const int count = b[kCurrent] | b[kCurrent + 1] << 8;
    EXPECT_EQ(b[kCurrent + 2], 1) << "still recording";
    // Saved at the 100th point; closing the window saves nothing more.
    EXPECT_EQ(count, 100);
    double prevLon = 0, prevLat = 0;
    for (int i = 0; i < count; ++i) {
        const double lon = I32(b, kCurrent + 44 + 8 * size_t(i)) / kUnitsPerDegree;
        const double lat = I32(b, kCurrent + 48 + 8 * size_t(i)) / kUnitsPerDegree;
        EXPECT_LT(MetresFromPolyline(lon, lat, drive.polyline), 100) << i;
        if (i > 0) {
            EXPECT_GE(Metres(prevLon, prevLat, lon, lat), 49.5) << i;
        }
        prevLon = lon;
        prevLat = lat;
    }
}

} // namespace
