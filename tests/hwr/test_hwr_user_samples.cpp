// The user-sample store: a file the kit writes, mapped and attached as a caller would, learned
// into and read back by the kit's own reader; the check and compaction at attaching; matching
// during recognition.
#include "tests/hwr/hwr_test_models.h"
#include "tools/hwrkit/hwr_user_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace test_hwr_user_samples {
using hwr_test_support::Line;
using hwr_test_support::PenInput;
using hwr_test_support::Stroke;
using hwr_test_support::TestState;

std::string TempPath(const std::string& name) {
    return (std::filesystem::temp_directory_path() /
            ("hwr_store_" + std::to_string(getpid()) + "_" + name))
        .string();
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(size));
}

UserSampleStoreImage ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), {});
    UserSampleStoreImage image;
    EXPECT_TRUE(ReadUserSampleStore(bytes.data(), bytes.size(), &image));
    EXPECT_EQ(bytes.size(), size_t(HWR_USER_STORE_BYTES)) << path;
    return image;
}

// A store mapped from a file for the length of a test.
struct MappedStore {
    std::string path;
    void* store;
    explicit MappedStore(const std::string& name, const UserSampleStoreImage& image,
                         size_t written = HWR_USER_STORE_BYTES)
        : path(TempPath(name)) {
        WriteFile(path, WriteUserSampleStore(image), written);
        store = MapUserSampleStore(path);
    }
    ~MappedStore() {
        UnmapUserSampleStore(store);
        std::filesystem::remove(path);
    }
};

UserSampleRecord Sample(uint16_t code, uint16_t kind, uint8_t hits, uint8_t misses,
                        uint16_t mode = 8, uint8_t feature = 100) {
    UserSampleRecord r;
    r.code = code, r.kind = kind, r.hits = hits, r.misses = misses, r.mode = mode;
    std::fill(std::begin(r.features), std::end(r.features), feature);
    return r;
}

// A writing the templates do not know: a tight spiral.
std::vector<int16_t> Spiral() {
    Stroke s;
    for (int32_t i = 0; i < 120; ++i) {
        double a = i * 0.35, r = 10 + i * 0.9;
        s.emplace_back(int16_t(200 + r * std::cos(a)), int16_t(120 + r * std::sin(a)));
    }
    return PenInput({s});
}

std::vector<uint8_t> FeaturesOf(const std::vector<int16_t>& points) {
    TestState t;
    HwrSetRange(t.state, 17, 511);
    EXPECT_TRUE(HwrExtractFeatures(t.state, points.data()));
    return std::vector<uint8_t>(t->features, t->features + HWR_FEATURES);
}

