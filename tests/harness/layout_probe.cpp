// The layout probe of the test twin (navi_probe.h): what the check of every screen reads.
#include "tests/harness/navi_probe.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/frame_state.h"
#include "gfx/gfx_text.h"
#include "hmi/bitmap_draw.h"
#include "hmi/controls.h"
#include "hmi/focus.h"
#include "hmi/handwriting_panel.h"
#include "hmi/list_control.h"
#include "hmi/popups.h"
#include "hmi/screens/search/query_history_popup.h"
#include "hmi/screens/services/fm_panel.h"
#include "hmi/screen_manager.h"
#include "hmi/screens/map/road_name_bar.h"
#include "hmi/skin_files.h"
#include "port/win_window.h"

namespace {

constexpr int32_t kDrawnKept = 1024;
NaviLayoutDrawn s_Drawn[kDrawnKept];
// Counts every note since watching was last switched, beyond the size of the array; the remainder
// by kDrawnKept gives the slot, so note 1024 lands in slot 0 again.
int32_t s_DrawnCount = 0;

// The last kDrawnKept notes are kept, the oldest given up first.
NaviLayoutDrawn* NoteDrawn(int32_t x, int32_t y, int32_t w, int32_t h, int16_t surface) {
    // An empty box leaves no note and takes no slot; callers must check for null.
    if (w <= 0 || h <= 0) return nullptr;
    NaviLayoutDrawn& d = s_Drawn[s_DrawnCount++ % kDrawnKept];
    d = NaviLayoutDrawn{};
    d.box[0] = x;
    d.box[1] = y;
    // The right and bottom edges are the last pixels inside: x 10 and w 5 give 14.
    d.box[2] = x + w - 1;
    d.box[3] = y + h - 1;
    d.surface = surface;
    return &d;
}

// Keeps the first 23 units of the text and ends them with a zero; longer texts are cut.
void NoteText(int32_t x, int32_t y, const char16_t* text, int16_t sizeCode, int32_t w, int32_t h,
              int16_t surface) {
    NaviLayoutDrawn* d = NoteDrawn(x, y, w, h, surface);
    if (d == nullptr) return;
    d->sizeCode = sizeCode;
    int32_t n = 0;
    for (; n < 23 && text[n] != 0; ++n)
        d->text[n] = text[n];
    d->text[n] = 0;
}

// The lines of words in a picture drawn over what lies under it: its covering pixels (any alpha
// code under 32) in connected parts, the parts whose rows meet gathered into lines. A line half
// again as wide as it is high, whose parts are mostly of half its height or more and whose
// strokes leave most of its box open, is words (a rule, an arrow, a row of dots is not). The
// height of the lowest such line, 0 for none or for a picture mostly covering.
int32_t WordsHeight(int32_t w, int32_t h, const uint8_t* pixels) {
    // Pictures too small for words or of more than 65536 pixels (256 by 256) are not examined. The
    // product is taken in 64 bits so that it cannot overflow before the test.
    if (w < 4 || h < 4 || int64_t(w) * h > 65536) return 0;
    std::vector<uint8_t> ink(size_t(w) * size_t(h));
    int32_t covering = 0;
    for (size_t i = 0; i < ink.size(); ++i) {
        // Each pixel takes three bytes, its alpha code first. In ink, 0 is open, 1 is covering and
        // not yet visited, 2 is covering and already given to a part.
        ink[i] = pixels[i * 3] < 32 ? 1 : 0;
        covering += ink[i];
    }
    if (2 * covering > w * h) return 0;
    struct Part {
        int32_t top, bottom, left, right;
    };
    std::vector<Part> parts;
    // A stack of its own instead of recursion, so a large connected part cannot exhaust the
    // thread's stack.
    std::vector<int32_t> stack;
    for (int32_t i = 0; i < w * h; ++i) {
        if (ink[size_t(i)] != 1) continue;
        Part part{i / w, i / w, i % w, i % w};
        ink[size_t(i)] = 2;
        stack.push_back(i);
        while (!stack.empty()) {
            const int32_t at = stack.back();
            stack.pop_back();
            const int32_t px = at % w, py = at / w;
            part.top = std::min(part.top, py);
            part.bottom = std::max(part.bottom, py);
            part.left = std::min(part.left, px);
            part.right = std::max(part.right, px);
            // Looks at all eight neighbours, so strokes that touch at a corner belong to one part.
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const size_t n = size_t(ny) * size_t(w) + size_t(nx);
                    if (ink[n] != 1) continue;
                    // Marked when pushed, not when popped, so that no pixel enters the stack
                    // twice.
                    ink[n] = 2;
                    stack.push_back(int32_t(n));
                }
        }
        parts.push_back(part);
    }
    // Sorted by top row, so the first part of a line gives its top and the gathering below can
    // stop at the first part that starts too low.
    std::sort(parts.begin(), parts.end(),
              [](const Part& a, const Part& b) { return a.top < b.top; });
    int32_t smallest = 0;
    for (size_t i = 0; i < parts.size();) {
        // The gap allowed grows with the line. Parts on rows 0 to 2 and 4 to 15 join, as row 4 is
        // within 2 + 2; the line then reaches row 15, and a part starting as low as row 23 (15 +
        // 8) would still join.
        int32_t bottom = parts[i].bottom;
        size_t j = i + 1;
        // A character's strokes stand a little apart (the dot over 童), lines of words further.
        while (j < parts.size() &&
               parts[j].top <= bottom + std::max(2, (bottom - parts[i].top + 1) / 2))
            bottom = std::max(bottom, parts[j++].bottom);
        const int32_t top = parts[i].top, line = bottom - top + 1;
        int32_t left = w, right = -1, tall = 0;
        for (size_t k = i; k < j; ++k) {
            left = std::min(left, parts[k].left);
            right = std::max(right, parts[k].right);
            // Counts the parts of at least half the line's height; small dots and marks may not
            // outnumber them.
            if (2 * (parts[k].bottom - parts[k].top + 1) >= line) ++tall;
        }
        int32_t inked = 0;
        for (int32_t y = top; y <= bottom; ++y)
            for (int32_t x = left; x <= right; ++x)
                inked += ink[size_t(y) * size_t(w) + size_t(x)] != 0 ? 1 : 0;
        const int32_t box = line * (right - left + 1);
        // Strokes leave most of their box open; a bar or a filled mark does not.
        if (line >= 4 && 2 * (right - left + 1) >= 3 * line && 2 * tall >= int32_t(j - i) &&
            5 * inked <= 3 * box && (smallest == 0 || line < smallest))
            smallest = line;
        i = j;
    }
    return smallest;
}

