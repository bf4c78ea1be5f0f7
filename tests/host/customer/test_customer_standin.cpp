#include "app/cuslib.h"
#include "host/standins/customer/gps_source.h"
#include "port/win_debug.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_library.h"
#include "port/win_sound.h"
#include "port/win_time.h"
#include "tests/build_paths.h"
#include "tests/harness/clock_mover.h"
#include "tests/harness/settle_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#ifdef NAVI_HAVE_CUSSTANDIN

namespace test_customer_standin {

std::mutex s_Lock;
std::vector<std::pair<uint64_t, std::string>> s_Received; // (port time, chunk)
int32_t Receive(const uint8_t* bytes, int32_t count) {
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Received.push_back(
        {port::ClockNow(), std::string(reinterpret_cast<const char*>(bytes), size_t(count))});
    return count;
}
std::string ReceivedText() {
    std::lock_guard<std::mutex> guard(s_Lock);
    std::string text;
    for (const auto& chunk : s_Received)
        text += chunk.second;
    return text;
}
bool WaitForText(size_t length, int limitMs = 3000) {
    for (int i = 0; i < limitMs / 10 && ReceivedText().size() < length; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return ReceivedText().size() >= length;
}
int32_t s_LastEvent = 0;
int32_t OnEvent(int32_t event) {
    s_LastEvent = event;
    return 77;
}

std::string Rmc(int second) {
    char text[96];
    std::snprintf(text, sizeof text,
                  "$GPRMC,0800%02d.00,A,3958.0,N,11623.0,E,0.0,0.0,010126,,*00\r\n", second);
    return text;
}

// A mono PCM image of `bytes` of silence at rate, with bytesPerSample 1 (8-bit) or 2.
std::vector<uint8_t> MonoWave(uint32_t rate, uint16_t bytesPerSample, uint32_t bytes) {
    std::vector<uint8_t> w(44 + bytes, bytesPerSample == 1 ? 0x80 : 0);
    auto put32 = [&](size_t at, uint32_t v) { std::memcpy(w.data() + at, &v, 4); };
    auto put16 = [&](size_t at, uint16_t v) { std::memcpy(w.data() + at, &v, 2); };
    std::memcpy(w.data(), "RIFF", 4);
    put32(4, uint32_t(w.size() - 8));
    std::memcpy(w.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1);
    put16(22, 1);
    put32(24, rate);
    put32(28, rate * bytesPerSample);
    put16(32, bytesPerSample);
    put16(34, uint16_t(8 * bytesPerSample));
    std::memcpy(w.data() + 36, "data", 4);
    put32(40, bytes);
    return w;
}

class StandinLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        card_ = std::filesystem::temp_directory_path() /
                ("navi_cusstandin_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(card_);
        std::filesystem::create_directories(card_ / "gps");
        ASSERT_EQ(port::MountCard(card_.string()), 1);
        module_ = port::LoadHostLibrary(CustomerStandInPath(), "\\Storage Card\\Navi\\naviSCH.DLL");
        ASSERT_NE(module_, nullptr) << port::LastLibraryError();
        ::unsetenv("NAVI_GPS_SOURCE");
        s_Received.clear();
        std::memset(&block_, 0, sizeof block_);
        std::strcpy(block_.programFolder, port::kDefaultProgramFolder);
        std::strcpy(block_.gpsPortName, "COM1:");
        block_.gpsBaudRate = 4800;
        block_.feedGps = Receive;
        block_.onEvent = OnEvent;
    }
    void TearDown() override {
        if (module_ != nullptr) {
            Entry<int32_t (*)(int32_t)>("CusDLL_ExitNavi")(0);
            win::FreeLibrary(module_);
        }
        ::unsetenv("NAVI_GPS_SOURCE");
        port::ClockUseReal();
        port::UnmountAll();
        std::filesystem::remove_all(card_);
    }
    template <class Fn>
    Fn Entry(const char* name) {
        return reinterpret_cast<Fn>(win::GetProcAddress(module_, name));
    }
    int32_t Init() { return Entry<int32_t (*)(void*)>("CusDLL_BeforSysInit")(&block_); }
    int32_t StartGps() { return Entry<int32_t (*)(int32_t)>("CusDLL_StartUpGPSThread")(0); }
    int32_t StopGps() { return Entry<int32_t (*)(int32_t)>("CusDLL_ShutDownGPSThread")(0); }

    std::filesystem::path card_;
    win::HMODULE module_ = nullptr;
    CustomerParamBlock block_;
};

TEST_F(StandinLibrary, ExportsEveryEntry) {
    const char* names[] = {"CusDLL_BeforSysInit",      "CusDLL_AfterSysInit",
                           "CusDLL_ExitNavi",          "CusDLL_StartUpGPSThread",
                           "CusDLL_ShutDownGPSThread", "CusDLL_ProcMess",
                           "CusDLL_Mode_Init",         "CusDLL_Mode_Exit",
                           "CusDLL_SetVolume",         "CusDLL_GetVolume",
                           "CusDLL_PlaySound",         "CusDLL_IsPlaySound",
                           "CusDLL_GetPlayingStatus",  "CusDLL_SetSysTime",
                           "CusDLL_zeb_Timer",         "CusDLL_ZEB_Quit_New",
                           "CusDLL_GetDLLVersion",     "CusDLL_GetSysRomVersion",
                           "CusDLL_SetMinimize",       "CusDLL_IfNeedExitInterfaceInMMode",
                           "CusDLL_TouchCalibrate",    "CusDLL_HMIReserve1",
                           "CusDLL_HMIReserve2",       "CusDLL_HMIReserve3",
                           "CusDLL_HMIReserve4",       "CusDLL_HMIReserve5"};
    for (const char* name : names)
        EXPECT_NE(win::GetProcAddress(module_, name), nullptr) << name;
}

// Minimise is the library's to do: it answers 1 (the program then keeps its window), and
// headless the log says what happened.
TEST_F(StandinLibrary, MinimiseIsDoneByTheLibrary) {
    port::DebugOutputClear();
    EXPECT_FALSE(port::DisplayIsSdl());
    EXPECT_EQ(Entry<int32_t (*)(int32_t)>("CusDLL_SetMinimize")(0), 1);
    std::vector<std::string> lines = port::DebugOutputLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("window minimised (headless)"), std::string::npos) << lines[0];
}

