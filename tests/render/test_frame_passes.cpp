// Frames drawn from kit units: background, areas and their filters, the stage sequence under
// the layer and display flags, aborts, the road pass's filters, cells too large to draw and
// damaged units; the map pool is balanced after every frame.
#include "tests/render/frame_fixture.h"

#include "gfx/gfx_color.h"
#include "render/raster/pen_state.h"
#include "mapdb/unit_cache.h"
#include "mapdb/unit_store.h"
#include "render/render_result.h"
#include "tools/mapkit/background_classes.h"

#include <string>
#include <vector>

namespace test_frame_passes {

// The forest class at level 1.
constexpr uint32_t kForest = 100 + BG_FOREST;

std::vector<int32_t> g_stages;
int32_t g_abortAt = 0; // the stage that sets the abort flag (0: none)

void RecordStage(int16_t, const ViewTransform*, int32_t stage) {
    g_stages.push_back(stage);
    if (stage == g_abortAt) CurrentMapView()->abort = 1;
}

std::vector<KitPoint> Square(int32_t cx, int32_t cy, int32_t half) {
    return {{cx - half, cy - half},
            {cx - half, cy + half},
            {cx + half, cy + half},
            {cx + half, cy - half},
            {cx - half, cy - half}};
}

class FramePasses : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        g_stages.clear();
        g_abortAt = 0;
    }
    // Areas: forest (level 1) west of Vaduz, feature 22 east of it, a classed line (49) of the
    // river class north of it; one road of class 57 south of it.
    void LayCard() {
        KitRenderUnit areas;
        areas.unitKind = 0;
        areas.cell = Level2Cell();
        areas.subUnits.push_back({kForest, 1, 0xFFFF, {KitShapeItem(areas.cell, ForestRing())}});
        areas.subUnits.push_back({22, 1, 0xFFFF, {KitShapeItem(areas.cell, Square22())}});
        areas.subUnits.push_back(
            {49,
             2,
             0xFFFF,
             {KitShapeItem(areas.cell,
                           {{kVaduzX - 4000, kVaduzY + 2500}, {kVaduzX + 4000, kVaduzY + 2500}},
                           BG_RIVER)}});
        AddUnit(0, areas.cell, BuildRenderUnit(areas));
        AddRoads(Level1Cell(), 157, 1);
    }
    std::vector<KitPoint> ForestRing() const { return Square(kVaduzX - 3000, kVaduzY, 1000); }
    std::vector<KitPoint> Square22() const { return Square(kVaduzX + 3000, kVaduzY, 1000); }
    // `items` roads of one feature id in a road unit of the cell.
    void AddRoads(int32_t cell, uint32_t featureId, int32_t items, uint32_t flags = 0) {
        KitRenderUnit roads;
        roads.unitKind = 2;
        roads.cell = cell;
        int32_t x0, y0, x1, y1;
        CellRect(cell, &x0, &y0, &x1, &y1);
        const int32_t cx = x0 / 2 + x1 / 2, cy = y0 / 2 + y1 / 2;
        KitSubUnit sub{featureId, 5, 0xFFFF, {}};
        for (int32_t i = 0; i < items; ++i)
            sub.items.push_back(KitRoadItem(
                &roads, {{cx - 3000, cy - 1500 - 300 * i}, {cx + 3000, cy - 1500 - 300 * i}},
                flags));
        roads.subUnits.push_back(sub);
        AddUnit(1, cell, BuildRenderUnit(roads));
    }
    uint16_t At(int32_t x, int32_t y) {
        int32_t sx = 0, sy = 0;
        MapWorldToScreen(&ctx_->lastView, x, y, &sx, &sy);
        return Pixel(1, sx, sy);
    }
    uint16_t Fill(int32_t areaClass) {
        const AreaStyle* s = FindAreaStyleByFeature(&nav_, uint32_t(areaClass), 0);
        return ColorToRgb565(GetPaletteColor(s->fillIndex) & 0xF7FFFF);
    }
    int32_t Count(int32_t stage) const {
        int32_t n = 0;
        for (int32_t s : g_stages)
            n += s == stage ? 1 : 0;
        return n;
    }
};

