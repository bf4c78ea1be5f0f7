/*
 * Tests the two self-checking layouts, the header of a parameter file and the checked record, and
 * the deletion of parameter files. In both layouts a digest comes first, followed by the size and
 * the magic, and a seal function completes the block before a check function accepts it. The tests
 * seal a good block, change bytes or sizes without sealing again, and expect a refusal. The record
 * tests go through a real file, since the check works on a stream.
 */
#include "params_fixture.h"

#include "params/paramfile.h"

namespace test_paramfile {

// Sealing comes last because the digest covers the bytes filled in before it; a byte set
// afterwards would make the check fail.
std::vector<uint8_t> SealedHeader(const ParamFileDescriptor* descriptor, uint32_t length) {
    std::vector<uint8_t> header(length, 0);
    InitParamHeader(header.data(), descriptor);
    for (uint32_t i = 64; i < length; ++i)
        header[i] = uint8_t(i);
    SealParamHeader(header.data(), length);
    return header;
}

TEST(ParamHeader, SealedHeaderChecksAndEveryFieldMatters) {
    const uint32_t length = 64 + 2 * sizeof(ParamSection);
    std::vector<uint8_t> good = SealedHeader(&g_AddrParamsDescriptor, length);
    EXPECT_EQ(CheckParamHeader(good.data(), length, &g_AddrParamsDescriptor), 1);
    EXPECT_EQ(good[16], length & 0xFF);
    EXPECT_EQ(good[20], PARAM_MAGIC & 0xFF);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(good.data() + 24)), "Peltrino AddrParams");

    // Another file's title, or the header length of another layout.
    EXPECT_EQ(CheckParamHeader(good.data(), length, &g_RPParamsDescriptor), 0);
    // The stored size must equal the length the caller expects, so a sound header is still refused
    // when it is read as a 64-byte one.
    EXPECT_EQ(CheckParamHeader(good.data(), 64, &g_AddrParamsDescriptor), 0);

    struct Damage {
        const char* what;
        size_t offset;
    };
    for (Damage d : {Damage{"digest", 3}, Damage{"magic", 21}, Damage{"version", 56},
                     Damage{"section", 70}, Damage{"size", 17}}) {
        SCOPED_TRACE(d.what);
        std::vector<uint8_t> bad = good;
        // Flips one bit and leaves the digest as it was. In the size field this changes the value
        // by 256.
        bad[d.offset] ^= 0x01;
        EXPECT_EQ(CheckParamHeader(bad.data(), length, &g_AddrParamsDescriptor), 0);
    }
}

// One character off fails even when the digest is made to fit.
TEST(ParamHeader, TitleOffByOneCharacterFails) {
    const ParamFileDescriptor near = {1, 0, "Peltrino AddrParamz"};
    std::vector<uint8_t> header = SealedHeader(&near, 64);
    // The header passes against its own descriptor first, so the refusal that follows cannot come
    // from a bad seal.
    EXPECT_EQ(CheckParamHeader(header.data(), 64, &near), 1);
    EXPECT_EQ(CheckParamHeader(header.data(), 64, &g_AddrParamsDescriptor), 0);
    // The expected title is a prefix of this one, so a comparison that stopped at the expected
    // title's last character would accept it.
    const ParamFileDescriptor longer = {1, 0, "Peltrino AddrParams2"};
    header = SealedHeader(&longer, 64);
    EXPECT_EQ(CheckParamHeader(header.data(), 64, &g_AddrParamsDescriptor), 0);
}

TEST(ParamHeader, SealIgnoresSizesUpToSixteen) {
    std::vector<uint8_t> header(64, 0xEE);
    // The digest itself takes the first 16 bytes, so a size of 16 leaves nothing to digest and the
    // buffer must stay untouched.
    SealParamHeader(header.data(), 16);
    EXPECT_EQ(header, std::vector<uint8_t>(64, 0xEE));
}

// Open writes a sound file and hands out its bytes; a test changes a copy, writes it and calls
// Reopen. The stream then stands at 8, where the record starts, so a check that worked from the
// start of the file would fail.
class CheckedRecordFile : public ParamsCard {
protected:
    // A file of 8 leading bytes, then a sealed record of recordSize bytes.
    Stream* Open(uint32_t recordSize, std::vector<uint8_t>* bytes = nullptr) {
        std::vector<uint8_t> file(8 + recordSize, 0);
        for (uint32_t i = 64; i < recordSize; ++i)
            file[8 + i] = uint8_t(i * 7);
        SealCheckedRecord(file.data() + 8, recordSize);
        if (bytes) *bytes = file;
        std::filesystem::create_directories(card_ / "NaviParamsFile");
        WriteFile(ParamsFile("Record.pxd"), file);
        return Reopen();
    }
    Stream* Reopen() {
        Stream* stream = OpenParamFileRead("Record.pxd");
        if (stream) FileSeek(stream, 8, SEEK_SET);
        return stream;
    }
};

