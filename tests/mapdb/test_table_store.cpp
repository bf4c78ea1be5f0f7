// Keyed table store: geometry, files, header, names and field access.
#include <gtest/gtest.h>

#include "mapdb/table_internal.h"
#include "tests/mapdb/table_fixture.h"

namespace test_table_store {

TEST(TableGeometry, HandleMemoryBySchema) {
    struct Case {
        int32_t records, recordSize, keyLength, nodeArea, pageSize, pagesPerCluster, cached;
    } cases[] = {
        // The buffers (4,864 + N + 4S + K), the commit journal (its state and 4P + 128 entries
        // of 16 bytes) and a cache of the pages the records take at half fill (at most
        // min(P - 3, (S - 12) / R) records a page) with their index pages and two spare, at
        // most 8 MB and at least 8 pages; rounded up to 4,096.
        {100, 20, 8, 16384, 2048, 32, 10},          // 8 data pages: 29 records a page
        {0, 0, 0, 32768, 4096, 64, 1695},           // defaults 50,000 / 64 / 8: 1,667 data pages
        {30000, 20, 8, 16384, 2048, 32, 2216},      // still P 32: 2,143 data pages
        {30001, 20, 8, 32768, 2048, 64, 1019},      // P 64, S 1,280 -> 2,048: 1,001 data pages
        {250000, 100, 8, 65536, 16384, 128, 512},   // S 12,800 -> 16,384: the 8 MB cap
        {2000000, 24, 12, 131072, 8192, 256, 1024}, // S 6,144 -> 8,192: the 8 MB cap
        {10, 20, 8, 16384, 2048, 32, 8},            // one data page: the least cache
    };
    for (const auto& c : cases) {
        int64_t memory =
            TableMemoryWithCache(c.nodeArea, c.pageSize, c.keyLength, c.pagesPerCluster, c.cached);
        memory = (memory + 4095) / 4096 * 4096;
        EXPECT_EQ(TableSizeForSchema(c.records, c.recordSize, c.keyLength), memory)
            << c.records << "/" << c.recordSize;
    }
}

using TableFiles = TableTest;

TEST_F(TableFiles, NewTableOnDiskAndReopened) {
    TableSchema s = Schema("EMPTY", 100);
    std::memcpy(fields_[1].name, "AVeryLongFieldNameOf", 20); // 20 characters, no terminator
    TableHandle* h = Memory(768);
    EXPECT_EQ(TableCreate(&s, h, 768), TABLE_BAD_ARGUMENT);
    h = Create(s);
    Close();

    std::vector<uint8_t> cdx = ReadHostBytes(HostPath("EMPTY.CDX"));
    std::vector<uint8_t> cdt = ReadHostBytes(HostPath("EMPTY.CDT"));
    const int32_t P = 32, S = 2048, N = 16384;
    ASSERT_EQ(cdx.size(), size_t(4096 + N + P * S));
    ASSERT_EQ(cdt.size(), size_t(S));
    const uint8_t* hd = cdx.data();
    struct Word {
        int offset;
        int32_t value;
    } words[] = {
        {0, 1},      {12, 20},    {16, 20}, {20, 3},        {24, 8},  {28, 0},  {64, P * S},
        {68, S / 8}, {72, 36864}, {76, 1},  {80, P},        {84, -1}, {88, -1}, {96, 0},
        {100, S},    {104, N},    {108, 1}, {112, N / 388}, {116, 0}, {120, S},
    };
    for (const auto& w : words)
        EXPECT_EQ(GetLeI32(hd + w.offset), w.value) << w.offset;
    EXPECT_STREQ(reinterpret_cast<const char*>(hd + 32), "EMPTY");
    // Descriptors: type, size, offset, name (cut to 19 characters).
    EXPECT_EQ(hd[128 + 32], 0);
    EXPECT_EQ(GetLeI16(hd + 128 + 32 + 2), 4);
    EXPECT_EQ(GetLeI16(hd + 128 + 32 + 8), 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(hd + 128 + 32 + 12)),
              "AVeryLongFieldNameO");
    EXPECT_EQ(hd[128 + 32 + 31], 0);
    EXPECT_EQ(hd[128 + 64], 6);
    EXPECT_EQ(GetLeI16(hd + 128 + 64 + 8), 12);
    // Cluster 0: placeholder index page, then empty data pages.
    const uint8_t* index = hd + 4096 + N;
    EXPECT_EQ(GetLeI16(index + 2), 0);
    EXPECT_EQ(GetLeI32(index + 4 + 31 * 12), 4096 + N + 32 * S);
    EXPECT_EQ(index[4 + 4], 0xFF);
    EXPECT_EQ(GetLeI32(index + S - 4), -1);
    EXPECT_EQ(GetLeI32(index + S + S - 8), S - 12);
    // The free-space page.
    EXPECT_EQ(GetLeI32(cdt.data()), 0);
    EXPECT_EQ(GetLeI32(cdt.data() + 4), (S - 16) / 8);
    EXPECT_EQ(GetLeI32(cdt.data() + 12), -1);

