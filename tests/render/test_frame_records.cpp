// Item drawers on kit units, damaged ones among them: what lies outside its item or unit is
// never read, items above the point buffer are refused, and frames over damaged units in
// every view leave the map pool balanced (and the sanitizers quiet).
#include "tests/render/frame_fixture.h"

#include "mapdb/unit_cache.h"
#include "render/raster/row_spans.h"
#include "render/render_result.h"

#include <string>
#include <vector>

namespace test_frame_records {

std::vector<std::u16string> g_names;

int32_t RecordName(const char16_t* name, int32_t, int32_t, int32_t, int32_t) {
    g_names.push_back(name != nullptr ? std::u16string(name) : u"(null)");
    return 0;
}

std::vector<KitPoint> Line(int32_t n, int32_t x0, int32_t y0, int32_t step) {
    std::vector<KitPoint> p;
    for (int32_t i = 0; i < n; ++i)
        p.push_back({x0 + step * i, y0 + (i % 2) * step});
    return p;
}

void Put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

class FrameRecords : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        g_names.clear();
        spans_.capacity = ROW_SPAN_CAPACITY;
        spanStore_.resize(ROW_SPAN_CAPACITY);
        spans_.entries = spanStore_.data();
        points_.assign(2 * FRAME_POINT_CAPACITY, 0);
    }
    void TearDown() override {
        ReleaseCellUnit(&unit_);
        FrameTest::TearDown();
    }
    // The view of a frame at Vaduz with buffers of the test's own.
    ViewTransform View(bool birdsEye = false) {
        MapViewSetParams(birdsEye ? 1 : 0, 60, 60, 0);
        EXPECT_EQ(Frame(birdsEye ? 400 : 5000), 0);
        ViewTransform v = ctx_->lastView;
        v.pointBuffer = points_.data();
        v.rowSpans = &spans_;
        return v;
    }
    // Item `item` of sub-unit `sub` of (cell, layer) as the current item.
    bool Item(int32_t cell, int32_t layer, int32_t sub, int32_t item) {
        ReleaseCellUnit(&unit_);
        std::memset(&unit_, 0, sizeof unit_);
        if (LoadCellUnit(cell, layer, &unit_) != 0) return false;
        if (SeekCellUnitRecord(sub, &unit_) != 0) return false;
        for (int32_t i = 0; i <= item; ++i)
            if (NextCellUnitRecord(&unit_) == nullptr) return false;
        return true;
    }

    CellUnitView unit_{};
    RowSpanTable spans_{};
    std::vector<RowSpan> spanStore_;
    std::vector<int32_t> points_;
};

TEST_F(FrameRecords, RoadItemsAreCheckedAgainstTheirPointArea) {
    KitRenderUnit roads;
    roads.unitKind = 2;
    roads.cell = Level1Cell();
    const std::vector<KitPoint> two = {{kVaduzX - 2000, kVaduzY}, {kVaduzX + 2000, kVaduzY}};
    KitSubUnit sub{157, 5, 0xFFFF, {}};
    sub.items.push_back(KitRoadItem(&roads, two, 0));      // 0 drawn
    sub.items.push_back(KitRoadItem(&roads, two, 0x1000)); // 1 hidden flag
    sub.items.push_back(KitRoadItem(&roads, {two[0]}, 0)); // 2 one point
    sub.items.push_back(KitRoadItem(&roads, two, 0));      // 3 count 2,001
    Put16(sub.items[3], 2, 2001);
    sub.items.push_back(KitRoadItem(&roads, two, 0)); // 4 points past the area
    Put32(sub.items[4], 16, 0x7FFFFFF0);
    sub.items.push_back(KitRoadItem(&roads, two, 0)); // 5 runs into the text area
    Put16(sub.items[5], 2, 400);
    roads.subUnits.push_back(sub);
    KitAddText(&roads, u"\u5927\u8def");
    AddUnit(1, roads.cell, BuildRenderUnit(roads));
    Open();
    ViewTransform view = View();
    struct Case {
        int32_t item;
        int32_t result;
    } cases[] = {{0, 0}, {1, 0}, {2, -1}, {3, DRAW_TOO_MANY_POINTS}, {4, -1}, {5, -1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Item(roads.cell, 2, 0, c.item)) << c.item;
        EXPECT_EQ(DrawRoadRecord(1, &unit_, &view, nullptr, 0, 1, 0, -1, 0, 0, 157, points_.data()),
                  c.result)
            << c.item;
    }
}

