// Drawing of BitmapPixels (3 bytes a pixel: alpha code, RGB565 little-endian) and of the packed
// bitmaps of the main resource file.
#pragma once

#include <cstdint>

#include "hmi/controls.h"

// Alpha code 0 copies, 1..31 blends with weight code/32, 32 and above keeps the surface pixel.
uint16_t BlendPixel565(uint16_t surface, uint16_t source, uint32_t weight);

void BlitBitmapPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels,
                      int16_t surface);
void BlitBitmapPart(int32_t x, int32_t y, int32_t bitmapW, int32_t bitmapH, int32_t partX,
                    int32_t partY, int32_t partW, int32_t partH, const uint8_t* pixels,
                    int16_t surface);
// Help pictures: code 0 keeps the surface pixel, 1..30 blends, 31 and above copies.
void BlitHelpPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels,
                    int16_t surface);

// The skin pictures' transparent colour (magenta), passed as the key.
constexpr uint32_t BITMAP_COLOUR_KEY = 0xFF00FF;
// fromFile 1: `bitmap` is a picture reference; 0: the address of pixels in memory. The key has
// no effect. A BitmapReadResult (0 drawn).
int32_t DrawBitmap(int32_t x, int32_t y, int32_t w, int32_t h, uintptr_t bitmap, uint32_t key,
                   int16_t surface, uint16_t fromFile);
// The outline of a picture of the main file (every pixel it draws, grown by one all round) in
// one colour, for the picture to be drawn over: a BitmapReadResult.
int32_t DrawBitmapHalo(int32_t x, int32_t y, int32_t w, int32_t h, uintptr_t bitmap,
                       uint16_t colour, int16_t surface);
int32_t DrawBitmapPart(int32_t x, int32_t y, int32_t bitmapW, int32_t bitmapH, int32_t partX,
                       int32_t partY, int32_t partW, int32_t partH, uintptr_t bitmap, uint32_t key,
                       int16_t surface, uint16_t fromFile);
// 16-bit RGB565 pixels drawn through GfxBlitPixels, where the key applies.
int32_t DrawPackedPixelBlock(int32_t x, int32_t y, int32_t w, int32_t h, uintptr_t bitmap,
                             int32_t key, int16_t surface, uint16_t fromFile);
void PaintShapedControl(const ControlRecord* control);
// Told of every picture of the main file drawn whole or in part: where on the surface, its
// reference and, drawn whole, its pixels (3 bytes each; null for a part). Tests watch the
// screens' pictures through it. None by default.
using BitmapDrawObserver = void (*)(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t picture,
                                    int16_t surface, const uint8_t* pixels);
void SetBitmapDrawObserver(BitmapDrawObserver observer);
// 0 drawn, 1 no such help item, 2 it does not inflate to its size.
int32_t DrawHelpPicture(int32_t x, int32_t y, int32_t unused1, int32_t unused2, uint32_t item,
                        int32_t unused3, int16_t surface);