TEST(HwrUserSamples, KitFileRoundTrip) {
    // Every kind and mode, counters at their caps; the kit's file cut short to the records.
    std::vector<UserSampleRecord> records;
    const uint16_t kinds[] = {0x1, 0x2, 0x4, 0x8, 0x10, 0x20, 0x40, 0x80, 0x100};
    for (size_t k = 0; k < std::size(kinds); ++k) {
        UserSampleRecord r = Sample(uint16_t(0x4E00 + k), kinds[k], 10, uint8_t(k % 5),
                                    uint16_t(4 * (1 + k % 3)), uint8_t(20 * k));
        r.merges = 11, r.pushes = 11;
        records.push_back(r);
    }
    records.push_back(Sample(0x4F00, 0x1, 3, 5)); // misses at the first pass's limit: dropped
    records.push_back(Sample(0x4F01, 0x1, 2, 3)); // hits below misses: dropped
    UserSampleStoreImage image = CountedUserSampleStore(records);
    MappedStore m("roundtrip", image, 10 + 106 * records.size());
    ASSERT_NE(m.store, nullptr);
    TestState t;
    HwrInit(t.state, m.store, 0, 0);
    ASSERT_EQ(t->storeCount, 9);
    UserSampleStoreImage read = ReadFile(m.path); // grown to the full size by the mapping
    ASSERT_EQ(read.count, 9);
    EXPECT_EQ(read.bytes, 9 * 106);
    for (size_t k = 0; k < 9; ++k)
        EXPECT_EQ(read.records[k].code, records[k].code) << k;

    // Learn a new character, then the same writing again: appended, then merged.
    std::vector<int16_t> spiral = Spiral();
    std::vector<uint8_t> f = FeaturesOf(spiral);
    EXPECT_EQ(AddUserSample(t.state, u'回', 17, spiral.data()), HWR_LEARN_OK);
    EXPECT_EQ(AddUserSample(t.state, u'回', 17, spiral.data()), HWR_LEARN_OK);
    ASSERT_EQ(t->storeCount, 10);
    // Hits and misses with their caps; an index outside changes nothing.
    for (int32_t i = 0; i < 12; ++i)
        MarkUserSampleHit(t.state, 9);
    EXPECT_EQ(MarkUserSampleHit(t.state, 9), 10);
    EXPECT_EQ(MarkUserSampleMiss(t.state, 9), 1);
    EXPECT_EQ(MarkUserSampleMiss(t.state, 10), 0);
    EXPECT_EQ(MarkUserSampleHit(t.state, -1), 0);
    // Record 0 (features 0, pushes at 11) pulled towards the spiral; record 1 (features 20)
    // pushed away from it.
    EXPECT_EQ(PullUserSample(t.state, 0, spiral.data()), 0);
    EXPECT_EQ(PushUserSample(t.state, 1, spiral.data()), 0);
    EXPECT_EQ(PushUserSample(t.state, 10, spiral.data()), -1);

    read = ReadFile(m.path);
    ASSERT_EQ(read.count, 10);
    EXPECT_EQ(read.bytes, 1060);
    const UserSampleRecord& learned = read.records[9];
    EXPECT_EQ(learned.code, u'回');
    EXPECT_EQ(learned.kind, HWR_RANGE_HANZI);
    EXPECT_EQ(learned.mode, 12); // flags 17
    EXPECT_EQ((std::vector<int>{learned.hits, learned.misses, learned.merges, learned.pushes}),
              (std::vector<int>{10, 1, 1, 0}));
    for (int32_t i = 0; i < HWR_FEATURES; ++i) {
        // Merged with itself: (f + f + 1) / 2 = f.
        ASSERT_EQ(learned.features[i], f[i]) << i;
        // Pulled: (0 x 11 + f + 6) / 12, the merge count staying at its cap.
        ASSERT_EQ(read.records[0].features[i], (f[i] + 6) / 12) << i;
        // Pushed: 20 moves away from f by a tenth of the difference.
        int32_t old = 20, want = old > f[i] ? std::min(255, old + (old - f[i]) / 10)
                                            : std::max(0, old - (f[i] - old) / 10);
        ASSERT_EQ(read.records[1].features[i], want) << i;
    }
    EXPECT_EQ(read.records[0].hits, 10);
    EXPECT_EQ(read.records[0].merges, 11);
    EXPECT_EQ(read.records[1].misses, 2);
    EXPECT_EQ(read.records[1].pushes, 12 - 1); // at its cap
    EXPECT_EQ(read.records[2].pushes, 11);

    // Attached again: every counted record is kept.
    TestState again;
    HwrInit(again.state, m.store, 0, 0);
    EXPECT_EQ(again->storeCount, 10);
    EXPECT_EQ(ReadFile(m.path).count, 10);
}

TEST(HwrUserSamples, CheckAtAttaching) {
    UserSampleRecord good = Sample(u'口', 0x1, 4, 2);
    auto with = [&](auto change) {
        UserSampleRecord r = good;
        change(r);
        return r;
    };
    struct Row {
        const char* name;
        UserSampleStoreImage image;
        int32_t count; // records kept
        bool formatted;
    } rows[] = {
        {"sound records with counters", CountedUserSampleStore({good, good, good}), 3, false},
        {"wrong magic",
         [&] {
             UserSampleStoreImage i = CountedUserSampleStore({good});
             i.magic[5] = 'X';
             return i;
         }(),
         0, true},
        {"count 601",
         [&] {
             UserSampleStoreImage i = CountedUserSampleStore({good});
             i.count = 601;
             return i;
         }(),
         0, true},
        {"count 600 stays",
         [&] {
             // Misses 0: the compaction passes keep them all.
             return CountedUserSampleStore(
                 std::vector<UserSampleRecord>(600, Sample(u'口', 0x1, 4, 0)));
         }(),
         600, false},
        {"bytes not 106 x count",
         [&] {
             UserSampleStoreImage i = CountedUserSampleStore({good, good});
             i.bytes = 5000;
             return i;
         }(),
         2, false},
        {"torn last record (code 0)",
         CountedUserSampleStore({good, good, with([](auto& r) { r.code = 0; })}), 2, false},
        {"two kind bits", CountedUserSampleStore({good, with([](auto& r) { r.kind = 3; }), good}),
         1, false},
        {"mode 6", CountedUserSampleStore({with([](auto& r) { r.mode = 6; }), good}), 0, false},
        {"hits 11", CountedUserSampleStore({good, with([](auto& r) { r.hits = 11; })}), 1, false},
        {"misses 10", CountedUserSampleStore({good, with([](auto& r) { r.misses = 10; })}), 1,
         false},
        {"merges 12", CountedUserSampleStore({good, with([](auto& r) { r.merges = 12; })}), 1,
         false},
        {"pushes 12", CountedUserSampleStore({good, with([](auto& r) { r.pushes = 12; })}), 1,
         false},
    };
    for (const Row& r : rows) {
        MappedStore m("check", r.image);
        ASSERT_NE(m.store, nullptr);
        TestState t;
        HwrInit(t.state, m.store, 0, 0);
        EXPECT_EQ(t->storeCount, r.count) << r.name;
        UserSampleStoreImage read = ReadFile(m.path);
        EXPECT_EQ(std::string(read.magic, 6), "AI90GB") << r.name;
        EXPECT_EQ(read.count, r.count) << r.name;
        EXPECT_EQ(read.bytes, 106 * r.count) << r.name;
        EXPECT_TRUE(IsUserSampleStoreUsable(m.store)) << r.name;
        if (r.formatted) {
            EXPECT_EQ(read.records.size(), 0u) << r.name;
        }
    }
}

