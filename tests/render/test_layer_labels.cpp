// Cell layouts from the label layer: the reading-order resolution, the bands that serve a scale,
// fraction points, and damaged units whose indices point past what they hold (the record is
// skipped, the rest read). Units are written here byte by byte.
#include "tests/render/label_fixture.h"

#include "platform/le_bytes.h"
#include "mapdb/unit_cache.h"
#include "render/labels/cell_layouts.h"
#include "render/labels/layer_labels.h"

#include <string>
#include <vector>

namespace {

struct Band {
    int32_t limit;
    int16_t points, shields, lines, firstPoint, firstShield, firstLine;
};

// A label-layer unit: header, bands, point labels, line labels, shields, fraction points, text.
class LayerUnit {
public:
    std::vector<Band> bands;
    std::vector<std::vector<uint8_t>> points, lines, shields;
    std::vector<std::pair<uint16_t, uint16_t>> fractions;
    std::u16string pool;

    uint32_t Text(const std::u16string& t) {
        const uint32_t at = uint32_t(pool.size() * 2);
        pool += t;
        return at;
    }
    static std::vector<uint8_t> Record(uint32_t cls, uint32_t tag, uint32_t bits, uint32_t text,
                                       uint16_t a, uint16_t b) {
        std::vector<uint8_t> r(20, 0);
        PutLe32(r.data(), cls);
        PutLe32(r.data() + 4, tag);
        PutLe32(r.data() + 8, bits);
        PutLe32(r.data() + 12, text);
        PutLe16(r.data() + 16, a);
        PutLe16(r.data() + 18, b);
        return r;
    }
    void Point(uint32_t cls, int32_t rank, int32_t rule, const std::u16string& t, uint16_t fx,
               uint16_t fy) {
        points.push_back(Record(cls, 0,
                                uint32_t(t.size()) | uint32_t(rank) << 8 | uint32_t(rule) << 13,
                                Text(t), fx, fy));
    }
    void Line(uint32_t cls, int32_t rank, const std::u16string& t,
              const std::vector<std::pair<uint16_t, uint16_t>>& chars, int32_t countOverride = -1) {
        const uint16_t first = uint16_t(fractions.size());
        fractions.insert(fractions.end(), chars.begin(), chars.end());
        const uint32_t n = uint32_t(countOverride >= 0 ? countOverride : int32_t(chars.size()));
        lines.push_back(Record(cls, 100, uint32_t(t.size()) | uint32_t(rank) << 8 | n << 19,
                               Text(t), first, 0));
    }
    void Shield(uint32_t cls, int32_t rank, const std::u16string& t, uint16_t fx, uint16_t fy) {
        std::vector<uint8_t> r = Record(cls, 100, 0, Text(t), fx, fy);
        r[8] = uint8_t(t.size());
        r[11] = uint8_t(rank);
        shields.push_back(r);
    }
    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> u(56, 0);
        PutLe32(u.data() + 4, uint32_t(bands.size()));
        PutLe16(u.data() + 8, uint16_t(points.size()));
        PutLe16(u.data() + 12, uint16_t(lines.size()));
        PutLe16(u.data() + 10, uint16_t(shields.size()));
        PutLe32(u.data() + 36, uint32_t(fractions.size() * 4));
        PutLe32(u.data() + 44, uint32_t(pool.size() * 2));
        PutLe32(u.data() + 52, 1);
        for (const Band& b : bands) {
            std::vector<uint8_t> r(20, 0);
            PutLe32(r.data() + 4, uint32_t(b.limit));
            const int16_t v[6] = {b.points,     b.shields,     b.lines,
                                  b.firstPoint, b.firstShield, b.firstLine};
            for (int i = 0; i < 6; ++i)
                PutLe16(r.data() + 8 + 2 * i, uint16_t(v[i]));
            u.insert(u.end(), r.begin(), r.end());
        }
        for (const auto* list : {&points, &lines, &shields})
            for (const auto& r : *list)
                u.insert(u.end(), r.begin(), r.end());
        for (const auto& [fx, fy] : fractions) {
            uint8_t f[4];
            PutLe16(f, fx);
            PutLe16(f + 2, fy);
            u.insert(u.end(), f, f + 4);
        }
        for (char16_t c : pool) {
            u.push_back(uint8_t(c & 0xFF));
            u.push_back(uint8_t(c >> 8));
        }
        u.resize(u.size() + 40, 0);
        return u;
    }
};

// The view of a loaded unit as the map database fills it for layer 22.
CellUnitView ViewOf(const std::vector<uint8_t>& u) {
    CellUnitView v;
    std::memset(&v, 0, sizeof v);
    v.layer = 22;
    v.data = u.data();
    v.size = uint32_t(u.size());
    CellUnitLayer22& l = v.layer22;
    l.data = u.data();
    l.size = v.size;
    l.counts[0] = GetLeI32(u.data() + 4);
    l.counts[1] = GetLeI16(u.data() + 8);
    l.counts[2] = GetLeI16(u.data() + 12);
    l.counts[3] = GetLeI16(u.data() + 10);
    const uint8_t* p = u.data() + 56;
    for (int i = 0; i < 4; ++i) {
        l.arrays[i] = p;
        p += 20 * l.counts[i];
    }
    l.blocks[0] = p;
    l.blockSizes[0] = GetLe32(u.data() + 36);
    l.blocks[1] = p + l.blockSizes[0];
    l.blockSizes[1] = GetLe32(u.data() + 44);
    return v;
}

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
    u.Point(1501, 3, 6, u"Far", 1000, 1000);
    // A text offset past the pool.
    u.points.push_back(LayerUnit::Record(1502, 0, 3 | 3 << 8 | 6 << 13, 50000, 9000, 9000));
    ReadAll(u);
    // The shield, the long name cut to 63 characters, the good name, the far point.
    std::vector<std::pair<uint32_t, int32_t>> got;
    for (int32_t i = 0; i < engine_->labelCount; ++i)
        got.push_back({LabelKindOf(Label(i).flags), LabelLengthOf(Label(i).flags)});
    const std::vector<std::pair<uint32_t, int32_t>> expected = {{4, 3}, {2, 63}, {2, 4}, {1, 3}};
    EXPECT_EQ(got, expected);
    // The array counts of the header are cut to what the unit holds.
    PutLe16(bytes_.data() + 8, 5000);
    view22_ = ViewOf(bytes_);
    ASSERT_TRUE(ReadLabelLayerUnit(&view22_, &layer_));
    EXPECT_LT(layer_.counts[LAYER_POINTS], 5000);
    EXPECT_LE(56 + 20 * (1 + layer_.counts[LAYER_POINTS]), int32_t(bytes_.size()));
}

} // namespace
