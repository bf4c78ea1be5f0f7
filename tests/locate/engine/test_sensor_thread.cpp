// A sensor source on a second port thread: samples at 10 Hz of the drive's clock reach the
// sensor entry under a port critical section registered as the positioning lock, while the
// main thread runs the fixes; every pulse and gyro hundredth arrives in some fix. The source runs
// at most half a second behind the drive's clock (a slow thread checker must not pile seconds of
// pulses into one fix, which the modes refuse as implausible).
#include "port/win_thread.h"
#include "port/win_time.h"
#include "tests/locate/engine/engine_fixture.h"
#include "tools/gpskit/drive.h"

#include <algorithm>
#include <atomic>

namespace test_sensor_thread {

win::CRITICAL_SECTION s_Lock;

int32_t Lock(void* cs) {
    win::EnterCriticalSection(static_cast<win::CRITICAL_SECTION*>(cs));
    return 0;
}
int32_t Unlock(void* cs) {
    win::LeaveCriticalSection(static_cast<win::CRITICAL_SECTION*>(cs));
    return 0;
}

struct Source {
    std::vector<gpskit::SensorSample> samples;
    std::atomic<size_t> allowed{0};   // samples the drive's clock has reached
    std::atomic<size_t> delivered{0}; // samples handed to the sensor entry
    std::atomic<bool> done{false};
};

win::DWORD SourceThread(void* param) {
    Source* source = static_cast<Source*>(param);
    size_t next = 0;
    while (next < source->samples.size()) {
        if (next >= source->allowed.load()) {
            win::Sleep(0);
            continue;
        }
        GpsFix record{};
        record.utcTime = source->samples[next].clock;
        record.gyroSum = source->samples[next].gyro;
        record.odometerPulses = source->samples[next].pulses;
        FeedSensorData(&record, 0);
        source->delivered = ++next;
    }
    source->done = true;
    return 0;
}

class SensorThreadTest : public EngineTest {};

TEST_F(SensorThreadTest, SamplesFromASecondThreadWhileFixesArrive) {
    gpskit::DriveSpec spec;
    spec.polyline = {{116.52, 47.14}, {116.53, 47.145}, {116.53, 47.15}};
    spec.speedProfile = {{30, 50}, {5, 0}, {30, 40}};
    spec.seconds = 90;
    spec.positionSigmaMetres = 5;
    gpskit::SensorSpec sensors;
    sensors.gyroBiasPerSample = 0.02;
    std::vector<gpskit::DriveFix> drive = gpskit::MakeDrive(spec);
    Source source;
    source.samples = gpskit::MakeSensorSamples(spec, sensors);
    int64_t pulses = 0, gyro = 0;
    for (const gpskit::SensorSample& s : source.samples) {
        pulses += s.pulses;
        gyro += s.gyro;
    }
    StartPosition start{};
    start.x = drive[0].lon;
    start.y = drive[0].lat;
    start.pulseFactor = 11880;
    SetStartPosition(&nav_, &start);
    win::InitializeCriticalSection(&s_Lock);
    ASSERT_EQ(RegisterPositioningLock(&s_Lock, Lock, Unlock), 0);
    win::HANDLE thread = win::CreateThread(nullptr, 0, SourceThread, &source, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    int64_t gotPulses = 0, gotGyro = 0;
    for (size_t t = 0; t < drive.size(); ++t) {
        // The source delivers the second's first half before the step and the rest while it works.
        source.allowed = t * 10 + 10;
        while (source.delivered.load() < std::min(t * 10 + 5, source.samples.size()))
            win::Sleep(0);
        GpsFix fix = KitFix(drive[t], GPS_FLAG_PORT_ATTACHED | 6u);
        fix.satellites = 8;
        PositioningStep(&fix);
        gotPulses += fix.odometerPulses > 0 ? fix.odometerPulses : 0;
        gotGyro += fix.gyroSum;
    }
    EXPECT_EQ(win::WaitForSingleObject(thread, 10000), win::WAIT_OBJECT_0);
    win::CloseHandle(thread);
    // The last samples arrive with one more fix.
    GpsFix last{};
    last.utcTime = drive.back().utcTime + 1;
    last.flags = GPS_FLAG_NO_POSITION;
    PositioningStep(&last);
    gotPulses += last.odometerPulses;
    gotGyro += last.gyroSum;
    EXPECT_TRUE(source.done);
    EXPECT_EQ(gotPulses, pulses);
    EXPECT_EQ(gotGyro, gyro);
    RegisterPositioningLock(nullptr, nullptr, nullptr);
    win::DeleteCriticalSection(&s_Lock);
}

} // namespace test_sensor_thread
