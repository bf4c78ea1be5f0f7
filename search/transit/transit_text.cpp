/*
 * Matches typed queries against the names of lines, stations and places, treating a number in
 * ASCII digits and the same number in Chinese numerals as alike for lines. A line query is
 * searched as typed, and if that finds nothing, again with its first number run rewritten in the
 * other form. Either hit must also occur before the last parenthesised note when text precedes
 * that note. Line numbers are compared by reducing both names to digit strings. No state is kept
 * between calls; results go into buffers the caller supplies.
 */
#include "search/transit/transit_text.h"

#include <cstring>

namespace {

// The index is the numeral's value, so the order matters: 0..9 convert by adding to u'0', 10 is 十,
// and NumeralIndex returns 11 for anything else.
constexpr char16_t kNumerals[11] = {u'零', u'一', u'二', u'三', u'四', u'五',
                                    u'六', u'七', u'八', u'九', u'十'};
constexpr char16_t kTen = u'十', kZero = u'零';

int32_t NumeralIndex(char16_t c) {
    for (int32_t i = 0; i < 11; ++i)
        if (kNumerals[i] == c) return i;
    return 11;
}

// The first number run: its start, length, and whether it is made of numerals. 0 when the text
// has no usable run (none, mixed, or longer than the work buffers).
int FindRun(const char16_t* text, int32_t* start, int32_t* length, int* numerals) {
    if (text == nullptr) return 0;
    int digitFlag = 0, numeralFlag = 0;
    int32_t first = -1, n = 0;
    for (int32_t i = 0; text[i] != 0; ++i) {
        char16_t c = text[i];
        if (IsAsciiDigit(c) || IsChineseNumeral(c)) {
            if (first < 0) first = i;
            ++n;
            (IsAsciiDigit(c) ? digitFlag : numeralFlag) = 1;
        } else if (digitFlag || numeralFlag) {
            // Only the first run counts; a later one is not tried even if this one is rejected
            // below.
            break;
        }
    }
    // Equal flags mean no run at all or a mixed one such as 1二. The length limit leaves room for a
    // terminator in buffers of TRANSIT_RUN_CHARS.
    if (digitFlag == numeralFlag || n >= TRANSIT_RUN_CHARS) return 0;
    *start = first;
    *length = n;
    *numerals = numeralFlag;
    return 1;
}

// The digit of a numeral that may stand as a digit (not 十).
int DigitOf(char16_t c, char16_t* out) {
    int32_t i = NumeralIndex(c);
    if (i >= 10) return 0;
    *out = char16_t(u'0' + i);
    return 1;
}

} // namespace

uint16_t StrLenW16(const char16_t* text) {
    uint16_t n = 0;
    if (text != nullptr)
        while (text[n] != 0 && n < 0xFFFF)
            ++n;
    return n;
}

// Orders by code unit, not by language. Null sorts first, and two nulls give -1, not 0.
int32_t StrCmpW16(const char16_t* a, const char16_t* b) {
    if (a == nullptr) return -1;
    if (b == nullptr) return 1;
    for (;; ++a, ++b) {
        if (*a != *b) return *a < *b ? -1 : 1;
        if (*a == 0) return 0;
    }
}

int IsAsciiDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int IsChineseNumeral(char16_t c) {
    return NumeralIndex(c) < 11;
}

// 十 writes only u'1' but returns 10, so the caller can tell it from 一; for a non-numeral out is
// left untouched and 11 comes back.
int32_t ChineseNumeralToDigit(char16_t c, char16_t* out) {
    int32_t i = NumeralIndex(c);
    if (i < 10)
        *out = char16_t(u'0' + i);
    else if (i == 10)
        *out = u'1';
    return i;
}

void DigitToChineseNumeral(char16_t c, char16_t* out) {
    if (IsAsciiDigit(c)) *out = kNumerals[c - u'0'];
}

