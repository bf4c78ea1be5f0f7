// The launcher's simulated drive (--simulate) through the real start-up, on the program's
// clock: the route simulation screen opens once the start-up's questions are past, the pacing
// thread steps the car along the planned route and the screen's paint runs the voice step. What
// a test reads of it: the car as the drive goes, the prompts it said up to the arrival, and the
// files the outside checks read beside the log (track.txt, route.txt).
#pragma once

#include "tests/e2e/probe_read.h"
#include "tests/e2e/prompt_log.h"
#include "tests/harness/harness.h"
#include "tests/harness/navi_probe.h"

#include "port/win_time.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

struct CarSample {
    uint64_t tick;
    int32_t x, y;
    int8_t stateByte;
};

// The current screen's id, -1 before the screens exist.
inline int32_t ProbeScreen() {
    auto fn = LoadedEntry<int32_t (*)()>(NaviProbedLibraryPath(), "NaviProbeScreen");
    intptr_t id = -1;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn()); }, &id);
    return int32_t(id);
}

// The car as the settings record holds it (position and state byte), with the program's tick.
inline CarSample ProbeCar() {
    auto fn =
        LoadedEntry<int32_t (*)(NaviParamsProbe*)>(NaviProbedLibraryPath(), "NaviProbeParams");
    static NaviParamsProbe probe;
    intptr_t ok = 0;
    if (fn != nullptr) HarnessOnMain([&] { return intptr_t(fn(&probe)); }, &ok);
    CarSample s{port::ClockNow(), 0, 0, 0};
    if (ok == 1) {
        std::memcpy(&s.x, probe.vehicle + 68, 4);
        std::memcpy(&s.y, probe.vehicle + 72, 4);
        std::memcpy(&s.stateByte, probe.vehicle + 65, 1);
    }
    return s;
}

// Starts the program on the card with the simulated drive (its log in logs) and answers the
// start-up's questions: past the notice to the main map, whose question whether to resume the
// navigation the countdown answers; true once the simulation screen (570) is current. With
// clips the voice is the voice package's recorded clips (the choice the user makes on the sound
// page, 602, made here through the probe), else the speech voice. The car before the simulation
// in *parked when given.
inline bool StartSimulatedDrive(const std::string& card, const std::string& logs,
                                bool clips = false, CarSample* parked = nullptr) {
    HarnessOptions options;
    options.card = card;
    options.logFolder = logs;
    options.simulate = true;
    if (HarnessStart(options) != kHostOk) return false;
    for (int i = 0; i < 70; ++i) // the splash and the start-up's own pauses
        HarnessAdvance(100);
    if (parked != nullptr) *parked = ProbeCar();
    if (clips) {
        auto voice =
            LoadedEntry<int32_t (*)(int32_t)>(NaviProbedLibraryPath(), "NaviProbeSpeechVoice");
        intptr_t ok = 0;
        if (voice == nullptr || !HarnessOnMain([&] { return intptr_t(voice(0)); }, &ok) || ok != 1)
            return false;
    }
    HarnessTap(400, 240);
    for (int i = 0; i < 400; ++i) {
        HarnessAdvance(100);
        if (ProbeScreen() == 570) return true;
    }
    return false;
}

// Drives on until the arrival at the destination is said (prompt 174), at most maxSteps steps of
// 250 ms, sampling the car after each (into track) and calling each(step) when given; the
// prompts logged so far in *prompts. True when the arrival was said.
inline bool DriveToArrival(const std::string& logs, int maxSteps, std::vector<CarSample>* track,
                           std::vector<LoggedPrompt>* prompts,
                           const std::function<void(int)>& each = nullptr) {
    bool arrived = false;
    for (int i = 0; i < maxSteps && !arrived; ++i) {
        HarnessAdvance(250);
        track->push_back(ProbeCar());
        if (each) each(i);
        if (i % 20 == 19) {
            *prompts = LoggedPrompts(logs);
            arrived = std::any_of(prompts->begin(), prompts->end(),
                                  [](const LoggedPrompt& q) { return Says(q, 174); });
        }
    }
    return arrived;
}

// What the outside checks read of the drive beside its log: the car's track to the tick given
// (track.txt, "tick x y" a line, the first sample at or after it the last) and the route the
// planner stored (route.txt: "record CELL LINK DIRECTION LEVEL" a line in driving order, "point
// X Y" for each route point after the start).
inline void WriteDriveFiles(const std::string& logs, const std::vector<CarSample>& track,
                            uint64_t until) {
    {
        std::ofstream out(logs + "/track.txt");
        for (const CarSample& c : track) {
            out << c.tick << ' ' << c.x << ' ' << c.y << '\n';
            if (c.tick >= until) break;
        }
    }
    auto fn =
        LoadedEntry<int32_t (*)(NaviPlannerProbe*)>(NaviProbedLibraryPath(), "NaviProbePlanner");
    ASSERT_NE(fn, nullptr);
    static NaviPlannerProbe planner;
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(fn(&planner)); }, &ok));
    ASSERT_EQ(ok, 1);
    std::ofstream out(logs + "/route.txt");
    for (int32_t i = 0; i < planner.recordCount && i < 4096; ++i) {
        const NaviPlannerRecord& r = planner.records[i];
        out << "record " << r.cell << ' ' << r.link << ' ' << int(r.direction) << ' '
            << int(r.level) << '\n';
    }
    for (int32_t i = 0; i < planner.pointCount && i < 11; ++i)
        out << "point " << planner.pointXY[2 * i] << ' ' << planner.pointXY[2 * i + 1] << '\n';
}

// With NAVI_KEEP_DRIVE_LOGS=DIR the drive's log folder is kept as DIR/name (to read, or to
// listen to its sound clips).
inline void KeepDriveLogs(const std::string& logs, const std::string& name) {
    const char* keep = std::getenv("NAVI_KEEP_DRIVE_LOGS");
    if (keep == nullptr || *keep == 0) return;
    const std::string to = std::string(keep) + "/" + name;
    std::filesystem::remove_all(to);
    std::filesystem::create_directories(to);
    std::filesystem::copy(logs, to, std::filesystem::copy_options::recursive);
}
