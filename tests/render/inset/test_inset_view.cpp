// The inset view drawn with guidance's real road services on drawn networks: a right turn, a
// left turn at a T junction and a roundabout exit (map form), a pictured junction (sketch form).
// The picture is checked against an independent model of the panel (the drawing's letters
// projected with the approach up, tests/render/inset/inset_net_fixture.h): the route's, the
// arrow's and the passed part's pixels lie along the projected route and cover it; the arrow
// starts 80 pixels before the manoeuvre point; the names keep off each other and the arrow.
#include "tests/render/inset/inset_net_fixture.h"

#include "core/navcontext.h"
#include "guidance/road_service_table.h"
#include "gfx/gfx_convex.h"
#include "render/frame/map_frame.h"
#include "render/raster/row_spans.h"
#include "render/view/render_slots.h"
#include "render/view/style_tables.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace test_inset_view {

// Sample style palette entries the inset draws with.
constexpr int32_t kRoute = 18, kRouteEdge = 19, kArrow = 46, kPassed = 14, kRoad = 11, kCasing = 12;

bool Same(uint16_t a, uint16_t b) {
    return (a & ~1u) == (b & ~1u); // the pens keep bit 0 for their edge marks
}

struct TurnCase {
    const char* net;
    char from, to;        // the route
    char carA, carB;      // the car's link
    double f;             // and where on it
    const char* route;    // the letters the route passes
    const char* roadsOff; // letters of ways that must show no road pixel ("" none)
};

class InsetMapForm : public InsetNetTest {
protected:
    // Where the model puts the manoeuvre point: the description's node, approached from the
    // letter before it on the route.
    void ModelFromDescription(const TurnCase& c) {
        InsetManeuverDescription d;
        std::memset(&d, 0, sizeof d);
        ASSERT_EQ(RoadService<DescribeUpcomingManeuverFn>(
                      &nav_, ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER)(&nav_, &d),
                  0);
        ASSERT_EQ(d.form & INSET_SKETCH_FORM, 0u);
        const char at = LetterAt(d.map.x, d.map.y);
        const std::string route = c.route;
        const size_t k = route.find(at);
        ASSERT_TRUE(at != 0 && k != std::string::npos && k > 0) << at;
        Model(route[k - 1], at);
    }
};

const TurnCase kTurns[] = {
    // Right from the primary road into the street south.
    {"crossroads", 'A', 'D', 'A', 'E', 0.6, "AED", ""},
    // Left at a T junction: north up the street to the top road, then west.
    {"cell_borders", 'F', 'A', 'F', 'B', 0.2, "FBA", ""},
    // Out of the roundabout at its north arm.
    {"roundabout", 'W', 'N', 'W', 'Q', 0.2, "WQRSPN", ""},
    // Back into the other branch of a fork, approached on a slant.
    {"yfork", 'C', 'D', 'C', 'B', 0.4, "CBD", ""},
};

