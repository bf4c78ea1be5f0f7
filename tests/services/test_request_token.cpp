/*
 * Checks the request token against independent sources: published MD5 digests, a second
 * construction of the token written out in the test, and the server's Python code. The first test
 * settles the hashing and hex text on which the later ones rest. Expected then rebuilds a token
 * from identifier, time stamp, fixed text and fill byte, and its result is compared with
 * MakeRequestOtpWith, and with MakeRequestOtp, which takes text and fill from g_NaviConfig. The
 * last test passes random cases through a temporary directory to Python and compares the answers
 * line by line.
 */
#include "services/onekey/request_token.h"

#include "core/config.h"
#include "tests/build_paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace test_request_token {

TEST(RequestToken, Md5HexTextMeetsTheRfc1321Suite) {
    const struct {
        const char* text;
        const char* digest;
    } cases[] = {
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
    for (const auto& c : cases) {
        // A digest is 16 bytes, so its hex text takes 32 characters and the terminator.
        char out[33];
        EXPECT_STREQ(MakeMd5HexText(c.text, uint32_t(std::strlen(c.text)), out), c.digest)
            << c.text;
    }
    // 0x0A shows that a leading zero is kept and that the digits are lower case.
    const uint8_t bytes[] = {0x0A, 0xF0};
    char hex[5];
    EXPECT_STREQ(BytesToHexText(bytes, 2, hex), "0af0");
}

// The token as the block defines it, spelt out here byte by byte.
std::string Expected(const std::string& id, const std::string& stamp, const std::string& text,
                     uint8_t fill) {
    uint8_t block[128];
    std::memset(block, fill, sizeof block);
    // Fourteen bytes are cleared but at most 13 copied, so the text always ends in a zero before
    // the fill resumes at offset 78.
    std::memset(block + 64, 0, 14);
    std::memcpy(block + 64, text.data(), std::min<size_t>(text.size(), 13));
    std::string used = id;
    if (id.size() != 24 && id.size() != 32) {
        char hex[33];
        used = MakeMd5HexText(id.data(), uint32_t(id.size()), hex);
    }
    std::memcpy(block, used.data(), used.size());
    // The stamp follows the identifier directly and brings its terminator. With 32 characters and
    // a 12-digit stamp this ends at byte 45, short of the text at 64; the bytes between keep the
    // fill.
    std::memcpy(block + used.size(), stamp.c_str(), stamp.size() + 1);
    char hex[33];
    return std::string(MakeMd5HexText(block, 128, hex)).substr(0, 6);
}

TEST(RequestToken, IdentifiersOf24And32CharactersGoUnhashedOthersByTheirDigest) {
    const std::string stamp = "202612161930";
    for (size_t n : {23u, 24u, 25u, 32u}) {
        const std::string id(n, 'k');
        const std::string token = MakeRequestOtpWith(id.c_str(), stamp.c_str(), "kit-text", 0x5A);
        EXPECT_EQ(token, Expected(id, stamp, "kit-text", 0x5A)) << n;
        EXPECT_EQ(token.size(), 6u);
    }
    // 24 characters unhashed differ from the same text hashed: the choice is visible.
    const std::string id24(24, 'k');
    // The digest text has 32 characters, so Expected takes it as it stands and the two blocks
    // differ only in the identifier's form.
    char hashed[33];
    MakeMd5HexText(id24.data(), 24, hashed);
    EXPECT_NE(Expected(id24, stamp, "t", 1), Expected(std::string(hashed), stamp, "t", 1));
    // Same input, same token; another minute, another token; the fixed text and fill count.
    const std::string a = MakeRequestOtpWith("VKS1", "202612161930", "t", 1);
    EXPECT_EQ(a, MakeRequestOtpWith("VKS1", "202612161930", "t", 1));
    EXPECT_NE(a, MakeRequestOtpWith("VKS1", "202612161931", "t", 1));
    EXPECT_NE(a, MakeRequestOtpWith("VKS1", "202612161930", "u", 1));
    EXPECT_NE(a, MakeRequestOtpWith("VKS1", "202612161930", "t", 2));
    // Only 13 characters of the fixed text take part.
    EXPECT_EQ(MakeRequestOtpWith("x", "1", "abcdefghijklmXYZ", 3),
              MakeRequestOtpWith("x", "1", "abcdefghijklm", 3));
}

TEST(RequestToken, TheConfigurationSuppliesTheFixedTextAndFill) {
    // The configuration is global, so the whole of it is put back for the tests that follow.
    const NaviConfig saved = g_NaviConfig;
    std::snprintf(g_NaviConfig.RequestTokenText, sizeof g_NaviConfig.RequestTokenText, "%s",
                  "Q7hK2mZp9xW4c");
    g_NaviConfig.RequestTokenFill = 0x1A7; // the low byte counts
    EXPECT_STREQ(MakeRequestOtp("13900000001", "202612161930"),
                 Expected("13900000001", "202612161930", "Q7hK2mZp9xW4c", 0xA7).c_str());
    g_NaviConfig = saved;
}

// The service's own implementation (the server's, in Python with hashlib) agrees with ours.
TEST(RequestToken, TokensEqualTheServersImplementationOverSeededCases) {
    std::mt19937 random(20261216);
    // Letters and digits only: a tab or line break in a value would split the case file's fields
    // wrongly.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    auto text = [&](size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += letters[random() % letters.size()];
        return s;
    };
    struct Case {
        std::string id, stamp, text;
        int fill;
    };
    std::vector<Case> cases;
    // Lengths on both sides of 24 and 32, where the hashing choice changes, and the empty
    // identifier.
    const size_t lengths[] = {0, 1, 11, 23, 24, 25, 31, 32, 33};
    for (int i = 0; i < 1000; ++i) {
        char stamp[16];
        // Days stop at 28, so every month gives a valid date; the stamp is always 12 digits.
        std::snprintf(stamp, sizeof stamp, "%04u%02u%02u%02u%02u", unsigned(2000 + random() % 50),
                      unsigned(1 + random() % 12), unsigned(1 + random() % 28),
                      unsigned(random() % 24), unsigned(random() % 60));
        cases.push_back(
            {text(lengths[random() % 9]), stamp, text(random() % 14), int(random() % 256)});
    }
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("navi-token-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner scope closes the file, so all cases are written out before Python reads them.
        std::ofstream out(dir / "cases.txt");
        for (const Case& c : cases)
            out << c.id << "\t" << c.stamp << "\t" << c.text << "\t" << c.fill << "\n";
    }
    // Splitting at each tab keeps empty fields, so an empty identifier or text still yields four
    // values. The loop needs a line of its own, since Python allows no for after a semicolon.
    const std::string command =
        "/usr/bin/python3 -c \"import sys; sys.path.insert(0, '" + NaviSourceDir() +
        "/tools/svcserver'); import vkskit\n"
        "for line in open(sys.argv[1]):\n"
        "    i, s, t, f = line.rstrip('\\n').split('\\t')\n"
        "    print(vkskit.request_otp(i, s, t, int(f)))\" " +
        (dir / "cases.txt").string() + " > " + (dir / "tokens.txt").string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "tokens.txt");
    std::string line;
    size_t i = 0;
    for (; std::getline(in, line) && i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(
            MakeRequestOtpWith(c.id.c_str(), c.stamp.c_str(), c.text.c_str(), uint8_t(c.fill)),
            line)
            << c.id << " " << c.stamp << " " << c.fill;
    }
    // Fewer answers than cases would otherwise pass unnoticed, as the loop simply ends with the
    // input.
    EXPECT_EQ(i, cases.size());
    std::filesystem::remove_all(dir);
}

} // namespace test_request_token
