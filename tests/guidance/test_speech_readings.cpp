// What eSpeak NG is given for guidance sentences through the speech driver on the card kit's
// speech resource: the readings of dictionary words (CC-CEDICT's) for characters whose reading
// depends on the word, the third-tone mark of 左 only before a third tone, road numbers digit by
// digit, letters one by one and 2 km as 两公里. The texts are the kit's prompt words and sentences
// on the sample card's road names.
#include "tests/guidance/voice_fixture.h"
#include "core/mainsettings.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/tts_driver.h"
#include "host/standins/ttskit/ttskit.h"

#include <string>

namespace test_speech_readings {

class SpeechReadingsTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        UseRealEngine();
        if (SampleReadings().empty())
            GTEST_SKIP() << "CC-CEDICT is not cached: run scripts/fetch_cedict.sh";
        WriteFile("Resource4_8.irf", MakeTtsResource(&SampleReadings()));
        StartVoiceOutput();
        ASSERT_EQ(IsTtsEngineReady(), 1);
    }
    std::string Given(const char16_t* text) {
        SpeakPromptText(text);
        char out[600];
        TtsKitStandin_LastText(out, sizeof out);
        return out;
    }
};

TEST_F(SpeechReadingsTest, SentencesAreGivenTheirWordsReadings) {
    const struct {
        const char16_t* text;
        const char* given;
    } cases[] = {
        {u"到达目的地", "dao4 da2 mu4 di4 di4"},
        {u"到达经由地", "dao4 da2 jing1 you2 di4"},
        {u"重新计算路线", "chong2 xin1 ji4 suan4 lu4 xian4"},
        {u"到达休息地附近", "dao4 da2 xiu1 xi5 di4 fu4 jin4"},
        {u"前方300米右转进入重典大街",
         "qian2 fang1 300米 you4 zhuan3 jin4 ru4 zhong4 dian3 da4 jie1"},
        // 左 before the third tone of 转 is read in the second.
        {u"前方300米左转进入江都街", "qian2 fang1 300米 zuo2 zhuan3 jin4 ru4 jiang1 du1 街"},
        {u"进入西藏巷", "jin4 ru4 xi1 zang4 巷"},
        // Before 前 it keeps its own third tone: no syllable is given for it.
        {u"前方1公里向左前方行驶进入长寿街",
         "qian2 fang1 1 gong1 li3 向左 qian2 fang1 xing2 shi3 jin4 ru4 chang2 shou4 街"},
        {u"前方500米靠左行驶进入重洋街",
         "qian2 fang1 500米靠左 xing2 shi3 jin4 ru4 chong2 yang2 街"},
        // A road number digit by digit; 2 km as 两公里; the name split from its end (外联 大街).
        {u"前方2公里进入S994外联大街", "qian2 fang1 两 gong1 li3 jin4 ru4 S九九四外联 da4 jie1"},
        {u"卫星信号丢失", "wei4 xing1 xin4 hao4 diu1 shi1"},
        {u"GPS信号正常", "G P S xin4 hao4 zheng4 chang2"},
        {u"前方有银行", "qian2 fang1 有 yin2 hang2"},
        {u"进入都匀街", "jin4 ru4 du1 yun2 街"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Given(c.text), c.given);
    // Without the readings eSpeak NG reads the characters itself (目的地 as mu de de).
    StopVoiceOutput();
    WriteFile("Resource4_8.irf", MakeTtsResource());
    StartVoiceOutput();
    EXPECT_EQ(Given(u"到达目的地"), "到达目的地");
}

} // namespace test_speech_readings
