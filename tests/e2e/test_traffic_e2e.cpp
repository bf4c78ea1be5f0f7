// The traffic service through the real start-up on the sample card with the service switched on
// as make_sample_card --traffic does (the configuration asks the kit's traffic host, TMC.pxd
// holds the kit's zone, the car's city, with its two providers), the network library's stand-in
// pointed at the service's server (tools/svcserver) on a loopback port, which answers from the
// kit's replies or with a fault. Every test checks the server's log of requests against the
// stand-in's. Transfers take real time (the harness waits for them; the virtual clock stands
// meanwhile): the stand-in's time-outs are short here.
#include "tests/e2e/frame_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tests/harness/svc_server.h"
#include "tests/render/traffic/traffic_bands.h"
#include "port/win_debug.h"
#include "tools/cfgkit/cfgkit.h"
#include "tools/framekit/named_views.h"
#include "tools/gpskit/drive.h"
#include "tools/gpskit/sample_drive.h"
#include "tools/paramkit/paramkit.h"
#include "tools/stylekit/stylekit.h"
#include "tools/tmckit/card_traffic.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test_traffic_e2e {

constexpr int32_t kW = 800, kH = 480;
const char16_t kSwitchedOff[] = u"连接失败,交通路况自动关闭,请稍后再试.(错误代码:0)";

// The query's value of a field in a line of the server's log, empty when it has none.
std::string Field(const std::string& line, const std::string& name) {
    const size_t get = line.find(" GET ");
    if (get == std::string::npos) return {};
    const std::string target = line.substr(get + 5, line.find(' ', get + 5) - get - 5);
    const size_t q = target.find('?');
    if (q == std::string::npos) return {};
    const std::string query = "&" + target.substr(q + 1);
    const size_t at = query.find("&" + name + "=");
    if (at == std::string::npos) return {};
    const size_t from = at + name.size() + 2;
    return query.substr(from, query.find('&', from) - from);
}

class TrafficEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        port::DebugOutputClear();
        if (!ReadNamedViews(SampleCardTemplate() + ".views.txt", &views_))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        zone_ = ReadKitTrafficZone(SampleCardTemplate());
        LayStartableCard(card_);
        Without3DSetUp(card_); // north-up and heading-up views, as the names tell
        std::ifstream tsv(SampleCardTemplate() + ".traffic.tsv");
        links_ = ParseTrafficTsv(std::string(std::istreambuf_iterator<char>(tsv), {}));
        ASSERT_GT(links_.size(), 100u);
        const StyleSpec style = SampleStyle();
        for (const ScaleStyle& s : style.scaleStyles) {
            if (s.styleId < 10012 || s.styleId > 10014 || colours_.count(s.styleId) != 0) continue;
            const LineStyle& line = style.lineStyles[size_t(s.lineIndex)];
            colours_[s.styleId] = As565(style.dayPalette[size_t(line.colourIndex)]) & ~1u;
            halfWidth_ = line.width / 2.0;
        }
        ASSERT_EQ(colours_.size(), 3u);
        north_ = FindNamedView(views_, "north");
        ASSERT_NE(north_, nullptr);
        ASSERT_TRUE(server_.Start(KitRepliesFolder(SampleCardTemplate())));
        WriteConfig(KIT_SERVICE_HOSTS);
        WriteSettings(zone_);
        server_.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 1000, 2500);
    }

    void WriteConfig(const char* hosts) {
        auto config = std::make_unique<ConfigWriter>();
        ConfigWriterSample800x480(config.get());
        ConfigSetKitTraffic(config.get());
        ConfigSetText(config.get(), "ServiceHostList", hosts);
        ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
                  CFGKIT_OK);
    }
    void WriteSettings(int32_t zone) {
        ASSERT_TRUE(paramkit::WriteFile(
            card_ + "/NaviParamsFile/TMC.pxd",
            paramkit::TrafficFile(20101213, paramkit::TrafficSettingsRecord(
                                                {{zone, u"KIT", KIT_TRAFFIC_PROVIDER, u"KIT"},
                                                 {zone, u"KIT", KIT_TRAFFIC_PROVIDER2, u"KIT2"}},
                                                true))));
    }
    bool Start() {
        if (!StartThroughStartUp()) return false;
        draw_ = LoadedEntry<int32_t (*)(NaviMapDrawProbe*)>(NaviProbedLibraryPath(),
                                                            "NaviProbeMapDraw");
        return draw_ != nullptr;
    }

    NaviTrafficProbe Traffic() {
        NaviTrafficProbe probe{};
        auto fn = LoadedEntry<int32_t (*)(NaviTrafficProbe*)>(NaviProbedLibraryPath(),
                                                              "NaviProbeTraffic");
        EXPECT_NE(fn, nullptr);
        intptr_t ok = 0;
        if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok);
        EXPECT_EQ(ok, 1);
        return probe;
    }
    // The poll timer fired early (so that a fault need not wait the five minutes to the next
    // poll); the transfer runs to its end before the harness moves on.
    void PollNow() {
        auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeTrafficPoll");
        ASSERT_NE(fn, nullptr);
        intptr_t ok = 0;
        HarnessOnMain([&] { return intptr_t(fn()); }, &ok);
        ASSERT_EQ(ok, 1);
        HarnessSettle();
        HarnessAdvance(100);
    }
    // Advances the clock until the condition holds, at most ms; true when it did.
    template <class Condition>
    bool AdvanceUntil(Condition condition, uint32_t ms, uint32_t step = 500) {
        for (uint32_t waited = 0; !condition(); waited += step) {
            if (waited >= ms || !HarnessRunning()) return false;
            HarnessAdvance(step);
        }
        return true;
    }

    NaviMapDrawProbe Draw(NamedView v) { return DrawNamedView(draw_, v, 1, &pixels_, 0, true); }
    int32_t StyleAt(int32_t x, int32_t y) const {
        if (x < 0 || y < 0 || x >= kW || y >= kH) return 0;
        const uint32_t p = pixels_[size_t(y) * kW + size_t(x)] & ~1u;
        for (const auto& [style, colour] : colours_)
            if (colour == p) return style;
        return 0;
    }
    int32_t BandPixels() const {
        int32_t n = 0;
        for (int32_t y = 0; y < kH; ++y)
            for (int32_t x = 0; x < kW; ++x)
                n += StyleAt(x, y) != 0;
        return n;
    }
    // Traffic pixels of the north view at 1:5,000.
    int32_t Picture() {
        NamedView v = *north_;
        v.scale = 5000;
        Draw(v);
        return BandPixels();
    }

    // The stand-in's requests as the server logs them ("HOST GET TARGET"), with what it made of
    // each (the text after "->"), in order.
    std::vector<std::pair<std::string, std::string>> StandinRequests() const {
        std::vector<std::pair<std::string, std::string>> out;
        const std::string mark = "netstandin: GET http://";
        for (const std::string& line : port::DebugOutputLines()) {
            const size_t at = line.find(mark);
            if (at == std::string::npos) continue;
            const std::string rest = line.substr(at + mark.size());
            const size_t slash = rest.find('/'), arrow = rest.find(" -> ");
            if (slash == std::string::npos || arrow == std::string::npos || slash > arrow) continue;
            out.push_back({rest.substr(0, slash) + " GET " + rest.substr(slash, arrow - slash),
                           rest.substr(arrow + 4)});
        }
        return out;
    }
    // Every request of the stand-in that it did not refuse itself reached the server, in the
    // same order, and the server saw no other.
    void ExpectLogsAgree() {
        std::vector<std::string> sent;
        for (const auto& [request, outcome] : StandinRequests())
            if (outcome.rfind("refused (", 0) != 0) sent.push_back(request);
        std::vector<std::string> seen;
        for (const std::string& line : server_.Log())
            seen.push_back(line.substr(0, line.rfind(" [")));
        EXPECT_EQ(seen, sent);
    }

    SvcServer server_;
    int32_t zone_ = 0;
    std::vector<NamedView> views_;
    const NamedView* north_ = nullptr;
    std::vector<TsvLink> links_;
    std::map<int32_t, uint32_t> colours_;
    double halfWidth_ = 0;
    int32_t (*draw_)(NaviMapDrawProbe*) = nullptr;
    std::vector<uint16_t> pixels_;
};

