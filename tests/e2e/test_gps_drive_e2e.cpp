// A kit drive through the whole program: the stand-in GPS port takes it from the sample card's
// replay file, from a serial receiver (a pseudo-terminal) or from gpsd on a loopback port, the
// receiver takes each sentence on the main thread, and every valid fix inside the map window
// after the first tick runs through the positioning step into VehicleState, converted, and no
// other: position, heading from its course, speed and time; off road (no link, no match
// quality, no off-route alarm). Invalid fixes and fixes outside the window leave the car where
// it was. The fix state, the satellite table and the date follow, and the clock is set once.
#include "port/win_debug.h"
#include "port/win_text.h"
#include "port/win_time.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/gpsd_runner.h"
#include "tests/harness/pty.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace test_gps_drive_e2e {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
constexpr int kSlowdown = 5;
#else
constexpr int kSlowdown = 1;
#endif

// One publish of the positioning step into VehicleState, as the debug output lists it.
struct Positioned {
    int32_t lon, lat, heading, speed;
    uint32_t time; // ms of the fix's time of day
    uint32_t link;
    int32_t linkClass;
    uint32_t flags;
};

// The publishes after the start-up's own (the start position, no fix time).
std::vector<Positioned> PositioningLog() {
    std::vector<Positioned> out;
    for (const std::string& line : port::DebugOutputLines()) {
        Positioned p{};
        if (std::sscanf(line.c_str(), "VehicleState %d %d %d %d %u %u %d %X", &p.lon, &p.lat,
                        &p.heading, &p.speed, &p.time, &p.link, &p.linkClass, &p.flags) == 8 &&
            !(out.empty() && p.time == 0))
            out.push_back(p);
    }
    return out;
}

class GpsDriveEndToEnd : public HarnessCardTest {
protected:
    void TearDown() override {
        ::unsetenv("NAVI_GPS_SOURCE");
        HarnessCardTest::TearDown();
        port::ClockResetWallOffset(); // the drive set the clock
    }
    // The sample card, with GPS time setting the system clock.
    void LayCard() {
        LayStartableCard(card_);
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetNumber(config.get(), "ClockSyncSetting", 1);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
    }
    // Starts the program and takes it past the start-up and its notice to the main map.
    void StartToTheMainMap(bool locateLog = false) {
        port::DebugOutputClear();
        HarnessOptions options;
        options.card = card_;
        options.locateLog = locateLog;
        ASSERT_EQ(HarnessStart(options), kHostOk);
        for (int s = 0; s < 7; ++s)
            HarnessAdvance(1000);
        HarnessTap(400, 240);
    }
    std::string Standin() const { return card_ + "/naviSCH.DLL"; }
    int32_t TimeSyncs() const {
        auto fn = LoadedEntry<int32_t (*)()>(Standin(), "CusStandin_TimeSyncCount");
        return fn != nullptr ? fn() : -1;
    }
    // What the receiver should hold once the drive's last fix is in.
    static void ExpectDriveEndState(const NaviGpsProbe& probe, const gpskit::DriveSpec& spec) {
        EXPECT_EQ(probe.gpsFixState, 0);
        // Taken once per run, from the first valid fix: the day the drive started.
        EXPECT_EQ(probe.dateYear, spec.year);
        EXPECT_EQ(probe.dateMonth, spec.month);
        EXPECT_EQ(probe.dateDay, spec.day);
        EXPECT_EQ(probe.clockSynced, 1);
        // Setting 1 gives the library the local date and time (GPS time plus eight hours) of
        // one of the first fixes, which it sets as the unit's local clock: the morning after
        // the drive's first UTC day when it starts late in the evening (the stand-in clock
        // started on 1 January).
        namespace chr = std::chrono;
        const chr::year_month_day local{
            chr::sys_days{chr::year{spec.year} / spec.month / spec.day} +
            chr::days{(spec.hour + 8) / 24}};
        win::SYSTEMTIME now{};
        win::GetLocalTime(&now);
        EXPECT_EQ(now.wYear, int(local.year()));
        EXPECT_EQ(now.wMonth, unsigned(local.month()));
        EXPECT_EQ(now.wDay, unsigned(local.day()));
        EXPECT_GE(now.wHour, 7);
        EXPECT_LE(now.wHour, 8);
        // The kit reports nine GPS satellites, then four GLONASS ones, of which three still
        // fit into the twelve slots.
        const SatelliteTable& t = probe.satellites;
        ASSERT_EQ(t.count, 12);
        for (int i = 0; i < 9; ++i) {
            EXPECT_EQ(t.entries[i].id, 3 + 3 * i) << i;
            EXPECT_EQ(t.entries[i].signal, 30 + i) << i;
        }
        EXPECT_EQ(t.entries[9].id, 65);
        EXPECT_EQ(t.entries[10].id, 66);
        EXPECT_EQ(t.entries[11].id, 72);
        EXPECT_EQ(t.entries[11].signal, 0);
    }
};