// A replayed file arrives in order, in chunks of at most 255 bytes, one fix a second.
TEST_F(StandinLibrary, ReplayIsPacedOneFixASecond) {
    std::string text;
    for (int i = 0; i < 3; ++i) {
        text += Rmc(i);
        text += "$GPGGA,0800" + std::to_string(10 + i) +
                ".00,3958.0,N,11623.0,E,1,08,1.0,50.0,M,,,,*00\r\n";
        text += "$GPGSV," + std::string(200, '9') + "\r\n"; // a long sentence, one chunk
    }
    std::ofstream(card_ / "gps" / "drive.nmea", std::ios::binary) << text;
    ::setenv("NAVI_GPS_SOURCE", "FILE:gps\\drive.nmea", 1);
    port::ClockUseVirtual(0);
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(StartGps(), 1);
    ASSERT_TRUE(SettleOrFail());

    std::vector<std::string> fixes = GroupReplayFixes(text);
    ASSERT_EQ(fixes.size(), 3u);
    EXPECT_EQ(ReceivedText(), fixes[0]);
    port::ClockAdvance(999);
    port::WaitIdle(SettleLimitMs());
    EXPECT_EQ(ReceivedText(), fixes[0]);
    port::ClockAdvance(1);
    port::WaitIdle(SettleLimitMs());
    EXPECT_EQ(ReceivedText(), fixes[0] + fixes[1]);
    port::ClockAdvance(1000);
    port::WaitIdle(SettleLimitMs());
    EXPECT_EQ(ReceivedText(), text);
    std::lock_guard<std::mutex> guard(s_Lock);
    for (const auto& [when, chunk] : s_Received) {
        EXPECT_LE(chunk.size(), 255u);
        if (chunk.compare(0, 6, "$GPRMC") == 0) {
            EXPECT_EQ(when, uint64_t(std::stoi(chunk.substr(11, 2))) * 1000);
        }
    }
}

// The peak resident memory since the last reset, in kB (VmHWM).
long PeakResidentKb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = -1;
    while (in >> key) {
        if (key == "VmHWM:") {
            in >> value;
            break;
        }
        std::getline(in, key);
    }
    return value;
}