TEST_F(InsetMapForm, RouteArrowAndPassedPartLieAlongTheProjectedRoute) {
    for (const TurnCase& c : kTurns) {
        SCOPED_TRACE(std::string(c.net) + " " + c.from + c.to);
        BuildInset(c.net);
        DriveTo(c.from, c.to, c.carA, c.carB, c.f);
        ASSERT_EQ(GetJunctionViewMode(&nav_) & 1, 1);
        ModelFromDescription(c);
        ASSERT_EQ(Inset(1), 0);
        KeepPicture(std::string("map_") + c.net);

        const InsetRouteState* s = InsetRouteOf(ctx_);
        ASSERT_GE(s->count, 2);
        ASSERT_GE(s->maneuverIndex, 1);
        // The manoeuvre point at the anchor, the approach running straight up to it.
        const GeoPoint m = s->points[s->maneuverIndex], before = s->points[s->maneuverIndex - 1];
        EXPECT_NEAR(m.x, kAnchorX, 2);
        EXPECT_NEAR(m.y, kAnchorY, 2);
        EXPECT_GT(before.y, m.y);
        EXPECT_LE(std::abs(before.x - m.x), 2);
        // The arrow starts 80 pixels (Manhattan) before the manoeuvre point, or at the start.
        int32_t back = 0;
        for (int32_t i = s->arrowStart; i < s->maneuverIndex; ++i)
            back += std::abs(s->points[i + 1].x - s->points[i].x) +
                    std::abs(s->points[i + 1].y - s->points[i].y);
        EXPECT_TRUE(s->arrowStart == 0 ? back <= 80 : std::abs(back - 80) <= 1) << back;
        EXPECT_GT(s->arrowEnd, s->maneuverIndex);

        // Pixels of the route, the arrow and the passed part along the projected route.
        const std::vector<ModelPoint> model = Polyline(c.route);
        const int32_t w = ctx_->viewOption.insetMargin;
        EXPECT_EQ(w, 14); // twice the arrow pen's width
        // Within the half width and two pixels, plus 2 % of the distance from the anchor: the
        // view rounds its map units per pixel to whole numbers.
        const struct {
            int32_t colour;
            double within;
            size_t atLeast;
        } colours[] = {{kRoute, 3.5 + 2, 200}, {kArrow, 2.0 * w + 2, 200}, {kPassed, 3.5 + 2, 20}};
        for (const auto& k : colours) {
            size_t n = 0, off = 0;
            double worst = 0;
            for (int32_t y = 0; y <= kPanelBottom; ++y)
                for (int32_t x = 0; x <= kPanelRight; ++x) {
                    if (!Same(Pixel(2, x, y), Colour(k.colour))) continue;
                    ++n;
                    const double d = Distance({double(x), double(y)}, model);
                    const double slack = 0.02 * std::hypot(x - kAnchorX, y - kAnchorY);
                    worst = std::max(worst, d - slack);
                    off += d > k.within + slack;
                }
            EXPECT_GE(n, k.atLeast) << "colour " << k.colour;
            EXPECT_EQ(off, 0u) << "colour " << k.colour << ": worst " << worst;
        }
        // The route drawn along its visible length (away from the panel's edge) up to its last
        // node before it first leaves the panel after the manoeuvre.
        int32_t samples = 0, covered = 0;
        const size_t at = std::string(c.route).find(modelAt_);
        auto inside = [](const ModelPoint& p) {
            return p.x >= 0 && p.y >= 0 && p.x <= kPanelRight && p.y <= kPanelBottom;
        };
        for (size_t i = 0; i + 1 < model.size(); ++i) {
            if (i >= at && !inside(model[i + 1])) break;
            const double len = std::hypot(model[i + 1].x - model[i].x, model[i + 1].y - model[i].y);
            for (double t = 0; t <= len; t += 2) {
                const double x = model[i].x + (model[i + 1].x - model[i].x) * t / len;
                const double y = model[i].y + (model[i + 1].y - model[i].y) * t / len;
                if (x < 8 || y < 8 || x > kPanelRight - 8 || y > kPanelBottom - 8) continue;
                ++samples;
                bool hit = false;
                for (int32_t dy = -2; dy <= 2 && !hit; ++dy)
                    for (int32_t dx = -2; dx <= 2 && !hit; ++dx) {
                        const uint16_t p = Pixel(2, int32_t(x) + dx, int32_t(y) + dy);
                        for (int32_t colour : {kRoute, kRouteEdge, kArrow, kPassed})
                            hit = hit || Same(p, Colour(colour));
                    }
                covered += hit;
            }
        }
        ASSERT_GT(samples, 50);
        EXPECT_GE(covered, samples * 95 / 100) << covered << " of " << samples;

        // Roads joined to the route around it, in their casing.
        EXPECT_GT(PixelsOf(2, Colour(kCasing)).size(), 100u);
        EXPECT_GT(PixelsOf(2, Colour(kRoad)).size(), 100u);

        // Names: none overlaps another or touches the arrow.
        const int32_t size = FontPixelSize(uint32_t(s->fontCode));
        ASSERT_GT(size, 0);
        for (int32_t i = 0; i < s->charCount; ++i) {
            const InsetPlacedChar& a = s->chars[i];
            EXPECT_FALSE(InsetCharTouchesArrow(s, a.x, a.y)) << i;
            for (int32_t j = i + 1; j < s->charCount; ++j)
                EXPECT_TRUE(std::abs(a.x - s->chars[j].x) >= size ||
                            std::abs(a.y - s->chars[j].y) >= size)
                    << i << " " << j;
        }
        FreeGuidanceContext(&nav_);
        guidance_ = nullptr;
        nav_.guidance = nullptr;
        TearDown();
        SetUp();
    }
}

