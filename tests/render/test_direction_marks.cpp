// Direction marks along screen polylines: spacing, carry across joints, diagonals measured by
// the sum of their axis distances, clipping, and the painters' say over the default mark.
#include "render/frame/direction_marks.h"
#include "render/raster/direction_arrows.h"
#include "tests/render/surface_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace test_direction_marks {

using PlaceList = std::vector<std::array<int32_t, 2>>;

struct MarkCall {
    int32_t x, y, size, size2, dirX, dirY;
    bool operator==(const MarkCall&) const = default;
};

std::vector<MarkCall> g_marks;
int32_t g_answer = 0;

int32_t RecordingPainter(int32_t x, int32_t y, int32_t size, int32_t size2, int32_t dirX,
                         int32_t dirY, int16_t) {
    g_marks.push_back({x, y, size, size2, dirX, dirY});
    return g_answer;
}

class MarkTest : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        g_marks.clear();
        g_answer = 0;
    }
    // Spacing 50 for both painters, as start-up sets it.
    void Canvas(int32_t w, int32_t h) {
        Surface(w, h);
        g_marks.clear();
        GfxSetPen(0x000000, 0x000000, 1, SURFACE);
        ctx_->renderOptions.detailFlags = (50u << 2) | (50u << 17);
        ctx_->directionMarkPainterA = RecordingPainter;
        ctx_->directionMarkPainterB = RecordingPainter;
    }
    PlaceList Marked() const {
        PlaceList out;
        for (const MarkCall& m : g_marks)
            out.push_back({m.x, m.y});
        return out;
    }
};

TEST_F(MarkTest, Placement) {
    struct Case {
        const char* name;
        std::vector<int32_t> points;
        PlaceList places;
    } cases[] = {
        {"200 pixels", {10, 20, 210, 20}, {{35, 20}, {85, 20}, {135, 20}, {185, 20}}},
        // The second visible segment starts at 60 less what the first walked since its last
        // mark (25), then goes on every 50.
        {"carry",
         {10, 20, 110, 20, 110, 220},
         {{35, 20}, {85, 20}, {110, 55}, {110, 105}, {110, 155}, {110, 205}}},
        // Length 70 as the sum of the axes: the mark at 25 lies 14 down and 11 across.
        {"diagonal", {0, 0, 30, 40}, {{11, 14}}},
        {"short steps", {10, 20, 12, 21, 14, 22, 16, 20}, {}},
        // Short steps do not count: the first visible segment starts half a spacing in.
        {"short then long", {10, 20, 12, 22, 112, 22}, {{37, 22}, {87, 22}}},
        // A segment wholly outside the clip neither gets marks nor advances the spacing.
        {"outside",
         {10, 10, 110, 10, 300, 10, 300, 150, 110, 150},
         {{35, 10}, {85, 10}, {145, 10}, {195, 10}, {143, 150}}},
    };
    for (const Case& c : cases) {
        Canvas(200, 230);
        PlaceDirectionMarks(SURFACE, c.points.data(), int32_t(c.points.size() / 2), 7, 14, 0);
        EXPECT_EQ(Marked(), c.places) << c.name;
    }
}

TEST_F(MarkTest, PaintersAndTheDefaultMark) {
    const std::vector<int32_t> pts{10, 20, 110, 20};
    // Painter A gets the mark with the segment's direction; answering 0 suppresses the default.
    Canvas(120, 40);
    PlaceDirectionMarks(SURFACE, pts.data(), 2, 7, 14, 0);
    ASSERT_EQ(g_marks.size(), 2u);
    EXPECT_EQ(g_marks[0], (MarkCall{35, 20, 7, 14, 1024, 0}));
    EXPECT_EQ(Count(BG), 120 * 40);
    // Answering non-zero has the default mark drawn as well, at the same place.
    Canvas(120, 40);
    g_answer = 1;
    PlaceDirectionMarks(SURFACE, pts.data(), 2, 7, 14, 0);
    const std::vector<uint16_t> withDefault = Snapshot();
    Canvas(120, 40);
    DrawArrowHead(35, 20, 7, 14, 0, 1024, SURFACE);
    DrawArrowHead(85, 20, 7, 14, 0, 1024, SURFACE);
    EXPECT_EQ(Snapshot(), withDefault);
    // No painter for the selector: the default marks alone.
    g_marks.clear();
    Canvas(120, 40);
    PlaceDirectionMarks(SURFACE, pts.data(), 2, 7, 14, 2);
    EXPECT_TRUE(g_marks.empty());
    EXPECT_EQ(Snapshot(), withDefault);
    Canvas(120, 40);
    ctx_->directionMarkPainterA = nullptr;
    PlaceDirectionMarks(SURFACE, pts.data(), 2, 7, 14, 0);
    EXPECT_EQ(Snapshot(), withDefault);
    // Painter B spaces by its own bits (here 30; 0 would mean 60).
    Canvas(120, 40);
    ctx_->renderOptions.detailFlags = (50u << 2) | (30u << 17);
    PlaceDirectionMarks(SURFACE, pts.data(), 2, 7, 14, 1);
    EXPECT_EQ(Marked(), (PlaceList{{25, 20}, {55, 20}, {85, 20}}));
    g_marks.clear();
    ctx_->renderOptions.detailFlags = 0;
    PlaceDirectionMarks(SURFACE, pts.data(), 2, 7, 14, 1);
    EXPECT_EQ(Marked(), (PlaceList{{40, 20}, {100, 20}}));
}

} // namespace test_direction_marks
