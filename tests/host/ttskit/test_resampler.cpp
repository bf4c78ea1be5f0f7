// The speech stand-in's resampler from eSpeak NG's 22,050 Hz to the prompts' 16 kHz, against a
// model that evaluates the same windowed-sinc filter at each output's place in double precision
// from the formula, with neither the phase table, the stepping nor the streaming.
#include "host/standins/ttskit/resampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace test_resampler {

constexpr double kPi = 3.14159265358979323846;

// The filter as the header states it: Blackman-windowed sinc, 32 taps, cut-off 7.3 kHz, each
// phase's taps summing to -1 dB, the output rounded half up and held within -1 dBFS.
std::vector<int16_t> Model(const std::vector<int16_t>& in) {
    const double band = 2.0 * 7300.0 / 22050.0;
    const int64_t outputs = (int64_t(in.size()) * 320 + 440) / 441;
    std::vector<int16_t> out;
    for (int64_t n = 0; n < outputs; ++n) {
        const int64_t at = n * 441 / 320;
        const double frac = double(n * 441 % 320) / 320;
        double sum = 0, weights = 0;
        for (int64_t m = at - 15; m <= at + 16; ++m) {
            const double t = double(m - at) - frac;
            const double x = band * t;
            const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            const double w = t / 16;
            const double window =
                std::fabs(w) >= 1 ? 0
                                  : 0.42 + 0.5 * std::cos(kPi * w) + 0.08 * std::cos(2 * kPi * w);
            const double h = band * sinc * window;
            weights += h;
            if (m >= 0 && m < int64_t(in.size())) sum += h * in[size_t(m)];
        }
        const double y = std::floor(sum / weights * RESAMPLE_GAIN + 0.5);
        out.push_back(int16_t(std::clamp(y, -double(RESAMPLE_PEAK), double(RESAMPLE_PEAK))));
    }
    return out;
}

void Keep(void* context, const int16_t* samples, int32_t count) {
    auto* out = static_cast<std::vector<int16_t>*>(context);
    out->insert(out->end(), samples, samples + count);
}

// Fed in pieces of `piece` samples (the kit hands eSpeak's chunks on as they come).
std::vector<int16_t> Resample(Resampler* r, const std::vector<int16_t>& in, size_t piece) {
    std::vector<int16_t> out;
    ResamplerReset(r);
    for (size_t i = 0; i < in.size(); i += piece)
        ResamplerFeed(r, in.data() + i, int32_t(std::min(piece, in.size() - i)), Keep, &out);
    ResamplerFlush(r, Keep, &out);
    return out;
}

// Speech-like: two tones and a noise, with full-scale bursts that the -1 dBFS limit clips.
std::vector<int16_t> Signal(size_t count) {
    std::vector<int16_t> s(count);
    uint32_t seed = 12345;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = double(int32_t(seed >> 16) - 32768) / 32768;
        double v =
            14000 * std::sin(0.031 * double(i)) + 6000 * std::sin(0.9 * double(i)) + 3000 * noise;
        if (i % 5000 < 300) v *= 3;
        s[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
    }
    return s;
}

class ResamplerTest : public ::testing::Test {
protected:
    void SetUp() override { ResamplerInit(r.get()); }
    std::unique_ptr<Resampler> r = std::make_unique<Resampler>();
};

// Within one step of the model at every sample, whatever the pieces: the inner product's float
// sums may round a sample the other way, no more.
TEST_F(ResamplerTest, EveryPieceSizeGivesTheModelsSamplesWithinOneStep) {
    const std::vector<int16_t> in = Signal(22050 * 2 + 17);
    const std::vector<int16_t> model = Model(in);
    const std::vector<int16_t> whole = Resample(r.get(), in, in.size());
    ASSERT_EQ(whole.size(), model.size()); // ceil(input x 320 / 441)
    int32_t worst = 0, differing = 0;
    for (size_t n = 0; n < model.size(); ++n) {
        const int32_t d = std::abs(int32_t(whole[n]) - model[n]);
        worst = std::max(worst, d);
        differing += d != 0;
    }
    EXPECT_LE(worst, 1);
    EXPECT_LT(differing, int32_t(model.size() / 100)) << "of " << model.size();
    for (size_t piece :
         {size_t(1), size_t(7), size_t(441), size_t(2047), size_t(2048), size_t(5000)}) {
        SCOPED_TRACE(piece);
        EXPECT_EQ(Resample(r.get(), in, piece), whole);
    }
}

TEST_F(ResamplerTest, ShortStreamsAndSilenceAtTheEdges) {
    for (size_t count : {size_t(0), size_t(1), size_t(2), size_t(31), size_t(441), size_t(442)}) {
        SCOPED_TRACE(count);
        const std::vector<int16_t> in(count, 20000);
        const std::vector<int16_t> out = Resample(r.get(), in, 3);
        const std::vector<int16_t> model = Model(in);
        ASSERT_EQ(out.size(), model.size());
        for (size_t n = 0; n < out.size(); ++n)
            EXPECT_LE(std::abs(int32_t(out[n]) - model[n]), 1) << n;
    }
}

// The level a tone keeps: -1 dB in the pass band, held at -1 dBFS at full scale, and a tone
// above the 8 kHz the prompts can carry taken down.
TEST_F(ResamplerTest, TonesKeepTheirLevelInTheBandAndLoseItAbove) {
    auto peak = [&](double hz, double amplitude) {
        std::vector<int16_t> in(22050);
        for (size_t i = 0; i < in.size(); ++i)
            in[i] = int16_t(std::lround(amplitude * std::sin(2 * kPi * hz * double(i) / 22050)));
        const std::vector<int16_t> out = Resample(r.get(), in, 512);
        int32_t top = 0;
        for (size_t n = 2000; n + 2000 < out.size(); ++n)
            top = std::max(top, std::abs(int32_t(out[n])));
        return top;
    };
    EXPECT_NEAR(peak(1000, 10000), 10000 * RESAMPLE_GAIN, 60);
    EXPECT_EQ(peak(1000, 32767), RESAMPLE_PEAK);
    EXPECT_LT(peak(9000, 10000), 100); // 40 dB down: it would fold back to 7 kHz
}

} // namespace test_resampler
