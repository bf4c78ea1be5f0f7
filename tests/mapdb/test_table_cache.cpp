// Keyed table store's page cache: caches smaller than a descent's pages with dirty pages
// evicted, pages used in place while others come and go, tables another handle wrote, and a
// writer killed after building without commit mode in a small memory.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/mapdb/table_fixture.h"

namespace test_table_cache {

using TableCacheTest = TableTest;

uint64_t KeyValue(const uint8_t* record) {
    return (uint64_t(GetLe32(record)) << 32) | GetLe32(record + 4);
}

std::vector<uint8_t> KeyOf(uint64_t v) {
    std::vector<uint8_t> k(8);
    PutLe32(k.data(), uint32_t(v >> 32));
    PutLe32(k.data() + 4, uint32_t(v));
    return k;
}

int32_t SlotsOf(TableHandle* h) {
    TableCache* c = CacheOf(h);
    return c ? c->slots : 0;
}

using Model = std::map<uint64_t, std::pair<int32_t, std::string>>;

// Walks the whole table against the model, reading the text of every record.
void ExpectTableIs(TableHandle* h, const Model& model) {
    ASSERT_EQ(TableRecordCount(h), int32_t(model.size()));
    ASSERT_EQ(TableRewind(h), model.empty() ? TABLE_NOT_FOUND : MAPDB_OK);
    auto it = model.begin();
    while (uint8_t* r = TableNextRecord(h)) {
        ASSERT_NE(it, model.end());
        ASSERT_EQ(KeyValue(r), it->first);
        ASSERT_EQ(GetLeI32(r + 8), it->second.first);
        char text[32] = {};
        int rc = TableReadField(h, 2, text, 31);
        ASSERT_EQ(rc, it->second.second.empty() ? TABLE_NOT_FOUND : MAPDB_OK);
        ASSERT_EQ(std::string(text), it->second.second);
        ++it;
    }
    ASSERT_EQ(it, model.end());
}

// A seeded mix of inserts with fields, removals, finds with short walks that remove, and whole
// walks that remove, against a model, with the table closed and reopened in the same memory.
// With one to three pages the cache only keeps copies; from four on the loaded pages are used
// in place.
TEST_F(TableCacheTest, SmallCachesKeepEveryChange) {
    struct Case {
        const char* name;
        int32_t slots;
        bool commit;
        int ops;
    } cases[] = {
        // One page: the least memory the table takes. Two: fewer than a descent's index and
        // data page. Four: two pinned, two for everything else.
        {"ONE", 1, false, 6000},     {"TWO", 2, false, 6000},     {"THREE", 3, false, 6000},
        {"FOUR", 4, false, 6000},    {"FIVE", 5, false, 6000},    {"FORTY", 40, false, 6000},
        {"JOURNAL3", 3, true, 4000}, {"JOURNAL4", 4, true, 4000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableSchema s = Schema(c.name, 100);
        const int32_t size = [&] {
            int64_t m = TableMemoryWithCache(16384, 2048, 8, 32, c.slots);
            return int32_t(std::max<int64_t>(m, 36864)); // the stored word
        }();
        TableHandle* h = Memory(size);
        ASSERT_EQ(TableCreate(&s, h, size), MAPDB_OK);
        handle_ = h;
        ASSERT_EQ(SlotsOf(h), c.slots);
        if (!c.commit) {
            ASSERT_EQ(TableSetCommitMode(h, 0), MAPDB_OK);
        }

        std::mt19937 rng(uint32_t(c.slots * 31 + c.ops));
        Model model;
        auto randomKey = [&]() { return (uint64_t(rng() % 20000) << 32) | (rng() % 4); };
        auto existing = [&]() {
            return std::next(model.begin(), long(rng() % model.size()))->first;
        };
        for (int op = 0; op < c.ops; ++op) {
            int kind = int(rng() % 100);
            if (kind < 75 || model.empty()) {
                uint64_t v = randomKey();
                ASSERT_EQ(TableBeginChange(h), MAPDB_OK);
                uint8_t* r = TableSeekKey(h, KeyOf(v).data());
                ASSERT_NE(r, nullptr) << op;
                int32_t n = op;
                ASSERT_EQ(TableWriteField(h, 1, &n, 4), 4);
                std::string text = model.count(v) ? model[v].second : "";
                if (rng() % 4 == 0) {
                    text = "t" + std::to_string(op);
                    ASSERT_EQ(TableWriteField(h, 2, text.data(), int32_t(text.size())),
                              int32_t(text.size()));
                }
                ASSERT_EQ(TableEndChange(h), MAPDB_OK);
                model[v] = {n, text};
            } else if (kind < 85) {
                uint64_t v = existing();
                ASSERT_EQ(TableDeleteKey(h, KeyOf(v).data()), MAPDB_OK) << op;
                model.erase(v);
            } else if (kind < 99) {
                uint64_t v = existing();
                uint8_t* r = TableFind(h, KeyOf(v).data());
                ASSERT_NE(r, nullptr) << op;
                auto it = model.find(v);
                for (int step = 0; step < 40 && r; ++step) {
                    ASSERT_EQ(KeyValue(r), it->first) << op;
                    ASSERT_EQ(GetLeI32(r + 8), it->second.first);
                    if (rng() % 32 == 0) {
                        ASSERT_EQ(TableDeleteCurrent(h), MAPDB_OK);
                        it = model.erase(it);
                    } else {
                        ++it;
                    }
                    r = TableNextRecord(h);
                    if (it == model.end()) break;
                }
            } else if (rng() % 16 == 0) {
                ASSERT_EQ(TableRewind(h), MAPDB_OK);
                auto it = model.begin();
                while (uint8_t* r = TableNextRecord(h)) {
                    ASSERT_EQ(KeyValue(r), it->first) << op;
                    if (rng() % 50 == 0) {
                        ASSERT_EQ(TableDeleteCurrent(h), MAPDB_OK);
                        it = model.erase(it);
                    } else {
                        ++it;
                    }
                }
                ASSERT_EQ(it, model.end());
            }
            if (op % 1500 == 1499) {
                Close();
                ASSERT_EQ(OpenWith(c.name, true, size), MAPDB_OK);
                h = handle_;
                ASSERT_EQ(SlotsOf(h), c.slots);
                if (!c.commit) {
                    ASSERT_EQ(TableSetCommitMode(h, 0), MAPDB_OK);
                }
                ASSERT_NO_FATAL_FAILURE(ExpectTableIs(h, model));
            }
        }
        ASSERT_NO_FATAL_FAILURE(ExpectTableIs(h, model));
        EXPECT_GT(GetLeI32(h->header + TH_CLUSTERS), 2) << model.size();
        Close();
        // Another handle, with another cache, reads what this one wrote.
        for (int32_t slots : {2, 300}) {
            ASSERT_EQ(OpenWith(c.name, false, MemoryForSlots(c.name, slots)), MAPDB_OK);
            ASSERT_NO_FATAL_FAILURE(ExpectTableIs(handle_, model));
            Close();
        }
    }
}

// A table built without commit mode in a small memory (dirty pages evicted on the way), then
// switched to commit mode and killed while it changes: the built records and every change
// whose call returned are there.
TEST_F(TableCacheTest, KilledAfterBuildingInASmallMemory) {
    const std::string name = "BUILT";
    TableSchema s = Schema(name, 100);
    Create(s);
    Close();
    const int32_t size = MemoryForSlots(name, 5);
    std::map<uint32_t, int32_t> model;
    std::mt19937 timing(12);
    for (int round = 0; round < 20; ++round) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const uint32_t base = 100000u * uint32_t(round + 1);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            std::vector<uint64_t> memory(size_t(size) / 8 + 1);
            auto* h = reinterpret_cast<TableHandle*>(memory.data());
            if (TableOpenForUpdate(Path(name).c_str(), h, size) != MAPDB_OK) _exit(3);
            if (TableSetCommitMode(h, 0) != MAPDB_OK) _exit(4);
            for (uint32_t i = 0; i < 400; ++i) {
                uint8_t key[8] = {};
                PutLe32(key, base + i * 7 % 400);
                int32_t n = int32_t(i);
                if (!TableSeekKey(h, key) || TableWriteField(h, 1, &n, 4) != 4) _exit(5);
            }
            // Commit mode writes the built pages and syncs them before its first change.
            if (TableSetCommitMode(h, 1) != MAPDB_OK) _exit(6);
            int32_t mark = -1;
            if (write(fds[1], &mark, sizeof(mark)) != sizeof(mark)) _exit(7);
            for (int32_t i = 0; i < 400; ++i) {
                uint8_t key[8] = {};
                PutLe32(key, base + uint32_t(i));
                if (TableDeleteKey(h, key) != MAPDB_OK) _exit(8);
                if (write(fds[1], &i, sizeof(i)) != sizeof(i)) _exit(9);
            }
            _exit(0);
        }
        close(fds[1]);
        int32_t mark = 0;
        ASSERT_EQ(read(fds[0], &mark, sizeof(mark)), ssize_t(sizeof(mark))) << round;
        ASSERT_EQ(mark, -1);
        int32_t wanted = int32_t(timing() % 200);
        useconds_t extra = useconds_t(timing() % 2000);
        int status = 0;
        int32_t last = KillAfterReturned(child, fds[0], wanted, extra, &status);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << "round " << round << " child status " << status;

        // Built: base + k for every k; removed in order: base + 0 .. base + last (the one in
        // flight may be gone too).
        for (uint32_t i = 0; i < 400; ++i)
            model[base + i * 7 % 400] = int32_t(i);
        for (int32_t i = 0; i <= last; ++i)
            model.erase(base + uint32_t(i));
        ASSERT_EQ(OpenWith(name, false, MemoryForSlots(name, 2)), MAPDB_OK) << round;
        TableHandle* h = handle_;
        std::map<uint32_t, int32_t> found;
        if (TableRewind(h) == MAPDB_OK) {
            while (uint8_t* r = TableNextRecord(h)) {
                ASSERT_TRUE(found.emplace(GetLe32(r), GetLeI32(r + 8)).second);
            }
        }
        ASSERT_EQ(TableRecordCount(h), int32_t(found.size())) << round;
        Close();
        std::map<uint32_t, int32_t> withNext = model;
        withNext.erase(base + uint32_t(last + 1));
        ASSERT_TRUE(found == model || found == withNext)
            << "round " << round << ": " << found.size() << " found, " << model.size()
            << " expected";
        model = found;
    }
}

} // namespace test_table_cache
