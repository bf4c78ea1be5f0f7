#include "host/standins/ttskit/ttskit.h"
#include "host/standins/ttskit/resampler.h"
#include "host/standins/ttskit/tts_resource.h"

#include <espeak-ng/speak_lib.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

namespace {

constexpr uint32_t kInstanceMagic = 0x4B535454; // "TTSK"
constexpr int32_t kMaxParams = 32;
constexpr int32_t kPieceSamples = 1024;
constexpr intptr_t kDefaultSpeed = 32767 / 5; // the speed the resource's rate stands for
constexpr intptr_t kFullVolume = 32767;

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
    Resampler resampler;
};

std::mutex s_Lock; // eSpeak NG's state and the log below
bool s_EspeakReady = false;
bool s_EspeakTried = false;
KitInstance* s_Speaking = nullptr;
std::string s_LastText, s_LastVoice, s_ParamLog;
int32_t s_LastRate = 0;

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

std::string SpeechText(const char16_t* text, int32_t length) {
    std::u16string marked;
    for (int32_t i = 0; i < length; ++i) {
        char16_t c = text[i];
        if (c == u'[' && i + 1 < length && text[i + 1] == u'=') {
            int32_t end = i + 2;
            while (end < length && end < i + 16 && text[end] != u']')
                ++end;
            if (end < length && text[end] == u']') {
                std::u16string syllable(text + i + 2, text + end);
                bool plain = !syllable.empty();
                for (char16_t s : syllable)
                    plain = plain && ((s >= u'a' && s <= u'z') || (s >= u'1' && s <= u'5'));
                if (plain && !marked.empty() && IsCjk(marked.back())) {
                    marked.back() = u' ';
                    marked += syllable;
                    marked += u' ';
                }
                i = end;
                continue;
            }
        }
        marked.push_back(c);
    }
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

} // namespace

int32_t TtsKitSpeechText(const char16_t* text, int32_t length, char* out, int32_t size) {
    if (text == nullptr) return CopyOut("", out, size);
    if (length < 0) {
        length = 0;
        while (text[length] != 0)
            ++length;
    }
    return CopyOut(SpeechText(text, length), out, size);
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
    if (!EnsureEspeak()) return tts_result::kEngineUnavailable;
    if (espeak_SetVoiceByName(resource.voice) != EE_OK) return tts_result::kBadResource;
    auto* k = new (reinterpret_cast<void*>(at)) KitInstance{};
    k->magic = kInstanceMagic;
    k->callbackArea = callbackArea;
    k->resource = resource;
    ResamplerInit(&k->resampler);
    s_ParamLog.clear();
    *handleOut = k;
    return tts_result::kOk;
}

TTSKIT_EXPORT int32_t TtsKit_SetParam(void* handle, uint32_t id, intptr_t value) {
    KitInstance* k = Instance(handle);
    if (k == nullptr) return tts_result::kBadArgument;
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!s_ParamLog.empty()) s_ParamLog += ',';
    s_ParamLog += std::to_string(id);
    if (id == tts_param::kOutput) k->output = reinterpret_cast<TtsOutputFn>(value);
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
    std::string speech = SpeechText(text, length);
    std::lock_guard<std::mutex> guard(s_Lock);
    if (!s_EspeakReady) return tts_result::kEngineUnavailable;
    std::string voice = k->resource.voice;
    if (const char* variant = SpeakerVariant(ParamOr(k, tts_param::kSpeaker, 3)))
        voice += std::string("+") + variant;
    if (espeak_SetVoiceByName(voice.c_str()) != EE_OK) return tts_result::kBadResource;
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

TTSKIT_EXPORT int32_t TtsKitStandin_ParamLog(char* out, int32_t size) {
    std::lock_guard<std::mutex> guard(s_Lock);
    return CopyOut(s_ParamLog, out, size);
}
