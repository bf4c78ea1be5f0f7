// The kit's traffic on the sample card's roads: north-up frames at scales 5,000, 20,000, 100,000
// and 500,000 (detail classes 4 to 1) drawn at the frame's stage 2 as route planning's stage hook
// draws them, checked against the kit's table of links projected here: every pixel of a level's
// colour lies within the band's half-width (plus a pixel and the coarse levels' simplification)
// of a link whose stretch has that level and a class the view admits; every such link shows its
// colour along 90 % of its visible length, less only under other bands.
#include "tests/osmkit/sample_roads.h"
#include "tests/render/frame_fixture.h"
#include "render/overlay/tmc_traffic.h"
#include "render/raster/pen_state.h"
#include "render/view/style_tables.h"
#include "tools/tmckit/card_traffic.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

namespace {

const TrafficLevelEntry kServiceTable[3] = {{59, 10013}, {29, 10012}, {0, 10014}};

ViewTransform g_view;
int32_t g_result = 99;

// What route planning's stage hook does when the traffic service is on.
void TrafficStage(int16_t surface, const ViewTransform* view, int32_t stage) {
    if (stage != 2) return;
    MapDrawParams& draw = CurrentMapView()->drawParams;
    draw.protectedColours[0] = {248, 40, 16};
    draw.protectedColours[1] = {0, 0, 240};
    draw.protectedColours[2] = {24, 180, 8};
    draw.protectedColourCount = 3;
    g_result = TmcDrawTraffic(GetNavContext(), view, surface);
    draw.protectedColourCount = 0;
    g_view = *view;
}

struct TsvLink {
    uint32_t code;
    int32_t detailClass, oneSide, style;
    std::vector<std::pair<int32_t, int32_t>> points;
};

std::vector<TsvLink> ParseTsv(const std::string& tsv) {
    std::vector<TsvLink> out;
    std::istringstream in(tsv);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        TsvLink l;
        int64_t cell;
        std::string points;
        f >> l.code >> cell >> l.detailClass >> l.oneSide >> l.style;
        std::getline(f, points);
        std::istringstream p(points);
        std::string xy;
        while (p >> xy) {
            const size_t comma = xy.find(',');
            l.points.push_back({std::stoi(xy.substr(0, comma)), std::stoi(xy.substr(comma + 1))});
        }
        out.push_back(std::move(l));
    }
    return out;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(ax + t * dx - px, ay + t * dy - py);
}

} // namespace

class TrafficCardTest : public FrameTest {
public:
    void SetUp() override {
        FrameTest::SetUp();
        roads_ = SampleRoads();
        if (roads_ == nullptr)
            GTEST_SKIP()
                << "the OpenStreetMap extract is not cached: run scripts/fetch_osm_extract.sh";
        for (const CompiledCell& c : roads_->cells) {
            AddUnit(1, c.id, c.kind2, 0);
            AddUnit(1, c.id, c.kind3, 1);
            AddUnit(1, c.id, c.kind5, 2);
        }
        for (const KitCell& c : roads_->upperCells)
            for (size_t i = 0; i < c.units.size() && i < 3; ++i)
                AddUnit(1, c.id, c.units[i], int32_t(i));
        Open(16u << 20);
        traffic_ = BuildCardTraffic(roads_->trafficLinks, KIT_TRAFFIC_SEED);
        ASSERT_TRUE(WriteCardTraffic((dir_ / "card").string(), traffic_));
        std::filesystem::create_directories(dir_ / "TMC" / "KIT");
        std::filesystem::copy_file(dir_ / "card" / KIT_TRAFFIC_FILE, dir_ / KIT_TRAFFIC_FILE);
        ASSERT_EQ(TmcOverlayInit(&nav_), 0);
        TmcSetLevelTable(&nav_, 3, kServiceTable);
        ASSERT_EQ(TmcOpenFile(&nav_, "\\Storage Card\\Navi\\TMC\\KIT\\LI.DAT"), 0);
        records_ = traffic_.records;
        ASSERT_EQ(TmcSetTrafficRecords(&nav_, records_.data(),
                                       int32_t(records_.size() / TRAFFIC_RECORD_BYTES)),
                  0);
        links_ = ParseTsv(traffic_.tsv);
        for (int32_t style : {10012, 10013, 10014}) {
            const ScaleStyle* e = GetStyleForScale(&nav_, 0, style, 0, 1);
            const auto* line =
                static_cast<const LineStyle*>(GetStyleRecord(&nav_, 1, e->lineIndex));
            colours_[style] = uint16_t(PaletteToRgb565(GetPaletteColor(line->colourIndex)) & ~1u);
            halfWidth_ = line->width / 2.0;
        }
        MapViewSetStageHook(nullptr, TrafficStage);
    }

