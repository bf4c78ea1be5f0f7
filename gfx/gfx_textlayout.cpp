/*
 * Fits text into boxes: it turns layout sizes into pixels, cuts or wraps text to a width, aligns
 * it, converts between Chinese scripts and hands each line to the text renderer. Widths are
 * counted in units of half a character cell, one for codes below 256 and two for the others. The
 * cutting functions return the place where the text goes on, which lets the multi-line functions
 * draw line after line. Screen size and script option are read afresh at each call, so changes to
 * them take effect at once.
 */
#include "gfx/gfx_textlayout.h"

#include <algorithm>
#include <cstring>

#include "core/mainsettings.h"
#include "platform/format.h"
#include "platform/strutil.h"
#include "platform/textenc.h"
#include "gfx/gfx_color.h"
#include "gfx/gfx_context.h"
#include "gfx/gfx_convex.h"
#include "gfx/gfx_text.h"
#include "platform/utf16text.h"

// While these are null the screen counts as 800 by 480 and map text as UTF-16 that needs no script
// conversion.
TextLayoutLinks g_TextLayoutLinks = {nullptr, nullptr, nullptr, nullptr};

namespace {

void ScreenSize(int32_t* w, int32_t* h) {
    *w = g_TextLayoutLinks.screenWidth != nullptr ? *g_TextLayoutLinks.screenWidth : 800;
    *h = g_TextLayoutLinks.screenHeight != nullptr ? *g_TextLayoutLinks.screenHeight : 480;
}

bool IsLargeScreen() {
    int32_t w, h;
    ScreenSize(&w, &h);
    return (w == 800 && h == 480) || (w == 640 && h == 480) || (w == 480 && h == 640);
}

// Option 2 makes the drawing functions convert to traditional characters; without settings the
// option is 1.
uint16_t ScriptOption() {
    return g_MainSettings != nullptr ? g_MainSettings->TextScriptOption : 1;
}

inline int32_t CharUnits(char16_t c) {
    return c < 256 ? 1 : 2;
}

int16_t RendererSize(int32_t s, bool highCodes) {
    return TextRendererSize(s, highCodes ? 1 : 0);
}

void Align(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w, int32_t h,
           int32_t* x, int32_t* y) {
    AlignTextInBox(align, l, t, r, b, w, h, x, y);
}

// Units that still fit a line buffer of kTextLineChars: every character takes at least one.
int16_t LineUnits(int32_t units) {
    // The last place of the buffer is kept for the terminator.
    return static_cast<int16_t>(std::min(units, kTextLineChars - 1));
}

bool IsEmpty(const char16_t* text) {
    return text == nullptr || text[0] == 0;
}

} // namespace

int16_t TextRendererSize(int32_t s, int32_t highCodes) {
    if (!IsLargeScreen()) return static_cast<int16_t>(s);
    // Sizes above 2048 carry the renderer's code in the bits from 10 up: 10240 gives 10.
    if (highCodes != 0 && s > 2048) return static_cast<int16_t>(s >> 10);
    // On large screens 1 becomes 10 and anything from 2 up becomes 20. The product is 64-bit so
    // that a big size cannot overflow before the limit applies.
    return static_cast<int16_t>(std::min<int64_t>(static_cast<int64_t>(s) * 10, 20));
}

void AlignTextInBox(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b, int32_t w,
                    int32_t h, int32_t* x, int32_t* y) {
    *x = l + 2;
    *y = t + 1;
    // A text 80 wide in a box from 100 to 300 starts at 160. A text wider than its box starts left
    // of it.
    if (align & kAlignCentreX) *x = l + (r - w - l) / 2;
    if (align & kAlignCentreY) *y = t + (b - h - t) / 2;
    // Right and bottom are tested last, so they win when a centre flag is set as well.
    if (align & kAlignRight) *x = r - w;
    if (align & kAlignBottom) *y = b - h;
}

uint16_t TextScriptOption() {
    return ScriptOption();
}

// Gives the cell height that all layout by size code is based on. On an 800 by 480 screen size 1
// gives 24 and size 2 gives 28, the heights that go with the renderer codes 10 and 20 from
// TextRendererSize. A packed size of 10240 gives (10 + 5) * 2 = 30.
int32_t FontSizeToPixels(int32_t s) {
    int32_t p;
    if (s > 2048) {
        p = ((s >> 10) + 5) * 2;
    } else {
        p = (s + 5) * 2;
        if (IsLargeScreen()) p = std::min(p, 14) * 2;
    }
    int32_t w, h;
    ScreenSize(&w, &h);
    // Runs after both branches, so packed sizes are doubled too on these two screens.
    if (((w == 400 && h == 480) || (w == 640 && h == 480)) && s >= 10) p *= 2;
    return p;
}

