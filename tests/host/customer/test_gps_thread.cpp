// The GPS port's thread on a pseudo-terminal: idle for the virtual clock while it waits on the
// device, and stopped promptly even while its hand-over to a busy main thread is pending.
#include "host/standins/customer/gps_source.h"
#include "port/win_file.h"
#include "port/win_thread.h"
#include "port/win_time.h"
#include "port/win_window.h"
#include "tests/harness/pty.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <string>

#include <unistd.h>

namespace test_gps_thread {

using Clock = std::chrono::steady_clock;

using harness::Pty;

std::mutex s_Lock;
std::string s_Fed;
win::HWND s_Target = nullptr;
std::atomic<int> s_SendsStarted{0};

int32_t Record(const uint8_t* bytes, int32_t count) {
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Fed.append(reinterpret_cast<const char*>(bytes), size_t(count));
    return count;
}

std::string Fed() {
    std::lock_guard<std::mutex> guard(s_Lock);
    return s_Fed;
}

// Hands the bytes to the main window as the program's intake does, by a send of up to 3.5 s.
int32_t SendToMain(const uint8_t*, int32_t count) {
    ++s_SendsStarted;
    win::DWORD_PTR result = 0;
    win::SendMessageTimeoutW(s_Target, win::WM_USER + 5, 0, 0, 0, 3500, &result);
    return count;
}

GpsSource Serial(const std::string& path) {
    GpsSource source;
    source.kind = GPS_SOURCE_SERIAL;
    source.path = path;
    return source;
}

std::string Fix(int i) {
    return "$GPRMC,0000" + std::to_string(10 + i % 50) +
           ",A,3112.0,N,12128.0,E,0,0,010126,,*00\r\n";
}

class GpsThread : public ::testing::Test {
protected:
    void SetUp() override {
        s_Fed.clear();
        s_SendsStarted = 0;
    }
    void TearDown() override {
        StopGpsSource();
        port::ClockUseReal();
    }
};

TEST_F(GpsThread, AVirtualMinuteOnAPseudoTerminalTakesLittleRealTime) {
    Pty pty;
    ASSERT_FALSE(pty.device.empty());
    port::ClockUseVirtual(0);
    ASSERT_EQ(StartGpsSource(Serial(pty.device), "", Record), 1);
    std::string sent;
    auto start = Clock::now();
    for (int second = 0; second < 60; ++second) {
        ASSERT_TRUE(pty.Write(Fix(second)));
        sent += Fix(second);
        ASSERT_TRUE(port::ClockAdvance(1000)) << "second " << second;
    }
    auto until = Clock::now() + std::chrono::seconds(5);
    while (Fed().size() < sent.size() && Clock::now() < until)
        port::WaitIdle(100);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(port::ClockNow(), 60000u);
    EXPECT_EQ(Fed(), sent);
    EXPECT_TRUE(GpsSourceRunning());
    StopGpsSource();
    EXPECT_FALSE(GpsSourceRunning());
}

TEST_F(GpsThread, StopDoesNotWaitOutAHandOverToAMainThreadThatIsNotPumping) {
    win::WNDCLASSW wc{};
    wc.lpfnWndProc = win::DefWindowProcW;
    wc.lpszClassName = u"GpsThreadTestMain";
    win::RegisterClassW(&wc);
    s_Target = win::CreateWindowExW(0, u"GpsThreadTestMain", u"main", 0, 0, 0, 10, 10, nullptr,
                                    nullptr, nullptr, nullptr);
    ASSERT_NE(s_Target, nullptr);
    Pty pty;
    ASSERT_FALSE(pty.device.empty());
    ASSERT_EQ(StartGpsSource(Serial(pty.device), "", SendToMain), 1);
    ASSERT_TRUE(pty.Write(Fix(0)));
    auto until = Clock::now() + std::chrono::seconds(5);
    while (s_SendsStarted.load() == 0 && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(s_SendsStarted.load(), 1);
    // This thread owns the window and does not pump while it stops the source.
    auto start = Clock::now();
    StopGpsSource();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    EXPECT_FALSE(GpsSourceRunning());
    win::DestroyWindow(s_Target);
}

// A replay asked for three fixes hands on the first three of five, one a virtual second, and
// then holds until it is stopped; the setting's bad values ask for the whole file.
TEST_F(GpsThread, AReplayHeldAfterItsFixesHandsOnNoMore) {
    const std::filesystem::path card =
        std::filesystem::temp_directory_path() / ("navi_gpshold_" + std::to_string(::getpid()));
    std::filesystem::create_directories(card);
    ASSERT_EQ(port::MountCard(card.string()), 1);
    std::string file;
    for (int i = 0; i < 5; ++i)
        file += Fix(i) + "$GPGGA," + std::to_string(i) + "\r\n";
    std::ofstream(card / "held.nmea") << file;
    GpsSource source;
    source.kind = GPS_SOURCE_REPLAY;
    source.path = "held.nmea";
    source.replayFixes = 3;
    port::ClockUseVirtual(0);
    ASSERT_EQ(StartGpsSource(source, port::kDefaultProgramFolder, Record), 1);
    ASSERT_TRUE(port::ClockAdvance(10000));
    EXPECT_EQ(Fed(), Fix(0) + "$GPGGA,0\r\n" + Fix(1) + "$GPGGA,1\r\n" + Fix(2) + "$GPGGA,2\r\n");
    EXPECT_TRUE(GpsSourceRunning()) << "held, not ended";
    const auto start = Clock::now();
    StopGpsSource();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(1000));
    port::UnmountAll();
    std::filesystem::remove_all(card);

    const struct {
        const char* setting;
        int32_t fixes;
    } settings[] = {{"3", 3}, {"0", 0}, {"-2", 0}, {"3x", 0}, {"", 0}, {nullptr, 0}};
    for (const auto& c : settings) {
        if (c.setting != nullptr)
            ::setenv("NAVI_GPS_REPLAY_FIXES", c.setting, 1);
        else
            ::unsetenv("NAVI_GPS_REPLAY_FIXES");
        EXPECT_EQ(ChooseReplayFixes(), c.fixes) << (c.setting ? c.setting : "unset");
    }
    ::unsetenv("NAVI_GPS_REPLAY_FIXES");
}

} // namespace test_gps_thread