// The valid fixes of the moving car inside the window from `first` on, and no other, each
// published once in order: the car matched onto the card's roads (the kit drives the card's
// links from Vaduz to Schaan), on a followed road for nearly all of them once matching has
// settled, with its link, class, quality and state in the flag word.
void ExpectPositioned(const std::vector<Positioned>& log,
                      const std::vector<gpskit::DriveFix>& drive, size_t first) {
    std::vector<const gpskit::DriveFix*> expected;
    for (size_t i = first; i < drive.size(); ++i)
        if (drive[i].record.valid && !drive[i].outside &&
            drive[i].record.speedKnots * 1852.0 > 5000.0)
            expected.push_back(&drive[i]);
    ASSERT_GE(log.size() * 10, expected.size() * 9) << log.size() << " of " << expected.size();
    // Metres at the card's latitude (47.5 and 32.4 units a metre).
    auto metres = [](double dx, double dy) { return std::hypot(dx / 47.5, dy / 32.4); };
    size_t k = 0, onRoad = 0, settled = 0;
    double sum = 0, worst = 0;
    for (size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        while (k < expected.size() && expected[k]->utcTime * 1000 != log[i].time)
            ++k;
        ASSERT_LT(k, expected.size()) << "a publish of no moving fix, or out of order";
        const gpskit::DriveFix& f = *expected[k++];
        const double off = metres(log[i].lon - f.lon, log[i].lat - f.lat);
        sum += off;
        worst = std::max(worst, off);
        const uint32_t state = (log[i].flags >> 27) & 3u, quality = (log[i].flags >> 25) & 3u;
        const bool road = log[i].linkClass >= 0;
        // On a road: its link, the state of a followed road or of one being confirmed; no route,
        // so quality 3 (a road off the route). Off road: no link and quality 0.
        if (road) {
            EXPECT_NE(log[i].link, 0xFFFFu);
            EXPECT_EQ(quality, 3u);
        } else {
            EXPECT_EQ(log[i].link, 0xFFFFu);
            EXPECT_EQ(quality, 0u);
            EXPECT_NE(state, 2u);
        }
        if (i >= 10) {
            ++settled;
            onRoad += road && state == 2;
        }
        EXPECT_EQ(log[i].flags & 0x000FFFFFu, 0u);
    }
    std::printf("published %zu of %zu moving fixes, %zu of %zu settled ones on a followed road, "
                "mean %.1f m from the fix, at most %.1f m\n",
                log.size(), expected.size(), onRoad, settled, sum / double(log.size()), worst);
    EXPECT_GE(onRoad * 100, settled * 95);
    // A matched car held at a junction or refused a backward jump falls behind its fix for some
    // seconds; on the whole it stays with the drive.
    EXPECT_LT(sum / double(log.size()), 15.0);
}

TEST_F(GpsDriveEndToEnd, VehicleStateFollowsEveryValidFixInsideTheWindow) {
    LayCard();
    gpskit::DriveSpec spec = gpskit::SampleCardDriveOf(SampleCardTemplate());
    std::vector<gpskit::DriveFix> drive = gpskit::MakeDrive(spec);
    StartToTheMainMap(true);
    for (int s = 8; s < spec.seconds + 15 && HarnessRunning(); ++s)
        HarnessAdvance(1000);
    ASSERT_TRUE(HarnessRunning());
    ExpectDriveEndState(ProbeGps(), spec);
    EXPECT_EQ(TimeSyncs(), 1);
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);

    std::vector<Positioned> log = PositioningLog();
    ASSERT_FALSE(log.empty());
    // Fixes before the first screen and the first tick itself are not positioned.
    size_t first = 0;
    while (first < drive.size() && drive[first].utcTime * 1000 != log[0].time)
        ++first;
    ASSERT_LT(first, 15u);
    ASSERT_GE(first, 1u);
    ExpectPositioned(log, drive, first);
    // The locate log (the launcher's --locate-log) lists the same published positions.
    std::vector<Positioned> listed;
    if (FILE* f = std::fopen((card_ + "/zeb_locate.log").c_str(), "r")) {
        for (Positioned p{};
             std::fscanf(f, "%u %d %d %d %d", &p.time, &p.lon, &p.lat, &p.heading, &p.speed) == 5;)
            listed.push_back(p);
        std::fclose(f);
    }
    ASSERT_EQ(listed.size(), log.size());
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(listed[i].time, log[i].time) << i;
        EXPECT_EQ(listed[i].lon, log[i].lon) << i;
        EXPECT_EQ(listed[i].lat, log[i].lat) << i;
    }
    // The drive is long enough for the filter to take over, and it crossed midnight: fixes on
    // both sides came through.
    EXPECT_NE(std::abs(log.back().lon - drive.back().lon) +
                  std::abs(log.back().lat - drive.back().lat),
              0);
    EXPECT_LT(log.back().time, 10000u * 1000);
}