void NotePicture(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t picture, int16_t surface,
                 const uint8_t* pixels) {
    NaviLayoutDrawn* d = NoteDrawn(x, y, w, h, surface);
    if (d == nullptr) return;
    d->picture = int32_t(picture);
    // Without pixels the words height stays 0, as NoteDrawn cleared the slot.
    if (pixels != nullptr) d->words = WordsHeight(w, h, pixels);
}

// The record's index in the shared control array, -1 for a record of another array.
int32_t ArrayIndexOf(const ControlRecord& c) {
    // Compared as integers, because the order of pointers into different arrays is not defined.
    const uintptr_t at = reinterpret_cast<uintptr_t>(&c);
    const uintptr_t first = reinterpret_cast<uintptr_t>(g_ControlArray);
    if (at < first || at >= first + sizeof g_ControlArray) return -1;
    return int32_t((at - first) / sizeof(ControlRecord));
}

void AddControl(NaviLayoutProbe* out, const ControlRecord& c, int32_t group, int32_t index,
                int32_t focus) {
    // The record holds 400 controls; further ones are dropped without a sign other than the full
    // count.
    if (out->controlCount >= 400) return;
    NaviLayoutControl& o = out->controls[out->controlCount++];
    o.group = group;
    o.index = index;
    o.arrayIndex = ArrayIndexOf(c);
    o.rect[0] = c.left;
    o.rect[1] = c.top;
    o.rect[2] = c.right;
    o.rect[3] = c.bottom;
    o.enabled = c.enabled;
    o.state = c.state;
    // States 1 to 3 have pictures of their own, other states use picture 0. A state without a
    // picture falls back to picture 0 as well.
    uint32_t picture = c.state >= 1 && c.state <= 3 ? c.bitmap[c.state] : c.bitmap[0];
    o.picture = picture != 0 ? picture : c.bitmap[0];
    o.focused = focus == index ? 1 : 0;
}

} // namespace