// A second call with the same manoeuvre leaves the inset surface alone; redraw draws again. The
// overlays are drawn on the display after every copy.
TEST_F(InsetMapForm, ASecondCallDrawsNothingUnlessForced) {
    BuildInset("crossroads");
    DriveTo('A', 'D', 'A', 'E', 0.6);
    ASSERT_EQ(Inset(1), 0);
    const uint16_t marker = 0x1234;
    GfxSurfaceBits(3)[10 * 800 + 10] = marker;
    GfxSurfaceBits(2)[10 * 800 + 10] = 0;
    ASSERT_EQ(Inset(0), 0);
    EXPECT_EQ(Pixel(3, 10, 10), marker);
    EXPECT_EQ(Pixel(2, 10, 10), marker); // copied again
    ASSERT_EQ(Inset(1), 0);
    EXPECT_NE(Pixel(3, 10, 10), marker);
}

// Night: the same picture in the night palette, also when the panel stays on across the switch
// (the picture kept from the day is not current any more).
TEST_F(InsetMapForm, NightColours) {
    BuildInset("crossroads");
    DriveTo('A', 'D', 'A', 'E', 0.6);
    ASSERT_EQ(Inset(1), 0);
    ASSERT_EQ(MapViewSetColorScheme(1), 0);
    ASSERT_EQ(Inset(0), 0);
    EXPECT_GT(PixelsOf(2, Colour(kRoute, true)).size(), 200u);
    EXPECT_GT(PixelsOf(2, Colour(kArrow, true)).size(), 200u);
    EXPECT_EQ(PixelsOf(2, Colour(kArrow, false)).size(), 0u);
}

// Routes longer than the buffers: every route link read as 1,000 points zigzagging across the
// panel around the manoeuvre point. The route's screen points stop at the buffer's room, the
// state keeps 256 of them and no stored index points past them.
int32_t g_ZigX = 0, g_ZigY = 0;
int32_t LongLink(int16_t link, uint32_t cell, RoadLinkDetail* detail, int32_t, int32_t* points,
                 int32_t* count) {
    if (detail != nullptr) {
        std::memset(detail, 0, sizeof *detail);
        detail->cellId = cell;
        detail->linkId = link;
        detail->name[0] = u'路';
        detail->name[1] = u'口';
    }
    const int32_t n = count != nullptr ? std::min(*count, 1000) : 0;
    for (int32_t i = 0; points != nullptr && i < n; ++i) {
        points[2 * i] = g_ZigX + (i % 2 == 0 ? -400 : 400);
        points[2 * i + 1] = g_ZigY + (i % 50) * 20;
    }
    if (count != nullptr) *count = n;
    return 0;
}
int32_t FailingRead(int16_t, uint32_t, RoadLinkDetail*, int32_t, int32_t*, int32_t*) {
    return -1;
}
int32_t NoRouteLinks(NavContext*, int32_t, int32_t, int32_t, int32_t,
                     const InsetManeuverDescription*, int32_t, SketchLinkRecord*) {
    return 0;
}

TEST_F(InsetMapForm, RouteLongerThanTheBuffersKeepsItsIndicesInside) {
    BuildInset("crossroads");
    DriveTo('A', 'D', 'A', 'E', 0.6);
    g_ZigX = X('E');
    g_ZigY = Y('E');
    SetRoadService(&nav_, ROAD_SVC_READ_ROAD_LINK, LongLink);
    ASSERT_EQ(Inset(1), 0);
    const InsetRouteState* s = InsetRouteOf(ctx_);
    EXPECT_EQ(s->count, INSET_POINT_CAPACITY);
    for (int32_t index : {s->maneuverIndex, s->lastInside, s->arrowStart, s->arrowEnd})
        EXPECT_LT(index, s->count);
    EXPECT_LE(s->charCount, INSET_NAME_CHARS);
}

