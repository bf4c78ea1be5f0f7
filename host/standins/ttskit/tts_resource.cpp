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
}

int32_t ParseTtsResource(const uint8_t* bytes, uint32_t size, TtsResourceHeader* out) {
    if (bytes == nullptr || size < TTS_RESOURCE_BYTES || out == nullptr) return 0;
    if (std::memcmp(bytes, TTS_RESOURCE_MAGIC, sizeof TTS_RESOURCE_MAGIC) != 0) return 0;
    if (GetLe32(bytes + tts_resource::kVersion) != TTS_RESOURCE_VERSION) return 0;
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
    if (h.rate < TTS_RATE_MIN || h.rate > TTS_RATE_MAX || h.pitch > TTS_PITCH_MAX ||
        h.wordGap > 100)
        return 0;
    *out = h;
    return 1;
}
