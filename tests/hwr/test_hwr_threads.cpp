// Separate states are independent: recognitions on several threads at once, each with its own
// state (as the card kit renders and trains), give what one thread gives alone.
#include "tests/hwr/hwr_test_models.h"

#include <gtest/gtest.h>

#include <thread>

namespace test_hwr_threads {
using hwr_test_support::Line;
using hwr_test_support::PenInput;
using hwr_test_support::Stroke;

std::vector<std::vector<uint16_t>> RecogniseAll(const std::vector<std::vector<int16_t>>& inputs) {
    hwr_test_support::TestState t;
    std::vector<std::vector<uint16_t>> out;
    for (const auto& in : inputs) {
        const HwrResult* r = HwrRecognize(t.state, 511, 17, in.data());
        out.emplace_back(r->codes, r->codes + r->count);
    }
    return out;
}

TEST(HwrThreads, StatesOnSeparateThreadsGiveWhatOneThreadGives) {
    std::vector<std::vector<int16_t>> inputs;
    for (int16_t k = 0; k < 16; ++k) {
        std::vector<Stroke> strokes;
        for (int16_t s = 0; s <= k % 6; ++s)
            strokes.push_back(Line(10 + 5 * k, 10 + 12 * s, 120 - 4 * s, 30 + 9 * ((k + s) % 9)));
        inputs.push_back(PenInput(strokes));
    }
    std::vector<std::vector<std::vector<uint16_t>>> results(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] { results[i] = RecogniseAll(inputs); });
    for (auto& t : threads)
        t.join();
    std::vector<std::vector<uint16_t>> alone = RecogniseAll(inputs);
    for (const auto& r : results)
        EXPECT_EQ(r, alone);
}

} // namespace test_hwr_threads
