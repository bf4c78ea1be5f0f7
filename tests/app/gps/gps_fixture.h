// The GPS intake on the test thread as on the main thread: a main window running the real
// window procedure, the layers' slots filled as the start-up fills them, a fix record and a status
// word attached, settings and configuration at their defaults, the virtual clock, and a record of
// every fix the window was told about.
#pragma once

#include "core/config.h"
#include "platform/cusdll.h"
#include "app/entry.h"
#include "app/frame_links.h"
#include "app/system_init.h"
#include "core/navcontext.h"
#include "core/mainsettings.h"
#include "core/vehiclestate.h"
#include "app/wndproc.h"
#include "hmi/position_queue.h"
#include "hmi/screen_manager.h"
#include "locate/engine/positioning.h"
#include "locate/gps/fix_handler.h"
#include "locate/gps/gps_time.h"
#include "locate/gps/locate_slots.h"
#include "locate/gps/nmea_receiver.h"
#include "platform/platform_slots.h"
#include "port/win_time.h"
#include "port/win_window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

class GpsTest : public ::testing::Test {
public:
    // Each WM_COMMAND 777: the fix and the status word as the handler would see them.
    struct Notice {
        GpsFix fix;
        uint16_t status;
    };
    static inline std::vector<Notice> notices;
    static inline GpsTest* current = nullptr;
    static void RecordFix() { notices.push_back({current->fix_, current->status_}); }
    static int32_t StartPort(int32_t) { return 1; }
    static int32_t StopPort(int32_t) { return 1; }

protected:
    void SetUp() override {
        current = this;
        notices.clear();
        port::ClockUseVirtual(100000, 1767225600000LL);
        ResetNmeaReceiver();
        ResetGpsTime();
        ResetFixHandler();
        ResetPositionQueue();
        g_NaviConfig = NaviConfig{};
        g_CusDll = CusDllEntries{};
        g_CusDll.CusDLL_StartUpGPSThread = StartPort;
        g_CusDll.CusDLL_ShutDownGPSThread = StopPort;
        settings_ = std::make_unique<MainSettings>();
        std::memset(settings_.get(), 0, sizeof(MainSettings));
        g_MainSettings = settings_.get();
        g_VehicleState = VehicleState{};
        g_FrameLinks = g_DefaultFrameLinks;
        g_FrameLinks.OnGpsFix = RecordFix;
        InstallLayerSlots(); // as the start-up does
        SetCurrentScreen(568);

        win::WNDCLASSW wc = {};
        wc.lpfnWndProc = MainWndProc;
        wc.lpszClassName = u"GpsTest";
        win::RegisterClassW(&wc);
        window_ = win::CreateWindowExW(0, u"GpsTest", u"", 0, 0, 0, 800, 480, nullptr, nullptr,
                                       nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        g_MainWindow = window_;
        g_GpsInputMode = 5;
        fix_ = GpsFix{};
        status_ = 7;
        AttachGpsFix(&fix_, &status_);
    }
    void TearDown() override {
        if (win::IsWindow(window_)) win::DestroyWindow(window_);
        win::UnregisterClassW(u"GpsTest", nullptr);
        g_MainWindow = nullptr;
        g_MainSettings = nullptr;
        g_FrameLinks = g_DefaultFrameLinks;
        g_LocateSlots = g_DefaultLocateSlots;
        g_PlatformSlots = g_DefaultPlatformSlots;
        g_CusDll = CusDllEntries{};
        g_NaviConfig = NaviConfig{};
        ResetNmeaReceiver();
        port::ClockUseReal();
        current = nullptr;
    }
    void Feed(const std::string& text) {
        FeedNmeaData(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
    }
    // One sentence a chunk, as the GPS port delivers them.
    void FeedLines(const std::string& text) {
        size_t at = 0;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            size_t next = end == std::string::npos ? text.size() : end + 1;
            Feed(text.substr(at, next - at));
            at = next;
        }
    }

    std::unique_ptr<MainSettings> settings_;
    win::HWND window_ = nullptr;
    GpsFix fix_{};
    uint16_t status_ = 0;
};

// The navigation tick on the map screens: the real fix handler on the given screen table, an
// engine context with a positioning context fresh from InitPositioning, no route and no
// coordinate converter (fixes are taken as map coordinates). The first tick of the run, which
// only repaints, has been made.
class MapTickTest : public GpsTest {
protected:
    void SetUpTick(const ScreenRecord* screens, int count) {
        g_FrameLinks.OnGpsFix = OnGpsFix;
        UseScreenTable(screens, count);
        SetCurrentScreen(568);
        nav_ = NavContextRecord();
        saved_ = *nav_;
        g_NavContext = nav_;
        nav_->coordConverter = nullptr;
        nav_->vehicle = &g_VehicleState;
        nav_->route = nullptr;
        positioning_ = std::make_unique<PositioningContext>();
        nav_->positioning = positioning_.get();
        InitPositioning(nav_);
    }
    void TearDown() override {
        *nav_ = saved_;
        g_NavContext = nullptr;
        UseScreenTable(ScreenTable, ScreenTableRows);
        GpsTest::TearDown();
    }

    NavContext* nav_ = nullptr;
    NavContext saved_{};
    std::unique_ptr<PositioningContext> positioning_;
};
