/*
 * Checks MD5 through its one-call, streaming and piecewise forms, and the functions that compare a
 * digest with an expected one. Digests are turned into hex text so that a failed check prints
 * something readable. The one-call form returns a pointer to a shared result that the next call
 * overwrites, so a test that needs a digest later copies it first.
 */
#include "platform/md5.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace test_md5 {

std::string Hex(const uint8_t* digest) {
    // A null digest becomes a text that matches no real digest, so the check fails instead of
    // crashing.
    if (digest == nullptr) return "null";
    std::string s;
    char b[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        s += b;
    }
    return s;
}

// The test suite of RFC 1321, appendix A.5.
TEST(Md5, Rfc1321TestSuite) {
    struct Case {
        const char* text;
        const char* digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(Md5Digest(c.text, int32_t(std::strlen(c.text)))), c.digest) << c.text;
        // The streaming interface fed a byte at a time gives the same.
        Md5Context context;
        Md5Init(&context);
        // One byte at a time, the 80-character text also crosses the 64-byte block boundary in the
        // middle of the stream.
        for (const char* p = c.text; *p != 0; ++p)
            Md5Update(&context, p, 1);
        uint8_t digest[16];
        Md5Final(digest, &context);
        EXPECT_EQ(Hex(digest), c.digest) << c.text;
    }
}

TEST(Md5, PaddingBoundaries) {
    // 55, 56, 63, 64 and 65 bytes straddle the length word and the block end.
    const char* expected[] = {
        "ef1772b6dff9a122358552954ad0df65", "3b0c8ac703f828b04c6c197006d17218",
        "b06521f39153d618550606be297466d5", "014842d480b571495a4a0363793f7367",
        "c743a45e0d2e6a95cb859adae0248435"};
    // Padding adds one marker byte and an 8-byte length. 55 + 1 + 8 is exactly 64, so 55 bytes
    // still fit in one block, while 56 need a second.
    const int lengths[] = {55, 56, 63, 64, 65};
    for (int i = 0; i < 5; ++i) {
        std::string text(size_t(lengths[i]), 'a');
        EXPECT_EQ(Hex(Md5Digest(text.data(), lengths[i])), expected[i]) << lengths[i];
    }
}

TEST(Md5, SharedResultAndNullCases) {
    const uint8_t* first = Md5Digest("abc", 3);
    EXPECT_EQ(Hex(first), "900150983cd24fb0d6963f7d28e17f72");
    const uint8_t* second = Md5Digest("a", 1);
    // Both calls return the same address, so `first` now shows the digest of "a".
    EXPECT_EQ(first, second);
    EXPECT_EQ(Hex(first), "0cc175b9c0f1b6a831c399e269772661");
    EXPECT_EQ(Md5Digest(nullptr, 3), nullptr);
    EXPECT_EQ(Md5Digest("abc", -1), nullptr);
    // Null data does not match, even with length 0.
    EXPECT_EQ(Md5Matches(nullptr, 0, g_Md5Result), 0);
}

TEST(Md5, PiecesAndMatches) {
    // The pieces are hashed as one continuous text, so "a" and "bc" must give the digest of "abc".
    const void* pieces[] = {"a", "bc"};
    const int32_t lengths[] = {1, 2};
    uint8_t abc[16];
    std::memcpy(abc, Md5Digest("abc", 3), 16);
    EXPECT_EQ(std::memcmp(Md5OfPieces(pieces, lengths, 2), abc, 16), 0);
    EXPECT_EQ(Md5PiecesMatch(pieces, lengths, 2, abc), 1);
    EXPECT_EQ(Md5Matches("abc", 3, abc), 1);
    uint8_t wrong[16];
    std::memcpy(wrong, abc, 16);
    // Changing one bit of the last byte catches a comparison that stops early.
    wrong[15] ^= 1; // every byte counts
    EXPECT_EQ(Md5Matches("abc", 3, wrong), 0);
    EXPECT_EQ(Md5PiecesMatch(pieces, lengths, 2, wrong), 0);
}

} // namespace test_md5
