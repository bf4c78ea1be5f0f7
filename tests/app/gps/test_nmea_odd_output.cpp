// Odd receiver output through the receiver and the real navigation tick: cut lines, empty or
// odd position fields, unreadable dates, satellites reported on several signals, an empty
// course while standing; and a multi-GNSS receiver's log from a cold start. What reaches the
// fix record and what the positioning step publishes.
#include "port/win_debug.h"
#include "tests/app/gps/gps_fixture.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/nmea_writer.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace test_nmea_odd_output {

using gpskit::SatelliteView;
using gpskit::SentenceStyle;

void NoPaint() {}
const ScreenRecord kScreens[] = {
    {568, NoPaint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The good fix every case starts from: 22 deg 32.4' N, 114 deg 3' E, course 90, 10 knots.
constexpr const char* GOOD_BODY =
    "GPRMC,081836.00,A,2232.4000,N,11403.0000,E,10.000,90.0,090611,,,A";
constexpr int32_t GOOD_LAT = 22 * 3600000 + 324000 * 6;
constexpr int32_t GOOD_LON = 114 * 3600000 + 30000 * 6;

// A hand-written sentence with a right checksum, so that only its fields can make it odd.
std::string Sentence(const std::string& body) {
    return "$" + body + "*" + gpskit::NmeaChecksum(body) + "\r\n";
}

// One publish of the positioning step, as its debug output lists it.
struct Published {
    int32_t x, y, heading, speed, time;
};

class OddOutputTest : public MapTickTest {
public:
    // Each tick: the fix as the handler saw it and the satellites with signal then.
    static inline std::vector<int32_t> satellitesAtNotice;
    static void NoteAndTick() {
        RecordFix();
        satellitesAtNotice.push_back(CountSatellitesWithSignal());
        OnGpsFix();
    }

protected:
    void SetUp() override {
        GpsTest::SetUp();
        SetUpTick(kScreens, 1);
        g_FrameLinks.OnGpsFix = NoteAndTick;
        OnGpsFix(); // the first tick of the run only repaints
        // Eight satellites in use from here on: positioning takes no fix with fewer than three.
        Feed(Sentence("GPGGA,081835.00,2232.4000,N,11403.0000,E,1,08,1.0,40.0,M,0.0,M,,"));
        Clear();
    }
    void Clear() {
        notices.clear();
        satellitesAtNotice.clear();
        port::DebugOutputClear();
    }
    std::vector<Published> Publishes() const {
        std::vector<Published> out;
        for (const std::string& line : port::DebugOutputLines()) {
            Published p{};
            if (std::sscanf(line.c_str(), "VehicleState %d %d %d %d %d", &p.x, &p.y, &p.heading,
                            &p.speed, &p.time) == 5)
                out.push_back(p);
        }
        return out;
    }
    // The good fix, taken and positioned.
    void FeedGoodFix() {
        Feed(Sentence(GOOD_BODY));
        ASSERT_EQ(status_, 0);
        ASSERT_EQ(fix_.lat, GOOD_LAT);
        Clear();
    }
};

TEST_F(OddOutputTest, RmcWithoutAReadablePositionIsNoFix) {
    gpskit::FixRecord empty;
    empty.emptyPosition = true;
    const struct {
        const char* name;
        std::string text;
        bool fix;
        int32_t lat = 0, lon = 0; // when it is one
    } cases[] = {
        // Cut lines: the cold-boot line of a real receiver, and cuts further on.
        {"cut after the latitude", "$GPRMC,000346.03,A,4808", false},
        {"cut after the latitude, with line end", "$GPRMC,000346.03,A,4808\r\n", false},
        // Read before as 30 deg N with the previous longitude: 830 km off, inside the window.
        {"cut inside the latitude", "$GPRMC,081837.00,A,3000.0", false},
        {"cut inside the longitude", "$GPRMC,081837.00,A,2232.4000,N,114", false},
        {"cut before the east", "$GPRMC,081837.00,A,2232.4000,N,11403.0000", false},
        {"cut behind the status", "$GPRMC,081837.00,A,,,,,,,,,,,,,,,,,,\r\n", false},
        {"empty position", gpskit::WriteRmc(empty, SentenceStyle{}), false},
        {"empty latitude", Sentence("GPRMC,081837.00,A,,N,11403.0000,E,10.000,90.0,090611,,,A"),
         false},
        // A missing hemisphere would mirror the fix: Sydney into the window, New York too.
        {"south missing",
         Sentence("GPRMC,081837.00,A,3351.6000,,15112.5000,E,10.000,90.0,090611,,,A"), false},
        {"west missing",
         Sentence("GPRMC,081837.00,A,4042.7000,N,07400.5000,,10.000,90.0,090611,,,A"), false},
        {"hemisphere X",
         Sentence("GPRMC,081837.00,A,2232.4000,X,11403.0000,E,10.000,90.0,090611,,,A"), false},
        {"hemispheres swapped",
         Sentence("GPRMC,081837.00,A,2232.4000,E,11403.0000,N,10.000,90.0,090611,,,A"), false},
        {"hemisphere NN",
         Sentence("GPRMC,081837.00,A,2232.4000,NN,11403.0000,E,10.000,90.0,090611,,,A"), false},
        {"60 minutes",
         Sentence("GPRMC,081837.00,A,2260.0000,N,11403.0000,E,10.000,90.0,090611,,,A"), false},
        {"latitude over 90",
         Sentence("GPRMC,081837.00,A,9130.0000,N,11403.0000,E,10.000,90.0,090611,,,A"), false},
        {"longitude over 180",
         Sentence("GPRMC,081837.00,A,2232.4000,N,18130.0000,E,10.000,90.0,090611,,,A"), false},
        {"letter in the latitude",
         Sentence("GPRMC,081837.00,A,22A2.4000,N,11403.0000,E,10.000,90.0,090611,,,A"), false},
        {"two points",
         Sentence("GPRMC,081837.00,A,2232.40.00,N,11403.0000,E,10.000,90.0,090611,,,A"), false},
        {"minutes only",
         Sentence("GPRMC,081837.00,A,32.4000,N,11403.0000,E,10.000,90.0,090611,,,A"), false},
        // Whole fixes, wherever they are.
        {"south and west",
         Sentence("GPRMC,081837.00,A,3351.6000,S,07400.5000,W,10.000,90.0,090611,,,A"), true,
         -(33 * 3600000 + 516000 * 6), -(74 * 3600000 + 5000 * 6)},
        {"no decimals", Sentence("GPRMC,081837.00,A,2232,N,11403,E,10.000,90.0,090611,,,A"), true,
         22 * 3600000 + 320000 * 6, GOOD_LON},
        {"north pole",
         Sentence("GPRMC,081837.00,A,9000.0000,N,18000.0000,W,10.000,90.0,090611,,,A"), true,
         90 * 3600000, -180 * 3600000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FeedGoodFix();
        Feed(c.text);
        if (!c.fix) {
            // Nothing reaches the handler; the status says no fix; the last fix stays whole.
            EXPECT_TRUE(notices.empty());
            EXPECT_EQ(status_, 1);
            EXPECT_NE(fix_.flags & GPS_FLAG_NO_POSITION, 0u);
            EXPECT_EQ(fix_.lat, GOOD_LAT);
            EXPECT_EQ(fix_.lon, GOOD_LON);
            EXPECT_EQ(fix_.utcTime, 81836u);
            EXPECT_EQ(fix_.speed, 36000u);
            EXPECT_EQ(fix_.course, 90);
            EXPECT_TRUE(Publishes().empty());
            continue;
        }
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].status, 0);
        EXPECT_EQ(notices[0].fix.lat, c.lat);
        EXPECT_EQ(notices[0].fix.lon, c.lon);
        EXPECT_EQ(notices[0].fix.flags & GPS_FLAG_NO_POSITION, 0u);
        // Positioned only inside the map window.
        bool inside = c.lat == 22 * 3600000 + 320000 * 6;
        ASSERT_EQ(Publishes().size(), inside ? 1u : 0u);
        if (inside) {
            EXPECT_LE(std::abs(Publishes()[0].y - c.lat), 1);
        }
    }
    // The next whole fix is taken as ever.
    FeedGoodFix();
}

TEST_F(OddOutputTest, OnlyRealCalendarDaysBecomeTheDate) {
    const struct {
        const char* field;
        bool taken;
        int year = 0, month = 0, day = 0;
    } cases[] = {
        {"2208-1", false},
        {"221311", false}, // month 13
        {"220011", false}, // month 0
        {"000611", false}, // day 0
        {"310611", false}, // 31 June
        {"290211", false}, // 2011 is no leap year
        {"290212", true, 2012, 2, 29},
        {"90611", false},
        {"0906111", false},
        {"09 611", false},
        {"", false},
        {"090611", true, 2011, 6, 9},
        {"311299", true, 2099, 12, 31},
        {"090611  ", true, 2011, 6, 9}, // trailing blanks go
    };
    auto rmc = [](const char* date) {
        return Sentence(std::string("GPRMC,081837.00,A,2232.4000,N,11403.0000,E,10.000,90.0,") +
                        date + ",,,A");
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        // The run's first date.
        g_GpsDateKnown = 0;
        g_GpsDate[0] = 1900;
        g_GpsDate[1] = 1;
        g_GpsDate[2] = 1;
        settings_->CurrentDate = PackedDate{};
        Clear();
        Feed(rmc(c.field));
        EXPECT_EQ(g_GpsDateKnown, c.taken ? 1 : 0);
        EXPECT_EQ(settings_->CurrentDate.year, c.taken ? c.year : 0);
        EXPECT_EQ(settings_->CurrentDate.month, c.taken ? c.month : 0);
        EXPECT_EQ(settings_->CurrentDate.day, c.taken ? c.day : 0);
        // The fix itself counts either way.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].status, 0);
        EXPECT_EQ(Publishes().size(), 1u);
        // A date already known follows only a readable one.
        Feed(rmc("010711"));
        Feed(rmc(c.field));
        EXPECT_EQ(g_GpsDate[0], c.taken ? c.year : 2011);
        EXPECT_EQ(g_GpsDate[1], c.taken ? c.month : 7);
        EXPECT_EQ(g_GpsDate[2], c.taken ? c.day : 1);
    }
}

std::vector<SatelliteView> Sats(std::initializer_list<int> ids, int snr) {
    std::vector<SatelliteView> v;
    for (int id : ids)
        v.push_back({id, 40, 100 + id, snr});
    return v;
}

TEST_F(OddOutputTest, EachSatelliteCountsOncePerCycleWithItsStrongestSignal) {
    SentenceStyle gp, gl, ga;
    gl.talker = "GL";
    ga.talker = "GA";
    // GPS signal ids: 1 L1 C/A, 8 L5-Q; Galileo: 7 E1, 1 E5a.
    struct Group {
        std::vector<SatelliteView> view;
        const SentenceStyle* style;
        int signal;
    };
    std::vector<SatelliteView> l1Nine = Sats({1, 2, 3, 4, 5, 6, 7, 8, 9}, 35);
    std::vector<SatelliteView> l1Twelve = Sats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 35);
    l1Twelve[0].snr = -1; // not tracked on L1
    l1Twelve[1].snr = 0;
    const struct {
        const char* name;
        std::vector<Group> groups;
        int count, withSignal;
        int lastId;
        int signalOfFirst; // entry 0
    } cases[] = {
        {"GPS L1 and L5", {{l1Nine, &gp, 1}, {Sats({1, 2, 3, 4, 5}, 41), &gp, 8}}, 9, 9, 9, 41},
        // Galileo numbers its satellites from 1 as GPS does: the same numbers are others.
        {"GPS and Galileo on two signals each",
         {{Sats({1, 2, 3, 4, 5, 6}, 30), &gp, 1},
          {Sats({1, 2, 3}, 28), &gp, 8},
          {Sats({1, 2, 3, 4}, 33), &ga, 7},
          {Sats({1, 2, 3, 4}, 36), &ga, 1}},
         10,
         10,
         4,
         30},
        // The outage drive needs four satellites with signal, re-planning three.
        {"three satellites on two signals",
         {{Sats({5, 12, 20}, 35), &gp, 1}, {Sats({5, 12, 20}, 38), &gp, 8}},
         3,
         3,
         20,
         38},
        {"tracked on L5 only",
         {{Sats({1, 2, 3, 4}, 0), &gp, 1}, {Sats({4}, 40), &gp, 8}},
         4,
         1,
         4,
         0},
        {"slots for distinct satellites",
         {{Sats({1, 2, 3, 4, 5, 6, 7, 8}, 35), &gp, 1},
          {Sats({1, 2, 3, 4}, 40), &gp, 8},
          {Sats({65, 66, 67, 68, 69}, 30), &gl, 1}},
         12,
         12,
         68,
         40},
        {"a full table still takes stronger signals",
         {{l1Twelve, &gp, 1}, {Sats({1, 2}, 40), &gp, 8}},
         12,
         12,
         12,
         40},
        // Receivers before NMEA 4.10: one group per talker, no signal id.
        {"GPS then GLONASS without signal ids",
         {{Sats({1, 2, 3, 4, 5, 6, 7, 8, 9}, 35), &gp, -1}, {Sats({65, 66, 67, 68}, 30), &gl, -1}},
         12,
         12,
         67,
         35},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Group& g : c.groups)
            for (const std::string& s : gpskit::WriteGsv(g.view, *g.style, g.signal))
                Feed(s);
        Clear();
        Feed(Sentence(GOOD_BODY)); // ends the cycle
        ASSERT_EQ(g_GpsSatellites.count, c.count);
        EXPECT_EQ(g_GpsSatellites.entries[c.count - 1].id, c.lastId);
        EXPECT_EQ(g_GpsSatellites.entries[0].signal, c.signalOfFirst);
        EXPECT_EQ(g_SatellitesWithSignal, c.withSignal);
        EXPECT_EQ(CountSatellitesWithSignal(), c.withSignal);
        // What the tick read: the table of this cycle.
        ASSERT_EQ(satellitesAtNotice.size(), 1u);
        EXPECT_EQ(satellitesAtNotice[0], c.withSignal);
    }
}

