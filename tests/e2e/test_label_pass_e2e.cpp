// The label engine's pass on the sample card, through the running program (start-up leaves the
// pass off; the probe turns it on for a request): road names stand on their roads (read from the
// card through a map database of the test's own and projected here) in reading order, labels of
// a cell stand apart, and panning builds each cell's layout once.
#include "core/navcontext.h"
#include "mapdb/map_instance.h"
#include "port/win_file.h"
#include "port/win_text.h"
#include "tests/build_paths.h"
#include "tests/e2e/card_roads.h"
#include "tests/harness/card_test.h"
#include "tests/harness/navi_probe.h"
#include "tests/harness/startable_card.h"
#include "tools/framekit/named_views.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace test_label_pass_e2e {

using Label = NaviMapDrawProbe::DrawnLabel;
using Visit = NaviMapDrawProbe::LayoutVisit;

class LabelPassEndToEnd : public HarnessCardTest {
protected:
    void SetUp() override {
        HarnessCardTest::SetUp();
        LayStartableCard(card_);
        if (!ReadNamedViews(SampleCardTemplate() + ".views.txt", &views_))
            GTEST_SKIP() << "the sample card has no map (no OpenStreetMap extract)";
        ASSERT_TRUE(StartThroughStartUp());
        void* handle = dlopen(NaviProbedLibraryPath().c_str(), RTLD_LAZY | RTLD_NOLOAD);
        ASSERT_NE(handle, nullptr);
        draw_ = reinterpret_cast<int32_t (*)(NaviMapDrawProbe*)>(dlsym(handle, "NaviProbeMapDraw"));
        dlclose(handle);
        ASSERT_NE(draw_, nullptr);
        ASSERT_EQ(OpenOwnMapDatabase(&nav_, &memory_), 0);
    }
    void TearDown() override {
        if (nav_.mapInstance != nullptr) FreeMapDatabase();
        HarnessCardTest::TearDown();
    }
    // The view drawn with the label pass on: what it drew, and the cells it asked layouts of.
    NaviMapDrawProbe Draw(const NamedView& v, std::vector<Label>* labels,
                          std::vector<Visit>* visits = nullptr, int32_t dx = 0) {
        labels->assign(4000, Label{});
        std::vector<Visit> own;
        if (visits == nullptr) visits = &own;
        visits->assign(400, Visit{});
        pixels_.assign(800 * 480, 0);
        NaviMapDrawProbe p{};
        p.centreX = v.centreX + dx;
        p.centreY = v.centreY;
        p.scale = v.scale;
        p.angle = v.angle;
        p.force = 1;
        p.pixels = pixels_.data();
        p.capacity = int32_t(pixels_.size());
        p.labelPass = 1;
        p.labels = labels->data();
        p.labelCapacity = int32_t(labels->size());
        p.visits = visits->data();
        p.visitCapacity = int32_t(visits->size());
        intptr_t ok = 0;
        EXPECT_TRUE(HarnessOnMain([&] { return intptr_t(draw_(&p)); }, &ok));
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(p.result, 0) << v.name;
        EXPECT_LT(p.labelCount, p.labelCapacity);
        EXPECT_LT(p.visitCount, p.visitCapacity);
        labels->resize(size_t(p.labelCount));
        visits->resize(size_t(p.visitCount));
        return p;
    }

    std::vector<NamedView> views_;
    int32_t (*draw_)(NaviMapDrawProbe*) = nullptr;
    std::vector<uint16_t> pixels_;
    std::vector<uint8_t> memory_;
    NavContext nav_{};
};

bool Overlap(const int32_t a[4], const int32_t b[4]) {
    return a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];
}