// A replay is read as it goes, not loaded whole: a log of 32 MB (here one long fix of noise
// lines, handed on without a wait) costs no more memory than a short one.
TEST_F(StandinLibrary, ReplayIsStreamedNotLoaded) {
    {
        std::ofstream out(card_ / "gps" / "long.nmea", std::ios::binary);
        out << Rmc(0);
        const std::string noise(1023, 'x');
        for (int i = 0; i < 32 * 1024; ++i)
            out << noise << '\n';
        out << "$GPGGA,080000.00,3958.0,N,11623.0,E,1,08,1.0,50.0,M,,,,*00\r\n";
    }
    ::setenv("NAVI_GPS_SOURCE", "FILE:gps\\long.nmea", 1);
    port::ClockUseVirtual(0);
    ASSERT_EQ(Init(), 1);
    std::ofstream("/proc/self/clear_refs") << "5"; // the peak starts again from here
    const long before = PeakResidentKb();
    ASSERT_GT(before, 0);
    ASSERT_EQ(StartGps(), 1);
    // 32 MB of lines to scan: a while under the sanitizers on a loaded machine.
    ASSERT_TRUE(WaitForText(Rmc(0).size() + 60, 120000));
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        ASSERT_EQ(s_Received.size(), 2u);
        EXPECT_EQ(s_Received[1].second.compare(0, 6, "$GPGGA"), 0);
    }
    EXPECT_LT(PeakResidentKb() - before, 16 * 1024) << "kB more at the peak";
}

TEST_F(StandinLibrary, StopEndsTheReplayEarly) {
    std::string text;
    for (int i = 0; i < 50; ++i)
        text += Rmc(i);
    std::ofstream(card_ / "gps" / "long.nmea", std::ios::binary) << text;
    std::ofstream(card_ / "GPSPORT.TXT") << "COMMPORT=FILE:gps\\long.nmea\nBAUDRATE=4800\n";
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(StartGps(), 1);
    EXPECT_EQ(StartGps(), 0); // one port at a time
    ASSERT_TRUE(WaitForText(Rmc(0).size()));
    EXPECT_EQ(StopGps(), 1); // returns at once, not after 50 s
    EXPECT_LT(ReceivedText().size(), text.size());
}

TEST_F(StandinLibrary, NoSourceNoThread) {
    EXPECT_EQ(StartGps(), 0); // no block yet
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(StartGps(), 0); // COM1: names no source here
}

// gpsd on loopback: the watch is asked for NMEA and only sentences go on.
TEST_F(StandinLibrary, GpsdWatchDeliversOnlySentences) {
    int server = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&address), &length);
    ASSERT_EQ(::listen(server, 1), 0);
    const std::string nmea = Rmc(1) + Rmc(2);
    std::string request;
    std::thread gpsd([&] {
        int client = ::accept(server, nullptr, nullptr);
        char buffer[256];
        while (request.find('\n') == std::string::npos) {
            ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, size_t(got));
        }
        std::string reply = "{\"class\":\"VERSION\"}\n" + Rmc(1) + "{\"class\":\"TPV\"}\n" + Rmc(2);
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        char end;
        ::recv(client, &end, 1, 0); // until the stand-in hangs up
        ::close(client);
    });
    std::string source = "GPSD:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    ::setenv("NAVI_GPS_SOURCE", source.c_str(), 1);
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(StartGps(), 1);
    EXPECT_TRUE(WaitForText(nmea.size()));
    StopGps();
    gpsd.join();
    ::close(server);
    EXPECT_EQ(ReceivedText(), nmea);
    EXPECT_NE(request.find("?WATCH="), std::string::npos);
    EXPECT_NE(request.find("\"nmea\":true"), std::string::npos);
}

// A serial device (a pseudo terminal here) is read raw and handed on.
TEST_F(StandinLibrary, SerialDeviceIsRead) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    std::string device = ::ptsname(master);
    // Raw from the start: bytes written before the stand-in has opened the device keep their
    // CR LF.
    termios tio{};
    ASSERT_EQ(::tcgetattr(master, &tio), 0);
    ::cfmakeraw(&tio);
    ASSERT_EQ(::tcsetattr(master, TCSANOW, &tio), 0);
    std::ofstream(card_ / "GPSPORT.TXT") << "COMMPORT=" << device << "\nBAUDRATE=9600\n";
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(StartGps(), 1);
    std::string nmea = Rmc(3) + Rmc(4);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(::write(master, nmea.data(), nmea.size()), ssize_t(nmea.size()));
    EXPECT_TRUE(WaitForText(nmea.size()));
    StopGps();
    ::close(master);
    EXPECT_EQ(ReceivedText(), nmea);
}

// The harness keeps the virtual clock moving while the program shuts down: the reader, parked
// in its poll on the device, must still be out before the stop's wait runs out, or it would
// be left running in a library about to be unloaded.
TEST_F(StandinLibrary, SerialReaderStopsWhileTheVirtualClockMoves) {
    int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ::setenv("NAVI_GPS_SOURCE", ::ptsname(master), 1);
    port::ClockUseVirtual(0);
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(StartGps(), 1);
    ASSERT_TRUE(SettleOrFail());
    ClockMover clock(100);
    StopGps();
    clock.Stop();
    // A reader left behind keeps the port: it could not start again.
    EXPECT_EQ(StartGps(), 1);
    StopGps();
    ::close(master);
}

