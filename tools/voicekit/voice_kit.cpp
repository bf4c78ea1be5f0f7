/*
 * Builds the voice data of a sample card: a package of spoken prompts, the speech engine's
 * resource and a warning tone. WriteSampleVoice asks SampleVoiceSets for the prompts, which come
 * from SynthesizeClip or, for prompt 1, from a generated beep; WriteVoicePackage then lays them
 * out as one byte image. The engine reads its resource from memory and hands samples back through
 * a callback, which collects them by way of the file-wide s_Collect. That pointer and the engine
 * instance are shared by the whole process without a lock, so clips have to be synthesised one at
 * a time. The word readings are loaded once and serve both the engine here and the resource
 * written to the card.
 */
#include "tools/voicekit/voice_kit.h"
#include "guidance/voice/speech_text.h"
#include "host/standins/ttskit/tts_resource.h"
#include "host/standins/ttskit/ttskit.h"
#include "platform/le_bytes.h"
#include "tools/voicekit/voice_words.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr char kNote[] = "voice prompts synthesised with eSpeak NG";

// Overwrites four bytes in place; the vector must already reach at + 4.
void Put32(std::vector<uint8_t>* out, size_t at, uint32_t v) {
    PutLe32(out->data() + at, v);
}

// Appends a tone of ms milliseconds at hz with 5 ms fades, amplitude amp of full scale.
void AddTone(std::vector<int16_t>* s, double hz, int32_t ms, double amp) {
    // At 16,000 samples a second, 90 ms gives 1,440 samples and the 5 ms fade 80.
    int32_t n = int32_t(VOICEKIT_RATE) * ms / 1000;
    int32_t fade = int32_t(VOICEKIT_RATE) * 5 / 1000;
    for (int32_t i = 0; i < n; ++i) {
        double g = 1.0;
        if (i < fade) g = double(i) / fade;
        // The gain is 0 at the first and last sample, which avoids clicks at the joins with
        // silence. In a tone shorter than two fades this line overrides the fade-in.
        if (n - 1 - i < fade) g = double(n - 1 - i) / fade;
        s->push_back(
            int16_t(std::lround(32767.0 * amp * g * std::sin(2.0 * kPi * hz * i / VOICEKIT_RATE))));
    }
}

void AddSilence(std::vector<int16_t>* s, int32_t samples) {
    s->insert(s->end(), size_t(samples), int16_t(0));
}

struct MemoryResource {
    std::vector<uint8_t> bytes;
};

int32_t ReadMemory(void* file, void* buffer, uint32_t offset, uint32_t size) {
    auto* r = static_cast<MemoryResource*>(file);
    // The sum is taken in 64 bits, since offset + size could wrap in 32 and pass the check. A
    // range that runs past the end copies nothing; there are no partial reads.
    if (uint64_t(offset) + size > r->bytes.size()) return 0;
    std::memcpy(buffer, r->bytes.data() + offset, size);
    return 1;
}

struct Collect {
    std::vector<int16_t> samples;
    uint32_t format = 0;
};
// Where TakePiece puts its samples; set only while SynthesizeClip is inside a synthesis call, null
// otherwise.
Collect* s_Collect = nullptr;

// The engine may deliver a clip in several pieces, which are appended in order. An odd last byte
// of a piece is dropped, and the format kept is that of the latest piece.
int32_t TakePiece(void*, uint32_t format, const void* data, uint32_t size) {
    if (s_Collect == nullptr) return 0;
    const auto* p = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i + 1 < size; i += 2)
        s_Collect->samples.push_back(int16_t(GetLe16(p + i)));
    s_Collect->format = format;
    return 0;
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file that could not be opened also ends up here as false, because the stream stays in its
    // failed state through the write.
    return bool(out);
}

} // namespace