TEST_F(FrameRecords, LineAndAreaItemsAreCheckedAgainstTheirItem) {
    KitRenderUnit areas;
    areas.unitKind = 0;
    areas.cell = Level2Cell();
    KitSubUnit lines{132, 2, 0xFFFF, {}};
    lines.items.push_back(KitShapeItem(areas.cell, Line(5, kVaduzX - 2000, kVaduzY, 500)));
    lines.items.push_back(KitShapeItem(areas.cell, Line(2001, kVaduzX - 20000, kVaduzY, 20)));
    Bytes empty = KitShapeItem(areas.cell, Line(3, kVaduzX, kVaduzY, 500));
    Put16(empty, 0, 0);
    lines.items.push_back(empty);
    Bytes grown = KitShapeItem(areas.cell, Line(3, kVaduzX, kVaduzY, 500));
    Put16(grown, 0, 4); // one point more than the item holds
    lines.items.push_back(grown);
    areas.subUnits.push_back(lines);
    AddUnit(0, areas.cell, BuildRenderUnit(areas));
    Open();
    ViewTransform view = View();
    const LineStyle* style = static_cast<const LineStyle*>(GetStyleRecord(&nav_, 1, 0));
    struct Case {
        int32_t item;
        int32_t result;
    } cases[] = {{0, 0}, {1, DRAW_TOO_MANY_POINTS}, {2, -1}};
    for (const Case& c : cases) {
        ASSERT_TRUE(Item(Level1Cell(), 0, 0, c.item)) << c.item;
        EXPECT_EQ(DrawLineRecord(ctx_, 1, &unit_, &view, style, points_.data()), c.result)
            << c.item;
        EXPECT_EQ(DrawAreaRecord(ctx_, 1, &unit_, &view, FindAreaStyleByFeature(&nav_, 141, 0), 141,
                                 points_.data(), nullptr),
                  c.result)
            << c.item;
    }
    // The items' sizes follow their counts, so after the emptied item the walk is out of step;
    // whatever it finds is read inside the unit.
    if (Item(Level1Cell(), 0, 0, 3)) DrawLineRecord(ctx_, 1, &unit_, &view, style, points_.data());
}

TEST_F(FrameRecords, NamedPointNamesComeFromInsideTheItem) {
    KitRenderUnit names;
    names.unitKind = 1;
    names.cell = Level2Cell();
    KitSubUnit sub{2240, 4, 0xFFFF, {}};
    const KitPoint at{kVaduzX, kVaduzY};
    sub.items.push_back(KitNamedPointItem(names.cell, 2240, at, u"\u74e6\u675c\u5179"));
    sub.items.push_back(KitNamedPointItem(names.cell, 2240, at, u"\u6c99\u6069", 1));
    Bytes unterminated = KitNamedPointItem(names.cell, 2240, at, u"\u4e00\u4e8c");
    // The name's terminator and the trailing code overwritten: no end inside the item.
    for (size_t i = 16; i < unterminated.size(); ++i)
        unterminated[i] = 0x41;
    sub.items.push_back(unterminated);
    names.subUnits.push_back(sub);
    AddUnit(0, names.cell, BuildRenderUnit(names), 1);
    Open();
    SetSymbolFilterCallback(&nav_, RecordName);
    ViewTransform view = View();
    // The frame's point-label pass read the same items: one name.
    EXPECT_EQ(g_names, (std::vector<std::u16string>{u"\u74e6\u675c\u5179"}));
    g_names.clear();
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_TRUE(Item(Level1Cell(), 1, 0, i)) << i;
        EXPECT_EQ(DrawPointLabelRecord(1, &unit_, &view, 1), 0) << i;
    }
    // Only the first item's name is read: byte 10 set means no name; the third has no end.
    EXPECT_EQ(g_names, (std::vector<std::u16string>{u"\u74e6\u675c\u5179"}));
    EXPECT_EQ(MapTextWidthUnits(u"a\u74e6b"), 4);
    ASSERT_TRUE(Item(Level1Cell(), 1, 0, 0));
    EXPECT_EQ(RecordFeatureCode(&unit_), 2240);
}

