/*
 * Tests how map data is found, read and decoded, from block scrambling up to path and name
 * building. The file tests write small files into a temporary directory mounted as the card, then
 * open them through card paths, so the path lookup and the reads are exercised together. Packed
 * blocks are made by the map kit and read back by the map's own reader, which ties the two
 * implementations to one format. The remaining tests call string and number helpers directly and
 * need no mounted card.
 */
#include "mapdb/map_blocks.h"

#include "mapdb/map_instance.h"
#include "mapdb/mapdb_result.h"
#include "port/win_file.h"
#include "tools/mapkit/map_writer.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace test_map_blocks {

// Vectors shared with the card checker (tools/cardcheck): whoever changes the scramble or the
// check sum changes both.
TEST(MapBlocks, ScrambleAndCheckVectors) {
    // The published check value of CRC-32, which fixes both the polynomial and the starting value
    // of 0.
    EXPECT_EQ(crc32(0L, reinterpret_cast<const Bytef*>("123456789"), 9), 0xcbf43926u);
    uint8_t block[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Only whole 4-byte words are changed, so the last two of the ten bytes stay 9 and 10. The
    // length is mixed into the key, so undoing a block needs the same size.
    DescrambleBlock(block, sizeof block, -1, -1, 4);
    // k = 0x4C1A7D35 ^ 10, then xorshift32 per word.
    const uint8_t expected[10] = {0xC0, 0x02, 0x0D, 0x70, 0x8F, 0x25, 0xDE, 0x3E, 9, 10};
    EXPECT_EQ(std::memcmp(block, expected, sizeof block), 0);
    DescrambleBlock(block, sizeof block, -1, -1, 4);
    const uint8_t plain[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(std::memcmp(block, plain, sizeof block), 0); // its own inverse
    for (int32_t method : {0, -1, 5}) {
        DescrambleBlock(block, sizeof block, -1, -1, method);
        EXPECT_EQ(std::memcmp(block, plain, sizeof block), 0) << method;
    }
    // The kit's own implementation agrees for every method.
    for (int32_t method = 1; method <= 4; ++method) {
        uint8_t a[13], b[13];
        for (int i = 0; i < 13; ++i)
            a[i] = b[i] = uint8_t(i * 37);
        DescrambleBlock(a, 13, -1, -1, method);
        KitScramble(b, 13, method);
        EXPECT_EQ(std::memcmp(a, b, 13), 0) << method;
    }
}

// Gives each test its own directory, mounted as the card: dir_ is what the tests open as \Storage
// Card\Navi. Test name and process id are in its name, so parallel runs do not share files.
class MapFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() /
               ("navi_mapfiles_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
                std::to_string(::getpid()));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "Sub");
        ASSERT_EQ(port::MountCard(dir_.string()), 1);
    }
    void TearDown() override {
        // Some tests turn folding off; it is turned on again here, so a test that stopped at a
        // failed ASSERT does not affect the next one.
        port::SetCaseFolding(true);
        port::UnmountAll();
        std::filesystem::remove_all(dir_);
    }
    void Write(const std::string& name, const Bytes& bytes) {
        ASSERT_EQ(WriteFileBytes((dir_ / name).string(), bytes), 0);
    }
    std::filesystem::path dir_;
};

TEST_F(MapFiles, PackedBlocksCheckTheirInflatedLength) {
    Bytes plain(300);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = uint8_t(i * 7);
    Bytes packed = KitPackBlock(plain, 4);
    // Sixteen filler bytes come first, so a read that ignored its offset would not find the block.
    Bytes file(16 + packed.size(), 0xEE);
    std::copy(packed.begin(), packed.end(), file.begin() + 16);
    Write("B.PXD", file);
    Stream* s = FileOpen("\\Storage Card\\Navi\\B.PXD", "rb");
    ASSERT_NE(s, nullptr);
    // The buffer has room beyond the block's 300 bytes, so the call that promises 301 stays in
    // bounds. The 0x55 fill shows up bytes that were not written.
    Bytes out(400, 0x55), stage(packed.size());
    uint32_t n = uint32_t(packed.size());
    EXPECT_EQ(ReadPackedBlock(4, s, 16, out.data(), 300, stage.data(), n), 0);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), out.begin()));
    // The index promising more than the block holds: stale bytes would follow.
    EXPECT_EQ(ReadPackedBlock(4, s, 16, out.data(), 301, stage.data(), n), MAPDB_DECOMPRESS_FAILED);
    // The promised length must match exactly: one byte too few is refused as well, though the
    // block is whole.
    EXPECT_EQ(ReadPackedBlock(4, s, 16, out.data(), 299, stage.data(), n), MAPDB_DECOMPRESS_FAILED);
    EXPECT_EQ(ReadPackedBlock(3, s, 16, out.data(), 300, stage.data(), n), MAPDB_DECOMPRESS_FAILED);
    // One byte further on, n bytes run past the end of the file, so the read itself fails before
    // inflating.
    EXPECT_EQ(ReadPackedBlock(4, s, 17, out.data(), 300, stage.data(), n), MAPDB_SHORT_BLOCK_READ);
    uint8_t byte = 0;
    EXPECT_EQ(ReadAt(&byte, s, 16 + int32_t(n), 1), 0);
    EXPECT_EQ(ReadAt(&byte, nullptr, 0, 1), 0);
    FileClose(s);
}

