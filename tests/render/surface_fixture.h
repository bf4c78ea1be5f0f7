// A map view whose pen targets surface 2 of a real graphics context of W x H, filled with the
// land colour: the quad pen and the arrows reach their pixels through the graphics library.
#pragma once

#include "core/config.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_surface.h"
#include "render/raster/quad_fill.h"
#include "tests/render/raster_fixture.h"

#include <vector>

class SurfaceTest : public RasterTest {
protected:
    static constexpr int16_t SURFACE = 2;

    void TearDown() override {
        GfxDestroyContext();
        GfxSetLayerCode("2110");
        RasterTest::TearDown();
    }
    // A fresh context and surface; clip = the whole surface; pen without outline, flat view.
    void Surface(int32_t w, int32_t h) {
        GfxDestroyContext();
        g_NaviConfig.MemoryMode = 2;
        GfxSetLayerCode("2110");
        GfxSetScreenSize(uint32_t(w), uint32_t(h), nullptr);
        ASSERT_EQ(GfxCreateContext(), 0);
        w_ = w;
        h_ = h;
        bits_ = GfxSurfaceBits(SURFACE);
        ASSERT_NE(bits_, nullptr);
        for (int64_t i = 0; i < int64_t(w) * h; ++i)
            bits_[i] = BG;
        SetRasterSize(ctx_, uint32_t(w), uint32_t(h));
        SetRasterClip(ctx_, 0, 0, w, h);
        Pen(0);
        ctx_->pen.lineWidth = 7;
        ctx_->pen.useRowWidths = 0;
        ctx_->pen.backgroundColour = 0xFFFF;
        entries_.assign(ROW_SPAN_CAPACITY, RowSpan{});
        spans_ = RowSpanTable{0, 0, 0, ROW_SPAN_CAPACITY, entries_.data()};
    }
    // The bird's-eye view with every row at full scale unless a row is changed afterwards.
    void BirdsEye(uint8_t scale16 = 16) {
        ctx_->pen.useRowWidths = 1;
        for (int32_t y = 0; y < PEN_ROWS; ++y) {
            ctx_->pen.rowScale16[y] = scale16;
            ctx_->pen.rowWidths[y] = uint8_t(ctx_->pen.lineWidth);
        }
    }
    uint16_t& S(int32_t x, int32_t y) { return bits_[int64_t(y) * w_ + x]; }
    std::vector<uint16_t> Snapshot() const { return {bits_, bits_ + int64_t(w_) * h_}; }
    std::string SurfaceGolden(const char* name) {
        return CheckGoldenIn("tests/render/golden", name, bits_, w_, h_, w_);
    }
    int32_t Count(uint16_t pixel) const {
        int32_t n = 0;
        for (int64_t i = 0; i < int64_t(w_) * h_; ++i)
            n += bits_[i] == pixel;
        return n;
    }
    int32_t CountOdd() const {
        int32_t n = 0;
        for (int64_t i = 0; i < int64_t(w_) * h_; ++i)
            n += bits_[i] & 1;
        return n;
    }

    uint16_t* bits_ = nullptr;
    std::vector<RowSpan> entries_;
    RowSpanTable spans_{};
};
