// The label pass on a card of named roads: names written along their roads in reading order,
// apart from each other, layouts kept for the view and made anew when the view turns a step.
#include "tests/render/label_fixture.h"

#include "gfx/gfx_text.h"
#include "render/labels/cell_layouts.h"
#include "render/labels/label_styles.h"
#include "render/labels/label_pass.h"
#include "render/labels/line_labels.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace test_label_pass {

std::vector<DrawnLabel> g_drawn;
std::vector<std::u16string> g_texts;

void Record(const DrawnLabel* d) {
    g_drawn.push_back(*d);
    g_texts.push_back(d->text != nullptr ? std::u16string(d->text) : u"");
}

struct Road {
    std::u16string name;
    std::vector<KitPoint> points;
};

class LabelPass : public LabelWorkTest {
public:
    void Lay(const std::vector<Road>& roads, uint32_t featureId = 3157) {
        KitRenderUnit unit;
        unit.unitKind = 2;
        unit.cell = Level1Cell();
        KitSubUnit sub{featureId, 5, 0xFFFF, {}};
        uint16_t id = 1;
        for (const Road& r : roads)
            sub.items.push_back(
                KitRoadItem(&unit, r.points, 1, uint16_t(KitAddText(&unit, r.name)), 0xFFFF, id++));
        unit.subUnits.push_back(sub);
        AddUnit(1, unit.cell, BuildRenderUnit(unit));
        roads_ = roads;
    }
    void Draw(int32_t scale, int16_t angle = 0) {
        g_drawn.clear();
        g_texts.clear();
        ctx_->renderOptions.roadNamePass = 1;
        if (!namesOff_) ctx_->renderOptions.displayFlags |= 0x11; // road names and shields
        SetLabelDrawObserver(Record);
        ASSERT_EQ(Frame(scale, angle), 0);
        SetLabelDrawObserver(nullptr);
    }
    // Pixels from (px, py) to the road's polyline projected by the frame's view.
    double Distance(const Road& r, double px, double py) {
        double best = 1e9;
        for (size_t k = 0; k + 1 < r.points.size(); ++k) {
            int32_t ax, ay, bx, by;
            MapWorldToScreen(&ctx_->lastView, r.points[k].x, r.points[k].y, &ax, &ay);
            MapWorldToScreen(&ctx_->lastView, r.points[k + 1].x, r.points[k + 1].y, &bx, &by);
            const double dx = bx - ax, dy = by - ay, len = dx * dx + dy * dy;
            double t = len > 0 ? ((px - ax) * dx + (py - ay) * dy) / len : 0;
            t = t < 0 ? 0 : t > 1 ? 1 : t;
            best = std::min(best, std::hypot(ax + t * dx - px, ay + t * dy - py));
        }
        return best;
    }
    std::vector<Road> roads_;
    bool namesOff_ = false;
};

TEST_F(LabelPass, RoadNamesAlongTheirRoadsInReadingOrder) {
    const KitPoint c{kVaduzX, kVaduzY};
    // The map surface is 320 x 192 pixels of 63 x 43 units here.
    Lay({{u"Hauptweg", {{c.x - 9500, c.y - 1500}, {c.x + 500, c.y - 900}}},
         // Stored from east to west, with a bend: drawn reading left to right.
         {u"Bahnweg",
          {{c.x + 500, c.y + 2500}, {c.x - 4000, c.y + 1600}, {c.x - 9500, c.y + 2000}}},
         // Steep: reads top to bottom.
         {u"Kirche", {{c.x + 4000, c.y - 4000}, {c.x + 4400, c.y + 4000}}}});
    Open();
    FixSizes(16, 8, 0);
    for (int16_t angle : {0, 30}) {
        Draw(5000, angle);
        std::map<const char16_t*, std::vector<const DrawnLabel*>> byLabel;
        for (const DrawnLabel& d : g_drawn)
            if (d.kind == 2) byLabel[d.text].push_back(&d);
        std::map<std::u16string, int32_t> names;
        for (const auto& [text, chars] : byLabel) {
            const std::u16string name(text);
            ++names[name];
            const Road* road = nullptr;
            for (const Road& r : roads_)
                if (r.name == name) road = &r;
            ASSERT_NE(road, nullptr);
            ASSERT_EQ(chars.size(), name.size());
            for (size_t k = 0; k < chars.size(); ++k) {
                const DrawnLabel& d = *chars[k];
                EXPECT_EQ(d.character, int32_t(k));
                const double cx = (d.box[0] + d.box[2]) / 2.0, cy = (d.box[1] + d.box[3]) / 2.0;
                // The character's point and the road's ends are each rounded to whole pixels.
                EXPECT_LE(Distance(*road, cx, cy), 1.5)
                    << std::string(name.begin(), name.end()) << " " << k << " angle " << angle;
            }
            // Reading order: left to right, or top to bottom where the name stands steep.
            const DrawnLabel& a = *chars.front();
            const DrawnLabel& b = *chars.back();
            const int32_t dx = b.box[0] - a.box[0], dy = b.box[1] - a.box[1];
            if (std::abs(dx) >= std::abs(dy)) {
                EXPECT_GT(dx, 0) << std::string(name.begin(), name.end());
            } else {
                EXPECT_GT(dy, 0) << std::string(name.begin(), name.end());
            }
        }
        EXPECT_EQ(names.size(), 3u) << angle;
        // No two drawn boxes of different labels overlap (a steep name's own characters may).
        for (size_t i = 0; i < g_drawn.size(); ++i)
            for (size_t j = i + 1; j < g_drawn.size(); ++j) {
                if (g_drawn[i].text == g_drawn[j].text) continue;
                const int32_t* p = g_drawn[i].box;
                const int32_t* q = g_drawn[j].box;
                EXPECT_FALSE(p[0] < q[2] && q[0] < p[2] && p[1] < q[3] && q[1] < p[3])
                    << i << " " << j << " angle " << angle;
            }
    }
}

