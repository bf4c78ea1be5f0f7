// The prompt player's images: clips joined, wave pieces, the camera tone, the tone join, the
// alternating buffers. Each image is also opened by sox and Python's wave module.
#include "tests/guidance/voice_fixture.h"
#include "core/mainsettings.h"
#include "guidance/voice/prompt_player.h"
#include "guidance/voice/tts_driver.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"

#include <cstring>
#include <fstream>

namespace test_prompt_player {

// Captures the images the prompt player sends and checks them byte by byte. A test installs a
// small voice package or writes a wave file, passes a list to PlayPrompt or PlayTextPromptList,
// and reads the result from Sent(). Clips are filled with one constant value, so a sample's value
// tells which clip it came from and its position tells the order. Chunk, Fmt, Samples and Riff
// build the wave files used as pieces, and ToneJoinTest covers a tone placed before speech.
class PromptPlayerTest : public VoiceTest {
protected:
    std::string Keep(const SentSound& s, const std::string& name) {
        return WriteFile(name, s.bytes);
    }
};

// Holds an image to the plain 44-byte header, with the data size at byte 40. An ASSERT in here
// leaves this helper but not the test that called it.
void ExpectWellFormed(const std::vector<uint8_t>& b) {
    // Must come first: the size fields below lie inside these 44 bytes.
    ASSERT_GE(b.size(), 44u);
    EXPECT_EQ(std::memcmp(b.data(), "RIFF", 4), 0);
    EXPECT_EQ(Le32At(b, 4) + 8, b.size()); // sent whole: the RIFF size and its 8 bytes
    EXPECT_EQ(Le32At(b, 40) + 44, b.size());
}

TEST_F(PromptPlayerTest, ThreeClipsJoinIntoOneImage) {
    InstallPackage(OneSet({Clip(10, 0), Clip(100, 1), Clip(200, 2), Clip(300, 3)}));
    // The middle item has kind 1 but a small number as its value, and it still plays as clip 2.
    PromptItem items[] = {{0, 1}, {1, 2}, {0, 3}};
    PlayPrompt(3, items);
    ASSERT_EQ(Sent().size(), 1u);
    const SentSound& s = Sent()[0];
    EXPECT_EQ(s.kind, 0u);
    // 100 + 200 + 300 samples of 2 bytes make 1,200.
    EXPECT_EQ(s.bytes.size(), 44u + 1200u);
    ExpectWellFormed(s.bytes);
    // Samples in order: 100 ones, 200 twos, 300 threes.
    EXPECT_EQ(GetLeI16(s.bytes.data() + 44), 1);
    EXPECT_EQ(GetLeI16(s.bytes.data() + 44 + 2 * 99), 1);
    // Sample 100 is the first of clip 2, and sample 599 is the last of clip 3.
    EXPECT_EQ(GetLeI16(s.bytes.data() + 44 + 2 * 100), 2);
    EXPECT_EQ(GetLeI16(s.bytes.data() + 44 + 2 * 599), 3);
    std::string path = Keep(s, "three.wav");
    // Rate, number of samples and bytes a sample; 600 samples at 16,000 a second last 0.0375 s.
    EXPECT_EQ(PythonWaveInfo(path), "16000 600 2");
    EXPECT_EQ(SoxInfo(path), "16000 600 0.037500");
}

// A text list of clips alone (the clip voice's camera warning) plays its clips joined; clip
// ids beside a text stay out of the speech.
TEST_F(PromptPlayerTest, ATextListOfClipsAlonePlaysTheClips) {
    InstallPackage(OneSet({Clip(10, 0), Clip(100, 1), Clip(200, 2)}));
    PromptItem clips[] = {{0, 1}, {0, 2}};
    PlayTextPromptList(2, clips);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].bytes.size(), 44u + 600u);
    ExpectWellFormed(Sent()[0].bytes);
    // Clip 1 fills samples 0 to 99, so a 2 here shows that clip 2 follows directly.
    EXPECT_EQ(GetLeI16(Sent()[0].bytes.data() + 44 + 2 * 100), 2);
}

