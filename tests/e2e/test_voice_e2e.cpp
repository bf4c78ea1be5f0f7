// The sample card's voice through the real start-up: the GPS notice of the sample drive, the
// feedback tone after a drag of the volume knob, each reaching the customer library as a WAV
// image that the launcher's log keeps (file audio backend); the place alert of a card used
// before, as its prompt log records it.
#include "tests/e2e/prompt_log.h"
#include "tests/harness/card_test.h"
#include "tests/harness/startable_card.h"
#include "tools/cfgkit/cfgkit.h"

#include "port/win_debug.h"
#include "port/win_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace test_voice_e2e {

struct Clip {
    std::string name;
    uint32_t rate = 0;
    uint16_t bits = 0, channels = 0;
    double seconds = 0;
    double rms = 0; // of full scale
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

// The clips the log kept, in order, read as canonical PCM images.
std::vector<Clip> KeptClips(const std::string& logs) {
    std::vector<std::string> names;
    if (std::filesystem::exists(logs + "/sound"))
        for (const auto& e : std::filesystem::directory_iterator(logs + "/sound"))
            names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::vector<Clip> clips;
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        Clip c;
        c.name = name;
        if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0 ||
            std::memcmp(b.data() + 8, "WAVEfmt ", 8) != 0 ||
            std::memcmp(b.data() + 36, "data", 4) != 0 || Le32(b, 4) + 8 != b.size()) {
            clips.push_back(c);
            continue;
        }
        c.channels = uint16_t(b[22] | b[23] << 8);
        c.rate = Le32(b, 24);
        c.bits = uint16_t(b[34] | b[35] << 8);
        uint32_t data = Le32(b, 40);
        double sum = 0;
        size_t n = 0;
        for (size_t i = 44; i + 1 < 44 + size_t(data) && i + 1 < b.size(); i += 2, ++n) {
            int16_t s = int16_t(b[i] | b[i + 1] << 8);
            sum += double(s) * s;
        }
        c.seconds = double(data) / (double(c.rate) * 2);
        c.rms = n > 0 ? std::sqrt(sum / double(n)) / 32768.0 : 0;
        clips.push_back(c);
    }
    return clips;
}

std::vector<std::string> LogLines(const std::string& logs, const std::string& part) {
    std::ifstream in(logs + "/debug_output.log");
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos) lines.push_back(line);
    return lines;
}

constexpr int kVolumeButtonX = 42, kVolumeButtonY = 305;
constexpr int kSliderX = 680, kSliderTop = 70, kSliderHeight = 180;

class VoiceEndToEnd : public HarnessCardTest {};

TEST_F(VoiceEndToEnd, TheSampleDriveSpeaksAndTheVolumeKnobSoundsItsTone) {
    // A freshly made sample card: its first start takes the configuration's volume.
    LayStartableCardOnTheMap(card_);
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    EXPECT_FALSE(LogLines(logs, "speech: engine started").empty()) << "the speech engine is up";
    // The replay gives a fix a second: the first fix and its notices come within half a minute.
    for (int i = 0; i < 300; ++i)
        HarnessAdvance(100);
    std::vector<Clip> gps = KeptClips(logs);
    // "GPS信号正常", once a run.
    ASSERT_EQ(gps.size(), 1u) << "the GPS notice reached the customer library";
    for (const Clip& c : gps) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.rate, 16000u);
        EXPECT_EQ(c.bits, 16);
        EXPECT_EQ(c.channels, 1);
        EXPECT_GT(c.rms, 0.02) << "sound, not silence";
        // Seven characters spoken at 0.15 to 0.6 s each.
        EXPECT_GT(c.seconds, 0.15 * 7);
        EXPECT_LT(c.seconds, 0.6 * 7);
    }
    // The volume knob dragged through the port: pen down, moves, up; the tone at pen up.
    HarnessTap(kVolumeButtonX, kVolumeButtonY);
    HarnessAdvance(200);
    const size_t before = KeptClips(logs).size();
    const int from = kSliderTop + kSliderHeight - 30, to = kSliderTop + 30;
    HarnessPen(port::kPenDown, kSliderX, from);
    HarnessAdvance(40);
    for (int y = from; y > to; y -= 20) {
        HarnessPen(port::kPenMove, kSliderX, y);
        HarnessAdvance(40);
    }
    HarnessPen(port::kPenUp, kSliderX, to);
    HarnessSettle();
    HarnessAdvance(200);
    std::vector<Clip> after = KeptClips(logs);
    ASSERT_EQ(after.size(), before + 1) << "one feedback tone";
    const Clip& tone = after.back();
    EXPECT_EQ(tone.rate, 16000u);
    EXPECT_GT(tone.rms, 0.05);
    EXPECT_GT(tone.seconds, 0.05);
    EXPECT_LT(tone.seconds, 0.3);
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
    EXPECT_EQ(result, 0);
}

// The sample drive starts beside 瓦杜兹市政厅, an address-book entry whose alert says its name.
// A card used once keeps the car there, so the next start-up's first paint of the map says the
// alert, and the first fix's GPS notice (class 0) follows it. The prompt log gives each prompt
// the class it was sent with: one class-6 line, the alert's, not two.
TEST_F(VoiceEndToEnd, OnACardUsedBeforeThePlaceAlertIsSaidOnceAtStartUp) {
    LayStartableCardOnTheMap(card_);
    const std::string placeAlert = "[" + Utf8(u"瓦杜兹市政厅") + "]";
    const std::string gpsNotice = "[" + Utf8(u"GPS信号正常") + "]";
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const std::string logs = card_ + "-log/" + std::to_string(start);
        ASSERT_TRUE(StartThroughStartUp(logs));
        for (int i = 0; i < 100; ++i)
            HarnessAdvance(100);
        int32_t result = -99;
        ASSERT_TRUE(HarnessStop(&result));
        EXPECT_EQ(result, 0);
        int alerts = 0, notices = 0, classSix = 0;
        std::string all;
        for (const LoggedPrompt& p : LoggedPrompts(logs)) {
            all += std::to_string(p.tick) + " class " + std::to_string(p.priority) + " " + p.items +
                   "\n";
            classSix += p.priority == 6 ? 1 : 0;
            if (p.items == placeAlert) {
                ++alerts;
                EXPECT_EQ(p.priority, 6) << all;
            }
            if (p.items == gpsNotice) {
                ++notices;
                EXPECT_EQ(p.priority, 0) << all;
            }
        }
        EXPECT_EQ(notices, 1) << all;
        // The first start finds the alert while the notice plays: refused and kept as said.
        EXPECT_EQ(alerts, start == 1 ? 0 : 1) << all;
        EXPECT_EQ(classSix, alerts) << all;
    }
}

} // namespace test_voice_e2e