TEST_F(TrafficEndToEnd, TheFirstPollAsksForTheCarsZoneAndColoursExactlyTheKitsStretches) {
    port::DebugOutputClear();
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().dataValid != 0; }, 20000))
        << "no traffic 20 s after the start-up";
    const NaviTrafficProbe t = Traffic();
    EXPECT_EQ(t.state, 3); // fresh data for the current zone
    EXPECT_EQ(t.currentZone, zone_);
    EXPECT_GT(t.records, 100);
    EXPECT_EQ(t.overlayRecords, t.records);
    EXPECT_EQ(std::string(t.timeText).size(), 16u);
    const std::vector<std::string> log = server_.Log();
    ASSERT_FALSE(log.empty());
    const std::string first = log.front();
    EXPECT_EQ(first.rfind("traffic.kit GET /tmc/get_zone_traffic_snapshoot.wsv?", 0), 0u) << first;
    EXPECT_EQ(Field(first, "cdid"), std::to_string(zone_)) << first;
    EXPECT_EQ(Field(first, "cpid"), "1") << first;
    EXPECT_EQ(Field(first, "zlibcomp"), "1") << first;
    const std::string verid = Field(first, "verid");
    EXPECT_EQ(verid.size(), 12u) << first;
    ExpectLogsAgree();

    const NamedView* birdsEye = FindNamedView(views_, "birdseye");
    ASSERT_NE(birdsEye, nullptr);
    NamedView v = *north_;
    const struct {
        int32_t scale, detailClass;
        double simplified; // pixels the coarse levels' shapes may stray
    } scales[] = {{5000, 4, 0}, {20000, 3, 1.25}, {100000, 2, 1.0}, {500000, 1, 1.0}};
    std::map<int32_t, int32_t> seen;
    for (const auto& s : scales) {
        SCOPED_TRACE(s.scale);
        v.scale = s.scale;
        const NaviMapDrawProbe p = Draw(v);
        ASSERT_EQ(p.result, 0);
        ASSERT_GT(p.unitsPerPixelX, 0);
        TrafficBandFrame frame;
        frame.width = kW;
        frame.height = kH;
        frame.styleAt = [&](int32_t x, int32_t y) { return StyleAt(x, y); };
        // North-up: whole pixels of the view's units from its centre at the screen's middle.
        frame.screen = [&](int32_t x, int32_t y) {
            return std::pair<double, double>{
                kW / 2 + std::floor((x - double(v.centreX)) / p.unitsPerPixelX),
                kH / 2 - std::floor((y - double(v.centreY)) / p.unitsPerPixelY)};
        };
        const double reach = halfWidth_ + 1 + s.simplified + (s.scale > 10000 ? halfWidth_ : 0);
        for (const auto& [style, n] :
             ExpectBandsOnTheKitsStretches(links_, s.detailClass, reach, frame))
            seen[style] += n;
    }
    for (int32_t style : {10012, 10013, 10014})
        EXPECT_GT(seen[style], 0) << style;
    NamedView tilted = *birdsEye;
    tilted.centreX = north_->centreX;
    tilted.centreY = north_->centreY;
    tilted.scale = 5000;
    ASSERT_EQ(Draw(tilted).result, 0);
    EXPECT_EQ(BandPixels(), 0);
}

