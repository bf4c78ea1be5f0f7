// Resource4_8.irf of the stand-in speech kit: a 64-byte header of ours that names the eSpeak NG
// voice and its rate and pitch (the voice data itself is eSpeak's own). The card kit writes it;
// the kit reads it only through the read callback of its resource pack.
#pragma once

#include <cstdint>

constexpr char TTS_RESOURCE_MAGIC[8] = {'N', 'A', 'V', 'I', 'T', 'T', 'S', 0};
constexpr uint32_t TTS_RESOURCE_VERSION = 1;
constexpr uint32_t TTS_RESOURCE_BYTES = 64;
constexpr uint32_t TTS_VOICE_NAME_BYTES = 32;
constexpr uint32_t TTS_RATE_MIN = 80, TTS_RATE_MAX = 450; // words per minute
constexpr uint32_t TTS_PITCH_MAX = 99;

// Byte places of the header; bytes 56..63 are 0.
namespace tts_resource {
constexpr uint32_t kMagic = 0, kVersion = 8, kVoice = 12, kRate = 44, kPitch = 48, kWordGap = 52;
}

struct TtsResourceHeader {
    char voice[TTS_VOICE_NAME_BYTES]; // zero-terminated
    uint32_t rate;
    uint32_t pitch;
    uint32_t wordGap; // 10 ms units between words
};

// Writes the 64 header bytes.
void WriteTtsResource(const TtsResourceHeader& header, uint8_t out[TTS_RESOURCE_BYTES]);
// 1 when the bytes are a header of this version with a terminated voice name and rate, pitch and
// gap in range; else 0 (out untouched).
int32_t ParseTtsResource(const uint8_t* bytes, uint32_t size, TtsResourceHeader* out);
