// The inset view's route geometry: the arrow's points and head, the cuts and the trim of the
// route, the connection marks of the roads around the manoeuvre, and the sketch's ring, scale,
// end heading and box edge.
#include "mapdb/geom_int.h"
#include "render/overlay/inset_route.h"
#include "tests/render/render_fixture.h"

#include <vector>

namespace test_inset_route {

// The pair second and secondNode gives the start node as a neighbouring cell numbers it; left at
// 0, the link has no such second identity. The record is zeroed first, so its flags begin without
// a mark and a test sees just what the call under test sets.
SketchLinkRecord Entry(uint32_t cell, int16_t a, int16_t b, uint32_t second = 0,
                       uint16_t secondNode = 0) {
    SketchLinkRecord e{};
    e.cellId = cell;
    e.startNode = a;
    e.endNode = b;
    e.startNeighbourCell = second;
    e.startNeighbourNode = secondNode;
    return e;
}

// Connection spreads from road to road. Link 0 meets the route at node 2; link 1 shares no node
// with the route but joins through link 0's node 3. Links 2 and 3 meet each other at node 21, yet
// no chain leads from them to the route, so they stay unmarked.
TEST(InsetRoute, RoadsAreMarkedWhenTheyReachTheRouteOverSharedEnds) {
    const SketchLinkRecord route[1] = {Entry(7, 1, 2, 9, 5)};
    std::vector<SketchLinkRecord> links = {
        Entry(7, 2, 3),                     // shares node 2 with the route
        Entry(7, 3, 4),                     // through the first
        Entry(7, 20, 21), Entry(7, 21, 22), // share a node with each other only
        Entry(9, 5, 6), // the route's node 5 as its neighbouring cell numbers it
        Entry(7, 0, 0), // node numbers that are not positive share nothing
        Entry(8, 2, 3), // node 2 of another cell
    };
    const bool connected[] = {true, true, false, false, true, false, false};
    links[5].flags = INSET_CONNECTED; // a stale mark goes
    MarkRouteConnectedLinks(route, 1, links.data(), int32_t(links.size()));
    // The mask picks out the mark bits before the comparison, so other bits in flags cannot change
    // the outcome.
    for (size_t i = 0; i < links.size(); ++i)
        EXPECT_EQ((links[i].flags & INSET_MARK_MASK) == INSET_CONNECTED, connected[i]) << i;
    // Connected is reported as 0, not as 1. Index 99 lies beyond the 7 links and gives -1.
    EXPECT_EQ(IsLinkConnectedToRoute(links.data(), int32_t(links.size()), 1), 0);
    EXPECT_EQ(IsLinkConnectedToRoute(links.data(), int32_t(links.size()), 99), -1);
}

// The foot of (150, 10) on the line is (150, 0), halfway along the second segment, and it becomes
// an end point of the part that is kept. The reversed cut swaps the side that keepTail selects,
// but the kept points stay in their stored order.
TEST(InsetRoute, CutsKeepThePartUpToOrFromTheFoot) {
    const std::vector<GeoPoint> line = {{0, 0}, {100, 0}, {200, 0}};
    const struct {
        bool reversed;
        int32_t keepTail;
        std::vector<GeoPoint> kept;
    } cases[] = {
        {false, 0, {{0, 0}, {100, 0}, {150, 0}}},
        {false, 1, {{150, 0}, {200, 0}}},
        {true, 0, {{150, 0}, {200, 0}}},
        {true, 1, {{0, 0}, {100, 0}, {150, 0}}},
    };
    for (const auto& c : cases) {
        // The cut rewrites the array in place, so each case starts from a fresh copy. The returned
        // count says how many points at the front of p are still meaningful.
        std::vector<GeoPoint> p = line;
        const int32_t n = c.reversed ? CutPolylineAtPointReversed(150, 10, c.keepTail, 3, p.data())
                                     : CutPolylineAtPoint(150, 10, c.keepTail, 3, p.data());
        // A wrong count has to end the test here, because the loop below uses n to index both p
        // and the expected points.
        ASSERT_EQ(n, int32_t(c.kept.size())) << c.reversed << c.keepTail;
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(p[size_t(i)].x, c.kept[size_t(i)].x);
            EXPECT_EQ(p[size_t(i)].y, c.kept[size_t(i)].y);
        }
    }
    // A single point has no segment for a foot to fall on, so the result is -1 and not a count.
    GeoPoint one{0, 0};
    EXPECT_EQ(CutPolylineAtPoint(5, 5, 0, 1, &one), -1);
}

