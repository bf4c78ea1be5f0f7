// The drawing request: when the held frame is reused and when a new one is drawn, what the
// copy writes (exactly the request), overlapping block moves, the stages a request reports
// and the view handed to the post-draw overlay.
#include "tests/render/frame_fixture.h"

#include "render/render_result.h"

#include <algorithm>
#include <vector>

namespace test_draw_request {

std::vector<int32_t> g_stages;
std::vector<MapOverlayView> g_overlays;

void RecordStage(int16_t, const ViewTransform*, int32_t stage) {
    g_stages.push_back(stage);
}

int32_t RecordOverlay(NavContext*, MapOverlayView* view) {
    g_overlays.push_back(*view);
    return 0;
}

class DrawRequest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        g_stages.clear();
        g_overlays.clear();
        Open();
    }
    // The whole display as the request, anchored in its middle.
    int32_t Draw(int32_t x = kVaduzX, int32_t y = kVaduzY, int32_t scale = 5000, int16_t angle = 0,
                 int16_t force = 0) {
        return MapViewDraw(x, y, 0, 0, W - 1, H - 1, W / 2, H / 2, scale, angle, force);
    }
    // Every pixel of a surface its own value, so copies can be traced.
    void Number(int16_t surface) {
        int16_t r[4];
        GfxGetSurfaceRect(r, surface);
        uint16_t* p = GfxSurfaceBits(surface);
        for (int32_t i = 0; i < (r[2] + 1) * (r[3] + 1); ++i)
            p[i] = uint16_t(i * 7 + 1);
    }
};

TEST_F(DrawRequest, AnchorOutsideTheRectangleIsRefused) {
    const uint32_t before = ctx_->drawCount;
    EXPECT_EQ(MapViewDraw(kVaduzX, kVaduzY, 0, 0, 99, 59, 100, 30, 5000, 0, 0), DRAW_BAD_REQUEST);
    EXPECT_EQ(ctx_->frameDrawn, 0);
    EXPECT_EQ(ctx_->drawCount, before + 1);
    EXPECT_EQ(ctx_->busy, 0);
    ctx_->initialised = 0;
    EXPECT_EQ(Draw(), MAP_VIEW_NOT_READY);
}

TEST_F(DrawRequest, HeldFrameIsReusedUntilTheViewChanges) {
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(ctx_->frameDrawn, 1);
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(ctx_->frameDrawn, 0); // identical: copied only
    struct Case {
        const char* change;
        void (*apply)(MapDrawContext*);
        int32_t scale;
        int16_t angle;
        bool draws;
    } cases[] = {
        {"same", [](MapDrawContext*) {}, 5000, 0, false},
        {"scale", [](MapDrawContext*) {}, 6000, 0, true},
        {"angle", [](MapDrawContext*) {}, 6000, 30, true},
        {"angle 390 is 30", [](MapDrawContext*) {}, 6000, 390, false},
        {"scheme", [](MapDrawContext*) { MapViewSetColorScheme(1); }, 6000, 30, true},
        {"perspective", [](MapDrawContext*) { MapViewSetParams(0, 40, 50, 0); }, 6000, 30, true},
        {"tilt in 2D", [](MapDrawContext*) { MapViewSetParams(0, 45, 50, 0); }, 6000, 30, false},
    };
    for (const Case& c : cases) {
        c.apply(ctx_);
        ASSERT_EQ(Draw(kVaduzX, kVaduzY, c.scale, c.angle), 0) << c.change;
        EXPECT_EQ(ctx_->frameDrawn, c.draws ? 1 : 0) << c.change;
    }
    ASSERT_EQ(Draw(kVaduzX, kVaduzY, 6000, 30, 1), 0);
    EXPECT_EQ(ctx_->frameDrawn, 1) << "force";
}

TEST_F(DrawRequest, PanInsideTheMapSurfaceCopiesUnlessItIsTheDisplay) {
    ASSERT_EQ(Draw(), 0);
    const int32_t upx = ctx_->lastView.unitsPerPixelX;
    ASSERT_EQ(Draw(kVaduzX + 20 * upx), 0);
    EXPECT_EQ(ctx_->frameDrawn, 0);
    // Past the held frame: a new one.
    ASSERT_EQ(Draw(kVaduzX + (W / 2 + 20) * upx), 0);
    EXPECT_EQ(ctx_->frameDrawn, 1);
    // Map and display on one surface: any move draws.
    ctx_->drawParams.mapSurface = ctx_->drawParams.displaySurface = 2;
    ctx_->drawParams.anchorSurface = 2;
    ASSERT_EQ(Draw(), 0);
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(ctx_->frameDrawn, 0);
    ASSERT_EQ(Draw(kVaduzX + 20 * upx), 0);
    EXPECT_EQ(ctx_->frameDrawn, 1);
}

