#include "host/standins/ttskit/ttskit.h"
#include "host/standins/ttskit/resampler.h"
#include "host/standins/ttskit/tts_resource.h"
#include "platform/le_bytes.h"
#include "port/win_debug.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t kInstanceMagic = 0x4B535454; // "TTSK"
constexpr int32_t kMaxParams = 32;
constexpr int32_t kPieceSamples = 1024;
constexpr intptr_t kDefaultSpeed = 32767 / 5; // the speed the resource's rate stands for
constexpr intptr_t kFullVolume = 32767;

struct Readings;

struct KitInstance {
    uint32_t magic;
    void* callbackArea;
    TtsOutputFn output;
    TtsResourceHeader resource;
    uint32_t paramIds[kMaxParams];
    intptr_t paramValues[kMaxParams];
    int32_t paramCount;
    int16_t piece[kPieceSamples];
    int32_t pieceCount;
    const Readings* readings; // owned by the cache below, or none
    Resampler resampler;
};

std::mutex s_Lock; // eSpeak NG's state and the log below
bool s_EspeakReady = false;
bool s_EspeakTried = false;
KitInstance* s_Speaking = nullptr;
std::string s_LastText, s_LastVoice, s_ParamLog;
int32_t s_LastRate = 0;
// eSpeak NG reads a voice's files anew on every espeak_SetVoiceByName (a third of a sentence's
// time): the voice in force is kept and loaded again only when the speaker changes.
std::string s_VoiceLoaded;
int32_t s_VoiceLoads = 0;

// One line of the kit's log in the launcher's debug output, as a vendor kit's trace would give
// it: what the program asked of the engine (its voice, speaker, volume and speed, and every text
// it was given to say, with the speaker that said it). A text is kept as given, at most 100 units.
void LogLine(const std::string& ascii, const char16_t* text = nullptr, int32_t length = 0) {
    std::u16string line = u"speech kit: ";
    for (char c : ascii)
        line.push_back(char16_t(uint8_t(c)));
    for (int32_t i = 0; text != nullptr && i < length && i < 100; ++i)
        line.push_back(text[i]);
    win::OutputDebugStringW(line.c_str());
}

bool LoadVoice(const std::string& voice) {
    if (voice == s_VoiceLoaded) return true;
    s_VoiceLoaded.clear();
    ++s_VoiceLoads;
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) return false;
    s_VoiceLoaded = voice;
    return true;
}

int32_t CopyOut(const std::string& text, char* out, int32_t size) {
    if (out != nullptr && size > 0) {
        size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
        std::memcpy(out, text.data(), n);
        out[n] = 0;
    }
    return int32_t(text.size());
}

void FlushPiece(KitInstance* k) {
    if (k->pieceCount == 0) return;
    if (k->output != nullptr)
        k->output(k->callbackArea, TTSKIT_FORMAT, k->piece, uint32_t(k->pieceCount) * 2);
    k->pieceCount = 0;
}

void TakeSamples(void* context, const int16_t* samples, int32_t count) {
    auto* k = static_cast<KitInstance*>(context);
    while (count > 0) {
        int32_t n = kPieceSamples - k->pieceCount;
        if (n > count) n = count;
        std::memcpy(k->piece + k->pieceCount, samples, size_t(n) * 2);
        k->pieceCount += n;
        samples += n;
        count -= n;
        if (k->pieceCount == kPieceSamples) FlushPiece(k);
    }
}

int SynthCallback(short* wav, int samples, espeak_EVENT*) {
    if (wav != nullptr && samples > 0 && s_Speaking != nullptr)
        ResamplerFeed(&s_Speaking->resampler, wav, samples, TakeSamples, s_Speaking);
    return 0;
}

// Once per process: eSpeak NG keeps global state that cannot be set up twice.
bool EnsureEspeak() {
    if (s_EspeakTried) return s_EspeakReady;
    s_EspeakTried = true;
    int rate = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 50, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (rate != 22050) return false;
    espeak_SetSynthCallback(SynthCallback);
    s_EspeakReady = true;
    return true;
}

