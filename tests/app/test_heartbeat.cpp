// The heartbeat on the virtual clock: the deferred save, the map screens' redraw when the clock
// minute or the fix state changes, the day/night schedule and the automatic return to the map.
#include "tests/app/heartbeat_fixture.h"

namespace test_heartbeat {

int s_Playing = 0;
int32_t IsPlaying(int32_t) {
    return s_Playing;
}

using HeartbeatTest = HeartbeatCard;

TEST_F(HeartbeatTest, DeferredSaveIsReissuedEveryTickUntilTheSoundStops) {
    g_NaviConfig.DeferSaveToHost = 1;
    g_CusDll.CusDLL_IsPlaySound = IsPlaying;
    s_Playing = 1;
    std::vector<std::string> written;
    static std::vector<std::string>* sink;
    sink = &written;
    g_ParamFileObserver = [](const char* file) { sink->push_back(file); };
    g_MainSettings->ScaleLevel = 6;
    EXPECT_EQ(SaveParams(SAVE_SETTINGS), 0);
    EXPECT_TRUE(written.empty());
    StartHeartbeat(3000);
    for (int tick = 0; tick < 3; ++tick) {
        written.clear();
        ASSERT_EQ(Advance(3000), 1);
        // Each tick tries again; while the sound goes on the mask stays and nothing is written.
        EXPECT_TRUE(written.empty()) << tick;
        EXPECT_EQ(g_DeferredSaveMask, SAVE_SETTINGS);
    }
    s_Playing = 0;
    written.clear();
    ASSERT_EQ(Advance(3000), 1);
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(g_DeferredSaveMask, 0);
    g_MainSettings->ScaleLevel = 0;
    ASSERT_EQ(LoadParams(Folder()), 0);
    EXPECT_EQ(g_MainSettings->ScaleLevel, 6);
    written.clear();
    ASSERT_EQ(Advance(3000), 1);
    EXPECT_TRUE(written.empty());
    g_ParamFileObserver = nullptr;
}

TEST_F(HeartbeatTest, MapScreensRedrawWholeWhenTheClockMinuteOrTheFixChanges) {
    StartHeartbeat(1000);
    Fix(40000); // 12:00:00 local
    ASSERT_EQ(Advance(1000), 1);
    // The first tick sees a new minute and a new fix state.
    EXPECT_GE(PaintsOf(568), 1);
    paints.clear();
    for (uint32_t t : {40001u, 40030u, 40059u}) {
        fix_.utcTime = t;
        ASSERT_EQ(Advance(1000), 1);
    }
    EXPECT_TRUE(paints.empty());
    fix_.utcTime = 40100;
    ASSERT_EQ(Advance(1000), 1);
    ASSERT_EQ(paints.size(), 1u);
    EXPECT_EQ(paints[0].mode, 1);
    // Losing the fix: the clock falls back to the unit's own, and the state change redraws.
    paints.clear();
    g_MainSettings->GpsFixState = 1;
    ASSERT_EQ(Advance(1000), 1);
    EXPECT_GE(paints.size(), 1u);
    paints.clear();
    ASSERT_EQ(Advance(1000), 1);
    EXPECT_TRUE(paints.empty());
    // The unit's clock moving on a minute redraws too.
    int ticks = 0;
    for (int i = 0; i < 60; ++i)
        ticks += Advance(1000);
    EXPECT_EQ(ticks, 60);
    EXPECT_EQ(PaintsOf(568), 1);
    // Another screen than the maps is left alone.
    paints.clear();
    SetCurrentScreen(600);
    Fix(50000);
    ASSERT_EQ(Advance(1000), 1);
    EXPECT_TRUE(paints.empty());
}

TEST_F(HeartbeatTest, GpsStatusScreenCountsItsClockAndOnlyRedraws) {
    g_NaviConfig.FastTick = 1;
    g_MainSettings->ScheduleOn = 1;
    g_MainSettings->DayNightSchedule[0] = 6;
    g_MainSettings->DayNightSchedule[2] = 18;
    SetCurrentScreen(GPS_STATUS_SCREEN);
    Fix(40000);
    StartHeartbeat(1000);
    g_GpsStatusClock = {59, 59, 23, 0};
    ASSERT_EQ(Advance(1000), 1);
    EXPECT_EQ(g_GpsStatusClock.seconds, 0);
    EXPECT_EQ(g_GpsStatusClock.minutes, 0);
    EXPECT_EQ(g_GpsStatusClock.hours, 0);
    EXPECT_EQ(g_GpsStatusClock.ticked, 1);
    EXPECT_EQ(PaintsOf(GPS_STATUS_SCREEN), 1);
    // The round stops there: the schedule waits for another screen.
    EXPECT_EQ(g_MainSettings->NightBySchedule, 0);
    EXPECT_EQ(g_MainSettings->MapRedrawRequest, 0);
    SetGpsStatusTimeRecompute(1);
    g_GpsStatusClock.ticked = 0;
    ASSERT_EQ(Advance(1000), 1);
    EXPECT_EQ(g_GpsStatusClock.seconds, 0);
    EXPECT_EQ(g_GpsStatusClock.ticked, 1);
}

TEST_F(HeartbeatTest, DayNightScheduleAsATable) {
    const struct {
        uint8_t on, sh, sm, eh, em;
        uint16_t fixState;
        uint32_t utc; // local = utc + 8 h
        uint8_t nightBefore;
        int32_t changed;
        uint8_t nightAfter;
    } cases[] = {
        {1, 6, 0, 18, 0, 0, 40000, 1, 1, 0},    // 12:00 in the day
        {1, 6, 0, 18, 0, 0, 215900, 0, 1, 1},   // 05:59 before it
        {1, 6, 0, 18, 0, 0, 220000, 1, 1, 0},   // 06:00: the start belongs to the day
        {1, 6, 0, 18, 0, 0, 100000, 1, 1, 0},   // 18:00: so does the end
        {1, 6, 0, 18, 0, 0, 100100, 0, 1, 1},   // 18:01
        {1, 6, 30, 18, 15, 0, 222959, 1, 0, 1}, // 06:29, still night: no change
        {1, 6, 10, 6, 20, 0, 221000, 0, 1, 1},  // equal hours: the start minute is night
        {1, 6, 10, 6, 20, 0, 221500, 1, 1, 0},  // strictly between
        {1, 6, 10, 6, 20, 0, 222000, 0, 1, 1},  // the end minute is night
        {1, 18, 0, 6, 0, 0, 40000, 1, 0, 1},    // start after end: left alone
        {1, 6, 20, 6, 10, 0, 221500, 1, 0, 1},  // same hour, start minute after end minute
        {0, 6, 0, 18, 0, 0, 40000, 1, 0, 1},    // switched off
        {1, 6, 0, 18, 0, 1, 40000, 1, 0, 1},    // no fix
        {1, 6, 0, 18, 0, 2, 40000, 1, 0, 1},    // demo positions
        {1, 6, 0, 18, 0, 0, 0, 1, 0, 1},        // 000000: no GPS time
    };
    for (const auto& c : cases) {
        MainSettings* s = g_MainSettings;
        s->ScheduleOn = c.on;
        s->DayNightSchedule[0] = c.sh;
        s->DayNightSchedule[1] = c.sm;
        s->DayNightSchedule[2] = c.eh;
        s->DayNightSchedule[3] = c.em;
        s->GpsFixState = c.fixState;
        fix_.utcTime = c.utc;
        s->NightBySchedule = c.nightBefore;
        s->MapRedrawRequest = 0;
        EXPECT_EQ(ApplyDayNightSchedule(), c.changed) << c.utc << " " << int(c.sh);
        EXPECT_EQ(s->NightBySchedule, c.nightAfter) << c.utc << " " << int(c.sh);
        EXPECT_EQ(s->MapRedrawRequest, c.changed) << c.utc;
    }
}

TEST_F(HeartbeatTest, ScheduleChangeRedrawsOnTheTick) {
    g_MainSettings->ScheduleOn = 1;
    g_MainSettings->DayNightSchedule[0] = 6;
    g_MainSettings->DayNightSchedule[2] = 18;
    g_MainSettings->NightBySchedule = 0;
    SetCurrentScreen(600);
    StartHeartbeat(1000);
    Fix(95930); // 17:59:30
    ASSERT_EQ(Advance(1000), 1);
    EXPECT_TRUE(paints.empty());
    fix_.utcTime = 100100; // 18:01
    ASSERT_EQ(Advance(1000), 1);
    EXPECT_EQ(g_MainSettings->NightBySchedule, 1);
    EXPECT_EQ(g_MainSettings->MapRedrawRequest, 1);
    EXPECT_EQ(PaintsOf(600), 1);
}

// Screen 571 left alone while driving: back to the map once both the tick count and the time
// have run out.
struct ReturnCase {
    const char* what;
    uint32_t periodMs;
    double kmh;
    uint16_t fixState;
    int32_t remembered;
    int32_t openedFrom;
    int returnsAtTick; // 0: never within 40 ticks
};

TEST_F(HeartbeatTest, AutomaticReturnToTheMap) {
    const ReturnCase cases[] = {
        {"3 s tick, 30 s", 3000, 30, 0, 571, 568, 10},
        {"1 s tick waits for the time", 1000, 30, 0, 571, 568, 30},
        {"5 km/h is not driving", 3000, 5, 0, 571, 568, 0},
        {"no fix", 3000, 30, 1, 571, 568, 0},
        {"demo drive", 3000, 30, 2, 571, 568, 0},
        {"another screen remembered", 3000, 30, 0, 572, 568, 0},
        {"opened from the track list", 3000, 30, 0, 571, 596, 0},
        {"opened from 647", 3000, 30, 0, 571, 647, 0},
    };
    g_NaviConfig.AutoReturnSeconds = 30;
    for (const ReturnCase& c : cases) {
        KillTimerHeartbeat();
        SetCurrentScreen(571);
        g_PointMapScreens[0].opener = uint32_t(c.openedFrom);
        SetAutoReturnScreen(c.remembered);
        Fix(40000, c.kmh);
        g_MainSettings->GpsFixState = c.fixState;
        StartHeartbeat(c.periodMs);
        int returned = 0;
        for (int tick = 1; tick <= 40 && returned == 0; ++tick) {
            ASSERT_EQ(Advance(c.periodMs), 1) << c.what;
            if (GetCurrentScreen() == MAIN_MAP_SCREEN) returned = tick;
        }
        EXPECT_EQ(returned, c.returnsAtTick) << c.what;
        if (returned != 0) {
            EXPECT_EQ(g_AutoReturnScreen, 571) << c.what;
            EXPECT_GE(PaintsOf(MAIN_MAP_SCREEN), 1) << c.what;
        }
        paints.clear();
    }
}

TEST_F(HeartbeatTest, InputPutsTheReturnOff) {
    g_NaviConfig.AutoReturnSeconds = 30;
    SetCurrentScreen(571);
    SetAutoReturnScreen(571);
    Fix(40000, 40);
    StartHeartbeat(3000);
    for (int tick = 1; tick <= 9; ++tick)
        ASSERT_EQ(Advance(3000), 1);
    // A key reaches the dispatcher, which restarts the count.
    ResetAutoReturnTimer();
    for (int tick = 1; tick <= 9; ++tick) {
        ASSERT_EQ(Advance(3000), 1);
        ASSERT_EQ(GetCurrentScreen(), 571) << tick;
    }
    ASSERT_EQ(Advance(3000), 1);
    EXPECT_EQ(GetCurrentScreen(), MAIN_MAP_SCREEN);
}

} // namespace test_heartbeat
