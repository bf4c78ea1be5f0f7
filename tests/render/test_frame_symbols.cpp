// The POI pass hands each placed symbol to the map screens' painter: its class, its place on
// the map surface and the size class of the current symbol size mode; without a painter the
// pass draws no symbol and goes on.
#include "tests/render/frame_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace test_frame_symbols {

struct Painted {
    int32_t x, y;
    uint32_t code;
    int32_t sizeClass;
    int16_t surface;
};
std::vector<Painted> g_Painted;

int32_t Record(int32_t x, int32_t y, uint32_t code, int32_t sizeClass, int32_t, int16_t surface) {
    g_Painted.push_back({x, y, code, sizeClass, surface});
    return 1;
}

class FrameSymbols : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        g_Painted.clear();
        const int32_t cell = Level2Cell();
        KitRenderUnit pois;
        pois.unitKind = 6;
        pois.cell = cell;
        const uint32_t name = KitAddText(&pois, u"\u52a0\u6cb9\u7ad9");
        pois.subUnits.push_back({1601,
                                 11,
                                 0xFFFF,
                                 {KitPoiItem(1601, {kVaduzX, kVaduzY}, name, 0),
                                  KitPoiItem(1601, {kVaduzX + 40000000, kVaduzY}, name, 0)}});
        pois.subUnits.push_back(
            {1801, 11, 0xFFFF, {KitPoiItem(1801, {kVaduzX, kVaduzY + 500}, name, 0)}});
        AddUnit(2, cell, BuildRenderUnit(pois));
        Open();
        ctx_->renderOptions.poiListMode = 4;
    }
};

TEST_F(FrameSymbols, EachVisiblePoiReachesThePainterAtItsPlace) {
    ASSERT_EQ(SetMapSymbolPainter(&nav_, Record), 0);
    EXPECT_EQ(SetMapSymbolPainter(&nav_, nullptr), -1);
    struct Case {
        uint32_t sizeMode; // layerFlags bits 4-5
        int32_t sizeClass;
    } cases[] = {{1, 0}, {2, 1}, {0, 2}};
    for (const Case& c : cases) {
        g_Painted.clear();
        ctx_->renderOptions.layerFlags =
            (ctx_->renderOptions.layerFlags & ~0x30u) | (c.sizeMode << 4);
        ASSERT_EQ(Frame(5000), 0);
        // The one far off the map is not placed; the one at the centre stands on the anchor.
        ASSERT_EQ(g_Painted.size(), 2u) << c.sizeMode;
        EXPECT_EQ(g_Painted[0].code, 1601u);
        EXPECT_EQ(g_Painted[0].x, W);
        EXPECT_EQ(g_Painted[0].y, H);
        EXPECT_EQ(g_Painted[0].sizeClass, c.sizeClass);
        EXPECT_EQ(g_Painted[0].surface, ctx_->drawParams.mapSurface);
        EXPECT_EQ(g_Painted[1].code, 1801u);
        EXPECT_EQ(g_Painted[1].x, W);
        EXPECT_LT(g_Painted[1].y, H) << "north of the centre is up the screen";
    }
}

TEST_F(FrameSymbols, WithoutAPainterTheFrameDrawsOn) {
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_TRUE(g_Painted.empty());
}

// The card kit's POI layer writer read back by the map database: with the display list in use
// only the kinds it holds reach the painter, each at its projected point; the layer's level-2
// cells serve the street scales and the wide ones draw none.
class FramePoiLayer : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        g_Painted.clear();
        pois_ = {{1920, {kVaduzX + 630, kVaduzY - 430}, u"", "", 0},
                 {1101, {kVaduzX, kVaduzY}, u"L\u00f6wen", "", 0},
                 {2101, {kVaduzX - 1260, kVaduzY + 860}, u"Bank", "", 0},
                 {1920, {kVaduzX - 3150, kVaduzY + 2150}, u"Tankstelle", "", 0}};
        for (const KitCell& c : KitPoiCells(pois_))
            AddUnit(2, c.id, c.units[0]);
        Open();
        ASSERT_EQ(SetMapSymbolPainter(&nav_, Record), 0);
    }
    // The painted POIs of a frame, each checked against the place its code's POI projects to.
    std::vector<uint32_t> PaintedCodes(int32_t scale) {
        g_Painted.clear();
        EXPECT_EQ(Frame(scale), 0);
        // The frame projects with whole units per pixel.
        const ViewTransform& v = ctx_->lastView;
        std::vector<uint32_t> codes;
        for (const Painted& p : g_Painted) {
            codes.push_back(p.code);
            bool placed = false;
            for (const KitPoi& poi : pois_) {
                const double x = W + double(poi.point.x - kVaduzX) / v.unitsPerPixelX;
                const double y = H - double(poi.point.y - kVaduzY) / v.unitsPerPixelY;
                placed = placed ||
                         (poi.code == p.code && std::abs(p.x - x) <= 1 && std::abs(p.y - y) <= 1);
            }
            EXPECT_TRUE(placed) << p.code << " painted at " << p.x << ", " << p.y;
        }
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    std::vector<KitPoi> pois_;
};

TEST_F(FramePoiLayer, TheDisplayListDecidesWhichKindsArePainted) {
    struct Case {
        const char* what;
        uint8_t mode;
        std::vector<uint32_t> list; // ascending, as the list is searched
        std::vector<uint32_t> painted;
    } cases[] = {
        {"fuel and restaurants", 3, {1101, 1703, 1920}, {1101, 1920, 1920}},
        {"banks", 3, {2101}, {2101}},
        {"kinds the card lacks", 3, {1106, 1201, 1703}, {}},
        {"an empty list", 3, {}, {}},
        {"every kind", 4, {}, {1101, 1920, 1920, 2101}},
        {"none", 2, {1101, 1920, 2101}, {}},
    };
    for (Case& c : cases) {
        ctx_->renderOptions.poiListMode = c.mode;
        ctx_->drawParams.poiDisplayList = c.list.empty() ? nullptr : c.list.data();
        nav_.poiOrderCount = int16_t(c.list.size());
        EXPECT_EQ(PaintedCodes(5000), c.painted) << c.what;
    }
}

TEST_F(FramePoiLayer, ShownFromStreetScalesToTheOverviewLimit) {
    ctx_->renderOptions.poiListMode = 4;
    const std::vector<uint32_t> all = {1101, 1920, 1920, 2101};
    struct Case {
        int32_t scale;
        bool shown;
    } cases[] = {{1250, true},  {10000, true},  {40000, true},
                 {50000, true}, {80000, false}, {200000, false}};
    for (const Case& c : cases) {
        const std::vector<uint32_t> painted = PaintedCodes(c.scale);
        if (!c.shown) {
            EXPECT_TRUE(painted.empty()) << c.scale;
            continue;
        }
        // At street scales some lie beyond the frame; what is painted is the card's.
        EXPECT_FALSE(painted.empty()) << c.scale;
        if (c.scale >= 10000) {
            EXPECT_EQ(painted, all) << c.scale;
        }
    }
}

} // namespace test_frame_symbols