// Switching either way forgets the notes and the road name bar's box, so the layout has to be read
// before watching is switched off.
extern "C" __attribute__((visibility("default"))) int32_t NaviProbeWatchLayout(int32_t on) {
    s_DrawnCount = 0;
    g_RoadNameBarRect = BarRect{};
    GfxSetTextObserver(on != 0 ? NoteText : nullptr);
    SetBitmapDrawObserver(on != 0 ? NotePicture : nullptr);
    if (on != 0) {
        // The redraw comes after the observers are set, so that its drawing is noted.
        SetRedrawMode(1);
        RedrawScreen();
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeLayout(NaviLayoutProbe* out) {
    if (out == nullptr) return 0;
    std::memset(out, 0, sizeof *out);
    out->screen = GetCurrentScreen();
    out->width = g_ScreenWidth;
    out->height = g_ScreenHeight;
    out->displaySurface = GetDisplaySurface();
    // Marks the shared array's controls already added through a group, so that the sweep further
    // down does not add them twice.
    bool listed[CONTROL_ARRAY_SIZE] = {};
    const FocusGroupTable& t = g_FocusGroupTable;
    out->groupCount = std::min<int32_t>(t.count, FOCUS_GROUP_LIMIT);
    for (int32_t g = 0; g < out->groupCount; ++g) {
        NaviLayoutGroup& o = out->groups[g];
        const ControlList* list = t.list[g];
        o.kind = t.kind[g];
        o.shown = FocusGroupShown(o.kind) ? 1 : 0;
        // A missing list counts as empty, which keeps the loop below from touching a null pointer.
        o.count = list != nullptr && list->first != nullptr ? list->count : 0;
        // No focus variable and NO_FOCUS both become -1, which matches no index in AddControl.
        o.focus = t.focus[g] != nullptr && *t.focus[g] != NO_FOCUS ? *t.focus[g] : -1;
        for (int32_t i = 0; i < o.count; ++i) {
            const ControlRecord& c = list->first[i];
            AddControl(out, c, g, i, o.focus);
            if (ArrayIndexOf(c) >= 0) listed[ArrayIndexOf(c)] = true;
        }
    }
    if (out->screen == 664) {
        // The query history keeps its rows to itself, over the host's picture and in place of
        // the host's controls.
        const QueryHistoryPopupView v = GetQueryHistoryPopupView();
        out->groupCount = 1;
        out->groups[0] = {FOCUS_SCREEN, 1, v.rows, v.focus};
        // Throws away the controls gathered from the groups above; the popup's rows take their
        // places from the start.
        out->controlCount = 0;
        for (int32_t i = 0; i < v.rows && i < HISTORY_ENTRIES; ++i) {
            ControlRecord row{};
            row.left = v.rowLeft[i];
            row.top = v.rowTop[i];
            row.right = v.rowRight[i];
            row.bottom = v.rowBottom[i];
            row.enabled = 1;
            row.state = v.greyed != 0 ? 3 : 0;
            AddControl(out, row, 0, i, v.focus);
        }
        // Marks the whole shared array as listed, so the sweep adds none of the host's controls.
        std::fill(std::begin(listed), std::end(listed), true);
    }
    const FmPanelView fm = GetFmPanelView();
    if (fm.shown != 0 && fm.controls != nullptr && fm.controls->first != nullptr &&
        out->groupCount < FOCUS_GROUP_LIMIT) {
        // The FM panel keeps its controls to itself, over the map.
        const int32_t g = out->groupCount++;
        out->groups[g] = {FOCUS_POPUP_PANEL, 1, fm.controls->count, fm.focus};
        for (int32_t i = 0; i < fm.controls->count; ++i)
            AddControl(out, fm.controls->first[i], g, i, fm.focus);
    }
    out->shapedButton = -1;
    // Adds what no group listed, under group -1 and without focus, when it is enabled or has a
    // picture. The shaped button is looked for among all controls; its picture must not be 0, or
    // every control without a picture would match.
    for (int32_t i = 0; i < CONTROL_ARRAY_SIZE; ++i) {
        const ControlRecord& c = g_ControlArray[i];
        if (g_ShapedButtonPicture != 0 && c.bitmap[0] == g_ShapedButtonPicture)
            out->shapedButton = i;
        if (!listed[i] && (c.enabled != 0 || c.bitmap[0] != 0)) AddControl(out, c, -1, i, -1);
    }
    // Copies oldest first. After 1030 notes, 1024 are kept: the copy starts at slot 6, wraps round
    // after slot 1023 and ends with slot 5.
    out->drawnCount = std::min(s_DrawnCount, kDrawnKept);
    for (int32_t i = 0; i < out->drawnCount; ++i)
        out->drawn[i] = s_Drawn[(s_DrawnCount - out->drawnCount + i) % kDrawnKept];
    std::memcpy(out->shapedMask, g_ShapedButtonHitMask, sizeof out->shapedMask);
    out->popupCount = g_PopupCount;
    // The popup count is passed on as it stands, but the search for active layers stops at the end
    // of the array.
    for (int32_t i = 0; i < g_PopupCount && i < POPUP_LAYER_LIMIT; ++i)
        if (g_PopupLayers[i] != nullptr && g_PopupLayers[i]->active != 0) ++out->popupActive;
    out->listActive = ListIsActive() != 0 ? 1 : 0;
    out->roadNameBar[0] = g_RoadNameBarRect.x;
    out->roadNameBar[1] = g_RoadNameBarRect.y;
    out->roadNameBar[2] = g_RoadNameBarRect.w;
    out->roadNameBar[3] = g_RoadNameBarRect.h;
    const win::HWND panel = GetInputPanelWindow();
    if (panel != nullptr && win::IsWindowVisible(panel) != 0) {
        win::RECT r{};
        win::GetWindowRect(panel, &r);
        // Turns screen coordinates into those of the main window, when there is one, to match the
        // other boxes.
        win::POINT tl{r.left, r.top}, br{r.right, r.bottom};
        if (g_MainWindow != nullptr) {
            win::ScreenToClient(g_MainWindow, &tl);
            win::ScreenToClient(g_MainWindow, &br);
        }
        out->inputPanelShown = 1;
        out->inputPanel[0] = tl.x;
        out->inputPanel[1] = tl.y;
        // A window rectangle's right and bottom lie one past its last pixel; taking 1 off makes
        // them inclusive, as in the drawn boxes.
        out->inputPanel[2] = br.x - 1;
        out->inputPanel[3] = br.y - 1;
    }
    return 1;
}

extern "C" __attribute__((visibility("default"))) int32_t NaviProbeHideInputPanel() {
    HideInputPanel(0);
    return 1;
}
