// The label cache against a model of its lists (plain vectors of blocks, chains and class
// lists), and the label engine's record: its start, its switches that empty the cache, its
// default callbacks and its work block.
#include "tests/render/frame_fixture.h"

#include "render/labels/label_cache.h"
#include "render/labels/label_engine.h"
#include "render/labels/label_work.h"
#include "render/labels/road_names.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace test_label_cache {

// The 468 bytes before the first block and the 582944 bytes of carved blocks leave 10508, room for
// nine more blocks of the smallest size, 1056.
constexpr uint32_t kPoolBytes = 593920;

// The model: block offsets as the carving lays them out, each class's list front to end, each
// bucket's chain first to last, the uncarved room.
class CacheModel {
public:
    // The first block starts at 52 + 320 + 96 = 468. The 41 carved blocks follow class by class,
    // from one of class 0 to ten of class 7, and each enters the back of its class list without a
    // key.
    CacheModel() {
        uint32_t at = 52 + 40 * 8 + 8 * 12;
        const int carved[8] = {1, 2, 4, 4, 10, 5, 5, 10};
        for (int c = 0; c < 8; ++c) {
            // The payload halves from class to class; 28 bytes are added and the sum is rounded up
            // to a multiple of 8. For class 7 that is 1024 + 28 = 1052, rounded to 1056.
            size_[c] = ((0x20000u >> c) + 28 + 7) & ~7u;
            for (int k = 0; k < carved[c]; ++k) {
                blocks_.push_back({at, c, -1, {}});
                classes_[c].push_back(int(blocks_.size()) - 1);
                at += size_[c];
            }
        }
        // The two 372s cancel, so this is the pool size less the end of the carved blocks: 593920
        // - 583412 = 10508.
        free_ = kPoolBytes - 372 - (at - 372);
        next_ = at;
    }
    // The block's offset, or 0 for a miss.
    uint32_t Find(const std::string& key) {
        const int bucket = int(Hash(key) % 40);
        auto& chain = chains_[bucket];
        for (size_t i = 0; i < chain.size(); ++i) {
            Block& b = blocks_[size_t(chain[i])];
            if (b.key != key) continue;
            const int id = chain[i];
            // A hit moves the block one place forward, not to the front, both here and in its
            // class list below. Reuse takes blocks from the back of that list, so each hit can put
            // a block one place further from being reused. The id is saved first because the swap
            // puts another block at i.
            if (i > 0) std::swap(chain[i], chain[i - 1]);
            auto& list = classes_[b.sizeClass];
            auto it = std::find(list.begin(), list.end(), id);
            if (it != list.begin()) std::iter_swap(it, it - 1);
            return b.offset;
        }
        return 0;
    }
    // An entry with the same key is dropped before the size is looked at, so a request that is too
    // large returns 0 and the old entry is lost as well.
    uint32_t Reserve(const std::string& key, uint32_t dataLength) {
        const int bucket = int(Hash(key) % 40);
        for (int id : chains_[bucket])
            if (blocks_[size_t(id)].key == key) {
                // Drop erases from the chain this loop is walking, so the loop has to end at once.
                // A chain holds a key at most once, so there is nothing further to find.
                Drop(id);
                break;
            }
        const uint64_t needed = key.size() + dataLength + 28;
        // The search goes from the smallest class up and stops at the first that fits. A 12-byte
        // key with 100 bytes of data needs 140 and gets class 7; a total of 1057 would get class
        // 6.
        int c = 7;
        while (c >= 0 && size_[c] < needed)
            --c;
        if (c < 0) return 0;
        int id;
        // Uncarved room is used first, even while the class list still holds blocks that never had
        // a key. A small class can therefore still be carved when a larger one already has to
        // reuse its blocks.
        if (free_ >= size_[c]) {
            blocks_.push_back({next_, c, -1, {}});
            id = int(blocks_.size()) - 1;
            next_ += size_[c];
            free_ -= size_[c];
        } else {
            if (classes_[c].empty()) return 0;
            // The block at the back is reused and returns to the back below, so the next request
            // of this class takes the same block again unless a hit has moved it forward.
            id = classes_[c].back();
            classes_[c].pop_back();
            Drop(id);
        }
        // The reference is taken after the branches because push_back may move the vector's
        // contents.
        Block& b = blocks_[size_t(id)];
        b.key = key;
        b.bucket = bucket;
        // New entries go to the front of the chain, where they are found first, but to the back of
        // the class list, where they are reused first.
        chains_[bucket].insert(chains_[bucket].begin(), id);
        auto& list = classes_[c];
        list.erase(std::remove(list.begin(), list.end(), id), list.end());
        list.push_back(id);
        return b.offset;
    }
    uint32_t FreeBytes() const { return free_; }

private:
    // A block is known by its index in blocks_, which stays valid because blocks are never
    // removed. A bucket of -1 means it is in no chain, though it still belongs to its class.
    struct Block {
        uint32_t offset;
        int sizeClass;
        int bucket;
        std::string key;
    };
    // Bytes are taken from the last towards the first, in steps that grow with the length: 12
    // bytes give step 1, 32 bytes give step 2 and so 16 bytes used. Bytes are sign-extended, so
    // 0xFF adds 0xFFFFFFFF. An empty key gives 0.
    static uint32_t Hash(const std::string& key) {
        uint32_t h = uint32_t(key.size());
        const uint32_t n = uint32_t(key.size()), step = (n >> 5) + 1;
        for (int64_t i = n; i >= int64_t(step); i -= step)
            h ^= (h << 5) + (h >> 2) + uint32_t(int32_t(int8_t(key[size_t(i - 1)])));
        return h;
    }
    // The block leaves its chain but not its class list. Its old key stays in the record but can
    // no longer be found, since lookups go through the chains. Blocks that are in no chain are
    // left as they are.
    void Drop(int id) {
        Block& b = blocks_[size_t(id)];
        if (b.bucket < 0) return;
        auto& chain = chains_[b.bucket];
        chain.erase(std::remove(chain.begin(), chain.end(), id), chain.end());
        b.bucket = -1;
    }
    std::vector<Block> blocks_;
    std::vector<int> classes_[8];
    std::vector<int> chains_[40];
    uint32_t size_[8] = {};
    uint32_t free_ = 0;
    uint32_t next_ = 0;
};