TEST_F(OddOutputTest, AnEmptyCourseKeepsTheHeading) {
    const struct {
        const char* name;
        const char* speedAndCourse; // fields 7 and 8
        uint16_t course;
        bool cut; // the line ends behind the speed, without a checksum
    } steps[] = {
        {"driving east", "10.000,90.0", 90, false},
        {"stopped, course empty", "0.000,", 90, false},
        {"creeping, course empty", "0.300,", 90, false},
        {"cut behind the speed", "0.000", 90, true},
        {"off again", "4.000,74.3", 74, false},
        {"stopped again", "0.000,", 74, false},
        {"due north", "3.000,0.0", 0, false},
        {"stopped facing north", "0.000,", 0, false},
    };
    int second = 40;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        Clear();
        std::string body = "GPRMC,0818" + std::to_string(second++) +
                           ".00,A,2232.4000,N,11403.0000,E," + s.speedAndCourse;
        Feed(s.cut ? "$" + body + "\r\n" : Sentence(body + ",090611,,,A"));
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].fix.course, s.course);
        // The engine's heading is the mathematical angle of the course (0 east). A car under
        // 5 km/h is standing: positioning leaves it where it was.
        const bool moving = std::atof(s.speedAndCourse) * 1.852 > 5.0;
        ASSERT_EQ(Publishes().size(), moving ? 1u : 0u);
        if (moving) {
            EXPECT_EQ(Publishes()[0].heading, (450 - s.course) % 360);
        }
    }
}