    // The style whose colour the pixel has, or 0 (also off the surface).
    int32_t StyleAt(int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= 2 * W || y >= 2 * H) return 0;
        const uint16_t p = uint16_t(Pixel(1, x, y) & ~1u);
        for (const auto& [style, colour] : colours_)
            if (colour == p) return style;
        return 0;
    }
    // North-up: whole pixels of the view's units a pixel from its centre at its anchor.
    std::pair<double, double> Screen(int32_t x, int32_t y) const {
        return {g_view.anchorX + std::floor((x - double(g_view.centreX)) / g_view.unitsPerPixelX),
                g_view.anchorY - std::floor((y - double(g_view.centreY)) / g_view.unitsPerPixelY)};
    }

    const CompiledRoads* roads_ = nullptr;
    CardTraffic traffic_;
    Bytes records_;
    std::vector<TsvLink> links_;
    std::map<int32_t, uint16_t> colours_;
    double halfWidth_ = 0;
};

TEST_F(TrafficCardTest, BandsLieOnExactlyTheKitsStretchesAtEachDetailClass) {
    ASSERT_GT(traffic_.named, 100);
    ASSERT_GT(traffic_.namedTwice, 0);
    ASSERT_GT(traffic_.unknownCodes, 0);
    // Scale, and the pixels the coarse levels' shapes may stray (half a pixel at the level's
    // nominal scale).
    const struct {
        int32_t scale;
        double simplified;
    } scales[] = {{5000, 0}, {20000, 1.25}, {100000, 1.0}, {500000, 1.0}};
    std::map<int32_t, int32_t> seenStyles;
    for (const auto& s : scales) {
        SCOPED_TRACE(s.scale);
        g_result = 99;
        ASSERT_EQ(Frame(s.scale), 0);
        ASSERT_EQ(g_result, 0);
        const int32_t detailClass = TrafficDetailClass(s.scale);
        // The links that may draw, projected.
        struct Drawn {
            int32_t style;
            uint32_t code;
            std::vector<std::pair<double, double>> points;
        };
        std::vector<Drawn> drawn;
        for (const TsvLink& l : links_) {
            if (l.style == 0 || l.detailClass > detailClass) continue;
            Drawn d{l.style, l.code, {}};
            for (const auto& [x, y] : l.points)
                d.points.push_back(Screen(x, y));
            drawn.push_back(std::move(d));
        }
        const double reach = halfWidth_ + 1 + s.simplified + (s.scale > 10000 ? halfWidth_ : 0);
        // Every band pixel near a link of its level.
        int32_t pixels = 0, stray = 0;
        for (int32_t y = 0; y < 2 * H; ++y)
            for (int32_t x = 0; x < 2 * W; ++x) {
                const int32_t style = StyleAt(x, y);
                if (style == 0) continue;
                ++pixels;
                ++seenStyles[style];
                bool near = false;
                for (const Drawn& d : drawn) {
                    if (d.style != style) continue;
                    for (size_t k = 1; k < d.points.size() && !near; ++k)
                        near = SegmentDistance(x, y, d.points[k - 1].first, d.points[k - 1].second,
                                               d.points[k].first, d.points[k].second) <= reach;
                    if (near) break;
                }
                if (!near) ++stray;
            }
        EXPECT_GT(pixels, 0);
        EXPECT_EQ(stray, 0) << "of " << pixels << " band pixels";
        // Every admitted stretch shows its level along 90 % of its visible length, except where
        // another band covers it.
        std::map<uint32_t, std::pair<int32_t, int32_t>> shown; // code -> shown, samples
        for (const Drawn& d : drawn)
            for (size_t k = 1; k < d.points.size(); ++k) {
                const auto [ax, ay] = d.points[k - 1];
                const auto [bx, by] = d.points[k];
                const int32_t steps = std::max(1, int32_t(std::hypot(bx - ax, by - ay)));
                for (int32_t i = 0; i < steps; ++i) {
                    const double px = ax + (bx - ax) * i / steps, py = ay + (by - ay) * i / steps;
                    if (px < 4 || py < 4 || px > 2 * W - 5 || py > 2 * H - 5) continue;
                    bool own = false, other = false;
                    const int32_t r = int32_t(std::ceil(reach));
                    for (int32_t dy = -r; dy <= r && !own; ++dy)
                        for (int32_t dx = -r; dx <= r && !own; ++dx) {
                            const int32_t st = StyleAt(int32_t(px) + dx, int32_t(py) + dy);
                            own = st == d.style;
                            other = other || (st != 0 && st != d.style);
                        }
                    auto& [yes, all] = shown[d.code];
                    if (own || other) ++yes;
                    ++all;
                }
            }
        int32_t short_ = 0, stretches = 0;
        for (const auto& [code, counts] : shown) {
            if (counts.second < 5) continue; // a few pixels at the edge
            ++stretches;
            if (counts.first < counts.second * 9 / 10) {
                ++short_;
                ADD_FAILURE() << "stretch " << code << " shows " << counts.first << " of "
                              << counts.second;
            }
        }
        EXPECT_GT(stretches, 0);
        EXPECT_EQ(short_, 0);
    }
    // Green, yellow and red all appear.
    for (int32_t style : {10012, 10013, 10014})
        EXPECT_GT(seenStyles[style], 0) << style;

    // None in bird's-eye.
    MapViewSetParams(1, 60, 60, 0);
    ASSERT_EQ(Frame(5000), 0);
    int32_t bands = 0;
    for (int32_t y = 0; y < 2 * H; ++y)
        for (int32_t x = 0; x < 2 * W; ++x)
            bands += StyleAt(x, y) != 0;
    EXPECT_EQ(bands, 0);
}
