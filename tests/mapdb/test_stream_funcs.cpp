/*
 * Checks that one StreamFunctions table gives the same item-based read, seek and tell whether it
 * is filled for a memory buffer or for a file, with writes refused on the buffer and accepted on
 * the file. The stream tests run in sequence on one stream, so each expected position depends on
 * the calls before it. The remaining tests cover in-place and by-value byte swaps and the ordering
 * of wide strings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/fileio.h"
#include "mapdb/byteorder.h"
#include "mapdb/stream_funcs.h"
#include "mapdb/widestr.h"
#include "tests/mapdb/table_fixture.h"

namespace test_stream_funcs {

TEST(MemoryStream, ReadSeekTell) {
    const uint8_t bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemoryStream m{10, 0, bytes};
    StreamFunctions f{};
    MemoryStreamFunctions(&f);
    uint8_t out[12] = {};
    EXPECT_EQ(f.Read(out, 4, 3, &m), 2u); // the third item does not fit
    // The partial third item is still consumed: 8 bytes make two whole items, yet the position
    // ends at 10.
    EXPECT_EQ(f.Tell(&m), 10);
    EXPECT_EQ(out[7], 7);
    EXPECT_EQ(f.Seek(&m, -1, 0), -1);
    EXPECT_EQ(f.Tell(&m), 10);
    EXPECT_EQ(f.Seek(&m, -3, 2), 0);
    // Seeking -3 from the end gives position 7, so only bytes 7, 8 and 9 are left for the five
    // requested.
    EXPECT_EQ(f.Read(out, 1, 5, &m), 3u);
    EXPECT_EQ(out[0], 7);
    EXPECT_EQ(f.Seek(&m, 2, 0), 0);
    EXPECT_EQ(f.Seek(&m, 3, 1), 0);
    EXPECT_EQ(f.Tell(&m), 5);
    EXPECT_EQ(f.Seek(&m, 20, 0), 0); // beyond the end is allowed
    EXPECT_EQ(f.Read(out, 1, 1, &m), 0u);
    EXPECT_EQ(f.Write(out, 1, 1, &m), 0u);
}

using FileStream = TableTest; // a card folder for the file

TEST_F(FileStream, SameOperationsOverAFile) {
    std::string path = Path("stream.bin");
    Stream* s = FileOpen(path.c_str(), "w+b");
    ASSERT_NE(s, nullptr);
    StreamFunctions f{};
    FileStreamFunctions(&f);
    const char text[] = "0123456789";
    EXPECT_EQ(f.Write(text, 1, 10, s), 10u);
    EXPECT_EQ(f.Seek(s, 4, 0), 0);
    char out[4] = {};
    EXPECT_EQ(f.Read(out, 2, 2, s), 2u);
    EXPECT_EQ(std::string(out, 4), "4567");
    EXPECT_EQ(f.Tell(s), 8);
    // From position 8 only two bytes remain, so no whole 4-byte item can be counted.
    EXPECT_EQ(f.Read(out, 4, 1, s), 0u);
    FileClose(s);
}

TEST(ByteOrder, Swaps) {
    EXPECT_EQ(IsLittleEndianHost(), 1);
    EXPECT_EQ(Is3DDataPresent(), 0);
    uint8_t b[4] = {1, 2, 3, 4};
    SwapBytes32(b);
    // The bytes are now 4, 3, 2, 1, which read little-endian as 0x01020304.
    EXPECT_EQ(GetLe32(b), 0x01020304u);
    // Only the first two bytes change, from 4, 3 to 3, 4.
    SwapBytes16(b);
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1], 4);
    uint8_t c[3] = {1, 2, 3};
    SwapBytes24(c);
    EXPECT_EQ(c[0], 3);
    EXPECT_EQ(c[2], 1);
    EXPECT_EQ(SwapBytes32Value(0x11223344u), 0x44332211u);
    // The result is signed: 0x0080 swaps to 0x8000, which is -32768.
    EXPECT_EQ(SwapBytes16Value(0x0080), -32768);
    EXPECT_EQ(SwapBytes16Value(0x3412), 0x1234);
    char16_t w[] = {0x4E2D, 0x0041, 0};
    SwapWideString(w);
    EXPECT_EQ(w[0], 0x2D4E);
    EXPECT_EQ(w[1], 0x4100);
    EXPECT_EQ(w[2], 0);
}

// Two nulls compare as -1, not 0, so callers can't treat null as equal to itself.
TEST(WideStrCompare, OrderAndNulls) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int want;
    } cases[] = {
        {nullptr, u"a", -1},   {u"a", nullptr, 1},    {nullptr, nullptr, -1},
        {u"", u"", 0},         {u"ab", u"abc", -1},   {u"abc", u"ab", 1},
        {u"北京", u"北京", 0}, {u"a", u"\xFFFF", -1}, // unsigned units
        {u"b", u"a", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WideStrCompare(c.a, c.b), c.want);
}

} // namespace test_stream_funcs
