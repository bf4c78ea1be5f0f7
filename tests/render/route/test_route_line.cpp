// The route line on the sample card: the kit's route of two legs along named streets of Vaduz,
// drawn through the frame with the installed road services and with table-driven fakes for the
// cases the card's level-1 route does not reach.
#include "tests/render/route/route_card_fixture.h"

#include "mapdb/cell_grid.h"
#include "mapdb/geom_double.h"
#include "render/frame/route_line.h"
#include "render/view/map_view.h"
#include "render/raster/row_spans.h"
#include "render/view/view_transform.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

namespace test_route_line {

using Shape = std::vector<int32_t>;

// Fakes of the road services: shapes, expansions and level maps from tables of the test.
struct FakeRoads {
    std::map<std::pair<uint32_t, int32_t>, Shape> shapes;
    bool readFails = false;
    std::map<std::pair<uint32_t, int32_t>, std::vector<LinkListEntry>> connected;
    bool connectedFails = false;
    std::map<std::pair<uint32_t, int32_t>, std::vector<LinkListEntry>> levelMap;
    std::vector<int32_t> resolveRooms; // the room each resolve call was given
    std::vector<int32_t> resolveLists; // the list count of each call
    int32_t resolveWrites = -1;        // answer this many pairs (when >= 0) whatever the room
    int32_t expansions = 0;            // calls of the route-link expansion
};
FakeRoads* g_Fake = nullptr;

int32_t FakeReadShape(int16_t link, uint32_t cell, int32_t* points, int32_t* count, int32_t*,
                      uint16_t*) {
    const int32_t room = *count;
    *count = 0;
    if (g_Fake->readFails) return -1;
    auto it = g_Fake->shapes.find({cell, link});
    if (it == g_Fake->shapes.end()) {
        *count = room;
        return RoadSvc_ReadLinkShape(link, cell, points, count, nullptr, nullptr);
    }
    const int32_t n = int32_t(it->second.size() / 2);
    if (n > room) return -1;
    std::copy(it->second.begin(), it->second.end(), points);
    *count = n;
    return 0;
}

int32_t FakeConnected(uint32_t cell, int16_t link, LinkListEntry* out, int32_t capacity,
                      int16_t* count) {
    *count = 0;
    if (g_Fake->connectedFails) return -1;
    auto it = g_Fake->connected.find({cell, link});
    if (it == g_Fake->connected.end())
        return RoadSvc_ExpandConnectedLinks(cell, link, out, capacity, count);
    const int32_t n = std::min<int32_t>(capacity, int32_t(it->second.size()));
    std::copy(it->second.begin(), it->second.begin() + n, out);
    *count = int16_t(n);
    return 0;
}

int32_t CountedExpandRouteLink(NavContext* nav, uint32_t routeCell, int16_t routeLink,
                               int32_t noCheck, uint32_t baseCell, int16_t baseLink,
                               const RouteLinkExpansion** out) {
    ++g_Fake->expansions;
    return RoadSvc_ExpandRouteLink(nav, routeCell, routeLink, noCheck, baseCell, baseLink, out);
}

int32_t FakeMapLevels(NavContext*, uint32_t target, uint32_t cell, int16_t link, LinkListEntry* out,
                      int32_t capacity) {
    auto it = g_Fake->levelMap.find({cell, link});
    if (it == g_Fake->levelMap.end()) return 0;
    const int32_t n = std::min<int32_t>(capacity, int32_t(it->second.size()));
    int32_t written = 0;
    for (int32_t i = 0; i < n; ++i)
        if (it->second[size_t(i)].cell == target) out[written++] = it->second[size_t(i)];
    return written;
}

int32_t FakeResolve(uint32_t cell, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                    const LinkListEntry* list, int32_t count, LevelMatch* out, int32_t* pairs) {
    g_Fake->resolveRooms.push_back(*pairs);
    g_Fake->resolveLists.push_back(count);
    if (g_Fake->resolveWrites >= 0) {
        const int32_t n = std::min(*pairs, g_Fake->resolveWrites);
        for (int32_t i = 0; i < n; ++i)
            out[i] = LevelMatch{1, int16_t(i % std::max(count, 1))};
        *pairs = g_Fake->resolveWrites; // claims more than it wrote
        return 0;
    }
    return RoadSvc_ResolveLinkLevels(cell, x0, y0, x1, y1, list, count, out, pairs);
}

// A pixel of the route's colour: each channel within one step (the pen's joins may leave the
// low blue bits changed).
bool Same565(uint16_t a, uint16_t b) {
    auto near = [](int32_t p, int32_t q) { return std::abs(p - q) <= 1; };
    return near(a >> 11, b >> 11) && near((a >> 5) & 63, (b >> 5) & 63) &&
           near((a & 31) >> 1, (b & 31) >> 1);
}

uint16_t Rgb565(uint32_t c) {
    return uint16_t(((c & 0xF8) << 8) | (((c >> 8) & 0xFC) << 3) | ((c >> 16) & 0xFF) >> 3);
}

class RouteLineTest : public RouteCardTest {
public:
    void SetUp() override {
        RouteCardTest::SetUp();
        if (IsSkipped()) return;
        g_Fake = &fake_;
        ASSERT_EQ(BuildTestRoute(&route_), "");
        const StyleSpec style = SampleStyle();
        for (const ScaleStyle& s : style.scaleStyles)
            if (s.styleId == 10001 && s.bandId == 0) {
                const LineStyle& line = style.lineStyles[size_t(s.lineIndex)];
                routeColour_ = Rgb565(style.dayPalette[size_t(line.colourIndex)]);
                halfWidth_ = line.width / 2.0;
            }
        ASSERT_GT(halfWidth_, 0);
    }
    void TearDown() override {
        g_Fake = nullptr;
        RouteCardTest::TearDown();
    }

