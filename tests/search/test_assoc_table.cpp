// The association table's reader over small tables the kit writes: the three prefix lengths, the
// block cache, the output limit, and damaged files (each answered with nothing, never with bytes
// the file does not hold); then the sample card's table against an independent count over the
// builder's word list.
#include "search/assoc_table.h"

#include "platform/fileio_runtime.h"
#include "platform/le_bytes.h"
#include "port/win_file.h"
#include "search/keyword_search.h"
#include "tests/build_paths.h"
#include "tools/searchkit/assoc_table_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace test_assoc_table {

using namespace assoc_layout;

const std::vector<AssocWord> kWords = {
    {u"北京市区", 4}, {u"北京市场", 6}, {u"北京路", 8},  {u"北京站", 5},
    {u"北海公园", 3}, {u"北海道", 1},   {u"北大街", 20}, {u"一二三", 1},
    {u"一二四", 1},   {u"一五六", 1},   {u"北京", 50}, // two characters: no beginning
};

std::vector<uint8_t> TableBytes(const std::vector<AssocWord>& words = kWords) {
    AssocRegion country{10000, {}, 0}, county{12345, {}, 0};
    country.regionData[0] = 'C';
    county.regionData[0] = 'K';
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_TRUE(AssocFileBytes({county, country}, {AssocSubTableBytes(BuildAssocBlocks(words))},
                               &bytes, &error))
        << error;
    return bytes;
}

// Where the sub-table and its index start in TableBytes' file (two regions, one sub-table).
constexpr uint32_t kTable = HEADER_SIZE + 2 * RECORD_SIZE;
constexpr uint32_t kIndex = kTable + HEADER_SIZE;