class InsetRouteView : public MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        Init();
        // The arrow cases rest on this margin: it is the w of their notes, so w + 80 comes to 100
        // pixels and 2w to 40.
        ctx_->viewOption.insetMargin = 20;
        state_ = InsetRouteOf(ctx_);
        ClearInsetRoute(state_);
    }
    InsetRouteState* state_ = nullptr;
};

// Distances run along the route from the manoeuvre. In the second case the manoeuvre is 50 from
// the start (30 across, 40 down), less than 80, so the arrow begins at point 0. In the last case
// two short segments cover s = 20, the limit is 20 + 40 = 60, and the new point lands at x = 160.
TEST_F(InsetRouteView, ArrowStartsEightyPixelsBeforeTheManoeuvreAndEndsPastIt) {
    // The out list is the whole route after the insertions, not just the arrow. maneuver is an
    // index into points and maneuverOut one into out, so they differ by one where a start point
    // was inserted.
    struct Case {
        const char* what;
        std::vector<GeoPoint> points;
        int32_t maneuver;
        std::vector<GeoPoint> out;
        int32_t start, maneuverOut, end;
    } cases[] = {
        // Back 80 on the first segment; forward the first segment is long: a point at w + 80.
        {"straight",
         {{0, 0}, {200, 0}, {400, 0}},
         1,
         {{0, 0}, {120, 0}, {200, 0}, {300, 0}, {400, 0}},
         1,
         2,
         3},
        {"manoeuvre near the start",
         {{0, 0}, {30, 40}, {300, 40}},
         1,
         {{0, 0}, {30, 40}, {130, 40}, {300, 40}},
         0,
         1,
         2},
        // Exactly 80 back at a point: no insertion.
        {"eighty at a point",
         {{0, 0}, {50, 0}, {80, 0}, {90, 0}},
         2,
         {{0, 0}, {50, 0}, {80, 0}, {90, 0}},
         0,
         2,
         3},
        // The route ends within the limit: the arrow ends at its last point.
        {"short after",
         {{0, 0}, {100, 0}, {130, 0}},
         1,
         {{0, 0}, {20, 0}, {100, 0}, {130, 0}},
         1,
         2,
         3},
        // Short segments after the manoeuvre, then a long one: the limit becomes s + 2w.
        {"later segment",
         {{0, 0}, {100, 0}, {110, 0}, {120, 0}, {400, 0}},
         1,
         {{0, 0}, {20, 0}, {100, 0}, {110, 0}, {120, 0}, {160, 0}, {400, 0}},
         1,
         2,
         5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearInsetRoute(state_);
        std::vector<GeoPoint> p = c.points;
        // Up to two points are inserted, one for the start and one for the end of the arrow, so
        // the array needs two places beyond the count that is passed.
        p.resize(p.size() + 2);
        // This index is both input and output: it must be set after the clear, and the call moves
        // it on when a point goes in before it.
        state_->maneuverIndex = c.maneuver;
        const int32_t n =
            InsertInsetArrowPoints(ctx_, nullptr, 0, p.data(), int32_t(c.points.size()));
        ASSERT_EQ(n, int32_t(c.out.size()));
        for (int32_t i = 0; i < n; ++i) {
            EXPECT_EQ(state_->points[i].x, c.out[size_t(i)].x) << i;
            EXPECT_EQ(state_->points[i].y, c.out[size_t(i)].y) << i;
        }
        EXPECT_EQ(state_->arrowStart, c.start);
        EXPECT_EQ(state_->maneuverIndex, c.maneuverOut);
        EXPECT_EQ(state_->arrowEnd, c.end);
    }
}

// Old index 0 stays. Old index 1 moves to 2 behind the first insertion, and old indices 2 and 3
// move to 4 and 5 behind both. The name segments and lastInside have to follow, or they would
// refer to other points of the route.
TEST_F(InsetRouteView, InsertionsMoveTheIndicesBehindThemAndNoneLeavesTheKeptPoints) {
    std::vector<GeoPoint> p = {{0, 0}, {200, 0}, {400, 0}, {500, 0}, {0, 0}, {0, 0}};
    InsetNameSegment names[2] = {};
    names[0].first = 0;
    names[0].last = 1;
    names[1].first = 2;
    names[1].last = 3;
    state_->maneuverIndex = 1;
    state_->lastInside = 3;
    ASSERT_EQ(InsertInsetArrowPoints(ctx_, names, 2, p.data(), 4), 6);
    // (120, 0) went in at 1 and (300, 0) at 3.
    EXPECT_EQ(names[0].first, 0);
    EXPECT_EQ(names[0].last, 2);
    EXPECT_EQ(names[1].first, 4);
    EXPECT_EQ(names[1].last, 5);
    EXPECT_EQ(state_->lastInside, 5);

    // A route of 300 points with its manoeuvre at 280: 256 are kept, every index among them.
    std::vector<GeoPoint> longRoute;
    for (int32_t i = 0; i < 300; ++i)
        longRoute.push_back({10 * i, 0});
    longRoute.resize(302);
    ClearInsetRoute(state_);
    // The manoeuvre and the last inside point both lie beyond the 256 points that are kept, so
    // these indices have to change for the checks below to hold.
    state_->maneuverIndex = 280;
    state_->lastInside = 299;
    names[1].first = 270;
    names[1].last = 299;
    EXPECT_EQ(InsertInsetArrowPoints(ctx_, names, 2, longRoute.data(), 300), 256);
    EXPECT_EQ(state_->count, 256);
    // names[0] is left out because its 0 and 2 from the first part are already below 256.
    for (int32_t index : {state_->maneuverIndex, state_->lastInside, state_->arrowStart,
                          state_->arrowEnd, names[1].first, names[1].last})
        EXPECT_LT(index, 256);
}

// With a size of 10 the tip lies 10 beyond the arrow end, in the direction of the segment that
// ends there, and the base lies 10 before it. For an end at (100, 100) that gives x = 110 for the
// tip and x = 90 for the base.
TEST_F(InsetRouteView, ArrowHeadAroundTheArrowEnd) {
    state_->count = 2;
    state_->points[0] = {0, 100};
    state_->points[1] = {100, 100};
    state_->arrowEnd = 1;
    InsetTriangle t{};
    ASSERT_EQ(InsetArrowHeadTriangle(ctx_, 10, &t), 0);
    EXPECT_EQ(t.tip.x, 110);
    EXPECT_EQ(t.tip.y, 100);
    EXPECT_EQ(t.left.x, 90);
    EXPECT_EQ(t.right.x, 90);
    // The base is twice the size across. Taking the absolute difference leaves open which of the
    // two corners is the upper one.
    EXPECT_EQ(std::abs(t.left.y - t.right.y), 20);
    // Down the screen: the tip below.
    state_->points[1] = {0, 200};
    ASSERT_EQ(InsetArrowHeadTriangle(ctx_, 10, &t), 0);
    EXPECT_EQ(t.tip.x, 0);
    EXPECT_EQ(t.tip.y, 210);
    // A negative arrowEnd means there is no arrow, and the call reports that instead of giving a
    // triangle.
    state_->arrowEnd = -1;
    EXPECT_EQ(InsetArrowHeadTriangle(ctx_, 10, &t), -1);
}

TEST_F(InsetRouteView, TrimKeepsThePartInsideTheClipRectangle) {
    ctx_->pen.clipLeft = 0;
    ctx_->pen.clipTop = 0;
    ctx_->pen.clipRight = 99;
    ctx_->pen.clipBottom = 99;
    // The route enters the rectangle between points 1 and 2, at x = 0, and leaves it between
    // points 3 and 4, at x = 99, since the right and bottom limits are themselves inside. The
    // crossings replace the outer points, so six points become four.
    std::vector<GeoPoint> p = {{-100, 50}, {-50, 50}, {50, 50}, {60, 60}, {150, 60}, {300, 60}};
    InsetNameSegment names[1] = {};
    names[0].first = 1;
    names[0].last = 3;
    state_->maneuverIndex = 3;
    // The points are trimmed in place. One place is lost at the front, so the manoeuvre moves from
    // 3 to 2 and the name from 1..3 to 0..2.
    ASSERT_EQ(TrimInsetRouteToClip(ctx_, names, 1, p.data(), 6), 4);
    const GeoPoint expected[4] = {{0, 50}, {50, 50}, {60, 60}, {99, 60}};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(p[size_t(i)].x, expected[i].x) << i;
        EXPECT_EQ(p[size_t(i)].y, expected[i].y) << i;
    }
    EXPECT_EQ(state_->maneuverIndex, 2);
    EXPECT_EQ(names[0].first, 0);
    EXPECT_EQ(names[0].last, 2);
    // This segment spans the rectangle's whole width but runs above it at y = -10, so no point is
    // left and the count is 0, which is not an error.
    std::vector<GeoPoint> outside = {{-10, -10}, {200, -10}};
    EXPECT_EQ(TrimInsetRouteToClip(ctx_, nullptr, 0, outside.data(), 2), 0);
}

