// Traffic records, the level table and the traffic pass: records sorted and indexed by cell,
// styles by value, the detail class of a view, sub-cells, and stretches drawn as bands in the
// frame's stage 2 over the kit's map.
#include "mapdb/cell_grid.h"
#include "platform/le_bytes.h"
#include "render/overlay/tmc_traffic.h"
#include "render/raster/pen_state.h"
#include "render/view/draw_request.h"
#include "render/render_result.h"
#include "render/view/style_tables.h"
#include "render/view/view_transform.h"
#include "tests/render/traffic_fixture.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <map>
#include <vector>

namespace test_tmc_traffic {

const TrafficLevelEntry kServiceTable[3] = {{59, 10013}, {29, 10012}, {0, 10014}};

// What the stage hook saw at stage 2.
struct HookSeen {
    int32_t result = 99;
    ViewTransform view{};
    int32_t calls = 0;
};
HookSeen g_seen;

void DrawTrafficAtStage2(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage != 2) return;
    g_seen.result = TmcDrawTraffic(GetNavContext(), view, surface);
    g_seen.view = *view;
    ++g_seen.calls;
}

uint16_t StyleColour(NavContext* nav, int32_t styleId) {
    const ScaleStyle* e = GetStyleForScale(nav, 0, styleId, 0, 1);
    if (e == nullptr) return 0;
    const auto* line = static_cast<const LineStyle*>(GetStyleRecord(nav, 1, e->lineIndex));
    return uint16_t(PaletteToRgb565(GetPaletteColor(line->colourIndex)) & ~1u);
}

TEST(TrafficStyles, StylesByValueAndDetailClassesByScale) {
    const struct {
        int32_t value, style;
    } values[] = {
        {255, 10013}, {60, 10013}, {59, 10012}, {30, 10012},
        {29, 10014},  {1, 10014},  {0, 10014}}; // 0: no threshold lies below, the last entry's
    for (const auto& v : values)
        EXPECT_EQ(TrafficStyleForValue(v.value, kServiceTable, 3), v.style) << v.value;
    EXPECT_EQ(TrafficStyleForValue(50, kServiceTable, 0), -1);
    EXPECT_EQ(TrafficStyleForValue(50, nullptr, 3), -1);
    const struct {
        int32_t scale, detailClass;
    } scales[] = {{1, 4},      {10000, 4},  {10001, 3},   {50000, 3},    {50001, 2},
                  {200000, 2}, {200001, 1}, {1000000, 1}, {1000001, -1}, {0, -1}};
    for (const auto& s : scales)
        EXPECT_EQ(TrafficDetailClass(s.scale), s.detailClass) << s.scale;
}

TEST(TrafficStyles, SubCells) {
    const int32_t c2 = CellIdAtPoint(2, kVaduzX, kVaduzY);
    int32_t x0, y0, x1, y1, w, h;
    CellRect(c2, &x0, &y0, &x1, &y1);
    CellSizeAtLevel(1, &w, &h);
    const int32_t columns = (x1 - x0) / w, rows = (y1 - y0) / h;
    ASSERT_GT(columns * rows, 1);
    EXPECT_EQ(SubCellCount(uint32_t(c2), 1), columns * rows);
    EXPECT_EQ(SubCellCount(uint32_t(c2), 2), 1);
    EXPECT_EQ(SubCellCount(uint32_t(c2), 3), 1);
    EXPECT_EQ(SubCellCount(uint32_t(c2), 0), -1);
    EXPECT_EQ(SubCellCount(uint32_t(c2), 8), -1);
    const struct {
        int32_t level, k, cell;
    } cases[] = {
        {1, 0, CellIdAtPoint(1, x0, y0)},
        {1, 1, CellIdAtPoint(1, x0 + w, y0)},
        {1, columns, CellIdAtPoint(1, x0, y0 + h)}, // row by row from the south-west
        {1, columns * rows - 1, CellIdAtPoint(1, x1 - 1, y1 - 1)},
        {1, columns * rows, -1},
        {1, -1, -1},
        {2, 5, c2},
        {4, 0, CellIdAtPoint(4, x0, y0)},
        {0, 0, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubCellAt(uint32_t(c2), c.level, c.k), c.cell) << c.level << " " << c.k;
}

TEST_F(TrafficTest, LevelTableKeepsEightSortedHighestFirst) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    TrafficLevelEntry nine[9];
    for (int16_t i = 0; i < 9; ++i)
        nine[i] = {int16_t((i * 37) % 90), int16_t(10000 + i)};
    TmcSetLevelTable(&nav_, 9, nine);
    EXPECT_EQ(TmcGetLevelTable(&nav_, 0, nullptr), 8);
    TrafficLevelEntry out[8];
    ASSERT_EQ(TmcGetLevelTable(&nav_, 8, out), 8);
    for (int32_t i = 1; i < 8; ++i)
        EXPECT_GE(out[i - 1].threshold, out[i].threshold);
    for (const TrafficLevelEntry& e : out)
        EXPECT_NE(e.styleId, 10008); // the ninth was left out
    EXPECT_EQ(TmcGetLevelTable(&nav_, 2, out), 2);
    TmcSetLevelTable(&nav_, -3, nine);
    EXPECT_EQ(TmcGetLevelTable(&nav_, 0, nullptr), 0);
}

