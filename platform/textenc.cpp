/*
 * Converts null-terminated text between GBK bytes and UTF-16 units by table lookup. GbkPathToWide
 * puts a length check in front of the plain decoder, so a path is converted whole or refused.
 */
#include "platform/textenc.h"

#include <cstring>

char16_t* GbkToUnicode(const char* narrow, char16_t* wide) {
    if (wide == nullptr) return nullptr;
    char16_t* out = wide;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(narrow != nullptr ? narrow : "");
    while (*in != 0) {
        uint8_t lead = *in++;
        if (lead < 0x80) {
            *out++ = lead;
            continue;
        }
        if (lead == 0x80) {
            *out++ = u'?';
            continue;
        }
        uint8_t trail = *in;
        if (trail == 0) {
            // A lead byte cut off by the end of the text.
            *out++ = u'?';
            break;
        }
        ++in;
        // The lead is at least 0x81 here, so the row cannot be negative. B0 A1 reads entry 47 *
        // 191 + 97 = 9074. A bad trail is consumed with its lead, one '?' for both.
        if (trail >= 0x40 && trail <= 0xFE && lead <= 0xFE)
            *out++ = GbkToUnicodeTable[(lead - 0x81) * 191 + (trail - 0x40)];
        else
            *out++ = u'?';
    }
    *out = 0;
    return wide;
}

int GbkPathToWide(const char* narrow, char16_t* wide, size_t capacity) {
    if (narrow == nullptr || narrow[0] == 0 || wide == nullptr) return 0;
    // One unit per byte at most.
    if (std::strlen(narrow) >= capacity) return 0;
    GbkToUnicode(narrow, wide);
    return 1;
}

char* UnicodeToGbk(const char16_t* wide, char* narrow) {
    if (narrow == nullptr) return nullptr;
    char* out = narrow;
    if (wide != nullptr) {
        for (; *wide != 0; ++wide) {
            char16_t unit = *wide;
            if (unit >= 0x4E00 && unit <= 0x9FA5) {
                *out++ = char(UnicodeToGbkTable[unit - 0x4E00][0]);
                *out++ = char(UnicodeToGbkTable[unit - 0x4E00][1]);
            } else if (unit < 0x100) {
                *out++ = char(unit);
            }
        }
    }
    *out = 0;
    return narrow;
}