// Ten items go into eight places, so items 0 and 1 are overwritten. Index 0 is the oldest item
// still held and index 7 the newest. The ring works in the caller's storage, which has to live as
// long as the ring.
TEST(InsetSketchParts, RingKeepsTheNewestItems) {
    GeoPoint storage[8];
    PointRing ring;
    ASSERT_EQ(PointRingInit(&ring, storage, 8, sizeof(GeoPoint)), 0);
    for (int32_t i = 0; i < 10; ++i) {
        const GeoPoint p{i, -i};
        ASSERT_EQ(PointRingPush(&ring, &p, 1), 0);
    }
    GeoPoint out{};
    ASSERT_EQ(PointRingGet(&ring, 0, &out), 0);
    EXPECT_EQ(out.x, 2); // the third pushed
    ASSERT_EQ(PointRingGet(&ring, 7, &out), 0);
    EXPECT_EQ(out.x, 9);
    EXPECT_EQ(PointRingGet(&ring, 8, &out), -1);
    EXPECT_EQ(PointRingGet(&ring, -1, &out), -1);
    // A capacity of 0 is refused, and a push on that ring then fails as well.
    PointRing none;
    EXPECT_EQ(PointRingInit(&none, storage, 0, sizeof(GeoPoint)), -1);
    EXPECT_EQ(PointRingPush(&none, &out, 1), -1);
}