TEST_F(CheckedRecordFile, ValidRecordReadsIntoBuffer) {
    Stream* stream = Open(200);
    ASSERT_NE(stream, nullptr);
    std::vector<uint8_t> buffer(200);
    EXPECT_EQ(ReadCheckedRecord(stream, buffer.data(), 200), 1);
    // Byte 100 of the record was filled with 100 * 7 = 700, which is 188 in eight bits.
    EXPECT_EQ(buffer[100], uint8_t(700));
    FileClose(stream);
}

// A record larger than the caller's buffer is checked against the file.
TEST_F(CheckedRecordFile, RecordLargerThanBufferIsCheckedInTheFile) {
    std::vector<uint8_t> file;
    Stream* stream = Open(500, &file);
    std::vector<uint8_t> buffer(100);
    EXPECT_EQ(ReadCheckedRecord(stream, buffer.data(), 100), 1);
    FileClose(stream);

    file[8 + 400] ^= 0xFF; // beyond what the buffer holds
    WriteFile(ParamsFile("Record.pxd"), file);
    stream = Reopen();
    EXPECT_EQ(ReadCheckedRecord(stream, buffer.data(), 100), 0);
    FileClose(stream);
}

TEST_F(CheckedRecordFile, StoredSizeBeyondTheFileIsInvalid) {
    std::vector<uint8_t> file;
    Stream* stream = Open(200, &file);
    FileClose(stream);
    // 16 covers the digest alone, 209 is more than the 200 bytes that follow the leading 8, and
    // 0xFFFFFFF0 is so near the 32-bit limit that adding 16 wraps to 0.
    for (uint32_t size : {uint32_t(16), uint32_t(209), uint32_t(0xFFFFFFF0)}) {
        SCOPED_TRACE(size);
        std::vector<uint8_t> bad = file;
        std::memcpy(bad.data() + 8 + 16, &size, 4);
        WriteFile(ParamsFile("Record.pxd"), bad);
        stream = Reopen();
        std::vector<uint8_t> buffer(300);
        EXPECT_EQ(ReadCheckedRecord(stream, buffer.data(), 300), 0);
        FileClose(stream);
    }
    // Cut short: the stored size is larger than what is left of the file.
    WriteFile(ParamsFile("Record.pxd"), std::vector<uint8_t>(file.begin(), file.end() - 10));
    // 198 bytes remain in the file, 190 of them after the leading 8, while the record still states
    // 200.
    stream = Reopen();
    std::vector<uint8_t> buffer(200);
    EXPECT_EQ(ReadCheckedRecord(stream, buffer.data(), 200), 0);
    FileClose(stream);
}

TEST_F(CheckedRecordFile, WrongMagicOrDigestIsInvalid) {
    std::vector<uint8_t> file;
    FileClose(Open(128, &file));
    // Past the 8 leading bytes these are the magic (20), the digest (2) and the body (90).
    for (size_t offset : {size_t(8 + 20), size_t(8 + 2), size_t(8 + 90)}) {
        std::vector<uint8_t> bad = file;
        bad[offset] ^= 0x10;
        WriteFile(ParamsFile("Record.pxd"), bad);
        Stream* stream = Reopen();
        std::vector<uint8_t> buffer(128);
        EXPECT_EQ(ReadCheckedRecord(stream, buffer.data(), 128), 0) << offset;
        FileClose(stream);
    }
}

TEST_F(ParamsCard, DeleteParamFilesRemovesTheSixFiles) {
    std::filesystem::create_directories(card_ / "NaviParamsFile");
    const char* deleted[] = {"NaviParams.pxd",   "RPParams.pxd",       "AddrParams.pxd",
                             "CustomCamera.pxd", "HisTrackParams.pxd", "MutiRoutes.pxd"};
    for (const char* name : deleted)
        WriteFile(ParamsFile(name), {1});
    // A file outside the list, which must survive the deletion.
    WriteFile(ParamsFile("TMC.pxd"), {1});
    DeleteParamFiles();
    for (const char* name : deleted)
        EXPECT_FALSE(std::filesystem::exists(ParamsFile(name)));
    EXPECT_TRUE(std::filesystem::exists(ParamsFile("TMC.pxd")));
}

} // namespace test_paramfile
