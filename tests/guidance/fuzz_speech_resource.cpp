// libFuzzer target of the speech resource: the input as the card's Resource4_8.irf, the speech
// engine started on it as start-up starts it, a short text spoken into a prompt image when it
// came up, and stopped.
#include "guidance/voice/prompt_table.h"
#include "guidance/voice/tts_driver.h"
#include "tests/fuzz/fuzz_support.h"
#include "tools/voicekit/voice_kit.h"

#include <cstring>
#include <memory>

void FuzzWriteSeeds(const std::string& card) {
    FuzzSeedCardFile(card, TTS_RESOURCE_FILE);
    FuzzBytes kit = MakeTtsResource();
    FuzzSeed("kit_resource", kit);
    FuzzBytes longer = kit;
    longer.resize(kit.size() + 100, 0xA5);
    FuzzSeed("kit_longer", longer);
    FuzzSeed("kit_short", FuzzBytes(kit.begin(), kit.begin() + 40));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<uint8_t[]> image = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    FuzzPutFile(TTS_RESOURCE_FILE, data, size);
    StartVoiceOutput();
    if (IsTtsEngineReady()) {
        static const char16_t kText[] = u"左转";
        std::memcpy(image.get(), kText, sizeof kText);
        TtsSynthesizeToWave(image.get(), PROMPT_BUFFER_BYTES);
    }
    StopVoiceOutput();
    return 0;
}
