// Null-tolerant string operations used everywhere in place of the runtime's string functions.
// A null text reads as an empty one unless noted.
#pragma once

#include <cstdint>

int IsNarrowEmpty(const char* text);
int IsWideEmpty(const char16_t* text);
int IsWideEmptyAlias(const char16_t* text);

uint16_t GetNarrowLength(const char* text);
int16_t GetWideLength(const char16_t* text); // texts stay below 32,768 units
int16_t GetWideLengthAlias(const char16_t* text);

// Null dest: null. Null source: dest made empty.
char* CopyNarrow(char* dest, const char* source);
char16_t* CopyWide(char16_t* dest, const char16_t* source);
char16_t* CopyWideAlias(char16_t* dest, const char16_t* source);
// Exactly n bytes: the source then zeros; no terminator when the source has n bytes or more.
void CopyNarrowN(char* dest, const char* source, int32_t n);
// Exactly n units: the source then zeros; no terminator is added after n.
char16_t* CopyWideN(char16_t* dest, const char16_t* source, int32_t n);

char* AppendNarrow(char* dest, const char* source);
char16_t* AppendWide(char16_t* dest, const char16_t* source);
char16_t* AppendWideAlias(char16_t* dest, const char16_t* source);

// -1, 0 or 1 by unsigned bytes; the same pointer is 0, a null a is -1, a null b is 1.
int CompareNarrow(const char* a, const char* b);
// The difference of the first unequal units; nulls as CompareNarrow.
int CompareWide(const char16_t* a, const char16_t* b);
int CompareWideAlias(const char16_t* a, const char16_t* b);
// As CompareWide over at most n units: names kept in fixed fields are read within them.
int CompareWideN(const char16_t* a, const char16_t* b, int32_t n);

// Low byte of each unit, at most size - 1, terminated. Null on a null text or size < 1.
char* TruncateWideToNarrow(const char16_t* wide, char* narrow, int32_t size);
// Each byte widened as a signed 8-bit value, at most size - 1, terminated.
char16_t* WidenNarrow(const char* narrow, char16_t* wide, int32_t size);

char* ToUpperNarrow(char* text);
char16_t* ToUpperWide(char16_t* text);
char16_t* ToUpperWideAlias(char16_t* text);