KitInstance* Instance(void* handle) {
    auto* k = static_cast<KitInstance*>(handle);
    return k != nullptr && k->magic == kInstanceMagic ? k : nullptr;
}

intptr_t ParamOr(const KitInstance* k, uint32_t id, intptr_t fallback) {
    for (int32_t i = 0; i < k->paramCount; ++i)
        if (k->paramIds[i] == id) return k->paramValues[i];
    return fallback;
}

const char* SpeakerVariant(intptr_t speaker) {
    switch (speaker) {
    case 14:
        return "f2";
    case 15:
        return "f4";
    case 22:
        return "m3";
    default:
        return nullptr; // speaker 3 and anything else: the voice as it comes
    }
}

bool IsCjk(char16_t c) {
    return c >= 0x3400 && c <= 0x9FFF;
}

void AppendUtf8(std::string* out, uint32_t c) {
    if (c < 0x80) {
        out->push_back(char(c));
    } else if (c < 0x800) {
        out->push_back(char(0xC0 | (c >> 6)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out->push_back(char(0xE0 | (c >> 12)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (c >> 18)));
        out->push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out->push_back(char(0x80 | (c & 0x3F)));
    }
}

// Word readings of a resource, shared by the instances made on the same bytes: the section as
// read and an index of its entries by word. Copying each of its hundred thousand words into a
// map of strings took a third of every program start.
struct Readings {
    std::unique_ptr<uint8_t[]> bytes;
    uint32_t size = 0;
    std::vector<uint32_t> slots; // open addressing: an entry's offset + 1, 0 for none
    size_t longest = 0;
};

uint32_t WordHash(const char16_t* units, size_t n) {
    uint32_t hash = 2166136261u;
    for (size_t i = 0; i < n; ++i)
        hash = (hash ^ units[i]) * 16777619u;
    return hash;
}

bool IsWordAt(const uint8_t* entry, const char16_t* units, size_t n) {
    if (entry[0] != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (GetLe16(entry + 2 + 2 * i) != units[i]) return false;
    return true;
}

// The slot of the word, or the empty slot where it would go.
size_t SlotOf(const Readings& r, const char16_t* units, size_t n) {
    const size_t mask = r.slots.size() - 1;
    size_t i = WordHash(units, n) & mask;
    while (r.slots[i] != 0 && !IsWordAt(r.bytes.get() + r.slots[i] - 1, units, n))
        i = (i + 1) & mask;
    return i;
}

// Indexes the scanned entries; of two entries of one word the first counts.
void IndexReadings(Readings* r, const std::vector<uint32_t>& entries) {
    size_t capacity = 16;
    while (capacity < entries.size() * 2)
        capacity *= 2;
    r->slots.assign(capacity, 0);
    char16_t units[TTS_READING_MAX_UNITS];
    for (uint32_t at : entries) {
        const uint8_t* entry = r->bytes.get() + at;
        const size_t n = entry[0];
        for (size_t i = 0; i < n; ++i)
            units[i] = char16_t(GetLe16(entry + 2 + 2 * i));
        const size_t slot = SlotOf(*r, units, n);
        if (r->slots[slot] == 0) r->slots[slot] = at + 1;
        r->longest = std::max(r->longest, n);
    }
}

struct Unit {
    char16_t c;
    bool cjk;
    bool segment;     // may be part of a dictionary word
    std::string mark; // a "[=syllable]" written behind it
    std::string word; // its syllable from a dictionary word
};

char Tone(const std::string& syllable) {
    return syllable.empty() ? 0 : syllable.back();
}

bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

bool IsUpper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

// Road numbers digit by digit (S994: S 九九四, not 九百九十四), letters one by one (GPS is no
// word), 2 before a measure of length as 两.
std::vector<Unit> Units(const char16_t* text, int32_t length) {
    static const char16_t kDigits[] = u"零一二三四五六七八九";
    std::vector<Unit> units;
    for (int32_t i = 0; i < length; ++i) {
        const char16_t c = text[i];
        if (c == u'[' && i + 1 < length && text[i + 1] == u'=') {
            int32_t end = i + 2;
            while (end < length && end < i + 16 && text[end] != u']')
                ++end;
            if (end < length && text[end] == u']') {
                std::string syllable;
                for (int32_t k = i + 2; k < end; ++k)
                    syllable.push_back(text[k] < 0x80 ? char(text[k]) : '?');
                if (IsPinyinSyllable(syllable.data(), syllable.size()) && !units.empty() &&
                    units.back().cjk)
                    units.back().mark = syllable;
                i = end;
                continue;
            }
        }
        if (IsUpper(c)) {
            int32_t end = i;
            while (end < length && IsUpper(text[end]))
                ++end;
            const bool number = end < length && IsDigit(text[end]);
            for (int32_t k = i; k < end; ++k) {
                if (k > i || (!units.empty() && units.back().c != u' '))
                    units.push_back({u' ', false, false, {}, {}});
                units.push_back({text[k], false, false, {}, {}});
            }
            i = end - 1;
            if (number) {
                while (i + 1 < length && IsDigit(text[i + 1]))
                    units.push_back({kDigits[text[++i] - u'0'], true, false, {}, {}});
            }
            continue;
        }
        if (c == u'2' && (i == 0 || !IsDigit(text[i - 1])) && i + 2 < length &&
            text[i + 1] == u'公' && text[i + 2] == u'里') {
            units.push_back({u'两', true, true, {}, {}});
            continue;
        }
        units.push_back({c, IsCjk(c), IsCjk(c), {}, {}});
    }
    return units;
}

// The reading of the n units from `from`, or null when the dictionary lacks the word.
const char* FindWord(const std::vector<Unit>& u, size_t from, size_t n, const Readings* readings,
                     size_t* length = nullptr) {
    if (n > TTS_READING_MAX_UNITS) return nullptr;
    char16_t units[TTS_READING_MAX_UNITS];
    for (size_t k = 0; k < n; ++k)
        units[k] = u[from + k].c;
    const uint32_t found = readings->slots[SlotOf(*readings, units, n)];
    if (found == 0) return nullptr;
    const uint8_t* entry = readings->bytes.get() + found - 1;
    if (length != nullptr) *length = entry[1];
    return reinterpret_cast<const char*>(entry + 2 + 2 * n);
}

// Splits a run of characters into dictionary words, longest first from the front or from the
// back: the split with fewer pieces wins, then the one with fewer single characters, then the
// one from the back (外联大街 is 外联 大街 read from the back, 外 联大 街 from the front).
// Returns the word lengths in order.
std::vector<size_t> SplitRun(const std::vector<Unit>& u, size_t from, size_t n,
                             const Readings* readings) {
    std::vector<size_t> forward, backward;
    for (size_t i = 0; i < n;) {
        size_t take = 1;
        for (size_t len = std::min(n - i, readings->longest); len >= 2; --len)
            if (FindWord(u, from + i, len, readings) != nullptr) {
                take = len;
                break;
            }
        forward.push_back(take);
        i += take;
    }
    for (size_t end = n; end > 0;) {
        size_t take = 1;
        for (size_t len = std::min(end, readings->longest); len >= 2; --len)
            if (FindWord(u, from + end - len, len, readings) != nullptr) {
                take = len;
                break;
            }
        backward.insert(backward.begin(), take);
        end -= take;
    }
    auto singles = [](const std::vector<size_t>& v) {
        return std::count(v.begin(), v.end(), size_t(1));
    };
    if (forward.size() < backward.size() ||
        (forward.size() == backward.size() && singles(forward) < singles(backward)))
        return forward;
    return backward;
}

// Each run of characters read through the dictionary gives its words' syllables.
void ReadWords(std::vector<Unit>* units, const Readings* readings) {
    if (readings == nullptr || readings->longest < 2) return;
    std::vector<Unit>& u = *units;
    for (size_t i = 0; i < u.size();) {
        if (!u[i].segment) {
            ++i;
            continue;
        }
        size_t run = 0;
        while (i + run < u.size() && u[i + run].segment)
            ++run;
        size_t at = i;
        for (size_t len : SplitRun(u, i, run, readings)) {
            if (len >= 2) {
                size_t length = 0;
                const char* found = FindWord(u, at, len, readings, &length);
                const std::string_view pinyin(found, length);
                size_t from = 0;
                for (size_t k = 0; k < len; ++k) {
                    size_t next = pinyin.find(' ', from);
                    if (next == std::string_view::npos) next = pinyin.size();
                    u[at + k].word = pinyin.substr(from, next - from);
                    from = next + 1;
                }
            }
            at += len;
        }
        i += run;
    }
}

std::string SpeechText(const char16_t* text, int32_t length, const Readings* readings) {
    std::vector<Unit> units = Units(text, length);
    ReadWords(&units, readings);
    std::u16string marked;
    auto syllable = [&](const std::string& s) {
        if (!marked.empty() && marked.back() != u' ') marked.push_back(u' ');
        for (char ch : s)
            marked.push_back(char16_t(ch));
        marked.push_back(u' ');
    };
    for (size_t i = 0; i < units.size(); ++i) {
        const Unit& unit = units[i];
        std::string reading = unit.word;
        if (!unit.mark.empty()) {
            // A second-tone mark stands for the third-tone change before another third tone
            // (左转: zuo2 zhuan3); before any other tone the character keeps its own (左前方).
            const Unit* next = i + 1 < units.size() ? &units[i + 1] : nullptr;
            const char nextTone =
                next == nullptr ? 0 : Tone(next->mark.empty() ? next->word : next->mark);
            if (Tone(unit.mark) != '2' || nextTone == '3') reading = unit.mark;
        }
        if (unit.cjk && !reading.empty())
            syllable(reading);
        else if (unit.c != u' ' || (!marked.empty() && marked.back() != u' '))
            marked.push_back(unit.c);
    }
    while (!marked.empty() && marked.back() == u' ')
        marked.pop_back();
    std::string out;
    for (size_t i = 0; i < marked.size(); ++i) {
        uint32_t c = marked[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < marked.size() && marked[i + 1] >= 0xDC00 &&
            marked[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (marked[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            continue; // a lone surrogate says nothing
        }
        AppendUtf8(&out, c);
    }
    return out;
}

// Parsed once per distinct readings section: the kit makes an instance for every clip.
std::map<uint64_t, std::unique_ptr<Readings>> s_ReadingsCache;

const Readings* LoadReadings(const TtsResourcePack& pack, uint32_t bytes, bool* ok) {
    *ok = true;
    if (bytes == 0) return nullptr;
    auto readings = std::make_unique<Readings>();
    readings->bytes.reset(new (std::nothrow) uint8_t[bytes]);
    readings->size = bytes;
    if (readings->bytes == nullptr ||
        pack.read(pack.file, readings->bytes.get(), TTS_RESOURCE_BYTES, bytes) != 1) {
        *ok = false;
        return nullptr;
    }
    const uint8_t* data = readings->bytes.get();
    uint64_t hash = 1469598103934665603ull;
    for (uint32_t i = 0; i < bytes; ++i)
        hash = (hash ^ data[i]) * 1099511628211ull;
    auto& cached = s_ReadingsCache[hash];
    if (cached != nullptr) return cached.get();
    std::vector<uint32_t> entries;
    if (ScanTtsReadings(data, bytes, &entries) != 1) {
        s_ReadingsCache.erase(hash);
        *ok = false;
        return nullptr;
    }
    IndexReadings(readings.get(), entries);
    cached = std::move(readings);
    return cached.get();
}

} // namespace

int32_t TtsKitSpeechText(const char16_t* text, int32_t length, char* out, int32_t size) {
    if (text == nullptr) return CopyOut("", out, size);
    if (length < 0) {
        length = 0;
        while (text[length] != 0)
            ++length;
    }
    return CopyOut(SpeechText(text, length, nullptr), out, size);
}

TTSKIT_EXPORT int32_t TtsKit_Create(void** handleOut, void* heap, uint32_t heapBytes,
                                    void* callbackArea, const TtsResourcePack* packs,
                                    int32_t packCount) {
    if (handleOut == nullptr) return tts_result::kBadArgument;
    *handleOut = nullptr;
    if (heap == nullptr || packs == nullptr || packCount < 1 || packs[0].read == nullptr)
        return tts_result::kBadArgument;
    uintptr_t at = (reinterpret_cast<uintptr_t>(heap) + 15) & ~uintptr_t(15);
    size_t skip = at - reinterpret_cast<uintptr_t>(heap);
    if (heapBytes < skip + sizeof(KitInstance)) return tts_result::kHeapTooSmall;
    uint8_t header[TTS_RESOURCE_BYTES];
    TtsResourceHeader resource{};
    if (packs[0].read(packs[0].file, header, 0, TTS_RESOURCE_BYTES) != 1 ||
        ParseTtsResource(header, TTS_RESOURCE_BYTES, &resource) != 1)
        return tts_result::kBadResource;
    std::lock_guard<std::mutex> guard(s_Lock);
    bool readingsOk = true;
    const Readings* readings = LoadReadings(packs[0], resource.readingsBytes, &readingsOk);
    if (!readingsOk) return tts_result::kBadResource;
    if (!EnsureEspeak()) return tts_result::kEngineUnavailable;
    s_VoiceLoads = 0;
    if (!LoadVoice(resource.voice)) return tts_result::kBadResource;
    auto* k = new (reinterpret_cast<void*>(at)) KitInstance{};
    k->magic = kInstanceMagic;
    k->callbackArea = callbackArea;
    k->resource = resource;
    k->readings = readings;
    ResamplerInit(&k->resampler);
    s_ParamLog.clear();
    *handleOut = k;
    LogLine(std::string("started on voice ") + resource.voice);
    return tts_result::kOk;
}

TTSKIT_EXPORT int32_t TtsKit_SetParam(void* handle, uint32_t id, intptr_t value) {
    KitInstance* k = Instance(handle);
    if (k == nullptr) return tts_result::kBadArgument;
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!s_ParamLog.empty()) s_ParamLog += ',';
    s_ParamLog += std::to_string(id);
    if (id == tts_param::kOutput) k->output = reinterpret_cast<TtsOutputFn>(value);
    if (id == tts_param::kSpeaker) LogLine("speaker " + std::to_string(value));
    if (id == tts_param::kVolume) LogLine("volume " + std::to_string(value));
    if (id == tts_param::kSpeed) LogLine("speed " + std::to_string(value));
    for (int32_t i = 0; i < k->paramCount; ++i) {
        if (k->paramIds[i] == id) {
            k->paramValues[i] = value;
            return tts_result::kOk;
        }
    }
    if (k->paramCount == kMaxParams) return tts_result::kUnknownParam;
    k->paramIds[k->paramCount] = id;
    k->paramValues[k->paramCount++] = value;
    return tts_result::kOk;
}

TTSKIT_EXPORT int32_t TtsKit_GetParam(void* handle, uint32_t id, intptr_t* valueOut) {
    KitInstance* k = Instance(handle);
    if (k == nullptr || valueOut == nullptr) return tts_result::kBadArgument;
    for (int32_t i = 0; i < k->paramCount; ++i) {
        if (k->paramIds[i] == id) {
            *valueOut = k->paramValues[i];
            return tts_result::kOk;
        }
    }
    return tts_result::kUnknownParam;
}

TTSKIT_EXPORT int32_t TtsKit_SynthText(void* handle, const char16_t* text, int32_t length) {
    KitInstance* k = Instance(handle);
    if (k == nullptr || text == nullptr) return tts_result::kBadArgument;
    if (ParamOr(k, tts_param::kInputCodePage, 1200) != 1200) return tts_result::kBadArgument;
    if (length < 0) {
        length = 0;
        while (text[length] != 0)
            ++length;
    }
    std::lock_guard<std::mutex> guard(s_Lock);
    LogLine("speaker " + std::to_string(ParamOr(k, tts_param::kSpeaker, 3)) + " says ", text,
            length);
    std::string speech = SpeechText(text, length, k->readings);
    if (!s_EspeakReady) return tts_result::kEngineUnavailable;
    std::string voice = k->resource.voice;
    if (const char* variant = SpeakerVariant(ParamOr(k, tts_param::kSpeaker, 3)))
        voice += std::string("+") + variant;
    if (!LoadVoice(voice)) return tts_result::kBadResource;
    // Speed and volume scale the resource's rate and eSpeak's normal volume, monotonically.
    intptr_t speed = ParamOr(k, tts_param::kSpeed, kDefaultSpeed);
    if (speed < 1) speed = 1;
    int64_t rate = int64_t(k->resource.rate) * speed / kDefaultSpeed;
    if (rate < TTS_RATE_MIN) rate = TTS_RATE_MIN;
    if (rate > TTS_RATE_MAX) rate = TTS_RATE_MAX;
    intptr_t volumeValue = ParamOr(k, tts_param::kVolume, kFullVolume);
    int64_t volume = volumeValue <= 0 ? 0 : int64_t(volumeValue) * 100 / kFullVolume;
    if (volume > 200) volume = 200;
    espeak_SetParameter(espeakRATE, int(rate), 0);
    espeak_SetParameter(espeakVOLUME, int(volume), 0);
    espeak_SetParameter(espeakPITCH, int(k->resource.pitch), 0);
    espeak_SetParameter(espeakWORDGAP, int(k->resource.wordGap), 0);
    s_LastText = speech;
    s_LastVoice = voice;
    s_LastRate = int32_t(rate);
    ResamplerReset(&k->resampler);
    k->pieceCount = 0;
    s_Speaking = k;
    espeak_ERROR e = EE_OK;
    if (!speech.empty())
        e = espeak_Synth(speech.c_str(), speech.size() + 1, 0, POS_CHARACTER, 0,
                         espeakCHARS_UTF8 | espeakENDPAUSE, nullptr, nullptr);
    ResamplerFlush(&k->resampler, TakeSamples, k);
    FlushPiece(k);
    s_Speaking = nullptr;
    return e == EE_OK ? tts_result::kOk : tts_result::kEngineUnavailable;
}

TTSKIT_EXPORT int32_t TtsKit_Destroy(void* handle) {
    KitInstance* k = Instance(handle);
    if (k == nullptr) return tts_result::kBadArgument;
    std::lock_guard<std::mutex> guard(s_Lock);
    k->magic = 0;
    k->output = nullptr;
    LogLine("stopped");
    return tts_result::kOk;
}

TTSKIT_EXPORT int32_t TtsKitStandin_LastText(char* out, int32_t size) {
    std::lock_guard<std::mutex> guard(s_Lock);
    return CopyOut(s_LastText, out, size);
}

TTSKIT_EXPORT int32_t TtsKitStandin_LastVoice(char* out, int32_t size) {
    std::lock_guard<std::mutex> guard(s_Lock);
    return CopyOut(s_LastVoice, out, size);
}

TTSKIT_EXPORT int32_t TtsKitStandin_LastRate() {
    std::lock_guard<std::mutex> guard(s_Lock);
    return s_LastRate;
}

TTSKIT_EXPORT int32_t TtsKitStandin_VoiceLoads() {
    std::lock_guard<std::mutex> guard(s_Lock);
    return s_VoiceLoads;
}

TTSKIT_EXPORT int32_t TtsKitStandin_ParamLog(char* out, int32_t size) {
    std::lock_guard<std::mutex> guard(s_Lock);
    return CopyOut(s_ParamLog, out, size);
}