TEST_F(PromptPlayerTest, ClipsOfAnotherFormatOrOutOfRangeAreLeftOut) {
    InstallPackage(OneSet({Clip(10, 0), Clip(100, 1), Clip(100, 2, 8000)}));
    // Clip 2 has a rate of 8,000, ids 264 and 900 lie past the three installed clips, and -1 is
    // what GetPromptItem gives for an unknown id. What remains is clip 1 with its 200 bytes.
    PromptItem items[] = {{0, 1}, {0, 2}, {0, 264}, {0, 900}, {1, -1}};
    PlayPrompt(5, items);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].bytes.size(), 44u + 200u);
}

std::vector<uint8_t> Chunk(const char* id, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> out(8 + body.size());
    std::memcpy(out.data(), id, 4);
    // The size leaves out the padding byte, as RIFF requires, so a reader has to round it up to
    // find the next chunk.
    PutLe32(out.data() + 4, uint32_t(body.size()));
    std::copy(body.begin(), body.end(), out.begin() + 8);
    // A 3-byte body takes 8 + 3 + 1 = 12 bytes in the file.
    if (body.size() % 2 == 1) out.push_back(0);
    return out;
}

// Describes 16-bit mono PCM: 2 bytes a sample, so the byte rate is twice the rate. The size must
// be at least 16; bytes beyond that stay zero.
std::vector<uint8_t> Fmt(uint32_t size, uint32_t rate = 16000) {
    std::vector<uint8_t> f(size, 0);
    PutLe16(f.data(), 1);
    PutLe16(f.data() + 2, 1);
    PutLe32(f.data() + 4, rate);
    PutLe32(f.data() + 8, rate * 2);
    PutLe16(f.data() + 12, 2);
    PutLe16(f.data() + 14, 16);
    return f;
}

std::vector<uint8_t> Riff(std::vector<std::vector<uint8_t>> chunks, int32_t cut = 0) {
    std::vector<uint8_t> out(12);
    std::memcpy(out.data(), "RIFF", 4);
    std::memcpy(out.data() + 8, "WAVE", 4);
    for (auto& c : chunks)
        out.insert(out.end(), c.begin(), c.end());
    // Written before the cut, so a shortened file still claims its full length.
    PutLe32(out.data() + 4, uint32_t(out.size() - 8));
    out.erase(out.end() - cut, out.end());
    return out;
}

std::vector<uint8_t> Samples(int32_t n, int16_t v) {
    std::vector<uint8_t> b(size_t(n) * 2);
    for (int32_t i = 0; i < n; ++i)
        PutLe16(b.data() + 2 * i, uint16_t(v));
    return b;
}

// Clip 1 goes first in the list and gives 100 bytes of its own, so a refused piece shows as an
// image with nothing added instead of as no image. In the short case 80 bytes of data lose 21, and
// the 59 left hold 29 whole samples.
TEST_F(PromptPlayerTest, WavePiecesAreReadByTheirChunks) {
    InstallPackage(OneSet({Clip(10, 0), Clip(50, 9)}));
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        size_t samplesTaken; // appended after clip 1's 50 samples
    } cases[] = {
        {"fmt 16", Riff({Chunk("fmt ", Fmt(16)), Chunk("data", Samples(40, 5))}), 40},
        {"fmt 18", Riff({Chunk("fmt ", Fmt(18)), Chunk("data", Samples(40, 5))}), 40},
        {"fmt 50 refused", Riff({Chunk("fmt ", Fmt(50)), Chunk("data", Samples(40, 5))}), 0},
        {"odd and LIST chunks first",
         Riff({Chunk("fmt ", Fmt(16)), Chunk("junk", {1, 2, 3}),
               Chunk("LIST", {'I', 'N', 'F', 'O'}), Chunk("data", Samples(40, 5))}),
         40},
        {"short data", Riff({Chunk("fmt ", Fmt(16)), Chunk("data", Samples(40, 5))}, 21), 29},
        {"another rate", Riff({Chunk("fmt ", Fmt(16, 22050)), Chunk("data", Samples(40, 5))}), 0},
        {"no data chunk", Riff({Chunk("fmt ", Fmt(16))}), 0},
        {"data length past the file",
         [] {
             auto f = Riff({Chunk("fmt ", Fmt(16)), Chunk("data", Samples(40, 5))});
             // Byte 40 is the data chunk's size: 12 bytes of RIFF header, 24 of the fmt chunk and
             // 4 of the id come before it. The reader has to stop at the 40 samples really there.
             PutLe32(f.data() + 40, 0x7FFFFFF0);
             return f;
         }(),
         40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sent().clear();
        std::string path = WriteFile("piece.wav", c.file);
        PromptItem items[] = {{0, 1},
                              {2, reinterpret_cast<intptr_t>("\\Storage Card\\Navi\\piece.wav")}};
        PlayPrompt(2, items);
        ASSERT_EQ(Sent().size(), 1u);
        EXPECT_EQ(Sent()[0].bytes.size(), 44u + 100u + 2 * c.samplesTaken);
        // The sizes in the header must match what was taken, not what the piece claimed.
        ExpectWellFormed(Sent()[0].bytes);
        (void)path;
    }
}

