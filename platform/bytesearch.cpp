/*
 * Searches bytes for a pattern and converts text between UTF-16 and UTF-8 without allocating
 * memory. The search is the header's template fixed to char and 32 units. Both converters fill the
 * caller's buffer, keep one place for the terminator and treat a null input as empty text.
 */
#include "platform/bytesearch.h"

int32_t KmpSearch(const char* pattern, const char* buffer, int32_t length, int32_t start) {
    return KmpSearchUnits<char, 32>(pattern, buffer, length, start);
}

int32_t FindBytesKmp(const char* pattern, const char* buffer, int32_t length, int32_t start) {
    return KmpSearch(pattern, buffer, length, start);
}

int32_t WideStrLen(const char16_t* text) {
    if (text == nullptr) return 0;
    int32_t n = 0;
    while (text[n] != 0)
        ++n;
    return n;
}

char* UnicodeToUtf8(const char16_t* text, uint32_t size, char* target) {
    if (target == nullptr || size == 0) return target;
    uint32_t used = 0;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p) {
        uint32_t c = *p;
        uint8_t bytes[3];
        uint32_t n;
        if (c < 0x80) {
            bytes[0] = uint8_t(c);
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = uint8_t(0xC0 | (c >> 6));
            bytes[1] = uint8_t(0x80 | (c & 0x3F));
            n = 2;
        } else {
            bytes[0] = uint8_t(0xE0 | (c >> 12));
            bytes[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = uint8_t(0x80 | (c & 0x3F));
            n = 3;
        }
        // size is at least 1 here, so size - 1 cannot wrap. With size 4 a three-byte character
        // fits an empty buffer, but after one ASCII byte 1 + 3 > 3 ends the text.
        if (used + n > size - 1) break;
        for (uint32_t i = 0; i < n; ++i)
            target[used++] = char(bytes[i]);
    }
    target[used] = 0;
    return target;
}

char16_t* Utf8ToUnicode(const char* text, uint32_t size, char16_t* target) {
    if (target == nullptr || size == 0) return target;
    uint32_t used = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text != nullptr ? text : "");
    while (*p != 0 && used < size - 1) {
        uint32_t b = *p;
        if (b < 0x80) {
            target[used++] = char16_t(b);
            p += 1;
        } else if (b >= 0xC0 && b <= 0xDF) {
            if (p[1] == 0) break;
            target[used++] = char16_t(((b & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            // Testing p[1] before p[2] stops at the terminator, so neither the reads nor p += 3
            // step past the end of the text.
            if (p[1] == 0 || p[2] == 0) break;
            // The 16-bit cast drops the lead byte's marker bits: E5 8D A1 gives 0x5000 | 0x340 |
            // 0x21 = 0x5361.
            target[used++] = char16_t((b << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu));
            p += 3;
        }
    }
    target[used] = 0;
    return target;
}
