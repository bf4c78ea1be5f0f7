// Text rules of the public-transport name searches: UTF-16 length and order, a KMP substring
// search, the first number of a text in Arabic digits (5) or Chinese numerals (五, 十五, 二十),
// and the trailing parenthesised note of a line name, which never matches by itself.
// Texts are zero-terminated UTF-16 (null counts as empty); counts are in characters.
#pragma once

#include <cstdint>

constexpr int32_t TRANSIT_RUN_CHARS =
    80; // a number run of at most 79 characters and its terminator
constexpr int32_t TRANSIT_PATTERN_MAX = 64;

uint16_t StrLenW16(const char16_t* text);
int32_t StrCmpW16(const char16_t* a, const char16_t* b);
int IsAsciiDigit(char16_t c);
int IsChineseNumeral(char16_t c);
// '0'..'9' for 零..九 and '1' for 十; the numeral's table index, 11 for other characters.
int32_t ChineseNumeralToDigit(char16_t c, char16_t* out);
void DigitToChineseNumeral(char16_t c, char16_t* out);
// out holds TRANSIT_RUN_CHARS; both return the count written (0: refused), unterminated.
int32_t ChineseNumberToDigits(const char16_t* run, char16_t* out);
int32_t DigitsToChineseNumber(const char16_t* run, char16_t* out);
// Copies text into out (capacity characters, always terminated) with its number run in the
// other form; the converted run's length, 0 when nothing was converted or the result does not
// fit (out then untouched).
int32_t SwapNumberForm(const char16_t* text, char16_t* out, int32_t capacity);
// The text's number run as ASCII digits into out (TRANSIT_RUN_CHARS); the digit count.
int32_t ExtractNumberDigits(const char16_t* text, char16_t* out);
// First occurrence of pattern (its first 64 characters) in text[start, length); -1 absent.
int32_t FindSubstring(const char16_t* pattern, const char16_t* text, int32_t length, int32_t start);
// Where the name's note starts ("5路(夜班)" → 2), -1 without one. Only ASCII parentheses count.
int32_t FindNoteStart(const char16_t* name);
int32_t FindOutsideNote(const char16_t* query, const char16_t* name);
int32_t SameLineNumber(const char16_t* a, const char16_t* b);

// The three matching rules: 1 accepts.
int TransitLineMatches(const char16_t* query, const char16_t* name);
int TransitStationMatches(const char16_t* query, const char16_t* name);
int TransitPlaceMatches(const char16_t* query, const char16_t* name);