TEST_F(PromptPlayerTest, AWaveFileAloneIsTheImage) {
    std::string path = WriteFile("alone.wav", Riff({Chunk("fmt ", Fmt(18)), Chunk("LIST", {1, 2}),
                                                    Chunk("data", Samples(30, 7))}));
    PromptItem item{2, reinterpret_cast<intptr_t>("\\Storage Card\\Navi\\alone.wav")};
    PlayPrompt(1, &item);
    ASSERT_EQ(Sent().size(), 1u);
    // In the source an 18-byte fmt and a LIST chunk push the data past byte 44, so passing this
    // check means the header was built anew.
    ExpectWellFormed(Sent()[0].bytes);
    std::string kept = Keep(Sent()[0], "kept.wav");
    EXPECT_EQ(PythonWaveInfo(kept), "16000 30 2");
    (void)path;
}

TEST_F(PromptPlayerTest, TheCameraToneGoesAloneAsAWholeFile) {
    std::vector<uint8_t> tone = MakeCameraTone();
    ASSERT_LT(tone.size(), 61440u);
    WriteFile("voice/FEDOG.wav", tone);
    char path[300];
    CameraTonePath(path, sizeof path);
    EXPECT_EQ(std::string(path), std::string(GetProgramDir()) + "\\voice\\FEDOG.wav");
    PromptItem item{2, reinterpret_cast<intptr_t>(path)};
    PlayPrompt(1, &item);
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].kind, 1u);
    // Unlike alone.wav, the tone goes out byte for byte as it is on disk.
    EXPECT_EQ(Sent()[0].bytes, tone);
    std::string kept = Keep(Sent()[0], "fedog.wav");
    EXPECT_EQ(PythonWaveInfo(kept), "16000 " + std::to_string((tone.size() - 44) / 2) + " 2");
}

TEST_F(PromptPlayerTest, MutedSendsNothing) {
    // Clip 1 is present and playable, so muting is what keeps it from being sent.
    InstallPackage(OneSet({Clip(10, 0), Clip(100, 1)}));
    g_MainSettings->VoiceMuted = 1;
    PromptItem item{0, 1};
    PlayPrompt(1, &item);
    SpeakPromptText(u"测试");
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PromptPlayerTest, BuffersAlternateAndThePlayingOneStaysIntact) {
    InstallPackage(OneSet({Clip(10, 0), Clip(100, 1), Clip(100, 2), Clip(100, 3)}));
    PromptItem one{0, 1}, two{0, 2}, three{0, 3};
    // The index names the buffer the next prompt will fill: 0 at first, 1 after one prompt, 0
    // again after two.
    EXPECT_EQ(PromptBufferIndex(), 0);
    PlayPrompt(1, &one);
    EXPECT_EQ(PromptBufferIndex(), 1);
    auto* a = static_cast<const uint8_t*>(CurrentPromptBuffer());
    std::vector<uint8_t> first(a, a + Sent()[0].bytes.size());
    PlayPrompt(1, &two); // fills B
    EXPECT_EQ(PromptBufferIndex(), 0);
    EXPECT_EQ(first, Sent()[0].bytes); // A still holds the first prompt
    // The second prompt must lie at another address, because the first may still be playing from
    // its own.
    EXPECT_NE(static_cast<const uint8_t*>(CurrentPromptBuffer()), a);
    PlayPrompt(1, &three); // A again
    EXPECT_EQ(static_cast<const uint8_t*>(CurrentPromptBuffer()), a);
    ASSERT_EQ(Sent().size(), 3u);
    EXPECT_EQ(GetLeI16(Sent()[2].bytes.data() + 44), 3);
}

