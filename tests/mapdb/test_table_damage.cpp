// Keyed table store against tables it did not write: the card kit's writer lays the files out
// from the format, and damaged copies of them must fail with 211 or 289, never overrun.
#include <gtest/gtest.h>

#include <random>

#include "mapdb/table_internal.h"
#include "tests/mapdb/table_fixture.h"
#include "tools/tablekit/table_writer.h"

namespace test_table_damage {

using KitTable = TableTest;

std::vector<KitRecord> KitRecords(int count) {
    std::vector<KitRecord> records;
    for (int i = 0; i < count; ++i) {
        KitRecord r{uint32_t(i / 4), uint32_t(i % 4 * 10), 1000 + i, ""};
        if (i % 3 != 2) r.text = "value-" + std::to_string(i);
        records.push_back(r);
    }
    return records;
}

TEST_F(KitTable, ReadsBackEveryRecord) {
    const auto records = KitRecords(40);
    KitTableLayout layout;
    layout.recordsPerPage = 3;
    layout.clusters = 2;
    ASSERT_TRUE(WriteKitTable(HostPath("KIT"), records, &layout));
    // The kit's word is the bare buffers' figure; the store asks for its journal as well, and
    // a cache of the two clusters' pages and one cluster more.
    const int64_t want = (TableMemoryWithCache(16384, 2048, 8, 32, 3 * 32) + 4095) / 4096 * 4096;
    EXPECT_EQ(TableQuerySize(Path("KIT").c_str()), want);
    EXPECT_EQ(TableQuerySizeChecked(Path("KIT").c_str()), want);
    ASSERT_EQ(OpenRead("KIT"), MAPDB_OK);
    TableHandle* h = handle_;
    EXPECT_EQ(TableRecordCount(h), 40);
    EXPECT_EQ(TableFieldCount(h), 3);
    EXPECT_EQ(TableFieldType(h, 2), 6);
    // The record current after open is the first in key order.
    ASSERT_NE(h->current, nullptr);
    EXPECT_EQ(GetLeI32(h->current + 8), 1000);
    for (const KitRecord& k : records) {
        uint8_t* r = TableFind(h, Key(k.keyHigh, k.keyLow).data());
        ASSERT_NE(r, nullptr) << k.number;
        int32_t n = 0;
        EXPECT_EQ(TableReadField(h, 1, &n, 4), 4);
        EXPECT_EQ(n, k.number);
        char text[32] = {};
        if (k.text.empty()) {
            EXPECT_EQ(TableReadField(h, 2, text, 32), TABLE_NOT_FOUND);
        } else {
            EXPECT_EQ(TableFieldLength(h, 2), int32_t(k.text.size()));
            EXPECT_EQ(TableReadField(h, 2, text, 32), 0);
            EXPECT_EQ(std::string(text), k.text);
        }
    }
    EXPECT_EQ(TableFind(h, Key(3, 5).data()), nullptr);
    EXPECT_EQ(TableFind(h, Key(99, 0).data()), nullptr);
    ASSERT_EQ(TableRewind(h), MAPDB_OK);
    size_t i = 0;
    while (uint8_t* r = TableNextRecord(h)) {
        ASSERT_LT(i, records.size());
        EXPECT_EQ(GetLeI32(r + 8), records[i].number);
        ++i;
    }
    EXPECT_EQ(i, records.size());
    uint8_t* r = TableFindRecord(h, Key(7, 0).data(), 4);
    int found = 0;
    for (; r; r = TableNextLoadedRecord(h)) {
        EXPECT_EQ(GetLe32(r), 7u);
        ++found;
    }
    EXPECT_EQ(found, 4);
}

TEST_F(KitTable, UpdatesReuseTheListedFreeSpace) {
    auto records = KitRecords(10);
    KitTableLayout layout;
    layout.freeGap = 64;
    ASSERT_TRUE(WriteKitTable(HostPath("KITUP"), records, &layout));
    ASSERT_EQ(OpenUpdate("KITUP"), MAPDB_OK);
    TableHandle* h = handle_;
    ASSERT_NE(TableFind(h, Key(0, 20).data()), nullptr); // record 2: no value yet
    std::string value(64, 'q');
    ASSERT_EQ(TableWriteField(h, 2, value.data(), 64), 64);
    EXPECT_EQ(GetLeI32(h->current + 12), layout.freeGapOffset);
    EXPECT_EQ(GetLeI32(h->freePage), 0);
    ASSERT_NE(TableSeekKey(h, Key(1, 5).data()), nullptr);
    Close();
    ASSERT_EQ(OpenRead("KITUP"), MAPDB_OK);
    h = handle_;
    EXPECT_EQ(TableRecordCount(h), 11);
    ASSERT_NE(TableFind(h, Key(0, 20).data()), nullptr);
    char text[65] = {};
    EXPECT_EQ(TableReadField(h, 2, text, 64), 0);
    EXPECT_EQ(std::string(text), value);
    ASSERT_NE(TableFind(h, Key(1, 5).data()), nullptr);
}

class DamagedTable : public TableTest {
protected:
    void SetUp() override {
        TableTest::SetUp();
        KitTableLayout layout;
        layout.recordsPerPage = 4;
        layout.clusters = 2;
        ASSERT_TRUE(WriteKitTable(HostPath("GOOD"), KitRecords(60), &layout));
        cdx_ = ReadHostBytes(HostPath("GOOD.CDX"));
        cdt_ = ReadHostBytes(HostPath("GOOD.CDT"));
    }