// A multi-GNSS receiver from a cold start, as our kit writes it, with what real receivers
// add by hand: the boot text, a cut line at power-up, a void fix with the receiver's default
// date, a sentence whose checksum is wrong and one cut in the middle of a drive.
TEST_F(OddOutputTest, MultiGnssLogFromAColdStart) {
    gpskit::DriveSpec spec;
    spec.polyline = {{113.930, 22.520}, {113.960, 22.530}, {113.970, 22.560}};
    spec.speedProfile = {{30, 40}, {12, 0}, {40, 50}};
    spec.seconds = 80;
    spec.hour = 15;
    spec.minute = 59;
    spec.second = 30;
    spec.seed = 33;
    spec.noiseMetres = 3;
    spec.invalid = {{0, 10}}; // cold start: void fixes first
    spec.talker = "GN";
    spec.minuteDecimals = 5;
    spec.multiGnss = true;
    spec.emptyCourseBelowKmh = 1;
    std::vector<gpskit::DriveFix> drive = gpskit::MakeDrive(spec);
    std::istringstream kit(gpskit::DriveNmea(drive, spec));

    const int badChecksumSecond = 35, cutSecond = 52;
    std::string log = Sentence("GPTXT,01,01,02,ANTSTATUS=INIT") + "$GPRMC,000346.03,A,4808\r\n" +
                      Sentence("GNRMC,000347.00,V,,,,,,,060180,,,N") +
                      Sentence("GPTXT,01,01,02,ANTSTATUS=OK");
    int second = -1;
    for (std::string line; std::getline(kit, line);) {
        line += "\n";
        if (line.rfind("$GNRMC", 0) == 0 && ++second == badChecksumSecond) {
            size_t star = line.find('*');
            line[star + 1] = line[star + 1] == '0' ? '1' : '0';
        } else if (line.rfind("$GNRMC", 0) == 0 && second == cutSecond) {
            // Cut three characters into the longitude.
            size_t at = 0;
            for (int commas = 0; commas < 5; ++at)
                commas += line[at] == ',';
            line = line.substr(0, at + 3) + "\r\n";
        }
        log += line;
    }
    FeedLines(log);

    EXPECT_EQ(NmeaBadChecksums(), 1u);
    // The void boot fix and every RMC the kit wrote but the two damaged ones.
    ASSERT_EQ(notices.size(), 1 + drive.size() - 2);
    EXPECT_EQ(notices[0].status, 1);
    EXPECT_EQ(notices[0].fix.utcTime, 347u);
    std::vector<Published> published = Publishes();
    size_t next = 0;
    double lastCourse = -1;
    for (size_t n = 1; n < notices.size(); ++n) {
        const GpsFix& got = notices[n].fix;
        while (next < drive.size() && drive[next].utcTime != got.utcTime)
            ++next;
        ASSERT_LT(next, drive.size()) << "a fix the kit never wrote, at notice " << n;
        const gpskit::DriveFix& f = drive[next];
        SCOPED_TRACE(f.utcTime);
        EXPECT_NE(int(next), badChecksumSecond);
        EXPECT_NE(int(next), cutSecond);
        if (!f.record.valid) {
            EXPECT_EQ(notices[n].status, 1);
            EXPECT_EQ(got.lat, 0);
            continue;
        }
        EXPECT_EQ(notices[n].status, 0);
        EXPECT_EQ(got.lat, f.lat);
        EXPECT_EQ(got.lon, f.lon);
        if (f.record.courseDeg >= 0) lastCourse = f.record.courseDeg;
        // Standing with an empty course: the course of the last moving fix.
        EXPECT_EQ(got.course, uint16_t(lastCourse));
        // The groups of the second before: GPS L1 and L5 (nine satellites), GLONASS 65, 66
        // and 72 in the last free slots; 72 has no signal. Without a fix two GPS satellites
        // are tracked, one of them on L5 too.
        EXPECT_EQ(satellitesAtNotice[n], next == 0 ? 0 : drive[next - 1].record.valid ? 11 : 2);
    }
    EXPECT_EQ(g_GpsSatellites.count, 12);
    // The run's date is the first valid fix's, not the boot fix's default.
    EXPECT_EQ(settings_->CurrentDate.year, spec.year);
    EXPECT_EQ(settings_->CurrentDate.month, spec.month);
    EXPECT_EQ(settings_->CurrentDate.day, spec.day);
    // Every valid fix of the moving car and only those were positioned, each where the kit put
    // it (too few filter updates yet to replace a fix); standing fixes leave the car. The
    // first valid fix comes before the GGA that counts its satellites: with the two of the
    // void second before, positioning does not take it.
    std::vector<const gpskit::DriveFix*> positioned;
    for (int i = 1; i < int(drive.size()); ++i)
        if (drive[size_t(i)].record.valid && drive[size_t(i) - 1].record.valid &&
            i != badChecksumSecond && i != cutSecond &&
            drive[size_t(i)].record.speedKnots * 1852 > 5000)
            positioned.push_back(&drive[size_t(i)]);
    ASSERT_EQ(published.size(), positioned.size());
    for (size_t i = 0; i < published.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(uint32_t(published[i].time), positioned[i]->utcTime * 1000);
        EXPECT_LE(std::abs(published[i].x - positioned[i]->lon), 1);
        EXPECT_LE(std::abs(published[i].y - positioned[i]->lat), 1);
    }
}

} // namespace test_nmea_odd_output