// The bar at the bottom of the main map names the road by the car as the drive goes on: the
// name of one of the road lines the map's own road query finds by the point it was asked about,
// on the bar centred at the skin's place.
TEST_F(GpsDriveEndToEnd, TheRoadNameBarNamesTheRoadByTheCar) {
    LayCard();
    StartToTheMainMap();
    int named = 0, asked = 0;
    for (int s = 8; s < 200 && HarnessRunning(); ++s) {
        HarnessAdvance(1000);
        if (s % 20 != 0) continue;
        auto fn = LoadedEntry<int32_t (*)(NaviRoadNameBarProbe*)>(NaviProbedLibraryPath(),
                                                                  "NaviProbeRoadNameBar");
        ASSERT_NE(fn, nullptr);
        NaviRoadNameBarProbe probe{};
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok));
        ASSERT_EQ(ok, 1);
        const std::u16string bar = probe.name;
        if (probe.nearCount == 0) continue;
        ++asked;
        bool found = false;
        for (int i = 0; i < probe.nearCount && i < 8; ++i) {
            const std::u16string near = probe.nearNames[i];
            found = found || (!near.empty() && bar.find(near.substr(0, 6)) != std::u16string::npos);
        }
        if (!found) continue;
        ++named;
        EXPECT_EQ(probe.rect[0], (800 - probe.rect[2]) / 2);
        // Where the skin puts its narrowest picture; the sample skin keeps the bar there when
        // the toolbar folds.
        int32_t skin[4] = {};
        auto picture = LoadedEntry<int32_t (*)(const char*, int32_t, int32_t*)>(
            NaviProbedLibraryPath(), "NaviProbeSkinPicture");
        ASSERT_NE(picture, nullptr);
        ASSERT_TRUE(
            HarnessOnMain([&] { return intptr_t(picture("SKIN_ROAD_NAME_BAR", 0, skin)); }));
        EXPECT_EQ(probe.rect[1], skin[1]);
        EXPECT_GE(probe.rect[2], skin[2]);
    }
    ASSERT_TRUE(HarnessRunning());
    std::printf("the bar named a road nearby %d times of %d\n", named, asked);
    EXPECT_GE(asked, 3);
    EXPECT_GE(named * 2, asked);
}

// The map's clock shows the fix's time while there is a fix and the unit's clock when there is
// none: on the sample card, as the kit makes it, the first fixes set that clock (the customer
// library takes the time), so the clock goes on from the fix's time through the drive's stretch
// without a fix, whatever the unit's clock said before (here 19:42).
TEST_F(GpsDriveEndToEnd, TheClockStaysOnTheFixsTimeWhenTheFixDrops) {
    LayStartableCard(card_);
    port::DebugOutputClear();
    HarnessOptions options;
    options.card = card_;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    win::SYSTEMTIME unit{};
    win::GetSystemTime(&unit);
    unit.wHour = 11; // 19:42 in the unit's zone
    unit.wMinute = 42;
    ASSERT_TRUE(win::SetSystemTime(&unit));
    for (int s = 0; s < 7; ++s)
        HarnessAdvance(1000);
    HarnessTap(400, 240);
    auto fn = LoadedEntry<int32_t (*)(NaviGpsProbe*)>(NaviProbedLibraryPath(), "NaviProbeGps");
    ASSERT_NE(fn, nullptr);
    int fixMinute = -1, withoutFix = 0, withFix = 0;
    for (int s = 8; s < 240 && HarnessRunning(); ++s) {
        HarnessAdvance(1000);
        NaviGpsProbe probe{};
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok));
        ASSERT_EQ(ok, 1);
        const int shown = probe.mapClockHours * 60 + probe.mapClockMinutes;
        if (probe.gpsFixState == 0) {
            const uint32_t t = probe.fixUtc;
            fixMinute = int(((t / 10000) % 24 + 8) % 24 * 60 + (t % 10000) / 100 % 60);
            ++withFix;
        } else if (fixMinute >= 0) {
            ++withoutFix;
        }
        if (fixMinute < 0) continue;
        const int apart = std::abs(shown - fixMinute) % 1440;
        EXPECT_LE(std::min(apart, 1440 - apart), 2)
            << "second " << s << ": the clock shows " << probe.mapClockHours << ":"
            << probe.mapClockMinutes << ", the last fix was at minute " << fixMinute
            << (probe.gpsFixState == 0 ? "" : " (no fix now)");
    }
    ASSERT_TRUE(HarnessRunning());
    EXPECT_GE(withFix, 60);
    EXPECT_GE(withoutFix, 5) << "the drive's stretch without a fix was not seen";
}

