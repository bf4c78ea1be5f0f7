// The placed-name lists: a name is taken only where it covers none taken before, a point name of
// a higher POI category pushes out a lower one, the lists follow a panned view and empty on a
// zoom; road items offer their names and route-number shields at their thirds; the drawing
// skips repeats and collisions and builds shields from their caps and pieces.
#include "tests/render/frame_fixture.h"

#include "render/labels/name_obstacles.h"
#include "render/labels/placed_names.h"
#include "render/labels/road_names.h"
#include "render/overlay/road_lines.h"
#include "render/view/render_slots.h"

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace test_placed_names {

struct Piece {
    int32_t x, y;
    uint32_t id;
};
std::vector<Piece> g_Pieces;

int32_t RecordPiece(int32_t x, int32_t y, uint32_t id, uint32_t, int16_t) {
    g_Pieces.push_back({x, y, id});
    return 1;
}

struct Drawn {
    std::u16string text;
    int32_t kind;
    int32_t box[4];
};
std::vector<Drawn> g_Drawn;

void RecordDrawn(const PlacedName* slot, const int32_t box[4]) {
    g_Drawn.push_back({slot->text, slot->kind, {box[0], box[1], box[2], box[3]}});
}

class PlacedNames : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        g_Pieces.clear();
        g_Drawn.clear();
    }
    void TearDown() override {
        g_RenderSlots = g_DefaultRenderSlots;
        SetPlacedNameObserver(nullptr);
        SetMapTextScriptForTest(-1);
        FrameTest::TearDown();
    }
    ViewTransform View(int32_t scale, int16_t angle = 0) {
        ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(H)};
        ViewTransform v{};
        uint16_t mode = 0;
        BuildViewTransform(kVaduzX, kVaduzY, &r, scale, angle, 0, 0, &v, &mode);
        return v;
    }
    PlacedName* Add(const ViewTransform& v, int32_t sx, int32_t sy, int32_t wx, int32_t wy,
                    const char16_t* text, int32_t kind, uint32_t classCode = 0) {
        const int32_t s[2] = {sx, sy}, w[2] = {wx, wy};
        return AddPlacedName(&v, s, w, text, 1, 1, classCode, 0, kind);
    }
};

TEST_F(PlacedNames, TakenOnlyWhereNothingIsCovered) {
    Open();
    const ViewTransform v = View(5000);
    // 200 road names side by side fill the list; the 201st is refused.
    for (int32_t i = 0; i < PLACED_NAME_CAPACITY; ++i)
        ASSERT_NE(Add(v, 100 * i, 0, i, 0, u"\u8def", PLACED_ROAD_NAME), nullptr) << i;
    EXPECT_EQ(Add(v, 100 * 300, 0, 1, 1, u"\u8def", PLACED_ROAD_NAME), nullptr);
    EXPECT_EQ(ctx_->roadNameCount, PLACED_NAME_CAPACITY);
    ClearPlacedNames();

    struct Case {
        const char* what;
        int32_t firstKind, secondKind;
        int32_t dx;          // second name's offset in pixels
        bool sameWorldPoint; // point names only
        bool taken;
    } cases[] = {
        {"road over road", PLACED_ROAD_NAME, PLACED_ROAD_NAME, 5, false, false},
        {"road beside road", PLACED_ROAD_NAME, PLACED_ROAD_NAME, 60, false, true},
        {"shield over road name", PLACED_ROAD_NAME, PLACED_SHIELD, 0, false, true},
        {"road name over shield", PLACED_SHIELD, PLACED_ROAD_NAME, 0, false, false},
        {"road name over point name", PLACED_POINT_NAME, PLACED_ROAD_NAME, 0, false, false},
        {"point name over road name", PLACED_ROAD_NAME, PLACED_POINT_NAME, 0, false, true},
        {"point name at the same world point", PLACED_POINT_NAME, PLACED_POINT_NAME, 90, true,
         false},
    };
    for (const Case& c : cases) {
        ClearPlacedNames();
        const char16_t* first = c.firstKind == PLACED_SHIELD ? u"S228" : u"\u6c5f\u5357";
        const char16_t* second = c.secondKind == PLACED_SHIELD ? u"G015" : u"\u6e56\u5317";
        ASSERT_NE(Add(v, 100, 50, 7, 7, first, c.firstKind, 2201), nullptr) << c.what;
        const int32_t wx = c.sameWorldPoint ? 7 : 8;
        EXPECT_EQ(Add(v, 100 + c.dx, 50, wx, 7, second, c.secondKind, 2201) != nullptr, c.taken)
            << c.what;
    }
    // A shield must begin with G or S and have a piece for every character.
    for (const char16_t* number : {u"X101", u"G15W", u"S20a", u"G4012", u"S1234567"}) {
        ClearPlacedNames();
        const bool valid = number[0] != u'X' && std::u16string(number) != u"S20a" &&
                           std::u16string(number) != u"S1234567";
        EXPECT_EQ(Add(v, 100, 50, 1, 1, number, PLACED_SHIELD) != nullptr, valid)
            << std::string(number, number + std::u16string(number).size());
    }
}

