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

// Key codes a gesture comes back as, alone: enter, back-space, space and the "16" gesture. The
// last two are also the codes of 刀 and 匀, so a caller that keeps characters by their range
// takes a result of one such code alone for the gesture.
constexpr uint16_t HWR_KEY_ENTER = 0x1C0D;
constexpr uint16_t HWR_KEY_BACKSPACE = 0x0E08;
constexpr uint16_t HWR_KEY_SPACE = 0x5200;
constexpr uint16_t HWR_KEY_16 = 0x5300;
constexpr bool HwrIsGestureKey(uint16_t code) {
    return code == HWR_KEY_ENTER || code == HWR_KEY_BACKSPACE || code == HWR_KEY_SPACE ||
           code == HWR_KEY_16;
}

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
// is now. `store` is a user-sample store of HWR_USER_STORE_BYTES or null; the reserved arguments
// are unused. Returns 0.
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

// Row recognition: several characters written side by side in one row. HwrAddRowStrokes takes
// further strokes (the point format of HwrRecognize; at most 250 strokes and 2,047 entries a
// row), HwrRecognizeRow recognises the row written so far and clears it. Both return the row
// in `codes` (`count` values in all, within the 1,024): the number of characters; for each, its
// number of candidates (at most the maximum result count) and that many pairs {code, score};
// a status word (1, or 0x80 when the row is one gesture, whose key code is its only candidate);
// then each character's first stroke.
HwrResult* HwrAddRowStrokes(HandwritingState* state, uint16_t rangeMask, uint16_t flags,
                            const int16_t* points);
HwrResult* HwrRecognizeRow(HandwritingState* state, uint16_t rangeMask, uint16_t flags);

// The user-sample store: "AI90GB", u16 record count (at most 600), u16 bytes of records
// (106 each), then the records {u8 hits, misses, merges, pushes; u16 code, kind, mode bits;
// 96 feature bytes}, little-endian. The caller's memory (a mapped file) is always
// HWR_USER_STORE_BYTES long; the recogniser never resizes it, and flushes what it learns.
// HwrInit attaches it: a wrong magic or a count above 600 formats it, records are kept up to
// the first one whose fields lie outside their limits, and samples that missed more than they
// hit are compacted away.
constexpr int32_t HWR_USER_SAMPLES = 600;
constexpr int32_t HWR_USER_STORE_BYTES = 10 + HWR_USER_SAMPLES * 106;

enum HwrLearnResult : int32_t {
    HWR_LEARN_OK = 0,
    HWR_LEARN_FULL = 1,     // 600 records
    HWR_LEARN_UNUSABLE = 2, // code 0, or an input too small to learn from
    HWR_LEARN_OFF = 3,      // no store, or learning switched off
};
// Learns `code` as written by `points` for the mode of `flags`: merges into a close sample of
// the same code, replaces one that kept missing, or appends.
int32_t AddUserSample(HandwritingState* state, uint16_t code, uint16_t flags,
                      const int16_t* points);
// Count a miss (up to 9) or a hit (up to 10) of the sample at `index`; the new value, 0 for an
// index outside the store.
int32_t MarkUserSampleMiss(HandwritingState* state, int32_t index);
int32_t MarkUserSampleHit(HandwritingState* state, int32_t index);
// A miss that moves the sample away from `points` / a hit that moves it towards them (when the
// input is usable); then flushed. -1 for an index outside the store, else 0.
int32_t PushUserSample(HandwritingState* state, int32_t index, const int16_t* points);
int32_t PullUserSample(HandwritingState* state, int32_t index, const int16_t* points);
void SetUserSampleLearning(HandwritingState* state, int32_t on);
int32_t GetUserSampleLearning(const HandwritingState* state);
// Magic correct / magic correct, count at most 600 and bytes below 65,520 / an empty store.
bool IsUserSampleStoreValid(const void* store);
bool IsUserSampleStoreUsable(const void* store);
void FormatUserSampleStore(void* store);