TEST(HwrUserSamples, CompactionPasses) {
    struct Row {
        const char* name;
        std::vector<std::pair<int32_t, UserSampleRecord>> groups; // count, record
        int32_t kept;
    } rows[] = {
        // 400: pass 1 drops the 50 at misses 5 (350 left), pass 2 the 60 at misses 4 (290
        // left), and the passes stop below 300: misses 3 stay.
        {"passes while 300 remain",
         {{290, Sample(1, 1, 3, 3)}, {60, Sample(2, 1, 4, 4)}, {50, Sample(3, 1, 5, 5)}},
         290},
        // 320: pass 1 drops nothing, passes 2..5 go on while 300 remain: misses 4 go (310),
        // misses 3 go (300), misses 2 go (290).
        {"each pass its limit",
         {{290, Sample(1, 1, 1, 1)},
          {10, Sample(2, 1, 2, 2)},
          {10, Sample(3, 1, 3, 3)},
          {10, Sample(4, 1, 4, 4)}},
         290},
        // A small store: the first pass only.
        {"first pass only", {{5, Sample(1, 1, 4, 4)}, {2, Sample(2, 1, 0, 1)}}, 5},
    };
    for (const Row& r : rows) {
        std::vector<UserSampleRecord> records;
        for (auto& [n, rec] : r.groups)
            for (int32_t i = 0; i < n; ++i)
                records.push_back(rec);
        // Interleave so that the kept order is visible.
        std::vector<UserSampleRecord> mixed;
        for (size_t i = 0; i < records.size(); i += 2)
            mixed.push_back(records[i]);
        for (size_t i = 1; i < records.size(); i += 2)
            mixed.push_back(records[i]);
        MappedStore m("compact", CountedUserSampleStore(mixed));
        TestState t;
        HwrInit(t.state, m.store, 0, 0);
        EXPECT_EQ(t->storeCount, r.kept) << r.name;
        UserSampleStoreImage read = ReadFile(m.path);
        std::vector<uint16_t> want, got;
        for (const UserSampleRecord& rec : mixed)
            if (rec.code == 1) want.push_back(rec.code);
        for (const UserSampleRecord& rec : read.records)
            got.push_back(rec.code);
        if (r.kept == 290) {
            EXPECT_EQ(got, want) << r.name;
        }
    }
}

TEST(HwrUserSamples, LearnedWritingComesFirst) {
    MappedStore m("learn", UserSampleStoreImage{});
    TestState t;
    HwrInit(t.state, m.store, 0, 0);
    std::vector<int16_t> spiral = Spiral();
    HwrResult* r = HwrRecognize(t.state, 511, 17, spiral.data());
    ASSERT_GT(r->count, 0);
    ASSERT_NE(r->codes[0], u'回');
    ASSERT_EQ(AddUserSample(t.state, u'回', 17, spiral.data()), HWR_LEARN_OK);
    struct Row {
        const char* name;
        uint16_t range, flags;
        bool first;
    } rows[] = {
        {"learned", 511, 17, true},
        {"mode 12 is not all in mask 8", 511, 8, false},
        {"mode 12 is in mask 12", 511, 12, true},
        {"its set is not in the range", 0x20, 17, false},
    };
    for (const Row& row : rows) {
        r = HwrRecognize(t.state, row.range, row.flags, spiral.data());
        bool first = r->count > 0 && r->codes[0] == u'回';
        EXPECT_EQ(first, row.first) << row.name;
        if (first) {
            EXPECT_EQ(r->sampleIndexes[0], 0) << row.name;
            EXPECT_EQ(r->scores[0], 250) << row.name;
        }
    }
    // Six misses put it out of play.
    for (int32_t i = 0; i < 5; ++i)
        MarkUserSampleMiss(t.state, 0);
    r = HwrRecognize(t.state, 511, 17, spiral.data());
    EXPECT_EQ(r->codes[0], u'回') << "five misses";
    MarkUserSampleMiss(t.state, 0);
    r = HwrRecognize(t.state, 511, 17, spiral.data());
    for (int32_t i = 0; i < r->count; ++i)
        EXPECT_NE(r->codes[i], u'回') << "six misses";
    // A sample that kept missing is replaced by the next writing of its code.
    EXPECT_EQ(AddUserSample(t.state, u'回', 17, spiral.data()), HWR_LEARN_OK);
    EXPECT_EQ(t->storeCount, 1);
    EXPECT_EQ(ReadFile(m.path).records[0].misses, 0);
}