TEST_F(PlacedNames, HigherCategoryPushesOutAndLargeScalesSkipTheTest) {
    Open();
    const ViewTransform v = View(5000);
    // 2201 ranks above 1807, which ranks above 1601; an unknown class never replaces.
    struct Case {
        uint32_t first, second;
        bool replaced;
    } cases[] = {{1807, 2201, true}, {2201, 1807, false}, {1601, 1601, false}, {1601, 9999, false}};
    for (const Case& c : cases) {
        ClearPlacedNames();
        ASSERT_NE(Add(v, 100, 50, 1, 1, u"\u7532", PLACED_POINT_NAME, c.first), nullptr);
        PlacedName* second = Add(v, 102, 50, 2, 2, u"\u4e59", PLACED_POINT_NAME, c.second);
        EXPECT_EQ(second != nullptr, c.replaced) << c.first << " then " << c.second;
        EXPECT_EQ(ctx_->pointNameCount, 1);
        EXPECT_EQ(ctx_->pointNames[0].classCode, c.replaced ? c.second : c.first);
    }
    // North-up from 1:2,000,000 point names are not tested; a turned view always tests.
    struct Scale {
        int32_t scale;
        int16_t angle;
        bool both;
    } scales[] = {{2000000, 0, true}, {1999999, 0, false}, {2000000, 30, false}};
    for (const Scale& s : scales) {
        ClearPlacedNames();
        const ViewTransform big = View(s.scale, s.angle);
        ASSERT_NE(Add(big, 100, 50, 1, 1, u"\u7532", PLACED_POINT_NAME, 2201), nullptr);
        EXPECT_EQ(Add(big, 101, 50, 2, 2, u"\u4e59", PLACED_POINT_NAME, 2201) != nullptr, s.both)
            << s.scale << " at " << s.angle;
    }
}

TEST_F(PlacedNames, NamesFollowAPanAndClearOnAZoom) {
    Open();
    ASSERT_EQ(Frame(5000), 0);
    const ViewTransform& last = ctx_->lastView;
    int32_t sx = 0, sy = 0;
    const int32_t wx = kVaduzX + 30 * last.unitsPerPixelX, wy = kVaduzY;
    MapWorldToScreen(&last, wx, wy, &sx, &sy);
    const ViewTransform v = last;
    PlacedName* slot = Add(v, sx, sy, wx, wy, u"\u957f\u5b89\u8857", PLACED_ROAD_NAME);
    ASSERT_NE(slot, nullptr);
    const int32_t left = slot->rect[0];
    // 20 pixels east: the name stays on its world point, 20 pixels further left on screen (road
    // names are kept only while the frame asks for them).
    ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(H)};
    ASSERT_EQ(DrawMapView(kVaduzX + 20 * last.unitsPerPixelX, kVaduzY, &r, 5000, 0, 1, 1, 1), 0);
    ASSERT_EQ(ctx_->roadNameCount, 1);
    EXPECT_EQ(ctx_->roadNames[0].rect[0], left - 20);
    EXPECT_EQ(ctx_->roadNames[0].worldX, wx);
    // A name panned out of the view goes; a zoom empties the lists.
    ASSERT_EQ(Frame(5000, 0, kVaduzX + 2000 * last.unitsPerPixelX), 0);
    EXPECT_EQ(ctx_->roadNameCount, 0);
    ASSERT_NE(Add(ctx_->lastView, 10, 10, kVaduzX, kVaduzY, u"\u8def", PLACED_POINT_NAME), nullptr);
    ASSERT_EQ(Frame(10000), 0);
    EXPECT_EQ(ctx_->pointNameCount, 0);
}

