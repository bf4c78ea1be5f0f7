// A positioning context for the inner steps' tests: initialised as at start-up, reached
// through the navigation context, with the units per metre of the sample card's latitude.
#pragma once

#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/positioning.h"
#include "locate/engine/positioning_context.h"
#include "port/win_time.h"
#include "tests/build_paths.h"
#include "tools/gpskit/drive.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

// A positioning context as InitPositioning leaves it, reached through the navigation context.
class PositioningContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        port::ClockUseVirtual(100000);
        g_VehicleState = VehicleState{};
        ctx_ = std::make_unique<PositioningContext>();
        nav_.positioning = ctx_.get();
        nav_.vehicle = &g_VehicleState;
        g_NavContext = &nav_;
        ASSERT_EQ(InitPositioning(&nav_), 0);
    }
    void TearDown() override { g_NavContext = nullptr; }

    NavContext nav_{};
    std::unique_ptr<PositioningContext> ctx_;
};

class EngineTest : public PositioningContextTest {
protected:
    void SetUp() override {
        PositioningContextTest::SetUp();
        ctx_->unitsPerMetreX = 47;
        ctx_->unitsPerMetreY = 32;
    }
};

// A kit drive's fix as the fix handler hands it to the positioning step (map units).
inline GpsFix KitFix(const gpskit::DriveFix& f, uint32_t flags = GPS_FLAG_PORT_ATTACHED) {
    GpsFix fix{};
    fix.lon = f.lon;
    fix.lat = f.lat;
    fix.utcTime = f.utcTime;
    fix.speed = uint32_t(f.record.speedKnots * 3600 + 0.5);
    fix.course = uint16_t(f.record.courseDeg);
    fix.satellites = int16_t(f.record.satellitesUsed);
    fix.flags = flags;
    return fix;
}

// Runs tests/locate/engine/fusion_reference.py in a mode over the given input lines; the
// output's records, one vector a line. Empty when numpy is missing (the caller skips).
inline bool NumpyPresent() {
    return PythonHas("numpy");
}

inline std::vector<std::vector<double>> RunReference(const char* mode, const std::string& input) {
    // Named by the process: the suites that ask it run side by side, as do other builds' tests.
    const std::string base =
        testing::TempDir() + "fusion_reference_" + mode + "_" + std::to_string(::getpid());
    {
        std::ofstream in(base + ".in");
        in << input;
    }
    const std::string command = OracleCommand("tests/locate/engine/fusion_reference.py") + " " +
                                std::string(mode) + " " + base + ".in " + base + ".out";
    std::vector<std::vector<double>> out;
    if (std::system(command.c_str()) != 0) return out;
    std::ifstream result(base + ".out");
    for (std::string line; std::getline(result, line);) {
        std::istringstream values(line);
        std::vector<double> record;
        for (double v; values >> v;)
            record.push_back(v);
        out.push_back(record);
    }
    std::remove((base + ".in").c_str());
    std::remove((base + ".out").c_str());
    return out;
}