std::vector<uint8_t> PoolMemory() {
    return std::vector<uint8_t>(kPoolBytes + 8, 0);
}

// The request points into the string, so the string must outlive it and stay unchanged while it is
// used. The data pointer is null: the tests write the data themselves.
LabelCacheRequest Request(const std::string& key, uint32_t dataLength = 0) {
    return {key.data(), uint32_t(key.size()), nullptr, dataLength};
}

// This steps back from the data over the key and the 28 bytes before it to the block's start. Null
// becomes 0, the model's value for a miss, which no block can have because the first one starts at
// 468.
uint32_t OffsetOf(const void* data, const LabelPool* pool, const std::string& key) {
    return data == nullptr ? 0
                           : uint32_t(static_cast<const uint8_t*>(data) -
                                      reinterpret_cast<const uint8_t*>(pool) - 28 - key.size());
}

TEST(LabelCache, CarvingAndItsLimits) {
    std::vector<uint8_t> memory = PoolMemory();
    LabelPool* pool = LabelPoolCreate(memory.data(), kPoolBytes);
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->freeBytes, 10508u);
    EXPECT_EQ(pool->usableBytes, kPoolBytes - 372);
    EXPECT_EQ(pool->freeSpace, 52u + 320 + 96 + 582944);
    EXPECT_EQ(LabelBlockSize(0), 131104u);
    EXPECT_EQ(LabelBlockSize(7), 1056u);
    EXPECT_EQ(LabelPoolCreate(nullptr, kPoolBytes), nullptr);
    EXPECT_EQ(LabelPoolCreate(memory.data(), 0), nullptr);
    ::testing::internal::CaptureStderr();
    // The fixed carving alone needs 583412 bytes, so 500000 cannot hold it. The capture has to
    // begin before this call to catch the message.
    EXPECT_EQ(LabelPoolCreate(memory.data(), 500000), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "not enough memory for prealloc!\n");
    pool = LabelPoolCreate(memory.data(), kPoolBytes);
    // Larger than a class-0 block: no entry.
    const std::string key(12, 'k');
    // A class-0 block of 131104 bytes has 131076 left for key and data together, so these two
    // requests lie on either side of the limit.
    const LabelCacheRequest tooLarge = Request(key, 131077 - 12),
                            largest = Request(key, 131076 - 12);
    EXPECT_EQ(LabelCacheReserve(pool, &tooLarge), nullptr);
    // The 10508 bytes left cannot hold another block of this class, so the request takes the one
    // that was carved at the start.
    EXPECT_NE(LabelCacheReserve(pool, &largest), nullptr);
}

