// A demonstration drive along the drive card's route through the real start-up (headless, file
// audio, virtual clock): the main thread takes the steps the pacing thread asks for and runs the
// guidance voice step after each, as the map screens do. What is said is read from the prompt
// log beside the sound log, and every prompt reaches the customer library as sound.
#include "tests/e2e/drive_card.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/e2e/probe_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Prompt {
    int slot = -1, distance = -1;
    std::string items;
};

std::vector<Prompt> PromptLines(const std::string& logs) {
    std::ifstream in(logs + "/debug_output.log");
    std::vector<Prompt> out;
    for (std::string line; std::getline(in, line);) {
        const size_t at = line.find("prompt tick=");
        if (at == std::string::npos) continue;
        Prompt p;
        const size_t slot = line.find("slot=", at), distance = line.find("distance=", at);
        const size_t items = line.find("items=", at);
        if (slot == std::string::npos || distance == std::string::npos ||
            items == std::string::npos)
            continue;
        p.slot = std::atoi(line.c_str() + slot + 5);
        p.distance = std::atoi(line.c_str() + distance + 9);
        p.items = line.substr(items + 6);
        out.push_back(p);
    }
    return out;
}

// The WAV images the file audio backend kept: their seconds of sound above silence.
std::vector<double> SoundSeconds(const std::string& logs) {
    std::vector<std::string> names;
    if (std::filesystem::exists(logs + "/sound"))
        for (const auto& e : std::filesystem::directory_iterator(logs + "/sound"))
            names.push_back(e.path().string());
    std::sort(names.begin(), names.end());
    std::vector<double> seconds;
    for (const std::string& name : names) {
        std::ifstream in(name, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
        if (b.size() < 44 || std::memcmp(b.data(), "RIFF", 4) != 0) continue;
        const uint32_t rate = uint32_t(b[24] | b[25] << 8 | b[26] << 16 | uint32_t(b[27]) << 24);
        double sum = 0;
        size_t n = 0;
        for (size_t i = 44; i + 1 < b.size(); i += 2, ++n) {
            const int16_t v = int16_t(b[i] | b[i + 1] << 8);
            sum += double(v) * v;
        }
        const double rms = n > 0 ? std::sqrt(sum / double(n)) / 32768.0 : 0;
        seconds.push_back(rms > 0.01 && rate > 0 ? double(n) / rate : 0);
    }
    return seconds;
}

class GuidedDriveEndToEnd : public HarnessCardTest {};

TEST_F(GuidedDriveEndToEnd, TheDemonstrationDriveIsGuidedAloudToTheDestination) {
    std::string points;
    int32_t p[6] = {};
    const std::string skip = LayDriveCard(card_, &points, p);
    if (!skip.empty()) GTEST_SKIP() << skip;
    const std::string logs = card_ + "-log";
    ASSERT_TRUE(StartThroughStartUp(logs));
    auto drive = LoadedEntry<int32_t (*)(int32_t)>(NaviProbedLibraryPath(), "NaviProbeDemoDrive");
    ASSERT_NE(drive, nullptr);
    intptr_t end = -1;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(drive(0)); }, &end));
    EXPECT_EQ(end, 0);
    int32_t steps = 0;
    for (; steps < 3000; ++steps) {
        ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(drive(1)); }, &end));
        HarnessAdvance(1000); // the prompt plays on while the car moves on
        if (end != 0) break;
    }
    EXPECT_EQ(end, 13) << "the route's end after " << steps << " steps";
    HarnessAdvance(3000);
    const std::vector<Prompt> prompts = PromptLines(logs);
    std::vector<Prompt> guidance;
    std::string all;
    for (const Prompt& q : prompts)
        if (q.slot >= 0) {
            guidance.push_back(q);
            all += "{" + std::to_string(q.slot) + " " + std::to_string(q.distance) + " " + q.items +
                   "}\n";
        }
    ASSERT_GE(guidance.size(), 4u) << all;
    // The arrival ends the drive: the destination's sentence and the end of the navigation.
    EXPECT_NE(guidance.back().items.find("本次导航结束"), std::string::npos) << all;
    // The camera before the destination is warned of (slot 4, the object ahead).
    const bool camera = std::any_of(guidance.begin(), guidance.end(), [](const Prompt& q) {
        return q.slot == 4 && q.items.find("限速") != std::string::npos;
    });
    EXPECT_TRUE(camera) << all;
    // The via point at the pictured junction is reached on the way.
    const bool via = std::any_of(guidance.begin(), guidance.end(), [](const Prompt& q) {
        return q.items.find("已到达") != std::string::npos;
    });
    EXPECT_TRUE(via) << all;
    // Announcements of a manoeuvre count down: the distance of each said before it is reached.
    for (const Prompt& q : guidance) {
        if (q.slot < 3) {
            EXPECT_GE(q.distance, -60) << all;
        }
    }
    // Every prompt became sound.
    const std::vector<double> seconds = SoundSeconds(logs);
    const auto heard =
        std::count_if(seconds.begin(), seconds.end(), [](double s) { return s > 0.1; });
    EXPECT_GE(size_t(heard), guidance.size()) << all;
    int32_t result = -99;
    EXPECT_TRUE(HarnessStop(&result));
}

} // namespace
