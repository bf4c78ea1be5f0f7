// The POI pass hands each placed symbol to the map screens' painter: its class, its place on
// the map surface and the size class of the current symbol size mode; without a painter the
// pass draws no symbol and goes on.
#include "tests/render/frame_fixture.h"

#include <vector>

namespace {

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

} // namespace