// Returns the digit count without writing a terminator, or 0 for a form it does not accept, when
// out may already be partly written. 十 gives 10, 十五 15, 二十 20 and 二十三 23.
int32_t ChineseNumberToDigits(const char16_t* run, char16_t* out) {
    int32_t n = StrLenW16(run);
    if (n == 0 || n >= TRANSIT_RUN_CHARS) return 0;
    if (n == 1 && run[0] == kTen) {
        out[0] = u'1';
        out[1] = u'0';
        return 2;
    }
    if (n == 2 && run[0] == kTen) {
        if (run[1] == kTen || run[1] == kZero || !DigitOf(run[1], &out[1])) return 0;
        out[0] = u'1';
        return 2;
    }
    if (n == 2 && run[1] == kTen) {
        if (run[0] == kZero || !DigitOf(run[0], &out[0])) return 0;
        out[1] = u'0';
        return 2;
    }
    // Two plain numerals pass only with a leading 零: 零五 gives 05, while 三五 is refused.
    if (n == 2 && run[0] != kZero) return 0;
    if (n == 3 && run[1] == kTen) {
        if (run[0] == kZero || run[2] == kTen || run[2] == kZero || !DigitOf(run[0], &out[0]) ||
            !DigitOf(run[2], &out[1]))
            return 0;
        return 2;
    }
    // Read digit by digit, as 三零二 to 302; a 十 in any position not handled above fails here.
    for (int32_t i = 0; i < n; ++i)
        if (!DigitOf(run[i], &out[i])) return 0;
    return n;
}

int32_t DigitsToChineseNumber(const char16_t* run, char16_t* out) {
    int32_t n = StrLenW16(run);
    if (n >= TRANSIT_RUN_CHARS) return 0;
    int32_t i = 0;
    // Leading zeros are dropped, so 05 becomes 五 and a run of zeros alone returns 0.
    while (i < n && run[i] == u'0')
        ++i;
    run += i;
    n -= i;
    if (n == 2) {
        int32_t k = 0;
        // A leading 1 is left unsaid and a final 0 is omitted: 15 gives 十五, 20 gives 二十, 10 just
        // 十.
        if (run[0] != u'1') DigitToChineseNumeral(run[0], &out[k++]);
        out[k++] = kTen;
        if (run[1] != u'0') DigitToChineseNumeral(run[1], &out[k++]);
        return k;
    }
    for (int32_t j = 0; j < n; ++j)
        DigitToChineseNumeral(run[j], &out[j]);
    return n;
}

int32_t SwapNumberForm(const char16_t* text, char16_t* out, int32_t capacity) {
    int32_t start = 0, length = 0;
    int numerals = 0;
    if (out == nullptr || capacity < 1 || !FindRun(text, &start, &length, &numerals)) return 0;
    char16_t run[TRANSIT_RUN_CHARS] = {}, converted[TRANSIT_RUN_CHARS] = {};
    std::memcpy(run, text + start, size_t(length) * 2);
    int32_t k =
        numerals ? ChineseNumberToDigits(run, converted) : DigitsToChineseNumber(run, converted);
    // For 10号线 this is 4 - 2 + 1 = 3, which needs a capacity of at least 4 with the terminator.
    // When the conversion yields nothing, k is 0 and out receives the text without its run, so use
    // out only after a nonzero return.
    int32_t total = StrLenW16(text) - length + k;
    if (total >= capacity) return 0;
    int32_t o = 0;
    for (int32_t i = 0; i < start; ++i)
        out[o++] = text[i];
    for (int32_t i = 0; i < k; ++i)
        out[o++] = converted[i];
    for (int32_t i = start + length; text[i] != 0; ++i)
        out[o++] = text[i];
    out[o] = 0;
    return k;
}

// Out needs TRANSIT_RUN_CHARS elements and is terminated even when 0 is returned. ASCII digits are
// copied unchanged, leading zeros included.
int32_t ExtractNumberDigits(const char16_t* text, char16_t* out) {
    int32_t start = 0, length = 0;
    int numerals = 0;
    out[0] = 0;
    if (!FindRun(text, &start, &length, &numerals)) return 0;
    char16_t run[TRANSIT_RUN_CHARS] = {};
    std::memcpy(run, text + start, size_t(length) * 2);
    int32_t k = length;
    if (numerals)
        k = ChineseNumberToDigits(run, out);
    else
        std::memcpy(out, run, size_t(length) * 2);
    out[k] = 0;
    return k;
}