TEST_F(TrafficTest, RecordsAreSortedAndIndexedByCell) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    Bytes records = BuildTrafficRecords({{1, 30, 5}});
    EXPECT_EQ(TmcSetTrafficRecords(&nav_, records.data(), 1), 2); // no file, no cell index
    ASSERT_EQ(OpenTraffic(BuildTrafficFile(SmallSpec())), 0);
    records = BuildTrafficRecords(
        {{1, 30, 5}, {2, 10, 40}, {3, 20, 7}, {4, 10, 90}, {5, 30, 60}, {6, 10, 0}});
    ASSERT_EQ(TmcSetTrafficRecords(&nav_, records.data(), 6), 0);
    const TmcOverlay* o = Overlay();
    ASSERT_EQ(o->cellIndexCount, 3);
    const uint32_t codes[6] = {4, 2, 6, 3, 5, 1}; // by cell, then value falling
    for (uint32_t i = 0; i < 6; ++i)
        EXPECT_EQ(TrafficRecordCode(records.data() + 28 * i), codes[i]) << i;
    const TrafficCellIndexEntry expected[3] = {{10, 0}, {20, 3}, {30, 4}};
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(o->cellIndex[i].cellId, expected[i].cellId);
        EXPECT_EQ(o->cellIndex[i].firstRecord, expected[i].firstRecord);
    }
    ASSERT_EQ(TmcSetTrafficRecords(&nav_, records.data(), 1), 0);
    EXPECT_EQ(o->cellIndexCount, 1);
    ASSERT_EQ(TmcSetTrafficRecords(&nav_, nullptr, 0), 0);
    EXPECT_EQ(o->cellIndexCount, 0);
    EXPECT_EQ(o->linkRecordCount, 0);
}

TEST_F(TrafficTest, CellIndexNeverGrowsPastItsCapacity) {
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    // An area of one level-1 cell: (0 + 2) x (0 + 2) entries.
    KitTrafficSpec spec = SmallSpec();
    spec.x1 = spec.x0;
    spec.y1 = spec.y0;
    ASSERT_EQ(OpenTraffic(BuildTrafficFile(spec)), 0);
    ASSERT_EQ(Overlay()->cellIndexCapacity, 4);
    // A guard entry right behind the index in the same pool block would be overwritten by a
    // fifth entry; the count says how far the index went.
    std::vector<KitTrafficRecord> list;
    for (uint32_t cell = 1; cell <= 9; ++cell)
        list.push_back({cell, cell, uint8_t(cell)});
    Bytes records = BuildTrafficRecords(list);
    ASSERT_EQ(TmcSetTrafficRecords(&nav_, records.data(), 9), 0);
    EXPECT_EQ(Overlay()->cellIndexCount, 4);
    EXPECT_EQ(Overlay()->cellIndex[3].cellId, 4u);
    EXPECT_EQ(Overlay()->linkRecordCount, 9);
}

// Four stretches per scale, one per detail class, each a horizontal line across the view at its
// own row; every scale's stretches carry their own level (colour), so a frame at one scale is
// read for that scale's colour only.
class TrafficFrames : public TrafficTest {
public:
    struct Line {
        int32_t scale;
        int8_t detailClass;
        uint32_t code;
        int32_t y;     // map units
        int32_t style; // the colour it is drawn in
    };
    static constexpr int32_t kScales[4] = {5000, 20000, 100000, 500000};
    // Values per scale, with the level table below: red, blue, yellow, green.
    static constexpr uint8_t kValues[4] = {10, 30, 50, 90};
    static constexpr int32_t kStyles[4] = {10014, 10011, 10012, 10013};
    static constexpr TrafficLevelEntry kTable[4] = {
        {60, 10013}, {40, 10012}, {20, 10011}, {0, 10014}};