TEST_F(TrafficEndToEnd, EntriesOfAnotherZoneAskForTheCarsZoneAndGiveStateEight) {
    WriteSettings(990999);
    ASSERT_TRUE(Start());
    // The first transfer asked for the entries' zone; the zone choice drops it and asks for the
    // car's 5 s later.
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().dataValid != 0; }, 30000));
    const NaviTrafficProbe t = Traffic();
    EXPECT_EQ(t.state, 8);
    EXPECT_EQ(t.currentZone, zone_);
    EXPECT_EQ(t.entryZone, 990999);
    EXPECT_GT(Picture(), 0);
    bool askedForTheCars = false;
    for (const std::string& line : server_.Log())
        askedForTheCars |= Field(line, "cdid") == std::to_string(zone_);
    EXPECT_TRUE(askedForTheCars);
    ExpectLogsAgree();
}

// Each fault after a good reply. A reply that arrived but fails a check leaves the data not
// valid, and the map shows the last good picture where the reply's bytes never reached the
// snapshot, none where unchecked bytes did. A transfer that brought nothing (refused, cut, too
// large, too slow, another status) changes no data: a new try comes 30 s later. The stand-in's
// time-out is real time and read at each transfer: a fault that lasts past it is polled with a
// short one, which it outlasts as surely, and the good replies with the usual one.

TEST_F(TrafficEndToEnd, FaultsClearTheDataAndLeaveTheLastGoodPictureOrNone) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().dataValid != 0; }, 20000));
    enum Left { KEPT, EMPTIED };
    constexpr int kUsualTimeoutMs = 2500, kShortTimeoutMs = 500;
    const struct {
        const char* scenario;
        const char* arguments;
        int32_t state; // 4: a reply refused; 0: nothing received, a new try in 30 s
        Left picture;
        int timeoutMs; // the stand-in's for the faulty transfer
    } faults[] = {
        {"flipped-byte", "", 4, KEPT, kUsualTimeoutMs},
        {"wrong-crc", "", 4, KEPT, kUsualTimeoutMs},
        {"short", "bytes=3", 4, KEPT, kUsualTimeoutMs},
        {"short", "bytes=5", 4, KEPT, kUsualTimeoutMs},
        {"short", "bytes=39", 4, KEPT, kUsualTimeoutMs},
        {"lying-payload-length", "", 4, KEPT, kUsualTimeoutMs},
        {"error", "code=0003", 4, KEPT, kUsualTimeoutMs},
        {"lying-record-count", "", 4, EMPTIED, kUsualTimeoutMs},
        {"lying-event-count", "", 4, EMPTIED, kUsualTimeoutMs},
        {"no-inflate", "", 4, EMPTIED, kUsualTimeoutMs},
        {"oversize", "", 0, KEPT, kUsualTimeoutMs},
        {"http500", "", 0, KEPT, kUsualTimeoutMs},
        {"closed-mid-body", "", 0, KEPT, kUsualTimeoutMs},
        {"slow-header", "ms=3000", 0, KEPT, kShortTimeoutMs},
        {"slow-body", "ms=3000", 0, KEPT, kShortTimeoutMs},
        {"no-answer", "", 0, KEPT, kShortTimeoutMs},
        {"drop", "", 0, KEPT, kUsualTimeoutMs},
    };
    for (const auto& f : faults) {
        SCOPED_TRACE(std::string(f.scenario) + " " + f.arguments);
        server_.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 1000, kUsualTimeoutMs);
        ASSERT_TRUE(server_.Scenario("kit"));
        PollNow();
        ASSERT_EQ(Traffic().dataValid, 1u);
        const int32_t good = Picture();
        ASSERT_GT(good, 0);
        server_.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 1000, f.timeoutMs);
        ASSERT_TRUE(server_.Scenario(f.scenario, f.arguments));
        const size_t before = server_.Log().size();
        PollNow();
        EXPECT_EQ(server_.Log().size(), before + 1);
        const NaviTrafficProbe t = Traffic();
        EXPECT_EQ(t.state, f.state);
        if (f.state == 0) {
            EXPECT_EQ(t.dataValid, 1u);
            EXPECT_EQ(t.failures, 1u);
        } else {
            EXPECT_EQ(t.dataValid, 0u);
            EXPECT_EQ(t.records, -1);
            EXPECT_EQ(std::string(t.timeText), "");
        }
        if (f.picture == KEPT) {
            EXPECT_EQ(Picture(), good);
        } else {
            EXPECT_EQ(t.overlayRecords, 0);
            EXPECT_EQ(Picture(), 0);
        }
    }
    // A slow body inside the time-out is a good reply.
    server_.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 1000, kUsualTimeoutMs);
    ASSERT_TRUE(server_.Scenario("slow-body", "ms=300"));
    PollNow();
    EXPECT_EQ(Traffic().state, 3);
    ExpectLogsAgree();
}

