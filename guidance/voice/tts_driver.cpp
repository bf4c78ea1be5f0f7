#include "guidance/voice/tts_driver.h"
#include "core/config.h"
#include "core/mainsettings.h"
#include "guidance/voice/prompt_table.h"
#include "guidance/voice/tts_engine.h"
#include "guidance/voice_output.h"
#include "platform/debuglog.h"
#include "platform/fileio.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "port/win_display.h"
#include "port/win_window.h"

#include <cstdio>
#include <cstring>

int16_t g_VoiceOutputEnabled = int16_t(BuildHasTtsEngine());

namespace {

struct TtsDriver {
    void* handle;
    uint8_t* heap;
    uint32_t callbackArea[3];
    TtsResourcePack pack;
    uint8_t* image; // the WAV image being written
    uint32_t headerSize;
    uint32_t pcmBytes;
    uint16_t format;
    char16_t textCopy[100];
};
TtsDriver s_Tts;
TtsAllocFn s_Alloc = PlainMalloc;

int32_t ReturnZeroA() {
    return 0;
}
int32_t ReturnZeroB() {
    return 0;
}
int32_t ReturnZeroC() {
    return 0;
}

void ShowAllocFailure() {
    win::MessageBoxW(win::GetForegroundWindow(), u"TTS内存分配失败", nullptr, win::MB_OK);
}

void SetParam(uint32_t id, intptr_t value) {
    if (s_Tts.handle != nullptr && g_TtsEngine.SetParam != nullptr)
        g_TtsEngine.SetParam(s_Tts.handle, id, value);
}

// The engine's value of a parameter, 0 without an engine or such a parameter.
int32_t GetParam(uint32_t id) {
    intptr_t v = 0;
    if (s_Tts.handle == nullptr || g_TtsEngine.GetParam == nullptr ||
        g_TtsEngine.GetParam(s_Tts.handle, id, &v) != tts_result::kOk)
        return 0;
    return int32_t(v);
}

template <typename Fn>
intptr_t AsValue(Fn fn) {
    return reinterpret_cast<intptr_t>(fn);
}

} // namespace

void SetTtsAllocator(TtsAllocFn alloc) {
    s_Alloc = alloc != nullptr ? alloc : PlainMalloc;
}

void WriteWaveHeader(uint8_t* image, uint32_t pcmBytes, uint32_t format) {
    bool wide = (format >> 8) == 2;
    uint32_t rate = (format & 0xFF) * 1000;
    uint16_t align = wide ? 2 : 1;
    std::memcpy(image, "RIFF", 4);
    PutLe32(image + 4, WAV_HEADER_BYTES + pcmBytes - 8);
    std::memcpy(image + 8, "WAVEfmt ", 8);
    PutLe32(image + 16, 16);
    PutLe16(image + 20, 1);
    PutLe16(image + 22, 1);
    PutLe32(image + 24, rate);
    PutLe32(image + 28, rate * align);
    PutLe16(image + 32, align);
    PutLe16(image + 34, wide ? 16 : 8);
    std::memcpy(image + 36, "data", 4);
    PutLe32(image + 40, pcmBytes);
}

int32_t TtsReadResource(void* file, void* buffer, uint32_t offset, uint32_t size) {
    auto* stream = static_cast<Stream*>(file);
    if (stream == nullptr || buffer == nullptr || offset > 0x7FFFFFFFu) return 0;
    if (FileSeek(stream, int32_t(offset), SEEK_SET) != 0) return 0;
    return ThrottledRead(buffer, size, 1, stream) == 1 ? 1 : 0;
}

int32_t TtsWriteAudio(void*, uint32_t format, const void* data, uint32_t size) {
    if (s_Tts.image == nullptr || data == nullptr) return 0;
    // A piece that would reach the buffer's end is dropped; the image keeps what fitted.
    if (uint64_t(s_Tts.pcmBytes) + size >= PROMPT_BUFFER_BYTES - WAV_HEADER_BYTES) return 0;
    std::memcpy(s_Tts.image + s_Tts.headerSize + s_Tts.pcmBytes, data, size);
    s_Tts.pcmBytes += size;
    s_Tts.format = uint16_t(format);
    return 0;
}

int32_t TtsAlwaysOne() {
    return 1;
}

int32_t OpenTtsResources(const char* resourcePath) {
    std::memset(s_Tts.callbackArea, 0, sizeof s_Tts.callbackArea);
    s_Tts.heap = static_cast<uint8_t*>(s_Alloc(TTS_HEAP_BYTES));
    if (s_Tts.heap == nullptr) {
        ShowAllocFailure();
        return -1;
    }
    std::memset(s_Tts.heap, 0, TTS_HEAP_BYTES);
    s_Tts.pack.read = TtsReadResource;
    s_Tts.pack.secondCallback = nullptr;
    s_Tts.pack.size = 0;
    s_Tts.pack.file = FileOpen(resourcePath, "rb");
    if (s_Tts.pack.file == nullptr) return -1;
    s_Tts.pack.cacheIndex = s_Alloc(TTS_CACHE_INDEX_BYTES);
    s_Tts.pack.cache = s_Alloc(TTS_CACHE_BYTES);
    if (s_Tts.pack.cacheIndex == nullptr || s_Tts.pack.cache == nullptr) {
        ShowAllocFailure();
        return -1;
    }
    s_Tts.pack.cacheWordA = 1024;
    s_Tts.pack.cacheWordB = 1024;
    s_Tts.pack.cacheWordC = 8;
    return 0;
}