    // The stored word (above) and a cache for the file's pages and one cluster more.
    ASSERT_EQ(TableQuerySize(Path("EMPTY").c_str()),
              (TableMemoryWithCache(N, S, 8, P, 2 * P) + 4095) / 4096 * 4096);
    ASSERT_EQ(OpenRead("EMPTY"), MAPDB_OK);
    h = handle_;
    EXPECT_EQ(TableRecordCount(h), 0);
    EXPECT_EQ(TableFieldCount(h), 3);
    EXPECT_EQ(h->firstCluster, 4096 + N);
    auto key = Key(1, 2);
    EXPECT_EQ(TableFind(h, key.data()), nullptr);
    EXPECT_EQ(TableFindRecord(h, key.data(), 4), nullptr);
    EXPECT_EQ(TableRewind(h), TABLE_NOT_FOUND);
    EXPECT_EQ(TableNextRecord(h), nullptr);
    EXPECT_EQ(TableSeekKey(h, key.data()), nullptr); // read-only
    Close();
}

TEST_F(TableFiles, OpenArgumentsAndNames) {
    Create(Schema("NAMES", 100));
    Close();
    TableHandle* h = Memory(40000);
    EXPECT_EQ(TableOpenReadOnly(nullptr, h, 40000), TABLE_BAD_ARGUMENT);
    EXPECT_EQ(TableOpenReadOnly(Path("NAMES").c_str(), h, 0), TABLE_BAD_ARGUMENT);
    EXPECT_EQ(TableOpenReadOnly(Path("MISSING").c_str(), h, 40000), TABLE_OPEN_FAILED);
    EXPECT_EQ(TableQuerySize(Path("MISSING").c_str()), -1);
    // Less memory than the table needs.
    EXPECT_EQ(TableOpenReadOnly(Path("NAMES").c_str(), h, 32767), TABLE_BAD_ARGUMENT);
    // A name ending in ".CDX" names the index file; the values come from the ".CDT" beside it.
    ASSERT_EQ(TableOpenForUpdate(Path("NAMES.CDX").c_str(), h, 40000), MAPDB_OK);
    handle_ = h;
    EXPECT_EQ(std::string(h->cdxPath), Path("NAMES.CDX"));
    EXPECT_EQ(std::string(h->cdtPath), Path("NAMES.CDT"));
    TableSetName(h, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmn"); // 40 characters
    char name[40];
    TableGetName(h, name, sizeof(name));
    EXPECT_EQ(std::string(name), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcd");
    TableGetName(h, name, 6);
    EXPECT_EQ(std::string(name), "ABCD");
    TableSetName(h, "NAMES");
    Close();
    EXPECT_EQ(TableQuerySizeChecked(Path("NAMES").c_str()), TableQuerySize(Path("NAMES").c_str()));
    ASSERT_EQ(OpenUpdate("NAMES"), MAPDB_OK);
    TableSetName(handle_, "dir/OTHER.CDX");
    Close();
    EXPECT_EQ(TableQuerySizeChecked(Path("NAMES").c_str()), 0);
}

TEST_F(TableFiles, CreateFromSchemaRespectsExistingFiles) {
    TableSchema s = Schema("PATCH01A.CDX", 100);
    int32_t size = TableSizeForSchema(100, 20, 8);
    TableHandle* h = Memory(size);
    ASSERT_EQ(TableCreateFromSchema(&s, h, size), MAPDB_OK);
    EXPECT_TRUE(std::filesystem::exists(HostPath("PATCH01A.CDX")));
    EXPECT_TRUE(std::filesystem::exists(HostPath("PATCH01A.CDT")));
    TableSeekKey(h, Key(1, 1).data());
    ASSERT_EQ(TableClose(h), MAPDB_OK);
    EXPECT_EQ(TableCreateFromSchema(&s, h, size), TABLE_NOT_FOUND);
    s.replace = 1;
    ASSERT_EQ(TableCreateFromSchema(&s, h, size), MAPDB_OK);
    EXPECT_EQ(TableRecordCount(h), 0);
    EXPECT_EQ(TableClose(h), MAPDB_OK);
    // Schemas the store cannot lay out are refused before any file is made.
    s = Schema("BAD", 100);
    s.recordSize = 24;
    EXPECT_EQ(TableCreate(&s, h, size), TABLE_BAD_ARGUMENT);
    s = Schema("BAD", 100);
    s.keyOffset = 4;
    EXPECT_EQ(TableCreate(&s, h, size), TABLE_BAD_ARGUMENT);
    s = Schema("BAD", 100);
    const int32_t word = 36864; // the buffers and the journal's room: the least memory
    EXPECT_EQ(TableCreate(&s, h, word - 1), TABLE_BAD_ARGUMENT);
    EXPECT_FALSE(std::filesystem::exists(HostPath("BAD.CDX")));
}

TEST_F(TableFiles, FieldReadsAndWrites) {
    TableHandle* h = Create(Schema("FIELDS", 100));
    EXPECT_EQ(TableFieldLength(h, 2), 8); // no current record
    EXPECT_EQ(TableFieldLength(h, 3), -1);
    EXPECT_EQ(TableFieldType(h, -1), -1);
    EXPECT_EQ(TableFieldType(h, 2), 6);
    int32_t v = 0;
    EXPECT_EQ(TableReadField(h, 1, &v, 4), -1);
    uint8_t* r = TableSeekKey(h, Key(5, 6).data());
    ASSERT_NE(r, nullptr);
    int32_t number = 0x01020304;
    EXPECT_EQ(TableWriteField(h, 1, &number, 4), 4);
    EXPECT_EQ(TableWriteField(h, 1, &number, 0), -1);
    EXPECT_EQ(TableWriteField(h, 0, &number, 4), -1); // the key stays where it is
    EXPECT_EQ(TableWriteField(h, 2, "hello world", 11), 11);
    EXPECT_EQ(TableFieldLength(h, 2), 11);
    EXPECT_EQ(TableFieldLength(h, 0), 8);
    EXPECT_EQ(TableFieldLength(h, 1), 4);
    uint8_t two[2] = {};
    EXPECT_EQ(TableReadField(h, 1, two, 2), 2); // the buffer's size
    EXPECT_EQ(two[0], 0x04);
    char text[5] = {};
    EXPECT_EQ(TableReadField(h, 2, text, 4), 0); // a value reads 0 even when cut
    EXPECT_EQ(std::string(text), "hell");
    Close();

    ASSERT_EQ(OpenRead("FIELDS"), MAPDB_OK);
    h = handle_;
    ASSERT_NE(TableFind(h, Key(5, 6).data()), nullptr);
    EXPECT_EQ(TableReadField(h, 1, &v, 4), 4);
    EXPECT_EQ(v, number);
    char all[16] = {};
    EXPECT_EQ(TableReadField(h, 2, all, 16), 0);
    EXPECT_EQ(std::string(all), "hello world");
    EXPECT_EQ(TableWriteField(h, 1, &number, 4), -1); // read-only
    EXPECT_EQ(TableDeleteCurrent(h), TABLE_NOT_FOUND);
}

TEST_F(TableFiles, ValuesReuseTheirSpace) {
    TableHandle* h = Create(Schema("VALUES", 100));
    const int32_t S = 2048;
    auto field = [&](uint32_t k) {
        uint8_t* r = TableFind(h, Key(k, 0).data());
        EXPECT_NE(r, nullptr);
        return std::pair<int32_t, int32_t>(GetLeI32(r + 12), GetLeI32(r + 16));
    };
    for (uint32_t k = 1; k <= 3; ++k)
        ASSERT_NE(TableSeekKey(h, Key(k, 0).data()), nullptr);
    ASSERT_NE(TableFind(h, Key(1, 0).data()), nullptr);
    ASSERT_EQ(TableWriteField(h, 2, std::string(100, 'a').data(), 100), 100);
    EXPECT_EQ(field(1), std::make_pair(S, 100));
    ASSERT_NE(TableFind(h, Key(2, 0).data()), nullptr);
    ASSERT_EQ(TableWriteField(h, 2, std::string(50, 'b').data(), 50), 50);
    EXPECT_EQ(field(2), std::make_pair(S + 100, 50));
    // Shorter: same start, the tail goes to the free list.
    ASSERT_NE(TableFind(h, Key(1, 0).data()), nullptr);
    ASSERT_EQ(TableWriteField(h, 2, std::string(60, 'c').data(), 60), 60);
    EXPECT_EQ(field(1), std::make_pair(S, 60));
    EXPECT_EQ(GetLeI32(h->freePage), 1);
    EXPECT_EQ(GetLeI32(h->freePage + 16), S + 60);
    EXPECT_EQ(GetLeI32(h->freePage + 20), 40);
    // A value of 30 fits first in that tail.
    ASSERT_NE(TableFind(h, Key(3, 0).data()), nullptr);
    ASSERT_EQ(TableWriteField(h, 2, std::string(30, 'd').data(), 30), 30);
    EXPECT_EQ(field(3), std::make_pair(S + 60, 30));
    EXPECT_EQ(GetLeI32(h->freePage + 16), S + 90);
    EXPECT_EQ(GetLeI32(h->freePage + 20), 10);
    // Longer: the old extent is freed and the value goes first fit or at the end.
    ASSERT_NE(TableFind(h, Key(2, 0).data()), nullptr);
    ASSERT_EQ(TableWriteField(h, 2, std::string(70, 'e').data(), 70), 70);
    EXPECT_EQ(field(2), std::make_pair(S + 150, 70));
    EXPECT_EQ(GetLeI32(h->freePage), 2);
    // Removing a record frees its value; an exact fit takes the whole extent.
    ASSERT_EQ(TableDeleteKey(h, Key(3, 0).data()), MAPDB_OK);
    EXPECT_EQ(GetLeI32(h->freePage), 3);
    ASSERT_NE(TableSeekKey(h, Key(4, 0).data()), nullptr);
    ASSERT_EQ(TableWriteField(h, 2, std::string(50, 'f').data(), 50), 50);
    EXPECT_EQ(field(4), std::make_pair(S + 100, 50));
    EXPECT_EQ(GetLeI32(h->freePage), 2);
    Close();
    ASSERT_EQ(OpenRead("VALUES"), MAPDB_OK);
    h = handle_;
    char buf[80] = {};
    ASSERT_NE(TableFind(h, Key(2, 0).data()), nullptr);
    EXPECT_EQ(TableReadField(h, 2, buf, 80), 0);
    EXPECT_EQ(std::string(buf), std::string(70, 'e'));
    ASSERT_NE(TableFind(h, Key(4, 0).data()), nullptr);
    std::memset(buf, 0, sizeof(buf));
    EXPECT_EQ(TableReadField(h, 2, buf, 80), 0);
    EXPECT_EQ(std::string(buf), std::string(50, 'f'));
}

TEST_F(TableFiles, FreeListGrowsIntoNewPages) {
    TableHandle* h = Create(Schema("FREELIST", 100));
    const int32_t capacity = (2048 - 16) / 8;
    // Every value of length 3 rewritten to 2 frees one byte: more extents than a page holds.
    for (uint32_t k = 0; k < uint32_t(capacity) + 5; ++k) {
        ASSERT_NE(TableSeekKey(h, Key(k, 0).data()), nullptr);
        ASSERT_EQ(TableWriteField(h, 2, "abc", 3), 3);
        ASSERT_EQ(TableWriteField(h, 2, "ab", 2), 2);
    }
    int32_t end = GetLeI32(h->header + 120);
    Close();
    std::vector<uint8_t> cdt = ReadHostBytes(HostPath("FREELIST.CDT"));
    ASSERT_GE(cdt.size(), size_t(end));
    EXPECT_EQ(GetLeI32(cdt.data()), capacity);
    int32_t next = GetLeI32(cdt.data() + 12);
    ASSERT_GT(next, 0);
    EXPECT_EQ(GetLeI32(cdt.data() + next), 5);
    EXPECT_EQ(GetLeI32(cdt.data() + next + 12), -1);
    // A one-byte value is placed first fit in the first page's first extent.
    ASSERT_EQ(OpenUpdate("FREELIST"), MAPDB_OK);
    h = handle_;
    ASSERT_NE(TableSeekKey(h, Key(100000, 0).data()), nullptr);
    ASSERT_EQ(TableWriteField(h, 2, "z", 1), 1);
    EXPECT_EQ(GetLeI32(h->current + 12), 2048 + 2);
}

} // namespace test_table_store
