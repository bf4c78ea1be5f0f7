/*
 * Scrolls an over-long text by redrawing the current screen on a timer. The timer callback moves
 * nothing itself: it raises a step flag and asks for a redraw, and DrawMarqueeText, reached
 * through that redraw, advances the shared g_Marquee and draws the text at its new left edge.
 * Clipping is done by saving the pixels beside the box, drawing over them and putting them back.
 * All texts share one state, so drawing a different text resets the position.
 */
#include "hmi/marquee.h"

#include <algorithm>

#include "gfx/gfx_context.h"
#include "gfx/gfx_textlayout.h"
#include "hmi/map_view_control.h"
#include "hmi/screen_manager.h"
#include "hmi/text_highlight.h"
#include "port/win_time.h"

MarqueeState g_Marquee = {{}, 1, 0, 0, 0, 0, 0, 0, 0, {}};

namespace {

// Compares no more than the 511 units KeepAsLast stores, so two texts that differ only after that
// count as the same.
bool SameAsLast(const char16_t* text) {
    for (int32_t i = 0; i < MARQUEE_TEXT_CHARS - 1; ++i) {
        if (text[i] != g_Marquee.lastText[i]) return false;
        if (text[i] == 0) return true;
    }
    return true;
}

void KeepAsLast(const char16_t* text) {
    int32_t i = 0;
    for (; i < MARQUEE_TEXT_CHARS - 1 && text[i] != 0; ++i)
        g_Marquee.lastText[i] = text[i];
    g_Marquee.lastText[i] = 0;
}

void OnMarqueeTimer(win::HWND, win::UINT, win::UINT_PTR, win::DWORD) {
    if (uint32_t(GetCurrentScreen()) != g_Marquee.owner) {
        // A change of screen does not stop the timer by itself; its next tick sees another owner
        // and stops it.
        StopMarquee();
        return;
    }
    // The flag is up only around this redraw, so a later repaint for another reason draws the text
    // where it stands.
    g_Marquee.step = 1;
    RedrawScreen();
    g_Marquee.step = 0;
}

void StartMarquee() {
    StopMarquee();
    StartScreenTimer(MARQUEE_TIMER, MARQUEE_PERIOD_MS, OnMarqueeTimer);
    g_Marquee.startTick = win::GetTickCount();
    g_Marquee.owner = uint32_t(GetCurrentScreen());
    g_Marquee.step = 1;
}

// Columns of a row that lie beside the box, clipped to the surface.
struct Beside {
    int32_t leftColumns, rightFrom, rightColumns, rowFrom, rowTo;
};

// The box covers columns l to r - 1 and rows t to b inclusive. On a surface 800 wide, a box from
// 100 to 300 keeps 100 + 500 pixels a row, so the 25600-pixel buffer is enough for 42 rows.
Beside ColumnsBeside(const SurfaceSlot* slot, int32_t l, int32_t t, int32_t r, int32_t b) {
    int32_t w = slot->width, h = slot->height;
    Beside s;
    s.leftColumns = std::clamp(l, 0, w);
    s.rightFrom = std::clamp(r, 0, w);
    s.rightColumns = w - s.rightFrom;
    s.rowFrom = std::max(t, 0);
    s.rowTo = std::min(b, h - 1);
    return s;
}

// Pixels are packed without row marks, so the restore must use the same Beside as the save and
// walk it in the same order.
void CopyBeside(SurfaceSlot* slot, const Beside& s, bool save) {
    uint16_t* buffer = g_Marquee.save;
    for (int32_t row = s.rowFrom; row <= s.rowTo; ++row) {
        uint16_t* pixels = SurfaceRow(slot, row);
        if (save) {
            buffer = std::copy(pixels, pixels + s.leftColumns, buffer);
            buffer = std::copy(pixels + s.rightFrom, pixels + s.rightFrom + s.rightColumns, buffer);
        } else {
            std::copy(buffer, buffer + s.leftColumns, pixels);
            buffer += s.leftColumns;
            std::copy(buffer, buffer + s.rightColumns, pixels + s.rightFrom);
            buffer += s.rightColumns;
        }
    }
}

} // namespace

void StopMarquee() {
    StopScreenTimer(MARQUEE_TIMER);
    g_Marquee.direction = 1;
    g_Marquee.running = 0;
    g_Marquee.offset = 0;
    g_Marquee.owner = 0;
    g_Marquee.step = 0;
    g_Marquee.scrollX = 0;
}

