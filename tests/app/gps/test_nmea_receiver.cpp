// The NMEA receiver on kit sentences and on the textbook sentence: fields, checksums,
// talkers, decimals, status V, chunk limits, satellite groups and the GPS date.
#include "tests/app/gps/gps_fixture.h"
#include "tools/gpskit/nmea_writer.h"

#include <cstdint>

namespace test_nmea_receiver {

using gpskit::Checksum;
using gpskit::FixRecord;
using gpskit::SentenceStyle;

// Feeds sentences to the receiver and checks the fix record, the status, the notices and the
// satellite and date globals they leave behind. Sydney() and Style() describe a position and a way
// of writing it, from which the kit makes sentences; TEXTBOOK is the fixed one beside them. An RMC
// updates the fix and can notify the window, a GGA fills in fields silently, and GSV sentences are
// collected until another kind of sentence arrives. State carries over from one Feed to the next,
// so the order of calls matters.
constexpr const char* TEXTBOOK =
    "$GPRMC,081836,A,3751.6500,S,14507.3600,E,000.0,360.0,130998,011.3,E*62\r\n";

// The textbook position with another speed and course. Both have fractions, so that the
// conversions show: 12.5 knots become 45000, and course 271.9 is cut to 271.
FixRecord Sydney() {
    FixRecord r;
    r.latDeg = -(37 + 51.65 / 60);
    r.lonDeg = 145 + 7.36 / 60;
    r.hour = 8;
    r.minute = 18;
    r.second = 36;
    r.year = 1998;
    r.month = 9;
    r.day = 13;
    r.speedKnots = 12.5;
    r.courseDeg = 271.9;
    return r;
}

SentenceStyle Style(const char* talker, int decimals, Checksum checksum, const char* end = "\r\n") {
    SentenceStyle s;
    s.talker = talker;
    s.minuteDecimals = decimals;
    s.checksum = checksum;
    s.lineEnd = end;
    return s;
}

// One delivery and the state expected after it. Where the sentence must not touch a field, the
// expected value is the one the loop sets beforehand: 11, 22, 33, 44 and status 7.
struct RmcCase {
    const char* name;
    std::string text;
    int notices; // WM_COMMAND 777 sent
    int32_t lat; // after the chunk
    int32_t lon;
    uint32_t speed;
    uint16_t course;
    // 0 is a fix, 1 is no fix, and 7 means that the receiver did not write the status.
    uint16_t status;
    bool noPosition; // flags bit 3
};

class NmeaReceiverTest : public GpsTest {};

TEST_F(NmeaReceiverTest, RmcSentencesAsReceiversWriteThem) {
    // Comes to -136,299,000, the latitude expected of the textbook sentence, so kit and textbook
    // must agree to the unit.
    const int32_t lat4 = -(37 * 3600000 + 516500 * 6);
    const int32_t lon4 = 145 * 3600000 + 73600 * 6;
    // With status V, position and speed are zeroed, but the course keeps its earlier value, 44.
    FixRecord v = Sydney();
    v.valid = false;
    FixRecord empty = Sydney();
    empty.emptyPosition = true;
    // 240 blanks leave 15 of the 255 bytes for the sentence, just enough for "$GPRMC,081836,A": a
    // valid status with no position behind it.
    std::string longChunk = std::string(240, ' ') + TEXTBOOK;
    const RmcCase cases[] = {
        {"textbook", TEXTBOOK, 1, -136299000, 522441600, 0, 360, 0, false},
        {"kit, 4 decimals", gpskit::WriteRmc(Sydney(), Style("GP", 4, Checksum::Good)), 1, lat4,
         lon4, 45000, 271, 0, false},
        // Three decimals read as the six-digit minute string 516500.
        {"3 decimals", gpskit::WriteRmc(Sydney(), Style("GP", 3, Checksum::Good)), 1, lat4, lon4,
         45000, 271, 0, false},
        {"2 decimals", gpskit::WriteRmc(Sydney(), Style("GP", 2, Checksum::Good)), 1, lat4, lon4,
         45000, 271, 0, false},
        {"5 decimals", gpskit::WriteRmc(Sydney(), Style("GP", 5, Checksum::Good)), 1, lat4, lon4,
         45000, 271, 0, false},
        {"combined talker", gpskit::WriteRmc(Sydney(), Style("GN", 4, Checksum::Good)), 1, lat4,
         lon4, 45000, 271, 0, false},
        {"lowercase checksum", gpskit::WriteRmc(Sydney(), Style("GP", 4, Checksum::Lowercase)), 1,
         lat4, lon4, 45000, 271, 0, false},
        {"no checksum, LF only",
         gpskit::WriteRmc(Sydney(), Style("GP", 4, Checksum::Missing, "\n")), 1, lat4, lon4, 45000,
         271, 0, false},
        // A damaged sentence is no fix: nothing written, nothing notified.
        {"wrong checksum", gpskit::WriteRmc(Sydney(), Style("GP", 4, Checksum::Wrong)), 0, 11, 22,
         33, 44, 7, false},
        {"status V", gpskit::WriteRmc(v, Style("GP", 4, Checksum::Good)), 1, 0, 0, 0, 44, 1, true},
        // Said valid but without a position: no fix, the last one kept, nothing notified.
        {"empty position", gpskit::WriteRmc(empty, Style("GP", 4, Checksum::Good)), 0, 11, 22, 33,
         44, 1, true},
        {"leading garbage", "\x01\xff garbage" + std::string(TEXTBOOK), 1, -136299000, 522441600, 0,
         360, 0, false},
        // Cut off inside the longitude: no fix either.
        {"cut off", "$GPRMC,081836,A,3751.6500,S,145", 0, 11, 22, 33, 44, 1, true},
        // Twenty bytes or fewer: not parsed, but the window hears of it.
        {"too short", "$GPRMC,081836,A,37\r\n", 1, 11, 22, 33, 44, 7, false},
        // Only the first 255 bytes of a delivery count: the sentence ends behind its status.
        {"over 255 bytes", longChunk, 0, 11, 22, 33, 44, 1, true},
        {"GLONASS talker is not a fix", gpskit::WriteRmc(Sydney(), Style("GL", 4, Checksum::Good)),
         0, 11, 22, 33, 44, 7, false},
        // GGA first in the chunk: the RMC behind it is not looked at.
        {"GGA and RMC in one chunk",
         gpskit::WriteGga(Sydney(), Style("GP", 4, Checksum::Good)) + TEXTBOOK, 0, 11, 22, 33, 44,
         7, false},
    };
    for (const RmcCase& c : cases) {
        SCOPED_TRACE(c.name);
        notices.clear();
        fix_.lat = 11;
        fix_.lon = 22;
        fix_.speed = 33;
        fix_.course = 44;
        // Also clears the no-position bit that an earlier case may have set.
        fix_.flags = GPS_FLAG_PORT_ATTACHED;
        status_ = 7;
        Feed(c.text);
        // A wrong count ends the whole test, not just this case.
        ASSERT_EQ(int(notices.size()), c.notices);
        EXPECT_EQ(fix_.lat, c.lat);
        EXPECT_EQ(fix_.lon, c.lon);
        EXPECT_EQ(fix_.speed, c.speed);
        EXPECT_EQ(fix_.course, c.course);
        EXPECT_EQ(status_, c.status);
        EXPECT_EQ((fix_.flags & GPS_FLAG_NO_POSITION) != 0, c.noPosition);
    }
}

TEST_F(NmeaReceiverTest, TextbookSentenceGivesTimeAndTellsTheWindowWithTheFixFilled) {
    // The notice holds a copy of the fix from the moment of the notification, so these checks also
    // show that the record is filled before the window hears of it.
    Feed(TEXTBOOK);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].fix.utcTime, 81836u);
    EXPECT_EQ(notices[0].fix.lat, -136299000);
    EXPECT_EQ(notices[0].status, 0);
    // The port bit stays, everything else but bits 3..7 is cleared after an RMC.
    EXPECT_EQ(notices[0].fix.flags, GPS_FLAG_PORT_ATTACHED);
}

