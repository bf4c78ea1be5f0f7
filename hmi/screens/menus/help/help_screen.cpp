/*
 * Shows the pages of the loaded help resource and turns keys and touches into item actions.
 * g_HelpItems and g_ControlArray describe the same items by index, and only indexes below
 * s_HelpScreen.list.count belong to the page. The top of g_HelpPageStack names that page: going to
 * a page adjusts the stack, reloads items, controls and background from it, then settles the
 * focus. Input marks a control, runs its item through RunHelpItem and returns the next screen's
 * id, HELP_SCREEN to stay. No page is found until the resource is loaded; leaving for the opener
 * or the map empties the stack and unloads it.
 */
#include "hmi/screens/menus/help/help_screen.h"

#include <cstring>

#include "core/mainsettings.h"
#include "gfx/gfx_surface.h"
#include "gfx/gfx_textlayout.h"
#include "guidance/layer_profile.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/keybind.h"
#include "hmi/popups.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/menus/demo/demo_routes.h"
#include "hmi/screens/menus/help/help_demo.h"
#include "platform/format.h"
#include "render3d/transitions/screen_transitions.h"

HelpPageStack g_HelpPageStack;
int16_t g_HelpFocus = -1;
HelpBackground g_HelpBackground{0, 0, -1};
HelpItem g_HelpItems[HELP_ITEM_LIMIT];