// Knuth-Morris-Pratt search over text[start..length), returning an index from the beginning of
// text. Only the first TRANSIT_PATTERN_MAX characters of the pattern take part, and an empty
// pattern matches at start.
int32_t FindSubstring(const char16_t* pattern, const char16_t* text, int32_t length,
                      int32_t start) {
    if (pattern == nullptr || text == nullptr || start < 0) return -1;
    int32_t m = 0;
    while (m < TRANSIT_PATTERN_MAX && pattern[m] != 0)
        ++m;
    if (m == 0) return start <= length ? start : -1;
    int32_t fail[TRANSIT_PATTERN_MAX];
    fail[0] = 0;
    for (int32_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && pattern[i] != pattern[k])
            k = fail[k - 1];
        if (pattern[i] == pattern[k]) ++k;
        fail[i] = k;
    }
    // On a mismatch k falls back while i never does. For aab in aaab, the third a drops k from 2
    // to 1 and raises it to 2 again, then b completes the match at 1.
    for (int32_t i = start, k = 0; i < length; ++i) {
        while (k > 0 && text[i] != pattern[k])
            k = fail[k - 1];
        if (text[i] == pattern[k]) ++k;
        if (k == m) return i - m + 1;
    }
    return -1;
}

int32_t FindNoteStart(const char16_t* name) {
    int32_t closes = 0, opens = 0;
    for (int32_t i = int32_t(StrLenW16(name)) - 1; i >= 0; --i) {
        if (name[i] == u')') {
            ++closes;
        } else if (name[i] == u'(') {
            ++opens;
            // Scanning from the end, equal counts mark the outermost bracket of the last group:
            // A(B(C)) gives 1. An opening bracket with no closing one after it also starts a note.
            if (closes == 0 || opens == closes) return i;
        }
    }
    return -1;
}

int32_t FindOutsideNote(const char16_t* query, const char16_t* name) {
    if (query == nullptr || query[0] == 0 || name == nullptr) return 0;
    int32_t note = FindNoteStart(name);
    // Zero here means there is nothing to exclude, so callers test for >= 0 rather than read the
    // result as a position.
    if (note <= 0) return 0;
    return FindSubstring(query, name, note, 0);
}

// Answers 1 unless both names yield a number and the numbers differ; a missing b with a non-empty
// a gives 0.
int32_t SameLineNumber(const char16_t* a, const char16_t* b) {
    if (a == nullptr || a[0] == 0) return 1;
    if (b == nullptr) return 0;
    char16_t cut[TRANSIT_RUN_CHARS * 2] = {};
    int32_t note = FindNoteStart(b);
    int32_t n = StrLenW16(b);
    // Digits inside b's note must not be taken for the line's number.
    if (note > 0) n = note;
    if (n >= int32_t(sizeof cut / 2)) n = sizeof cut / 2 - 1;
    std::memcpy(cut, b, size_t(n) * 2);
    char16_t da[TRANSIT_RUN_CHARS], db[TRANSIT_RUN_CHARS];
    if (ExtractNumberDigits(a, da) == 0 || ExtractNumberDigits(cut, db) == 0) return 1;
    return StrCmpW16(da, db) == 0;
}

int TransitLineMatches(const char16_t* query, const char16_t* name) {
    if (query == nullptr || query[0] == 0) return 1;
    int32_t length = StrLenW16(name);
    // Once the query occurs as typed, the note check decides alone and the other number form is
    // not tried.
    if (FindSubstring(query, name, length, 0) >= 0) return FindOutsideNote(query, name) >= 0;
    char16_t converted[20] = {};
    if (SwapNumberForm(query, converted, 20) == 0) return 0;
    return FindSubstring(converted, name, length, 0) >= 0 && FindOutsideNote(converted, name) >= 0;
}

int TransitStationMatches(const char16_t* query, const char16_t* name) {
    if (query == nullptr || query[0] == 0) return 1;
    return FindSubstring(query, name, StrLenW16(name), 0) >= 0;
}

// Unlike the line and station tests, an empty query matches nothing here.
int TransitPlaceMatches(const char16_t* query, const char16_t* name) {
    if (query == nullptr || query[0] == 0) return 0;
    return FindSubstring(query, name, StrLenW16(name), 0) >= 0;
}
