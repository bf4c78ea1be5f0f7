/*
 * Runs the voice code without a device, on a temporary folder mounted as the card, with both ends
 * of the speech path replaced. Text goes from the driver to the fake engine, which hands samples
 * back through the driver's output callback, and the finished sound arrives at TakeSound, which
 * keeps a copy for the test. The engine and the library are called through plain function
 * pointers, so their state is file-level and shared by all tests of the process; SetUp resets what
 * the tests look at. SetUp doesn't start the driver, so a test can choose its engine and settings
 * first.
 */
#include "tests/guidance/voice_fixture.h"
#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/planned_route.h"
#include "core/vehiclestate.h"
#include "guidance/voice/place_alerts.h"
#include "guidance/voice/prompt_admission.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/speech_text.h"
#include "guidance/voice/tts_driver.h"
#include "guidance/voice/tts_engine.h"
#include "guidance/voice/voice_links.h"
#include "platform/cusdll.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "port/win_file.h"
#include "port/win_time.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

extern "C" {
// C linkage leaves parameter types out of the symbol names, so a mismatch between these
// declarations and the kit would still link. Change them together.
int32_t TtsKit_Create(void**, void*, uint32_t, void*, const TtsResourcePack*, int32_t);
int32_t TtsKit_SetParam(void*, uint32_t, intptr_t);
int32_t TtsKit_GetParam(void*, uint32_t, intptr_t*);
int32_t TtsKit_SynthText(void*, const char16_t*, int32_t);
int32_t TtsKit_Destroy(void*);
}

namespace {

FakeEngine s_Fake;
std::vector<SentSound> s_Sent;
bool s_Playing = false;
// A tick other than 0 takes precedence over s_Playing; 0 means that the flag decides.
uint32_t s_PlayingUntil = 0;
// The player gets only raw pointers to these, so they stay allocated until the next SetUp replaces
// them.
std::unique_ptr<uint8_t[]> s_BufferA, s_BufferB;
std::unique_ptr<MainSettings> s_Settings;
VehicleState s_Vehicle;
PlannedRoute s_Route;
TtsOutputFn s_FakeOutput = nullptr;
void* s_FakeParameter = nullptr;
// Only its address is used, as a handle that is not null.
int s_FakeHandle;

int32_t FakeCreate(void** handle, void*, uint32_t, void* area, const TtsResourcePack*, int32_t) {
    // Kept because each output call has to pass it back as its first argument.
    s_FakeParameter = area;
    *handle = s_Fake.createResult == 0 ? &s_FakeHandle : nullptr;
    return s_Fake.createResult;
}
int32_t FakeSet(void*, uint32_t id, intptr_t value) {
    s_Fake.paramIds.push_back(id);
    // The driver's callback arrives as an ordinary parameter value; without it FakeSynth records
    // the text but produces no sound.
    if (id == tts_param::kOutput) s_FakeOutput = reinterpret_cast<TtsOutputFn>(value);
    return 0;
}
int32_t FakeGet(void*, uint32_t, intptr_t* v) {
    *v = 0;
    return 0;
}
// Calls the output once per character, so the driver has to join the pieces. With the default
// format 前 (U+524D) gives 160 samples of 0x004D, 320 bytes.
int32_t FakeSynth(void*, const char16_t* text, int32_t) {
    std::u16string t(text);
    s_Fake.texts.push_back(t);
    bool wide = (s_Fake.format >> 8) == 2;
    for (char16_t c : t) {
        std::vector<uint8_t> piece;
        for (int32_t i = 0; i < s_Fake.samplesPerChar; ++i) {
            piece.push_back(uint8_t(c));
            if (wide) piece.push_back(0);
        }
        if (s_FakeOutput != nullptr)
            s_FakeOutput(s_FakeParameter, s_Fake.format, piece.data(), uint32_t(piece.size()));
    }
    return 0;
}
int32_t FakeDestroy(void*) {
    return 0;
}

// Copies the sound during the call, so what the test sees later doesn't change when the caller
// reuses its buffer.
int32_t TakeSound(void* request) {
    PromptAudioRequest r;
    std::memcpy(&r, request, sizeof r);
    SentSound s;
    const auto* p = static_cast<const uint8_t*>(r.data);
    s.bytes.assign(p, p + r.length);
    s.kind = r.kind;
    s.flag = r.flag;
    s_Sent.push_back(std::move(s));
    return 1;
}
int32_t PlayingStatus(int32_t) {
    // With a tick of 500 a sound plays at 499 and no longer at 500, so a test can end it by moving
    // the clock.
    if (s_PlayingUntil != 0) return win::GetTickCount() < s_PlayingUntil ? 1 : 0;
    return s_Playing ? 1 : 0;
}

} // namespace

FakeEngine& Fake() {
    return s_Fake;
}

// The entries go by position: create, set, get, synthesize, destroy. Choose the engine before
// starting the driver, since a running one holds a handle of the engine that made it.
void UseFakeEngine() {
    g_TtsEngine = {FakeCreate, FakeSet, FakeGet, FakeSynth, FakeDestroy};
}

void UseRealEngine() {
    g_TtsEngine = {TtsKit_Create, TtsKit_SetParam, TtsKit_GetParam, TtsKit_SynthText,
                   TtsKit_Destroy};
}