TEST_F(FramePasses, AreasAreFilledOverTheStyleBackground) {
    LayCard();
    Open();
    const int32_t blocks = EngineBlocks();
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_EQ(EngineBlocks(), blocks);
    EXPECT_EQ(ctx_->frameDrawn, 1);
    const uint16_t background = uint16_t(ctx_->pen.backgroundColour);
    EXPECT_EQ(Pixel(1, 2, 2), background);
    EXPECT_EQ(At(kVaduzX - 3000, kVaduzY), Fill(kForest));
    // Feature 22 waits for its switch.
    EXPECT_EQ(At(kVaduzX + 3000, kVaduzY), background);
    ctx_->renderOptions.layerFlags |= 0x4000;
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_NE(At(kVaduzX + 3000, kVaduzY), background);
    EXPECT_EQ(EngineBlocks(), blocks);
}

TEST_F(FramePasses, ClassedLinesAreLeftToTheirOwnPass) {
    LayCard();
    Open();
    const ClassLink* link = FindClassLink(&nav_, BG_RIVER, 0);
    const auto* river =
        static_cast<const LineStyle*>(GetStyleRecord(&nav_, 1, link->lineStyleIndex));
    const uint16_t colour = PaletteToRgb565(GetPaletteColor(river->colourIndex)) & ~1u;
    // The line of feature 49 carries the river class: drawn in the river's colour by the
    // classed-line pass, before the roads (order 0) or after them (4); not at all with order 12, so
    // the area pass leaves it alone.
    struct Case {
        uint32_t order;
        bool drawn;
    } cases[] = {{0, true}, {4, true}, {12, false}};
    for (const Case& c : cases) {
        ctx_->renderOptions.layerFlags = c.order;
        ASSERT_EQ(Frame(5000), 0);
        EXPECT_EQ(At(kVaduzX, kVaduzY + 2500) == colour, c.drawn) << c.order;
    }
}

TEST_F(FramePasses, OneWayArrowsFollowTheClassAndTheDirectionBits) {
    // A long straight road, with and without direction bits, in classes 58 and 59.
    struct Case {
        uint32_t featureId;
        bool arrows;
    } cases[] = {{158, true}, {159, false}};
    for (const Case& c : cases) {
        std::vector<uint16_t> frames[2];
        for (uint32_t flags : {0u, 0x20u}) {
            units_.clear();
            KitRenderUnit roads;
            roads.unitKind = 2;
            roads.cell = Level1Cell();
            roads.subUnits.push_back(
                {c.featureId,
                 5,
                 0xFFFF,
                 {KitRoadItem(&roads, {{kVaduzX - 8000, kVaduzY}, {kVaduzX + 8000, kVaduzY}},
                              flags)}});
            AddUnit(1, roads.cell, BuildRenderUnit(roads));
            Open();
            ASSERT_EQ(Frame(5000), 0);
            const uint16_t* bits = GfxSurfaceBits(1);
            frames[flags != 0] = std::vector<uint16_t>(bits, bits + 4 * W * H);
            TearDown();
            SetUp();
        }
        EXPECT_EQ(frames[0] != frames[1], c.arrows) << c.featureId;
    }
}

TEST_F(FramePasses, BackgroundKeepsItsBlueEvenOrStaysWhenSwitchedOff) {
    StyleSpec spec = SampleStyle();
    spec.dayPalette[0] = 0x00FF8040; // blue 0xFF, green 0x80, red 0x40
    ASSERT_EQ(WriteStyleFiles(dir_.string(), spec), "");
    Open();
    ASSERT_EQ(Frame(5000), 0);
    const uint32_t expected = (0x40u << 8) | (0x80u << 3) | (0xF7u >> 3);
    EXPECT_EQ(ctx_->pen.backgroundColour, expected);
    EXPECT_EQ(Pixel(1, 5, 5), uint16_t(expected));
    EXPECT_EQ(expected & 1u, 0u);
    // Switched off: the old pixels and the stored colour stay.
    GfxFillSurface(1, 2, 3, 1);
    const uint16_t old = Pixel(1, 5, 5);
    ctx_->pen.backgroundColour = 0x1234;
    ctx_->renderOptions.layerFlags |= 0x400;
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_EQ(Pixel(1, 5, 5), old);
    EXPECT_EQ(ctx_->pen.backgroundColour, 0x1234u);
}