// The device keeps its volume across runs of the program, in the stand-in's state file in the
// card's host folder; a unit without one (or with one it cannot read) starts at half volume.
TEST_F(StandinLibrary, DeviceVolumeIsKeptAcrossRuns) {
    auto getVolume = Entry<uint32_t (*)(int32_t)>("CusDLL_GetVolume");
    auto setVolume = Entry<int32_t (*)(uint32_t)>("CusDLL_SetVolume");
    const std::filesystem::path state = card_ / "CUSSTANDIN.TXT";
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(getVolume(0), 0x8000u) << "a fresh unit";
    EXPECT_FALSE(std::filesystem::exists(state)) << "nothing kept before a change";
    setVolume(0x2A002A00);
    EXPECT_EQ(getVolume(0), 0x2A00u);
    setVolume(0x55555555); // a later change on the same start wins
    // The next start of the program finds the device as it was left.
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(getVolume(0), 0x5555u);
    win::DWORD device = 0;
    win::waveOutGetVolume(nullptr, &device);
    EXPECT_EQ(device, 0x55555555u) << "the sound output plays at it";
    for (const char* text : {"volume=", "volume=12x", "volume=-5", "volume=99999999999", "", "x"}) {
        SCOPED_TRACE(text);
        std::ofstream(state, std::ios::trunc) << text << "\n";
        ASSERT_EQ(Init(), 1);
        EXPECT_EQ(getVolume(0), 0x8000u);
    }
}

TEST_F(StandinLibrary, TimeVolumeSoundAndEvents) {
    auto fire = Entry<int32_t (*)(int32_t)>("CusStandin_FireEvent");
    EXPECT_EQ(fire(2), -1); // no block, no callback
    ASSERT_EQ(Init(), 1);
    EXPECT_EQ(fire(3), 77);
    EXPECT_EQ(s_LastEvent, 3);

    auto setTime =
        Entry<int32_t (*)(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)>(
            "CusDLL_SetSysTime");
    // The fields are the unit's local time: the local clock reads them, UTC is the zone behind.
    port::ClockSetLocalOffsetMinutes(480);
    EXPECT_EQ(setTime(2026, 3, 4, 5, 6, 7, 0), 3);
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    EXPECT_EQ(now.wYear, 2026);
    EXPECT_EQ(now.wMonth, 3);
    EXPECT_EQ(now.wDay, 4);
    EXPECT_EQ(now.wHour, 5);
    EXPECT_EQ(now.wMinute, 6);
    win::GetSystemTime(&now);
    EXPECT_EQ(now.wDay, 3);
    EXPECT_EQ(now.wHour, 21);
    port::ClockResetWallOffset();

    Entry<int32_t (*)(uint32_t)>("CusDLL_SetVolume")(0x12341234);
    EXPECT_EQ(Entry<uint32_t (*)(int32_t)>("CusDLL_GetVolume")(0), 0x1234u);
    uint32_t saved = 0x00500050;
    Entry<int32_t (*)(int32_t, uint32_t*, int32_t)>("CusDLL_Mode_Exit")(632, &saved, 0);
    EXPECT_EQ(Entry<uint32_t (*)(int32_t)>("CusDLL_GetVolume")(0), 0x50u);

    // One second of 8 kHz 8-bit silence.
    std::vector<uint8_t> wav = MonoWave(8000, 1, 8000);
    port::SoundInit("headless");
    port::ClockUseVirtual(0);
    auto isPlaying = Entry<int32_t (*)(int32_t)>("CusDLL_IsPlaySound");
    EXPECT_EQ(isPlaying(0), 0);
    PromptAudioRequest request{wav.data(), uint32_t(wav.size()), 0, 1};
    EXPECT_EQ(Entry<int32_t (*)(void*)>("CusDLL_PlaySound")(&request), 1);
    EXPECT_EQ(isPlaying(0), 1);
    EXPECT_EQ(Entry<int32_t (*)(int32_t)>("CusDLL_GetPlayingStatus")(0), 1);
    port::ClockAdvance(1100);
    EXPECT_EQ(isPlaying(0), 0);
    // An image longer than the request says is refused.
    PromptAudioRequest shortRequest{wav.data(), 100, 1, 0};
    EXPECT_EQ(Entry<int32_t (*)(void*)>("CusDLL_PlaySound")(&shortRequest), 0);
    EXPECT_EQ(isPlaying(0), 0);
}

