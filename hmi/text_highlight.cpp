/*
 * Finds a keyword in a line of text and draws the line so that the matching characters stand out;
 * it also draws a text inside a bubble whose tail touches a given point. One route turns the
 * keyword into character positions and draws alternating plain and highlighted runs; the other
 * cuts the text to the box first and looks for a single match, ignoring letter case. Both draw
 * their matches through the same piece drawer, which moves x along, so pieces must be drawn from
 * left to right. Nothing is kept between calls.
 */
#include "hmi/text_highlight.h"

#include <algorithm>

#include "platform/format.h"
#include "platform/pinyin.h"
#include "gfx/gfx_pen.h"
#include "gfx/gfx_polygon.h"
#include "gfx/gfx_text.h"
#include "gfx/gfx_textlayout.h"

namespace {

constexpr int32_t kCaselessChars = 256;

// A null text counts as empty, so callers can test the length alone.
int32_t TextHighlightLength(const char16_t* text) {
    int32_t n = 0;
    while (text != nullptr && text[n] != 0)
        ++n;
    return n;
}

// Width in half-character units: a code below 256 counts 1, others 2. "A1中" gives 4 units, which
// is 32 pixels when half is 8.
int32_t Units(const char16_t* text, int32_t from, int32_t to) {
    int32_t units = 0;
    for (int32_t i = from; i < to; ++i)
        units += text[i] < 256 ? 1 : 2;
    return units;
}

// Folds only A to Z ('A', 65, becomes 97, 'a'); full-width and accented letters must match
// exactly.
char16_t FoldCase(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

// First index at which the keyword's first kLength characters match, -1 when none does.
int32_t FindIn(const char16_t* text, int32_t textLength, const char16_t* keyword,
               int32_t keywordLength, bool caseless) {
    // The bound keeps text[i + k] inside the text, and a keyword longer than the text never enters
    // the loop. An empty keyword would match at 0, so both callers turn it away first.
    for (int32_t i = 0; i + keywordLength <= textLength; ++i) {
        int32_t k = 0;
        while (k < keywordLength && (caseless ? FoldCase(text[i + k]) == FoldCase(keyword[k])
                                              : text[i + k] == keyword[k]))
            ++k;
        if (k == keywordLength) return i;
    }
    return -1;
}

// Draws text[from, to) at (*x, y), cut to a piece of 128 characters, and moves x by its width.
void DrawPiece(const char16_t* text, int32_t from, int32_t to, int32_t* x, int32_t y,
               uint32_t colour, uint32_t background, int16_t size, int32_t half, bool script,
               int16_t surface) {
    // Callers pass empty ranges freely, for example before a match at index 0.
    if (to <= from) return;
    char16_t piece[HIGHLIGHT_PIECE_CHARS];
    // At most 127 characters are copied, which leaves room for the final NUL; x then moves by the
    // copied characters only.
    int32_t n = std::min(to - from, HIGHLIGHT_PIECE_CHARS - 1);
    std::copy(text + from, text + from + n, piece);
    piece[n] = 0;
    // Only the local copy is converted, so the caller's text is not altered.
    if (script && TextScriptOption() == 2) ToTraditionalChinese(piece);
    GfxDrawText(*x, y, piece, colour, background, size, surface);
    *x += half * Units(text, from, from + n);
}

} // namespace

void FindKeywordPositions(const char16_t* text, const char16_t* keyword, int32_t* positions,
                          int32_t* count) {
    if (count == nullptr) return;
    // The capacity must be read before *count is cleared, because one variable carries both.
    int32_t capacity = *count;
    *count = 0;
    if (text == nullptr || keyword == nullptr || positions == nullptr || capacity <= 0 ||
        keyword[0] == 0)
        return;
    int32_t textLength = TextHighlightLength(text), keywordLength = TextHighlightLength(keyword);
    int32_t at = FindIn(text, textLength, keyword, keywordLength, false);
    if (at >= 0) {
        // A match longer than the capacity reports only its first positions.
        int32_t n = std::min(keywordLength, capacity);
        for (int32_t i = 0; i < n; ++i)
            positions[i] = at + i;
        *count = n;
        return;
    }
    // Letters, initials and digits are matched by the search itself, not here.
    if (IsAsciiText(keyword) == 1) return;
    // Each keyword character is looked for after the one before it: "北大" in "北京市大学" gives
    // positions 0 and 3.
    int32_t from = 0, found = 0;
    for (int32_t k = 0; k < keywordLength && found < capacity; ++k) {
        int32_t i = from;
        while (i < textLength && text[i] != keyword[k])
            ++i;
        // A missing character ends the search, but the positions found before it are still
        // reported.
        if (i >= textLength) break;
        positions[found++] = i;
        from = i + 1;
    }
    *count = found;
}

void DrawTextWithHighlights(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                            const char16_t* text, const int32_t* positions, int32_t count,
                            uint32_t highlight, uint32_t fg, uint32_t bg, int32_t style,
                            int16_t surface) {
    int32_t length = TextHighlightLength(text);
    if (length == 0) return;
    if (positions == nullptr || count < 1) {
        char16_t line[kTextLineChars];
        int32_t n = std::min(length, kTextLineChars - 1);
        std::copy(text, text + n, line);
        line[n] = 0;
        DrawTextAligned(align, l, t, r, b, line, fg, bg, style, surface);
        return;
    }
    int32_t h = 0;
    int16_t code = int16_t(GetFontCodeOfStyle(style, &h));
    int32_t half = h / 2;
    int32_t x = 0, y = 0;
    AlignTextInBox(align, l, t, r, b, half * TextUnits(text), h, &x, &y);
    // Positions past the text or out of order end the highlighting: the rest is plain text.
    int32_t done = 0, i = 0;
    // With positions {1, 2, 5} and length 7 the pieces are 0-1 plain, 1-3 highlighted, 3-5 plain,
    // 5-6 highlighted, and the call after the loop draws 6-7. Since done starts at 0, a negative
    // position also ends the loop.
    while (i < count && positions[i] >= done && positions[i] < length) {
        int32_t start = positions[i], end = start + 1;
        // Neighbouring positions are joined into one run, drawn with a single call; the length
        // test keeps the run inside the text.
        while (i + 1 < count && positions[i + 1] == end && end < length) {
            ++end;
            ++i;
        }
        ++i;
        DrawPiece(text, done, start, &x, y, fg, bg, code, half, true, surface);
        DrawPiece(text, start, end, &x, y, highlight, bg, code, half, true, surface);
        done = end;
    }
    DrawPiece(text, done, length, &x, y, fg, bg, code, half, true, surface);
}

void DrawTextHighlightKeyword(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                              const char16_t* text, const char16_t* keyword, uint32_t highlight,
                              uint32_t fg, uint32_t bg, int32_t style, int16_t surface) {
    int32_t positions[HIGHLIGHT_POSITION_LIMIT];
    // Goes in as the capacity and comes back as the number found. With no match it is 0, and the
    // text is drawn plain without the unset positions being read.
    int32_t count = HIGHLIGHT_POSITION_LIMIT;
    FindKeywordPositions(text, keyword, positions, &count);
    DrawTextWithHighlights(align, l, t, r, b, text, positions, count, highlight, fg, bg, style,
                           surface);
}

int32_t FindTextCaseless(const char16_t* text, const char16_t* keyword) {
    // A match must lie wholly within the first 256 characters of the text, while a longer keyword
    // is compared by its first 256 only.
    int32_t textLength = std::min(TextHighlightLength(text), kCaselessChars);
    int32_t keywordLength = std::min(TextHighlightLength(keyword), kCaselessChars);
    if (keywordLength == 0) return -1;
    return FindIn(text, textLength, keyword, keywordLength, true);
}

const char16_t* DrawKeywordLine(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                                const char16_t* text, const char16_t* keyword, uint32_t fg,
                                uint32_t bg, uint32_t kc, int32_t s, int16_t surface) {
    if (keyword == nullptr || keyword[0] == 0)
        return DrawTextInBox(align, l, t, r, b, text, fg, bg, s, surface);
    if (text == nullptr || text[0] == 0) return text;
    int16_t n = TextCharsThatFit(r - l, int16_t(s));
    // Nothing is drawn when not even one character fits, and the whole text is handed back as the
    // rest.
    if (n < 1) return text;
    char16_t line[kTextLineChars];
    const char16_t* rest =
        CopyTextThatFits(text, line, int16_t(std::min<int32_t>(n, kTextLineChars - 1)));
    uint16_t w = 0, p = 0;
    TextExtent(int16_t(s), line, &w, &p);
    int32_t x = l + 2, y = t + 1;
    // Centring replaces the small default margin: l = 10, r = 110 and w = 60 give x = 10 + 40 / 2
    // = 30.
    if (align & kAlignCentreX) x = l + (r - w - l) / 2;
    if (align & kAlignCentreY) y = t + (b - p - t) / 2;
    // The keyword is compared in simplified characters; the caller's copy stays as it is.
    char16_t simple[kCaselessChars + 1];
    int32_t keywordLength = std::min(TextHighlightLength(keyword), kCaselessChars);
    std::copy(keyword, keyword + keywordLength, simple);
    simple[keywordLength] = 0;
    ToSimplifiedChinese(simple);
    // The search runs over the whole text, not the cut line, so the match may start or end past
    // the cut.
    int32_t k = FindTextCaseless(text, simple);
    int32_t lineLength = TextHighlightLength(line);
    // The pieces are drawn with the renderer size the box's width was measured for.
    int16_t size = TextRendererSize(s, 1);
    int32_t half = FontSizeToPixels(s) / 2;
    // A match starting past the cut leaves the line plain, and one crossing it is coloured up to
    // the line's end: k = 18, four characters and a line of 20 give end = 20.
    if (k >= 0 && k < lineLength) {
        int32_t end = k + std::min(keywordLength, lineLength - k);
        DrawPiece(line, 0, k, &x, y, fg, bg, size, half, false, surface);
        DrawPiece(line, k, end, &x, y, kc, bg, size, half, false, surface);
        DrawPiece(line, end, lineLength, &x, y, fg, bg, size, half, false, surface);
        return rest;
    }
    if (TextScriptOption() == 2) ToTraditionalChinese(line);
    GfxDrawText(x, y, line, fg, bg, size, surface);
    return rest;
}

void LabelBubbleShape(int32_t mode, int32_t x, int32_t y, int32_t w, int32_t h, int32_t p,
                      int32_t pw, int32_t points[16], int32_t box[4]) {
    // The margins are one character size across and 5 pixels down, shared by both shapes.
    int32_t bw = p + w, bh = h + 5;
    int32_t left, top, right, bottom;
    // For x = 100, y = 200, w = 60, h = 16, p = 16, pw = 2 the box is 50, 159, 128, 182; mid is
    // 89, so the tail runs from 84 and 94 on the bottom edge to the tip at (100, 200).
    if (mode == 0) {
        left = x - bw / 2 - 12;
        top = y - bh - 20;
        right = left + bw + pw;
        bottom = top + bh + pw;
        int32_t mid = left + (bw + pw) / 2;
        const int32_t shape[16] = {left, top, right,   top,    right, bottom, mid + 5, bottom,
                                   x,    y,   mid - 5, bottom, left,  bottom, left,    top};
        std::copy(shape, shape + 16, points);
    } else {
        // The same input gives top 162 and bottom 185, with the tail's base from x to x + 15. The
        // bottom left corner appears twice so that this shape has eight points too, the number
        // DrawLabelBubble passes on.
        left = x;
        top = y - bh - 17;
        right = x + bw + pw;
        bottom = top + bh + pw;
        const int32_t shape[16] = {x, top, right, top,    right, bottom, x + 15, bottom,
                                   x, y,   x,     bottom, x,     bottom, x,      top};
        std::copy(shape, shape + 16, points);
    }
    box[0] = left;
    box[1] = top;
    box[2] = right;
    box[3] = bottom;
}

// Measures the text, builds the shape around it, then paints the polygon before the text, which it
// would otherwise cover. An empty text still gets its bubble.
void DrawLabelBubble(int32_t mode, int32_t x, int32_t y, const char16_t* text, uint32_t fg,
                     uint32_t bg, int32_t s, uint32_t lineColour, uint32_t fillColour, int16_t pw,
                     int16_t surface) {
    char16_t line[kTextLineChars];
    int32_t n = std::min(TextHighlightLength(text), kTextLineChars - 1);
    std::copy(text, text + n, line);
    line[n] = 0;
    uint16_t w = 0, h = 0;
    TextExtent(int16_t(s), line, &w, &h);
    int32_t points[16], box[4];
    LabelBubbleShape(mode, x, y, w, h, FontSizeToPixels(s), pw, points, box);
    GfxSetPen(lineColour, fillColour, uint32_t(pw), surface);
    GfxPenPolygon(points, 8, uint32_t(surface));
    if (n == 0) return;
    if (TextScriptOption() == 2) ToTraditionalChinese(line);
    int32_t bh = h + 5;
    GfxDrawText(box[0] + (box[2] - w - box[0]) / 2 + 2, box[1] + (box[3] - bh - box[1]) / 2 + 1,
                line, fg, bg, TextRendererSize(s, 0), surface);
}