TEST_F(FramePasses, StagesFollowTheLayerAndDisplayFlags) {
    LayCard();
    Open();
    MapViewSetStageHook(nullptr, RecordStage);
    struct Case {
        uint32_t lineOrder; // layerFlags bits 2-3
        uint8_t poiListMode;
        int16_t poiOrderCount;
        uint32_t objectPass; // displayFlags bits 24-27
        uint8_t roadNamePass;
        std::vector<int32_t> stages;
    } cases[] = {
        {0, 1, 0, 0, 0, {1, 9, 7, 2, 6}},
        {4, 1, 0, 0, 0, {1, 7, 2, 9, 6}},
        {8, 1, 0, 0, 0, {1, 7, 2, 6}},
        {12, 1, 0, 0, 1, {1, 7, 2, 6, 4}},
        {0, 4, 0, 0, 0, {1, 9, 7, 2, 5, 6}},
        {0, 3, 0, 0, 0, {1, 9, 7, 2, 6}}, // mode 3 with an empty list: no POI pass
        {0, 3, 2, 0, 0, {1, 9, 7, 2, 5, 6}},
        {0, 4, 0, 1, 0, {1, 9, 7, 2, 5, 6}}, // the object pass ends with the 5
        {0, 1, 0, 1, 1, {1, 9, 7, 2, 5, 6, 4}},
    };
    for (const Case& c : cases) {
        ctx_->renderOptions.layerFlags = c.lineOrder;
        ctx_->renderOptions.poiListMode = c.poiListMode;
        nav_.poiOrderCount = c.poiOrderCount;
        ctx_->renderOptions.displayFlags = c.objectPass << 24;
        ctx_->renderOptions.roadNamePass = c.roadNamePass;
        g_stages.clear();
        EXPECT_EQ(Frame(5000), 0);
        EXPECT_EQ(g_stages, c.stages) << c.lineOrder << " " << int(c.poiListMode) << " "
                                      << c.objectPass << " " << int(c.roadNamePass);
    }
}

TEST_F(FramePasses, AbortDuringTheRoadPassStopsAfterTheSubUnit) {
    // Road sub-units of three items in two cells: the first one's items all draw, the
    // second sub-unit never.
    LayCard();
    AddRoads(Level1Cell(), 157, 3);
    int32_t x0, y0, x1, y1;
    CellRect(Level1Cell(), &x0, &y0, &x1, &y1);
    AddRoads(CellIdAtPoint(1, x1 + 10, kVaduzY), 157, 3);
    Open();
    MapViewSetStageHook(nullptr, RecordStage);
    const int32_t blocks = EngineBlocks();
    g_abortAt = STAGE_ROAD_ITEM;
    EXPECT_EQ(Frame(5000, 0, x1, kVaduzY), DRAW_ABORTED);
    EXPECT_EQ(g_stages, (std::vector<int32_t>{1, 9, 7, 7, 7}));
    EXPECT_EQ(EngineBlocks(), blocks);
    // The area pass stops the frame at its first test too.
    ctx_->abort = 0;
    g_stages.clear();
    g_abortAt = STAGE_AREAS;
    EXPECT_EQ(Frame(5000), DRAW_ABORTED);
    EXPECT_EQ(g_stages, (std::vector<int32_t>{1}));
    EXPECT_EQ(EngineBlocks(), blocks);
}

