// What the recogniser's tests share: a state of their own, models the kit writes (inert but for
// the classes a test gives templates), and simple pen input.
#pragma once

#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tools/hwrkit/hwr_model_writer.h"

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace hwr_test_support {

struct TestState {
    std::unique_ptr<uint8_t[]> memory{new uint8_t[size_t(HwrStateSize())]};
    HandwritingState* state = reinterpret_cast<HandwritingState*>(memory.get());
    TestState() { HwrInit(state, nullptr, 0, 0); }
    HandwritingState* operator->() { return state; }
};

// A blob kept alive with the model read from it.
struct TestModel {
    std::vector<uint8_t> blob;
    std::unique_ptr<HwrModel> model{new HwrModel};
    explicit TestModel(const HwrModelSpec& spec) : blob(BuildHwrModelBlob(spec)) {
        if (HwrReadModel(blob.data(), blob.size(), model.get()) != HWR_MODEL_OK) model.reset();
    }
};

// The inert spec with the built-in model's projection, so that real pen input gives the
// features the built-in model gives.
inline HwrModelSpec InertSpecWithBuiltinProjection() {
    HwrModelSpec spec = InertHwrModelSpec();
    const HwrModel* m = HwrBuiltinModel();
    std::memcpy(spec.bias, m->bias, sizeof spec.bias);
    std::memcpy(spec.product, m->product, sizeof spec.product);
    spec.projection.assign(m->projectionLow,
                           m->projectionLow + HWR_PROJECTION_LOW_ROWS * HWR_FEATURES);
    spec.projection.insert(spec.projection.end(), m->projectionHigh,
                           m->projectionHigh + HWR_PROJECTION_HIGH_ROWS * HWR_FEATURES);
    return spec;
}

using Stroke = std::vector<std::pair<int16_t, int16_t>>;
// The panel's form of a list of strokes: (-1, -1) after each, (-2, -2) at the end.
inline std::vector<int16_t> PenInput(const std::vector<Stroke>& strokes) {
    std::vector<int16_t> p;
    for (const Stroke& s : strokes) {
        for (auto [x, y] : s)
            p.insert(p.end(), {x, y});
        p.insert(p.end(), {-1, -1});
    }
    p.insert(p.end(), {-2, -2});
    return p;
}

// A straight stroke from (x0, y0) to (x1, y1) with a point every 6 pixels.
inline Stroke Line(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Stroke s;
    int32_t n = std::max(1, std::max(std::abs(x1 - x0), std::abs(y1 - y0)) / 6);
    for (int32_t i = 0; i <= n; ++i)
        s.emplace_back(int16_t(x0 + (x1 - x0) * i / n), int16_t(y0 + (y1 - y0) * i / n));
    return s;
}

// The packed features the built-in projection gives an input.
inline std::vector<uint8_t> PackedOf(const std::vector<int16_t>& points) {
    TestState t;
    HwrSetRange(t.state, 17, 511);
    if (!HwrExtractFeatures(t.state, points.data())) return {};
    return std::vector<uint8_t>(t->packed, t->packed + HWR_PACKED);
}

// A model with the built-in projection whose only live classes are the given inputs; groups
// put into stroke bins as SetHwrGroupStrokes does.
struct Live {
    int32_t klass;
    uint16_t code;
    std::vector<int16_t> input;
    std::vector<uint8_t> packed = {}; // the template itself, in place of the input's
};
inline TestModel ModelOf(const std::vector<Live>& live,
                         const std::vector<std::pair<int32_t, std::vector<int32_t>>>& strokes) {
    HwrModelSpec spec = InertSpecWithBuiltinProjection();
    for (const auto& [group, counts] : strokes)
        SetHwrGroupStrokes(spec, group, counts);
    for (const Live& l : live) {
        std::vector<uint8_t> packed = l.packed.empty() ? PackedOf(l.input) : l.packed;
        SetHwrTemplate(spec, l.klass, packed.data());
        SetHwrClassCode(spec, l.klass, l.code);
    }
    return TestModel(spec);
}

} // namespace hwr_test_support
