/*
 * Checks which control a pen event hits, how press and release change the states, and which
 * controls PaintControls draws again. The tests fill plain records that a ControlList points to,
 * call the function and compare the index, state or number painted. In these records state 0 is
 * normal, 1 pressed, 2 focused and 3 disabled. The redraw mode, the paint layer and the memory of
 * what was painted are global, so SetUp chooses full mode on layer 0 and a test that needs
 * something else sets it before painting.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/config.h"
#include "hmi/controls.h"
#include "hmi/controls.h"

namespace test_controls {

// The record is zeroed first, so a button starts in state 0 with alwaysPaint off.
ControlRecord Button(int16_t l, int16_t t, int16_t r, int16_t b, uint32_t picture = 1) {
    ControlRecord c{};
    c.bitmap[0] = picture;
    c.left = l, c.top = t, c.right = r, c.bottom = b;
    c.enabled = 1;
    return c;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(controls, 0, sizeof controls);
        g_NaviConfig.RedrawModeEnabled = 1;
        SetPaintLayerIndex(0);
        SetRedrawMode(1);
    }
    void TearDown() override {
        g_ShapedButtonPicture = 0;
        g_NaviConfig.RedrawModeEnabled = 0;
    }
    // The list only points to this array, so a change to a record shows in the next call. Tests
    // that use fewer than 8 records lower list.count.
    ControlRecord controls[8];
    ControlList list{8, controls};
};

// The results show a scan from the last control to the first, where the first one that claims the
// point settles the answer: its index, -2 if it is disabled, -1 if the shaped button has zone 0
// there. Hidden controls and unknown states are passed over. Point (40, 40) lies inside 0, 1 and 2
// and gives 2; (10, 20) is only on the edge of 1, so 0 gets it.
TEST_F(ControlsTest, HitTestCases) {
    std::memset(g_ShapedButtonHitMask, 0, SHAPED_MASK_ROWS * SHAPED_MASK_ROW);
    // Row 10, column 10 of the mask is the only pixel with a zone. The shaped button starts at
    // (400, 0), so the screen point (410, 10) falls on it.
    g_ShapedButtonHitMask[10 * SHAPED_MASK_ROW + 10] = 4;
    g_ShapedButtonPicture = 77;
    controls[0] = Button(0, 0, 100, 100); // under everything
    controls[1] = Button(10, 10, 50, 50); // overlapped by 2
    controls[2] = Button(30, 30, 70, 70); // later in the list: wins the overlap
    controls[3] = Button(200, 0, 300, 100);
    controls[4] = Button(200, 0, 300, 100); // disabled, above 3 in the scan
    controls[4].state = 3;
    controls[5] = Button(400, 0, 700, 300, 77); // the shaped button, larger than the mask
    controls[6] = Button(400, 0, 700, 300);     // below the shaped one in the scan
    // From here the shaped button is number 6 and the plain one number 5, so the scan meets the
    // shaped one first. That is why the zone 4 case expects 6.
    std::swap(controls[5], controls[6]);
    controls[7] = Button(800, 0, 900, 100);
    controls[7].enabled = 0; // hidden
    struct Case {
        uint16_t x, y;
        int32_t hit;
        const char* why;
    } cases[] = {
        {10, 20, 0, "on the left edge of 1: strictly inside only"},
        {20, 10, 0, "on the top edge of 1"},
        {40, 40, 2, "overlap: the later control wins"},
        {20, 20, 1, ""},
        {250, 50, -2, "disabled above an enabled control: the one below is never tested"},
        {410, 10, 6, "shaped button zone 4"},
        {411, 10, -1, "transparent pixel of the shaped button hides the control below"},
        {400 + SHAPED_MASK_ROW + 5, 50, -1, "past the mask's width: zone 0, nothing read"},
        {450, 0 + SHAPED_MASK_ROWS + 5, -1, "past the mask's height"},
        {850, 50, -1, "hidden control"},
        {150, 150, -1, "nothing"},
    };
    for (const Case& c : cases) {
        InputEvent e{1, 0, c.x, c.y, 0};
        EXPECT_EQ(ControlHitTest(&list, &e), c.hit) << c.x << "," << c.y << " " << c.why;
    }
    controls[4].state = 4; // an unknown state is skipped, not hit
    InputEvent e{1, 0, 250, 50, 0};
    EXPECT_EQ(ControlHitTest(&list, &e), 3);
}

TEST_F(ControlsTest, PressAndReleaseKeepOneControlActive) {
    for (int i = 0; i < 4; ++i)
        controls[i] = Button(int16_t(i * 10), 0, int16_t(i * 10 + 9), 9);
    // Disabled before any press, so that the refusal below can be told from a press that merely
    // ended.
    controls[2].state = 3;
    list.count = 4;
    ReleaseControl(1, &list);
    EXPECT_EQ(controls[1].state, 2);
    PressControl(0, &list);
    EXPECT_EQ(controls[0].state, 1);
    EXPECT_EQ(controls[1].state, 0) << "the focused one of the same list returns to normal";
    PressControl(2, &list);
    EXPECT_EQ(controls[2].state, 3) << "a disabled control refuses";
    EXPECT_EQ(controls[0].state, 1);
    // With the count at 4, index 4 is the first one out of range even though the array has 8
    // records. None of these calls may disturb control 0, which is still pressed.
    for (int32_t bad : {-1, 4, 100})
        ReleaseControl(bad, &list);
    EXPECT_EQ(controls[0].state, 1);
    ReleaseControl(0, &list);
    EXPECT_EQ(controls[0].state, 2);
}

// The steps share the records and the paint memory, so each count depends on the steps before it
// and their order matters.
TEST_F(ControlsTest, PaintMemoryPaintsOnlyWhatChanged) {
    for (int i = 0; i < 4; ++i)
        controls[i] = Button(int16_t(i * 10), 0, int16_t(i * 10 + 9), 9, uint32_t(100 + i));
    list.count = 4;
    struct Step {
        void (*change)(ControlRecord*);
        uint8_t mode;
        int32_t redrawEnabled;
        int32_t painted;
        const char* why;
    } steps[] = {
        {[](ControlRecord*) {}, 1, 1, 4, "full mode paints every enabled control"},
        {[](ControlRecord*) {}, 0, 1, 0, "nothing changed"},
        {[](ControlRecord* c) {
             c[1].state = 1;
             c[1].bitmap[1] = 201;
         },
         0, 1, 1, "new picture"},
        {[](ControlRecord* c) { c[2].alwaysPaint = 1; }, 0, 1, 1, "always-paint"},
        {[](ControlRecord* c) {
             // Two changes in one step: control 2 goes back to being painted only on change, and
             // control 3 is hidden. A count of 0 shows that neither causes a paint. The next step
             // enables 3 with its old picture, and it is painted all the same.
             c[2].alwaysPaint = 0;
             c[3].enabled = 0;
         },
         0, 1, 0, "hidden"},
        {[](ControlRecord* c) { c[3].enabled = 1; }, 0, 1, 1, "enabled again: painted"},
        {[](ControlRecord*) {}, 0, 0, 4, "redraw mode switched off: every pass is full"},
    };
    for (const Step& s : steps) {
        s.change(controls);
        SetRedrawMode(s.mode);
        g_NaviConfig.RedrawModeEnabled = s.redrawEnabled;
        EXPECT_EQ(PaintControls(&list), s.painted) << s.why;
    }
}

// The popup stack holds 20 layers and a list may hold more than 100 controls; the memory has
// slots for layers 0..4 and 100 controls: beyond them a control is painted on every pass.
TEST_F(ControlsTest, BeyondThePaintSlotsEveryPassPaints) {
    // All 120 have the same rectangle and picture, so only their place in the list can make a
    // difference.
    static ControlRecord many[120];
    for (int i = 0; i < 120; ++i)
        many[i] = Button(0, 0, 9, 9, 5);
    ControlList big{120, many};
    SetRedrawMode(0);
    SetPaintLayerIndex(4);
    // Fills the slots of controls 0..99. Its count is not checked, because it depends on what
    // earlier tests left in the memory.
    PaintControls(&big);
    EXPECT_EQ(PaintControls(&big), 20) << "controls 100..119 of layer 4";
    SetPaintLayerIndex(19);
    EXPECT_EQ(PaintControls(&big), 120);
    EXPECT_EQ(PaintControls(&big), 120);
    SetPaintLayerIndex(0);
}

// A value below the limit sets state 3. Otherwise 3 goes back to 0 and another state stays: 2
// against 2 clears the 3, while 3 against 2 keeps the focused state 2.
TEST(ControlHelpers, DisableIfLessAndRanges) {
    uint8_t state = 0;
    DisableIfLess(&state, 1, 2);
    EXPECT_EQ(state, 3);
    DisableIfLess(&state, 2, 2);
    EXPECT_EQ(state, 0);
    state = 2;
    DisableIfLess(&state, 3, 2);
    EXPECT_EQ(state, 2);
    int32_t r[4];
    // The two middle values change places: 1, 2, 3, 4 is stored as 1, 3, 2, 4.
    MakeRect(r, 1, 2, 3, 4);
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(r[1], 3);
    EXPECT_EQ(r[2], 2);
    EXPECT_EQ(r[3], 4);
}

} // namespace test_controls
