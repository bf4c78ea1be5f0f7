// The handwriting model builder's two C++ steps; the training between them is
// train_hwr_model.py, and retrain_hwr_model.sh runs all of it.
//   make_hwr_model features LAYOUT DATA RENDERINGS OUT
//       renders RENDERINGS training writings of every class with data through the pen
//       simulator (twice as many of a class of five strokes or fewer) and records each one's 960
//       raw features and stroke-count range, computed by the recogniser's own code.
//   make_hwr_model finish LAYOUT FEATURES TRAINED BLOB SUMMARY
//       with the trained projection (bias, codebook, byte codes), projects every rendering as
//       the recogniser does, takes each class's rounded mean as its template and writes the
//       model blob and its text summary.
//   make_hwr_model projection BLOB TRAINED
//       writes the projection of a model blob in the trained tables' form, so that finish can
//       derive templates again under the projection a blob was built with.
#include "hwr/hwr_state.h"
#include "platform/le_bytes.h"
#include "tools/hwrkit/hwr_layout_file.h"
#include "tools/hwrkit/hwr_model_writer.h"
#include "tools/hwrkit/pen_simulator.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {
constexpr char kFeatureMagic[8] = {'H', 'W', 'R', 'F', 'E', 'A', 'T', '1'};
constexpr char kTrainedMagic[8] = {'H', 'W', 'R', 'P', 'R', 'O', 'J', '1'};
// Eight leading bytes, then the raw features: class number (low byte first), lower and upper
// stroke estimate, a success flag, and three bytes left zero. Features writes this layout and
// Finish reads it.
constexpr size_t kRecord = 8 + HWR_RAW_FEATURES;

// Counts the processors this process may run on, not those of the machine, so a restricted run
// does not start too many threads. If the query fails, one worker is used.
int32_t Workers() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return 1;
}

struct StateBuffer {
    std::unique_ptr<uint8_t[]> bytes{new uint8_t[size_t(HwrStateSize())]};
    HandwritingState* get() { return reinterpret_cast<HandwritingState*>(bytes.get()); }
};

// A model that computes features only (the raw features do not depend on the trained part).
const HwrModel* FeatureModel() {
    // The three statics depend on their order: ok is computed by reading blob into model. Worker
    // threads may arrive here together; the language lets one initialise while the others wait, so
    // none gets a half-filled model. The blob lives as long as the model read from it.
    static std::vector<uint8_t> blob = BuildHwrModelBlob(InertHwrModelSpec());
    static HwrModel model;
    static bool ok = HwrReadModel(blob.data(), blob.size(), &model) == HWR_MODEL_OK;
    return ok ? &model : nullptr;
}

int Features(const std::string& layoutPath, const std::string& dataDir, int32_t renderings,
             const std::string& outPath) {
    HwrLayout layout;
    if (!ReadHwrLayout(layoutPath, &layout)) return 1;
    std::vector<int32_t> classes;
    // The classes get consecutive runs of records, fixed before any thread starts. If the first
    // takes 20 records and the second 10, they start at 0 and 20 and the third at 30. Threads
    // therefore write to separate parts of out without a lock, and the file does not depend on how
    // the work was shared.
    std::vector<size_t> first; // each class's first record
    size_t records = 0;
    for (int32_t c = 0; c < HWR_CLASSES; ++c)
        if (layout.classes[size_t(c)].written != 0) {
            classes.push_back(c);
            first.push_back(records);
            records += size_t(TrainingRenderingsOf(layout.classes[size_t(c)].strokes, renderings));
        }
    // Starting from zeros leaves the unused header bytes and the features of a failed rendering
    // with defined contents.
    std::vector<uint8_t> out(records * kRecord, 0);
    std::atomic<size_t> next{0}, missing{0};
    auto work = [&] {
        // Each thread has a state of its own, because extraction leaves its results in the state;
        // the model bound to it is shared.
        StateBuffer buffer;
        HandwritingState* state = buffer.get();
        HwrInit(state, nullptr, 0, 0);
        HwrBindModel(state, FeatureModel());
        HwrSetRange(state, 17, 511);
        // The atomic increment hands a class index to one thread only, and a thread stops once its
        // index passes the end.
        for (size_t i; (i = next++) < classes.size();) {
            int32_t c = classes[i];
            HanziMedians medians;
            if (!ReadHanziMedians(dataDir, layout.classes[size_t(c)].written, &medians)) {
                // The thread goes on with other classes, so the message after the join gives the
                // full number missing rather than just the first.
                ++missing;
                continue;
            }
            const int32_t n = TrainingRenderingsOf(layout.classes[size_t(c)].strokes, renderings);
            for (int32_t k = 0; k < n; ++k) {
                // The k-th writing of a class goes to the k-th slot of its run, whichever thread
                // renders it.
                uint8_t* r = out.data() + (first[i] + size_t(k)) * kRecord;
                uint16_t code = layout.classes[size_t(c)].written;
                std::vector<int16_t> pen = TrainingPen(medians, code, k);
                bool ok = HwrExtractFeatures(state, pen.data());
                r[0] = uint8_t(c), r[1] = uint8_t(c >> 8);
                r[2] = uint8_t(ok ? state->lowerStrokes : 0);
                r[3] = uint8_t(ok ? state->upperStrokes : 0);
                // A failed extraction keeps its slot with flag 0, so the record count stays as
                // computed beforehand; Finish skips such records.
                r[4] = ok ? 1 : 0;
                if (ok) std::memcpy(r + 8, state->raw, HWR_RAW_FEATURES);
            }
        }
    };
    std::vector<std::thread> threads;
    std::printf("make_hwr_model: rendering on %d threads\n", Workers());
    for (int32_t t = 0; t < Workers(); ++t)
        threads.emplace_back(work);
    // All threads must have ended before missing is judged and out is written.
    for (auto& t : threads)
        t.join();
    if (missing > 0) {
        std::fprintf(stderr, "make_hwr_model: %zu classes have no data in %s\n", missing.load(),
                     dataDir.c_str());
        return 1;
    }
    std::ofstream f(outPath, std::ios::binary);
    // The file is eight magic bytes, a 32-bit count and the records. Finish derives the expected
    // length from the count, so nothing may follow them.
    f.write(kFeatureMagic, 8);
    uint8_t count[4];
    PutLe32(count, uint32_t(records));
    f.write(reinterpret_cast<const char*>(count), 4);
    uint32_t n = GetLe32(count);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    std::printf("make_hwr_model: %u renderings of %zu classes\n", n, classes.size());
    // A failed open also ends here, since the stream's error state lasts through the writes.
    return f.good() ? 0 : 1;
}

