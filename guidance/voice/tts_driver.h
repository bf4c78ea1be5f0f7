// The text-to-speech driver: one engine instance with its resource file, heap and cache, the
// engine's fixed parameter list, and the synthesis of one UTF-16 text into a mono PCM WAV
// image in place (the text at the image is read first, then overwritten by the image).
// Main thread only.
#pragma once

#include <cstdint>

constexpr const char* TTS_RESOURCE_FILE = "Resource4_8.irf";
constexpr uint32_t WAV_HEADER_BYTES = 44;
constexpr int32_t TTS_TEXT_LIMIT = 75; // characters the engine is given
constexpr int32_t TTS_DEFAULT_SPEED_DIVISOR = 5;

// Starts the driver with the program folder's resource file and sets the speaker from the voice
// style (style 0 while the speech voice is off). Returns 1.
int32_t StartVoiceOutput();
void StopVoiceOutput();
// 1 when an engine instance exists.
int32_t IsTtsEngineReady();

// 1 whether or not an instance came up (the reason goes to the run log).
int32_t StartTts(const char* resourcePath);
void StopTts();
// 0 when the heap, the resource file and the caches are ready, else -1.
int32_t OpenTtsResources(const char* resourcePath);
// Synthesises the text at image into a WAV image at the same address; returns its RIFF size
// (the image length minus 8), 0 without an engine. size is not used.
int32_t TtsSynthesizeToWave(void* image, uint32_t size);
// Speaker 15 for style 1, 14 for 2, 22 for 3, else 3.
void SetTtsVoiceStyle(int32_t style);
void TtsSetSpeaker(int32_t value);
int32_t TtsGetSpeaker();
void TtsSetVolume(int32_t value);
int32_t TtsGetVolume();

// The engine's callbacks.
int32_t TtsReadResource(void* file, void* buffer, uint32_t offset, uint32_t size);
int32_t TtsWriteAudio(void* parameter, uint32_t format, const void* data, uint32_t size);
int32_t TtsAlwaysOne();

// Writes the 44-byte header of a mono PCM image with pcmBytes of samples of the format word.
void WriteWaveHeader(uint8_t* image, uint32_t pcmBytes, uint32_t format);

// Where the driver takes its memory (PlainMalloc and PlainFree); tests make it fail.
using TtsAllocFn = void* (*)(uint32_t size);
void SetTtsAllocator(TtsAllocFn alloc);
