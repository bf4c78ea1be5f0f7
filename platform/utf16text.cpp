/*
 * Copies, compares, searches and ranks null-terminated text, and swaps simplified and traditional
 * characters in place. Keyword lists go through one scanner that hands each item to a callback as
 * a start and a length; counting, fetching and the all-items test differ in what that callback
 * does. Ranking picks a narrow or a wide matcher and gives a miss a fixed score. The character
 * conversions share one binary search over sorted pair tables. Nothing is kept between calls.
 */
#include "platform/utf16text.h"

#include "platform/bytesearch.h"

#include <cstring>

namespace {

bool IsOdd(const void* p) {
    return (reinterpret_cast<uintptr_t>(p) & 1) != 0;
}

// Gives StrFind length 0 for a null text, which strlen could not take.
int32_t NarrowLength(const char* text) {
    return text == nullptr ? 0 : int32_t(std::strlen(text));
}

// Keyword lists: items separated by one separator character; an item that starts with a double
// quote runs to the closing quote (or the end of the text) and may hold separators; the quotes
// are not part of it. A quote inside an unquoted item is an ordinary character, and a closing
// quote ends its item even when more characters follow (they begin the next item). The last
// character of the text is part of the item it ends, also when it is the item's only one.
template <class C, class Visit>
int32_t ScanKeywordItems(const C* list, C separator, Visit visit) {
    if (list == nullptr) return 0;
    int32_t count = 0;
    int32_t i = 0;
    while (list[i] != 0) {
        // Separators are skipped one by one, so a run of them yields no empty items. Only a quoted
        // "" gives an item of length 0.
        if (list[i] == separator) {
            ++i;
            continue;
        }
        int32_t start;
        int32_t end;
        if (list[i] == C('"')) {
            start = ++i;
            while (list[i] != 0 && list[i] != C('"'))
                ++i;
            end = i;
            // An unclosed quote leaves i on the terminator, which ends the outer loop instead of
            // stepping past the text.
            if (list[i] != 0) ++i;
        } else {
            start = i;
            while (list[i] != 0 && list[i] != separator)
                ++i;
            end = i;
        }
        ++count;
        // The item is counted before the visit, so a scan stopped by the callback includes the
        // item it stopped on.
        if (!visit(count - 1, start, end - start)) break;
    }
    return count;
}

// Length -1 stands for "not found" until the callback meets the index; an empty quoted item is
// found with length 0. With a null `out` just the length comes back, so a caller can measure an
// item before copying it.
template <class C>
int32_t GetItem(const C* list, C separator, int32_t index, C* out, int32_t capacity) {
    int32_t length = -1;
    ScanKeywordItems(list, separator, [&](int32_t n, int32_t start, int32_t len) {
        if (n != index) return true;
        length = len < capacity - 1 ? len : capacity - 1;
        if (out != nullptr) {
            for (int32_t k = 0; k < length; ++k)
                out[k] = list[start + k];
            out[length] = 0;
        }
        return false;
    });
    if (length < 0 && out != nullptr) out[0] = 0;
    return length;
}

// Capacity for callers that pass no size: the item is copied whole, so `out` has to hold it and
// its terminator.
constexpr int32_t kUnbounded = 0x7FFFFFFF;

// Looks for the keyword's characters in one TAB-separated segment of the name after another, and
// the first segment that holds them all decides. Mode 0 wants them in order, gaps allowed, and
// charges positions and gaps. Other modes restart each search at the segment's start, so a
// repeated keyword character can match the same name character twice. An empty keyword matches
// with rank 0.
int MatchNarrow(const char* nameText, const char* keywordText, int mode, int32_t* rankOut) {
    const unsigned char* name = reinterpret_cast<const unsigned char*>(nameText);
    const unsigned char* keyword = reinterpret_cast<const unsigned char*>(keywordText);
    int32_t rank = 0;
    int32_t tab = 0;          // b: index of the TAB that opens the segment, 0 for the first
    int32_t segmentStart = 0; // first character of the segment
    int32_t from = 0;
    int32_t matched = 0; // k: keyword characters matched in this segment
    int32_t previous = 0;
    int32_t ki = 0;
    while (keyword[ki] != 0) {
        unsigned char c = keyword[ki];
        int32_t i = mode == 0 ? from : segmentStart;
        while (name[i] != 0 && name[i] != c && name[i] != '\t')
            ++i;
        if (name[i] == c) {
            ++matched;
            int32_t p = mode == 0 ? i + 1 : segmentStart;
            // Mode 0 on "abcd": "ab" costs 1 + 1 for the first character and 2 for the adjacent
            // second, 4 in all. "ac" costs 2, then 3 plus a gap charge of 3 - 1 + 100, 107 in all.
            rank += p - tab;
            if (matched == 1)
                rank += p;
            else if (mode != 0)
                rank += 200;
            else if (p != previous + 1)
                rank += p - previous + 100;
            previous = p;
            from = i + 1;
            ++ki;
        } else if (name[i] == '\t') {
            // Start over with the first keyword character in the next segment.
            tab = i;
            segmentStart = i + 1;
            from = segmentStart;
            matched = 0;
            ki = 0;
        } else {
            return 0;
        }
    }
    *rankOut = rank;
    return 1;
}

// Same costs as the narrow matcher within a single segment, but TAB is an ordinary character here.
// Outside mode 0 positions cost nothing, and each keyword character after the first adds 200. A
// miss returns without touching rankOut.
int MatchWide(const char16_t* name, const char16_t* keyword, int mode, int32_t* rankOut) {
    int32_t rank = 0;
    int32_t from = 0;
    int32_t previous = 0;
    for (int32_t ki = 0; keyword[ki] != 0; ++ki) {
        char16_t c = keyword[ki];
        int32_t i = mode == 0 ? from : 0;
        while (name[i] != 0 && name[i] != c)
            ++i;
        if (name[i] == 0) return 0;
        if (mode != 0) {
            if (ki > 0) rank += 200;
            continue;
        }
        int32_t p = i + 1;
        rank += p;
        if (ki == 0)
            rank += p;
        else if (p != previous + 1)
            rank += p - previous + 100;
        previous = p;
        from = i + 1;
    }
    *rankOut = rank;
    return 1;
}

} // namespace

