// UTF-16 text operations of the map database and the search engine: bounded copy, byte
// lengths, substring search, the keyword matcher that ranks search hits, keyword lists and
// simplified/traditional conversion.
#pragma once

#include "platform/chinese_variants.h"

#include <cstdint>

// Bytes copied (2 per unit); 0 and nothing copied for a null or odd address, destBytes outside
// 1..2048 or an empty source. dest is cleared over destBytes first; the terminator always fits.
int32_t CopyWideText(const char16_t* source, char16_t* dest, int32_t destBytes);
int32_t WideByteLength(const char16_t* text);
// First byte difference over the shorter byte length, else the difference of byte lengths.
int32_t CompareWideBytes(const char16_t* a, const char16_t* b);

int32_t WideStrFind(const char16_t* text, const char16_t* pattern);
// Index of the first occurrence of `pattern` (its first 64 units) at or after `start`, or -1.
int32_t WideKmpSearch(const char16_t* pattern, const char16_t* text, int32_t textLength,
                      int32_t start);
int32_t StrFind(const char* text, const char* pattern);

constexpr int32_t kKeywordNoMatchScore = 2009040817;

// `name` and `keyword` are narrow (wide 0) or UTF-16 (wide 1) texts; mode 0 ordered, 1 any
// order. 1 on a match; the score (lower is closer) goes to `score` when it is not null.
int MatchSearchKeyword(const void* name, const void* keyword, int wide, int mode, int32_t* score);
// 1 when every non-empty item of the list occurs in the name.
int MatchSearchKeywords(const void* name, const void* keywords, int wide, char separator);

int32_t CountKeywordItems(const char* list, char separator);
int32_t CountKeywordItemsWide(const char16_t* list, char16_t separator);
// Copies item `index` into `out`, terminated; its length, or -1 with `out` empty.
int32_t GetKeywordItem(const char* list, char separator, int32_t index, char* out);
int32_t GetKeywordItemWide(const char16_t* list, char16_t separator, int32_t index, char16_t* out);

uint16_t LookupCharPair(uint16_t code, const CharPair* table, int32_t count);
uint16_t SimplifiedToTraditional(uint16_t code);
uint16_t TraditionalToSimplified(uint16_t code);
// In place; the number of characters replaced.
int32_t WideToTraditional(char16_t* text);
int32_t WideToSimplified(char16_t* text);