// A file that cannot be opened gives an empty vector; the callers find that out through their own
// size and format checks.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// TRAINED: "HWRPROJ1", 96 i32 bias, 256 i16 codebook (the product table's first row), 960 x 96
// byte codes.
int Projection(const std::string& blobPath, const std::string& trainedPath) {
    std::vector<uint8_t> blob = ReadAll(blobPath);
    HwrModel model;
    if (HwrReadModel(blob.data(), blob.size(), &model) != HWR_MODEL_OK) {
        std::fprintf(stderr, "make_hwr_model: %s is no model blob\n", blobPath.c_str());
        return 1;
    }
    std::vector<uint8_t> out(kTrainedMagic, kTrainedMagic + 8);
    uint8_t b[4];
    for (int32_t j = 0; j < HWR_FEATURES; ++j) {
        PutLe32(b, uint32_t(model.bias[j]));
        out.insert(out.end(), b, b + 4);
    }
    for (int32_t c = 0; c < 256; ++c) {
        // Row 0 holds the codebook times one, which is the codebook itself as long as the blob's
        // table was filled the way Finish does it.
        PutLe16(b, uint16_t(model.product[0][c]));
        out.insert(out.end(), b, b + 2);
    }
    // The low rows come first and the high rows follow directly. Finish accepts the result only if
    // together they make HWR_RAW_FEATURES rows.
    out.insert(out.end(), model.projectionLow,
               model.projectionLow + size_t(HWR_PROJECTION_LOW_ROWS) * HWR_FEATURES);
    out.insert(out.end(), model.projectionHigh,
               model.projectionHigh + size_t(HWR_PROJECTION_HIGH_ROWS) * HWR_FEATURES);
    std::ofstream f(trainedPath, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
    return f.good() ? 0 : 1;
}

int Finish(const std::string& layoutPath, const std::string& featurePath,
           const std::string& trainedPath, const std::string& blobPath,
           const std::string& summaryPath) {
    // The blob is built twice. The first carries the trained projection but still inert templates,
    // and is read back as a model to project the renderings; their means become the templates of
    // the second, which is the one written.
    HwrLayout layout;
    if (!ReadHwrLayout(layoutPath, &layout)) return 1;
    std::vector<uint8_t> features = ReadAll(featurePath), trained = ReadAll(trainedPath);
    // With 960 raw and 96 projected features this is 8 + 384 + 512 + 92160 = 93064 bytes. The
    // exact match lets the reads below go without bounds checks.
    size_t trainedSize = 8 + 96 * 4 + 256 * 2 + size_t(HWR_RAW_FEATURES) * HWR_FEATURES;
    // The sizes are tested before the magic is compared, so memcmp does not run past a short file.
    if (features.size() < 12 || std::memcmp(features.data(), kFeatureMagic, 8) != 0 ||
        trained.size() != trainedSize || std::memcmp(trained.data(), kTrainedMagic, 8) != 0) {
        std::fprintf(stderr, "make_hwr_model: damaged features or trained tables\n");
        return 1;
    }
    uint32_t n = GetLe32(features.data() + 8);
    // Needs an exact fit: with 960 raw features a record has 968 bytes, so two records need 12 +
    // 1936 = 1948.
    if (features.size() != 12 + size_t(n) * kRecord) {
        std::fprintf(stderr, "make_hwr_model: the features file is cut\n");
        return 1;
    }
    HwrModelSpec spec = InertHwrModelSpec();
    const uint8_t* t = trained.data() + 8;
    for (int32_t j = 0; j < HWR_FEATURES; ++j)
        spec.bias[j] = GetLeI32(t + 4 * j);
    t += 96 * 4;
    for (int32_t c = 0; c < 256; ++c) {
        // Row q - 1 holds q times the codebook value, held within 16 bits. For w = 3000, row 9 is
        // 30000, and row 10 would be 33000 but is stored as 32767.
        int32_t w = GetLeI16(t + 2 * c);
        for (int32_t q = 1; q <= 16; ++q)
            spec.product[q - 1][c] = int16_t(std::clamp(q * w, -32768, 32767));
    }
    t += 256 * 2;
    spec.projection.assign(t, t + size_t(HWR_RAW_FEATURES) * HWR_FEATURES);

    // Offsets: classes are in stroke order inside each group.
    for (int32_t g = 0; g < HWR_GROUPS; ++g) {
        // Slot s - 1 counts the classes of s strokes. Each class's stroke count in the layout must
        // therefore lie between 1 and its group's limit less one, or the index leaves the vector.
        std::vector<int32_t> counts(size_t(kHwrStrokeLimit[g]) - 1, 0);
        for (int32_t c = kHwrGroupStart[g]; c < kHwrGroupStart[g + 1]; ++c)
            ++counts[size_t(layout.classes[size_t(c)].strokes) - 1];
        SetHwrGroupStrokes(spec, g, counts);
    }
    for (int32_t c = 0; c < HWR_CLASSES; ++c) {
        const HwrLayoutClass& k = layout.classes[size_t(c)];
        spec.mainCodes[size_t(c)] = k.main;
        // The three code tables cover different classes: mainCodes has all, tradCodes the first
        // HWR_TRAD_CLASSES, and simpCodes only group 2, counted from that group's start.
        if (c < HWR_TRAD_CLASSES) spec.tradCodes[size_t(c)] = k.trad;
        if (k.group == 2) spec.simpCodes[size_t(c - kHwrGroupStart[2])] = k.simp;
    }
    spec.speech = layout.speech;
    spec.water = layout.water;

    // Templates: the rounded mean of each class's renderings as the recogniser projects them.
    std::vector<uint8_t> blob = BuildHwrModelBlob(spec);
    HwrModel model;
    // Reading the interim blob back puts it through the recogniser's own check and gives
    // HwrProjectFeatures the same tables the finished model will have.
    if (HwrReadModel(blob.data(), blob.size(), &model) != HWR_MODEL_OK) return 1;
    // A 32-bit sum of bytes has room for over 16 million renderings of one class; the totals over
    // all classes use 64 bits.
    std::vector<uint32_t> sums(size_t(HWR_CLASSES) * HWR_FEATURES, 0), counts(HWR_CLASSES, 0);
    std::vector<uint64_t> total(HWR_FEATURES, 0);
    uint64_t used = 0, missed = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* r = features.data() + 12 + size_t(i) * kRecord;
        if (r[4] == 0) continue;
        int32_t c = r[0] | (r[1] << 8);
        uint8_t v[HWR_FEATURES];
        HwrProjectFeatures(&model, r + 8, v);
        for (int32_t j = 0; j < HWR_FEATURES; ++j) {
            sums[size_t(c) * HWR_FEATURES + size_t(j)] += v[j];
            total[size_t(j)] += v[j];
        }
        ++counts[size_t(c)];
        ++used;
        int32_t strokes = layout.classes[size_t(c)].strokes;
        // A true stroke count outside the estimated range is only counted for the summary; the
        // rendering still goes into its class's mean.
        if (strokes < r[2] || strokes > r[3]) ++missed;
    }
    uint8_t far[HWR_PACKED];
    uint8_t meanVector[HWR_FEATURES];
    for (int32_t j = 0; j < HWR_FEATURES; ++j) {
        meanVector[j] = uint8_t(used > 0 ? (total[size_t(j)] + used / 2) / used : 128);
        meanVector[j] = meanVector[j] < 128 ? 255 : 0; // the far end from the training mean
    }
    HwrPackFeatures(meanVector, far);
    int32_t trainedClasses = 0;
    for (int32_t c = 0; c < HWR_CLASSES; ++c) {
        uint8_t packed[HWR_PACKED];
        if (counts[size_t(c)] == 0) {
            // A class without a usable rendering gets the far vector, which keeps it away from
            // ordinary writings while its class number stays in place.
            SetHwrTemplate(spec, c, far);
            continue;
        }
        uint8_t v[HWR_FEATURES];
        // Adding half the count before dividing rounds to the nearest value: a sum of 7 over 2
        // renderings gives 4, not 3.
        for (int32_t j = 0; j < HWR_FEATURES; ++j)
            v[j] = uint8_t((sums[size_t(c) * HWR_FEATURES + size_t(j)] + counts[size_t(c)] / 2) /
                           counts[size_t(c)]);
        HwrPackFeatures(v, packed);
        SetHwrTemplate(spec, c, packed);
        ++trainedClasses;
    }
    // The same spec is built again, now with its templates; the tables set earlier are unchanged,
    // so the means still match the projection.
    blob = BuildHwrModelBlob(spec);
    std::ofstream(blobPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(blob.data()), std::streamsize(blob.size()));

    FILE* s = std::fopen(summaryPath.c_str(), "w");
    if (s == nullptr) return 1;
    std::fprintf(s,
                 "Handwriting model: %d template classes, %d trained from %llu renderings "
                 "(%llu outside their estimated stroke range), blob %zu bytes.\n",
                 HWR_CLASSES, trainedClasses, (unsigned long long)used, (unsigned long long)missed,
                 blob.size());
    std::fprintf(s,
                 "Tables: templates %d, projection %d, product %d, bias %d, codes %d, lists "
                 "%zu bytes.\n",
                 HWR_PACKED * HWR_CLASSES, HWR_RAW_FEATURES * HWR_FEATURES, 16 * 256 * 2, 96 * 4,
                 (HWR_CLASSES + HWR_TRAD_CLASSES + HWR_SIMP_CLASSES) * 2,
                 2 + 4 * spec.speech.size());
    std::fprintf(s, "Confusable pairs: %zu.\n\n", spec.speech.size());
    for (int32_t g = 0; g < HWR_GROUPS; ++g) {
        int32_t inert = 0;
        // The comparison adds 1 for each class that had no usable rendering and so got the far
        // template.
        for (int32_t c = kHwrGroupStart[g]; c < kHwrGroupStart[g + 1]; ++c)
            inert += counts[size_t(c)] == 0;
        std::fprintf(s, "Group %d (mask 0x%X): classes %d..%d, %d trained, %d inert\n", g,
                     kHwrGroupMask[g], kHwrGroupStart[g], kHwrGroupStart[g + 1] - 1,
                     kHwrGroupStart[g + 1] - kHwrGroupStart[g] - inert, inert);
        // The classes of st strokes are the half-open range from offsets[st - 1] to offsets[st].
        // Only trained ones are listed, and a stroke count without any gets no line.
        for (int32_t st = 1; st < kHwrStrokeLimit[g]; ++st) {
            std::string codes;
            int32_t k = 0;
            for (int32_t c = spec.offsets[g][st - 1]; c < spec.offsets[g][st]; ++c)
                if (counts[size_t(c)] > 0)
                    codes += CodeUtf8(layout.classes[size_t(c)].written), ++k;
            if (k > 0) std::fprintf(s, "  %2d strokes, %4d classes: %s\n", st, k, codes.c_str());
        }
    }
    std::fclose(s);
    std::printf("make_hwr_model: %d classes trained, blob of %zu bytes\n", trainedClasses,
                blob.size());
    return 0;
}
} // namespace

int main(int argc, char** argv) {
    std::string cmd = argc > 1 ? argv[1] : "";
    auto start = std::chrono::steady_clock::now();
    // Stays 2 when no command matches, so wrong usage can be told from a command that failed with
    // 1. The time is printed on success only.
    int rc = 2;
    if (cmd == "features" && argc == 6)
        rc = Features(argv[2], argv[3], std::atoi(argv[4]), argv[5]);
    else if (cmd == "finish" && argc == 7)
        rc = Finish(argv[2], argv[3], argv[4], argv[5], argv[6]);
    else if (cmd == "projection" && argc == 4)
        rc = Projection(argv[2], argv[3]);
    else
        std::fprintf(stderr, "usage: make_hwr_model features LAYOUT DATA RENDERINGS OUT\n"
                             "       make_hwr_model finish LAYOUT FEATURES TRAINED BLOB SUMMARY\n"
                             "       make_hwr_model projection BLOB TRAINED\n");
    if (rc == 0)
        std::printf(
            "make_hwr_model: %s in %.1f s\n", cmd.c_str(),
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return rc;
}
