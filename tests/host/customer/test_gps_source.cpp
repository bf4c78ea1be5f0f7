/*
 * Checks how GPS text is grouped, chunked and configured, with no device or thread involved.
 * Synthetic sentences of exact length go through the replay grouping and the chunked feed, whose
 * callback gathers its output in a shared list that has to be cleared before each feed. The
 * remaining tests parse source settings into kind, path and port, then check which of three places
 * a setting is taken from, using a temporary folder mounted as the card.
 */
#include "host/standins/customer/gps_source.h"

#include "port/win_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace test_gps_source {

std::vector<std::string> s_Chunks;
int32_t Record(const uint8_t* bytes, int32_t count) {
    s_Chunks.emplace_back(reinterpret_cast<const char*>(bytes), size_t(count));
    return count;
}

// Pads with '1' to two short of `length`, then adds CR LF, so the result is exactly `length`
// bytes: GGA at 40 is 7 bytes of header, 31 of padding and 2 of line end. A `length` under 9 would
// cut into the header.
std::string Sentence(const char* type, int length) {
    std::string s = std::string("$GP") + type + ",";
    s.resize(size_t(length) - 2, '1');
    return s + "\r\n";
}

TEST(ReplayFixes, GroupsStartAtEachFurtherRmc) {
    std::string text = Sentence("GGA", 40) + Sentence("RMC", 50) + Sentence("GSA", 30) + "\r\n" +
                       Sentence("RMC", 50) + Sentence("GGA", 40) + Sentence("RMC", 50);
    std::vector<std::string> fixes = GroupReplayFixes(text);
    ASSERT_EQ(fixes.size(), 3u);
    // The first RMC opens no new group, so the GGA ahead of it stays in fix 0; the blank line
    // after GSA is dropped.
    EXPECT_EQ(fixes[0], Sentence("GGA", 40) + Sentence("RMC", 50) + Sentence("GSA", 30));
    EXPECT_EQ(fixes[1], Sentence("RMC", 50) + Sentence("GGA", 40));
    EXPECT_EQ(fixes[2], Sentence("RMC", 50));
    EXPECT_TRUE(GroupReplayFixes("").empty());
    EXPECT_EQ(GroupReplayFixes("$GPGGA,1").size(), 1u); // no line end at the end of the file
}

TEST(ReplayFixes, OneSentenceAChunkOfAtMost255Bytes) {
    std::string bytes;
    // Lengths run from 60 to 93, so two neighbours would often fit in 255 bytes (60 + 63 = 123);
    // twelve chunks therefore prove that sentences are not packed together.
    for (int i = 0; i < 12; ++i)
        bytes += Sentence(i % 2 ? "GSV" : "GSA", 60 + i * 3);
    s_Chunks.clear();
    FeedInChunks(bytes, Record);
    std::string joined;
    for (const std::string& chunk : s_Chunks) {
        EXPECT_EQ(chunk[0], '$');
        EXPECT_EQ(chunk.back(), '\n');
        joined += chunk;
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(s_Chunks.size(), 12u);

    // Noise before a sentence, a line without one and an overlong sentence.
    s_Chunks.clear();
    FeedInChunks("\x01\xffjunk" + Sentence("RMC", 50) + "no sentence\r\n$" + std::string(599, 'x'),
                 Record);
    ASSERT_EQ(s_Chunks.size(), 2u);
    EXPECT_EQ(s_Chunks[0], Sentence("RMC", 50));
    // The last sentence is 600 bytes with no line end: its first 255 come through and the rest
    // yields no further chunk.
    EXPECT_EQ(s_Chunks[1].size(), 255u);
    FeedInChunks("anything", nullptr); // no callback: nothing happens
}

TEST(GpsSourceText, ParsedKinds) {
    struct Case {
        const char* text;
        GpsSourceKind kind;
        const char* path;
        int32_t port;
    };
    const Case cases[] = {
        {"FILE:gps\\drive.nmea", GPS_SOURCE_REPLAY, "gps\\drive.nmea", 2947},
        {" /dev/ttyUSB0 ", GPS_SOURCE_SERIAL, "/dev/ttyUSB0", 2947},
        {"GPSD", GPS_SOURCE_GPSD, "", 2947},
        {"GPSD:3000", GPS_SOURCE_GPSD, "", 3000},
        {"GPSD:127.0.0.1:3001", GPS_SOURCE_GPSD, "", 3001},
        {"GPSD:localhost:3002", GPS_SOURCE_GPSD, "", 3002},
        {"GPSD:10.0.0.1:3000", GPS_SOURCE_NONE, "", 2947},
        {"GPSD:99999", GPS_SOURCE_NONE, "", 2947},
        {"GPSD:12ab", GPS_SOURCE_NONE, "", 2947},
        {"COM1:", GPS_SOURCE_NONE, "", 2947},
        {"FILE:", GPS_SOURCE_NONE, "", 2947},
        {"", GPS_SOURCE_NONE, "", 2947},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GpsSource source = ParseGpsSource(c.text, 9600);
        EXPECT_EQ(source.kind, c.kind);
        EXPECT_EQ(source.path, c.path);
        EXPECT_EQ(source.port, c.port);
    }
    EXPECT_EQ(ParseGpsSource("/dev/x", 0).baud, 4800);
}

TEST(GpsSourceText, SettingThenPortFileThenConfiguredPort) {
    std::filesystem::path card =
        std::filesystem::temp_directory_path() / ("navi_gpsport_" + std::to_string(::getpid()));
    std::filesystem::create_directories(card);
    ASSERT_EQ(port::MountCard(card.string()), 1);
    const std::string folder = port::kDefaultProgramFolder;
    ::unsetenv("NAVI_GPS_SOURCE");

    int32_t baud = 4800;
    EXPECT_EQ(ChooseGpsSourceText(folder, "COM1:", &baud), "COM1:");
    EXPECT_EQ(baud, 4800);

    // The temporary stream closes at the end of this statement, so the file is complete before the
    // next call reads it.
    std::ofstream(card / "GPSPORT.TXT") << "BAUDRATE=9600\r\nCOMMPORT = FILE:r.nmea\r\n";
    EXPECT_EQ(ChooseGpsSourceText(folder, "COM1:", &baud), "FILE:r.nmea");
    EXPECT_EQ(baud, 9600);

    ::setenv("NAVI_GPS_SOURCE", "GPSD:4000", 1);
    // GPSPORT.TXT is still on the card here, so this shows the environment overriding it.
    EXPECT_EQ(ChooseGpsSourceText(folder, "COM1:", &baud), "GPSD:4000");
    ::unsetenv("NAVI_GPS_SOURCE");
    port::UnmountAll();
    std::filesystem::remove_all(card);
}

} // namespace test_gps_source
