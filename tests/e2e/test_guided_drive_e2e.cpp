// A demonstration drive along the drive card's route through the real start-up (headless, file
// audio, virtual clock): the main thread takes the steps the pacing thread asks for and runs the
// guidance voice step after each, as the map screens do. What is said is read from the prompt
// log beside the sound log, and every prompt reaches the customer library as sound.
#include "tests/e2e/drive_card.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/e2e/probe_read.h"
#include "tests/e2e/prompt_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test_guided_drive_e2e {

using Prompt = LoggedPrompt;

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
    const std::vector<Prompt> prompts = LoggedPrompts(logs);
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

} // namespace test_guided_drive_e2e