    // Opens the damaged copy and works it over, with the store's own cache and with one of
    // four pages (used in place) that evicts all the time; returns the first open's result.
    int Exercise(const std::vector<uint8_t>& cdx, const std::vector<uint8_t>& cdt) {
        int first = -1;
        for (int64_t size : {int64_t(TableSizeForSchema(100, 20, 8)),
                             TableMemoryWithCache(16384, 2048, 8, 32, 4)}) {
            int rc = ExerciseWith(cdx, cdt, int32_t(size));
            if (first < 0) first = rc;
        }
        return first;
    }

    int ExerciseWith(const std::vector<uint8_t>& cdx, const std::vector<uint8_t>& cdt,
                     int32_t size) {
        WriteHostBytes(HostPath("BAD.CDX"), cdx);
        WriteHostBytes(HostPath("BAD.CDT"), cdt);
        TableHandle* h = Memory(size);
        int rc = TableOpenForUpdate(Path("BAD").c_str(), h, size);
        if (rc != MAPDB_OK) {
            // 287: a damaged memory word asks for more than the caller gave.
            EXPECT_TRUE(rc == MAPDB_BAD_FORMAT || rc == TABLE_NOT_FOUND || rc == TABLE_BAD_ARGUMENT)
                << rc;
            return rc;
        }
        char text[64];
        for (uint32_t k = 0; k < 16; ++k) {
            if (TableFind(h, Key(k, 10).data())) TableReadField(h, 2, text, sizeof(text));
            TableFindRecord(h, Key(k, 0).data(), 4);
        }
        int guard = 0;
        if (TableRewind(h) == MAPDB_OK)
            while (TableNextRecord(h) && ++guard < 1000)
                TableReadField(h, 2, text, 64);
        TableSeekKey(h, Key(5, 5).data());
        TableWriteField(h, 2, "new", 3);
        TableDeleteKey(h, Key(2, 10).data());
        // Without commit mode too: damaged pages evicted dirty.
        TableSetCommitMode(h, 0);
        for (uint32_t k = 0; k < 40; ++k)
            TableSeekKey(h, Key(k % 16, 100 + k).data());
        TableClose(h);
        return rc;
    }

