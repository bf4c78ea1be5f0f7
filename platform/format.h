// Narrow and wide text formatting, and the font code of a text style.
#pragma once

#include <cstdarg>
#include <cstdint>

// The runtime's narrow formatting; returns the length.
int FormatNarrow(char* dest, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The wide engine below, from a GBK format of at most 255 characters; returns 1.
int FormatWide(char16_t* dest, const char* gbkFormat, ...);
int FormatWideFromWide(char16_t* dest, const char16_t* wideFormat, ...);
int FormatWideFromWideAlias(char16_t* dest, const char16_t* wideFormat, ...);

// The wide formatting engine; always 1. `dest` must be large enough.
// Conversions: d i o u x X (int), f e E g G (double), s ls lS (wide text, "(null)" for null),
// hs hS S (narrow GBK text), c hc hC (low byte as a signed 8-bit unit), C lc lC (low 16 bits),
// p (pointer). The device took every argument as 32-bit words; here integers are int,
// floating values double and pointers full 64-bit pointers, as the caller passed them.
int FormatWideCore(char16_t* dest, const char16_t* wideFormat, va_list arguments);

// Font code of a text style; the glyph height in pixels goes to `height` when it is not null.
int32_t GetFontCodeOfStyle(int32_t style, int32_t* height);
