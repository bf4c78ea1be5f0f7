/*
 * Handles zero-terminated map text that is held either as single bytes or as 16-bit units. The
 * functions ending in As take the width as a flag and reach the text through the unit helpers, so
 * one loop serves both forms. Their counterparts without the flag ask IsMapTextNarrow on every
 * call, so a text must be read under the same setting it was written with. The Wide functions at
 * the end work on 16-bit text whatever that setting is.
 */
#include "guidance/map_text.h"

#include "mapdb/map_instance.h"
#include "platform/strutil.h"
#include "platform/textenc.h"

#include <cstring>

namespace {

// Unit i of a text: narrow bytes as signed values, wide units unsigned.
int32_t UnitAt(int32_t narrow, const void* text, int32_t i) {
    if (narrow) return static_cast<const int8_t*>(text)[i];
    return static_cast<const char16_t*>(text)[i];
}
// The cast undoes the sign extension of UnitAt: byte 0xB0 is read as -80 and stored as 0xB0 again.
void PutUnit(int32_t narrow, void* text, int32_t i, int32_t unit) {
    if (narrow)
        static_cast<char*>(text)[i] = char(unit);
    else
        static_cast<char16_t*>(text)[i] = char16_t(unit);
}
void* UnitPtr(int32_t narrow, void* text, int32_t i) {
    return narrow ? static_cast<void*>(static_cast<char*>(text) + i)
                  : static_cast<void*>(static_cast<char16_t*>(text) + i);
}
int32_t UnitCount(int32_t narrow, const void* text) {
    if (text == nullptr) return 0;
    int32_t n = 0;
    while (UnitAt(narrow, text, n) != 0)
        ++n;
    return n;
}

} // namespace

// Returns the position of the terminator it wrote, so a caller can go on writing there. A null src
// gives an empty text.
void* MapTextCopyAs(int32_t narrow, void* dest, const void* src, int32_t sizeBytes) {
    if (dest == nullptr) return nullptr;
    // The limit counts units including the terminator: 7 bytes of wide text give 3, so at most two
    // units are copied and the odd byte stays unused.
    const int32_t limit = narrow ? sizeBytes : sizeBytes / 2;
    if (limit <= 0) return dest;
    int32_t n = 0;
    if (src != nullptr)
        for (; n < limit - 1; ++n) {
            const int32_t unit = UnitAt(narrow, src, n);
            if (unit == 0) break;
            PutUnit(narrow, dest, n, unit);
        }
    PutUnit(narrow, dest, n, 0);
    return UnitPtr(narrow, dest, n);
}

int32_t MapTextByteLengthAs(int32_t narrow, const void* text) {
    return UnitCount(narrow, text) * (narrow ? 1 : 2);
}

int32_t MapTextIsEmptyAs(int32_t narrow, const void* text) {
    return text == nullptr || UnitAt(narrow, text, 0) == 0 ? 1 : 0;
}

int16_t MapTextCompareAs(int32_t narrow, const void* a, const void* b) {
    const char16_t empty[1] = {0};
    // A wide zero also serves as the empty narrow text, because its first byte is zero.
    if (a == nullptr) a = empty;
    if (b == nullptr) b = empty;
    int32_t i = 0;
    while (UnitAt(narrow, a, i) != 0 && UnitAt(narrow, a, i) == UnitAt(narrow, b, i))
        ++i;
    // The loop stops at the first difference or at the end of a, so "ab" against "abc" gives 0 -
    // 99 = -99. Narrow bytes from 0x80 up count as negative and sort before ASCII.
    return int16_t(UnitAt(narrow, a, i) - UnitAt(narrow, b, i));
}

