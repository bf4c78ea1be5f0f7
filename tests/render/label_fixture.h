// The label engine on the frame fixture's card: a view at a chosen scale and centre, the
// engine's work arrays for one cell, and fixed font and symbol sizes where a test sets them.
#pragma once

#include "tests/render/frame_fixture.h"

#include "render/labels/label_engine.h"
#include "render/labels/label_work.h"
#include "render/view/view_transform.h"

class LabelWorkTest : public FrameTest {
public:
    void OpenWork(int32_t scale = 10000, int32_t level = 2, int32_t x = kVaduzX,
                  int32_t y = kVaduzY) {
        Open();
        ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(H)};
        uint16_t mode = 0;
        BuildViewTransform(x, y, &r, scale, 0, 0, 0, &view_, &mode);
        engine_ = GetLabelEngine(&nav_);
        ASSERT_NE(engine_, nullptr);
        engine_->view = &view_;
        cell_ = CellIdAtPoint(level, x, y);
        ASSERT_EQ(AllocLabelWork(engine_, uint32_t(cell_)), 0);
    }
    void TearDown() override {
        if (engine_ != nullptr) FreeLabelWork(engine_);
        FrameTest::TearDown();
    }
    // Fixed sizes: every symbol s x s, every font f pixels with the given halo.
    static inline int32_t s_symbol = 16, s_font = 20, s_halo = 0;
    static int32_t FixedSymbol(int32_t, int32_t, int32_t* w, int32_t* h) {
        *w = *h = s_symbol;
        return s_symbol;
    }
    static int32_t FixedFont(int32_t, int32_t, int32_t* f, int32_t* halo) {
        *f = s_font;
        *halo = s_halo;
        return 0;
    }
    void FixSizes(int32_t symbol, int32_t font, int32_t halo) {
        s_symbol = symbol;
        s_font = font;
        s_halo = halo;
        LabelEngineSetOption(&nav_, LABEL_OPTION_SYMBOL_SIZE,
                             reinterpret_cast<uintptr_t>(&FixedSymbol));
        LabelEngineSetOption(&nav_, LABEL_OPTION_POINT_FONT,
                             reinterpret_cast<uintptr_t>(&FixedFont));
        LabelEngineSetOption(&nav_, LABEL_OPTION_LINE_FONT,
                             reinterpret_cast<uintptr_t>(&FixedFont));
    }
    void World(int32_t sx, int32_t sy, int32_t* x, int32_t* y) {
        MapScreenToWorld(&view_, int16_t(sx), int16_t(sy), x, y);
    }
    LabelRecord& Label(int32_t i) { return EngineLabels(engine_)[i]; }
    LabelCandidate& Candidate(int32_t i) { return EngineCandidates(engine_)[i]; }
    LabelRect& Rect(int32_t i) { return EngineRects(engine_)[i]; }

    ViewTransform view_{};
    LabelEngine* engine_ = nullptr;
    int32_t cell_ = 0;
};
