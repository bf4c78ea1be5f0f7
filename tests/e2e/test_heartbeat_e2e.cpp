// The heartbeat on the sample card, through the real start-up and the stand-in GPS port's
// replay. A drive with track recording switched on: the fixes run through the positioning step
// and the track recorder, the 100th point saves the track being recorded into
// HisTrackParams.pxd, and closing the program saves the points recorded since. Replays across
// the day/night schedule's ends and local midnight: the clock is GPS time plus eight hours and
// the day/night switch, the map view and the frame on the screen turn to the other colour
// scheme at the heartbeat after the first fix past the boundary.
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/paramkit/paramkit.h"
#include "tools/stylekit/stylekit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <vector>

namespace test_heartbeat_e2e {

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

class HeartbeatEndToEnd : public HarnessCardTest {
protected:
    void TearDown() override {
        ::unsetenv("NAVI_GPS_SOURCE");
        HarnessCardTest::TearDown();
    }
};

// What HisTrackParams.pxd holds of the track being recorded.
struct SavedTrack {
    int count = -1;
    int recording = -1;
    std::vector<gpskit::LonLat> points;
};

// Through the kit's reader: the file must be whole and sealed as the program writes it.
SavedTrack ReadCurrentTrack(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const paramkit::Bytes b(std::istreambuf_iterator<char>(in), {});
    SavedTrack t;
    paramkit::KitTracks read;
    if (!paramkit::ReadTracksFile(b, &read)) return t;
    t.count = read.current.pointCount;
    t.recording = read.current.shown;
    for (const auto& [x, y] : read.current.points)
        t.points.push_back({x / kUnitsPerDegree, y / kUnitsPerDegree});
    return t;
}

// How the user ends the program after the drive.
enum class CloseBy { QuitKey, HostRequest };

void PrintTo(CloseBy c, std::ostream* os) {
    *os << (c == CloseBy::QuitKey ? "quit key" : "host request");
}

class TrackRecordingEndToEnd : public HeartbeatEndToEnd,
                               public ::testing::WithParamInterface<CloseBy> {};

TEST_P(TrackRecordingEndToEnd, TheDriveIsInTheTrackFileOnceTheProgramIsClosed) {
    LayStartableCardOnTheMap(card_);
    // Recording switched on, nothing recorded yet, no history.
    const std::string tracks = card_ + "/NaviParamsFile/HisTrackParams.pxd";
    {
        paramkit::Bytes file = paramkit::TracksFile(paramkit::HistoryTrack(u"", {}, 1), {}, 0);
        std::ofstream out(tracks, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    }
    // The sample drive's road there and back twice at 70 km/h: some 180 points of the car
    // matched onto the road (a matched car held at a junction for some seconds skips points).
    gpskit::DriveSpec drive = gpskit::SampleCardDriveOf(SampleCardTemplate());
    std::vector<gpskit::LonLat> line = drive.polyline;
    for (int leg = 0; leg < 3; ++leg)
        for (size_t i = 1; i < drive.polyline.size(); ++i)
            line.push_back(leg % 2 == 0 ? drive.polyline[drive.polyline.size() - 1 - i]
                                        : drive.polyline[i]);
    drive.polyline = line;
    drive.speedProfile = {{60, 70}};
    drive.seconds = 560;
    drive.invalid.clear();
    drive.outsideWindow.clear();
    const std::vector<gpskit::DriveFix> fixes = gpskit::MakeDrive(drive);
    {
        std::ofstream out(card_ + "/LONGDRIVE.NMEA", std::ios::binary | std::ios::trunc);
        out << gpskit::DriveNmea(fixes, drive);
    }
    ::setenv("NAVI_GPS_SOURCE", "FILE:LONGDRIVE.NMEA", 1);
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int s = 0; s < drive.seconds + 10; ++s)
        ASSERT_TRUE(HarnessAdvance(1000));
    ::unsetenv("NAVI_GPS_SOURCE");

    // While the program runs the file holds what the 100th point saved.
    SavedTrack running = ReadCurrentTrack(tracks);
    EXPECT_EQ(running.count, 100);

    if (GetParam() == CloseBy::QuitKey) {
        HarnessKey(kQuit);
        for (int i = 0; i < 50 && HarnessRunning(); ++i)
            HarnessAdvance(100);
        ASSERT_FALSE(HarnessRunning());
    }
    int32_t result = -1;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);

