// eSpeak NG speaks at 22,050 Hz; the unit's prompts are 16 kHz. A band-limited polyphase
// resampler (Blackman-windowed sinc, 32 taps, cut-off 7.3 kHz) for the exact ratio 320/441,
// streamed piece by piece. The record is plain memory: the kit keeps it in the engine's heap.
// Its output stays at or below -1 dBFS: eSpeak's loudest syllables reach full scale, and a
// head unit's output stage distorts a sample at 0 dBFS.
#pragma once

#include <cstdint>

constexpr int32_t RESAMPLE_UP = 320;   // 16,000 / 50
constexpr int32_t RESAMPLE_DOWN = 441; // 22,050 / 50
constexpr int32_t RESAMPLE_HALF_TAPS = 16;
constexpr int32_t RESAMPLE_INPUT_ROOM = 2048;
constexpr int16_t RESAMPLE_PEAK = 29204;             // -1 dBFS of 32,767
constexpr double RESAMPLE_GAIN = 0.8912509381337456; // -1 dB

struct Resampler {
    // The taps of output n are row n % 320, whose phase is n x 441 % 320: the rows in the order
    // the outputs take them, read straight through (in the phases' own order the reads leapt 121
    // rows at a time over the 40 KB, which eSpeak NG's synthesis between pieces puts out of the
    // cache).
    float coeff[RESAMPLE_UP][2 * RESAMPLE_HALF_TAPS];
    float input[RESAMPLE_INPUT_ROOM]; // the samples as given, held as floats (exactly)
    int32_t inputCount;
    int64_t inputBase;  // stream index of input[0]
    int64_t outputNext; // stream index of the next output sample
    int64_t realInput;  // input samples fed so far
};

// Receives output samples in batches.
using ResampleSinkFn = void (*)(void* context, const int16_t* samples, int32_t count);

void ResamplerInit(Resampler* r);
// Starts a new stream (the filter table stays).
void ResamplerReset(Resampler* r);
void ResamplerFeed(Resampler* r, const int16_t* samples, int32_t count, ResampleSinkFn sink,
                   void* context);
// Emits the stream's tail: ceil(input x 320 / 441) output samples in all.
void ResamplerFlush(Resampler* r, ResampleSinkFn sink, void* context);