// The kit's stored (level 0) streams, written without zlib, are read by the map's inflater:
// one block, a block's full 65,535 bytes, and several blocks.
TEST_F(MapFiles, StoredBlocksOfTheKitAreRead) {
    // 65,536 needs a second stored block for its last byte, and 140,000 needs three: two full ones
    // and 8,930 bytes.
    for (size_t size : {size_t(1), size_t(300), size_t(65535), size_t(65536), size_t(140000)}) {
        SCOPED_TRACE(size);
        Bytes plain(size);
        for (size_t i = 0; i < plain.size(); ++i)
            plain[i] = uint8_t(i * 7 + i / 256);
        Bytes packed = KitPackBlock(plain, 4, 0);
        // A stored block adds five bytes of header, so even three blocks stay well within 64.
        EXPECT_LT(packed.size(), size + 64); // stored, not compressed
        Bytes file(16 + packed.size(), 0xEE);
        std::copy(packed.begin(), packed.end(), file.begin() + 16);
        Write("S.PXD", file);
        Stream* s = FileOpen("\\Storage Card\\Navi\\S.PXD", "rb");
        ASSERT_NE(s, nullptr);
        Bytes out(size, 0x55), stage(packed.size());
        EXPECT_EQ(ReadPackedBlock(4, s, 16, out.data(), uint32_t(size), stage.data(),
                                  uint32_t(packed.size())),
                  0);
        EXPECT_EQ(out, plain);
        FileClose(s);
    }
}

// The opener's own five tries, with the stand-in's folding off as on a case-exact medium.
TEST_F(MapFiles, OpenerTriesTheCasesInOrder) {
    port::SetCaseFolding(false);
    std::filesystem::create_directories(dir_ / "Data");
    Write("Data/navimap.pxd", Bytes(8, 1)); // root kept as given, rest lower-cased (try 3)
    Write("NAVIBG.PXD", Bytes(8, 2));       // whole path upper-cased? the root is mixed
    char path[MAP_PATH_BUFFER_BYTES];
    const char* root = "\\Storage Card\\Navi\\Data";
    Stream* s = OpenDataFile("NAVIMAP.PXD", "rb", root, "\\", path);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(path, "\\Storage Card\\Navi\\Data\\navimap.pxd");
    FileClose(s);
    // Upper-casing the whole path breaks the mixed-case root; the last try keeps it.
    Write("Data/NAVIPOI.PXD", Bytes(8, 3));
    // Only the upper-cased file name under the unchanged root exists, and path must hold the
    // spelling that opened, not the one asked for.
    s = OpenDataFile("NaviPoi.pxd", "rb", root, "\\", path);
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(path, "\\Storage Card\\Navi\\Data\\NAVIPOI.PXD");
    FileClose(s);
    EXPECT_EQ(OpenDataFile("MISSING.PXD", "rb", root, "\\", path), nullptr);
    EXPECT_EQ(OpenDataFile("X.PXD", "rb", nullptr, "\\", path), nullptr);
    std::string longName(300, 'A');
    EXPECT_EQ(OpenDataFile(longName.c_str(), "rb", root, "\\", path), nullptr);
}

