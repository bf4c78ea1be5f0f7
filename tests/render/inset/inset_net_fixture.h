// The inset view on networks drawn in the card kit: guidance's fixture (compiled network, card,
// planner, guidance context with its road services) with the map view, the sample styles and
// the graphics surfaces beside it as the start-up lays them out (map surface 1, display 2, inset
// surface 3), and an independent model of the panel: the drawing's letters projected with the
// approach pointing up, in metres on a sphere, at the inset's scale.
#pragma once

#include "tests/guidance/engine/guidance_net_fixture.h"

#include "core/vehiclestate.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_surface.h"
#include "guidance/guidance_updates.h"
#include "render/overlay/inset_view.h"
#include "render/view/map_view.h"
#include "tools/framekit/frame_png.h"
#include "tools/stylekit/stylekit.h"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

// The panel of a landscape screen: the left half, the view anchored in its middle.
constexpr int32_t kPanelRight = 399, kPanelBottom = 479;
constexpr int32_t kAnchorX = 200, kAnchorY = 240;

struct ModelPoint {
    double x, y;
};

class InsetNetTest : public GuidanceNetTest {
public:
    void TearDown() override {
        if (g_GfxContext != nullptr) GfxDestroyContext();
        GuidanceNetTest::TearDown();
    }

    // The net, its styles and map view, the surfaces, guidance.
    void BuildInset(const std::string& net, const StyleSpec& style = SampleStyle()) {
        ASSERT_EQ(WriteStyleFiles(dir_.string(), style), "");
        Build(net);
        block_.assign(MapViewMemorySize(), 0);
        nav_.mapDraw = reinterpret_cast<MapDrawContext*>(block_.data());
        ctx_ = nav_.mapDraw;
        MapDrawParams& p = ctx_->drawParams;
        p.screenWidth = 800;
        p.screenHeight = 480;
        p.dpiX = p.dpiY = 180;
        p.mapSurface = 1;
        p.displaySurface = 2;
        p.anchorSurface = 3;
        ASSERT_EQ(MapViewInit(&nav_), 0);
        p.defaultScale = 4000;
        MapViewOption option{20, 24, 0};
        MapViewSetOption(&option);
        GfxSetScreenSize(800, 480, nullptr);
        ASSERT_EQ(GfxCreateContext(), 0);
        StartGuidance();
    }

    // Plans from -> to and puts the car at fraction f of the drawn link a-b.
    void DriveTo(char from, char to, char a, char b, double f) {
        NetRoute r;
        r.from.a = from;
        r.to.a = to;
        ASSERT_EQ(Plan(r), 0);
        const LinkAt l = Between(a, b);
        VehicleState& car = g_VehicleState;
        car.x = X(a) + int32_t(std::lround((X(b) - X(a)) * f));
        car.y = Y(a) + int32_t(std::lround((Y(b) - Y(a)) * f));
        car.cell = l.cell;
        car.link = int16_t(l.link);
        car.segment = 0;
        car.flags = 1u << 25 | 2u << 27 | (l.direction == 0 ? 1u << 29 : 0u);
        nav_.vehicle = &car;
        ASSERT_EQ(RestartGuidance(&nav_), 0);
    }

    int32_t Inset(int32_t redraw) {
        return MapViewDrawInset(0, 0, 0, 0, kPanelRight, kPanelBottom, kAnchorX, kAnchorY, 0, 0,
                                redraw);
    }

    // The model: screen point of a world point with the node `at` at the anchor and the
    // direction from `from` to `at` pointing up, at the view's scale.
    void Model(char from, char at) {
        modelFrom_ = from;
        modelAt_ = at;
    }
    ModelPoint Project(int32_t x, int32_t y) const {
        const double lat = Y(modelAt_) / 3600000.0 * M_PI / 180;
        const double r = 6371008.8, perUnit = M_PI / 180 / 3600000.0 * r;
        auto metres = [&](int32_t px, int32_t py) {
            return ModelPoint{(px - X(modelAt_)) * perUnit * std::cos(lat),
                              (py - Y(modelAt_)) * perUnit};
        };
        const ModelPoint a = metres(X(modelFrom_), Y(modelFrom_));
        const double len = std::hypot(a.x, a.y);
        const ModelPoint up{-a.x / len, -a.y / len}; // travel direction
        const ModelPoint right{up.y, -up.x};
        const ModelPoint p = metres(x, y);
        const double mpp = 4000 * 0.0254 / 180;
        return {kAnchorX + (p.x * right.x + p.y * right.y) / mpp,
                kAnchorY - (p.x * up.x + p.y * up.y) / mpp};
    }
    ModelPoint Project(char letter) const { return Project(X(letter), Y(letter)); }
    // The letters as a model polyline.
    std::vector<ModelPoint> Polyline(const std::string& letters) const {
        std::vector<ModelPoint> out;
        for (char c : letters)
            out.push_back(Project(c));
        return out;
    }

    static double SegmentDistance(const ModelPoint& p, const ModelPoint& a, const ModelPoint& b) {
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        const double t =
            l2 > 0 ? std::clamp(((p.x - a.x) * dx + (p.y - a.y) * dy) / l2, 0.0, 1.0) : 0.0;
        return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
    }
    static double Distance(const ModelPoint& p, const std::vector<ModelPoint>& line) {
        double best = 1e18;
        for (size_t i = 0; i + 1 < line.size(); ++i)
            best = std::min(best, SegmentDistance(p, line[i], line[i + 1]));
        if (line.size() == 1) best = std::hypot(p.x - line[0].x, p.y - line[0].y);
        return best;
    }

    // A palette colour of the sample style as the surfaces hold it.
    static uint16_t Colour(int32_t index, bool night = false) {
        // Built once: the tests ask per pixel, and a style is thousands of allocations.
        static const StyleSpec s = SampleStyle();
        const uint32_t bgr = (night ? s.nightPalette : s.dayPalette)[size_t(index)];
        return uint16_t(((bgr & 0xF8) << 8) | ((bgr >> 5) & 0x7E0) | ((bgr >> 19) & 0x1F));
    }
    static uint16_t Pixel(int16_t surface, int32_t x, int32_t y) {
        int16_t r[4];
        GfxGetSurfaceRect(r, surface);
        return GfxSurfaceBits(surface)[y * (r[2] + 1) + x];
    }
    // The panel's pixels of a colour (bit 0 aside: the pens keep it for their edge marks).
    static std::vector<ModelPoint> PixelsOf(int16_t surface, uint16_t colour) {
        std::vector<ModelPoint> out;
        for (int32_t y = 0; y <= kPanelBottom; ++y)
            for (int32_t x = 0; x <= kPanelRight; ++x)
                if ((Pixel(surface, x, y) & ~1u) == (colour & ~1u))
                    out.push_back({double(x), double(y)});
        return out;
    }

    // With NAVI_INSET_PICTURES=<folder> the display surface is kept there as <name>.png, to be
    // looked at.
    static void KeepPicture(const std::string& name) {
        const char* folder = std::getenv("NAVI_INSET_PICTURES");
        if (folder == nullptr) return;
        WriteFramePng(std::string(folder) + "/" + name + ".png", GfxSurfaceBits(2), 800, 480);
    }

    std::vector<uint8_t> block_;
    MapDrawContext* ctx_ = nullptr;
    char modelFrom_ = 0, modelAt_ = 0;
};