int32_t TextUnits(const char16_t* text) {
    int32_t units = 0;
    for (const char16_t* p = text; p != nullptr && *p != 0; ++p)
        units += CharUnits(*p);
    return units;
}

// Counts units, not characters. Four pixels are set aside as margin: at 24 pixels a width of 200
// holds 196 / 12 = 16 units, which is 8 Chinese characters.
int16_t TextCharsThatFit(int32_t width, int16_t sizeCode) {
    int32_t half = FontSizeToPixels(sizeCode) / 2;
    if (width <= 0 || half < 1) return 0;
    return static_cast<int16_t>((width - 4) / half);
}

// The same count for a font style, whose height comes from GetFontCodeOfStyle and not from
// FontSizeToPixels.
int16_t TextCharsThatFitStyle(int32_t width, int16_t style) {
    int32_t h = 0;
    GetFontCodeOfStyle(style, &h);
    if (width <= 0 || h / 2 < 1) return 0;
    return static_cast<int16_t>((width - 4) / (h / 2));
}

// Lines are 10 pixels apart and the last needs no gap after it, which the added 8 nearly makes up
// for. At 24 pixels three lines need a height of 94.
int16_t TextLinesThatFit(int32_t height, int16_t sizeCode) {
    int32_t line = FontSizeToPixels(sizeCode) + 10;
    if (height <= 0 || line < 1) return 0;
    return static_cast<int16_t>((height + 8) / line);
}

int32_t TextExtent(int16_t sizeCode, const char16_t* text, uint16_t* width, uint16_t* height) {
    int32_t p = FontSizeToPixels(sizeCode);
    if (width != nullptr) *width = static_cast<uint16_t>(TextUnits(text) * p / 2);
    if (height != nullptr) *height = static_cast<uint16_t>(p);
    return 1;
}

// Each byte counts as one unit, so a two-byte GBK character comes out as a full cell.
int32_t TextExtentGbk(int16_t sizeCode, const char* text, uint16_t* width, uint16_t* height) {
    int32_t p = FontSizeToPixels(sizeCode);
    int32_t bytes = text != nullptr ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (width != nullptr) *width = static_cast<uint16_t>(bytes * p / 2);
    if (height != nullptr) *height = static_cast<uint16_t>(p);
    return 1;
}

// Copies whole characters while their units fit and returns where to go on, or null once all is
// copied. The target needs room for units + 1 characters. If the first character is already too
// wide, the target is empty and source itself comes back, so a loop around this needs its own
// limit.
const char16_t* CopyTextThatFits(const char16_t* source, char16_t* target, int16_t units) {
    if (source == nullptr || target == nullptr || units < 1) return nullptr;
    int32_t left = units, i = 0;
    while (source[i] != 0 && CharUnits(source[i]) <= left) {
        left -= CharUnits(source[i]);
        target[i] = source[i];
        ++i;
    }
    target[i] = 0;
    return source[i] == 0 ? nullptr : source + i;
}

const char* CopyGbkThatFits(const char* source, char* target, int16_t bytes) {
    if (source == nullptr || target == nullptr || bytes < 1) return nullptr;
    size_t length = std::strlen(source);
    if (length <= static_cast<size_t>(bytes)) {
        std::memcpy(target, source, length + 1);
        return nullptr;
    }
    int32_t i = 0;
    // Walks from the start because only that tells whether the limit falls between the two bytes
    // of a character. A lead byte right before the terminator counts as one, which keeps the walk
    // inside the text.
    while (i < bytes)
        i += static_cast<uint8_t>(source[i]) >= 0x80 && source[i + 1] != 0 ? 2 : 1;
    // With three two-byte characters and a limit of 5 the walk ends at 6, so the cut moves back to
    // 4 and the third character stays whole for the next line.
    int32_t cut = i > bytes ? bytes - 1 : bytes;
    std::memcpy(target, source, static_cast<size_t>(cut));
    target[cut] = 0;
    return source + cut;
}