// North-up and turned: every road-name character stands within a pixel and a half of a road of
// that name (the character's point and the road's ends are each rounded to whole pixels), the
// characters of a name read left to right (top to bottom where it stands steep), and no two
// labels of a cell overlap; across cells only boxes that reach over their cell's edge touch.
TEST_F(LabelPassEndToEnd, RoadNamesStandOnTheirRoadsInReadingOrderAndApart) {
    for (const char* name : {"north", "rotated"}) {
        const NamedView* v = FindNamedView(views_, name);
        ASSERT_NE(v, nullptr) << name;
        std::vector<Label> labels;
        const NaviMapDrawProbe p = Draw(*v, &labels);
        const double upx = p.unitsPerPixelX, upy = p.unitsPerPixelY;
        const double ax = p.anchorX, ay = p.anchorY;
        // The frame's turn: of the two senses, the one that puts each character's box about its
        // world point.
        double turn = 0;
        if (v->angle != 0) {
            double error[2] = {0, 0};
            for (int s = 0; s < 2; ++s)
                for (const Label& l : labels) {
                    if (l.kind != 2) continue;
                    const double a = (s == 0 ? 1 : -1) * v->angle * M_PI / 180;
                    const auto [x, y] = ProjectedPoint(l.worldX, l.worldY, *v, upx, upy, a, ax, ay);
                    error[s] += std::hypot(x - (l.box[0] + l.box[2]) / 2.0,
                                           y - (l.box[1] + l.box[3]) / 2.0);
                }
            turn = (error[0] <= error[1] ? 1 : -1) * v->angle * M_PI / 180;
        }
        int32_t level = 1;
        ScaleToCellLevel(v->scale, &level);
        // The pass draws on the map surface, twice the display: the roads of all of it.
        const int32_t reach = 1000;
        const std::vector<CardRoad> roads =
            RoadsIn(level, v->centreX - int32_t(reach * upx), v->centreY - int32_t(reach * upy),
                    v->centreX + int32_t(reach * upx), v->centreY + int32_t(reach * upy));
        ASSERT_FALSE(roads.empty()) << name;
        std::map<std::pair<uint32_t, std::u16string>, std::vector<const Label*>> names;
        int32_t characters = 0;
        for (const Label& l : labels) {
            if (l.kind != 2) continue;
            ++characters;
            const std::u16string text(l.text);
            names[{l.cell, text}].push_back(&l);
            // The box stands about the character's point as the frame projects it, to whole pixels
            // (the turned frame's fixed-point transform within three pixels of this one); the
            // distance to the road is taken here, both projected alike.
            const auto [cx, cy] = ProjectedPoint(l.worldX, l.worldY, *v, upx, upy, turn, ax, ay);
            EXPECT_LE(
                std::hypot(cx - (l.box[0] + l.box[2]) / 2.0, cy - (l.box[1] + l.box[3]) / 2.0),
                v->angle != 0 ? 3.0 : 1.5)
                << name << ": a character's box away from its point";
            double best = 1e9;
            for (const CardRoad& r : roads)
                if (r.name == text)
                    best = std::min(
                        best, PixelDistance(Projected(r, *v, upx, upy, turn, ax, ay), cx, cy));
            EXPECT_LE(best, 1.5) << name << ": " << port::Utf16ToUtf8(text) << " class "
                                 << l.classId << " character " << l.character
                                 << " of a name in cell " << l.cell << " off its road";
        }
        EXPECT_GE(characters, 20) << name;
        for (const auto& [key, chars] : names) {
            const Label* first = chars.front();
            const Label* last = chars.front();
            for (const Label* c : chars) {
                if (c->character < first->character) first = c;
                if (c->character > last->character) last = c;
            }
            if (first == last) continue;
            const int32_t dx = last->box[0] - first->box[0], dy = last->box[1] - first->box[1];
            EXPECT_TRUE(std::abs(dx) >= std::abs(dy) ? dx > 0 : dy > 0) << name;
        }
        int32_t across = 0;
        for (size_t i = 0; i < labels.size(); ++i)
            for (size_t j = i + 1; j < labels.size(); ++j) {
                const Label& a = labels[i];
                const Label& b = labels[j];
                if (!Overlap(a.box, b.box)) continue;
                if (a.kind == 2 && b.kind == 2 && a.cell == b.cell &&
                    std::u16string(a.text) == b.text)
                    continue; // a steep name's own characters
                if (a.cell == b.cell) {
                    ADD_FAILURE() << name << ": labels " << i << " and " << j << " of cell "
                                  << a.cell << " overlap";
                    continue;
                }
                ++across;
                if (v->angle != 0) continue;
                // One of them reaches over its cell's edge on the screen.
                auto over = [&](const Label& l) {
                    int32_t x0, y0, x1, y1;
                    CellRect(int32_t(l.cell), &x0, &y0, &x1, &y1);
                    const auto [l0, b0] = ProjectedPoint(x0, y0, *v, upx, upy, 0, ax, ay);
                    const auto [r1, t1] = ProjectedPoint(x1, y1, *v, upx, upy, 0, ax, ay);
                    return l.box[0] < l0 - 1 || l.box[2] > r1 + 1 || l.box[1] < t1 - 1 ||
                           l.box[3] > b0 + 1;
                };
                EXPECT_TRUE(over(a) || over(b)) << name << ": labels of cells " << a.cell << " and "
                                                << b.cell << " overlap inside their cells";
                std::printf("%s: across cells %u and %u: kinds %d and %d touch\n", name, a.cell,
                            b.cell, a.kind, b.kind);
            }
        std::printf("%s: %zu labels, %d road-name characters, %d overlaps across cells\n", name,
                    labels.size(), characters, across);
    }
}

