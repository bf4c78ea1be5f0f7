#include "host/standins/ttskit/tts_resource.h"
#include "platform/le_bytes.h"

#include <cstring>

void WriteTtsResource(const TtsResourceHeader& header, uint8_t out[TTS_RESOURCE_BYTES]) {
    std::memset(out, 0, TTS_RESOURCE_BYTES);
    std::memcpy(out + tts_resource::kMagic, TTS_RESOURCE_MAGIC, sizeof TTS_RESOURCE_MAGIC);
    PutLe32(out + tts_resource::kVersion, TTS_RESOURCE_VERSION);
    size_t n = strnlen(header.voice, TTS_VOICE_NAME_BYTES - 1);
    std::memcpy(out + tts_resource::kVoice, header.voice, n);
    PutLe32(out + tts_resource::kRate, header.rate);
    PutLe32(out + tts_resource::kPitch, header.pitch);
    PutLe32(out + tts_resource::kWordGap, header.wordGap);
    PutLe32(out + tts_resource::kReadingsBytes, header.readingsBytes);
}

int32_t ParseTtsResource(const uint8_t* bytes, uint32_t size, TtsResourceHeader* out) {
    if (bytes == nullptr || size < TTS_RESOURCE_BYTES || out == nullptr) return 0;
    if (std::memcmp(bytes, TTS_RESOURCE_MAGIC, sizeof TTS_RESOURCE_MAGIC) != 0) return 0;
    const uint32_t version = GetLe32(bytes + tts_resource::kVersion);
    if (version != 1 && version != TTS_RESOURCE_VERSION) return 0;
    const char* voice = reinterpret_cast<const char*>(bytes + tts_resource::kVoice);
    size_t n = strnlen(voice, TTS_VOICE_NAME_BYTES);
    if (n == 0 || n == TTS_VOICE_NAME_BYTES) return 0;
    for (size_t i = 0; i < n; ++i) {
        char c = voice[i];
        bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '-' || c == '_';
        if (!ok) return 0;
    }
    TtsResourceHeader h{};
    std::memcpy(h.voice, voice, n);
    h.rate = GetLe32(bytes + tts_resource::kRate);
    h.pitch = GetLe32(bytes + tts_resource::kPitch);
    h.wordGap = GetLe32(bytes + tts_resource::kWordGap);
    h.readingsBytes = GetLe32(bytes + tts_resource::kReadingsBytes);
    if (h.rate < TTS_RATE_MIN || h.rate > TTS_RATE_MAX || h.pitch > TTS_PITCH_MAX ||
        h.wordGap > 100 || h.readingsBytes > TTS_READINGS_MAX_BYTES ||
        (version == 1 && h.readingsBytes != 0))
        return 0;
    *out = h;
    return 1;
}

bool IsPinyinSyllable(const char* text, size_t length) {
    if (length < 2 || text[length - 1] < '1' || text[length - 1] > '5') return false;
    for (size_t i = 0; i + 1 < length; ++i)
        if (text[i] < 'a' || text[i] > 'z') return false;
    return true;
}

namespace {

// The count of syllables, or -1 when the text is not blank-separated syllables.
int32_t SyllableCount(const char* pinyin, size_t length) {
    int32_t count = 0;
    size_t start = 0;
    while (start <= length) {
        size_t end = start;
        while (end < length && pinyin[end] != ' ')
            ++end;
        if (!IsPinyinSyllable(pinyin + start, end - start)) return -1;
        ++count;
        start = end + 1;
    }
    return count;
}

bool Fits(const TtsReading& r) {
    return r.word.size() >= 2 && r.word.size() <= TTS_READING_MAX_UNITS && !r.pinyin.empty() &&
           r.pinyin.size() <= TTS_READING_MAX_PINYIN &&
           SyllableCount(r.pinyin.data(), r.pinyin.size()) == int32_t(r.word.size());
}

} // namespace

std::vector<uint8_t> WriteTtsReadings(const std::vector<TtsReading>& readings) {
    std::vector<uint8_t> out;
    for (const TtsReading& r : readings) {
        if (!Fits(r)) continue;
        out.push_back(uint8_t(r.word.size()));
        out.push_back(uint8_t(r.pinyin.size()));
        for (char16_t c : r.word) {
            out.push_back(uint8_t(c & 0xFF));
            out.push_back(uint8_t(c >> 8));
        }
        out.insert(out.end(), r.pinyin.begin(), r.pinyin.end());
    }
    return out;
}

int32_t ScanTtsReadings(const uint8_t* bytes, uint32_t size, std::vector<uint32_t>* out) {
    if (out == nullptr) return 0;
    out->clear();
    if (bytes == nullptr && size > 0) return 0;
    uint32_t at = 0;
    while (size - at >= 2) {
        const uint32_t units = bytes[at], length = bytes[at + 1];
        if (units < 2 || units > TTS_READING_MAX_UNITS || length < 1 ||
            length > TTS_READING_MAX_PINYIN || size - at - 2 < units * 2 + length)
            break;
        const char* pinyin = reinterpret_cast<const char*>(bytes + at + 2 + units * 2);
        if (SyllableCount(pinyin, length) != int32_t(units)) break;
        out->push_back(at);
        at += 2 + units * 2 + length;
    }
    if (at != size) {
        out->clear();
        return 0;
    }
    return 1;
}
