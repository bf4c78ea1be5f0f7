#include "platform/fileio.h"
#include "platform/fileio_runtime.h"
#include "platform/md5.h"
#include "core/frame_state.h"

#include "card_fixture.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace test_fileio {

// What the layer asked of the runtime, in order: "R<n>" a read of n bytes, "P<ms>" a pause,
// "W<n>" a write of n bytes.
std::vector<std::string> g_Calls;
int g_FailWriteAt = -1; // index of the write call that fails, -1 for none
int g_WriteCalls = 0;

size_t CountingRead(void* buffer, size_t itemSize, size_t count, FILE* stream) {
    g_Calls.push_back("R" + std::to_string(itemSize * count));
    return std::fread(buffer, itemSize, count, stream);
}

size_t CountingWrite(const void* buffer, size_t itemSize, size_t count, FILE* stream) {
    g_Calls.push_back("W" + std::to_string(itemSize * count));
    if (g_WriteCalls++ == g_FailWriteAt) return 0;
    return std::fwrite(buffer, itemSize, count, stream);
}

void RecordingPause(uint32_t ms) {
    g_Calls.push_back("P" + std::to_string(ms));
}

std::string Pattern(size_t n) {
    std::string s(n, 0);
    for (size_t i = 0; i < n; ++i)
        s[i] = char('a' + i % 26);
    return s;
}

class FileIoTest : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        g_Calls.clear();
        g_FailWriteAt = -1;
        g_WriteCalls = 0;
        g_ThrottleReadCount = 0;
        g_FileIoRuntime = {CountingRead, CountingWrite, RecordingPause};
        g_NaviConfig.ReadChunkSize = 0;
        g_NaviConfig.ReadChunkSizeSim = 0;
        g_NaviConfig.WriteChunkSize = 0;
        g_NaviConfig.ReadThrottle = 0;
        screen_ = GetCurrentScreen();
        SetCurrentScreen(568);
    }
    void TearDown() override {
        SetCurrentScreen(screen_);
        ResetFileIoRuntime();
        CardTest::TearDown();
    }
    // Reads `n` bytes of a file holding `fileBytes` pattern bytes; returns the result.
    uint32_t ReadOnce(size_t fileBytes, uint32_t itemSize, uint32_t count,
                      std::string* got = nullptr) {
        WriteHostFile("data.bin", Pattern(fileBytes));
        Stream* s = FileOpen("data.bin", "rb");
        EXPECT_NE(s, nullptr);
        std::vector<char> buffer(size_t(itemSize) * count + 1);
        uint32_t result = ThrottledRead(buffer.data(), itemSize, count, s);
        FileClose(s);
        if (got != nullptr) got->assign(buffer.data(), size_t(itemSize) * result);
        return result;
    }
    using Calls = std::vector<std::string>;
    int32_t screen_ = 0;
};

TEST_F(FileIoTest, ThrottledReadSplitsIntoChunksAndPausesEveryNReads) {
    g_NaviConfig.ReadChunkSize = 4096;
    g_NaviConfig.ReadThrottle = 305; // pause 5 ms whenever 3 reads are counted
    std::string got;
    EXPECT_EQ(ReadOnce(20000, 1, 20000, &got), 20000u);
    EXPECT_EQ(got, Pattern(20000));
    EXPECT_EQ(g_Calls, (Calls{"R4096", "R4096", "R4096", "P5", "R4096", "R3616"}));
    EXPECT_EQ(g_ThrottleReadCount, 2u);
}

TEST_F(FileIoTest, PauseCounterIsSharedAcrossReadsAndStreams) {
    g_NaviConfig.ReadChunkSize = 16;
    g_NaviConfig.ReadThrottle = 302;
    WriteHostFile("a.bin", Pattern(64));
    Stream* a = FileOpen("a.bin", "rb");
    Stream* b = FileOpen("a.bin", "rb");
    char buffer[64];
    ThrottledRead(buffer, 1, 8, a);
    ThrottledRead(buffer, 1, 8, b);
    ThrottledRead(buffer, 1, 8, a);
    // The fourth read finds three counted and pauses before it.
    ThrottledRead(buffer, 1, 8, b);
    FileClose(a);
    FileClose(b);
    EXPECT_EQ(g_Calls, (Calls{"R8", "R8", "R8", "P2", "R8"}));
}

TEST_F(FileIoTest, NoChunkingMeansOneCountedReadAndNoPause) {
    g_NaviConfig.ReadThrottle = 0; // would pause at every chunk if chunking applied
    EXPECT_EQ(ReadOnce(10000, 1, 10000), 10000u);
    EXPECT_EQ(ReadOnce(100, 4, 25), 25u);
    EXPECT_EQ(g_Calls, (Calls{"R10000", "R100"}));
    EXPECT_EQ(g_ThrottleReadCount, 2u);
}