// Headings are in degrees and turn clockwise on the screen, because y grows downwards. Two equal
// points give no direction, and the answer is then 90. The position returned is that of the last
// point pushed.
TEST(InsetSketchParts, EndHeadingAndBoxEdge) {
    const struct {
        GeoPoint a, b;
        int32_t heading;
    } cases[] = {{{0, 0}, {10, 0}, 0},
                 {{0, 0}, {0, 10}, 90}, // down the screen
                 {{0, 0}, {-10, 0}, 180},
                 {{5, 5}, {5, 5}, 90}};
    for (const auto& c : cases) {
        GeoPoint storage[8];
        PointRing ring;
        PointRingInit(&ring, storage, 8, sizeof(GeoPoint));
        PointRingPush(&ring, &c.a, 1);
        PointRingPush(&ring, &c.b, 1);
        int32_t x = 0, y = 0, heading = 0;
        ASSERT_EQ(SketchRouteEndHeading(&ring, &x, &y, &heading), 0);
        EXPECT_EQ(heading, c.heading) << c.b.x << "," << c.b.y;
        EXPECT_EQ(x, c.b.x);
        EXPECT_EQ(y, c.b.y);
    }
    GeoPoint storage[8];
    PointRing ring;
    PointRingInit(&ring, storage, 8, sizeof(GeoPoint));
    int32_t heading = 0;
    // With no points in the ring the call fails and also sets the heading to -1.
    EXPECT_EQ(SketchRouteEndHeading(&ring, nullptr, nullptr, &heading), -1);
    EXPECT_EQ(heading, -1);
    // The box is left, top, right, bottom: (10, 50) lies on the left edge and (50, 220) on the
    // bottom one.
    const int32_t box[4] = {10, 20, 110, 220};
    EXPECT_EQ(PointOnBoxEdge({10, 50}, box), 1);
    EXPECT_EQ(PointOnBoxEdge({50, 220}, box), 1);
    EXPECT_EQ(PointOnBoxEdge({50, 50}, box), 0);
}

