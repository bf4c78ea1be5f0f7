/*
 * Builds a short request token by laying the identifier, time stamp and fixed text into one block,
 * hashing the block with MD5 and keeping the first six hex characters. MakeRequestOtp takes the
 * text and fill byte from the configuration, and the result lives in a shared static buffer.
 */
#include "services/onekey/request_token.h"

#include "core/config.h"
#include "platform/md5.h"

#include <cstring>

namespace {

// Bytes 0 to 63 hold the identifier and time stamp, 64 to 77 the zero-padded fixed text, and the
// rest keep the fill byte.
constexpr uint32_t kBlockBytes = 128;
constexpr uint32_t kTextAt = 64;
constexpr uint32_t kTextBytes = 14;
char s_Token[8];

} // namespace

char* BytesToHexText(const uint8_t* bytes, uint32_t count, char* out) {
    static const char kHex[] = "0123456789abcdef";
    for (uint32_t i = 0; i < count; ++i) {
        // The byte 0xA7 becomes "a7".
        out[2 * i] = kHex[bytes[i] >> 4];
        out[2 * i + 1] = kHex[bytes[i] & 15];
    }
    out[2 * count] = 0;
    return out;
}

char* MakeMd5HexText(const void* bytes, uint32_t length, char* out) {
    Md5Context context;
    uint8_t digest[16];
    Md5Init(&context);
    Md5Update(&context, bytes, length);
    Md5Final(digest, &context);
    return BytesToHexText(digest, 16, out);
}

const char* MakeRequestOtpWith(const char* identifier, const char* timestamp, const char* fixedText,
                               uint8_t fill) {
    uint8_t block[kBlockBytes];
    std::memset(block, fill, sizeof block);
    std::memset(block + kTextAt, 0, kTextBytes);
    if (fixedText != nullptr) std::memcpy(block + kTextAt, fixedText, strnlen(fixedText, 13));
    if (identifier == nullptr) identifier = "";
    if (timestamp == nullptr) timestamp = "";
    // Identifiers of 24 or 32 characters are taken as they are, others by their digest.
    char hashed[33];
    const size_t idLength = strnlen(identifier, 33);
    const char* id = identifier;
    // A digest has 32 characters, so id is never longer than that and at least 32 bytes remain for
    // the time stamp.
    if (idLength != 24 && idLength != 32)
        id = MakeMd5HexText(identifier, uint32_t(strlen(identifier)), hashed);
    const size_t n = std::strlen(id);
    std::memcpy(block, id, n);
    // The identifier and time stamp stay below the fixed text.
    const size_t room = kTextAt - n;
    const size_t t = strnlen(timestamp, room);
    std::memcpy(block + n, timestamp, t);
    // With 24 and 12 characters the zero goes to byte 36, and 37 to 63 keep the fill.
    if (n + t < kTextAt) block[n + t] = 0;
    char hex[33];
    MakeMd5HexText(block, kBlockBytes, hex);
    std::memcpy(s_Token, hex, 6);
    std::memset(s_Token + 6, 0, 2);
    return s_Token;
}

const char* MakeRequestOtp(const char* identifier, const char* timestamp) {
    return MakeRequestOtpWith(identifier, timestamp, g_NaviConfig.RequestTokenText,
                              uint8_t(g_NaviConfig.RequestTokenFill & 0xFF));
}