TEST_F(PlacedNames, RotatedNamesTestTheirTurnedBoxes) {
    Open();
    const ViewTransform v = View(5000);
    const int32_t s[2] = {100, 50};
    // Two names crossing at right angles on one point overlap; a parallel one beside does not.
    ASSERT_NE(AddRotatedName(&v, s, u"\u957f\u5b89\u8857", 1, 0, 1024, 0, 0, 0), nullptr);
    EXPECT_EQ(AddRotatedName(&v, s, u"\u5efa\u56fd\u8def", 1, 1024, 0, 0, 0, 0), nullptr);
    const int32_t beside[2] = {100, 80};
    EXPECT_NE(AddRotatedName(&v, beside, u"\u5efa\u56fd\u8def", 1, 0, 1024, 0, 0, 0), nullptr);
    // Off the screen: refused.
    const int32_t off[2] = {5000, 50};
    EXPECT_EQ(AddRotatedName(&v, off, u"\u8def", 1, 0, 1024, 0, 0, 0), nullptr);
    EXPECT_EQ(ctx_->roadNameCount, 2);
    EXPECT_EQ(ctx_->roadNames[0].symbolHeight, 16);
}

TEST_F(PlacedNames, TextAndRectangleOperations) {
    int32_t w = 0, h = 0;
    MapTextExtent(u"G15\u8def", 16, &w, &h);
    EXPECT_EQ(w, 3 * 8 + 16);
    EXPECT_EQ(h, 16);
    char16_t out[4];
    EXPECT_EQ(PrepareMapText(u"\u957f\u5b89\u8857\u4e1c", 1, 0, out, sizeof out, &w, &h), 0);
    EXPECT_EQ(std::u16string(out), u"\u957f\u5b89\u8857"); // at most bytes - 2
    // Measured as drawn: code 1 draws the built-in 16-pixel font.
    EXPECT_EQ(w, 48);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(PrepareMapText(nullptr, 1, 0, out, sizeof out, &w, &h), -1);
    EXPECT_EQ(out[0], 0);
    EXPECT_LT(WideCompare(nullptr, u""), 0);
    EXPECT_EQ(WideCompare(u"ab", u"ab"), 0);
    EXPECT_GT(WideCompare(u"b", u"ab"), 0);
    EXPECT_EQ(MapTextEmpty(u""), 1);
    EXPECT_EQ(MapTextEmpty(nullptr), 1);
    // A box turned by 90 degrees about its centre swaps its sides.
    int32_t r[4] = {0, 0, 40, 10};
    TurnedRectBounds(r, 1024, 0, 0);
    EXPECT_EQ(r[2] - r[0], 10);
    EXPECT_EQ(r[3] - r[1], 40);
    const int32_t a[4] = {0, 0, 40, 10}, b[4] = {15, -10, 25, 30}, c[4] = {100, 0, 140, 10};
    EXPECT_EQ(RotatedRectsIntersect(a, 0, 1024, 0, b, 0, 1024, 0), 1);
    EXPECT_EQ(RotatedRectsIntersect(a, 0, 1024, 0, c, 0, 1024, 0), 0);
    // Band fonts: the pixel size less the band's byte, mapped back to a code.
    struct Band {
        int32_t font, band, shrink0, shrink1, code;
    } bands[] = {{10, 2, 4, 4, 10}, {10, 1, 0, 4, 5},  {10, 0, 4, 0, 5}, {10, 0, 0, 0, 10},
                 {30, 1, 0, 3, 30}, {30, 1, 0, 4, 20}, {1, 0, 0, 0, 1}};
    Open();
    for (const Band& c2 : bands) {
        ctx_->renderOptions.textShrinkBand0 = uint8_t(c2.shrink0);
        ctx_->renderOptions.textShrinkBand1 = uint8_t(c2.shrink1);
        EXPECT_EQ(FontForBand(ctx_, c2.font, c2.band), c2.code) << c2.font << " " << c2.band;
    }
}

