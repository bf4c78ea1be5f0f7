// Punctuation as a user writes it with the pen (tools/hwrkit/hwr_marks.h) through the built-in
// model on the head unit's 800-pixel screen, as the panel calls it and in the symbols' own range:
// each writing's first candidate is its row's answer, the mark itself or the form the rules as
// they are written put first.
#include "hwr/hwr.h"
#include "hwr/hwr_state.h"
#include "tests/hwr/hwr_test_models.h"
#include "tools/hwrkit/hwr_marks.h"
#include "tools/hwrkit/hwr_sets.h"
#include "tools/hwrkit/pen_simulator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace test_hwr_marks {
using hwr_test_support::TestState;

std::string Codes(const HwrResult* r) {
    std::string s;
    for (int32_t i = 0; i < r->count; ++i)
        s += CodeUtf8(r->codes[i]) + " ";
    return s;
}

TEST(HwrMarks, EachHandwrittenMarkComesFirstAsItsRowSays) {
    TestState t;
    HwrSetBoxGeometry(t.state, 800);
    ASSERT_GE(HwrMarks().size(), 30u);
    for (const HwrMark& m : HwrMarks()) {
        SCOPED_TRACE(std::string(m.what) + " (" + CodeUtf8(m.mark) + "): " + m.why);
        const std::vector<int16_t> pen = HwrMarkPen(m);
        const HwrResult* r = HwrRecognize(t.state, 511, 17, pen.data());
        const uint16_t panel = HwrPanelFirst(r);
        EXPECT_NE(m.panel.find(char16_t(panel)), std::u16string::npos)
            << "as the panel: " << Codes(r);
        r = HwrRecognize(t.state, HWR_RANGE_SYMBOL, 17, pen.data());
        ASSERT_GE(r->count, 1);
        EXPECT_NE(m.own.find(char16_t(r->codes[0])), std::u16string::npos)
            << "in the symbols' range: " << Codes(r);
    }
}

// The end-to-end test writes the same points through the panel, which keeps a point only more
// than 5 px from the one before: every point of the table is one it keeps.
TEST(HwrMarks, ThePointsAreTheOnesThePanelKeeps) {
    for (const HwrMark& m : HwrMarks()) {
        std::vector<std::vector<std::pair<int32_t, int32_t>>> strokes;
        for (const auto& s : m.strokes) {
            ASSERT_FALSE(s.empty()) << m.what;
            strokes.emplace_back(s.begin(), s.end());
        }
        EXPECT_EQ(CapturePenStrokes(strokes), HwrMarkPen(m)) << m.what;
        for (const auto& s : m.strokes)
            for (auto [x, y] : s) {
                EXPECT_TRUE(x >= 0 && x < 384 && y >= 0 && y < 222) << m.what;
            }
    }
}

} // namespace test_hwr_marks
