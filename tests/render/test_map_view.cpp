// The map view's record, initialisation, setters and getters, busy mark and record sizes.
#include "render/render_result.h"
#include "render/view/map_view.h"
#include "render/labels/road_names.h"
#include "tests/render/render_fixture.h"

#include <gtest/gtest.h>

namespace test_map_view {

// Checks the map view against a context record that lives at the head of one memory block, with
// its tile record, traffic overlay, label engine and label pool laid out behind it. Most tests
// write fields of that context straight away, run Init or a setter, then read the fields back to
// see what was replaced, kept or refused. The viewChanged mark is state that the setters share, so
// a test clears it before each step that is meant to raise it. The last two tests need no fixture:
// one looks up record sizes by layer and kind, the other checks the block size and the answers
// given while no view exists.
TEST_F(MapViewTest, InitSetsTheStartValuesAndPointsIntoTheTail) {
    // The seeds tell replaced values from kept ones: dpiX and defaultScale start at 0 and must
    // come back as 90 and 8000, dpiY must keep its 200, and variant must fall from 5 to 0.
    ctx_->drawParams.dpiX = 0;
    ctx_->drawParams.dpiY = 200;
    ctx_->drawParams.defaultScale = 0;
    ctx_->variant = 5;
    Init();
    EXPECT_EQ(ctx_->initialised, 1);
    EXPECT_EQ(ctx_->viewChanged, 1);
    EXPECT_EQ(ctx_->perspective, 60);
    EXPECT_EQ(ctx_->tilt, 60);
    EXPECT_EQ(ctx_->variant, 0);
    EXPECT_EQ(ctx_->drawParams.defaultScale, 8000);
    EXPECT_EQ(ctx_->drawParams.dpiX, 90); // 0 is taken as 90
    EXPECT_EQ(ctx_->drawParams.dpiY, 200);
    EXPECT_EQ(ctx_->drawParams.birdsEyeScaleLevel, 1);
    EXPECT_EQ(ctx_->drawParams.horizonBandCount, 0);
    EXPECT_EQ(ctx_->drawParams.scaleBands2d, ctx_->styles.scaleBands2d);
    EXPECT_EQ(ctx_->drawParams.scaleBands3d, ctx_->styles.scaleBands3d);
    EXPECT_EQ(ctx_->pen.outlineColour, 0xFFFF);
    EXPECT_EQ(ctx_->pen.clipRight, 240);

    // Tile record, traffic overlay, label engine and its pool follow the context; the pool
    // ends the block.
    const uint8_t* base = block_.data();
    const auto* tile = reinterpret_cast<const uint8_t*>(ctx_->tileRecord);
    const auto* traffic = reinterpret_cast<const uint8_t*>(ctx_->trafficOverlay);
    const auto* labels = reinterpret_cast<const uint8_t*>(ctx_->labelEngine);
    // Each lower bound is the end of the record before it, so no two parts of the block can
    // overlap.
    EXPECT_GE(tile, base + sizeof(MapDrawContext));
    EXPECT_GE(traffic, tile + sizeof(MapTileRecord));
    EXPECT_GE(labels, traffic + sizeof(TmcOverlay));
    const auto* pool = static_cast<const uint8_t*>(ctx_->labelEngine->pool);
    EXPECT_GE(pool, labels + sizeof(LabelEngine));
    EXPECT_EQ(pool + LABEL_POOL_BYTES, base + block_.size());
    EXPECT_EQ(ctx_->tileRecord->tileSize, 256);
    EXPECT_EQ(ctx_->tileRecord->pixelsPerMetre, 4000);
    EXPECT_EQ(ctx_->tileRecord->parameters[0], 0xFF0000u);
    EXPECT_DOUBLE_EQ(ctx_->tileRecord->resolutionZoom0, 40075016.68557849 / 256);
    // The label engine starts with the map view's shield painters in its options.
    EXPECT_EQ(ctx_->labelEngine->ready, 1);
    // The callback table starts at number 101, so 108 lands in slot 7 and 109 in slot 8.
    EXPECT_EQ(ctx_->labelEngine->callbacks[108 - 101],
              reinterpret_cast<LabelCallback>(&MeasureShieldLabel));
    EXPECT_EQ(ctx_->labelEngine->callbacks[109 - 101],
              reinterpret_cast<LabelCallback>(&DrawShieldLabel));
}

TEST_F(MapViewTest, SettersMarkTheViewChangedOnlyForANewValue) {
    Init();
    // Init leaves the mark at 1, so without this reset the check after the setter would pass even
    // if the setter did nothing.
    ctx_->viewChanged = 0;
    EXPECT_EQ(MapViewSetColorScheme(1), 0);
    EXPECT_EQ(ctx_->colourScheme, 1);
    EXPECT_EQ(ctx_->viewChanged, 1);
    ctx_->viewChanged = 0;
    MapViewSetColorScheme(1);
    EXPECT_EQ(ctx_->viewChanged, 0);

    MapViewOption option{20, 24, 1};
    EXPECT_EQ(MapViewSetOption(&option), 0);
    EXPECT_EQ(ctx_->viewChanged, 1);
    ctx_->viewChanged = 0;
    EXPECT_EQ(MapViewSetOption(&option), 0);
    EXPECT_EQ(ctx_->viewChanged, 0);
    // Starts zeroed, so the 20, 24 and 1 read below can only have come from the getter.
    MapViewOption back{};
    EXPECT_EQ(MapViewGetOption(&back), 0);
    EXPECT_EQ(back.insetMargin, 20);
    EXPECT_EQ(back.insetArrowLength, 24);
    EXPECT_EQ(back.portrait, 1u);
    EXPECT_EQ(MapViewSetOption(nullptr), -1);
    EXPECT_EQ(MapViewGetOption(nullptr), -1);

    // New view parameters leave the mark alone: the drawing request compares with lastView.
    EXPECT_EQ(MapViewSetParams(1, 45, 50, 40), 0);
    EXPECT_EQ(ctx_->viewChanged, 0);
    uint32_t birdsEye = 0;
    uint16_t tilt = 0, perspective = 0, margin = 0;
    EXPECT_EQ(MapViewGetParams(&birdsEye, &tilt, &perspective, &margin), 0);
    EXPECT_EQ(birdsEye, 1u);
    EXPECT_EQ(tilt, 45);
    EXPECT_EQ(perspective, 50);
    EXPECT_EQ(margin, 40);
    // Screens without a 3D configuration pass a perspective of 0.
    MapViewSetParams(0, 0, 0, 40);
    // The perspective was 50 just before, so 60 shows that a 0 is replaced by the start value and
    // does not keep the previous one.
    EXPECT_EQ(ctx_->perspective, 60);
    EXPECT_EQ(ctx_->busy, 0);
}

TEST_F(MapViewTest, BusyMarkIsAFlagNotACounter) {
    EXPECT_EQ(MapViewBeginBusy(&nav_), 1);
    // The second begin returns 0 because the mark is already set, and it adds nothing: the single
    // end below clears both.
    EXPECT_EQ(MapViewBeginBusy(&nav_), 0);
    EXPECT_EQ(ctx_->busy, 1);
    EXPECT_EQ(MapViewEndBusy(&nav_), 1);
    EXPECT_EQ(ctx_->busy, 0);
    EXPECT_EQ(MapViewEndBusy(&nav_), 1);
    EXPECT_EQ(ctx_->busy, 0);
    // A context with no map view attached has nothing to mark, yet begin still reports 1, as does
    // end for a null context.
    NavContext empty{};
    EXPECT_EQ(MapViewBeginBusy(&empty), 1);
    EXPECT_EQ(MapViewEndBusy(nullptr), 1);
}

TEST_F(MapViewTest, HookSettersRefuseWhatTheyMust) {
    auto filter = [](const char16_t*, int32_t, int32_t, int32_t, int32_t) { return 0; };
    auto painter = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int16_t) { return 0; };
    EXPECT_EQ(SetSymbolFilterCallback(&nav_, nullptr), -1);
    EXPECT_EQ(SetSymbolFilterCallback(&nav_, filter), 0);
    // The cast turns the captureless lambda into the same function pointer that the setter
    // received, so the two can be compared.
    EXPECT_EQ(ctx_->symbolFilter, static_cast<SymbolFilterFn>(filter));
    EXPECT_EQ(SetDirectionMarkPainterA(&nav_, nullptr), -1);
    EXPECT_EQ(SetDirectionMarkPainterB(&nav_, painter), 0);
    EXPECT_EQ(ctx_->directionMarkPainterB, static_cast<DirectionMarkPainterFn>(painter));
    // These two clear with null and refuse only a missing context.
    auto camera = [](const ViewTransform*, int32_t, int32_t, int32_t, int32_t, int16_t) {};
    EXPECT_EQ(SetCameraPointCallback(&nav_, camera), 0);
    EXPECT_EQ(SetCameraPointCallback(&nav_, nullptr), 0);
    EXPECT_EQ(ctx_->cameraPointHook, nullptr);
    EXPECT_EQ(Set3dOverlayCallback(nullptr, nullptr), -1);
    SetMapViewVariant(&nav_, 0x101);
    EXPECT_EQ(ctx_->variant, 1);
    SetMapViewVariant(nullptr, 1);
    EXPECT_EQ(GetMapDrawParams(nullptr), nullptr);
    // The getter hands out the address of the live options inside the context, so writes through
    // it change the view itself.
    EXPECT_EQ(GetMapRenderOptions(&nav_), &ctx_->renderOptions);
}