    // The route's box and a view over it on the map surface.
    void RouteCentre(int32_t* x, int32_t* y) const {
        int32_t box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const KitRouteLink& l : route_.shapes)
            for (size_t i = 0; i + 1 < l.shape.size(); i += 2) {
                box[0] = std::min(box[0], l.shape[i]);
                box[1] = std::min(box[1], l.shape[i + 1]);
                box[2] = std::max(box[2], l.shape[i]);
                box[3] = std::max(box[3], l.shape[i + 1]);
            }
        *x = (box[0] + box[2]) / 2;
        *y = (box[1] + box[3]) / 2;
    }
    // A view as the frame prepares it (raster set to the map surface), with point and span
    // buffers of the test.
    ViewTransform ViewAt(int32_t scale, int32_t x, int32_t y, int16_t angle = 0) {
        ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(H)};
        ViewTransform v{};
        PrepareFrameView(&nav_, 1, x, y, &r, scale, angle, 0, 1, &v);
        points_.assign(FramePointBufferBytes(), 0);
        spans_ = RowSpanTable{};
        spans_.capacity = ROW_SPAN_CAPACITY;
        spans_.entries = reinterpret_cast<RowSpan*>(points_.data() + 16000);
        v.pointBuffer = points_.data();
        v.rowSpans = &spans_;
        return v;
    }
    // The pixels of the route's colour on the map surface.
    std::vector<std::pair<int32_t, int32_t>> RoutePixels() {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int32_t y = 0; y < 2 * H; ++y)
            for (int32_t x = 0; x < 2 * W; ++x)
                if (Same565(Pixel(1, x, y), routeColour_)) out.push_back({x, y});
        return out;
    }
    void InstallKit() { InstallServices(); }
    void InstallFakes() {
        InstallServices();
        SetRoadService(&nav_, ROAD_SVC_READ_LINK_SHAPE, FakeReadShape);
        SetRoadService(&nav_, ROAD_SVC_EXPAND_CONNECTED_LINKS, FakeConnected);
        SetRoadService(&nav_, ROAD_SVC_MAP_LINK_BETWEEN_LEVELS, FakeMapLevels);
        SetRoadService(&nav_, ROAD_SVC_EXPAND_ROUTE_LINK, CountedExpandRouteLink);
        SetRoadService(&nav_, ROAD_SVC_RESOLVE_LINK_LEVELS, FakeResolve);
    }

    // The walk into a collecting buffer: the world points of each piece.
    std::vector<Shape> Walk(RouteSectionList* list, ViewTransform* view) {
        uint32_t cells[FRAME_CELL_CAPACITY];
        int32_t cellCount = FRAME_CELL_CAPACITY;
        EXPECT_EQ(CollectVisibleCells(1, view, cells, &cellCount), 0);
        uint32_t total = 0;
        for (uint32_t s = 0; s < list->count; ++s)
            total += RouteSectionLinkCount(list->sections[s]);
        std::vector<RouteLinkRef> refs(total + 1);
        std::vector<RouteLinkPos> positions(total + 1);
        std::vector<uint8_t> expansion(ROUTE_EXPANSION_BYTES);
        std::vector<int32_t> world(2 * 4000), parts(256);
        RoutePolylineBuffer b{};
        b.mode = 1;
        b.worldPoints = world.data();
        b.capacity = 4000;
        b.partCounts = parts.data();
        b.partCapacity = 256;
        b.partIndex = 1;
        WalkRouteSections(&nav_, list, view, 1, cells, cellCount, refs.data(), positions.data(),
                          total, expansion.data(), &b, 0);
        std::vector<Shape> pieces;
        if (b.count > 0) parts[size_t(b.partIndex - 1)] = b.partPoints;
        int32_t at = 0;
        for (int32_t p = 0; p < b.partIndex && b.count > 0; ++p) {
            pieces.emplace_back(world.begin() + 2 * at,
                                world.begin() + 2 * (at + parts[size_t(p)]));
            at += parts[size_t(p)];
        }
        return pieces;
    }

    KitRoute route_;
    FakeRoads fake_;
    std::vector<uint8_t> points_;
    RowSpanTable spans_{};
    uint16_t routeColour_ = 0;
    double halfWidth_ = 0;
};