// The sample card names its maps through the label engine as it starts (its configuration asks
// for it, no probe switches it on): in the north-up view every road-name character drawn lies
// on a road of that name in the OpenStreetMap extract, which the card's reader and the label
// engine take no part in (tools/cardcheck/nearroad.py).
TEST_F(LabelPassEndToEnd, TheCardsOwnFramesNameRoadsWhereTheExtractHasThem) {
    const NamedView* v = FindNamedView(views_, "north");
    ASSERT_NE(v, nullptr);
    std::vector<Label> labels;
    labels.assign(4000, Label{});
    NaviMapDrawProbe p{};
    p.centreX = v->centreX;
    p.centreY = v->centreY;
    p.scale = v->scale;
    p.force = 1;
    p.labels = labels.data();
    p.labelCapacity = int32_t(labels.size());
    intptr_t ok = 0;
    ASSERT_TRUE(HarnessOnMain([&] { return intptr_t(draw_(&p)); }, &ok));
    ASSERT_EQ(ok, 1);
    labels.resize(size_t(p.labelCount));
    const std::string points = card_ + ".label-points";
    size_t asked = 0;
    {
        std::FILE* f = std::fopen(points.c_str(), "w");
        ASSERT_NE(f, nullptr);
        for (const Label& l : labels)
            if (l.kind == 2 && l.box[2] >= 0 && l.box[0] < 800 && l.box[3] >= 0 && l.box[1] < 480) {
                std::fprintf(f, "%d %d %s\n", l.worldX, l.worldY,
                             port::Utf16ToUtf8(std::u16string(l.text)).c_str());
                ++asked;
            }
        std::fclose(f);
    }
    ASSERT_GE(asked, 20u) << "the frame names few roads";
    std::string command = OracleCommand("tools/cardcheck/nearroad.py") + " '" +
                          SampleCardTemplate() + "' < '" + points + "'";
    std::FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    size_t answered = 0;
    char line[64];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        const double metres = std::atof(line);
        EXPECT_GE(metres, 0) << "character " << answered << ": no road of its name near";
        EXPECT_LE(metres, 3.0) << "character " << answered << " off its road";
        ++answered;
    }
    EXPECT_EQ(pclose(pipe), 0);
    std::remove(points.c_str());
    EXPECT_EQ(answered, asked);
}

// A hundred frames panned 16 pixels at a time across the dense view: each cell's layout is made
// on its first visit and found in the cache on every later one (the pool has room for all);
// a view turned by 3 degrees reuses the layouts, by 5 degrees makes new ones.
TEST_F(LabelPassEndToEnd, PanningBuildsEachCellsLayoutOnce) {
    const NamedView* v = FindNamedView(views_, "dense");
    ASSERT_NE(v, nullptr);
    std::vector<Label> labels;
    std::vector<Visit> visits;
    std::set<uint32_t> seen;
    int64_t hits = 0, misses = 0, all = 0;
    int32_t upx = 0;
    for (int32_t frame = 0; frame < 100; ++frame) {
        const NaviMapDrawProbe p = Draw(*v, &labels, &visits, 16 * frame * upx);
        upx = p.unitsPerPixelX;
        ASSERT_FALSE(visits.empty()) << frame;
        for (const Visit& c : visits) {
            ++all;
            const bool fresh = seen.insert(c.cell).second;
            EXPECT_EQ(c.cached != 0, !fresh) << "frame " << frame << " cell " << c.cell;
            (c.cached != 0 ? hits : misses) += 1;
        }
    }
    EXPECT_EQ(hits + misses, all);
    EXPECT_EQ(misses, int64_t(seen.size()));
    std::printf("panning: %lld cell visits, %lld found, %lld made (%zu cells): hit rate %.3f\n",
                static_cast<long long>(all), static_cast<long long>(hits),
                static_cast<long long>(misses), seen.size(), double(hits) / double(all));
    for (const auto& [angle, cached] :
         std::vector<std::pair<int16_t, bool>>{{0, true}, {3, true}, {5, false}}) {
        NamedView turned = *v;
        turned.angle = angle;
        Draw(turned, &labels, &visits);
        ASSERT_FALSE(visits.empty()) << angle;
        for (const Visit& c : visits) {
            if (angle == 5 && seen.count(c.cell) == 0) continue;
            EXPECT_EQ(c.cached != 0, cached) << "turned " << angle << " cell " << c.cell;
        }
    }
}

} // namespace test_label_pass_e2e