// Under the pass the flat map's names are the pass's: the road layer places none of its own
// (none of them would be drawn); without the pass it places them.
TEST_F(LabelPass, TheRoadLayerPlacesNoNamesUnderThePass) {
    const KitPoint c{kVaduzX, kVaduzY};
    Lay({{u"Hauptweg", {{c.x - 9500, c.y - 1500}, {c.x + 500, c.y - 900}}}});
    Open();
    FixSizes(16, 8, 0);
    Draw(5000);
    EXPECT_FALSE(g_drawn.empty());
    EXPECT_EQ(ctx_->roadNameCount, 0);
    EXPECT_EQ(ctx_->shieldNameCount, 0);
    ctx_->renderOptions.roadNamePass = 0;
    ctx_->viewChanged = 1;
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_EQ(ctx_->roadNameCount, 1);
}

TEST_F(LabelPass, LayoutsAreKeptForTheViewStep) {
    const KitPoint c{kVaduzX, kVaduzY};
    Lay({{u"Hauptstrasse", {{c.x - 9000, c.y - 1500}, {c.x + 9000, c.y - 500}}}});
    Open();
    FixSizes(16, 10, 0);
    Draw(5000, 0);
    ASSERT_FALSE(g_drawn.empty());
    const uint32_t cell = g_drawn.front().cell;
    ViewTransform turned = ctx_->lastView;
    for (const auto& [angle, cached] :
         std::vector<std::pair<int16_t, bool>>{{3, true}, {5, false}}) {
        turned.angle = angle;
        EXPECT_EQ(OpenCellLabels(&nav_, cell, &turned, 2) == 0, cached) << angle;
    }
    // A second frame of the same view draws the same from the cache; the work block is gone.
    const std::vector<DrawnLabel> first = g_drawn;
    const int32_t blocks = EngineBlocks();
    Draw(5000, 3);
    EXPECT_EQ(g_drawn.size(), first.size());
    EXPECT_EQ(EngineBlocks(), blocks);
    EXPECT_EQ(GetLabelEngine(&nav_)->candidates, nullptr);
    // Switching road names off empties the cache and the names go.
    ctx_->renderOptions.displayFlags &= ~0xFu;
    namesOff_ = true;
    Draw(5000, 0);
    int32_t names = 0;
    for (const DrawnLabel& d : g_drawn)
        names += d.kind == 2;
    EXPECT_EQ(names, 0);
}

TEST(LineLabelMeasures, SpacingLengthsAndWalks) {
    EXPECT_EQ(TextLengthAlongLine(100, u"abcde", 127), 625);
    EXPECT_EQ(TextLengthAlongLine(100, u"abcde", 2), 250);
    EXPECT_EQ(TextLengthAlongLine(400000, u"abcd", 127), (1600000 >> 10) * 1280);
    // A polyline of two pieces, 100 then 50 long.
    const int32_t poly[6] = {0, 0, 100, 0, 100, 50};
    struct Case {
        int32_t piece, d, result, x, y;
    } cases[] = {{1, 30, 1, 30, 0},    {1, 100, 1, 100, 0}, {1, 120, 2, 100, 20},
                 {1, 150, 2, 100, 50}, {1, 151, -1, 0, 0},  {3, 10, -1, 0, 0}};
    for (const Case& c : cases) {
        int32_t x = 0, y = 0, angle = -1;
        EXPECT_EQ(PointAtDistance(poly, 3, c.piece, c.d, &x, &y, &angle), c.result) << c.d;
        EXPECT_EQ(x, c.x) << c.d;
        EXPECT_EQ(y, c.y) << c.d;
    }
}