// The distance from a pixel to the projected polyline of the route's shapes.
double DistanceToShapes(const std::vector<Shape>& screen, double x, double y) {
    double best = 1e18;
    for (const Shape& s : screen)
        for (size_t i = 0; i + 3 < s.size(); i += 2)
            best = std::min(best, PointSegmentDistanceD(x, y, s[i], s[i + 1], s[i + 2], s[i + 3]));
    return best;
}

// The kit's route: two legs meeting at a junction, each link driven towards the next, in the
// records' layout (level 1, direction bit, end points, counts, first-link indices).
TEST_F(RouteLineTest, KitRouteLaysOutTwoLegsAlongTheStreets) {
    PlannedRoute* head = route_.Head();
    const RouteSectionList& list = head->sectionList;
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(head->present, 1);
    EXPECT_EQ(head->list, &head->sectionList);
    const uint32_t n0 = RouteSectionLinkCount(list.sections[0]);
    const uint32_t n1 = RouteSectionLinkCount(list.sections[1]);
    EXPECT_GE(n0, 2u);
    EXPECT_GE(n1, 2u);
    EXPECT_EQ(list.sections[1].firstLink, n0);
    EXPECT_EQ(uint32_t(head->linkCount), n0 + n1);
    // The legs meet: the first ends where the second starts, at its first link's start node.
    EXPECT_EQ(list.sections[0].lastPointX, list.sections[1].firstPointX);
    EXPECT_EQ(list.sections[0].lastPointY, list.sections[1].firstPointY);
    EXPECT_EQ(list.sections[0].endFlag, 1);
    EXPECT_EQ(list.sections[1].startFlag, 1);
    for (uint32_t i = 0; i < n0 + n1; ++i) {
        const RouteLinkRecord& r = list.links[i];
        const KitRouteLink& l = route_.shapes[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(RouteLinkLevel(r), 1u);
        EXPECT_EQ(CellLevel(int32_t(r.cell)), 1);
        EXPECT_EQ(RouteLinkDirection(r), l.direction);
        EXPECT_GT(RouteLinkLengthM(r), 0);
        // The record's point is the driving end of its shape, and the next link starts there.
        const size_t last = l.shape.size() - 2;
        const int32_t ex = l.direction != 0 ? l.shape[0] : l.shape[last];
        const int32_t ey = l.direction != 0 ? l.shape[1] : l.shape[last + 1];
        EXPECT_LE(std::abs(r.x - ex) + std::abs(r.y - ey), 4);
        if (i + 1 < n0 + n1 && i + 1 != n0) {
            const KitRouteLink& m = route_.shapes[i + 1];
            const size_t ml = m.shape.size() - 2;
            const int32_t sx = m.direction != 0 ? m.shape[ml] : m.shape[0];
            const int32_t sy = m.direction != 0 ? m.shape[ml + 1] : m.shape[1];
            EXPECT_LE(std::abs(r.x - sx) + std::abs(r.y - sy), 4);
        }
    }
}

// An independent walk of the same links' shapes, projected with the frame's transform (north-up,
// marks off): every route-coloured pixel lies within the pen's half-width (plus one) of it, and
// every visible point of it lies under a route pixel.
TEST_F(RouteLineTest, NorthUpRouteAgreesWithItsLinksShapes) {
    InstallKit();
    nav_.route = route_.Head();
    ctx_->renderOptions.displayFlags &= ~0x000F0000u;
    int32_t cx = 0, cy = 0;
    RouteCentre(&cx, &cy);
    const int32_t scale = 10000;
    ASSERT_EQ(Frame(scale, 0, cx, cy), 0);
    const ViewTransform view = ViewAt(scale, cx, cy);
    std::vector<Shape> screen;
    for (const KitRouteLink& l : route_.shapes) {
        Shape s;
        for (size_t i = 0; i + 1 < l.shape.size(); i += 2) {
            int32_t x = 0, y = 0;
            MapWorldToScreen(&view, l.shape[i], l.shape[i + 1], &x, &y);
            s.push_back(x);
            s.push_back(y);
        }
        screen.push_back(s);
    }
    const auto pixels = RoutePixels();
    ASSERT_GT(pixels.size(), 200u);
    for (const auto& [x, y] : pixels)
        ASSERT_LE(DistanceToShapes(screen, x, y), halfWidth_ + 1.0) << x << "," << y;
    // Inner links are drawn whole; of the end links what lies between the feet.
    const RouteSectionList& list = route_.head.sectionList;
    int32_t checked = 0;
    for (uint32_t s = 0; s < list.count; ++s) {
        const uint32_t first = list.sections[s].firstLink;
        const uint32_t n = RouteSectionLinkCount(list.sections[s]);
        for (uint32_t k = 1; k + 1 < n; ++k) {
            const Shape& p = screen[first + k];
            for (size_t i = 0; i + 1 < p.size(); i += 2) {
                if (p[i] < 1 || p[i + 1] < 1 || p[i] >= 2 * W - 1 || p[i + 1] >= 2 * H - 1)
                    continue;
                EXPECT_TRUE(Same565(Pixel(1, p[i], p[i + 1]), routeColour_))
                    << p[i] << "," << p[i + 1];
                ++checked;
            }
        }
    }
    EXPECT_GT(checked, 5);
}

// The edge cases of the walk, collected as pieces of world points. At a level-2 scale the
// route's links lie in one visible cell, so the walk meets them in driving order.
TEST_F(RouteLineTest, WalkEdgeCases) {
    InstallKit();
    int32_t cx = 0, cy = 0;
    RouteCentre(&cx, &cy);
    ViewTransform view = ViewAt(20000, cx, cy);
    RouteSectionList& list = route_.Head()->sectionList;
    const RouteSection leg0 = list.sections[0], leg1 = list.sections[1];
    const int32_t parent = CellIdAtLevel(2, int32_t(list.links[0].cell), nullptr);
    for (const RouteLinkRecord& r : route_.links)
        ASSERT_EQ(CellIdAtLevel(2, int32_t(r.cell), nullptr), parent)
            << "the kit route no longer lies in one level-2 cell";
    ASSERT_GE(RouteSectionLinkCount(leg0), 3u);

    // Links sharing their end nodes and legs sharing their junction make one chain.
    std::vector<Shape> pieces = Walk(&list, &view);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0][0], leg0.firstPointX);
    EXPECT_EQ(pieces[0][1], leg0.firstPointY);
    EXPECT_EQ(pieces[0][pieces[0].size() - 2], leg1.lastPointX);
    EXPECT_EQ(pieces[0].back(), leg1.lastPointY);
    size_t points = 0;
    for (const KitRouteLink& l : route_.shapes)
        points += l.shape.size() / 2;
    EXPECT_LT(pieces[0].size() / 2, points); // shared points once, end links cut at the feet

    // A passed leg is not drawn; the next one starts from its own start.
    list.sections[0].marks |= 1u << 16;
    pieces = Walk(&list, &view);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0][0], leg1.firstPointX);
    EXPECT_EQ(pieces[0][1], leg1.firstPointY);
    list.sections[0] = leg0;

    // A gap: the second link's shape moved away breaks the chain before and after it, and is a
    // piece of its own in driving order.
    InstallFakes();
    const KitRouteLink& inner = route_.shapes[leg0.firstLink + 1];
    Shape moved = inner.shape;
    for (int32_t& v : moved)
        v += 300;
    fake_.shapes[{inner.cell, inner.link}] = moved;
    if (inner.direction != 0)
        for (size_t i = 0, j = moved.size() / 2 - 1; i < j; ++i, --j) {
            std::swap(moved[2 * i], moved[2 * j]);
            std::swap(moved[2 * i + 1], moved[2 * j + 1]);
        }
    pieces = Walk(&list, &view);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1], moved);
    fake_.shapes.clear();
}