namespace {

constexpr uint32_t kHelpNoBackground = 0xFFFFFFFFu;
// A character can count two units, so a full text of 512 characters measures up to 1,024. The line
// buffer in DrawHelpTextLines is sized by this.
constexpr int32_t kTextLineUnits = 2 * HELP_TEXT_UNITS;

struct HelpScreenState {
    // The screen that HelpLeave goes back to. EnterHelpScreen leaves it alone, so re-entering that
    // way keeps the opener.
    int32_t from = 584;
    int32_t param = 0;
    // The item under the last touch, -1 when none is held; a release is ignored while it is -1.
    int32_t pressed = -1;
    uint16_t groupFocus = NO_FOCUS; // the focus group's view of g_HelpFocus
    ControlList list{0, g_ControlArray};
};
HelpScreenState s_HelpScreen;

bool ControlEnabled(int32_t index) {
    return index >= 0 && index < s_HelpScreen.list.count && g_ControlArray[index].enabled != 0 &&
           g_ControlArray[index].state != 3;
}

// Every enabled control leaves its pressed or focused look; `index` takes `state`.
void MarkOnly(int32_t index, uint8_t state) {
    // Only states 1 and 2 are reset here, so a disabled control (state 3) keeps its look.
    for (int32_t i = 0; i < s_HelpScreen.list.count; ++i) {
        ControlRecord& c = g_ControlArray[i];
        if (c.enabled != 0 && (c.state == 1 || c.state == 2)) c.state = 0;
    }
    if (index >= 0 && index < s_HelpScreen.list.count && g_ControlArray[index].enabled != 0)
        g_ControlArray[index].state = state;
}

// The focus group reads groupFocus through the pointer registered in CreateHelpScreen, so both
// copies must change together. Any negative index becomes NO_FOCUS there.
void SetFocus(int32_t index) {
    g_HelpFocus = int16_t(index);
    s_HelpScreen.groupFocus = index < 0 ? NO_FOCUS : uint16_t(index);
}

// The text a text button shows, by its source; false when it shows none.
bool TextOfButton(const HelpItem& item, char16_t (&out)[HELP_TEXT_UNITS + 1]) {
    // Terminated first, so out is a valid empty text when the map information gives null or the
    // button has no text record.
    out[0] = 0;
    switch (item.textSource) {
    case 1:
        HelpVersionText(out, HELP_TEXT_UNITS + 1);
        return out[0] != 0;
    case 4:
    case 5:
    case 6:
    case 7: {
        const char16_t* text = HelpMapInfoText(item.textSource);
        if (text == nullptr) return false;
        uint32_t n = 0;
        for (; n < HELP_TEXT_UNITS && text[n] != 0; ++n)
            out[n] = text[n];
        out[n] = 0;
        return n > 0;
    }
    default:
        return item.textIndex >= 0 && CopyHelpText(uint32_t(item.textIndex), out) > 0;
    }
}

void DrawPictureOf(int32_t picture, const ControlRecord& c, int16_t surface) {
    if (picture >= 0) DrawHelpPicture(c.left, c.top, 0, 0, uint32_t(picture), 0, surface);
}

// The state is the slot number: 2 takes picture[2], and a state outside 1..3 takes the normal
// picture. A slot holding -1 draws nothing; there is no fallback to the normal picture.
int32_t StatePicture(const HelpItem& item, uint8_t state) {
    const int32_t slot = state >= 1 && state <= 3 ? state : 0;
    return item.picture[slot];
}

// Panels are drawn only here, since DrawHelpItems skips them: a panel shows while the picture
// button linked to it has the focus. The link is an item id, not an index, so it is looked up on
// the current page and the kind of the item found is checked.
void DrawDescriptionOfFocus(int16_t surface) {
    const int32_t focus = g_HelpFocus;
    if (focus < 0 || focus >= s_HelpScreen.list.count) return;
    const HelpItem& button = g_HelpItems[focus];
    if (button.kind != HELP_PICTURE_BUTTON || button.linkedId >= 200) return;
    const int32_t at = FindHelpItemById(button.linkedId);
    if (at < 0 || at >= s_HelpScreen.list.count) return;
    const HelpItem& panel = g_HelpItems[at];
    if (panel.kind != HELP_DESCRIPTION) return;
    const ControlRecord& c = g_ControlArray[at];
    DrawPictureOf(panel.picture[0], c, surface);
    if (panel.textIndex < 0) return;
    char16_t text[HELP_TEXT_UNITS + 1];
    if (CopyHelpText(uint32_t(panel.textIndex), text) <= 0) return;
    // The text box is relative to the panel's corner: a panel at 100, 50 with box 10, 20, 200, 80
    // gives the rectangle 110, 70 to 310, 130.
    const int32_t l = c.left + panel.boxX, t = c.top + panel.boxY;
    DrawHelpItemText(l, t, l + panel.boxWidth, t + panel.boxHeight, text, panel.textColour,
                     panel.fontCode, 0);
}

// A negative argument means no target and leaves the page as it is. Otherwise the low byte is the
// page id, so 258 leads to page 2.
int32_t GoToPageWith(int32_t transition, int32_t argument) {
    if (argument < 0) return HELP_SCREEN;
    if (transition != 0) RequestScreenTransition(transition);
    GoToHelpPage(argument & 0xFF);
    return HELP_SCREEN;
}

// The stack is emptied so that the next opening starts afresh at page 0 instead of finding pages
// of this visit.
int32_t HelpLeave(int32_t transition, bool toMap) {
    ClearHelpPageStack();
    UnloadHelpResource();
    RequestScreenTransition(transition);
    if (toMap) return ReturnToMap();
    return SwitchScreen(HELP_SCREEN, s_HelpScreen.from);
}

} // namespace

int32_t HelpItemCount() {
    return s_HelpScreen.list.count;
}

int32_t HelpOpener() {
    return s_HelpScreen.from;
}

void ClearHelpPageStack() {
    g_HelpPageStack.depth = 0;
}

void LoadCurrentHelpPage() {
    // Everything is cleared before the stack is looked at, so an empty stack gives an empty page
    // and not the previous one. A zeroed item is not a blank one, because "no picture" is -1 and
    // not 0; readers must therefore stay below list.count.
    ClearControlArray();
    s_HelpScreen.list = {0, g_ControlArray};
    std::memset(g_HelpItems, 0, sizeof g_HelpItems);
    g_HelpBackground = HelpBackground{0, 0, -1};
    if (g_HelpPageStack.depth == 0) return;
    const HelpPageEntry& top = g_HelpPageStack.entry[g_HelpPageStack.depth - 1];
    LoadHelpPage(uint16_t(top.page), &s_HelpScreen.list, g_HelpItems, &g_HelpBackground);
}

