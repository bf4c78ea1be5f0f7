// Stand-in of the head unit's customer device library for Linux: every CusDLL_ entry, a GPS
// port fed from a replay file, a serial device or gpsd, sound through the platform stand-in,
// a device volume kept across runs of the program (in the stand-in's own state file,
// CUSSTANDIN.TXT in the host folder that stands for the card, beside the program's files) and
// the system time. Tests fire the library's events with CusStandin_FireEvent
// and read the block it was given with CusStandin_GetBlock.
#include "app/cuslib.h"
#include "host/standins/customer/gps_source.h"
#include "port/win_debug.h"
#include "port/win_display.h"
#include "port/win_file.h"
#include "port/win_sound.h"
#include "port/win_time.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#define CUSDLL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex s_Lock;
CustomerParamBlock s_Block;
bool s_HaveBlock = false;
// A unit that never had its volume set plays at half volume on both channels.
constexpr uint32_t kFreshUnitVolume = 0x80008000u;
std::atomic<uint32_t> s_Volume{kFreshUnitVolume};
constexpr char kStateFile[] = "CUSSTANDIN.TXT";
std::atomic<int32_t> s_TimeSyncs{0};
std::atomic<int32_t> s_ExitAnswer{0};
// "CusStandin-V" and a build digit, the date, "-L": 23 characters.
char16_t s_Version[24] = u"CusStandin-V120110315-L";
std::vector<uint32_t> s_Commands;

int32_t CopyVersion(char16_t* text, int32_t size, const char16_t* version) {
    if (text == nullptr || size <= 0) return 0;
    int32_t n = 0;
    for (; n + 1 < size && version[n] != 0; ++n)
        text[n] = version[n];
    text[n] = 0;
    return 1;
}

// One line of the unit's debug output (ASCII), which the launcher's log keeps.
void LogLine(const char* narrow) {
    char16_t wide[128];
    size_t i = 0;
    for (; narrow[i] != 0 && i + 1 < sizeof wide / sizeof wide[0]; ++i)
        wide[i] = char16_t(narrow[i]);
    wide[i] = 0;
    win::OutputDebugStringW(wide);
}

std::string StatePath() {
    std::string card = port::CardHostFolder();
    return card.empty() ? std::string() : card + "/" + kStateFile;
}

// The device's volume as the unit kept it ("volume=N", the two-channel word), or that of a
// fresh unit when nothing (or nothing readable) was kept.
uint32_t KeptVolume() {
    std::string path = StatePath();
    std::ifstream in(path);
    std::string line;
    while (!path.empty() && std::getline(in, line)) {
        const std::string key = "volume=";
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string digits = line.substr(key.size());
        if (digits.empty() || digits.size() > 10 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        unsigned long long value = std::stoull(digits);
        if (value <= 0xFFFFFFFFull) return uint32_t(value);
    }
    return kFreshUnitVolume;
}

void KeepVolume(uint32_t volume) {
    s_Volume = volume;
    win::waveOutSetVolume(nullptr, volume);
    std::string path = StatePath();
    if (path.empty()) return;
    std::ofstream out(path, std::ios::trunc);
    out << "volume=" << volume << "\n";
}

// The block's GPS callback, or nothing when the program gave none.
int32_t FeedGps(const uint8_t* bytes, int32_t count) {
    FeedGpsBytesFn feed;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        feed = s_HaveBlock ? s_Block.feedGps : nullptr;
    }
    return feed != nullptr ? feed(bytes, count) : 0;
}

} // namespace

CUSDLL_EXPORT int32_t CusDLL_BeforSysInit(void* block) {
    if (block == nullptr) return 0;
    // The program starts on this unit: the device has the volume it was left with.
    uint32_t volume = KeptVolume();
    s_Volume = volume;
    win::waveOutSetVolume(nullptr, volume);
    std::lock_guard<std::mutex> guard(s_Lock);
    std::memcpy(&s_Block, block, sizeof s_Block);
    s_HaveBlock = true;
    return 1;
}

CUSDLL_EXPORT int32_t CusDLL_AfterSysInit(int32_t) {
    return 1;
}

CUSDLL_EXPORT int32_t CusDLL_ExitNavi(int32_t) {
    StopGpsSource();
    port::SoundStop();
    return 1;
}

CUSDLL_EXPORT int32_t CusDLL_StartUpGPSThread(int32_t) {
    std::string folder;
    std::string portName;
    int32_t baud;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        if (!s_HaveBlock) return 0;
        folder.assign(s_Block.programFolder, strnlen(s_Block.programFolder, 131));
        portName.assign(s_Block.gpsPortName, strnlen(s_Block.gpsPortName, 15));
        baud = s_Block.gpsBaudRate;
    }
    // The block is handed over before the program knows its folder: the card's program
    // folder is where the port mounted it.
    if (folder.empty()) folder = port::kDefaultProgramFolder;
    std::string text = ChooseGpsSourceText(folder, portName, &baud);
    GpsSource source = ParseGpsSource(text, baud);
    source.replayFixes = ChooseReplayFixes();
    return StartGpsSource(source, folder, FeedGps);
}