TEST(RenderRecordSize, TableOfLayersAndKinds) {
    struct Case {
        int32_t layer, kind;
        // Bytes are in little-endian order: {5, 0, 1, 0} reads as 0x00010005, which has bit 16
        // set. For layer 1 kind 4 the signed length sits in bytes 8 and 9: 20 gives a size of 32,
        // while 0xFE, 0xFF reads as -2 and gives 0.
        uint8_t record[12];
        // A size of 0 means that the layer and kind have no valid record, which includes layers
        // outside the table such as -1 and 24.
        uint32_t size;
    } cases[] = {
        {0, 1, {5, 0, 1, 0}, 40}, // bit 16 set: 8 more
        {0, 2, {5, 0, 0, 0}, 32},
        {0, 1, {5, 0, 0x40, 0}, 32}, // bit 22 is outside bits 16-21
        {0, 3, {5, 0, 0, 0}, 0},
        {1, 3, {}, 8},
        {1, 4, {0, 0, 0, 0, 0, 0, 0, 0, 20, 0}, 32},
        {1, 4, {0, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF}, 0}, // negative length: damage
        {2, 5, {}, 24},
        {3, 11, {}, 40},
        {8, 12, {}, 24},
        {21, 14, {2, 0}, 32},
        {21, 15, {0, 0}, 24},
        {23, 17, {}, 28},
        {4, 5, {}, 0},
        {23, 16, {}, 0},
        {24, 5, {}, 0},
        {-1, 1, {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderRecordSize(c.layer, c.kind, c.record), c.size) << c.layer << "/" << c.kind;
}

TEST(MapViewSize, ContextAndTailWithThePool) {
    EXPECT_EQ(MapViewMemorySize(), sizeof(MapDrawContext) + sizeof(MapTileRecord) +
                                       sizeof(TmcOverlay) + sizeof(LabelEngine) + LABEL_POOL_BYTES);
    // Requests before the view exists.
    NavContext* saved = g_NavContext;
    // The global is shared with other tests, so it is put back at the end; EXPECT rather than
    // ASSERT lets the restore run even when a check fails.
    g_NavContext = nullptr;
    EXPECT_EQ(MapViewSetColorScheme(1), MAP_VIEW_NOT_READY);
    EXPECT_EQ(MapViewSetParams(0, 0, 60, 40), MAP_VIEW_NOT_READY);
    g_NavContext = saved;
}

} // namespace test_map_view