TEST_F(InsetRouteView, SketchScaleShowsBothPointsWithAQuarterEitherSide) {
    int32_t bands[] = {1000, 2000, 5000, 10000, 20000};
    ctx_->drawParams.scaleBands2d = bands;
    ctx_->drawParams.scaleBandCount2d = 5;
    ctx_->drawParams.dpiX = ctx_->drawParams.dpiY = 90;
    const int32_t x = 419475240, y = 169707600;
    double mx = 0, my = 0;
    ASSERT_EQ(MetresPerUnit(x + 500, y, &mx, &my), 0);
    // 1,000 units east-west (less north-south): extent 1,500 units across 200 pixels.
    const double needed = 1500.0 / (200 * 0.0254 / 90) * mx;
    // The largest band is the fallback. The bands ascend, so the first one that is not below the
    // needed scale is also the smallest that will do.
    int32_t expected = 20000;
    for (int32_t b : bands)
        if (b >= int32_t(needed)) {
            expected = b;
            break;
        }
    int32_t cx = 0, cy = 0;
    // The first point is the eastern one, so the midpoint has to come out right for a negative
    // difference in x too.
    EXPECT_EQ(FitSketchScale(x + 1000, y, x, y + 300, 200, 150, &cx, &cy), expected);
    EXPECT_EQ(cx, x + 500);
    EXPECT_EQ(cy, y + 150);
    // Beyond the largest band: the last band.
    EXPECT_EQ(FitSketchScale(x, y, x + 900000, y, 200, 150, &cx, &cy), 20000);
}

