// Cell layouts from the label layer: the reading-order resolution, the bands that serve a scale,
// fraction points, and damaged units whose indices point past what they hold (the record is
// skipped, the rest read). Units are written here byte by byte.
#include "tests/render/label_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/unit_cache.h"
#include "render/labels/cell_layouts.h"
#include "render/labels/layer_labels.h"
#include "tests/render/label_layer_unit.h"

#include <string>
#include <vector>

namespace test_layer_labels {

int32_t ShieldBox(int32_t, int32_t, const char16_t*, int32_t n, int32_t* w, int32_t* h) {
    *w = 8 * n;
    *h = 12;
    return 0;
}

class LayerLabels : public LabelWorkTest {
public:
    void SetUpLayer() {
        OpenWork(10000, 2);
        FixSizes(16, 12, 0);
        LabelEngineSetOption(&nav_, LABEL_OPTION_MEASURE_BOX,
                             reinterpret_cast<uintptr_t>(&ShieldBox));
    }
    // Reads every record of every array in order, as the layout does for one band.
    void ReadAll(const LayerUnit& unit) {
        bytes_ = unit.Bytes();
        view22_ = ViewOf(bytes_);
        ASSERT_TRUE(ReadLabelLayerUnit(&view22_, &layer_));
        for (int32_t i = 0; i < layer_.counts[LAYER_SHIELDS]; ++i)
            AddLayerShield(&nav_, uint32_t(cell_), &layer_, layer_.arrays[LAYER_SHIELDS] + 20 * i);
        for (int32_t i = 0; i < layer_.counts[LAYER_LINES]; ++i)
            AddLayerLineLabel(&nav_, uint32_t(cell_), &layer_, layer_.arrays[LAYER_LINES] + 20 * i);
        for (int32_t i = 0; i < layer_.counts[LAYER_POINTS]; ++i)
            AddLayerPointLabel(&nav_, uint32_t(cell_), &layer_,
                               layer_.arrays[LAYER_POINTS] + 20 * i);
    }
    bool Hidden(int32_t label) { return (Label(label).flags & LABEL_HIDDEN) != 0; }
    std::vector<uint8_t> bytes_;
    CellUnitView view22_{};
    LabelLayerUnit layer_{};
};

TEST_F(LayerLabels, ReadingOrderResolution) {
    SetUpLayer();
    LayerUnit u;
    u.bands.push_back({100000, 3, 0, 0, 0, 0, 0});
    // Two overlapping rank-3 labels centred at the same place, then a rank-1 one over both.
    u.Point(1501, 3, 5, u"Alpha", 30000, 30000);
    u.Point(1502, 3, 5, u"Beta", 30000, 30000);
    u.Point(1301, 1, 5, u"Gamma", 30000, 30000);
    ReadAll(u);
    ASSERT_EQ(engine_->labelCount, 3);
    EXPECT_TRUE(Hidden(0));
    EXPECT_TRUE(Hidden(1));
    EXPECT_FALSE(Hidden(2));
    // Without the rank-1 label the first read stays.
    engine_->labelCount = engine_->candidateCount = engine_->pointCount = 0;
    engine_->rectCount = engine_->textUsed = 0;
    u.points.pop_back();
    ReadAll(u);
    EXPECT_FALSE(Hidden(0));
    EXPECT_TRUE(Hidden(1));
}

TEST_F(LayerLabels, FractionPoints) {
    SetUpLayer();
    int32_t x0, y0, x1, y1;
    CellRect(cell_, &x0, &y0, &x1, &y1);
    struct Case {
        uint16_t fx, fy;
        int32_t x, y;
    } cases[] = {{0, 0, x0, y0},
                 {0xFFFF, 0xFFFF, x1, y1},
                 {32768, 0, int32_t(x0 + double(x1 - x0) * 32768 / 65535.0), y0}};
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        CellFractionToWorld(uint32_t(cell_), c.fx, c.fy, &x, &y);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
        uint16_t fx = 1, fy = 1;
        WorldToCellFractionOf(uint32_t(cell_), x, y, &fx, &fy);
        EXPECT_NEAR(fx, c.fx, 1);
        EXPECT_NEAR(fy, c.fy, 1);
    }
}

