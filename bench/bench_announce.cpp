// Announcements along the sample card's longest route, with the kit's voice set 1 (every prompt
// a clip) and its speech resource: for a car placed every 10 m along the route, the position's
// update (the manoeuvre table, the announcement table, the camera look-ahead) and the voice
// step's composition, CPU time of the thread; where an announcement falls due, the wall time
// from the fix to the customer library's CusDLL_PlaySound, once with clips and once with the
// speech voice. No peer turns this announcement model into prompts, so the goals (1 ms with
// clips, 30 ms with speech, under 0.1 ms a position) stand alone.
#include "bench/route_drive.h"
#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/due_announcements.h"
#include "guidance/guidance_context.h"
#include "guidance/guidance_updates.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/prompt_table.h"
#include "guidance/voice/tts_driver.h"
#include "hmi/screens/map/camera_alerts.h"
#include "platform/cusdll.h"
#include "platform/osadapt.h"
#include "routeplan/route_store.h"
#include "tools/voicekit/voice_kit.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace longest_route;
using Clock = std::chrono::steady_clock;

std::atomic<int64_t> s_Sent{0};
std::atomic<int64_t> s_SentAtNs{0};

int32_t Sink(void*) {
    s_SentAtNs.store(Clock::now().time_since_epoch().count());
    s_Sent.fetch_add(1);
    return 1;
}

struct Voice {
    bool ready = false;
    MainSettings settings{};
    std::unique_ptr<uint8_t[]> a = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    std::unique_ptr<uint8_t[]> b = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
};

bool StartVoice(Bench& b, Voice& v, benchmark::State& state) {
    if (v.ready) return true;
    if (WriteSampleVoice(b.card) != 0) {
        state.SkipWithError("the kit cannot write the voice set");
        return false;
    }
    std::memset(&v.settings, 0, sizeof v.settings);
    g_MainSettings = &v.settings;
    g_NaviConfig.TtsParamA = 5;
    g_NaviConfig.TtsParamB = 32767;
    if (LoadPromptTable(GetProgramDir(), 1) != 1) {
        state.SkipWithError("no prompt table on the card");
        return false;
    }
    SetPromptBuffers(v.a.get(), v.b.get());
    OpenVoicePackage();
    StartVoiceOutput();
    g_CusDll.CusDLL_PlaySound = Sink;
    SetGuidanceSetting(&b.nav, 301, CameraAlert);
    v.ready = true;
    return true;
}

// range(0): 0 clips, 1 the speech voice.
void BM_AnnouncementsAlongLongestRoute(benchmark::State& state) {
    Bench& b = B();
    static Voice v;
    if (!Start(b, state, "announce") || !StartVoice(b, v, state)) return;
    v.settings.TtsVoiceOn = uint16_t(state.range(0));
    std::vector<double> steps, toSound;
    int64_t said = 0, silent = 0;
    for (auto _ : state) {
        g_VehicleState.flags = 0;
        b.nav.route->present = 1; // the arrival of the drive before ended the route
        for (uint32_t s = 0; s < b.nav.route->list->count; ++s)
            b.nav.route->list->sections[s].marks &= ~(3u << 16);
        if (RestartGuidance(&b.nav) != 0) {
            state.SkipWithError("guidance does not restart on the route");
            return;
        }
        for (int32_t step = 0; step < 50000 && NextPlace(b.nav.guidance, 10, &g_VehicleState);
             ++step) {
            const int64_t fixNs = Clock::now().time_since_epoch().count();
            const double c0 = CpuMicros();
            const int32_t rc = UpdateGuidanceAtPosition(&b.nav);
            PromptItem items[GUIDANCE_VOICE_ITEMS];
            int16_t slot = -1;
            const int32_t n = ComposeAnnouncement(&b.nav, items, GUIDANCE_VOICE_ITEMS, 0, &slot);
            steps.push_back(CpuMicros() - c0);
            if (n > 0) {
                const int64_t before = s_Sent.load();
                PlayPrompt(n, items);
                const Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
                while (s_Sent.load() == before && Clock::now() < give_up)
                    std::this_thread::yield();
                if (s_Sent.load() == before) {
                    ++silent;
                } else {
                    ++said;
                    toSound.push_back(double(s_SentAtNs.load() - fixNs) / 1e6);
                }
            }
            if (rc != 0) break;
        }
    }
    std::sort(steps.begin(), steps.end());
    std::sort(toSound.begin(), toSound.end());
    if (!steps.empty()) {
        state.counters["step_p50_us"] = steps[steps.size() / 2];
        state.counters["step_p99_us"] = steps[steps.size() * 99 / 100];
        state.counters["steps"] = double(steps.size());
    }
    if (!toSound.empty()) {
        state.counters["fix_to_sound_p50_ms"] = toSound[toSound.size() / 2];
        state.counters["fix_to_sound_max_ms"] = toSound.back();
    }
    state.counters["said"] = double(said);
    state.counters["unsounded"] = double(silent);
}
BENCHMARK(BM_AnnouncementsAlongLongestRoute)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
