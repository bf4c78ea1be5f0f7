// The speech engine as the driver sees it: the kit's five entries, the resource pack it is given
// and the parameter ids the driver sets. The engine lives in a heap the driver hands it, reads its
// voice data only through the pack's read callback and hands every piece of PCM to the output
// callback of parameter 1025. The build's engine is the stand-in kit (host/standins/ttskit);
// tests may install another behind the same table.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr uint32_t TTS_HEAP_BYTES = 128000;
constexpr uint32_t TTS_CACHE_INDEX_BYTES = 1032;
constexpr uint32_t TTS_CACHE_BYTES = 0x102000;

// Reads size bytes at offset of the resource file into buffer: 1 when all were read, else 0.
using TtsReadFn = int32_t (*)(void* file, void* buffer, uint32_t offset, uint32_t size);
// One PCM piece; format: low byte the sample rate in kHz, high byte 2 for 16-bit samples.
using TtsOutputFn = int32_t (*)(void* parameter, uint32_t format, const void* data, uint32_t size);
using TtsCallbackFn = int32_t (*)();

// The resource descriptor (nine words on the unit; pointers here).
struct TtsResourcePack {
    void* file;
    TtsReadFn read;
    void* secondCallback; // 0
    uint32_t size;        // 0
    void* cacheIndex;
    void* cache;
    uint32_t cacheWordA; // 1024
    uint32_t cacheWordB; // 1024
    uint32_t cacheWordC; // 8
};

// Parameter ids the driver sets.
namespace tts_param {
constexpr uint32_t kInputCodePage = 257; // 1200: UTF-16LE
constexpr uint32_t kAlwaysOne = 515;
constexpr uint32_t kOutput = 1025; // a TtsOutputFn
constexpr uint32_t kSpeaker = 1280;
constexpr uint32_t kSpeed = 1282;
constexpr uint32_t kVolume = 1284;
} // namespace tts_param

// Engine results: 0 done, anything else failed.
namespace tts_result {
constexpr int32_t kOk = 0;
constexpr int32_t kBadArgument = 1;
constexpr int32_t kHeapTooSmall = 2;
constexpr int32_t kBadResource = 3;
constexpr int32_t kEngineUnavailable = 4;
constexpr int32_t kUnknownParam = 5;
} // namespace tts_result

struct TtsEngineInterface {
    int32_t (*Create)(void** handleOut, void* heap, uint32_t heapBytes, void* callbackArea,
                      const TtsResourcePack* packs, int32_t packCount);
    int32_t (*SetParam)(void* handle, uint32_t id, intptr_t value);
    int32_t (*GetParam)(void* handle, uint32_t id, intptr_t* valueOut);
    // Speaks the text (zero-terminated when length is -1) completely before it returns.
    int32_t (*SynthText)(void* handle, const char16_t* text, int32_t length);
    int32_t (*Destroy)(void* handle);
};

// The engine the driver uses; all null when the build has none.
extern TtsEngineInterface g_TtsEngine;
// 1 when the build carries a speech engine.
int32_t BuildHasTtsEngine();