// Road units for the offering: each road with a name and a route number in the text area.
class RoadNames : public PlacedNames {
protected:
    void Build(const std::vector<std::vector<KitPoint>>& roads,
               const std::vector<std::u16string>& names,
               const std::vector<std::u16string>& numbers) {
        const int32_t cell = Level1Cell();
        KitRenderUnit unit;
        unit.unitKind = 2;
        unit.cell = cell;
        KitSubUnit sub{58, 5, 0xFFFF, {}};
        for (size_t i = 0; i < roads.size(); ++i) {
            const uint16_t name = uint16_t(KitAddText(&unit, names[i]));
            const uint16_t attr =
                numbers[i].empty() ? 0xFFFF
                                   : uint16_t(KitAddText(&unit, u"RouteNo=[" + numbers[i] + u"]"));
            sub.items.push_back(KitRoadItem(&unit, roads[i], 0, name, attr, uint16_t(i + 1)));
        }
        unit.subUnits.push_back(sub);
        AddUnit(1, cell, BuildRenderUnit(unit));
        Open();
        g_RenderSlots.DrawShieldSymbol = RecordPiece;
        SetPlacedNameObserver(RecordDrawn);
        // Road names and shields wanted.
        ctx_->renderOptions.displayFlags = (ctx_->renderOptions.displayFlags & ~0xFFu) | 0x11u;
    }
    // Draws a frame and its placed names onto the display surface.
    void DrawFrame(int32_t scale) {
        ViewRequestRect r{0, 0, W - 1, H - 1, int16_t(W / 2), int16_t(H / 2)};
        ASSERT_GE(MapViewDraw(kVaduzX, kVaduzY, r.left, r.top, r.right, r.bottom, r.anchorX,
                              r.anchorY, scale, 0, 1),
                  0);
    }
    // Roughly pixels of a 1:5,000 view at Vaduz; expectations project the world points.
    static KitPoint At(int32_t px, int32_t py) { return {kVaduzX + px * 63, kVaduzY - py * 63}; }
    int32_t ScreenX(const KitPoint& p) const {
        int32_t sx = 0, sy = 0;
        MapWorldToScreen(&ctx_->lastView, p.x, p.y, &sx, &sy);
        return sx;
    }
    static KitPoint Between(const KitPoint& a, const KitPoint& b, int32_t num, int32_t den) {
        return {a.x + (b.x - a.x) * num / den, a.y + (b.y - a.y) * num / den};
    }
};