int32_t CopyWideText(const char16_t* source, char16_t* dest, int32_t destBytes) {
    if (source == nullptr || dest == nullptr || IsOdd(source) || IsOdd(dest)) return 0;
    if (destBytes < 1 || destBytes > 2048) return 0;
    // Clearing first also supplies the terminator, as the loop below writes none.
    std::memset(dest, 0, size_t(destBytes));
    // One unit is kept back: 6 bytes give 6 / 2 - 1 = 2 units of text.
    int32_t limit = destBytes / 2 - 1;
    int32_t n = 0;
    while (n < limit && source[n] != 0) {
        dest[n] = source[n];
        ++n;
    }
    return n * 2;
}

int32_t WideByteLength(const char16_t* text) {
    return WideStrLen(text) * 2;
}

// Compares bytes in memory order, not units. On a little-endian host the low byte comes first, so
// U+0100 sorts before U+0001; sorted data that relies on this order breaks if the comparison goes
// by unit.
int32_t CompareWideBytes(const char16_t* a, const char16_t* b) {
    int32_t la = WideByteLength(a);
    int32_t lb = WideByteLength(b);
    int32_t shorter = la < lb ? la : lb;
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    for (int32_t i = 0; i < shorter; ++i)
        if (x[i] != y[i]) return int32_t(x[i]) - int32_t(y[i]);
    return la - lb;
}

int32_t WideStrFind(const char16_t* text, const char16_t* pattern) {
    // The search takes the pattern first, the reverse of this function's own parameters.
    return WideKmpSearch(pattern, text, WideStrLen(text), 0);
}

int32_t WideKmpSearch(const char16_t* pattern, const char16_t* text, int32_t textLength,
                      int32_t start) {
    return KmpSearchUnits<char16_t, 64>(pattern, text, textLength, start);
}

int32_t StrFind(const char* text, const char* pattern) {
    return FindBytesKmp(pattern, text, NarrowLength(text), 0);
}

int MatchSearchKeyword(const void* name, const void* keyword, int wide, int mode, int32_t* score) {
    int32_t rank = 0;
    int matched;
    if (wide != 0) {
        const char16_t* n = name != nullptr ? static_cast<const char16_t*>(name) : u"";
        const char16_t* k = keyword != nullptr ? static_cast<const char16_t*>(keyword) : u"";
        matched = MatchWide(n, k, mode, &rank);
        // Multiplying by 256 lets the match cost dominate, and for names under 256 units the
        // length only breaks ties. "ab" in "abcd" has rank 4 and scores 4 + 4 * 256 = 1028. Narrow
        // scores stay unscaled, so the two kinds cannot be compared.
        if (matched != 0) rank = WideStrLen(n) + rank * 256;
    } else {
        const char* n = name != nullptr ? static_cast<const char*>(name) : "";
        const char* k = keyword != nullptr ? static_cast<const char*>(keyword) : "";
        matched = MatchNarrow(n, k, mode, &rank);
    }
    if (score != nullptr) *score = matched != 0 ? rank : kKeywordNoMatchScore;
    return matched;
}

