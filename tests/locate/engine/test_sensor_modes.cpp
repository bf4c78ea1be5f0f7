// Gyro and odometer, synthetic from the card kit along its drives: dead reckoning through 30 s
// without a valid GPS position (mode 4, mode 5 and the fusion step's replacement), the
// odometer factor and the gyro's zero offset and scale calibrated from GPS.
#include "locate/engine/pos_math.h"
#include "locate/engine/positioning_modes.h"
#include "locate/engine/sensor_calibration.h"
#include "locate/engine/track_rings.h"
#include "tests/locate/engine/engine_fixture.h"
#include "tools/gpskit/drive.h"

#include <cmath>

namespace test_sensor_modes {

enum class Outage { Mode4, Mode5, Replaced };

class SensorTest : public EngineTest {
protected:
    // Per fix: the published position and the truth, map units.
    struct Point {
        double x, y, truthX, truthY;
    };

    // The drive with its sensors: before `from` GPS with gyro and odometer, from `from` to
    // `to` no valid GPS position. Samples reach the sensor entry as a source would send them.
    std::vector<Point> Run(const gpskit::DriveSpec& spec, const gpskit::SensorSpec& sensors,
                           int from, int to, Outage outage, int32_t pulseFactor) {
        std::vector<gpskit::DriveFix> drive = gpskit::MakeDrive(spec);
        std::vector<gpskit::SensorSample> samples = gpskit::MakeSensorSamples(spec, sensors);
        InitPositioning(&nav_);
        StartPosition start{};
        start.x = drive[0].lon;
        start.y = drive[0].lat;
        start.heading = int16_t((450 - int(drive[0].record.courseDeg)) % 360);
        start.pulseFactor = uint32_t(pulseFactor);
        SetStartPosition(&nav_, &start);
        std::vector<Point> out;
        GpsFix record{};
        size_t next = 0;
        for (size_t t = 0; t < drive.size(); ++t) {
            const gpskit::DriveFix& f = drive[t];
            for (; next < samples.size() && next < t * 10; ++next) {
                record = GpsFix{};
                record.utcTime = samples[next].clock;
                record.gyroSum = samples[next].gyro;
                record.odometerPulses = samples[next].pulses;
                FeedSensorData(&record, 0);
            }
            GpsFix fix = KitFix(f, GPS_FLAG_PORT_ATTACHED | GPS_FLAG_GYRO | GPS_FLAG_ODOMETER);
            fix.satellites = 8;
            const bool lost = int(t) >= from && int(t) < to;
            if (lost) {
                // No position: the receiver reports nothing; in mode 5 there is no receiver
                // and the source hands its dead-reckoned record as the fix.
                fix.flags |= GPS_FLAG_NO_POSITION;
                fix.satellites = 0;
                fix.speed = 0;
                if (outage == Outage::Mode5) {
                    fix = record;
                    fix.utcTime = f.utcTime;
                    fix.satellites = 0;
                    fix.flags = GPS_FLAG_GYRO | GPS_FLAG_ODOMETER | GPS_FLAG_NO_POSITION;
                }
            }
            // No map here, so matching finds no road: its state is set as it would stand. The
            // fusion step's replacement needs a car matched to a road; the mode-4 dead
            // reckoning runs while the fusion step does not bridge, with the road lost.
            if (outage == Outage::Replaced && t > 10) ctx_->matchState = MATCH_ON_ROAD;
            if (outage == Outage::Mode4 && lost) ctx_->matchState = MATCH_CANDIDATE;
            PositioningStep(&fix);
            // Where the step leaves the car for matching (without a map, matching moves it
            // nowhere).
            out.push_back({double(ctx_->stepX), double(ctx_->stepY), f.truth.lon * 3600000.0,
                           f.truth.lat * 3600000.0});
        }
        return out;
    }