void CreateHelpScreen() {
    if (g_HelpFocus < 0) SetFocus(0);
    LoadCurrentHelpPage();
    s_HelpScreen.groupFocus = g_HelpFocus < 0 ? NO_FOCUS : uint16_t(g_HelpFocus);
    ResetPopupLayers(HELP_SCREEN);
    // The group is given the addresses of groupFocus and list, which stay valid because
    // s_HelpScreen is static.
    RegisterControlGroup(&s_HelpScreen.groupFocus, FOCUS_SCREEN, &s_HelpScreen.list);
}

int32_t GoToHelpPage(int32_t page) {
    page &= 0xFF;
    // Tested before anything is touched, so a missing page leaves stack, focus and items as they
    // were.
    if (FindHelpPage(uint16_t(page)) < 0) return -1;
    HelpPageStack& stack = g_HelpPageStack;
    int32_t restored = -1;
    // A page already on the stack is returned to, not pushed again: with pages 0, 5, 7 and target
    // 5, p is 1, depth becomes 2 and the focus saved in entry 1 comes back. This also keeps a page
    // from being stacked twice.
    for (int32_t p = int32_t(stack.depth) - 1; p >= 0; --p) {
        if (stack.entry[p].page == uint32_t(page)) {
            stack.depth = uint8_t(p + 1);
            restored = stack.entry[p].focus;
            break;
        }
    }
    // With a full stack nothing is pushed, and CreateHelpScreen below reloads the page already on
    // top.
    if (restored < 0 && stack.depth < HELP_STACK_LIMIT) {
        // The saved focus is a uint8_t, so -1 would be stored as 255. Real indexes end at 99 and
        // fit.
        if (g_HelpFocus < 0) SetFocus(0);
        if (stack.depth > 0) stack.entry[stack.depth - 1].focus = uint8_t(g_HelpFocus);
        stack.entry[stack.depth] = HelpPageEntry{uint32_t(page), 0};
        ++stack.depth;
    }
    CreateHelpScreen();
    const int32_t count = s_HelpScreen.list.count;
    if (restored >= 0) {
        int32_t focus = restored;
        // A saved focus on a picture button with mark 2 moves to the last picture button with mark
        // 1, if the page has one; otherwise it stays where it was.
        if (focus < count && g_HelpItems[focus].kind == HELP_PICTURE_BUTTON &&
            g_HelpItems[focus].focusMark == 2) {
            for (int32_t i = count - 1; i >= 0; --i) {
                if (g_HelpItems[i].kind == HELP_PICTURE_BUTTON && g_HelpItems[i].focusMark == 1) {
                    focus = i;
                    break;
                }
            }
        }
        SetFocus(focus);
    } else {
        // A newly pushed page chooses its own focus: the first enabled control that was loaded in
        // the focused state.
        for (int32_t i = 0; i < count; ++i) {
            if (g_ControlArray[i].enabled != 0 && g_ControlArray[i].state == 2) {
                SetFocus(i);
                break;
            }
        }
    }
    SetRedrawMode(1);
    return 0;
}

void OpenHelpScreen(int32_t from, int32_t param) {
    s_HelpScreen.from = from;
    s_HelpScreen.param = param;
    s_HelpScreen.pressed = -1;
    GoToHelpPage(0);
    // Needed when page 0 was not found: GoToHelpPage then returns before its own setup, and this
    // call still registers the control group.
    CreateHelpScreen();
}