// The drive from Vaduz to Schaan crosses the two municipalities of the sample card's district
// file (CARD.districts.tsv): the bar gives the road the district it lies in, in brackets, and
// on the way into Schaan the district notice names Schaan's district.
TEST_F(GpsDriveEndToEnd, TheBarNamesTheDistrictAndTheNoticeTheNewOne) {
    std::map<std::string, std::u16string> names;
    {
        std::ifstream list(SampleCardTemplate() + ".districts.tsv");
        if (!list) GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        for (std::string line; std::getline(list, line);) {
            std::vector<std::string> f;
            std::stringstream row(line);
            for (std::string field; std::getline(row, field, '\t');)
                f.push_back(field);
            if (f.size() == 5) names[f[4]] = port::Utf8ToUtf16(f[3]);
        }
    }
    ASSERT_EQ(names.count("Vaduz"), 1u);
    ASSERT_EQ(names.count("Schaan"), 1u);
    LayCard();
    StartToTheMainMap();
    auto fn = LoadedEntry<int32_t (*)(NaviRoadNameBarProbe*)>(NaviProbedLibraryPath(),
                                                              "NaviProbeRoadNameBar");
    ASSERT_NE(fn, nullptr);
    std::set<std::u16string> suffixes;
    bool noticed = false;
    for (int s = 8; s < 900 && HarnessRunning() && !noticed; ++s) {
        HarnessAdvance(1000);
        if (s % 5 != 0) continue;
        NaviRoadNameBarProbe probe{};
        intptr_t ok = 0;
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok));
        const std::u16string bar = probe.name;
        const size_t open = bar.rfind(u'(');
        if (open != std::u16string::npos && !bar.empty() && bar.back() == u')')
            suffixes.insert(bar.substr(open + 1, bar.size() - open - 2));
        noticed = std::u16string(probe.notice) == u"您已进入" + names["Schaan"];
    }
    // The district's label (its city and county), or after a long name its last characters
    // after "...".
    auto endsWith = [](const std::u16string& a, const std::u16string& b) {
        return !b.empty() && a.size() >= b.size() &&
               a.compare(a.size() - b.size(), b.size(), b) == 0;
    };
    bool vaduz = false;
    for (const std::u16string& s : suffixes) {
        const std::u16string tail = s.rfind(u"...", 0) == 0 ? s.substr(3) : s;
        vaduz = vaduz || endsWith(tail, names["Vaduz"]) || endsWith(names["Vaduz"], tail);
    }
    EXPECT_TRUE(vaduz) << "no bar with Vaduz's district of " << suffixes.size();
    EXPECT_TRUE(noticed) << "no notice of Schaan's district";
}

