/*
 * Walks zero-terminated narrow and wide texts to measure, copy, join, compare, convert and
 * upper-case them, checking for null before reading. The Alias functions forward to their
 * namesakes. CopyNarrow, CopyWide and the append functions take no size, so the caller must
 * provide room for the whole result and its terminator; the N variants and the two converters are
 * bounded by a count. No state is kept between calls.
 */
#include "platform/strutil.h"

#include <cctype>

int IsNarrowEmpty(const char* text) {
    return text == nullptr || text[0] == 0 ? 1 : 0;
}

int IsWideEmpty(const char16_t* text) {
    return text == nullptr || text[0] == 0 ? 1 : 0;
}

int IsWideEmptyAlias(const char16_t* text) {
    return IsWideEmpty(text);
}

uint16_t GetNarrowLength(const char* text) {
    if (text == nullptr) return 0;
    uint32_t n = 0;
    while (text[n] != 0)
        ++n;
    // The count is cut to 16 bits, so a text of 65,537 bytes would report 1.
    return uint16_t(n);
}

int16_t GetWideLength(const char16_t* text) {
    if (text == nullptr) return 0;
    uint32_t n = 0;
    while (text[n] != 0)
        ++n;
    return int16_t(n);
}

int16_t GetWideLengthAlias(const char16_t* text) {
    return GetWideLength(text);
}

char* CopyNarrow(char* dest, const char* source) {
    if (dest == nullptr) return nullptr;
    // An empty text stands in for null, so the loop below still writes the terminator.
    if (source == nullptr) source = "";
    char* out = dest;
    while ((*out++ = *source++) != 0) {}
    return dest;
}

char16_t* CopyWide(char16_t* dest, const char16_t* source) {
    if (dest == nullptr) return nullptr;
    if (source == nullptr) source = u"";
    char16_t* out = dest;
    while ((*out++ = *source++) != 0) {}
    return dest;
}

char16_t* CopyWideAlias(char16_t* dest, const char16_t* source) {
    return CopyWide(dest, source);
}

// A null source leaves dest as it was, unlike CopyNarrow. With n = 5, "ab" is stored as two
// letters and three zeros; with n = 2 there is no zero at all.
void CopyNarrowN(char* dest, const char* source, int32_t n) {
    if (dest == nullptr || source == nullptr || n <= 0) return;
    int32_t i = 0;
    for (; i < n && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < n; ++i)
        dest[i] = 0;
}

char16_t* CopyWideN(char16_t* dest, const char16_t* source, int32_t n) {
    if (dest == nullptr || source == nullptr || n < 1) return dest;
    int32_t i = 0;
    for (; i < n && source[i] != 0; ++i)
        dest[i] = source[i];
    for (; i < n; ++i)
        dest[i] = 0;
    return dest;
}

// dest must already be terminated, and source must not be the same text: the first byte copied
// would overwrite the terminator that ends the loop.
char* AppendNarrow(char* dest, const char* source) {
    if (dest == nullptr || source == nullptr) return dest;
    char* out = dest;
    while (*out != 0)
        ++out;
    while ((*out++ = *source++) != 0) {}
    return dest;
}

char16_t* AppendWide(char16_t* dest, const char16_t* source) {
    if (dest == nullptr || source == nullptr) return dest;
    char16_t* out = dest;
    while (*out != 0)
        ++out;
    while ((*out++ = *source++) != 0) {}
    return dest;
}

char16_t* AppendWideAlias(char16_t* dest, const char16_t* source) {
    return AppendWide(dest, source);
}

// Null and an empty text are not equal here: null sorts first. Comparing unsigned bytes puts
// values from 0x80 up after ASCII, whatever the sign of char.
int CompareNarrow(const char* a, const char* b) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y) {
        ++x;
        ++y;
    }
    if (*x == *y) return 0;
    return *x < *y ? -1 : 1;
}

int CompareWide(const char16_t* a, const char16_t* b) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    while (*a != 0 && *a == *b) {
        ++a;
        ++b;
    }
    // Also right when one text ends first, as its terminator counts as 0: "AB" against "A" gives
    // 66.
    return int(*a) - int(*b);
}

int CompareWideAlias(const char16_t* a, const char16_t* b) {
    return CompareWide(a, b);
}

int CompareWideN(const char16_t* a, const char16_t* b, int32_t n) {
    if (a == b) return 0;
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    for (int32_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) return int(a[i]) - int(b[i]);
        // Both texts end here, so whatever follows in the fields is not compared.
        if (a[i] == 0) return 0;
    }
    return 0;
}

char* TruncateWideToNarrow(const char16_t* wide, char* narrow, int32_t size) {
    if (wide == nullptr || narrow == nullptr || size < 1) return nullptr;
    int32_t i = 0;
    // One place of size is kept for the terminator, so size 4 stores at most three characters.
    // Only the low byte survives: U+4E2D becomes 0x2D.
    for (; i < size - 1 && wide[i] != 0; ++i)
        narrow[i] = char(wide[i] & 0xFF);
    narrow[i] = 0;
    return narrow;
}

char16_t* WidenNarrow(const char* narrow, char16_t* wide, int32_t size) {
    if (narrow == nullptr || wide == nullptr || size < 1) return nullptr;
    int32_t i = 0;
    for (; i < size - 1 && narrow[i] != 0; ++i)
        wide[i] = char16_t(int16_t(static_cast<signed char>(narrow[i])));
    wide[i] = 0;
    return wide;
}

char* ToUpperNarrow(char* text) {
    if (text == nullptr) return nullptr;
    for (char* p = text; *p != 0; ++p)
        *p = char(std::toupper(static_cast<unsigned char>(*p)));
    return text;
}

// The device runtime's towupper: ASCII and Latin-1 letters (names are Chinese; nothing else
// reaches this with case).
static char16_t ToUpperUnit(char16_t unit) {
    if (unit >= u'a' && unit <= u'z') return char16_t(unit - 0x20);
    // Capitals lie 0x20 lower, so 0xE9 becomes 0xC9. 0xF7 is the division sign and has no capital.
    if (unit >= 0xE0 && unit <= 0xFE && unit != 0xF7) return char16_t(unit - 0x20);
    // The capital of this letter lies outside Latin-1, so the fixed distance does not apply.
    if (unit == 0xFF) return 0x178;
    return unit;
}

char16_t* ToUpperWide(char16_t* text) {
    if (text == nullptr) return nullptr;
    for (char16_t* p = text; *p != 0; ++p)
        *p = ToUpperUnit(*p);
    return text;
}

char16_t* ToUpperWideAlias(char16_t* text) {
    return ToUpperWide(text);
}
