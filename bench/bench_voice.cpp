// Voice output: a three-clip prompt from PlayPrompt to CusDLL_PlaySound, and a 20-character
// sentence through preparation, synthesis (eSpeak NG in the stand-in kit), resampling and
// send; beside it eSpeak NG's own synthesis of the same prepared text, to show our share.
#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/prompt_table.h"
#include "guidance/voice/tts_driver.h"
#include "host/standins/ttskit/ttskit.h"
#include "platform/cusdll.h"
#include "platform/osadapt.h"
#include "port/win_file.h"
#include "tools/voicekit/voice_kit.h"

#include <benchmark/benchmark.h>
#include <espeak-ng/speak_lib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

const char16_t* kSentence = u"前方三百米右转进入主路然后向左前方行驶注意"; // 20 characters

int32_t Sink(void*) {
    return 1;
}

struct Card {
    std::string folder;
    std::unique_ptr<uint8_t[]> a = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    std::unique_ptr<uint8_t[]> b = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    MainSettings settings{};
    Card() {
        char pattern[] = "/tmp/bench-voice-XXXXXX";
        folder = mkdtemp(pattern);
        port::MountCard(folder);
        std::vector<VpkSet> sets(1);
        for (int32_t k = 0; k < 4; ++k) {
            VpkEntry e;
            SynthesizeClip(u"前方路口", &e.clip);
            sets[0].entries.push_back(e);
        }
        auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
            std::ofstream(folder + name, std::ios::binary)
                .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        };
        write("/VOICEWAVE.VPK", WriteVoicePackage(sets));
        write("/Resource4_8.irf", MakeTtsResource(&SampleReadings()));
        std::memset(&settings, 0, sizeof settings);
        g_MainSettings = &settings;
        g_NaviConfig.TtsParamA = 5;
        g_NaviConfig.TtsParamB = 32767;
        LoadPromptTable(GetProgramDir(), 1);
        SetPromptBuffers(a.get(), b.get());
        OpenVoicePackage();
        StartVoiceOutput();
        g_CusDll.CusDLL_PlaySound = Sink;
    }
    ~Card() {
        StopVoiceOutput();
        CloseVoicePackage();
        std::filesystem::remove_all(folder);
    }
};

Card& TheCard() {
    static Card card;
    return card;
}

void BM_ThreeClipPrompt(benchmark::State& state) {
    TheCard();
    PromptItem items[] = {{0, 1}, {0, 2}, {0, 3}};
    for (auto _ : state)
        PlayPrompt(3, items);
}
BENCHMARK(BM_ThreeClipPrompt)->Unit(benchmark::kMicrosecond);

// Without CC-CEDICT's word readings the sentence would be read a character at a time: other
// work than a unit's, so the sentence's figures are refused.
bool HasReadings(benchmark::State& state) {
    if (!SampleReadings().empty()) return true;
    state.SkipWithError("no word readings: CC-CEDICT is not cached (scripts/fetch_cedict.sh)");
    return false;
}

void BM_SentenceToSound(benchmark::State& state) {
    if (!HasReadings(state)) return;
    TheCard();
    for (auto _ : state)
        SpeakPromptText(kSentence);
}
BENCHMARK(BM_SentenceToSound)->Unit(benchmark::kMillisecond);

int Discard(short*, int, espeak_EVENT*) {
    return 0;
}

// eSpeak NG alone on the text the kit gave it, with the same voice and rate.
void BM_EspeakAlone(benchmark::State& state) {
    if (!HasReadings(state)) return;
    TheCard();
    SpeakPromptText(kSentence);
    char text[512];
    TtsKitStandin_LastText(text, sizeof text);
    char voice[64];
    TtsKitStandin_LastVoice(voice, sizeof voice);
    espeak_SetVoiceByName(voice);
    espeak_SetParameter(espeakRATE, TtsKitStandin_LastRate(), 0);
    espeak_SetSynthCallback(Discard);
    for (auto _ : state)
        espeak_Synth(text, std::strlen(text) + 1, 0, POS_CHARACTER, 0,
                     espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
}
BENCHMARK(BM_EspeakAlone)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