CUSDLL_EXPORT int32_t CusDLL_ShutDownGPSThread(int32_t) {
    StopGpsSource();
    return 1;
}

CUSDLL_EXPORT int32_t CusDLL_ProcMess(win::UINT, win::WPARAM, win::LPARAM, int32_t) {
    return 0;
}

CUSDLL_EXPORT int32_t CusDLL_Mode_Init(int32_t screen, int32_t argument) {
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, "customer library: mode %d begins (%d)", int(screen),
                  int(argument));
    LogLine(narrow);
    return 1;
}

CUSDLL_EXPORT int32_t CusDLL_Mode_Exit(int32_t screen, uint32_t* savedVolume, int32_t leaving) {
    if (savedVolume != nullptr) KeepVolume(*savedVolume);
    char narrow[80];
    std::snprintf(narrow, sizeof narrow, "customer library: mode %d ends%s", int(screen),
                  leaving != 0 ? ", the program is left" : "");
    LogLine(narrow);
    return 1;
}

CUSDLL_EXPORT int32_t CusDLL_SetVolume(uint32_t volume) {
    KeepVolume(volume);
    // The unit's volume is not seen on a desktop: the launcher's log shows every change.
    char narrow[64];
    std::snprintf(narrow, sizeof narrow, "customer library: volume %u of 65535", volume & 0xFFFF);
    LogLine(narrow);
    return 1;
}

CUSDLL_EXPORT uint32_t CusDLL_GetVolume(int32_t) {
    return s_Volume & 0xFFFF;
}

// Both kinds are WAV images in memory; an image that claims more than the request holds
// plays nothing. There is no queue: a prompt (kind 0) is taken (copied) before the call returns
// and cuts the one playing, which the log notes with its tick; the status is the new sound's.
// A whole wave file (kind 1, the camera tone) is mixed over a playing sound, as the unit's mixer
// does, so the sentence under it is heard whole. Flag 1 (the destination sentence) plays like
// any other. Every sound taken is logged with its kind and length.
CUSDLL_EXPORT int32_t CusDLL_PlaySound(void* request) {
    if (request == nullptr) return 0;
    PromptAudioRequest prompt;
    std::memcpy(&prompt, request, sizeof prompt);
    port::WavInfo info;
    if (prompt.data == nullptr || prompt.flag > 1 ||
        !port::ParseWav(static_cast<const uint8_t*>(prompt.data), prompt.length, &info))
        return 0;
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(prompt.data),
                              static_cast<const uint8_t*>(prompt.data) + info.imageSize);
    // What the unit was asked to play, as the launcher's log keeps it: nothing is heard headless.
    char played[80];
    std::snprintf(played, sizeof played, "customer library: plays a %s of %u ms",
                  prompt.kind == 1 ? "wave file" : "prompt", unsigned(info.durationMs));
    LogLine(played);
    if (port::SoundIsPlaying()) {
        char narrow[80];
        if (prompt.kind == 1 && port::SoundOverlay(copy.data(), copy.size())) {
            std::snprintf(narrow, sizeof narrow, "customer library: tone over the sound at tick %u",
                          unsigned(win::GetTickCount()));
            LogLine(narrow);
            return 1;
        }
        std::snprintf(narrow, sizeof narrow, "customer library: sound cut at tick %u",
                      unsigned(win::GetTickCount()));
        LogLine(narrow);
    }
    win::DWORD flags = win::SND_ASYNC | win::SND_NODEFAULT | win::SND_MEMORY;
    return win::PlaySoundW(reinterpret_cast<const char16_t*>(copy.data()), nullptr, flags) ? 1 : 0;
}

CUSDLL_EXPORT int32_t CusDLL_IsPlaySound(int32_t) {
    return port::SoundIsPlaying() ? 1 : 0;
}

CUSDLL_EXPORT int32_t CusDLL_GetPlayingStatus(int32_t) {
    return port::SoundIsPlaying() ? 1 : 0;
}

// 3: the time is taken and need not be offered again. The navigation hands over the unit's local
// date and time (GPS time plus its zone), so that is the clock set: set as UTC it would stand a
// zone's hours ahead of the fix that set it.
CUSDLL_EXPORT int32_t CusDLL_SetSysTime(int32_t year, int32_t month, int32_t day, int32_t hour,
                                        int32_t minute, int32_t second, int32_t) {
    win::SYSTEMTIME st{};
    st.wYear = win::WORD(year);
    st.wMonth = win::WORD(month);
    st.wDay = win::WORD(day);
    st.wHour = win::WORD(hour);
    st.wMinute = win::WORD(minute);
    st.wSecond = win::WORD(second);
    if (!win::SetLocalTime(&st)) return 0;
    ++s_TimeSyncs;
    return 3;
}

CUSDLL_EXPORT int32_t CusDLL_zeb_Timer(win::UINT_PTR, win::LPARAM, int32_t) {
    return 0;
}
CUSDLL_EXPORT int32_t CusDLL_ZEB_Quit_New(int32_t) {
    return 0;
}

