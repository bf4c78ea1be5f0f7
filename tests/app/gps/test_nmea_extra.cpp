// The receiver's routines that input mode 5 does not reach: colon and hex fields, the checked
// satellite group, table cleaning, merging with the fix and the made-up view.
#include "locate/gps/nmea_extra.h"
#include "tests/app/gps/gps_fixture.h"
#include "tools/gpskit/nmea_writer.h"

#include <set>

namespace test_nmea_extra {

// Calls the parsing and satellite-table routines directly, mostly on tables built by hand, so that
// each expected entry can be followed from its input. The field parsers turn text into numbers and
// give 0 for damaged input. The table routines edit a SatelliteTable in place, while the made-up
// view and the use count also go through globals, which the tests set or read around the call.
class NmeaExtraTest : public GpsTest {};

TEST_F(NmeaExtraTest, ColonTimeAndHexFields) {
    EXPECT_EQ(ParseColonTime("08:18:36"), 81836u);
    // The fraction of a second is dropped, not rounded; rounding up would leave the range of a
    // clock time.
    EXPECT_EQ(ParseColonTime("23:59:59.5"), 235959u);
    EXPECT_EQ(ParseColonTime(""), 0u);
    EXPECT_EQ(ParseHexNumber("1aF.9"), 0x1AFu);
    EXPECT_EQ(ParseHexNumber("zz"), 0u);
    uint32_t a = 0, b = 0, c = 0;
    // The leading dollar sign is skipped and a fraction ignored, so ff.1 reads as 0xFF.
    ParseHexFields("$0C,ff.1,10", &a, &b, &c);
    EXPECT_EQ(a, 0x0Cu);
    EXPECT_EQ(b, 0xFFu);
    EXPECT_EQ(c, 0x10u);
}

TEST_F(NmeaExtraTest, LatitudeAndLongitudeFields) {
    // 51.65 minutes are 516,500 ten-thousandths of 6 units each: 133,200,000 + 3,099,000 =
    // 136,299,000, negative for south.
    EXPECT_EQ(ParseNmeaLatitude("3751.6500", 'S'), -(37 * 3600000 + 516500 * 6));
    EXPECT_EQ(ParseNmeaLatitude("3751.65", 'N'), 37 * 3600000 + 516500 * 6);
    // The fifth decimal is cut off: 7.36009 minutes count as 73,600 ten-thousandths.
    EXPECT_EQ(ParseNmeaLongitude("14507.36009", 'W'), -(145 * 3600000 + 73600 * 6));
    EXPECT_EQ(ParseNmeaLongitude("0", 'E'), 0);
    // Damaged fields read as empty ones (the fuzzer's find: 2235 degrees overflowed).
    EXPECT_EQ(ParseNmeaLatitude("223500000.5", 'N'), 0);
    EXPECT_EQ(ParseNmeaLatitude("1234567890123", 'N'), 0);
    EXPECT_EQ(ParseNmeaLatitude("3799.0", 'N'), 0);
    // Exactly 180 degrees is still a valid longitude.
    EXPECT_EQ(ParseNmeaLongitude("18000.0000", 'W'), -180 * 3600000);
}

TEST_F(NmeaExtraTest, CheckedGroupEmptiesTheTableAboveTwelve) {
    std::vector<gpskit::SatelliteView> view;
    for (int i = 0; i < 13; ++i)
        view.push_back({i + 1, 10, 20, 30});
    std::string text;
    for (const std::string& s : gpskit::WriteGsv(view, gpskit::SentenceStyle{}))
        text += s;
    SatelliteTable table{};
    ParseGsv(text.c_str(), &table);
    EXPECT_EQ(table.count, 12);
    // The table still holds the twelve entries of the plain parser, so a count of 0 shows that the
    // checked one empties it.
    ParseGsvChecked(text.c_str(), &table);
    EXPECT_EQ(table.count, 0);
    view.pop_back();
    text.clear();
    for (const std::string& s : gpskit::WriteGsv(view, gpskit::SentenceStyle{}))
        text += s;
    ParseGsvChecked(text.c_str(), &table);
    EXPECT_EQ(table.count, 12);
}

TEST_F(NmeaExtraTest, CleaningDropsBadIdsAndZeroesBadValues) {
    SatelliteTable table{};
    table.count = 5;
    table.entries[0] = {0, 10, 10, 10};
    // Each value is one past its limit: the satellite stays, but its elevation, azimuth and signal
    // become 0.
    table.entries[1] = {5, 91, 361, 101};
    table.entries[2] = {33, 10, 10, 10};
    table.entries[3] = {32, 90, 360, 100};
    table.entries[4] = {1, -1, -1, -1};
    CleanSatelliteTable(&table);
    // Ids 0 and 33 go and the others close up in order: 5, 32, 1. Entry 3 held id 32 before, so
    // its 0 below shows that the freed slot is cleared.
    ASSERT_EQ(table.count, 3);
    EXPECT_EQ(table.entries[0].id, 5);
    EXPECT_EQ(table.entries[0].elevation, 0);
    EXPECT_EQ(table.entries[0].azimuth, 0);
    EXPECT_EQ(table.entries[0].signal, 0);
    EXPECT_EQ(table.entries[1].id, 32);
    EXPECT_EQ(table.entries[1].signal, 100);
    EXPECT_EQ(table.entries[2].id, 1);
    EXPECT_EQ(table.entries[3].id, 0);
}

TEST_F(NmeaExtraTest, MergingMakesTheTableAgreeWithTheFix) {
    SatelliteTable table{};
    table.count = 3;
    table.entries[0] = {3, 10, 10, 30};
    table.entries[1] = {7, 10, 10, 0};
    table.entries[2] = {9, 10, 10, 35};
    GpsFix f{};
    // Two satellites have signal but the fix counts one: the first keeps its 30 and the later one
    // is silenced.
    f.satellites = 1;
    MergeSatellitesWithFix(&f, &table);
    EXPECT_EQ(table.entries[0].signal, 30);
    EXPECT_EQ(table.entries[2].signal, 0);
    // Now the fix counts more satellites than the table has with signal, so the table has to gain
    // some until five are heard.
    f.satellites = 5;
    MergeSatellitesWithFix(&f, &table);
    int heard = 0;
    std::set<int> ids;
    for (int i = 0; i < table.count; ++i) {
        heard += table.entries[i].signal > 0;
        ids.insert(table.entries[i].id);
    }
    EXPECT_EQ(heard, 5);
    EXPECT_EQ(int(ids.size()), table.count); // made-up ids are new
}

TEST_F(NmeaExtraTest, MadeUpViewFollowsTheFix) {
    fix_.satellites = 7;
    SynthesizeSatelliteView();
    ASSERT_EQ(g_GpsSatellites.count, 7);
    std::set<int> ids;
    for (int i = 0; i < 7; ++i) {
        const SatelliteEntry& e = g_GpsSatellites.entries[i];
        ids.insert(e.id);
        EXPECT_GE(e.id, 1);
        EXPECT_LE(e.id, 12);
        EXPECT_LE(e.elevation, 89);
        EXPECT_LE(e.azimuth, 359);
        EXPECT_GE(e.signal, 39);
        EXPECT_LE(e.signal, 48);
    }
    EXPECT_EQ(ids.size(), 7u);
}

TEST_F(NmeaExtraTest, GsaIdsMarkUseInModesOneToThree) {
    g_GpsInputMode = 2;
    SatelliteTable table{};
    table.count = 3;
    table.entries[0] = {3, 10, 10, 0};
    table.entries[1] = {7, 10, 10, 40};
    table.entries[2] = {9, 10, 10, 35};
    int32_t ids[SATELLITE_SLOTS] = {3, 9};
    // Ids 3 and 9 are in use: 3 had no signal and gets 1, 9 keeps its 35, and 7, which is not
    // listed, loses its 40.
    UpdateSatelliteUse(&table, ids);
    EXPECT_EQ(g_SatellitesWithSignal, 2);
    EXPECT_EQ(table.entries[0].signal, 1);
    EXPECT_EQ(table.entries[1].signal, 0);
    EXPECT_EQ(table.entries[2].signal, 35);
}

} // namespace test_nmea_extra
