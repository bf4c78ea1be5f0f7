#include "host/standins/ttskit/resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoffHz = 7300.0;
constexpr double kInputRate = 22050.0;
constexpr int32_t kBatch = 256;

// Rounds half up, as floor(v + 0.5) does, within the peak; without branches (speech crosses
// zero at random) and without the library call floor is on the base x86-64.
int16_t Clip(float v) {
    const float t = std::min(std::max(v + 0.5f, -float(RESAMPLE_PEAK)), float(RESAMPLE_PEAK));
    const int32_t r = static_cast<int32_t>(t); // toward zero
    return static_cast<int16_t>(r - (static_cast<float>(r) > t ? 1 : 0));
}

// The 32-tap inner product in eight lanes summed apart, so the compiler keeps them in vector
// registers (one running sum is a chain of dependent adds it may not reorder), and the lanes
// folded as two halves of four, the shape its vectoriser takes (another fold left it scalar).
// The order of the adds differs from a single sum's by float rounding only.
constexpr int32_t kLanes = 8;
static_assert(2 * RESAMPLE_HALF_TAPS % kLanes == 0);
float Taps(const float* x, const float* h) {
    float lane[kLanes] = {};
    for (int32_t k = 0; k < 2 * RESAMPLE_HALF_TAPS; k += kLanes)
        for (int32_t j = 0; j < kLanes; ++j)
            lane[j] += x[k + j] * h[k + j];
    float q[4];
    for (int32_t j = 0; j < 4; ++j)
        q[j] = lane[j] + lane[j + 4];
    return (q[0] + q[2]) + (q[1] + q[3]);
}

// Emits every output sample whose taps lie in the input held, up to limit.
void Emit(Resampler* r, int64_t limit, ResampleSinkFn sink, void* context) {
    int16_t batch[kBatch];
    int32_t n = 0;
    const int64_t end = r->inputBase + r->inputCount;
    // The output's place in the input, i + phase / 320, steps by 441 / 320 a sample: stepped, not
    // divided again (a 64-bit division a sample).
    const int64_t pos = r->outputNext * RESAMPLE_DOWN;
    int64_t i = pos / RESAMPLE_UP;
    int32_t phase = static_cast<int32_t>(pos % RESAMPLE_UP);
    int32_t row = static_cast<int32_t>(r->outputNext % RESAMPLE_UP);
    while (r->outputNext < limit) {
        if (i + RESAMPLE_HALF_TAPS >= end) break;
        const float* x = r->input + (i - RESAMPLE_HALF_TAPS + 1 - r->inputBase);
        batch[n++] = Clip(Taps(x, r->coeff[row]));
        ++r->outputNext;
        if (++row == RESAMPLE_UP) row = 0;
        // 441 / 320 is one and a bit: the place moves on one input sample or two.
        phase += RESAMPLE_DOWN - RESAMPLE_UP;
        const int32_t two = phase >= RESAMPLE_UP ? 1 : 0;
        phase -= two * RESAMPLE_UP;
        i += 1 + two;
        if (n == kBatch) {
            sink(context, batch, n);
            n = 0;
        }
    }
    if (n > 0) sink(context, batch, n);
    // Keep only what the next output sample still needs.
    int64_t keepFrom = (r->outputNext * RESAMPLE_DOWN) / RESAMPLE_UP - RESAMPLE_HALF_TAPS + 1;
    int64_t drop = keepFrom - r->inputBase;
    if (drop > r->inputCount) drop = r->inputCount;
    if (drop > 0) {
        std::memmove(r->input, r->input + drop,
                     static_cast<size_t>(r->inputCount - drop) * sizeof(float));
        r->inputCount -= static_cast<int32_t>(drop);
        r->inputBase += drop;
    }
}

void Append(Resampler* r, const int16_t* samples, int32_t count, int64_t limit, ResampleSinkFn sink,
            void* context) {
    while (count > 0) {
        int32_t room = RESAMPLE_INPUT_ROOM - r->inputCount;
        int32_t take = count < room ? count : room;
        // Converted once here, not once for each of the 32 outputs a sample feeds.
        float* to = r->input + r->inputCount;
        for (int32_t k = 0; k < take; ++k)
            to[k] = samples != nullptr ? static_cast<float>(samples[k]) : 0.0f;
        r->inputCount += take;
        count -= take;
        if (samples != nullptr) samples += take;
        Emit(r, limit, sink, context);
    }
}

} // namespace

void ResamplerInit(Resampler* r) {
    const double band = 2.0 * kCutoffHz / kInputRate;
    for (int32_t row = 0; row < RESAMPLE_UP; ++row) {
        const int32_t phase = row * RESAMPLE_DOWN % RESAMPLE_UP;
        double frac = static_cast<double>(phase) / RESAMPLE_UP;
        double taps[2 * RESAMPLE_HALF_TAPS];
        double sum = 0.0;
        for (int32_t k = 0; k < 2 * RESAMPLE_HALF_TAPS; ++k) {
            double t = (k - RESAMPLE_HALF_TAPS + 1) - frac;
            double x = band * t;
            double sinc = std::fabs(x) < 1e-12 ? 1.0 : std::sin(kPi * x) / (kPi * x);
            double w = t / RESAMPLE_HALF_TAPS;
            double window = std::fabs(w) >= 1.0
                                ? 0.0
                                : 0.42 + 0.5 * std::cos(kPi * w) + 0.08 * std::cos(2.0 * kPi * w);
            taps[k] = band * sinc * window;
            sum += taps[k];
        }
        for (int32_t k = 0; k < 2 * RESAMPLE_HALF_TAPS; ++k)
            r->coeff[row][k] = static_cast<float>(taps[k] / sum * RESAMPLE_GAIN);
    }
    ResamplerReset(r);
}

void ResamplerReset(Resampler* r) {
    // The samples before the stream are silence.
    for (float& x : r->input)
        x = 0.0f;
    r->inputCount = RESAMPLE_HALF_TAPS - 1;
    r->inputBase = -(RESAMPLE_HALF_TAPS - 1);
    r->outputNext = 0;
    r->realInput = 0;
}

void ResamplerFeed(Resampler* r, const int16_t* samples, int32_t count, ResampleSinkFn sink,
                   void* context) {
    if (samples == nullptr || count <= 0) return;
    r->realInput += count;
    Append(r, samples, count, INT64_MAX, sink, context);
}

void ResamplerFlush(Resampler* r, ResampleSinkFn sink, void* context) {
    int64_t total = (r->realInput * RESAMPLE_UP + RESAMPLE_DOWN - 1) / RESAMPLE_DOWN;
    Append(r, nullptr, RESAMPLE_HALF_TAPS, total, sink, context);
    Emit(r, total, sink, context);
}