// A card of damaged units in every layer the frame reads.
TEST_F(FrameRecords, DamagedUnitsInEveryViewLeaveThePoolBalanced) {
    const int32_t cell2 = Level2Cell(), cell1 = Level1Cell();
    KitRenderUnit areas;
    areas.unitKind = 0;
    areas.cell = cell2;
    areas.subUnits.push_back(
        {141, 1, 0xFFFF, {KitShapeItem(cell2, Line(40, kVaduzX - 4000, kVaduzY, 200))}});
    KitSubUnit wild{132, 2, 0xFFFF, {KitShapeItem(cell2, Line(3, kVaduzX, kVaduzY, 300))}};
    wild.itemCount = 70000; // more items than the unit holds
    areas.subUnits.push_back(wild);
    areas.subUnits.push_back(
        {49, 2, 0xFFFF, {KitShapeItem(cell2, Line(3, kVaduzX, kVaduzY, 300), 31)}});
    Bytes areaUnit = BuildRenderUnit(areas);
    Put32(areaUnit, 128 + 20 * 2 + 16, uint32_t(areaUnit.size() - 6)); // first item at the end
    AddUnit(0, cell2, areaUnit);

    KitRenderUnit roads;
    roads.unitKind = 2;
    roads.cell = cell1;
    KitSubUnit sub{157, 5, 0xFFFF, {}};
    for (int32_t i = 0; i < 4; ++i)
        sub.items.push_back(
            KitRoadItem(&roads, Line(3, kVaduzX - 1000, kVaduzY - 300 * i, 400), 0x20));
    Put32(sub.items[1], 16, 0xFFFFFFFF);
    Put16(sub.items[2], 2, 0x7FFF);
    roads.subUnits.push_back(sub);
    Bytes roadUnit = BuildRenderUnit(roads);
    Put32(roadUnit, 32, uint32_t(roadUnit.size() - 2)); // point area at the unit's end
    AddUnit(1, cell1, roadUnit);

    KitRenderUnit pois;
    pois.unitKind = 6;
    pois.cell = cell2;
    const uint32_t name = KitAddText(&pois, u"\u52a0\u6cb9\u7ad9");
    pois.subUnits.push_back({1601,
                             11,
                             0xFFFF,
                             {KitPoiItem(1601, {kVaduzX, kVaduzY}, name, 0),
                              KitPoiItem(1601, {kVaduzX, kVaduzY}, 0xFFFFFF00u, 0x7FFF),
                              KitPoiItem(1601, {kVaduzX, kVaduzY}, name, -4000)}});
    AddUnit(2, cell2, BuildRenderUnit(pois));

    KitRenderUnit objects;
    objects.unitKind = 8;
    objects.cell = cell2;
    KitSubUnit cams{1, 12, 0xFFFF, {KitObjectItem(7, {kVaduzX, kVaduzY})}};
    cams.itemCount = 9;
    objects.subUnits.push_back(cams);
    AddUnit(4, cell2, BuildRenderUnit(objects));
    Open();
    ctx_->renderOptions.poiListMode = 4;
    ctx_->renderOptions.drawPoiNames = 1;
    ctx_->renderOptions.displayFlags = 1u << 24;
    const int32_t blocks = EngineBlocks();
    struct Case {
        int16_t angle;
        bool birdsEye;
    } cases[] = {{0, false}, {30, false}, {0, true}};
    for (const Case& c : cases) {
        MapViewSetParams(c.birdsEye ? 1 : 0, 60, 60, 0);
        ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(2 * H - 20)};
        EXPECT_EQ(
            DrawMapView(kVaduzX, kVaduzY - 1000, &r, c.birdsEye ? 450 : 5000, c.angle, 1, 1, 1), 0);
        EXPECT_EQ(EngineBlocks(), blocks) << c.angle << " " << c.birdsEye;
    }
}

} // namespace test_frame_records
