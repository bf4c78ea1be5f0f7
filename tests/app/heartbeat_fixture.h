// The heartbeat and the track recorder on the test thread as on the main thread: a card with
// the parameter folder, the settings and 15 history slots, a main window running the real
// window procedure with timer 10 on the virtual clock, a GPS fix attached to the settings'
// fix state, and screens that count their paints.
#pragma once

#include "hmi/auto_return.h"
#include "hmi/screens/map/point_map_items.h"
#include "app/entry.h"
#include "app/frame_links.h"
#include "app/heartbeat.h"
#include "app/system_init.h"
#include "params/mainsettings.h"
#include "app/tracks.h"
#include "app/wndproc.h"
#include "hmi/controls.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "tests/params/params_fixture.h"

#include <vector>

class HeartbeatCard : public ParamsCard {
public:
    struct PaintRecord {
        int32_t screen;
        uint8_t mode;
    };
    static inline std::vector<PaintRecord> paints;
    template <int Id>
    static void CountPaint() {
        paints.push_back({Id, g_RedrawMode});
    }
    template <int Id>
    static void OpenNothing(int32_t, int32_t) {}

protected:
    void SetUp() override {
        ParamsCard::SetUp();
        port::ClockUseVirtual(100000, 1767225600000LL);
        g_FrameLinks = g_DefaultFrameLinks;
        ResetHeartbeat();
        ResetGpsTime();
        paints.clear();
        tracks_.assign(HISTORY_TRACK_CAPACITY, HistoryTrack{});
        g_MainSettings->Tracks = tracks_.data();
        std::memset(&g_SavedStartPoint, 0, sizeof g_SavedStartPoint);
        fix_ = GpsFix{};
        g_GpsFixPtr = &fix_;
        g_GpsStatusPtr = &g_MainSettings->GpsFixState;
        g_MainSettings->GpsFixState = 1;
        SetDate(2026, 1, 1);
        UseScreenTable(kScreens, int32_t(std::size(kScreens)));
        SetCurrentScreen(MAIN_MAP_SCREEN);
        SetAutoReturnScreen(-1);
        g_PointMapScreens[0].opener = uint32_t(-1);

        win::WNDCLASSW wc = {};
        wc.lpfnWndProc = MainWndProc;
        wc.lpszClassName = u"HeartbeatTest";
        win::RegisterClassW(&wc);
        window_ = win::CreateWindowExW(0, u"HeartbeatTest", u"", 0, 0, 0, 800, 480, nullptr,
                                       nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        g_MainWindow = window_;
    }
    void TearDown() override {
        if (win::IsWindow(window_)) win::DestroyWindow(window_);
        win::UnregisterClassW(u"HeartbeatTest", nullptr);
        g_MainWindow = nullptr;
        g_GpsFixPtr = nullptr;
        g_GpsStatusPtr = nullptr;
        g_GpsDateKnown = 0;
        UseScreenTable(ScreenTable, ScreenTableRows);
        g_MainSettings->Tracks = nullptr;
        port::ClockUseReal();
        ParamsCard::TearDown();
    }

    // Starts timer 10 as the start-up does.
    void StartHeartbeat(uint32_t periodMs) {
        g_TickIntervalMs = periodMs;
        StartScreenTimer(HEARTBEAT_TIMER, periodMs, nullptr);
    }
    void KillTimerHeartbeat() { StopScreenTimer(HEARTBEAT_TIMER); }
    // Moves the clock and lets the window procedure have what came due; the number of
    // heartbeat messages seen.
    int Advance(uint32_t ms) {
        EXPECT_TRUE(port::ClockAdvance(ms));
        int ticks = 0;
        win::MSG msg;
        while (win::PeekMessageW(&msg, nullptr, 0, 0, win::PM_REMOVE)) {
            if (msg.message == win::WM_TIMER && msg.wParam == HEARTBEAT_TIMER) ++ticks;
            win::DispatchMessageW(&msg);
        }
        return ticks;
    }
    void SetDate(int year, int month, int day) {
        g_GpsDate[0] = year;
        g_GpsDate[1] = month;
        g_GpsDate[2] = day;
        g_GpsDateKnown = 1;
    }
    // A valid fix at UTC hhmmss, driving at kmh.
    void Fix(uint32_t hhmmss, double kmh = 0) {
        g_MainSettings->GpsFixState = 0;
        fix_.utcTime = hhmmss;
        fix_.speed = uint32_t(kmh / GPS_SPEED_TO_KMH + 0.5);
    }
    int PaintsOf(int32_t screen) const {
        int n = 0;
        for (const PaintRecord& p : paints)
            n += p.screen == screen ? 1 : 0;
        return n;
    }

#define HEARTBEAT_ROW(id)                                                                          \
    {                                                                                              \
        id, CountPaint<id>, CountPaint<id>, nullptr, nullptr, OpenNothing<id>, nullptr, nullptr,   \
            nullptr, nullptr                                                                       \
    }
    static inline const ScreenRecord kScreens[] = {HEARTBEAT_ROW(568), HEARTBEAT_ROW(570),
                                                   HEARTBEAT_ROW(571), HEARTBEAT_ROW(589),
                                                   HEARTBEAT_ROW(600)};
#undef HEARTBEAT_ROW

    std::vector<HistoryTrack> tracks_;
    GpsFix fix_{};
    win::HWND window_ = nullptr;
};