TEST_F(DrawRequest, WrappedWorldNarrowerThanTheSurfaceDrawsEveryTime) {
    ctx_->renderOptions.layerFlags |= LAYER_WRAP_LONGITUDE;
    const int32_t wide = MercatorScaleOfWorldSize(2 * W) + 1;
    for (int32_t i = 0; i < 3; ++i) {
        MapViewDraw(kVaduzX, kVaduzY, 0, 0, W - 1, H - 1, W / 2, H / 2, wide, 0, 0);
        EXPECT_EQ(ctx_->frameDrawn, 1) << i;
    }
    EXPECT_NE(ctx_->renderOptions.layerFlags & LAYER_WEB_MERCATOR, 0u);
    ASSERT_EQ(Draw(kVaduzX, kVaduzY, 5000), 0);
    ASSERT_EQ(Draw(kVaduzX, kVaduzY, 5000), 0);
    EXPECT_EQ(ctx_->frameDrawn, 0);
}

TEST_F(DrawRequest, BirdsEyeDrawsEveryTimeUntilATwoDimensionalRequest) {
    MapViewSetParams(1, 60, 60, 0);
    for (int32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(Draw(kVaduzX, kVaduzY, 400), 0);
        EXPECT_EQ(ctx_->frameDrawn, 1) << i;
        EXPECT_EQ(ctx_->lastView.mode, VIEW_BIRDS_EYE);
    }
    MapViewSetParams(0, 60, 60, 0);
    ASSERT_EQ(Draw(), 0);
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(ctx_->frameDrawn, 0);
    // The held frame is now 2D: a bird's-eye request after it draws once and then again.
    MapViewSetParams(1, 60, 60, 0);
    ASSERT_EQ(Draw(kVaduzX, kVaduzY, 400), 0);
    EXPECT_EQ(ctx_->frameDrawn, 1);
    ASSERT_EQ(Draw(kVaduzX, kVaduzY, 400), 0);
    EXPECT_EQ(ctx_->frameDrawn, 1);
}

TEST_F(DrawRequest, CopyWritesExactlyTheRequest) {
    ASSERT_EQ(Draw(), 0);
    Number(1);
    const uint16_t marker = 0xABCD;
    GfxFillSurface(0xFF, 0xFF, 0xFF, 2);
    uint16_t* display = GfxSurfaceBits(2);
    for (int32_t i = 0; i < W * H; ++i)
        display[i] = marker;
    // One pixel narrower and lower than the display, and off its corner.
    const int32_t left = 3, top = 2, right = W - 2, bottom = H - 2;
    ASSERT_EQ(MapViewDraw(kVaduzX, kVaduzY, left, top, right, bottom, W / 2, H / 2, 5000, 0, 0), 0);
    ASSERT_EQ(ctx_->frameDrawn, 0);
    ViewRequestRect req{left, top, right, bottom, int16_t(W / 2), int16_t(H / 2)};
    int32_t src[4];
    AnchorRectAtWorldPoint(src, kVaduzX, kVaduzY, &ctx_->lastView, &req);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const bool inside = x >= left && x <= right && y >= top && y <= bottom;
            const uint16_t want = inside ? Pixel(1, src[0] + x - left, src[1] + y - top) : marker;
            ASSERT_EQ(Pixel(2, x, y), want) << x << "," << y;
        }
}

TEST_F(DrawRequest, CopyAtTheMapSurfacesEdgeStaysInsideBothSurfaces) {
    // Map and display the same size: the request's source runs past the map surface's right
    // and bottom edges; what lies outside is not copied.
    ctx_->drawParams.mapSurface = 3;
    ctx_->drawParams.anchorSurface = 3;
    ASSERT_EQ(Draw(), 0);
    Number(3);
    uint16_t* display = GfxSurfaceBits(2);
    for (int32_t i = 0; i < W * H; ++i)
        display[i] = 0xABCD;
    ViewRequestRect req{0, 0, W - 1, H - 1, int16_t(W / 2 - 5), int16_t(H / 2 - 4)};
    ASSERT_EQ(CopyMapToScreen(kVaduzX, kVaduzY, &req, W / 2 - 5, H / 2 - 4), 0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const bool copied = x < W - 5 && y < H - 4;
            ASSERT_EQ(Pixel(2, x, y), copied ? Pixel(3, x + 5, y + 4) : 0xABCD) << x << "," << y;
        }
}