// Shortens the text in place, so it must be writable. Texts that fit, and widths too small for
// three units, leave it unchanged.
char16_t* EllipsizeToWidth(char16_t* text, uint32_t width, int32_t sizeCode) {
    int32_t p = FontSizeToPixels(sizeCode);
    if (text == nullptr || p < 1) return text;
    int64_t m = 2 * static_cast<int64_t>(width) / p;
    if (m < 3 || TextUnits(text) <= m) return text;
    int32_t length = 0, i = 0, units = 0;
    while (text[length] != 0)
        ++length;
    // For 12 letters in 120 pixels at 24 pixels high, m is 10. This loop stops at 11 units, the
    // next steps back to 7, and with three dots the text fills all 10.
    while (text[i] != 0 && units <= m)
        units += CharUnits(text[i++]);
    // Step back until the units before the cut leave room for the dots, and until the dots
    // and the terminator fit where the text was.
    while (i > 0 && (units > m - 3 || length - i < 3))
        units -= CharUnits(text[--i]);
    // A text of one or two characters has room for fewer dots only.
    int32_t dots = std::min(3, length - i);
    // Writes only where characters stood before, so the text never grows past its old terminator.
    for (int32_t d = 0; d < dots; ++d)
        text[i + d] = u'.';
    text[i + dots] = 0;
    return text;
}

// Mode 1 keeps the start of the text and returns the first character left out; mode 0 keeps the
// end and returns where the kept part begins. Any other mode leaves target empty. Target needs
// room for the fitting characters and a terminator.
const char16_t* TruncateTextToWidth(const char16_t* text, char16_t* target, int16_t style,
                                    int32_t width, int32_t mode) {
    if (target == nullptr || target == text) return text;
    target[0] = 0;
    if (IsEmpty(text)) return text;
    int32_t h = 0;
    GetFontCodeOfStyle(style, &h);
    if (h < 1) return text;
    int32_t m = (width - 4) * 2 / h;
    if (mode == 1) {
        int32_t i = 0, units = 0;
        while (text[i] != 0 && units + CharUnits(text[i]) <= m) {
            units += CharUnits(text[i]);
            target[i] = text[i];
            ++i;
        }
        target[i] = 0;
        return text + i;
    }
    if (mode != 0) return text;
    int32_t length = 0;
    while (text[length] != 0)
        ++length;
    // Walks back from the end while units fit: with m = 6, ABCDEFGH keeps CDEFGH and start is 2.
    int32_t start = length, units = 0;
    while (start > 0 && units + CharUnits(text[start - 1]) <= m)
        units += CharUnits(text[--start]);
    // The extra character is the terminator.
    std::memcpy(target, text + start, static_cast<size_t>(length - start + 1) * sizeof(char16_t));
    return text + start;
}

// Draws the one line that fits and returns the rest for a following call, or null when nothing is
// left. If the box is too narrow for a single unit, nothing is drawn and text comes back.
const char16_t* DrawTextInBox(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                              const char16_t* text, uint32_t fg, uint32_t bg, int32_t s,
                              int16_t surface) {
    if (IsEmpty(text)) return text;
    int16_t n = TextCharsThatFit(r - l, static_cast<int16_t>(s));
    if (n < 1) return text;
    char16_t line[kTextLineChars];
    const char16_t* rest = CopyTextThatFits(text, line, LineUnits(n));
    uint16_t w = 0, h = 0;
    TextExtent(static_cast<int16_t>(s), line, &w, &h);
    int32_t x, y;
    Align(align, l, t, r, b, w, h, &x, &y);
    // Only the local copy is converted, so the returned rest still points into unchanged text.
    if (ScriptOption() == 2) ToTraditionalChinese(line);
    GfxDrawText(x, y, line, fg, bg, RendererSize(s, true), surface);
    return rest;
}

const char16_t* DrawTextLine(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                             const char16_t* text, uint32_t fg, uint32_t bg, int32_t s,
                             int16_t surface) {
    return DrawTextInBox(align, l, t, r, b, text, fg, bg, s, surface);
}

// Takes a font style, not a size code, and does not cut the text to the box. Under script option 2
// it converts the caller's buffer itself, so text must be writable.
void DrawTextAligned(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b, char16_t* text,
                     uint32_t fg, uint32_t bg, int32_t style, int16_t surface) {
    if (IsEmpty(text)) return;
    int32_t h = 0;
    int32_t code = GetFontCodeOfStyle(style, &h);
    int32_t x, y;
    Align(align, l, t, r, b, (h / 2) * TextUnits(text), h, &x, &y);
    if (ScriptOption() == 2) ToTraditionalChinese(text);
    GfxDrawText(x, y, text, fg, bg, static_cast<int16_t>(code), surface);
}

