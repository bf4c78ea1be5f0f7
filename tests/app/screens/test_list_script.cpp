// The list control and the input field by script: pen and key messages through the window
// procedure, on list screens of our own (one column, and the four-column result grid) and on a
// search-like screen with a text field, a keyboard layer and a list, with the sample skin in
// both orientations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/config.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/input_dispatch.h"
#include "hmi/input_field.h"
#include "hmi/keybind.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/resource_file.h"
#include "hmi/skin_files.h"
#include "hmi/skin_map.h"
#include "script_fixture.h"

namespace test_list_script {

constexpr int32_t kList = 720, kDetail = 721, kSearch = 730;

// Read when the list screen is created, so it must be set before Start: 0 gives one column and 3
// the grid of four.
int32_t g_Style;
int32_t g_Count;
std::vector<int32_t> g_Rows; // items whose command ran
// The heights of pen releases that neither the list nor the keyboard claimed.
std::vector<int32_t> g_ScreenPens;
uint16_t g_ScreenFocus = NO_FOCUS;
ControlList g_NoControls{0, g_ControlArray};
SearchViewState g_Kept;

// Labels count from 1, so item 11 paints as 第12项. The digits are ASCII and can be widened one by
// one.
void PaintRow(int32_t item, ControlRecord* row) {
    char narrow[24];
    std::snprintf(narrow, sizeof narrow, "%d", item + 1);
    char16_t text[32] = u"第";
    int32_t n = 1;
    for (const char* p = narrow; *p != 0; ++p)
        text[n++] = char16_t(*p);
    text[n++] = u'项';
    text[n] = 0;
    DrawControlText(row, text, g_UiColors[UI_COLOR_TEXT], 2);
}
// Records the item and names the detail screen as the next one, which is how a chosen row leaves
// the list.
int32_t RunRow(int32_t item) {
    g_Rows.push_back(item);
    return kDetail;
}

void DrawScreen() {
    int16_t s = GetDisplaySurface();
    DrawSkinPicture(SKIN_SCREEN_BACKGROUND, 0, s);
    DrawSkinPicture(SKIN_TITLE_BAR, 0, s);
}
void PaintScreen() {
    DrawScreen();
    PresentFrame(GetDisplaySurface(), 0);
}
void CreateList() {
    ClearControlArray();
    ResetPopupLayers(kList);
    RegisterControlGroup(&g_ScreenFocus, FOCUS_SCREEN, &g_NoControls);
    ListReset();
    ListSetup(kList, g_Style, PaintRow, RunRow);
    ListSetCount(g_Count);
}
int32_t ListScreenInput(InputEvent* e, const ScreenRecord*) {
    if (e->type == 0) return ScreenKeyDefault(kList, e->key, PaintScreen);
    return kList;
}
int32_t DetailInput(InputEvent*, const ScreenRecord*) {
    return kDetail;
}

// A keyboard of three keys over the lower part of the search screen: 'A', 'B' and delete.
ControlRecord g_Keys[3];
ControlList g_KeyList{3, g_Keys};
PopupLayer g_Keyboard;
const char16_t g_KeyText[3][2] = {u"A", u"B", u"←"};
// The key under the last pen-down, kept so that the release can be compared with it.
int32_t g_KeyPressed = -1;

// Returns 0 for anything off the keys, keys of the hardware included, which lets the event go on
// to the layers below and then the screen. A nonzero answer ends it here.
int32_t KeyboardInput(InputEvent* e, PopupLayer*) {
    int32_t hit = e->type <= 2 && e->type != 0 ? ControlHitTest(&g_KeyList, e) : -1;
    if (hit < 0) return 0;
    if (e->type == 1) {
        g_KeyPressed = hit;
        PressControl(int16_t(hit), &g_KeyList);
        return kSearch;
    }
    ReleaseControl(hit, &g_KeyList);
    // A pen that goes down on A and comes up on B types nothing, though the key is still released
    // above.
    if (hit != g_KeyPressed) return kSearch;
    // The operation sits in the upper 16 bits and the character in the lower ones. The shifts bind
    // tighter than the or, so no brackets are needed.
    InputFieldApplyKey(hit == 2 ? FIELD_BACKSPACE << 16 : FIELD_APPEND << 16 | g_KeyText[hit][0]);
    return kSearch;
}
void KeyboardPaint() {
    int16_t s = GetDisplaySurface();
    // The loop must go by reference: the key's text is found from its address within g_Keys, which
    // a copy would not have.
    for (const ControlRecord& k : g_Keys) {
        uint32_t fill = k.state == 1 ? 0xF5A623 : 0x2F4F6F;
        GfxFillRect(k.left, k.top, k.right, k.bottom, 1, 0xFFFFFF, fill, s);
        DrawControlText(&k, g_KeyText[&k - g_Keys], 0xFFFFFF, 2);
    }
}
void FieldChanged() {
    // Five results a character, as a search would find them.
    int32_t n = 0;
    while (InputFieldText()[n] != 0)
        ++n;
    ListSetCount(5 * n);
}
void CreateSearch() {
    ClearControlArray();
    ResetPopupLayers(kSearch);
    RegisterControlGroup(&g_ScreenFocus, FOCUS_SCREEN, &g_NoControls);
    ListReset();
    ListSetup(kSearch, 0, PaintRow, RunRow);
    // The keyboard covers the list's lower part: the list keeps the rows above it.
    ListSetRowsPerPage(2);
    // Bound after the list is set up, because FieldChanged writes the list's count.
    InputFieldInit(10, FieldChanged);
    int16_t top = int16_t(g_ScreenHeight - 120);
    for (int32_t i = 0; i < 3; ++i) {
        ControlRecord& k = g_Keys[i];
        k = {};
        k.bitmap[0] = 1;
        // Each key is 120 pixels wide with a gap of 10: 20 to 139, 150 to 269 and 280 to 399,
        // which fits the 480 pixels of portrait as well.
        k.left = int16_t(20 + i * 130);
        k.right = int16_t(k.left + 119);
        k.top = top;
        k.bottom = int16_t(top + 79);
        k.enabled = 1;
    }
    g_Keyboard = {1, KeyboardInput, KeyboardPaint};
    // Pushed after the list has added its own layer, so the keyboard lies on top where the two
    // overlap.
    PushPopupLayer(&g_Keyboard);
}
void DrawSearch() {
    DrawScreen();
    DrawTextInBox(kAlignCentreY, 20, 0, g_ScreenWidth - 120, 55, InputFieldText(),
                  g_UiColors[UI_COLOR_TITLE_TEXT], 0xFFFFFFFFu, 2, GetDisplaySurface());
}
int32_t SearchInput(InputEvent* e, const ScreenRecord*) {
    if (e->type == 2) g_ScreenPens.push_back(e->y);
    return kSearch;
}

const ScreenRecord kRows[] = {
    {kList, PaintScreen, DrawScreen, ListScreenInput, CreateList, nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {kDetail, PaintScreen, DrawScreen, DetailInput, nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr},
    {kSearch, PaintScreen, DrawSearch, SearchInput, CreateSearch, nullptr, nullptr, nullptr,
     nullptr, nullptr},
};

int CentreX(const ControlRecord& c) {
    return (c.left + c.right) / 2;
}
int CentreY(const ControlRecord& c) {
    return (c.top + c.bottom) / 2;
}

class ListScript : public ScriptFixture, public ::testing::WithParamInterface<std::pair<int, int>> {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        UseSampleSkin(GetParam().first, GetParam().second);
        UseSampleFonts();
        g_Rows.clear();
        g_ScreenPens.clear();
        g_Style = 0;
        g_Count = 25;
    }
    const char* Orientation() const { return GetParam().first > GetParam().second ? "l" : "p"; }
    const ControlRecord& C(int32_t i) const { return g_ListControl.controls[i]; }
    void ExpectListFrame(const char* name) {
        const ListControl& l = g_ListControl;
        std::string golden =
            std::string(name) + "_" + (Orientation()[0] == 'l' ? "landscape" : "portrait");
        ExpectFrameMatches(golden.c_str(), l.areaX, l.areaY, l.areaWidth, l.areaHeight);
    }
};

TEST_P(ListScript, OneColumnPagesByTapHoldTrackAndThumb) {
    Start(kRows, 3, kList);
    const int32_t page = ListRowsPerPage();
    ASSERT_GE(page, 4);
    ExpectListFrame("list_first_page");
    // Copies, not references: only the positions are needed, and the live records change state as
    // the list pages.
    const ControlRecord down = C(LIST_PAGE_DOWN), up = C(LIST_PAGE_UP);
    Tap(CentreX(down), CentreY(down));
    EXPECT_EQ(ListFirstRow(), page) << "a tap pages once, at pen up";
    Tap(CentreX(up), CentreY(up));
    EXPECT_EQ(ListFirstRow(), 0);
    // Held: one more page at every idle step of the loop, and the last at pen up.
    Down(CentreX(down), CentreY(down));
    Wait(DRAG_IDLE_MS);
    EXPECT_EQ(ListFirstRow(), page);
    Wait(DRAG_IDLE_MS);
    Up(CentreX(down), CentreY(down));
    // Three pages down from the top, but never past the last full page. With 4 rows that is
    // min(12, 21) = 12; with 9 it would be min(27, 16) = 16.
    const int32_t held = std::min(3 * page, 25 - page);
    EXPECT_EQ(ListFirstRow(), held) << "paged three times, or held at the last page";
    EXPECT_EQ(C(LIST_PAGE_DOWN).state, held == 25 - page ? 3 : 2);

    // The track pages towards the pen; the thumb follows the pen.
    const ControlRecord track = C(LIST_TRACK);
    Tap(CentreX(track), track.top + 2);
    EXPECT_EQ(ListFirstRow(), held - page) << "above the thumb: a page up";
    // Read again because the paging above has moved the thumb.
    const ControlRecord thumb = C(LIST_THUMB);
    Drag(CentreX(thumb), CentreY(thumb), CentreX(thumb), track.top + 1, 4, 50);
    EXPECT_EQ(ListFirstRow(), 0) << "the thumb dragged to the top of the track";
    EXPECT_EQ(C(LIST_THUMB).top, track.top + 1);
    // The pen ends 40 pixels below the track, so the thumb has to stop at the end and not follow
    // it.
    Drag(CentreX(thumb), track.top + 3, CentreX(thumb), track.bottom + 40, 4, 50);
    EXPECT_EQ(ListFirstRow(), 25 - page) << "past the end of the track: the last page";

    // A row runs its item's command, which leaves the list.
    const ControlRecord row = C(LIST_FIRST_ROW_CONTROL + 1);
    Tap(CentreX(row), CentreY(row));
    // The list stands at its last page, so its second row is item 25 - page + 1.
    EXPECT_EQ(g_Rows, std::vector<int32_t>{25 - page + 1});
    EXPECT_EQ(GetCurrentScreen(), kDetail);
    EXPECT_EQ(g_PopupCount, 0) << "the list's layer went with its screen";
}

TEST_P(ListScript, KeysMoveTheFocusAndConfirmTheRow) {
    Start(kRows, 3, kList);
    OnProgramThread([] {
        ListSelect(2);
        RedrawScreen();
    });
    ExpectListFrame("list_selected");
    Key(40); // down: the selection becomes the focus, then it moves
    // Item 2 was selected on the first page, so one step down lands on row control 3, and Enter
    // then runs item 3.
    EXPECT_EQ(g_ListControl.focus, LIST_FIRST_ROW_CONTROL + 3);
    EXPECT_EQ(C(LIST_FIRST_ROW_CONTROL + 3).state, 2);
    Key(13);
    EXPECT_EQ(g_Rows, std::vector<int32_t>{3});
    EXPECT_EQ(GetCurrentScreen(), kDetail);
}

TEST_P(ListScript, ResultGridOfFourColumns) {
    g_Style = 3;
    g_Count = 40;
    Start(kRows, 3, kList);
    EXPECT_EQ(ListRowsPerPage(), 4);
    // Four lines of four cells make the last cell index 15.
    const ControlRecord& last = C(LIST_FIRST_ROW_CONTROL + 15);
    EXPECT_LT(last.right, C(LIST_PAGE_UP).left);
    EXPECT_LT(last.right, GetParam().first);
    ExpectListFrame("list_grid");
    const ControlRecord down = C(LIST_PAGE_DOWN);
    Tap(CentreX(down), CentreY(down));
    EXPECT_EQ(ListFirstRow(), 4);
    const ControlRecord cell = C(LIST_FIRST_ROW_CONTROL + 4 + 2); // line 1, column 2
    Tap(CentreX(cell), CentreY(cell));
    EXPECT_EQ(g_Rows, std::vector<int32_t>{4 * 4 + 6});
}

TEST_P(ListScript, InputFieldKeyboardLayerAndList) {
    Start(kRows, 3, kSearch);
    EXPECT_EQ(g_PopupCount, 2) << "the list, then the keyboard";
    EXPECT_EQ(ListRowsPerPage(), 2);
    auto press = [&](int32_t key) { Tap(CentreX(g_Keys[key]), CentreY(g_Keys[key])); };
    press(0);
    press(1);
    press(0);
    EXPECT_EQ(std::u16string(InputFieldText()), u"ABA");
    EXPECT_EQ(ListCount(), 15);
    // What neither layer claims reaches the screen.
    Tap(g_ScreenWidth - 30, 30);
    EXPECT_EQ(g_ScreenPens, std::vector<int32_t>{30});
    const ControlRecord down = C(LIST_PAGE_DOWN);
    Tap(CentreX(down), CentreY(down));
    // Saved with ABA typed and the list one page of two rows down; the three deletes after it make
    // sure the restore has something to bring back.
    OnProgramThread([] { SaveSearchViewState(&g_Kept); });
    for (int i = 0; i < 3; ++i)
        press(2);
    EXPECT_EQ(std::u16string(InputFieldText()), u"");
    EXPECT_EQ(ListCount(), 0);
    EXPECT_EQ(g_ScreenPens.size(), 1u) << "the keys went to the keyboard";
    // Back from elsewhere: the field, the list's place and its selection return.
    OnProgramThread([] {
        RestoreSearchViewState(&g_Kept);
        RedrawScreen();
    });
    EXPECT_EQ(std::u16string(InputFieldText()), u"ABA");
    EXPECT_EQ(ListCount(), 15);
    // The list's place comes back too: restoring the text changes the count to 15 but must not
    // leave the list at its top.
    EXPECT_EQ(ListFirstRow(), 2);
}

INSTANTIATE_TEST_SUITE_P(BothOrientations, ListScript,
                         ::testing::Values(std::make_pair(800, 480), std::make_pair(480, 800)),
                         [](const auto& info) {
                             return info.param.first > info.param.second ? "Landscape" : "Portrait";
                         });

} // namespace test_list_script
