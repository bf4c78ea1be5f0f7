// A card in a temporary folder, a small graphics context and helpers to write skin files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/skinkit/skinkit.h"

class SkinFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Screen and surfaces of w x h; the display is headless of the same size.
    void MakeScreen(int32_t w, int32_t h);
    std::string ResPath(const char* name) const { return card + "/NaviResFile/" + name; }
    void Write(const char* name, const std::vector<uint8_t>& bytes) const;
    uint16_t Px(int32_t x, int32_t y, int16_t surface = 2) const;
    void Fill(uint16_t pixel, int16_t surface = 2);
    uint16_t& SurfaceRowPixel(int32_t x, int32_t y, int16_t surface = 2);
    // The two guard rows above and below surface 2 still hold 0 (Fill does not touch them).
    bool GuardRowsClear() const;
    std::string card;
};

// A w x h bitmap whose pixel (x, y) is opaque with colour seed + x + y * w.
KitBitmap Pattern(int32_t w, int32_t h, uint16_t seed);
// A main resource file with one landscape skin whose SKIN_SCREEN_BACKGROUND is `bitmap` at
// (x, y); the bitmap's picture reference comes back in *picture.
std::vector<uint8_t> OneBitmapResource(const KitBitmap& bitmap, int16_t x, int16_t y,
                                       uint32_t* picture, uint32_t packing = 1);
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v);