// The sample styles' label fonts are measured as the display draws their size codes: a name's
// box holds what it draws (codes 1 and 2 draw with the 16-pixel font, not 12 and 14 pixels).
TEST_F(LabelPass, StyledFontsAreMeasuredAsTheyAreDrawn) {
    const KitPoint c0{kVaduzX, kVaduzY};
    Lay({{u"Hauptweg", {{c0.x - 9500, c0.y - 1500}, {c0.x + 500, c0.y - 900}}}});
    Open();
    Draw(5000);
    // The styles of the frame's scale band.
    const ViewTransform view = ctx_->lastView;
    GetLabelEngine(&nav_)->view = &view;
    struct Case {
        int32_t forLine, classCode;
    };
    const Case cases[] = {{1, 57}, {0, 0}, {0, 2240}, {0, 2250}, {0, 2260}};
    for (const Case& c : cases) {
        const TextStyle* style =
            LabelTextStyle(&nav_, &view, c.forLine != 0 ? c.classCode + 1000000 : c.classCode);
        ASSERT_NE(style, nullptr) << c.classCode;
        int32_t f = 0, halo = 0;
        ASSERT_EQ(LabelStyleFont(&nav_, c.forLine, c.classCode, &f, &halo), 0);
        for (const char16_t* text : {u"\u4E2D", u"\u8DEF", u"W"}) {
            int32_t w = 0, h = 0;
            GfxTextExtent(text, int16_t(style->fontCode & 0xFF), &w, &h);
            EXPECT_GE(f, w) << c.classCode << " font code " << (style->fontCode & 0xFF);
            EXPECT_GE(f, h) << c.classCode << " font code " << (style->fontCode & 0xFF);
        }
    }
}

int32_t FixedShieldBox(int32_t, int32_t, const char16_t*, int32_t, int32_t* w, int32_t* h) {
    *w = 30;
    *h = 18;
    return 0;
}

// A road of the spacing test: name (empty: none), route number, class record, world line.
struct SpacedRoad {
    std::u16string name, number;
    uint32_t featureId;
    std::vector<KitPoint> points;
};

// The layout's labels of a kind in the cell, with their points along x (names by their first
// and last character).
struct Along {
    std::u16string text;
    int32_t first, last, y;
    int32_t kind;
};