void DrawScrolledLine(int32_t l, int32_t t, int32_t r, int32_t b, int32_t scrollX,
                      const char16_t* text, const char16_t* keyword, uint32_t fg, uint32_t bg,
                      uint32_t kc, int32_t s, int16_t surface) {
    SurfaceSlot* slot = GfxDrawableSurface(surface);
    if (slot == nullptr) return;
    Beside beside = ColumnsBeside(slot, l, t, r, b);
    int64_t rows = std::max(0, beside.rowTo - beside.rowFrom + 1);
    // A wide screen or a narrow box keeps more pixels than the buffer holds: no scrolling then.
    if (rows * (beside.leftColumns + beside.rightColumns) > MARQUEE_SAVE_PIXELS) {
        DrawKeywordLine(kAlignCentreY, l, t, r, b, text, keyword, fg, bg, kc, s, surface);
        return;
    }
    CopyBeside(slot, beside, true);
    uint16_t w = 0, p = 0;
    TextExtent(int16_t(s), text, &w, &p);
    // The right edge leaves room for twice the text's width or more, so the line is not cut: a
    // width of 300 at -40 gives 640.
    int32_t right = scrollX > 0 ? scrollX + 2 * w : 2 * w - scrollX;
    DrawKeywordLine(kAlignCentreY, scrollX, t, right, b, text, keyword, fg, bg, kc, s, surface);
    CopyBeside(slot, beside, false);
}

const char16_t* DrawMarqueeText(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                                const char16_t* text, const char16_t* keyword, uint32_t fg,
                                uint32_t bg, uint32_t kc, int32_t s, int16_t surface) {
    int16_t n = TextCharsThatFit(r - l, int16_t(s));
    if (n < 1 || text == nullptr || text[0] == 0) return text;
    if (TextUnits(text) <= n) {
        StopMarquee();
        g_Marquee.pause = 0;
        DrawKeywordLine(align, l, t, r, b, text, keyword, fg, bg, kc, s, surface);
        return text;
    }
    if (!SameAsLast(text)) {
        g_Marquee.direction = 1;
        g_Marquee.offset = 0;
        g_Marquee.scrollX = 0;
        g_Marquee.step = 0;
        g_Marquee.running = 0;
        g_Marquee.pause = 0;
        KeepAsLast(text);
    }
    if (g_Marquee.running == 0) {
        if (win::GetTickCount() - g_Marquee.startTick > MARQUEE_START_DELAY_MS) {
            StartMarquee();
            // Set after StartMarquee, whose StopMarquee clears it.
            g_Marquee.running = 1;
        }
        DrawKeywordLine(align, l, t, r, b, text, keyword, fg, bg, kc, s, surface);
        return text;
    }
    if (g_Marquee.step != 0) {
        g_Marquee.offset = int16_t(g_Marquee.offset + (g_Marquee.direction == 1 ? 1 : -1));
        int32_t p = FontSizeToPixels(s);
        // One step is a quarter of p: with p 24 and l 100, offset 5 gives 100 - 30 = 70.
        g_Marquee.scrollX = l - (g_Marquee.offset * p) / 4;
        uint16_t w = 0;
        TextExtent(int16_t(s), text, &w, nullptr);
        if (g_Marquee.scrollX <= l) {
            // The end is reached when the text's right edge lies more than p left of r. With 500
            // ms ticks the fourth tick there completes 2000 ms and turns the direction.
            if (r - g_Marquee.scrollX > p + w) {
                ++g_Marquee.pause;
                if (g_Marquee.pause * MARQUEE_PERIOD_MS >= MARQUEE_PAUSE_MS) {
                    g_Marquee.direction = 0;
                    g_Marquee.pause = 0;
                } else {
                    // Taking the step back lets the next tick arrive at the same place and count
                    // again.
                    --g_Marquee.offset; // hold
                }
            }
        } else {
            // Moving back overshoots the start by one step, to offset -1, and rests there in the
            // same way before offset 0 begins a new run.
            ++g_Marquee.pause;
            if (g_Marquee.pause * MARQUEE_PERIOD_MS >= MARQUEE_PAUSE_MS) {
                g_Marquee.offset = 0;
                g_Marquee.direction = 1;
                g_Marquee.pause = 0;
            } else {
                ++g_Marquee.offset; // hold
            }
        }
    }
    DrawScrolledLine(l, t, r, b, g_Marquee.scrollX, text, keyword, fg, bg, kc, s, surface);
    return text;
}

const char16_t* DrawTextOrMarquee(uint32_t scroll, uint32_t align, int32_t l, int32_t t, int32_t r,
                                  int32_t b, const char16_t* text, uint32_t fg, uint32_t bg,
                                  int32_t s, int16_t surface) {
    if (scroll == 0) return DrawTextInBox(align, l, t, r, b, text, fg, bg, s, surface);
    return DrawMarqueeText(align, l, t, r, b, text, nullptr, fg, bg, 0, s, surface);
}