TEST(HwrUserSamples, ScoreAndEarlyStop) {
    // Hits 10, misses 0: score = d / 8 - 20, at least 250. Threshold 300: the distance stops
    // counting past 2,400, so a sample at 2,401..2,559 that would score below 300 is not added.
    struct Row {
        int32_t distance;
        int32_t score; // -1: not added
    } rows[] = {{0, 250}, {2000, 250}, {2320, 270}, {2400, 280}, {2408, -1}, {2552, -1}};
    for (const Row& row : rows) {
        UserSampleRecord rec = Sample(u'回', 0x1, 10, 0, 8, 0);
        // Spread the distance over the features.
        int32_t left = row.distance;
        for (int32_t i = 0; i < HWR_FEATURES && left > 0; ++i) {
            rec.features[i] = uint8_t(std::min(255, left));
            left -= rec.features[i];
        }
        MappedStore m("score", CountedUserSampleStore({rec}));
        TestState t;
        HwrInit(t.state, m.store, 0, 0);
        HwrSetRange(t.state, 8, 511);
        std::memset(t->features, 0, HWR_FEATURES);
        t->threshold = 300;
        HwrMatchUserSamples(t.state);
        if (row.score < 0) {
            EXPECT_EQ(t->candidateCount, 0) << row.distance;
        } else {
            ASSERT_EQ(t->candidateCount, 1) << row.distance;
            EXPECT_EQ(t->candidates[0].score, row.score) << row.distance;
            EXPECT_EQ(t->candidates[0].sampleIndex, 0);
        }
    }
}

TEST(HwrUserSamples, RefusalsAndKinds) {
    std::vector<int16_t> spiral = Spiral();
    TestState none;
    EXPECT_EQ(AddUserSample(none.state, u'回', 17, spiral.data()), HWR_LEARN_OFF);
    MappedStore m("refuse", UserSampleStoreImage{});
    TestState t;
    HwrInit(t.state, m.store, 0, 0);
    EXPECT_EQ(GetUserSampleLearning(t.state), 1);
    SetUserSampleLearning(t.state, 0);
    EXPECT_EQ(AddUserSample(t.state, u'回', 17, spiral.data()), HWR_LEARN_OFF);
    SetUserSampleLearning(t.state, 1);
    EXPECT_EQ(AddUserSample(t.state, 0, 17, spiral.data()), HWR_LEARN_UNUSABLE);
    auto dot = PenInput({Stroke{{50, 50}}});
    EXPECT_EQ(AddUserSample(t.state, u'回', 17, dot.data()), HWR_LEARN_UNUSABLE);
    EXPECT_EQ(t->storeCount, 0);

    struct Kind {
        uint16_t code, stored, kind;
    } kinds[] = {{'A', 'A', 0x2},       {0xFF21, 'A', 0x2},    {'z', 'z', 0x4},
                 {0xFF5A, 'z', 0x4},    {'7', '7', 0x20},      {0xFF17, '7', 0x20},
                 {',', ',', 0x40},      {0xFF0C, ',', 0x40},   {0xFF5E, '~', 0x40},
                 {u'あ', u'あ', 0x10},  {u'ん', u'ん', 0x10},  {u'ア', u'ア', 0x8},
                 {0x30F6, 0x30F6, 0x8}, {0x30F7, 0x30F7, 0x1}, {u'口', u'口', 0x1},
                 {0x3005, 0x3005, 0x1}, {0xFF1F, '?', 0x40}};
    for (const Kind& k : kinds) {
        uint16_t code = k.code;
        EXPECT_EQ(HwrUserSampleKind(&code), k.kind) << std::hex << k.code;
        EXPECT_EQ(code, k.stored) << std::hex << k.code;
    }

    // A full store refuses before looking at the input.
    MappedStore full("full", CountedUserSampleStore(
                                 std::vector<UserSampleRecord>(600, Sample(u'口', 0x1, 1, 0))));
    TestState f;
    HwrInit(f.state, full.store, 0, 0);
    ASSERT_EQ(f->storeCount, 600);
    EXPECT_EQ(AddUserSample(f.state, u'回', 17, spiral.data()), HWR_LEARN_FULL);
}

} // namespace test_hwr_user_samples
