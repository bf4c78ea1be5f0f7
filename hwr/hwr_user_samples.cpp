// The user-sample store: the feature vectors of characters the user taught, in the caller's
// memory (a mapped file), read and written field by field. Attaching checks and compacts it,
// recognition matches against it, learning adds, merges, pulls and pushes samples.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"

#include "port/win_memory.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint8_t kMagic[6] = {'A', 'I', '9', '0', 'G', 'B'};
// The 6 magic bytes, then the record count at offset 6 and the total size of the records at offset
// 8, two bytes each.
constexpr int32_t kHeader = 10;
constexpr int32_t kRecord = 106;
// Counters must stop at these values: RecordSound rejects a record above them, and the next attach
// would cut the store off there.
constexpr int32_t kMaxHits = 10, kMaxMisses = 9, kMaxMerges = 11, kMaxPushes = 11;
constexpr int32_t kFarDistance = 32767;

// Record field offsets.
constexpr int32_t kHits = 0, kMisses = 1, kMerges = 2, kPushes = 3, kCode = 4, kKind = 6, kMode = 8,
                  kFeatures = 10;
static_assert(kFeatures + HWR_FEATURES == kRecord);
static_assert(kHeader + HWR_USER_SAMPLES * kRecord == HWR_USER_STORE_BYTES);

// Composed byte by byte, so the stored order is low byte first on every host and the address needs
// no alignment.
uint16_t Get16(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint8_t* Bytes(void* store) {
    return static_cast<uint8_t*>(store);
}
// Does no range check. Index storeCount is the free slot used for appending, valid only while the
// store is not full.
uint8_t* Record(HandwritingState* state, int32_t i) {
    return Bytes(state->store) + kHeader + kRecord * i;
}

// Keeps the header and the state's copies in step. Call it before Flush, which takes its length
// from storeBytes.
void SetCount(HandwritingState* state, int32_t count) {
    uint8_t* b = Bytes(state->store);
    Put16(b + 6, uint32_t(count));
    Put16(b + 8, uint32_t(count * kRecord));
    state->storeCount = int16_t(count);
    state->storeBytes = uint16_t(kHeader + count * kRecord);
}

void Flush(HandwritingState* state) {
    win::FlushViewOfFile(state->store, size_t(state->storeBytes));
}

bool OneRangeBit(uint32_t kind) {
    // kind & (kind - 1) clears the lowest set bit, so zero means a single bit; the mask then
    // refuses bits 10, 14 and 15.
    return kind != 0 && (kind & (kind - 1)) == 0 && (kind & 0x3BFF) != 0;
}

bool RecordSound(const uint8_t* r) {
    uint32_t mode = Get16(r + kMode);
    return r[kHits] <= kMaxHits && r[kMisses] <= kMaxMisses && r[kMerges] <= kMaxMerges &&
           r[kPushes] <= kMaxPushes && Get16(r + kCode) != 0 && OneRangeBit(Get16(r + kKind)) &&
           (mode == 4 || mode == 8 || mode == 12);
}

// L1 distance of two feature vectors; past `limit` the far distance.
int32_t Distance(const uint8_t* a, const uint8_t* b, int32_t limit) {
    // A sum equal to the limit still counts as near. Stopping early saves work on the many samples
    // that are nowhere close.
    int32_t d = 0;
    for (int32_t i = 0; i < HWR_FEATURES; ++i) {
        d += std::abs(int32_t(a[i]) - int32_t(b[i]));
        if (d > limit) return kFarDistance;
    }
    return d;
}

// Keeps the records whose hits reach their misses and whose misses stay below the limit.
int32_t CompactPass(HandwritingState* state, int32_t missLimit) {
    int32_t kept = 0;
    for (int32_t i = 0; i < state->storeCount; ++i) {
        const uint8_t* r = Record(state, i);
        // A fresh record with no hits and no misses passes every limit used here. Under limit 5, 3
        // hits and 2 misses stay, while 1 hit and 2 misses go.
        if (r[kHits] < r[kMisses] || r[kMisses] >= missLimit) continue;
        // `kept` never overtakes i, so records move only towards the front and keep their order.
        if (kept != i) std::memmove(Record(state, kept), r, kRecord);
        ++kept;
    }
    int32_t dropped = state->storeCount - kept;
    SetCount(state, kept);
    return dropped;
}

// Features of a learning input; false when it is not usable. Leaves the per-input state clear.
bool LearningFeatures(HandwritingState* state, const int16_t* points) {
    bool ok = points != nullptr && HwrExtractFeatures(state, points);
    if (ok) {
        // Inputs of four or more strokes need 8 simplified points, others 6. Tested before
        // strokeCount is cleared below.
        int32_t need = state->shape.strokeCount >= 4 ? 8 : 6;
        ok = state->simplifiedPoints >= need;
    }
    // state->features is left alone, because the callers read the new vector from there after this
    // returns.
    state->candidateCount = 0;
    state->threshold = HWR_NO_THRESHOLD;
    state->shape.strokeCount = 0;
    return ok;
}

// Running mean with the old value weighted n to 1, rounded to nearest: n = 3, old 100 and input
// 120 give (300 + 120 + 2) / 4 = 105. Callers pass the merge count already raised, so the first
// merge uses n = 1 and weighs both equally.
void Average(uint8_t* features, const uint8_t* input, int32_t n) {
    for (int32_t i = 0; i < HWR_FEATURES; ++i)
        features[i] = uint8_t(std::min(255, (features[i] * n + input[i] + (n + 1) / 2) / (n + 1)));
}

bool Attached(const HandwritingState* state, int32_t index) {
    return state->store != nullptr && index >= 0 && index < state->storeCount;
}
} // namespace

