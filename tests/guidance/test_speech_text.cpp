// Speech text preparation and the speech driver, on the fake engine: what the engine is given,
// the parameters in order, the headers of its formats, and the driver's failures.
#include "tests/guidance/voice_fixture.h"
#include "core/config.h"
#include "core/mainsettings.h"
#include "core/navcontext.h"
#include "core/vehiclestate.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/speech_text.h"
#include "guidance/voice/tts_driver.h"
#include "guidance/voice/tts_engine.h"
#include "guidance/voice/voice_links.h"
#include "host/standins/ttskit/ttskit.h"
#include "platform/le_bytes.h"
#include "port/win_debug.h"
#include "port/win_display.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace test_speech_text {

// Each test here starts with the driver already running on the fake engine, so the parameters of
// that start are recorded before the first sentence is spoken.
class SpeechTextTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        StartDriver();
    }
    // The text the engine was given for one spoken text.
    std::u16string Given(const char16_t* text) {
        // Clearing first means an empty list afterwards says that this sentence never reached the
        // engine. That is returned as "(nothing)" so that it can't be confused with an earlier
        // text.
        Fake().texts.clear();
        SpeakPromptText(text);
        return Fake().texts.empty() ? u"(nothing)" : Fake().texts.back();
    }
};

int32_t s_Saves;
uint32_t s_SaveMask;
// Takes the place of the save link as a plain function, so its counts live at file level. The
// fixture puts the default links back before each test but knows nothing of s_Saves, which the
// test zeroes itself.
int32_t CountSave(uint32_t mask) {
    ++s_Saves;
    s_SaveMask = mask;
    return 0;
}

