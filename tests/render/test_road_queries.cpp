// The screens' questions about roads and places near a point, on small units of the kit: the
// nearest road lines in order, the tolerance of a tap, the nearest named place with its
// level order and box rule, and units whose texts, offsets and point ranges run past their end.
#include "tests/render/frame_fixture.h"

#include "mapdb/byteorder.h"
#include "mapdb/geom_int.h"
#include "mapdb/unit_cache.h"
#include "render/overlay/road_lines.h"
#include "render/overlay/road_queries.h"

#include <string>
#include <vector>

namespace test_road_queries {

// Map units per metre at Vaduz (x and y).
void UnitsPerMetreHere(double* ux, double* uy) {
    double mx = 0, my = 0;
    MetresPerUnit(kVaduzX, kVaduzY, &mx, &my);
    *ux = 1 / mx;
    *uy = 1 / my;
}

class RoadQueries : public FrameTest {
protected:
    // Horizontal roads north of the centre at the given distances in metres, named after their
    // index, in the level-1 cell's road unit.
    void Roads(const std::vector<double>& metres, KitRenderUnit* unit) {
        double ux = 0, uy = 0;
        UnitsPerMetreHere(&ux, &uy);
        unit->unitKind = 2;
        unit->cell = Level1Cell();
        KitSubUnit sub{57, 5, 0xFFFF, {}};
        for (size_t i = 0; i < metres.size(); ++i) {
            const int32_t y = kVaduzY + int32_t(metres[i] * uy);
            const uint16_t name =
                uint16_t(KitAddText(unit, u"\u8def" + std::u16string(1, char16_t(u'0' + i))));
            sub.items.push_back(KitRoadItem(unit, {{kVaduzX - 3000, y}, {kVaduzX + 3000, y}},
                                            uint32_t(i) << 6, name, 0xFFFF, uint16_t(i + 1)));
        }
        unit->subUnits.push_back(sub);
    }
};

TEST_F(RoadQueries, NearestRoadLinesInOrder) {
    KitRenderUnit unit;
    Roads({10, 20, 15}, &unit);
    // A road of a single point is never a hit, however near.
    unit.subUnits[0].items.push_back(
        KitRoadItem(&unit, {{kVaduzX, kVaduzY + 5}}, 0, 0xFFFF, 0xFFFF, 9));
    AddUnit(1, Level1Cell(), BuildRenderUnit(unit));
    Open();
    const int32_t before = EngineBlocks();
    RoadHit hits[3];
    std::memset(hits, 0x55, sizeof hits);
    EXPECT_EQ(FindRoadsNearPoint(kVaduzX, kVaduzY, 100, hits, 0), 0);
    EXPECT_EQ(hits[0].cellId, 0x55555555u); // nothing written
    // max 2: the lines at 10 and 15 m, the one at 20 pushed out.
    ASSERT_EQ(FindRoadsNearPoint(kVaduzX, kVaduzY, 100, hits, 2), 2);
    EXPECT_EQ(std::u16string(hits[0].name), u"\u8def0");
    EXPECT_EQ(std::u16string(hits[1].name), u"\u8def2");
    double ux = 0, uy = 0;
    UnitsPerMetreHere(&ux, &uy);
    EXPECT_NEAR(hits[0].distance, 10 * uy, 2);
    EXPECT_NEAR(hits[1].distance, 15 * uy, 2);
    EXPECT_EQ(hits[1].attrBits67, 2);
    EXPECT_EQ(hits[1].kind, 2);
    EXPECT_EQ(hits[1].lineId, 3);
    EXPECT_EQ(hits[1].cellId, uint32_t(Level1Cell()));
    // The radius bounds them: 12 m keeps one.
    EXPECT_EQ(FindRoadsNearPoint(kVaduzX, kVaduzY, 12, hits, 3), 1);
    EXPECT_EQ(EngineBlocks(), before);
    // At the field's edges (damaged coordinates) the box stays inside and nothing is near.
    for (int32_t edge : {INT32_MIN + 100, INT32_MAX - 100})
        EXPECT_EQ(FindRoadsNearPoint(edge, kVaduzY, 300, hits, 3), 0) << edge;

    // Sorted insertion: the position after equal distances.
    RoadHit sorted[3] = {};
    sorted[0].distance = 10, sorted[1].distance = 20, sorted[2].distance = 20;
    struct {
        int32_t d, pos;
    } cases[] = {{5, 0}, {10, 1}, {15, 1}, {20, 3}, {25, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(HitInsertPosition(sorted, 3, c.d), c.pos) << c.d;
    const uint32_t codes[] = {57, 58};
    EXPECT_EQ(IsCodeInList(58, 2, codes), 1);
    EXPECT_EQ(IsCodeInList(58, 1, codes), 0);
    EXPECT_EQ(IsCodeInList(57, -1, codes), 0);
}

// The named road nearest a point within the tolerance: a nearer unnamed line is passed over, and
// every line within reach is measured, not just the first one found within the tolerance.
TEST_F(RoadQueries, TheNearestNamedRoadIsTheNearestOneWithAName) {
    double ux = 0, uy = 0;
    UnitsPerMetreHere(&ux, &uy);
    KitRenderUnit unit;
    // Read in this order: 路0 at 30 m, 路1 at 12 m, an unnamed line at 4 m, 路3 at 20 m.
    Roads({30, 12, 4, 20}, &unit);
    const int32_t unnamedY = kVaduzY + int32_t(4 * uy);
    unit.subUnits[0].items[2] = KitRoadItem(
        &unit, {{kVaduzX - 3000, unnamedY}, {kVaduzX + 3000, unnamedY}}, 0, 0xFFFF, 0xFFFF, 3);
    AddUnit(1, Level1Cell(), BuildRenderUnit(unit));
    Open();
    char16_t name[20] = {};
    int32_t distance = 0;
    EXPECT_EQ(FindNearestNamedRoad(kVaduzX, kVaduzY, 50, name, &distance), 0); // no frame yet
    EXPECT_EQ(distance, 0x7FFFFFFF);
    ASSERT_EQ(Frame(5000), 0);
    const int32_t upp = ctx_->lastView.unitsPerPixelY;
    struct Case {
        double north;         // metres north of the centre
        int32_t tolerance;    // pixels
        const char16_t* name; // nullptr: none
        double metres;        // to it
    } cases[] = {
        {0, 50, u"\u8def1", 12},                 // the unnamed line at 4 m passed over
        {19, 50, u"\u8def3", 1},                 // 7 m from 路1 read before it, 11 from 路0
        {29, 50, u"\u8def0", 1},                 // 9 from 路3 read after it
        {0, int32_t(11 * uy) / upp, nullptr, 0}, // only the unnamed line within reach
        {-40, 0, nullptr, 0},                    // the default 10 pixels reach nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.north);
        const int32_t found = FindNearestNamedRoad(kVaduzX, kVaduzY + int32_t(c.north * uy),
                                                   c.tolerance, name, &distance);
        ASSERT_EQ(found, c.name != nullptr ? 1 : 0);
        if (c.name == nullptr) {
            EXPECT_EQ(name[0], 0);
            EXPECT_EQ(distance, 0x7FFFFFFF);
            continue;
        }
        EXPECT_EQ(std::u16string(name), c.name);
        EXPECT_NEAR(distance, c.metres * uy, 0.2 * uy); // the unit packs points to its grid
    }
}

TEST_F(RoadQueries, TapsUseTheLastFrame) {
    KitRenderUnit unit;
    Roads({10, 40}, &unit);
    AddUnit(1, Level1Cell(), BuildRenderUnit(unit));
    Open();
    RoadHit hit;
    int32_t cell = -1, line = -1, distance = 0;
    // Before any frame nothing is found.
    EXPECT_EQ(FindNearestRoadInView(kVaduzX, kVaduzY, 10, 0, nullptr, &hit), 0);
    EXPECT_EQ(FindNearestRoadLine(kVaduzX, kVaduzY, 10, &cell, &line, &distance), -1);
    EXPECT_EQ(distance, 0x7FFFFFFF);
    EXPECT_EQ(cell, 0);
    ASSERT_EQ(Frame(5000), 0);
    const ViewTransform& v = ctx_->lastView;
    double ux = 0, uy = 0;
    UnitsPerMetreHere(&ux, &uy);
    const int32_t nearY = kVaduzY + int32_t(10 * uy);
    // A tap two pixels off the first road finds it, also through a matching class filter (a
    // count of 0 or -1 filters nothing); the view query reports the nearest line of the whole
    // view when none lies within the tolerance, the tap query nothing.
    struct Case {
        int32_t y;
        int32_t classCount;
        uint32_t classCode;
        int32_t found;
    } cases[] = {
        {nearY + 2 * v.unitsPerPixelY, 0, 0, 1},  {nearY + 2 * v.unitsPerPixelY, -1, 0, 1},
        {nearY + 2 * v.unitsPerPixelY, 1, 57, 1}, {nearY + 2 * v.unitsPerPixelY, 1, 99, 0},
        {nearY - 12 * v.unitsPerPixelY, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const uint32_t codes[1] = {c.classCode};
        ASSERT_EQ(FindNearestRoadInView(kVaduzX, c.y, 10, c.classCount, codes, &hit), c.found);
        EXPECT_EQ(hit.lineId, c.found != 0 ? 1 : 0);
    }
    EXPECT_EQ(
        FindNearestRoadLine(kVaduzX, nearY + 2 * v.unitsPerPixelY, 10, &cell, &line, &distance), 0);
    EXPECT_EQ(line, 1);
    EXPECT_EQ(cell, Level1Cell());
    EXPECT_LE(distance, 2 * v.unitsPerPixelY + 1);
    EXPECT_EQ(
        FindNearestRoadLine(kVaduzX, nearY - 12 * v.unitsPerPixelY, 10, &cell, &line, &distance),
        -1);
    int32_t points[8] = {};
    int32_t count = 4;
    EXPECT_EQ(RoadLinePointsById(Level1Cell(), 2, &count, points), 2);
    EXPECT_EQ(count, 2);
    EXPECT_NEAR(points[0], kVaduzX - 3000, 2); // packed to the unit's grid
    count = 4;
    EXPECT_EQ(RoadLinePointsById(Level1Cell(), 0, &count, points), 0);
    count = 4;
    EXPECT_EQ(RoadLinePointsById(Level1Cell(), 3, &count, points), 0);
}

// Damaged road lines: every accessor and query treats them as absent, never reads past the unit.
TEST_F(RoadQueries, DamagedRoadLinesCountAsAbsent) {
    KitRenderUnit unit;
    unit.unitKind = 2;
    unit.cell = Level1Cell();
    const int32_t y = kVaduzY + 200;
    const std::vector<KitPoint> two = {{kVaduzX - 3000, y}, {kVaduzX + 3000, y}};
    const uint16_t longName = uint16_t(KitAddText(&unit, u"ABCDEFGHIJKLMNOPQRSTUVWXYZ"));
    const uint16_t number = uint16_t(KitAddText(&unit, u"RouteNo=[G15W]"));
    KitSubUnit sub{57, 5, 0xFFFF, {}};
    sub.items.push_back(KitRoadItem(&unit, two, 0, longName, number, 1)); // 0 sound
    sub.items.push_back(KitRoadItem(&unit, two, 0, 0xFFFF, 0xFFFF, 2));   // 1 no texts
    sub.items.push_back(KitRoadItem(&unit, two, 0, 0xFFF0, 0xFFF0, 3));   // 2 offsets past
    Bytes far = KitRoadItem(&unit, two, 0, longName, number, 4);          // 3 points past
    PutLe32(far.data() + 16, 0x00FFFFFF);
    sub.items.push_back(far);
    // 4 texts at an odd byte: the writer places them on whole characters.
    sub.items.push_back(
        KitRoadItem(&unit, two, 0, uint16_t(longName + 1), uint16_t(number + 1), 5));
    unit.subUnits.push_back(sub);
    Bytes built = BuildRenderUnit(unit);
    // The last text runs to the unit's end unterminated: a name offset pointing at it.
    const uint32_t pool = GetLe32(built.data() + 36);
    const size_t tail = built.size() - 6;
    for (size_t i = tail; i < built.size(); ++i)
        built[i] = 0x41;
    AddUnit(1, Level1Cell(), built);
    Open();
    CellUnitView view;
    std::memset(&view, 0, sizeof view);
    ASSERT_EQ(LoadCellUnit(Level1Cell(), 2, &view), 0);
    ASSERT_EQ(SeekCellUnitRecord(0, &view), 0);
    struct Case {
        bool name, attributes, points;
    } cases[] = {{true, true, true},
                 {false, false, true},
                 {false, false, true},
                 {true, true, false},
                 {false, false, true}};
    for (int32_t i = 0; i < int32_t(std::size(cases)); ++i) {
        ASSERT_NE(NextCellUnitRecord(&view), nullptr) << i;
        EXPECT_EQ(RoadLineName(&view) != nullptr, cases[i].name) << i;
        EXPECT_EQ(RoadLineAttributes(&view) != nullptr, cases[i].attributes) << i;
        int32_t points[4], n = 2;
        EXPECT_EQ(RoadLinePoints(&view, &n, points), cases[i].points ? 2 : 0) << i;
        EXPECT_EQ(n, cases[i].points ? 2 : 0) << i;
        char16_t text[20];
        int32_t bytes = 40;
        EXPECT_EQ(RouteNumberText(&view, text, &bytes), cases[i].attributes ? 0 : 205) << i;
        if (cases[i].attributes) {
            EXPECT_EQ(std::u16string(text), u"G15W");
            EXPECT_EQ(bytes, 8);
            // Fewer bytes than the value: bytes - 2 copied, terminated.
            bytes = 6;
            EXPECT_EQ(RouteNumberText(&view, text, &bytes), 0);
            EXPECT_EQ(bytes, 4);
            EXPECT_EQ(std::u16string(text), u"G1");
        }
    }
    char16_t none[4];
    int32_t zero = 0;
    EXPECT_EQ(RouteNumberText(&view, none, &zero), 210);
    // An unterminated text at the unit's end is no name: point the first item's name at it.
    view.cursor.item = nullptr;
    ASSERT_EQ(SeekCellUnitRecord(0, &view), 0);
    uint8_t* first = const_cast<uint8_t*>(NextCellUnitRecord(&view));
    const uint16_t saved = GetLe16(first + 20);
    PutLe16(first + 20, uint16_t(tail - pool));
    EXPECT_EQ(RoadLineName(&view), nullptr);
    PutLe16(first + 20, saved);
    ReleaseCellUnit(&view);
    // The hit's name: 19 characters and a terminator, from a 26-character name.
    RoadHit hits[2];
    ASSERT_GE(FindRoadsNearPoint(kVaduzX, kVaduzY, 100, hits, 2), 1);
    EXPECT_EQ(std::u16string(hits[0].name), u"ABCDEFGHIJKLMNOPQRS");
    EXPECT_EQ(hits[0].terminator, 0);
}

class PointNames : public FrameTest {
protected:
    void Place(std::vector<std::pair<KitPoint, std::u16string>> level1,
               std::vector<std::pair<KitPoint, std::u16string>> level2, Bytes extra = {}) {
        // Level-1 names in the level-2 cell's named-point unit (level-1 cells read their
        // parent's); level-2 names in the level-3 parent's.
        auto unit = [](int32_t cell, const std::vector<std::pair<KitPoint, std::u16string>>& p,
                       const Bytes& more) {
            KitRenderUnit names;
            names.unitKind = 1;
            names.cell = cell;
            KitSubUnit sub{2240, 4, 0xFFFF, {}};
            for (const auto& [at, name] : p)
                sub.items.push_back(KitNamedPointItem(cell, 2240, at, name));
            if (!more.empty()) sub.items.push_back(more);
            names.subUnits.push_back(sub);
            return BuildRenderUnit(names);
        };
        AddUnit(0, Level2Cell(), unit(Level2Cell(), level1, extra), 1);
        const int32_t level3 = CellIdAtPoint(3, kVaduzX, kVaduzY);
        if (!level2.empty()) AddUnit(0, level3, unit(level3, level2, {}), 1);
        Open();
    }
    KitPoint Metres(double east, double north) const {
        double ux = 0, uy = 0;
        UnitsPerMetreHere(&ux, &uy);
        return {kVaduzX + int32_t(east * ux), kVaduzY + int32_t(north * uy)};
    }
};

TEST_F(PointNames, NearestPlaceWithinTheRadius) {
    // The first found lies east, a nearer one north of the point: the search box may not shut it
    // out. Of two names at one point the first stays.
    Place({{Metres(300, 0), u"\u8fdc"}, {Metres(0, 120), u"\u8fd1"}, {Metres(0, 120), u"\u53cc"}},
          {});
    char16_t name[8];
    int32_t distance = 0;
    // Out of range radii are refused without a search.
    for (int32_t bad : {-1, 29001}) {
        EXPECT_EQ(FindNearestPointName(kVaduzX, kVaduzY, bad, 8, name, &distance), 210);
        EXPECT_EQ(distance, 0x7F7F7F7F);
    }
    ASSERT_EQ(FindNearestPointName(kVaduzX, kVaduzY, 500, 8, name, &distance), 0);
    EXPECT_EQ(std::u16string(name), u"\u8fd1");
    const KitPoint near = Metres(0, 120);
    EXPECT_NEAR(distance, near.y - kVaduzY, 1);
    // 100 m: nothing; radius 0 searches one metre.
    EXPECT_EQ(FindNearestPointName(kVaduzX, kVaduzY, 100, 8, name, &distance), 1);
    EXPECT_EQ(distance, 0x7F7F7F7F);
    EXPECT_EQ(FindNearestPointName(near.x, near.y, 0, 8, name, &distance), 0);
    EXPECT_LE(distance, 2); // the unit's packing
    // A name as long as the buffer is cut to the buffer less its terminator.
    char16_t small[2];
    ASSERT_EQ(FindNearestPointName(kVaduzX, kVaduzY, 500, 2, small, &distance), 0);
    EXPECT_EQ(small[0], u'\u8fd1');
    EXPECT_EQ(small[1], 0);
}

TEST_F(PointNames, APointOnTheBoxEdgeCounts) {
    // The box's half width: (1024 / metres per unit) x radius >> 10 units.
    double mx = 0, my = 0;
    MetresPerUnit(kVaduzX, kVaduzY, &mx, &my);
    const int32_t rx = int32_t((int64_t(int32_t(1024 / mx)) * 300) >> 10);
    Place({{KitPoint{kVaduzX + rx, kVaduzY}, u"\u8fb9"}}, {});
    // The packed point may land a unit or two off: search from where it decodes.
    CellUnitView view;
    std::memset(&view, 0, sizeof view);
    ASSERT_EQ(LoadCellUnit(Level1Cell(), 1, &view), 0);
    ASSERT_EQ(SeekCellUnitRecord(0, &view), 0);
    const uint8_t* item = NextCellUnitRecord(&view);
    ASSERT_NE(item, nullptr);
    int32_t px = 0, py = 0;
    DecodeRecordPoint(&view, GetLe16(item + 4), GetLe16(item + 6), &px, &py);
    ReleaseCellUnit(&view);
    char16_t name[8];
    int32_t fx = 0, fy = 0;
    EXPECT_EQ(FindNearestNamedPoint(1, px - rx, py, 300, name, sizeof name, &fx, &fy), 0);
    EXPECT_EQ(fx, px);
    EXPECT_EQ(FindNearestNamedPoint(1, px - rx - 1, py, 300, name, sizeof name, &fx, &fy), 1);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(fx, -1);
}

TEST_F(PointNames, DamagedNamedPointsAreSkipped) {
    // A named point whose length runs past the unit.
    Bytes damaged = KitNamedPointItem(Level2Cell(), 2240, Metres(0, 5), u"\u574f");
    PutLe16(damaged.data() + 8, 0x7000);
    Place({{Metres(0, 50), u"\u597d"}}, {}, damaged);
    char16_t name[8];
    int32_t distance = 0;
    ASSERT_EQ(FindNearestPointName(kVaduzX, kVaduzY, 500, 8, name, &distance), 0);
    EXPECT_EQ(std::u16string(name), u"\u597d");
}

} // namespace test_road_queries