// Fake services: a missing description ends the picture with -1; missing ring services or a
// failing read leave the panel with its background and the codes of the passes.
TEST_F(InsetMapForm, MissingOrFailingServices) {
    BuildInset("crossroads");
    DriveTo('A', 'D', 'A', 'E', 0.6);
    const uint16_t background = Colour(24);
    {
        SetRoadService(&nav_, ROAD_SVC_LOCATE_ON_RING, NoRouteLinks);
        ASSERT_EQ(Inset(1), 0);
        EXPECT_TRUE(Same(Pixel(2, kAnchorX, kAnchorY), background));
        EXPECT_EQ(InsetRouteOf(ctx_)->count, 0);
    }
    {
        InstallRoadServiceTable(&nav_);
        SetRoadService(&nav_, ROAD_SVC_READ_ROAD_LINK, FailingRead);
        ASSERT_EQ(Inset(1), 0);
        EXPECT_EQ(InsetRouteOf(ctx_)->count, 0);
        EXPECT_FALSE(PixelsOf(2, Colour(kCasing)).empty()); // the roads still drawn
        EXPECT_TRUE(PixelsOf(2, Colour(kRoute)).empty());
    }
    {
        InstallRoadServiceTable(&nav_);
        nav_.roadServices.slots[ROAD_SVC_COLLECT_LINKS] = nullptr;
        ViewTransform view{};
        const ViewRequestRect rect{0, 0, kPanelRight, kPanelBottom, kAnchorX, kAnchorY};
        InsetManeuverDescription d;
        std::memset(&d, 0, sizeof d);
        EXPECT_EQ(DrawInsetMap(&view, &rect, 1, &d, 3), -1);
        d.form = INSET_SKETCH_FORM;
        EXPECT_EQ(DrawJunctionSketch(&rect, 1, &d, 3, &view), -1);
        EXPECT_EQ(Inset(1), 0);
    }
    nav_.roadServices.slots[ROAD_SVC_DESCRIBE_UPCOMING_MANEUVER] = nullptr;
    EXPECT_EQ(Inset(1), -1);
}

// The sketch at a pictured junction (A-B-C with the side street B-D, the route A-B-D): the route
// runs up the panel from A to B's far end, the side road is drawn, the arrow head stands where
// the route leaves the panel; without route links there is no arrow.
class InsetSketch : public InsetNetTest {};

TEST_F(InsetSketch, TheRouteRunsUpThePanelToItsArrowHead) {
    BuildInset("../../guidance/junction/nets/picture_steps");
    DriveTo('A', 'D', 'A', 'B', 0.5);
    ASSERT_EQ(GetJunctionViewMode(&nav_), 4);
    ASSERT_EQ(Inset(1), 0);
    KeepPicture("sketch_picture_steps");
    InsetManeuverDescription d;
    std::memset(&d, 0, sizeof d);
    ASSERT_EQ(RoadSvc_DescribeUpcomingManeuver(&nav_, &d), 0);
    ASSERT_EQ(d.form, INSET_SKETCH_FORM);
    // A below B, one above the other.
    const ViewTransform& view = ctx_->auxView;
    int32_t ax = 0, ay = 0, bx = 0, by = 0;
    ASSERT_EQ(MapWorldToScreen(&view, d.sketch.ax, d.sketch.ay, &ax, &ay), 0);
    ASSERT_EQ(MapWorldToScreen(&view, d.sketch.bx, d.sketch.by, &bx, &by), 0);
    EXPECT_GT(ay, by);
    EXPECT_LE(std::abs(ax - bx), 2) << ax << "," << ay << " " << bx << "," << by << " heading "
                                    << d.sketch.heading << " angle " << view.angle;
    EXPECT_EQ(LetterAt(d.sketch.ax, d.sketch.ay), 'A');
    EXPECT_EQ(LetterAt(d.sketch.bx, d.sketch.by), 'D');
    // The route's pixels along A-B-D as the view projects the letters.
    std::vector<ModelPoint> route;
    for (char c : std::string("ABD")) {
        int32_t x = 0, y = 0;
        MapWorldToScreen(&view, X(c), Y(c), &x, &y);
        route.push_back({double(x), double(y)});
    }
    const std::vector<ModelPoint> pixels = PixelsOf(2, Colour(kRoute));
    ASSERT_GT(pixels.size(), 300u);
    const int32_t arrowReach = ctx_->viewOption.insetArrowLength + 2;
    size_t off = 0;
    for (const ModelPoint& p : pixels)
        off += Distance(p, route) > 4.5 + 2 + arrowReach;
    EXPECT_EQ(off, 0u);
    // The arrow head: a filled triangle wider than the line where the route leaves the panel.
    size_t wide = 0;
    for (int32_t y = 0; y <= kPanelBottom; ++y) {
        int32_t run = 0, best = 0;
        for (int32_t x = 0; x <= kPanelRight; ++x) {
            run = Same(Pixel(2, x, y), Colour(kRoute)) ? run + 1 : 0;
            best = std::max(best, run);
        }
        wide += best > 14;
    }
    EXPECT_GT(wide, 3u);

    SetRoadService(&nav_, ROAD_SVC_LOCATE_ON_RING, NoRouteLinks);
    ASSERT_EQ(Inset(1), 0);
    EXPECT_TRUE(PixelsOf(2, Colour(kRoute)).empty());
    // Drawn once more only when forced.
    InstallRoadServiceTable(&nav_);
    GfxSurfaceBits(3)[5 * 800 + 5] = 0x1234;
    ASSERT_EQ(Inset(0), 0);
    EXPECT_EQ(Pixel(3, 5, 5), 0x1234);
}

