// Map texts and wide texts. A map text is zero-terminated GBK (one byte a unit) when the map data
// says its texts are narrow (IsMapTextNarrow), UTF-16 otherwise; sizes given to the map-text
// helpers are in bytes, so a wide copy of n bytes holds n / 2 units. Every helper here has an
// encoding-explicit form (the `narrow` argument) that the map-data forms call with the map's
// answer; tests use it to run the GBK forms the card never needs.
#pragma once

#include <cstdint>

// Copies at most limit - 1 units and terminates (limit = size for narrow, size / 2 for wide);
// the terminator written in dest, or dest itself when the limit is 0 (nothing written).
void* MapTextCopyAs(int32_t narrow, void* dest, const void* src, int32_t sizeBytes);
int32_t MapTextByteLengthAs(int32_t narrow, const void* text);
int32_t MapTextIsEmptyAs(int32_t narrow, const void* text);
// unit(a) - unit(b) at the first difference or terminator: wide units unsigned, narrow signed.
int16_t MapTextCompareAs(int32_t narrow, const void* a, const void* b);
void* MapTextCatAs(int32_t narrow, void* dest, const void* src);
// The first unit equal to c, or the terminator; a wide text looks for c's sign-extended byte.
const void* MapTextFindCharAs(int32_t narrow, const void* text, int32_t c);
// Clears dest, then the text as UTF-16 (GBK through GbkToUnicode); returns dest.
char16_t* MapTextToWideAs(int32_t narrow, const void* text, char16_t* dest);

// The same over the map's own encoding.
void* MapTextCopy(void* dest, const void* src, int32_t sizeBytes);
int32_t MapTextByteLength(const void* text);
int32_t MapTextIsEmpty(const void* text);
int16_t MapTextCompare(const void* a, const void* b);
void* MapTextCat(void* dest, const void* src);
const void* MapTextFindChar(const void* text, int32_t c);
char16_t* MapTextToWide(const void* text, char16_t* dest);

// UTF-16 only. A null text counts as empty; the copying forms do nothing when either is null.
int32_t WideCharCount(const char16_t* text);
char16_t* WideStrCat(char16_t* dest, const char16_t* src);
char16_t* WideStrCopy(char16_t* dest, const char16_t* src);
// dest with its terminator stays within capacity units.
char16_t* WideStrCatBounded(char16_t* dest, const char16_t* src, int32_t capacity);
char16_t* WideStrCopyBounded(char16_t* dest, const char16_t* src, int32_t capacity);