TEST_F(FramePasses, RoadSubUnitsPassTheirFilters) {
    LayCard();
    Open();
    MapViewSetStageHook(nullptr, RecordStage);
    static uint32_t hidden[] = {57};
    struct Case {
        bool hideClass;
        uint8_t hideFlags;
        int16_t drawMode;
        bool birdsEye;
        int32_t roads; // stage-7 calls
    } cases[] = {
        {false, 0, 0, false, 1}, {true, 0, 0, false, 0},  // hidden classes apply to 2D views only
        {true, 0, 0, true, 1},   {false, 4, 0, false, 0}, // roads hidden by the kind flag
        {false, 0, 1, false, 1}, // names asked for: the road text style is there
    };
    for (const Case& c : cases) {
        ctx_->drawParams.hiddenRoadClasses = c.hideClass ? hidden : nullptr;
        ctx_->drawParams.hiddenRoadClassCount = c.hideClass ? 1 : 0;
        ctx_->renderOptions.hideFlags = c.hideFlags;
        MapViewSetParams(c.birdsEye ? 1 : 0, 60, 60, 0);
        g_stages.clear();
        ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(2 * H - 10)};
        EXPECT_EQ(
            DrawMapView(kVaduzX, kVaduzY + 2500, &r, c.birdsEye ? 400 : 5000, 0, c.drawMode, 1, 1),
            0);
        EXPECT_EQ(Count(STAGE_ROAD_ITEM), c.roads)
            << c.hideClass << " " << int(c.hideFlags) << " " << c.drawMode << " " << c.birdsEye;
    }
}

TEST_F(FramePasses, RoadClassWithoutTextStyleIsNotDrawnWhenNamesAreAsked) {
    LayCard();
    Open();
    MapViewSetStageHook(nullptr, RecordStage);
    ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(H)};
    ASSERT_EQ(DrawMapView(kVaduzX, kVaduzY, &r, 5000, 0, 1, 1, 1), 0);
    EXPECT_EQ(Count(STAGE_ROAD_ITEM), 1);
    // The road text links name a text style outside the table: the class is left out, and
    // only while names are asked for.
    for (TextStyleLink& l : ctx_->styles.textStyleLinks)
        if (l.styleId == 1000000) l.index2d = l.index3d = 5000;
    g_stages.clear();
    ASSERT_EQ(DrawMapView(kVaduzX, kVaduzY, &r, 5000, 0, 1, 1, 1), 0);
    EXPECT_EQ(Count(STAGE_ROAD_ITEM), 0);
    g_stages.clear();
    ASSERT_EQ(DrawMapView(kVaduzX, kVaduzY, &r, 5000, 0, 0, 1, 1), 0);
    EXPECT_EQ(Count(STAGE_ROAD_ITEM), 1);
}

TEST_F(FramePasses, VariantReadsTheMillionCellsJustAboveAMillion) {
    // One road unit at the level of 1,000,000 (4) and one at 1,500,000's (5).
    AddRoads(CellIdAtPoint(4, kVaduzX, kVaduzY), 457, 1);
    AddRoads(CellIdAtPoint(5, kVaduzX, kVaduzY), 557, 2);
    Open();
    MapViewSetStageHook(nullptr, RecordStage);
    struct Case {
        uint32_t variant;
        int32_t scale;
        int32_t roads;
    } cases[] = {{0, 1200000, 2}, {1, 1200000, 1}, {1, 1500000, 2}, {1, 1000000, 1}};
    for (const Case& c : cases) {
        ctx_->variant = uint8_t(c.variant);
        g_stages.clear();
        EXPECT_EQ(Frame(c.scale), 0);
        EXPECT_EQ(Count(STAGE_ROAD_ITEM), c.roads) << c.variant << " " << c.scale;
    }
}

// A cell of n empty sub-units and then one forest polygon.
Bytes CellOfSubUnits(int32_t cell, int32_t n, const std::vector<KitPoint>& ring) {
    KitRenderUnit areas;
    areas.unitKind = 0;
    areas.cell = cell;
    for (int32_t i = 0; i < n - 1; ++i)
        areas.subUnits.push_back({kForest, 1, 0xFFFF, {}});
    areas.subUnits.push_back({kForest, 1, 0xFFFF, {KitShapeItem(cell, ring)}});
    return BuildRenderUnit(areas);
}

TEST_F(FramePasses, CellsOfMoreThanThreeThousandSubUnitsAreSkipped) {
    for (int32_t n : {3000, 3001}) {
        units_.clear();
        AddUnit(0, Level2Cell(), CellOfSubUnits(Level2Cell(), n, ForestRing()));
        Open();
        ASSERT_EQ(Frame(5000), 0);
        const bool drawn = At(kVaduzX - 3000, kVaduzY) == Fill(kForest);
        EXPECT_EQ(drawn, n == 3000) << n;
        TearDown();
        SetUp();
    }
}