// Each row pairs the three settings with a sentence and the exact text the engine must get. For
// example, style 2 turns the G of G4 into a space, while style 0 leaves it.
TEST_F(SpeechTextTest, PreparationTable) {
    struct Case {
        const char* name;
        int32_t filter, style, bracketed;
        const char16_t* text;
        const char16_t* given;
    } cases[] = {
        {"both marks", 0, 0, 0, u"向左转", u"向左[=zuo2]转[=zhuan3]"},
        {"closing remark dropped", 0, 0, 0, u"进入主路(辅路)", u"进入主路"},
        {"a remark not closing kept", 0, 0, 0, u"进入)主路(辅", u"进入)主路(辅"},
        {"bracket name off", 0, 0, 0, u"甲<乙>丙", u"甲丙"},
        {"bracket name on", 0, 0, 1, u"甲<乙>丙", u"甲原乙丙"},
        {"homophone respelt", 0, 0, 0, u"湿地公园", u"师弟公园"},
        {"w becomes a pause", 0, 0, 0, u"前方w路口[W]", u"前方,路口[,]"},
        {"G4 with a style", 0, 2, 0, u"进入G4高速", u"进入 4高速"},
        {"G4 without a style", 0, 0, 0, u"进入G4高速", u"进入G4高速"},
        {"filter strips punctuation", 1, 0, 0, u"前方: 100米, 右转.", u"前方100米右转[=zhuan3]"},
        {"filter leaves nothing", 1, 0, 0, u"(-:,;)", u"(nothing)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The driver keeps running between rows, so each row sets all three settings; otherwise
        // the filter or style of the row before would carry over.
        g_NaviConfig.PromptFilter = c.filter;
        g_MainSettings->TtsVoiceStyle = int16_t(c.style);
        g_ReadBracketedNames = uint16_t(c.bracketed);
        EXPECT_EQ(Given(c.text), c.given);
    }
}

TEST_F(SpeechTextTest, EightyCharactersAreSpokenAsSeventyFive) {
    // 路 gets no reading mark in this position, so the length of the result shows the limit alone:
    // 80 go in and 75 come out.
    std::u16string text(80, u'路');
    EXPECT_EQ(Given(text.c_str()), std::u16string(75, u'路'));
}

TEST_F(SpeechTextTest, TheEndOfNavigationSavesUnlessSimulating) {
    g_VoiceLinks.SaveParams = CountSave;
    s_Saves = 0;
    Given(u"本次导航结束");
    EXPECT_EQ(s_Saves, 1);
    EXPECT_EQ(s_SaveMask, 517u);
    // State 2 stands for the simulation: the same closing sentence now leaves the count at 1.
    GetNavContext()->vehicle->stateByte = 2;
    Given(u"本次导航结束");
    EXPECT_EQ(s_Saves, 1);
    Given(u"开始导航");
    EXPECT_EQ(s_Saves, 1);
}

// The high byte of the format word gives the bytes per sample and the low byte the rate in kHz:
// 0x0210 is 2 bytes at 16000, so 32000 bytes a second, and 0x0108 is 1 byte at 8000.
TEST_F(SpeechTextTest, HeadersFollowTheEngineFormat) {
    struct Case {
        uint32_t format, rate, align, bits, byteRate;
    } cases[] = {{0x0210, 16000, 2, 16, 32000}, {0x0108, 8000, 1, 8, 8000}};
    for (const Case& c : cases) {
        // The fake reads its format at each synthesis, so it can change without restarting the
        // driver.
        Fake().format = c.format;
        // Without this the second pass would find two sounds, and Sent()[0] would be the one in
        // the first format.
        Sent().clear();
        SpeakPromptText(u"前方");
        ASSERT_EQ(Sent().size(), 1u);
        const std::vector<uint8_t>& b = Sent()[0].bytes;
        EXPECT_EQ(Le32At(b, 24), c.rate);
        EXPECT_EQ(Le32At(b, 28), c.byteRate);
        EXPECT_EQ(GetLe16(b.data() + 32), c.align);
        EXPECT_EQ(GetLe16(b.data() + 34), c.bits);
        // Two characters of 160 samples each make 320 samples: 640 bytes of data at 16 bits, 320
        // at 8 bits.
        EXPECT_EQ(Le32At(b, 40), 2u * 160 * c.align);
        EXPECT_EQ(Le32At(b, 4) + 8, b.size()); // the whole image is sent
        std::string path = WriteFile("format.wav", b);
        // Python reads the header independently of the offsets above. Its last number is the
        // sample width, which equals the alignment because the sound is mono.
        EXPECT_EQ(PythonWaveInfo(path), std::to_string(c.rate) + " 320 " + std::to_string(c.align));
    }
}

TEST_F(SpeechTextTest, ParametersInOrderAndStylesToSpeakers) {
    // SetUp started the driver, so these ids were recorded before the test body ran.
    std::vector<uint32_t> order(Fake().paramIds.begin(), Fake().paramIds.begin() + 16);
    EXPECT_EQ(order, (std::vector<uint32_t>{512, 515, 1025, 1026, 1027, 518, 0, 257, 256, 258, 259,
                                            1281, 1284, 1536, 1282, 770}));
    ASSERT_EQ(Fake().paramIds.size(), 17u);
    EXPECT_EQ(Fake().paramIds[16], 1280u); // the speaker, from the voice style
}

TEST_F(SpeechTextTest, NoResourceFileOrAFailedHeapMeansNoEngine) {
    // SetUp's driver has to stop first, or the engine made from the existing file would still be
    // there.
    StopVoiceOutput();
    std::remove((folder_ + "/Resource4_8.irf").c_str());
    // The start returns 1 even without the file, so only IsTtsEngineReady tells whether there is
    // an engine.
    EXPECT_EQ(StartTts("\\Storage Card\\Navi\\Resource4_8.irf"), 1);
    EXPECT_EQ(IsTtsEngineReady(), 0);
    EXPECT_EQ(TtsSynthesizeToWave(CurrentPromptBuffer(), PROMPT_BUFFER_BYTES), 0);
    StopVoiceOutput();
    port::MessageBoxLogClear();
    // The resource file is still gone at this point, yet exactly one box appears: a failed
    // allocation is reported whether or not the file exists. The fixture's TearDown restores the
    // allocator.
    SetTtsAllocator([](uint32_t) -> void* { return nullptr; });
    StartVoiceOutput();
    EXPECT_EQ(IsTtsEngineReady(), 0);
    auto boxes = port::MessageBoxLog();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "TTS内存分配失败");
    Sent().clear();
    SpeakPromptText(u"前方");
    EXPECT_TRUE(Sent().empty());
}

// The stand-in kit itself: its parameter log, speakers and speed, and its damaged resources.
class TtsKitTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        // This has to follow the base SetUp, which installs the fake. No driver is started here,
        // because the tests first choose settings that are applied at the start.
        UseRealEngine();
    }
};