class ToneJoinTest : public VoiceTest {
protected:
    void SetUp() override {
        VoiceTest::SetUp();
        StartDriver(); // the fake engine
        g_MainSettings->TtsVoiceOn = 1;
    }
    void Install(std::vector<uint8_t> tone) {
        auto sets = OneSet({Clip(10, 0), tone});
        // Kind 1 means clip only, so entry 1 stays a tone although the speech voice is on.
        sets[0].entries[1].kind = 1;
        InstallPackage(sets);
    }
    // The tone comes before the text in the list, the order in which the two are joined.
    void Speak(const char16_t* text) {
        PromptItem items[] = {{0, 1}, {1, reinterpret_cast<intptr_t>(text)}};
        PlayTextPromptList(2, items);
    }
};

TEST_F(ToneJoinTest, TheToneGoesInFrontOfTheSpeechWithItsHeadSkipped) {
    std::vector<uint8_t> tone = MakeToneClip();
    Install(tone);
    Speak(u"开始");
    ASSERT_EQ(Sent().size(), 1u);
    const std::vector<uint8_t>& b = Sent()[0].bytes;
    ExpectWellFormed(b);
    // The tone's size is rounded down to a multiple of 4, then 1,024 is taken off. A tone of 3,002
    // bytes gives 3,000 and t = 1,976: 1,464 bytes copied from offset 512, then 512 of silence.
    uint32_t t = uint32_t(tone.size() & ~size_t(3)) - 1024;
    uint32_t speech = 2 * 160 * 2; // two characters of the fake engine
    EXPECT_EQ(b.size(), 44u + t + speech);
    // The gap: the tone after its first 512 bytes, then 512 silent bytes, then the speech.
    EXPECT_EQ(std::memcmp(b.data() + 44, tone.data() + 512, t - 512), 0);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 44 + t - 512, b.begin() + 44 + t),
              std::vector<uint8_t>(512, 0));
    // The fake engine's samples start with the character's low byte, so this is where the speech
    // begins.
    EXPECT_EQ(b[44 + t], uint8_t(u'开'));
    std::string kept = WriteFile("joined.wav", b);
    EXPECT_EQ(PythonWaveInfo(kept), "16000 " + std::to_string((t + speech) / 2) + " 2");
}

// 1,444 - 1,024 leaves 420, less than the 512 bytes to be skipped, so the image holds the header
// and 640 bytes of speech.
TEST_F(ToneJoinTest, AShortToneGoesWithoutTheTone) {
    Install(Clip(700, 100)); // 1,444 bytes: T would be below its 512-byte head
    Speak(u"开始");
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0].bytes.size(), 44u + 2 * 160 * 2);
}

// Four characters of 65,000 samples make 520,000 bytes, which leaves too little room for the tone;
// the speech is kept and the tone dropped.
TEST_F(ToneJoinTest, ALongSpeechGoesWithoutTheTone) {
    Install(MakeToneClip());
    Fake().samplesPerChar = 65000; // four characters nearly fill the buffer
    Speak(u"开始导航");
    ASSERT_EQ(Sent().size(), 1u);
    ExpectWellFormed(Sent()[0].bytes);
    // The first data byte belongs to the speech, so nothing was put in front of it.
    EXPECT_EQ(Sent()[0].bytes[44], uint8_t(u'开'));
}

} // namespace test_prompt_player