void EnterHelpScreen(int32_t) {
    ClearControlArray();
    s_HelpScreen.list = {0, g_ControlArray};
    std::memset(g_HelpItems, 0, sizeof g_HelpItems);
    s_HelpScreen.pressed = -1;
    MainSettings* s = g_MainSettings;
    // A saved profile of -1 means there is none. The setting and the map's layers are changed
    // together, and only when the mode differs from the saved one.
    if (s != nullptr && g_DemoSavedLayerProfile != -1 &&
        uint32_t(g_DemoSavedLayerProfile) != s->LayerProfileMode) {
        s->LayerProfileMode = uint32_t(g_DemoSavedLayerProfile);
        ApplyMapLayerProfile(g_DemoSavedLayerProfile);
    }
    const HelpPageStack& stack = g_HelpPageStack;
    // The page on top of the stack is found there again, so it returns with the focus saved in its
    // entry; an empty stack starts at page 0.
    if (GoToHelpPage(stack.depth > 0 ? int32_t(stack.entry[stack.depth - 1].page) : 0) != 0)
        CreateHelpScreen(); // the page is gone: an empty screen that still takes its keys
}

int32_t FindHelpItemById(int32_t id) {
    if (id == 255) return -1;
    for (int32_t i = 0; i < s_HelpScreen.list.count; ++i)
        if (g_HelpItems[i].id == id) return i;
    return -1;
}

int32_t HelpHitTest(int32_t x, int32_t y) {
    // Items are drawn in rising index order, so searching from the end finds the one on top where
    // two overlap. The edges do not count: left 10 and right 20 accept x from 11 to 19.
    for (int32_t i = s_HelpScreen.list.count - 1; i >= 0; --i) {
        const ControlRecord& c = g_ControlArray[i];
        if (c.enabled != 0 && c.state < 3 && x > c.left && x < c.right && y > c.top && y < c.bottom)
            return i;
    }
    return -1;
}

int32_t RunHelpItem(int32_t index) {
    if (index < 0 || index >= s_HelpScreen.list.count) return HELP_SCREEN;
    HelpPageStack& stack = g_HelpPageStack;
    // Saved before the action runs, because the action may leave this screen; EnterHelpScreen
    // later restores the focus from this entry.
    if (stack.depth > 0) stack.entry[stack.depth - 1].focus = uint8_t(index);
    const HelpItem& item = g_HelpItems[index];
    switch (item.action) {
    case HELP_BACK:
        return HelpLeave(TRANSITION_CUBE, false);
    case HELP_GO_TO_PAGE:
        return GoToPageWith(0, item.argument);
    case HELP_TO_MAP:
        return HelpLeave(TRANSITION_CROSS_FADE, true);
    case HELP_DEMO_ROUTE:
    case HELP_DEMO_ROUTE_TOO:
        return StartHelpDemoRoute(item.argument & 0xFF);
    case HELP_DEMO_3D_ROUTE:
        return StartHelp3DDemoRoute(item.argument);
    case HELP_ROTATION_SHOW:
        return StartHelpRotationShow(item.argument);
    case 8:
        return GoToPageWith(TRANSITION_CUBE, item.argument);
    case 9:
        return GoToPageWith(TRANSITION_CROSS_FADE, item.argument);
    case 10:
        return GoToPageWith(TRANSITION_SLIDE_IN_LEFT, item.argument);
    case 11:
        return GoToPageWith(TRANSITION_SLIDE_OUT_LEFT, item.argument);
    case 12:
        return GoToPageWith(TRANSITION_SLIDE_IN_TOP, item.argument);
    case 13:
        return GoToPageWith(TRANSITION_SLIDE_OUT_TOP, item.argument);
    default:
        return HELP_SCREEN;
    }
}

// ---- drawing ----

int32_t HelpTextUnits(const char16_t* text) {
    int32_t units = 0;
    for (; text != nullptr && *text != 0; ++text)
        units += (*text & 0xFF00) != 0 ? 2 : 1;
    return units;
}

// Two pixels of the height are kept free: with a glyph height of 16, a height of 50 gives 48 / 16
// = 3 lines, and 49 gives only 2. An unknown glyph height gives 0.
int32_t HelpLinesThatFit(int32_t height, int16_t style) {
    if (height <= 0) return 0;
    int32_t glyph = 0;
    GetFontCodeOfStyle(style, &glyph);
    return glyph > 0 ? (height - 2) / glyph : 0;
}