TEST_F(RoadNames, NameAtAThirdAndShieldAtTwoThirds) {
    // One piece; then a road whose first piece is 135 of its 180 pixels.
    const std::vector<KitPoint> one = {At(-90, -30), At(90, -30)};
    const std::vector<KitPoint> two = {At(-90, 30), At(45, 30), At(90, 30)};
    Build({one, two}, {u"\u957f\u5b89\u8857", u"\u5efa\u56fd\u8def"}, {u"G015", u"S228"});
    ASSERT_EQ(Frame(5000), 0);
    ASSERT_EQ(ctx_->shieldNameCount, 2);
    ASSERT_EQ(ctx_->roadNameCount, 2);
    auto centre = [](const PlacedName& s) { return (s.rect[0] + s.rect[2]) / 2; };
    // One piece: thirds of it.
    EXPECT_NEAR(centre(ctx_->roadNames[0]), ScreenX(Between(one[0], one[1], 1, 3)), 1);
    EXPECT_NEAR(centre(ctx_->shieldNames[0]), ScreenX(Between(one[0], one[1], 2, 3)), 1);
    // The first piece already reaches a third: the name at its middle, the shield on the next.
    EXPECT_NEAR(centre(ctx_->roadNames[1]), ScreenX(Between(two[0], two[1], 1, 2)), 1);
    EXPECT_NEAR(centre(ctx_->shieldNames[1]), ScreenX(Between(two[1], two[2], 1, 2)), 1);
    EXPECT_EQ(std::u16string(ctx_->shieldNames[1].text), u"S228");
    EXPECT_EQ(ctx_->shieldNames[0].tag, 58u);

    // Drawn: the G caps for G015, the S caps for S228, one piece per character between, each
    // piece where the one before it ends.
    DrawFrame(5000);
    EXPECT_EQ(g_Drawn.size(), 4u);
    const ShieldGlyph* glyphs = ctx_->styles.shieldGlyphs;
    std::map<uint32_t, int32_t> widths;
    for (int32_t i = 0; i < GLYPH_COUNT; ++i)
        widths[glyphs[i].symbolId] = glyphs[i].width;
    ASSERT_EQ(g_Pieces.size(), 12u);
    const uint32_t expected[12] = {
        glyphs[GLYPH_LEFT_CAP].symbolId,     glyphs[GLYPH_FIRST].symbolId,
        glyphs[GLYPH_DIGITS + 0].symbolId,   glyphs[GLYPH_DIGITS + 1].symbolId,
        glyphs[GLYPH_DIGITS + 5].symbolId,   glyphs[GLYPH_RIGHT_CAP].symbolId,
        glyphs[GLYPH_LEFT_CAP_S].symbolId,   glyphs[GLYPH_FIRST_S].symbolId,
        glyphs[GLYPH_DIGITS_S + 2].symbolId, glyphs[GLYPH_DIGITS_S + 2].symbolId,
        glyphs[GLYPH_DIGITS_S + 8].symbolId, glyphs[GLYPH_RIGHT_CAP_S].symbolId};
    for (size_t i = 0; i < 12; ++i) {
        EXPECT_EQ(g_Pieces[i].id, expected[i]) << i;
        if (i % 6 != 0) {
            EXPECT_EQ(g_Pieces[i].x - g_Pieces[i - 1].x, widths[g_Pieces[i - 1].id]) << i;
            EXPECT_EQ(g_Pieces[i].y, g_Pieces[i - 1].y);
        }
    }
}

TEST_F(RoadNames, OneRoadInPiecesIsNamedOnce) {
    // One street cut into three items far apart, and a road too small to name.
    Build({{At(-75, -40), At(75, -40)},
           {At(-75, 0), At(75, 0)},
           {At(-75, 40), At(75, 40)},
           {At(0, 20), At(5, 22)}},
          {u"\u957f\u5b89\u8857", u"\u957f\u5b89\u8857", u"\u957f\u5b89\u8857", u"\u5c0f\u8def"},
          {u"S228", u"S228", u"S228", u""});
    DrawFrame(5000);
    int32_t names = 0, shields = 0;
    for (const Drawn& d : g_Drawn) {
        names += d.kind == PLACED_ROAD_NAME && d.text == u"\u957f\u5b89\u8857";
        shields += d.kind == PLACED_SHIELD;
        EXPECT_NE(d.text, u"\u5c0f\u8def");
    }
    EXPECT_EQ(names, 1);
    EXPECT_EQ(shields, 1);
    // No two drawn boxes overlap (shrunk by one pixel).
    for (size_t i = 0; i < g_Drawn.size(); ++i)
        for (size_t j = i + 1; j < g_Drawn.size(); ++j) {
            const int32_t* a = g_Drawn[i].box;
            const int32_t* b = g_Drawn[j].box;
            EXPECT_FALSE(a[0] + 1 <= b[2] - 1 && b[0] + 1 <= a[2] - 1 && a[1] + 1 <= b[3] - 1 &&
                         b[1] + 1 <= a[3] - 1);
        }
}

