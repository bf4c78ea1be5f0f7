// Resource4_8.irf of the stand-in speech kit: a 64-byte header of ours that names the eSpeak NG
// voice and its rate and pitch (the voice data itself is eSpeak's own), then (version 2) the
// word readings: the pinyin of dictionary words, since eSpeak NG reads a polyphone character by
// character (目的地 as mu de de). The card kit writes it; the kit reads it only through the read
// callback of its resource pack.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr char TTS_RESOURCE_MAGIC[8] = {'N', 'A', 'V', 'I', 'T', 'T', 'S', 0};
constexpr uint32_t TTS_RESOURCE_VERSION = 2; // 1, without readings, is still read
constexpr uint32_t TTS_RESOURCE_BYTES = 64;
constexpr uint32_t TTS_VOICE_NAME_BYTES = 32;
constexpr uint32_t TTS_RATE_MIN = 80, TTS_RATE_MAX = 450; // words per minute
constexpr uint32_t TTS_PITCH_MAX = 99;

constexpr uint32_t TTS_READINGS_MAX_BYTES = 16u << 20;
constexpr uint32_t TTS_READING_MAX_UNITS = 8;   // characters of a word
constexpr uint32_t TTS_READING_MAX_PINYIN = 63; // bytes of its reading

// Byte places of the header; bytes 60..63 are 0. The readings follow the header: per word a byte
// of its UTF-16 units (2..8), a byte of its reading's length (1..63), the units (little-endian)
// and the reading: syllables of a..z with a tone digit 1..5, one blank between them, one a
// character.
namespace tts_resource {
constexpr uint32_t kMagic = 0, kVersion = 8, kVoice = 12, kRate = 44, kPitch = 48, kWordGap = 52,
                   kReadingsBytes = 56;
}

struct TtsResourceHeader {
    char voice[TTS_VOICE_NAME_BYTES]; // zero-terminated
    uint32_t rate;
    uint32_t pitch;
    uint32_t wordGap;       // 10 ms units between words
    uint32_t readingsBytes; // behind the header; 0 in version 1
};

struct TtsReading {
    std::u16string word;
    std::string pinyin; // "mu4 di4 di4"
};

// Writes the 64 header bytes.
void WriteTtsResource(const TtsResourceHeader& header, uint8_t out[TTS_RESOURCE_BYTES]);
// 1 when the bytes are a header of this version with a terminated voice name and rate, pitch and
// gap in range; else 0 (out untouched).
int32_t ParseTtsResource(const uint8_t* bytes, uint32_t size, TtsResourceHeader* out);
// The readings section's bytes (the header's readingsBytes is their size); words that do not
// fit the limits above are left out.
std::vector<uint8_t> WriteTtsReadings(const std::vector<TtsReading>& readings);
// 1 when the bytes are whole readings within the limits, each reading one syllable a
// character, with the offset of each word's entry in order; else 0 (out cleared). Nothing is
// copied: the kit looks its words up in the bytes themselves.
int32_t ScanTtsReadings(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>* out);
// True for a syllable of a..z letters with one tone digit 1..5 at its end.
bool IsPinyinSyllable(const char* text, size_t length);