// Compares the magic bytes only; the count and the sizes are not looked at.
bool IsUserSampleStoreValid(const void* store) {
    return store != nullptr && std::memcmp(store, kMagic, sizeof kMagic) == 0;
}

bool IsUserSampleStoreUsable(const void* store) {
    if (!IsUserSampleStoreValid(store)) return false;
    const uint8_t* b = static_cast<const uint8_t*>(store);
    return Get16(b + 6) <= HWR_USER_SAMPLES && Get16(b + 8) < 65520;
}

// Resets just the header. Old record bytes stay in memory but are out of reach with a count of 0.
void FormatUserSampleStore(void* store) {
    if (store == nullptr) return;
    std::memcpy(store, kMagic, sizeof kMagic);
    Put16(Bytes(store) + 6, 0);
    Put16(Bytes(store) + 8, 0);
}

int32_t HwrAttachUserSampleStore(HandwritingState* state, void* store) {
    state->store = store;
    state->storeCount = 0;
    state->storeBytes = 0;
    if (store == nullptr) return 0;
    uint8_t* b = Bytes(store);
    int32_t count = Get16(b + 6);
    if (!IsUserSampleStoreValid(store) || count > HWR_USER_SAMPLES) {
        FormatUserSampleStore(store);
        count = 0;
    }
    // Sound records are kept up to the first damaged one, whatever their counters.
    state->storeCount = int16_t(count);
    // One damaged record ends the store, and the records behind it are given up too.
    int32_t sound = 0;
    while (sound < count && RecordSound(Record(state, sound)))
        ++sound;
    bool changed = sound != count || Get16(b + 8) != count * kRecord;
    SetCount(state, sound);
    int32_t dropped = 0;
    // The first pass runs on any store that has records. The stricter ones follow only while 300
    // or more remain, down to keeping just the samples without a miss.
    const int32_t limits[] = {5, 4, 3, 2, 1};
    for (int32_t pass = 0; pass < 5 && state->storeCount > 0; ++pass) {
        if (pass > 0 && state->storeCount < 300) break;
        dropped += CompactPass(state, limits[pass]);
    }
    if (changed || dropped > 0) Flush(state);
    // Counts the records removed by compaction, not those cut off as damaged.
    return dropped;
}