TEST_F(DrawRequest, OverlappingMovesMatchACopyThroughABuffer) {
    struct Case {
        int32_t sx, sy, w, h, dx, dy;
        bool moves;
    } cases[] = {
        {0, 0, 2 * W, 10, 0, 3, true},        // whole rows, down
        {0, 5, 2 * W, 10, 0, 2, true},        // whole rows, up
        {10, 10, 40, 30, 15, 14, true},       // down and right
        {10, 10, 40, 30, 6, 4, true},         // up and left
        {10, 10, 40, 30, 30, 10, true},       // same rows
        {10, 10, 40, 30, 10, 10, false},      // onto itself
        {2 * W - 20, 0, 30, 10, 0, 0, false}, // source outside
        {0, 0, 30, 10, 0, 2 * H - 5, false},  // target outside
    };
    for (const Case& c : cases) {
        Number(1);
        const uint16_t* p = GfxSurfaceBits(1);
        std::vector<uint16_t> want(p, p + 4 * W * H);
        if (c.moves) {
            std::vector<uint16_t> block;
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x)
                    block.push_back(want[size_t((c.sy + y) * 2 * W + c.sx + x)]);
            for (int32_t y = 0; y < c.h; ++y)
                for (int32_t x = 0; x < c.w; ++x)
                    want[size_t((c.dy + y) * 2 * W + c.dx + x)] = block[size_t(y * c.w + x)];
        }
        MoveSurfaceArea(1, c.sx, c.sy, c.w, c.h, c.dx, c.dy, 1);
        EXPECT_EQ(std::vector<uint16_t>(p, p + 4 * W * H), want)
            << c.sx << "," << c.sy << " " << c.w << "x" << c.h << " to " << c.dx << "," << c.dy;
    }
    // Between two surfaces nothing moves.
    Number(1);
    const std::vector<uint16_t> before(GfxSurfaceBits(1), GfxSurfaceBits(1) + 4 * W * H);
    MoveSurfaceArea(1, 0, 0, 10, 10, 5, 5, 2);
    EXPECT_EQ(std::vector<uint16_t>(GfxSurfaceBits(1), GfxSurfaceBits(1) + 4 * W * H), before);
}

TEST_F(DrawRequest, StagesAndThePostDrawOverlay) {
    MapViewSetStageHook(nullptr, RecordStage);
    Set3dOverlayCallback(&nav_, RecordOverlay);
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(g_stages, (std::vector<int32_t>{1, 9, 2, 6, 8, 4, 0}));
    ASSERT_EQ(g_overlays.size(), 1u);
    const MapOverlayView& o = g_overlays[0];
    const ViewTransform& held = ctx_->lastView;
    EXPECT_EQ(o.viewMode, 0);
    EXPECT_EQ(o.centreX, kVaduzX);
    EXPECT_EQ(o.scale, 5000);
    // The map surface is not the anchor surface: the request's own rectangle in map units.
    EXPECT_EQ(o.visibleRect[0], kVaduzX - (W / 2) * held.unitsPerPixelX);
    EXPECT_EQ(o.visibleRect[1], kVaduzY - (H - 1 - H / 2) * held.unitsPerPixelY);
    EXPECT_EQ(o.visibleRect[2] - o.visibleRect[0], (W - 1) * held.unitsPerPixelX);
    EXPECT_EQ(o.groundY, ((H - 1) >> 1) - H / 2);
    // A reused frame: no frame stages.
    g_stages.clear();
    ASSERT_EQ(Draw(), 0);
    EXPECT_EQ(g_stages, (std::vector<int32_t>{8, 4, 0}));
    // Aborted: the held frame is copied and the hook hears -1.
    g_stages.clear();
    ctx_->abort = 1;
    EXPECT_EQ(Draw(), DRAW_ABORTED);
    EXPECT_EQ(g_stages, (std::vector<int32_t>{-1}));
    EXPECT_EQ(g_overlays.size(), 2u);
    EXPECT_EQ(ctx_->busy, 0);
    MapOverlayView out;
    EXPECT_EQ(BuildOverlayView(ctx_, 0, 0, nullptr, nullptr, &out), -1);
}