    // Map units a pixel at the scale, as the frame's view has it.
    int32_t UnitsPerPixel(int32_t scale) {
        MapViewSetStageHook(nullptr, DrawTrafficAtStage2);
        g_seen = HookSeen{};
        Frame(scale);
        return g_seen.view.unitsPerPixelY;
    }

    std::vector<Line> lines_;
    Bytes records_;

    void Build() {
        LayRoads(20000);
        Open();
        ASSERT_EQ(TmcOverlayInit(&nav_), 0);
        TmcSetLevelTable(&nav_, 4, kTable);
        KitTrafficSpec spec = SmallSpec();
        spec.cells.clear();
        int32_t x0, y0, x1, y1;
        CellRect(CellIdAtPoint(4, kVaduzX, kVaduzY), &x0, &y0, &x1, &y1);
        spec.x0 = x0;
        spec.y0 = y0;
        spec.x1 = x1;
        spec.y1 = y1;
        std::map<uint32_t, KitTrafficCell> cells;
        std::vector<KitTrafficRecord> records;
        uint32_t code = 100;
        for (int32_t s = 0; s < 4; ++s) {
            const int32_t upp = UnitsPerPixel(kScales[s]);
            ASSERT_GT(upp, 0);
            for (int8_t c = 1; c <= 4; ++c) {
                // Rows 20 pixels and more from the centre: a finer scale's lines shrink towards
                // it at the coarser scales, and a coarser scale's lie off the view at the finer.
                const int32_t rows[4] = {-42, -22, 22, 42};
                const int32_t row = rows[c - 1] + s;
                Line l{kScales[s], c, code++, kVaduzY - row * upp, kStyles[s]};
                KitTrafficShape shape{l.code, 0, 0, c, {}};
                for (int32_t i = -4; i <= 4; ++i)
                    shape.points.push_back({kVaduzX + i * 40 * upp, l.y});
                shape.cell1 = uint32_t(CellIdAtPoint(1, kVaduzX, l.y));
                // In the unit of every level whose class admits it.
                for (int32_t level = 1; level <= 5 - c; ++level) {
                    const uint32_t cell = uint32_t(CellIdAtPoint(level, kVaduzX, l.y));
                    cells[cell].cell = cell;
                    cells[cell].shapes.push_back(shape);
                }
                records.push_back({l.code, shape.cell1, kValues[s]});
                lines_.push_back(l);
            }
        }
        for (auto& [id, cell] : cells)
            spec.cells.push_back(cell);
        ASSERT_EQ(OpenTraffic(BuildTrafficFile(spec)), 0);
        records_ = BuildTrafficRecords(records);
        ASSERT_EQ(TmcSetTrafficRecords(&nav_, records_.data(), int32_t(records.size())), 0);
    }

    // Pixels of the colour within two rows of the line.
    int32_t PixelsAlong(const Line& l, uint16_t colour) {
        int32_t sx, sy;
        MapWorldToScreen(&g_seen.view, kVaduzX, l.y, &sx, &sy);
        int32_t n = 0;
        for (int32_t y = sy - 2; y <= sy + 2; ++y)
            for (int32_t x = 0; x < 2 * W; ++x)
                if (y >= 0 && y < 2 * H && (Pixel(1, x, y) & ~1u) == colour) ++n;
        return n;
    }
};

TEST_F(TrafficFrames, EachScaleDrawsTheStretchesItsDetailClassAdmits) {
    Build();
    for (int32_t s = 0; s < 4; ++s) {
        SCOPED_TRACE(kScales[s]);
        g_seen = HookSeen{};
        ASSERT_EQ(Frame(kScales[s]), 0);
        ASSERT_EQ(g_seen.result, 0);
        const int32_t detailClass = TrafficDetailClass(kScales[s]);
        const uint16_t colour = StyleColour(&nav_, kStyles[s]);
        for (const Line& l : lines_) {
            if (l.scale != kScales[s]) continue;
            SCOPED_TRACE(int32_t(l.detailClass));
            const int32_t n = PixelsAlong(l, colour);
            if (l.detailClass <= detailClass)
                EXPECT_GT(n, 2 * W * 3) << "the band crosses the view"; // 3 of its 5 rows
            else
                EXPECT_EQ(n, 0);
        }
    }
}

