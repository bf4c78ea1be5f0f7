// Card kit for voice output: the voice package VOICEWAVE.VPK (voice sets of prompt entries with
// WAV clips), the speech engine's resource file Resource4_8.irf and the camera tone FEDOG.wav.
// Clips are synthesised from the kit's prompt words through the stand-in speech kit, so clips
// and synthesised speech share one format (16 kHz mono 16-bit).
#pragma once

#include "host/standins/ttskit/tts_resource.h"
#include "tools/cedictkit/cedict.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t VOICEKIT_VERSION = 1;
constexpr uint32_t VOICEKIT_RATE = 16000;
constexpr const char* VOICEKIT_VOICE = "cmn-latn-pinyin";
constexpr uint32_t VOICEKIT_WPM = 165;
constexpr uint32_t VOICEKIT_PITCH = 50;

struct VpkEntry {
    uint32_t kind = 3;
    std::vector<uint8_t> clip; // a whole WAV image, or empty
    std::u16string text;       // up to 32 units are written (32 leave it unterminated)
    // Fixtures: a clip offset or size written instead of the real one (0: the real one).
    uint32_t forceOffset = 0;
    uint32_t forceSize = 0;
};

struct VpkSet {
    int32_t id = 1;
    std::vector<VpkEntry> entries;
    uint32_t declaredCount = 0; // 0: the number of entries
};

// The package bytes: 48 header bytes ("NAVIVPK", the kit version byte, a 40-byte note), the word
// at 48 (the kit version), the set count, the directory, the prompt tables and the clips
// (4-byte aligned).
std::vector<uint8_t> WriteVoicePackage(const std::vector<VpkSet>& sets);
// A canonical 44-byte-header PCM WAV image of 16-bit mono samples.
std::vector<uint8_t> MakeMonoWave(const std::vector<int16_t>& samples, uint32_t rate);
// Prompt 1: a short beep whose first 512 bytes are the header and silence and whose last
// 1,024 bytes are silent, so the tone join keeps the whole beep.
std::vector<uint8_t> MakeToneClip();
// The camera warning: two short tones, under 61,440 bytes.
std::vector<uint8_t> MakeCameraTone();
// The speech engine's resource for the kit's voice: its header, and the word readings when given.
std::vector<uint8_t> MakeTtsResource(const std::vector<TtsReading>* readings = nullptr);
// The readings of CC-CEDICT's simplified words of 2 to 8 Chinese characters (its first reading
// of a word, a common word's before a name's), then the kit's own words that it lacks: false
// with a message when the file cannot be read or holds no words.
bool LoadCedictReadings(const std::string& path, std::vector<TtsReading>* out, std::string* error);
// The sample card's readings, loaded once: empty when CC-CEDICT is not cached.
const std::vector<TtsReading>& SampleReadings();
// Synthesises text (prepared as the player prepares speech) through the stand-in kit into a WAV
// image: 1 done, 0 when the engine cannot speak.
int32_t SynthesizeClip(const std::u16string& text, std::vector<uint8_t>* wav);
// The sample card's voice set 1: the kit's 265 prompt words, each clip synthesised. progress,
// when given, is told each id done.
std::vector<VpkSet> SampleVoiceSets(void (*progress)(int32_t id) = nullptr);
// Writes VOICEWAVE.VPK, Resource4_8.irf and voice/FEDOG.wav into card: 0 done, else 1.
int32_t WriteSampleVoice(const std::string& card);