// A style whose panel picture (10018) names a picture: the map screens' painter draws it under
// the roads (the other tests' panels, without one, take the colours of 20002).
uint32_t g_AskedPicture = 0;
int32_t PaintPanel(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t id, int16_t surface) {
    g_AskedPicture = id;
    if (id != 777) return -1;
    GfxFillRect(x, y, x + w - 1, y + h - 1, 0, 0x00FF00, 0x00FF00, surface);
    return 1;
}

TEST_F(InsetMapForm, ThePanelPictureOfTheStyleLiesUnderTheRoads) {
    StyleSpec style = SampleStyle();
    style.areaStyles.push_back({24, 12, 1, 0, 777});
    style.areaStyleLinks.push_back({10018, int16_t(style.areaStyles.size() - 1), 0});
    BuildInset("crossroads", style);
    DriveTo('A', 'D', 'A', 'E', 0.6);
    const RenderSlots saved = g_RenderSlots;
    g_RenderSlots.DrawInsetSymbol = PaintPanel;
    ASSERT_EQ(Inset(1), 0);
    g_RenderSlots = saved;
    EXPECT_EQ(g_AskedPicture, 777u);
    const uint16_t green = 0x07E0;
    EXPECT_TRUE(Same(Pixel(2, 20, 20), green));
    EXPECT_TRUE(Same(Pixel(2, kPanelRight - 20, kPanelBottom - 20), green));
    EXPECT_GT(PixelsOf(2, Colour(kRoute)).size(), 200u); // drawn over it
}

// The car projected on the panel's bottom edge draws no passed part; a little above it, it does.
TEST_F(InsetMapForm, TheCarOnTheBottomEdgeDrawsNoPassedPart) {
    BuildInset("crossroads");
    DriveTo('A', 'D', 'A', 'E', 0.6);
    ASSERT_EQ(Inset(1), 0);
    const ViewTransform view = ctx_->auxView;
    auto passedAt = [&](int32_t sy) {
        int32_t x = 0, y = 0;
        EXPECT_EQ(MapScreenToWorld(&view, int16_t(kAnchorX), int16_t(sy), &x, &y), 0);
        int32_t px = 0, py = 0;
        MapWorldToScreen(&view, x, y, &px, &py);
        EXPECT_EQ(py, sy);
        g_VehicleState.x = x;
        g_VehicleState.y = y;
        GfxFillSurface(0, 0, 0, 2);
        RowSpanTable spans{};
        std::vector<uint8_t> rows(FramePointBufferBytes());
        spans.capacity = ROW_SPAN_CAPACITY;
        spans.entries = reinterpret_cast<RowSpan*>(rows.data());
        ViewTransform v = view;
        v.rowSpans = &spans;
        EXPECT_EQ(DrawInsetPassedRoute(ctx_, &v, 2), 0);
        return PixelsOf(2, Colour(kPassed)).size();
    };
    EXPECT_EQ(passedAt(view.screenRect[3]), 0u);
    EXPECT_GT(passedAt(view.screenRect[3] - 30), 50u);
}

// A leg marked passed is not drawn: with the route's only leg passed there is no route to draw.
TEST_F(InsetMapForm, APassedLegIsNotDrawn) {
    BuildInset("crossroads");
    DriveTo('A', 'D', 'A', 'E', 0.6);
    ASSERT_EQ(Inset(1), 0);
    EXPECT_FALSE(PixelsOf(2, Colour(kRoute)).empty());
    nav_.route->sectionList.sections[0].marks |= 1u << 16;
    ASSERT_EQ(Inset(1), 0);
    EXPECT_TRUE(PixelsOf(2, Colour(kRoute)).empty());
    EXPECT_EQ(InsetRouteOf(ctx_)->count, 0);
    EXPECT_GT(PixelsOf(2, Colour(kCasing)).size(), 100u); // the roads around stay
}

} // namespace test_inset_view
