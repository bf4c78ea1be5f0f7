// The customer library's thread feeding the receiver: every chunk is handled on the main
// thread, a chunk not taken in time is dropped and counted, and closing the port while a
// hand-over waits returns at once.
#include "port/win_thread.h"
#include "tests/app/gps/gps_fixture.h"
#include "tools/gpskit/drive.h"
#include "tests/harness/settle_limit.h"

#include <atomic>

namespace test_gps_handover {

struct Feeder {
    std::vector<std::string> chunks;
    std::atomic<int> fed{0};
    std::atomic<bool> done{false};
};

win::DWORD FeedAll(void* param) {
    auto* feeder = static_cast<Feeder*>(param);
    for (const std::string& c : feeder->chunks) {
        FeedNmeaData(reinterpret_cast<const uint8_t*>(c.data()), int32_t(c.size()));
        ++feeder->fed;
    }
    feeder->done = true;
    return 0;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        out.push_back(text.substr(at, next - at));
        at = next;
    }
    return out;
}

class GpsHandoverTest : public GpsTest {
protected:
    static inline win::DWORD mainThread = 0;
    static inline std::atomic<int> offThread{0};
    static void RecordOnMain() {
        if (win::GetCurrentThreadId() != mainThread) ++offThread;
        RecordFix();
    }
    void SetUp() override {
        GpsTest::SetUp();
        mainThread = win::GetCurrentThreadId();
        offThread = 0;
        g_FrameLinks.OnGpsFix = RecordOnMain;
    }
    void Pump() {
        win::MSG m;
        while (win::PeekMessageW(&m, nullptr, 0, 0, win::PM_REMOVE))
            win::DispatchMessageW(&m);
    }
};

TEST_F(GpsHandoverTest, LibraryThreadFeedsWhileFixesAreHandledOnTheMainThread) {
    gpskit::DriveSpec spec;
    spec.polyline = {{114.1, 22.6}, {114.2, 22.7}};
    spec.seconds = 40;
    spec.invalid = {{10, 12}};
    std::vector<gpskit::DriveFix> drive = gpskit::MakeDrive(spec);
    Feeder feeder;
    feeder.chunks = Lines(gpskit::DriveNmea(drive, spec));
    win::HANDLE thread = win::CreateThread(nullptr, 0, FeedAll, &feeder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    while (!feeder.done)
        Pump();
    win::WaitForSingleObject(thread, win::INFINITE);
    win::CloseHandle(thread);
    EXPECT_EQ(offThread.load(), 0);
    EXPECT_EQ(NmeaDroppedChunks(), 0u);
    ASSERT_EQ(notices.size(), drive.size());
    for (size_t i = 0; i < drive.size(); ++i) {
        EXPECT_EQ(notices[i].fix.lat, drive[i].lat) << i;
        EXPECT_EQ(notices[i].fix.lon, drive[i].lon) << i;
        EXPECT_EQ(notices[i].status, drive[i].record.valid ? 0 : 1) << i;
    }
    EXPECT_EQ(g_GpsSatellites.count, 12);
}

TEST_F(GpsHandoverTest, ChunkNotTakenInTimeIsDroppedAndCounted) {
    Feeder feeder;
    feeder.chunks = {"$GPRMC,081836,A,3751.6500,S,14507.3600,E,000.0,360.0,130998,011.3,E*62\r\n"};
    win::HANDLE thread = win::CreateThread(nullptr, 0, FeedAll, &feeder, 0, nullptr);
    // The main thread does not look at its queue for 3.5 s of the clock.
    port::ClockAdvance(3600);
    EXPECT_EQ(win::WaitForSingleObject(thread, 5000), win::WAIT_OBJECT_0);
    win::CloseHandle(thread);
    EXPECT_EQ(NmeaDroppedChunks(), 1u);
    // Withdrawn, not handled later.
    Pump();
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(fix_.lat, 0);
}

TEST_F(GpsHandoverTest, ClosingThePortWhileAHandOverWaitsReturnsPromptly) {
    Feeder feeder;
    for (int i = 0; i < 20; ++i)
        feeder.chunks.push_back(
            "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n");
    win::HANDLE thread = win::CreateThread(nullptr, 0, FeedAll, &feeder, 0, nullptr);
    // Let the thread block in its first hand-over.
    ASSERT_TRUE(SettleOrFail());
    uint64_t before = port::ClockNow();
    CloseGpsPort();
    EXPECT_EQ(win::WaitForSingleObject(thread, 5000), win::WAIT_OBJECT_0);
    win::CloseHandle(thread);
    EXPECT_EQ(port::ClockNow(), before); // no time-out was waited out
    EXPECT_EQ(feeder.fed.load(), 20);
    // Nothing reached the receiver after the close began.
    EXPECT_EQ(NmeaDroppedChunks(), 20u);
    EXPECT_EQ(fix_.satellites, 0);
}

} // namespace test_gps_handover