namespace {

// Items are copied into a 128-byte work area; longer items are cut to fit.
template <class C, class Find>
int AllItemsOccur(const C* list, C separator, Find find) {
    // 127 bytes or 63 units remain for the item beside its terminator; of a longer item just that
    // beginning has to occur.
    constexpr int32_t capacity = int32_t(128 / sizeof(C));
    bool all = true;
    ScanKeywordItems(list, separator, [&](int32_t, int32_t start, int32_t length) {
        // An empty quoted item is passed over as found. A null list or one without items likewise
        // leaves the result at 1.
        if (length == 0) return true;
        C item[capacity];
        if (length > capacity - 1) length = capacity - 1;
        for (int32_t k = 0; k < length; ++k)
            item[k] = list[start + k];
        item[length] = 0;
        all = find(item) >= 0;
        // False stops the scan at the first item that is missing.
        return all;
    });
    return all ? 1 : 0;
}

} // namespace

int MatchSearchKeywords(const void* name, const void* keywords, int wide, char separator) {
    if (wide != 0) {
        const char16_t* n = static_cast<const char16_t*>(name);
        // The separator is widened with its sign: ';' stays 0x3B, but byte 0xA1 becomes unit
        // 0xFFA1. A wide list therefore has to use an ASCII separator for it to keep its value.
        char16_t sep = char16_t(int16_t(static_cast<signed char>(separator)));
        return AllItemsOccur(static_cast<const char16_t*>(keywords), sep,
                             [n](const char16_t* item) { return WideStrFind(n, item); });
    }
    const char* n = static_cast<const char*>(name);
    return AllItemsOccur(static_cast<const char*>(keywords), separator,
                         [n](const char* item) { return StrFind(n, item); });
}

// Quoted empty items count, doubled separators do not: with ';' the list a;;"" has 2 items.
int32_t CountKeywordItems(const char* list, char separator) {
    return ScanKeywordItems(list, separator, [](int32_t, int32_t, int32_t) { return true; });
}

int32_t CountKeywordItemsWide(const char16_t* list, char16_t separator) {
    return ScanKeywordItems(list, separator, [](int32_t, int32_t, int32_t) { return true; });
}

int32_t GetKeywordItem(const char* list, char separator, int32_t index, char* out) {
    return GetItem(list, separator, index, out, kUnbounded);
}

int32_t GetKeywordItemWide(const char16_t* list, char16_t separator, int32_t index, char16_t* out) {
    return GetItem(list, separator, index, out, kUnbounded);
}

// Binary search that needs the table sorted by ascending key. A key that is present stays within
// low..high, both ends included. The result 0 means "no pair".
uint16_t LookupCharPair(uint16_t code, const CharPair* table, int32_t count) {
    if (table == nullptr || count <= 0) return 0;
    int32_t low = 0;
    int32_t high = count - 1;
    while (low < high) {
        int32_t middle = (low + high) / 2;
        // Once the two bounds are neighbours the middle falls on low and the range would stop
        // shrinking. The loop leaves both ends to the tests after it, which also serve a table of
        // one entry.
        if (middle == low) break;
        if (table[middle].key == code) return table[middle].value;
        if (code > table[middle].key)
            low = middle;
        else
            high = middle;
    }
    if (table[high].key == code) return table[high].value;
    if (table[low].key == code) return table[low].value;
    return 0;
}

uint16_t SimplifiedToTraditional(uint16_t code) {
    return LookupCharPair(code, SimplifiedTraditionalPairs, SimplifiedTraditionalPairCount);
}

uint16_t TraditionalToSimplified(uint16_t code) {
    return LookupCharPair(code, TraditionalSimplifiedPairs, TraditionalSimplifiedPairCount);
}

// One unit replaces one unit, so the length stays the same and the text can be changed in place.
// Characters without a pair are left as they are; a null text gives 0.
int32_t WideToTraditional(char16_t* text) {
    int32_t replaced = 0;
    for (char16_t* p = text; p != nullptr && *p != 0; ++p) {
        uint16_t other = SimplifiedToTraditional(*p);
        if (other != 0) {
            *p = other;
            ++replaced;
        }
    }
    return replaced;
}

int32_t WideToSimplified(char16_t* text) {
    int32_t replaced = 0;
    for (char16_t* p = text; p != nullptr && *p != 0; ++p) {
        uint16_t other = TraditionalToSimplified(*p);
        if (other != 0) {
            *p = other;
            ++replaced;
        }
    }
    return replaced;
}