TEST_F(TrafficEndToEnd, TheEleventhFailureInARowSwitchesTheServiceOffAndAGoodReplyResetsTheCount) {
    server_.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 500, 800);
    ASSERT_TRUE(server_.Scenario("drop"));
    ASSERT_TRUE(Start());
    // Each failure tries again 30 s later.
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().failures >= 5; }, 200000, 1000));
    ASSERT_TRUE(server_.Scenario("kit"));
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().dataValid != 0; }, 40000, 1000));
    EXPECT_EQ(Traffic().failures, 0u);
    // Time-outs now; the next poll comes at the interval. A server that never answers outlasts
    // any time-out: a short one (real time, read at each transfer) keeps the test from sitting
    // out eleven of them.
    server_.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 500, 200);
    ASSERT_TRUE(server_.Scenario("no-answer"));
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().failures >= 10; }, 700000, 5000));
    NaviTrafficProbe t = Traffic();
    EXPECT_EQ(t.off, 0);
    EXPECT_EQ(t.failures, 10u);
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().off != 0; }, 40000, 1000));
    t = Traffic();
    EXPECT_EQ(t.state, 13);
    EXPECT_EQ(t.screen, 613);
    EXPECT_EQ(std::u16string(t.messageText), kSwitchedOff);
    // The notice of a failure stands beside a neutral picture, not a green success tick: no
    // pixel of the box's icon is green.
    {
        int32_t icon[4] = {};
        ASSERT_TRUE(ProbeSkinPicture("SKIN_MSGBOX_ICONS", 1, icon));
        int w = 0, h = 0;
        const std::vector<uint16_t> frame = HarnessFrame(&w, &h);
        int32_t green = 0, painted = 0;
        for (int32_t y = icon[1]; y < icon[1] + icon[3] && y < h; ++y)
            for (int32_t x = icon[0]; x < icon[0] + icon[2] && x < w; ++x) {
                const uint16_t p = frame[size_t(y * w + x)];
                const int r = (p >> 11) << 3, g = (p >> 5 & 63) << 2, b = (p & 31) << 3;
                green += g > r + 60 && g > b + 40 ? 1 : 0;
                painted += r + g + b < 600 ? 1 : 0; // the icon's colour, not the light panel
            }
        EXPECT_GT(painted, icon[2] * icon[3] / 4) << "an icon is shown";
        EXPECT_EQ(green, 0);
    }
    // Saved: TMC.pxd's record (at 128) says off.
    std::ifstream in(card_ + "/NaviParamsFile/TMC.pxd", std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(file.size(), 132u);
    EXPECT_EQ(file[128], 1);
    // Off: no more requests.
    const size_t requests = server_.Log().size();
    HarnessAdvance(120000);
    EXPECT_EQ(server_.Log().size(), requests);
    ExpectLogsAgree();
}

TEST_F(TrafficEndToEnd, AfterAnHourOfErrorRepliesTheColoursGo) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().dataValid != 0; }, 20000));
    ASSERT_GT(Picture(), 0);
    ASSERT_TRUE(server_.Scenario("error", "code=1001"));
    PollNow();
    EXPECT_EQ(Traffic().state, 4);
    // The records stay drawn while the data ages.
    HarnessAdvance(1800000);
    EXPECT_GT(Picture(), 0);
    EXPECT_EQ(Traffic().stale, 0);
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().stale != 0; }, 1900000, 60000));
    EXPECT_EQ(Picture(), 0);
    ExpectLogsAgree();
}

// The receiver loses its fix 40 s into the drive and finds it again at 760 s: polling goes on for
// the interval x 120 s (600 s at 5 minutes), then holds (state 6, no request, the data ages), and
// the first fix resumes it at once.
TEST_F(TrafficEndToEnd, WithoutGpsBeyondTheHoldNothingIsAskedUntilTheFixReturns) {
    gpskit::DriveSpec drive = gpskit::SampleCardDriveOf(SampleCardTemplate());
    drive.seconds = 1000;
    drive.invalid = {{40, 760}};
    drive.outsideWindow.clear();
    {
        std::ofstream out(card_ + "/HOLD.NMEA", std::ios::binary | std::ios::trunc);
        out << gpskit::DriveNmea(gpskit::MakeDrive(drive), drive);
    }
    std::filesystem::remove(card_ + "/GPSPORT.TXT"); // may be a link to the shared card's
    std::ofstream(card_ + "/GPSPORT.TXT") << "COMMPORT=FILE:HOLD.NMEA\r\nBAUDRATE=4800\r\n";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
    // Held once the fix has been gone for more than 600 s.
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 6; }, 700000, 5000));
    const NaviTrafficProbe held = Traffic();
    EXPECT_EQ(held.dataValid, 1u);
    EXPECT_GE(held.age, 600); // the hold's step: the interval's span at once
    const size_t requests = server_.Log().size();
    EXPECT_GE(requests, 3u); // the first poll and two at the interval while polling went on
    HarnessAdvance(60000);
    const NaviTrafficProbe later = Traffic();
    EXPECT_EQ(later.state, 6);
    EXPECT_GE(later.age, held.age + 57);
    EXPECT_EQ(server_.Log().size(), requests);
    // The fix is back: a poll at once, fresh data, the age back at 0 from the next tick on.
    ASSERT_TRUE(AdvanceUntil([&] { return server_.Log().size() > requests; }, 120000, 1000));
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
    HarnessAdvance(3000);
    EXPECT_EQ(Traffic().age, 0);
    ExpectLogsAgree();
}

