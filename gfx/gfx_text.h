// One line of text on a surface: glyph fonts for the size codes 5, 10 and 20, else the built-in
// 16-pixel font (doubled for codes of 10 and above).
#pragma once

#include <cstdint>

constexpr int32_t kBuiltinMaxChars = 256;

void GfxDrawText(int32_t x, int32_t y, const char16_t* text, uint32_t textColor,
                 uint32_t background, int16_t sizeCode, int16_t surface);
// The pixels GfxDrawText covers with a text at a size code: the sum of its glyphs' advances and
// the height of the font the code draws with.
void GfxTextExtent(const char16_t* text, int16_t sizeCode, int32_t* width, int32_t* height);
// Told of every line GfxDrawText draws, with the pixels it covers (tests watch the screens'
// texts through it); none by default.
using GfxTextObserver = void (*)(int32_t x, int32_t y, const char16_t* text, int16_t sizeCode,
                                 int32_t width, int32_t height, int16_t surface);
void GfxSetTextObserver(GfxTextObserver observer);
// Cuts the caller's text at 256 bytes in place before converting it.
void GfxDrawTextGbk(int32_t x, int32_t y, char* text, uint32_t textColor, uint32_t background,
                    int16_t sizeCode, int16_t surface);