// The overlay view keeps the fractions of a metre per pixel: at the scales of the 2D views a
// pixel is a metre or so, at the bird's-eye scales a tenth of one (the scale times the pixel's
// size, 2.54 cm / 96 here), stretched as the map's whole units per pixel stretch its drawing.
TEST_F(DrawRequest, OverlayViewKeepsTheMetresPerPixelAtEveryViewMode) {
    Set3dOverlayCallback(&nav_, RecordOverlay);
    struct Case {
        const char* what;
        uint32_t birdsEye;
        int32_t scale;
        int16_t angle;
        uint8_t mode;
    } cases[] = {
        {"north-up street scale", 0, 5000, 0, 0},
        {"north-up overview", 0, 2000000, 0, 0},
        {"rotated", 0, 8000, 30, 1},
        {"bird's-eye", 1, 450, 0, 2},
        {"bird's-eye close", 1, 150, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_overlays.clear();
        MapViewSetParams(c.birdsEye, c.birdsEye ? 60 : 0, 60, 0);
        ASSERT_EQ(Draw(kVaduzX, kVaduzY, c.scale, c.angle, 1), 0);
        ASSERT_EQ(g_overlays.size(), 1u);
        const MapOverlayView& o = g_overlays.back();
        const ViewTransform& held = ctx_->lastView;
        EXPECT_EQ(o.viewMode, c.mode);
        EXPECT_EQ(o.scale, c.scale);
        const double metres = c.scale * 0.0254 / 96;
        EXPECT_NEAR(held.metresPerPixelX, metres, metres * 1e-5);
        EXPECT_NEAR(held.metresPerPixelY, metres, metres * 1e-5);
        // The models go where the map's transform puts map points (whole units a pixel), at
        // the metres such a pixel holds.
        EXPECT_EQ(o.unitsPerPixelX, float(held.unitsPerPixelX));
        EXPECT_EQ(o.unitsPerPixelY, float(held.unitsPerPixelY));
        EXPECT_GT(o.unitsPerPixelX, 0.0f);
        const double stretch = std::sqrt(held.unitsPerPixelX / held.unitsPerPixelXf *
                                         held.unitsPerPixelY / held.unitsPerPixelYf);
        EXPECT_NEAR(o.metresPerPixelX, metres * stretch, metres * 1e-5);
        EXPECT_NEAR(o.metresPerPixelY, metres * stretch, metres * 1e-5);
        EXPECT_EQ(o.angle, c.angle);
        EXPECT_EQ(o.tilt, c.birdsEye ? 60 : 0);
    }
    MapViewSetParams(0, 0, 60, 0);
}

// A request the map surface cannot hold even with a new frame: the frame is drawn, nothing is
// copied, the request is refused, and the next request that fits is served.
TEST_F(DrawRequest, RequestThatEvenAFreshFrameCannotCoverIsRefused) {
    MapViewSetStageHook(nullptr, RecordStage);
    struct Case {
        const char* what;
        int32_t left, top, right, bottom, anchorX, anchorY;
    } cases[] = {
        {"wider than the map surface", 0, 0, 2 * W + 10, H - 1, W / 2, H / 2},
        {"taller than the map surface", 0, 0, W - 1, 2 * H, W / 2, H / 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_stages.clear();
        Number(2);
        const std::vector<uint16_t> display(GfxSurfaceBits(2), GfxSurfaceBits(2) + W * H);
        EXPECT_EQ(MapViewDraw(kVaduzX, kVaduzY, c.left, c.top, c.right, c.bottom, c.anchorX,
                              c.anchorY, 7000, 0, 1),
                  DRAW_BAD_REQUEST);
        EXPECT_EQ(ctx_->frameDrawn, 1);
        EXPECT_EQ(ctx_->viewChanged, 0);
        EXPECT_EQ(ctx_->busy, 0);
        EXPECT_EQ(std::vector<uint16_t>(GfxSurfaceBits(2), GfxSurfaceBits(2) + W * H), display);
        // The frame's own stages, no copy and no end of request.
        EXPECT_EQ(std::count(g_stages.begin(), g_stages.end(), 8), 0);
        EXPECT_EQ(std::count(g_stages.begin(), g_stages.end(), 0), 0);
        EXPECT_EQ(std::count(g_stages.begin(), g_stages.end(), 1), 1);
        // A request that fits is served again.
        ASSERT_EQ(Draw(kVaduzX, kVaduzY, 7000), 0);
        EXPECT_NE(std::vector<uint16_t>(GfxSurfaceBits(2), GfxSurfaceBits(2) + W * H), display);
    }
}

} // namespace test_draw_request