// With traffic used in routing (the kit's settings), a route planned from the map keeps off the
// congested links whose first point lies under 1,000 m from the car; the parameter save that
// follows leaves the user's avoided links only.
TEST_F(TrafficEndToEnd, ARoutePlannedWithTrafficKeepsOffCongestedLinksNearTheCar) {
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
    ASSERT_EQ(Traffic().savedCostCount, -1);
    NaviRouteCommandProbe plan{};
    plan.command = NAVI_ROUTE_FROM_SCREEN;
    plan.screen = 571; // the point on the map: the route to the map's centre
    // About 3 km north-east of the car, which starts near the view's centre.
    plan.x = north_->centreX + 60000;
    plan.y = north_->centreY + 90000;
    auto fn = LoadedEntry<int32_t (*)(NaviRouteCommandProbe*)>(NaviProbedLibraryPath(),
                                                               "NaviProbeRouteCommand");
    ASSERT_NE(fn, nullptr);
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&plan)); }, &ok));
    ASSERT_EQ(ok, 1);
    ASSERT_EQ(plan.currentScreen, 578); // the alternatives
    // The first alternative, as its place in the sample skin's left panel is tapped.
    HarnessTap(186, 107);
    HarnessAdvance(100);
    NaviRouteCommandProbe read{};
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&read)); }, &ok));
    ASSERT_EQ(read.present, 1);
    const NaviTrafficProbe t = Traffic();
    EXPECT_EQ(t.savedCostCount, 0); // the user avoids nothing
    EXPECT_GT(t.trafficEntries, 0);
    EXPECT_LT(t.trafficEntriesFarthest, 1000);
    EXPECT_EQ(t.trafficEntriesDriven, 0);
    // Saved without them.
    auto save = LoadedEntry<int32_t (*)(uint32_t)>(NaviProbedLibraryPath(), "NaviProbeSaveParams");
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(save(0xFFFFFFFFu)); }, &ok));
    EXPECT_EQ(Traffic().avoidedLinks, 0);
    ExpectLogsAgree();
}

TEST_F(TrafficEndToEnd, ShutDownDuringAnUnansweredTransferEndsPromptly) {
    // Only the stop can end this transfer before the test's own limit.
    server_.PointCardAt(card_, {"traffic.kit", "vks.kit"}, 1000, 60000);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().dataValid != 0; }, 20000));
    ASSERT_TRUE(server_.Scenario("no-answer"));
    auto poll = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeTrafficPoll");
    ASSERT_NE(poll, nullptr);
    intptr_t ok = 0;
    HarnessOnMain([&] { return intptr_t(poll()); }, &ok);
    ASSERT_EQ(ok, 1);
    // The transfer is under way: the server holds the request unanswered.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto start = std::chrono::steady_clock::now();
    int32_t result = -99;
    ASSERT_TRUE(HarnessStop(&result));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result, 0);
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 5000);
    const auto requests = StandinRequests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().second, "stopped");
    ExpectLogsAgree();
}

TEST_F(TrafficEndToEnd, ARequestToAHostOffTheLoopbackMapIsRefusedBeforeAnyLookUp) {
    const struct {
        const char* hosts;
        const char* host;
    } cases[] = {{"traffic.example.com,vks.kit", "traffic.example.com"},
                 {"10.1.2.3,vks.kit", "10.1.2.3"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hosts);
        port::DebugOutputClear();
        WriteConfig(c.hosts);
        ASSERT_TRUE(Start());
        ASSERT_TRUE(AdvanceUntil([&] { return Traffic().failures >= 1; }, 20000));
        const auto requests = StandinRequests();
        ASSERT_FALSE(requests.empty());
        for (const auto& [request, outcome] : requests) {
            EXPECT_EQ(request.rfind(std::string(c.host) + " GET ", 0), 0u) << request;
            EXPECT_EQ(outcome.rfind("refused (host", 0), 0u) << outcome;
        }
        EXPECT_TRUE(server_.Log().empty());
        int32_t result = -99;
        ASSERT_TRUE(HarnessStop(&result));
    }
}

// ---- The traffic screens (660, 661) ----

