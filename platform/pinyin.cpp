/*
 * Tests names against a typed keyword, as a piece of the name or as pinyin initials, and filters
 * search results with that test. FilterResultsByKeyword asks KeywordMatch about each record, which
 * passes the work to FindWideAt or PinyinInitialsMatch. The initials test slides a window over the
 * name, drawing one keyword byte per character from NextGbkByte and checking it with HasInitial.
 * GetPinyinInitials and InitialsCoverKeyword work on initials written out as lists instead.
 */
#include "platform/pinyin.h"

#include "platform/textenc.h"

#include <cstring>

namespace {

int32_t WideLength(const char16_t* text) {
    int32_t n = 0;
    if (text != nullptr)
        while (text[n] != 0)
            ++n;
    return n;
}

// The GBK bytes of a wide text one at a time, as UnicodeToGbk would write them.
struct GbkCursor {
    const char16_t* next;
    int32_t pending; // second byte of a two-byte code, or -1
};

// Returns -1 once the text is used up. A unit from U+4E00 to U+9FA5 gives its first byte now and
// leaves the second in pending for the next call; units below 0x100 pass unchanged and the rest
// are skipped.
int32_t NextGbkByte(GbkCursor* cursor) {
    if (cursor->pending >= 0) {
        int32_t byte = cursor->pending;
        cursor->pending = -1;
        return byte;
    }
    for (; *cursor->next != 0; ++cursor->next) {
        char16_t unit = *cursor->next;
        if (unit >= 0x4E00 && unit <= 0x9FA5) {
            ++cursor->next;
            cursor->pending = UnicodeToGbkTable[unit - 0x4E00][1];
            return UnicodeToGbkTable[unit - 0x4E00][0];
        }
        if (unit < 0x100) {
            ++cursor->next;
            return unit;
        }
    }
    return -1;
}

// Has to count by the same ranges as NextGbkByte, because PinyinInitialsMatch draws exactly this
// many bytes.
int32_t GbkLength(const char16_t* text) {
    int32_t n = 0;
    if (text == nullptr) return 0;
    for (; *text != 0; ++text)
        if (*text >= 0x4E00 && *text <= 0x9FA5)
            n += 2;
        else if (*text < 0x100)
            n += 1;
    return n;
}

char FirstLetter(int32_t syllable) {
    if (syllable < 0 || syllable >= PinyinSyllableCount) return 0;
    return PinyinSyllableTable[syllable][0];
}

// Whether `byte` is an initial of `code`, without building the list.
int32_t HasInitial(char16_t code, int32_t byte) {
    int16_t entry = PinyinCodeTable[code];
    if (entry == PINYIN_NO_READING) return 0;
    if (entry >= 0) {
        char first = FirstLetter(entry);
        return first != 0 && uint8_t(first) == byte ? 1 : 0;
    }
    // An entry of -12 leads to position 12, which holds the count; the syllable indices begin at
    // 13.
    int32_t at = -entry;
    if (at >= PinyinPolyphoneLength) return 0;
    int32_t count = PinyinPolyphoneTable[at];
    for (int32_t i = 1; i <= count && at + i < PinyinPolyphoneLength; ++i) {
        char first = FirstLetter(PinyinPolyphoneTable[at + i]);
        if (first != 0 && uint8_t(first) == byte) return 1;
    }
    return 0;
}

} // namespace

int32_t IsAsciiText(const char16_t* text) {
    if (text == nullptr || text[0] == 0) return 0;
    for (; *text != 0; ++text)
        if (*text > 127) return 0;
    return 1;
}

int32_t KeywordMatch(const char16_t* text, const char16_t* keyword, int32_t mode) {
    if (keyword == nullptr || keyword[0] == 0) return 1;
    if (mode == KEYWORD_DETECT) mode = IsAsciiText(keyword) ? KEYWORD_INITIALS : KEYWORD_SUBSTRING;
    if (mode == KEYWORD_SUBSTRING) return FindWideAt(keyword, text, WideLength(text), 0);
    if (mode == KEYWORD_INITIALS) return PinyinInitialsMatch(text, keyword);
    return 1;
}

int32_t FindWideAt(const char16_t* needle, const char16_t* haystack, int32_t haystackLength,
                   int32_t start) {
    int32_t n = WideLength(needle);
    if (start < 0 || haystackLength < 0) return 0;
    // The last position where the needle still fits: 5 units and a needle of 2 give 3. A needle
    // longer than the text makes it negative, and the next check then returns 0.
    int32_t last = haystackLength - n;
    if (start > last) return 0;
    if (n == 0) return 1;
    if (haystack == nullptr) return 0;
    for (int32_t at = start; at <= last; ++at)
        if (std::memcmp(haystack + at, needle, size_t(n) * sizeof(char16_t)) == 0) return 1;
    return 0;
}

// A keyword byte uses up one character, so BJ against a three-character name is tried at positions
// 0 and 1. With an empty keyword the first window matches at once.
int32_t PinyinInitialsMatch(const char16_t* text, const char16_t* keyword) {
    int32_t k = GbkLength(keyword);
    int32_t length = WideLength(text);
    for (int32_t s = 0; s + k <= length; ++s) {
        GbkCursor cursor = {keyword, -1};
        int32_t j = 0;
        for (; j < k; ++j)
            if (!HasInitial(text[s + j], NextGbkByte(&cursor))) break;
        if (j == k) return 1;
    }
    return 0;
}

// The lists carry no end mark, so there must be one for each of the length keyword bytes.
int32_t InitialsCoverKeyword(const uint8_t* lists, const char* keyword, int32_t length) {
    for (int32_t j = 0; j < length; ++j) {
        int32_t count = *lists++;
        int32_t found = 0;
        for (int32_t i = 0; i < count; ++i)
            if (lists[i] == uint8_t(keyword[j])) found = 1;
        if (!found) return 0;
        lists += count;
    }
    return 1;
}

int32_t GetPinyinInitials(uint16_t code, char* out) {
    out[0] = 0;
    int16_t entry = PinyinCodeTable[code];
    if (entry == PINYIN_NO_READING) return 0;
    if (entry >= 0) {
        out[0] = FirstLetter(entry);
        out[1] = 0;
        return 1;
    }
    int32_t at = -entry;
    if (at >= PinyinPolyphoneLength) return 0;
    int32_t count = PinyinPolyphoneTable[at];
    int32_t n = 0;
    // Stopping at five initials keeps the last of the 6 bytes for the terminator.
    for (int32_t i = 1; i <= count && at + i < PinyinPolyphoneLength && n < 5; ++i) {
        char first = FirstLetter(PinyinPolyphoneTable[at + i]);
        if (first == 0 || std::memchr(out, first, size_t(n)) != nullptr) continue;
        out[n++] = first;
    }
    out[n] = 0;
    return n;
}

int32_t FilterResultsByKeyword(const char16_t* keyword, SearchResultRecord* records,
                               int16_t count) {
    if (keyword == nullptr || keyword[0] == 0) return count;
    if (count < 1 || records == nullptr) return 0;
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A name may fill all 32 units without a terminator, so the copy has one unit more to end
        // it.
        char16_t name[33];
        std::memcpy(name, records[i].name, sizeof records[i].name);
        name[32] = 0;
        if (!KeywordMatch(name, keyword, KEYWORD_DETECT)) continue;
        // Since kept is at most i, only records already tested are overwritten: matches at 0 and 2
        // end up in slots 0 and 1.
        if (kept != i) records[kept] = records[i];
        ++kept;
    }
    return kept;
}