int32_t StartTts(const char* resourcePath) {
    s_Tts.headerSize = WAV_HEADER_BYTES;
    if (OpenTtsResources(resourcePath) != 0) {
        RunLog("speech: no engine, the resources of %s did not open", resourcePath);
        return 1;
    }
    if (g_TtsEngine.Create == nullptr) {
        RunLog("speech: this build has no speech engine");
        return 1;
    }
    int32_t rc = g_TtsEngine.Create(&s_Tts.handle, s_Tts.heap, TTS_HEAP_BYTES, s_Tts.callbackArea,
                                    &s_Tts.pack, 1);
    if (rc != tts_result::kOk || s_Tts.handle == nullptr) {
        s_Tts.handle = nullptr;
        RunLog("speech: the engine did not start (%d) on %s", rc, resourcePath);
        return 1;
    }
    int32_t divisor = g_NaviConfig.TtsParamA;
    // 0 would divide by zero; the configuration's own default stands in for any value it refuses.
    if (divisor < 1 || divisor > 99) divisor = TTS_DEFAULT_SPEED_DIVISOR;
    SetParam(512, 1);
    SetParam(tts_param::kAlwaysOne, AsValue(TtsAlwaysOne));
    SetParam(tts_param::kOutput, AsValue(TtsWriteAudio));
    SetParam(1026, 1);
    SetParam(1027, AsValue(ReturnZeroA));
    SetParam(518, AsValue(ReturnZeroB));
    SetParam(0, AsValue(ReturnZeroC));
    SetParam(tts_param::kInputCodePage, 1200);
    SetParam(256, 1);
    SetParam(258, 1);
    SetParam(259, 0);
    SetParam(1281, 1);
    SetParam(tts_param::kVolume, g_NaviConfig.TtsParamB);
    SetParam(1536, 0);
    SetParam(tts_param::kSpeed, 32767 / divisor);
    SetParam(770, 1);
    RunLog("speech: engine started on %s", resourcePath);
    return 1;
}

void StopTts() {
    s_Tts.image = nullptr;
    if (s_Tts.handle != nullptr && g_TtsEngine.Destroy != nullptr)
        g_TtsEngine.Destroy(s_Tts.handle);
    s_Tts.handle = nullptr;
    if (s_Tts.pack.file != nullptr) FileClose(static_cast<Stream*>(s_Tts.pack.file));
    PlainFree(s_Tts.pack.cacheIndex);
    PlainFree(s_Tts.pack.cache);
    PlainFree(s_Tts.heap);
    s_Tts.heap = nullptr;
    std::memset(s_Tts.callbackArea, 0, sizeof s_Tts.callbackArea);
    std::memset(&s_Tts.pack, 0, sizeof s_Tts.pack);
}

int32_t IsTtsEngineReady() {
    return s_Tts.handle != nullptr ? 1 : 0;
}

int32_t TtsSynthesizeToWave(void* image, uint32_t) {
    if (image == nullptr || s_Tts.pack.cacheIndex == nullptr || s_Tts.pack.cache == nullptr ||
        s_Tts.handle == nullptr || g_TtsEngine.SynthText == nullptr)
        return 0;
    s_Tts.pcmBytes = 0;
    s_Tts.format = 0;
    const auto* text = static_cast<const char16_t*>(image);
    int32_t n = 0;
    while (n < 99 && text[n] != 0) {
        s_Tts.textCopy[n] = text[n];
        ++n;
    }
    if (n > TTS_TEXT_LIMIT) n = TTS_TEXT_LIMIT;
    s_Tts.textCopy[n] = 0;
    s_Tts.image = static_cast<uint8_t*>(image);
    g_TtsEngine.SynthText(s_Tts.handle, s_Tts.textCopy, -1);
    WriteWaveHeader(s_Tts.image, s_Tts.pcmBytes, s_Tts.format);
    int32_t riff = int32_t(WAV_HEADER_BYTES + s_Tts.pcmBytes - 8);
    s_Tts.pcmBytes = 0;
    s_Tts.format = 0;
    s_Tts.image = nullptr;
    return riff;
}

void TtsSetSpeaker(int32_t value) {
    SetParam(tts_param::kSpeaker, value);
}

int32_t TtsGetSpeaker() {
    return GetParam(tts_param::kSpeaker);
}

void TtsSetVolume(int32_t value) {
    SetParam(tts_param::kVolume, value);
}

int32_t TtsGetVolume() {
    return GetParam(tts_param::kVolume);
}

void SetTtsVoiceStyle(int32_t style) {
    int32_t speaker = style == 1 ? 15 : style == 2 ? 14 : style == 3 ? 22 : 3;
    TtsSetSpeaker(speaker);
}

int32_t StartVoiceOutput() {
    char path[300];
    std::snprintf(path, sizeof path, "%s\\%s", GetProgramDir(), TTS_RESOURCE_FILE);
    StartTts(path);
    int32_t style = 0;
    if (IsTtsVoiceActive() != 0 && g_MainSettings != nullptr) style = g_MainSettings->TtsVoiceStyle;
    SetTtsVoiceStyle(style);
    return 1;
}

void StopVoiceOutput() {
    StopTts();
}

void RestartVoiceOutput() {
    if (g_VoiceOutputEnabled == 0) return;
    StopVoiceOutput();
    StartVoiceOutput();
}