// Where the sample skin (landscape) lays the controls tapped below.
constexpr int32_t kTrafficKey[2] = {758, 328}, kNoticeAccept[2] = {400, 240};
constexpr int32_t kOn[2] = {82, 116}, kOff[2] = {432, 116}, kPrevious[2] = {155, 210},
                  kNext[2] = {645, 210}, kUpdate[2] = {250, 305}, kSettings[2] = {550, 305},
                  kBack[2] = {53, 28};
constexpr int32_t kMinutes[3][2] = {{72, 105}, {72, 165}, {72, 225}};
constexpr int32_t kOk[2] = {500, 370}, kCancel[2] = {680, 370};
constexpr uint8_t kDisabled = 3;

class TrafficScreensEndToEnd : public TrafficEndToEnd {
protected:
    NaviServiceScreensProbe Screens() { return ProbeServiceScreens(); }
    void Tap(const int32_t at[2]) {
        HarnessTap(at[0], at[1]);
        HarnessAdvance(200);
    }
    // The program started, its first poll answered, the traffic screen opened by the map's key.
    void OpenFromTheMap() {
        ASSERT_TRUE(Start());
        ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
        if (Screens().screen == 632) Tap(kNoticeAccept);
        ASSERT_EQ(Screens().screen, 568);
        Tap(kTrafficKey);
        ASSERT_EQ(Screens().screen, 660);
    }
    std::vector<uint16_t> Frame() {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, kW);
        EXPECT_EQ(h, kH);
        return pixels;
    }
    // The settings record as TMC.pxd holds it on the card (after its 128-byte head).
    uint32_t SavedWord(size_t at) {
        std::ifstream in(card_ + "/NaviParamsFile/TMC.pxd", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        if (bytes.size() < 128 + at + 4) return 0xFFFFFFFFu;
        uint32_t v = 0;
        std::memcpy(&v, bytes.data() + 128 + at, 4);
        return v;
    }
    // The server's requests from index `from` on, their cpid values.
    std::vector<std::string> ProvidersAskedSince(size_t from) {
        std::vector<std::string> out;
        const auto log = server_.Log();
        for (size_t i = from; i < log.size(); ++i)
            out.push_back(Field(log[i], "cpid"));
        return out;
    }
};

// Off takes the map's colours away, saves the switch and asks nothing for an hour; on asks at
// once and brings the colours back.
TEST_F(TrafficScreensEndToEnd, OffAndOnFromTheTrafficScreenDriveTheServiceAndTheMap) {
    OpenFromTheMap();
    EXPECT_GT(Picture(), 0);
    NaviServiceScreensProbe s = Screens();
    EXPECT_EQ(s.onSelected, 1);
    EXPECT_NE(s.state660[9], kDisabled);  // update now
    EXPECT_NE(s.state660[10], kDisabled); // settings
    EXPECT_EQ(s.state660[6], kDisabled);
    ExpectReferenceFrame("traffic-660-on", Frame());

    Tap(kOff);
    s = Screens();
    EXPECT_EQ(s.screen, 660);
    EXPECT_EQ(s.onSelected, 0);
    EXPECT_EQ(s.state660[9], kDisabled);
    EXPECT_EQ(s.state660[10], kDisabled);
    EXPECT_EQ(s.state660[7], kDisabled);
    EXPECT_EQ(s.state660[8], kDisabled);
    EXPECT_EQ(Traffic().off, 1);
    EXPECT_EQ(SavedWord(0), 1u);
    ExpectReferenceFrame("traffic-660-off", Frame());
    const size_t asked = server_.Log().size();
    AdvanceUntil([] { return false; }, 3600000, 10000);
    EXPECT_EQ(server_.Log().size(), asked);
    Tap(kBack);
    ASSERT_EQ(Screens().screen, 568);
    EXPECT_EQ(Picture(), 0);

    Tap(kTrafficKey);
    ASSERT_EQ(Screens().screen, 660);
    Tap(kOn);
    EXPECT_EQ(Screens().onSelected, 1);
    EXPECT_EQ(SavedWord(0), 0u);
    ASSERT_TRUE(AdvanceUntil([&] { return server_.Log().size() > asked; }, 2000, 100));
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
    EXPECT_GT(Picture(), 0);
    ExpectLogsAgree();
}

// The next provider asks for the zone's second provider and opens its data; being the last, its
// button goes off and the focus moves to the previous one, which steps back. Update now asks at
// once.
TEST_F(TrafficScreensEndToEnd, ProvidersStepAndUpdateNowAsksAtOnce) {
    OpenFromTheMap();
    NaviServiceScreensProbe s = Screens();
    EXPECT_EQ(s.state660[7], kDisabled); // the first provider
    EXPECT_NE(s.state660[8], kDisabled);
    size_t asked = server_.Log().size();
    const std::string first = Field(server_.Log().back(), "cpid");
    Tap(kNext);
    ASSERT_TRUE(AdvanceUntil([&] { return server_.Log().size() > asked; }, 2000, 100));
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
    EXPECT_EQ(Traffic().currentEntry, 1);
    const std::vector<std::string> stepped = ProvidersAskedSince(asked);
    ASSERT_FALSE(stepped.empty());
    EXPECT_NE(stepped.front(), first);
    EXPECT_EQ(stepped.front(), std::to_string(KIT_TRAFFIC_PROVIDER2));
    s = Screens();
    EXPECT_EQ(s.state660[8], kDisabled);
    EXPECT_NE(s.state660[7], kDisabled);
    EXPECT_EQ(s.focus660, 7);
    EXPECT_GT(Picture(), 0) << "the second provider's data draws no colours";
    Tap(kTrafficKey);
    ExpectReferenceFrame("traffic-660-last-provider", Frame());

    asked = server_.Log().size();
    Tap(kUpdate);
    ASSERT_TRUE(AdvanceUntil([&] { return server_.Log().size() > asked; }, 2000, 100));
    EXPECT_EQ(ProvidersAskedSince(asked).front(), std::to_string(KIT_TRAFFIC_PROVIDER2));

    HarnessAdvance(3000);
    asked = server_.Log().size();
    Tap(kPrevious);
    ASSERT_TRUE(AdvanceUntil([&] { return server_.Log().size() > asked; }, 2000, 100));
    EXPECT_EQ(ProvidersAskedSince(asked).front(), first);
    s = Screens();
    EXPECT_EQ(Traffic().currentEntry, 0);
    EXPECT_EQ(s.state660[7], kDisabled);
    EXPECT_EQ(s.focus660, 8);
    HarnessAdvance(3000);
    ExpectLogsAgree();
}