TEST_F(NmeaReceiverTest, WithoutTheLibrarysGpsPortEveryFixStaysUnavailable) {
    // Cleared before AttachGpsFix is called again, so that the attaching below finds no port
    // function. The sentence still causes a notice, but the status does not go to 0.
    g_CusDll.CusDLL_StartUpGPSThread = nullptr;
    fix_ = GpsFix{};
    status_ = 1;
    AttachGpsFix(&fix_, &status_);
    Feed(TEXTBOOK);
    EXPECT_EQ(status_, 1);
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(NmeaReceiverTest, SpeedAndDecimalNumbers) {
    // Results are in thousandths, with further decimals cut off: 1.23456 gives 1234. A character
    // that is no digit counts as the digit 0, so 3a.5x reads as 30.50 and gives 30500. The
    // sixteen-digit number gives 0.
    const struct {
        const char* text;
        uint32_t value;
    } cases[] = {{"12.5", 12500},  {"0.06", 60},           {"", 0}, {"7", 7000}, {"1.23456", 1234},
                 {"3a.5x", 30500}, {"1234567890123456", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseNmeaDecimal(c.text), c.value) << c.text;
    FixRecord r = Sydney();
    r.speedKnots = 0.06;
    Feed(gpskit::WriteRmc(r, Style("GP", 4, Checksum::Good)));
    // 0.06 knots are 60 thousandths, and 60 times 3.6 is 216.
    EXPECT_EQ(fix_.speed, 216u);
}

TEST_F(NmeaReceiverTest, FieldsStopAtCommaStarAndLineEnd) {
    // The second sentence is there as a trap: if line ends were not respected, field 5 would be
    // its 9. Empty and absent fields both read as "0". With capacity 3, abc is cut to ab, since
    // the terminator takes the third byte.
    const char* sentence = "$GPGGA,1,,abc,d*4F\r\n$GPRMC,9";
    const struct {
        int index;
        int capacity;
        const char* text;
    } cases[] = {{0, 50, "$GPGGA"}, {1, 50, "1"}, {2, 50, "0"}, {3, 3, "ab"},
                 {4, 50, "d"},      {5, 50, "0"}, {9, 50, "0"}};
    for (const auto& c : cases) {
        char out[50];
        GetNmeaField(sentence, c.index, out, c.capacity);
        EXPECT_STREQ(out, c.text) << c.index;
    }
}

TEST_F(NmeaReceiverTest, ChecksumComparesTheXorBetweenDollarAndStar) {
    std::string body = "GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1";
    std::string sum = gpskit::NmeaChecksum(body);
    EXPECT_EQ(NmeaChecksumOk(("$" + body + "*" + sum + "\r\n").c_str()), 1);
    EXPECT_EQ(NmeaChecksumOk(("$" + body + "*" + gpskit::NmeaChecksum(body, true)).c_str()), 1);
    // The expectation depends on the real sum, so the check would hold even for a body whose sum
    // is 00.
    EXPECT_EQ(NmeaChecksumOk(("$" + body + "*00").c_str()), sum == "00" ? 1 : 0);
    EXPECT_EQ(NmeaChecksumOk(("$" + body).c_str()), 0);
    // -1 lies outside the range of a two-digit checksum, so a missing one can be told from a wrong
    // one. NmeaChecksumOk gives 0 for both, yet the receiver takes an RMC without a checksum.
    EXPECT_EQ(NmeaStatedChecksum(("$" + body).c_str()), -1);
}

TEST_F(NmeaReceiverTest, GgaGivesSatellitesAltitudeAndTime) {
    FixRecord r = Sydney();
    r.altitudeM = 123.9;
    r.satellitesUsed = 9;
    Feed(gpskit::WriteGga(r, Style("GN", 4, Checksum::Good)));
    EXPECT_EQ(fix_.satellites, 9);
    // Metres are cut, not rounded: 123.9 gives 123.
    EXPECT_EQ(fix_.altitude, 123);
    EXPECT_EQ(fix_.utcTime, 81836u);
    // A GGA alone does not notify the window.
    EXPECT_TRUE(notices.empty());
    // An estimated fix (quality 6) counts as five satellites whatever the field says.
    r.quality = 6;
    r.satellitesUsed = 0;
    Feed(gpskit::WriteGga(r, Style("GP", 4, Checksum::Good)));
    EXPECT_EQ(fix_.satellites, 5);
    // A damaged GGA changes nothing.
    r.quality = 1;
    r.satellitesUsed = 11;
    // The 5 from the estimated fix must survive; 11 would mean that the damaged sentence was read.
    Feed(gpskit::WriteGga(r, Style("GP", 4, Checksum::Wrong)));
    EXPECT_EQ(fix_.satellites, 5);
}

TEST_F(NmeaReceiverTest, GsaKeepsTheSatellitesUsed) {
    Feed(gpskit::WriteGsa({4, 5, 9, 12, 24}, Style("GN", 4, Checksum::Good)));
    EXPECT_EQ(g_GsaSatelliteCount, 5);
    EXPECT_EQ(g_GsaSatelliteIds[0], 4);
    EXPECT_EQ(g_GsaSatelliteIds[4], 24);
    // The slot behind the last used id reads 0, which is no satellite's id.
    EXPECT_EQ(g_GsaSatelliteIds[5], 0);
}

// Makes n satellites with consecutive ids. Each third one has signal 0, so that satellites in view
// and satellites with signal differ: of 11, three are silent and 8 are heard.
std::vector<gpskit::SatelliteView> View(int n, int firstId) {
    std::vector<gpskit::SatelliteView> v;
    for (int i = 0; i < n; ++i)
        v.push_back({firstId + i, 10 + i, 20 * i, i % 3 == 2 ? 0 : 30 + i});
    return v;
}

TEST_F(NmeaReceiverTest, SatelliteGroupsFillTheTableWhenTheNextSentenceComes) {
    struct GroupCase {
        const char* name;
        std::vector<std::string> sentences;
        int count;
        int lastId; // id of the last entry
    };
    SentenceStyle gp = Style("GP", 4, Checksum::Good);
    SentenceStyle gl = Style("GL", 4, Checksum::Missing);
    // Nine GPS and four GLONASS satellites are 13 for 12 slots: 68 finds no room and 67 is the
    // last entry.
    std::vector<std::string> both = gpskit::WriteGsv(View(9, 1), gp);
    for (const std::string& s : gpskit::WriteGsv(View(4, 65), gl))
        both.push_back(s);
    // A group announcing eight satellites in its one sentence of four.
    std::vector<std::string> shortGroup = gpskit::WriteGsv(View(4, 1), gp);
    shortGroup[0] = "$GPGSV,1,1,08,01,10,0,30,02,11,20,31,03,12,40,00,04,13,60,33\r\n";
    std::vector<std::string> damaged = gpskit::WriteGsv(View(11, 1), gp);
    // Eleven satellites take sentences of 4, 4 and 3. Without the second, ids 5 to 8 are missing:
    // 4 + 3 = 7 entries, the last still id 11.
    damaged[1] = gpskit::WriteGsv(View(11, 1), Style("GP", 4, Checksum::Wrong))[1];
    const GroupCase cases[] = {
        {"11 in view", gpskit::WriteGsv(View(11, 1), gp), 11, 11},
        {"13 in view", gpskit::WriteGsv(View(13, 1), gp), 12, 12},
        {"GPS then GLONASS", both, 12, 67},
        {"short group", shortGroup, 4, 4},
        // The damaged second sentence is dropped: the third is read in its place.
        {"damaged sentence", damaged, 7, 11},
    };
    for (const GroupCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Fills the table with junk, so that a count or entry left from the case before cannot
        // pass for a result.
        std::memset(&g_GpsSatellites, 0x55, sizeof g_GpsSatellites);
        for (const std::string& s : c.sentences)
            Feed(s);
        // The collected group goes into the table when a sentence of another kind arrives; without
        // this one the table would still hold the junk.
        Feed(TEXTBOOK);
        ASSERT_EQ(g_GpsSatellites.count, c.count);
        EXPECT_EQ(g_GpsSatellites.entries[c.count - 1].id, c.lastId);
        EXPECT_EQ(g_GsvPending, 0);
        EXPECT_EQ(g_SatellitesWithSignal, CountSatellitesWithSignal());
    }
    // The table is now that of the last case, whose first sentence was intact: entries 0 and 1 are
    // satellites 1 and 2 of View.
    EXPECT_EQ(g_GpsSatellites.entries[0].elevation, 10);
    EXPECT_EQ(g_GpsSatellites.entries[1].azimuth, 20);
}

TEST_F(NmeaReceiverTest, GpsDateFollowsEveryValidRmcAndIsKeptOncePerRun) {
    FixRecord r = Sydney();
    r.year = 2011;
    r.month = 12;
    r.day = 31;
    r.valid = false;
    // The void fix comes first, while no date is known, so a date taken from it would show.
    Feed(gpskit::WriteRmc(r, Style("GP", 4, Checksum::Good)));
    EXPECT_EQ(g_GpsDateKnown, 0);
    r.valid = true;
    Feed(gpskit::WriteRmc(r, Style("GP", 4, Checksum::Good)));
    EXPECT_EQ(g_GpsDateKnown, 1);
    EXPECT_EQ(g_GpsDate[0], 2011);
    EXPECT_EQ(g_GpsDate[1], 12);
    EXPECT_EQ(g_GpsDate[2], 31);
    EXPECT_EQ(settings_->CurrentDate.year, 2011);
    // The next day, across a change of year: the running date has to follow in all its parts.
    r.year = 2012;
    r.month = 1;
    r.day = 1;
    Feed(gpskit::WriteRmc(r, Style("GP", 4, Checksum::Good)));
    EXPECT_EQ(g_GpsDate[0], 2012);
    EXPECT_EQ(g_GpsDate[2], 1);
    // The run's first date stays in the settings.
    EXPECT_EQ(settings_->CurrentDate.year, 2011);
    EXPECT_EQ(settings_->CurrentDate.day, 31);
}

TEST_F(NmeaReceiverTest, LogFileNameIsTheLocalDateAndTime) {
    char name[64];
    // The caller's buffer is filled and returned, so the call can be used directly as an argument.
    EXPECT_EQ(MakeGpsLogFileName(name), name);
    win::SYSTEMTIME st;
    win::GetLocalTime(&st);
    // The month, day and time are padded to two digits: 9 June 2011, 08:18:36 gives
    // 20110609_081836.log.
    char expected[64];
    std::snprintf(expected, sizeof expected, "%d%02d%02d_%02d%02d%02d.log", st.wYear, st.wMonth,
                  st.wDay, st.wHour, st.wMinute, st.wSecond);
    EXPECT_STREQ(name, expected);
}

} // namespace test_nmea_receiver