    SavedTrack saved = ReadCurrentTrack(tracks);
    EXPECT_EQ(saved.recording, 1) << "still recording";
    ASSERT_GT(saved.count, 100) << "the points after the 100th are saved on closing";
    for (int i = 0; i < running.count && i < saved.count; ++i) {
        EXPECT_EQ(saved.points[size_t(i)].lon, running.points[size_t(i)].lon) << i;
        EXPECT_EQ(saved.points[size_t(i)].lat, running.points[size_t(i)].lat) << i;
    }
    for (int i = 0; i < saved.count; ++i) {
        const gpskit::LonLat& p = saved.points[size_t(i)];
        EXPECT_LT(MetresFromPolyline(p.lon, p.lat, drive.polyline), 100) << i;
        if (i > 0) {
            const gpskit::LonLat& q = saved.points[size_t(i - 1)];
            EXPECT_GE(Metres(q.lon, q.lat, p.lon, p.lat), 49.5) << i;
        }
    }
    // Nothing is missing at the end: a last fix 50 m or more past the last point would have
    // been recorded.
    const gpskit::DriveFix& last = fixes.back();
    const gpskit::LonLat& end = saved.points.back();
    EXPECT_LT(Metres(end.lon, end.lat, last.lon / kUnitsPerDegree, last.lat / kUnitsPerDegree), 50);
}

INSTANTIATE_TEST_SUITE_P(CloseWays, TrackRecordingEndToEnd,
                         ::testing::Values(CloseBy::QuitKey, CloseBy::HostRequest),
                         [](const ::testing::TestParamInfo<CloseBy>& info) {
                             return info.param == CloseBy::QuitKey ? "QuitKey" : "HostRequest";
                         });

// A replay across a boundary of the local clock, on the sample card's own schedule (day from
// 7:00 to 19:00).
struct ClockRow {
    const char* name;
    int year, month, day, hour, minute, second; // UTC of the first fix
    const char* schemes; // the colour schemes the map shows, in order (0 day, 1 night)
};

const ClockRow kClockRows[] = {
    // Local 19:00:20 to 19:01:29: still day through 19:00, night from 19:01.
    {"Dusk", 2026, 6, 21, 11, 0, 20, "01"},
    // Local 06:59:20 to 07:00:29 on New Year's Day: night, then day from 7:00.
    {"DawnOfTheNewYear", 2026, 12, 31, 22, 59, 20, "10"},
    // Local 23:59:20 on 28 February to 00:00:29 on the leap day: night throughout while the
    // local date rolls and the GPS date does not.
    {"LocalMidnight", 2024, 2, 28, 15, 59, 20, "1"},
};

void PrintTo(const ClockRow& row, std::ostream* os) {
    *os << row.name;
}

constexpr int kReplaySeconds = 70;
constexpr int kHeartbeatSeconds = 3; // the sample card's tick (no fast tick)

// Night by the schedule 7:00-19:00 at a local time (whole minutes; 19:00 itself is still day).
int NightAt(const std::tm& local) {
    const int minutes = local.tm_hour * 60 + local.tm_min;
    return minutes < 7 * 60 || minutes > 19 * 60 ? 1 : 0;
}

// Whether a pixel shows a colour of the style (0x00BBGGRR), within one step of each channel.
bool Shows(uint16_t pixel, uint32_t bgr) {
    const int r = int(bgr & 0xFF) >> 3, g = int(bgr >> 8 & 0xFF) >> 2,
              b = int(bgr >> 16 & 0xFF) >> 3;
    return std::abs((pixel >> 11) - r) <= 1 && std::abs((pixel >> 5 & 0x3F) - g) <= 1 &&
           std::abs((pixel & 0x1F) - b) <= 1;
}

// The colour scheme of the frame on the screen: 0 when a good part of it is the day's land and
// next to nothing the night's, 1 the other way round, -1 otherwise.
int FrameScheme() {
    const StyleSpec style = SampleStyle();
    int w = 0, h = 0;
    const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
    size_t day = 0, night = 0;
    for (uint16_t pixel : frame) {
        day += Shows(pixel, style.dayPalette[0]) ? 1 : 0;
        night += Shows(pixel, style.nightPalette[0]) ? 1 : 0;
    }
    // A few light pixels of the buttons come near the day's land; the buttons, the bars and a
    // camera's warning panel cover a good part of the map, so a third of the frame is land.
    const size_t few = frame.size() / 1000;
    if (day > frame.size() / 3 && night <= few) return 0;
    if (night > frame.size() / 3 && day <= few) return 1;
    return -1;
}

class ClockEndToEnd : public HeartbeatEndToEnd, public ::testing::WithParamInterface<ClockRow> {};

