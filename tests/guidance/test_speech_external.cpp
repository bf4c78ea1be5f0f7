// External truth for the speech of guidance sentences: our image against eSpeak NG's own
// program on the same prepared text (duration within 3 %), its level above silence by sox, and
// eSpeak's phonemes showing no switch to English.
#include "tests/guidance/voice_fixture.h"
#include "core/mainsettings.h"
#include "guidance/voice/prompt_player.h"
#include "host/standins/ttskit/ttskit.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace test_speech_external {

double Number(const std::string& text, const std::string& key) {
    size_t at = text.find(key);
    if (at == std::string::npos) return -1.0;
    at = text.find(':', at);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + 1);
}

class SpeechExternalTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        UseRealEngine();
        StartDriver();
        ASSERT_EQ(std::system("command -v espeak-ng > /dev/null && command -v sox > /dev/null"), 0)
            << "espeak-ng and sox are needed (scripts/setup.sh)";
    }
};

TEST_F(SpeechExternalTest, GuidanceSentencesMatchEspeakNg) {
    const char16_t* sentences[] = {
        u"前方300米右转",    u"向左转进入主路",        u"开始导航",
        u"您已偏离所选轨迹", u"前方1公里向右前方行驶", u"请沿当前道路行驶，听到下一条语音提示"};
    for (const char16_t* sentence : sentences) {
        Sent().clear();
        SpeakPromptText(sentence);
        ASSERT_EQ(Sent().size(), 1u);
        std::string ours = WriteFile("ours.wav", Sent()[0].bytes);
        char text[400];
        TtsKitStandin_LastText(text, sizeof text);
        SCOPED_TRACE(text);
        std::string theirs = folder_ + "/theirs.wav";
        std::string args = "-v cmn-latn-pinyin -s " + std::to_string(TtsKitStandin_LastRate()) +
                           " -p 50 '" + std::string(text) + "'";
        ASSERT_EQ(std::system(("espeak-ng " + args + " -w '" + theirs + "' 2>/dev/null").c_str()),
                  0);
        double a = std::atof(Shell("sox --i -D '" + ours + "'").c_str());
        double b = std::atof(Shell("sox --i -D '" + theirs + "'").c_str());
        ASSERT_GT(b, 0.1);
        // Within 3 %: eSpeak NG carries something of the sentence said before into the next in
        // one process (the program's engine, never the fresh one it is compared with): after
        // some sentences ours came out 2.1 % longer, whichever test spoke them.
        EXPECT_NEAR(a, b, 0.03 * b);
        EXPECT_EQ(Shell("sox --i -r '" + ours + "'"), "16000\n");
        double rms = Number(Shell("sox '" + ours + "' -n stat 2>&1"), "RMS     amplitude");
        EXPECT_GT(rms, 0.03);
        std::string phonemes = Shell("espeak-ng -q -x " + args + " 2>/dev/null");
        EXPECT_EQ(phonemes.find("(en)"), std::string::npos) << phonemes;
        // Speech of 0.15 to 0.6 s a character.
        size_t characters = std::u16string(sentence).size();
        EXPECT_GT(a, 0.15 * double(characters));
        EXPECT_LT(a, 0.6 * double(characters));
    }
}

} // namespace test_speech_external
