// Byte-pattern search (Knuth-Morris-Pratt) and UTF-16 <-> UTF-8 conversion.
#pragma once

#include <cstdint>

// Knuth-Morris-Pratt over any unit type: index of the first occurrence of the pattern's first
// MaxPattern units at or after `start` in `length` units of `text`; -1 when absent or the
// pattern is empty. Units compare for equality only.
template <typename Unit, int32_t MaxPattern>
int32_t KmpSearchUnits(const Unit* pattern, const Unit* text, int32_t length, int32_t start) {
    if (pattern == nullptr || text == nullptr || start < 0) return -1;
    int32_t m = 0;
    while (m < MaxPattern && pattern[m] != 0)
        ++m;
    if (start >= length || m == 0) return -1;
    int32_t next[MaxPattern + 1];
    next[0] = -1;
    for (int32_t i = 0, k = -1; i < m;) {
        if (k == -1 || pattern[i] == pattern[k]) {
            ++i;
            ++k;
            next[i] = k;
        } else {
            k = next[k];
        }
    }
    int32_t i = 0;
    int32_t j = 0;
    while (i < m && start + j < length) {
        if (i == -1 || text[start + j] == pattern[i]) {
            ++j;
            ++i;
        } else {
            i = next[i];
        }
    }
    return i == m ? start + j - m : -1;
}

// Offset of the first occurrence of `pattern` (its first 32 bytes) at or after `start` in the
// `length` bytes of `buffer`; -1 when absent or the pattern is empty.
int32_t KmpSearch(const char* pattern, const char* buffer, int32_t length, int32_t start);
int32_t FindBytesKmp(const char* pattern, const char* buffer, int32_t length, int32_t start);

// Units before the terminator; 0 for null.
int32_t WideStrLen(const char16_t* text);

// At most size - 1 bytes and the terminator; a character that does not fit whole ends the
// text. Units are taken one at a time (surrogates are not combined). Returns target.
char* UnicodeToUtf8(const char16_t* text, uint32_t size, char* target);
// At most size - 1 units and the terminator; a cut sequence ends the text. Returns target.
char16_t* Utf8ToUnicode(const char* text, uint32_t size, char16_t* target);
