// The stand-in speech kit on eSpeak NG: the vendor kit's five entries (the contracts of
// guidance/voice/tts_engine.h) and a few entries for tests. The instance lives in the heap the
// caller gives; eSpeak NG's own state is process-wide, initialised once and shared, one
// synthesis at a time. Output is 16 kHz mono 16-bit (format word 0x0210): eSpeak's 22,050 Hz
// is resampled here. Like the customer library's stand-in it logs, in the launcher's debug output
// ("speech kit: ..."), what the program asks of it: the speaker, volume and speed it sets and
// every text it is given to say, with the speaker that says it.
#pragma once

#include "guidance/voice/tts_engine.h"

#include <cstdint>

#define TTSKIT_EXPORT extern "C" __attribute__((visibility("default")))

TTSKIT_EXPORT int32_t TtsKit_Create(void** handleOut, void* heap, uint32_t heapBytes,
                                    void* callbackArea, const TtsResourcePack* packs,
                                    int32_t packCount);
TTSKIT_EXPORT int32_t TtsKit_SetParam(void* handle, uint32_t id, intptr_t value);
TTSKIT_EXPORT int32_t TtsKit_GetParam(void* handle, uint32_t id, intptr_t* valueOut);
TTSKIT_EXPORT int32_t TtsKit_SynthText(void* handle, const char16_t* text, int32_t length);
TTSKIT_EXPORT int32_t TtsKit_Destroy(void* handle);

constexpr uint32_t TTSKIT_FORMAT = 0x0210;
constexpr uint32_t TTSKIT_SAMPLE_RATE = 16000;

// Tests: the UTF-8 text last handed to eSpeak NG, its voice name and rate (words per minute),
// and the parameter ids set since the last Create ("512,515,1025,..."); each copies at most
// size - 1 bytes and returns the full length.
TTSKIT_EXPORT int32_t TtsKitStandin_LastText(char* out, int32_t size);
TTSKIT_EXPORT int32_t TtsKitStandin_LastVoice(char* out, int32_t size);
TTSKIT_EXPORT int32_t TtsKitStandin_LastRate();
TTSKIT_EXPORT int32_t TtsKitStandin_ParamLog(char* out, int32_t size);
// Tests: how often eSpeak NG was asked to load a voice since the last Create (its own included).
TTSKIT_EXPORT int32_t TtsKitStandin_VoiceLoads();

// The text eSpeak NG is given for a UTF-16 text: a character followed by "[=syllable]" becomes
// that pinyin syllable (read with its tone), other "[=...]" marks are dropped.
int32_t TtsKitSpeechText(const char16_t* text, int32_t length, char* out, int32_t size);