// The card's file by its name in the program folder, as the graphics start-up opens it.
class AssocTable : public ::testing::Test {
protected:
    std::string card;
    const std::string path = "tatotblx.pak";
    void SetUp() override {
        card = std::filesystem::temp_directory_path().string() + "/navi_assoc_" +
               std::to_string(::getpid());
        std::filesystem::create_directories(card);
        ASSERT_EQ(port::MountCard(card), 1);
    }
    void TearDown() override {
        AssocClose();
        ResetFileIoRuntime();
        port::UnmountAll();
        std::filesystem::remove_all(card);
    }
    void Write(const std::vector<uint8_t>& bytes) {
        std::ofstream(card + "/" + path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    int32_t OpenAndSelect(const std::vector<uint8_t>& bytes) {
        Write(bytes);
        const int32_t r = AssocOpen(path.c_str());
        if (r == ASSOC_OK) AssocSelectTable(10000);
        return r;
    }
    static std::u16string Ask(const char16_t* prefix, int32_t max, uint32_t* found) {
        char16_t out[80];
        std::fill(std::begin(out), std::end(out), u'#');
        const int32_t n = AssocGetCandidates(prefix, max, out, found);
        // Nothing found may leave the output as it was (the search engine's wrapper clears it).
        if (n == 0) return u"";
        if (n < 0 || n >= 80 || out[n] != 0) return u"<unterminated>";
        return std::u16string(out, size_t(n));
    }
    // Byte offset of the index entry of first character `ch`.
    static uint32_t EntryOf(const std::vector<uint8_t>& bytes, char16_t ch) {
        const uint32_t count = GetLe16(bytes.data() + kTable + HEADER_COUNT);
        for (uint32_t i = 0; i < count; ++i)
            if (GetLe16(bytes.data() + kIndex + i * ENTRY_SIZE + ENTRY_FIRST) == ch)
                return kIndex + i * ENTRY_SIZE;
        ADD_FAILURE() << "no entry";
        return 0;
    }
    static uint32_t BlockOf(const std::vector<uint8_t>& bytes, char16_t ch) {
        const uint32_t count = GetLe16(bytes.data() + kTable + HEADER_COUNT);
        return kIndex + count * ENTRY_SIZE + GetLe32(bytes.data() + EntryOf(bytes, ch));
    }
};

TEST_F(AssocTable, AnswersEachPrefixLength) {
    ASSERT_EQ(OpenAndSelect(TableBytes()), ASSOC_OK);
    struct Case {
        const char16_t* prefix;
        int32_t max;
        std::u16string want;
        uint32_t found;
    } cases[] = {
        // Second characters by how many beginnings they start: 京 3, 海 2, 大 1 (大 weighs
        // most, but the count decides).
        {u"北", 10, u"京海大", 3},   {u"北", 3, u"京海", 3}, // at most max - 1, all counted
        {u"北京", 10, u"市路站", 3}, {u"北海", 10, u"公道", 2}, {u"北京市", 10, u"场区", 2},
        {u"北海道", 10, u"", 0}, // a beginning without a fourth character
        {u"北京西", 10, u"", 0},     {u"一", 10, u"二五", 2},   {u"南", 10, u"", 0},
        {u"北京市区", 10, u"", 0}, // four characters: not asked
        {u"", 10, u"", 0},
    };
    for (const Case& c : cases) {
        uint32_t found = 99;
        EXPECT_EQ(Ask(c.prefix, c.max, &found), c.want)
            << std::string(c.prefix, c.prefix + 1).size();
        EXPECT_EQ(found, c.found);
    }
    // max below 2 leaves the output alone.
    char16_t out[2] = {u'#', u'#'};
    uint32_t found = 7;
    EXPECT_EQ(AssocGetCandidates(u"北", 1, out, &found), 0);
    EXPECT_EQ(out[0], u'#');
    EXPECT_EQ(found, 0u);
}

TEST_F(AssocTable, RegionsSelectTheirRecordAndUnknownOnesSelectNothing) {
    Write(TableBytes());
    ASSERT_EQ(AssocOpen(path.c_str()), ASSOC_OK);
    const uint8_t* data = AssocSelectTable(12345);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 'K');
    uint32_t found = 0;
    EXPECT_EQ(Ask(u"北", 10, &found), u"京海大");
    EXPECT_EQ(AssocSelectTable(99), nullptr);
    EXPECT_EQ(Ask(u"北", 10, &found), u"");
    ASSERT_NE(AssocSelectTable(10000), nullptr);
    EXPECT_EQ(AssocSelectTable(10000)[0], 'C');
    // Through the search engine's wrapper, as the text panels ask.
    g_AssocTableId = -1;
    ASSERT_EQ(SelectAssocSubTable(10000), 1);
    char16_t out[8];
    EXPECT_EQ(GetAssociationCandidates(u"北京", 8, out), 3);
    EXPECT_EQ(std::u16string(out), u"市路站");
    g_AssocTableId = -1;
}

size_t s_Reads;
size_t CountingRead(void* buffer, size_t size, size_t count, FILE* stream) {
    ++s_Reads;
    return std::fread(buffer, size, count, stream);
}

TEST_F(AssocTable, ABlockIsReadOnceWhileTheFirstCharacterStays) {
    ASSERT_EQ(OpenAndSelect(TableBytes()), ASSOC_OK);
    g_FileIoRuntime.Read = CountingRead;
    s_Reads = 0;
    uint32_t found = 0;
    Ask(u"北", 10, &found);
    const size_t first = s_Reads;
    EXPECT_GE(first, 1u);
    for (const char16_t* p : {u"北京", u"北京市", u"北海", u"北"})
        Ask(p, 10, &found);
    EXPECT_EQ(s_Reads, first);
    Ask(u"一", 10, &found);
    EXPECT_GT(s_Reads, first);
    // A new selection forgets the cached block.
    const size_t before = s_Reads;
    AssocSelectTable(10000);
    const size_t select = s_Reads;
    EXPECT_EQ(Ask(u"一", 10, &found), u"二五");
    EXPECT_GT(s_Reads, select);
    EXPECT_GT(select, before);
}

TEST_F(AssocTable, OpenFailures) {
    EXPECT_EQ(AssocOpen("/no/such/tatotblx.pak"), ASSOC_CANNOT_OPEN);
    std::vector<uint8_t> bytes = TableBytes();
    bytes[3] = 'X';
    Write(bytes);
    EXPECT_EQ(AssocOpen(path.c_str()), ASSOC_BAD_FILE);
    // A directory longer than the file.
    bytes = TableBytes();
    PutLe32(bytes.data() + HEADER_COUNT, 0x7FFFFFFF);
    Write(bytes);
    EXPECT_EQ(AssocOpen(path.c_str()), ASSOC_BAD_FILE);
    EXPECT_EQ(AssocSelectTable(10000), nullptr);
    bytes.resize(20); // not even a header
    Write(bytes);
    EXPECT_EQ(AssocOpen(path.c_str()), ASSOC_BAD_FILE);
}

TEST_F(AssocTable, DamagedSubTablesGiveNothing) {
    uint32_t found = 0;
    struct Case {
        const char* what;
        void (*damage)(std::vector<uint8_t>& bytes);
        bool selected;
    } cases[] = {
        {"entry size 16", [](std::vector<uint8_t>& b) { PutLe16(b.data() + kTable + 10, 16); },
         false},
        {"entry size 0", [](std::vector<uint8_t>& b) { PutLe16(b.data() + kTable + 10, 0); },
         false},
        {"index count past the file",
         [](std::vector<uint8_t>& b) { PutLe16(b.data() + kTable + HEADER_COUNT, 0xFFFF); }, true},
        {"block offsets past the file",
         [](std::vector<uint8_t>& b) {
             for (uint32_t i = 0; i < 2; ++i)
                 PutLe32(b.data() + kIndex + i * ENTRY_SIZE, 0x7FFFFF00);
         },
         true},
        {"sub-table offset past the file",
         [](std::vector<uint8_t>& b) {
             PutLe32(b.data() + HEADER_SIZE + RECORD_TABLE, 0xFFFFFFF0); // 10000, the first
         },
         false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = TableBytes();
        c.damage(bytes);
        ASSERT_EQ(OpenAndSelect(bytes), ASSOC_OK) << c.what;
        EXPECT_EQ(AssocSelectTable(10000) != nullptr, c.selected) << c.what;
        for (const char16_t* p : {u"北", u"北京", u"北京市", u"一"})
            EXPECT_EQ(Ask(p, 10, &found), u"") << c.what;
        AssocClose();
    }
}

TEST_F(AssocTable, ABadSubTableHeaderTurnsAssociationOff) {
    std::vector<uint8_t> bytes = TableBytes();
    bytes[kTable + 2] = 'X';
    ASSERT_EQ(OpenAndSelect(bytes), ASSOC_OK);
    EXPECT_EQ(AssocSelectTable(10000), nullptr);
    EXPECT_EQ(AssocSelectTable(12345), nullptr) << "the file stays closed";
}

// A block cut short by the file's end: only what the read returned counts, never the bytes an
// earlier, longer block left in the buffer.
TEST_F(AssocTable, AShortBlockUsesOnlyTheBytesRead) {
    std::vector<uint8_t> bytes = TableBytes();
    // 北's block is the last: keep its first two pairs (京市, 京路) and nothing after them.
    const uint32_t block = BlockOf(bytes, u'北');
    ASSERT_GT(BlockOf(bytes, u'北'), BlockOf(bytes, u'一'));
    bytes.resize(block + 8);
    ASSERT_EQ(OpenAndSelect(bytes), ASSOC_OK);
    uint32_t found = 0;
    // 一's block first, so that the buffer holds its bytes beyond 北's.
    EXPECT_EQ(Ask(u"一", 10, &found), u"二五");
    EXPECT_EQ(Ask(u"北", 10, &found), u"京");
    EXPECT_EQ(found, 1u);
    EXPECT_EQ(Ask(u"北京", 10, &found), u"市路");
    EXPECT_EQ(Ask(u"北京市", 10, &found), u"") << "its string index lies past the read";
    EXPECT_EQ(Ask(u"北海", 10, &found), u"");
}

// A string without its terminator ends with the block.
TEST_F(AssocTable, AnUnterminatedStringEndsWithTheBlock) {
    std::vector<uint8_t> bytes = TableBytes({{u"北京市区", 1}, {u"北京市场", 1}});
    bytes.resize(bytes.size() - 2); // the last string's terminator
    ASSERT_EQ(OpenAndSelect(bytes), ASSOC_OK);
    uint32_t found = 0;
    EXPECT_EQ(Ask(u"北京市", 10, &found).size(), 2u);
    EXPECT_EQ(found, 2u);
}

TEST(AssocSampleCard, CandidatesMatchAnIndependentCountOfTheWordList) {
    const char* card = std::getenv("NAVI_SAMPLE_CARD");
    if (card == nullptr || !std::filesystem::exists(std::string(card) + ".assoc_words.tsv"))
        GTEST_SKIP() << "the sample card has no association table";
    ASSERT_EQ(port::MountCard(card), 1);
    ASSERT_EQ(AssocOpen("tatotblx.pak"), ASSOC_OK);
    ASSERT_NE(AssocSelectTable(10000), nullptr);
    const std::vector<std::u16string> prefixes = {u"北",     u"北京", u"北京市", u"长安",
                                                  u"中华人", u"上海", u"列支",   u"瓦杜"};
    std::string command =
        OracleCommand("tools/cardcheck/assoccount.py") + " '" + card + ".assoc_words.tsv'";
    for (const std::u16string& p : prefixes) {
        std::string utf8;
        for (char16_t c : p) {
            utf8 += char(0xE0 | (c >> 12));
            utf8 += char(0x80 | ((c >> 6) & 0x3F));
            utf8 += char(0x80 | (c & 0x3F));
        }
        command += " " + utf8;
    }
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char line[256];
    while (std::fgets(line, sizeof line, pipe) != nullptr)
        text += line;
    ASSERT_EQ(::pclose(pipe), 0) << text;
    std::istringstream rows(text);
    size_t nonEmpty = 0;
    for (const std::u16string& p : prefixes) {
        std::string prefix;
        uint32_t want = 0;
        ASSERT_TRUE(rows >> prefix >> want) << text;
        uint32_t found = 0;
        char16_t out[64];
        AssocGetCandidates(p.c_str(), 64, out, &found);
        EXPECT_EQ(found, want) << prefix;
        nonEmpty += want > 0 ? 1 : 0;
    }
    EXPECT_GE(nonEmpty, 5u) << "the prefixes should mostly have candidates";
    AssocClose();
    port::UnmountAll();
}

} // namespace test_assoc_table