// Styles 1 to 3 each have their own speaker, while 0 and 4 both give speaker 3. With entry 79 at
// zero the speed is still 32767 / 5 = 6553, the fraction dropped.
TEST_F(TtsKitTest, StylesSelectSpeakersAndEntry79ZeroTakesTheDefault) {
    g_NaviConfig.TtsParamA = 0;
    g_MainSettings->TtsVoiceOn = 1;
    struct Case {
        int16_t style;
        const char* voice;
        const char* said; // the kit's log of the text and its speaker
    } cases[] = {{0, "cmn-latn-pinyin", "speech kit: speaker 3 says 前方"},
                 {1, "cmn-latn-pinyin+f4", "speech kit: speaker 15 says 前方"},
                 {2, "cmn-latn-pinyin+f2", "speech kit: speaker 14 says 前方"},
                 {3, "cmn-latn-pinyin+m3", "speech kit: speaker 22 says 前方"},
                 {4, "cmn-latn-pinyin", "speech kit: speaker 3 says 前方"}};
    for (const Case& c : cases) {
        g_MainSettings->TtsVoiceStyle = c.style;
        StopVoiceOutput();
        // Cleared between the stop and the start, so that the five lines counted below belong to
        // this start and its one sentence.
        port::DebugOutputClear();
        StartDriver();
        ASSERT_EQ(IsTtsEngineReady(), 1);
        char log[200];
        TtsKitStandin_ParamLog(log, sizeof log);
        // The real kit sees the same order as the fake engine: sixteen parameters, then 1280 for
        // the speaker.
        EXPECT_STREQ(log,
                     "512,515,1025,1026,1027,518,0,257,256,258,259,1281,1284,1536,1282,770,1280");
        SpeakPromptText(u"前方");
        char voice[64];
        TtsKitStandin_LastVoice(voice, sizeof voice);
        EXPECT_STREQ(voice, c.voice) << c.style;
        // The kit's log: its start, the speed and volume the driver set, then the speaker.
        std::vector<std::string> kit;
        // Other code writes to the debug output too, so only lines with the kit's prefix are
        // counted.
        for (const std::string& line : port::DebugOutputLines())
            if (line.rfind("speech kit: ", 0) == 0) kit.push_back(line);
        ASSERT_EQ(kit.size(), 5u) << c.style;
        EXPECT_EQ(kit[0].rfind("speech kit: started on voice cmn-latn-pinyin", 0), 0u) << kit[0];
        EXPECT_EQ(kit[1], "speech kit: volume " + std::to_string(g_NaviConfig.TtsParamB));
        EXPECT_EQ(kit[2], "speech kit: speed 6553");
        EXPECT_EQ(kit[4], c.said);
        EXPECT_EQ(TtsKitStandin_LastRate(), int32_t(VOICEKIT_WPM)); // 32767 / 5
    }
    // A faster speed reads faster, a slower one slower.
    g_NaviConfig.TtsParamA = 10;
    // The speed is set when the driver starts, so the new entry takes effect only after a restart.
    StopVoiceOutput();
    StartDriver();
    SpeakPromptText(u"前方");
    EXPECT_LT(TtsKitStandin_LastRate(), int32_t(VOICEKIT_WPM));
}

// Each row changes one byte of a good resource, cuts bytes from its end, or both, and the driver
// must come up without an engine.
TEST_F(TtsKitTest, DamagedResourcesGiveNoEngine) {
    std::vector<uint8_t> good = MakeTtsResource();
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        size_t cut;
    } cases[] = {
        {"magic", 0, 'X', 0},
        {"version", 8, 9, 0},
        {"rate", 44, 0, 0},
        {"pitch", 48, 200, 0},
        {"short file", 0, 'N', 10},
        {"voice unknown", 12, 'q', 0},
        {"voice not a name", 13, '/', 0},
        {"readings past the end", 56, 0xFF, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a new copy, so that one damage can't hide another.
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        bad.resize(bad.size() - c.cut);
        StopVoiceOutput();
        WriteFile("Resource4_8.irf", bad);
        StartVoiceOutput();
        EXPECT_EQ(IsTtsEngineReady(), 0);
    }
    // A good file after all the failures must work again, which shows that a refused resource
    // leaves nothing behind that blocks the next start.
    StopVoiceOutput();
    StartDriver();
    EXPECT_EQ(IsTtsEngineReady(), 1);
}