TEST(LabelCache, KeysDataAndRecycling) {
    std::vector<uint8_t> memory = PoolMemory();
    LabelPool* pool = LabelPoolCreate(memory.data(), kPoolBytes);
    ASSERT_NE(pool, nullptr);
    // Two 12-byte keys one byte apart are never confused; the same key twice leaves the second.
    std::string a(12, 'a'), b = a;
    b[11] = 'b';
    const LabelCacheRequest ra = Request(a, 8), rb = Request(b, 8);
    std::memcpy(LabelCacheReserve(pool, &ra), "first...", 8);
    std::memcpy(LabelCacheReserve(pool, &rb), "other...", 8);
    // The second entry for this key takes a third block. The first block keeps its place in the
    // class list but has lost its key.
    std::memcpy(LabelCacheReserve(pool, &ra), "second..", 8);
    EXPECT_EQ(std::string(static_cast<char*>(LabelCacheFind(pool, &ra)), 8), "second..");
    EXPECT_EQ(std::string(static_cast<char*>(LabelCacheFind(pool, &rb)), 8), "other...");
    char out[8];
    EXPECT_EQ(LabelCacheFindCopy(pool, &ra, out, sizeof out), 0);
    EXPECT_EQ(std::string(out, 8), "second..");
    // Nine new small entries are carved from the room left (three are taken above); the next
    // ones recycle the end of the class-7 list: the last entered, whose key then misses.
    std::vector<std::string> keys;
    for (int i = 0; i < 6; ++i) {
        keys.push_back(std::string(11, 'n') + char('0' + i));
        const LabelCacheRequest r = Request(keys.back(), 100);
        ASSERT_NE(LabelCacheReserve(pool, &r), nullptr);
    }
    // Nine blocks of 1056 take 9504 of the 10508 bytes, and the 1004 left are too few for a tenth.
    EXPECT_LT(pool->freeBytes, 1056u);
    const std::string late(12, 'z');
    const LabelCacheRequest rl = Request(late, 100);
    // The six new blocks lie behind the three earlier ones in the class list and no hit has moved
    // them, so the last of them, with keys[5], is the one reused.
    ASSERT_NE(LabelCacheReserve(pool, &rl), nullptr);
    const LabelCacheRequest r5 = Request(keys[5], 100);
    EXPECT_EQ(LabelCacheFind(pool, &r5), nullptr);
    const LabelCacheRequest r4 = Request(keys[4], 100);
    EXPECT_NE(LabelCacheFind(pool, &r4), nullptr);
    // Creating the pool again empties it.
    pool = LabelPoolCreate(memory.data(), kPoolBytes);
    EXPECT_EQ(LabelCacheFind(pool, &ra), nullptr);
    EXPECT_EQ(LabelCacheFind(pool, &r4), nullptr);
    // Hash: every byte of a short key counts, from the last to the first.
    EXPECT_NE(LabelKeyHash(a.data(), 12), LabelKeyHash(b.data(), 12));
    EXPECT_EQ(LabelKeyHash(nullptr, 0), 0u);
}

