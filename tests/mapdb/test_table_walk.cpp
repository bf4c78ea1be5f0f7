// Keyed table store: removals during walks, checked against a model over every kind of split
// and across reopening.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "mapdb/table_internal.h"
#include "tests/mapdb/table_fixture.h"

namespace test_table_walk {

using TableWalk = TableTest;

// Inserts, finds, walks and deletes records in a keyed table and checks order, contents and counts
// afterwards. Two tests use fixed record sets, one walking the whole table and one a shared first
// key word; the third makes seeded random changes and mirrors them in a std::map. The handle
// carries the current record, so a delete acts on the record last found or stepped to, and the
// next step goes on from there. KeyValue puts the first key word in the high half, so that map
// order equals table order.
uint64_t KeyValue(const uint8_t* record) {
    return (uint64_t(GetLe32(record)) << 32) | GetLe32(record + 4);
}

TEST_F(TableWalk, RemovingInAWalkReachesTheNextRecord) {
    struct Case {
        const char* name;
        int records;
        int removeEvery; // remove the records whose walk index is a multiple of this
    } cases[] = {
        {"TEN", 10, 1},    // every record of one page
        {"HALF", 10, 2},   // every other record
        {"PAGES", 200, 1}, // across data pages
        {"MANY", 1500, 3}, // across clusters
    };
    for (const Case& c : cases) {
        TableHandle* h = Create(Schema(c.name, 100));
        // Since 7 shares no factor with 10, 200 or 1500, each key from 0 to records - 1 is
        // inserted once, out of order: for 10 the keys come as 0, 7, 4, 1, 8, 5, 2, 9, 6, 3.
        for (int i = 0; i < c.records; ++i)
            ASSERT_NE(TableSeekKey(h, Key(uint32_t(i * 7 % c.records), 1).data()), nullptr);
        ASSERT_EQ(TableRewind(h), MAPDB_OK);
        int seen = 0, kept = 0;
        uint32_t expect = 0;
        while (uint8_t* r = TableNextRecord(h)) {
            ASSERT_EQ(GetLe32(r), expect++) << c.name;
            // Here seen is still the walk index: HALF removes indexes 0, 2, 4, 6 and 8 and keeps 5
            // records, MANY removes 500 and keeps 1000.
            if (seen++ % c.removeEvery == 0) {
                ASSERT_EQ(TableDeleteCurrent(h), MAPDB_OK);
            } else {
                ++kept;
            }
        }
        EXPECT_EQ(seen, c.records) << c.name;
        EXPECT_EQ(TableRecordCount(h), kept) << c.name;
        int left = 0;
        // Rewinding an emptied table does not return MAPDB_OK, so TEN and PAGES skip the loop and
        // left stays 0.
        if (TableRewind(h) == MAPDB_OK)
            while (TableNextRecord(h))
                ++left;
        EXPECT_EQ(left, kept) << c.name;
        Close();
    }
}

TEST_F(TableWalk, RemovingInAPrefixWalk) {
    TableHandle* h = Create(Schema("PREFIX", 100));
    for (uint32_t hi = 1; hi <= 3; ++hi)
        for (uint32_t lo = 0; lo < 40; ++lo)
            ASSERT_NE(TableSeekKey(h, Key(hi, lo).data()), nullptr);
    int removed = 0;
    // The length 4 limits the match to the first key word, so the walk must end after key (2, 39)
    // although the records of 3 follow.
    for (uint8_t* r = TableFindRecord(h, Key(2, 0).data(), 4); r; r = TableNextLoadedRecord(h)) {
        ASSERT_EQ(GetLe32(r), 2u);
        ASSERT_EQ(TableDeleteCurrent(h), MAPDB_OK);
        ++removed;
    }
    EXPECT_EQ(removed, 40);
    EXPECT_EQ(TableRecordCount(h), 80);
    EXPECT_EQ(TableFindRecord(h, Key(2, 0).data(), 4), nullptr);
    EXPECT_NE(TableFind(h, Key(3, 0).data()), nullptr);
}

// A seeded mix of insertions, removals, walks and removals inside walks against std::map,
// through page, cluster and node splits, reopening the table now and then.
TEST_F(TableWalk, RandomMixAgainstAModel) {
    TableHandle* h = Create(Schema("MIX", 100));
    std::mt19937 rng(20260214);
    std::map<uint64_t, int32_t> model;
    auto keyOf = [](uint64_t v) { return Key(uint32_t(v >> 32), uint32_t(v)); };
    auto randomKey = [&]() { return (uint64_t(rng() % 50000) << 32) | (rng() % 4); };
    // Needs a model with entries, because of the modulo by its size; the model.empty() test in the
    // operation loop ensures that.
    auto existing = [&]() { return std::next(model.begin(), long(rng() % model.size()))->first; };

    auto walk = [&](int removePercent) {
        ASSERT_EQ(TableRewind(h), model.empty() ? TABLE_NOT_FOUND : MAPDB_OK);
        auto it = model.begin();
        while (uint8_t* r = TableNextRecord(h)) {
            ASSERT_NE(it, model.end());
            ASSERT_EQ(KeyValue(r), it->first);
            ASSERT_EQ(GetLeI32(r + 8), it->second);
            if (int(rng() % 100) < removePercent) {
                ASSERT_EQ(TableDeleteCurrent(h), MAPDB_OK);
                // erase returns the following entry, which keeps the model in step with the
                // table's move past the removed record.
                it = model.erase(it);
            } else {
                ++it;
            }
        }
        ASSERT_EQ(it, model.end());
        ASSERT_EQ(TableRecordCount(h), int32_t(model.size()));
    };

    for (int op = 0; op < 40000; ++op) {
        int kind = int(rng() % 100);
        if (kind < 80 || model.empty()) {
            uint64_t v = randomKey();
            uint8_t* r = TableSeekKey(h, keyOf(v).data());
            ASSERT_NE(r, nullptr) << op;
            ASSERT_EQ(KeyValue(r), v);
            if (!model.count(v)) {
                ASSERT_EQ(GetLeI32(r + 8), 0);
                int32_t n = op;
                ASSERT_EQ(TableWriteField(h, 1, &n, 4), 4);
                model[v] = n;
            } else {
                ASSERT_EQ(GetLeI32(r + 8), model[v]);
            }
        } else if (kind < 90) {
            uint64_t v = rng() % 4 == 0 ? randomKey() : existing();
            int want = model.count(v) ? MAPDB_OK : TABLE_NOT_FOUND;
            ASSERT_EQ(TableDeleteKey(h, keyOf(v).data()), want) << op;
            model.erase(v);
        } else if (kind < 99) {
            uint64_t v = existing();
            uint8_t* r = TableFind(h, keyOf(v).data());
            ASSERT_NE(r, nullptr) << op;
            ASSERT_EQ(GetLeI32(r + 8), model[v]);
            // A short walk from the found record, removing some on the way.
            auto it = model.find(v);
            for (int step = 0; step < 40 && r; ++step) {
                ASSERT_EQ(KeyValue(r), it->first) << op;
                if (rng() % 16 == 0) {
                    ASSERT_EQ(TableDeleteCurrent(h), MAPDB_OK);
                    it = model.erase(it);
                } else {
                    ++it;
                }
                r = TableNextRecord(h);
                // Past the last model entry there is nothing to compare r with, and the iterator
                // must not be dereferenced.
                if (it == model.end()) break;
            }
        } else if (rng() % 8 == 0) {
            walk(op % 1000 < 500 ? 0 : 2);
        }
        if (op % 8000 == 7999) {
            walk(0);
            Close();
            ASSERT_EQ(OpenUpdate("MIX"), MAPDB_OK);
            // The old handle ended with Close. walk captured h by reference, so it uses the new
            // handle from here on.
            h = handle_;
            walk(5);
        }
    }
    walk(0);
    EXPECT_GT(model.size(), 12000u);
    EXPECT_GT(GetLeI32(h->header + TH_CLUSTERS), 20);
    EXPECT_GT(GetLeI32(h->header + TH_NODES_USED), 1); // the root node has split
}

} // namespace test_table_walk
