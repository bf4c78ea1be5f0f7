// NMEA sentences per second from the delivered chunk to the GpsFix record: a whole kit drive
// (RMC, GGA, GSA and the GSV groups of two constellations), one sentence a chunk, on the main
// thread. The window that hears of each fix only answers.
#include "app/entry.h"
#include "app/navcontext.h"
#include "locate/gps/nmea_receiver.h"
#include "port/win_window.h"
#include "tools/gpskit/drive.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