// The result is 1 for a placed name, 0 for a dropped one and -1 when the character store has no
// room. Placed characters are appended to the state, so the later steps of this test depend on the
// earlier ones.
TEST_F(InsetRouteView, NamesArePlacedOutsideTheArrowInReadingOrder) {
    ViewTransform view{};
    view.screenRect[0] = view.screenRect[1] = 0;
    view.screenRect[2] = view.screenRect[3] = 399;
    // The arrow along y = 200 from x 0 to 100; the name's road goes on east, or comes back west.
    state_->count = 2;
    state_->points[0] = {0, 200};
    state_->points[1] = {100, 200};
    state_->arrowStart = 0;
    state_->arrowEnd = 1;
    const int32_t size = 12;
    // The record is zeroed, so length counts up from 0 and the text needs no terminator written
    // after it.
    auto name = [](int32_t first, int32_t last, const char16_t* text) {
        InsetNameSegment s{};
        s.first = first;
        s.last = last;
        while (text[s.length] != 0)
            s.text[s.length] = text[s.length], ++s.length;
        return s;
    };
    const GeoPoint east[4] = {{0, 200}, {100, 200}, {100, 100}, {380, 100}};
    ASSERT_EQ(PlaceInsetNameChars(ctx_, &view, east, 4, name(2, 3, u"ABC"), size), 1);
    ASSERT_EQ(state_->charCount, 3);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(state_->chars[i].ch, u"ABC"[i]);
        EXPECT_EQ(state_->chars[i].y, 100);
        if (i > 0) {
            // More than size - 1 means steps of at least 12 pixels, so characters of this size do
            // not overlap.
            EXPECT_GT(state_->chars[i].x, state_->chars[i - 1].x + size - 1);
        }
    }
    // Running west: the characters are taken from the end.
    const GeoPoint west[4] = {{0, 200}, {100, 200}, {380, 300}, {150, 300}};
    // These characters follow ABC, in places 3 to 5. The road runs from x = 380 back to 150, so Z
    // is stored first and lies furthest right, and the name still reads XYZ from left to right.
    ASSERT_EQ(PlaceInsetNameChars(ctx_, &view, west, 4, name(2, 3, u"XYZ"), size), 1);
    EXPECT_EQ(state_->chars[3].ch, u'Z');
    EXPECT_GT(state_->chars[3].x, state_->chars[5].x);
    // Inside the arrow: dropped; the same place again: overlaps; too short: none.
    EXPECT_EQ(PlaceInsetNameChars(ctx_, &view, east, 4, name(0, 1, u"Q"), size), 0);
    EXPECT_EQ(PlaceInsetNameChars(ctx_, &view, east, 4, name(2, 3, u"ABC"), size), 0);
    const GeoPoint stub[4] = {{0, 200}, {100, 200}, {200, 50}, {230, 50}};
    EXPECT_EQ(PlaceInsetNameChars(ctx_, &view, stub, 4, name(2, 3, u"LONGNAME"), size), 0);
    // The stub is 30 pixels long and eight characters of 12 need 96. The three dropped names have
    // added nothing to the count.
    EXPECT_EQ(state_->charCount, 6);
    // 30 placed and a name of 12: the room of 40 ends the placement.
    state_->charCount = 30;
    const GeoPoint far[4] = {{0, 200}, {100, 200}, {0, 20}, {399, 20}};
    // 30 + 12 = 42 is over the room of 40, and the name is refused as a whole: no part of it stays
    // in the count.
    EXPECT_EQ(PlaceInsetNameChars(ctx_, &view, far, 4, name(2, 3, u"ABCDEFGHIJKL"), 8), -1);
    EXPECT_EQ(state_->charCount, 30);
    state_->charCount = 28; // room for 12 more
    EXPECT_EQ(PlaceInsetNameChars(ctx_, &view, far, 4, name(2, 3, u"ABCDEFGHIJKL"), 8), 1);
    EXPECT_EQ(state_->charCount, 40);
}

// Both tests must hold: the point lies in the widened box, and the product is not positive. At
// (103, 200) the product is 0, as it is on the arrow itself, so there it is the box that rules the
// point out.
TEST_F(InsetRouteView, CharactersTouchingTheArrow) {
    state_->count = 2;
    state_->points[0] = {0, 200};
    state_->points[1] = {100, 200};
    state_->arrowStart = 0;
    state_->arrowEnd = 1;
    const struct {
        int32_t x, y;
        bool touches;
    } cases[] = {
        {50, 200, true},  // on it
        {50, 202, true},  // below (screen y down) within the widened box: the product is negative
        {50, 198, false}, // above: the product is positive
        {50, 190, false}, // outside the box
        {103, 200, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InsetCharTouchesArrow(state_, c.x, c.y), c.touches) << c.x << "," << c.y;
}

} // namespace test_inset_route
