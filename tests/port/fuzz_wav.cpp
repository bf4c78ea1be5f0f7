// libFuzzer target of the sound stand-in's WAV reader: every clip the voice package hands to
// the speaker and the card's own waves pass it. A wave it takes has its format, its data
// within the image in whole frames, and every data byte is read.
#include "port/win_sound.h"
#include "tests/fuzz/fuzz_support.h"
#ifdef NAVI_FUZZ_VOICEKIT
#include "tools/voicekit/voice_kit.h"
#endif

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace fuzz_wav {

// The RIFF images a package holds, found by their heads (the seeds need no package reader).
std::vector<FuzzBytes> RiffImages(const FuzzBytes& bytes) {
    std::vector<FuzzBytes> images;
    for (size_t at = 0; at + 12 <= bytes.size(); ++at) {
        if (std::memcmp(bytes.data() + at, "RIFF", 4) != 0 ||
            std::memcmp(bytes.data() + at + 8, "WAVE", 4) != 0)
            continue;
        const uint64_t length =
            8ull + (uint32_t(bytes[at + 4]) | uint32_t(bytes[at + 5]) << 8 |
                    uint32_t(bytes[at + 6]) << 16 | uint32_t(bytes[at + 7]) << 24);
        if (at + length > bytes.size()) continue;
        images.emplace_back(bytes.begin() + long(at), bytes.begin() + long(at + length));
        at += length - 1;
    }
    return images;
}

} // namespace fuzz_wav

void FuzzWriteSeeds(const std::string& card) {
#ifdef NAVI_FUZZ_VOICEKIT
    FuzzSeed("kit_mono", MakeMonoWave(std::vector<int16_t>(64, 1200), 16000));
    FuzzSeed("kit_tone", MakeToneClip());
    FuzzSeed("kit_camera_tone", MakeCameraTone());
#endif
    if (card.empty()) return;
    FuzzSeedCardFile(card, "voice/FEDOG.wav");
    int n = 0;
    for (const FuzzBytes& clip : fuzz_wav::RiffImages(FuzzCardFile(card, "VOICEWAVE.VPK")))
        FuzzSeed("card_clip" + std::to_string(n++), clip);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    port::WavInfo info;
    if (!port::ParseWav(data, size, &info)) return 0;
    if (info.imageSize > size || info.dataOffset > size || info.dataSize > size - info.dataOffset ||
        info.blockAlign == 0 || info.dataSize % info.blockAlign != 0 ||
        (info.channels != 1 && info.channels != 2) ||
        (info.bitsPerSample != 8 && info.bitsPerSample != 16))
        std::abort();
    // Every byte of the data is readable (the sanitizer sees any byte outside the input).
    volatile uint32_t sum = 0;
    for (size_t i = 0; i < info.dataSize; ++i)
        sum = sum + data[info.dataOffset + i];
    return 0;
}
