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
    // With word readings (version 2), so the readings' reader starts from a whole table.
    const std::vector<TtsReading> readings = {
        {u"\u76ee\u7684\u5730", "mu4 di4 di4"}, // 目的地
        {u"\u5de6\u8f6c", "zuo3 zhuan3"},       // 左转
        {u"\u91cd\u65b0\u8ba1\u7b97", "chong2 xin1 ji4 suan4"}};
    FuzzSeed("kit_readings", MakeTtsResource(&readings));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::unique_ptr<uint8_t[]> image = std::make_unique<uint8_t[]>(PROMPT_BUFFER_BYTES);
    FuzzPutFile(TTS_RESOURCE_FILE, data, size);
    StartVoiceOutput();
    if (IsTtsEngineReady()) {
        static const char16_t kText[] = u"左转重新计算目的地";
        std::memcpy(image.get(), kText, sizeof kText);
        TtsSynthesizeToWave(image.get(), PROMPT_BUFFER_BYTES);
    }
    StopVoiceOutput();
    return 0;
}
