// GBK (code page 936) <-> UTF-16 conversion. Narrow texts of the system are GBK, wide texts
// UTF-16. The tables are generated from the host's iconv at build time.
#pragma once

#include <cstddef>
#include <cstdint>

// Row = lead byte 0x81..0xFE, column = trail byte 0x40..0xFE.
extern const uint16_t GbkToUnicodeTable[126 * 191];
// GBK bytes (lead first) of U+4E00..U+9FA5.
extern const uint8_t UnicodeToGbkTable[0x9FA5 - 0x4E00 + 1][2];

// `wide` holds one unit per input byte plus the terminator; returns `wide`.
char16_t* GbkToUnicode(const char* narrow, char16_t* wide);
// A path for the wide file calls: 0 for none, an empty one or one that does not fit `capacity`
// units with its terminator; a cut path would name another file.
int GbkPathToWide(const char* narrow, char16_t* wide, size_t capacity);
// `narrow` holds two bytes per input unit plus the terminator; returns `narrow`.
// Keeps U+4E00..U+9FA5 and units below 256; drops the rest.
char* UnicodeToGbk(const char16_t* wide, char* narrow);