TEST_P(ClockEndToEnd, ClockAndDayNightFollowTheReplay) {
    const ClockRow& row = GetParam();
    LayStartableCardOnTheMap(card_);
    Without3DSetUp(card_); // the 2D map, land over the whole frame
    // Without districts: a road-name bar that names the district covers land the scheme test
    // counts.
    std::ofstream(card_ + "/NAVIDIST.PXD", std::ios::trunc);
    gpskit::DriveSpec drive = gpskit::SampleCardDrive();
    drive.year = row.year;
    drive.month = row.month;
    drive.day = row.day;
    drive.hour = row.hour;
    drive.minute = row.minute;
    drive.second = row.second;
    drive.seconds = kReplaySeconds;
    drive.invalid.clear();
    drive.outsideWindow.clear();
    {
        std::ofstream out(card_ + "/CLOCK.NMEA", std::ios::binary | std::ios::trunc);
        out << gpskit::DriveNmea(gpskit::MakeDrive(drive), drive);
    }
    std::tm first{};
    first.tm_year = row.year - 1900;
    first.tm_mon = row.month - 1;
    first.tm_mday = row.day;
    first.tm_hour = row.hour;
    first.tm_min = row.minute;
    first.tm_sec = row.second;
    const std::time_t firstUtc = timegm(&first);
    auto localOfFix = [&](int i) {
        std::time_t t = firstUtc + i + 8 * 3600;
        std::tm local{};
        gmtime_r(&t, &local);
        return local;
    };

    ::setenv("NAVI_GPS_SOURCE", "FILE:CLOCK.NMEA", 1);
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    // Past the start-up (its pauses keep the main thread from the probe).
    for (int s = 0; s < 8; ++s)
        ASSERT_TRUE(HarnessAdvance(1000));

    std::string schemes;
    int previousFix = -1;
    for (int s = 0; s < kReplaySeconds; ++s) {
        SCOPED_TRACE(s);
        const NaviGpsProbe p = ProbeGps();
        ASSERT_EQ(p.gpsFixState, 0);
        ASSERT_EQ(p.clockFromGps, 1);
        // The clock names the local time of one of the replay's fixes...
        std::tm shown{};
        shown.tm_year = p.clock[0] - 1900;
        shown.tm_mon = p.clock[1] - 1;
        shown.tm_mday = p.clock[3];
        shown.tm_hour = p.clock[4];
        shown.tm_min = p.clock[5];
        shown.tm_sec = p.clock[6];
        const long fix = long(timegm(&shown) - firstUtc) - 8 * 3600;
        ASSERT_GE(fix, 0);
        ASSERT_LT(fix, kReplaySeconds);
        const std::tm local = localOfFix(int(fix));
        EXPECT_EQ(p.clock[0], local.tm_year + 1900);
        EXPECT_EQ(p.clock[1], local.tm_mon + 1);
        EXPECT_EQ(p.clock[3], local.tm_mday);
        EXPECT_EQ(p.clock[4], local.tm_hour);
        EXPECT_EQ(p.clock[5], local.tm_min);
        EXPECT_EQ(p.clock[6], local.tm_sec);
        // ...and moves with it, one fix a second, until the replay ends.
        if (previousFix >= 0) {
            EXPECT_EQ(fix, previousFix + 1 < kReplaySeconds ? previousFix + 1 : previousFix);
        }
        previousFix = int(fix);
        // The switch and the map follow the schedule at the fix the last heartbeat saw: one
        // held at most a tick ago.
        bool dayPossible = false, nightPossible = false;
        for (int d = 0; d <= kHeartbeatSeconds && fix - d >= 0; ++d)
            (NightAt(localOfFix(int(fix - d))) ? nightPossible : dayPossible) = true;
        EXPECT_TRUE(p.nightBySchedule == 1 ? nightPossible : dayPossible)
            << p.clock[4] << ":" << p.clock[5] << ":" << p.clock[6] << " night "
            << p.nightBySchedule;
        EXPECT_EQ(p.mapColourScheme, p.nightBySchedule);
        // The frame on the screen is drawn in that scheme: the land of the card's style.
        EXPECT_EQ(FrameScheme(), p.nightBySchedule);
        const char scheme = char('0' + p.mapColourScheme);
        if (schemes.empty() || schemes.back() != scheme) schemes += scheme;
        ASSERT_TRUE(HarnessAdvance(1000));
    }
    EXPECT_EQ(previousFix, kReplaySeconds - 1) << "the whole replay was seen";
    EXPECT_EQ(schemes, row.schemes);
}

INSTANTIATE_TEST_SUITE_P(Replays, ClockEndToEnd, ::testing::ValuesIn(kClockRows),
                         [](const ::testing::TestParamInfo<ClockRow>& info) {
                             return std::string(info.param.name);
                         });

} // namespace test_heartbeat_e2e