std::vector<uint8_t> MakeMonoWave(const std::vector<int16_t>& samples, uint32_t rate) {
    uint32_t data = uint32_t(samples.size() * 2);
    std::vector<uint8_t> out(44 + data, 0);
    std::memcpy(out.data(), "RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file. One second at 16,000 Hz has 32,000
    // data bytes, so this field is 32,036 and the file 32,044 bytes long.
    Put32(&out, 4, 36 + data);
    std::memcpy(out.data() + 8, "WAVEfmt ", 8);
    Put32(&out, 16, 16);
    PutLe16(out.data() + 20, 1);
    PutLe16(out.data() + 22, 1);
    Put32(&out, 24, rate);
    Put32(&out, 28, rate * 2);
    PutLe16(out.data() + 32, 2);
    PutLe16(out.data() + 34, 16);
    std::memcpy(out.data() + 36, "data", 4);
    Put32(&out, 40, data);
    for (size_t i = 0; i < samples.size(); ++i)
        PutLe16(out.data() + 44 + 2 * i, uint16_t(samples[i]));
    return out;
}

std::vector<uint8_t> MakeToneClip() {
    std::vector<int16_t> s;
    // 234 silent samples are 468 bytes, which with the 44-byte header make 512. The beep adds
    // 2,880 bytes and the closing silence 1,024, 4,416 in total.
    AddSilence(&s, (512 - 44) / 2);
    AddTone(&s, 1046.5, 90, 0.45);
    AddSilence(&s, 1024 / 2);
    return MakeMonoWave(s, VOICEKIT_RATE);
}

// As loud as the speech it sounds over (about -20.5 dBFS while sounding): it is mixed over a
// sentence, which it must not drown.
std::vector<uint8_t> MakeCameraTone() {
    std::vector<int16_t> s;
    AddTone(&s, 1318.5, 150, 0.14);
    AddSilence(&s, int32_t(VOICEKIT_RATE) * 60 / 1000);
    AddTone(&s, 987.8, 220, 0.14);
    // The pieces come to 2,400 + 960 + 3,520 + 640 = 7,520 samples, a file of 15,084 bytes.
    AddSilence(&s, int32_t(VOICEKIT_RATE) * 40 / 1000);
    return MakeMonoWave(s, VOICEKIT_RATE);
}

std::vector<uint8_t> MakeTtsResource(const std::vector<TtsReading>* readings) {
    TtsResourceHeader h{};
    std::snprintf(h.voice, sizeof h.voice, "%s", VOICEKIT_VOICE);
    h.rate = VOICEKIT_WPM;
    h.pitch = VOICEKIT_PITCH;
    std::vector<uint8_t> section;
    if (readings != nullptr) section = WriteTtsReadings(*readings);
    // Has to be set before the header is written out below. Without readings it is 0 and the
    // resource is the header alone.
    h.readingsBytes = uint32_t(section.size());
    std::vector<uint8_t> out(TTS_RESOURCE_BYTES);
    WriteTtsResource(h, out.data());
    out.insert(out.end(), section.begin(), section.end());
    return out;
}

namespace {

// Words of the kit's prompts that CC-CEDICT lacks, where eSpeak NG's own reading of a character
// is wrong: 地 there is a place (di4), not the adverb's de.
const TtsReading kOwnWords[] = {
    {u"经由地", "jing1 you2 di4"},
    {u"休息地", "xiu1 xi5 di4"},
};

} // namespace

bool LoadCedictReadings(const std::string& path, std::vector<TtsReading>* out, std::string* error) {
    // Cleared first, so that after a failure the caller holds an empty list and not old readings.
    out->clear();
    std::vector<CedictWord> entries;
    if (!ReadCedictWords(path, TTS_READING_MAX_UNITS, &entries, error)) return false;
    std::vector<TtsReading> words;
    std::vector<bool> names;
    // Maps a word to its index in words; names runs parallel to words and tells whether the
    // reading kept there came from a name.
    std::map<std::u16string, size_t> seen;
    for (CedictWord& e : entries) {
        std::string pinyin = std::move(e.pinyin);
        // The dictionary spells ü as "u:", the engine's readings as v: "lu:4" becomes "lv4".
        for (size_t at; (at = pinyin.find("u:")) != std::string::npos;)
            pinyin.replace(at, 2, "v");
        // Names are capitalised in the dictionary, so "Bei3 jing1" becomes "bei3 jing1".
        for (char& c : pinyin)
            if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        TtsReading r{e.simplified, pinyin};
        // The resource writer itself serves as the test: a reading it cannot store yields no
        // bytes. Testing before the lookup keeps an unusable reading from taking the word's place.
        if (WriteTtsReadings({r}).empty()) continue; // not one syllable a character
        auto found = seen.find(e.simplified);
        if (found == seen.end()) {
            seen.emplace(e.simplified, words.size());
            words.push_back(std::move(r));
            names.push_back(e.name);
        } else if (names[found->second] && !e.name) {
            words[found->second] = std::move(r); // the common word's reading
            names[found->second] = false;
        }
    }
    // Checked before the kit's own words are added, as those would make the list non-empty even
    // for a file without usable entries.
    if (words.empty()) {
        *error = path + " holds no words";
        return false;
    }
    for (const TtsReading& own : kOwnWords)
        if (seen.find(own.word) == seen.end()) words.push_back(own);
    *out = std::move(words);
    return true;
}

const std::vector<TtsReading>& SampleReadings() {
    static const std::vector<TtsReading> readings = [] {
        std::vector<TtsReading> r;
        std::string error;
        // A failure is remembered like a success: the message appears once, and later calls return
        // the same empty list without trying again.
        if (!LoadCedictReadings(CedictPath(), &r, &error))
            std::fprintf(stderr, "voicekit: no word readings: %s\n", error.c_str());
        return r;
    }();
    return readings;
}

int32_t SynthesizeClip(const std::u16string& text, std::vector<uint8_t>* wav) {
    // One instance for every clip of the process: a start copied and hashed the whole resource
    // (2 MB) and worked out the resampler's filter, half of the voice's time, and a synthesis
    // starts from the same state either way (the resampler reset, the same parameters).
    static MemoryResource resource{MakeTtsResource(&SampleReadings())};
    // Heap and resource are static because the engine handle made from them outlives this call.
    static const std::unique_ptr<uint8_t[]> heap = std::make_unique<uint8_t[]>(TTS_HEAP_BYTES);
    static void* handle = nullptr;
    if (handle == nullptr) {
        TtsResourcePack pack{};
        pack.file = &resource;
        pack.read = ReadMemory;
        if (TtsKit_Create(&handle, heap.get(), TTS_HEAP_BYTES, nullptr, &pack, 1) !=
            tts_result::kOk) {
            // Keeps the handle null after a failed start, so the next call tries again instead of
            // using a half-made instance.
            handle = nullptr;
            return 0;
        }
        TtsKit_SetParam(handle, tts_param::kOutput, reinterpret_cast<intptr_t>(TakePiece));
        // Code page 1200 is little-endian UTF-16, matching the char16_t text passed below.
        TtsKit_SetParam(handle, tts_param::kInputCodePage, 1200);
    }
    // Prepared as the player prepares speech: remarks dropped, the guidance readings marked.
    char16_t prepared[300] = {};
    // At most 250 of the 300 units are filled, so a longer text is cut. The zeroed rest provides
    // the terminator and spare room for the two calls below, which edit the buffer in place and
    // are not told its size.
    std::memcpy(prepared, text.data(), std::min<size_t>(text.size(), 250) * 2);
    CleanSpeechPunctuation(prepared);
    AddPronunciationMarks(prepared);
    Collect collect;
    s_Collect = &collect;
    int32_t rc = TtsKit_SynthText(handle, prepared, -1);
    // Reset before collect goes out of scope, or a late callback would write through a dangling
    // pointer.
    s_Collect = nullptr;
    // The WAV header below states a fixed rate and sample format, so samples in another format
    // would be mislabelled. On failure wav is left untouched.
    if (rc != tts_result::kOk || collect.samples.empty() || collect.format != TTSKIT_FORMAT)
        return 0;
    *wav = MakeMonoWave(collect.samples, VOICEKIT_RATE);
    return 1;
}

std::vector<uint8_t> WriteVoicePackage(const std::vector<VpkSet>& sets) {
    std::vector<uint8_t> out(56 + 24 * sets.size(), 0);
    // Bytes the system does not read: "NAVIVPK", the kit's version, the note (40 bytes).
    std::memcpy(out.data(), "NAVIVPK", 7);
    out[7] = uint8_t(VOICEKIT_VERSION);
    // The note fills bytes 8 to 47; a longer one would run into the version word at 48.
    static_assert(sizeof kNote - 1 == 40);
    std::memcpy(out.data() + 8, kNote, sizeof kNote - 1);
    Put32(&out, 48, VOICEKIT_VERSION);
    Put32(&out, 52, uint32_t(sets.size()));
    for (size_t s = 0; s < sets.size(); ++s) {
        const VpkSet& set = sets[s];
        // Positions are kept as offsets, not pointers, because out is reallocated as it grows.
        size_t dir = 56 + 24 * s;
        size_t table = out.size();
        Put32(&out, dir + 0, uint32_t(set.id));
        Put32(&out, dir + 8,
              set.declaredCount != 0 ? set.declaredCount : uint32_t(set.entries.size()));
        Put32(&out, dir + 12, uint32_t(table));
        // The whole table is reserved before the first clip is appended, which keeps its 76-byte
        // entries (12 bytes of numbers, 64 of text) contiguous. With one set of 265 prompts the
        // table starts at 80 and the clips at 20,220.
        out.resize(table + 76 * set.entries.size(), 0);
        for (size_t k = 0; k < set.entries.size(); ++k) {
            const VpkEntry& e = set.entries[k];
            size_t at = table + 76 * k;
            Put32(&out, at, e.kind);
            for (size_t u = 0; u < e.text.size() && u < 32; ++u)
                PutLe16(out.data() + at + 12 + 2 * u, uint16_t(e.text[u]));
        }
        for (size_t k = 0; k < set.entries.size(); ++k) {
            const VpkEntry& e = set.entries[k];
            size_t at = table + 76 * k;
            uint32_t offset = 0;
            if (!e.clip.empty()) {
                // Rounds up to a multiple of 4: a size of 20,222 becomes 20,224. An empty clip
                // skips this and gets offset 0.
                out.resize((out.size() + 3) & ~size_t(3), 0);
                offset = uint32_t(out.size());
                out.insert(out.end(), e.clip.begin(), e.clip.end());
            }
            // Forced values change just the numbers in the table; the clip itself is stored as
            // usual.
            Put32(&out, at + 4, e.forceOffset != 0 ? e.forceOffset : offset);
            Put32(&out, at + 8, e.forceSize != 0 ? e.forceSize : uint32_t(e.clip.size()));
        }
    }
    return out;
}

std::vector<VpkSet> SampleVoiceSets(void (*progress)(int32_t id)) {
    VpkSet set;
    set.id = 1;
    const VoiceWord* words = VoiceWordTable();
    for (int32_t id = 0; id < VOICE_WORD_COUNT; ++id) {
        VpkEntry e;
        e.kind = words[id].kind;
        e.text = words[id].text;
        // The result of SynthesizeClip is not checked here: a prompt that fails keeps an empty
        // clip, which WriteSampleVoice looks for.
        if (id == 1)
            e.clip = MakeToneClip();
        else
            SynthesizeClip(e.text, &e.clip);
        set.entries.push_back(std::move(e));
        if (progress != nullptr) progress(id);
    }
    return {set};
}

int32_t WriteSampleVoice(const std::string& card) {
    namespace fs = std::filesystem;
    std::vector<VpkSet> sets = SampleVoiceSets();
    // Runs before anything is written, so a prompt without sound leaves the card as it was.
    for (const VpkEntry& e : sets[0].entries)
        if (e.clip.empty()) {
            std::fprintf(stderr, "make_voice: the speech engine could not speak a prompt\n");
            return 1;
        }
    std::error_code ec;
    // The error code is not examined; if the folder is missing, writing the tone into it fails and
    // gives the result 1.
    fs::create_directories(fs::path(card) / "voice", ec);
    // The chain stops at the first file that fails, and files already written stay on the card.
    bool ok = WriteFile(fs::path(card) / "VOICEWAVE.VPK", WriteVoicePackage(sets)) &&
              WriteFile(fs::path(card) / "Resource4_8.irf", MakeTtsResource(&SampleReadings())) &&
              WriteFile(fs::path(card) / "voice" / "FEDOG.wav", MakeCameraTone());
    return ok ? 0 : 1;
}