TEST(LabelCache, AgreesWithTheModelOverALongRun) {
    std::vector<uint8_t> memory = PoolMemory();
    LabelPool* pool = LabelPoolCreate(memory.data(), kPoolBytes);
    ASSERT_NE(pool, nullptr);
    CacheModel model;
    // The fixed seed gives the same sequence on every run, so the step number in a failure message
    // can be reached again.
    std::mt19937 random(47);
    std::vector<std::string> keys;
    // 400 keys over 40 buckets make about ten to a chain when many are held, enough for the order
    // within the chains to matter.
    for (int i = 0; i < 400; ++i) {
        std::string k(12, 0);
        for (char& c : k)
            c = char(random() & 0xFF); // signed bytes in the hash too
        keys.push_back(k);
    }
    // Sizes from every class: mostly small, some large, a few too large.
    auto size = [&]() -> uint32_t {
        // With a 12-byte key the largest data that fits is 131064 bytes, so just the last range,
        // 100000 to 139999, can produce a refusal.
        const uint32_t r = random() % 100;
        if (r < 60) return random() % 1000;
        if (r < 85) return random() % 9000;
        if (r < 98) return random() % 70000;
        return 100000 + random() % 40000;
    };
    int hits = 0, misses = 0, recycled = 0;
    for (int step = 0; step < 100000; ++step) {
        const std::string& key = keys[random() % keys.size()];
        if (random() % 2 == 0) {
            const uint32_t n = size();
            const LabelCacheRequest r = Request(key, n);
            // Model and cache get the same request, and equal offsets mean that they chose the
            // same block. The assertion stops at the first difference, since later ones could
            // merely follow from it.
            const uint32_t expected = model.Reserve(key, n);
            void* data = LabelCacheReserve(pool, &r);
            ASSERT_EQ(OffsetOf(data, pool, key), expected) << "reserve at step " << step;
            // Writing into the block would disturb its neighbours if blocks overlapped, and later
            // steps would then differ from the model. Data shorter than 4 bytes is left alone.
            if (data != nullptr && n >= 4) std::memcpy(data, &step, 4);
            // Below 1056 bytes not even the smallest block can be carved, so this counts reused
            // blocks, and once the request that brought the room below that mark.
            if (expected != 0 && model.FreeBytes() < 1056) ++recycled;
        } else {
            const LabelCacheRequest r = Request(key);
            const uint32_t expected = model.Find(key);
            const void* data = LabelCacheFind(pool, &r);
            ASSERT_EQ(OffsetOf(data, pool, key), expected) << "find at step " << step;
            (expected != 0 ? hits : misses)++;
        }
        ASSERT_EQ(pool->freeBytes, model.FreeBytes()) << step;
    }
    // The run went through every path.
    EXPECT_GT(hits, 1000);
    EXPECT_GT(misses, 1000);
    EXPECT_GT(recycled, 1000);
}

class LabelEngineRecord : public FrameTest {};

TEST_F(LabelEngineRecord, StartsWithTheShieldPainterAndItsDefaults) {
    Open();
    LabelEngine* engine = GetLabelEngine(&nav_);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->ready, 1);
    EXPECT_EQ(engine->optionFlags & 15, 15u);
    // No label files on this card: no layout comes from the label layer.
    EXPECT_EQ(engine->hasLabelFiles, 0);
    EXPECT_EQ(engine->labelFileScale, 0x7FFFFFFF);
    // The callback slots are counted from option 101, so an option's number less 101 is its index.
    EXPECT_EQ(engine->callbacks[LABEL_OPTION_MEASURE_BOX - 101],
              reinterpret_cast<LabelCallback>(&MeasureShieldLabel));
    EXPECT_EQ(engine->callbacks[LABEL_OPTION_DRAW_BOX - 101],
              reinterpret_cast<LabelCallback>(&DrawShieldLabel));
    EXPECT_EQ(engine->callbacks[LABEL_OPTION_COPY_NAME - 101],
              reinterpret_cast<LabelCallback>(&LabelCopyName));
    EXPECT_EQ(engine->callbacks[LABEL_OPTION_POINT_FONT - 101], nullptr);
    EXPECT_EQ(engine->classRankHook, nullptr);

    // A switch set to its value keeps the cache; set to the other value it empties it.
    LabelPool* pool = static_cast<LabelPool*>(engine->pool);
    const std::string key(12, 'c');
    const LabelCacheRequest r = Request(key, 64);
    ASSERT_NE(LabelCacheReserve(pool, &r), nullptr);
    EXPECT_EQ(LabelEngineSetOption(&nav_, LABEL_OPTION_SHIELDS, 1), 0);
    // The pool is read from the record again after each switch, so the check does not depend on
    // the pool keeping its address.
    EXPECT_NE(LabelCacheFind(static_cast<LabelPool*>(engine->pool), &r), nullptr);
    EXPECT_EQ(LabelEngineSetOption(&nav_, LABEL_OPTION_SHIELDS, 0), 0);
    EXPECT_EQ(LabelCacheFind(static_cast<LabelPool*>(engine->pool), &r), nullptr);
    // The starting value is neither 0 nor 1, so the check below fails if the call leaves it
    // unwritten.
    uintptr_t value = 9;
    EXPECT_EQ(LabelEngineGetOption(&nav_, LABEL_OPTION_SHIELDS, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(LabelEngineGetOption(&nav_, LABEL_OPTION_ROAD_NAMES, &value), 0);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(LabelEngineGetOption(&nav_, 101, &value), 0);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(LabelEngineGetOption(&nav_, 1, nullptr), -1);
    EXPECT_EQ(LabelEngineSetOption(nullptr, 1, 0), -1);

    // The work block comes from the map pool and goes back.
    const int32_t before = EngineBlocks();
    EXPECT_EQ(AllocLabelWork(engine, 77), 0);
    void* block = engine->candidates;
    // A second call while the block is held keeps the same block and just takes over the new cell,
    // so the one free below is enough to bring the block count back.
    EXPECT_EQ(AllocLabelWork(engine, 78), 0);
    EXPECT_EQ(engine->candidates, block);
    EXPECT_EQ(engine->cellId, 78u);
    // The text starts 40960 + 28000 = 68960 bytes before the end of the block.
    EXPECT_EQ(static_cast<uint8_t*>(static_cast<void*>(engine->text)) -
                  static_cast<uint8_t*>(block),
              int64_t(LABEL_WORK_BYTES - 20480 * 2 - 3500 * 8));
    // The candidates' bounds end the block.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(EngineCandidateBounds(engine) + LABEL_MAX_CANDIDATES) -
                  static_cast<uint8_t*>(block),
              int64_t(LABEL_WORK_BYTES));
    FreeLabelWork(engine);
    EXPECT_EQ(engine->candidates, nullptr);
    EXPECT_EQ(EngineBlocks(), before);
    // The exit clears the record's fields but the record itself can still be read, as the two
    // checks below do.
    LabelEngineExit(&nav_);
    EXPECT_EQ(engine->ready, 0);
    EXPECT_EQ(engine->pool, nullptr);
}