// The word readings are read in place: each damage to one makes the resource unusable, and of
// two readings of one word the first counts.
TEST_F(TtsKitTest, DamagedWordReadingsGiveNoEngine) {
    const std::vector<TtsReading> readings = {
        {u"目的地", "mu4 di4 di4"}, {u"左转", "zuo3 zhuan3"}, {u"目的地", "mu4 de5 di4"}};
    const std::vector<uint8_t> good = MakeTtsResource(&readings);
    // An entry is a byte for the word's length, a byte for the reading's length, two bytes per
    // character, then the reading. 目的地 takes 2 + 6 + 11 = 19 and 左转 takes 2 + 4 + 11 = 17, after a
    // 64-byte header.
    ASSERT_EQ(good.size(), 64u + 19 + 17 + 19);
    const uint32_t second = 64 + 19; // 左转's entry
    // The offsets follow that layout: 64 + 2 + 6 is the m of mu4 and two further on is its tone
    // digit, while second + 2 + 4 + 4 is the space between zuo3 and zhuan3.
    struct Case {
        const char* name;
        size_t at;
        uint8_t value;
        size_t cut; // bytes cut from the end, and from the section's size
    } cases[] = {
        {"a word of one character", 64, 1, 0},
        {"a word of nine", second, 9, 0},
        {"a reading longer than the section", second + 1, 60, 0},
        {"a syllable without its tone", 64 + 2 + 6 + 2, 'x', 0},
        {"two syllables run together", second + 2 + 4 + 4, '_', 0},
        {"a capital letter", 64 + 2 + 6, 'M', 0},
        {"the last entry cut short", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = good;
        // The row that cuts a byte has no byte to change; writing its 0 at offset 0 would damage
        // the magic instead.
        if (c.cut == 0) bad[c.at] = c.value;
        bad.resize(bad.size() - c.cut);
        // The section size is kept in step with the file, 54 instead of 55 after the cut.
        // Otherwise the resource would be refused for readings past its end, and the entry itself
        // would not be tested.
        PutLe32(bad.data() + 56, uint32_t(bad.size() - 64));
        StopVoiceOutput();
        WriteFile("Resource4_8.irf", bad);
        StartVoiceOutput();
        EXPECT_EQ(IsTtsEngineReady(), 0);
    }
    StopVoiceOutput();
    WriteFile("Resource4_8.irf", good);
    StartVoiceOutput();
    ASSERT_EQ(IsTtsEngineReady(), 1);
    g_MainSettings->TtsVoiceOn = 1;
    const struct {
        const char16_t* text;
        const char* given;
    } said[] = {{u"目的地", "mu4 di4 di4"},
                {u"到目的地", "到 mu4 di4 di4"},
                {u"目的", "目的"}}; // no word of the dictionary
    // The duplicate's de5 must not appear. The word is also found inside a longer sentence, where
    // 到 has no reading and stays a character.
    for (const auto& s : said) {
        SpeakPromptText(s.text);
        char out[200];
        TtsKitStandin_LastText(out, sizeof out);
        EXPECT_STREQ(out, s.given);
    }
}

TEST_F(TtsKitTest, TheVoiceIsLoadedOncePerStartAndAgainOnlyForAnotherSpeaker) {
    g_MainSettings->TtsVoiceOn = 1;
    g_MainSettings->TtsVoiceStyle = 0;
    StopVoiceOutput();
    StartDriver();
    ASSERT_EQ(IsTtsEngineReady(), 1);
    const int32_t atStart = TtsKitStandin_VoiceLoads();
    // Later sentences are compared with this count, so the test doesn't depend on whether the
    // voice is loaded at the start or not.
    EXPECT_LE(atStart, 1);
    for (const char16_t* text : {u"前方", u"右转", u"到达目的地"})
        SpeakPromptText(text);
    EXPECT_EQ(TtsKitStandin_VoiceLoads(), atStart);
    // The style changes while the driver runs. The two sentences after it may add only one load
    // between them.
    SetTtsVoiceStyle(2); // another speaker is another voice
    SpeakPromptText(u"前方");
    SpeakPromptText(u"左转");
    EXPECT_EQ(TtsKitStandin_VoiceLoads(), atStart + 1);
}

TEST_F(TtsKitTest, SpeechStaysAtOrBelowMinusOneDecibelFullScale) {
    // Twice eSpeak's normal volume drives its loudest syllables past full scale.
    for (int32_t volume : {32767, 65534}) {
        // The volume is handed to the engine at the start, so it is set before the restart.
        g_NaviConfig.TtsParamB = volume;
        StopVoiceOutput();
        StartDriver();
        Sent().clear();
        SpeakPromptText(u"您已到达目的地附近，本次导航结束");
        ASSERT_EQ(Sent().size(), 1u);
        const std::vector<uint8_t>& b = Sent()[0].bytes;
        // The largest absolute sample after the 44-byte header. Samples are widened to 32 bits
        // first, so that -32768 has an absolute value. The limit 29204 is 32767 lowered by 1 dB.
        int32_t peak = 0;
        for (size_t i = 44; i + 1 < b.size(); i += 2)
            peak = std::max(peak, std::abs(int32_t(GetLeI16(b.data() + i))));
        EXPECT_LE(peak, 29204) << volume;
        EXPECT_GT(peak, 8000) << volume; // still speech, not silence
    }
}

TEST_F(TtsKitTest, MarksBecomeSyllablesAndAreNeverRead) {
    char out[200];
    // A mark replaces the character before it, so 左[=zuo2] becomes zuo2 and 左 itself is not spoken
    // as well.
    TtsKitSpeechText(u"向左[=zuo2]转[=zhuan3]", -1, out, sizeof out);
    EXPECT_STREQ(out, "向 zuo2 zhuan3");
    // A mark after a letter and a mark without a syllable are both dropped, and the characters
    // before them stay.
    TtsKitSpeechText(u"A[=zuo2]路[=   3]口", -1, out, sizeof out);
    EXPECT_STREQ(out, "A路口");
}

} // namespace test_speech_text