TEST_F(FramePasses, LevelOneSwitchReadsLevelOneCellsAtEveryScale) {
    LayCard();
    Open();
    MapViewSetStageHook(nullptr, RecordStage);
    ASSERT_EQ(Frame(40000), 0); // level 2: the road cell is not read
    EXPECT_EQ(Count(STAGE_ROAD_ITEM), 0);
    ctx_->renderOptions.detailFlags |= 2;
    g_stages.clear();
    ASSERT_EQ(Frame(40000), 0);
    EXPECT_EQ(Count(STAGE_ROAD_ITEM), 1);
}

struct CameraCall {
    int32_t x, y, code;
    int16_t surface;
};
std::vector<CameraCall> g_cameras;

void RecordCamera(const ViewTransform*, int32_t x, int32_t y, int32_t code, int32_t,
                  int16_t surface) {
    g_cameras.push_back({x, y, code, surface});
}

// Without a background style the frame is white by day and black by night: the link table is
// empty, or its link names no area style (as in the built-in defaults).
TEST_F(FramePasses, BackgroundWithoutAStyleIsWhiteByDayAndBlackByNight) {
    LayCard();
    Open();
    const uint32_t styled = ctx_->pen.backgroundColour;
    struct Case {
        const char* what;
        int32_t links;      // -1: as loaded
        int32_t firstIndex; // the first link's area style (-2: as loaded)
        int16_t scheme;
        uint16_t pixel;
        uint32_t stored;
    } cases[] = {
        {"the style's background", -1, -2, 0, 0, 0},
        {"empty link table, day", 0, -2, 0, 0xFFFF, 0xFFFF},
        {"empty link table, night", 0, -2, 1, 0x0000, 0xFFFF},
        {"a link naming no style, day", 1, -1, 0, 0xFFFF, 0xFFFF},
        {"a link naming no style, night", 1, -1, 1, 0x0000, 0xFFFF},
    };
    const int32_t loaded = ctx_->areaStyleLinkCount;
    const AreaStyleLink first = ctx_->styles.areaStyleLinks[0];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ctx_->areaStyleLinkCount = c.links < 0 ? loaded : c.links;
        ctx_->styles.areaStyleLinks[0] = first;
        if (c.firstIndex != -2) {
            ctx_->styles.areaStyleLinks[0].featureId = 0;
            ctx_->styles.areaStyleLinks[0].areaStyleIndex = int16_t(c.firstIndex);
        }
        MapViewSetColorScheme(c.scheme);
        ASSERT_EQ(Frame(5000), 0);
        if (c.links < 0) {
            EXPECT_NE(ctx_->pen.backgroundColour, 0xFFFFu);
            EXPECT_EQ(Pixel(1, 2, 2), uint16_t(ctx_->pen.backgroundColour));
            continue;
        }
        EXPECT_EQ(Pixel(1, 2, 2), c.pixel);
        EXPECT_EQ(ctx_->pen.backgroundColour, c.stored);
    }
    EXPECT_NE(styled, 0xFFFFu);
    MapViewSetColorScheme(0);
}