TEST_F(RoadNames, TurnedScriptsFollowTheRoad) {
    Build({{At(-40, 40), At(40, -40)}}, {u"\u957f\u5b89\u8857"}, {u"S228"});
    SetMapTextScriptForTest(3);
    ASSERT_EQ(MapTextRotates(), 1);
    ASSERT_EQ(Frame(5000), 0);
    // No shield with turned names; the name follows the 45-degree road, upright.
    EXPECT_EQ(ctx_->shieldNameCount, 0);
    ASSERT_EQ(ctx_->roadNameCount, 1);
    const PlacedName& s = ctx_->roadNames[0];
    int32_t x0, y0, x1, y1;
    MapWorldToScreen(&ctx_->lastView, At(-40, 40).x, At(-40, 40).y, &x0, &y0);
    MapWorldToScreen(&ctx_->lastView, At(40, -40).x, At(40, -40).y, &x1, &y1);
    const double degrees = std::atan2(double(y0 - y1), double(x1 - x0)) * 180 / M_PI;
    EXPECT_GT(s.rotCos, 0);
    EXPECT_NEAR(std::atan2(double(s.rotSin), double(s.rotCos)) * 180 / M_PI, degrees, 1.5);
    SetMapTextScriptForTest(1);
    EXPECT_EQ(MapTextRotates(), 0);
}

struct Asked {
    int32_t x, y, tag;
};
std::vector<Asked> g_Asked;

int32_t RecordAsked(int32_t x, int32_t y, int32_t tag, int32_t) {
    g_Asked.push_back({x, y, tag});
    return -1;
}

// The map screens' symbol hook is asked before each road name of halo kind 3 is drawn, at the
// name's top-left, and for no other name; the name is drawn after it all the same.
TEST_F(RoadNames, TheSymbolHookIsAskedBeforeRoadNamesOfHaloKindThree) {
    Build({{At(-90, -40), At(90, -40)}, {At(-90, 40), At(90, 40)}},
          {u"\u957f\u5b89\u8857", u"\u5efa\u56fd\u8def"}, {u"", u""});
    ASSERT_EQ(Frame(5000), 0);
    ASSERT_EQ(ctx_->roadNameCount, 2);
    ASSERT_NE(ctx_->roadNames[0].haloKind, 3);
    ctx_->roadNames[1].haloKind = 3;
    g_Asked.clear();
    g_Drawn.clear();
    g_RenderSlots.DeclineSymbolDraw = RecordAsked;
    ViewRequestRect r{0, 0, 2 * W - 1, 2 * H - 1, int16_t(W), int16_t(H)};
    ASSERT_EQ(DrawPlacedNames(1, kVaduzX, kVaduzY, &ctx_->lastView, &r, 0), 0);
    ASSERT_EQ(g_Asked.size(), 1u);
    bool drawn = false;
    for (const Drawn& d : g_Drawn)
        if (d.text == u"\u5efa\u56fd\u8def") {
            drawn = true;
            EXPECT_EQ(g_Asked[0].x, d.box[0]);
            EXPECT_EQ(g_Asked[0].y, d.box[1]);
        }
    EXPECT_TRUE(drawn);
    EXPECT_EQ(uint32_t(g_Asked[0].tag), ctx_->roadNames[1].tag);
}

// A name or shield whose box meets an obstacle of the screen (a control, the car) is left out
// where the others are drawn as before.
TEST_F(RoadNames, NamesKeepOffTheScreensObstacles) {
    Build({{At(-90, -30), At(90, -30)}, {At(-90, 30), At(90, 30)}},
          {u"\u957f\u5b89\u8857", u"\u5efa\u56fd\u8def"}, {u"G015", u"S228"});
    SetNameObstacles(nullptr, 0);
    DrawFrame(5000);
    const std::vector<Drawn> free = g_Drawn;
    ASSERT_GE(free.size(), 2u);
    // Over a corner of the first name's box and nothing else: that name only is gone.
    const int32_t* box = free[0].box;
    const int32_t cover[1][4] = {{box[0] + 2, box[1] + 2, box[0] + 4, box[1] + 4}};
    SetNameObstacles(cover, 1);
    g_Drawn.clear();
    DrawFrame(5000);
    EXPECT_EQ(g_Drawn.size(), free.size() - 1);
    for (const Drawn& d : g_Drawn) {
        EXPECT_FALSE(d.kind == free[0].kind && d.text == free[0].text);
        EXPECT_FALSE(d.box[0] <= cover[0][2] && cover[0][0] <= d.box[2] &&
                     d.box[1] <= cover[0][3] && cover[0][1] <= d.box[3]);
    }
    SetNameObstacles(nullptr, 0);
}