// The version text: 23 characters, the library's date at 13..20 (the engineering screen tells
// an old library by it).
CUSDLL_EXPORT int32_t CusDLL_GetDLLVersion(char16_t* text, int32_t size) {
    char16_t version[24];
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        std::memcpy(version, s_Version, sizeof version);
    }
    return CopyVersion(text, size, version);
}

CUSDLL_EXPORT int32_t CusDLL_GetSysRomVersion(char16_t* text, int32_t size) {
    return CopyVersion(text, size, u"Linux stand-in ROM 1.0");
}

// The head unit puts the program behind its launcher; on a desktop the window goes to the task
// bar (headless, the log says so) and the user brings it back from there.
CUSDLL_EXPORT int32_t CusDLL_SetMinimize(int32_t) {
    bool iconified = port::DisplayIconify();
    win::OutputDebugStringW(iconified ? u"customer library: window minimised"
                                      : u"customer library: window minimised (headless)");
    return 1;
}
CUSDLL_EXPORT int32_t CusDLL_IfNeedExitInterfaceInMMode(int32_t) {
    return s_ExitAnswer;
}
CUSDLL_EXPORT int32_t CusDLL_TouchCalibrate(int32_t) {
    // A desktop has no touch panel to calibrate: the launcher's log shows the request.
    LogLine("customer library: touch calibration");
    return 0;
}
// The engineering screen's commands {u32 kind; u32 value}: logged and kept for the tests.
CUSDLL_EXPORT int32_t CusDLL_HMIReserve1(void* command) {
    if (command == nullptr) return 0;
    uint32_t record[2];
    std::memcpy(record, command, sizeof record);
    char line[64];
    std::snprintf(line, sizeof line, "customer library: command kind %u value %u",
                  unsigned(record[0]), unsigned(record[1]));
    LogLine(line);
    std::lock_guard<std::mutex> guard(s_Lock);
    s_Commands.push_back(record[0]);
    s_Commands.push_back(record[1]);
    return 1;
}
CUSDLL_EXPORT int32_t CusDLL_HMIReserve2(int32_t) {
    return 0;
}
CUSDLL_EXPORT int32_t CusDLL_HMIReserve3(int32_t) {
    return 0;
}
CUSDLL_EXPORT int32_t CusDLL_HMIReserve4(int32_t) {
    return 0;
}
CUSDLL_EXPORT int32_t CusDLL_HMIReserve5(int32_t) {
    return 0;
}

// Test entries: fire an event through the program's callback (its result, or -1 without a
// callback), and the number of times the time was taken.
CUSDLL_EXPORT int32_t CusStandin_FireEvent(int32_t event) {
    CustomerEventFn onEvent;
    {
        std::lock_guard<std::mutex> guard(s_Lock);
        onEvent = s_HaveBlock ? s_Block.onEvent : nullptr;
    }
    return onEvent != nullptr ? onEvent(event) : -1;
}

// Test entries: the leave button's answer (CusDLL_IfNeedExitInterfaceInMMode); the date in
// the version text (eight digits, else nothing changes: 1 set, 0 not); the commands received
// as {kind, value} pairs, at most max of them (their number).
CUSDLL_EXPORT void CusStandin_SetExitAnswer(int32_t answer) {
    s_ExitAnswer = answer;
}

CUSDLL_EXPORT int32_t CusStandin_SetVersionDate(const char* date) {
    if (date == nullptr || std::strlen(date) != 8) return 0;
    for (int i = 0; i < 8; ++i)
        if (date[i] < '0' || date[i] > '9') return 0;
    std::lock_guard<std::mutex> guard(s_Lock);
    for (int i = 0; i < 8; ++i)
        s_Version[13 + i] = char16_t(date[i]);
    return 1;
}

CUSDLL_EXPORT int32_t CusStandin_Commands(uint32_t* pairs, int32_t max) {
    std::lock_guard<std::mutex> guard(s_Lock);
    const int32_t n = int32_t(s_Commands.size() / 2);
    for (int32_t i = 0; pairs != nullptr && i < n && i < max; ++i) {
        pairs[2 * i] = s_Commands[2 * i];
        pairs[2 * i + 1] = s_Commands[2 * i + 1];
    }
    return n;
}

CUSDLL_EXPORT int32_t CusStandin_TimeSyncCount() {
    return s_TimeSyncs;
}

// Test entry: sentences the GPS port has handed to the program since it started; a test that
// writes to a device waits for them before it moves the clock.
CUSDLL_EXPORT int32_t CusStandin_GpsSentences() {
    return GpsSourceSentences();
}

// Test entry: the block the program handed over (1), or 0 before CusDLL_BeforSysInit.
CUSDLL_EXPORT int32_t CusStandin_GetBlock(CustomerParamBlock* out) {
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!s_HaveBlock || out == nullptr) return 0;
    std::memcpy(out, &s_Block, sizeof s_Block);
    return 1;
}