// The same kind of drive written to a device as a receiver sends it, one fix a second.
class GpsDeviceEndToEnd : public GpsDriveEndToEnd {
protected:
    void SetUp() override {
        GpsDriveEndToEnd::SetUp();
        spec_ = gpskit::SampleCardDriveOf(SampleCardTemplate());
        spec_.seconds = 60;
        spec_.hour = 23;
        spec_.minute = 59;
        spec_.second = 40;
        spec_.invalid = {{8, 11}};
        spec_.outsideWindow = {{30, 32}};
        drive_ = gpskit::MakeDrive(spec_);
    }
    int32_t Sentences() {
        if (sentences_ == nullptr)
            sentences_ = LoadedEntry<int32_t (*)()>(Standin(), "CusStandin_GpsSentences");
        return sentences_ != nullptr ? sentences_() : -1;
    }
    // Waits (real time) until the GPS port has handed on `count` sentences in all.
    bool WaitForSentences(int32_t count) {
        auto until = Clock::now() + std::chrono::seconds(10);
        while (Sentences() < count && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return Sentences() >= count;
    }
    // gpsd passes sentences on only once it has recognised the device: text sentences, which
    // the receiver ignores, until one comes through.
    void WarmUp(int device) {
        const std::string text = "$GPTXT,01,01,02,warm up*61\r\n";
        for (int i = 0; i < 100 && Sentences() <= 0; ++i) {
            ASSERT_EQ(::write(device, text.data(), text.size()), ssize_t(text.size()));
            auto until = Clock::now() + std::chrono::milliseconds(200);
            while (Sentences() <= 0 && Clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_GT(Sentences(), 0) << "gpsd passed nothing on";
        // Any late copy is in before the count is taken.
        for (int32_t seen = -1; seen != Sentences();) {
            seen = Sentences();
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    // Writes the drive to the device, a fix a second on the clock, and checks what the program
    // made of it. Gives the real time the drive took.
    Clock::duration Drive(const std::string& source, int device, bool warmUp) {
        Clock::duration took{};
        DriveAndCheck(source, device, warmUp, &took);
        return took;
    }
    void DriveAndCheck(const std::string& source, int device, bool warmUp, Clock::duration* took) {
        LayCard();
        ::setenv("NAVI_GPS_SOURCE", source.c_str(), 1);
        StartToTheMainMap();
        HarnessAdvance(1000);
        if (warmUp) WarmUp(device);
        int32_t handed = Sentences();
        ASSERT_GE(handed, 0);
        int32_t syncsBefore = TimeSyncs();
        auto start = Clock::now();
        for (size_t i = 0; i < drive_.size(); ++i) {
            std::string group = gpskit::DriveNmea({drive_[i]}, spec_);
            ASSERT_EQ(::write(device, group.data(), group.size()), ssize_t(group.size()));
            // The port reads in real time: all of the fix is in before the clock moves on.
            handed += int32_t(std::count(group.begin(), group.end(), '$'));
            ASSERT_TRUE(WaitForSentences(handed)) << "fix " << i;
            if (!drive_[i].record.valid) {
                EXPECT_EQ(ProbeGps().gpsFixState, 1) << "fix " << i;
            }
            HarnessAdvance(1000);
        }
        *took = Clock::now() - start;
        HarnessAdvance(1000);
        ExpectDriveEndState(ProbeGps(), spec_);
        EXPECT_EQ(TimeSyncs() - syncsBefore, 1);
        int32_t result = -99;
        ASSERT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        // The run's first fix only repaints.
        ExpectPositioned(PositioningLog(), drive_, 1);
    }

    gpskit::DriveSpec spec_;
    std::vector<gpskit::DriveFix> drive_;
    int32_t (*sentences_)() = nullptr; // the stand-in's count, once the program has loaded it
};

using harness::Pty;

TEST_F(GpsDeviceEndToEnd, SerialReceiverOnAPseudoTerminal) {
    Pty pty;
    ASSERT_FALSE(pty.device.empty());
    // A minute of driving on the virtual clock takes a small part of a real one (a sanitizer
    // build runs several times slower).
    EXPECT_LT(Drive(pty.device, pty.master, false), std::chrono::seconds(20) * kSlowdown);
}

// The port gpsd serves on is never free between its choice and gpsd's start: another process
// binding it at once is refused, and a client connecting at once is queued for gpsd.
TEST_F(GpsDeviceEndToEnd, GpsdsPortIsHeldFromItsChoice) {
    if (::access("/usr/sbin/gpsd", X_OK) != 0)
        GTEST_SKIP() << "gpsd is not installed (scripts/setup.sh installs it)";
    Pty pty;
    ASSERT_FALSE(pty.device.empty());
    gpsdrun::Gpsd gpsd = gpsdrun::StartGpsd(pty.device);
    gpsdrun::GpsdScope stop{&gpsd};
    ASSERT_GT(gpsd.pid, 0);
    int other = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(gpsd.port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(errno, EADDRINUSE);
    ::close(other);
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(client);
}

// gpsd from Debian reads the pseudo-terminal and serves its NMEA watch on a loopback port.
TEST_F(GpsDeviceEndToEnd, ThroughGpsdOnALoopbackPort) {
    if (::access("/usr/sbin/gpsd", X_OK) != 0)
        GTEST_SKIP() << "gpsd is not installed (scripts/setup.sh installs it)";
    Pty pty;
    ASSERT_FALSE(pty.device.empty());
    gpsdrun::Gpsd gpsd = gpsdrun::StartGpsd(pty.device);
    gpsdrun::GpsdScope stop{&gpsd};
    ASSERT_GT(gpsd.pid, 0) << "gpsd could not be started on a loopback socket";
    Drive("GPSD:127.0.0.1:" + std::to_string(gpsd.port), pty.master, true);
}

} // namespace test_gps_drive_e2e