TEST_F(FileIoTest, ThrottleZeroYieldsBeforeTheFirstPieceAndAfterEveryFullChunk) {
    g_NaviConfig.ReadChunkSize = 4;
    g_NaviConfig.ReadThrottle = 0;
    EXPECT_EQ(ReadOnce(10, 1, 10), 10u);
    EXPECT_EQ(g_Calls, (Calls{"P0", "R4", "P0", "R4", "P0", "R2"}));
}

TEST_F(FileIoTest, ChunkBoundaries) {
    g_NaviConfig.ReadChunkSize = 8;
    g_NaviConfig.ReadThrottle = 9900; // 99 reads before a pause
    struct Case {
        uint32_t itemSize, count;
        Calls calls;
    };
    const Case cases[] = {
        {1, 8, {"R8"}},              // exactly one chunk: one call
        {1, 9, {"R8", "R1"}},        // one chunk and a one-byte tail
        {4, 2, {"R8"}},              // items that fill one chunk
        {3, 5, {"R8", "R7"}},        // items cut across chunks
        {1, 24, {"R8", "R8", "R8"}}, // the last full chunk is the tail
    };
    for (const Case& c : cases) {
        g_Calls.clear();
        std::string got;
        EXPECT_EQ(ReadOnce(64, c.itemSize, c.count, &got), c.count);
        EXPECT_EQ(got, Pattern(64).substr(0, size_t(c.itemSize) * c.count));
        EXPECT_EQ(g_Calls, c.calls) << c.itemSize << "x" << c.count;
    }
}

TEST_F(FileIoTest, ShortReadReturnsTheWholeItemsObtained) {
    // 10 items of 3 bytes from a file of 17 bytes: 5 whole items, chunked or not.
    EXPECT_EQ(ReadOnce(17, 3, 10), 5u);
    g_NaviConfig.ReadChunkSize = 4;
    g_NaviConfig.ReadThrottle = 9900;
    g_Calls.clear();
    EXPECT_EQ(ReadOnce(17, 3, 10), 5u);
    // The short piece ends the read at once.
    EXPECT_EQ(g_Calls, (Calls{"R4", "R4", "R4", "R4", "R4"}));
    g_NaviConfig.ReadChunkSize = 16;
    g_Calls.clear();
    EXPECT_EQ(ReadOnce(17, 3, 10), 5u); // short in the tail
    EXPECT_EQ(g_Calls, (Calls{"R16", "R14"}));
}

TEST_F(FileIoTest, SimulationScreensUseTheirOwnChunkSize) {
    g_NaviConfig.ReadChunkSize = 4;
    g_NaviConfig.ReadChunkSizeSim = 8;
    g_NaviConfig.ReadThrottle = 9900;
    struct Case {
        int32_t screen;
        Calls calls;
    };
    const Case cases[] = {
        {570, {"R8", "R8"}}, {651, {"R8", "R8"}}, {568, {"R4", "R4", "R4", "R4"}}};
    for (const Case& c : cases) {
        SetCurrentScreen(c.screen);
        g_Calls.clear();
        EXPECT_EQ(ReadOnce(16, 1, 16), 16u);
        EXPECT_EQ(g_Calls, c.calls) << c.screen;
    }
}

TEST_F(FileIoTest, NullStreams) {
    char buffer[4];
    g_NaviConfig.ReadChunkSize = 2;
    EXPECT_EQ(ThrottledRead(buffer, 1, 4, nullptr), 0u);
    EXPECT_EQ(ChunkedWrite(buffer, 1, 4, nullptr), 0u);
    EXPECT_EQ(FileSeek(nullptr, 4, 0), 0);
    EXPECT_EQ(FileTell(nullptr), 0);
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(g_ThrottleReadCount, 0u);
    EXPECT_EQ(FileOpen("missing.bin", "rb"), nullptr);
}