int32_t DrawHelpTextLines(int16_t surface, const char16_t* text, int16_t style, uint32_t colour,
                          uint32_t background, int32_t firstLine, int32_t l, int32_t t, int32_t r,
                          int32_t b) {
    const int32_t lines = HelpLinesThatFit(b - t, style);
    if (lines <= 0 || text == nullptr) return 0;
    if (firstLine < 0) firstLine = 0;
    if (firstLine > lines) return 0;
    const int32_t per = TextCharsThatFitStyle(r - l, style);
    if (per <= 0) return 0;
    int32_t glyph = 0;
    GetFontCodeOfStyle(style, &glyph);
    const int32_t units = HelpTextUnits(text);
    // Rounds up: 45 units at 20 to a line need 3 lines. In a box from 0 to 100 with 16-pixel
    // glyphs the block then starts at (100 - 48) / 2 = 26, centred vertically.
    const int32_t needed = units / per + (units % per != 0 ? 1 : 0);
    const int32_t shown = needed < lines ? needed : lines;
    const int32_t top = t + (b - t - shown * glyph) / 2;
    const char16_t* next = text;
    char16_t piece[kTextLineUnits + 1];
    for (int32_t i = 0; i < lines; ++i) {
        // Lines before firstLine are cut as well, though not drawn, because each cut yields where
        // the next line starts. The limit keeps a very wide box from overrunning piece.
        next = CopyTextThatFits(next, piece, int16_t(per < kTextLineUnits ? per : kTextLineUnits));
        if (i >= firstLine)
            DrawTextAligned(0, l, top + (i - firstLine) * glyph, r, b, piece, colour, background,
                            style, surface);
        if (next == nullptr || *next == 0) return i - firstLine + 1;
    }
    return lines - firstLine + 1;
}

void DrawHelpItemText(int32_t l, int32_t t, int32_t r, int32_t b, const char16_t* text,
                      uint32_t colour, int32_t fontCode, int32_t alignment) {
    if (text == nullptr || *text == 0) return;
    const int16_t style = HelpFontStyle(fontCode);
    const int16_t surface = GetDisplaySurface();
    const int32_t per = TextCharsThatFitStyle(r - l, style);
    // A text too wide for one line is broken into lines, and alignment then has no effect; it
    // applies only to a text that fits on one.
    if (HelpTextUnits(text) > per) {
        DrawHelpTextLines(surface, text, style, colour, kHelpNoBackground, 0, l, t, r, b);
        return;
    }
    char16_t line[HELP_TEXT_UNITS + 1];
    uint32_t n = 0;
    for (; n < HELP_TEXT_UNITS && text[n] != 0; ++n)
        line[n] = text[n];
    line[n] = 0;
    const uint32_t flags = alignment == 1   ? kAlignCentreY
                           : alignment == 2 ? kAlignCentreY | kAlignRight
                                            : kAlignCentreX | kAlignCentreY;
    DrawTextAligned(flags, l, t, r, b, line, colour, kHelpNoBackground, style, surface);
}

void DrawHelpItems() {
    const int16_t surface = GetDisplaySurface();
    for (int32_t i = 0; i < s_HelpScreen.list.count; ++i) {
        const HelpItem& item = g_HelpItems[i];
        const ControlRecord& c = g_ControlArray[i];
        if (item.kind != HELP_PICTURE_BUTTON && item.kind != HELP_TEXT_BUTTON) continue;
        DrawPictureOf(StatePicture(item, c.state), c, surface);
        if (item.kind != HELP_TEXT_BUTTON) continue;
        char16_t text[HELP_TEXT_UNITS + 1];
        if (TextOfButton(item, text))
            DrawHelpItemText(c.left, c.top, c.right, c.bottom, text, item.textColour, item.fontCode,
                             item.alignment);
    }
}