void DrawTextAlignedW(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b, char16_t* text,
                      uint32_t fg, uint32_t bg, int32_t style, int16_t surface) {
    DrawTextAligned(align, l, t, r, b, text, fg, bg, style, surface);
}

// Draws a GBK line: as GBK, or for traditional characters through UTF-16.
static void DrawGbkLine(int32_t x, int32_t y, const char* gbk, uint32_t fg, uint32_t bg,
                        int16_t size, int16_t surface) {
    // A copy is needed because GfxDrawTextGbk takes a writable string and may shorten it.
    char line[kTextLineChars + 1];
    size_t length = std::min(std::strlen(gbk), static_cast<size_t>(kTextLineChars));
    std::memcpy(line, gbk, length);
    line[length] = 0;
    if (ScriptOption() == 2) {
        // Each GBK character has at least one byte, so as many wide characters as bytes are
        // enough.
        char16_t wide[kTextLineChars + 1];
        GbkToUnicode(line, wide);
        ToTraditionalChinese(wide);
        GfxDrawText(x, y, wide, fg, bg, size, surface);
        return;
    }
    GfxDrawTextGbk(x, y, line, fg, bg, size, surface);
}

void DrawTextGbkAligned(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                        const char* text, uint32_t fg, uint32_t bg, int32_t s, int16_t surface) {
    if (text == nullptr || text[0] == 0) return;
    uint16_t w = 0, h = 0;
    TextExtentGbk(static_cast<int16_t>(s), text, &w, &h);
    int32_t x, y;
    Align(align, l, t, r, b, w, h, &x, &y);
    // Without high codes a packed size is not unpacked: on a large screen 10240 ends up as 20.
    DrawGbkLine(x, y, text, fg, bg, RendererSize(s, false), surface);
}

const char* DrawTextFitGbk(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                           const char* text, uint32_t fg, uint32_t bg, int32_t s, int16_t surface) {
    if (text == nullptr || text[0] == 0) return text;
    int16_t n = TextCharsThatFit(r - l, static_cast<int16_t>(s));
    if (n < 1) return text;
    char line[kTextLineChars];
    const char* rest = CopyGbkThatFits(text, line, LineUnits(n));
    uint16_t w = 0, h = 0;
    TextExtentGbk(static_cast<int16_t>(s), line, &w, &h);
    int32_t x, y;
    Align(align, l, t, r, b, w, h, &x, &y);
    uint16_t option = ScriptOption();
    // Options 1 and 3 draw the GBK bytes directly; the others go through UTF-16, and only 2
    // changes the script.
    if (option != 1 && option != 3) {
        char16_t wide[kTextLineChars + 1];
        GbkToUnicode(line, wide);
        // If the conversion yields nothing, the line is still drawn as GBK below.
        if (wide[0] != 0) {
            if (option == 2) ToTraditionalChinese(wide);
            GfxDrawText(x, y, wide, fg, bg, static_cast<int16_t>(s), surface);
            return rest;
        }
    }
    GfxDrawTextGbk(x, y, line, fg, bg, RendererSize(s, false), surface);
    return rest;
}

int32_t DrawTextLines(uint32_t align, int32_t l, int32_t t, int32_t r, int32_t b,
                      const char16_t* text, uint32_t fg, uint32_t bg, int32_t s, int16_t surface) {
    if (IsEmpty(text)) return 0;
    int32_t p = FontSizeToPixels(s);
    int16_t n = TextCharsThatFit(r - l, static_cast<int16_t>(s));
    int32_t m = TextLinesThatFit(b - t, static_cast<int16_t>(s));
    if (n < 1) return 0;
    char16_t line[kTextLineChars];
    int32_t k = 0;
    // A first pass that only counts lines, since vertical alignment needs the block height before
    // anything is drawn. Both passes must break lines alike. The limit on k also ends the loop if
    // a character is too wide to be copied.
    for (const char16_t* rest = text; rest != nullptr && k <= m; ++k) {
        rest = CopyTextThatFits(rest, line, LineUnits(n));
    }
    // The last line has no gap after it: three lines at 24 pixels make 34 * 3 - 10 = 92.
    int32_t blockHeight = (p + 10) * k - 10;
    int32_t y = t;
    if (align & kAlignCentreY) y = t + (b - blockHeight - t) / 2;
    if (align & kAlignBottom) y = b - blockHeight;
    const char16_t* rest = text;
    for (int32_t i = 0; i < k; ++i) {
        rest = CopyTextThatFits(rest, line, LineUnits(n));
        // The size code goes on as a font style, as the screens have always drawn it.
        DrawTextAligned(align, l, y, r, y + p + 9, line, fg, bg, s, surface);
        // The same step that blockHeight was counted with; the two must change together.
        y += p + 10;
        if (rest == nullptr) break;
    }
    return k;
}

