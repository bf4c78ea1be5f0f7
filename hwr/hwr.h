// The handwriting recogniser: the strokes of one character in, a ranked list of candidate codes
// out. A closed engine: its model is constant data built into the library (hwr_model.h), it
// allocates nothing, opens no file and keeps all working memory in the caller's
// HandwritingState, so separate states are independent (one recognition per state at a time).
// Integer work only while recognising.
#pragma once

#include <cstdint>

struct HandwritingState;

// Range bits: the sets that may be recognised (a template group takes part when its mask and
// the range share a bit).
constexpr uint16_t HWR_RANGE_HANZI = 0x1;     // GB 2312 level 1, also written in traditional form
constexpr uint16_t HWR_RANGE_UPPER = 0x2;     // Latin capitals
constexpr uint16_t HWR_RANGE_LOWER = 0x4;     // Latin small letters
constexpr uint16_t HWR_RANGE_KATAKANA = 0x8;  //
constexpr uint16_t HWR_RANGE_HIRAGANA = 0x10; //
constexpr uint16_t HWR_RANGE_DIGIT = 0x20;    //
constexpr uint16_t HWR_RANGE_SYMBOL = 0x40;   // punctuation and symbols
constexpr uint16_t HWR_RANGE_GESTURE = 0x80;  // editing gestures
constexpr uint16_t HWR_RANGE_HANZI2 = 0x100;  // GB 2312 level 2, radical forms included
constexpr uint16_t HWR_RANGE_TRAD = 0x200;    // frequent traditional characters (Big5)
constexpr uint16_t HWR_RANGE_EXT1 = 0x800;    // CJK outside GB 2312 and Big5, first part
constexpr uint16_t HWR_RANGE_EXT2 = 0x1000;   // CJK outside GB 2312 and Big5, second part
constexpr uint16_t HWR_RANGE_TRAD2 = 0x2000;  // the other traditional characters of Big5

constexpr int32_t HWR_MAX_POINT_ENTRIES = 1000; // entries of the point buffer
constexpr int32_t HWR_RESULT_CODES = 1024;      // room for the codes and a terminating 0
constexpr int32_t HWR_RESULT_DETAILS = 29;      // kinds, sample indexes and scores kept

struct HwrCandidate {
    uint16_t code;       // UTF-16; 0 until a template class is turned into its code
    int16_t score;       // smaller is better
    int16_t classIndex;  // template class, -1 for none or after duplicates were removed
    uint16_t kind;       // range bit of its set
    int16_t sampleIndex; // user sample that produced it, -1 otherwise
};

struct HwrResult {
    uint16_t count; // at most the maximum result count
    uint16_t codes[HWR_RESULT_CODES];
    uint16_t kinds[HWR_RESULT_DETAILS];
    int16_t sampleIndexes[HWR_RESULT_DETAILS];
    int16_t scores[HWR_RESULT_DETAILS];
};

// Bytes the caller provides for one state (well below 1 MiB).
int32_t HwrStateSize();
// Prepares a state bound to the built-in model; the writing box follows the screen width as it
// is now. `store` is a user-sample store or null; the reserved arguments are unused. Returns 0.
int32_t HwrInit(HandwritingState* state, void* store, int32_t reserved1, int32_t reserved2);
// Stores the range and derives output variant, mode mask and width factor from the flags.
int32_t HwrSetRange(HandwritingState* state, uint16_t flags, uint16_t rangeMask);
// Recognises one character. `points`: i16 (x, y) pairs in screen pixels, (-1, -1) after each
// stroke, (-2, -2) at the end. Never null: the record lives in the state until the next call.
HwrResult* HwrRecognize(HandwritingState* state, uint16_t rangeMask, uint16_t flags,
                        const int16_t* points);
int32_t HwrExit(HandwritingState* state);
// Sets the maximum result count (1..29) and returns the previous one; other n: 0, no change.
int32_t HwrSetMaxCandidates(HandwritingState* state, int32_t n);