TEST_F(TrafficFrames, NoTrafficInBirdsEyeOrBeyondTheLastClassOrWithoutRecords) {
    Build();
    const uint16_t red = StyleColour(&nav_, 10014);
    auto reds = [&] {
        int32_t n = 0;
        for (int32_t y = 0; y < 2 * H; ++y)
            for (int32_t x = 0; x < 2 * W; ++x)
                n += (Pixel(1, x, y) & ~1u) == red;
        return n;
    };
    g_seen = HookSeen{};
    ASSERT_EQ(Frame(5000), 0);
    ASSERT_GT(reds(), 0);
    MapViewSetParams(1, 60, 60, 0); // bird's-eye
    g_seen = HookSeen{};
    Frame(5000);
    EXPECT_EQ(g_seen.view.mode, VIEW_BIRDS_EYE);
    EXPECT_EQ(g_seen.result, 0);
    EXPECT_EQ(reds(), 0);
    MapViewSetParams(0, 60, 60, 0);
    g_seen = HookSeen{};
    ASSERT_EQ(Frame(1000001), 0);
    EXPECT_EQ(g_seen.result, 0);
    // No style entry for a level ends the pass with -1; an empty level table draws nothing.
    const int32_t styles = ctx_->scaleStyleCount;
    ctx_->scaleStyleCount = 0;
    g_seen = HookSeen{};
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_EQ(g_seen.result, -1);
    ctx_->scaleStyleCount = styles;
    TmcSetLevelTable(&nav_, 0, kTable);
    g_seen = HookSeen{};
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_EQ(g_seen.result, 0);
    EXPECT_EQ(reds(), 0);
    ASSERT_EQ(TmcSetTrafficRecords(&nav_, nullptr, 0), 0);
    g_seen = HookSeen{};
    ASSERT_EQ(Frame(5000), 0);
    EXPECT_EQ(g_seen.result, 4);
    // An abort before the first cell.
    TmcSetLevelTable(&nav_, 4, kTable);
    ASSERT_EQ(TmcSetTrafficRecords(&nav_, records_.data(), int32_t(lines_.size())), 0);
    ViewTransform view = g_seen.view; // its buffers went with the frame
    uint32_t cells[200];
    view.cellList = cells;
    view.pointBuffer = nullptr;
    view.rowSpans = nullptr;
    ctx_->abort = 1;
    EXPECT_EQ(TmcDrawTraffic(&nav_, &view, 1), int32_t(DRAW_ABORTED));
    ctx_->abort = 0;
    TmcOverlayExit(&nav_);
    EXPECT_EQ(EngineBlocks(), 0);
}

std::function<void(int16_t, const ViewTransform*)> g_stage2;

void CallAtStage2(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage == 2 && g_stage2) g_stage2(surface, view);
}

TEST_F(TrafficTest, PolylineEdgeCases) {
    LayRoads(10000);
    Open();
    const LineStyle style{45, 5, 0, 0};
    std::vector<int32_t> results;
    g_stage2 = [&](int16_t surface, const ViewTransform* view) {
        std::vector<uint8_t> points(8 * 2001);
        for (int32_t i = 0; i < 2001; ++i) {
            PutLe32(points.data() + 8 * i, uint32_t(kVaduzX + 10 * i));
            PutLe32(points.data() + 8 * i + 4, uint32_t(kVaduzY));
        }
        results.push_back(DrawTrafficPolyline(surface, view, &style, points.data(), 2001, 0));
        results.push_back(DrawTrafficPolyline(surface, view, &style, points.data(), 2000, 0));
        results.push_back(DrawTrafficPolyline(surface, view, &style, points.data(), 1, 0));
        // Two points a tenth of a pixel apart collapse into one.
        results.push_back(DrawTrafficPolyline(surface, view, &style, points.data(), 2, 0));
    };
    MapViewSetStageHook(nullptr, CallAtStage2);
    ASSERT_EQ(Frame(5000), 0);
    g_stage2 = nullptr;
    const std::vector<int32_t> expected{int32_t(DRAW_TOO_MANY_POINTS), 0, -1, -1};
    EXPECT_EQ(results, expected);
    EXPECT_EQ(EngineBlocks(), 0);
}