// Scales are tested in neighbouring pairs on either side of a limit: class 3264 has mode 6 up to
// 76437 and mode 4 from 76438. The last row repeats scale 19109 and class 57 with both signs
// turned and gets the same mode.
TEST(LabelEngineCallbacks, DefaultRules) {
    struct Mode {
        int32_t scale, classCode, mode;
    } modes[] = {{76437, 3264, 6}, {76438, 3264, 4}, {611497, 3264, 0}, {152874, 49, 1},
                 {152875, 49, 0},  {305748, 60, 2},  {4891969, 66, 4},  {19109, 57, 2},
                 {19110, 57, 0},   {2445984, 65, 4}, {76437, 59, 2},    {-19109, -57, 2}};
    for (const Mode& m : modes)
        EXPECT_EQ(LabelPlacementMode(m.scale, m.classCode), m.mode)
            << m.scale << " " << m.classCode;
    struct Anchor {
        int32_t scale, classCode, rule;
    } anchors[] = {{1222992, 2230, 5}, {1222993, 2230, 15}, {38217, 1926, 5}, {38218, 1926, 0},
                   {1, 1908, 5},       {1, 2407, 0},        {1, 2280, 5},     {1, 1234, 15}};
    for (const Anchor& a : anchors)
        EXPECT_EQ(LabelAnchorRule(a.scale, a.classCode), a.rule) << a.scale << " " << a.classCode;
    EXPECT_EQ(IsRoadClassLabel(0, 2270), 1);
    EXPECT_EQ(IsRoadClassLabel(0, 2280), 0);
    // Eight places hold seven characters and the terminator, so the uncut copy ends at "abc<res".
    // With a first argument of 2 the copy stops before the '<' instead.
    char16_t out[8];
    LabelCopyName(2, 3266, u"abc<rest", out, 8);
    EXPECT_EQ(std::u16string(out), u"abc");
    LabelCopyName(1, 3266, u"abc<rest", out, 8);
    EXPECT_EQ(std::u16string(out), u"abc<res");
    LabelCopyName(4, 0, u"abcdef", out, 3);
    EXPECT_EQ(std::u16string(out), u"ab");
    LabelCopyName(4, 0, u"", out, 3);
    EXPECT_EQ(out[0], 0);
    // The marker shows that a first argument of 3 leaves the output untouched, without even a
    // terminator, unlike the empty name before it.
    out[0] = u'x';
    LabelCopyName(3, 0, u"abc", out, 8);
    EXPECT_EQ(out[0], u'x');
    int32_t w = 0, h = 0;
    MeasureLabelBox(0, 0, u"abc", 3, &w, &h);
    EXPECT_EQ(w, 27);
    EXPECT_EQ(h, 15);
}

} // namespace test_label_cache