void HwrMatchUserSamples(HandwritingState* state) {
    if (state->store == nullptr) return;
    const int32_t n = std::min<int32_t>(state->storeCount, HWR_USER_SAMPLES);
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t* r = Record(state, i);
        uint16_t kind = Get16(r + kKind), mode = Get16(r + kMode);
        // The kind needs one bit in common with rangeMask, but every mode bit must be allowed, so
        // mode 12 needs both 4 and 8 in modeMask.
        if (r[kMisses] >= 6 || (kind & state->rangeMask) == 0 || (mode & ~state->modeMask) != 0)
            continue;
        // Read again for each sample, so a threshold changed by an insertion applies to the next
        // one. The factor 8 matches the d / 8 in the score.
        int32_t limit = 8 * int32_t(state->threshold);
        int32_t d = Distance(r + kFeatures, state->features, limit);
        // Lower is better, with a floor of 250. For 2 misses, 5 hits and distance 2400 it is 8 -
        // 10 + 300 = 298; distance 1600 would give 198 and is raised to 250.
        int32_t score = std::max(250, 4 * r[kMisses] - 2 * r[kHits] + d / 8);
        if (score >= state->threshold) continue;
        // Set before the call, as InsertHwrCandidate is handed only the code and the score.
        state->pendingKind = kind;
        state->pendingSample = int16_t(i);
        InsertHwrCandidate(state, Get16(r + kCode), score);
    }
    state->pendingSample = -1;
}

// Also rewrites *code to its ASCII form where there is one, so full-width and plain input share
// their samples: 0xFF21 becomes 0x41, 'A'.
uint16_t HwrUserSampleKind(uint16_t* code) {
    uint16_t c = *code;
    if (c >= 0xFF21 && c <= 0xFF3A) c = uint16_t(c - 0xFEE0);
    if (c >= 0xFF41 && c <= 0xFF5A) c = uint16_t(c - 0xFEE0);
    if (c >= 0xFF10 && c <= 0xFF19) c = uint16_t(c - 0xFEE0);
    for (int32_t i = 0; i < 32; ++i)
        if (kHwrSymbolFullWidth[i] == c) c = kHwrSymbolAscii[i];
    *code = c;
    if (c >= 'A' && c <= 'Z') return HWR_RANGE_UPPER;
    if (c >= 'a' && c <= 'z') return HWR_RANGE_LOWER;
    if (c >= '0' && c <= '9') return HWR_RANGE_DIGIT;
    // Letters and digits have been taken out above, so this is the rest of ASCII.
    if (c < 128) return HWR_RANGE_SYMBOL;
    if (c >= 0x3041 && c <= 0x3093) return HWR_RANGE_HIRAGANA;
    if (c < 0x30A1) return HWR_RANGE_HANZI;
    if (c <= 0x30F6) return HWR_RANGE_KATAKANA;
    return HWR_RANGE_HANZI;
}