    std::vector<uint8_t> cdx_, cdt_;
};

TEST_F(DamagedTable, UndamagedCopyOpens) {
    EXPECT_EQ(Exercise(cdx_, cdt_), MAPDB_OK);
}

TEST_F(DamagedTable, TruncatedFilesFailCleanly) {
    for (size_t length : {size_t(0), size_t(100), size_t(4095), size_t(4096), size_t(4096 + 16383),
                          size_t(4096 + 16384 + 2048), cdx_.size() - 1}) {
        std::vector<uint8_t> cut(cdx_.begin(), cdx_.begin() + long(length));
        EXPECT_EQ(Exercise(cut, cdt_), TABLE_NOT_FOUND) << length;
    }
    for (size_t length : {size_t(0), size_t(2047)}) {
        std::vector<uint8_t> cut(cdt_.begin(), cdt_.begin() + long(length));
        EXPECT_EQ(Exercise(cdx_, cut), TABLE_NOT_FOUND) << length;
    }
    // Values cut off at the end read as failures.
    std::vector<uint8_t> cut(cdt_.begin(), cdt_.begin() + 2060);
    EXPECT_EQ(Exercise(cdx_, cut), MAPDB_OK);
    WriteHostBytes(HostPath("BAD.CDT"), cut);
    ASSERT_EQ(OpenRead("BAD"), MAPDB_OK);
    ASSERT_NE(TableFind(handle_, Key(5, 0).data()), nullptr);
    char text[32];
    EXPECT_EQ(TableReadField(handle_, 2, text, 32), TABLE_NOT_FOUND);
}

TEST_F(DamagedTable, HeaderGeometryIsCheckedFirst) {
    struct Damage {
        int offset;
        int32_t value;
        int want;
    } cases[] = {
        {0, 2, MAPDB_BAD_FORMAT},  // version
        {20, 0, MAPDB_BAD_FORMAT}, // field count
        {20, 125, MAPDB_BAD_FORMAT},
        {20, 2, MAPDB_BAD_FORMAT},     // record size no longer the fields' sum
        {24, 0, MAPDB_BAD_FORMAT},     // key length
        {24, 4, MAPDB_BAD_FORMAT},     // no field is the key
        {80, 48, MAPDB_BAD_FORMAT},    // pages per cluster
        {100, 1000, MAPDB_BAD_FORMAT}, // page size
        {100, 1 << 30, MAPDB_BAD_FORMAT},
        {104, 100, MAPDB_BAD_FORMAT}, // node area smaller than a node
        {104, 1 << 28, MAPDB_BAD_FORMAT},
        {108, 0, MAPDB_BAD_FORMAT}, // clusters
        {108, 100000, MAPDB_BAD_FORMAT},
        {108, 3, TABLE_NOT_FOUND},     // more clusters than the file holds
        {112, 1000, MAPDB_BAD_FORMAT}, // node capacity beyond the node area
        {112, -1, MAPDB_BAD_FORMAT},
        {116, 43, MAPDB_BAD_FORMAT},         // nodes in use beyond the capacity
        {84, 4097, MAPDB_BAD_FORMAT},        // root not at a node
        {84, 4096 + 388, MAPDB_BAD_FORMAT},  // root at a node not in use
        {88, 12345, MAPDB_BAD_FORMAT},       // first cluster
        {96, -5, MAPDB_BAD_FORMAT},          // record count
        {120, 10, MAPDB_BAD_FORMAT},         // .CDT end
        {128, 12, MAPDB_BAD_FORMAT},         // field type
        {128 + 32 + 8, 9, MAPDB_BAD_FORMAT}, // field offset off the running sum
        {4096 + 2, 300, MAPDB_BAD_FORMAT},   // root node's entry count
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = cdx_;
        if (c.offset == 128 || c.offset == 4096 + 2)
            bad[size_t(c.offset)] = uint8_t(c.value);
        else if (c.offset == 128 + 32 + 8)
            PutLe16(&bad[size_t(c.offset)], uint16_t(c.value));
        else
            PutLe32(&bad[size_t(c.offset)], uint32_t(c.value));
        if (c.offset == 4096 + 2) PutLe16(&bad[size_t(c.offset)], uint16_t(c.value));
        EXPECT_EQ(Exercise(bad, cdt_), c.want) << c.offset << "=" << c.value;
    }
    // Less memory than the header's geometry asks for.
    WriteHostBytes(HostPath("BAD.CDX"), cdx_);
    WriteHostBytes(HostPath("BAD.CDT"), cdt_);
    TableHandle* h = Memory(KIT_HANDLE_MEMORY);
    EXPECT_EQ(TableOpenReadOnly(Path("BAD").c_str(), h, KIT_HANDLE_MEMORY - 1), TABLE_BAD_ARGUMENT);
    EXPECT_EQ(TableOpenReadOnly(Path("BAD").c_str(), h, 4000), TABLE_BAD_ARGUMENT);
}

// Another writer rounds its own way: the memory word and node capacity are its figures, and
// the table opens whenever the caller's memory holds the buffers and the nodes fit the area.
TEST_F(DamagedTable, OtherWritersRoundingOpens) {
    const int32_t buffers = 768 + 4096 + 16384 + 4 * 2048 + 8; // what the buffers take
    struct Case {
        int32_t memoryWord, nodeCapacity, clusterBytes, given;
        int want;
    } cases[] = {
        {buffers, 42, 65536, buffers, MAPDB_OK}, // not rounded up to 4,096
        {65536, 42, 65536, 65536, MAPDB_OK},     // rounded more generously
        {4096, 42, 65536, buffers, MAPDB_OK},    // a word below the buffers' need
        {KIT_HANDLE_MEMORY, 8, 65536, KIT_HANDLE_MEMORY, MAPDB_OK}, // fewer nodes offered
        {KIT_HANDLE_MEMORY, 42, 0, KIT_HANDLE_MEMORY, MAPDB_OK},    // cluster bytes not used
        {65536, 42, 65536, 65535, TABLE_BAD_ARGUMENT},              // less than the word asks
        {4096, 42, 65536, buffers - 1, TABLE_BAD_ARGUMENT},         // less than the buffers take
        {KIT_HANDLE_MEMORY, 43, 65536, KIT_HANDLE_MEMORY, MAPDB_BAD_FORMAT}, // nodes overrun
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> cdx = cdx_;
        PutLe32(&cdx[72], uint32_t(c.memoryWord));
        PutLe32(&cdx[112], uint32_t(c.nodeCapacity));
        PutLe32(&cdx[64], uint32_t(c.clusterBytes));
        WriteHostBytes(HostPath("OTHER.CDX"), cdx);
        WriteHostBytes(HostPath("OTHER.CDT"), cdt_);
        TableHandle* h = Memory(c.given);
        int rc = TableOpenReadOnly(Path("OTHER").c_str(), h, c.given);
        EXPECT_EQ(rc, c.want) << c.memoryWord << " " << c.nodeCapacity << " " << c.given;
        if (rc != MAPDB_OK) continue;
        int32_t n = 0;
        EXPECT_NE(TableFind(h, Key(14, 30).data()), nullptr);
        EXPECT_EQ(TableReadField(h, 1, &n, 4), 4);
        EXPECT_EQ(n, 1059);
        TableClose(h);
    }
}

TEST_F(DamagedTable, DamagedPagesFailTheirOperations) {
    const size_t cluster = 4096 + 16384;
    // Index page entry count beyond the cluster, a data page offset outside the file, a data
    // page with more records than it can hold, a root child pointing into the header, a
    // next-cluster link into the node area and a looping free-space chain.
    std::vector<std::vector<uint8_t>> copies;
    auto edit = [&](auto change) {
        std::vector<uint8_t> b = cdx_;
        change(b);
        copies.push_back(b);
    };
    edit([&](auto& b) { PutLe16(&b[cluster + 2], 40); });
    edit([&](auto& b) { PutLe32(&b[cluster + 4], 0x7FFFF000u); });
    edit([&](auto& b) { PutLe32(&b[cluster + 4 + 12], uint32_t(cluster)); });
    edit([&](auto& b) {
        for (size_t page = 1; page < 32; ++page)
            PutLe16(&b[cluster + page * 2048 + 2044], 500);
    });
    edit([&](auto& b) { PutLe32(&b[4096 + 4], 100); });
    edit([&](auto& b) { PutLe32(&b[cluster + 2048 - 4], 4096); });
    edit([&](auto& b) { PutLe32(&b[cluster + 2048 - 4], uint32_t(cluster)); }); // loop to itself
    for (const auto& b : copies) {
        int rc = Exercise(b, cdt_);
        EXPECT_TRUE(rc == MAPDB_OK || rc == MAPDB_BAD_FORMAT || rc == TABLE_NOT_FOUND) << rc;
    }
    std::vector<uint8_t> freeLoop = cdt_;
    PutLe32(&freeLoop[0], 252); // full, so a free follows the chain
    PutLe32(&freeLoop[12], 0);  // ... back to itself
    EXPECT_EQ(Exercise(cdx_, freeLoop), MAPDB_OK);
    std::vector<uint8_t> freeCount = cdt_;
    PutLe32(&freeCount[0], 5000);
    EXPECT_EQ(Exercise(cdx_, freeCount), MAPDB_BAD_FORMAT);
}

TEST_F(DamagedTable, RandomByteDamageNeverOverruns) {
    std::mt19937 rng(99);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> cdx = cdx_, cdt = cdt_;
        int flips = 1 + int(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            // Mostly where the structure lives: header, root node, index pages, trailers.
            size_t at;
            switch (rng() % 4) {
            case 0:
                at = rng() % 128;
                break;
            case 1:
                at = 4096 + rng() % 64;
                break;
            case 2:
                at = 4096 + 16384 + (rng() % 2) * 65536 + rng() % 64;
                break;
            default:
                at = rng() % cdx.size();
                break;
            }
            cdx[at] = uint8_t(rng());
        }
        if (round % 5 == 0) cdt[rng() % 32] = uint8_t(rng());
        int rc = Exercise(cdx, cdt);
        EXPECT_TRUE(rc == MAPDB_OK || rc == MAPDB_BAD_FORMAT || rc == TABLE_NOT_FOUND ||
                    rc == TABLE_BAD_ARGUMENT)
            << rc;
    }
}

} // namespace test_table_damage