TEST_F(LayerLabels, DamagedRecordsAreSkipped) {
    SetUpLayer();
    LayerUnit u;
    u.bands.push_back({100000, 1, 1, 3, 0, 0, 0});
    u.Shield(3264, 1, u"G15", 40000, 20000);
    // A fraction index past the table, a 100-character name, then a sound one.
    u.Line(3157, 2, u"Bad", {{10000, 10000}}, 200);
    u.Line(3157, 2, std::u16string(100, u'x'),
           std::vector<std::pair<uint16_t, uint16_t>>(100, {20000, 40000}));
    u.Line(3157, 2, u"Good", {{10000, 50000}, {11000, 50000}, {12000, 50000}, {13000, 50000}});
    // A class code at the top of the range: its line style's id wraps, never overflows.
    u.Line(0x7FFFFFF0u, 2, u"Top", {{10000, 30000}, {11000, 30000}, {12000, 30000}});
    u.Point(1501, 3, 6, u"Far", 1000, 1000);
    // A text offset past the pool.
    u.points.push_back(LayerUnit::Record(1502, 0, 3 | 3 << 8 | 6 << 13, 50000, 9000, 9000));
    ReadAll(u);
    // The shield, the long name cut to 63 characters, the good name, the top class, the far
    // point.
    std::vector<std::pair<uint32_t, int32_t>> got;
    for (int32_t i = 0; i < engine_->labelCount; ++i)
        got.push_back({LabelKindOf(Label(i).flags), LabelLengthOf(Label(i).flags)});
    const std::vector<std::pair<uint32_t, int32_t>> expected = {
        {4, 3}, {2, 63}, {2, 4}, {2, 3}, {1, 3}};
    EXPECT_EQ(got, expected);
    // The array counts of the header are cut to what the unit holds.
    PutLe16(bytes_.data() + 8, 5000);
    view22_ = ViewOf(bytes_);
    ASSERT_TRUE(ReadLabelLayerUnit(&view22_, &layer_));
    EXPECT_LT(layer_.counts[LAYER_POINTS], 5000);
    EXPECT_LE(56 + 20 * (1 + layer_.counts[LAYER_POINTS]), int32_t(bytes_.size()));
}

TEST_F(LayerLabels, BandsServeTheScaleAndHiddenLabelsAreKept) {
    SetUpLayer(); // scale 10,000
    LayerUnit u;
    u.bands = {{5000, 1, 1, 1, 0, 0, 0},
               {20000, 1, 1, 1, 1, 1, 1},
               {100000, 2, 0, 0, 2, 0, 0},
               {200000, 4, 0, 0, 1, 0, 0}}; // the last runs past its array: read none of it
    for (const char16_t* name : {u"P5k", u"P20k", u"P100a", u"P100b"})
        u.Point(1501, 3, 6, name, uint16_t(10000 + 9000 * u.points.size()), 30000);
    u.Shield(3264, 1, u"G1", 20000, 10000);
    u.Shield(3264, 1, u"G2", 40000, 10000);
    u.Line(3157, 2, u"L5k", {{10000, 50000}, {11000, 50000}, {12000, 50000}});
    u.Line(3157, 2, u"L20k", {{10000, 55000}, {11000, 55000}, {12000, 55000}, {13000, 55000}});
    // A second copy of G2 on the same spot: hidden, and kept in the layout.
    u.Shield(3264, 1, u"G2", 40000, 10000);
    u.bands[1].shields = 2;
    const std::vector<uint8_t> bytes = u.Bytes();
    const CellUnitView v = ViewOf(bytes);
    ASSERT_EQ(LayoutFromLabelLayer(&nav_, &view_, uint32_t(cell_), &v), 0);
    auto read = [&](int32_t kind) {
        std::vector<std::pair<std::u16string, bool>> out;
        EXPECT_EQ(OpenCellLabels(&nav_, uint32_t(cell_), &view_, kind), 0);
        LabelItem item;
        while (NextCellLabel(&nav_, &item) == 0)
            out.push_back({std::u16string(item.text), (item.flags & 1) != 0});
        return out;
    };
    using List = std::vector<std::pair<std::u16string, bool>>;
    EXPECT_EQ(read(LABEL_KIND_SHIELD), (List{{u"G2", false}, {u"G2", true}}));
    EXPECT_EQ(read(LABEL_KIND_LINE), (List{{u"L20k", false}}));
    EXPECT_EQ(read(LABEL_KIND_POINT),
              (List{{u"P20k", false}, {u"P100a", false}, {u"P100b", false}}));
    // A view above every band: no labels.
    ViewTransform far = view_;
    far.scale = 300000;
    ASSERT_EQ(LayoutFromLabelLayer(&nav_, &far, uint32_t(cell_), &v), 0);
    EXPECT_EQ(CountCellLabels(&nav_, uint32_t(cell_), &far), 0);
}

} // namespace test_layer_labels