int32_t DrawTextParagraph(int16_t surface, const char16_t* text, int32_t s, uint32_t fg,
                          uint32_t bg, int32_t first, int32_t l, int32_t t, int32_t r, int32_t b,
                          int32_t lineHeight) {
    if (IsEmpty(text)) return 0;
    int32_t m = TextLinesThatFit(b - t, static_cast<int16_t>(s));
    int16_t n = TextCharsThatFit(r - l, static_cast<int16_t>(s));
    if (m < 1 || std::max(first, 0) > m || n < 1) return 0;
    char16_t line[kTextLineChars];
    const char16_t* rest = text;
    // Breaks the text from its beginning even when first is above zero, so line numbers stay the
    // same while a view scrolls. Lines before first are broken but not drawn.
    for (int32_t k = 0;; ++k) {
        const char16_t* next = CopyTextThatFits(rest, line, LineUnits(n));
        if (k >= first) {
            // The line numbered first lands at the top of the box. Spacing comes from the caller's
            // lineHeight, while the number of lines allowed comes from the size code.
            DrawTextInBox(0, l, t + (k - first) * (lineHeight + 10), r, b, line, fg, bg, s,
                          surface);
        }
        if (next == nullptr) return k - first + 1;
        if (k + 1 >= m) return m - first + 1;
        rest = next;
    }
}

void MapTextToUnicode(const void* mapText, char16_t* out) {
    if (mapText == nullptr || out == nullptr) return;
    out[0] = 0;
    // Decides how the bytes of mapText are read: GBK if the link says narrow, else UTF-16.
    bool narrow =
        g_TextLayoutLinks.isMapTextNarrow != nullptr && g_TextLayoutLinks.isMapTextNarrow();
    if (narrow) {
        GbkToUnicode(static_cast<const char*>(mapText), out);
        return;
    }
    const auto* wide = static_cast<const char16_t*>(mapText);
    if (wide[0] == 0) return;
    // No length is passed, so out must hold the whole text and its terminator.
    CopyWide(out, wide);
    // The copy is converted, not the map's own data.
    if (g_TextLayoutLinks.getMapTextScript != nullptr &&
        g_TextLayoutLinks.getMapTextScript() == 2) {
        ToSimplifiedChinese(out);
    }
}

// Takes the source first, the reverse of CopyWide's order.
char16_t* CopyWideSwapped(const char16_t* source, char16_t* target) {
    return CopyWide(target, source);
}

// Converts in place and returns the same pointer, null included, so calls can be nested.
char16_t* ToTraditionalChinese(char16_t* text) {
    if (text != nullptr) WideToTraditional(text);
    return text;
}

char16_t* ToSimplifiedChinese(char16_t* text) {
    if (text != nullptr) WideToSimplified(text);
    return text;
}

// Draws black text centred on a white strip 20 pixels high, 60 pixels above the bottom edge. It
// only changes surface 2; presenting it is left to the caller.
void DrawStatusLineBox(const char* text) {
    // Surface 2 is the back buffer, as large as the screen.
    const SurfaceSlot* back = GfxDrawableSurface(2);
    if (back == nullptr || text == nullptr) return;
    int32_t width = back->width;
    int32_t height = back->height;
    constexpr uint32_t kWhite = 0xFFFFFF;
    GfxFillRect(20, height - 80, width - 20, height - 60, 1, kWhite, kWhite, 2);
    // With kNoColor the text leaves the strip just filled as its background. What does not fit on
    // the line is dropped, as the returned rest is ignored.
    DrawTextFitGbk(kAlignCentreX | kAlignCentreY, 20, height - 80, width - 20, height - 60, text,
                   0x000000, kNoColor, 1, 2);
}