void VoiceTest::SetUp() {
    char pattern[] = "/tmp/navi-voice-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    std::filesystem::create_directories(folder_ + "/voice");
    ASSERT_EQ(port::MountCard(folder_), 1);
    s_Settings = std::make_unique<MainSettings>();
    // Every setting a test doesn't touch is zero, apart from those given a value below.
    std::memset(s_Settings.get(), 0, sizeof(MainSettings));
    g_MainSettings = s_Settings.get();
    g_MainSettings->UserPointAlertsOn = 1;
    s_Vehicle = VehicleState{};
    s_Route = PlannedRoute{};
    g_NavContext = NavContextRecord();
    NavContext* nav = GetNavContext();
    nav->vehicle = &s_Vehicle;
    nav->route = &s_Route;
    s_BufferA = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    s_BufferB = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    SetPromptBuffers(s_BufferA.get(), s_BufferB.get());
    // Cleared first, so that only the two entries the fixture replaces are set.
    ClearCusDllEntries(&g_CusDll);
    g_CusDll.CusDLL_PlaySound = TakeSound;
    g_CusDll.CusDLL_GetPlayingStatus = PlayingStatus;
    s_Sent.clear();
    s_Playing = false;
    s_PlayingUntil = 0;
    s_Fake = FakeEngine{};
    UseFakeEngine();
    g_NaviConfig.TtsParamA = 5;
    g_NaviConfig.TtsParamB = 32767;
    g_NaviConfig.PromptFilter = 0;
    g_VoiceLinks = g_DefaultVoiceLinks;
    g_ReadBracketedNames = 0;
    g_NoticeVoiceEnabled = 1;
    g_RouteStartPromptPending = 0;
    ClearPromptTable();
    LoadAlertPromptChoices();
    ResetPromptAdmission();
}

void VoiceTest::TearDown() {
    // Stops the output first, while the settings, the engine and the card that it was started with
    // are still in place.
    StopVoiceOutput();
    CloseVoicePackage();
    ClearCusDllEntries(&g_CusDll);
    NavContext* nav = GetNavContext();
    nav->vehicle = nullptr;
    nav->route = nullptr;
    g_NavContext = nullptr;
    g_MainSettings = nullptr;
    UseRealEngine();
    SetTtsAllocator(nullptr);
    port::UnmountAll();
    std::filesystem::remove_all(folder_);
}

// Replaces a file of the same name, which lets a test swap the resource between two starts. The
// stream closes on return, so the file is complete for the next reader.
std::string VoiceTest::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = folder_ + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

void VoiceTest::InstallPackage(const std::vector<VpkSet>& sets) {
    WriteFile("VOICEWAVE.VPK", WriteVoicePackage(sets));
    // A failed ASSERT leaves only this helper; the test that called it carries on.
    ASSERT_EQ(LoadPromptTable(GetProgramDir(), 1), 1);
    OpenVoicePackage();
    ASSERT_EQ(IsVoicePackageOpen(), 1);
}

// Writes a good resource each time, so it also recovers from a damaged or deleted one.
void VoiceTest::StartDriver() {
    WriteFile("Resource4_8.irf", MakeTtsResource());
    StartVoiceOutput();
}

std::vector<SentSound>& VoiceTest::Sent() {
    return s_Sent;
}

void VoiceTest::SetPlaying(bool playing) {
    s_Playing = playing;
    // Drops a tick set earlier, which would otherwise overrule the flag.
    s_PlayingUntil = 0;
}

void VoiceTest::SetPlayingUntil(uint32_t tick) {
    s_PlayingUntil = tick;
}

std::vector<uint8_t> Clip(int32_t n, int16_t v, uint32_t rate) {
    return MakeMonoWave(std::vector<int16_t>(size_t(n), v), rate);
}

std::vector<VpkSet> OneSet(const std::vector<std::vector<uint8_t>>& clips,
                           const std::vector<std::u16string>& texts) {
    VpkSet set;
    // Runs to the longer of the two lists: two clips and three texts give three entries, the last
    // without a clip.
    for (size_t k = 0; k < clips.size() || k < texts.size(); ++k) {
        VpkEntry e;
        if (k < clips.size()) e.clip = clips[k];
        if (k < texts.size()) e.text = texts[k];
        set.entries.push_back(e);
    }
    return {set};
}

namespace {
// Drops the line end that a command prints, so results can be joined and compared on one line.
std::string Trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}
} // namespace

// Errors are part of the result because of 2>&1, so a failed comparison shows what went wrong. The
// path is put in single quotes and must not contain one.
std::string SoxInfo(const std::string& path) {
    return Trimmed(Shell("sox --i -r '" + path + "' 2>&1")) + " " +
           Trimmed(Shell("sox --i -s '" + path + "' 2>&1")) + " " +
           Trimmed(Shell("sox --i -D '" + path + "' 2>&1"));
}

std::string PythonWaveInfo(const std::string& path) {
    return Trimmed(Shell("/usr/bin/python3 -c \"import wave; w = wave.open('" + path +
                         "'); print(w.getframerate(), w.getnframes(), w.getsampwidth())\" 2>&1"));
}

uint32_t Le32At(const std::vector<uint8_t>& b, size_t at) {
    // There is no bounds check: four bytes must exist from at onwards.
    return GetLe32(b.data() + at);
}

// Output longer than the buffer is collected in pieces. A command that can't be started gives an
// empty string, and the exit status is not passed on.
std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p) != nullptr)
            out += buffer;
        pclose(p);
    }
    return out;
}
