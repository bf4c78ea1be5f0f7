// The card kit's sample voice as the card gets it: two builds are the same bytes (this build's
// kit's and the sample card's, which the test run's card kit made: the Release build's for the
// sanitizer builds), and the package read back by the system holds 265 prompts worded without Latin
// letters, every clip in the speech format and audible, prompt 1 a clip-only beep with its silent
// head.
#include "guidance/voice/prompt_table.h"
#include "platform/le_bytes.h"
#include "platform/osadapt.h"
#include "port/win_file.h"
#include "tests/build_paths.h"
#include "tests/harness/file_bytes.h"
#include "tests/harness/startable_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace test_voice_kit {

// A clip's 16-bit samples, each read once: a read per sample per measure below took seconds
// of this test at its -O0 under the sanitizers.
std::vector<int16_t> Samples(const uint8_t* bytes, size_t count) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] = GetLeI16(bytes + 2 * i);
    return samples;
}

// The level of a clip while it sounds: the RMS of its 20 ms frames above -40 dBFS, in dBFS.
double SoundingLevel(const std::vector<int16_t>& samples) {
    const size_t count = samples.size();
    double sum = 0;
    size_t n = 0;
    for (size_t at = 0; at + 320 <= count; at += 320) {
        double frame = 0;
        for (size_t i = at; i < at + 320; ++i) {
            const double v = samples[i] / 32768.0;
            frame += v * v;
        }
        if (frame / 320 < 1e-4) continue;
        sum += frame;
        n += 320;
    }
    return n == 0 ? -100 : 10 * std::log10(sum / double(n));
}

TEST(VoiceKit, TheSampleVoiceIsReproducibleCompleteAndAudible) {
    char pattern[] = "/tmp/navi-voicekit-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = pattern;
    const std::string make = NaviBinaryDir() + "/tools/voicekit/make_voice ";
    ASSERT_EQ(std::system((make + root + "/a > /dev/null").c_str()), 0);
    for (const char* file : {"VOICEWAVE.VPK", "Resource4_8.irf", "voice/FEDOG.wav"}) {
        std::string cmp =
            "cmp -s " + root + "/a/" + file + " '" + SampleCardTemplate() + "/" + file + "'";
        EXPECT_EQ(std::system(cmp.c_str()), 0) << file;
    }
    EXPECT_LT(std::filesystem::file_size(root + "/a/voice/FEDOG.wav"), 61440u);
    ASSERT_EQ(port::MountCard(root + "/a"), 1);
    ASSERT_EQ(LoadPromptTable(GetProgramDir(), 1), 1);
    EXPECT_EQ(g_PromptCount, 265);
    const std::vector<uint8_t> file = ReadFileBytes(root + "/a/VOICEWAVE.VPK");
    std::vector<double> levels;
    for (int32_t id = 0; id < PROMPT_COUNT; ++id) {
        SCOPED_TRACE(id);
        const PromptTableEntry& e = g_PromptTable[id];
        std::u16string text(e.text);
        EXPECT_FALSE(text.empty());
        for (char16_t c : text)
            EXPECT_FALSE((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'));
        ASSERT_GT(e.clipSize, 44u);
        const uint8_t* clip = file.data() + e.clipOffset;
        EXPECT_EQ(GetLe32(clip + 24), 16000u);
        EXPECT_EQ(GetLe16(clip + 34), 16);
        EXPECT_EQ(GetLe32(clip + 40) + 44, e.clipSize);
        ASSERT_LE(size_t(e.clipOffset) + e.clipSize, file.size());
        const size_t n = (e.clipSize - 44) / 2;
        const std::vector<int16_t> samples = Samples(clip + 44, n);
        double sum = 0;
        int32_t peak = 0;
        for (int16_t sample : samples) {
            double s = sample / 32768.0;
            sum += s * s;
            peak = std::max(peak, std::abs(int32_t(sample)));
        }
        EXPECT_GT(std::sqrt(sum / double(n)), 0.02) << "audible";
        EXPECT_LE(peak, 29204) << "at most -1 dBFS";
        if (id != 1) levels.push_back(SoundingLevel(samples));
    }
    // The camera tone, mixed over speech, is as loud as the speech (within 2 dB) and keeps the
    // same headroom.
    {
        const std::vector<uint8_t> t = ReadFileBytes(root + "/a/voice/FEDOG.wav");
        ASSERT_GT(t.size(), 44u);
        std::nth_element(levels.begin(), levels.begin() + levels.size() / 2, levels.end());
        const double voice = levels[levels.size() / 2];
        const std::vector<int16_t> samples = Samples(t.data() + 44, (t.size() - 44) / 2);
        EXPECT_NEAR(SoundingLevel(samples), voice, 2.0);
        int32_t peak = 0;
        for (int16_t sample : samples)
            peak = std::max(peak, std::abs(int32_t(sample)));
        EXPECT_LE(peak, 29204);
    }
    EXPECT_EQ(g_PromptTable[1].kind, 1u);
    for (uint32_t i = 44; i < 512; ++i)
        ASSERT_EQ(file[g_PromptTable[1].clipOffset + i], 0) << "the tone's silent head";
    EXPECT_EQ(std::u16string(g_PromptTable[184].text), u"请沿当前道路行驶，听到下一条语音提示");
    ClearPromptTable();
    port::UnmountAll();
    std::filesystem::remove_all(root);
}

} // namespace test_voice_kit
