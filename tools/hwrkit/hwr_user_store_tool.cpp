// User-sample store files of the handwriting recogniser.
//   hwr_user_store write FILE              a store of samples at their counter limits, of every
//                                          kind and mode (pen simulator writings of 口 and 北)
//   hwr_user_store dump FILE               header and records, read by the kit
//   hwr_user_store learn FILE CHAR PENFILE attach (check, compact), learn CHAR as written
//   hwr_user_store recognise FILE PENFILE  the candidates with the store attached
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "platform/bytesearch.h"
#include "tools/hwrkit/hwr_user_store.h"
#include "tools/hwrkit/pen_file.h"
#include "tools/hwrkit/pen_simulator.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {
// Owns the recogniser's state as a raw block, since its size is known only from a call at run
// time. memory must stay declared before state, because members are initialised in that order and
// state takes its address from memory.
struct State {
    std::unique_ptr<uint8_t[]> memory{new uint8_t[size_t(HwrStateSize())]};
    HandwritingState* state = reinterpret_cast<HandwritingState*>(memory.get());
};

// Gives 0 unless the text becomes exactly one 16-bit unit: "A" gives 0x41, while "AB" fills
// wide[1] and gives 0. The zeroed array makes empty text give 0 as well. Attached reads 0 as
// "recognise", so main has to turn it away before learning.
uint16_t FirstCode(const std::string& utf8) {
    char16_t wide[4] = {};
    Utf8ToUnicode(utf8.c_str(), 4, wide);
    return wide[0] != 0 && wide[1] == 0 ? uint16_t(wide[0]) : 0;
}

int Write(const std::string& path) {
    // Features of real writings where the stroke data is at hand, else a ramp.
    State s;
    // No store is attached, as this state serves only to compute features.
    HwrInit(s.state, nullptr, 0, 0);
    std::vector<UserSampleRecord> records;
    // kinds and codes run in parallel, so an entry added to one needs its partner in the other;
    // modes simply repeats every three records.
    const uint16_t kinds[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100};
    const uint16_t codes[] = {u'口', 'A', 'a', u'ロ', u'の', '7', ',', 13, u'丨'};
    const uint16_t modes[] = {4, 8, 12};
    std::string dir = HanziDataDir();
    for (size_t k = 0; k < std::size(kinds); ++k) {
        UserSampleRecord r;
        // The counters alternate with k: record 0 gets hits 9, misses 0, pushes 11, and record 1
        // gets hits 10, misses 9, pushes 0.
        r.hits = uint8_t(k % 2 ? 10 : 9);
        r.misses = uint8_t(k % 2 ? 9 : 0);
        r.merges = 11;
        r.pushes = uint8_t(k % 3 == 0 ? 11 : 0);
        r.code = codes[k];
        r.kind = kinds[k];
        r.mode = modes[k % 3];
        HanziMedians m;
        // The tests run left to right, so features are extracted only from medians that were
        // really read. The fixed seed index 0 makes repeated runs write the same features. The
        // fallback ramp peaks at 95 * 2 + 8 = 198 and so fits a byte.
        if (!dir.empty() && ReadHanziMedians(dir, k % 2 ? u'北' : u'口', &m) &&
            HwrExtractFeatures(s.state, SimulatePen(m, kPenArea, PenStyle::Clean,
                                                    PenSeed(PenSeedSet::HeldOut, m.code, 0))
                                            .data()))
            std::memcpy(r.features, s.state->features, 96);
        else
            for (int32_t i = 0; i < 96; ++i)
                r.features[i] = uint8_t(i * 2 + k);
        records.push_back(r);
    }
    std::vector<uint8_t> bytes = WriteUserSampleStore(CountedUserSampleStore(records));
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        std::fprintf(stderr, "hwr_user_store: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%s: %zu records\n", path.c_str(), records.size());
    return 0;
}

int Dump(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    // A file that cannot be opened yields no bytes, which the size check in ReadUserSampleStore
    // then reports as no store of 0 bytes.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    UserSampleStoreImage image;
    if (!ReadUserSampleStore(bytes.data(), bytes.size(), &image)) {
        std::fprintf(stderr, "hwr_user_store: %s is no store (%zu bytes)\n", path.c_str(),
                     bytes.size());
        return 1;
    }
    std::printf("magic %.6s  count %u  bytes %u  file %zu\n", image.magic, image.count, image.bytes,
                bytes.size());
    for (size_t i = 0; i < image.records.size(); ++i) {
        const UserSampleRecord& r = image.records[i];
        // The sum is a short fingerprint for comparing feature vectors between dumps; at most 96 *
        // 255 = 24480.
        uint32_t sum = 0;
        for (uint8_t v : r.features)
            sum += v;
        std::printf("%3zu  %s U+%04X  kind 0x%X  mode %u  hits %u misses %u merges %u pushes %u  "
                    "feature sum %u\n",
                    i, r.code >= 32 ? CodeUtf8(r.code).c_str() : "?", r.code, r.kind, r.mode,
                    r.hits, r.misses, r.merges, r.pushes, sum);
    }
    return 0;
}

// Shared by learn and recognise: a non-zero code is learnt from the writing, and 0 asks for
// candidates instead.
int Attached(const std::string& path, const std::string& pen, uint16_t code) {
    std::vector<int16_t> points;
    // The pen file is read before the store is mapped, because mapping may lengthen the store
    // file; an unreadable writing thus leaves it untouched.
    if (!ReadPenFile(pen, &points)) return 1;
    void* store = MapUserSampleStore(path);
    if (store == nullptr) {
        std::fprintf(stderr, "hwr_user_store: cannot map %s\n", path.c_str());
        return 1;
    }
    State s;
    HwrInit(s.state, store, 0, 0);
    int rc = 0;
    if (code != 0) {
        static const char* results[] = {"learned", "store full", "unusable input",
                                        "no store or learning off"};
        int32_t r = AddUserSample(s.state, code, 17, points.data());
        // The mask keeps the index within the four messages.
        std::printf("%s: %s, %d records\n", CodeUtf8(code).c_str(), results[r & 3],
                    s.state->storeCount);
        rc = r == HWR_LEARN_OK ? 0 : 1;
    } else {
        HwrResult* r = HwrRecognize(s.state, 511, 17, points.data());
        for (int32_t i = 0; i < r->count; ++i)
            std::printf("%2d  %s  U+%04X  kind 0x%X  score %d  sample %d\n", i + 1,
                        CodeUtf8(r->codes[i]).c_str(), r->codes[i], r->kinds[i], r->scores[i],
                        r->sampleIndexes[i]);
    }
    // The state was given this mapping, so it is released only after the last call that uses the
    // state.
    UnmapUserSampleStore(store);
    return rc;
}
} // namespace

// Exit status 2 means the arguments were wrong; 1 comes from a command that could not do its work.
int main(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 2 && a[0] == "write") return Write(a[1]);
    if (a.size() == 2 && a[0] == "dump") return Dump(a[1]);
    if (a.size() == 4 && a[0] == "learn") {
        uint16_t code = FirstCode(a[2]);
        if (code == 0) {
            std::fprintf(stderr, "hwr_user_store: one character expected, not \"%s\"\n",
                         a[2].c_str());
            return 2;
        }
        return Attached(a[1], a[3], code);
    }
    if (a.size() == 3 && a[0] == "recognise") return Attached(a[1], a[2], 0);
    std::fprintf(stderr, "usage: hwr_user_store write FILE | dump FILE | learn FILE CHAR PENFILE"
                         " | recognise FILE PENFILE\n");
    return 2;
}