// The held frame with the label engine's names: drawn with the obstacles where they lay on it,
// it serves a request under which they lie at the same place on it, not one that shifts them.
TEST(NameObstacles, AFrameServesOnlyWhileTheObstaclesLieWhereTheyLayOnIt) {
    const int32_t boxes[2][4] = {{10, 20, 60, 70}, {380, 220, 420, 260}};
    SetNameObstacles(boxes, 2);
    ForgetFrameObstacles();
    EXPECT_EQ(FrameObstaclesMoved(-400, -240), 1); // no frame noted with them
    NoteFrameObstacles(-400, -240);
    EXPECT_EQ(FrameObstaclesMoved(-400, -240), 0);
    EXPECT_EQ(FrameObstaclesMoved(-401, -240), 1); // the frame moved a pixel under them
    SetNameObstacles(boxes, 1);
    EXPECT_EQ(FrameObstaclesMoved(-400, -240), 1); // one fewer
    // Inside Begin/End a box meets them where it lies on the display after the offset.
    SetNameObstacles(boxes, 2);
    EXPECT_EQ(MeetsNameObstacle(0, 0, 100, 100), 0); // outside a drawing: nothing meets
    BeginNameObstacles(-400, -240);
    EXPECT_EQ(MeetsNameObstacle(400, 250, 405, 255), 0);
    EXPECT_EQ(MeetsNameObstacle(409, 259, 415, 265), 1); // (9, 19)-(15, 25) on the display
    EXPECT_EQ(MeetsNameObstacle(780, 460, 800, 500), 1);
    EndNameObstacles();
    SetNameObstacles(nullptr, 0);
    ForgetFrameObstacles();
}

TEST_F(PlacedNames, ShieldPainterRefusesWhatItCannotBuild) {
    Open();
    g_RenderSlots.DrawShieldSymbol = RecordPiece;
    int32_t w = 0, h = 0;
    ASSERT_EQ(MeasureShieldLabel(5000, 58, u"G4012", 5, &w, &h), 0);
    const ShieldGlyph* g = ctx_->styles.shieldGlyphs;
    EXPECT_EQ(w, g[GLYPH_LEFT_CAP].width + g[GLYPH_FIRST].width + g[GLYPH_DIGITS + 4].width +
                     g[GLYPH_DIGITS + 0].width + g[GLYPH_DIGITS_LONG + 1].width +
                     g[GLYPH_DIGITS_LONG + 2].width + g[GLYPH_RIGHT_CAP].width);
    EXPECT_EQ(h, g[GLYPH_FIRST].height);
    // Centred: the left cap at x - width / 2.
    EXPECT_EQ(DrawShieldLabel(5000, 58, u"G4012", 5, 100, 50, 2), 0);
    ASSERT_EQ(g_Pieces.size(), 7u);
    EXPECT_EQ(g_Pieces[0].x, 100 - w / 2);
    EXPECT_EQ(g_Pieces[0].y, 50 - h / 2);
    EXPECT_EQ(g_Pieces[2].id, g[GLYPH_DIGITS + 4].symbolId);
    EXPECT_EQ(g_Pieces[4].id, g[GLYPH_DIGITS_LONG + 1].symbolId);
    for (const char16_t* bad : {u"X101", u"S20a", u"G1234567", u""}) {
        g_Pieces.clear();
        EXPECT_EQ(DrawShieldLabel(5000, 58, bad, 7, 100, 50, 2), -1);
        EXPECT_TRUE(g_Pieces.empty());
        EXPECT_EQ(MeasureShieldLabel(5000, 58, bad, 7, &w, &h), -1);
    }
}

} // namespace test_placed_names