int32_t AddUserSample(HandwritingState* state, uint16_t code, uint16_t flags,
                      const int16_t* points) {
    if (state->store == nullptr || state->learning == 0) return HWR_LEARN_OFF;
    if (code == 0) return HWR_LEARN_UNUSABLE;
    // Comes before the search, so a full store takes no merges through this function either.
    if (state->storeCount >= HWR_USER_SAMPLES) return HWR_LEARN_FULL;
    if (!LearningFeatures(state, points)) return HWR_LEARN_UNUSABLE;
    uint16_t kind = HwrUserSampleKind(&code);
    // Flags without a mode (neither 4 nor 8) learn for the default mode 8, which attaching keeps.
    uint16_t mode = (flags & 16) ? 12 : (flags & 32) ? 8 : uint16_t(flags & 12);
    if (mode == 0) mode = 8;
    for (int32_t i = 0; i < state->storeCount; ++i) {
        uint8_t* r = Record(state, i);
        if (Get16(r + kCode) != code || Get16(r + kKind) != kind) continue;
        // A sample missed this often is replaced by the new input instead of averaged with it, and
        // its counters start over.
        if (r[kMisses] >= 5) {
            std::memset(r, 0, 4);
            Put16(r + kMode, mode);
            std::memcpy(r + kFeatures, state->features, HWR_FEATURES);
            Flush(state);
            return HWR_LEARN_OK;
        }
        // The first near enough record in store order is merged, not the nearest one. Its mode
        // stays as it was.
        if (Distance(r + kFeatures, state->features, 3000) <= 3000) {
            int32_t n = std::min(r[kMerges] + 1, kMaxMerges);
            r[kMerges] = uint8_t(n);
            Average(r + kFeatures, state->features, n);
            Flush(state);
            return HWR_LEARN_OK;
        }
    }
    uint8_t* r = Record(state, state->storeCount);
    std::memset(r, 0, 4);
    Put16(r + kCode, code);
    Put16(r + kKind, kind);
    Put16(r + kMode, mode);
    std::memcpy(r + kFeatures, state->features, HWR_FEATURES);
    // Raised only once the record is filled in, and before Flush so that the flushed length covers
    // it.
    SetCount(state, state->storeCount + 1);
    Flush(state);
    return HWR_LEARN_OK;
}

// Returns the new count, or 0 for a bad index, and does not flush. From 5 misses AddUserSample
// overwrites the sample, and from 6 HwrMatchUserSamples passes over it.
int32_t MarkUserSampleMiss(HandwritingState* state, int32_t index) {
    if (!Attached(state, index)) return 0;
    uint8_t* r = Record(state, index);
    r[kMisses] = uint8_t(std::min(r[kMisses] + 1, kMaxMisses));
    return r[kMisses];
}

int32_t MarkUserSampleHit(HandwritingState* state, int32_t index) {
    if (!Attached(state, index)) return 0;
    uint8_t* r = Record(state, index);
    r[kHits] = uint8_t(std::min(r[kHits] + 1, kMaxHits));
    return r[kHits];
}

int32_t PushUserSample(HandwritingState* state, int32_t index, const int16_t* points) {
    if (!Attached(state, index)) return -1;
    uint8_t* r = Record(state, index);
    // The miss counts even if the input turns out to be unusable.
    r[kMisses] = uint8_t(std::min(r[kMisses] + 1, kMaxMisses));
    if (LearningFeatures(state, points)) {
        uint8_t* f = r + kFeatures;
        for (int32_t i = 0; i < HWR_FEATURES; ++i) {
            int32_t old = f[i], in = state->features[i];
            // Moves each feature away from the input by a tenth of their difference: old 120
            // against 100 becomes 122, old 100 against 120 becomes 98. Differences below 10 change
            // nothing.
            f[i] = uint8_t(old > in ? std::min(255, old + (old - in) / 10)
                                    : std::max(0, old - (in - old) / 10));
        }
        r[kPushes] = uint8_t(std::min(r[kPushes] + 1, kMaxPushes));
    }
    Flush(state);
    return 0;
}

int32_t PullUserSample(HandwritingState* state, int32_t index, const int16_t* points) {
    if (!Attached(state, index)) return -1;
    uint8_t* r = Record(state, index);
    // As with a push, the counter moves whatever the input is worth; only the averaging needs
    // usable features.
    r[kHits] = uint8_t(std::min(r[kHits] + 1, kMaxHits));
    if (LearningFeatures(state, points)) {
        int32_t n = std::min(r[kMerges] + 1, kMaxMerges);
        r[kMerges] = uint8_t(n);
        Average(r + kFeatures, state->features, n);
    }
    Flush(state);
    return 0;
}

void SetUserSampleLearning(HandwritingState* state, int32_t on) {
    // Checked by AddUserSample alone; pushing, pulling and marking work with learning off as well.
    state->learning = on != 0 ? 1 : 0;
}

int32_t GetUserSampleLearning(const HandwritingState* state) {
    return state->learning;
}
