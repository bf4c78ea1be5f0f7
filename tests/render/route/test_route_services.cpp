// The map view's route services on the kit's test route of the sample card: the route drawn in a
// style the caller names, and the distance from a point to the route's legs.
#include "tests/render/route/route_card_fixture.h"

#include "render/raster/row_spans.h"
#include "render/view/map_services.h"
#include "render/view/view_transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace test_route_services {

uint16_t Rgb565(uint32_t c) {
    return uint16_t(((c & 0xF8) << 8) | (((c >> 8) & 0xFC) << 3) | ((c >> 16) & 0xFF) >> 3);
}

class RouteServicesTest : public RouteCardTest {
public:
    void SetUp() override {
        RouteCardTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(BuildTestRoute(&route_), "");
        InstallServices();
        nav_.route = route_.Head();
    }
    // The colour of a system line style's line record in the sample styles.
    static uint16_t StyleColour(uint32_t id) {
        const StyleSpec style = SampleStyle();
        for (const ScaleStyle& s : style.scaleStyles)
            if (s.styleId == id && s.bandId == 0)
                return Rgb565(
                    style.dayPalette[size_t(style.lineStyles[size_t(s.lineIndex)].colourIndex)]);
        return 0;
    }
    // A view over the route's middle as the frame prepares it.
    ViewTransform RouteView(int32_t scale) {
        int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const KitRouteLink& l : route_.shapes)
            for (size_t i = 0; i + 1 < l.shape.size(); i += 2) {
                box[0] = std::min(box[0], l.shape[i]);
                box[1] = std::min(box[1], l.shape[i + 1]);
                box[2] = std::max(box[2], l.shape[i]);
                box[3] = std::max(box[3], l.shape[i + 1]);
            }
        ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(H)};
        ViewTransform v{};
        PrepareFrameView(&nav_, 1, (box[0] + box[2]) / 2, (box[1] + box[3]) / 2, &r, scale, 0, 0, 1,
                         &v);
        points_.assign(FramePointBufferBytes(), 0);
        spans_ = RowSpanTable{};
        spans_.capacity = ROW_SPAN_CAPACITY;
        spans_.entries = reinterpret_cast<RowSpan*>(points_.data() + 16000);
        v.pointBuffer = points_.data();
        v.rowSpans = &spans_;
        return v;
    }
    int32_t CountOf(uint16_t colour) {
        int32_t n = 0;
        for (int32_t y = 0; y < 2 * H; ++y)
            for (int32_t x = 0; x < 2 * W; ++x)
                n += Pixel(1, x, y) == colour;
        return n;
    }

    KitRoute route_;
    std::vector<uint8_t> points_;
    RowSpanTable spans_{};
};

// The style named by the caller gives the pen: an alternative route's style given a line of its
// own draws the same route in that line's colour and not in the route's; the caller's view is
// left as it was.
TEST_F(RouteServicesTest, RouteDrawnInTheStyleGiven) {
    const uint16_t route = StyleColour(10001);
    ASSERT_NE(route, 0);
    // Style 10002 takes, without outline, the first line record of another colour at least 5
    // pixels wide.
    StyleTables& t = ctx_->styles;
    ScaleStyle* alternative = nullptr;
    for (int32_t i = 0; i < ctx_->scaleStyleCount; ++i)
        if (t.scaleStyles[i].styleId == 10002) alternative = &t.scaleStyles[i];
    ASSERT_NE(alternative, nullptr);
    uint16_t other = 0;
    for (int16_t i = 0; i < STYLE_LINE_CAPACITY && other == 0; ++i) {
        const uint32_t bgr = t.dayPalette[t.lineStyles[i].colourIndex];
        const uint16_t c = Rgb565(bgr);
        if (t.lineStyles[i].width >= 5 && c != route && c != Rgb565(0x180C08) && c != 0) {
            alternative->lineIndex = i;
            alternative->outlineIndex = -1;
            other = c;
        }
    }
    ASSERT_NE(other, 0);
    ctx_->renderOptions.displayFlags &= ~0x000F0000u; // no direction marks
    struct Case {
        int32_t style;
        uint16_t drawn, absent;
    } cases[] = {{10001, route, other}, {10002, other, route}};
    for (const Case& c : cases) {
        ViewTransform view = RouteView(10000);
        ViewTransform before;
        std::memcpy(&before, &view, sizeof view);
        GfxFillSurface(8, 12, 24, 1); // 0x180C08: a colour no style here draws in
        EXPECT_EQ(DrawRouteWithStyle(&nav_.route->sectionList, &view, 1, c.style), 0) << c.style;
        EXPECT_GT(CountOf(c.drawn), 200) << c.style;
        EXPECT_EQ(CountOf(c.absent), 0) << c.style;
        EXPECT_EQ(std::memcmp(&before, &view, sizeof view), 0) << c.style;
    }
    EXPECT_EQ(DrawRouteWithStyle(&nav_.route->sectionList, nullptr, 1, 10001), -1);
}

// Every link point inside a leg lies on the route; the requested start lies beside it, no
// farther than its foot on the first link.
TEST_F(RouteServicesTest, DistanceToTheKitRoute) {
    const RouteSectionList& list = nav_.route->sectionList;
    ASSERT_EQ(list.count, 2u);
    for (uint32_t s = 0; s < list.count; ++s) {
        const RouteSection& leg = list.sections[s];
        for (uint32_t k = 0; k + 1 < RouteSectionLinkCount(leg); ++k) {
            const RouteLinkRecord* link = RouteSectionLink(list, leg, k);
            EXPECT_EQ(DistanceToRoute(link->x, link->y, 0), 0.0) << s << " " << k;
        }
    }
    const RouteSection& first = list.sections[0];
    const double foot = std::hypot(double(first.startX - first.firstPointX),
                                   double(first.startY - first.firstPointY));
    ASSERT_GT(foot, 10.0);
    const double d = DistanceToRoute(first.startX, first.startY, -1);
    EXPECT_GT(d, 0.0);
    EXPECT_LE(d, foot + 1e-6);
    nav_.route->present = 0;
    EXPECT_EQ(DistanceToRoute(first.startX, first.startY, -1), NO_ROUTE_DISTANCE);
    nav_.route->present = 1;
}

} // namespace test_route_services
