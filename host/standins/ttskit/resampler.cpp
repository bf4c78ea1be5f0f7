#include "host/standins/ttskit/resampler.h"

#include <cmath>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kCutoffHz = 7300.0;
constexpr double kInputRate = 22050.0;
constexpr int32_t kBatch = 256;

int16_t Clip(float v) {
    float r = std::floor(v + 0.5f);
    if (r > float(RESAMPLE_PEAK)) return RESAMPLE_PEAK;
    if (r < -float(RESAMPLE_PEAK)) return -RESAMPLE_PEAK;
    return static_cast<int16_t>(r);
}

// Emits every output sample whose taps lie in the input held, up to limit.
void Emit(Resampler* r, int64_t limit, ResampleSinkFn sink, void* context) {
    int16_t batch[kBatch];
    int32_t n = 0;
    const int64_t end = r->inputBase + r->inputCount;
    while (r->outputNext < limit) {
        int64_t pos = r->outputNext * RESAMPLE_DOWN;
        int64_t i = pos / RESAMPLE_UP;
        if (i + RESAMPLE_HALF_TAPS >= end) break;
        int32_t phase = static_cast<int32_t>(pos % RESAMPLE_UP);
        const int16_t* x = r->input + (i - RESAMPLE_HALF_TAPS + 1 - r->inputBase);
        const float* h = r->coeff[phase];
        float acc = 0.0f;
        for (int32_t k = 0; k < 2 * RESAMPLE_HALF_TAPS; ++k)
            acc += static_cast<float>(x[k]) * h[k];
        batch[n++] = Clip(acc);
        ++r->outputNext;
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
                     static_cast<size_t>(r->inputCount - drop) * sizeof(int16_t));
        r->inputCount -= static_cast<int32_t>(drop);
        r->inputBase += drop;
    }
}

void Append(Resampler* r, const int16_t* samples, int32_t count, int64_t limit, ResampleSinkFn sink,
            void* context) {
    while (count > 0) {
        int32_t room = RESAMPLE_INPUT_ROOM - r->inputCount;
        int32_t take = count < room ? count : room;
        if (samples != nullptr)
            std::memcpy(r->input + r->inputCount, samples, static_cast<size_t>(take) * 2);
        else
            std::memset(r->input + r->inputCount, 0, static_cast<size_t>(take) * 2);
        r->inputCount += take;
        count -= take;
        if (samples != nullptr) samples += take;
        Emit(r, limit, sink, context);
    }
}

} // namespace

void ResamplerInit(Resampler* r) {
    const double band = 2.0 * kCutoffHz / kInputRate;
    for (int32_t phase = 0; phase < RESAMPLE_UP; ++phase) {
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
            r->coeff[phase][k] = static_cast<float>(taps[k] / sum * RESAMPLE_GAIN);
    }
    ResamplerReset(r);
}

void ResamplerReset(Resampler* r) {
    // The samples before the stream are silence.
    std::memset(r->input, 0, sizeof r->input);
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