TEST_F(TrafficTest, OneSidedStretchesLieBesideTheRoadAboveScale10000) {
    LayRoads(20000);
    Open();
    ASSERT_EQ(TmcOverlayInit(&nav_), 0);
    TmcSetLevelTable(&nav_, 3, kServiceTable);
    // Three horizontal stretches through the view: one-sided (group 1), a road group past the
    // table (drawn on the road), and one whose points lie outside its unit's (not drawn).
    KitTrafficSpec spec = SmallSpec();
    spec.cells.clear();
    const int32_t ys[3] = {kVaduzY + 1500, kVaduzY, kVaduzY - 1500};
    const int16_t groups[3] = {1, 0x7FFF, 0};
    for (int32_t i = 0; i < 3; ++i) {
        KitTrafficShape s{uint32_t(200 + i),
                          uint32_t(CellIdAtPoint(1, kVaduzX, ys[i])),
                          groups[i],
                          1,
                          {{kVaduzX - 9000, ys[i]}, {kVaduzX + 9000, ys[i]}}};
        for (int32_t level = 1; level <= 2; ++level) {
            const uint32_t cell = uint32_t(CellIdAtPoint(level, kVaduzX, ys[i]));
            auto it = std::find_if(spec.cells.begin(), spec.cells.end(),
                                   [&](const KitTrafficCell& c) { return c.cell == cell; });
            if (it == spec.cells.end()) {
                spec.cells.push_back({cell, {}});
                it = spec.cells.end() - 1;
            }
            it->shapes.push_back(s);
        }
    }
    KitTrafficLayout l{};
    Bytes file = BuildTrafficFile(spec, &l);
    // Stretch 202's records in every cell: its point count runs past its unit's points.
    for (uint32_t at = l.shapeOffset; at < l.pointOffset; at += 36)
        if (GetLe32(file.data() + at) == 202) PutLe16(file.data() + at + 28, 400);
    ASSERT_EQ(OpenTraffic(file), 0);
    // Stretch 200 named twice: the lower value (red) is drawn last.
    Bytes records = BuildTrafficRecords({{200, uint32_t(CellIdAtPoint(1, kVaduzX, ys[0])), 90},
                                         {200, uint32_t(CellIdAtPoint(1, kVaduzX, ys[0])), 5},
                                         {201, uint32_t(CellIdAtPoint(1, kVaduzX, ys[1])), 5},
                                         {202, uint32_t(CellIdAtPoint(1, kVaduzX, ys[2])), 5}});
    ASSERT_EQ(TmcSetTrafficRecords(&nav_, records.data(), 4), 0);
    MapViewSetStageHook(nullptr, DrawTrafficAtStage2);
    const uint16_t red = StyleColour(&nav_, 10014), green = StyleColour(&nav_, 10013);
    // Mean row offset of the red pixels around a stretch's projected row, in the middle columns.
    auto offset = [&](int32_t y, int32_t* count) {
        int32_t sx, sy;
        MapWorldToScreen(&g_seen.view, kVaduzX, y, &sx, &sy);
        double sum = 0;
        *count = 0;
        for (int32_t row = sy - 6; row <= sy + 6; ++row)
            for (int32_t x = W - 40; x < W + 40; ++x)
                if (row >= 0 && row < 2 * H && (Pixel(1, x, row) & ~1u) == red) {
                    sum += row - sy;
                    ++*count;
                }
        return *count > 0 ? sum / *count : 0.0;
    };
    for (int32_t scale : {10000, 10001}) {
        SCOPED_TRACE(scale);
        g_seen = HookSeen{};
        ASSERT_EQ(Frame(scale), 0);
        ASSERT_EQ(g_seen.result, 0);
        int32_t n = 0;
        const double side = offset(ys[0], &n);
        EXPECT_GE(n, 80 * 4);
        if (scale == 10000)
            EXPECT_LT(std::abs(side), 0.5);
        else
            EXPECT_GE(std::abs(side), 1.5); // half the band's 5 pixels
        const double onRoad = offset(ys[1], &n);
        EXPECT_GE(n, 80 * 4);
        EXPECT_LT(std::abs(onRoad), 0.5);
        offset(ys[2], &n);
        EXPECT_EQ(n, 0);
        int32_t greens = 0;
        for (int32_t y = 0; y < 2 * H; ++y)
            for (int32_t x = 0; x < 2 * W; ++x)
                greens += (Pixel(1, x, y) & ~1u) == green;
        EXPECT_EQ(greens, 0);
    }
}

} // namespace test_tmc_traffic