// 661: cancel keeps the interval; 10 minutes with OK asks at once and next 10 minutes later.
TEST_F(TrafficScreensEndToEnd, TheIntervalChosenWithOkPollsAtOnceAndThenAtIt) {
    OpenFromTheMap();
    Tap(kSettings);
    NaviServiceScreensProbe s = Screens();
    ASSERT_EQ(s.screen, 661);
    EXPECT_EQ(s.chosenInterval, 5);
    EXPECT_EQ(s.routingChecked, 1);
    for (int32_t i = 0; i < 12; ++i)
        EXPECT_NE(s.state661[i], kDisabled) << i;
    ExpectReferenceFrame("traffic-661-5", Frame());
    Tap(kMinutes[2]);
    EXPECT_EQ(Screens().chosenInterval, 15);
    ExpectReferenceFrame("traffic-661-15", Frame());
    Tap(kCancel);
    s = Screens();
    EXPECT_EQ(s.screen, 660);
    EXPECT_EQ(s.interval, 5);
    EXPECT_EQ(SavedWord(4), 5u);

    Tap(kSettings);
    Tap(kMinutes[1]);
    EXPECT_EQ(Screens().chosenInterval, 10);
    ExpectReferenceFrame("traffic-661-10", Frame());
    const size_t asked = server_.Log().size();
    Tap(kOk);
    s = Screens();
    EXPECT_EQ(s.screen, 660);
    EXPECT_EQ(s.interval, 10);
    EXPECT_EQ(SavedWord(4), 10u);
    ASSERT_TRUE(AdvanceUntil([&] { return server_.Log().size() > asked; }, 2000, 100));
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
    const size_t afterOk = server_.Log().size();
    // Nothing at 5 minutes; the next poll by 10.
    HarnessAdvance(9 * 60000);
    EXPECT_EQ(server_.Log().size(), afterOk);
    ASSERT_TRUE(AdvanceUntil([&] { return server_.Log().size() > afterOk; }, 90000, 1000));
    HarnessAdvance(3000);
    ExpectLogsAgree();
}

// The settings as the table of cases of the screens' rules: entries of the zone at 0 and 2 with
// another zone's between; no entries at all.
TEST_F(TrafficScreensEndToEnd, StepsSkipAnotherZonesEntryAndOnWithoutEntriesChangesNothing) {
    ASSERT_TRUE(paramkit::WriteFile(
        card_ + "/NaviParamsFile/TMC.pxd",
        paramkit::TrafficFile(20101213, paramkit::TrafficSettingsRecord(
                                            {{zone_, u"KIT", KIT_TRAFFIC_PROVIDER, u"KIT"},
                                             {zone_ + 1, u"ELSE", KIT_TRAFFIC_PROVIDER2, u"ELSE"},
                                             {zone_, u"KIT", KIT_TRAFFIC_PROVIDER2, u"KIT2"}},
                                            true))));
    OpenFromTheMap();
    Tap(kNext);
    HarnessAdvance(3000);
    NaviServiceScreensProbe s = Screens();
    EXPECT_EQ(Traffic().currentEntry, 2);
    EXPECT_EQ(s.state660[8], kDisabled);
    EXPECT_NE(s.state660[7], kDisabled);
    Tap(kPrevious);
    HarnessAdvance(3000);
    s = Screens();
    EXPECT_EQ(Traffic().currentEntry, 0);
    EXPECT_EQ(s.state660[7], kDisabled);
    EXPECT_NE(s.state660[8], kDisabled);
    HarnessStop(nullptr);

    // Switched off with no entries: on changes nothing.
    paramkit::Bytes none = paramkit::TrafficSettingsRecord({}, false);
    paramkit::Put32(none, 0, 1);
    ASSERT_TRUE(paramkit::WriteFile(card_ + "/NaviParamsFile/TMC.pxd",
                                    paramkit::TrafficFile(20101213, none)));
    const size_t asked = server_.Log().size();
    ASSERT_TRUE(Start());
    HarnessAdvance(2000);
    if (Screens().screen == 632) Tap(kNoticeAccept);
    Tap(kTrafficKey);
    ASSERT_EQ(Screens().screen, 660);
    ASSERT_EQ(Traffic().off, 1);
    Tap(kOn);
    EXPECT_EQ(Traffic().off, 1);
    EXPECT_EQ(Screens().onSelected, 0);
    EXPECT_EQ(SavedWord(0), 1u);
    HarnessAdvance(5000);
    EXPECT_EQ(server_.Log().size(), asked);
}

