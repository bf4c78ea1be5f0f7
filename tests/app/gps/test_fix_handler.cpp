// The navigation tick on the virtual clock: what reaches the positioning step, the position
// queue off the map screens, the re-plan check, the average speed and the warnings.
#include "locate/gps/locate_slots.h"
#include "tests/app/gps/gps_fixture.h"
#include "port/win_debug.h"
#include "core/planned_route.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/prompt_table.h"
#include "guidance/voice/tts_driver.h"
#include "guidance/voice/tts_engine.h"
#include "platform/cusdll.h"
#include "platform/osadapt.h"
#include "port/win_file.h"
#include "tools/voicekit/voice_kit.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace test_fix_handler {

int s_Paints = 0;
void CountPaint() {
    ++s_Paints;
}
const ScreenRecord kScreens[] = {
    {568, CountPaint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {569, CountPaint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {589, CountPaint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {600, CountPaint, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr int32_t SHENZHEN_LON = 410848720;
constexpr int32_t SHENZHEN_LAT = 81360220;

// What the voice says, seen from the customer library: a package whose clip k holds samples of
// value k ("sound k"), and a speech engine that notes each text ("speech TEXT").
std::vector<std::string> s_Said;

// The fix handler's calls into guidance, counted on their way (the link wraps the symbol:
// tests/app/CMakeLists.txt).
extern "C" int32_t __real__Z24UpdateGuidanceAtPositionP10NavContext(NavContext* nav);
extern "C" int32_t __wrap__Z24UpdateGuidanceAtPositionP10NavContext(NavContext* nav) {
    s_Said.push_back("UpdateGuidanceAtPosition");
    return __real__Z24UpdateGuidanceAtPositionP10NavContext(nav);
}

int32_t HearSound(void* request) {
    PromptAudioRequest r;
    std::memcpy(&r, request, sizeof r);
    const auto* b = static_cast<const uint8_t*>(r.data);
    if (r.length > 44 && std::memcmp(b + 36, "data", 4) == 0 && b[44] != 0xEE)
        s_Said.push_back("sound " + std::to_string(b[44] | b[45] << 8));
    return 1;
}
TtsOutputFn s_Out;
int s_Engine;
int32_t EngineCreate(void** h, void*, uint32_t, void*, const TtsResourcePack*, int32_t) {
    *h = &s_Engine;
    return 0;
}
int32_t EngineSet(void*, uint32_t id, intptr_t v) {
    if (id == tts_param::kOutput) s_Out = reinterpret_cast<TtsOutputFn>(v);
    return 0;
}
int32_t EngineGet(void*, uint32_t, intptr_t*) {
    return 1;
}
int32_t EngineSynth(void*, const char16_t* text, int32_t) {
    char utf8[256];
    s_Said.push_back(std::string("speech ") + OsWideToUtf8(text, sizeof utf8, utf8));
    uint8_t piece[64];
    std::memset(piece, 0xEE, sizeof piece);
    s_Out(nullptr, 0x0210, piece, sizeof piece);
    return 0;
}
int32_t EngineDestroy(void*) {
    return 0;
}

class FixHandlerTest : public MapTickTest {
protected:
    void SetUp() override {
        GpsTest::SetUp();
        char pattern[] = "/tmp/navi-fixvoice-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        voice_ = pattern;
        ASSERT_EQ(port::MountCard(voice_), 1);
        std::vector<VpkSet> sets(1);
        for (int32_t k = 0; k < PROMPT_COUNT; ++k) {
            VpkEntry e;
            e.clip = MakeMonoWave(std::vector<int16_t>(10, int16_t(k)), 16000);
            sets[0].entries.push_back(e);
        }
        std::vector<uint8_t> vpk = WriteVoicePackage(sets);
        std::ofstream(voice_ + "/VOICEWAVE.VPK", std::ios::binary)
            .write(reinterpret_cast<const char*>(vpk.data()), std::streamsize(vpk.size()));
        std::ofstream(voice_ + "/Resource4_8.irf") << "engine";
        ASSERT_EQ(LoadPromptTable(GetProgramDir(), 1), 1);
        buffers_.assign(2 * PROMPT_BUFFER_BYTES, 0);
        SetPromptBuffers(buffers_.data(), buffers_.data() + PROMPT_BUFFER_BYTES);
        OpenVoicePackage();
        g_TtsEngine = {EngineCreate, EngineSet, EngineGet, EngineSynth, EngineDestroy};
        StartVoiceOutput();
        g_CusDll.CusDLL_PlaySound = HearSound;
        s_Said.clear();
        SetUpTick(kScreens, 4);
        s_Paints = 0;
        // Class-0 roads warn above 100 km/h (each triple runs class 2, 0, 1).
        settings_->GpsPromptOn = 1;
        settings_->SpeedAlarmLimits[1] = 1;
        settings_->SpeedAlarmLimits[4] = 100;
        OnGpsFix(); // the first tick of the run only repaints
        ClearLogs();
    }
    void TearDown() override {
        g_LocateSlots.RerouteFromCurrentPosition = g_DefaultLocateSlots.RerouteFromCurrentPosition;
        g_TrackBrowseActive = 0;
        StopVoiceOutput();
        CloseVoicePackage();
        ClearPromptTable();
        MapTickTest::TearDown();
        port::UnmountAll();
        std::filesystem::remove_all(voice_);
    }
    std::string voice_;
    std::vector<uint8_t> buffers_;
    // One valid fix a second later at speed km/h.
    void Tick(double kmh, int32_t lon = SHENZHEN_LON, int32_t lat = SHENZHEN_LAT,
              uint32_t afterMs = 1000) {
        port::ClockAdvance(afterMs);
        fix_.lon = lon;
        fix_.lat = lat;
        fix_.speed = uint32_t(kmh / GPS_SPEED_TO_KMH + 1.0);
        fix_.satellites = 8;
        fix_.flags = GPS_FLAG_PORT_ATTACHED;
        fix_.utcTime = 120000;
        status_ = 0;
        OnGpsFix();
    }
    int Count(const std::string& line) const {
        return int(std::count(s_Said.begin(), s_Said.end(), line));
    }
    // The positioning step publishes every fix it positions (and writes it to the debug
    // output).
    std::vector<std::string> Published() const {
        std::vector<std::string> out;
        for (const std::string& line : port::DebugOutputLines())
            if (line.rfind("VehicleState ", 0) == 0) out.push_back(line);
        return out;
    }
    int Positioned() const { return int(Published().size()); }
    // For the tests of what the handler does with a car record that matching left on a road
    // or off the route: without a context the step publishes nothing, and the record stays as
    // the test sets it.
    void KeepCarRecord() { nav_->positioning = nullptr; }
    void ClearLogs() {
        s_Said.clear();
        port::DebugOutputClear();
    }
};

TEST_F(FixHandlerTest, FirstTickOfTheRunOnlyRepaints) {
    ResetFixHandler();
    s_Paints = 0;
    Tick(30);
    EXPECT_EQ(s_Paints, 1);
    EXPECT_EQ(Positioned(), 0);
    Tick(30);
    EXPECT_EQ(Positioned(), 1);
    EXPECT_EQ(g_VehicleState.x, SHENZHEN_LON);
    EXPECT_EQ(g_VehicleState.y, SHENZHEN_LAT);
    EXPECT_EQ(g_VehicleState.fixTime, 120000000);
}

TEST_F(FixHandlerTest, OnlyPositionsInsideTheWindowArePositioned) {
    const struct {
        const char* name;
        int32_t lon, lat;
        bool positioned;
    } cases[] = {
        {"59.99 E", 215964000, SHENZHEN_LAT, false},   {"60 E", 216000000, SHENZHEN_LAT, true},
        {"156 E", 561600000, SHENZHEN_LAT, true},      {"156.01 E", 561636000, SHENZHEN_LAT, false},
        {"south", SHENZHEN_LON, -SHENZHEN_LAT, false}, {"west", -SHENZHEN_LON, SHENZHEN_LAT, false},
        {"1 20' N", SHENZHEN_LON, 4800000, true},      {"65 21' N", SHENZHEN_LON, 235260000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearLogs();
        Tick(30, c.lon, c.lat);
        EXPECT_EQ(Positioned(), c.positioned ? 1 : 0);
        // Guidance follows only a positioned fix; the statistics go on either way.
        EXPECT_EQ(Count("UpdateGuidanceAtPosition"), c.positioned ? 1 : 0);
    }
}

TEST_F(FixHandlerTest, InvalidFixUpdatesGuidanceButIsNotPositioned) {
    port::ClockAdvance(1000);
    fix_.flags = GPS_FLAG_PORT_ATTACHED | GPS_FLAG_NO_POSITION;
    status_ = 1;
    OnGpsFix();
    EXPECT_EQ(Positioned(), 0);
    EXPECT_EQ(Count("UpdateGuidanceAtPosition"), 1);
    // No port at all: nothing but the redraw.
    fix_.flags = 0;
    ClearLogs();
    s_Paints = 0;
    OnGpsFix();
    EXPECT_TRUE(s_Said.empty()) << "nothing guided, played or spoken";
    EXPECT_EQ(s_Paints, 1);
}

TEST_F(FixHandlerTest, FixesOffTheMapScreensAreQueuedAndReplayed) {
    SetCurrentScreen(600);
    for (int i = 0; i < 7; ++i)
        Tick(30, SHENZHEN_LON + i, SHENZHEN_LAT);
    EXPECT_EQ(Positioned(), 0);
    EXPECT_EQ(PositionQueueCount(), 6); // the oldest dropped
    SetCurrentScreen(568);
    Tick(30, SHENZHEN_LON + 100, SHENZHEN_LAT);
    // The six kept (fixes 1..6) in order, then the current one.
    ASSERT_EQ(Positioned(), 7);
    EXPECT_EQ(Published()[0].rfind("VehicleState 410848721 81360220 ", 0), 0u);
    EXPECT_EQ(PositionQueueCount(), 0);
    // Four kept fixes are not worth a replay: they are dropped.
    SetCurrentScreen(600);
    for (int i = 0; i < 4; ++i)
        Tick(30);
    SetCurrentScreen(568);
    ClearLogs();
    Tick(30);
    EXPECT_EQ(Positioned(), 1);
}

TEST_F(FixHandlerTest, ReplanWhenOffTheRouteLongEnough) {
    KeepCarRecord();
    RouteSection section{};
    PlannedRoute route{};
    route.present = 1;
    route.sectionList.count = 1;
    route.sectionList.sections = &section;
    nav_->route = &route;
    g_VehicleState.flags = 1u << 24;
    g_VehicleState.offRouteDistance = 2501;
    // The route commands' re-route, as start-up installs it, noted here.
    static int32_t reroutes;
    reroutes = 0;
    g_LocateSlots.RerouteFromCurrentPosition = [] { ++reroutes; };
    auto Count = [](const char*) { return reroutes; };
    const char* reroute = "re-route";
    Tick(30);
    EXPECT_EQ(Count(reroute), 1); // the first re-plan of a run needs no wait
    EXPECT_EQ(g_RestartGuidanceOnFix, 1);
    // The next valid fix restarts guidance and asks for a full map redraw.
    settings_->MapRedrawRequest = 0;
    Tick(30, SHENZHEN_LON, SHENZHEN_LAT, 4000);
    EXPECT_EQ(settings_->MapRedrawRequest, 1);
    EXPECT_EQ(Count(reroute), 1); // 4,000 ms since the last
    Tick(30, SHENZHEN_LON, SHENZHEN_LAT, 999);
    EXPECT_EQ(Count(reroute), 1); // 4,999 ms
    Tick(30, SHENZHEN_LON, SHENZHEN_LAT, 2);
    EXPECT_EQ(Count(reroute), 2); // 5,001 ms
    g_VehicleState.offRouteDistance = 2500;
    Tick(30, SHENZHEN_LON, SHENZHEN_LAT, 6000);
    EXPECT_EQ(Count(reroute), 2);
    // Blocked by the match quality, by a passed last leg, and without a route.
    g_VehicleState.offRouteDistance = 9000;
    g_VehicleState.flags = (1u << 24) | (1u << 25);
    Tick(30, SHENZHEN_LON, SHENZHEN_LAT, 6000);
    g_VehicleState.flags = 1u << 24;
    section.marks = 1u << 16;
    Tick(30, SHENZHEN_LON, SHENZHEN_LAT, 6000);
    section.marks = 0;
    route.present = 0;
    Tick(30, SHENZHEN_LON, SHENZHEN_LAT, 6000);
    EXPECT_EQ(Count(reroute), 2);
    route.present = 1;
    Tick(30, SHENZHEN_LON, SHENZHEN_LAT, 6000);
    EXPECT_EQ(Count(reroute), 3);
}

TEST_F(FixHandlerTest, AverageSpeedMovesOnlyInStepsOverTenKmh) {
    g_AverageSpeedKmh = 45;
    for (int i = 0; i < 10; ++i)
        Tick(50);
    EXPECT_DOUBLE_EQ(g_AverageSpeedKmh, 45);
    for (int i = 0; i < 10; ++i)
        Tick(60);
    EXPECT_NEAR(g_AverageSpeedKmh, 60, 0.01);
    // 200 km/h and more does not count.
    for (int i = 0; i < 10; ++i)
        Tick(250);
    EXPECT_NEAR(g_AverageSpeedKmh, 60, 0.01);
    EXPECT_NEAR(AverageRecentSpeeds(0), (10 * 50 + 10 * 60) / 20.0, 0.01);
    EXPECT_NEAR(AverageRecentSpeeds(5), 60, 0.01);
}

TEST_F(FixHandlerTest, OverspeedPrompts) {
    KeepCarRecord();
    // Limit 100: five samples above 21 and the two before the newest above the limit.
    for (double v : {110, 112, 115, 118})
        Tick(v);
    EXPECT_EQ(Count("sound 162"), 0);
    Tick(120);
    EXPECT_EQ(Count("sound 162"), 1);
    // Another 162 needs 180,000 ms; a 163 needs 60,000 ms.
    for (int i = 0; i < 5; ++i)
        Tick(120);
    EXPECT_EQ(Count("sound 162"), 1);
    Tick(155, SHENZHEN_LON, SHENZHEN_LAT, 1000);
    Tick(155);
    Tick(160);
    EXPECT_EQ(Count("sound 163"), 0);
    port::ClockAdvance(60000 - 3000);
    Tick(155, SHENZHEN_LON, SHENZHEN_LAT, 2500); // a minute on: the 163 may come again,
    EXPECT_EQ(Count("sound 163"), 0);            // but the pause put -1 into the samples
    for (int i = 0; i < 4; ++i)
        Tick(160);
    EXPECT_EQ(Count("sound 163"), 0); // the -1 is still among the five
    Tick(160);
    EXPECT_EQ(Count("sound 163"), 1);
}

TEST_F(FixHandlerTest, HighOverspeedFirstWithoutHighEarlierSamplesWarnsNothing) {
    KeepCarRecord();
    for (double v : {110, 110, 110, 110})
        Tick(v);
    Tick(160);
    EXPECT_EQ(Count("sound 163"), 0);
    EXPECT_EQ(Count("sound 162"), 0);
    EXPECT_EQ(g_OverspeedFirstWarning, 1);
    // Muted: the time stamps move, nothing is played.
    settings_->VoiceMuted = 1;
    for (double v : {155, 155, 160})
        Tick(v);
    EXPECT_EQ(g_OverspeedFirstWarning, 0);
    EXPECT_EQ(Count("sound 163"), 0);
}

TEST_F(FixHandlerTest, GapOfMoreThanThreeSecondsSilencesFiveFixes) {
    KeepCarRecord();
    for (int i = 0; i < 5; ++i)
        Tick(90);
    Tick(120, SHENZHEN_LON, SHENZHEN_LAT, 3001);
    for (int i = 0; i < 4; ++i)
        Tick(120);
    EXPECT_EQ(Count("sound 162"), 0);
    Tick(120);
    EXPECT_EQ(Count("sound 162"), 1);
}

TEST_F(FixHandlerTest, BrowsedTrackDeviationWarnsAtOnceThenEveryMinute) {
    g_TrackBrowseActive = 1;
    for (int i = 0; i < 5; ++i)
        Tick(50);
    EXPECT_EQ(Count("sound 180"), 1);
    for (int i = 0; i < 50; ++i)
        Tick(50);
    EXPECT_EQ(Count("sound 180"), 1);
    for (int i = 0; i < 10; ++i)
        Tick(50);
    EXPECT_EQ(Count("sound 180"), 2);
    // Positioning goes on while browsing; guidance does not.
    EXPECT_GT(Positioned(), 0);
    EXPECT_EQ(Count("UpdateGuidanceAtPosition"), 0);
}

TEST_F(FixHandlerTest, GpsOkNoticeOncePerRunWhenSwitchedOn) {
    settings_->AutoRecentre = 1;
    Tick(30);
    Tick(30);
    EXPECT_EQ(Count("speech GPS信号正常"), 1);
}

TEST_F(FixHandlerTest, GpsStatusScreenEndsTheTickAfterPositioning) {
    SetCurrentScreen(589);
    s_Paints = 0;
    Tick(30);
    EXPECT_EQ(Positioned(), 1);
    EXPECT_EQ(s_Paints, 1);
    EXPECT_EQ(Count("UpdateGuidanceAtPosition"), 0);
    g_NaviConfig.FastTick = 1; // the screen's own timer redraws it
    Tick(30);
    EXPECT_EQ(s_Paints, 1);
}

TEST_F(FixHandlerTest, RoadClassPicksTheLimit) {
    settings_->SpeedAlarmLimits[0] = 1; // class 2
    settings_->SpeedAlarmLimits[3] = 60;
    settings_->SpeedAlarmLimits[2] = 0; // class 1: switched off
    settings_->SpeedAlarmLimits[5] = 80;
    const struct {
        int16_t roadClass;
        int32_t limit, enabled;
    } cases[] = {{0, 100, 1}, {2, 100, 1}, {3, 80, 0}, {6, 80, 0}, {7, 60, 1}, {15, 60, 1}};
    for (const auto& c : cases) {
        g_VehicleState.linkClass = c.roadClass;
        int32_t limit = 0, enabled = 0;
        GetSpeedLimitSetting(&limit, &enabled);
        EXPECT_EQ(limit, c.limit) << c.roadClass;
        EXPECT_EQ(enabled, c.enabled) << c.roadClass;
    }
}

TEST_F(FixHandlerTest, GpsStateAnnouncerSpeaksAfterTheStateLasted) {
    settings_->AutoRecentre = 1;
    status_ = 1;
    TrackGpsStateChanges();
    port::ClockAdvance(5000);
    TrackGpsStateChanges();
    EXPECT_EQ(Count("sound 188"), 0);
    port::ClockAdvance(600);
    TrackGpsStateChanges();
    EXPECT_EQ(Count("sound 188"), 1);
    status_ = 0;
    TrackGpsStateChanges();
    port::ClockAdvance(5600);
    TrackGpsStateChanges();
    EXPECT_EQ(Count("sound 189"), 1);
}

} // namespace test_fix_handler
