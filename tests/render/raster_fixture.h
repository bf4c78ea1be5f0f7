// A small raster for the pen's drawing operations: an initialised map view whose pen targets a
// W x H image filled with a background colour, and the colours the tests draw with (line even,
// outline odd, as the quad pen leaves them).
#pragma once

#include "render/raster/pen_state.h"
#include "tests/gfx/golden_image.h"
#include "tests/render/render_fixture.h"

#include <vector>

constexpr uint16_t BG = 0xEF7C;   // land
constexpr uint16_t LINE = 0xFEB4; // road
constexpr uint16_t EDGE = 0x8C71; // casing

class RasterTest : public MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        Init();
    }
    // A new image; clip = the whole image; pen without outline.
    void Raster(int32_t w, int32_t h) {
        w_ = w;
        h_ = h;
        pixels_.assign(size_t(w) * size_t(h), BG);
        SetRasterSize(ctx_, uint32_t(w), uint32_t(h));
        SetRasterClip(ctx_, 0, 0, w, h);
        Pen(0);
    }
    void Pen(int32_t outlineWidth, uint8_t outlineOverLine = 0) {
        ctx_->pen.lineColour = LINE;
        ctx_->pen.outlineColour = EDGE;
        ctx_->pen.outlineWidth = int16_t(outlineWidth);
        ctx_->pen.outlineOverLine = outlineOverLine;
    }
    uint16_t& Px(int32_t x, int32_t y) { return pixels_[size_t(y) * size_t(w_) + size_t(x)]; }
    std::string Golden(const char* name) {
        return CheckGoldenIn("tests/render/golden", name, pixels_.data(), w_, h_, w_);
    }

    int32_t w_ = 0, h_ = 0;
    std::vector<uint16_t> pixels_;
};
