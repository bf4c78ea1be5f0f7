// Keyed table store: splits, search, iteration and removal over many keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "mapdb/table_internal.h"
#include "tests/mapdb/table_fixture.h"

namespace test_table_tree {

using TableTree = TableTest;

// Counts the pages listed in the index page the handle holds at the moment, which belongs to the
// cluster of the last operation. The result therefore depends on the call made before.
int32_t IndexCount(const TableHandle* h) {
    return GetLeI16(h->indexPage + 2);
}

// These schemas put the key at the record's start, so this is the high word given to Key().
uint32_t FirstWord(const uint8_t* record) {
    return GetLe32(record);
}

// A page takes the smaller of P - 3 and (S - 12) / R records: with 32 pages a cluster, 2,048-byte
// pages and 20-byte records that is 29 against 101, so the 30th insertion has to split.
TEST_F(TableTree, DataPageSplitsAtThirtyRecords) {
    TableHandle* h = Create(Schema("PAGES", 100));
    for (uint32_t k = 1; k <= 29; ++k)
        ASSERT_NE(TableSeekKey(h, Key(k, 0).data()), nullptr);
    EXPECT_EQ(IndexCount(h), 1);
    EXPECT_EQ(RecordCountOf(h, h->dataPage), 29);
    // The 30th record splits the page: 15 stay, 15 move to the cluster's next page.
    uint8_t* r = TableSeekKey(h, Key(30, 0).data());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(IndexCount(h), 2);
    EXPECT_EQ(RecordCountOf(h, h->dataPage), 15);
    // Slot 0 of the cluster is its index page and slot 1 the first data page, so the new page is
    // slot 2.
    EXPECT_EQ(h->dataPageOffset, h->firstCluster + 2 * 2048);
    EXPECT_EQ(h->pagePosition, 1);
    EXPECT_EQ(FirstWord(r), 30u); // still current after the move
    // An entry is a four-byte child offset followed by the last key of that child, so the key's
    // first word lies at +4.
    EXPECT_EQ(GetLe32(EntryAt(h, h->indexPage, 0) + 4), 15u);
    EXPECT_EQ(GetLe32(EntryAt(h, h->indexPage, 1) + 4), 30u);
    EXPECT_EQ(GetLeI32(h->indexPage + 2048 - 8), 2);
    // Ascending keys raise the last keys on the path.
    ASSERT_NE(TableSeekKey(h, Key(31, 0).data()), nullptr);
    EXPECT_EQ(GetLe32(EntryAt(h, h->nodes, 0) + 4), 31u);
    EXPECT_EQ(GetLe32(EntryAt(h, h->indexPage, 1) + 4), 31u);
    // An existing key returns its record unchanged.
    int32_t n = 77;
    ASSERT_EQ(TableWriteField(h, 1, &n, 4), 4);
    // Moves the current record away, so the next seek has to search for 31 again.
    ASSERT_NE(TableSeekKey(h, Key(3, 0).data()), nullptr);
    uint8_t* again = TableSeekKey(h, Key(31, 0).data());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(GetLeI32(again + 8), 77);
    // The two repeated seeks found their records and added none.
    EXPECT_EQ(TableRecordCount(h), 31);
}

TEST_F(TableTree, DescendingKeysGoToTheFront) {
    TableHandle* h = Create(Schema("DESC", 100));
    // Each key is smaller than all before it and so lands at position 0. The loop stops at 29
    // records, one short of a split, and its unsigned counter ends at 0 without wrapping.
    for (uint32_t k = 29; k >= 1; --k) {
        ASSERT_NE(TableSeekKey(h, Key(k, 0).data()), nullptr);
        EXPECT_EQ(h->recordPosition, 0);
        EXPECT_EQ(h->pagePosition, 0);
    }
    EXPECT_EQ(IndexCount(h), 1);
}

TEST_F(TableTree, ClusterSplitsWhenThirtyPagesAreListed) {
    TableHandle* h = Create(Schema("CLUSTERS", 100));
    uint32_t k = 0;
    // Ascending keys leave pages of 15: 30 listed pages after the 29th page split.
    while (IndexCount(h) < 30)
        ASSERT_NE(TableSeekKey(h, Key(++k, 0).data()), nullptr);
    EXPECT_EQ(GetLeI32(h->header + TH_CLUSTERS), 1);
    int32_t before = TableRecordCount(h);
    // Any next insertion splits the cluster: 15 entries stay, 15 move to a new cluster.
    ASSERT_NE(TableSeekKey(h, Key(3, 1).data()), nullptr);
    EXPECT_EQ(GetLeI32(h->header + TH_CLUSTERS), 2);
    EXPECT_EQ(TableRecordCount(h), before + 1);
    EXPECT_EQ(h->indexPageOffset, h->firstCluster);
    EXPECT_EQ(IndexCount(h), 15);
    // A cluster takes 32 pages of 2,048 bytes, so the second one starts 65,536 bytes after the
    // first.
    int32_t secondCluster = h->firstCluster + 32 * 2048;
    EXPECT_EQ(IndexNext(h, h->indexPage), secondCluster);
    // The old cluster's pages are slots 1..15 after compaction.
    for (int32_t i = 0; i < 15; ++i) {
        // Turns an entry's file offset into a page number within the cluster. Slot 0 is the index
        // page and must never be listed as data.
        int32_t slot = (EntryChild(EntryAt(h, h->indexPage, i)) - h->firstCluster) / 2048;
        EXPECT_GE(slot, 1);
        EXPECT_LE(slot, 15);
    }
    uint8_t* root = h->nodes;
    // The root now has one entry a cluster, in key order, and each points at the cluster's start,
    // where its index page lies.
    EXPECT_EQ(EntryCount(root), 2);
    EXPECT_EQ(EntryChild(EntryAt(h, root, 0)), h->firstCluster);
    EXPECT_EQ(EntryChild(EntryAt(h, root, 1)), secondCluster);
    EXPECT_EQ(FirstWord(h->current), 3u);
    // Everything is still found and iterated in order.
    Close();
    ASSERT_EQ(OpenRead("CLUSTERS"), MAPDB_OK);
    h = handle_;
    for (uint32_t i = 1; i <= k; ++i)
        ASSERT_NE(TableFind(h, Key(i, 0).data()), nullptr) << i;
    ASSERT_NE(TableFind(h, Key(3, 1).data()), nullptr);
    ASSERT_EQ(TableRewind(h), MAPDB_OK);
    int32_t seen = 0;
    uint64_t last = 0;
    while (uint8_t* r = TableNextRecord(h)) {
        // Joins both words with the first as the high half, so comparing the numbers gives the key
        // order. The smallest key, 1:0, is already above the starting value 0.
        uint64_t key = (uint64_t(GetLe32(r)) << 32) | GetLe32(r + 4);
        EXPECT_GT(key, last);
        last = key;
        ++seen;
    }
    EXPECT_EQ(seen, before + 1);
}

TEST_F(TableTree, PrefixSearchOnWordKeys) {
    TableHandle* h = Create(Schema("PREFIX", 100));
    std::mt19937 rng(3);
    // The sets keep the second words sorted and free of duplicates, just as the table should
    // return them within one first word.
    std::map<uint32_t, std::set<uint32_t>> groups;
    for (int i = 0; i < 2000; ++i) {
        uint32_t high = rng() % 60, low = rng();
        groups[high].insert(low);
        ASSERT_NE(TableSeekKey(h, Key(high, low).data()), nullptr);
    }
    // First words run from 0 to 59, so 60 and 61 test a prefix above every stored key.
    for (uint32_t high = 0; high < 62; ++high) {
        // The second word is as large as it can be. Were it compared too, the search would land
        // behind the group and miss its records.
        auto key = Key(high, 0xFFFFFFFFu); // only the first word counts
        uint8_t* r = TableFindRecord(h, key.data(), 4);
        if (!groups.count(high)) {
            EXPECT_EQ(r, nullptr) << high;
            continue;
        }
        std::vector<uint32_t> lows;
        // The step yields null once the next record no longer matches the prefix, so the loop
        // needs no check for the group's end.
        for (; r; r = TableNextLoadedRecord(h)) {
            EXPECT_EQ(FirstWord(r), high);
            lows.push_back(GetLe32(r + 4));
        }
        EXPECT_EQ(lows, std::vector<uint32_t>(groups[high].begin(), groups[high].end())) << high;
    }
    // A prefix must have at least one byte and no more than the key's eight.
    EXPECT_EQ(TableFindRecord(h, Key(1, 1).data(), 0), nullptr);
    EXPECT_EQ(TableFindRecord(h, Key(1, 1).data(), 9), nullptr);
    EXPECT_EQ(TableFindRecord(h, Key(1000, 0).data(), 4), nullptr); // above every key
}

TEST_F(TableTree, PrefixFindsMatchesBehindAStalePageBound) {
    TableHandle* h = Create(Schema("STALE", 100));
    // Even numbers only, so the 30th insertion leaves 2 to 30 on page 0 and 32 to 60 on page 1.
    for (uint32_t k = 1; k <= 30; ++k)
        ASSERT_NE(TableSeekKey(h, Key(k * 2, 0).data()), nullptr);
    ASSERT_EQ(IndexCount(h), 2); // page 0 holds 2..30 (bound 30:0), page 1 holds 32..60
    // 30:5 lies above page 0's bound, so it goes to page 1; then 30:0 leaves page 0, whose
    // bound stays 30:0. The prefix 30 descends into page 0 and must look on into page 1.
    ASSERT_NE(TableSeekKey(h, Key(30, 5).data()), nullptr);
    ASSERT_EQ(h->pagePosition, 1);
    ASSERT_EQ(TableDeleteKey(h, Key(30, 0).data()), MAPDB_OK);
    uint8_t* r = TableFindRecord(h, Key(30, 0).data(), 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(GetLe32(r + 4), 5u);
    EXPECT_EQ(TableNextLoadedRecord(h), nullptr); // 32 follows
    // A prefix that matches nothing on either side of the bound.
    ASSERT_EQ(TableDeleteKey(h, Key(28, 0).data()), MAPDB_OK);
    // Page 0 now ends at 26 but is still bounded by 30:0. The search runs off its end and meets
    // 30:5 on page 1, which does not match 28.
    EXPECT_EQ(TableFindRecord(h, Key(28, 0).data(), 4), nullptr);
    // Record 32 is no longer first on its page, as 30:5 stands before it.
    r = TableFindRecord(h, Key(32, 0).data(), 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(FirstWord(r), 32u);
}

// Deleting never unlists a page, so a walk or a search can meet pages without records and has to
// go on to the next one that has some.
TEST_F(TableTree, IterationPassesOverEmptiedPages) {
    TableHandle* h = Create(Schema("HOLES", 100));
    for (uint32_t k = 1; k <= 60; ++k)
        ASSERT_NE(TableSeekKey(h, Key(k, 0).data()), nullptr);
    ASSERT_EQ(IndexCount(h), 4); // pages of 15 records
    // Empty the first page and a middle one: both stay listed.
    for (uint32_t k = 1; k <= 15; ++k)
        ASSERT_EQ(TableDeleteKey(h, Key(k, 0).data()), MAPDB_OK);
    for (uint32_t k = 31; k <= 45; ++k)
        ASSERT_EQ(TableDeleteKey(h, Key(k, 0).data()), MAPDB_OK);
    EXPECT_EQ(IndexCount(h), 4);
    // The first listed page is empty here, yet the table is not, so the rewind must succeed.
    ASSERT_EQ(TableRewind(h), MAPDB_OK);
    std::vector<uint32_t> seen;
    while (uint8_t* r = TableNextRecord(h))
        seen.push_back(FirstWord(r));
    std::vector<uint32_t> want;
    for (uint32_t k = 16; k <= 30; ++k)
        want.push_back(k);
    for (uint32_t k = 46; k <= 60; ++k)
        want.push_back(k);
    EXPECT_EQ(seen, want);
    // Prefix 31 leads to the emptied third page, whose bound is still 45. The next record after it
    // is 46, which does not match.
    uint8_t* r = TableFindRecord(h, Key(31, 0).data(), 4);
    EXPECT_EQ(r, nullptr);
    r = TableFindRecord(h, Key(46, 0).data(), 4);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(FirstWord(r), 46u);
}

TEST_F(TableTree, RemovingTheOnlyRecordKeepsItsPage) {
    TableHandle* h = Create(Schema("ONLY", 100));
    ASSERT_NE(TableSeekKey(h, Key(9, 9).data()), nullptr);
    // Kept to show further down that the emptied page is used again and no second one is taken.
    int32_t page = h->dataPageOffset;
    EXPECT_EQ(TableDeleteCurrent(h), MAPDB_OK);
    EXPECT_EQ(TableDeleteCurrent(h), TABLE_NOT_FOUND); // no current record any more
    EXPECT_EQ(TableRecordCount(h), 0);
    EXPECT_EQ(TableFind(h, Key(9, 9).data()), nullptr);
    // The page is still listed, so this answer has to rest on the records and not on the number of
    // pages.
    EXPECT_EQ(TableRewind(h), TABLE_NOT_FOUND);
    EXPECT_EQ(TableDeleteKey(h, Key(9, 9).data()), TABLE_NOT_FOUND);
    ASSERT_NE(TableSeekKey(h, Key(9, 9).data()), nullptr);
    EXPECT_EQ(h->dataPageOffset, page);
    EXPECT_EQ(IndexCount(h), 1);
    EXPECT_EQ(TableRecordCount(h), 1);
}

// Random keys in both comparison modes: inserts (every kind of split but node splits), finds,
// full iteration in key order, removals, and the same after reopening.
class TableRoundTrip : public TableTest, public ::testing::WithParamInterface<int> {};

TEST_P(TableRoundTrip, RandomKeys) {
    const uint8_t mode = uint8_t(GetParam());
    TableHandle* h = Create(Schema("RANDOM", 5000, mode));
    std::mt19937 rng(1234 + mode);
    // Maps a number to a key so that numeric order equals table order. For 1:2, mode 1 stores the
    // bytes 00 00 00 01 00 00 00 02, and mode 0 stores two little-endian words, 01 00 00 00 02 00
    // 00 00. `valueOf` is the inverse.
    auto keyOf = [&](uint64_t v) {
        std::vector<uint8_t> k(8);
        if (mode == 1) {
            for (int i = 0; i < 8; ++i)
                k[size_t(i)] = uint8_t(v >> (56 - 8 * i));
        } else {
            PutLe32(k.data(), uint32_t(v >> 32));
            PutLe32(k.data() + 4, uint32_t(v));
        }
        return k;
    };
    auto valueOf = [&](const uint8_t* k) {
        uint64_t v = 0;
        if (mode == 1) {
            for (int i = 0; i < 8; ++i)
                v = (v << 8) | k[i];
        } else {
            v = (uint64_t(GetLe32(k)) << 32) | GetLe32(k + 4);
        }
        return v;
    };
    std::map<uint64_t, int32_t> model;
    for (int i = 0; i < 4000; ++i) {
        uint64_t v = (uint64_t(rng() % 3000) << 32) | rng(); // repeated first words
        // Every tenth round seeks a key that is already stored, to cover the path that finds a
        // record instead of adding one.
        if (i % 10 == 0 && !model.empty())
            v = std::next(model.begin(), rng() % model.size())->first;
        auto k = keyOf(v);
        uint8_t* r = TableSeekKey(h, k.data());
        ASSERT_NE(r, nullptr) << i;
        ASSERT_EQ(valueOf(r), v);
        // Only new records are written. One found again keeps its first number, and the model is
        // left alone to match.
        if (!model.count(v)) {
            int32_t n = int32_t(i);
            ASSERT_EQ(TableWriteField(h, 1, &n, 4), 4);
            model[v] = n;
        }
    }
    ASSERT_EQ(TableRecordCount(h), int32_t(model.size()));
    EXPECT_GT(GetLeI32(h->header + TH_CLUSTERS), 2);

    // Compares the table with the model as it stands at the call, in three ways: each stored key
    // is found, random keys outside the model are not, and a full walk meets the model's entries
    // in order with none left over.
    auto checkAll = [&](TableHandle* t) {
        for (const auto& [v, n] : model) {
            uint8_t* r = TableFind(t, keyOf(v).data());
            ASSERT_NE(r, nullptr) << v;
            ASSERT_EQ(GetLeI32(r + 8), n);
        }
        for (int i = 0; i < 200; ++i) {
            uint64_t v = (uint64_t(rng() % 3000) << 32) | rng();
            if (!model.count(v)) {
                ASSERT_EQ(TableFind(t, keyOf(v).data()), nullptr);
            }
        }
        ASSERT_EQ(TableRewind(t), MAPDB_OK);
        auto it = model.begin();
        while (uint8_t* r = TableNextRecord(t)) {
            ASSERT_NE(it, model.end());
            ASSERT_EQ(valueOf(r), it->first);
            ++it;
        }
        ASSERT_EQ(it, model.end());
    };
    checkAll(h);

    // Remove a third, then insert some back.
    std::vector<uint64_t> keys;
    for (const auto& kv : model)
        keys.push_back(kv.first);
    std::shuffle(keys.begin(), keys.end(), rng);
    for (size_t i = 0; i < keys.size() / 3; ++i) {
        ASSERT_EQ(TableDeleteKey(h, keyOf(keys[i]).data()), MAPDB_OK);
        model.erase(keys[i]);
    }
    // The first sixth of the shuffled keys lies within the third just removed, so each of these
    // seeks adds a record. Of 3,600 keys, 1,200 would go and 600 come back.
    for (size_t i = 0; i < keys.size() / 6; ++i) {
        uint8_t* r = TableSeekKey(h, keyOf(keys[i]).data());
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(GetLeI32(r + 8), 0); // a new record starts zeroed
        model[keys[i]] = 0;
    }
    EXPECT_EQ(TableRecordCount(h), int32_t(model.size()));
    checkAll(h);
    Close();
    ASSERT_EQ(OpenRead("RANDOM"), MAPDB_OK);
    checkAll(handle_);
}

INSTANTIATE_TEST_SUITE_P(Modes, TableRoundTrip, ::testing::Values(0, 1));

TEST_F(TableTree, NodeSplitsAndAFullNodeArea) {
    // Ascending keys: pages of 15 records, clusters of 15 pages; the root node splits once it
    // lists 31 clusters.
    TableHandle* h = Create(Schema("NODES", 100));
    uint32_t k = 0;
    // Splitting the root takes two more nodes, one for the upper half and one for the new root, so
    // the count goes from 1 to 3. At 225 records a cluster, this comes after about 7,000 keys.
    while (GetLeI32(h->header + TH_NODES_USED) < 3)
        ASSERT_NE(TableSeekKey(h, Key(++k, 0).data()), nullptr) << k;
    // Nodes are numbered in the order they are taken: 0 is the old root, 1 its upper half and 2
    // the new root, so the root's place in the file changes and has to be read from the header.
    EXPECT_EQ(GetLeI32(h->header + TH_ROOT), 4096 + 2 * h->nodeSize);
    uint8_t* root = NodeAt(h, 2);
    EXPECT_EQ(EntryCount(root), 2);
    EXPECT_EQ(EntryChild(EntryAt(h, root, 0)), 4096);
    EXPECT_EQ(EntryChild(EntryAt(h, root, 1)), 4096 + h->nodeSize);
    for (uint32_t i = 1; i <= k; i += 7)
        ASSERT_NE(TableFind(h, Key(i, 0).data()), nullptr) << i;
    // Steps of seven may pass over the last key, so it is checked on its own.
    ASSERT_NE(TableFind(h, Key(k, 0).data()), nullptr);
    Close();
    ASSERT_EQ(OpenRead("NODES"), MAPDB_OK);
    h = handle_;
    ASSERT_EQ(TableRewind(h), MAPDB_OK);
    uint32_t expect = 1;
    while (uint8_t* r = TableNextRecord(h))
        ASSERT_EQ(FirstWord(r), expect++);
    // The counter rises once a record, so it ends one above the last key if none is missing.
    EXPECT_EQ(expect, k + 1);
}

TEST_F(TableTree, FullNodeAreaRefusesInsertionsCleanly) {
    // 100-byte keys: a node takes 3,332 bytes, so the node area holds 4 nodes.
    fields_ = {{1, 100, 0, "Key"}, {0, 4, 0, "Number"}};
    TableSchema s{};
    s.expectedRecords = 100;
    s.recordSize = 104;
    // The schema is zeroed and the copy stops one byte short, so the text stays terminated even
    // when it is cut.
    std::strncpy(s.directory, Folder().c_str(), sizeof(s.directory) - 1);
    std::strncpy(s.name, "WIDE", sizeof(s.name) - 1);
    s.fieldCount = 2;
    s.keyLength = 100;
    s.compareMode = 1;
    s.fields = fields_.data();
    TableHandle* h = Create(s);
    ASSERT_EQ(GetLeI32(h->header + TH_NODE_CAPACITY), 4);
    std::vector<uint8_t> key(100, 0);
    uint32_t k = 0;
    // Writes the number big-endian into the last four bytes, so byte comparison orders the keys by
    // number. All calls share one buffer, so a returned pointer shows the newest key only.
    auto setKey = [&](uint32_t v) {
        key[96] = uint8_t(v >> 24);
        key[97] = uint8_t(v >> 16);
        key[98] = uint8_t(v >> 8);
        key[99] = uint8_t(v);
        return key.data();
    };
    auto put = [&](uint32_t v) { return TableSeekKey(h, setKey(v)); };
    // The loop ends at the first refused insertion, which leaves `k` at the refused key and k - 1
    // records in the table. The limit inside stops the test if no insertion is ever refused.
    while (put(++k) != nullptr)
        ASSERT_LT(k, 100000u);
    // The last insertion failed for want of room and left the table as it was.
    EXPECT_EQ(TableRecordCount(h), int32_t(k - 1));
    // The first root split brings the count to 3 and the next node split to 4, after which there
    // is no room for another.
    EXPECT_EQ(GetLeI32(h->header + TH_NODES_USED), 4);
    for (uint32_t i = 1; i < k; i += 11)
        ASSERT_NE(TableFind(h, setKey(i)), nullptr) << i;
    // The refused key must not have been left behind by the failed insertion.
    EXPECT_EQ(TableFind(h, setKey(k)), nullptr);
    Close();
    ASSERT_EQ(OpenRead("WIDE"), MAPDB_OK);
    ASSERT_EQ(TableRewind(handle_), MAPDB_OK);
    int32_t seen = 0;
    while (TableNextRecord(handle_))
        ++seen;
    // Counting after reopening shows that the file, too, holds exactly the accepted records.
    EXPECT_EQ(seen, int32_t(k - 1));
}

} // namespace test_table_tree
