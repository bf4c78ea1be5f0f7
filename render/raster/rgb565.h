// RGB565 colour arithmetic of the map raster: shading, 1/128 mixes and 1/1024 blends with the
// anti-aliasing mark in bit 0. Channels are widened to 8 bits without filling their low bits,
// so mixing two equal colours gives the same colour back. Values in and out are in the
// surface's byte order.
#pragma once

#include <cstdint>

uint16_t ShadeRgb565(uint16_t colour, int32_t amount);
uint16_t ShadeLight(uint16_t colour);
uint16_t ShadeDark(uint16_t colour);
uint16_t ShadeBlack(uint16_t colour);
uint16_t ShadeByDistance(uint16_t colour, int32_t halfWidth, int32_t distance);
// weight 0..128: the share of b. No mark forced.
uint16_t MixRgb565(uint16_t a, uint16_t b, int32_t weight);
// weight 0..1024: the share of a. Bit 0 of the result is set (edge mark).
uint16_t BlendRgb565(uint16_t a, uint16_t b, int32_t weight);
uint16_t BlendRgb565Fast(uint16_t a, uint16_t b, int32_t weight);
