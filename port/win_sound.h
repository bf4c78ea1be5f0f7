// Sound of the stand-in: PlaySoundW of WAV images and the wave-out volume. Two backends: SDL
// audio, or headless, where each clip is written to a numbered WAV file and "plays" for its
// length on the port clock.
#pragma once

#include "port/wintypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win {

constexpr DWORD SND_SYNC = 0x0;
constexpr DWORD SND_ASYNC = 0x1;
constexpr DWORD SND_NODEFAULT = 0x2;
constexpr DWORD SND_MEMORY = 0x4;
constexpr DWORD SND_LOOP = 0x8;
constexpr DWORD SND_NOSTOP = 0x10;
constexpr DWORD SND_PURGE = 0x40;
constexpr DWORD SND_FILENAME = 0x20000;

using MMRESULT = UINT;
using HWAVEOUT = void*;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;

// SND_MEMORY: `sound` points at a WAV image (its length comes from its RIFF header);
// SND_FILENAME: a virtual path. A null sound stops what plays. A new clip replaces the one
// playing. Without SND_ASYNC it returns when the clip has ended. A damaged image plays
// nothing and gives 0.
BOOL PlaySoundW(const char16_t* sound, HMODULE module, DWORD flags);

UINT waveOutGetNumDevs();
// Left channel in the low 16 bits, right in the high 16 bits.
MMRESULT waveOutGetVolume(HWAVEOUT device, DWORD* volume);
MMRESULT waveOutSetVolume(HWAVEOUT device, DWORD volume);

} // namespace win

namespace port {

struct WavInfo {
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    size_t dataOffset = 0; // from the start of the image
    size_t dataSize = 0;   // whole frames only
    size_t imageSize = 0;  // RIFF chunk with its 8-byte header
    uint32_t durationMs = 0;
};

// PCM WAV, 1 or 2 channels of 8 or 16 bits, every field checked against `size`.
bool ParseWav(const uint8_t* image, size_t size, WavInfo* info);

// "sdl" or "headless". Returns 1 when that backend is now in use; a failed "sdl" leaves the
// stand-in headless.
int SoundInit(std::string_view backend);
void SoundShutdown();
std::string SoundBackend();
// Headless: every clip played from now on is written to folder/clip-NNNN.wav (numbered from
// 1 again); an empty folder writes nothing.
void SoundDumpFolder(std::string_view folder);
// The host file of the last clip written ("" when none).
std::string SoundLastDump();
// Clips started since SoundInit or SoundDumpFolder.
int SoundClipCount();
bool SoundIsPlaying();
void SoundStop();
// Mixes a WAV image over the clip that plays, as a unit's mixer plays a tone over speech: the
// clip plays on, the status is "playing" while either sounds, and the image is kept as a clip
// file of its own. With nothing playing it plays as any clip. false for a damaged image, or
// (SDL) one whose format is not the playing clip's 16-bit format.
bool SoundOverlay(const uint8_t* image, size_t size);

} // namespace port