// Along straight roads at scale 5,000 (63 world units a pixel across, 16-pixel characters, no
// halo): a name repeats after its spacing, max(n, 8) x 32 pixels from its last character to the
// next one's first, its characters 1.25 cells apart; a road just long enough for spacing / 5 +
// the name's length gets one name about its middle, a shorter one none; with a route number
// shields and names alternate, shield first and last; a route number without a name gets no
// shield.
TEST_F(LabelPass, SpacingAlongTheRoadAndShieldsBetweenNames) {
    const int32_t cell = Level1Cell();
    int32_t x0, y0, x1, y1;
    CellRect(cell, &x0, &y0, &x1, &y1);
    constexpr int32_t upx = 63, cw = 16 * upx;
    auto spacing = [](int32_t n) { return std::max(n, 8) * (256 * upx) / 8; };
    auto textLen = [](int32_t n) { return int32_t((int64_t(n) * cw * 1280) >> 10); };
    const int32_t shortTotal = spacing(5) / 5 + textLen(5);
    auto line = [&](int32_t y, int32_t from, int32_t length) {
        return std::vector<KitPoint>{{x0 + from, y0 + y}, {x0 + from + length, y0 + y}};
    };
    const std::vector<SpacedRoad> roads = {
        {u"Abcde", u"", 3157, line(8000, 3000, x1 - x0 - 6000)},
        {u"Abcdefghijkl", u"", 3157, line(18000, 3000, x1 - x0 - 6000)},
        {u"Kurze", u"", 3157, line(28000, 20000, shortTotal + 2 * upx)},
        {u"Knapp", u"", 3157, line(28000, 60000, shortTotal - 2 * upx)},
        {u"Ringweg", u"G15", 3164, line(40000, 20000, 60000)},
        {u"", u"G16", 3164, line(52000, 20000, 60000)},
    };
    KitRenderUnit unit;
    unit.unitKind = 2;
    unit.cell = cell;
    std::map<uint32_t, KitSubUnit> subs;
    uint16_t id = 1;
    for (const SpacedRoad& r : roads) {
        KitSubUnit& sub =
            subs.try_emplace(r.featureId, KitSubUnit{r.featureId, 5, 0xFFFF, {}}).first->second;
        const uint16_t name = r.name.empty() ? 0xFFFF : uint16_t(KitAddText(&unit, r.name));
        const uint16_t attributes =
            r.number.empty() ? 0xFFFF : uint16_t(KitAddText(&unit, u"RouteNo=[" + r.number + u"]"));
        sub.items.push_back(KitRoadItem(&unit, r.points, 1, name, attributes, id++));
    }
    for (auto& [featureId, sub] : subs)
        unit.subUnits.push_back(sub);
    AddUnit(1, cell, BuildRenderUnit(unit));
    Open();
    FixSizes(16, 16, 0);
    LabelEngineSetOption(&nav_, LABEL_OPTION_MEASURE_BOX,
                         reinterpret_cast<uintptr_t>(&FixedShieldBox));
    Draw(5000);
    const ViewTransform view = ctx_->lastView;
    ASSERT_EQ(view.unitsPerPixelX, upx);
    std::vector<Along> labels;
    for (int32_t kind : {int32_t(LABEL_KIND_LINE), int32_t(LABEL_KIND_SHIELD)}) {
        ASSERT_EQ(OpenCellLabels(&nav_, uint32_t(cell), &view, kind), 0);
        LabelItem item;
        while (NextCellLabel(&nav_, &item) == 0) {
            ASSERT_EQ(item.flags & 1, 0u); // nothing overlaps here: nothing hidden
            const int32_t n = int32_t((item.flags >> 1) & 0x7F);
            std::u16string text(item.text, size_t(n));
            if (kind == LABEL_KIND_SHIELD) {
                labels.push_back({text, item.x, item.x, item.y, kind});
                continue;
            }
            ASSERT_GE(n, 1);
            for (int32_t k = 1; k < n; ++k) {
                EXPECT_NEAR(item.characters[k].x - item.characters[k - 1].x, 5 * cw / 4, 2)
                    << std::string(text.begin(), text.end()) << " character " << k;
                EXPECT_EQ(item.characters[k].y, item.characters[0].y);
            }
            labels.push_back(
                {text, item.characters[0].x, item.characters[n - 1].x, item.characters[0].y, kind});
        }
    }
    auto onRoad = [&](const SpacedRoad& r) {
        std::vector<Along> out;
        for (const Along& a : labels)
            if (std::abs(a.y - r.points[0].y) <= 1 && a.first >= r.points[0].x &&
                a.last <= r.points[1].x)
                out.push_back(a);
        std::sort(out.begin(), out.end(),
                  [](const Along& a, const Along& b) { return a.first < b.first; });
        return out;
    };
    // Repetitions of a name, spaced by max(n, 8) x 32 pixels.
    for (int32_t r = 0; r < 2; ++r) {
        const std::vector<Along> along = onRoad(roads[size_t(r)]);
        const int32_t n = int32_t(roads[size_t(r)].name.size());
        const int32_t total = roads[size_t(r)].points[1].x - roads[size_t(r)].points[0].x;
        ASSERT_EQ(int32_t(along.size()), total / (textLen(n) + spacing(n))) << r;
        for (size_t k = 1; k < along.size(); ++k)
            EXPECT_NEAR(along[k].first - along[k - 1].last, spacing(n), 3) << r << " " << k;
    }
    // Just long enough: one name about the middle; a little shorter: none.
    const std::vector<Along> kurze = onRoad(roads[2]);
    ASSERT_EQ(kurze.size(), 1u);
    EXPECT_EQ(kurze[0].text, u"Kurze");
    const int32_t middle = (roads[2].points[0].x + roads[2].points[1].x) / 2;
    EXPECT_NEAR((kurze[0].first + kurze[0].last) / 2, middle, cw / 4);
    EXPECT_TRUE(onRoad(roads[3]).empty());
    // Shield, name, shield, name, shield.
    std::u16string pattern;
    for (const Along& a : onRoad(roads[4]))
        pattern += a.kind == LABEL_KIND_SHIELD ? u'S' : u'N';
    EXPECT_EQ(pattern, u"SNSNS");
    for (const Along& a : onRoad(roads[4]))
        EXPECT_EQ(a.text, a.kind == LABEL_KIND_SHIELD ? u"G15" : u"Ringweg");
    EXPECT_TRUE(onRoad(roads[5]).empty());
}

} // namespace test_label_pass
