// The list control's paging, scroll bar, selection and keys on the sample skin, and the stroke
// panel's candidate page.
#include <gtest/gtest.h>

#include <vector>

#include "core/config.h"
#include "hmi/input_frame.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/stroke_input.h"
#include "hmi/popups.h"
#include "tests/hmi/sample_skin_fixture.h"

namespace test_list_control {

std::vector<int32_t> g_Commands;
// Notes the item it was called for and returns 702, which differs from the list's own 700, so a
// result shows whether the owner's command ran.
int32_t Command(int32_t item) {
    g_Commands.push_back(item);
    return 702;
}

class ListTest : public SampleSkinFixture {
protected:
    // ListReset() and the cleared command log remove what an earlier test left in the globals. The
    // 700 given to ListSetup() is what ListCommand() returns for the page buttons.
    void SetUp() override {
        SampleSkinFixture::SetUp();
        UseSampleSkin(800, 480);
        g_Commands.clear();
        ListReset();
        ResetPopupLayers(700);
        ListSetup(700, 0, nullptr, Command);
    }
    const ControlRecord& C(int32_t i) const { return g_ListControl.controls[i]; }
};

// The first row never passes 25 - 10 = 15, so paging down from 10 gives 15 and not 20. Paging up
// from there gives 5, and then 0 rather than -5. State 3 marks a disabled button.
TEST_F(ListTest, PagesThroughTwentyFiveItems) {
    ListSetRowsPerPage(10);
    ListSetCount(25);
    struct Step {
        int16_t control;
        int32_t firstRow;
        uint8_t upState, downState;
    } steps[] = {
        {-1, 0, 3, 0}, // as set: page up disabled
        {LIST_PAGE_DOWN, 10, 0, 0},
        {LIST_PAGE_DOWN, 15, 0, 3}, // the last page shows the last ten
        {LIST_PAGE_DOWN, 15, 0, 3},
        {LIST_PAGE_UP, 5, 0, 0},
        {LIST_PAGE_UP, 0, 3, 0},
    };
    for (const Step& s : steps) {
        if (s.control >= 0) {
            EXPECT_EQ(ListCommand(s.control), 700);
        }
        EXPECT_EQ(ListFirstRow(), s.firstRow) << "after " << s.control;
        EXPECT_EQ(C(LIST_PAGE_UP).state, s.upState);
        EXPECT_EQ(C(LIST_PAGE_DOWN).state, s.downState);
    }
}

TEST_F(ListTest, ThumbIsProportionalAndStaysOnTheTrack) {
    // Ten rows of 9 pixels 6 apart make an area of 144: a track of 60 between the buttons (42
    // pixels high in the sample skin).
    g_ListControl.rowHeight = 9;
    g_ListControl.rowGap = 6;
    ListSetRowsPerPage(10);
    ListSetCount(100);
    const ControlRecord &track = C(LIST_TRACK), &thumb = C(LIST_THUMB);
    ASSERT_EQ(track.bottom - track.top + 1, 60);
    // The thumb moves inside the track with one pixel free at each end, which leaves 58 of the 60.
    // Its share is 10 x 58 / 100 = 5.8, cut to 5.
    EXPECT_EQ(thumb.bottom - thumb.top + 1, 5) << "max(10 x 58 / 100, 2)";
    EXPECT_EQ(thumb.top, track.top + 1);
    ListSetFirstRow(90);
    EXPECT_EQ(thumb.bottom, track.bottom - 1) << "the last page puts the thumb at the end";
    // Here the share is 10 x 58 / 10000, which cuts to 0, so the minimum of 2 applies.
    ListSetCount(10000);
    EXPECT_EQ(thumb.bottom - thumb.top + 1, 2) << "never shorter than 2";
}

TEST_F(ListTest, NegativeCountIsAnEmptyList) {
    ListSetCount(-3);
    EXPECT_EQ(ListCount(), 0);
    EXPECT_EQ(C(LIST_PAGE_UP).state, 3);
    EXPECT_EQ(C(LIST_PAGE_DOWN).state, 3);
    // An empty list has no thumb, but its track stays enabled.
    EXPECT_EQ(C(LIST_THUMB).enabled, 0);
    EXPECT_EQ(C(LIST_TRACK).enabled, 1);
    for (int32_t i = 0; i < LIST_ROW_BUTTONS; ++i)
        EXPECT_EQ(C(LIST_FIRST_ROW_CONTROL + i).state, 3);
}

TEST_F(ListTest, ResultGridLaysOutFourByFour) {
    ListSetup(700, 3, nullptr, Command);
    EXPECT_EQ(ListRowsPerPage(), 4);
    const ControlRecord& first = C(LIST_FIRST_ROW_CONTROL);
    for (int32_t i = 0; i < LIST_ROW_BUTTONS; ++i) {
        const ControlRecord& r = C(LIST_FIRST_ROW_CONTROL + i);
        EXPECT_EQ(r.left, first.left + (i % 4) * (g_ListControl.rowWidth + 4)) << i;
        EXPECT_EQ(r.top, first.top + (i / 4) * (g_ListControl.rowHeight + 1)) << i;
        EXPECT_EQ(r.enabled, 1) << i;
    }
    EXPECT_LT(C(LIST_FIRST_ROW_CONTROL + 3).right, C(LIST_PAGE_UP).left)
        << "rows clear the buttons";
    ListSetCount(40);
    EXPECT_EQ(ListSelectAndShow(9), 9);
    EXPECT_EQ(ListFirstRow(), 0) << "item 9 is on the first page of 16";
    EXPECT_EQ(ListSelectAndShow(17), 17);
    EXPECT_EQ(ListFirstRow(), 4);
    EXPECT_EQ(ListSelectAndShow(40), 40) << "past the end: the count, nothing selected";
    EXPECT_EQ(ListSelected(), -1);
    ListCommand(LIST_FIRST_ROW_CONTROL + 5);
    EXPECT_EQ(g_Commands, std::vector<int32_t>{4 * 4 + 5});
}

// Two presses together move the list by one page. The mode lives in the global configuration, so
// it is switched off again for later tests.
TEST_F(ListTest, SingleTapModePagesOnEverySecondCall) {
    g_NaviConfig.SingleTapMode = 1;
    ListSetCount(25);
    ListCommand(LIST_PAGE_DOWN);
    ListCommand(LIST_PAGE_DOWN);
    EXPECT_EQ(ListFirstRow(), ListRowsPerPage());
    g_NaviConfig.SingleTapMode = 0;
}

TEST_F(ListTest, EnterWithOnlyASelectionRunsItsRow) {
    ListSetCount(25);
    ListSelect(2);
    // With no control focused, the confirm key has just the selected item to act on, and its
    // result is the owner's 702.
    ResetGroupFocus();
    InputEvent enter{0, KEY_CONFIRM, 0, 0, 0};
    EXPECT_EQ(ListOnKey(&enter), 702);
    EXPECT_EQ(g_Commands, std::vector<int32_t>{2}) << "ListCommand(6)";
    InputEvent cancel{0, KEY_CANCEL, 0, 0, 0};
    EXPECT_EQ(ListOnKey(&cancel), 0);
    EXPECT_EQ(g_ListControl.focus, NO_FOCUS);
    InputEvent menu{0, KEY_MENU, 0, 0, 0};
    EXPECT_EQ(ListOnKey(&menu), 0) << "keys past the diagonals are not the list's";
}

TEST_F(ListTest, RowsNeverOutnumberTheButtonsAndAnEmptyPageDividesByNothing) {
    ListSetRowsPerPage(40);
    EXPECT_EQ(ListRowsPerPage(), LIST_ROW_BUTTONS);
    ListSetup(700, 3, nullptr, Command);
    // Rows are lines here, so the limit is the number of buttons divided by the four columns: 9 is
    // cut to 4.
    ListSetRowsPerPage(9);
    EXPECT_EQ(ListRowsPerPage(), 4) << "four columns: four lines";
    // Zero rows is accepted and must not become a divisor in the thumb or line arithmetic.
    // Selecting still works, paging stays at row 0 and the row buttons are disabled.
    ListSetRowsPerPage(0);
    ListSetCount(30);
    EXPECT_EQ(ListSelectAndShow(12), 12);
    ListCommand(LIST_PAGE_DOWN);
    EXPECT_EQ(ListFirstRow(), 0);
    for (int32_t i = 0; i < LIST_ROW_BUTTONS; ++i)
        EXPECT_EQ(C(LIST_FIRST_ROW_CONTROL + i).enabled, 0) << i;
    ListPaint(); // nothing to paint, nothing read past the buttons
}

TEST_F(ListTest, SaveAndRestoreKeepThePlace) {
    ListSetCount(25);
    ListSetFirstRow(12);
    ListSelect(14);
    uint32_t kept[3];
    ListSave(kept);
    EXPECT_EQ(kept[0], uint32_t(12));
    // Emptying the list first shows that ListRestore() brings back the count as well as the first
    // row and the selection, for which the three saved words are enough.
    ListSetCount(0);
    ListRestore(kept);
    EXPECT_EQ(ListFirstRow(), 12);
    EXPECT_EQ(ListSelected(), 14);
    EXPECT_EQ(ListCount(), 25);
    EXPECT_EQ(g_InputFrame.controls[FRAME_LIST_TOGGLE].state, 0)
        << "the list key follows the count";
}

TEST_F(ListTest, RowMarkersStandLeftOfTheRowsOfTheirHeight) {
    ListSetCount(3);
    ListSelect(1);
    ControlRecord screen[3] = {};
    ListAttachRowMarkers(&screen[0], &screen[2]);
    ASSERT_EQ(g_ListControl.markersBound, 1) << "the kit's markers are as high as the rows";
    const ListMarkerTemplate& m = *g_ListControl.markerTemplate;
    // A known colour under everything lets the test tell a painted marker from pixels nobody
    // touched.
    Fill(0x1234);
    ListPaintRowMarkers();
    for (const ControlRecord& c : screen)
        EXPECT_EQ(c.alwaysPaint, 1);
    // Reads the block directly left of a row, as wide and high as one marker, starting at the
    // row's top edge.
    auto marker = [&](int32_t row) {
        const ControlRecord& r = C(LIST_FIRST_ROW_CONTROL + row);
        std::vector<uint16_t> pixels;
        for (int32_t y = r.top; y < r.top + m.height; ++y)
            for (int32_t x = r.left - m.width; x < r.left; ++x)
                pixels.push_back(Px(x, y));
        return pixels;
    };
    const std::vector<uint16_t> untouched(size_t(m.width * m.height), 0x1234);
    // The page has six rows, numbered 0 to 5, so row 6 below is the first one outside it.
    ASSERT_EQ(ListRowsPerPage(), 6);
    EXPECT_NE(marker(0), untouched);
    EXPECT_NE(marker(1), marker(0)) << "the selected item's row takes the focused picture";
    EXPECT_EQ(marker(2), marker(0));
    EXPECT_EQ(marker(6), untouched) << "no marker below the page";
    // The grid's rows are higher than every marker: the binding is dropped.
    ListSetup(700, 3, nullptr, Command);
    ListAttachRowMarkers(&screen[0], &screen[2]);
    EXPECT_EQ(g_ListControl.markersBound, 0);
}

TEST_F(ListTest, StrokePanelShowsAtMostFiveKnownStrokes) {
    // Each control gets its own number in picture 0. When a display slot later holds that number
    // in picture 3, it tells which key the slot copied: 1016 comes from control 16.
    for (int32_t i = 0; i < STROKE_PANEL_CONTROLS; ++i) {
        g_StrokePanelControls[i] = {};
        g_StrokePanelControls[i].bitmap[0] = uint32_t(1000 + i);
    }
    const uint8_t keys[STROKE_SHOWN_LIMIT] = {'h', 'l', 'z', 'j', 'k'};
    std::copy(keys, keys + STROKE_SHOWN_LIMIT, g_StrokeKeys);
    // The count exceeds the five codes stored in the key array, so the painter has to stop at the
    // display limit and not at the count.
    g_StrokeCount = 40; // more than the panel shows
    const char16_t candidates[] = u"一二三四五六七八九十";
    g_StrokeCandidates = candidates;
    g_StrokeCandidateCount = 10;
    g_StrokePanelPage = 1;
    PaintCandidatePage();
    // The stroke keys are controls 16..20 (h..l), after the five display slots.
    EXPECT_EQ(g_StrokePanelControls[11].bitmap[3], 1016u) << "'h' is the key at 16";
    EXPECT_EQ(g_StrokePanelControls[12].bitmap[3], 1020u) << "'l' is the key at 20";
    EXPECT_EQ(g_StrokePanelControls[13].bitmap[3], 0u) << "an unknown code is skipped";
    // With two strokes the display slots 11 and 12 stay on, and the slots checked after them are
    // switched off again.
    g_StrokeCount = 2;
    PaintCandidatePage();
    EXPECT_EQ(g_StrokePanelControls[12].enabled, 1);
    EXPECT_EQ(g_StrokePanelControls[13].enabled, 0);
    EXPECT_EQ(g_StrokePanelControls[15].enabled, 0);
    // The candidates are a local array, so the global pointer to them must be cleared before the
    // test returns.
    g_StrokeCount = 0;
    g_StrokeCandidates = nullptr;
    g_StrokeCandidateCount = 0;
    g_StrokePanelPage = 0;
}

} // namespace test_list_control
