// Surface-level operations: present, fill, copies and the scaled copy.
#pragma once

#include <cstdint>

void GfxPresent(int16_t surface, int32_t target);
void GfxGetSurfaceRect(int16_t* rect, int16_t surface);
uint16_t* GfxSurfaceBits(int16_t surface);
void GfxFillSurface(uint32_t r, uint32_t g, uint32_t b, int16_t surface);
void GfxBlit(int16_t source, int32_t x, int32_t y, int32_t w, int32_t h, int32_t tx, int32_t ty,
             int16_t target);
// key: a colour word, or negative to copy every pixel.
void GfxBlitPixels(int32_t x, int32_t y, int32_t w, int32_t h, const uint16_t* pixels, int32_t key,
                   int16_t surface);
void GfxScaleSurface(int16_t surface, int32_t targetWidth, int32_t targetHeight, uint16_t* target);
void GfxNop(uint32_t unused);
