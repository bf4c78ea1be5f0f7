// The transit data file: the read window's seek and read rules, the record readers, the two
// ways names are stored, and counts and names from the file that must not be trusted.
#include "search/transit/transit_file.h"
#include "tests/search/transit/transit_fixture.h"

#include "platform/fileio.h"

#include <gtest/gtest.h>

namespace test_transit_file {

using namespace transit_fixture;

Net Small() {
    Net net;
    net.at = {{'A', {X0, Y0}}, {'B', {X0 + 4700, Y0}}, {'C', {X0 + 9400, Y0}}};
    net.lines = {{u"五路", "ABC"}};
    return net;
}

class TransitFileTest : public TransitTest {
public:
    // A city file of `bytes` bytes, byte i holding i & 0xFF, read through a window of 16 KiB,
    // from the card or, `held`, from a copy in memory.
    void OpenRawFile(uint32_t bytes, bool held) {
        if (context_.cityFile != nullptr) FileClose(context_.cityFile);
        data_.resize(bytes);
        for (uint32_t i = 0; i < bytes; ++i)
            data_[i] = uint8_t(i);
        FILE* f = std::fopen(Host("raw.pxd").c_str(), "wb");
        std::fwrite(data_.data(), 1, data_.size(), f);
        std::fclose(f);
        context_.cityFile = FileOpen("\\Storage Card\\Navi\\raw.pxd", "rb");
        ASSERT_NE(context_.cityFile, nullptr);
        context_.openFlag = 1;
        context_.window = {buffer_, TRANSIT_WINDOW_BYTES, 0, -1, 0, buffer_};
        context_.held = held ? data_.data() : nullptr;
        context_.heldSize = held ? int32_t(bytes) : 0;
    }
    void TearDown() override {
        if (context_.window.buffer == buffer_) {
            FileClose(context_.cityFile);
            context_.cityFile = nullptr;
            context_.window = {};
            context_.held = nullptr;
        }
        TransitTest::TearDown();
    }
    uint8_t buffer_[TRANSIT_WINDOW_BYTES];
    std::vector<uint8_t> data_;
};

class TransitWindowTest : public TransitFileTest, public ::testing::WithParamInterface<bool> {};
INSTANTIATE_TEST_SUITE_P(FromTheCardOrHeld, TransitWindowTest, ::testing::Bool());

TEST_P(TransitWindowTest, TheWindowKeepsItsLast32BytesOutOfReachOfASeek) {
    OpenRawFile(60000, GetParam());
    ReadWindow& w = context_.window;
    ASSERT_EQ(TransitSeek(&context_, 100, 0), 0);
    EXPECT_EQ(w.start, 100);
    EXPECT_EQ(w.valid, TRANSIT_WINDOW_BYTES);
    struct Case {
        int32_t target;
        int32_t start; // of the window afterwards
    } cases[] = {
        {100 + TRANSIT_WINDOW_BYTES - 33, 100}, // inside: the cursor moves
        {100 + TRANSIT_WINDOW_BYTES - 32, 100 + TRANSIT_WINDOW_BYTES - 32}, // the margin: reload
        {50, 50},                                                           // before the window
    };
    for (const Case& c : cases) {
        ASSERT_EQ(TransitSeek(&context_, c.target, 0), 0);
        EXPECT_EQ(w.start, c.start) << c.target;
        EXPECT_EQ(w.start + w.cursor, c.target);
        uint8_t b = 0;
        EXPECT_EQ(TransitReadBytes(&context_, &b, 1), 1);
        EXPECT_EQ(b, uint8_t(c.target));
    }
    // Relative seeks count from the cursor.
    ASSERT_EQ(TransitSeek(&context_, 10, 1), 0);
    EXPECT_EQ(w.start + w.cursor, 61);
}

TEST_P(TransitWindowTest, AReadToTheLastValidByteReloadsAndOneAcrossTheEndReportsZero) {
    OpenRawFile(20000, GetParam());
    ReadWindow& w = context_.window;
    ASSERT_EQ(TransitSeek(&context_, 0, 0), 0);
    w.cursor = TRANSIT_WINDOW_BYTES - 4; // as a run of reads would leave it
    uint8_t b[8] = {};
    EXPECT_EQ(TransitReadBytes(&context_, b, 4), 4);
    EXPECT_EQ(w.start, TRANSIT_WINDOW_BYTES - 4); // reloaded first
    EXPECT_EQ(b[0], uint8_t(TRANSIT_WINDOW_BYTES - 4));
    ASSERT_EQ(TransitSeek(&context_, 19998, 0), 0);
    std::memset(b, 0xEE, sizeof b);
    EXPECT_EQ(TransitReadBytes(&context_, b, 4), 0);
    EXPECT_EQ(b[0], uint8_t(19998));
    EXPECT_EQ(b[1], uint8_t(19999));
    EXPECT_EQ(b[2], 0xEE); // nothing beyond the end
    // A stored 0xFFFF reads as -1; 0xFFFE as -2.
    ASSERT_EQ(TransitSeek(&context_, 255, 0), 0); // bytes 0xFF 0x00
    EXPECT_EQ(TransitReadI16(&context_), 255);
    OpenRawFile(4, GetParam());
    Patch("raw.pxd", 0, {0xFF, 0xFF, 0xFE, 0xFF});
    data_ = {0xFF, 0xFF, 0xFE, 0xFF};
    ASSERT_EQ(TransitSeek(&context_, 0, 0), 0);
    EXPECT_EQ(TransitReadI16(&context_), -1);
    EXPECT_EQ(TransitReadI16(&context_), -2);
}

TEST_F(TransitFileTest, NamesBySlotsOrPoolsByVersion) {
    // Names longer than their slots show where they were read from: a slot holds 22
    // characters of a station or stop and 20 of a line.
    std::u16string station(30, u'站'), stop(26, u'口'), line(24, u'线');
    struct Case {
        int32_t version;
        std::u16string station, stop, line; // empty: no name
    } cases[] = {
        {kPoolVersion - 1, station.substr(0, 22), stop.substr(0, 22), line.substr(0, 20)},
        {kPoolVersion, station, stop, line},
        {kPoolVersion + 1, u"", u"", u""},
    };
    for (const Case& c : cases) {
        City city = BuildCity(Small());
        city.stations[1].name = station;
        city.stops[2].name = stop;
        city.lines[0].name = line;
        TransitClose(&nav_);
        Open({city}, c.version);
        char16_t name[64] = {};
        auto read = [&](int32_t (*get)(uint32_t, char16_t*, int32_t), uint32_t i) {
            std::memset(name, 0x55, sizeof name);
            return get(i, name, sizeof name) == 0 ? std::u16string(name) : std::u16string();
        };
        EXPECT_EQ(read(TransitGetStationName, 1), c.station) << c.version;
        EXPECT_EQ(read(TransitGetStopName, 2), c.stop) << c.version;
        EXPECT_EQ(read(TransitGetLineName, 0), c.line) << c.version;
        EXPECT_EQ(TransitGetStationName(0xFFFF, name, sizeof name), -1);
        // Other records stay readable whatever the version.
        StationDetail d{};
        EXPECT_EQ(TransitGetStationDetail(2, &d), 0);
        EXPECT_EQ(d.x, X0 + 9400);
    }
    // A short buffer still ends with a terminator.
    TransitClose(&nav_);
    Open({BuildCity(Small())});
    char16_t two[2] = {u'#', u'#'};
    ASSERT_EQ(TransitGetStationName(1, two, sizeof two), 0);
    EXPECT_EQ(two[0], u'站');
    EXPECT_EQ(two[1], 0);
}

TEST_F(TransitFileTest, RecordsWithAllTheirSlotsAndLists) {
    City city = BuildCity(Small());
    // Station A gathers eight stops; stop 1 (of B) serves no line.
    for (int i = 0; i < 7; ++i) {
        city.stops.push_back({0, {X0 + 20 * i, Y0 - 20}, {0}, u"A口", 0});
        city.stations[0].stops.push_back(uint16_t(city.stops.size() - 1));
    }
    city.stops[1].lines.clear();
    Open({city});
    StationRecord r{};
    ASSERT_EQ(TransitReadStation(&context_, 0, &r), 0);
    EXPECT_EQ(r.stopCount, 8);
    EXPECT_EQ(r.stops[7], city.stops.size() - 1);
    StationDetail d{};
    ASSERT_EQ(TransitGetStationDetail(0, &d), 0);
    EXPECT_EQ(d.count, 8);
    EXPECT_EQ(d.entries[7].x, X0 + 120);
    StopEntry e{};
    EXPECT_EQ(TransitGetStopEntry(1, &e), 65535); // no serving line
    EXPECT_EQ(TransitGetStopEntry(2, &e), 0);
    EXPECT_EQ(TransitReadStop(&context_, 0xFFFF, nullptr), -2);
    EXPECT_EQ(TransitReadStation(&context_, 0xFFFF, &r), -1);
    LinkRecord link{};
    EXPECT_EQ(TransitReadLink(&context_, 0xFFFF, &link), -1);
    // A line of n links has n + 1 stops in its list.
    StopListItem items[TRANSIT_MAX_STOP_ITEMS];
    int32_t n = 0;
    ASSERT_EQ(TransitReadStopItems(&context_, 0, items, &n), 0);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(items[2].station, 2);
}

TEST_F(TransitFileTest, CountsFromTheFileAreCutToTheirLists) {
    City city = BuildCity(Small());
    CityLayout l{};
    const size_t bytes = CityFile(city, kPoolVersion, &l).size();
    Open({city});
    // A station claiming 300 stops, a line claiming 30,000 links, a stop claiming 1,000 lines:
    // every list stays within its bound (AddressSanitizer watches the arrays). The file goes on
    // behind its tables, so that the longest lists are read whole.
    Patch("city0.pxd", bytes, std::vector<uint8_t>(64 * 1024, 0));
    Patch("city0.pxd", l.stationTable + 2, U16(300));
    Patch("city0.pxd", l.lineIndexTable + 2, U16(30000));
    Patch("city0.pxd", l.stopTable + 32 + 2, U16(1000));
    ASSERT_EQ(TransitSelectCity(0), 0);
    StationRecord r{};
    ASSERT_EQ(TransitReadStation(&context_, 0, &r), 0);
    EXPECT_EQ(r.stopCount, 8);
    StopListItem items[TRANSIT_MAX_STOP_ITEMS];
    int32_t n = 0;
    ASSERT_EQ(TransitReadStopItems(&context_, 0, items, &n), 0);
    EXPECT_EQ(n, TRANSIT_MAX_STOP_ITEMS);
    LineNameEntry lines[300];
    EXPECT_LE(TransitGetStopLines(1, lines, 300), TRANSIT_STOP_LINES);
    StationDetail d{};
    EXPECT_EQ(TransitGetStationDetail(0, &d), 0);
    EXPECT_LE(d.count, TRANSIT_STATION_ENTRIES);
    LineDetail* detail = new LineDetail;
    EXPECT_EQ(TransitGetLineDetail(0, detail), 0);
    EXPECT_LE(detail->stationCount, TRANSIT_LINE_STATIONS);
    delete detail;
    // Negative counts read as none.
    Patch("city0.pxd", l.stationTable + 2, U16(0xFFF0));
    Patch("city0.pxd", l.lineIndexTable + 2, U16(0x8000));
    Patch("city0.pxd", 154, U16(0xFFFF)); // station count
    ASSERT_EQ(TransitSelectCity(0), 0);
    ASSERT_EQ(TransitReadStation(&context_, 0, &r), 0);
    EXPECT_EQ(r.stopCount, 0);
    ASSERT_EQ(TransitReadStopItems(&context_, 0, items, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(TransitGetStationCount(&nav_), 0);
    StationNameEntry found[8];
    EXPECT_EQ(TransitSearchStations(u"", found, 8), 0);
}

// A header whose counts claim tables past the file's end leaves the city closed (a damaged
// header, which every walk of the table would read past the end); a record or list that runs
// into the end fails instead of handing out the zeros it never read.
TEST_F(TransitFileTest, CountsPastTheFileAndReadsPastItsEndFail) {
    City city = BuildCity(Small());
    CityLayout l{};
    const std::vector<uint8_t> file = CityFile(city, kPoolVersion, &l);
    const struct {
        const char* what;
        size_t at;
        uint16_t count;
    } counts[] = {
        {"lines", 152, 32767},
        {"stations", 154, 32767},
        {"stops", 156, 32767},
        {"places", 162, 32767},
    };
    for (const auto& c : counts) {
        SCOPED_TRACE(c.what);
        Open({city});
        ASSERT_EQ(TransitIsReady(), 0);
        Patch("city0.pxd", c.at, U16(c.count));
        EXPECT_EQ(TransitSelectCity(0), -1);
        EXPECT_EQ(TransitIsReady(), -2);
        StationNameEntry found[8];
        EXPECT_EQ(TransitSearchStations(u"", found, 8), 0);
        TransitClose(&nav_);
    }
    // Sound counts; a line's stop list that runs past the end.
    Open({city});
    StopListItem items[TRANSIT_MAX_STOP_ITEMS];
    int32_t n = 0;
    ASSERT_EQ(TransitReadStopItems(&context_, 0, items, &n), 0);
    EXPECT_EQ(n, 3);
    Patch("city0.pxd", l.lineIndexTable + 8, U32(uint32_t(file.size()) - l.stopItemPool - 20));
    ASSERT_EQ(TransitSelectCity(0), 0);
    EXPECT_EQ(TransitReadStopItems(&context_, 0, items, &n), -1);
    EXPECT_EQ(n, 0);
    LineDetail* detail = new LineDetail;
    EXPECT_EQ(TransitGetLineDetail(0, detail), -1);
    delete detail;
    // A list that starts past the end is not even sought.
    Patch("city0.pxd", l.lineIndexTable + 8, U32(uint32_t(file.size()) + 4));
    ASSERT_EQ(TransitSelectCity(0), 0);
    EXPECT_EQ(TransitReadStopItems(&context_, 0, items, &n), -1);
}

TEST_F(TransitFileTest, ACityFileNameIsAPlainNameOrNothing) {
    City city = BuildCity(Small());
    Open({city});
    const size_t nameAt = 160 + 52;
    struct Case {
        std::string name;
        int32_t result;
    } cases[] = {
        {"city0.pxd", 0},
        {"", -1},
        {".", -1},
        {"..", -1},
        {"../city0.pxd", -1},
        {"a\\city0.pxd", -1},
        {"c:city0.pxd", -1},
        {std::string(32, 'c'), -1}, // not terminated within its 32 bytes
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> field(32, 0);
        std::memcpy(field.data(), c.name.data(), std::min<size_t>(c.name.size(), 32));
        Patch("ptdata.pxd", nameAt, field);
        TransitClose(&nav_); // the index file is read through its own buffer
        ASSERT_EQ(TransitOpen(&nav_), 0);
        EXPECT_EQ(TransitSelectCity(0), c.result) << c.name;
    }
    // A folder that makes the joined path pass 128 bytes.
    Patch("ptdata.pxd", nameAt, {'c', 'i', 't', 'y', '0', '.', 'p', 'x', 'd', 0});
    TransitClose(&nav_);
    ASSERT_EQ(TransitOpen(&nav_), 0);
    std::string folder(120, 'f');
    std::memcpy(context_.dataFolder, folder.c_str(), folder.size() + 1);
    EXPECT_EQ(TransitSelectCity(0), -1);
}

TEST_F(TransitFileTest, TheDirectoryRefusesIndexesOutsideIt) {
    City one = BuildCity(Small()), two = BuildCity(Small(), "city1.pxd");
    two.name = u"小城";
    two.code = 990200;
    two.dataOffset = 64; // the city's data need not start the file
    Open({one, two});
    EXPECT_EQ(TransitGetCityCount(&nav_), 2);
    CityInfo info{};
    for (int32_t bad : {-1, 2, 1000})
        EXPECT_EQ(TransitGetCityEntry(&nav_, bad, &info), -1) << bad;
    ASSERT_EQ(TransitGetCityEntry(&nav_, 1, &info), 0);
    EXPECT_EQ(info.code, 990200u);
    EXPECT_EQ(std::u16string(info.name), u"小城");
    ASSERT_EQ(TransitSelectCity(1), 0);
    char16_t name[20];
    ASSERT_EQ(TransitGetCurrentCityName(name), 0);
    EXPECT_EQ(std::u16string(name), u"小城");
    StationDetail d{};
    ASSERT_EQ(TransitGetStationDetail(1, &d), 0);
    EXPECT_EQ(d.x, X0 + 4700);
    // A failed selection after the old file was closed leaves no city open.
    std::filesystem::resize_file(Host("city1.pxd"), 100);
    EXPECT_EQ(TransitSelectCity(1), -1);
    EXPECT_EQ(TransitIsReady(), -2);
}

} // namespace test_transit_file