// Without GPS: update now and the provider buttons are off; OK on 661 makes the data stale at once.
TEST_F(TrafficScreensEndToEnd, WithoutGpsOkOnTheSettingsMakesTheDataStaleAtOnce) {
    gpskit::DriveSpec drive = gpskit::SampleCardDriveOf(SampleCardTemplate());
    drive.seconds = 600;
    drive.invalid = {{20, 600}};
    drive.outsideWindow.clear();
    {
        std::ofstream out(card_ + "/LOST.NMEA", std::ios::binary | std::ios::trunc);
        out << gpskit::DriveNmea(gpskit::MakeDrive(drive), drive);
    }
    std::filesystem::remove(card_ + "/GPSPORT.TXT");
    std::ofstream(card_ + "/GPSPORT.TXT") << "COMMPORT=FILE:LOST.NMEA\r\nBAUDRATE=4800\r\n";
    ASSERT_TRUE(Start());
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
    ASSERT_TRUE(AdvanceUntil([&] { return ProbeGps().gpsFixState != 0; }, 60000, 1000));
    if (Screens().screen == 632) Tap(kNoticeAccept);
    Tap(kTrafficKey);
    NaviServiceScreensProbe s = Screens();
    ASSERT_EQ(s.screen, 660);
    EXPECT_EQ(s.state660[9], kDisabled);
    EXPECT_EQ(s.state660[7], kDisabled);
    EXPECT_EQ(s.state660[8], kDisabled);
    EXPECT_NE(s.state660[10], kDisabled);
    ExpectReferenceFrame("traffic-660-without-gps", Frame());
    EXPECT_EQ(Traffic().stale, 0);
    Tap(kSettings);
    Tap(kOk);
    EXPECT_EQ(Screens().screen, 660);
    EXPECT_EQ(Traffic().stale, 1);
}

// On a portrait unit (the sample skin's portrait variant) both screens lay their controls out and
// work by the same taps.
TEST_F(TrafficScreensEndToEnd, OnAPortraitUnitBothScreensWork) {
    namespace fs = std::filesystem;
    for (const auto& e : fs::directory_iterator(SampleSkinFolder(2) + "/NaviResFile")) {
        const std::string to = card_ + "/NaviResFile/" + e.path().filename().string();
        if (e.path().filename() == "NaviConfig.dll") continue;
        fs::remove(to); // may be a hard link to the shared card's
        fs::copy_file(e.path(), to);
    }
    auto config = std::make_unique<ConfigWriter>();
    ConfigWriterSample800x480(config.get());
    ConfigSetKitTraffic(config.get());
    ConfigSetNumber(config.get(), "ScreenWidth", 480);
    ConfigSetNumber(config.get(), "ScreenHeight", 800);
    ASSERT_EQ(ConfigWriteFile(config.get(), (card_ + "/NaviResFile/NaviConfig.dll").c_str()),
              CFGKIT_OK);
    HarnessOptions options;
    options.card = card_;
    options.width = 480;
    options.height = 800;
    ASSERT_EQ(HarnessStart(options), kHostOk);
    for (int i = 0; i < 70; ++i)
        HarnessAdvance(100);
    draw_ =
        LoadedEntry<int32_t (*)(NaviMapDrawProbe*)>(NaviProbedLibraryPath(), "NaviProbeMapDraw");
    ASSERT_TRUE(AdvanceUntil([&] { return Traffic().state == 3; }, 20000));
    if (Screens().screen == 632) {
        HarnessTap(240, 400);
        HarnessAdvance(200);
    }
    ASSERT_EQ(Screens().screen, 568);
    HarnessTap(438, 336); // the map's traffic key
    HarnessAdvance(200);
    ASSERT_EQ(Screens().screen, 660);
    auto frame = [] {
        int w = 0, h = 0;
        std::vector<uint16_t> pixels = HarnessFrame(&w, &h);
        EXPECT_EQ(w, 480);
        EXPECT_EQ(h, 800);
        return pixels;
    };
    ExpectReferenceFrame("traffic-660-portrait", frame(), 480, 800);
    HarnessTap(272, 132); // off
    HarnessAdvance(200);
    EXPECT_EQ(Traffic().off, 1);
    HarnessTap(52, 132); // on
    HarnessAdvance(200);
    EXPECT_EQ(Traffic().off, 0);
    HarnessTap(240, 425); // settings
    HarnessAdvance(200);
    ASSERT_EQ(Screens().screen, 661);
    HarnessTap(52, 262); // 15 minutes
    HarnessAdvance(200);
    ExpectReferenceFrame("traffic-661-portrait", frame(), 480, 800);
    HarnessTap(135, 632); // OK
    HarnessAdvance(200);
    const NaviServiceScreensProbe s = Screens();
    EXPECT_EQ(s.screen, 660);
    EXPECT_EQ(s.interval, 15);
}

} // namespace test_traffic_e2e