// The camera pass hands each camera inside the view to the hook at its own screen position:
// the point's x across, its y up the screen.
TEST_F(FramePasses, CamerasReachTheHookAtTheirScreenPositions) {
    LayCard();
    // The POI file's index lists the level-2 cell for the point passes.
    KitRenderUnit pois;
    pois.unitKind = 6;
    pois.cell = Level2Cell();
    pois.subUnits.push_back({1601, 11, 0xFFFF, {KitPoiItem(1601, {kVaduzX, kVaduzY}, 0, 0)}});
    AddUnit(2, Level2Cell(), BuildRenderUnit(pois));
    const KitPoint east{kVaduzX + 2400, kVaduzY + 600}, south{kVaduzX - 900, kVaduzY - 1800},
        far{kVaduzX + 2000000, kVaduzY};
    KitRenderUnit objects;
    objects.unitKind = 8;
    objects.cell = Level2Cell();
    objects.subUnits.push_back(
        {1, 12, 0xFFFF, {KitObjectItem(7, east), KitObjectItem(8, south), KitObjectItem(9, far)}});
    AddUnit(4, Level2Cell(), BuildRenderUnit(objects));
    Open();
    ASSERT_EQ(SetCameraPointCallback(&nav_, RecordCamera), 0);
    ctx_->renderOptions.displayFlags = 1u << 24;
    for (int16_t angle : {int16_t(0), int16_t(40)}) {
        SCOPED_TRACE(angle);
        g_cameras.clear();
        ASSERT_EQ(Frame(5000, angle), 0);
        const ViewTransform& v = ctx_->lastView;
        ASSERT_EQ(g_cameras.size(), 2u);
        const KitPoint points[] = {east, south};
        for (size_t i = 0; i < 2; ++i) {
            int32_t sx = 0, sy = 0;
            ASSERT_EQ(MapWorldToScreen(&v, points[i].x, points[i].y, &sx, &sy), 0);
            EXPECT_EQ(g_cameras[i].code, int32_t(7 + i));
            EXPECT_EQ(g_cameras[i].x, sx);
            EXPECT_EQ(g_cameras[i].y, sy);
            EXPECT_EQ(g_cameras[i].surface, 1);
        }
        if (angle == 0) {
            // North-up: east of the centre is right of the anchor, north is above it.
            const int32_t upx = v.unitsPerPixelX, upy = v.unitsPerPixelY;
            EXPECT_EQ(g_cameras[0].x, W + 2400 / upx);
            EXPECT_EQ(g_cameras[0].y, H - 600 / upy);
            EXPECT_EQ(g_cameras[1].x, W - (900 + upx - 1) / upx);
            EXPECT_EQ(g_cameras[1].y, H + (1800 + upy - 1) / upy);
        }
    }
    // Without a hook nothing is handed on and the frame is drawn all the same.
    ASSERT_EQ(SetCameraPointCallback(&nav_, nullptr), 0);
    g_cameras.clear();
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_TRUE(g_cameras.empty());
}

// A pool that cannot hold the frame's cell list or point buffer leaves the frame at its
// background; one without room for the area scratch loses the areas, and the rest is drawn.
TEST_F(FramePasses, FramesThatRunOutOfMemory) {
    LayCard();
    Open(1u << 20);
    const uint32_t cells = FRAME_CELL_CAPACITY * 4, points = FramePointBufferBytes();
    MapViewSetStageHook(nullptr, RecordStage);
    ASSERT_EQ(Frame(5000), 0);
    const int32_t blocks = EngineBlocks();
    struct Case {
        const char* what;
        uint32_t room; // the gap left by an engine block
        int32_t result;
        bool areas, roads;
    } cases[] = {
        {"no room for the cell list", cells / 2, DRAW_OUT_OF_MEMORY, false, false},
        {"no room for the point buffer", cells + points / 2, DRAW_OUT_OF_MEMORY, false, false},
        {"no room for the area scratch", cells + points + 40000, RENDER_OK, false, true},
        {"room for everything", cells + points + AREA_SCRATCH_BYTES + 80000, RENDER_OK, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cache gives up every unit it can, and the engine block takes the rest but `room`.
        ASSERT_EQ(EnterMapLock(nav_.mapInstance), 0);
        EnsurePoolRoom(nav_.mapInstance, nav_.mapInstance->poolSize - 64);
        LeaveMapLock(nav_.mapInstance);
        void* spacer = MapAlloc((uint32_t(PoolGapSize(nav_.mapInstance->pool)) - c.room) & ~3u);
        ASSERT_NE(spacer, nullptr);
        GfxFillSurface(1, 2, 3, 1);
        g_stages.clear();
        EXPECT_EQ(Frame(5000), c.result);
        const uint16_t background = uint16_t(ctx_->pen.backgroundColour);
        EXPECT_EQ(Pixel(1, 2, 2), background); // painted before anything can fail
        EXPECT_EQ(At(kVaduzX - 3000, kVaduzY) == Fill(kForest), c.areas);
        EXPECT_EQ(Count(STAGE_ROAD_ITEM), c.roads ? 1 : 0);
        EXPECT_EQ(g_stages.empty(), c.result != RENDER_OK);
        EXPECT_EQ(MapFree(spacer), 0);
        EXPECT_EQ(EngineBlocks(), blocks);
    }
}

} // namespace test_frame_passes