void DrawHelpScreen() {
    const int16_t surface = GetDisplaySurface();
    if (g_HelpBackground.picture >= 0)
        DrawHelpPicture(0, 0, g_HelpBackground.width, g_HelpBackground.height,
                        uint32_t(g_HelpBackground.picture), 0, surface);
    else
        GfxFillSurface(0, 0, 0, surface); // a page without a background shows no older screen
    if (g_HelpFocus >= 0) SetFocusControl(&s_HelpScreen.list, g_HelpFocus, surface);
    DrawHelpItems();
    // Drawn after the items so that the panel lies over any buttons it covers.
    DrawDescriptionOfFocus(surface);
    SetRedrawMode(0);
}

void PaintHelpScreen() {
    DrawHelpScreen();
    PresentFrame(GetDisplaySurface(), 0);
}

// ---- input ----

int32_t OnHelpKey(int32_t key) {
    switch (key) {
    case 0: {
        // Without a focus the first press only shows one on item 0; it takes another press to run
        // the item.
        if (g_HelpFocus < 0) {
            SetFocus(0);
            MarkOnly(0, 2);
            PaintHelpScreen();
            return HELP_SCREEN;
        }
        const int32_t focus = g_HelpFocus;
        if (!ControlEnabled(focus)) return HELP_SCREEN;
        PressControlAndRedraw(int16_t(focus), &s_HelpScreen.list);
        const int32_t next = RunHelpItem(focus);
        // The item may have opened another page, so the focus is read again instead of using the
        // index that was pressed.
        if (next == HELP_SCREEN && g_HelpFocus >= 0)
            ReleaseControl(g_HelpFocus, &s_HelpScreen.list);
        return next;
    }
    case 1:
        // Runs whatever item the page lists first; on an empty page RunHelpItem refuses the index
        // and the screen stays.
        return RunHelpItem(0);
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9: {
        const int32_t moved = MoveFocus(FOCUS_SCREEN, g_HelpFocus < 0 ? 0 : g_HelpFocus,
                                        KeyToDirection(key), &g_FocusGroupTable);
        if (moved >= 0) {
            SetFocus(moved);
            MarkOnly(moved, 2);
            PaintHelpScreen();
        }
        return HELP_SCREEN;
    }
    case 10:
    case 14:
    case 54:
    case 55:
    case 56:
    case 57:
    case 58:
        return RunKeyBinding(HELP_SCREEN, 0, key, PaintHelpScreen);
    default:
        return HELP_SCREEN;
    }
}

int32_t OnHelpInput(InputEvent* e, const ScreenRecord*) {
    if (e == nullptr) return HELP_SCREEN;
    switch (e->type) {
    case 0:
        return OnHelpKey(e->key);
    case 1: {
        // A press only gives the item focus and the pressed look; its action waits for the
        // release.
        const int32_t hit = HelpHitTest(e->x, e->y);
        s_HelpScreen.pressed = hit;
        if (hit < 0) return HELP_SCREEN;
        SetFocus(hit);
        SetRedrawMode(1);
        MarkOnly(hit, 1);
        PaintHelpScreen();
        return HELP_SCREEN;
    }
    case 2: {
        if (s_HelpScreen.pressed == -1) return HELP_SCREEN;
        const int32_t hit = HelpHitTest(e->x, e->y);
        s_HelpScreen.pressed = hit;
        int32_t next = HELP_SCREEN;
        // The press set the focus, so this runs the item only when the release lands on it:
        // pressing item 4 and releasing on item 6 runs nothing, and item 4 goes back to the
        // focused look.
        if (hit >= 0 && hit == g_HelpFocus) next = RunHelpItem(hit);
        if (next == HELP_SCREEN && g_HelpFocus >= 0) MarkOnly(g_HelpFocus, 2);
        s_HelpScreen.pressed = -1;
        return next;
    }
    default:
        return HELP_SCREEN;
    }
}