// A one-link leg is the part of its link between the feet of its start and end, in shape order,
// also when the end lies before the start along the shape.
TEST_F(RouteLineTest, OneLinkLegBetweenItsFeet) {
    InstallKit();
    int32_t cx = 0, cy = 0;
    RouteCentre(&cx, &cy);
    ViewTransform view = ViewAt(10000, cx, cy);
    // The longest link of the route, alone in a leg of its own.
    size_t pick = 0;
    for (size_t i = 0; i < route_.shapes.size(); ++i)
        if (route_.shapes[i].shape.size() > route_.shapes[pick].shape.size()) pick = i;
    const KitRouteLink& l = route_.shapes[pick];
    const size_t n = l.shape.size() / 2;
    ASSERT_GE(n, 4u) << "the route's longest link has too few points for the case";
    RouteLinkRecord record = route_.links[pick];
    record.flags &= ~(1u << 16); // driven along its shape
    // Feet on segments 0 and n-2 (their middles); the leg's start/end points lie on them.
    auto middle = [&](size_t s) {
        return std::pair<int32_t, int32_t>{(l.shape[2 * s] + l.shape[2 * s + 2]) / 2,
                                           (l.shape[2 * s + 1] + l.shape[2 * s + 3]) / 2};
    };
    struct Case {
        const char* what;
        size_t startSegment, endSegment;
    } cases[] = {{"forward", 0, n - 2}, {"end before start", n - 2, 0}, {"one segment", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RouteSection leg{};
        std::tie(leg.startX, leg.startY) = middle(c.startSegment);
        std::tie(leg.endX, leg.endY) = middle(c.endSegment);
        leg.firstPointX = leg.startX;
        leg.firstPointY = leg.startY;
        leg.lastPointX = leg.endX;
        leg.lastPointY = leg.endY;
        leg.marks = 1u << 18;
        RouteSectionList one{1, 1, 0, 0, &leg, &record};
        const std::vector<Shape> pieces = Walk(&one, &view);
        ASSERT_EQ(pieces.size(), 1u);
        const Shape& p = pieces[0];
        const size_t lo = std::min(c.startSegment, c.endSegment);
        const size_t hi = std::max(c.startSegment, c.endSegment);
        if (lo == hi) {
            ASSERT_EQ(p.size(), 4u);
            EXPECT_NEAR(p[0], leg.startX, 2);
            EXPECT_NEAR(p[2], leg.endX, 2);
            continue;
        }
        // foot on lo, points lo+1 .. hi, foot on hi
        ASSERT_EQ(p.size(), 2 * (hi - lo + 2));
        const auto a = middle(lo), b = middle(hi);
        EXPECT_NEAR(p[0], a.first, 2);
        EXPECT_NEAR(p[1], a.second, 2);
        for (size_t k = lo + 1; k <= hi; ++k) {
            EXPECT_EQ(p[2 * (k - lo)], l.shape[2 * k]);
            EXPECT_EQ(p[2 * (k - lo) + 1], l.shape[2 * k + 1]);
        }
        EXPECT_NEAR(p[p.size() - 2], b.first, 2);
        EXPECT_NEAR(p.back(), b.second, 2);
    }
}

// The end links by their level against the drawing level: above it through the connected
// links, at it and below it through the link's own shape, straight from the leg's points where
// nothing can be read.
TEST_F(RouteLineTest, EndLinkShapeByLevel) {
    InstallFakes();
    RouteSectionList& list = route_.Head()->sectionList;
    RouteSection& leg = list.sections[0];
    RouteLinkRecord& first = list.links[leg.firstLink];
    const RouteLinkRecord saved = first;
    const int32_t parent = CellIdAtLevel(2, int32_t(saved.cell), nullptr);
    ASSERT_GT(parent, 0);
    const Shape a{100, 100, 200, 100}, b{200, 100, 300, 150}; // two base links, b continues a
    const uint32_t base = saved.cell;
    fake_.shapes[{base, 9001}] = a;
    fake_.shapes[{base, 9002}] = b;
    fake_.connected[{uint32_t(parent), 77}] = {
        {9001, 0, 1, base}, {0, 0, 1, 0}, {9002, 0, 1, base}};
    int32_t cx = 0, cy = 0;
    RouteCentre(&cx, &cy);
    std::vector<int32_t> points(2 * ROUTE_SHAPE_CAPACITY);
    struct Case {
        const char* what;
        int32_t scale;  // drawing level 1 below 10,001, 2 below 50,001
        uint32_t level; // of the route link
        uint32_t cell;  // of the route link
        int32_t link;
        uint32_t direction;
        bool readFails, connectedFails;
        Shape expected; // empty: the link's own shape (as read); {-1}: the straight segment
    } cases[] = {
        {"above: the base links joined",
         5000,
         2,
         uint32_t(parent),
         77,
         0,
         false,
         false,
         {100, 100, 200, 100, 300, 150}},
        {"above, driven against it: last to first, each reversed",
         5000,
         2,
         uint32_t(parent),
         77,
         1,
         false,
         false,
         {300, 150, 200, 100, 100, 100}},
        {"above, the expansion fails: straight",
         5000,
         2,
         uint32_t(parent),
         77,
         0,
         false,
         true,
         {-1}},
        {"at the level: its own shape", 5000, 1, base, saved.link, 0, false, false, {}},
        {"at the level, no shape: straight", 5000, 1, base, saved.link, 0, true, false, {-1}},
        {"below, level 1 at level 2: its own shape",
         20000,
         1,
         base,
         saved.link,
         0,
         false,
         false,
         {}},
        {"below, no shape: straight", 20000, 1, base, saved.link, 0, true, false, {-1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_.readFails = c.readFails;
        fake_.connectedFails = c.connectedFails;
        first = saved;
        first.cell = c.cell;
        first.link = uint16_t(c.link);
        first.flags = (saved.flags & ~(7u << 19) & ~(1u << 16)) | c.level << 19 | c.direction << 16;
        ViewTransform view = ViewAt(c.scale, cx, cy);
        uint32_t cells[FRAME_CELL_CAPACITY];
        int32_t cellCount = FRAME_CELL_CAPACITY;
        ASSERT_EQ(CollectVisibleCells(1, &view, cells, &cellCount), 0);
        const int32_t n =
            ReadEndLinkShape(&nav_, &view, cells, cellCount, &list, &leg, 0, points.data());
        Shape got(points.begin(), points.begin() + 2 * std::max(n, 0));
        if (c.expected == Shape{-1}) {
            EXPECT_EQ(got, (Shape{leg.firstPointX, leg.firstPointY, first.x, first.y}));
        } else if (c.expected.empty()) {
            int32_t count = ROUTE_SHAPE_CAPACITY;
            Shape own(2 * ROUTE_SHAPE_CAPACITY);
            ASSERT_EQ(RoadSvc_ReadLinkShape(int16_t(c.link), c.cell, own.data(), &count, nullptr,
                                            nullptr),
                      0);
            own.resize(size_t(2 * count));
            EXPECT_EQ(got, own);
        } else {
            EXPECT_EQ(got, c.expected);
        }
    }
    first = saved;
}

// Faults mended: the resolver is given the room of its pairs and the route line reads no
// more pairs than that room, whatever count comes back.
TEST_F(RouteLineTest, ResolverRoomIsPassedAndHonoured) {
    InstallFakes();
    nav_.route = route_.Head();
    int32_t cx = 0, cy = 0;
    RouteCentre(&cx, &cy);
    fake_.resolveWrites = 5000;
    ASSERT_EQ(Frame(5000, 0, cx, cy), 0);
    ASSERT_FALSE(fake_.resolveRooms.empty());
    const int32_t room = int32_t(ROUTE_RESOLVED_BYTES / sizeof(LevelMatch));
    for (int32_t r : fake_.resolveRooms)
        EXPECT_EQ(r, room);
    // One expansion per pair read: never more pairs than the room, though 5,000 are claimed.
    EXPECT_GT(fake_.expansions, 0);
    EXPECT_LE(fake_.expansions, room * int32_t(fake_.resolveRooms.size()));
}

// The links of all legs are summed in 32 bits: legs whose counts pass 65,535 together still
// give every leg all its inner links.
TEST_F(RouteLineTest, LinkTotalAbove16Bits) {
    InstallFakes();
    int32_t cx = 0, cy = 0;
    RouteCentre(&cx, &cy);
    const RouteLinkRecord inner = route_.links[1];
    const uint32_t perLeg = 16383, legs = 5; // 81,915 links: 16,379 in 16 bits
    std::vector<RouteLinkRecord> links(perLeg * legs, inner);
    std::vector<RouteSection> sections(legs, route_.sections[0]);
    for (uint32_t s = 0; s < legs; ++s) {
        sections[s].firstLink = s * perLeg;
        sections[s].marks = perLeg << 18;
    }
    PlannedRoute head{};
    head.present = 1;
    head.sectionList = RouteSectionList{legs, 1, 0, 0, sections.data(), links.data()};
    nav_.route = &head;
    ASSERT_EQ(Frame(5000, 0, cx, cy), 0);
    ASSERT_FALSE(fake_.resolveLists.empty());
    EXPECT_EQ(*std::max_element(fake_.resolveLists.begin(), fake_.resolveLists.end()),
              int32_t(perLeg - 2));
    nav_.route = nullptr;
}

// Route-line results and what is drawn: a last leg without link, the map pool exhausted, empty
// service slots, and the marks by the display flags.
TEST_F(RouteLineTest, ResultsAndMarks) {
    int32_t cx = 0, cy = 0;
    RouteCentre(&cx, &cy);
    ViewTransform view = ViewAt(10000, cx, cy);
    RouteSectionList& list = route_.Head()->sectionList;
    static int32_t marks = 0;
    ctx_->directionMarkPainterA = [](int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     int16_t) -> int32_t {
        ++marks;
        return 0;
    };
    struct Case {
        const char* what;
        bool services;
        uint32_t displayMarks; // bits 16-19
        bool lastWithoutLink, poolFull;
        int32_t result;
        bool drawn, marked;
    } cases[] = {
        {"marks on", true, 1, false, false, 0, true, true},
        {"marks off", true, 0, false, false, 0, true, false},
        {"last leg without link", true, 1, true, false, -1, false, false},
        {"map pool exhausted", true, 1, false, true, 3, false, false},
        {"no services", false, 1, false, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::memset(&nav_.roadServices, 0, sizeof nav_.roadServices);
        if (c.services) InstallKit();
        ctx_->renderOptions.displayFlags =
            (ctx_->renderOptions.displayFlags & ~0x000F0000u) | c.displayMarks << 16;
        const uint32_t savedMarks = list.sections[1].marks;
        if (c.lastWithoutLink) list.sections[1].marks &= 0x3FFFFu;
        std::vector<void*> held;
        if (c.poolFull)
            for (void* p; (p = MapAlloc(4096)) != nullptr;)
                held.push_back(p);
        GfxFillSurface(255, 255, 255, 1);
        marks = 0;
        const uint32_t layerFlags = ctx_->renderOptions.layerFlags;
        EXPECT_EQ(DrawRouteLine(&nav_, &list, &view, 1, 10001), c.result);
        EXPECT_EQ(ctx_->renderOptions.layerFlags, layerFlags);
        for (void* p : held)
            MapFree(p);
        list.sections[1].marks = savedMarks;
        EXPECT_EQ(!RoutePixels().empty(), c.drawn);
        EXPECT_EQ(marks > 0, c.marked);
    }
}

// More points than the buffer holds are drawn in turns that join: a straight route of two
// links of 700 points each across the surface shows no gap (at a level-2 scale, where the
// links' own shapes are read).
TEST_F(RouteLineTest, LongPiecesStayContinuous) {
    InstallFakes();
    int32_t cx = 0, cy = 0;
    RouteCentre(&cx, &cy);
    ViewTransform view = ViewAt(20000, cx, cy);
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    MapScreenToWorld(&view, 20, int16_t(H), &x0, &y0);
    MapScreenToWorld(&view, int16_t(2 * W - 20), int16_t(H), &x1, &y1);
    // Four links: the end links are short; the inner two carry 700 points each.
    std::vector<RouteLinkRecord> links(4, route_.links[1]);
    const int32_t step = (x1 - x0) / 4;
    for (int32_t k = 0; k < 4; ++k) {
        links[size_t(k)].link = uint16_t(9100 + k);
        links[size_t(k)].flags &= ~(1u << 16);
        links[size_t(k)].x = x0 + step * (k + 1);
        links[size_t(k)].y = y0;
        Shape s;
        const int32_t n = (k == 1 || k == 2) ? 700 : 2;
        for (int32_t i = 0; i < n; ++i) {
            s.push_back(x0 + step * k + int32_t(int64_t(step) * i / (n - 1)));
            s.push_back(y0);
        }
        fake_.shapes[{links[size_t(k)].cell, 9100 + k}] = s;
    }
    RouteSection leg{};
    leg.startX = leg.firstPointX = x0;
    leg.startY = leg.firstPointY = y0;
    leg.endX = leg.lastPointX = x0 + 4 * step;
    leg.endY = leg.lastPointY = y0;
    leg.startFlag = leg.endFlag = 1;
    leg.marks = 4u << 18;
    RouteSectionList list{1, 1, 0, 0, &leg, links.data()};
    ctx_->renderOptions.displayFlags &= ~0x000F0000u;
    GfxFillSurface(255, 255, 255, 1);
    ASSERT_EQ(DrawRouteLine(&nav_, &list, &view, 1, 10001), 0);
    int32_t sx0 = 0, sy = 0, sx1 = 0;
    MapWorldToScreen(&view, x0, y0, &sx0, &sy);
    MapWorldToScreen(&view, x0 + 4 * step, y0, &sx1, &sy);
    for (int32_t x = sx0 + 2; x <= sx1 - 2; ++x)
        ASSERT_TRUE(Same565(Pixel(1, x, sy), routeColour_)) << x;
}

} // namespace test_route_line
