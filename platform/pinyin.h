// Keyword matching over names: a piece of the name itself, or the initial letters of the pinyin
// readings of consecutive Chinese characters (typing BJ finds 北京). The three tables are
// generated at build time from the Unicode Han database's readings (gen/gen_pinyin.py).
#pragma once

#include <cstdint>

// One entry per UTF-16 unit: 0x7FFF no reading; 0.. the index of its only syllable;
// negative: minus the position of its list {count, syllable indices...} in the polyphone table.
extern const int16_t PinyinCodeTable[65536];
// Entries 0..255 are one-character texts (printable ASCII, else empty); then the toned
// syllables in upper case, tone 1..5, sorted ("A1" .. "ZUO5").
extern const char* const PinyinSyllableTable[];
extern const int16_t PinyinPolyphoneTable[];
extern const int32_t PinyinSyllableCount;
extern const int32_t PinyinPolyphoneLength;
constexpr int16_t PINYIN_NO_READING = 0x7FFF;

// A 96-byte search result; the name at byte 16 is what the keyword filter looks at.
struct SearchResultRecord {
    uint8_t head[16];
    char16_t name[32];
    uint8_t tail[16];
};
static_assert(sizeof(SearchResultRecord) == 96);

constexpr int32_t KEYWORD_SUBSTRING = 0;
constexpr int32_t KEYWORD_INITIALS = 1;
constexpr int32_t KEYWORD_DETECT = 2; // initials when the keyword is all ASCII, else substring

// 1 when a non-empty text holds only units up to 127.
int32_t IsAsciiText(const char16_t* text);
// 1 on a match (also for an empty keyword or an unknown mode), else 0.
int32_t KeywordMatch(const char16_t* text, const char16_t* keyword, int32_t mode);
// 1 when needle occurs at a position from start to haystackLength - its length.
int32_t FindWideAt(const char16_t* needle, const char16_t* haystack, int32_t haystackLength,
                   int32_t start);
// 1 when the keyword's GBK bytes are, one by one, initials of consecutive characters of the
// text. Any length of text and keyword; nothing is copied.
int32_t PinyinInitialsMatch(const char16_t* text, const char16_t* keyword);
// lists: per character a count byte followed by its initials. 1 when keyword byte j is among
// the initials of character j for every j < length (1 for length 0).
int32_t InitialsCoverKeyword(const uint8_t* lists, const char* keyword, int32_t length);
// Distinct initials of one unit into out (at least 6 bytes, terminated); their number.
int32_t GetPinyinInitials(uint16_t code, char* out);
// Keeps, in order at the front, the records whose name matches (mode 2); the number kept.
int32_t FilterResultsByKeyword(const char16_t* keyword, SearchResultRecord* records, int16_t count);