// Names on the card match in any case, as the opens find them; a file is no folder.
TEST_F(FileIoTest, FolderExistsNamesOnlyFolders) {
    std::filesystem::create_directories(host_ + "/Patches/inner");
    WriteHostFile("PATCHES.CDX", "x");
    const struct {
        const char* path;
        int folder;
    } cases[] = {
        {"Patches", 1},           {"PATCHES", 1}, {"patches\\INNER", 1}, {"patches/inner", 1},
        {"PATCHES.CDX", 0},       {"missing", 0}, {"missing\\inner", 0}, {"", 0},
        {"Patches\\inner\\x", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderExists(c.path), c.folder) << c.path;
    EXPECT_EQ(FolderExists(nullptr), 0);
}

TEST_F(FileIoTest, ChunkedWrites) {
    g_NaviConfig.WriteChunkSize = 4;
    Stream* s = FileOpen("out.bin", "wb");
    ASSERT_NE(s, nullptr);
    std::string data = Pattern(10);
    EXPECT_EQ(ChunkedWrite(data.data(), 2, 5, s), 5u);
    // A total equal to the chunk size is one call with the caller's items.
    EXPECT_EQ(WriteParamData(data.data(), 2, 2, s), 2u);
    EXPECT_EQ(WriteBytes(data.data(), 3, s), 3u);
    FileClose(s);
    EXPECT_EQ(g_Calls, (Calls{"W4", "W4", "W2", "W4", "W3"}));
    EXPECT_EQ(ReadHostFile("out.bin"), data + data.substr(0, 4) + data.substr(0, 3));
}

TEST_F(FileIoTest, FailedChunkMakesTheWriteFail) {
    g_NaviConfig.WriteChunkSize = 4;
    Stream* s = FileOpen("out.bin", "wb");
    ASSERT_NE(s, nullptr);
    std::string data = Pattern(12);
    g_FailWriteAt = 1;
    EXPECT_EQ(ChunkedWrite(data.data(), 1, 12, s), 0u);
    EXPECT_EQ(g_Calls, (Calls{"W4", "W4"}));
    g_FailWriteAt = 2 + 2; // the tail of the next write
    g_Calls.clear();
    EXPECT_EQ(ChunkedWrite(data.data(), 1, 12, s), 0u);
    EXPECT_EQ(g_Calls, (Calls{"W4", "W4", "W4"}));
    FileClose(s);
    // A stream opened for reading cannot be written at all.
    ResetFileIoRuntime();
    WriteHostFile("ro.bin", "x");
    Stream* ro = FileOpen("ro.bin", "rb");
    EXPECT_EQ(ChunkedWrite(data.data(), 1, 12, ro), 0u);
    g_NaviConfig.WriteChunkSize = 0;
    EXPECT_EQ(ChunkedWrite(data.data(), 1, 12, ro), 0u);
    FileClose(ro);
}

TEST_F(FileIoTest, OpenFileWithSize) {
    uint32_t size = 99;
    // Missing and writable: created empty.
    Stream* s = OpenFileWithSize("new.bin", 0, &size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(WriteBytes("abc", 3, s), 3u);
    FileClose(s);
    EXPECT_EQ(ReadHostFile("new.bin"), "abc");

    // Existing: size, positioned at the start, writable.
    s = OsFileOpen("new.bin", 0, &size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(FileTell(s), 0);
    EXPECT_EQ(OsFileWrite("X", 1, s), 1u);
    OsFileSeek(s, 2);
    char c = 0;
    EXPECT_EQ(OsFileRead(&c, 1, s), 1u);
    EXPECT_EQ(c, 'c');
    OsFileClose(s);
    EXPECT_EQ(ReadHostFile("new.bin"), "Xbc");

    // Read-only opens an existing file only.
    size = 99;
    EXPECT_EQ(OpenFileWithSize("absent.bin", 1, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_FALSE(HostFileExists("absent.bin"));
    s = OpenFileWithSize("new.bin", 1, &size);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(OsFileWrite("Y", 1, s), 0u);
    FileCloseAlias(s);
}

TEST_F(FileIoTest, SeekAndTell) {
    WriteHostFile("s.bin", Pattern(10));
    Stream* s = FileOpen("s.bin", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FileSeek(s, -3, SEEK_END), 0);
    EXPECT_EQ(FileTell(s), 7);
    EXPECT_EQ(SeekFromStart(s, 2), 0);
    EXPECT_EQ(FileSeek(s, 1, SEEK_CUR), 0);
    EXPECT_EQ(FileTell(s), 3);
    FileClose(s);
}

TEST_F(FileIoTest, Md5OfFilesAndRanges) {
    ResetFileIoRuntime();
    std::string body = Pattern(3000);
    WriteHostFile("m.bin", body);
    uint8_t whole[16];
    std::memcpy(whole, Md5Digest(body.data(), int32_t(body.size())), 16);
    const uint8_t* fromFile = Md5OfFile("m.bin");
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(std::memcmp(fromFile, whole, 16), 0);
    EXPECT_EQ(Md5OfFile("absent.bin"), nullptr);

    uint8_t range[16];
    std::memcpy(range, Md5Digest(body.data() + 100, 2500), 16);
    Stream* s = FileOpen("m.bin", "rb");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(std::memcmp(Md5OfFileRange(s, 100, 2500), range, 16), 0);
    EXPECT_EQ(Md5FileRangeMatches(s, 100, 2500, range), 1);
    EXPECT_EQ(Md5FileRangeMatches(s, 101, 2500, range), 0);
    FileClose(s);
}

} // namespace test_fileio
