// NMEA sentences per second from the delivered chunk to the GpsFix record: a whole kit drive
// (RMC, GGA, GSA and the GSV groups of two constellations), one sentence a chunk, on the main
// thread. The window that hears of each fix only answers.
// Positioning steps per second over the converted fixes of a kit drive, from the fix to the
// published VehicleState.
#include "app/entry.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "locate/engine/positioning.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_debug.h"
#include "port/win_window.h"
#include "tools/gpskit/drive.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

win::LRESULT Answer(win::HWND, win::UINT, win::WPARAM, win::LPARAM) {
    return 0;
}

std::vector<std::string> DriveSentences(int seconds) {
    gpskit::DriveSpec spec;
    spec.polyline = {{114.10, 22.60}, {114.14, 22.61}, {114.15, 22.65}};
    spec.seconds = seconds;
    spec.noiseMetres = 3;
    spec.invalid = {{100, 110}};
    spec.talker = "GN";
    std::string text = gpskit::DriveNmea(gpskit::MakeDrive(spec), spec);
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end + 1 - at));
        at = end + 1;
    }
    return out;
}

void BM_NmeaChunksToFix(benchmark::State& state) {
    win::WNDCLASSW wc = {};
    wc.lpfnWndProc = Answer;
    wc.lpszClassName = u"BenchNmea";
    win::RegisterClassW(&wc);
    g_MainWindow = win::CreateWindowExW(0, u"BenchNmea", u"", 0, 0, 0, 10, 10, nullptr, nullptr,
                                        nullptr, nullptr);
    std::vector<std::string> sentences = DriveSentences(600);
    GpsFix fix{};
    uint16_t status = 1;
    ResetNmeaReceiver();
    g_GpsInputMode = 5;
    AttachGpsFix(&fix, &status);
    fix.flags = 9;
    for (auto _ : state) {
        for (const std::string& s : sentences)
            FeedNmeaData(reinterpret_cast<const uint8_t*>(s.data()), int32_t(s.size()));
        benchmark::DoNotOptimize(fix);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(sentences.size()));
    win::DestroyWindow(g_MainWindow);
    g_MainWindow = nullptr;
}
BENCHMARK(BM_NmeaChunksToFix)->Unit(benchmark::kMillisecond);

// The converted fixes of a 12,000 s kit drive, as the fix handler hands them to the step.
std::vector<GpsFix> ConvertedFixes() {
    gpskit::DriveSpec spec;
    spec.polyline = {{114.10, 22.60}, {114.14, 22.61}, {114.15, 22.65}, {114.10, 22.60}};
    spec.seconds = 12000;
    spec.noiseMetres = 3;
    std::vector<GpsFix> out;
    for (const gpskit::DriveFix& f : gpskit::MakeDrive(spec)) {
        if (!f.record.valid) continue;
        GpsFix fix{};
        fix.lon = f.lon;
        fix.lat = f.lat;
        fix.utcTime = f.utcTime;
        fix.speed = uint32_t(std::lround(f.record.speedKnots * 3600.0));
        fix.course = uint16_t(f.record.courseDeg);
        fix.satellites = 8;
        fix.flags = 1;
        out.push_back(fix);
    }
    return out;
}

void BM_PositioningSteps(benchmark::State& state) {
    std::vector<GpsFix> fixes = ConvertedFixes();
    auto ctx = std::make_unique<PositioningContext>();
    NavContext nav{};
    nav.positioning = ctx.get();
    nav.vehicle = &g_VehicleState;
    g_NavContext = &nav;
    InitPositioning(&nav);
    for (auto _ : state) {
        for (GpsFix fix : fixes)
            PositioningStep(&fix);
        benchmark::DoNotOptimize(g_VehicleState);
        state.PauseTiming();
        port::DebugOutputClear(); // the publisher's trace lines
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(fixes.size()));
    g_NavContext = nullptr;
}
BENCHMARK(BM_PositioningSteps)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