// The root of each set, the POI folder of set 3, and a picture file's short name.
TEST_F(MapFiles, SetFilesByRootFolderAndShortName) {
    port::SetCaseFolding(false);
    std::filesystem::create_directories(dir_ / "POI_DATA");
    Write("NAVIPOI.PXD", Bytes(8, 1));
    Write("POI_DATA/POI32.PXD", Bytes(8, 2));
    Write("RUDID01.PXD", Bytes(8, 3));
    Write("rudid02.pxd", Bytes(8, 4));
    Write("RUDIDOV03.PXD", Bytes(8, 5));
    Write("RUDID03.PXD", Bytes(8, 6));
    Write("NAVIM01.PXD", Bytes(8, 7));
    Write("Sub/NAVIPOI.PXD", Bytes(8, 8));
    const std::string root = "\\Storage Card\\Navi", sub = root + "\\Sub";
    // opened is the expected path below root. A picture name also matches without its OV, as
    // RUDIDOV01.PXD finds RUDID01.PXD, but only after the full name: number 03 exists under both,
    // and the full one wins.
    struct Case {
        const char* what;
        bool several;
        int32_t set;
        const char* name;
        const char* opened; // null: nothing opens
    } cases[] = {
        {"set 0 in the root", false, 0, "NAVIPOI.PXD", "\\NAVIPOI.PXD"},
        {"set 3 in the POI folder", false, 3, "POI32.PXD", "\\POI_DATA\\POI32.PXD"},
        {"set 0 has no POI folder", false, 0, "POI32.PXD", nullptr},
        {"set 1 of a single data set", false, 1, "NAVIPOI.PXD", nullptr},
        {"picture file by its short name", false, 0, "RUDIDOV01.PXD", "\\RUDID01.PXD"},
        {"lower-case picture file", false, 0, "rudidov02.pxd", "\\rudid02.pxd"},
        {"the full name first", false, 0, "RUDIDOV03.PXD", "\\RUDIDOV03.PXD"},
        {"neither name", false, 0, "RUDIDOV04.PXD", nullptr},
        {"other names have no short name", false, 0, "NAVIMXX01.PXD", nullptr},
        {"set 1 of several data sets", true, 1, "NAVIPOI.PXD", "\\Sub\\NAVIPOI.PXD"},
        {"set 0 of several data sets", true, 0, "NAVIPOI.PXD", nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from a zeroed instance, so no root or path is left over from the case
        // before.
        auto m = std::make_unique<MapInstance>();
        std::memset(m.get(), 0, sizeof *m);
        ClearDataRoots(m.get());
        SetDataPaths(m.get(), root.c_str(), 0);
        // A single data set: the open points roots 1..3 at root 0.
        for (int32_t r = 1; r <= 3; ++r)
            m->roots[r].path = m->roots[0].path;
        if (c.several)
            for (int32_t r = 1; r <= 3; ++r)
                SetDataPaths(m.get(), sub.c_str(), r);
        Stream* s = OpenSetFile(m.get(), c.set, c.name, "rb");
        if (c.opened == nullptr) {
            EXPECT_EQ(s, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(s, nullptr) << c.what;
        EXPECT_EQ(std::string(m->pathBuffer), root + c.opened) << c.what;
        FileClose(s);
    }
}

TEST(MapPaths, CaseChangesSkipTheSecondByteOfGbk) {
    // In GBK the second byte of a character can be an ASCII letter, here b and A, and changing its
    // case would make another character. The literal is split because b and A are hex digits and
    // would be read as part of the escape.
    char path[] = "\\a\xB0"
                  "b\xC4"
                  "A.pxd";
    UpperCaseAsciiPath(path);
    EXPECT_STREQ(path, "\\A\xB0"
                       "b\xC4"
                       "A.PXD");
    LowerCaseAsciiPath(path);
    EXPECT_STREQ(path, "\\a\xB0"
                       "b\xC4"
                       "A.pxd");
}

TEST(MapPaths, NamesSetsAndTexts) {
    // The last argument picks the comparison: 0 ignores case, 1 does not. A null name sorts before
    // any other and equals another null.
    EXPECT_EQ(CompareNameNoCase("abc", "ABC", 0), 0);
    EXPECT_NE(CompareNameNoCase("abc", "ABC", 1), 0);
    EXPECT_LT(CompareNameNoCase("ab", "abc", 0), 0);
    EXPECT_EQ(CompareNameNoCase(nullptr, nullptr, 0), 0);
    EXPECT_EQ(CompareNameNoCase(nullptr, "a", 0), -1);
    EXPECT_EQ(CompareNameNoCase("a", nullptr, 0), 1);
    // Below 400 the hundreds are the set and the rest the kind, so 250 is set 2, kind 50. Set 4
    // starts at 400,000, and -1 passes through for both.
    struct Case {
        int32_t number, set, kind;
    } cases[] = {{5, 0, 5}, {105, 1, 5}, {250, 2, 50}, {399, 3, 99}, {400003, 4, 3}, {-1, -1, -1}};
    for (const Case& c : cases) {
        int32_t kind = 0;
        EXPECT_EQ(DecodeFileSetNumber(0, c.number, &kind), c.set) << c.number;
        EXPECT_EQ(kind, c.kind) << c.number;
    }
    EXPECT_EQ(LayerToFileSet(0, 6, 3), 3);
    // With 1 as the first argument the result is a number that DecodeFileSetNumber splits again:
    // 102 is set 1, kind 2.
    EXPECT_EQ(LayerToFileSet(1, 2, 2), 102);
    EXPECT_EQ(LayerToFileSet(1, 6, 3), 203);
    EXPECT_EQ(LayerToFileSet(1, 14, 6), 306);
    EXPECT_EQ(LayerToFileSet(1, 15, 1), 400001);
    EXPECT_EQ(LayerToFileSet(1, 17, 20), 20);
    char digits[8];
    FormatTwoDigits(7, 2, digits);
    EXPECT_STREQ(digits, "07");
    // The width is kept at the cost of the leading digits, and a minus sign takes one of the
    // places, as -5 in three shows.
    FormatTwoDigits(123, 2, digits);
    EXPECT_STREQ(digits, "23");
    FormatTwoDigits(-5, 3, digits);
    EXPECT_STREQ(digits, "-05");
    char name[32];
    // The province is the code divided by 10,000, so 320100 gives 32. The return value is the
    // length of the name, nine characters here.
    EXPECT_EQ(FormatProvinceIndexName(320100, name, 0), 9);
    EXPECT_STREQ(name, "POI32.PXD");
    FormatProvinceIndexName(5, name, 1); // below one province: 00
    EXPECT_STREQ(name, "RDCRS00.PXD");
    char dest[64];
    // The long name is cut to its letters at positions 1, 2, 3 and 8, counted from 0, which gives
    // BCDI; SHORT below is used whole.
    EXPECT_GT(BuildPatchPath("\\R", '\\', "ABCDEFGHIJKLMNOP", 1, "A", dest, sizeof dest), 0);
    EXPECT_STREQ(dest, "\\R\\PATCHES\\BCDI_01A");
    BuildPatchPath("/R", '/', "SHORT", 12, "C", dest, sizeof dest);
    EXPECT_STREQ(dest, "/R/PATCHES/SHORT_12C");
    EXPECT_EQ(BuildPatchPath(std::string(80, 'x').c_str(), '\\', "E", 1, "A", dest, sizeof dest),
              -1);
    int32_t bytes = -1;
    const char16_t* text = u"Name RouteNo=[G15] BranchNo=[3]";
    const char16_t* v = FindAttributeValue(text, "RouteNo=", &bytes);
    ASSERT_NE(v, nullptr);
    // The length is in bytes, not characters: G15 is three 16-bit units, and the brackets are not
    // counted.
    EXPECT_EQ(bytes, 6);
    EXPECT_EQ(v[0], u'G');
    EXPECT_EQ(FindAttributeValue(text, "Missing=", &bytes), nullptr);
    EXPECT_EQ(bytes, 0);
}

TEST_F(MapFiles, BufferedReaderServesFromItsWindow) {
    Bytes data(100);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i);
    Write("R.PXD", data);
    Stream* s = FileOpen("\\Storage Card\\Navi\\R.PXD", "rb");
    uint8_t window[16];
    BufferedReader r;
    EXPECT_EQ(BufferedReaderInit(s, window, 0, &r), 0);
    ASSERT_EQ(BufferedReaderInit(s, window, 16, &r), 1);
    uint8_t out[40];
    ASSERT_EQ(BufferedReaderRead(out, &r, 20, 40), 1); // in window-sized pieces
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(out[i], 20 + i);
    // Offsets may go backwards: the read above ended at 59. A peek must fit the window in one
    // piece, so 17 bytes from a window of 16 give null.
    const uint8_t* p = BufferedReaderPeek(&r, 30, 4);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 30);
    EXPECT_EQ(BufferedReaderPeek(&r, 0, 17), nullptr);
    EXPECT_EQ(BufferedReaderRead(out, &r, 98, 4), 0); // past the end
    FileClose(s);
}

} // namespace test_map_blocks