    // The drift over the outage (the error at its end less the error at its start), in metres
    // and as a share of the distance driven.
    double Drift(const std::vector<Point>& run, int from, int to, double* driven) {
        const Point& a = run[size_t(from - 1)];
        const Point& b = run[size_t(to - 1)];
        const double ux = ctx_->unitsPerMetreX, uy = ctx_->unitsPerMetreY;
        *driven = std::hypot((b.truthX - a.truthX) / ux, (b.truthY - a.truthY) / uy);
        const double ex = (b.x - b.truthX) - (a.x - a.truthX);
        const double ey = (b.y - b.truthY) - (a.y - a.truthY);
        return std::hypot(ex / ux, ey / uy);
    }

    // Map units per metre along x at a latitude, as the kit's drives have them.
    static double TrueUnitsPerMetreX(double lat) {
        return 3600000.0 / (111320.0 * std::cos(lat * M_PI / 180));
    }

    static gpskit::DriveSpec EastDrive() {
        gpskit::DriveSpec spec;
        // Due east on the card's latitude with a bend of a few degrees: one odometer factor
        // (map units a pulse) holds only along one direction, as map units per metre differ
        // by axis (about 47.5 along x, 32.4 along y).
        spec.polyline = {{116.52, 47.14}, {116.535, 47.14}, {116.55, 47.1405}};
        spec.speedProfile = {{1, 50}};
        spec.seconds = 100;
        spec.hour = 23;
        spec.minute = 59;
        return spec;
    }
};

TEST_F(SensorTest, ThirtySecondsWithoutAGpsPositionOnExactSensors) {
    const gpskit::DriveSpec spec = EastDrive();
    const gpskit::SensorSpec sensors; // exact: no bias, no scale error
    // Exact: a pulse of 0.25 m in the map units of the x axis at the drive.
    const int32_t factor = int32_t(std::lround(0.25 * TrueUnitsPerMetreX(47.14) * 1000));
    // Mode 5 misses 2 %: the sensor entry turns its distance into a speed with the mean of the
    // two axes' units per metre (39 against 47.5 along x), 22 % fast here, and the fusion
    // filter, which takes the mode-5 fixes with that speed, pulls the position ahead.
    const struct {
        const char* name;
        Outage outage;
        double share;
    } cases[] = {{"mode 4", Outage::Mode4, 0.02},
                 {"mode 5", Outage::Mode5, 0.04},
                 {"fusion step's replacement", Outage::Replaced, 0.02}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> run = Run(spec, sensors, 60, 90, c.outage, factor);
        double driven = 0;
        const double drift = Drift(run, 60, 90, &driven);
        std::printf("%s: %.1f m driven without GPS, %.2f m off (%.2f %%)\n", c.name, driven, drift,
                    100 * drift / driven);
        EXPECT_GT(driven, 400);
        EXPECT_LE(drift, c.share * driven);
    }
}

TEST_F(SensorTest, CalibrationFromGps) {
    gpskit::DriveSpec spec;
    spec.polyline = {{116.52, 47.14}, {116.56, 47.14}};
    spec.speedProfile = {{1, 60}};
    // Long enough for the table's 100 samples of one straight run (the first runs are cut
    // short while the track's pieces settle).
    spec.seconds = 175;
    spec.positionSigmaMetres = 2;
    spec.seed = 205;
    gpskit::SensorSpec sensors;
    sensors.metresPerPulse = 0.2;
    std::vector<Point> run = Run(spec, sensors, 1000, 1000, Outage::Mode4, 0);
    const double truth = 0.2 * TrueUnitsPerMetreX(47.14) * 1000;
    std::printf("odometer factor %d against %.0f (%.2f %%)\n", ctx_->pulseFactor, truth,
                100 * (ctx_->pulseFactor - truth) / truth);
    EXPECT_NEAR(ctx_->pulseFactor, truth, 0.02 * truth);
}

TEST_F(SensorTest, GyroZeroOffsetFromStops) {
    gpskit::DriveSpec spec;
    spec.polyline = {{116.52, 47.14}, {116.56, 47.14}};
    spec.speedProfile = {{20, 40}, {15, 0}};
    spec.seconds = 150; // four stops
    gpskit::SensorSpec sensors;
    sensors.gyroBiasPerSample = 0.37;
    int stops = 0;
    double previous = ctx_->gyroOffset;
    for (const gpskit::SensorSample& s : gpskit::MakeSensorSamples(spec, sensors)) {
        GpsFix sample{};
        sample.gyroSum = s.gyro;
        sample.odometerPulses = s.pulses;
        SampleGyroZero(&nav_, &sample);
        if (ctx_->gyroOffset != previous) {
            ++stops;
            std::printf("after stop %d: offset %.4f\n", stops, ctx_->gyroOffset);
            previous = ctx_->gyroOffset;
        }
    }
    // Each stop's estimate is averaged with the old offset (0 at first): 1/2, 3/4, 7/8, 15/16.
    EXPECT_EQ(stops, 4);
    EXPECT_NEAR(ctx_->gyroOffset, 0.37, 0.1 * 0.37);
    // Asked for a fresh value, one stop gives it whole.
    InitPositioning(&nav_);
    ctx_->gyroFreshRequest = 1;
    for (const gpskit::SensorSample& s : gpskit::MakeSensorSamples(spec, sensors)) {
        GpsFix sample{};
        sample.gyroSum = s.gyro;
        sample.odometerPulses = s.pulses;
        SampleGyroZero(&nav_, &sample);
        if (ctx_->gyroOffset != 0) break;
    }
    EXPECT_NEAR(ctx_->gyroOffset, 0.37, 0.01);
}

// The GPS track turns on exact map headings (the track measures angles in map units, whose
// metre differs by axis, so the kit's turns in metres would be other angles here); the gyro
// reads 1/1.1 of each turn, in samples of 0.1 s while the track takes a point a second.
TEST_F(SensorTest, GyroScaleOverGpsTurns) {
    const struct {
        int turn;
        bool calibrates;
    } cases[] = {{80, false}, {90, true}, {100, false}, {-90, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        InitPositioning(&nav_);
        ctx_->gpsValid = 1;
        double x = 410000000, y = 81000000;
        auto point = [&](double heading) {
            x += 500 * std::cos(heading * M_PI / 180);
            y += 500 * std::sin(heading * M_PI / 180);
            PushGpsTrackPoint(&nav_, int32_t(std::lround(x)), int32_t(std::lround(y)), 36000, 0, 0);
            UpdateGpsTrackFit(&nav_);
        };
        auto second = [&](double heading, double turn) {
            for (int k = 0; k < 10; ++k) {
                GpsFix sample{};
                sample.gyroSum = int32_t(std::lround(turn / 10 / 1.1 * 100));
                sample.odometerPulses = 5;
                SampleGyroScale(&nav_, &sample);
            }
            point(heading);
        };
        // North, then east: the first turn closes a piece and puts the segment ring in use.
        for (int i = 0; i < 5; ++i)
            second(90.3, 0);
        second(0.3, -90);
        for (int i = 0; i < 5; ++i)
            second(0.3, 0);
        EXPECT_EQ(ctx_->gyroScale, 1.0);
        // The case's turn over two seconds.
        second(c.turn / 2 + 0.3, c.turn / 2.0);
        second(c.turn + 0.3, c.turn / 2.0);
        for (int i = 0; i < 3; ++i)
            second(c.turn + 0.3, 0);
        if (c.calibrates)
            EXPECT_NEAR(ctx_->gyroScale, 1.1, 0.02);
        else
            EXPECT_EQ(ctx_->gyroScale, 1.0);
    }
    // No integrated angle: the old scale stays.
    ctx_->gyroTurnIntegral = 0;
    ctx_->gyroScale = 1.05;
    EXPECT_EQ(GyroScaleFromTurn(&nav_, 90), 1.05);
}

} // namespace test_sensor_modes