// No size is passed: dest must have room for both texts and the terminator, and must not overlap
// src.
void* MapTextCatAs(int32_t narrow, void* dest, const void* src) {
    if (dest == nullptr || src == nullptr) return dest;
    int32_t at = UnitCount(narrow, dest);
    for (int32_t i = 0;; ++i) {
        const int32_t unit = UnitAt(narrow, src, i);
        PutUnit(narrow, dest, at + i, unit);
        if (unit == 0) break;
    }
    return dest;
}

// When the character is absent the result points at the terminator, not null; null comes back only
// for a null text.
const void* MapTextFindCharAs(int32_t narrow, const void* text, int32_t c) {
    if (text == nullptr) return nullptr;
    // The wanted value is narrowed the way UnitAt reads bytes, otherwise a narrow character from
    // 0x80 up would never match.
    const int32_t want = narrow ? int32_t(int8_t(c)) : int32_t(char16_t(int8_t(c)));
    int32_t i = 0;
    while (UnitAt(narrow, text, i) != 0 && UnitAt(narrow, text, i) != want)
        ++i;
    return narrow ? static_cast<const void*>(static_cast<const char*>(text) + i)
                  : static_cast<const void*>(static_cast<const char16_t*>(text) + i);
}

char16_t* MapTextToWideAs(int32_t narrow, const void* text, char16_t* dest) {
    if (dest == nullptr) return dest;
    // Written before the null check, so a null text leaves dest empty rather than stale.
    dest[0] = 0;
    if (text == nullptr) return dest;
    if (narrow) return GbkToUnicode(static_cast<const char*>(text), dest);
    return CopyWide(dest, static_cast<const char16_t*>(text));
}

void* MapTextCopy(void* dest, const void* src, int32_t sizeBytes) {
    return MapTextCopyAs(IsMapTextNarrow(), dest, src, sizeBytes);
}
int32_t MapTextByteLength(const void* text) {
    return MapTextByteLengthAs(IsMapTextNarrow(), text);
}
int32_t MapTextIsEmpty(const void* text) {
    return MapTextIsEmptyAs(IsMapTextNarrow(), text);
}
int16_t MapTextCompare(const void* a, const void* b) {
    return MapTextCompareAs(IsMapTextNarrow(), a, b);
}
void* MapTextCat(void* dest, const void* src) {
    return MapTextCatAs(IsMapTextNarrow(), dest, src);
}
const void* MapTextFindChar(const void* text, int32_t c) {
    return MapTextFindCharAs(IsMapTextNarrow(), text, c);
}
char16_t* MapTextToWide(const void* text, char16_t* dest) {
    return MapTextToWideAs(IsMapTextNarrow(), text, dest);
}

int32_t WideCharCount(const char16_t* text) {
    return UnitCount(0, text);
}
char16_t* WideStrCat(char16_t* dest, const char16_t* src) {
    if (dest == nullptr || src == nullptr) return dest;
    return AppendWide(dest, src);
}
char16_t* WideStrCopy(char16_t* dest, const char16_t* src) {
    if (dest == nullptr || src == nullptr) return dest;
    return CopyWide(dest, src);
}
// Capacity is the whole buffer in units, terminator included. With "abc" in dest and capacity 6,
// two more units fit and the terminator lands at index 5.
char16_t* WideStrCatBounded(char16_t* dest, const char16_t* src, int32_t capacity) {
    if (dest == nullptr || src == nullptr) return dest;
    int32_t at = WideCharCount(dest);
    for (int32_t i = 0; src[i] != 0 && at + 1 < capacity; ++i)
        dest[at++] = src[i];
    // If dest already fills or exceeds the capacity, nothing is written.
    if (at < capacity) dest[at] = 0;
    return dest;
}
// Unlike MapTextCopyAs, a null src leaves dest as it was. Capacity is in units, hence the doubling
// to bytes.
char16_t* WideStrCopyBounded(char16_t* dest, const char16_t* src, int32_t capacity) {
    if (dest == nullptr || src == nullptr || capacity < 1) return dest;
    MapTextCopyAs(0, dest, src, capacity * 2);
    return dest;
}