// No queue: a new sound cuts the playing one (noted with its tick) and the status is the new
// one's; the sound is copied before the call returns. A second thread polls the status all the
// while, as the program's heartbeat does.
TEST_F(StandinLibrary, ANewSoundCutsThePlayingOne) {
    ASSERT_EQ(Init(), 1);
    port::SoundInit("headless");
    port::ClockUseVirtual(0);
    auto play = Entry<int32_t (*)(void*)>("CusDLL_PlaySound");
    auto status = Entry<int32_t (*)(int32_t)>("CusDLL_GetPlayingStatus");
    std::atomic<bool> stop{false};
    std::atomic<int> polls{0};
    std::thread poller([&] {
        while (!stop) {
            status(0);
            ++polls;
            std::this_thread::yield();
        }
    });
    while (polls.load() == 0) // the poller is under way before the first sound
        std::this_thread::yield();
    port::DebugOutputClear();
    std::vector<uint8_t> first = MonoWave(16000, 2, 32000), second = MonoWave(16000, 2, 16000);
    PromptAudioRequest a{first.data(), uint32_t(first.size()), 0, 0};
    EXPECT_EQ(play(&a), 1);
    port::ClockAdvance(300);
    EXPECT_EQ(status(0), 1);
    PromptAudioRequest b{second.data(), uint32_t(second.size()), 0, 1};
    EXPECT_EQ(play(&b), 1);
    std::fill(second.begin(), second.end(), 0xFF); // the library keeps its own copy
    int cuts = 0;
    for (const std::string& line : port::DebugOutputLines())
        cuts += line == "customer library: sound cut at tick 300" ? 1 : 0;
    EXPECT_EQ(cuts, 1);
    port::ClockAdvance(450);
    EXPECT_EQ(status(0), 1) << "the second sound plays its own length";
    port::ClockAdvance(100);
    EXPECT_EQ(status(0), 0);
    // Nothing was cut by a sound that started after the other ended.
    EXPECT_EQ(play(&a), 1);
    port::ClockAdvance(1100);
    stop = true;
    poller.join();
    int after = 0;
    for (const std::string& line : port::DebugOutputLines())
        after += line.rfind("customer library: sound cut", 0) == 0 ? 1 : 0;
    EXPECT_EQ(after, 1);
}

// The camera tone (a whole wave file, kind 1) arriving while a sentence plays is mixed over it:
// the sentence is heard to its end, nothing is noted as cut, and the tone is a clip of its own.
TEST_F(StandinLibrary, ATonePlaysOverTheSentenceInsteadOfCuttingIt) {
    ASSERT_EQ(Init(), 1);
    port::SoundInit("headless");
    port::ClockUseVirtual(0);
    auto play = Entry<int32_t (*)(void*)>("CusDLL_PlaySound");
    auto status = Entry<int32_t (*)(int32_t)>("CusDLL_GetPlayingStatus");
    port::DebugOutputClear();
    const int clipsBefore = port::SoundClipCount();
    std::vector<uint8_t> sentence = MonoWave(16000, 2, 32000), tone = MonoWave(16000, 2, 8000);
    PromptAudioRequest a{sentence.data(), uint32_t(sentence.size()), 0, 0};
    ASSERT_EQ(play(&a), 1);
    port::ClockAdvance(300);
    PromptAudioRequest t{tone.data(), uint32_t(tone.size()), 1, 0};
    EXPECT_EQ(play(&t), 1);
    EXPECT_EQ(port::SoundClipCount(), clipsBefore + 2);
    port::ClockAdvance(650); // the tone (250 ms) is over, the sentence is not
    EXPECT_EQ(status(0), 1) << "the sentence plays on under the tone";
    port::ClockAdvance(100);
    EXPECT_EQ(status(0), 0);
    int cuts = 0, tones = 0;
    for (const std::string& line : port::DebugOutputLines()) {
        cuts += line.rfind("customer library: sound cut", 0) == 0 ? 1 : 0;
        tones += line == "customer library: tone over the sound at tick 300" ? 1 : 0;
    }
    EXPECT_EQ(cuts, 0);
    EXPECT_EQ(tones, 1);
    // A tone after the sentence ended plays as a sound of its own; a prompt still cuts a tone.
    EXPECT_EQ(play(&t), 1);
    EXPECT_EQ(status(0), 1);
    EXPECT_EQ(play(&a), 1);
    port::ClockAdvance(900);
    EXPECT_EQ(status(0), 1);
}

#endif

} // namespace test_customer_standin
